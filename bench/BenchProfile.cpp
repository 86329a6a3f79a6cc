/*
 * Gives the benchmarks a disposable profile and the tools to measure against it. The constructor
 * copies a documents folder into a temporary one and keeps a second copy of the database, which
 * restore() puts back; open() and close() then tie a provider to process-wide state, so one
 * profile should be open at a time. settle() and loadAccountSums() wait for background work so
 * that it does not leak into timings. The raw SQLite helpers run the floor statements, and the
 * rest turns times and /proc readings into figures.
 */
#include "BenchProfile.h"

#include "foundation/DocumentsFolder.h"
#include "foundation/SerialQueue.h"
#include "logic/BalanceLogic.h"
#include "logic/TransactionLogic.h"
#include "make-profile/ProfileMaker.h"
#include "model/Balance.h"
#include "model/Transaction.h"
#include "schema/DatabaseProvider.h"
#include "storage/OpenProfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <sqlite3.h>

namespace dorvask::bench {

namespace {

// The profile's own folder has a name that starts with a dot, so without QDir::Hidden the walk
// would miss the database. The first failure ends the copy and leaves what was copied so far.
bool copyFolder(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(path));
        // QFile::copy() does not create folders, so the target's parent has to exist first.
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(path, target))
            return false;
    }
    return true;
}

// Answers 0 when the file cannot be opened or has no such field. The kernel gives these values in
// kB: a line "VmRSS: 204800 kB" is cut to "204800" and becomes 200 MiB.
double statusMiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray name(field);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name)) {
            const QByteArray value = line.mid(name.size()).trimmed().split(' ').value(0);
            return value.toDouble() / 1024.0;
        }
    }
    return 0;
}

} // namespace

// m_folder is built from m_source, so m_source must stay declared before it. For a source of
// /data/gen the copy lands in /data/bench-XXXXXX, with the X's replaced by QTemporaryDir.
BenchProfile::BenchProfile(const QString& sourceDocuments)
    : m_source(QDir(sourceDocuments).absolutePath())
    , m_folder(QDir(QFileInfo(m_source).absolutePath()).filePath(QStringLiteral("bench-XXXXXX")))
{
    m_valid = m_folder.isValid() && copyFolder(m_source, documents());
    m_pristine = m_folder.filePath(QStringLiteral("pristine.sql"));
    // restore() depends on this second copy, so failing to make it makes the whole profile
    // invalid.
    m_valid = m_valid && QFile::copy(databasePath(), m_pristine);
}

// Destroying m_folder deletes the copy from disk, so providers opened on it should be let go
// before this.
BenchProfile::~BenchProfile() = default;

QString BenchProfile::documents() const
{
    return m_folder.filePath(QStringLiteral("Documents"));
}

QString BenchProfile::databasePath() const
{
    return QDir(documents())
        .filePath(QLatin1Char('.') + ProfileMaker::profileKey() + QStringLiteral("/database.sql"));
}

bool BenchProfile::restore()
{
    // QFile::copy() refuses to overwrite, so the changed database has to go first.
    QFile::remove(databasePath());
    return QFile::copy(m_pristine, databasePath());
}

std::shared_ptr<DatabaseProvider> BenchProfile::open()
{
    // DatabaseProvider::open() gets just the key, so the folder must be set before it is called.
    DocumentsFolder::setPath(documents());
    auto provider = DatabaseProvider::open(ProfileMaker::profileKey());
    if (provider)
        OpenProfile::setDataProvider(provider);
    return provider;
}

void BenchProfile::close(std::shared_ptr<DatabaseProvider>& provider)
{
    if (!provider)
        return;
    // Queued work still needs the provider, so it is drained before the two references, the global
    // one and the caller's, are dropped. The pool wait and the posted events afterwards catch what
    // the release itself sets off. The caller's pointer is null on return, so a second call does
    // nothing.
    settle(*provider);
    OpenProfile::setDataProvider(nullptr);
    provider.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
}

void settle(DatabaseProvider& provider)
{
    auto* balances = provider.logicFor<BalanceLogic, Balance>();
    auto* transactions = provider.logicFor<TransactionLogic, Transaction>();
    // Events delivered at the end of the first round can queue new work, which the second round
    // waits for.
    for (int round = 0; round < 2; ++round) {
        provider.q_loadData().waitUntilIdle();
        if (balances != nullptr) {
            balances->getSumQueue().waitUntilIdle();
            balances->statusQueue().waitUntilIdle();
        }
        if (transactions != nullptr)
            transactions->qReloadNotification().waitUntilIdle();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void loadAccountSums(DatabaseProvider& provider)
{
    auto* balances = provider.logicFor<BalanceLogic, Balance>();
    if (balances == nullptr)
        return;
    (void)balances->arrayAllCashAssets();
    (void)balances->arrayAllCashLiabilities();
    (void)balances->arrayAllAssets();
    (void)balances->arrayAllLiabilities();
    // The lists above are dropped; the calls are made for the sums they put on this queue.
    balances->getSumQueue().waitUntilIdle();
    QCoreApplication::sendPostedEvents();
}

sqlite3* openRaw(const QString& path, bool writable)
{
    sqlite3* db = nullptr;
    const int flags = writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database. SQLite may
    // hand back a handle even on failure, hence the close; on success the caller owns the
    // connection.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

qint64 stepAll(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        return -1;
    qint64 rows = 0;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        ++rows;
    sqlite3_finalize(statement);
    // An error partway is not passed off as a short result: three rows and then SQLITE_DONE give
    // 3, three rows and then an error give -1.
    return rc == SQLITE_DONE ? rows : -1;
}

void reportFloor(benchmark::State& state, double pathSeconds, double floorSeconds)
{
    state.counters["floor_ms"] =
        benchmark::Counter(floorSeconds * 1000.0, benchmark::Counter::kAvgIterations);
    // Both times are totals over the same iterations, so no division by their count is needed: 0.6
    // s against 0.2 s is 3. A floor of 0 gives 0.
    state.counters["ratio"] = floorSeconds > 0 ? pathSeconds / floorSeconds : 0;
}

double residentMiB()
{
    return statusMiB("VmRSS:");
}

double fileResidentMiB()
{
    return statusMiB("RssFile:");
}

// The kernel keeps this mark for the whole process, so it includes whatever ran before the call.
double peakResidentMiB()
{
    return statusMiB("VmHWM:");
}

} // namespace dorvask::bench
