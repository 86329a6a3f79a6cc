#include "ui/kit/EditorKeys.h"

#include <QKeyEvent>

namespace dorvask::editorkeys {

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

} // namespace dorvask::editorkeys
