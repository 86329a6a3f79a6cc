#include "foundation/Dispatch.h"
#include "foundation/DurableFile.h"
#include "foundation/FaultPoint.h"
#include "foundation/Formatters.h"
#include "foundation/Log.h"
#include "foundation/SerialQueue.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Currency.h"
#include "model/TransactionType.h"
#include "model/UserAccount.h"
#include "schema/DatabaseProvider.h"
#include "schema/DatabaseUpdater.h"
#include "schema/ProfileSchema.h"
#include "schema/ReportProvider.h"
#include "schema/SystemInfo.h"
#include "storage/Backuper.h"
#include "storage/CloudUserAccountSync.h"
#include "storage/FirstRunChanges.h"
#include "storage/LogicObject.h"
#include "storage/OpenProfile.h"
#include "storage/ProfileDefaultsLogic.h"
#include "storage/ProfileListAccess.h"
#include "storage/SettingsHandler.h"
#include "storage/SettingsKeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>
#include <utility>

namespace dorvask {

namespace {

const QString kTemplateResource = QStringLiteral(":/templates/database.sql");
const QString kSettingsFileName = QStringLiteral("SettingsData.plist");
// The change journal starts a moment after the open, so the first screen is up before it.
constexpr int kSyncLogicDelayMs = 1000;
const QString kSyncClassName = QStringLiteral("Sync");
const QString kSyncLogicName = QStringLiteral("SyncLogic");
const QString kBankPresetsClassName = QStringLiteral("OfxBankInfo");
const QString kBankPresetsLogicName = QStringLiteral("OfxBankInfoLogic");
// The wait window that tells the user a damaged database is being rebuilt.
constexpr int kRepairWaitWindowType = 17;

// The shell is used on the main thread; from elsewhere the call waits for the main thread's
// next turn.
void callShell(std::function<void(ShellHooks&)> call)
{
    if (QCoreApplication::instance() == nullptr || isMainThread()) {
        call(*ShellHooks::current());
        return;
    }
    onMain([call = std::move(call)] { call(*ShellHooks::current()); });
}

// The profile whose safety backup is taken: the one the list opens, which is the one being
// opened; a list without one leaves this profile's own key.
QString backupProfileKey(const QString& ownKey)
{
    if (const std::shared_ptr<ProfileListAccess> profiles = OpenProfile::accountProvider()) {
        if (const std::shared_ptr<UserAccount> last = profiles->lastAccount())
            return last->primaryKey();
    }
    return ownKey;
}

void clearLastAccount()
{
    if (const std::shared_ptr<ProfileListAccess> profiles = OpenProfile::accountProvider())
        profiles->clearLastAccount();
}

void takeSafetyBackup(const QString& profileKey)
{
    // The repair keeps the damaged file beside the rebuilt one, so it goes on without the
    // backup rather than leave the profile unusable.
    if (!Backuper::createBackup(profileKey, true))
        logMessage(QStringLiteral("The automatic backup of profile %1 before the repair failed")
                       .arg(profileKey));
}

// Damage met while the file was brought up to date: the open failed and its provider is gone
// by the time this runs, so only the path and the key travel.
void repairAfterFailedOpen(const QString& path, const QString& profileKey)
{
    if (QCoreApplication::instance() == nullptr) {
        logMessage(QStringLiteral("The damaged database '%1' waits for a repair").arg(path));
        return;
    }
    onMain([path, profileKey] {
        const std::shared_ptr<ShellHooks> shell = ShellHooks::current();
        shell->showWaitWindowWithType(kRepairWaitWindowType);
        takeSafetyBackup(profileKey);
        const bool repaired = Backuper::repairDatabase(path);
        shell->hideWaitWindow();
        if (repaired) {
            shell->reloadAccount();
            return;
        }
        // The next start must not run into the damaged profile again.
        clearLastAccount();
        shell->showErrorAlertWihMessage(Strings::text("CantRepearedDatabaseMessage"));
    });
}

// A closed database repaired in place; the shell then builds everything anew from the
// profile gate.
void repairClosedDatabase(const QString& path, const QString& profileKey)
{
    takeSafetyBackup(profileKey);
    const bool repaired = Backuper::repairDatabase(path);
    const std::shared_ptr<ShellHooks> shell = ShellHooks::current();
    if (!repaired) {
        shell->showErrorAlertWihMessage(Strings::text("CantRepearedDatabaseMessage"));
        if (const std::shared_ptr<ProfileListAccess> profiles = OpenProfile::accountProvider()) {
            profiles->clearLastAccount();
            profiles->reloadLastAccount();
        }
    }
    shell->restoreBackup();
    shell->enableHideWaitWindow();
    shell->hideWaitWindow();
}

// A file this program cannot safely bring up to date stays as it is, and the next start does
// not open it by itself.
void refuseBrokenDatabase(DatabaseProvider& provider)
{
    provider.showDatabaseErrorAlertOnce();
    clearLastAccount();
}

void refuseNewerDatabase()
{
    clearLastAccount();
    callShell([](ShellHooks& shell) {
        shell.showErrorAlertWihMessage(Strings::text("NewDatabaseVersionMessage"));
    });
}

// The automatic backup of one open: taken at most once, and its failure kept to be shown.
struct SafetyBackup
{
    bool taken = false;
    std::optional<BackupError> failure;
};

// An upgrade that cannot have its backup does not start; the user learns why the backup failed.
void refuseWithoutBackup(const DatabaseProvider& provider, const BackupError& error)
{
    logMessage(QStringLiteral("Profile %1 is not upgraded without its safety backup: %2 %3")
                   .arg(provider.accountPrimaryKey(), error.name, error.reason));
    clearLastAccount();
    callShell([error](ShellHooks& shell) {
        AlertOffer alert;
        alert.title = error.name;
        alert.message = error.reason;
        alert.cancelButtonTitle = Strings::text("OkButtonTitle");
        shell.showAlertOffer(std::move(alert));
    });
}

// Runs the migration runner on the open connection and keeps the service row it answers.
// False when the file is refused, has no service row or turned out damaged.
bool bringUpToDate(DatabaseProvider& provider, SafetyBackup& backup)
{
    DatabaseUpdater updater(&provider);
    updater.setDatabasePath(provider.databasePath());
    updater.setSettingsHandler(provider.settingsHandler());

    // Whatever brought the old file here (a copy by hand, a replace from the cloud), the
    // upgrade rewrites it, so it is saved first even when the program version is unchanged.
    if (updater.hasStepsDue()) {
        if (!backup.taken && !backup.failure) {
            const BackupResult result =
                Backuper::createBackup(backupProfileKey(provider.accountPrimaryKey()), true);
            if (result)
                backup.taken = true;
            else
                backup.failure = result.error();
        }
        if (!backup.taken) {
            refuseWithoutBackup(provider, backup.failure.value_or(BackupError{}));
            return false;
        }
    }

    std::shared_ptr<SystemInfo> info = updater.checkDatabaseVersion();
    switch (updater.failure()) {
    case DatabaseUpdater::Failure::None:
    case DatabaseUpdater::Failure::NoServiceRow:
        break;
    case DatabaseUpdater::Failure::StepFailed:
    case DatabaseUpdater::Failure::StepMissing:
    case DatabaseUpdater::Failure::ProbeFailed:
        logMessage(QStringLiteral("The upgrade of profile %1 stopped; the file is kept as it is")
                       .arg(provider.accountPrimaryKey()));
        refuseBrokenDatabase(provider);
        return false;
    case DatabaseUpdater::Failure::Corrupt:
        // The repair replaces the file, which no connection may hold then.
        provider.closeDatabase();
        repairAfterFailedOpen(provider.databasePath(),
                              backupProfileKey(provider.accountPrimaryKey()));
        return false;
    }
    if (!info) {
        logMessage(QStringLiteral("The database of profile %1 has no service row")
                       .arg(provider.accountPrimaryKey()));
        return false;
    }
    if (info->versionNumber() > DatabaseUpdater::currentVersion() + 1) {
        logMessage(QStringLiteral("The database of profile %1 was written by a newer version (%2)")
                       .arg(provider.accountPrimaryKey())
                       .arg(info->versionNumber()));
        refuseNewerDatabase();
        return false;
    }
    provider.setSystemInfo(std::move(info));
    return true;
}

std::shared_ptr<Currency> askDefaultCurrency(LogicObject* currencyLogic)
{
    auto* defaults = dynamic_cast<CurrencyDefaultsLogic*>(currencyLogic);
    return defaults != nullptr ? defaults->getDefaultCurrency() : nullptr;
}

bool fillNewDatabase(LogicObject* logic)
{
    const bool filled = logic == nullptr || logic->fillNewDatabase();
    faultPoint("new-profile-fill");
    return filled;
}

// A new profile is made under this name and takes its own only when it is complete.
QString newDatabaseStagingPath(const QString& path)
{
    return path + QStringLiteral(".new");
}

void removeStaging(const QString& staging)
{
    if (QFileInfo::exists(staging) && !QFile::remove(staging))
        logMessage(QStringLiteral("The half-made database '%1' could not be removed").arg(staging));
    QFile::remove(staging + QStringLiteral("-journal"));
}

// The user defaults are the switch's own copy; the profile list's service row follows it.
void mirrorAutoUpdateCurrency()
{
    const bool wanted = UserDefaults::standard().boolForKey(settingskeys::kAutoUpdateCurrency);
    if (wanted != BaseSettingsHandler::autoUpdateCurrency())
        BaseSettingsHandler::setAutoUpdateCurrency(wanted);
}

void requestSyncLogicLater(const std::shared_ptr<DatabaseProvider>& provider)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr)
        return;
    QTimer::singleShot(kSyncLogicDelayMs, app, [weak = std::weak_ptr<DatabaseProvider>(provider)] {
        if (const std::shared_ptr<DatabaseProvider> open = weak.lock())
            (void)open->getLogicForType(kSyncClassName, kSyncLogicName);
    });
}

