/*
 * Keeps user profiles in step between table `account`, the objects in memory, the keychain items
 * with their PIN digests, the profile folders and the cloud. An add or edit checks the key, stamps
 * the change date, writes the row and the PIN item as one unit, and only then queues the cloud
 * hand-over and files the object. A deletion decides what may be removed from disk before it
 * touches the row. Profiles known only to the cloud sit in a separate list under its own mutex,
 * cleared of those that have become local. A shared guard lets queued cloud work outlive this
 * object.
 */
#include "logic/UserAccountSyncLogic.h"

#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "foundation/Dispatch.h"
#include "foundation/DocumentsFolder.h"
#include "foundation/Log.h"
#include "logic/LogicHelpers.h"
#include "model/UserAccount.h"
#include "platform/KeychainItemWrapper.h"
#include "schema/DatabaseProvider.h"
#include "storage/AccountDataProvider.h"
#include "storage/AccountSystemInfo.h"
#include "storage/Backuper.h"
#include "storage/CloudUserAccountSync.h"
#include "storage/LogicFactory.h"
#include "storage/ProviderTransaction.h"
#include "storage/SqliteFunctions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <utility>

namespace dorvask {

namespace {

using logichelpers::nowWholeSeconds;

// Put on the profile with setAction() just before it is handed to the cloud, to tell an add, an
// edit and a deletion apart.
constexpr int kActionAdd = 1;
constexpr int kActionEdit = 2;
constexpr int kActionDelete = 3;

// The stored form of a profile, in the column order of table `account`.
struct AccountRow
{
    // Identifies the row when writing. applyAccountRow() does not copy it back, since the object
    // was looked up by this key.
    QString primaryKey;
    QString name;
    bool isLast = false;
    QString email;
    QDateTime dateLastSendiCloud;
    QDateTime dateLastChangeAccount;
    bool allDataSendToiCloud = false;
    bool allFilesDownload = false;
    QDateTime dateDownloadFile;
    qint32 typeDownloadDatabase = 0;
    bool enableResetPassword = false;
};

// Takes a snapshot, so the statement binds one fixed set of values. The PIN digest is not part of
// it: that lives in the keychain and is written by commitWithPin().
AccountRow rowOf(const UserAccount& account)
{
    AccountRow row;
    row.primaryKey = account.primaryKey();
    row.name = account.name();
    row.isLast = account.isLast();
    row.email = account.email();
    row.dateLastSendiCloud = account.dateLastSendiCloud();
    row.dateLastChangeAccount = account.dateLastChangeAccount();
    row.allDataSendToiCloud = account.allDataSendToiCloud();
    row.allFilesDownload = account.allFilesDownload();
    row.dateDownloadFile = account.dateDownloadFile();
    row.typeDownloadDatabase = account.typeDownloadDatabase();
    row.enableResetPassword = account.enableResetPassword();
    return row;
}

void applyAccountRow(UserAccount& account, const AccountRow& row)
{
    account.setName(row.name);
    account.setIsLast(row.isLast);
    account.setEmail(row.email);
    account.setDateLastSendiCloud(row.dateLastSendiCloud);
    account.setDateLastChangeAccount(row.dateLastChangeAccount);
    account.setAllDataSendToiCloud(row.allDataSendToiCloud);
    account.setAllFilesDownload(row.allFilesDownload);
    account.setDateDownloadFile(row.dateDownloadFile);
    account.setTypeDownloadDatabase(row.typeDownloadDatabase);
    account.setEnableResetPassword(row.enableResetPassword);
}

// Dates are kept as whole seconds, 0 for none.
void bindDate(sqlite3_stmt* statement, int index, const QDateTime& date)
{
    // The conversion cuts off fractions, so 1000.9 is stored as 1000. Changes stamped here use
    // nowWholeSeconds(), so that they match what is read back.
    sqliteBindInt64(statement, index, qint64(datewithstring::timeInterval(date)));
}

QDateTime columnDate(sqlite3_stmt* statement, int column, sqlite3* database)
{
    return datewithstring::dateWithTimeInterval(sqliteColumnDouble(statement, column, database));
}

// Binds every column after the key, from `first` on, in the table's order.
void bindAccountValues(sqlite3_stmt* statement, int first, const AccountRow& row)
{
    // SQLite numbers parameters from 1. The insert has the key at 1 and passes 2, filling 2 to 11;
    // the update passes 1, filling 1 to 10, and binds its key at 11. A new column must be added
    // here and in both statements.
    sqliteBindString(statement, first, row.name);
    sqliteBindInt(statement, first + 1, row.isLast ? 1 : 0);
    sqliteBindString(statement, first + 2, row.email);
    bindDate(statement, first + 3, row.dateLastSendiCloud);
    bindDate(statement, first + 4, row.dateLastChangeAccount);
    sqliteBindInt(statement, first + 5, row.allDataSendToiCloud ? 1 : 0);
    sqliteBindInt(statement, first + 6, row.allFilesDownload ? 1 : 0);
    bindDate(statement, first + 7, row.dateDownloadFile);
    sqliteBindInt(statement, first + 8, row.typeDownloadDatabase);
    sqliteBindInt(statement, first + 9, row.enableResetPassword ? 1 : 0);
}

// Plain code-point order, as the profile screens have always listed names: upper case first.
bool nameLess(const std::shared_ptr<UserAccount>& a, const std::shared_ptr<UserAccount>& b)
{
    // Comparing as UCS-4 matters beyond the basic plane: QString's own order goes by UTF-16 units,
    // where a surrogate pair sorts before characters from U+E000 up. "Z" (90) comes before "a"
    // (97) either way.
    return a->name().toUcs4() < b->name().toUcs4();
}

QList<std::shared_ptr<UserAccount>> sortedByName(QList<std::shared_ptr<UserAccount>> accounts)
{
    // Sorts its own by-value copy, so the caller's list keeps its order. Profiles with equal names
    // stay in the order they came in.
    std::stable_sort(accounts.begin(), accounts.end(), nameLess);
    return accounts;
}

// The decision taken before a profile's row is deleted. Refused stops the whole deletion; the
// other values let it go on and say what is then removed from disk.
enum class FolderRemoval
{
    Nothing,
    Link,
    Folder,
    Refused
};

// What deleting the profile's folder may remove. The path is built from a checked key, but the
// entry on disk may be a link: only what lies inside the documents folder is ever removed, and a
// link is removed as a link, never followed.
FolderRemoval plannedFolderRemoval(const QString& path)
{
    const QFileInfo entry(path);
    // exists() follows links and is false for one whose target is gone, so isSymLink() is asked
    // too. Such a link has an empty canonical path and is refused below.
    if (!entry.exists() && !entry.isSymLink())
        return FolderRemoval::Nothing;
    const QString documents = QFileInfo(DocumentsFolder::path()).canonicalFilePath();
    const QString target = entry.canonicalFilePath();
    // Canonical paths have links and ".." resolved, so the comparison is between real places. The
    // added slash matters: with documents at /data/docs, a bare prefix test would accept
    // /data/docs2/x. It also rules out the documents folder itself.
    if (documents.isEmpty() || target.isEmpty() || !target.startsWith(documents + QLatin1Char('/')))
        return FolderRemoval::Refused;
    return entry.isSymLink() ? FolderRemoval::Link : FolderRemoval::Folder;
}

// Now as the table keeps it, so a profile in memory shows the date it will read back with.
// The last step of every add and edit: the PIN digest into the profile's item, and the row
// committed only once the item holds it. When the commit still fails, the item gets its old
// value back, so the item and the row keep telling the same story.
bool commitWithPin(ProviderTransaction& tx, BaseProvider& provider, UserAccount& account)
{
    const std::shared_ptr<KeychainItemWrapper> item = account.passwordWrapper();
    // Read before the write below, because it is the only copy of the old digest once the item has
    // been overwritten.
    const QString previous = item->password();
    // Returning here leaves the transaction uncommitted, so a row never gets stored with a PIN its
    // item does not hold.
    if (!account.savePasswordToKeychain()) {
        logMessage(QStringLiteral("The PIN item of profile %1 refused the write: %2")
                       .arg(account.primaryKey(), item->lastError()));
        provider.showDatabaseErrorAlertOnce();
        return false;
    }
    if (tx.commit())
        return true;
    // The keychain takes no part in the database transaction, so it has to be undone by hand. If
    // this write fails too, only the log tells that item and row differ.
    if (!item->setPassword(previous.isNull() ? QStringLiteral("") : previous))
        logMessage(QStringLiteral("The PIN item of profile %1 could not be put back")
                       .arg(account.primaryKey()));
    return false;
}

} // namespace

// Kept apart from the logic and shared by pointer, because a queued cloud job may still run after
// the logic is gone and then needs the mutex and the provider pointer.
struct UserAccountSyncLogic::Guard
{
    // Held by a cloud hand-over while it uses the provider, and by setProvider(), so the
    // provider is never let go under a running hand-over.
    std::mutex mutex;
    // Atomic so that accountProvider() can read it without the mutex, which a cloud hand-over may
    // hold for a long time.
    std::atomic<AccountDataProvider*> provider{nullptr};
};

UserAccountSyncLogic::UserAccountSyncLogic(BaseProvider& provider)
    : BaseLogic(provider)
    , m_guard(std::make_shared<Guard>())
{
    // Null when the provider is of another kind; the methods that need one then return their
    // failure value.
    m_guard->provider = dynamic_cast<AccountDataProvider*>(&provider);
}

UserAccountSyncLogic::~UserAccountSyncLogic()
{
    // Waits for a running hand-over to leave the mutex, then clears the pointer, so that jobs
    // still queued find no provider and stop. The call resolves to this class's own version, as
    // virtual calls in a destructor do.
    setProvider(nullptr);
}

void UserAccountSyncLogic::registerLogic()
{
    LogicFactory::registerLogic(UserAccount::staticGetClassLogic(), [](BaseProvider& provider) {
        // Both returns spell out the same unique_ptr type because the lambda's return type is
        // deduced from them.
        if (dynamic_cast<AccountDataProvider*>(&provider) == nullptr)
            return std::unique_ptr<LogicObject>();
        auto logic = std::make_unique<UserAccountSyncLogic>(provider);
        // The registry holds the logic through the profile-list seam, the base the provider
        // casts from.
        return std::unique_ptr<LogicObject>(static_cast<ProfileListLogic*>(logic.release()));
    });
}

QString UserAccountSyncLogic::defaultAccountPrimaryKey()
{
    // Fixed, so a second attempt to insert the default profile meets its own key and fails instead
    // of adding another row.
    return QStringLiteral("00000000-0000-0000-0000-000000000001");
}

void UserAccountSyncLogic::setProvider(BaseProvider* provider)
{
    // Blocks while a hand-over uses the old provider. The base and the guard are then switched
    // under one lock, so a job sees either the old provider or the new one.
    std::lock_guard lock(m_guard->mutex);
    BaseLogic::setProvider(provider);
    m_guard->provider = dynamic_cast<AccountDataProvider*>(provider);
}

void UserAccountSyncLogic::removeAllTarget()
{
    BaseLogic::removeAllTarget();
}

void UserAccountSyncLogic::clearArrays()
{
    BaseLogic::clearArrays();
}

AccountDataProvider* UserAccountSyncLogic::accountProvider() const
{
    // The value can change between two calls, so callers load it once into a local, test that for
    // null and go on with it.
    return m_guard->provider.load();
}

QList<std::shared_ptr<UserAccount>> UserAccountSyncLogic::arrayObject()
{
    QList<std::shared_ptr<UserAccount>> accounts;
    QMutexLocker lock(&listMutex());
    // Returns a copy of the pointers, so callers may add or delete profiles while walking the
    // result. Objects of another class are left out.
    for (const KeyedObjectPtr& object : std::as_const(liveList())) {
        if (auto account = std::dynamic_pointer_cast<UserAccount>(object)) {
            // A profile that became local is no longer on its way down from the cloud.
            account->setLoading(false);
            accounts.append(std::move(account));
        }
    }
    return accounts;
}

void UserAccountSyncLogic::fillArrayFromDatabase()
{
    AccountDataProvider* provider = accountProvider();
    if (provider == nullptr)
        return;
    // The keys are collected first and the statement is closed with its block, because loading a
    // profile runs queries of its own.
    QStringList keys;
    {
        Statement statement =
            provider->prepareStatement("SELECT `primaryKey` FROM `account` ORDER BY `name`");
        if (!statement)
            return;
        while (provider->sqlite3_step(statement) == SQLITE_ROW)
            keys.append(sqliteColumnString(statement.get(), 0, provider->database()));
    }
    for (const QString& key : std::as_const(keys)) {
        // One profile that cannot be loaded is logged and left out; the others still load. An
        // empty list therefore does not prove an empty table, which checkForAccount() takes into
        // account.
        if (auto account = getAccount(key))
            checkContainsObject(account);
        else
            logMessage(QStringLiteral("Profile %1 not loaded").arg(key));
    }
}

KeyedObjectPtr UserAccountSyncLogic::getObject(const QString& key)
{
    return getAccount(key);
}

std::shared_ptr<UserAccount> UserAccountSyncLogic::getAccount(const QString& key)
{
    return guarded("getObject", std::shared_ptr<UserAccount>(), [&] {
        AccountDataProvider* provider = accountProvider();
        if (provider == nullptr || !UserAccount::isProfileKey(key))
            return std::shared_ptr<UserAccount>();
        // An object of another class under the key gives null here, rather than a second object
        // for the same key.
        if (KeyedObjectPtr cached = provider->getObject(key))
            return std::dynamic_pointer_cast<UserAccount>(cached);
        auto account = std::make_shared<UserAccount>(BaseObject::blank);
        account->setPrimaryKey(key);
        // The profile is registered only after it has loaded, so other callers cannot get a
        // half-filled one from the map.
        if (!reloadFromDataBase(account))
            return std::shared_ptr<UserAccount>();
        // Another thread may have read the same row meanwhile: one key, one object.
        if (KeyedObjectPtr cached = provider->getObject(key))
            return std::dynamic_pointer_cast<UserAccount>(cached);
        provider->setObject(account, key);
        return account;
    });
}

std::shared_ptr<UserAccount>
UserAccountSyncLogic::reloadFromDataBase(const std::shared_ptr<UserAccount>& account)
{
    return guarded("reloadFromDataBase", std::shared_ptr<UserAccount>(), [&] {
        AccountDataProvider* provider = accountProvider();
        if (provider == nullptr || !account || !UserAccount::isProfileKey(account->primaryKey()))
            return std::shared_ptr<UserAccount>();
        // The whole row goes into this local and the statement is closed before the keychain is
        // asked. The values reach the object only when both reads have succeeded.
        AccountRow row;
        {
            // Columns are named rather than taken with `*`, so the positions 0 to 10 below follow
            // this list and not the schema.
            Statement statement = provider->prepareStatement(
                "SELECT `primaryKey`, `name`, `isLast`, `email`, `dateLastSendiCloud`, "
                "`dateLastChangeAccount`, `allDataSendToiCloud`, `allFilesDownload`, "
                "`dateDownloadFile`, `typeDownloadDatabase`, `enableResetPassword` "
                "FROM `account` WHERE `primaryKey` = ?");
            if (!statement)
                return std::shared_ptr<UserAccount>();
            sqliteBindString(statement.get(), 1, account->primaryKey());
            if (provider->sqlite3_step(statement) != SQLITE_ROW)
                return std::shared_ptr<UserAccount>();
            sqlite3_stmt* s = statement.get();
            sqlite3* db = provider->database();
            row.primaryKey = sqliteColumnString(s, 0, db);
            row.name = sqliteColumnString(s, 1, db);
            row.isLast = sqliteColumnInt(s, 2, db) != 0;
            row.email = sqliteColumnString(s, 3, db);
            row.dateLastSendiCloud = columnDate(s, 4, db);
            row.dateLastChangeAccount = columnDate(s, 5, db);
            row.allDataSendToiCloud = sqliteColumnInt(s, 6, db) != 0;
            row.allFilesDownload = sqliteColumnInt(s, 7, db) != 0;
            row.dateDownloadFile = columnDate(s, 8, db);
            row.typeDownloadDatabase = sqliteColumnInt(s, 9, db);
            row.enableResetPassword = sqliteColumnInt(s, 10, db) != 0;
        }
        // The PIN first: a profile whose item cannot be read must not come up without it.
        if (!account->loadPasswordFromKeychain()) {
            logMessage(
                QStringLiteral("The PIN item of profile %1 cannot be read").arg(row.primaryKey));
            return std::shared_ptr<UserAccount>();
        }
        // Reached only with the row read and the PIN loaded; an earlier return leaves the object's
        // stored fields as they were.
        applyAccountRow(*account, row);
        return account;
    });
}

bool UserAccountSyncLogic::reloadObject(const std::shared_ptr<UserAccount>& account)
{
    return reloadFromDataBase(account) != nullptr;
}

void UserAccountSyncLogic::reloadObject(const KeyedObjectPtr& object)
{
    const auto account = std::dynamic_pointer_cast<UserAccount>(object);
    // This overload returns nothing, so the log is the only place where a failed read shows.
    if (account && !reloadObject(account))
        logMessage(QStringLiteral("Profile %1 could not be read back").arg(account->primaryKey()));
}

void UserAccountSyncLogic::checkContainsObject(const KeyedObjectPtr& object)
{
    guardedCall("checkContainsObject", [&] {
        if (!object || object->primaryKey().isEmpty())
            return;
        // The three list changes share one lock, so a reader holding the same mutex does not find
        // a profile both live and deleted. A profile without a key is turned away above, since the
        // lists are matched by key.
        QMutexLocker lock(&listMutex());
        addObjectIfNeed(allList(), object);
        addObjectIfNeed(liveList(), object);
        removeObjectByPrimaryKey(deletedList(), object->primaryKey(), object.get());
    });
}

bool UserAccountSyncLogic::accountExistsByPrimaryKey(const QString& key)
{
    return guarded("accountExistsByPrimaryKey", false, [&] {
        AccountDataProvider* provider = accountProvider();
        if (provider == nullptr || key.isEmpty())
            return false;
        // Asks the table and not the list: a profile left out of the list because its PIN item
        // could not be read still exists.
        Statement statement =
            provider->prepareStatement("SELECT 1 FROM `account` WHERE `primaryKey` = ?");
        if (!statement)
            return false;
        sqliteBindString(statement.get(), 1, key);
        return provider->sqlite3_step(statement) == SQLITE_ROW;
    });
}

void UserAccountSyncLogic::checkForAccount()
{
    guardedCall("checkForAccount", [&] {
        AccountDataProvider* provider = accountProvider();
        if (provider == nullptr || !arrayObject().isEmpty())
            return;
        // The list leaves out profiles it could not load (an unreadable PIN item); those still
        // count, or every launch with a locked keychain would add another default profile.
        {
            Statement statement = provider->prepareStatement("SELECT count(*) FROM `account`");
            // A count that cannot be read is treated like a table with rows: when in doubt, no
            // default profile is added.
            if (!statement || provider->sqlite3_step(statement) != SQLITE_ROW ||
                sqliteColumnInt(statement.get(), 0, provider->database()) != 0)
                return;
        }
        auto account = std::make_shared<UserAccount>();
        account->setPrimaryKey(defaultAccountPrimaryKey());
        account->setName(QStringLiteral("User"));
        // Lets getLastAccount() find the new profile, which it does by this mark.
        account->setIsLast(true);
        account->setPasswordDigest(QString());
        account->setTypeDownloadDatabase(0);
        if (!addAccount(account, true))
            logMessage(QStringLiteral("The default profile could not be added"));
    });
}

std::shared_ptr<UserAccount> UserAccountSyncLogic::getLastAccount()
{
    return guarded("getLastAccount", std::shared_ptr<UserAccount>(), [&] {
        AccountDataProvider* provider = accountProvider();
        if (provider == nullptr)
            return std::shared_ptr<UserAccount>();
        // The key is copied out so that the statement is closed before getAccount() runs its own
        // query. The result is null when no row is marked or the marked profile cannot be loaded.
        QString key;
        {
            Statement statement = provider->prepareStatement(
                "SELECT `primaryKey` FROM `account` WHERE `isLast` = 1 LIMIT 1");
            if (!statement || provider->sqlite3_step(statement) != SQLITE_ROW)
                return std::shared_ptr<UserAccount>();
            key = sqliteColumnString(statement.get(), 0, provider->database());
        }
        return getAccount(key);
    });
}

bool UserAccountSyncLogic::saveLastAccount()
{
    return guarded("saveLastAccount", false, [&] {
        AccountDataProvider* provider = accountProvider();
        if (provider == nullptr)
            return false;
        // May be null, and then the marks are only cleared.
        const std::shared_ptr<UserAccount> last = provider->lastAccount();
        {
            // Clearing and marking commit together. With A marked and B as the last profile, the
            // table goes from A to B; a failure in between does not leave it with no mark.
            ProviderTransaction tx(*provider);
            if (!tx)
                return false;
            Statement clear = provider->prepareStatement("UPDATE `account` SET `isLast` = 0");
            if (!clear || !provider->stepDone(clear))
                return false;
            if (last) {
                Statement mark = provider->prepareStatement(
                    "UPDATE `account` SET `isLast` = 1 WHERE `primaryKey` = ?");
                if (!mark)
                    return false;
                sqliteBindString(mark.get(), 1, last->primaryKey());
                if (!provider->stepDone(mark))
                    return false;
            }
            if (!tx.commit())
                return false;
        }
        // Memory follows only after the commit, and the list mutex is taken once the transaction's
        // block has ended, so the two are not held together.
        QMutexLocker lock(&listMutex());
        for (const KeyedObjectPtr& object : std::as_const(liveList())) {
            if (auto account = std::dynamic_pointer_cast<UserAccount>(object))
                account->setIsLast(false);
        }
        // Set after the loop, which would otherwise clear it again, and set separately because the
        // last profile need not be in the live list.
        if (last)
            last->setIsLast(true);
        return true;
    });
}

bool UserAccountSyncLogic::writeAdd(UserAccount& account)
{
    AccountDataProvider* provider = accountProvider();
    if (provider == nullptr)
        return false;
    const AccountRow row = rowOf(account);
    ProviderTransaction tx(*provider);
    if (!tx)
        return false;
    Statement statement = provider->prepareStatement(
        "INSERT INTO `account` (`primaryKey`, `name`, `isLast`, `email`, `dateLastSendiCloud`, "
        "`dateLastChangeAccount`, `allDataSendToiCloud`, `allFilesDownload`, `dateDownloadFile`, "
        "`typeDownloadDatabase`, `enableResetPassword`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    if (!statement)
        return false;
    sqliteBindString(statement.get(), 1, row.primaryKey);
    bindAccountValues(statement.get(), 2, row);
    // The row goes first: a key that is already taken fails here, before the other profile's
    // PIN item could be overwritten.
    if (!provider->stepDone(statement, BaseProvider::WriteKind::Insert))
        return false;
    return commitWithPin(tx, *provider, account);
}

bool UserAccountSyncLogic::addAccount(const std::shared_ptr<UserAccount>& account,
                                      bool sendToiCloud)
{
    return guarded("addAccount", false, [&] {
        AccountDataProvider* provider = accountProvider();
        if (provider == nullptr || !account)
            return false;
        if (!UserAccount::isProfileKey(account->primaryKey())) {
            logMessage(QStringLiteral("A profile needs a profile key to be added"));
            return false;
        }
        // Remembers whether the date was given here. If the add fails it is taken away again, and
        // the caller's object is as it was; a date that came with the profile, as one from the
        // cloud may, is kept.
        const bool stamped = !account->dateLastChangeAccount().isValid();
        if (stamped)
            account->setDateLastChangeAccount(nowWholeSeconds());
        // Everything below depends on the row and the PIN item being stored: no folder work,
        // hand-over or filing happens for a profile that was refused.
        if (!writeAdd(*account)) {
            if (stamped)
                account->setDateLastChangeAccount(QDateTime());
            return false;
        }

        provider->hideAccountFolder(*account);
        if (sendToiCloud) {
            // The cloud copy is sent with its database, so the profile's folder gets a
            // filled one now rather than at the first open. The provider is only needed for
            // that and logs by itself when the database is not ready.
            (void)DatabaseProvider::createForDatabase(account->primaryKey());
            sendToCloudLater(account, kActionAdd);
        }
        addObject(account);
        performAndWait();
        return true;
    });
}

bool UserAccountSyncLogic::writeEdit(UserAccount& account)
{
    AccountDataProvider* provider = accountProvider();
    if (provider == nullptr)
        return false;
    const AccountRow row = rowOf(account);
    ProviderTransaction tx(*provider);
    if (!tx)
        return false;
    Statement statement = provider->prepareStatement(
        "UPDATE `account` SET `name` = ?, `isLast` = ?, `email` = ?, `dateLastSendiCloud` = ?, "
        "`dateLastChangeAccount` = ?, `allDataSendToiCloud` = ?, `allFilesDownload` = ?, "
        "`dateDownloadFile` = ?, `typeDownloadDatabase` = ?, `enableResetPassword` = ? "
        "WHERE `primaryKey` = ?");
    if (!statement)
        return false;
    bindAccountValues(statement.get(), 1, row);
    // The ten values take parameters 1 to 10, which leaves 11 for the key.
    sqliteBindString(statement.get(), 11, row.primaryKey);
    if (!provider->stepDone(statement))
        return false;
    // Counted inside the transaction, which holds the write lock: no other write can land
    // between the update and this count.
    if (sqlite3* db = provider->database(); db == nullptr || sqlite3_changes(db) != 1) {
        logMessage(QStringLiteral("Profile %1 has no row to update").arg(row.primaryKey));
        return false;
    }
    return commitWithPin(tx, *provider, account);
}

bool UserAccountSyncLogic::editAccount(const std::shared_ptr<UserAccount>& account,
                                       bool sendToiCloud)
{
    return guarded("editAccount", false, [&] {
        if (accountProvider() == nullptr || !account ||
            !UserAccount::isProfileKey(account->primaryKey()))
            return false;
        const QDateTime previousChange = account->dateLastChangeAccount();
        // An edit meant for the cloud gets a new date. One that came from it keeps the date it
        // carries, so taking it over does not look like a newer local change; a missing date is
        // filled in either case.
        if (!previousChange.isValid() || sendToiCloud)
            account->setDateLastChangeAccount(nowWholeSeconds());
        if (!writeEdit(*account)) {
            // Put back before the reload, so the date is right even when the row cannot be read
            // either.
            account->setDateLastChangeAccount(previousChange);
            // What the caller changed could not be stored; show what is.
            if (!reloadObject(account))
                logMessage(QStringLiteral("Profile %1 could not be read back after a failed edit")
                               .arg(account->primaryKey()));
            return false;
        }
        if (sendToiCloud)
            sendToCloudLater(account, kActionEdit);
        addObject(account);
        performAndWait();
        return true;
    });
}

bool UserAccountSyncLogic::writeDelete(const QString& key)
{
    AccountDataProvider* provider = accountProvider();
    if (provider == nullptr)
        return false;
    ProviderTransaction tx(*provider);
    if (!tx)
        return false;
    Statement statement =
        provider->prepareStatement("DELETE FROM `account` WHERE `primaryKey` = ?");
    if (!statement)
        return false;
    sqliteBindString(statement.get(), 1, key);
    // The commit is reached only when the delete went through. Otherwise the transaction ends
    // uncommitted and the row stays.
    return provider->stepDone(statement, BaseProvider::WriteKind::Delete) && tx.commit();
}

bool UserAccountSyncLogic::deleteAccount(const std::shared_ptr<UserAccount>& account,
                                         bool sendToiCloud)
{
    return guarded("deleteAccount", false, [&] {
        AccountDataProvider* provider = accountProvider();
        if (provider == nullptr || !account)
            return false;
        const QString key = account->primaryKey();
        if (!UserAccount::isProfileKey(key)) {
            logMessage(QStringLiteral("A profile needs a profile key to be deleted"));
            return false;
        }
        const QString folder = account->accountPath();
        // Decided while nothing has changed yet, so a refusal leaves the row, the lists and the
        // disk as they were.
        const FolderRemoval removal = plannedFolderRemoval(folder);
        if (removal == FolderRemoval::Refused) {
            logMessage(QStringLiteral("The folder of profile %1 lies outside the documents "
                                      "folder; the profile is not deleted")
                           .arg(key));
            return false;
        }
        if (!writeDelete(key))
            return false;

        deleteObject(account);
        const std::shared_ptr<UserAccount> last = provider->lastAccount();
        // Compared by key, so another object for the same profile counts too. The result is kept
        // because the cloud step below needs it after the last account has been cleared.
        const bool wasLast = last && last->primaryKey() == key;
        if (wasLast)
            provider->setLastAccount(nullptr);

        // QFile::remove() on a link takes away the link and leaves its target. The row is already
        // gone at this point, so a folder that cannot be removed is logged and the deletion still
        // counts as done.
        const bool removed = removal == FolderRemoval::Nothing ||
                             (removal == FolderRemoval::Link ? QFile::remove(folder)
                                                             : QDir(folder).removeRecursively());
        if (!removed)
            logMessage(QStringLiteral("The folder of profile %1 was not wholly removed").arg(key));

        const std::shared_ptr<AccountSystemInfo> info = provider->systemInfo();
        // Unlike adds and edits, the deletion is handed over directly and not through
        // sendToCloudLater(). The cloud is stopped only after that, and only when the deleted
        // profile was the last account.
        if (sendToiCloud && info && info->useiCloud()) {
            if (CloudUserAccountSync* cloud = provider->syncAccountLogic()) {
                account->setAction(kActionDelete);
                account->setDateLastChangeAccount(nowWholeSeconds());
                cloud->deleteAccountFromiCloud(account);
                if (wasLast)
                    cloud->stopiCloud();
            }
        }
        performAndWait();
        return true;
    });
}

void UserAccountSyncLogic::sendToCloudLater(const std::shared_ptr<UserAccount>& account, int action)
{
    // Captures the guard and not `this`, so the job stays valid when the logic is destroyed first.
    // The shared pointer keeps the profile alive in the same way.
    onBackground([guard = m_guard, account, action] {
        if (!CloudUserAccountSync::iCloudAvalibleAndOn())
            return;
        // Held until the cloud call returns, which is what makes setProvider() wait. The provider
        // is loaded only under the lock, so a job that starts after a switch gets the new one or
        // null.
        std::lock_guard lock(guard->mutex);
        AccountDataProvider* provider = guard->provider.load();
        CloudUserAccountSync* cloud = provider != nullptr ? provider->syncAccountLogic() : nullptr;
        if (cloud == nullptr)
            return;
        // Set here rather than when the job is queued: with an add and an edit of one profile
        // waiting, each sends its own action, as the second cannot run before the first lets go of
        // the mutex.
        account->setAction(action);
        cloud->sendAccountToiCloud(account);
    });
}

bool UserAccountSyncLogic::addAccountFromiCloud(const std::shared_ptr<UserAccount>& account)
{
    if (!account)
        return false;
    account->setLoading(false);
    // Passing false keeps a profile that has just come from the cloud from being sent back.
    if (!addAccount(account, false))
        return false;
    // Done only after the local write succeeded; a profile that could not be stored stays listed
    // as cloud-only.
    removeFromCloudList(account->primaryKey());
    return true;
}

bool UserAccountSyncLogic::editAccountFromiCloud(const std::shared_ptr<UserAccount>& account)
{
    if (!account)
        return false;
    account->setLoading(false);
    // An edit needs an existing row: for a profile not yet in the table it fails, and the cloud
    // list stays as it is.
    if (!editAccount(account, false))
        return false;
    removeFromCloudList(account->primaryKey());
    return true;
}

bool UserAccountSyncLogic::deleteAccountFromiCloud(const std::shared_ptr<UserAccount>& account)
{
    // The cloud already knows of this deletion, so it is not reported back.
    return deleteAccount(account, false);
}

void UserAccountSyncLogic::removeFromCloudList(const QString& key)
{
    // Declared before the lock, and so destroyed after it: the last reference to a profile may go
    // away here, and its destructor then runs outside the mutex.
    QList<std::shared_ptr<UserAccount>> removed;
    QMutexLocker lock(&m_cloudMutex);
    m_arrayOnlyCloudAccount.removeIf([&](const std::shared_ptr<UserAccount>& a) {
        if (a->primaryKey() != key)
            return false;
        removed.append(a);
        return true;
    });
}

void UserAccountSyncLogic::dropLocalFromCloudListLocked()
{
    // The caller must hold m_cloudMutex. arrayObject() takes the list mutex inside it, so the
    // order is cloud first, then list; code that holds the list mutex must not ask for the cloud
    // one.
    QSet<QString> localKeys;
    for (const auto& account : arrayObject())
        localKeys.insert(account->primaryKey());
    m_arrayOnlyCloudAccount.removeIf([&localKeys](const std::shared_ptr<UserAccount>& a) {
        return localKeys.contains(a->primaryKey());
    });
}

QList<std::shared_ptr<UserAccount>> UserAccountSyncLogic::arrayOnlyCloudAccount()
{
    QMutexLocker lock(&m_cloudMutex);
    // The list is cleaned when it is read, so a profile that became local by another path
    // disappears from it here.
    dropLocalFromCloudListLocked();
    return m_arrayOnlyCloudAccount;
}

void UserAccountSyncLogic::setArrayOnlyCloudAccount(
    const QList<std::shared_ptr<UserAccount>>& accounts)
{
    QList<std::shared_ptr<UserAccount>> kept;
    for (const auto& account : accounts) {
        // Null pointers and bad keys are stopped at this point, because the other methods read the
        // key of each entry without testing it.
        if (account && UserAccount::isProfileKey(account->primaryKey()))
            kept.append(account);
    }
    QMutexLocker lock(&m_cloudMutex);
    // Replaces the whole list at once. The old entries leave in `kept`, which is destroyed after
    // the lock is released.
    m_arrayOnlyCloudAccount.swap(kept);
}

void UserAccountSyncLogic::removeAccountFromAccountArray(
    const std::shared_ptr<UserAccount>& account)
{
    if (!account)
        return;
    QMutexLocker lock(&listMutex());
    for (const KeyedObjectPtr& object : std::as_const(liveList())) {
        // Matched by key, so the caller may pass a different object for the same profile.
        if (object->primaryKey() == account->primaryKey()) {
            checkRemoveObject(object);
            // The loop has to end here, since the removal may have changed the list it walks.
            return;
        }
    }
}

QList<std::shared_ptr<UserAccount>> UserAccountSyncLogic::allAccountForList()
{
    return guarded("allAccountForList", QList<std::shared_ptr<UserAccount>>(), [&] {
        QMutexLocker lock(&m_cloudMutex);
        dropLocalFromCloudListLocked();
        // The two parts are sorted apart, local profiles first: "Home" and "Work" here with
        // "Archive" in the cloud gives Home, Work, Archive. The cleaning above happens under the
        // same lock, so a local profile is not listed twice.
        QList<std::shared_ptr<UserAccount>> all = sortedByName(arrayObject());
        all.append(sortedByName(m_arrayOnlyCloudAccount));
        return all;
    });
}

bool UserAccountSyncLogic::deleteAllAccount()
{
    return guarded("deleteAllAccount", false, [&] {
        bool allDeleted = true;
        // The call stands left of &&, so each profile is tried even after one has failed, and one
        // failure is enough to make the result false. The cloud is not told of these deletions.
        for (const auto& account : arrayObject())
            allDeleted = deleteAccount(account, false) && allDeleted;
        // The lists are emptied whatever the result; a profile that could not be deleted still has
        // its row.
        clearArrays();
        QList<std::shared_ptr<UserAccount>> cloud;
        {
            QMutexLocker lock(&m_cloudMutex);
            // Swapped out under the lock, while the profiles themselves are released later, when
            // `cloud` goes out of scope.
            cloud.swap(m_arrayOnlyCloudAccount);
        }
        return allDeleted;
    });
}

bool UserAccountSyncLogic::setiCloudOn(std::optional<BackupError>* failure)
{
    return guarded("setiCloudOn", false, [&] {
        AccountDataProvider* provider = accountProvider();
        if (provider == nullptr)
            return false;
        const QList<std::shared_ptr<UserAccount>> accounts = arrayObject();
        // The cloud may replace a profile's data from here on, so every profile is kept safe
        // first, and a profile that cannot be kept safe stops the switch.
        for (const auto& account : accounts) {
            const BackupResult backup = Backuper::createBackup(account->primaryKey(), true);
            if (!backup) {
                // Filled only when a backup fails. A false result with this left untouched comes
                // from another step, such as the missing provider or the table update.
                if (failure != nullptr)
                    *failure = backup.error();
                logMessage(QStringLiteral("No backup of profile %1; the cloud is not switched on")
                               .arg(account->primaryKey()));
                return false;
            }
        }
        {
            ProviderTransaction tx(*provider);
            if (!tx)
                return false;
            Statement statement = provider->prepareStatement(
                "UPDATE `account` SET `allDataSendToiCloud` = 0, `typeDownloadDatabase` = 0");
            if (!statement || !provider->stepDone(statement) || !tx.commit())
                return false;
        }
        // The objects get the values just committed. Doing this earlier would leave them ahead of
        // the table if the update failed.
        for (const auto& account : accounts) {
            account->setAllDataSendToiCloud(false);
            account->setTypeDownloadDatabase(0);
        }
        return true;
    });
}

bool UserAccountSyncLogic::saveDateiCloudOff()
{
    return guarded("saveDateiCloudOff", false, [&] {
        AccountDataProvider* provider = accountProvider();
        if (provider == nullptr)
            return false;
        const QList<std::shared_ptr<UserAccount>> accounts = arrayObject();
        const QDateTime now = nowWholeSeconds();
        QList<AccountRow> rows;
        for (const auto& account : accounts) {
            // The dates are worked out on copies, so a failed write leaves the objects unchanged.
            // Valid dates are kept and missing ones share the single `now`: of two profiles, one
            // dated and one not, only the second gets the current time.
            AccountRow row = rowOf(*account);
            if (!row.dateLastSendiCloud.isValid())
                row.dateLastSendiCloud = now;
            if (!row.dateLastChangeAccount.isValid())
                row.dateLastChangeAccount = now;
            row.allDataSendToiCloud = false;
            rows.append(row);
        }
        {
            // One switch, one transaction: either every profile carries its date or none does.
            ProviderTransaction tx(*provider);
            if (!tx)
                return false;
            for (const AccountRow& row : std::as_const(rows)) {
                // Updates just these three columns, so the name, the last mark and the other
                // stored values are not written back from memory.
                Statement statement = provider->prepareStatement(
                    "UPDATE `account` SET `dateLastSendiCloud` = ?, `dateLastChangeAccount` = ?, "
                    "`allDataSendToiCloud` = 0 WHERE `primaryKey` = ?");
                if (!statement)
                    return false;
                bindDate(statement.get(), 1, row.dateLastSendiCloud);
                bindDate(statement.get(), 2, row.dateLastChangeAccount);
                sqliteBindString(statement.get(), 3, row.primaryKey);
                if (!provider->stepDone(statement))
                    return false;
            }
            if (!tx.commit())
                return false;
        }
        // The same index fits both lists because one row was added per profile, in order. This
        // runs only after the commit.
        for (qsizetype i = 0; i < accounts.size(); ++i) {
            accounts[i]->setDateLastSendiCloud(rows[i].dateLastSendiCloud);
            accounts[i]->setDateLastChangeAccount(rows[i].dateLastChangeAccount);
            accounts[i]->setAllDataSendToiCloud(false);
        }
        performAndWait();
        return true;
    });
}

} // namespace dorvask
