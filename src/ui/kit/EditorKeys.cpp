#include "ui/kit/EditorKeys.h"

#include "foundation/Strings.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/NavigationItem.h"
#include "ui/kit/UIBarButtonItem.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIBaseTableViewCell.h"
#include "ui/kit/UIBaseViewController.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>

#include <algorithm>
#include <initializer_list>

namespace dorvask::editorkeys {

namespace {

bool isMultiLine(const QWidget* widget)
{
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (const auto* rich = qobject_cast<const QTextEdit*>(widget))
        return !rich->isReadOnly();
    return false;
}

bool isInput(const QWidget* widget)
{
    if (const auto* field = qobject_cast<const QLineEdit*>(widget))
        return !field->isReadOnly();
    if (const auto* row = qobject_cast<const UIBaseTableViewCell*>(widget))
        return row->opensWithKeyboard();
    return qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
           qobject_cast<const QComboBox*>(widget) != nullptr || isMultiLine(widget);
}

// The line edit inside a spin box or a list of choices is that control's, not an input of
// its own.
bool insideCompositeInput(const QWidget* widget, const QWidget* screen)
{
    for (const QWidget* above = widget->parentWidget(); above != nullptr && above != screen;
         above = above->parentWidget()) {
        if (qobject_cast<const QAbstractSpinBox*>(above) || qobject_cast<const QComboBox*>(above))
            return true;
    }
    return false;
}

bool saysOneOf(const QAbstractButton* button, std::initializer_list<const char*> keys)
{
    if (button == nullptr)
        return false;
    QString text = button->text();
    text.remove(QLatin1Char('&'));
    text = text.simplified();
    if (text.isEmpty())
        return false;
    return std::any_of(keys.begin(), keys.end(),
                       [&text](const char* key) { return text == Strings::text(key); });
}

bool isShown(const QAbstractButton* button)
{
    return button != nullptr && button->isVisible();
}

// The buttons of the screen's bars, left or right: its own top bar, and the stack's bar while
// the screen is on top of its stack.
QList<QAbstractButton*> barButtons(const UIBaseViewController* screen, bool right)
{
    QList<QAbstractButton*> buttons;
    if (UIBaseNavigationItem* bar = screen->topNavigationItemView()) {
        if (auto* button =
                qobject_cast<QAbstractButton*>(right ? bar->rightView() : bar->leftView()))
            buttons.append(button);
    }
    if (NavigationItem* item = screen->navigationItem()) {
        if (UIBarButtonItem* barItem =
                right ? item->rightBarButtonItem() : item->leftBarButtonItem())
            if (QAbstractButton* button = barItem->button())
                buttons.append(button);
    }
    return buttons;
}

QAbstractButton* findButton(const UIBaseViewController* screen, bool right,
                            std::initializer_list<const char*> keys)
{
    // The usual side first; some sheets put their way out on the right.
    for (const bool side : {right, !right}) {
        for (QAbstractButton* button : barButtons(screen, side)) {
            if (isShown(button) && saysOneOf(button, keys))
                return button;
        }
    }
    for (QAbstractButton* button : screen->findChildren<QAbstractButton*>()) {
        if (isShown(button) && saysOneOf(button, keys))
            return button;
    }
    return nullptr;
}

constexpr const char* kDefaultProperty = "dorvaskDefaultButton";

bool inStack(const UIBaseViewController* screen)
{
    const NavigationController* stack = screen->navigationController();
    return stack != nullptr && stack->viewControllers().size() > 1 &&
           stack->topViewController() == screen;
}

} // namespace

bool endsEditing(QKeyEvent* event, const std::function<void()>& save,
                 const std::function<void()>& leave)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A field or wheel of the screen has taken in what was typed before the key got here.
        event->accept();
        save();
        return true;
    case Qt::Key_Escape:
        event->accept();
        leave();
        return true;
    default:
        return false;
    }
}

