// The clean-close record of the open file, the full integrity check at the open and on a
// schedule, and the table of derived rows kept across clean closes.

#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/DocumentsFolder.h"
#include "foundation/Log.h"
#include "storage/BaseProvider.h"
#include "storage/CleanCloseRecord.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <chrono>
#include <functional>
#include <shared_mutex>
#include <utility>

namespace dorvask {

namespace {

constexpr int kFullCheckBusyTimeoutMs = 5000;
// The check looks every row up in each of its table's indexes, so index pages are read again and
// again. A cache of a sixteenth of the file keeps most of them at hand (at a million
// transactions a 16 MiB cache re-read pages for a third of the check's time); the bounds keep a
// small file's check from filling memory it does not need and a large one from growing the
// process with the file.
constexpr qint64 kFullCheckCacheLeastKiB = 16 * 1024;
constexpr qint64 kFullCheckCacheMostKiB = 64 * 1024;
constexpr qint64 kScheduledCheckIntervalMs = qint64(7) * 24 * 60 * 60 * 1000;
// Pages copied per step of the scheduled check's copy: a few milliseconds each, so the
// connection is never held long enough for anyone to notice.
constexpr int kCopyPagesPerStep = 256;
constexpr quint32 kKeptRowsVersion = 1;

enum KeptValueType : quint8
{
    KeptNull,
    KeptInteger,
    KeptReal,
    KeptText,
};

bool isKeptTableName(const QByteArray& table)
{
    if (table.isEmpty() || table.size() > 64)
        return false;
    for (const char c : table) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

void setFullCheckCache(sqlite3* database, const QString& path)
{
    const qint64 kib = std::clamp(QFileInfo(path).size() / 16 / 1024, kFullCheckCacheLeastKiB,
                                  kFullCheckCacheMostKiB);
    const QByteArray pragma = "PRAGMA cache_size = -" + QByteArray::number(kib);
    sqlite3_exec(database, pragma.constData(), nullptr, nullptr, nullptr);
}

// The check's cache is freed page by page; without this the allocator keeps most of it and the
// process stays as large as it was during the check.
void returnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

QString integrityAnswer(sqlite3* database)
{
    sqlite3_stmt* statement = nullptr;
    QString answer;
    if (sqlite3_prepare_v2(database, "PRAGMA integrity_check", -1, &statement, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        answer =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
    return answer;
}

// The pages of a checked file read so far, counted by the file layer below SQLite: the check
// itself says nothing until it ends. Kept per thread, since a check runs on one thread from
// start to end.
struct CheckCount
{
    std::function<void(qint64, qint64)> progress;
    qint64 pages = 0;
    qint64 read = 0;
};
thread_local CheckCount* t_checkCount = nullptr;
// Pages between two reports.
constexpr qint64 kPagesPerReport = 512;

void countPage()
{
    CheckCount* count = t_checkCount;
    if (count == nullptr)
        return;
    ++count->read;
    if (count->progress && count->read % kPagesPerReport == 0)
        count->progress(std::min(count->read, count->pages), count->pages);
}

// A file of the counting layer: the real file follows it in the same allocation.
struct CountingFile
{
    sqlite3_file base;
    sqlite3_file* real;
    bool mainDatabase;
};

sqlite3_file* realOf(sqlite3_file* file)
{
    return reinterpret_cast<CountingFile*>(file)->real;
}

int countingClose(sqlite3_file* file)
{
    sqlite3_file* real = realOf(file);
    return real->pMethods != nullptr ? real->pMethods->xClose(real) : SQLITE_OK;
}

int countingRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    sqlite3_file* real = realOf(file);
    const int rc = real->pMethods->xRead(real, buffer, amount, offset);
    if (rc == SQLITE_OK && reinterpret_cast<CountingFile*>(file)->mainDatabase && amount >= 512)
        countPage();
    return rc;
}

int countingWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    sqlite3_file* real = realOf(file);
    return real->pMethods->xWrite(real, buffer, amount, offset);
}

int countingTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    sqlite3_file* real = realOf(file);
    return real->pMethods->xTruncate(real, size);
}

int countingSync(sqlite3_file* file, int flags)
{
    sqlite3_file* real = realOf(file);
    return real->pMethods->xSync(real, flags);
}

int countingFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    sqlite3_file* real = realOf(file);
    return real->pMethods->xFileSize(real, size);
}

int countingLock(sqlite3_file* file, int lock)
{
    sqlite3_file* real = realOf(file);
    return real->pMethods->xLock(real, lock);
}

int countingUnlock(sqlite3_file* file, int lock)
{
    sqlite3_file* real = realOf(file);
    return real->pMethods->xUnlock(real, lock);
}

int countingCheckReservedLock(sqlite3_file* file, int* reserved)
{
    sqlite3_file* real = realOf(file);
    return real->pMethods->xCheckReservedLock(real, reserved);
}

int countingFileControl(sqlite3_file* file, int op, void* argument)
{
    sqlite3_file* real = realOf(file);
    return real->pMethods->xFileControl(real, op, argument);
}

int countingSectorSize(sqlite3_file* file)
{
    sqlite3_file* real = realOf(file);
    return real->pMethods->xSectorSize(real);
}

int countingDeviceCharacteristics(sqlite3_file* file)
{
    sqlite3_file* real = realOf(file);
    return real->pMethods->xDeviceCharacteristics(real);
}

int countingShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** map)
{
    sqlite3_file* real = realOf(file);
    if (real->pMethods->iVersion < 2 || real->pMethods->xShmMap == nullptr)
        return SQLITE_IOERR_SHMMAP;
    return real->pMethods->xShmMap(real, page, size, extend, map);
}

