/*
 * Couples an amount row's selection to its text field and shows whether that field can be used.
 * One test, the field being enabled and accepting interaction, decides the colour and selection
 * style in setSelected, and the colour again after each layout. Focus requests made on the row are
 * passed straight to the field.
 */
#include "ui/kit/UICalculatorEditTableViewCell.h"

#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UITextField.h"

namespace dorvask {

UICalculatorEditTableViewCell::UICalculatorEditTableViewCell(const QString& reuseIdentifier,
                                                             QWidget* parent)
    : AmountEditTableViewCell(reuseIdentifier, 4, true, parent)
{
    textLabel()->setFont(UIConfiguration::boldSystemFontOfSize(16));
}

UICalculatorEditTableViewCell::~UICalculatorEditTableViewCell() = default;

namespace {

const QColor kUnavailableTextColor(128, 128, 128);

} // namespace

bool UICalculatorEditTableViewCell::fieldTakesTouches() const
{
    return textField()->isEnabled() && textField()->isUserInteractionEnabled();
}

void UICalculatorEditTableViewCell::setSelected(bool selected, bool animated)
{
    AmountEditTableViewCell::setSelected(selected, animated);
    if (fieldTakesTouches()) {
        // Only selecting asks for the keyboard here; deselecting makes no focus call of its own.
        if (selected)
            textField()->becomeFirstResponder();
        setSelectionStyle(SelectionStyle::Blue);
    } else {
        // Grey at once, without waiting for the next layout pass, which sets it again after the
        // base class has coloured the field.
        textField()->setTextColor(kUnavailableTextColor);
        setSelectionStyle(SelectionStyle::None);
    }
}

void UICalculatorEditTableViewCell::layoutSubviews()
{
    AmountEditTableViewCell::layoutSubviews();
    // The row's layout colours the field; a field nobody can use stays grey through it.
    if (!fieldTakesTouches())
        textField()->setTextColor(kUnavailableTextColor);
}

bool UICalculatorEditTableViewCell::becomeFirstResponder()
{
    return textField()->becomeFirstResponder();
}

bool UICalculatorEditTableViewCell::resignFirstResponder()
{
    return textField()->resignFirstResponder();
}

} // namespace dorvask
