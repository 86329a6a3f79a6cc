#pragma once

#include <QString>

#include <functional>

namespace dorvask {

// What the screens ask about the cloud for the profile list: whether this machine has a cloud
// folder at all, whether the profiles use it, and the line of status to show beside the switch.
// Until the cloud transport registers its answers there is no cloud folder and nothing to say.
// Safe from any thread.
class CloudSyncLogic
{
public:
    CloudSyncLogic() = delete;

    // Whether this machine has a cloud folder, in use or not.
    [[nodiscard]] static bool iCloudAvalible();
    // The profiles use the cloud and the machine has a cloud folder.
    [[nodiscard]] static bool iCloudAvalibleAndOn();

    // The state of the profiles' cloud synchronisation in a few words; empty while there is
    // nothing to tell.
    [[nodiscard]] static QString iCloudStatusText();
    // The cloud transport (or a test) says what iCloudStatusText() answers; null answers empty.
    static void setStatusTextSource(std::function<QString()> source);
};

} // namespace dorvask
