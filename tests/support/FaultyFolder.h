#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>

#include <atomic>

namespace dorvask::test {

// Makes SQLite meet the answers a file system gives when a folder is full or read-only, for
// every connection opened while it lives, on files inside one folder. It stands between SQLite
// and the default file system (as the default itself), so the program's own connections meet
// the fault without knowing; files elsewhere pass through untouched.
//
// Full: every write into a file of the folder fails as on a disk with no space left.
// Read-only: no new file can be made in the folder (as a folder without write permission
// answers any user but root), so no journal can be started; files already there stay writable.
//
// One at a time; make it after BaseProvider::tuneSqlite() and before the connections that are
// to meet the faults are opened.
class FaultyFolder
{
public:
    enum class Fault
    {
        None,
        Full,
        ReadOnly
    };

    FaultyFolder();
    ~FaultyFolder();
    FaultyFolder(const FaultyFolder&) = delete;
    FaultyFolder& operator=(const FaultyFolder&) = delete;

    // The folder whose files meet the fault (none at first).
    void setFolder(const QString& folder);
    // Takes effect at the next file operation of connections opened while this lives.
    void setFault(Fault fault);
    [[nodiscard]] bool isInstalled() const;
    // Operations refused so far.
    [[nodiscard]] int refusals() const;
};

} // namespace dorvask::test
