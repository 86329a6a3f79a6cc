#pragma once

#include <functional>
#include <memory>

namespace dorvask {

class UserAccount;

// The profile list's cloud work as the provider and the profile logic see it. Until cloud
// profiles exist, the made object does nothing and the cloud reads as unavailable.
class CloudUserAccountSync
{
public:
    using Maker = std::function<std::unique_ptr<CloudUserAccountSync>()>;

    virtual ~CloudUserAccountSync() = default;

    virtual void stopiCloud() = 0;
    virtual void sendAccountToiCloud(const std::shared_ptr<UserAccount>& account) = 0;
    virtual void deleteAccountFromiCloud(const std::shared_ptr<UserAccount>& account) = 0;

    // A new object of the registered kind; a do-nothing one when none is registered.
    [[nodiscard]] static std::unique_ptr<CloudUserAccountSync> make();
    // Null puts the do-nothing kind back.
    static void setMaker(Maker maker);

    // Whether the cloud is reachable and switched on for the open profile. False until the
    // cloud transport registers its own answer; null puts that answer back.
    [[nodiscard]] static bool iCloudAvalibleAndOn();
    static void setAvailability(std::function<bool()> availability);

protected:
    CloudUserAccountSync() = default;
    CloudUserAccountSync(const CloudUserAccountSync&) = default;
    CloudUserAccountSync& operator=(const CloudUserAccountSync&) = default;
};

} // namespace dorvask
