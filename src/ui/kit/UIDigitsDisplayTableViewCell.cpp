/*
 * Keeps an amount in a NumberInputControll and its written form in a label of the row. A new
 * number passes from setValue() to the controll, and showValue() then asks shownText() for the
 * text and writes it to the label, and to the inner field when that is enabled. m_noValue
 * overrides the text with a dash, and m_shownDecimalPlaces picks between the controll's own amount
 * form and a fixed count of places. layoutSubviews() places the label by whether it holds text, so
 * a change between empty and filled needs a new layout pass. Typed keys are not edited here but
 * sent on to the open popup.
 */
#include "ui/kit/UIDigitsDisplayTableViewCell.h"

#include "foundation/IcuCalendar.h"
#include "foundation/Log.h"
#include "foundation/RoundingMethods.h"
#include "ui/kit/NumberInputControll.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UITextField.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>
#include <cmath>
#include <exception>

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
    // Also hides the field and sets its focus policy again, so it comes after the field's other
    // settings.
    setTextFieldEnabled(false);
    setOpensWithKeyboard(true);
    setNeedsLayout();
}

// Defined here rather than in the header, where NumberInputControll is only declared: the
// unique_ptr needs the full type to delete it.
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
    // Only a row of exactly two places rounds; a row of four hands 1.2345 to the controll as
    // given.
    if (decimalPlaces() == 2)
        value = RoundingMethods::bankingRounding(value);
    // Cleared before showValue(), which would otherwise go on writing the dash instead of the new
    // number.
    m_noValue = false;
    m_inputControll->setValue(value);
    // Read before showValue() replaces the text, or the change from empty to filled would go
    // unnoticed.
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
    // The count is read back from the controll for the call below, because the controll may have
    // limited what it was given.
    m_inputControll->setDecimalPlaces(decimalPlaces);
    // A row of fixed places keeps showing every place it holds.
    if (m_shownDecimalPlaces >= 0)
        setShownDecimalPlaces(m_inputControll->decimalPlaces());
}

int UIDigitsDisplayTableViewCell::shownDecimalPlaces() const
{
    return m_shownDecimalPlaces;
}

void UIDigitsDisplayTableViewCell::setShownDecimalPlaces(int shownDecimalPlaces)
{
    // A negative count leaves the controll alone: after 4 and then -1 the number returns to the
    // amount form, but decimalPlaces() is still 4.
    if (shownDecimalPlaces >= 0) {
        m_inputControll->setDecimalPlaces(shownDecimalPlaces);
        // The controll keeps the count within what it can hold.
        shownDecimalPlaces = m_inputControll->decimalPlaces();
    }
    // Folds other negative counts into -1, so -3 reads back as -1 and the getter has a single
    // value for the amount form.
    m_shownDecimalPlaces = std::max(-1, shownDecimalPlaces);
    showValue();
}

bool UIDigitsDisplayTableViewCell::allowNegative() const
{
    return m_inputControll->allowNegative();
}

void UIDigitsDisplayTableViewCell::setAllowNegative(bool allowNegative)
{
    m_inputControll->setAllowNegative(allowNegative);
}

bool UIDigitsDisplayTableViewCell::hasNoValue() const
{
    return m_noValue;
}

void UIDigitsDisplayTableViewCell::setNoValue(bool noValue)
{
    if (m_noValue == noValue)
        return;
    m_noValue = noValue;
    showValue();
    setNeedsLayout();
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
    // The label is null until the constructor has made it.
    if (!m_digitsLabel)
        return;
    const double w = contentView()->width();
    const double h = contentView()->height();
    if (m_digitsLabel->text().isEmpty()) {
        m_digitsLabel->setFrame(
            QRectF(kDigitsInset, 2, std::max(0.0, w - 2 * kDigitsInset), std::max(0.0, h - 2)));
    } else {
        // The digits start right after the caption's text, not after its frame. In a row 300 wide
        // with a caption at x 5 and 80 wide, they start at 90 and get 300 - 80 - 15 = 205, ending
        // at 295, one inset short of the edge. The width stops at 0 when a long caption leaves no
        // room.
        const double captionWidth = textLabel()->textWidth();
        m_digitsLabel->setFrame(QRectF(textLabel()->frame().x() + captionWidth + kDigitsInset, 2,
                                       std::max(0.0, w - captionWidth - 3 * kDigitsInset),
                                       std::max(0.0, h - 2)));
    }
    // Keeps the digits above the other children of the content view, whichever of the two frames
    // was chosen.
    m_digitsLabel->raise();
}

