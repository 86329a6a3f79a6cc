#include "storage/Backuper.h"

#include "foundation/Log.h"

#include <QMutex>
#include <QMutexLocker>

#include <sqlite3.h>

#include <exception>

namespace dorvask {

namespace {

constexpr int kIntegrityBusyTimeoutMs = 5000;

struct RepairOverride
{
    QMutex mutex;
    std::function<bool(const QString&)> repair;
    std::function<bool(const QString&, bool)> createBackup;
};

RepairOverride& repairOverride()
{
    static RepairOverride r;
    return r;
}

// The repair a test put in place of the real one; empty in the program.
std::function<bool(const QString&)> repairForTesting()
{
    RepairOverride& r = repairOverride();
    QMutexLocker lock(&r.mutex);
    return r.repair;
}

// Answers the first row of the check; empty when it could not run.
QString integrityCheckAnswer(sqlite3* database)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database, "pragma integrity_check;", -1, &statement, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(statement);
        return {};
    }
    QString answer;
    if (sqlite3_step(statement) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        if (text != nullptr)
            answer = QString::fromUtf8(text);
    }
    sqlite3_finalize(statement);
    return answer;
}

} // namespace

bool Backuper::testIntegritye(const QString& path)
{
    if (path.isEmpty())
        return false;
    sqlite3* database = nullptr;
    const QByteArray file = path.toUtf8();
    // Without create: a missing file must fail rather than appear as a new, whole database.
    // Writable all the same, so that the journal of a write cut short is rolled back as on any
    // open instead of making a sound file look damaged.
    const int rc = sqlite3_open_v2(file.constData(), &database, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        logMessage(QStringLiteral("Integrity test cannot open '%1': %2")
                       .arg(path, QString::fromUtf8(sqlite3_errmsg(database))));
        sqlite3_close(database);
        return false;
    }
    sqlite3_busy_timeout(database, kIntegrityBusyTimeoutMs);
    // The check visits every page, most of them several times; read through a memory map, a
    // profile of twenty years is checked in half the time it takes one read call per page. The
    // map goes with the connection, and every file checked here is this program's own (the open
    // profile before its connection, or a private copy), so nothing truncates it meanwhile.
    sqlite3_exec(database, "PRAGMA mmap_size = 2147418112", nullptr, nullptr, nullptr);
    const QString answer = integrityCheckAnswer(database);
    const QString failure = answer.isEmpty() ? QString::fromUtf8(sqlite3_errmsg(database)) : answer;
    sqlite3_close(database);
    if (answer.compare(QLatin1String("ok"), Qt::CaseInsensitive) != 0) {
        logMessage(QStringLiteral("Integrity test of '%1' failed: %2").arg(path, failure));
        return false;
    }
    return true;
}

bool Backuper::repairDatabase(const QString& path)
{
    if (const auto repair = repairForTesting())
        return repair(path);
    try {
        return rebuildDatabase(path, {});
    } catch (const std::exception& error) {
        logCrash(QStringLiteral("repairDatabase"), QString::fromUtf8(error.what()));
        return false;
    }
}

bool Backuper::repairDatabaseQuietly(const QString& path, RepairOutcome* outcome)
{
    if (const auto repair = repairForTesting())
        return repair(path);
    try {
        RepairOutcome quiet;
        const bool repaired = rebuildDatabase(path, {}, &quiet);
        if (repaired && outcome != nullptr)
            *outcome = std::move(quiet);
        return repaired;
    } catch (const std::exception& error) {
        logCrash(QStringLiteral("repairDatabase"), QString::fromUtf8(error.what()));
        return false;
    }
}

bool Backuper::repairDatabaseFromTemplate(const QString& path, const QString& templatePath)
{
    if (const auto repair = repairForTesting())
        return repair(path);
    try {
        return rebuildDatabase(path, templatePath);
    } catch (const std::exception& error) {
        logCrash(QStringLiteral("repairDatabase"), QString::fromUtf8(error.what()));
        return false;
    }
}

std::function<bool(const QString&, bool)> Backuper::createBackupForTesting()
{
    RepairOverride& r = repairOverride();
    QMutexLocker lock(&r.mutex);
    return r.createBackup;
}

void Backuper::setRepairForTesting(std::function<bool(const QString&)> repair)
{
    RepairOverride& r = repairOverride();
    QMutexLocker lock(&r.mutex);
    r.repair = std::move(repair);
}

void Backuper::setCreateBackupForTesting(std::function<bool(const QString&, bool)> createBackup)
{
    RepairOverride& r = repairOverride();
    QMutexLocker lock(&r.mutex);
    r.createBackup = std::move(createBackup);
}

} // namespace dorvask
