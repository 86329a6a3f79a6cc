#include "ui/kit/UIDigitsDisplayTableViewCell.h"

#include "foundation/RoundingMethods.h"
#include "ui/kit/NumberInputControll.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UITextField.h"

#include <algorithm>

namespace dorvask {

UIDigitsDisplayTableViewCell::UIDigitsDisplayTableViewCell(const QString& reuseIdentifier,
                                                           QWidget* parent)
    : UITextEditTableViewCell(reuseIdentifier, parent)
    , m_inputControll(std::make_unique<NumberInputControll>())
{
    m_inputControll->setDecimalPlaces(4);
    m_inputControll->setAllowNegative(true);

    m_digitsLabel = new UILabel(contentView());
    m_digitsLabel->setFont(UIConfiguration::systemFontOfSize(kFontSize));
    m_digitsLabel->setTextColor(UIConfiguration::modalDarkBraunColor());
    m_digitsLabel->setBackgroundColor(Qt::transparent);

    textLabel()->setFont(UIConfiguration::boldSystemFontOfSize(kFontSize));

    // The keypad is the only way in: the field never takes the keyboard, not even when shown.
    UITextField* field = textField();
    field->setFocusPolicy(Qt::NoFocus);
    field->setReadOnly(true);
    field->setTextColor(UIConfiguration::modalDarkColor());
    setTextFieldEnabled(false);
    setNeedsLayout();
}

UIDigitsDisplayTableViewCell::~UIDigitsDisplayTableViewCell() = default;

UILabel* UIDigitsDisplayTableViewCell::digitsLabel() const
{
    return m_digitsLabel;
}

NumberInputControll* UIDigitsDisplayTableViewCell::inputControll() const
{
    return m_inputControll.get();
}

double UIDigitsDisplayTableViewCell::value() const
{
    return m_inputControll->value();
}

void UIDigitsDisplayTableViewCell::setValue(double value)
{
    if (decimalPlaces() == 2)
        value = RoundingMethods::bankingRounding(value);
    m_inputControll->setValue(value);
    const bool wasEmpty = m_digitsLabel->text().isEmpty();
    showValue();
    // An empty label sat across the whole row; the caption needs its room back at once.
    if (wasEmpty)
        setNeedsLayout();
}

int UIDigitsDisplayTableViewCell::decimalPlaces() const
{
    return m_inputControll->decimalPlaces();
}

void UIDigitsDisplayTableViewCell::setDecimalPlaces(int decimalPlaces)
{
    m_inputControll->setDecimalPlaces(decimalPlaces);
}

bool UIDigitsDisplayTableViewCell::allowNegative() const
{
    return m_inputControll->allowNegative();
}

void UIDigitsDisplayTableViewCell::setAllowNegative(bool allowNegative)
{
    m_inputControll->setAllowNegative(allowNegative);
}

bool UIDigitsDisplayTableViewCell::textFieldEnabled() const
{
    return m_textFieldEnabled;
}

void UIDigitsDisplayTableViewCell::setTextFieldEnabled(bool enabled)
{
    m_textFieldEnabled = enabled;
    UITextField* field = textField();
    if (enabled)
        field->setPlaceholderText(QString());
    field->setVisible(enabled);
    field->setUserInteractionEnabled(enabled);
    // setUserInteractionEnabled hands the field its focus back; the keypad stays the only way in.
    field->setFocusPolicy(Qt::NoFocus);
}

bool UIDigitsDisplayTableViewCell::paleText() const
{
    return m_paleText;
}

void UIDigitsDisplayTableViewCell::setPaleText(bool paleText)
{
    if (paleText)
        m_digitsLabel->setTextColor(UIConfiguration::modalDarkBraunColor());
}

bool UIDigitsDisplayTableViewCell::resignFirstResponder()
{
    return true;
}

void UIDigitsDisplayTableViewCell::layoutSubviews()
{
    UITextEditTableViewCell::layoutSubviews();
    textField()->setTextColor(UIConfiguration::modalDarkColor());
    if (!m_digitsLabel)
        return;
    const double w = contentView()->width();
    const double h = contentView()->height();
    if (m_digitsLabel->text().isEmpty()) {
        m_digitsLabel->setFrame(
            QRectF(kDigitsInset, 2, std::max(0.0, w - 2 * kDigitsInset), std::max(0.0, h - 2)));
    } else {
        const double captionWidth = textLabel()->textWidth();
        m_digitsLabel->setFrame(QRectF(textLabel()->frame().x() + captionWidth + kDigitsInset, 2,
                                       std::max(0.0, w - captionWidth - 3 * kDigitsInset),
                                       std::max(0.0, h - 2)));
    }
    m_digitsLabel->raise();
}

bool UIDigitsDisplayTableViewCell::textFieldShouldReturn()
{
    return false;
}

bool UIDigitsDisplayTableViewCell::textFieldShouldClear()
{
    setValue(0);
    return true;
}

void UIDigitsDisplayTableViewCell::showValue()
{
    const QString text = m_inputControll->stringValue();
    m_digitsLabel->setText(text);
    if (m_textFieldEnabled)
        textField()->setText(text);
}

} // namespace dorvask
