#include "schema/DatabaseProvider.h"

#include "foundation/DocumentsFolder.h"
#include "foundation/Formatters.h"
#include "foundation/Log.h"
#include "foundation/SerialQueue.h"
#include "model/ClassType.h"
#include "model/Currency.h"
#include "model/UserAccount.h"
#include "schema/DatabaseUpdater.h"
#include "schema/ReportProvider.h"
#include "schema/SystemInfo.h"
#include "storage/SettingsHandler.h"
#include "storage/SqliteFunctions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <exception>
#include <utility>

namespace dorvask {

namespace {

constexpr int kMaxVersionNameLength = 64;

// Makes the folder when it is missing. A failure is logged and the path answered anyway: the
// file operations inside it then fail on their own and say so.
void ensureFolder(const QString& path)
{
    if (path.isEmpty() || QFileInfo(path).isDir())
        return;
    try {
        if (!QDir().mkpath(path))
            logMessage(QStringLiteral("The folder '%1' could not be made").arg(path));
    } catch (const std::exception& error) {
        logCrash(QStringLiteral("ensureFolder"), QString::fromUtf8(error.what()));
    }
}

// The stored version name names a file to delete, so only the forms our versions take pass.
bool isSafeVersionName(const QString& name)
{
    if (name.isEmpty() || name.size() > kMaxVersionNameLength || name.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') ||
                             (u >= u'0' && u <= u'9') || u == u'.' || u == u'_' || u == u'-';
        if (!allowed)
            return false;
    }
    return true;
}

bool liesInside(const QString& path, const QString& folder)
{
    const QString cleanFolder = QDir::cleanPath(folder);
    const QString cleanPath = QDir::cleanPath(path);
    return !cleanFolder.isEmpty() && cleanPath.startsWith(cleanFolder + QLatin1Char('/')) &&
           cleanPath.size() > cleanFolder.size() + 1;
}

} // namespace

DatabaseProvider::DatabaseProvider(const QString& accountPrimaryKey)
    : m_accountPrimaryKey(accountPrimaryKey)
{}

DatabaseProvider::~DatabaseProvider()
{
    // Work queued on the loading queue asks for logics and reads the fields; it finishes while
    // all of them are whole, rather than making a logic again after they were dropped. From a
    // task of that queue the rest of the queue is run here first.
    q_loadData().waitUntilIdle();
    // Logics working on other threads reach this provider's fields; cut them off before any
    // field goes.
    releaseLogics();
    std::lock_guard lock(m_fieldsMutex);
    m_formatters.reset();
    m_settingsHandler.reset();
    m_reportProvider.reset();
    m_defaultClassType.reset();
    m_defaultCurrency.reset();
    std::lock_guard infoLock(m_systemInfoMutex);
    m_systemInfo.reset();
}

QString DatabaseProvider::databaseFileName()
{
    return QStringLiteral("database.sql");
}

QString DatabaseProvider::mainOfxPreferensePath()
{
    return DocumentsFolder::filePath(QStringLiteral(".dictionaryOfHashOfxFiles.plist"));
}

QString DatabaseProvider::bundleVersion()
{
    return QCoreApplication::applicationVersion();
}

QString DatabaseProvider::accountPath() const
{
    if (!UserAccount::isProfileKey(m_accountPrimaryKey))
        return {};
    const QString path = DocumentsFolder::filePath(QLatin1Char('.') + m_accountPrimaryKey);
    ensureFolder(path);
    return path;
}

QString DatabaseProvider::databasePath() const
{
    const QString folder = accountPath();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(databaseFileName());
}

QString DatabaseProvider::localArchivePath() const
{
    const QString folder = accountPath();
    return folder.isEmpty() ? QString()
                            : QDir(folder).filePath(QStringLiteral(".localArchivePath"));
}

QString DatabaseProvider::getObjectsDataPath() const
{
    const QString folder = accountPath();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("ObjectsData"));
}

QString DatabaseProvider::getGuideImagesPath() const
{
    const QString folder = accountPath();
    if (folder.isEmpty())
        return {};
    const QString path = QDir(folder).filePath(QStringLiteral("CustomGuideImages"));
    ensureFolder(path);
    return path;
}

std::shared_ptr<SystemInfo> DatabaseProvider::systemInfo() const
{
    std::lock_guard lock(m_systemInfoMutex);
    return m_systemInfo;
}

void DatabaseProvider::setSystemInfo(std::shared_ptr<SystemInfo> info)
{
    std::lock_guard lock(m_systemInfoMutex);
    m_systemInfo = std::move(info);
}