// A database or backup downloaded from the cloud for this profile takes its place once the
// open is over: the takeover closes and reopens the open profile's connection, so it is queued
// only after the shell made this provider the open one, from the main thread's next turn.
void askCloudQuestions(DatabaseProvider& provider)
{
    const std::shared_ptr<ProfileListAccess> profiles = OpenProfile::accountProvider();
    if (!profiles)
        return;
    CloudUserAccountSync* sync = profiles->syncAccountLogic();
    const std::shared_ptr<UserAccount> account = profiles->lastAccount();
    if (sync == nullptr || !account)
        return;
    const bool replace = sync->needReplaceDownloadDatabase(account);
    const bool restore = sync->needRestoreBackupDownloadDatabase(account);
    if (!replace && !restore)
        return;
    // The profile list is held weakly: a takeover still waiting when the program ends must not
    // keep the list, and the cloud work it owns, past the list's owner.
    const auto queueTakeover = [weakProfiles = std::weak_ptr<ProfileListAccess>(profiles), account,
                                replace, restore](DatabaseProvider& open) {
        open.q_loadData().async([weakProfiles, account, replace, restore] {
            const std::shared_ptr<ProfileListAccess> profiles = weakProfiles.lock();
            CloudUserAccountSync* later = profiles ? profiles->syncAccountLogic() : nullptr;
            if (later == nullptr)
                return;
            if (replace)
                later->replaceDatabaseAccount(account);
            if (restore)
                later->restoreBackupOniCloud(account);
        });
    };
    if (QCoreApplication::instance() == nullptr) {
        queueTakeover(provider);
        return;
    }
    onMain([weak = provider.weak_from_this(), queueTakeover] {
        if (const std::shared_ptr<DatabaseProvider> open = weak.lock())
            queueTakeover(*open);
    });
}

