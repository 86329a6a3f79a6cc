#pragma once

namespace dorvask {

// Registers the makers of every logic class of this library with the logic factory. Call once
// at start-up, before the first profile opens; entity logics not built yet are left to the
// identity-map logic registered afterwards.
void registerLogics();

} // namespace dorvask
