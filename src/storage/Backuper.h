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

class JobProgress;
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

    // Whether a file of this name beside a profile's database belongs to that file alone (its
    // journals, its clean-close record): such a file never goes into a backup nor comes out of one.
    [[nodiscard]] static bool isDatabaseCompanion(const QString& name);
    // Folders of a profile that hold only scratch files of a running device sync
    // ("SyncFilesSend", "SyncFilesReceive"): a backup is the profile's data, never what a sync
    // had in flight.
    [[nodiscard]] static bool isScratchFolder(const QString& name);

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

    // What a repair carried over into the rebuilt file and what it could not.
    struct RepairOutcome
    {
        // Rows read from the damaged file into the rebuilt one.
        qint64 recoveredRows = 0;
        // Rows known to exist that could not be read; a lower bound when lostUncounted.
        qint64 lostRows = 0;
        bool lostUncounted = false;
        // What was lost in the user's words, one entry per table ("26 transactions").
        QStringList lost;
        // Where the damaged file is kept.
        QString keptAs;
    };
    // The repair of repairDatabase() without a word to the user and without a notice for the
    // next open: for a copy that is not the profile's yet (a restore's staging), whose caller
    // asks the user with these counts before the copy replaces anything. The damaged file is
    // kept aside as by repairDatabase(). `outcome` may be null.
    [[nodiscard]] static bool repairDatabaseQuietly(const QString& path, RepairOutcome* outcome);

    // Whether the file at `path` opens as a sound database that holds no table at all (a file
    // of zero length included), or ends within its first page (a header alone). Such a file is
    // damaged, never a healthy empty profile. False when it holds tables, is missing or cannot
    // be checked just now.
    [[nodiscard]] static bool holdsNoTables(const QString& path);
    // Sets such a file (with its journals) aside as "<name>.empty-<local time>", after a notice
    // beside it that the next open shows should this one be stopped before the user was told.
    // Answers the name it is kept under; nullopt with the file still in its place.
    [[nodiscard]] static std::optional<QString> keepEmptyDatabaseAside(const QString& path);
    // Tells the user what a repair or a set-aside of the database at `path` still owes them,
    // then forgets it; a notice of a change that did not take place (the file at `path` is not
    // the one it announced) goes unseen. For an empty database set aside, the newest automatic
    // backup of the profile `profileKey`, when there is one, is offered in its place; "Yes"
    // restores it and has the shell open the profile again. Main thread.
    static void announceOwedRepair(const QString& path, const QString& profileKey);
    // Removes the scratch copies that repairs stopped by a kill left beside the database at
    // `path`. Only while that database is in place: until then they may be all there is.
    static void removeRepairLeftovers(const QString& path);

    // Where the rebuilt database is made: "repairedDatabase.sql" in the damaged file's folder.
    [[nodiscard]] static QString repearedDatabasePathWithDatabasePath(const QString& path);

    // A fresh, writable copy of the empty repair template at the rebuilt file's path. A file
    // left there by an interrupted repair may hold rows already: it is kept aside under a
    // "leftover" name, never used again or deleted unseen. False when no copy could be made.
    [[nodiscard]] static bool createEmptyDatabaseWithDatabasePath(const QString& path);

    // An automatic (autoCreated) or user-made backup of the profile with that key, taken before
    // work that may replace its data; a failure stops that work. Name, e-mail and PIN digest come
    // from the profile list. Answers the file written or the error; a failed backup leaves no
    // file and an earlier one of the same name whole. Any thread.
    // With a progress, the bytes written count into it, and a cancel ends the backup with no
    // file left.
    static BackupResult createBackup(const QString& profileKey, bool autoCreated,
                                     JobProgress* progress = nullptr);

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
                                             bool autoCreated, JobProgress* progress = nullptr);
    // The user's backup from the backup list: hides the wait window, then shows the error's
    // name and reason, or "BackupCreationSuccess". Main thread.
    static bool createBackupWithMessages(const std::shared_ptr<UserAccount>& account);
    // The same backup written on a worker thread, the window answering meanwhile, its bytes
    // counted into `progress`; a cancel leaves no file and no message. `done` gets whether a
    // backup was written, on the main thread. Main thread.
    static void createBackupWithMessagesBeside(const std::shared_ptr<UserAccount>& account,
                                               std::shared_ptr<JobProgress> progress,
                                               std::function<void(bool written)> done);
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
    // Restores the files: unpacked into ".Temp/restore-<key>" and proven whole there (a file cut
    // short, padded or altered against its manifest, a database missing where the profile had
    // one, empty, without the schema's tables or from a newer version is refused with a message),
    // then put in the profile's place under a swap record that the next start finishes or undoes.
    // The replaced folder is kept in ".Temp" until the restored profile has opened once. A
    // database that needed a repair is refused here, since nobody is asked. `beforeSwap` runs once
    // the staged copy passed; when it answers false nothing changes. On any failure the
    // profile's folder, its record and the last profile stay as they were. Main thread.
    [[nodiscard]] static bool restoreBackup(const BackupFileInfo& backup,
                                            const std::function<bool()>& beforeSwap = {});
    // The same restore with the unpacking and its checks on a worker thread, the swap on the
    // main thread: `progress` counts the backup's bytes read of its size and is asked between
    // reads whether to stop; a cancelled restore removes what it unpacked, changes nothing and
    // says nothing. `done` gets the outcome on the main thread. Main thread.
    static void restoreBackupBeside(const std::shared_ptr<BackupFileInfo>& backup,
                                    std::shared_ptr<JobProgress> progress,
                                    std::function<void(bool restored)> done);
    // The same restore from the backup list: a backup whose database had to be repaired is first
    // put to the user with what could and could not be read (tag kConfirmRepairedRestoreTag,
    // "NoButtonTitle", "YesButtonTitle"); No changes nothing. `done` gets the outcome once it is
    // known, at once when nothing was asked. Main thread.
    static void restoreBackupAskingWithEditAccount(const std::shared_ptr<BackupFileInfo>& backup,
                                                   const QString& password,
                                                   std::function<void(bool restored)> done);
    static constexpr int kConfirmRepairedRestoreTag = 887;
    // The same, with the unpacking and its checks on a worker thread so that the window keeps
    // answering: `progress` counts the backup's bytes read of its size and is asked between
    // reads whether to stop. A cancelled restore removes what it unpacked, changes nothing and
    // says nothing; `done` then gets false. The question and the swap come on the main thread.
    // Main thread.
    static void restoreBackupAskingBeside(const std::shared_ptr<BackupFileInfo>& backup,
                                          const QString& password,
                                          std::shared_ptr<JobProgress> progress,
                                          std::function<void(bool restored)> done);
    // Hands the restored profile to the profile list's cloud work.
    static void rewriteAccount(const std::shared_ptr<UserAccount>& account);

    // Run once at start, before the profile list reads the profile folders: a restore cut short
    // in its swap is finished when its staged folder is whole, else undone with the old folder
    // back in place; an old folder whose profile is missing goes back; scratch copies of killed
    // backups and restores that nothing refers to any more are removed.
    static void finishInterruptedRestores();
    // A profile has opened: the folder a restore replaced for it is let go now that the restored
    // one proved itself. Cheap when there is none; any thread.
    static void profileOpened(const QString& databasePath);

    // Tests choose the free space of a folder; an empty function asks the file system again.
    static void setFreeSpaceForTesting(std::function<qint64(const QString&)> freeSpace);

    // Tests choose what the repair answers; an empty function puts the usual one back.
    static void setRepairForTesting(std::function<bool(const QString&)> repair);
    // Tests see every backup request and choose its answer; an empty function puts the usual
    // one back.
    static void setCreateBackupForTesting(std::function<bool(const QString&, bool)> createBackup);

private:
    // With an outcome, quietly: see repairDatabaseQuietly().
    static bool rebuildDatabase(const QString& path, const QString& templatePath,
                                RepairOutcome* quietOutcome = nullptr);
    static std::function<bool(const QString&, bool)> createBackupForTesting();
};

} // namespace dorvask
