/*
 * Builds two overlapping sets of picture keys as child buttons and keeps one of them visible. A
 * mouse click and a typed key take the same path: the keystroke is turned into a tag, the tag into
 * a button of the current pad, and that button's click reports the tag to the delegate. Settings
 * that enable or disable keys are applied to both pads, so switching pads needs no refresh. The
 * pads must exist before those settings are applied, which fixes the order of work in the
 * constructor.
 */
#include "ui/kit/UICustomKeyboard.h"

#include "ui/kit/UICustomKeyboardDelegate.h"
#include "ui/kit/UIThemeButton.h"

#include <QKeyEvent>
#include <QLocale>

namespace dorvask {

namespace {

// Keys of the simple pad are 79 × 53 points, those of the calculator pad 63 × 53, with a one
// point gap between them.
constexpr double kSimpleKeyWidth = 79;
constexpr double kCalculatorKeyWidth = 63;
constexpr double kKeyHeight = 53;
// A column is the key width plus the one point gap. Four simple columns end at 3 × 80 + 79 = 319
// and five calculator columns at 4 × 64 + 63 = 319, so both pads fit the 320 wide panel.
constexpr double kSimpleColumn = 80;
constexpr double kCalculatorColumn = 64;
constexpr double kRow = 54;
constexpr double kTopRow = 1;

// Rows 0 to 3 start at 1, 55, 109 and 163; the last one ends at 163 + 53 = 216, exactly the
// panel's height.
double rowY(int row)
{
    return kTopRow + row * kRow;
}

bool regionUsesComma()
{
    // Any separator other than a dot gets the comma picture, even one that is neither.
    return QLocale().decimalPoint() != QStringLiteral(".");
}

} // namespace

UICustomKeyboard::UICustomKeyboard(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
{
    setFrame(frame);
    // Typing reaches the keys once the keypad holds the focus, which a click on it also gives.
    setFocusPolicy(Qt::StrongFocus);
    // Read once, like the key's picture, so a later change of the default locale alters neither
    // the picture nor the keystroke accepted.
    m_decimalSeparator = QLocale().decimalPoint();
    const bool comma = regionUsesComma();
    buildSimplePad(comma);
    buildCalculatorPad(comma);
    // The pad left visible must match the initial m_keyboardLayout, because setKeyboardLayout()
    // returns early when asked for the layout it already holds.
    showPad(kLayoutCalculator, false);
    showPad(kLayoutSimple, true);
    setDecimalPlaces(2);
    setAllowNegative(true);
}

UICustomKeyboard::~UICustomKeyboard() = default;

void UICustomKeyboard::setFrame(const QRectF& frame)
{
    setGeometry(QRect(frame.topLeft().toPoint(), QSize(kWidth, kHeight)));
}

QRectF UICustomKeyboard::frame() const
{
    return QRectF(geometry());
}

int UICustomKeyboard::keyboardLayout() const
{
    return m_keyboardLayout;
}

void UICustomKeyboard::setKeyboardLayout(int keyboardLayout)
{
    if (keyboardLayout == m_keyboardLayout)
        return;
    // Hiding has to come before showing: going from layout 1 to 2 means the calculator pad both
    // times, and the reverse order would leave it hidden.
    showPad(m_keyboardLayout, false);
    m_keyboardLayout = keyboardLayout;
    showPad(m_keyboardLayout, true);
}

int UICustomKeyboard::decimalPlaces() const
{
    return m_decimalPlaces;
}

void UICustomKeyboard::setDecimalPlaces(int decimalPlaces)
{
    m_decimalPlaces = decimalPlaces;
    // Zero and negative values both disable the key. A typed separator is then swallowed as well,
    // since it goes through the same button.
    for (int layout : {kLayoutSimple, kLayoutCalculator}) {
        if (UIThemeButton* separator = key(layout, kTagSeparator))
            separator->setEnabled(decimalPlaces > 0);
    }
}

bool UICustomKeyboard::allowNegative() const
{
    return m_allowNegative;
}

void UICustomKeyboard::setAllowNegative(bool allowNegative)
{
    m_allowNegative = allowNegative;
    for (int layout : {kLayoutSimple, kLayoutCalculator}) {
        if (UIThemeButton* sign = key(layout, kTagSign))
            sign->setEnabled(allowNegative);
    }
}

UICustomKeyboardDelegate* UICustomKeyboard::delegate() const
{
    return m_delegate.get();
}

void UICustomKeyboard::setDelegate(UICustomKeyboardDelegate* delegate)
{
    m_delegate.set(delegate);
}

void UICustomKeyboard::buttonClick(int tag)
{
    if (UICustomKeyboardDelegate* receiver = delegate())
        receiver->customKeyboardItemClick(this, tag);
}

QList<UIThemeButton*> UICustomKeyboard::keys(int keyboardLayout) const
{
    QList<UIThemeButton*> buttons;
    for (const Key& k : pad(keyboardLayout))
        buttons.append(k.button);
    return buttons;
}

UIThemeButton* UICustomKeyboard::key(int keyboardLayout, int tag) const
{
    for (const Key& k : pad(keyboardLayout)) {
        if (k.tag == tag)
            return k.button;
    }
    return nullptr;
}

QList<UIThemeButton*> UICustomKeyboard::shownKeys() const
{
    QList<UIThemeButton*> shown;
    for (int layout : {kLayoutSimple, kLayoutCalculator}) {
        for (const Key& k : pad(layout)) {
            // Asks whether the key would show if the keypad did, so the answer is right even while
            // the keypad itself is hidden; isVisible() would then give an empty list.
            if (k.button->isVisibleTo(this))
                shown.append(k.button);
        }
    }
    return shown;
}

int UICustomKeyboard::tagOfKey(const QWidget* key) const
{
    for (int layout : {kLayoutSimple, kLayoutCalculator}) {
        for (const Key& k : pad(layout)) {
            // Compares addresses without touching the widget, so null simply matches nothing.
            if (k.button == key)
                return k.tag;
        }
    }
    return -1;
}

int UICustomKeyboard::tagForKeystroke(const QKeyEvent* event, const QString& decimalSeparator)
{
    // Shift and the number pad's modifier are let through, as "+" or "*" often needs Shift and
    // number pad digits carry their own flag.
    if (!event || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return -1;
    // These keys are matched by code because their text is a control character, which the tests on
    // the typed character below would not recognise.
    switch (event->key()) {
    case Qt::Key_Backspace:
        return kTagDelete;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return kTagDone;
    default:
        break;
    }
    const QString text = event->text();
    // Keys without text, such as the arrows, stop here, as does input of several characters.
    if (text.size() != 1)
        return -1;
    const QChar typed = text.front();
    // Decimal digits of other scripts count too: an Arabic-Indic three gives tag 3.
    if (typed.isDigit() && typed.digitValue() >= 0 && typed.digitValue() <= 9)
        return typed.digitValue();
    // A dot always means the separator: it is where the number pad's separator key sits on most
    // layouts, and many people type it whatever their region writes.
    if (typed == QLatin1Char('.') || text == decimalSeparator)
        return kTagSeparator;
    // A minus means subtract; no keystroke gives the sign key. On the simple pad these tags find
    // no button, so keyPressEvent() passes the keystroke on.
    switch (typed.unicode()) {
    case u'+':
        return kTagAdd;
    case u'-':
    case u'\u2212':
        return kTagSubtract;
    case u'*':
    case u'\u00d7':
        return kTagMultiply;
    case u'/':
    case u'\u00f7':
        return kTagDivide;
    case u'=':
        return kTagEquals;
    default:
        return -1;
    }
}

void UICustomKeyboard::keyPressEvent(QKeyEvent* event)
{
    const int tag = tagForKeystroke(event, m_decimalSeparator);
    UIThemeButton* button = tag >= 0 ? key(m_keyboardLayout, tag) : nullptr;
    if (!button) {
        // The base class ignores the event, which is what lets it travel on to the parent.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // A click, not a call of buttonClick(), so a disabled key ignores its keystroke as it
    // ignores a touch.
    button->click();
}

void UICustomKeyboard::buildSimplePad(bool commaSeparator)
{
    const QSizeF size(kSimpleKeyWidth, kKeyHeight);
    // Digits run left to right from the top row: 6 gives column 2 and row 1, so its key sits at
    // (160, 55).
    for (int digit = 1; digit <= 9; ++digit) {
        const int column = (digit - 1) % 3;
        const int row = (digit - 1) / 3;
        addKey(m_simpleKeys, digit, QRectF(QPointF(column * kSimpleColumn, rowY(row)), size),
               QStringLiteral("button%1").arg(digit));
    }
    addKey(m_simpleKeys, kTagSeparator, QRectF(QPointF(0, rowY(3)), size),
           commaSeparator ? QStringLiteral("comma") : QStringLiteral("dot"));
    addKey(m_simpleKeys, 0, QRectF(QPointF(kSimpleColumn, rowY(3)), size),
           QStringLiteral("button0"));
    // Done covers two columns and the gap between them: 2 × 79 + 1 = 159 wide, from 160 to 319.
    addKey(m_simpleKeys, kTagDone,
           QRectF(2 * kSimpleColumn, rowY(3), 2 * kSimpleKeyWidth + 1, kKeyHeight),
           QStringLiteral("done"));
    addKey(m_simpleKeys, kTagDelete, QRectF(QPointF(3 * kSimpleColumn, rowY(0)), size),
           QStringLiteral("backButton"));
    // Sign covers rows 1 and 2 with their gap, 107 high, ending at 162, one point above Done.
    addKey(m_simpleKeys, kTagSign,
           QRectF(3 * kSimpleColumn, rowY(1), kSimpleKeyWidth, 2 * kKeyHeight + 1),
           QStringLiteral("sign"));
}

void UICustomKeyboard::buildCalculatorPad(bool commaSeparator)
{
    const QSizeF size(kCalculatorKeyWidth, kKeyHeight);
    const struct
    {
        int tag;
        const char* picture;
    } operators[] = {
        {kTagAdd, "calcPlus"},
        {kTagSubtract, "calcMinus"},
        {kTagMultiply, "calcMult"},
        {kTagDivide, "calcDiv"},
    };
    int row = 0;
    // The array's order is the order down the first column, one operator to a row.
    for (const auto& op : operators) {
        addKey(m_calculatorKeys, op.tag, QRectF(QPointF(0, rowY(row)), size),
               QLatin1String(op.picture));
        ++row;
    }
    for (int digit = 1; digit <= 9; ++digit) {
        // Column 0 belongs to the operators, so the digits move one to the right: 5 gives column 2
        // and row 1, at (128, 55).
        const int column = 1 + (digit - 1) % 3;
        addKey(m_calculatorKeys, digit,
               QRectF(QPointF(column * kCalculatorColumn, rowY((digit - 1) / 3)), size),
               QStringLiteral("calc%1").arg(digit));
    }
    addKey(m_calculatorKeys, kTagSeparator, QRectF(QPointF(kCalculatorColumn, rowY(3)), size),
           commaSeparator ? QStringLiteral("calcComma") : QStringLiteral("calcDot"));
    addKey(m_calculatorKeys, 0, QRectF(QPointF(2 * kCalculatorColumn, rowY(3)), size),
           QStringLiteral("calc0"));
    // Done takes columns 3 and 4 of the bottom row, leaving the last column's upper three rows for
    // delete, sign and equals.
    addKey(m_calculatorKeys, kTagDone,
           QRectF(3 * kCalculatorColumn, rowY(3), 2 * kCalculatorKeyWidth + 1, kKeyHeight),
           QStringLiteral("calcDone"));
    addKey(m_calculatorKeys, kTagDelete, QRectF(QPointF(4 * kCalculatorColumn, rowY(0)), size),
           QStringLiteral("calcBack"));
    addKey(m_calculatorKeys, kTagSign, QRectF(QPointF(4 * kCalculatorColumn, rowY(1)), size),
           QStringLiteral("calcSign"));
    addKey(m_calculatorKeys, kTagEquals, QRectF(QPointF(4 * kCalculatorColumn, rowY(2)), size),
           QStringLiteral("calcResult"));
}

UIThemeButton* UICustomKeyboard::addKey(QList<Key>& pad, int tag, const QRectF& frame,
                                        const QString& picture)
{
    // The keypad owns the button as its parent; the pad's list only points to it.
    auto* button = new UIThemeButton(this);
    button->setFrame(frame);
    // The picture argument is a stem: "calc7" becomes "calc7Normal.png" and
    // "calc7Highlighted.png".
    button->setBackgroundPicture(UIThemeButton::State::Normal,
                                 {picture + QStringLiteral("Normal.png"), {}, 0, 0});
    button->setBackgroundPicture(UIThemeButton::State::Highlighted,
                                 {picture + QStringLiteral("Highlighted.png"), {}, 0, 0});
    // The click handler and the pad's list hold their own copies of the tag, so changing this
    // property later would not change what the key sends.
    button->setProperty("tag", tag);
    // A focusable key would take the focus from the keypad when clicked.
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &UIThemeButton::clicked, this, [this, tag] { buttonClick(tag); });
    pad.append({button, tag});
    return button;
}

const QList<UICustomKeyboard::Key>& UICustomKeyboard::pad(int keyboardLayout) const
{
    // Layout numbers are stored unchecked; this is where any value other than 0 comes to mean the
    // calculator pad.
    return keyboardLayout == kLayoutSimple ? m_simpleKeys : m_calculatorKeys;
}

void UICustomKeyboard::showPad(int keyboardLayout, bool shown)
{
    // A key hidden explicitly stays hidden when the keypad is shown, which keeps the two
    // overlapping pads apart.
    for (const Key& k : pad(keyboardLayout))
        k.button->setVisible(shown);
}

} // namespace dorvask
