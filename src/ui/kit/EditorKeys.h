#pragma once

#include <functional>

class QKeyEvent;

namespace dorvask::editorkeys {

// The keys that end an editor screen on the desktop: Return (and the number pad's Enter) does
// what its Save does, Escape leaves it. Answers whether the key was one of them; it is then
// taken, and the editor hands every other key to its base.
bool endsEditing(QKeyEvent* event, const std::function<void()>& save,
                 const std::function<void()>& leave);

} // namespace dorvask::editorkeys