int countingShmLock(sqlite3_file* file, int offset, int count, int flags)
{
    sqlite3_file* real = realOf(file);
    if (real->pMethods->iVersion < 2 || real->pMethods->xShmLock == nullptr)
        return SQLITE_IOERR_SHMLOCK;
    return real->pMethods->xShmLock(real, offset, count, flags);
}

void countingShmBarrier(sqlite3_file* file)
{
    sqlite3_file* real = realOf(file);
    if (real->pMethods->iVersion >= 2 && real->pMethods->xShmBarrier != nullptr)
        real->pMethods->xShmBarrier(real);
}

int countingShmUnmap(sqlite3_file* file, int deleteFlag)
{
    sqlite3_file* real = realOf(file);
    if (real->pMethods->iVersion < 2 || real->pMethods->xShmUnmap == nullptr)
        return SQLITE_OK;
    return real->pMethods->xShmUnmap(real, deleteFlag);
}

int countingFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** page)
{
    sqlite3_file* real = realOf(file);
    if (real->pMethods->iVersion < 3 || real->pMethods->xFetch == nullptr) {
        *page = nullptr;
        return SQLITE_OK;
    }
    const int rc = real->pMethods->xFetch(real, offset, amount, page);
    if (rc == SQLITE_OK && *page != nullptr && reinterpret_cast<CountingFile*>(file)->mainDatabase)
        countPage();
    return rc;
}

int countingUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page)
{
    sqlite3_file* real = realOf(file);
    if (real->pMethods->iVersion < 3 || real->pMethods->xUnfetch == nullptr)
        return SQLITE_OK;
    return real->pMethods->xUnfetch(real, offset, page);
}

const sqlite3_io_methods kCountingMethods = {
    3,
    countingClose,
    countingRead,
    countingWrite,
    countingTruncate,
    countingSync,
    countingFileSize,
    countingLock,
    countingUnlock,
    countingCheckReservedLock,
    countingFileControl,
    countingSectorSize,
    countingDeviceCharacteristics,
    countingShmMap,
    countingShmLock,
    countingShmBarrier,
    countingShmUnmap,
    countingFetch,
    countingUnfetch,
};

