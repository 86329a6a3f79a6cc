#pragma once

#include <QString>

namespace benchmark {
class State;
}

namespace dorvask::bench {

// The whole upload of the open profile into a local cloud folder, against copying the same files
// with QFile::copy in the same run (the floor).
void cloudProfileUpload(benchmark::State& state, const QString& documents);

} // namespace dorvask::bench