// A provider ends on the main thread: its destructor waits for its queues and cuts its logics
// off, which a task of one of those queues cannot do to itself. Work on other threads may hold
// the last reference for a moment (every new entity asks for the open profile's services), so a
// provider let go there is handed to the main thread to end. One let go after the application
// quit is left to the process's end.
std::shared_ptr<DatabaseProvider> endingOnMainThread(DatabaseProvider* provider)
{
    return std::shared_ptr<DatabaseProvider>(provider, [](DatabaseProvider* ending) {
        if (QCoreApplication::instance() == nullptr || isMainThread()) {
            delete ending;
            return;
        }
        onMain([ending] { delete ending; });
    });
}

enum class SetAside
{
    None,
    BroughtBack,
    Stuck,
};

// The journal files travel with their database, or a hot journal would be applied to the
// wrong file.
const QStringList& databaseCompanionSuffixes()
{
    static const QStringList suffixes{QString(), QStringLiteral("-journal"), QStringLiteral("-wal"),
                                      QStringLiteral("-shm")};
    return suffixes;
}

SetAside bringBackDatabaseSetAside(const QString& path)
{
    const QString setAside =
        QDir(QFileInfo(path).absolutePath()).filePath(QStringLiteral("backup.sql"));
    if (!QFileInfo::exists(setAside))
        return SetAside::None;
    for (const QString& suffix : databaseCompanionSuffixes()) {
        const QString from = setAside + suffix;
        if (QFileInfo::exists(from) && !QFile::rename(from, path + suffix)) {
            logMessage(QStringLiteral("The database set aside as '%1' could not be put back; "
                                      "nothing new is made in its place")
                           .arg(from));
            return SetAside::Stuck;
        }
    }
    logMessage(QStringLiteral("The database set aside by an unfinished takeover is back in '%1'")
                   .arg(path));
    return SetAside::BroughtBack;
}

