#pragma once

#include "storage/BackupFileInfo.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace dorvask {

class UserAccount;

// Why a backup was not written: a title and a text the user can be shown.
struct BackupError
{
    QString name;
    QString reason;
};

// What a backup answers: the file it wrote, or the error and no file.
class [[nodiscard]] BackupResult
{
public:
    static BackupResult written(const QString& path) { return BackupResult(path, std::nullopt); }
    static BackupResult failed(const QString& name, const QString& reason)
    {
        return BackupResult(QString(), BackupError{name, reason});
    }
    explicit operator bool() const { return !m_error.has_value(); }
    // Empty when the backup failed, or when a test's stand-in answered without a file.
    [[nodiscard]] const QString& path() const { return m_path; }
    [[nodiscard]] const std::optional<BackupError>& error() const { return m_error; }

private:
    BackupResult(const QString& path, std::optional<BackupError> error)
        : m_path(path)
        , m_error(std::move(error))
    {}
    QString m_path;
    std::optional<BackupError> m_error;
};

// Integrity test and repair of a profile database file, and the backup files of whole profiles.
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
    // work that may replace its data; a failure stops that work. Name, e-mail and PIN digest come
    // from the profile list. Answers the file written or the error; a failed backup leaves no
    // file and an earlier one of the same name whole. Any thread.
    static BackupResult createBackup(const QString& profileKey, bool autoCreated);

    // ---- backup files (BackuperBackup.cpp, BackuperRestore.cpp) ----

    // Backups lie in the documents folder itself; ".Temp" in it is the scratch folder, made
    // when missing.
    static QString backupPath();
    static QString tempPath();
    // "back", written by this program; "bak", of older versions, still read. Case counts.
    static QString backupExtension();
    static QString oldBackupExtension();
    static QStringList extensions();

    // One lock for every backup, restore and database copy in the process. Taken before a
    // provider's write lock, never after it.
    static std::recursive_mutex& backupLock();

    // The backup itself under the given file name ("<name>_<stamp>.back").
    static BackupResult createBackupWithName(const QString& fileName, const UserAccount& account,
                                             bool autoCreated);
    // The user's backup from the backup list: hides the wait window, then shows the error's
    // name and reason, or "BackupCreationSuccess". Main thread.
    static bool createBackupWithMessages(const std::shared_ptr<UserAccount>& account);
    // The bytes of every file under the folder.
    static quint64 calculateDirectorySize(const QString& path);
    // A complete copy of the database at `from` in a new file at `to`, through SQLite's online
    // backup. The open profile's database is read from its own connection between writes; any
    // other is opened read-only and never made. On failure errorDomain names what failed.
    // Without `durable` the copy is written without a journal and without waiting for the disk,
    // for a scratch copy that is moved on or thrown away.
    [[nodiscard]] static bool copyDatabaseFrom(const QString& from, const QString& to,
                                               QString* errorDomain, bool durable = true);

    // The backups of the documents folder, newest first; files that are not backups are left
    // out and left alone.
    static QList<std::shared_ptr<BackupFileInfo>> getBackupFileInfoList();
    static std::shared_ptr<BackupFileInfo> lastBackup();
    // Null when the file is not one of our backups. Reads the head into memory only.
    static std::shared_ptr<BackupFileInfo> checkFileForBackup(const QString& path);

    // When the backup accepts the text, keeps it as the backup's inputPassword and asks the
    // confirmation (tag 888, "NoButtonTitle", "YesButtonTitle"), whose answer goes to `answer`;
    // otherwise shows "ErrorLoginMessage". Main thread.
    static void
    checkPasswordBackupAndSetInputPassword(const std::shared_ptr<BackupFileInfo>& backup,
                                           const QString& password,
                                           std::function<void(int tag, int buttonIndex)> answer);
    static QString restoreBackupMessageWithBackup(const BackupFileInfo& backup);
    // Restores the backup and writes its profile record (name, e-mail, the PIN `password`);
    // the record is written only once the restored files passed their test. Main thread.
    [[nodiscard]] static bool restoreBackupWithEditAccount(const BackupFileInfo& backup,
                                                           const QString& password);
    // Restores the files: unpacked into ".Temp/restore-<key>", tested and repaired there, then
    // put in the profile's place. `beforeSwap` runs once the staged copy passed; when it answers
    // false nothing changes. On any failure the profile's folder, its record and the last profile
    // stay as they were. Main thread.
    [[nodiscard]] static bool restoreBackup(const BackupFileInfo& backup,
                                            const std::function<bool()>& beforeSwap = {});
    // Hands the restored profile to the profile list's cloud work.
    static void rewriteAccount(const std::shared_ptr<UserAccount>& account);

    // Tests choose the free space of a folder; an empty function asks the file system again.
    static void setFreeSpaceForTesting(std::function<qint64(const QString&)> freeSpace);

    // Tests choose what the repair answers; an empty function puts the usual one back.
    static void setRepairForTesting(std::function<bool(const QString&)> repair);
    // Tests see every backup request and choose its answer; an empty function puts the usual
    // one back.
    static void setCreateBackupForTesting(std::function<bool(const QString&, bool)> createBackup);

private:
    static bool rebuildDatabase(const QString& path, const QString& templatePath);
    static std::function<bool(const QString&, bool)> createBackupForTesting();
};

} // namespace dorvask
