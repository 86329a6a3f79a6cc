/*
 * Swaps a profile's database file for the shared copy found at localiCloudDatabase(), either as a
 * takeover (type 1) or as a restore (type 4). Both go through prepareTakeover, which makes a
 * backup, archives unsynced local data and closes the open provider, and then through
 * onlyReplaceDatabaseAccount, which renames the files. After a swap the account gets type 2 and is
 * stored, and the provider is reopened if this profile is the open one. When the swap fails the
 * provider is reopened on the old file and the type stays, so the work is still waiting at a later
 * open.
 */
#include "foundation/Dispatch.h"
#include "foundation/FaultPoint.h"
#include "foundation/Log.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/Sync.h"
#include "logic/SyncLogic.h"
#include "logic/UserAccountSyncLogic.h"
#include "model/UserAccount.h"
#include "schema/DatabaseProvider.h"
#include "storage/Backuper.h"
#include "storage/OpenProfile.h"
#include "storage/ProfileListAccess.h"
#include "sync/CloudSyncLogic.h"
#include "sync/CloudUserAccountSyncLogic.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

namespace dorvask {

namespace {

// The database waits under this name while the shared copy takes its place; the open puts it
// back when a swap was cut off between its renames.
const QString kSetAsideDatabaseName = QStringLiteral("backup.sql");

// The empty suffix comes first because it stands for the database itself; renameDatabaseFiles
// relies on that place to tell whether the main file moved.
const QStringList& takeoverCompanionSuffixes()
{
    static const QStringList suffixes{QString(), QStringLiteral("-journal"), QStringLiteral("-wal"),
                                      QStringLiteral("-shm")};
    return suffixes;
}

// Renames a database with its journal files; no rename replaces a file. On a failure the
// files already moved go back.
bool renameDatabaseFiles(const QString& from, const QString& to)
{
    QStringList moved;
    for (const QString& suffix : takeoverCompanionSuffixes()) {
        if (!QFileInfo::exists(from + suffix))
            continue;
        if (!QFile::rename(from + suffix, to + suffix)) {
            // If the "-wal" file cannot be moved, the database and its "-journal" go back, so that
            // a database is not parted from its journal.
            for (const QString& back : moved)
                (void)QFile::rename(to + back, from + back);
            return false;
        }
        moved.append(suffix);
    }
    // Success means that the main file itself moved, which is the empty suffix in first place;
    // companion files alone do not count, and neither does an empty list.
    return !moved.isEmpty() && moved.first().isEmpty();
}

void removeDatabaseFiles(const QString& path)
{
    for (const QString& suffix : takeoverCompanionSuffixes())
        QFile::remove(path + suffix);
}

// Gives the open provider only when it belongs to this account. Null means the profile is not the
// open one, so the callers have nothing to close or reopen.
std::shared_ptr<DatabaseProvider> openProviderOf(const std::shared_ptr<UserAccount>& account)
{
    const auto provider = std::dynamic_pointer_cast<DatabaseProvider>(OpenProfile::dataProvider());
    if (!provider || !account || provider->accountPrimaryKey() != account->primaryKey())
        return nullptr;
    return provider;
}

} // namespace

bool CloudUserAccountSyncLogic::needReplaceDownloadDatabase(
    const std::shared_ptr<UserAccount>& account)
{
    // A null account answers false; replaceDatabaseAccount depends on that, as it makes no null
    // check of its own.
    return account && account->typeDownloadDatabase() == 1 &&
           QFileInfo::exists(localiCloudDatabase(account));
}

bool CloudUserAccountSyncLogic::needRestoreBackupDownloadDatabase(
    const std::shared_ptr<UserAccount>& account)
{
    return account && account->typeDownloadDatabase() == 4 &&
           QFileInfo::exists(localiCloudDatabase(account));
}

// Works on files alone, so the account's database must already be closed. The old database is
// renamed to backup.sql beside it, the copy takes its name, and backup.sql is deleted last; until
// then a rename brings the old data back.
bool CloudUserAccountSyncLogic::onlyReplaceDatabaseAccount(
    const std::shared_ptr<UserAccount>& account)
{
    return guarded("onlyReplaceDatabaseAccount", false, [&] {
        const QString database = accountDatabasePath(account);
        const QString copy = localiCloudDatabase(account);
        if (database.isEmpty() || copy.isEmpty() || !QFileInfo::exists(copy))
            return false;
        const QString setAside =
            QDir(QFileInfo(database).absolutePath()).filePath(kSetAsideDatabaseName);
        // Left by a swap that had already put the new file in place.
        if (QFileInfo::exists(setAside) && QFileInfo::exists(database))
            removeDatabaseFiles(setAside);
        // When the database is missing but backup.sql exists, this step is skipped: the old data
        // is already set aside and stays there until the copy is in place.
        if (QFileInfo::exists(database) && !renameDatabaseFiles(database, setAside)) {
            logMessage(QStringLiteral("The database of profile %1 could not be set aside")
                           .arg(account->primaryKey()));
            return false;
        }
        faultPoint("cloud-takeover-set-aside");
        // The copy is moved, not duplicated, so after a success it no longer exists at its old
        // path and needReplaceDownloadDatabase answers false.
        if (!renameDatabaseFiles(copy, database)) {
            logMessage(QStringLiteral("The shared database of profile %1 could not take its "
                                      "place; the old one goes back")
                           .arg(account->primaryKey()));
            if (QFileInfo::exists(setAside) && !renameDatabaseFiles(setAside, database))
                logMessage(QStringLiteral("The database of profile %1 stays as '%2' until the "
                                          "next open")
                               .arg(account->primaryKey(), setAside));
            return false;
        }
        faultPoint("cloud-takeover-swapped");
        // Deleted only now that the new file stands under the database's name; before that it was
        // the way back.
        removeDatabaseFiles(setAside);
        return true;
    });
}

// Needs a non-null account. True means that the backup exists and that the provider, if this
// account is the open one, is closed; the caller then has to reopen it whether or not the swap
// works. False is returned before anything was closed.
bool CloudUserAccountSyncLogic::prepareTakeover(const std::shared_ptr<UserAccount>& account)
{
    const std::shared_ptr<DatabaseProvider> provider = openProviderOf(account);
    // The data about to be replaced can always be restored from the backup list; without that
    // backup nothing is replaced, and the next open tries again.
    const BackupResult backup = Backuper::createBackup(account->primaryKey(), true);
    if (!backup) {
        logMessage(
            QStringLiteral("Profile %1 keeps its database: the backup before the "
                           "takeover failed (%2)")
                .arg(account->primaryKey(), backup.error() ? backup.error()->reason : QString()));
        return false;
    }
    // Archiving the unsynced changes needs the database open, so it comes before closeDatabase;
    // the renames that follow need it closed, so the close comes before the return.
    if (provider) {
        if (auto* journal = provider->logicFor<SyncLogic, Sync>()) {
            if (auto* cloud = dynamic_cast<CloudSyncLogic*>(journal->cloudLogic()))
                cloud->archiveLocalNotSyncData();
        }
        provider->closeDatabase();
    }
    return true;
}

void CloudUserAccountSyncLogic::replaceDatabaseAccount(const std::shared_ptr<UserAccount>& account)
{
    guardedCall("replaceDatabaseAccount", [&] {
        UserAccountSyncLogic* logic = profileListLogic();
        if (logic == nullptr || !needReplaceDownloadDatabase(account))
            return;
        // Fetched before prepareTakeover closes it and kept, because the same object has to be
        // reopened after the swap, whether that worked or not.
        const std::shared_ptr<DatabaseProvider> provider = openProviderOf(account);
        if (!prepareTakeover(account))
            return;
        if (!onlyReplaceDatabaseAccount(account)) {
            // The file is as it was: the profile goes on with it and the takeover waits for the
            // next open.
            if (provider && !provider->reopenDatabase())
                onMain([] { ShellHooks::current()->reloadAccount(); });
            return;
        }
        // With no open provider there is nothing to reopen, which counts as success; the alert and
        // the reload below are for an open profile whose database did not come back.
        const bool reopened = !provider || provider->reopenDatabase();
        // Set only after the swap. Set earlier, a failed swap would no longer pass the test for
        // type 1 at the next attempt.
        account->setTypeDownloadDatabase(2);
        (void)logic->editAccountFromiCloud(account);
        startDataiCloudIfNeed();
        if (!reopened) {
            showAlertReWrite(QStringLiteral("CurrentAccountMergeWithiCloud"));
            onMain([] { ShellHooks::current()->reloadAccount(); });
        }
    });
}

void CloudUserAccountSyncLogic::restoreBackupOniCloud(const std::shared_ptr<UserAccount>& account)
{
    guardedCall("restoreBackupOniCloud", [&] {
        UserAccountSyncLogic* logic = profileListLogic();
        if (logic == nullptr || !account)
            return;
        // The account is read again from the list first, since the object passed in may hold an
        // older type than the stored one. A row that cannot be loaded ends the restore before
        // anything is touched.
        if (!logic->reloadObject(account) || account->typeDownloadDatabase() != 4)
            return;
        decreaseStatusiCloudSync(2);
        const std::shared_ptr<DatabaseProvider> provider = openProviderOf(account);
        if (!prepareTakeover(account))
            return;
        if (!onlyReplaceDatabaseAccount(account)) {
            if (provider && !provider->reopenDatabase())
                onMain([] { ShellHooks::current()->reloadAccount(); });
            return;
        }
        // Read before the type becomes 2 below, so that the test at the end sees the state from
        // before this restore.
        const int previous = account->previousMainTypeDownloadDatabase();
        account->setTypeDownloadDatabase(2);
        account->setAllFilesDownload(false);
        (void)logic->editAccountFromiCloud(account);
        if (provider && !provider->reopenDatabase())
            onMain([] { ShellHooks::current()->reloadAccount(); });
        startDataiCloudIfNeed();
        if (previous == 2)
            showAlertReWrite(QStringLiteral("CurrentAccountReplaceFromiCloud"));
    });
}

void CloudUserAccountSyncLogic::showAlertDelete()
{
    // exchange sets the flag and hands back its old value in one step, so of two threads arriving
    // together just one shows the alert.
    if (m_showAlertDelete.exchange(true))
        return;
    AlertOffer offer;
    offer.message = Strings::text("CurrentAccountDeleteFromiCloud");
    offer.cancelButtonTitle = Strings::text("OkButtonTitle");
    offer.tag = kTagDeleted;
    showAlert(std::move(offer));
}

void CloudUserAccountSyncLogic::showAlertReWrite(const QString& message)
{
    // The message is a key for Strings::text, not the words shown. The closure owns the UTF-8
    // bytes, since it may run after the caller's string is gone.
    onMain([key = message.toUtf8()] {
        ShellHooks::current()->showAlertWithMessage(Strings::text(key.constData()));
    });
}

void CloudUserAccountSyncLogic::closeLastAccount()
{
    onMain([] { ShellHooks::current()->reloadAccount(); });
}

} // namespace dorvask
