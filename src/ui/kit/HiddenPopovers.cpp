/*
 * Queues a hidden popover's deletion and nulls the caller's pointer at once; null is ignored.
 */
#include "ui/kit/HiddenPopovers.h"

#include "ui/kit/PopoverController.h"

namespace dorvask::hiddenpopovers {

void release(QPointer<PopoverController>& popover)
{
    if (popover && !popover->isPopoverVisible()) {
        popover->deleteLater();
        popover.clear();
    }
}

} // namespace dorvask::hiddenpopovers
