#pragma once

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QtTest>

namespace dorvask::test {

// Types `strokes` into the widget that has the keyboard focus, one keystroke at a time, as a
// person at the keyboard does: every character is one key carrying that text, and these stand
// for keys without text: ⌫ Backspace, ⌦ Delete, ⏎ Return, ⌤ the number pad's Enter, ⎋ Escape,
// ↑ Up, ↓ Down. With `numberPad` the digits, the dot and the comma come from the number pad.
// Stops, failing the test, when no widget has the focus.
inline void typeKeys(const QString& strokes, bool numberPad = false)
{
    for (const QChar stroke : strokes) {
        QWidget* focused = QApplication::focusWidget();
        QVERIFY2(focused,
                 qPrintable(QStringLiteral("nothing has the keyboard for %1").arg(stroke)));
        Qt::Key key = Qt::Key_unknown;
        QString text;
        switch (stroke.unicode()) {
        case u'\u232b':
            key = Qt::Key_Backspace;
            break;
        case u'\u2326':
            key = Qt::Key_Delete;
            break;
        case u'\u23ce':
            key = Qt::Key_Return;
            text = QStringLiteral("\r");
            break;
        case u'\u2324':
            key = Qt::Key_Enter;
            text = QStringLiteral("\r");
            break;
        case u'\u238b':
            key = Qt::Key_Escape;
            break;
        case u'\u2191':
            key = Qt::Key_Up;
            break;
        case u'\u2193':
            key = Qt::Key_Down;
            break;
        default:
            // Qt's key codes of Latin-1 characters are their upper-case code points.
            key = stroke.unicode() <= 0xff ? Qt::Key(stroke.toUpper().unicode()) : Qt::Key_unknown;
            text = stroke;
            break;
        }
        const bool fromNumberPad = numberPad && (stroke.isDigit() || stroke == QLatin1Char('.') ||
                                                 stroke == QLatin1Char(','));
        const Qt::KeyboardModifiers modifiers =
            fromNumberPad || key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        const QPointer<QWidget> target(focused);
        QTest::sendKeyEvent(QTest::Press, focused, key, text, modifiers);
        // The press may have closed the screen that held the focus.
        if (target && QApplication::focusWidget() == target)
            QTest::sendKeyEvent(QTest::Release, target, key, text, modifiers);
    }
}

} // namespace dorvask::test