std::optional<SystemInfo> DatabaseProvider::systemInfoSnapshot() const
{
    std::lock_guard lock(m_systemInfoMutex);
    if (!m_systemInfo)
        return std::nullopt;
    return *m_systemInfo;
}

bool DatabaseProvider::changeSystemInfo(const std::function<void(SystemInfo&)>& change)
{
    // The database's write lock comes before the record's lock, in the order a save takes them:
    // a save holds the write lock while it reads the record for its journal entry.
    if (!beginTransaction())
        return false;
    std::optional<SystemInfo> before;
    bool written = false;
    {
        std::lock_guard lock(m_systemInfoMutex);
        if (m_systemInfo) {
            before = *m_systemInfo;
            if (change)
                change(*m_systemInfo);
            DatabaseUpdater updater(this);
            written = updater.updateSystemInfo(*m_systemInfo);
            if (!written) {
                logMessage(QStringLiteral("The service row of profile %1 was not written")
                               .arg(m_accountPrimaryKey));
                *m_systemInfo = *before;
            }
        }
    }
    if (!written) {
        rollbackTransaction();
        return false;
    }
    if (commitTransaction())
        return true;
    std::lock_guard lock(m_systemInfoMutex);
    if (m_systemInfo)
        *m_systemInfo = *before;
    return false;
}

bool DatabaseProvider::updateSystemInfo()
{
    if (changeSystemInfo({}))
        return true;
    // The caller changed the record in place before asking; after a failed write the record
    // goes back to what the service row holds, so that nothing reads a value never stored.
    readBetweenWrites([this] {
        DatabaseUpdater updater(this);
        const std::shared_ptr<SystemInfo> stored = updater.getSystemInfo();
        std::lock_guard lock(m_systemInfoMutex);
        if (stored && m_systemInfo)
            *m_systemInfo = *stored;
    });
    return false;
}

QString DatabaseProvider::getVersionName()
{
    Statement statement = prepareStatement("SELECT versionName FROM `service`");
    if (!statement || sqlite3_step(statement) != SQLITE_ROW)
        return {};
    if (sqlite3_column_type(statement.get(), 0) == SQLITE_NULL)
        return {};
    return sqliteColumnString(statement.get(), 0, database());
}

void DatabaseProvider::updateVersionName(const QString& name)
{
    Statement statement = prepareStatement("UPDATE `service` SET versionName=?");
    if (!statement)
        return;
    sqliteBindString(statement.get(), 1, name);
    if (sqlite3_step(statement) != SQLITE_DONE) {
        sqlite3* db = database();
        (void)sqlUpdateFailed(db != nullptr ? QString::fromUtf8(sqlite3_errmsg(db))
                                            : QStringLiteral("no connection"));
    }
}

bool DatabaseProvider::checkVersion()
{
    const QString bundle = bundleVersion();
    const QString stored = getVersionName();
    if (stored == bundle)
        return false;
    updateVersionName(bundle);
    if (stored.isEmpty())
        return true;
    if (!isSafeVersionName(stored)) {
        logMessage(
            QStringLiteral("The stored version name '%1' names no file of ours").arg(stored));
        return true;
    }
    const QString folder = accountPath();
    const QString oldFile = QDir(folder).filePath(stored + QStringLiteral(".txt"));
    if (liesInside(oldFile, folder) && QFileInfo::exists(oldFile) && !QFile::remove(oldFile))
        logMessage(QStringLiteral("Could not delete '%1'").arg(oldFile));
    return true;
}

std::shared_ptr<Currency> DatabaseProvider::defaultCurrency()
{
    std::lock_guard lock(m_fieldsMutex);
    return m_defaultCurrency;
}

void DatabaseProvider::setDefaultCurrency(std::shared_ptr<Currency> currency)
{
    std::lock_guard lock(m_fieldsMutex);
    m_defaultCurrency = std::move(currency);
}

std::shared_ptr<ClassType> DatabaseProvider::defaultClassType() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_defaultClassType;
}

void DatabaseProvider::setDefaultClassType(std::shared_ptr<ClassType> classType)
{
    std::lock_guard lock(m_fieldsMutex);
    m_defaultClassType = std::move(classType);
}

std::shared_ptr<ReportProvider> DatabaseProvider::reportProvider() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_reportProvider;
}

std::shared_ptr<SettingsHandler> DatabaseProvider::settingsHandler()
{
    std::lock_guard lock(m_fieldsMutex);
    return m_settingsHandler;
}

std::shared_ptr<Formatters> DatabaseProvider::formatters()
{
    std::lock_guard lock(m_fieldsMutex);
    return m_formatters;
}

} // namespace dorvask
