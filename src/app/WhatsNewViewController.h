#pragma once

#include "ui/kit/UIBaseViewController.h"

class QLabel;
class QPushButton;
class QTextBrowser;

namespace dorvask {

// What this version brought, with an invitation to rate: shown once after an update, standing
// alone, and on demand from the about page, inside its stack.
class WhatsNewViewController : public UIBaseViewController
{
    Q_OBJECT

public:
    explicit WhatsNewViewController(QWidget* parent = nullptr);
    ~WhatsNewViewController() override;

    [[nodiscard]] QPushButton* rateButton() const;
    [[nodiscard]] QPushButton* closeButton() const;
    [[nodiscard]] QTextBrowser* textView() const;

    void rateButtonClick();
    // Back in the about page's stack; else the page closes.
    void closeButtonClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setCloseTitle();

    QLabel* m_titleLabel = nullptr;
    QLabel* m_whatsNewLabel = nullptr;
    QTextBrowser* m_textView = nullptr;
    QLabel* m_likeUsLabel = nullptr;
    QLabel* m_appVersionLabel = nullptr;
    QPushButton* m_rateButton = nullptr;
    QPushButton* m_closeButton = nullptr;
};

} // namespace dorvask
