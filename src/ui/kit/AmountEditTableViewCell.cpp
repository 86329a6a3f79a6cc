/*
 * Moves an amount between a number input controller and the text field that shows it. Starting an
 * edit puts the controller's bare number in the field. Each key press passes the event filter,
 * then the controller's check of the changed characters. Ending the edit parses the text back and
 * shows it formatted. Between those two points the field's text is ahead of the controller, so
 * value() parses it before answering.
 */
#include "ui/kit/AmountEditTableViewCell.h"

#include "foundation/RoundingMethods.h"
#include "ui/kit/NumberInputControll.h"
#include "ui/kit/UITextField.h"

#include <QKeyEvent>

namespace dorvask {

namespace {

// Amounts of two fraction digits are money and take the program's cent rounding; finer ones
// (rates, converter inputs) are kept as typed.
constexpr int kCentDecimalPlaces = 2;

} // namespace

AmountEditTableViewCell::AmountEditTableViewCell(const QString& reuseIdentifier, int decimalPlaces,
                                                 bool allowNegative, QWidget* parent)
    : UITextEditTableViewCell(reuseIdentifier, parent)
    , m_inputControll(std::make_unique<NumberInputControll>())
{
    m_inputControll->setDecimalPlaces(decimalPlaces);
    m_inputControll->setAllowNegative(allowNegative);
    textField()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The filter sees a key press before the field handles it, which is what lets eventFilter()
    // swap the character.
    textField()->installEventFilter(this);
}

// Defined here because the unique_ptr needs the complete NumberInputControll type to delete it,
// and the header only declares it.
AmountEditTableViewCell::~AmountEditTableViewCell() = default;

NumberInputControll& AmountEditTableViewCell::inputControll() const
{
    return *m_inputControll;
}

int AmountEditTableViewCell::decimalPlaces() const
{
    return m_inputControll->decimalPlaces();
}

void AmountEditTableViewCell::setDecimalPlaces(int decimalPlaces)
{
    // The shown text is not rewritten here; setValue() or the end of an edit formats it with the
    // new setting.
    m_inputControll->setDecimalPlaces(decimalPlaces);
}

bool AmountEditTableViewCell::allowNegative() const
{
    return m_inputControll->allowNegative();
}

void AmountEditTableViewCell::setAllowNegative(bool allowNegative)
{
    m_inputControll->setAllowNegative(allowNegative);
}

double AmountEditTableViewCell::value() const
{
    // Parsing changes the controller even though the method is const: a read in the middle of an
    // edit stores the text typed so far.
    if (textField()->isEditing())
        m_inputControll->setStringValue(textField()->text());
    return m_inputControll->value();
}

void AmountEditTableViewCell::setValue(double value)
{
    // Rounding depends on the decimal places in force now, so set those before the value.
    if (m_inputControll->decimalPlaces() == kCentDecimalPlaces)
        value = RoundingMethods::bankingRounding(value);
    m_inputControll->setValue(value);
    textField()->setText(m_inputControll->stringValue());
}

bool AmountEditTableViewCell::isKeyboardVisible() const
{
    return m_isKeyboardVisible;
}

bool AmountEditTableViewCell::textFieldShouldClear()
{
    m_inputControll->setValue(0);
    textField()->setText(m_inputControll->stringValue());
    // The field keeps the formatted zero instead of going blank.
    return false;
}

void AmountEditTableViewCell::textFieldDidBeginEditing()
{
    m_isKeyboardVisible = true;
    textField()->setText(m_inputControll->stringValueWithOutCurrency());
}

void AmountEditTableViewCell::textFieldDidEndEditing()
{
    m_isKeyboardVisible = false;
    m_inputControll->setStringValue(textField()->text());
    textField()->setText(m_inputControll->stringValue());
}

bool AmountEditTableViewCell::textFieldShouldChangeCharacters(int location, int length,
                                                              const QString& replacement,
                                                              const QString& currentText)
{
    return m_inputControll->shouldChangeCharactersInRange(location, length, replacement,
                                                          currentText);
}

bool AmountEditTableViewCell::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == textField() && event->type() == QEvent::KeyPress && !textField()->isReadOnly()) {
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        const QString wanted = m_inputControll->typedText(typed);
        // Where the region's separator is a comma, a typed "." comes back as "," and is inserted
        // here; a character that comes back unchanged takes the normal path below.
        if (wanted != typed) {
            // Inserted as typed text, so the keystroke check still decides.
            textField()->insert(wanted);
            // Consumes the key press; passing it on would add the original character as well.
            return true;
        }
    }
    return UITextEditTableViewCell::eventFilter(watched, event);
}

} // namespace dorvask
