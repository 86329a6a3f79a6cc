#pragma once

#include "storage/BackupFile.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class QIODevice;

namespace dorvask::restorestaging {

// The staging of a restore: a backup file unpacked into the scratch folder and checked there
// before anything of the profile is replaced.

// Where everything lies: in the scratch folder ".Temp" of the documents folder, so that each move
// into or out of place is a rename within one file system. Nothing here makes a folder.
[[nodiscard]] QString scratchFolderOf(const QString& documents);
// The profile's hidden folder ".<key>".
[[nodiscard]] QString profileFolderOf(const QString& documents, const QString& key);
// "restore-<key>", the name the restore of that profile works under.
[[nodiscard]] QString stagingNameOf(const QString& key);

// The folders a restore works in.
struct Staging
{
    Staging(const QString& documents, const QString& key);

    QString root;
    // Becomes the profile's folder.
    QString folder;
    // The documents folder's settings file of the backup.
    QString settings;
    // Statement files of older backups, which go to the documents folder.
    QString statements;
};

enum class Unpacked
{
    // The file ended right after an entry.
    Whole,
    // The file ended inside an entry, or went on after its manifest.
    NotWhole,
    // A staged file could not be written.
    Failed
};

struct UnpackedBackup
{
    Unpacked state = Unpacked::Failed;
    // Every entry read, the description first, as a manifest lists them.
    QList<backupfile::ManifestEntry> entries;
    // The manifest the file ended with; unset without one or when it could not be read.
    std::optional<QList<backupfile::ManifestEntry>> manifest;
    // Some entry named a profile database, whichever folder it was for.
    bool hadDatabaseEntry = false;

    [[nodiscard]] bool matchesManifest() const { return manifest && *manifest == entries; }
};

// Unpacks the entries after the description (`description`, its bytes as read) into the staging
// folders. Only the settings file and the files of the backup's own profile are written, from
// its hidden folder or the visible one of older versions; every other entry is read, counted
// and dropped, and no path leaves the staging folders.
[[nodiscard]] UnpackedBackup unpack(QIODevice& backup, const QString& key, const Staging& staging,
                                    const QByteArray& description);

enum class StagedDatabase
{
    Whole,
    // Fails the integrity test: to be repaired.
    Damaged,
    // Empty, without tables or without the profile's service record: not a profile at all.
    NotAProfile,
    // Written by a newer version of the program, which this one cannot open.
    Newer,
};

// Whether an unpacked database may become a profile: the integrity test, the service record and,
// for a file of this program's own version, every table of its schema.
[[nodiscard]] StagedDatabase checkStagedDatabase(const QString& path);

// The damaged database a repair of the staged copy keeps aside: the backup file still holds it,
// so it does not go into the profile's folder.
void removeKeptDamagedCopies(const QString& folder);

// Flushes every staged file and folder, so that the next start can finish a swap from them after
// a power cut.
[[nodiscard]] bool syncStagedTree(const QString& root);

// Puts the staged settings file over the documents folder's and the statement files of older
// backups beside it, never over a file the user already has.
void placeDocumentsFiles(const Staging& staging, const QString& documents);

} // namespace dorvask::restorestaging
