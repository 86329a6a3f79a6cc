/*
 * Keeps an amount in step between a NumberInputControll, which holds the number, and the text
 * field, which shows it. Starting an edit puts the string without currency in the field, each
 * change is put to the NumberInputControll for a verdict, and ending the edit reads the text back
 * and shows the formatted string again. During an edit the field runs ahead of the held number, so
 * reading the value takes in the text first.
 */
#include "ui/kit/ModalAmountEditTableViewCell.h"

#include "foundation/RoundingMethods.h"
#include "ui/kit/NumberInputControll.h"
#include "ui/kit/UITextField.h"

#include <QKeyEvent>

namespace dorvask {

namespace {

// Amounts of two fraction digits are money and take the program's cent rounding.
constexpr int kModalCentDecimalPlaces = 2;

} // namespace

ModalAmountEditTableViewCell::ModalAmountEditTableViewCell(const QString& reuseIdentifier,
                                                           int decimalPlaces, bool allowNegative,
                                                           QWidget* parent)
    : UIModalTextEditTableViewCell(reuseIdentifier, parent)
    , m_inputControll(std::make_unique<NumberInputControll>())
{
    m_inputControll->setDecimalPlaces(decimalPlaces);
    m_inputControll->setAllowNegative(allowNegative);
    textField()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // A filter sees key presses before the field handles them, which is what lets eventFilter()
    // replace a character.
    textField()->installEventFilter(this);
}

ModalAmountEditTableViewCell::~ModalAmountEditTableViewCell() = default;

NumberInputControll& ModalAmountEditTableViewCell::inputControll() const
{
    return *m_inputControll;
}

int ModalAmountEditTableViewCell::decimalPlaces() const
{
    return m_inputControll->decimalPlaces();
}

// Text already in the field is not redrawn here; showValue() does that.
void ModalAmountEditTableViewCell::setDecimalPlaces(int decimalPlaces)
{
    m_inputControll->setDecimalPlaces(decimalPlaces);
}

bool ModalAmountEditTableViewCell::allowNegative() const
{
    return m_inputControll->allowNegative();
}

void ModalAmountEditTableViewCell::setAllowNegative(bool allowNegative)
{
    m_inputControll->setAllowNegative(allowNegative);
}

double ModalAmountEditTableViewCell::value() const
{
    // Although const, this stores the unfinished text in the NumberInputControll, so a caller such
    // as a save button need not end the edit first.
    if (textField()->isEditing())
        m_inputControll->setStringValue(textField()->text());
    return m_inputControll->value();
}

void ModalAmountEditTableViewCell::setValue(double value)
{
    if (m_inputControll->decimalPlaces() == kModalCentDecimalPlaces)
        value = RoundingMethods::bankingRounding(value);
    m_inputControll->setValue(value);
    showValue();
}

bool ModalAmountEditTableViewCell::isKeyboardVisible() const
{
    return m_isKeyboardVisible;
}

void ModalAmountEditTableViewCell::showValue()
{
    textField()->setText(m_inputControll->stringValue());
}

bool ModalAmountEditTableViewCell::textFieldShouldClear()
{
    m_inputControll->setValue(0);
    showValue();
    // The field keeps the formatted zero instead of going blank.
    return false;
}

void ModalAmountEditTableViewCell::textFieldDidBeginEditing()
{
    m_isKeyboardVisible = true;
    textField()->setText(m_inputControll->stringValueWithOutCurrency());
}

void ModalAmountEditTableViewCell::textFieldDidEndEditing()
{
    m_isKeyboardVisible = false;
    // Has to come before showValue(), which overwrites the field with the held number and would
    // lose what was typed.
    m_inputControll->setStringValue(textField()->text());
    showValue();
}

bool ModalAmountEditTableViewCell::textFieldShouldChangeCharacters(int location, int length,
                                                                   const QString& replacement,
                                                                   const QString& currentText)
{
    return m_inputControll->shouldChangeCharactersInRange(location, length, replacement,
                                                          currentText);
}

bool ModalAmountEditTableViewCell::eventFilter(QObject* watched, QEvent* event)
{
    // The read-only test matters because insert() below is a call from code, not a keystroke.
    if (watched == textField() && event->type() == QEvent::KeyPress && !textField()->isReadOnly()) {
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        // Where the separator is a comma, a typed dot gives "," against ".", so the branch below
        // runs; a character that comes back unchanged takes the field's normal path.
        const QString wanted = m_inputControll->typedText(typed);
        if (wanted != typed) {
            // Inserted as typed text, so the keystroke check still decides.
            textField()->insert(wanted);
            // Swallows the original key press; passing it on would let the field add the typed
            // character as well.
            return true;
        }
    }
    return UIModalTextEditTableViewCell::eventFilter(watched, event);
}

} // namespace dorvask