sqlite3_vfs* realVfs(sqlite3_vfs* vfs)
{
    return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

int countingOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* counting = reinterpret_cast<CountingFile*>(file);
    counting->real = reinterpret_cast<sqlite3_file*>(counting + 1);
    counting->mainDatabase = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    sqlite3_vfs* real = realVfs(vfs);
    const int rc = real->xOpen(real, name, counting->real, flags, outFlags);
    counting->base.pMethods = counting->real->pMethods != nullptr ? &kCountingMethods : nullptr;
    return rc;
}

int countingDelete(sqlite3_vfs* vfs, const char* name, int syncDirectory)
{
    return realVfs(vfs)->xDelete(realVfs(vfs), name, syncDirectory);
}

int countingAccess(sqlite3_vfs* vfs, const char* name, int flags, int* result)
{
    return realVfs(vfs)->xAccess(realVfs(vfs), name, flags, result);
}

int countingFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out)
{
    return realVfs(vfs)->xFullPathname(realVfs(vfs), name, size, out);
}

int countingRandomness(sqlite3_vfs* vfs, int size, char* out)
{
    return realVfs(vfs)->xRandomness(realVfs(vfs), size, out);
}

int countingSleep(sqlite3_vfs* vfs, int microseconds)
{
    return realVfs(vfs)->xSleep(realVfs(vfs), microseconds);
}

int countingCurrentTime(sqlite3_vfs* vfs, double* now)
{
    return realVfs(vfs)->xCurrentTime(realVfs(vfs), now);
}

int countingGetLastError(sqlite3_vfs* vfs, int size, char* out)
{
    return realVfs(vfs)->xGetLastError != nullptr
               ? realVfs(vfs)->xGetLastError(realVfs(vfs), size, out)
               : 0;
}

int countingCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* now)
{
    sqlite3_vfs* real = realVfs(vfs);
    if (real->iVersion >= 2 && real->xCurrentTimeInt64 != nullptr)
        return real->xCurrentTimeInt64(real, now);
    double days = 0;
    const int rc = real->xCurrentTime(real, &days);
    *now = sqlite3_int64(days * 86400000.0);
    return rc;
}

constexpr const char* kCountingVfsName = "dorvask-check";

// The counting layer over the platform's own files, registered once; null when there is no
// platform layer to put it over.
const char* countingVfs()
{
    static const char* name = []() -> const char* {
        sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
        if (real == nullptr)
            return nullptr;
        static sqlite3_vfs vfs{};
        vfs.iVersion = 2;
        vfs.szOsFile = int(sizeof(CountingFile)) + real->szOsFile;
        vfs.mxPathname = real->mxPathname;
        vfs.zName = kCountingVfsName;
        vfs.pAppData = real;
        vfs.xOpen = countingOpen;
        vfs.xDelete = countingDelete;
        vfs.xAccess = countingAccess;
        vfs.xFullPathname = countingFullPathname;
        vfs.xRandomness = countingRandomness;
        vfs.xSleep = countingSleep;
        vfs.xCurrentTime = countingCurrentTime;
        vfs.xGetLastError = countingGetLastError;
        vfs.xCurrentTimeInt64 = countingCurrentTimeInt64;
        return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK ? kCountingVfsName : nullptr;
    }();
    return name;
}

