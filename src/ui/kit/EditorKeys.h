#pragma once

#include <QList>

#include <functional>

class QAbstractButton;
class QKeyEvent;
class QWidget;

namespace dorvask {
class UIBaseViewController;
}

namespace dorvask::editorkeys {

// The keys that end an editor screen on the desktop: Return (and the number pad's Enter) does
// what its Save does, Escape leaves it. Answers whether the key was one of them; it is then
// taken, and the editor hands every other key to its base.
bool endsEditing(QKeyEvent* event, const std::function<void()>& save,
                 const std::function<void()>& leave);

// What the keyboard reaches in a screen, in the order the eye reads it: top to bottom, and
// left to right along a line. Fields, text boxes, lists of choices and the rows that open a
// keypad or picker, as far as they are shown and can be used now.
[[nodiscard]] QList<QWidget*> inputsInScreenOrder(const QWidget* screen);

// Names the button Return presses on its screen when that button says something other than
// Save, Done or OK (Export, Apply, or Close where closing keeps what was chosen).
void setDefaultButton(QAbstractButton* button);

// The button Return presses on a screen: the one named so, else Save, Done or OK, on the
// screen's bars or in the screen itself; null when it has none shown.
[[nodiscard]] QAbstractButton* defaultButton(const UIBaseViewController* screen);
// The button Escape presses on a screen: Cancel, Close or Back; null when it has none shown.
[[nodiscard]] QAbstractButton* leaveButton(const UIBaseViewController* screen);

// The one keyboard rule of every screen: Return does the default button unless the keyboard is
// in a text box of several lines, Escape does the button out (or goes back in a stack). Answers
// whether the key was taken.
bool screenKey(UIBaseViewController* screen, QKeyEvent* event);

// Gives the keyboard to the screen's first input, its text selected, unless the keyboard is in
// the screen already. Answers whether an input got it.
bool focusFirstInput(UIBaseViewController* screen);

// Moves the keyboard to the next (or previous) input of the screen in screen order, going round
// at the ends. Answers false, moving nothing, when the screen has no input.
bool focusNextInput(const QWidget* screen, bool next);

} // namespace dorvask::editorkeys
