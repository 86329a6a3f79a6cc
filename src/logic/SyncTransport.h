#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace dorvask {

class Sync;
class SyncLogic;

// What the change journal hands to the cloud transport of the open profile. Until the cloud
// synchronisation is built the made transport does nothing; tests register a recording one.
class SyncTransport
{
public:
    using Maker = std::function<std::unique_ptr<SyncTransport>(SyncLogic&)>;

    virtual ~SyncTransport() = default;

    // Writes the record, with its object, as a change file for the other devices.
    virtual void sendToiCloud(const std::shared_ptr<Sync>& sync) = 0;
    virtual void removeFromiCloudByPrimaryKey(const QString& key) = 0;
    // Publishes the profile's default currency to its other devices.
    virtual void sendDefaultCurrency() = 0;
    // True only when synchronisation started now: false when it was running already or cannot
    // run (the cloud switched off, no open profile).
    virtual bool startiCloud() = 0;
    virtual void stopiCloud() = 0;
    // Merges the changes parked while the profile was not in step with the cloud and hands
    // them on for sending. Nothing by default.
    virtual void writeToBaseFromFirstRun() {}

    // A new transport of the registered kind for the journal logic; a do-nothing one when none
    // is registered.
    [[nodiscard]] static std::unique_ptr<SyncTransport> make(SyncLogic& logic);
    // Null puts the do-nothing kind back.
    static void setMaker(Maker maker);

protected:
    SyncTransport() = default;
    SyncTransport(const SyncTransport&) = default;
    SyncTransport& operator=(const SyncTransport&) = default;
};

} // namespace dorvask
