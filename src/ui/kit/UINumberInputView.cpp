/*
 * Runs a calculator behind an on-screen keypad and mirrors its value into a display cell chosen by
 * the owner. Keys arrive through customKeyboardItemClick(), go to the calculator, and reach the
 * cell only if they were kept. Loading through setValue() also records the value Escape returns
 * to, while typing leaves that record alone. Both Done and Escape end in tellDone(), after which
 * the delegate is expected to read value().
 */
#include "ui/kit/UINumberInputView.h"

#include "ui/kit/Calculator.h"
#include "ui/kit/UICustomKeyboard.h"
#include "ui/kit/UIDigitsDisplayTableViewCell.h"
#include "ui/kit/UINumberInputViewControllerDelegate.h"

#include <QKeyEvent>

#include <utility>

namespace dorvask {

UINumberInputView::UINumberInputView(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
    , m_calculator(std::make_unique<Calculator>())
{
    setGeometry(frame.toRect());
    m_calculator->setMaxDecimalLenght(m_maximumFractionDigits);
    m_keyboard = new UICustomKeyboard(QRectF(0, kKeyboardTop, 0, 0), this);
    m_keyboard->setDelegate(this);
    m_keyboard->setKeyboardLayout(UICustomKeyboard::kLayoutCalculator);
}

UINumberInputView::~UINumberInputView() = default;

UICustomKeyboard* UINumberInputView::keyboard() const
{
    return m_keyboard;
}

int UINumberInputView::maximumFractionDigits() const
{
    return m_maximumFractionDigits;
}

void UINumberInputView::setMaximumFractionDigits(int maximumFractionDigits)
{
    m_calculator->setMaxDecimalLenght(maximumFractionDigits);
    // Reads the limit back from the calculator, so the member holds what is really in force.
    m_maximumFractionDigits = m_calculator->maxDecimalLenght();
}

double UINumberInputView::value()
{
    m_calculator->finishOperation();
    // Reading the value has side effects: the finished result is loaded anew and becomes the value
    // Escape goes back to.
    setValue(m_calculator->roundedValue());
    return m_displayCell ? m_displayCell->value() : m_value;
}

void UINumberInputView::setValue(double value)
{
    m_calculator->setValue(value);
    // Used up by the first load after a cell is set; later loads leave the value open for the next
    // digit to continue.
    if (std::exchange(m_selectNextValue, false))
        m_calculator->selectValue();
    m_value = m_calculator->roundedValue();
    m_valueBeforeInput = m_value;
    if (m_displayCell)
        m_displayCell->setValue(m_value);
}

UIDigitsDisplayTableViewCell* UINumberInputView::displayCell() const
{
    return m_displayCell;
}

void UINumberInputView::setDisplayCell(UIDigitsDisplayTableViewCell* displayCell)
{
    m_displayCell = displayCell;
    // The owner hands a row to the keypad when the input starts there: typing goes to it from
    // now on.
    if (displayCell) {
        // Typed digits take the place of the row's value rather than running on from it.
        m_calculator->selectValue();
        // The selection above serves an owner that loaded the value before setting the cell; the
        // flag serves one that loads it next.
        m_selectNextValue = true;
        m_keyboard->setFocus(Qt::OtherFocusReason);
    }
}

UINumberInputViewControllerDelegate* UINumberInputView::delegate() const
{
    return m_delegate.get();
}

void UINumberInputView::setDelegate(UINumberInputViewControllerDelegate* delegate)
{
    m_delegate.set(delegate);
}

const Calculator& UINumberInputView::calculator() const
{
    return *m_calculator;
}

void UINumberInputView::customKeyboardItemClick(UICustomKeyboard* keyboard, int tag)
{
    Q_UNUSED(keyboard)
    const Calculator::KeyResult result = m_calculator->acceptKey(tag);
    if (result.kept && m_displayCell)
        m_displayCell->setValue(m_calculator->value());
    if (result.done)
        tellDone();
}

void UINumberInputView::keyPressEvent(QKeyEvent* event)
{
    // The keypad itself takes the keys it has; these two have no key on it.
    switch (event->key()) {
    case Qt::Key_Delete:
        event->accept();
        // Goes round setValue() so the Escape value survives: load 12.5, press Delete, and Escape
        // still brings back 12.5.
        m_calculator->setValue(0);
        if (m_displayCell)
            m_displayCell->setValue(0);
        return;
    case Qt::Key_Escape:
        event->accept();
        // Restored before the delegate hears of it, because the delegate reads value() to take the
        // result.
        setValue(m_valueBeforeInput);
        tellDone();
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
}

void UINumberInputView::tellDone()
{
    // Done: further typing must not change a row the keypad has left.
    if (m_keyboard->hasFocus())
        m_keyboard->clearFocus();
    // Comes last here and in both callers, since the receiver may close the keypad during the
    // call.
    if (UINumberInputViewControllerDelegate* receiver = delegate())
        receiver->numberInputViewControllerDoneItemClick(this);
}

} // namespace dorvask
