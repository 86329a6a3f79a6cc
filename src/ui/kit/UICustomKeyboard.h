#pragma once

#include "foundation/WeakDelegate.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

class QKeyEvent;

namespace dorvask {

class UICustomKeyboardDelegate;
class UIThemeButton;

// The on-screen keypad of amount entry: a fixed 320 × 216 panel of picture keys in two pads, a
// simple numeric one (layout 0) and a calculator one with the four operators and equals (any
// other layout). It interprets nothing: every key goes to the delegate as its tag, and the owner
// decides what the key means. Both pads are built once and kept; switching only shows the other
// set.
//
// The separator key shows a dot or a comma after the region's decimal separator when the keypad
// is made; it sends kTagSeparator either way.
//
// The keypad also takes the computer's keyboard while it has the focus: a keystroke that stands
// for a key of the pad shown clicks that key, so typing runs exactly what a click runs (a
// disabled key stays silent). Keystrokes the pad has no key for go on to the parent.
class UICustomKeyboard : public QWidget
{
    Q_OBJECT

public:
    // Tags 0 to 9 are the digits.
    static constexpr int kTagSeparator = 10;
    static constexpr int kTagDone = 11;
    static constexpr int kTagDelete = 12;
    static constexpr int kTagSign = 13;
    static constexpr int kTagAdd = 14;
    static constexpr int kTagSubtract = 15;
    static constexpr int kTagMultiply = 16;
    static constexpr int kTagDivide = 17;
    static constexpr int kTagEquals = 18;

    static constexpr int kLayoutSimple = 0;
    static constexpr int kLayoutCalculator = 1;

    static constexpr int kWidth = 320;
    static constexpr int kHeight = 216;

    // The frame's origin is kept, its size is not: the keypad is always kWidth × kHeight. It
    // starts with the simple pad, two decimal places and negatives allowed.
    explicit UICustomKeyboard(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~UICustomKeyboard() override;

    // Moves the keypad; the size stays kWidth × kHeight whatever the frame says.
    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    [[nodiscard]] int keyboardLayout() const;
    // 0 shows the simple pad, any other value the calculator pad; the layout already shown
    // changes nothing.
    void setKeyboardLayout(int keyboardLayout);

    // Both separator keys take touches exactly while this is above 0.
    [[nodiscard]] int decimalPlaces() const;
    void setDecimalPlaces(int decimalPlaces);
    // Both sign keys take touches exactly while this is set.
    [[nodiscard]] bool allowNegative() const;
    void setAllowNegative(bool allowNegative);

    // Not owned; null lets the keys do nothing.
    [[nodiscard]] UICustomKeyboardDelegate* delegate() const;
    void setDelegate(UICustomKeyboardDelegate* delegate);

    // What every key runs on a click: tells the delegate the key's tag.
    void buttonClick(int tag);

    // The keys of a pad (0 simple, 1 calculator), and one of them by tag (null when that pad has
    // no such key). Keys of the pad not shown are hidden.
    [[nodiscard]] QList<UIThemeButton*> keys(int keyboardLayout) const;
    [[nodiscard]] UIThemeButton* key(int keyboardLayout, int tag) const;
    // The keys shown now.
    [[nodiscard]] QList<UIThemeButton*> shownKeys() const;
    // A key's tag; -1 for a widget that is no key of this keypad.
    [[nodiscard]] int tagOfKey(const QWidget* key) const;

    // The tag a keystroke stands for, -1 for none: digits of the main block and the number
    // pad, "." and the given decimal separator, + - * / (also × ÷ and the minus sign), "=",
    // Backspace (delete) and Return or Enter (done). A keystroke with Ctrl, Alt or Meta is
    // none.
    [[nodiscard]] static int tagForKeystroke(const QKeyEvent* event,
                                             const QString& decimalSeparator);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Key
    {
        UIThemeButton* button = nullptr;
        int tag = -1;
    };

    void buildSimplePad(bool commaSeparator);
    void buildCalculatorPad(bool commaSeparator);
    UIThemeButton* addKey(QList<Key>& pad, int tag, const QRectF& frame, const QString& picture);
    [[nodiscard]] const QList<Key>& pad(int keyboardLayout) const;
    void showPad(int keyboardLayout, bool shown);

    QList<Key> m_simpleKeys;
    QList<Key> m_calculatorKeys;
    int m_keyboardLayout = kLayoutSimple;
    int m_decimalPlaces = 2;
    bool m_allowNegative = true;
    WeakDelegate<UICustomKeyboardDelegate> m_delegate;
    // The region's separator as the separator key shows it.
    QString m_decimalSeparator;
};

} // namespace dorvask
