#pragma once

#include "foundation/KeyedUnarchiver.h"

namespace dorvask::modelarchive {

// What an entity archive from another device may contain: the foundation's plain values and
// the reference entities and profile records, each decoded into an empty object with no creation
// defaults.
AllowedClasses allowedClasses();

} // namespace dorvask::modelarchive