// A missing database may still be there under another name: set aside by a cloud takeover or
// by a repair, both cut short. Existed: it is back in place. Failed: it cannot be, and nothing
// may be made in its place. Created: nothing of the kind, so a new database may be made.
DatabaseProvider::CopyOutcome finishInterruptedMovesOf(const QString& path, const QString& key)
{
    // The cloud takeover moves the database aside as "backup.sql" before the shared copy takes
    // its name; a program stopped between the two renames leaves only that file, which is the
    // profile and goes back before anything new is made here.
    switch (bringBackDatabaseSetAside(path)) {
    case SetAside::BroughtBack:
        return DatabaseProvider::CopyOutcome::Existed;
    case SetAside::Stuck:
        return DatabaseProvider::CopyOutcome::Failed;
    case SetAside::None:
        break;
    }

    // A folder whose database is missing while a rebuilt or damaged one lies beside it was cut
    // short in a repair: that file is the profile, and an empty book must not take its place.
    switch (Backuper::finishInterruptedRepair(path)) {
    case Backuper::Interrupted::Finished:
        return DatabaseProvider::CopyOutcome::Existed;
    case Backuper::Interrupted::Failed:
        logMessage(QStringLiteral("Profile %1 lost its database in a repair that cannot be "
                                  "finished; nothing new is made in its place")
                       .arg(key));
        callShell([](ShellHooks& shell) {
            shell.showErrorAlertWihMessage(Strings::text("CantRepearedDatabaseMessage"));
        });
        return DatabaseProvider::CopyOutcome::Failed;
    case Backuper::Interrupted::None:
        break;
    }
    return DatabaseProvider::CopyOutcome::Created;
}

} // namespace

std::shared_ptr<DatabaseProvider> DatabaseProvider::open(const QString& accountPrimaryKey)
{
    if (!UserAccount::isProfileKey(accountPrimaryKey)) {
        logMessage(QStringLiteral("No profile opens under the key '%1'").arg(accountPrimaryKey));
        return nullptr;
    }
    std::shared_ptr<DatabaseProvider> provider =
        endingOnMainThread(new DatabaseProvider(accountPrimaryKey));
    if (!provider->openProfile())
        return nullptr;
    requestSyncLogicLater(provider);
    return provider;
}

