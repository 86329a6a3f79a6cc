#pragma once

#include <QPointer>

namespace dorvask {

class PopoverController;

namespace hiddenpopovers {

// Frees a popover that is not showing, once control returns to the event loop, and forgets it:
// its owner makes it again the next time it is wanted. A popover on screen stays.
void release(QPointer<PopoverController>& popover);

} // namespace hiddenpopovers
} // namespace dorvask
