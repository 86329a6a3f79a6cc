#pragma once

#include "foundation/WeakDelegate.h"
#include "ui/kit/UICustomKeyboardDelegate.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <memory>

namespace dorvask {

class Calculator;
class UICustomKeyboard;
class UIDigitsDisplayTableViewCell;
class UINumberInputViewControllerDelegate;

// The calculator keypad embedded in a screen, 40 points below the view's top. It has no display
// of its own: each kept key sends the running value to the display cell, which formats it at its
// own places. The owner sets the cell before the first key and again when the input moves to
// another row.
//
// As with the popover, no road hands back a value outside ±Calculator::kLargestAmount.
//
// The keypad takes the keyboard whenever the owner gives it a display cell, and gives it up when
// the input is done. Typing clicks the matching keys as in the popover; Delete sets the value to
// 0; Escape puts back the value last loaded with setValue() and reports the input done, so the
// owner closes the keypad on the value it had before.
class UINumberInputView : public QWidget, public UICustomKeyboardDelegate
{
    Q_OBJECT

public:
    static constexpr int kKeyboardTop = 40;
    static constexpr int kDefaultFractionDigits = 4;

    explicit UINumberInputView(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~UINumberInputView() override;

    [[nodiscard]] UICustomKeyboard* keyboard() const;

    // How many fraction digits the keypad may type and value() keeps (4 unless told).
    [[nodiscard]] int maximumFractionDigits() const;
    void setMaximumFractionDigits(int maximumFractionDigits);

    // Finishes a pending operation (within the range), loads the result again and answers the
    // display cell's value after the cell's own rounding; without a cell, the result rounded
    // half-even to maximumFractionDigits().
    [[nodiscard]] double value();
    // The display cell shows the value and the keypad continues it.
    void setValue(double value);

    // Not owned. A cell hands the keyboard to the keypad.
    [[nodiscard]] UIDigitsDisplayTableViewCell* displayCell() const;
    void setDisplayCell(UIDigitsDisplayTableViewCell* displayCell);

    [[nodiscard]] UINumberInputViewControllerDelegate* delegate() const;
    // Not owned.
    void setDelegate(UINumberInputViewControllerDelegate* delegate);

    [[nodiscard]] const Calculator& calculator() const;

    void customKeyboardItemClick(UICustomKeyboard* keyboard, int tag) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void tellDone();

    std::unique_ptr<Calculator> m_calculator;
    UICustomKeyboard* m_keyboard = nullptr;
    QPointer<UIDigitsDisplayTableViewCell> m_displayCell;
    int m_maximumFractionDigits = kDefaultFractionDigits;
    double m_value = 0;
    // What setValue() last loaded: where Escape goes back to.
    double m_valueBeforeInput = 0;
    // The input has just moved to a row: the value loaded next stands selected.
    bool m_selectNextValue = false;
    WeakDelegate<UINumberInputViewControllerDelegate> m_delegate;
};

} // namespace dorvask