std::shared_ptr<DatabaseProvider>
DatabaseProvider::createForDatabase(const QString& accountPrimaryKey)
{
    if (!UserAccount::isProfileKey(accountPrimaryKey)) {
        logMessage(QStringLiteral("No profile database is made under the key '%1'")
                       .arg(accountPrimaryKey));
        return nullptr;
    }
    std::shared_ptr<DatabaseProvider> provider =
        endingOnMainThread(new DatabaseProvider(accountPrimaryKey));
    if (!provider->createDatabaseIfNeedAndUpdate())
        logMessage(QStringLiteral("The database of the new profile %1 is not ready")
                       .arg(accountPrimaryKey));
    return provider;
}

QString DatabaseProvider::checkedName() const
{
    const std::shared_ptr<ProfileListAccess> profiles = OpenProfile::accountProvider();
    const std::shared_ptr<UserAccount> account = profiles ? profiles->lastAccount() : nullptr;
    return account && account->primaryKey() == m_accountPrimaryKey ? account->name() : QString();
}

bool DatabaseProvider::openProfile()
{
    if (!createDatabaseIfNeedAndUpdate())
        return false;
    // A repair or an empty file set aside by an earlier open that was stopped before it told
    // the user.
    Backuper::announceOwedRepair(databasePath(), m_accountPrimaryKey);
    if (auto* classes = dynamic_cast<ClassTypeDefaultsLogic*>(getLogicForType<ClassType>()))
        setDefaultClassType(classes->getDefaultClassType());
    {
        std::lock_guard lock(m_fieldsMutex);
        m_reportProvider = std::make_shared<ReportProvider>();
        m_formatters = std::make_shared<Formatters>();
    }
    askCloudQuestions(*this);
    return true;
}

DatabaseProvider::CopyOutcome DatabaseProvider::createEditableCopyOfDatabaseIfNeeded()
{
    const QString path = databasePath();
    if (path.isEmpty())
        return CopyOutcome::Failed;
    if (QFileInfo::exists(path)) {
        // A file of zero length, or one without a single table, passes the integrity test but is
        // no profile: opened, it would be an empty book that its repair calls recovered. It is
        // kept aside and the profile starts anew in its place; the open tells the user, and
        // offers the newest automatic backup when there is one.
        if (!Backuper::holdsNoTables(path))
            return CopyOutcome::Existed;
        if (!Backuper::keepEmptyDatabaseAside(path)) {
            callShell([](ShellHooks& shell) {
                shell.showErrorAlertWihMessage(Strings::text("CantRepearedDatabaseMessage"));
            });
            clearLastAccount();
            return CopyOutcome::Failed;
        }
    } else {
        switch (finishInterruptedMovesOf(path, m_accountPrimaryKey)) {
        case CopyOutcome::Existed:
            return CopyOutcome::Existed;
        case CopyOutcome::Failed:
            return CopyOutcome::Failed;
        case CopyOutcome::Created:
            break;
        }
    }

    // Copied under a name of its own, where it is filled; an interrupted copy or fill never
    // passes for a database.
    const QString staging = newDatabaseStagingPath(path);
    const auto fail = [&staging](const QString& message) {
        logMessage(QStringLiteral("Failed to create writable database file with message '%1'.")
                       .arg(message));
        removeStaging(staging);
        return CopyOutcome::Failed;
    };
    removeStaging(staging);
    if (QFileInfo::exists(staging))
        return fail(QStringLiteral("an earlier copy is in the way"));
    QFile source(kTemplateResource);
    if (!source.copy(staging))
        return fail(source.errorString());
    // Resource copies are read-only.
    if (!QFile::setPermissions(staging, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadUser | QFileDevice::WriteUser))
        return fail(QStringLiteral("the copy cannot be made writable"));
    faultPoint("new-profile-copied");
    return CopyOutcome::Created;
}

