#pragma once

#include "foundation/ShellHooks.h"

namespace dorvask {

// The shell hooks that put alerts on the screen: plain and titled alerts and question alerts
// appear as the kit's alerts, each after the wait window is taken down. The wait window and
// the PIN recovery screen have no widgets yet; until the application shell provides them they
// are only recorded, as the recording hooks do.
class KitShellHooks : public RecordingShellHooks
{
public:
    void showErrorAlertWihMessage(const QString& text) override;
    void showAlertWithMessage(const QString& text) override;
    // The cancel button is index 0 (titled "CloseButtonTitle" when the offer gives no title)
    // and the others follow; the offer's answer is called once, with its tag and the chosen
    // index. Closing the alert counts as the cancel button.
    void showAlertOffer(AlertOffer offer) override;
};

} // namespace dorvask
