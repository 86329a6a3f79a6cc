#pragma once

namespace dorvask {

// Registers the peer records' logic and the journal's device-sync payload. Call once at
// start-up, beside the other logic registrations.
void registerDeviceSyncLogics();

} // namespace dorvask
