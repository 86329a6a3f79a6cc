/*
 * Moves a screen's itemSelected signal from one receiver to the next, cutting the old receiver's
 * connections before the new one is made.
 */
#include "ui/reports/ResultDelegate.h"

#include "ui/kit/UIBaseViewController.h"

namespace dorvask {

void setResultDelegate(UIBaseViewController* screen, QPointer<QObject>& held, QObject* delegate)
{
    // A held delegate that was destroyed reads as null here, and Qt has already dropped its
    // connections.
    if (held)
        QObject::disconnect(screen, nullptr, held, nullptr);
    held = delegate;
    if (delegate) {
        QObject::connect(
            screen, SIGNAL(itemSelected(dorvask::UIBaseViewController*, QVariant)), delegate,
            SLOT(baseViewControllerItemSelected(dorvask::UIBaseViewController*, QVariant)));
    }
}

} // namespace dorvask
