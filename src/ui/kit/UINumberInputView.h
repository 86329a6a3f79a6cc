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

    // Not owned.
    [[nodiscard]] UIDigitsDisplayTableViewCell* displayCell() const;
    void setDisplayCell(UIDigitsDisplayTableViewCell* displayCell);

    [[nodiscard]] UINumberInputViewControllerDelegate* delegate() const;
    // Not owned.
    void setDelegate(UINumberInputViewControllerDelegate* delegate);

    [[nodiscard]] const Calculator& calculator() const;

    void customKeyboardItemClick(UICustomKeyboard* keyboard, int tag) override;

private:
    std::unique_ptr<Calculator> m_calculator;
    UICustomKeyboard* m_keyboard = nullptr;
    QPointer<UIDigitsDisplayTableViewCell> m_displayCell;
    int m_maximumFractionDigits = kDefaultFractionDigits;
    double m_value = 0;
    WeakDelegate<UINumberInputViewControllerDelegate> m_delegate;
};

} // namespace dorvask
