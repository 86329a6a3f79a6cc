/*
 * Shows a number that is set from outside instead of typed. The NumberInputControll holds the
 * value, its precision and its sign rule, and showValue() turns them into text for the label and,
 * when enabled, the inner field. The setters for value, precision and field visibility change
 * their state first and then call showValue(), which also asks for a new layout. During layout the
 * base places the caption and the field, and the label is then put beside the caption.
 */
#include "ui/kit/UIModalDigitsDisplayTableViewCell.h"

#include "foundation/RoundingMethods.h"
#include "ui/kit/NumberInputControll.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UITextField.h"

#include <algorithm>

namespace dorvask {

UIModalDigitsDisplayTableViewCell::UIModalDigitsDisplayTableViewCell(const QString& reuseIdentifier,
                                                                     QWidget* parent)
    : UIModalTextEditTableViewCell(reuseIdentifier, parent)
    , m_inputControll(std::make_unique<NumberInputControll>())
{
    m_inputControll->setDecimalPlaces(4);
    m_inputControll->setAllowNegative(true);

    m_digitsLabel = new UILabel(contentView());
    m_digitsLabel->setFont(UIConfiguration::systemFontOfSize(kFieldFontSize));
    m_digitsLabel->setBackgroundColor(Qt::transparent);
    textLabel()->setFont(UIConfiguration::boldSystemFontOfSize(kCaptionFontSize));

    // The keypad is the only way in: the field never takes the keyboard, not even when shown.
    textField()->setFocusPolicy(Qt::NoFocus);
    textField()->setReadOnly(true);
    // Uses both the label and the input control, so they have to exist by now.
    setTextFieldEnabled(false);
    showValue();
}

UIModalDigitsDisplayTableViewCell::~UIModalDigitsDisplayTableViewCell() = default;

UILabel* UIModalDigitsDisplayTableViewCell::digitsLabel() const
{
    return m_digitsLabel;
}

NumberInputControll* UIModalDigitsDisplayTableViewCell::inputControll() const
{
    return m_inputControll.get();
}

double UIModalDigitsDisplayTableViewCell::value() const
{
    return m_inputControll->value();
}

void UIModalDigitsDisplayTableViewCell::setValue(double value)
{
    // Rounds the stored number and not just its text, so value() returns the rounded one. The test
    // uses the precision at the time of the call, so setDecimalPlaces(2) has to come before
    // setValue() for the rounding to apply.
    if (m_inputControll->decimalPlaces() == 2)
        value = RoundingMethods::bankingRounding(value);
    m_inputControll->setValue(value);
    showValue();
}

int UIModalDigitsDisplayTableViewCell::decimalPlaces() const
{
    return m_inputControll->decimalPlaces();
}

void UIModalDigitsDisplayTableViewCell::setDecimalPlaces(int decimalPlaces)
{
    m_inputControll->setDecimalPlaces(decimalPlaces);
    showValue();
}

bool UIModalDigitsDisplayTableViewCell::allowNegative() const
{
    return m_inputControll->allowNegative();
}

void UIModalDigitsDisplayTableViewCell::setAllowNegative(bool allowNegative)
{
    // Does not redraw: the label keeps its text until the next showValue().
    m_inputControll->setAllowNegative(allowNegative);
}

bool UIModalDigitsDisplayTableViewCell::textFieldEnabled() const
{
    return m_textFieldEnabled;
}

void UIModalDigitsDisplayTableViewCell::setTextFieldEnabled(bool enabled)
{
    // The flag has to change before showValue() runs, since the field's text is written only while
    // it is true. A field that was hidden catches up with the current number this way.
    m_textFieldEnabled = enabled;
    textField()->setVisible(enabled);
    textField()->setUserInteractionEnabled(enabled);
    m_digitsLabel->setVisible(!enabled);
    showValue();
}

bool UIModalDigitsDisplayTableViewCell::resignFirstResponder()
{
    return true;
}

bool UIModalDigitsDisplayTableViewCell::textFieldShouldReturn()
{
    return true;
}

bool UIModalDigitsDisplayTableViewCell::textFieldShouldClear()
{
    // Clearing means a value of zero, not an empty text: setValue() stores it and writes the text
    // again.
    setValue(0);
    return false;
}

void UIModalDigitsDisplayTableViewCell::showValue()
{
    const QString text = m_inputControll->stringValue();
    m_digitsLabel->setText(text);
    if (m_textFieldEnabled)
        textField()->setText(text);
    setNeedsLayout();
}

void UIModalDigitsDisplayTableViewCell::layoutSubviews()
{
    UIModalTextEditTableViewCell::layoutSubviews();
    // A layout that comes before the label is made has nothing to place.
    if (!m_digitsLabel)
        return;
    const double w = contentView()->width();
    const double h = contentView()->height();
    const double captionWidth = textLabel()->text().isEmpty() ? 0 : textLabel()->textWidth();
    // With the caption at x 5 and 80 wide in a 300 wide view, the digits start at 5 + 80 + 5 = 90
    // and get 300 - 80 - 15 = 205, ending at 295. A caption too long for the row leaves a width of
    // 0, not a negative one.
    m_digitsLabel->setFrame(QRectF(textLabel()->frame().x() + captionWidth + kDigitsInset, 2,
                                   std::max(0.0, w - captionWidth - 3 * kDigitsInset),
                                   std::max(0.0, h - 2)));
    // The base layout has just raised the text field, so the label is raised after it to end up on
    // top.
    m_digitsLabel->raise();
}

} // namespace dorvask
