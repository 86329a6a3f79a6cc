#pragma once

#include <QPointer>

namespace dorvask {

class UIBaseViewController;

// Points a report screen's results at `delegate`, any object with a
// baseViewControllerItemSelected(UIBaseViewController*, QVariant) slot: the screen's
// itemSelected reaches that slot, and the delegate held before (in `held`) hears nothing more
// from the screen. A null delegate leaves the screen telling nobody.
void setResultDelegate(UIBaseViewController* screen, QPointer<QObject>& held, QObject* delegate);

} // namespace dorvask
