#pragma once

#include "ui/kit/UIBaseViewController.h"

class QPushButton;
class QTextEdit;

namespace dorvask {

class BalloonPopupView;

// The page that asks the user to rate the program, shown by the plan-versus-fact report in a
// balloon popup in review mode. Exit leaves every stored review value as it was; rate records
// the answer, closes the balloon and then leaves for the store.
class AskReviewViewController : public UIBaseViewController
{
    Q_OBJECT

public:
    explicit AskReviewViewController(QWidget* parent = nullptr);
    ~AskReviewViewController() override;

    [[nodiscard]] QSize contentSizeForViewInPopoverView() const override;

    [[nodiscard]] QPushButton* exitButton() const;
    [[nodiscard]] QPushButton* reviewButton() const;
    [[nodiscard]] QTextEdit* reviewTextView() const;

    void exitButtonClick();
    void reviewButtonClick();

protected:
    // The first showing records the day the user was asked, which the review rules count from.
    void showEvent(QShowEvent* event) override;

private:
    // The balloon that shows this page; null while the page is not in one.
    [[nodiscard]] BalloonPopupView* popup() const;
    void closePopup();

    QTextEdit* m_reviewTextView = nullptr;
    QPushButton* m_exitButton = nullptr;
    QPushButton* m_reviewButton = nullptr;
    bool m_shownOnce = false;
};

} // namespace dorvask
