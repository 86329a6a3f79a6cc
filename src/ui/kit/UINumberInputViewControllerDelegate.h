#pragma once

class QWidget;

namespace dorvask {

class UINumberInputViewController;

// Hears from the number input, popover or embedded. A delegate that is also a QObject is held
// weakly: once it is destroyed the input stops calling it.
class UINumberInputViewControllerDelegate
{
public:
    virtual ~UINumberInputViewControllerDelegate() = default;

    // The input is finished (Done, or the popover closed by a click outside): read `value` from
    // the sender, a UINumberInputViewController or a UINumberInputView, and close it.
    virtual void numberInputViewControllerDoneItemClick(QWidget* sender) = 0;
    // A key of the popover was kept; its currentValue() is the running value.
    virtual void numberInputViewControllerItemClick(UINumberInputViewController* sender)
    {
        (void)sender;
    }
};

} // namespace dorvask