bool DatabaseProvider::fillNewDatabaseBeforeItIsVisible(const QString& stagingPath)
{
    const QString path = databasePath();
    LogicObject* currencyLogic = getLogicForType<Currency>();
    LogicObject* transactionTypeLogic = getLogicForType<TransactionType>();
    // One transaction: a new profile has all its first rows or none.
    bool filled = beginTransaction();
    if (filled) {
        filled = fillNewDatabase(transactionTypeLogic) &&
                 fillNewDatabase(getLogicForType<ClassType>()) &&
                 fillNewDatabase(getLogicForType<Categories>()) && fillNewDatabase(currencyLogic);
        if (filled) {
            // The accounts are made in the default currency.
            setDefaultCurrency(askDefaultCurrency(currencyLogic));
            filled = fillNewDatabase(getLogicForType<Balance>());
        }
        if (filled)
            filled = commitTransaction();
        else
            rollbackTransaction();
    }
    if (!filled) {
        logMessage(QStringLiteral("The new profile %1 could not be filled; nothing of it is kept")
                       .arg(m_accountPrimaryKey));
        showDatabaseErrorAlertOnce();
        closeDatabase();
        removeStaging(stagingPath);
        return false;
    }
    faultPoint("new-profile-committed");
    // The connection follows the file by its name, so it is opened again on the new one.
    closeDatabase();
    if (QFileInfo::exists(path) || !replaceFileDurably(stagingPath, path)) {
        logMessage(
            QStringLiteral("The new profile %1 cannot take its place").arg(m_accountPrimaryKey));
        removeStaging(stagingPath);
        return false;
    }
    faultPoint("new-profile-placed");
    return initializeDatabase();
}

bool DatabaseProvider::repairAgainstSchema()
{
    const QString path = databasePath();
    const QString backupKey = backupProfileKey(m_accountPrimaryKey);
    logMessage(QStringLiteral("The tables of profile %1 do not fit its schema; it is rebuilt")
                   .arg(m_accountPrimaryKey));
    closeDatabase();
    callShell([](ShellHooks& shell) { shell.showWaitWindowWithType(kRepairWaitWindowType); });
    takeSafetyBackup(backupKey);
    const bool repaired = Backuper::repairDatabaseFromTemplate(path, profileschema::templatePath());
    callShell([](ShellHooks& shell) { shell.hideWaitWindow(); });
    if (!repaired) {
        clearLastAccount();
        callShell([](ShellHooks& shell) {
            shell.showErrorAlertWihMessage(Strings::text("CantRepearedDatabaseMessage"));
        });
        return false;
    }
    return initializeDatabase();
}

bool DatabaseProvider::mendServiceRecord()
{
    const profileschema::ServiceState state = profileschema::serviceState(database());
    if (state == profileschema::ServiceState::Present ||
        state == profileschema::ServiceState::Unreadable)
        return true;
    // Only a file whose tables are all current tells which version its record must name; any
    // other is left to the updater, which refuses it.
    if (!profileschema::sharedTablesAreCurrent(database()))
        return true;
    if (state == profileschema::ServiceState::MissingTable)
        return repairAgainstSchema();
    if (profileschema::restoreServiceRow(database()))
        logMessage(QStringLiteral("The service row of profile %1 was written anew")
                       .arg(m_accountPrimaryKey));
    return true;
}

