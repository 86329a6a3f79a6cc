/*
 * Carries the profile list's SQLite file from its stored version up to the current one, together
 * with the profile files and keychain items that belong to it. updateDatabaseVersion walks the
 * steps in order and gives each one that matches the stored version to runUpgradeStep. That method
 * puts the step's SQL and the new version number into one transaction, so the two land together or
 * not at all. File moves and keychain writes are outside that transaction and are therefore
 * written so that a step can run again over its own earlier work. After a failure the walk stops,
 * the version stays, and a later run starts at the same step.
 */
#include "foundation/HashFunctions.h"
#include "foundation/Log.h"
#include "model/UserAccount.h"
#include "platform/KeychainItemWrapper.h"
#include "storage/AccountDataProvider.h"
#include "storage/AccountSystemInfo.h"
#include "storage/ProviderTransaction.h"
#include "storage/SqliteFunctions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <atomic>

namespace dorvask {

namespace {

// Steps are counted from 1, so 0 matches none of them and leaves the upgrade undisturbed.
std::atomic<int> failingUpgradeStep{0};

// Step n takes the file from version n to n + 1, so a current version of 15 would make 14 the last
// step. Raising the current version also needs a new case in upgradeStep, or the walk ends in its
// default branch and fails.
constexpr int kLastUpgradeStep = AccountDataProvider::kCurrentDatabaseVersion - 1;

// Step 3 uses this name both for the old folder in the documents folder and for the new one inside
// each profile folder, so a changed value would make it miss the old images.
const QString kCustomGuideImages = QStringLiteral("CustomGuideImages");
const QString kObjectsData = QStringLiteral("ObjectsData");

// Every entry of a folder, hidden ones included, without "." and "..".
QStringList entriesOf(const QString& folder)
{
    // The list is complete before the caller sees it, so callers may move entries away while they
    // loop over it. QDir::System is what makes links to missing files show up, which matters when
    // the result decides whether a folder is empty.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A real folder, not a link that could lead outside the documents folder.
bool isPlainFolder(const QString& path)
{
    // isDir() follows a link and answers for its target, so the link itself has to be ruled out
    // separately.
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

// A move never replaces what is already at the target, so running a move twice is harmless:
// the second finds the entry gone or the target taken and leaves both alone.
bool moveEntry(const QString& from, const QString& to)
{
    // exists() also follows links and is false for one whose target is gone. The extra isSymLink()
    // test lets such a link be moved here, and below it makes such a link count as a taken target.
    const QFileInfo source(from);
    if (!source.exists() && !source.isSymLink())
        return false;
    const QFileInfo target(to);
    if (target.exists() || target.isSymLink())
        return false;
    // A link to a folder is renamed as a single entry; only a real folder goes through QDir.
    const bool moved =
        source.isDir() && !source.isSymLink() ? QDir().rename(from, to) : QFile::rename(from, to);
    if (!moved)
        logMessage(QStringLiteral("Could not move '%1' to '%2'").arg(from, to));
    // False covers a missing source, a taken target and a failed rename alike, but only the failed
    // rename is logged.
    return moved;
}

// Moves every entry of a folder into another one under the same names.
void moveEntries(const QString& fromFolder, const QString& toFolder)
{
    // An entry whose name is already taken in the target stays where it was, which is why callers
    // follow up with removeIfEmpty instead of deleting the source folder outright.
    for (const QString& name : entriesOf(fromFolder))
        (void)moveEntry(fromFolder + QLatin1Char('/') + name, toFolder + QLatin1Char('/') + name);
}

// Removes a folder only when nothing is left in it.
void removeIfEmpty(const QString& folder)
{
    // rmdir itself refuses a folder with content, so an entry that appears after the check still
    // keeps the folder in place.
    if (isPlainFolder(folder) && entriesOf(folder).isEmpty())
        (void)QDir().rmdir(folder);
}

void makeFolder(const QString& path)
{
    // mkpath makes missing parents too and succeeds when the folder is already there, so a
    // repeated step passes through here unharmed.
    if (!QDir().mkpath(path))
        logMessage(QStringLiteral("Could not make the folder '%1'").arg(path));
}

// A connection of its own on a profile's database, only ever read.
class ReadOnlyDatabase
{
public:
    // The constructor does not throw on failure; it leaves the handle null, and users must test
    // handle() before anything else.
    explicit ReadOnlyDatabase(const QString& path)
    {
        const int rc =
            sqlite3_open_v2(path.toUtf8().constData(), &m_handle, SQLITE_OPEN_READONLY, nullptr);
        // SQLite can hand out a handle even when opening fails. That handle owns the error text,
        // so the message is copied first, and the handle must still be closed. Closing a null one
        // does nothing.
        if (rc != SQLITE_OK) {
            const QString message = m_handle != nullptr
                                        ? QString::fromUtf8(sqlite3_errmsg(m_handle))
                                        : QString::fromUtf8(sqlite3_errstr(rc));
            logMessage(QStringLiteral("Failed to open database with message '%1'.").arg(message));
            sqlite3_close(m_handle);
            m_handle = nullptr;
            return;
        }
        // Another connection may hold a lock on the file; reads wait up to five seconds for it
        // before they fail.
        sqlite3_busy_timeout(m_handle, 5000);
    }
    ~ReadOnlyDatabase()
    {
        // sqlite3_close refuses while a statement is still unfinalized and leaves the connection
        // open. sqlite3_close_v2 then gives the handle up and lets SQLite free it once the last
        // statement is gone.
        if (m_handle != nullptr && sqlite3_close(m_handle) != SQLITE_OK) {
            logMessage(QStringLiteral("Error: failed to close database with message '%1'.")
                           .arg(QString::fromUtf8(sqlite3_errmsg(m_handle))));
            sqlite3_close_v2(m_handle);
        }
    }
    // A copy would hold the same handle, and both destructors would close it.
    ReadOnlyDatabase(const ReadOnlyDatabase&) = delete;
    ReadOnlyDatabase& operator=(const ReadOnlyDatabase&) = delete;

    [[nodiscard]] sqlite3* handle() const { return m_handle; }

private:
    sqlite3* m_handle = nullptr;
};

// The keys of the old database's transactions, column 0 of its table `transaction`.
QStringList transactionKeys(const QString& databasePath)
{
    // Declared before the statement so that it closes last, after each path below has finalized
    // the statement.
    ReadOnlyDatabase database(databasePath);
    if (database.handle() == nullptr)
        return {};
    sqlite3_stmt* statement = nullptr;
    // The backticks are needed because TRANSACTION is an SQL keyword. The key is taken by
    // position, so this relies on it being the table's first column.
    if (sqlite3_prepare_v2(database.handle(), "SELECT * FROM `transaction`", -1, &statement,
                           nullptr) != SQLITE_OK) {
        logMessage(QStringLiteral("Error: failed to prepare the statement with message '%1'.")
                       .arg(QString::fromUtf8(sqlite3_errmsg(database.handle()))));
        sqlite3_finalize(statement);
        return {};
    }
    QStringList keys;
    while (sqlite3_step(statement) == SQLITE_ROW)
        keys.append(sqliteColumnString(statement, 0, database.handle()));
    sqlite3_finalize(statement);
    return keys;
}

} // namespace

void AccountDataProvider::setFailingUpgradeStepForTesting(int step)
{
    // The named step does all its work and is then treated as failed, which exercises the
    // rollback. The value stays in force until it is set again; 0 switches it off.
    failingUpgradeStep = step;
}

void AccountDataProvider::updateDatabaseVersion()
{
    // The version is read afresh on each turn because a successful step raises it. With a stored
    // version of 12, turns 1 to 11 are skipped, step 12 raises it to 13, and turn 13 then matches.
    // A version outside the range matches no turn, so nothing is upgraded.
    for (int step = 1; step <= kLastUpgradeStep; ++step) {
        const std::shared_ptr<AccountSystemInfo> info = systemInfo();
        if (!info || info->versionNumber() != step)
            continue;
        if (!runUpgradeStep(step))
            break;
    }
    // Reached after a failed step as well as after a full walk.
    updateSystemInfo();
}

bool AccountDataProvider::runUpgradeStep(int step)
{
    // The pointer is not tested here; updateDatabaseVersion has done so just before the call.
    const std::shared_ptr<AccountSystemInfo> info = systemInfo();
    // A copy by value, since a step may change the shared object before the commit, as step 11
    // does with setUseiCloud. Restoring it on failure keeps memory in line with the rolled back
    // file.
    const AccountSystemInfo before = *info;
    bool done = false;
    {
        // File moves of a step cannot be rolled back: a step that fails after its moves leaves
        // the files moved and the version unchanged, and the rerun at the next launch finds
        // them in place and moves nothing twice.
        ProviderTransaction transaction(*this);
        // The order of this chain matters. The step runs only inside an open transaction, the test
        // switch is consulted after the step's work, and the version is written before the commit
        // so that it can't get ahead of the schema. The first false ends the chain without a
        // commit.
        done = transaction && upgradeStep(step) && failingUpgradeStep.load() != step &&
               storeDatabaseVersion(step + 1) && transaction.commit();
    }
    if (!done) {
        *info = before;
        logMessage(QStringLiteral("The profile list stays at version %1: its upgrade step failed")
                       .arg(step));
        showDatabaseErrorAlertOnce();
        return false;
    }
    // Memory takes the new version only once the file has it; the next turn in
    // updateDatabaseVersion depends on this value.
    info->setVersionNumber(step + 1);
    return true;
}

bool AccountDataProvider::upgradeStep(int step)
{
    switch (step) {
    case 1:
        return updateDatabaseFromVersion_1();
    case 2:
        return updateDatabaseFromVersion_2();
    case 3:
        return updateDatabaseFromVersion_3();
    case 4:
        // Nothing changed in the file at this version.
        return true;
    case 5:
        return updateDatabaseFromVersion_5();
    case 6:
        return updateDatabaseFromVersion_6();
    case 7:
        return updateDatabaseFromVersion_7();
    case 8:
        return updateDatabaseFromVersion_8();
    case 9:
        return updateDatabaseFromVersion_9();
    case 10:
        return updateDatabaseFromVersion_10();
    case 11:
        return updateDatabaseFromVersion_11();
    case 12:
        return updateDatabaseFromVersion_12();
    case 13:
        return updateDatabaseFromVersion_13();
    case 14:
        return updateDatabaseFromVersion_14();
    default:
        // A step without a case counts as failed, so the stored version can't pass a step that
        // nobody wrote.
        return false;
    }
}

bool AccountDataProvider::executeUpgrade(const char* sql)
{
    // False means that the statement could not be prepared or did not run to its end. Steps chain
    // these calls with &&, so the first failure skips the remaining SQL and fails the step.
    Statement statement = prepareStatement(sql);
    return statement && stepDone(statement);
}

bool AccountDataProvider::tableExists(const char* table)
{
    // The name is compared as stored, case included. A query that fails also reads as "no table";
    // the caller then tries CREATE TABLE, which fails by itself if the table is there.
    Statement statement =
        prepareStatement("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    if (!statement)
        return false;
    sqliteBindText(statement.get(), 1, table, -1);
    return sqlite3_step(statement) == SQLITE_ROW;
}

bool AccountDataProvider::columnExists(const char* table, const char* column)
{
    Statement statement = prepareStatement("SELECT 1 FROM pragma_table_info(?) WHERE name = ?");
    if (!statement)
        return false;
    sqliteBindText(statement.get(), 1, table, -1);
    sqliteBindText(statement.get(), 2, column, -1);
    return sqlite3_step(statement) == SQLITE_ROW;
}

bool AccountDataProvider::addColumnIfMissing(const char* table, const char* column, const char* sql)
{
    // A file that an interrupted older upgrade left half done may have the column already.
    return columnExists(table, column) || executeUpgrade(sql);
}

bool AccountDataProvider::storeDatabaseVersion(int version)
{
    // There is no WHERE because the table is meant to hold one row. An UPDATE that touches no row
    // still succeeds, so the row that step 1 puts in is what makes the version stick.
    Statement statement = prepareStatement("UPDATE `service` SET versionNumber=?");
    if (!statement)
        return false;
    sqliteBindInt(statement.get(), 1, version);
    return stepDone(statement);
}

// No value means that the list could not be read, while an empty list means that it holds no
// usable profile. Callers must keep the two apart: the first fails a step, the second does not.
std::optional<QStringList> AccountDataProvider::readProfileKeys()
{
    Statement statement = prepareStatement("SELECT `primaryKey` FROM `account`");
    if (!statement)
        return std::nullopt;
    QStringList keys;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const QString key = sqliteColumnString(statement.get(), 0, database());
        // Keys become folder names in the documents folder, so a row whose key doesn't have the
        // proper form is logged and left out rather than used in a path.
        if (UserAccount::isProfileKey(key))
            keys.append(key);
        else
            logMessage(QStringLiteral("A profile row with the key '%1' names no folder").arg(key));
    }
    // The loop ends on an error as well as at the last row. A list cut short must not pass for a
    // whole one, or the step would be marked done with some profiles left behind.
    if (rc != SQLITE_DONE)
        return std::nullopt;
    return keys;
}

bool AccountDataProvider::mayMoveFiles(const QStringList& keys) const
{
    // A list that reads as old only because its file was just made or could not be opened
    // must not rearrange the documents folder of an installation it knows nothing about.
    return m_fileExistedBeforeLaunch && isOpen() && !keys.isEmpty();
}

bool AccountDataProvider::updateDatabaseFromVersion_1()
{
    // A fresh row starts at 1, and storeDatabaseVersion then turns it into 2 within the same
    // transaction. The WHERE NOT EXISTS keeps a table that already has a row from getting a second
    // one.
    return addColumnIfMissing("account", "enterAutomatically",
                              "ALTER TABLE `account` ADD COLUMN `enterAutomatically` INTEGER "
                              "DEFAULT 0") &&
           (tableExists("service") ||
            executeUpgrade("CREATE TABLE `service` (`versionNumber` INTEGER DEFAULT 0)")) &&
           executeUpgrade("INSERT INTO `service` (`versionNumber`) SELECT 1 "
                          "WHERE NOT EXISTS (SELECT 1 FROM `service`)");
}

bool AccountDataProvider::updateDatabaseFromVersion_2()
{
    // SQLite gives existing rows the default of an added column, so no separate UPDATE is needed
    // to fill them.
    return addColumnIfMissing("account", "email",
                              "ALTER TABLE `account` ADD COLUMN `email` TEXT DEFAULT ''");
}

bool AccountDataProvider::updateDatabaseFromVersion_3()
{
    // An unreadable list fails the step so that it is tried again, but a list that may not move
    // files counts as done and lets the version go on.
    const std::optional<QStringList> keys = readProfileKeys();
    if (!keys)
        return false;
    if (!mayMoveFiles(*keys))
        return true;
    for (const QString& key : *keys)
        moveProfileFilesIntoFolder(key, *keys);

    // Only what this step emptied goes; anything else in the documents folder is the user's.
    const QString documents = documentsPath();
    // The profiles' subfolders go first, since the outer folder can only be empty once they are
    // gone. Images that could not be moved keep both in place.
    const QString oldImages = documents + QLatin1Char('/') + kCustomGuideImages;
    for (const QString& key : *keys)
        removeIfEmpty(oldImages + QLatin1Char('/') + key);
    removeIfEmpty(oldImages);
    return true;
}

void AccountDataProvider::moveProfileFilesIntoFolder(const QString& key,
                                                     const QStringList& profileKeys)
{
    // For a key K, "K.sql" becomes "K/database.sql" and the content of "CustomGuideImages/K" goes
    // to "K/CustomGuideImages". Target folders are made first because a rename does not create
    // them. The database has to move before the attachments, whose keys are read from it at its
    // new place.
    const QString documents = documentsPath();
    const QString folder = documents + QLatin1Char('/') + key;
    makeFolder(folder);
    (void)moveEntry(documents + QLatin1Char('/') + key + QStringLiteral(".sql"),
                    folder + QStringLiteral("/database.sql"));

    const QString images = folder + QLatin1Char('/') + kCustomGuideImages;
    makeFolder(images);
    const QString oldImages =
        documents + QLatin1Char('/') + kCustomGuideImages + QLatin1Char('/') + key;
    if (isPlainFolder(oldImages))
        moveEntries(oldImages, images);
    makeFolder(folder + QLatin1Char('/') + kObjectsData);

    moveAttachmentsOfProfile(key, profileKeys);
}

void AccountDataProvider::moveAttachmentsOfProfile(const QString& key,
                                                   const QStringList& profileKeys)
{
    // For a transaction T of profile K, the folder "T" in the documents folder is sorted into
    // "K/ObjectsData/T/images" and "K/ObjectsData/T/sounds". The database is looked for at its new
    // place only, so a rerun after an interrupted move still finds it and carries on with the
    // folders that remain.
    const QString documents = documentsPath();
    const QString folder = documents + QLatin1Char('/') + key;
    const QString databaseFile = folder + QStringLiteral("/database.sql");
    // Opened read-only and only when there: a profile without a database must not get an
    // empty one.
    if (!QFileInfo(databaseFile).isFile())
        return;

    // The comparison with the profile keys ignores case because some file systems treat two
    // spellings as the same folder.
    for (const QString& transactionKey : transactionKeys(databaseFile)) {
        // The folder is removed afterwards, so only a name the program made for a
        // transaction, and never a profile's own folder, may be taken for one.
        if (!UserAccount::isProfileKey(transactionKey) ||
            profileKeys.contains(transactionKey, Qt::CaseInsensitive)) {
            continue;
        }
        const QString oldFolder = documents + QLatin1Char('/') + transactionKey;
        if (!isPlainFolder(oldFolder))
            continue;
        const QString newFolder =
            folder + QLatin1Char('/') + kObjectsData + QLatin1Char('/') + transactionKey;
        const QString images = newFolder + QStringLiteral("/images");
        const QString sounds = newFolder + QStringLiteral("/sounds");
        makeFolder(images);
        makeFolder(sounds);

        // The names were listed before the first move, so a preview carried along with its picture
        // still turns up later in this loop.
        for (const QString& name : entriesOf(oldFolder)) {
            const QString entry = oldFolder + QLatin1Char('/') + name;
            if (!QFileInfo(entry).exists())
                continue; // a preview that went with its picture
            // The suffix is looked for anywhere in the name. A preview such as "a.ppng" does not
            // match, since there the dot is followed by "pp".
            if (name.contains(QStringLiteral(".png"))) {
                (void)moveEntry(entry, images + QLatin1Char('/') + name);
                // "a.png" has its preview in "a.ppng". A picture without one is no problem:
                // moveEntry finds no source and returns without logging.
                QString preview = name;
                preview.replace(QStringLiteral(".png"), QStringLiteral(".ppng"));
                (void)moveEntry(oldFolder + QLatin1Char('/') + preview,
                                images + QLatin1Char('/') + preview);
            } else if (name.contains(QStringLiteral(".caf"))) {
                (void)moveEntry(entry, sounds + QLatin1Char('/') + name);
            }
        }
        if (!QDir(oldFolder).removeRecursively())
            logMessage(QStringLiteral("Could not remove '%1'").arg(oldFolder));
    }
}

bool AccountDataProvider::updateDatabaseFromVersion_5()
{
    // A fixed literal: no SQL text is ever built from data.
    return addColumnIfMissing("account", "keywordForDesktop",
                              "ALTER TABLE `account` ADD COLUMN `keywordForDesktop` TEXT DEFAULT "
                              "'Dorvask'");
}

bool AccountDataProvider::updateDatabaseFromVersion_6()
{
    // The existing service row reads 1 here as soon as the column is added.
    return addColumnIfMissing("service", "showIPadInfo",
                              "ALTER TABLE `service` ADD COLUMN `showIPadInfo` INTEGER DEFAULT 1");
}

bool AccountDataProvider::updateDatabaseFromVersion_7()
{
    // Only an unreadable list fails this step. The results of the moves below are not part of its
    // outcome; moveEntry logs a rename that fails.
    const std::optional<QStringList> keys = readProfileKeys();
    if (!keys)
        return false;
    if (!mayMoveFiles(*keys))
        return true;
    for (const QString& key : *keys)
        hideAccountPKFolder(key);

    // "Backup" is emptied before the renames that follow, so a "settings.plist" from it can still
    // become ".settings.plist". If the documents folder already has a file of that name, the one
    // in "Backup" stays, and so does its folder.
    const QString documents = documentsPath();
    const QString backup = documents + QStringLiteral("/Backup");
    if (isPlainFolder(backup)) {
        moveEntries(backup, documents);
        removeIfEmpty(backup);
    }
    (void)moveEntry(documents + QStringLiteral("/settings.plist"),
                    documents + QStringLiteral("/.settings.plist"));
    const QString oldDeviceSettings = documents + QStringLiteral("/DCSettings.plist");
    if (QFileInfo(oldDeviceSettings).isFile() && !QFile::remove(oldDeviceSettings))
        logMessage(QStringLiteral("Could not remove '%1'").arg(oldDeviceSettings));
    (void)moveEntry(documents + QStringLiteral("/Temp"), documents + QStringLiteral("/.Temp"));
    return true;
}

void AccountDataProvider::hideAccountPKFolder(const QString& profileKey)
{
    // Checked here as well because hideAccountFolder passes a key that has not gone through
    // readProfileKeys. An empty key would otherwise make the path below name the documents folder
    // itself.
    if (!UserAccount::isProfileKey(profileKey)) {
        logMessage(QStringLiteral("No folder is hidden for the key '%1'").arg(profileKey));
        return;
    }
    const QString documents = documentsPath();
    const QString folder = documents + QLatin1Char('/') + profileKey;
    // On a second run the folder already has its dotted name, so there is nothing left to do.
    if (!isPlainFolder(folder))
        return;
    // Statement files are picked up from the documents folder itself.
    const QString statements = folder + QStringLiteral("/OfxFiles");
    // Done before the rename, while the path still holds. A statement file whose name is taken in
    // the documents folder stays inside and is hidden along with the profile.
    if (isPlainFolder(statements)) {
        moveEntries(statements, documents);
        removeIfEmpty(statements);
    }
    (void)moveEntry(folder, documents + QLatin1Char('/') + QLatin1Char('.') + profileKey);
}

void AccountDataProvider::hideAccountFolder(const UserAccount& account)
{
    hideAccountPKFolder(account.primaryKey());
}

bool AccountDataProvider::updateDatabaseFromVersion_8()
{
    // Rebuilding the table drops every column not listed, the password among them. The INSERT
    // names no target columns, so the SELECT must keep the order of the CREATE TABLE.
    if (!executeUpgrade("ALTER TABLE account RENAME TO tmpAccount") ||
        !executeUpgrade("CREATE TABLE `account` (`primaryKey` TEXT PRIMARY KEY  NOT NULL , "
                        "`name` TEXT NOT NULL , `isLast` INTEGER NOT NULL  DEFAULT 0, `email` "
                        "TEXT DEFAULT '')") ||
        !executeUpgrade("INSERT INTO `account` SELECT `primaryKey`, `name`, `isLast`, `email` "
                        "FROM tmpAccount")) {
        return false;
    }

    // The first row's PIN was the installation's PIN; it now lives in that profile's item.
    Statement statement = prepareStatement("SELECT password, primaryKey FROM tmpAccount");
    if (!statement)
        return false;
    // Stepped once on purpose: only the first row is wanted. An empty table gives SQLITE_DONE and
    // is no failure.
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        const QString pin = sqliteColumnString(statement.get(), 0, database());
        const QString key = sqliteColumnString(statement.get(), 1, database());
        if (key.isEmpty()) {
            logMessage(QStringLiteral("The first profile row has no key to keep its PIN under"));
        } else {
            KeychainItemWrapper item(key, KeychainItemWrapper::ProfilePin{});
            // A failure here has to fail the step, because the table dropped below holds the old
            // password column. The rollback brings that column back for the next attempt. If a
            // later statement fails instead, the rerun writes the same value to the same item
            // again.
            if (!item.setPassword(HashFunctions::md5(pin))) {
                logMessage(QStringLiteral("The PIN could not be moved into the keychain: %1")
                               .arg(item.lastError()));
                return false;
            }
        }
    } else if (rc != SQLITE_DONE) {
        return false;
    }
    // SQLite will not drop a table while a statement is still reading it, and this one may be
    // stopped at its first row.
    statement.finalize();

    return executeUpgrade("DROP TABLE `tmpAccount`");
}

bool AccountDataProvider::updateDatabaseFromVersion_9()
{
    // SQLite accepts a NOT NULL column on an existing table only with a default that is not null,
    // so the defaults here can't be left out.
    if (!addColumnIfMissing("account", "iCloud",
                            "ALTER TABLE `account` ADD COLUMN `iCloud` INTEGER DEFAULT 0") ||
        !addColumnIfMissing("account", "dateLastSendiCloud",
                            "ALTER TABLE `account` ADD COLUMN `dateLastSendiCloud` DOUBLE NOT "
                            "NULL DEFAULT 0") ||
        !addColumnIfMissing("account", "dateLastChangeAccount",
                            "ALTER TABLE `account` ADD COLUMN `dateLastChangeAccount` DOUBLE NOT "
                            "NULL DEFAULT 0") ||
        !addColumnIfMissing("account", "allDataSendToiCloud",
                            "ALTER TABLE `account` ADD COLUMN `allDataSendToiCloud` DOUBLE NOT "
                            "NULL DEFAULT 1") ||
        !addColumnIfMissing("service", "autoUpdateCurrency",
                            "ALTER TABLE `service` ADD COLUMN `autoUpdateCurrency` INTEGER "
                            "DEFAULT 1")) {
        return false;
    }

    // The keys are read directly and not through readProfileKeys, which leaves out malformed ones
    // and could thereby make another row the first.
    Statement statement = prepareStatement("SELECT `primaryKey` FROM `account`");
    if (!statement)
        return false;
    QStringList keys;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        keys.append(sqliteColumnString(statement.get(), 0, database()));
    if (rc != SQLITE_DONE)
        return false;
    statement.finalize();
    if (keys.isEmpty() || keys.first().isEmpty())
        return true;

    // Every profile of an installation shared one PIN, kept by the first row since the step
    // before; a profile without an item of its own takes that one, and no other item is read.
    KeychainItemWrapper first(keys.first(), KeychainItemWrapper::ProfilePin{});
    // A keychain that fails to answer is kept apart from one without the item: the step stops and
    // is retried instead of handing out a PIN it could not read.
    if (first.loadStatus() == KeychainStatus::Failed) {
        logMessage(QStringLiteral("The keychain could not be read: %1").arg(first.lastError()));
        return false;
    }
    const QString pin = first.password();
    // With rows A, B and C, where B has an item already, only C is given A's PIN. Items written
    // before a failure read as Ok on the rerun and are skipped, so they are not written twice.
    for (qsizetype i = 1; i < keys.size(); ++i) {
        if (keys.at(i).isEmpty())
            continue;
        KeychainItemWrapper item(keys.at(i), KeychainItemWrapper::ProfilePin{});
        if (item.loadStatus() == KeychainStatus::Ok)
            continue;
        // The status is tested before the write, so an item that could not be read is not
        // overwritten.
        if (item.loadStatus() == KeychainStatus::Failed || !item.setPassword(pin)) {
            logMessage(QStringLiteral("A profile's PIN could not be given its keychain item: %1")
                           .arg(item.lastError()));
            return false;
        }
    }
    return true;
}

bool AccountDataProvider::updateDatabaseFromVersion_10()
{
    // The 0 is only a starting value for older files; step 11 sets it from the profiles' own
    // flags.
    return addColumnIfMissing("service", "useiCloud",
                              "ALTER TABLE `service` ADD COLUMN `useiCloud` INTEGER DEFAULT 0");
}

bool AccountDataProvider::updateDatabaseFromVersion_11()
{
    // The profiles' cloud flags become one switch for the installation: on when any was on.
    Statement anyInCloud = prepareStatement("SELECT * FROM `account` WHERE `iCloud` = 1 LIMIT 1");
    if (!anyInCloud)
        return false;
    // This has to be read before the rebuild below, which leaves the `iCloud` column out. One
    // matching row is enough, hence the LIMIT 1.
    const int rc = sqlite3_step(anyInCloud);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return false;
    const bool useiCloud = rc == SQLITE_ROW;
    anyInCloud.finalize();

    Statement update = prepareStatement("UPDATE `service` SET `useiCloud` = ?");
    if (!update)
        return false;
    sqliteBindInt(update.get(), 1, useiCloud ? 1 : 0);
    if (!stepDone(update))
        return false;
    update.finalize();
    // Changes memory before the transaction is committed; if anything after this fails,
    // runUpgradeStep puts the earlier values back.
    systemInfo()->setUseiCloud(useiCloud);

    // As in step 8, the copy goes by position, so the columns of the SELECT and of the new table
    // must stay in the same order. The old table is dropped only after the copy has succeeded.
    return executeUpgrade("ALTER TABLE account RENAME TO __tmpAccount__") &&
           executeUpgrade("CREATE TABLE `account` (`primaryKey` TEXT PRIMARY KEY  NOT NULL , "
                          "`name` TEXT NOT NULL , `isLast` INTEGER NOT NULL  DEFAULT 0, `email` "
                          "TEXT DEFAULT '', `dateLastSendiCloud` DOUBLE NOT NULL DEFAULT 0, "
                          "`dateLastChangeAccount` DOUBLE NOT NULL DEFAULT 0, "
                          "`allDataSendToiCloud` DOUBLE NOT NULL DEFAULT 1)") &&
           executeUpgrade("INSERT INTO `account` SELECT `primaryKey`, `name`, `isLast`, `email`, "
                          "`dateLastSendiCloud`, `dateLastChangeAccount`, `allDataSendToiCloud` "
                          "FROM __tmpAccount__") &&
           executeUpgrade("DROP TABLE `__tmpAccount__`");
}

bool AccountDataProvider::updateDatabaseFromVersion_12()
{
    // Each column is checked on its own, so a file that has only some of the three receives just
    // the missing ones.
    return addColumnIfMissing("service", "showMacMessage",
                              "ALTER TABLE `service` ADD COLUMN `showMacMessage` INTEGER "
                              "DEFAULT 0") &&
           addColumnIfMissing("account", "allFilesDownload",
                              "ALTER TABLE `account` ADD COLUMN `allFilesDownload` INTEGER "
                              "DEFAULT 0") &&
           addColumnIfMissing("account", "dateDownloadFile",
                              "ALTER TABLE `account` ADD COLUMN `dateDownloadFile` DOUBLE NOT "
                              "NULL DEFAULT 0");
}

bool AccountDataProvider::updateDatabaseFromVersion_13()
{
    // Profiles that exist now were in step with the cloud as far as anyone knows.
    return addColumnIfMissing("account", "typeDownloadDatabase",
                              "ALTER TABLE `account` ADD COLUMN `typeDownloadDatabase` INTEGER "
                              "DEFAULT 2");
}

bool AccountDataProvider::updateDatabaseFromVersion_14()
{
    // Profiles that exist at this point read 1, so the flag starts switched on for them.
    return addColumnIfMissing("account", "enableResetPassword",
                              "ALTER TABLE `account` ADD COLUMN `enableResetPassword` INTEGER "
                              "DEFAULT 1");
}

} // namespace dorvask