qint64 pageCountOf(sqlite3* database)
{
    sqlite3_stmt* statement = nullptr;
    qint64 pages = 0;
    if (sqlite3_prepare_v2(database, "PRAGMA page_count", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        pages = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return pages;
}

} // namespace

struct BaseProvider::ScheduledCheck
{
    std::thread thread;
    std::atomic<bool> cancelled{false};
    std::mutex scratchMutex;
    // The connection to the copy while it is being checked, to be interrupted by a close.
    sqlite3* scratch = nullptr;
};

bool BaseProvider::checkDatabaseInFull(const QString& path,
                                       const std::function<void(qint64, qint64)>& progress)
{
    if (path.isEmpty())
        return false;
    sqlite3* database = nullptr;
    // Without create, so a missing file fails; writable, so that the journal of a write cut
    // short is rolled back as on any open instead of making a sound file look damaged.
    const int rc =
        sqlite3_open_v2(path.toUtf8().constData(), &database, SQLITE_OPEN_READWRITE, countingVfs());
    if (rc != SQLITE_OK) {
        logMessage(QStringLiteral("Integrity test cannot open '%1': %2")
                       .arg(path, QString::fromUtf8(sqlite3_errmsg(database))));
        sqlite3_close(database);
        return false;
    }
    sqlite3_busy_timeout(database, kFullCheckBusyTimeoutMs);
    // A memory map of the whole file: the check reads most pages more than once, and mapped
    // pages come without a copy into the cache (about 40% less time than reads alone at a million
    // transactions). The mapped pages count towards the process's memory only while the check's
    // connection is open, and it is closed right after.
    const QByteArray map =
        "PRAGMA mmap_size = " + QByteArray::number(std::max<qint64>(QFileInfo(path).size(), 0));
    sqlite3_exec(database, map.constData(), nullptr, nullptr, nullptr);
    setFullCheckCache(database, path);
    CheckCount count;
    count.progress = progress;
    count.pages = pageCountOf(database);
    CheckCount* const outer = std::exchange(t_checkCount, &count);
    if (progress)
        progress(0, count.pages);
    const QString answer = integrityAnswer(database);
    const QString failure = answer.isEmpty() ? QString::fromUtf8(sqlite3_errmsg(database)) : answer;
    t_checkCount = outer;
    if (progress)
        progress(count.pages, count.pages);
    sqlite3_close(database);
    returnFreedMemory();
    if (answer.compare(QLatin1String("ok"), Qt::CaseInsensitive) != 0) {
        logMessage(QStringLiteral("Integrity test of '%1' failed: %2").arg(path, failure));
        return false;
    }
    return true;
}

bool BaseProvider::openCheckedInFull() const
{
    return m_openCheckedInFull.load();
}

qint64 BaseProvider::lastFullCheckMs() const
{
    return m_lastFullCheckMs.load();
}

bool BaseProvider::scheduledCheckDue() const
{
    const qint64 last = m_lastFullCheckMs.load();
    const qint64 now = Clock::now().toMSecsSinceEpoch();
    // A last check in the future means the clock went back; the week is counted afresh.
    return last <= 0 || last > now || now - last >= kScheduledCheckIntervalMs;
}

void BaseProvider::startScheduledCheck(std::function<void(bool whole)> done)
{
    const std::shared_ptr<ConnectionState> state = connection();
    const QString path = m_openedPath;
    if (!state || path.isEmpty() || (m_scheduledCheck && m_scheduledCheck->thread.joinable())) {
        if (done)
            done(false);
        return;
    }
    waitForScheduledCheck();
    m_scheduledCheck = std::make_unique<ScheduledCheck>();
    ScheduledCheck* check = m_scheduledCheck.get();
    // Beside the other profiles rather than in this profile's folder, which backups copy whole.
    const QString scratchPath = DocumentsFolder::filePath(QFileInfo(path).absoluteDir().dirName() +
                                                          QStringLiteral("-check.sql"));
    check->thread = std::thread([this, check, state, path, scratchPath, done = std::move(done)] {
        QFile::remove(scratchPath);
        sqlite3* scratch = nullptr;
        bool copied = false;
        if (sqlite3_open_v2(scratchPath.toUtf8().constData(), &scratch,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK) {
            // The copy is thrown away after the check: no journal, no waiting for the disk.
            sqlite3_exec(scratch, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", nullptr,
                         nullptr, nullptr);
            sqlite3_backup* backup = nullptr;
            {
                std::shared_lock lock(state->mutex);
                if (state->open)
                    backup = sqlite3_backup_init(scratch, "main", state->handle, "main");
            }
            int rc = backup != nullptr ? SQLITE_OK : SQLITE_ERROR;
            while (backup != nullptr && !check->cancelled) {
                {
                    // Pages are copied between writes only, never half-way through someone's
                    // transaction, and a writer is never kept waiting for more than one step.
                    std::unique_lock writes(m_writeMutex, std::try_to_lock);
                    std::shared_lock lock(state->mutex);
                    if (!state->open)
                        break;
                    rc = writes.owns_lock() ? sqlite3_backup_step(backup, kCopyPagesPerStep)
                                            : SQLITE_BUSY;
                }
                if (rc == SQLITE_DONE)
                    break;
                if (rc != SQLITE_OK && rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
                    break;
                // Leaves the connection to the window and the saves between steps.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (backup != nullptr) {
                std::shared_lock lock(state->mutex);
                sqlite3_backup_finish(backup);
            }
            copied = rc == SQLITE_DONE && !check->cancelled;
        }
        bool whole = false;
        if (copied) {
            {
                std::lock_guard lock(check->scratchMutex);
                check->scratch = scratch;
            }
            sqlite3_exec(scratch, "PRAGMA mmap_size = 0", nullptr, nullptr, nullptr);
            setFullCheckCache(scratch, scratchPath);
            const QString answer = integrityAnswer(scratch);
            {
                std::lock_guard lock(check->scratchMutex);
                check->scratch = nullptr;
            }
            whole = answer.compare(QLatin1String("ok"), Qt::CaseInsensitive) == 0;
            if (!check->cancelled && !answer.isEmpty() && !whole) {
                logMessage(QStringLiteral("The scheduled integrity test of '%1' failed: %2")
                               .arg(path, answer));
                m_metDamage = true;
                // The same repair as damage met by a statement, on the main thread's next turn.
                if (QCoreApplication* app = QCoreApplication::instance(); app != nullptr)
                    onMain(m_context.get(), [this] { repearedDatabase(); });
            } else if (whole) {
                m_lastFullCheckMs = Clock::now().toMSecsSinceEpoch();
            }
        } else if (!check->cancelled) {
            logMessage(
                QStringLiteral("The scheduled integrity test of '%1' could not copy the file")
                    .arg(path));
        }
        sqlite3_close(scratch);
        returnFreedMemory();
        QFile::remove(scratchPath);
        if (done)
            done(copied && whole);
    });
}

void BaseProvider::waitForScheduledCheck()
{
    if (m_scheduledCheck && m_scheduledCheck->thread.joinable())
        m_scheduledCheck->thread.join();
}

void BaseProvider::stopScheduledCheck()
{
    if (!m_scheduledCheck)
        return;
    m_scheduledCheck->cancelled = true;
    {
        std::lock_guard lock(m_scheduledCheck->scratchMutex);
        if (m_scheduledCheck->scratch != nullptr)
            sqlite3_interrupt(m_scheduledCheck->scratch);
    }
    waitForScheduledCheck();
}

void BaseProvider::noteTableWritten(const char* table)
{
    const std::lock_guard lock(m_keptMutex);
    if (!m_writtenTables.contains(table))
        m_writtenTables.insert(QByteArray(table));
}

qint64 BaseProvider::dataVersion()
{
    Statement version = prepareStatement("PRAGMA data_version");
    if (!version || sqlite3_step(version) != SQLITE_ROW)
        return -1;
    return sqlite3_column_int64(version.get(), 0);
}

void BaseProvider::keepTableAcrossCleanClose(const QByteArray& table)
{
    if (!isKeptTableName(table))
        return;
    const qint64 version = dataVersion();
    const std::lock_guard lock(m_keptMutex);
    m_keptTable = table;
    m_keptDataVersion = version;
}

bool BaseProvider::keptTableIsCurrent(const QByteArray& table)
{
    const qint64 version = dataVersion();
    const std::lock_guard lock(m_keptMutex);
    return m_keptTable == table && version >= 0 && version == m_keptDataVersion;
}

QByteArray BaseProvider::dumpKeptTable()
{
    QByteArray table;
    {
        const std::lock_guard lock(m_keptMutex);
        table = m_keptTable;
    }
    sqlite3* handle = database();
    // Rows of a transaction still open may yet go back.
    if (table.isEmpty() || handle == nullptr || sqlite3_get_autocommit(handle) == 0 ||
        !keptTableIsCurrent(table))
        return {};
    Statement rows = prepareStatement("SELECT * FROM temp.`" + table + "`");
    if (!rows)
        return {};
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    const int columns = sqlite3_column_count(rows.get());
    out << kKeptRowsVersion << table << qint32(columns);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
        out << quint8(1);
        for (int column = 0; column < columns; ++column) {
            switch (sqlite3_column_type(rows.get(), column)) {
            case SQLITE_INTEGER:
                out << quint8(KeptInteger) << qint64(sqlite3_column_int64(rows.get(), column));
                break;
            case SQLITE_FLOAT:
                out << quint8(KeptReal) << sqlite3_column_double(rows.get(), column);
                break;
            case SQLITE_NULL:
                out << quint8(KeptNull);
                break;
            default:
                out << quint8(KeptText)
                    << QByteArray(
                           reinterpret_cast<const char*>(sqlite3_column_text(rows.get(), column)),
                           sqlite3_column_bytes(rows.get(), column));
                break;
            }
        }
    }
    if (rc != SQLITE_DONE)
        return {};
    out << quint8(0);
    return bytes;
}

bool BaseProvider::restoreKeptTable(const QByteArray& table, const QByteArray& sourceTable)
{
    QByteArray bytes;
    {
        const std::lock_guard lock(m_keptMutex);
        bytes = m_keptRowsAtOpen;
        if (m_writtenTables.contains(sourceTable))
            return false;
    }
    if (bytes.isEmpty() || !isKeptTableName(table))
        return false;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 version = 0;
    QByteArray keptTable;
    qint32 columns = 0;
    in >> version >> keptTable >> columns;
    if (in.status() != QDataStream::Ok || version != kKeptRowsVersion || keptTable != table ||
        columns <= 0 || columns > 64)
        return false;
    QByteArray sql = "INSERT INTO temp.`" + table + "` VALUES (?";
    for (int column = 1; column < columns; ++column)
        sql += ", ?";
    sql += ")";
    Statement insert = prepareStatement(sql);
    if (!insert || sqlite3_bind_parameter_count(insert.get()) != columns ||
        !execute("SAVEPOINT keptRows"))
        return false;
    bool restored = true;
    quint8 more = 0;
    while (restored && (in >> more, in.status() == QDataStream::Ok) && more == 1) {
        sqlite3_reset(insert.get());
        for (int column = 1; column <= columns && restored; ++column) {
            quint8 type = KeptNull;
            in >> type;
            switch (type) {
            case KeptNull:
                sqlite3_bind_null(insert.get(), column);
                break;
            case KeptInteger: {
                qint64 value = 0;
                in >> value;
                sqlite3_bind_int64(insert.get(), column, value);
                break;
            }
            case KeptReal: {
                double value = 0;
                in >> value;
                sqlite3_bind_double(insert.get(), column, value);
                break;
            }
            case KeptText: {
                QByteArray value;
                in >> value;
                sqlite3_bind_text(insert.get(), column, value.constData(), int(value.size()),
                                  SQLITE_TRANSIENT);
                break;
            }
            default:
                restored = false;
            }
        }
        restored = restored && in.status() == QDataStream::Ok && stepDone(insert);
    }
    restored = restored && in.status() == QDataStream::Ok && more == 0 && in.atEnd();
    if (!restored) {
        logMessage(QStringLiteral("The kept rows of %1 could not be put back")
                       .arg(QString::fromLatin1(table)));
        (void)execute("ROLLBACK TO keptRows");
    }
    (void)execute("RELEASE keptRows");
    return restored;
}

void BaseProvider::writeCleanCloseRecord(const QString& path, QByteArray keptRows)
{
    CleanCloseRecord record;
    record.lastFullCheckMs = m_lastFullCheckMs.load();
    record.keptRows = std::move(keptRows);
    (void)record.writeFor(path);
}

} // namespace dorvask
