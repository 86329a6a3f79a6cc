/*
 * Presets the shared amount row for calculations and ties the keyboard to row selection. Amount
 * entry stays with the base, and both responder methods forward to its text field.
 */
#include "ui/kit/UIModalCalculatorEditTableViewCell.h"

#include "ui/kit/UITextField.h"

namespace dorvask {

UIModalCalculatorEditTableViewCell::UIModalCalculatorEditTableViewCell(
    const QString& reuseIdentifier, QWidget* parent)
    : ModalAmountEditTableViewCell(reuseIdentifier, 4, true, parent)
{}

UIModalCalculatorEditTableViewCell::~UIModalCalculatorEditTableViewCell() = default;

void UIModalCalculatorEditTableViewCell::setDecimalPlaces(int decimalPlaces)
{
    // The base has to take the new precision first, because showValue() then writes the text by
    // it.
    ModalAmountEditTableViewCell::setDecimalPlaces(decimalPlaces);
    showValue();
}

void UIModalCalculatorEditTableViewCell::setSelected(bool selected, bool animated)
{
    UIModalTextEditTableViewCell::setSelected(selected, animated);
    // Deselecting does not give up the keyboard here, and a field that is disabled or takes no
    // touches is left alone.
    if (selected && textField()->isEnabled() && textField()->isUserInteractionEnabled())
        textField()->becomeFirstResponder();
}

bool UIModalCalculatorEditTableViewCell::becomeFirstResponder()
{
    return textField()->becomeFirstResponder();
}

bool UIModalCalculatorEditTableViewCell::resignFirstResponder()
{
    return textField()->resignFirstResponder();
}

} // namespace dorvask
