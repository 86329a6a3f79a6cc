#include "storage/Backuper.h"

#include "foundation/Log.h"
#include "storage/BaseProvider.h"

#include <QMutex>
#include <QMutexLocker>

#include <exception>

namespace dorvask {

namespace {

struct RepairOverride
{
    QMutex mutex;
    std::function<bool(const QString&)> repair;
    std::function<bool(const QString&, bool)> createBackup;
};

RepairOverride& repairOverride()
{
    // Built on first use, which C++ makes safe even when several threads arrive at once.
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

} // namespace

bool Backuper::testIntegritye(const QString& path)
{
    // The same check as the open's, without a memory map: a mapped file counts towards the
    // process's memory for every page the check touches, which for a restore is the whole file.
    return BaseProvider::checkDatabaseInFull(path);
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
        // Always passed, even when the caller's `outcome` is null, because a non-null pointer is
        // what makes rebuildDatabase() quiet. The caller's struct is written only after success.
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
        // Logged under the same name as the other repairs, so that name alone does not tell which
        // one threw.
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
