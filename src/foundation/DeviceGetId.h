#pragma once

#include <QString>

namespace dorvask {

// This installation's identifier, which device synchronisation and the per-device review state
// key their records by.
class DeviceGetId
{
public:
    // The user default that keeps the identifier.
    [[nodiscard]] static QString uniqueIdentifierKey();

    // The identifier kept in the user defaults; on first use a new upper-case UUID (8-4-4-4-12,
    // no braces) is made, stored and synchronised, and answered from then on.
    [[nodiscard]] static QString getDeviceId();
};

} // namespace dorvask
