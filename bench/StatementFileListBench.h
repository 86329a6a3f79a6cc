#pragma once

#include <QString>

namespace benchmark {
class State;
}

namespace dorvask::bench {

// The statement-file list loaded a second time over a documents folder of statement files
// already seen once: the files listed, each filled from the imported-file memory and sorted
// into the list's three groups. Nothing is hashed again. The floor lists the same folder with
// each file's size and modification time. The smoke run lists 20 files instead of 200.
void statementFileList(benchmark::State& state, const QString& documents, int fileCount);

} // namespace dorvask::bench