bool DatabaseProvider::createDatabaseIfNeedAndUpdate()
{
    const QString folder = accountPath();
    if (folder.isEmpty())
        return false;
    auto settings = std::make_shared<SettingsHandler>(QDir(folder).filePath(kSettingsFileName));
    {
        std::lock_guard lock(m_fieldsMutex);
        m_settingsHandler = settings;
    }

    const CopyOutcome copy = createEditableCopyOfDatabaseIfNeeded();
    if (copy == CopyOutcome::Failed)
        return false;
    const bool isNew = copy == CopyOutcome::Created;
    // Only now, with the database in place and an interrupted repair finished: until then a
    // rebuilt file may be all that is left of the profile.
    Backuper::removeRepairLeftovers(databasePath());

    // Once per program version the file is saved before anything touches it. The version is
    // recorded only when that worked, so a failed backup is tried again at the next open.
    SafetyBackup backup;
    if (!isNew) {
        const QString bundle = bundleVersion();
        const QString last = settings->lastVersionNumber();
        if (last.isNull() || last != bundle) {
            const BackupResult result =
                Backuper::createBackup(backupProfileKey(m_accountPrimaryKey), true);
            if (result) {
                settings->setLastVersionNumber(bundle);
                backup.taken = true;
            } else {
                backup.failure = result.error();
            }
        }
    }

    const QString staging = newDatabaseStagingPath(databasePath());
    if (isNew) {
        if (!openConnection(staging)) {
            removeStaging(staging);
            return false;
        }
    } else if (!initializeDatabase() || !mendServiceRecord()) {
        return false;
    }
    if (!bringUpToDate(*this, backup)) {
        if (isNew) {
            closeDatabase();
            removeStaging(staging);
        }
        return false;
    }
    // A missing or foreign table is mended like damage, once: the rebuilt file has the
    // template's tables.
    if (!isNew && !profileschema::tablesMatch(database())) {
        if (!repairAgainstSchema() || !bringUpToDate(*this, backup))
            return false;
        if (!profileschema::tablesMatch(database())) {
            refuseBrokenDatabase(*this);
            return false;
        }
    }

    mirrorAutoUpdateCurrency();

    LogicObject* currencyLogic = getLogicForType<Currency>();
    (void)getLogicForType<TransactionType>();
    if (isNew && !fillNewDatabaseBeforeItIsVisible(staging))
        return false;

    checkVersion();
    if (!defaultCurrency())
        setDefaultCurrency(askDefaultCurrency(currencyLogic));
    return true;
}

bool DatabaseProvider::reopenDatabase()
{
    if (!initializeDatabase())
        return false;
    const QString folder = accountPath();
    // The new store reads the file, so the old one's last changes must be in it first (a store
    // stopped for a restore writes nothing).
    if (const std::shared_ptr<SettingsHandler> previous = settingsHandler())
        (void)previous->flush();
    auto settings = std::make_shared<SettingsHandler>(QDir(folder).filePath(kSettingsFileName));
    {
        std::lock_guard lock(m_fieldsMutex);
        m_settingsHandler = settings;
    }
    SafetyBackup backup;
    if (!bringUpToDate(*this, backup))
        return false;

    // Every object and list in memory belongs to the file that was replaced.
    removeAllObjects();
    clearAllLogicArrays();
    // Changes parked while this profile was out of step with the cloud belong in the new file,
    // before the screens read it again.
    if (auto* journal =
            dynamic_cast<FirstRunChanges*>(getLogicForType(kSyncClassName, kSyncLogicName)))
        journal->writeToBaseFromFirstRun();
    forEachLogic([](LogicObject& logic) { logic.perform(); });

    // The version is stored only after a merge that worked, so a failed one (or one with no
    // presets logic to run it) is tried again at the next refresh.
    q_loadData().async([this, settings] {
        auto* presets = dynamic_cast<BankPresetsLogic*>(
            getLogicForType(kBankPresetsClassName, kBankPresetsLogicName));
        if (presets != nullptr && presets->updateDatabase())
            settings->setLastUpdateBankInfoAppVersion(bundleVersion());
    });
    return true;
}

void DatabaseProvider::repearedDatabase()
{
    if (!isOpen() || m_repairing)
        return;
    m_repairing = true;
    closeDatabase();
    callShell([](ShellHooks& shell) {
        shell.disableHideWaitWindow();
        shell.showWaitWindowWithType(kRepairWaitWindowType);
    });
    if (QCoreApplication::instance() == nullptr) {
        endRepairDatabase();
        return;
    }
    // The shell releases this provider once the repair is over, so the rest of it must not
    // depend on the provider still being there; the wait window it holds open is closed either
    // way.
    onMain([path = databasePath(), key = backupProfileKey(m_accountPrimaryKey)] {
        repairClosedDatabase(path, key);
    });
}

void DatabaseProvider::endRepairDatabase()
{
    repairClosedDatabase(databasePath(), backupProfileKey(m_accountPrimaryKey));
}

} // namespace dorvask
