#pragma once

#include <QByteArray>
#include <QString>

namespace dorvask::processtimezone {

// Every local date Qt makes goes through the C library, and without TZ the C library checks the
// system's zone file again at each conversion (a file-system call under a process-wide lock),
// which costs twenty times the conversion itself. Naming the zone in TZ once at start-up lets
// it read the file once. The zone named is the very file the system names, so every local
// date comes out as before; a change of the system's zone shows after the next start.

// The TZ value that names the same zone data as `localtimePath`, the file the C library reads
// without TZ: the system zone's id when `zoneDirectory`/id is that file (the same file or the
// same bytes). Empty when TZ is already set (even to nothing), or when no id is known, names no
// file there, or names other data.
[[nodiscard]] QByteArray zoneToPin(bool zoneVariableSet, const QByteArray& systemZoneId,
                                   const QString& localtimePath, const QString& zoneDirectory);

// Sets TZ to zoneToPin() of this machine and lets the C library read it; false when nothing
// was set. Call at start-up, before any other thread runs: the environment is not guarded.
bool pinSystemZone();

} // namespace dorvask::processtimezone
