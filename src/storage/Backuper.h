#pragma once

#include <QString>

#include <functional>

namespace dorvask {

// Integrity test and repair of a profile database file.
class Backuper
{
public:
    Backuper() = delete;

    // True only when SQLite's integrity check answers "ok". A missing file fails and is not
    // created.
    [[nodiscard]] static bool testIntegritye(const QString& path);

    // Rebuilds a damaged database in place from every table and row that can still be read.
    // True when the rebuilt file has taken the damaged one's place; the damaged file (with any
    // journal of its own) is kept beside it as "<name>.damaged-yyyyMMddHHmmss". False with the
    // damaged file as it was when it cannot be opened or its table list cannot be read.
    [[nodiscard]] static bool repairDatabase(const QString& path);

    // The same repair for a database whose tables do not match its schema: the rebuilt file
    // starts from `templatePath` (a database file or resource), takes every readable row of
    // the tables that template holds, and keeps the template's rows of a table the damaged
    // file has none of. Tables the template lacks are kept only in the damaged copy.
    [[nodiscard]] static bool repairDatabaseFromTemplate(const QString& path,
                                                         const QString& templatePath);

    // A repair or replacement cut short leaves no file at `path` but the rebuilt one or the
    // damaged one beside it. Finished: a rebuilt file that passes the integrity test, else the
    // newest recent damaged copy, is back at `path` (the latter to be repaired again). None:
    // nothing of the kind was found. Failed: one was found but could not be put back, so
    // nothing may be made at `path` in its place.
    enum class Interrupted
    {
        None,
        Finished,
        Failed,
    };
    [[nodiscard]] static Interrupted finishInterruptedRepair(const QString& path);

    // Where the rebuilt database is made: "repairedDatabase.sql" in the damaged file's folder.
    [[nodiscard]] static QString repearedDatabasePathWithDatabasePath(const QString& path);

    // A fresh, writable copy of the empty repair template at the rebuilt file's path; a file
    // left there by an interrupted repair is discarded first. False when no copy could be made.
    [[nodiscard]] static bool createEmptyDatabaseWithDatabasePath(const QString& path);

    // An automatic (autoCreated) or user-made backup of the profile with that key, taken before
    // work that may replace its data; false stops that work. No backup file is written yet: the
    // request is logged and answered true.
    [[nodiscard]] static bool createBackup(const QString& profileKey, bool autoCreated);

    // Tests choose what the repair answers; an empty function puts the usual one back.
    static void setRepairForTesting(std::function<bool(const QString&)> repair);
    // Tests see every backup request and choose its answer; an empty function puts the usual
    // one back.
    static void setCreateBackupForTesting(std::function<bool(const QString&, bool)> createBackup);

private:
    static bool rebuildDatabase(const QString& path, const QString& templatePath);
};

} // namespace dorvask
