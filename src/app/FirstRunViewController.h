#pragma once

#include "ui/kit/UIBaseViewController.h"

class QLabel;
class QPushButton;

namespace dorvask {

// The offer of the cloud at the very first start, on a machine with a cloud folder.
class FirstRunViewController : public UIBaseViewController
{
    Q_OBJECT

public:
    explicit FirstRunViewController(QWidget* parent = nullptr);
    ~FirstRunViewController() override;

    [[nodiscard]] QPushButton* laterButton() const;
    [[nodiscard]] QPushButton* useCloudButton() const;

    // Closes the page; nothing is stored.
    void laterTap();
    // The cloud is chosen and started for the open profile; then the page closes.
    void cloudTap();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Shares the width between the two buttons with three equal gaps.
    void setiCloudLogoImage();

    QLabel* m_titlesLabel = nullptr;
    QLabel* m_iCloudText = nullptr;
    QPushButton* m_laterButton = nullptr;
    QPushButton* m_useCloudButton = nullptr;
};

} // namespace dorvask
