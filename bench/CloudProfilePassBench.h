#pragma once

#include <QString>

namespace benchmark {
class State;
}

namespace dorvask::bench {

// A pass of the profile list's cloud work over a profiles folder whose files are all present
// locally already: the profile's record and its whole folder mirrored in a local cloud folder.
// The floor is one listing of that tree with every file's date and size. A pass must read no
// record and copy no file (`records_read`, `files_copied`).
void cloudProfilePass(benchmark::State& state, const QString& documents);

} // namespace dorvask::bench
