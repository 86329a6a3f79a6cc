#include "storage/BaseProvider.h"

#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/DocumentsFolder.h"
#include "foundation/FaultPoint.h"
#include "foundation/Log.h"
#include "foundation/SerialQueue.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "storage/Backuper.h"
#include "storage/CleanCloseRecord.h"
#include "storage/IdentityMap.h"
#include "storage/LogicObject.h"
#include "storage/OpenProfile.h"
#include "storage/ProfileListAccess.h"
#include "storage/SqliteFunctions.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QReadWriteLock>
#include <QThread>
#include <QTimer>

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <thread>
#include <utility>

namespace dorvask {

namespace {

// The wait window that tells the user a damaged database is being rebuilt.
constexpr int kRepairWaitWindowType = 17;
// The one that tells the whole file is being read for the integrity test.
constexpr int kCheckWaitWindowType = 18;
// How often the checking window's bar moves.
constexpr int kCheckProgressIntervalMs = 50;

// The full check of an open. On the main thread it runs on a thread of its own under the
// checking window while the event loop goes on, so the window paints, its bar moves and timers
// fire; what the user types or clicks waits until the check is over, since the profile is not
// there yet to act on. Elsewhere it runs in place.
bool checkBesideTheWindow(const QString& path, const QString& name)
{
    if (QCoreApplication::instance() == nullptr || !isMainThread())
        return BaseProvider::checkDatabaseInFull(path);
    ShellHooks& shell = *ShellHooks::current();
    // The name first: a sub text set on a shown wait window puts back its default title, and
    // the window would say "Please wait…" instead of what it waits for.
    shell.setSubText(name);
    shell.showWaitWindowWithType(kCheckWaitWindowType);
    shell.setWaitProgress(0, 0);
    std::atomic<qint64> read{0};
    std::atomic<qint64> pages{0};
    QEventLoop loop;
    QTimer bar;
    bar.setInterval(kCheckProgressIntervalMs);
    QObject::connect(&bar, &QTimer::timeout, &loop,
                     [&] { ShellHooks::current()->setWaitProgress(read.load(), pages.load()); });
    bar.start();
    bool sound = false;
    std::thread worker([&] {
        sound = BaseProvider::checkDatabaseInFull(path, [&](qint64 done, qint64 total) {
            read = done;
            pages = total;
        });
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    bar.stop();
    ShellHooks& after = *ShellHooks::current();
    after.setWaitProgress(pages.load(), pages.load());
    after.setWaitProgress(0, 0);
    after.setSubText(QString());
    after.hideWaitWindow();
    return sound;
}
constexpr int kMaxKeyLength = 64;

// Keys the program makes: UUID-like texts of letters, digits and dashes.
bool isProgramKey(const QString& key)
{
    if (key.isEmpty() || key.size() > kMaxKeyLength)
        return false;
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') ||
                             (u >= u'0' && u <= u'9') || u == u'-';
        if (!allowed)
            return false;
    }
    return true;
}

// The shell is used from the main thread only; from elsewhere the call is queued, keeping
// the order of calls. With a context, the call is dropped when the context is gone first.
void onShell(QObject* context, std::function<void(ShellHooks&)> call)
{
    if (QCoreApplication::instance() == nullptr || isMainThread()) {
        call(*ShellHooks::current());
        return;
    }
    auto run = [call = std::move(call)] { call(*ShellHooks::current()); };
    if (context != nullptr)
        onMain(context, std::move(run));
    else
        onMain(std::move(run));
}

void removeIfPresent(const QString& path)
{
    if (!path.isEmpty() && QFile::exists(path) && !QFile::remove(path))
        logMessage(QStringLiteral("Could not delete '%1'").arg(path));
}

} // namespace

BaseProvider::BaseProvider()
    : m_context(std::make_unique<QObject>())
    , m_objects(std::make_unique<IdentityMap>(&BaseProvider::livesWithProfile))
{
    // Queued main-thread work must run there even when the provider is made elsewhere.
    if (QCoreApplication* app = QCoreApplication::instance();
        app != nullptr && m_context->thread() != app->thread())
        m_context->moveToThread(app->thread());
}

BaseProvider::~BaseProvider()
{
    // The screens and observers of a profile live on the main thread; a worker that holds the
    // last reference tears it down under their feet.
    if (QCoreApplication::instance() != nullptr && !isMainThread())
        logMessage(QStringLiteral("Profile released off the main thread"));
    // The background check posts to the main thread through the context below.
    stopScheduledCheck();
    // Work queued for the main thread (alerts, the repair) must not reach a provider that is
    // going away.
    m_context.reset();

    releaseLogics();
    removeAllObjects();
    closeDatabase();

    std::unique_ptr<SerialQueue> queue;
    {
        std::lock_guard lock(m_queueMutex);
        queue = std::move(m_loadQueue);
    }
    if (queue && queue->isCurrentThread()) {
        // The last owner let go inside a task of this very queue; the queue cannot wait for
        // itself, so another thread finishes it once the task is over.
        onBackground([released = std::shared_ptr<SerialQueue>(std::move(queue))] {});
    }
}

void BaseProvider::releaseLogics()
{
    // Work a logic waits for while it is cut off (a queue operation that is running) may ask for
    // another logic: it finds the one it had, cut off as well, and nothing new is made for a
    // provider being taken apart.
    QList<LogicObject*> registered;
    {
        std::lock_guard lock(m_logicMutex);
        m_releasingLogics = true;
        for (auto& [className, logic] : m_logics)
            registered.append(logic.get());
    }
    for (LogicObject* logic : std::as_const(registered)) {
        logic->removeAllTarget();
        logic->setProvider(nullptr);
    }
    std::map<QString, std::unique_ptr<LogicObject>> logics;
    {
        std::lock_guard lock(m_logicMutex);
        logics.swap(m_logics);
    }
    QWriteLocker gone(&m_logicLifetime);
    logics.clear();
}

std::shared_ptr<Currency> BaseProvider::defaultCurrency()
{
    return nullptr;
}

QImage BaseProvider::getImageByName(const QString& /*name*/)
{
    return {};
}

std::shared_ptr<SettingsHandler> BaseProvider::settingsHandler()
{
    return nullptr;
}

std::shared_ptr<Formatters> BaseProvider::formatters()
{
    return nullptr;
}

void BaseProvider::tuneSqlite()
{
    if (sqlite3_threadsafe() <= 0)
        return;
    const int rc = sqlite3_config(SQLITE_CONFIG_SERIALIZED);
    if (rc != SQLITE_OK)
        logMessage(QStringLiteral("SQLite kept its threading mode: %1")
                       .arg(QString::fromUtf8(sqlite3_errstr(rc))));
}

QString BaseProvider::documentsPath()
{
    return DocumentsFolder::path();
}

QString BaseProvider::tmpiCloudPath()
{
    return DocumentsFolder::filePath(QStringLiteral(".tmpiCloudPath"));
}

QString BaseProvider::firstiCloudPath()
{
    return DocumentsFolder::filePath(QStringLiteral(".firstRunPath"));
}

QString BaseProvider::getOfxLogFilePath(bool deleteOld)
{
    const QString path = DocumentsFolder::filePath(QStringLiteral(".OfxLog.txt"));
    if (deleteOld)
        removeIfPresent(path);
    return path;
}

QString BaseProvider::getOfxLogFilePathForCashFlowPrimaryKey(const QString& key)
{
    if (!isProgramKey(key)) {
        logMessage(QStringLiteral("Refused the download log name for key '%1'").arg(key));
        return {};
    }
    const QString path = DocumentsFolder::filePath(QStringLiteral(".OfxLog%1.txt").arg(key));
    removeIfPresent(path);
    return path;
}

QString BaseProvider::databasePath() const
{
    return {};
}

bool BaseProvider::initializeDatabase()
{
    const QString path = databasePath();
    if (path.isEmpty()) {
        logMessage(QStringLiteral("Failed to open database with message 'no database path'."));
        return false;
    }
    if (isOpen())
        return true;

    // A file that is not there yet is new, not damaged: the connection below creates it.
    const bool exists = QFileInfo::exists(path);
    std::optional<CleanCloseRecord> record;
    if (exists) {
        record = CleanCloseRecord::readMatching(path);
        // From here on the file counts as open: a program stopped before its clean close leaves
        // no record, and the next open reads the file in full. A record that stays behind could
        // vouch for a file it no longer describes, so it is no record then.
        if (!CleanCloseRecord::remove(path))
            record.reset();
    }
    m_openCheckedInFull = exists && !record;
    if (record) {
        m_lastFullCheckMs = record->lastFullCheckMs;
    } else if (exists) {
        if (!checkBesideTheWindow(path, checkedName())) {
            onShell(nullptr,
                    [](ShellHooks& shell) { shell.showWaitWindowWithType(kRepairWaitWindowType); });
            if (!Backuper::repairDatabase(path)) {
                // The next start must not open the damaged profile again.
                if (std::shared_ptr<ProfileListAccess> profiles = OpenProfile::accountProvider())
                    profiles->clearLastAccount();
                onShell(nullptr, [](ShellHooks& shell) {
                    shell.hideWaitWindow();
                    shell.showErrorAlertWihMessage(Strings::text("CantRepearedDatabaseMessage"));
                });
                return false;
            }
            onShell(nullptr, [](ShellHooks& shell) { shell.hideWaitWindow(); });
        }
        // A rebuilt file passed the same test before it took the damaged one's place.
        m_lastFullCheckMs = Clock::now().toMSecsSinceEpoch();
    } else {
        m_lastFullCheckMs = Clock::now().toMSecsSinceEpoch();
    }
    if (!openConnection(path))
        return false;
    {
        const std::lock_guard lock(m_keptMutex);
        m_keptRowsAtOpen = record ? record->keptRows : QByteArray();
    }
    m_openedPath = path;
    m_metDamage = false;
    m_leavesCleanCloseRecord = true;
    if (record && scheduledCheckDue())
        startScheduledCheck();
    return true;
}

bool BaseProvider::openConnection(const QString& path)
{
    sqlite3* handle = nullptr;
    const QByteArray file = path.toUtf8();
    const int rc = sqlite3_open_v2(
        file.constData(), &handle,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = handle != nullptr ? QString::fromUtf8(sqlite3_errmsg(handle))
                                                  : QString::fromUtf8(sqlite3_errstr(rc));
        logMessage(QStringLiteral("Failed to open database with message '%1'.").arg(message));
        sqlite3_close(handle);
        return false;
    }
    sqlite3_busy_timeout(handle, m_busyTimeoutMs.load());
    {
        const std::lock_guard lock(m_keptMutex);
        m_writtenTables.clear();
        m_keptTable.clear();
        m_keptDataVersion = -1;
        m_keptRowsAtOpen.clear();
    }
    m_leavesCleanCloseRecord = false;
    sqlite3_update_hook(
        handle,
        [](void* provider, int /*operation*/, const char* schema, const char* table,
           sqlite3_int64 /*rowid*/) {
            if (qstrcmp(schema, "main") == 0)
                static_cast<BaseProvider*>(provider)->noteTableWritten(table);
        },
        this);
    // A change of a few thousand rows (an automatic registration, an import) dirties more index
    // pages than the page cache holds. Spilling them before the commit costs a journal sync each
    // time, and those syncs were most of such a change's time. Up to this many pages (64 MiB)
    // stay in memory until the commit instead; larger changes still spill, so memory stays
    // bounded, and the cache gives the pages back as they are let go after the commit.
    sqlite3_exec(handle, "PRAGMA cache_spill = 16384", nullptr, nullptr, nullptr);
    // Registers and reports read the same pages again and again; with SQLite's 2 MiB default
    // each read of a 10,000-row register went back to the file for most of them. 16 MiB keeps
    // a busy account's pages at hand and costs at most that much per connection.
    sqlite3_exec(handle, "PRAGMA cache_size = -16384", nullptr, nullptr, nullptr);

    auto state = std::make_shared<ConnectionState>();
    state->handle = handle;
    state->open = true;
    std::shared_ptr<ConnectionState> previous;
    {
        std::lock_guard lock(m_connectionMutex);
        previous = std::exchange(m_connection, std::move(state));
        m_database = handle;
    }
    if (previous)
        logMessage(QStringLiteral("A second connection replaced an open one"));
    return true;
}

void BaseProvider::closeDatabase()
{
    // The background check copies through this connection.
    stopScheduledCheck();
    // Only a connection that closes with nothing left open, and that met no damage, vouches for
    // its file.
    const bool leavesRecord = m_leavesCleanCloseRecord.exchange(false) && !m_metDamage;
    QByteArray keptRows = leavesRecord ? dumpKeptTable() : QByteArray();

    std::shared_ptr<ConnectionState> state;
    {
        std::lock_guard lock(m_connectionMutex);
        state = std::move(m_connection);
        m_connection.reset();
        m_database = nullptr;
    }
    if (!state)
        return;

    // Waits for steps in progress; statements finalized here are marked gone for their owners.
    std::unique_lock lock(state->mutex);
    sqlite3* handle = std::exchange(state->handle, nullptr);
    state->open = false;
    const bool idle = sqlite3_get_autocommit(handle) != 0;
    if (sqlite3_close(handle) == SQLITE_OK) {
        lock.unlock();
        faultPoint("clean-close-record");
        if (leavesRecord && idle)
            writeCleanCloseRecord(m_openedPath, std::move(keptRows));
        return;
    }
    while (sqlite3_stmt* statement = sqlite3_next_stmt(handle, nullptr))
        finalizeStatementSafely(statement);
    if (sqlite3_close(handle) != SQLITE_OK) {
        logMessage(QStringLiteral("Error: failed to close database with message '%1'.")
                       .arg(QString::fromUtf8(sqlite3_errmsg(handle))));
        // Whatever still holds the connection (a backup, a blob) lets it go when it finishes.
        sqlite3_close_v2(handle);
    }
}

bool BaseProvider::isOpen() const
{
    return m_database.load() != nullptr;
}

sqlite3* BaseProvider::database() const
{
    return m_database.load();
}

void BaseProvider::setBusyTimeout(int milliseconds)
{
    m_busyTimeoutMs = milliseconds;
    std::shared_ptr<ConnectionState> state = connection();
    if (!state)
        return;
    std::shared_lock lock(state->mutex);
    if (state->open)
        sqlite3_busy_timeout(state->handle, milliseconds);
}

std::shared_ptr<ConnectionState> BaseProvider::connection() const
{
    std::lock_guard lock(m_connectionMutex);
    return m_connection;
}

bool BaseProvider::showErrorDatabaseMessage() const
{
    return m_errorAlertShown->load();
}

void BaseProvider::setShowErrorDatabaseMessage(bool shown)
{
    m_errorAlertShown->store(shown);
}

int BaseProvider::foldedDatabaseFailures() const
{
    return m_foldedFailures.load();
}

void BaseProvider::showDatabaseErrorAlertOnce()
{
    if (!isOpen())
        return;
    // The cause is taken even when the failure is folded, so a stale one never words a later
    // alert.
    const char* key = databaseErrorMessageKey(m_lastFailureCode.exchange(SQLITE_OK),
                                              m_lastFailureErrno.exchange(0));
    if (m_errorAlertShown->exchange(true)) {
        const int folded = ++m_foldedFailures;
        logMessage(QStringLiteral("A further database failure was folded into the alert on "
                                  "screen (%1 so far)")
                       .arg(folded));
        return;
    }
    onShell(m_context.get(), [key, shown = m_errorAlertShown](ShellHooks& shell) {
        shell.showErrorAlertUntilDismissed(Strings::text(key), [shown] { shown->store(false); });
    });
}

const char* BaseProvider::databaseErrorMessageKey(int extendedCode, int systemErrno)
{
    switch (extendedCode & 0xff) {
    case SQLITE_FULL:
        return "ErrorDatabaseFullMessage";
    case SQLITE_READONLY:
        return "ErrorDatabaseReadOnlyMessage";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return "ErrorDatabaseDamagedMessage";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "ErrorDatabaseLockedMessage";
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        // The file system's own answer beneath a failed write or a journal that cannot be made.
        if (systemErrno == ENOSPC || systemErrno == EDQUOT)
            return "ErrorDatabaseFullMessage";
        if (systemErrno == EROFS || systemErrno == EACCES || systemErrno == EPERM)
            return "ErrorDatabaseReadOnlyMessage";
        return "ErrorWorkDatabaseMessage";
    default:
        return "ErrorWorkDatabaseMessage";
    }
}

void BaseProvider::repearedDatabase()
{
    logMessage(
        QStringLiteral("The database of '%1' is damaged; no repair here").arg(databasePath()));
}

void BaseProvider::metCorruption()
{
    m_metDamage = true;
    showDatabaseErrorAlertOnce();
    if (m_repairPending.exchange(true))
        return;
    if (QCoreApplication::instance() == nullptr) {
        m_repairPending = false;
        logMessage(QStringLiteral("A damaged database was met with no application to repair it"));
        return;
    }
    // Always a later turn, also from the main thread: the repair closes and reopens the
    // connection, which must not happen under the statement that met the damage.
    onMain(m_context.get(), [this] {
        repearedDatabase();
        m_repairPending = false;
    });
}

} // namespace dorvask
