#include "storage/AccountDataProvider.h"

#include "foundation/DocumentsFolder.h"
#include "foundation/Log.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "model/UserAccount.h"
#include "storage/AccountSystemInfo.h"
#include "storage/Backuper.h"
#include "storage/CloudUserAccountSync.h"
#include "storage/ProfileListLogic.h"
#include "storage/SqliteFunctions.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <utility>

namespace dorvask {

namespace {

const QString kTemplateResource = QStringLiteral(":/templates/accounts.sql");

QString olderDatabasePath()
{
    return DocumentsFolder::filePath(QStringLiteral("accounts.sql"));
}

} // namespace

AccountDataProvider::AccountDataProvider()
    : m_systemInfo(std::make_shared<AccountSystemInfo>())
{
    // Made first: adding the default profile below may already hand it to the cloud work.
    m_syncAccountLogic = CloudUserAccountSync::make();
    // A restore cut short in its swap may have a profile folder aside: back in place first, so
    // that nothing below takes the profile for a missing one.
    Backuper::finishInterruptedRestores();
    finishInterruptedRebuild();
    // A list that is gone while profile folders are there is rebuilt from them, like a damaged
    // one; only without any does the template start an empty list.
    const bool recreated = !QFileInfo::exists(databasePath()) &&
                           !QFileInfo::exists(olderDatabasePath()) && rebuildMissingList();
    const bool copiedTemplate = !recreated && createEditableCopyOfDatabaseIfNeeded();
    // A rebuilt list is at the current version: no upgrade step moves folders on its account.
    const bool rebuilt = recreated || (!copiedTemplate && healDamagedList());
    m_fileExistedBeforeLaunch = !copiedTemplate && !rebuilt && QFileInfo::exists(databasePath());
    // A failed open is logged; every statement then fails quietly and the list stays empty.
    (void)initializeDatabase();
    // Scratch copies of a repair of the list cut short by a kill; the list itself is in place.
    Backuper::removeRepairLeftovers(databasePath());
    getSystemInfo();
    // Before the upgrade, whose early steps write PIN items, and before any profile is read.
    keepPinsPerDocumentsFolder();
    ProfileListLogic* logic = accountLogic();
    updateDatabaseVersion();
    // Loaded only now, so that the rows are read from the table in its final form.
    if (logic != nullptr) {
        (void)logic->arrayObject();
        logic->checkForAccount();
    }
    reloadLastAccount();
    announceRebuiltList();
    // A repair of the list that was stopped before it could tell the user.
    Backuper::announceOwedRepair(databasePath(), QString());
}

AccountDataProvider::~AccountDataProvider()
{
    // The cloud work reads and saves profiles through the logics: it ends, and whatever of it
    // runs is waited for, while they are still there.
    if (m_syncAccountLogic)
        m_syncAccountLogic->finishWork();
    // A cloud hand-over still running on the pool reaches this provider through its logic; cut
    // that road before the members it would use go away.
    releaseLogics();
    if (m_syncAccountLogic)
        m_syncAccountLogic->stopiCloud();
    m_syncAccountLogic.reset();
    std::lock_guard lock(m_stateMutex);
    m_lastAccount.reset();
    m_systemInfo.reset();
}

QString AccountDataProvider::databaseFileName()
{
    return QStringLiteral(".accounts.sql");
}

QString AccountDataProvider::databasePath() const
{
    return DocumentsFolder::filePath(databaseFileName());
}

bool AccountDataProvider::createEditableCopyOfDatabaseIfNeeded()
{
    const QString path = databasePath();
    if (QFileInfo::exists(path))
        return false;
    const QString older = olderDatabasePath();
    if (QFileInfo::exists(older)) {
        if (!QFile::rename(older, path))
            logMessage(QStringLiteral("The profile list kept its older name '%1'").arg(older));
        return false;
    }

    if (!DocumentsFolder::ensureExists()) {
        logMessage(QStringLiteral("Failed to create writable database file with message '%1'.")
                       .arg(QStringLiteral("the documents folder cannot be made")));
        return true;
    }
    QFile templateFile(kTemplateResource);
    if (!templateFile.copy(path)) {
        logMessage(QStringLiteral("Failed to create writable database file with message '%1'.")
                       .arg(templateFile.errorString()));
        return true;
    }
    // A copy of a resource is read-only like the resource itself.
    if (!QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        logMessage(QStringLiteral("Failed to create writable database file with message '%1'.")
                       .arg(QStringLiteral("the copy cannot be made writable")));
    }
    return true;
}

bool AccountDataProvider::initializeDatabase()
{
    if (isOpen())
        return true;
    const QString path = databasePath();
    if (path.isEmpty()) {
        logMessage(QStringLiteral("Failed to open database with message 'no database path'."));
        return false;
    }
    return openConnection(path);
}

void AccountDataProvider::getSystemInfo()
{
    auto info = std::make_shared<AccountSystemInfo>();
    if (tableExists("service")) {
        Statement statement = prepareStatement("SELECT * FROM `service`");
        if (statement && sqlite3_step(statement) == SQLITE_ROW) {
            sqlite3* db = database();
            sqlite3_stmt* row = statement.get();
            // An older row lacks the later columns; reading one it lacks would answer 0.
            const int columns = sqlite3_column_count(row);
            const qint32 version = sqliteColumnInt(row, 0, db);
            info->setVersionNumber(version);
            if (columns > 1)
                info->setShowIPadInfo(sqliteColumnInt(row, 1, db) != 0);
            if (version > 9 && columns > 2)
                info->setAutoUpdateCurrency(sqliteColumnInt(row, 2, db) != 0);
            if (version > 10 && columns > 3)
                info->setUseiCloud(sqliteColumnInt(row, 3, db) != 0);
            if (version > 12 && columns > 4)
                info->setShowMacMessage(sqliteColumnInt(row, 4, db) != 0);
        }
    }
    std::lock_guard lock(m_stateMutex);
    m_systemInfo = std::move(info);
}

void AccountDataProvider::updateSystemInfo()
{
    (void)writeSystemInfo();
}

bool AccountDataProvider::writeSystemInfo()
{
    const std::shared_ptr<AccountSystemInfo> info = systemInfo();
    if (!info)
        return false;
    const qint32 version = info->versionNumber();
    // Each version writes the columns its row has; the tablet-notice column came with step 6.
    const char* sql = nullptr;
    if (version < 7)
        sql = "UPDATE `service` SET versionNumber=?";
    else if (version < 10)
        sql = "UPDATE `service` SET versionNumber=?, showIPadInfo=?";
    else if (version == 10)
        sql = "UPDATE `service` SET versionNumber=?, showIPadInfo= ?, `autoUpdateCurrency` = ?";
    else if (version < 13)
        sql = "UPDATE `service` SET versionNumber=?, showIPadInfo= ?, `autoUpdateCurrency` = ?, "
              "`useiCloud` = ?";
    else
        sql = "UPDATE `service` SET versionNumber=?, showIPadInfo= ?, `autoUpdateCurrency` = ?, "
              "`useiCloud` = ?, showMacMessage = ?";

    Statement statement = prepareStatement(sql);
    if (!statement)
        return false;
    sqlite3_stmt* s = statement.get();
    sqliteBindInt(s, 1, version);
    const int parameters = sqlite3_bind_parameter_count(s);
    if (parameters > 1)
        sqliteBindInt(s, 2, info->showIPadInfo() ? 1 : 0);
    if (parameters > 2)
        sqliteBindInt(s, 3, info->autoUpdateCurrency() ? 1 : 0);
    if (parameters > 3)
        sqliteBindInt(s, 4, info->useiCloud() ? 1 : 0);
    if (parameters > 4)
        sqliteBindInt(s, 5, info->showMacMessage() ? 1 : 0);
    return stepDone(statement);
}

void AccountDataProvider::reloadLastAccount()
{
    ProfileListLogic* logic = accountLogic();
    setLastAccount(logic != nullptr ? logic->getLastAccount() : nullptr);
}

int AccountDataProvider::getStatisticProfileCount()
{
    Statement statement = prepareStatement("SELECT count(`primaryKey`) FROM `account`");
    if (!statement || sqlite3_step(statement) != SQLITE_ROW)
        return 0;
    return sqliteColumnInt(statement.get(), 0, database());
}

std::shared_ptr<UserAccount> AccountDataProvider::lastAccount() const
{
    std::lock_guard lock(m_stateMutex);
    return m_lastAccount;
}

void AccountDataProvider::setLastAccount(std::shared_ptr<UserAccount> account)
{
    std::shared_ptr<UserAccount> previous;
    {
        std::lock_guard lock(m_stateMutex);
        previous = std::exchange(m_lastAccount, std::move(account));
    }
    // The previous profile, when this was its last owner, goes outside the lock.
}

std::shared_ptr<AccountSystemInfo> AccountDataProvider::systemInfo()
{
    std::lock_guard lock(m_stateMutex);
    return m_systemInfo;
}

void AccountDataProvider::clearLastAccount()
{
    setLastAccount(nullptr);
    ProfileListLogic* logic = accountLogic();
    if (logic == nullptr || !logic->saveLastAccount())
        logMessage(QStringLiteral("The profile list could not forget its last profile"));
}

ProfileListLogic* AccountDataProvider::accountLogic()
{
    return dynamic_cast<ProfileListLogic*>(getLogicForType<UserAccount>());
}

CloudUserAccountSync* AccountDataProvider::syncAccountLogic()
{
    return m_syncAccountLogic.get();
}

int AccountDataProvider::countInvalidPasswordEntry() const
{
    return m_countInvalidPasswordEntry.load();
}

void AccountDataProvider::repearedDatabase()
{
    const QString path = databasePath();
    // The repair rebuilds the file in place, so nothing of ours may hold it open meanwhile.
    closeDatabase();
    if (Backuper::repairDatabase(path)) {
        // Rows the repair could not read must not hide their profiles.
        (void)addUnlistedProfileFolders();
    } else if (!rebuildList()) {
        logMessage(QStringLiteral("The profile list '%1' could not be repaired").arg(path));
        ShellHooks::current()->showErrorAlertWihMessage(
            Strings::text("CantRepearedDatabaseMessage"));
        return;
    }
    if (!initializeDatabase()) {
        ShellHooks::current()->showErrorAlertWihMessage(
            Strings::text("CantRepearedDatabaseMessage"));
        return;
    }
    getSystemInfo();
    clearAllLogicArrays();
    reloadLastAccount();
    announceRebuiltList();
}

} // namespace dorvask
