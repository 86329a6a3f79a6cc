#pragma once

#include <functional>
#include <memory>

namespace dorvask {

class SyncLogic;

// The journal's side of a face-to-face synchronisation: what turns the open profile's changes
// into files for a peer and merges the peer's files. The synchronisation library registers the
// maker; without one the journal has none.
class DeviceSyncPayload
{
public:
    using Maker = std::function<std::unique_ptr<DeviceSyncPayload>(SyncLogic&)>;

    virtual ~DeviceSyncPayload() = default;

    // Null when no maker is registered.
    [[nodiscard]] static std::unique_ptr<DeviceSyncPayload> make(SyncLogic& logic);
    // Null removes the maker.
    static void setMaker(Maker maker);

protected:
    DeviceSyncPayload() = default;
    DeviceSyncPayload(const DeviceSyncPayload&) = default;
    DeviceSyncPayload& operator=(const DeviceSyncPayload&) = default;
};

} // namespace dorvask
