#pragma once

#include "ui/kit/UIBaseViewController.h"

#include <QLatin1String>
#include <QSize>

#include <memory>

class QLabel;

namespace dorvask {

class OfxFileParser;
class UIThemeButton;

// The popover behind a statement's information button on the import screen: the balance the
// bank reported beside the balance the account will have after the import, which differ when
// some new lines may already be in the register. Its button turns on the duplicate notes of the
// statement's lines, closes the popover and reports through itemSelected with no item.
//
// The view comes from its Designer form; the popover takes the form's size.
class OfxDuplcateInfoViewController : public UIBaseViewController
{
    Q_OBJECT

public:
    // The button's background, stretched with 8-point caps in both states.
    static constexpr QLatin1String kButtonPictureName{"buttoniPhone.png"};
    static constexpr int kButtonPictureCap = 8;

    explicit OfxDuplcateInfoViewController(QWidget* parent = nullptr);
    ~OfxDuplcateInfoViewController() override;

    // Not owned; the import screen keeps it alive while the popover is open.
    [[nodiscard]] OfxFileParser* fileParser() const;
    void setFileParser(OfxFileParser* parser);

    [[nodiscard]] QLabel* balanceLabel() const;
    [[nodiscard]] UIThemeButton* showTransactionButton() const;

    // The form's own size, taller when the balance lines need more room than it gives them.
    [[nodiscard]] QSize contentSizeForViewInPopoverView() const override;

    // The button's action.
    void showDuplicateTap();

    void viewWillAppear() override;

private:
    void fillBalanceLabel();
    void fillBalanceText();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace dorvask