QList<QWidget*> inputsInScreenOrder(const QWidget* screen)
{
    struct Placed
    {
        QWidget* widget;
        QPoint at;
    };
    QList<Placed> placed;
    for (QWidget* widget : screen->findChildren<QWidget*>()) {
        if (!widget->isVisible() || !widget->isEnabled() || widget->isWindow() ||
            widget->window() != screen->window() || !(widget->focusPolicy() & Qt::TabFocus) ||
            !isInput(widget) || insideCompositeInput(widget, screen))
            continue;
        const QRect rect(widget->mapTo(screen, QPoint(0, 0)), widget->size());
        placed.append({widget, QPoint(rect.left(), rect.center().y())});
    }
    // Fields of one line of the screen differ in height by a few pixels at most.
    constexpr int kLine = 12;
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        if (a.at.y() / kLine != b.at.y() / kLine)
            return a.at.y() < b.at.y();
        return a.at.x() < b.at.x();
    });
    QList<QWidget*> inputs;
    for (const Placed& p : std::as_const(placed))
        inputs.append(p.widget);
    return inputs;
}

void setDefaultButton(QAbstractButton* button)
{
    if (button != nullptr)
        button->setProperty(kDefaultProperty, true);
}

QAbstractButton* defaultButton(const UIBaseViewController* screen)
{
    for (bool right : {true, false}) {
        for (QAbstractButton* button : barButtons(screen, right)) {
            if (isShown(button) && button->property(kDefaultProperty).toBool())
                return button;
        }
    }
    for (QAbstractButton* button : screen->findChildren<QAbstractButton*>()) {
        if (isShown(button) && button->property(kDefaultProperty).toBool())
            return button;
    }
    return findButton(screen, true, {"SaveButtonTitle", "DoneButtonTitle", "OkButtonTitle"});
}

QAbstractButton* leaveButton(const UIBaseViewController* screen)
{
    if (QAbstractButton* out =
            findButton(screen, false, {"CancelButtonTitle", "CloseButtonTitle", "BackButtonTitle"}))
        return out;
    // A screen pushed on a stack goes back with the left button, which names the screen below.
    if (inStack(screen)) {
        for (QAbstractButton* button : barButtons(screen, false)) {
            if (isShown(button) && button->isEnabled())
                return button;
        }
    }
    return nullptr;
}

bool screenKey(UIBaseViewController* screen, QKeyEvent* event)
{
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        if (isMultiLine(QApplication::focusWidget()))
            return false;
        QAbstractButton* button = defaultButton(screen);
        if (button == nullptr)
            return false;
        event->accept();
        // A Save that waits for a required field says so by being disabled; the key does
        // nothing then, as a click would.
        if (button->isEnabled())
            button->click();
        return true;
    }
    case Qt::Key_Escape: {
        QAbstractButton* button = leaveButton(screen);
        if (button == nullptr || !button->isEnabled())
            return false;
        event->accept();
        button->click();
        return true;
    }
    default:
        return false;
    }
}

bool focusFirstInput(UIBaseViewController* screen)
{
    if (!screen->isVisible())
        return false;
    QWidget* focus = screen->window()->focusWidget();
    if (focus != nullptr && screen->isAncestorOf(focus) && isInput(focus)) {
        // Qt handed it the keyboard as the screen showed, without selecting what the program
        // put there: typing replaces it all the same.
        auto* field = qobject_cast<QLineEdit*>(focus);
        if (field != nullptr && !field->isModified() && !field->hasSelectedText())
            field->selectAll();
        return true;
    }
    // A screen that takes the keys itself (a wheel, a list of choices) and took the keyboard
    // as it showed keeps it.
    if (focus == screen && screen->focusPolicy() != Qt::NoFocus)
        return true;
    const QList<QWidget*> inputs = inputsInScreenOrder(screen);
    if (inputs.isEmpty())
        return false;
    // As a tab into it does, which selects what the program put into a field.
    inputs.first()->setFocus(Qt::TabFocusReason);
    return true;
}

bool focusNextInput(const QWidget* screen, bool next)
{
    const QList<QWidget*> inputs = inputsInScreenOrder(screen);
    if (inputs.isEmpty())
        return false;
    const QWidget* focus = QApplication::focusWidget();
    qsizetype index = -1;
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        if (focus != nullptr && (inputs.at(i) == focus || inputs.at(i)->isAncestorOf(focus))) {
            index = i;
            break;
        }
    }
    const qsizetype count = inputs.size();
    const qsizetype target =
        index < 0 ? (next ? 0 : count - 1) : ((index + (next ? 1 : count - 1)) % count);
    QWidget* input = inputs.at(target);
    input->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    for (QWidget* above = input->parentWidget(); above != nullptr && above != screen;
         above = above->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(above)) {
            area->ensureWidgetVisible(input);
            break;
        }
    }
    return true;
}

} // namespace dorvask::editorkeys
