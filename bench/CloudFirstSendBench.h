#pragma once

#include <QString>

namespace benchmark {
class State;
}

namespace dorvask::bench {

// The first send of a profile the cloud folder has never held: from the first pass of the
// profiles' cloud work over an empty local cloud folder until the profile is there whole with its
// record and its change-file sync runs with nothing left to send. The floor, timed in the same
// run, is copying the profile's database and files with QFile::copy.
void cloudFirstSend(benchmark::State& state, const QString& documents);

} // namespace dorvask::bench
