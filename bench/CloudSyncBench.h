#pragma once

#include <QString>

namespace benchmark {
class State;
}

namespace dorvask::bench {

// A pass over the cloud folder when every item's change file is already merged: the listing and
// the journal dates against the same listing and one plain read of every journal date. Opening a
// file is an error: `files_opened` must stay 0.
void cloudPassUnchanged(benchmark::State& state, const QString& documents);

// A pass over a cloud folder of `files` change files with nothing new in it: the profile's own
// files, topped up with deletions of items it never held, each read once before the timing.
// The floor is listing the folder with every file's date and size; `files_opened` must stay 0.
void cloudIdlePass(benchmark::State& state, const QString& documents, int files);

// Editor saves with cloud synchronisation running on a local cloud folder, against the same
// saves with it off in the same run (the floor); `sent_ms` is how long the change files took to
// reach the cloud folder after the last save.
void saveTransactionsCloudOn(benchmark::State& state, const QString& documents, int saves);

} // namespace dorvask::bench
