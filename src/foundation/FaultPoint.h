#pragma once

namespace dorvask {

// A named place in a multi-step file operation where a crash must leave recoverable files.
// When the environment variable DORVASK_KILL_AT names it ("name", or "name#n" for its n-th
// pass), the process kills itself there without any clean-up, as a power cut or a kill would.
// Tests use it to stop a helper process at each such place; otherwise it does nothing.
void faultPoint(const char* name);

} // namespace dorvask
