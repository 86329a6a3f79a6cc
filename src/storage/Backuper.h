#pragma once

#include <QString>

#include <functional>

namespace dorvask {

// Integrity test and repair of a profile database file.
class Backuper
{
public:
    Backuper() = delete;

    // True only when SQLite's integrity check answers "ok". A missing file is created empty
    // (and is whole); a file that cannot be opened or checked fails.
    [[nodiscard]] static bool testIntegritye(const QString& path);

    // Rebuilds a damaged database in place; true on success.
    [[nodiscard]] static bool repairDatabase(const QString& path);

    // An automatic (autoCreated) or user-made backup of the profile with that key, taken before
    // work that may replace its data; false stops that work. No backup file is written yet: the
    // request is logged and answered true.
    [[nodiscard]] static bool createBackup(const QString& profileKey, bool autoCreated);

    // Tests choose what the repair answers; an empty function puts the usual one back.
    static void setRepairForTesting(std::function<bool(const QString&)> repair);
    // Tests see every backup request and choose its answer; an empty function puts the usual
    // one back.
    static void setCreateBackupForTesting(std::function<bool(const QString&, bool)> createBackup);
};

} // namespace dorvask
