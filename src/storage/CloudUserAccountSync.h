#pragma once

#include <QString>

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
    // Stops the cloud work for good and waits for what still runs of it, so that nothing of it
    // outlives the profile list or the program. The profile list calls it before it lets its
    // logics go. Main thread. Nothing in the base.
    virtual void finishWork() {}
    virtual void sendAccountToiCloud(const std::shared_ptr<UserAccount>& account) = 0;
    virtual void deleteAccountFromiCloud(const std::shared_ptr<UserAccount>& account) = 0;

    // Whether a database downloaded from the cloud waits to replace the profile's own.
    [[nodiscard]] virtual bool
    needReplaceDownloadDatabase(const std::shared_ptr<UserAccount>& /*account*/)
    {
        return false;
    }
    // Whether a backup downloaded from the cloud waits to be restored into the profile.
    [[nodiscard]] virtual bool
    needRestoreBackupDownloadDatabase(const std::shared_ptr<UserAccount>& /*account*/)
    {
        return false;
    }
    virtual void replaceDatabaseAccount(const std::shared_ptr<UserAccount>& /*account*/) {}
    virtual void restoreBackupOniCloud(const std::shared_ptr<UserAccount>& /*account*/) {}
    // Sends a file of the profile's folder to the profile's cloud folder.
    virtual void sendFile(const QString& /*path*/, const std::shared_ptr<UserAccount>& /*account*/)
    {}
    // Replaces the profile's data in the cloud by its local data, after a restore.
    virtual void rewriteAccountFromiCloud(const std::shared_ptr<UserAccount>& /*account*/) {}
    // Starts the cloud synchronisation when the open profile uses the cloud; main thread.
    virtual void startiCloudIfNeed() {}
    // Raises and lowers bits of the cloud status word (8 change files still downloading, 32 a
    // change file could not be read). Any thread. Nothing in the base.
    virtual void increaseStatusiCloudSync(int /*status*/) {}
    virtual void decreaseStatusiCloudSync(int /*status*/) {}
    // Checks when the open profile's whole database last went to the cloud. Any thread.
    // Nothing in the base.
    virtual void checkDateWriteCurrentProfile() {}
    // The state of the profiles' cloud synchronisation in a few words for the profile screen;
    // empty while there is nothing to tell.
    [[nodiscard]] virtual QString iCloudStatusText() const { return {}; }

    // A new object of the registered kind; a do-nothing one when none is registered.
    [[nodiscard]] static std::unique_ptr<CloudUserAccountSync> make();
    // Null puts the do-nothing kind back.
    static void setMaker(Maker maker);
    // Whether a maker is registered.
    [[nodiscard]] static bool hasMaker();

    // Whether the cloud is reachable and switched on for the open profile. False until the
    // cloud transport registers its own answer; null puts that answer back.
    [[nodiscard]] static bool iCloudAvalibleAndOn();
    static void setAvailability(std::function<bool()> availability);
    // Whether this machine has a cloud folder at all, in use or not. False until the cloud
    // transport registers its own answer; null puts that answer back. Safe from any thread.
    [[nodiscard]] static bool iCloudAvalible();
    static void setDeviceAvailability(std::function<bool()> availability);

protected:
    CloudUserAccountSync() = default;
    CloudUserAccountSync(const CloudUserAccountSync&) = default;
    CloudUserAccountSync& operator=(const CloudUserAccountSync&) = default;
};

} // namespace dorvask