void UIDigitsDisplayTableViewCell::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text();
    // The first character decides, and the keypad modifier is masked out so that number-block keys
    // count too. A key held with Shift, Ctrl or Alt goes to the base class.
    const bool keypadKey =
        !typed.isEmpty() && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        (typed.at(0).isDigit() || QStringLiteral(".,-+*/").contains(typed.at(0)));
    if (!keypadKey) {
        UITextEditTableViewCell::keyPressEvent(event);
        return;
    }
    // Accepted before a popup is looked for, so the key is used up here even if none opens.
    event->accept();
    // A keypad already open takes the key; else the row opens it, as a click does.
    if (QApplication::activePopupWidget() == nullptr)
        activate();
    // The keypad has the keyboard now; the key is its first.
    QWidget* popup = QApplication::activePopupWidget();
    // The key goes to the widget with the focus inside the popup, or to the popup itself if none
    // has it. The test against this row below keeps the key from coming straight back into this
    // method.
    QWidget* keypad =
        popup != nullptr && popup->focusWidget() != nullptr ? popup->focusWidget() : popup;
    if (keypad == nullptr || keypad == this)
        return;
    // A copy on the stack is enough, because sendEvent() delivers it before returning and does not
    // take ownership.
    QKeyEvent again(QEvent::KeyPress, event->key(), event->modifiers(), typed);
    QApplication::sendEvent(keypad, &again);
}

bool UIDigitsDisplayTableViewCell::textFieldShouldReturn()
{
    return false;
}

bool UIDigitsDisplayTableViewCell::textFieldShouldClear()
{
    // Checked first, because setValue() would end the no-value state and turn the dash into a
    // zero.
    if (m_noValue)
        return false;
    setValue(0);
    return true;
}

QString UIDigitsDisplayTableViewCell::shownText() const
{
    const icu::DecimalFormat* amountFormat = m_inputControll->numberFormatter();
    if (m_shownDecimalPlaces < 0 || !amountFormat)
        return m_inputControll->stringValue();
    const double value = m_inputControll->value();
    // NaN and infinity give an empty text in the fixed form, and layoutSubviews() then stretches
    // the label over the row.
    if (!std::isfinite(value))
        return {};
    try {
        // The amount form with its separators and rounding, only with every place written out.
        const std::unique_ptr<icu::DecimalFormat> format(amountFormat->clone());
        if (!format)
            return m_inputControll->stringValue();
        // Set on the clone, so the controll's own formatter keeps its digit counts. With both
        // limits at 4, 0.5 reads as 0.5000.
        format->setMinimumFractionDigits(m_shownDecimalPlaces);
        format->setMaximumFractionDigits(m_shownDecimalPlaces);
        // The zero is a second try for numbers that vanish in rounding. With four places -0.00001
        // is written as a negative zero, which scans back as 0, so the second pass formats 0.0 and
        // returns that. An ordinary number, or a plain 0, returns in the first pass.
        for (const double shown : {value, 0.0}) {
            UErrorCode status = U_ZERO_ERROR;
            icu::UnicodeString text;
            format->format(shown, text, nullptr, status);
            if (U_FAILURE(status))
                return {};
            // The amount form's empty currency symbol leaves a blank behind.
            const QString result = IcuCalendar::fromUnicode(text).trimmed();
            // A tiny negative that rounds to nothing reads as a plain zero, never "-0.0000".
            if (shown == 0.0 || m_inputControll->scanValue(result) != 0.0)
                return result;
        }
    } catch (const std::exception& e) {
        logCrash(QStringLiteral("UIDigitsDisplayTableViewCell::shownText"),
                 QString::fromUtf8(e.what()));
    }
    // Reached only after a logged exception, since the pass for 0.0 returns in either case.
    return {};
}

void UIDigitsDisplayTableViewCell::showValue()
{
    // The single place where this class writes the label's text, so the label and an enabled field
    // get the same string.
    const QString text = m_noValue ? QStringLiteral("-") : shownText();
    m_digitsLabel->setText(text);
    if (m_textFieldEnabled)
        textField()->setText(text);
}

} // namespace dorvask
