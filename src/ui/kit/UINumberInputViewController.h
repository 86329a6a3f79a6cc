#pragma once

#include "foundation/WeakDelegate.h"
#include "ui/kit/UIBaseViewController.h"
#include "ui/kit/UICustomKeyboardDelegate.h"

#include <QPointer>
#include <QSize>
#include <QString>

#include <memory>

class QAction;
class QLineEdit;

namespace dorvask {

class Calculator;
class UICustomKeyboard;
class UINumberInputViewControllerDelegate;
class UIPopover;

// Amount entry in a popover next to an amount row: a display line above the calculator keypad.
// The owner loads the row's value with setValue(), shows the screen, mirrors currentValue() on
// each kept key if it likes, and reads value() when told the input is done (Done, or a click
// outside the popover).
//
// Display and result keep the field's own number of fraction digits, so opening and closing a
// field without a key never changes its value. No road hands back a value outside
// ±Calculator::kLargestAmount: a key whose result would leave that range is undone, and an
// operation finished on the way out gives back the operand it had instead.
//
// The keypad has the keyboard from the moment the screen shows: typed digits, separators,
// operators, "=", Backspace and Return click the matching keys, Delete is the display's clear
// button. Escape cancels: the value goes back to the one last loaded with setValue(), an owner
// that mirrors the running value hears it once more, and the popover closes as on a click
// outside, but the owner is not told the input is done.
class UINumberInputViewController : public UIBaseViewController, public UICustomKeyboardDelegate
{
    Q_OBJECT

public:
    static constexpr int kDisplayHeight = 40;
    static constexpr int kDefaultFractionDigits = 4;

    explicit UINumberInputViewController(QWidget* parent = nullptr);
    ~UINumberInputViewController() override;

    // Made when the view loads; null before.
    [[nodiscard]] UICustomKeyboard* keyboard() const;
    [[nodiscard]] QLineEdit* textField() const;
    // The display's clear button.
    [[nodiscard]] QAction* clearAction() const;

    // The field's fraction digits (4 unless told): how many the keypad may type, the display
    // shows and value() keeps. Set it before setValue(); the value held is loaded again.
    [[nodiscard]] int maximumFractionDigits() const;
    void setMaximumFractionDigits(int maximumFractionDigits);

    // Finishes a pending operation (within the range) and answers the result rounded half-even
    // to maximumFractionDigits(); that is the value held from now on.
    [[nodiscard]] double value();
    // Loads a value to edit: the next digit is appended to it. The display shows it without
    // grouping.
    void setValue(double value);
    // The running value, with an operation still pending.
    [[nodiscard]] double currentValue() const;

    // Shown in the empty display when the value is 0.
    [[nodiscard]] QString placeholder() const;
    void setPlaceholder(const QString& placeholder);

    [[nodiscard]] UINumberInputViewControllerDelegate* delegate() const;
    // Not owned.
    void setDelegate(UINumberInputViewControllerDelegate* delegate);

    // Gives the screen its popover and lets it hear of a dismissal by a click outside.
    void adoptPopover(UIPopover* popover);

    [[nodiscard]] const Calculator& calculator() const;

    [[nodiscard]] QSize contentSizeForViewInPopoverView() const override;
    void viewWillAppear() override;

    void customKeyboardItemClick(UICustomKeyboard* keyboard, int tag) override;

public slots:
    // The popover was closed by a click outside: the input is done, as with the Done key.
    void popoverControllerDidDismissPopover();
    // What the display's clear button does: value and calculator back to 0, display empty.
    void clearDisplay();
    // What Escape does: back to the loaded value and closed without a value handed on.
    void cancelInput();

protected:
    void loadView() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showLoadedValue();
    void tellDone();

    std::unique_ptr<Calculator> m_calculator;
    QPointer<UICustomKeyboard> m_keyboard;
    QPointer<QLineEdit> m_textField;
    QPointer<QAction> m_clearAction;
    int m_maximumFractionDigits = kDefaultFractionDigits;
    double m_value = 0;
    // What setValue() last loaded: where Escape goes back to.
    double m_valueBeforeInput = 0;
    bool m_cancelling = false;
    QString m_placeholder;
    WeakDelegate<UINumberInputViewControllerDelegate> m_delegate;
    QMetaObject::Connection m_popoverDismissal;
};

} // namespace dorvask
