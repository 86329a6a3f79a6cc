/*
 * Brings a profile's SQLite file up to the version this program works with and hands back its
 * service row. checkDatabaseVersion drives it: it reads the stored version, makes sure the whole
 * chain of steps is there, runs them one transaction each with the repair stage check in between,
 * then adds lookup indexes and a journal column. The statements go through prepareStatement and
 * step, which remember damage in m_corrupt; once that is set, nothing more is sent to the file.
 * Look-ups that could not run set m_probeFailed, which undoes the step around them. A null result
 * is explained by m_failure, or by m_stopped for a requested stop.
 */
#include "schema/DatabaseUpdater.h"

#include "foundation/DateWithString.h"
#include "foundation/Log.h"
#include "schema/SystemInfo.h"
#include "storage/BaseProvider.h"
#include "storage/SqliteFunctions.h"

#include <QSet>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <mutex>
#include <utility>

namespace dorvask {

namespace {

// The highest version a step starts from, not the version of an upgraded file: step 53 writes 54.
// Raising it needs a matching entry in shippedSteps, otherwise files that would pass through the
// new version are refused with StepMissing.
constexpr int kCurrentVersion = 53;
// Nothing changed in the file at this version, so the chain holds no step for it.
constexpr int kVersionWithoutStep = 40;

// Neither query has a WHERE clause, and the updates below have none either: the service table is
// treated as holding a single row.
const char* const kSelectVersion = "SELECT versionNumber FROM `service`";
const char* const kSelectStage = "SELECT versionNumberNotRelativeiCloud FROM `service`";

// Guards the three test settings below. Their accessors hand out bare references and do not lock,
// so callers have to hold this mutex while they touch them.
std::mutex& testStepsMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::optional<DatabaseUpdater::StepTable>& testSteps()
{
    static std::optional<DatabaseUpdater::StepTable> steps;
    return steps;
}

std::optional<int>& testStop()
{
    static std::optional<int> stop;
    return stop;
}

std::optional<DatabaseUpdater::StatementFault>& testFault()
{
    static std::optional<DatabaseUpdater::StatementFault> fault;
    return fault;
}

// Returns a copy made under the lock, so the caller can go on using it after the mutex is free.
std::optional<int> stopAfterStep()
{
    std::lock_guard lock(testStepsMutex());
    return testStop();
}

std::optional<DatabaseUpdater::StatementFault> statementFault()
{
    std::lock_guard lock(testStepsMutex());
    return testFault();
}

// A damaged page and a damaged header both mean the file needs the repair.
bool isDamage(int resultCode)
{
    // SQLite's extended codes keep the primary code in the low byte: SQLITE_CORRUPT_VTAB is 267,
    // and 267 & 0xff gives 11, SQLITE_CORRUPT. Without the mask such a code would pass for an
    // ordinary error.
    const int primary = resultCode & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

QString failureMessage(const BaseProvider* provider, int resultCode)
{
    sqlite3* handle = provider != nullptr ? provider->database() : nullptr;
    // The connection's own message is more exact, but a code may come from this class without
    // SQLite having been asked, as when step refuses to run after damage. The connection may then
    // hold no error, and the general text of the code is used.
    if (handle != nullptr && sqlite3_errcode(handle) != SQLITE_OK)
        return QString::fromUtf8(sqlite3_errmsg(handle));
    return QString::fromUtf8(sqlite3_errstr(resultCode));
}

sqlite3* connectionOf(const DatabaseUpdater& updater)
{
    return updater.provider() != nullptr ? updater.provider()->database() : nullptr;
}

// Keeps an empty table apart from a read that did not work. Callers need the difference: the first
// is reported as NoServiceRow, the second as ProbeFailed or Corrupt.
enum class RowRead
{
    Row,
    NoRow,
    Failed,
};

// Starts out as Failed, so an early return of an empty value counts as a failed read and not as a
// stored 0.
struct IntRead
{
    RowRead state = RowRead::Failed;
    int value = 0;
};

// Column 0 of the first row.
IntRead readInt(DatabaseUpdater& updater, const char* sql)
{
    Statement statement = updater.prepareStatement(sql);
    if (!statement)
        return {};
    const int rc = updater.step(statement);
    if (rc == SQLITE_ROW)
        return {RowRead::Row, sqliteColumnInt(statement.get(), 0, connectionOf(updater))};
    if (rc == SQLITE_DONE)
        return {RowRead::NoRow, 0};
    logMessage(QStringLiteral("Error: failed to read the database with message '%1'.")
                   .arg(failureMessage(updater.provider(), rc)));
    return {};
}

// One row or none; nullopt when the look-up itself could not run (a lock, damage).
std::optional<bool> lookUp(DatabaseUpdater& updater, const char* sql, const QStringList& names)
{
    Statement statement = updater.prepareStatement(sql);
    if (!statement)
        return std::nullopt;
    // SQLite numbers its parameters from 1, and the names must come in the order of the question
    // marks in the statement.
    for (int i = 0; i < names.size(); ++i)
        sqliteBindString(statement.get(), i + 1, names.at(i));
    const int rc = updater.step(statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    logMessage(QStringLiteral("Error: failed to look up '%1' with message '%2'.")
                   .arg(names.join(QLatin1Char('.')), failureMessage(updater.provider(), rc)));
    return std::nullopt;
}

// The repair stage, 0 without its column or a row; nullopt when it could not be read.
std::optional<int> readStage(DatabaseUpdater& updater)
{
    const std::optional<bool> hasColumn = updater.existColumn(
        QStringLiteral("versionNumberNotRelativeiCloud"), QStringLiteral("service"));
    if (!hasColumn)
        return std::nullopt;
    if (!*hasColumn)
        return 0;
    // An empty service table gives NoRow with the value 0, so it falls through to stage 0 below; a
    // read that failed must not, or a stage already reached would be set back to 1.
    const IntRead stage = readInt(updater, kSelectStage);
    if (stage.state == RowRead::Failed)
        return std::nullopt;
    return stage.value;
}

// Returns null both for an empty table and for a failed read; state tells which. The query names
// the stage column, so on a file that lacks it the read fails until stageCheck has added it.
std::shared_ptr<SystemInfo> readSystemInfo(DatabaseUpdater& updater, RowRead& state)
{
    state = RowRead::Failed;
    Statement statement = updater.prepareStatement(
        "SELECT versionNumber, currencyUpdate, syncCount, autoUpdateCurrency, "
        "versionNumberNotRelativeiCloud, showLocalNotifications, notifiedSettings FROM `service`");
    if (!statement)
        return nullptr;
    const int rc = updater.step(statement);
    if (rc == SQLITE_DONE) {
        state = RowRead::NoRow;
        return nullptr;
    }
    if (rc != SQLITE_ROW) {
        logMessage(QStringLiteral("Error: failed to read the database with message '%1'.")
                       .arg(failureMessage(updater.provider(), rc)));
        return nullptr;
    }
    sqlite3_stmt* row = statement.get();
    sqlite3* db = connectionOf(updater);
    auto info = std::make_shared<SystemInfo>();
    // Columns count from 0 here while the parameters in updateSystemInfo count from 1. Both
    // statements list the same fields in the same order, so a new field has to be added to both.
    info->setVersionNumber(sqliteColumnInt(row, 0, db));
    info->setCurrencyUpdate(datewithstring::dateWithTimeInterval(sqliteColumnDouble(row, 1, db)));
    info->setSyncCount(sqliteColumnInt(row, 2, db));
    // Flags were written by a program that kept them in one byte.
    info->setAutoUpdateCurrency((sqliteColumnInt(row, 3, db) & 0xff) != 0);
    info->setVersionNumberNotRelativeiCloud(sqliteColumnInt(row, 4, db));
    // With the mask a stored 256 reads as off and 257 as on, since just the low byte counts.
    info->setShowLocalNotifications((sqliteColumnInt(row, 5, db) & 0xff) != 0);
    info->setNotifiedSettings(sqliteColumnInt(row, 6, db));
    state = RowRead::Row;
    return info;
}

// Runs the work in one transaction and commits it when the work answers true; otherwise
// nothing of it stays.
bool writeInTransaction(BaseProvider& provider, const std::function<bool()>& work)
{
    if (!provider.beginTransaction())
        return false;
    if (!work()) {
        provider.rollbackTransaction();
        return false;
    }
    return provider.commitTransaction();
}

// Picks the reason to report by weight. Damage comes first because it calls for the repair
// whatever else went wrong; a look-up that could not run comes next, since the step's own failure
// may merely follow from it.
DatabaseUpdater::Failure failureAfter(bool corrupt, bool probeFailed,
                                      DatabaseUpdater::Failure otherwise)
{
    if (corrupt)
        return DatabaseUpdater::Failure::Corrupt;
    if (probeFailed)
        return DatabaseUpdater::Failure::ProbeFailed;
    return otherwise;
}

} // namespace

// The provider is kept as a plain pointer and has to outlive the updater. With a null provider
// statements come back empty and reads fail, so checkDatabaseVersion ends with ProbeFailed.
DatabaseUpdater::DatabaseUpdater(BaseProvider* provider)
    : m_provider(provider)
{}

std::shared_ptr<SettingsHandler> DatabaseUpdater::settingsHandler() const
{
    return m_settings;
}

void DatabaseUpdater::setSettingsHandler(std::shared_ptr<SettingsHandler> settings)
{
    m_settings = std::move(settings);
}

int DatabaseUpdater::currentVersion()
{
    return kCurrentVersion;
}

// Returns the service row after a complete upgrade, or null. Each finished step is committed on
// its own, so after a failure at step 30 the file stays at version 30 with the earlier steps kept,
// and the next call takes up from there.
std::shared_ptr<SystemInfo> DatabaseUpdater::checkDatabaseVersion()
{
    // The flags belong to one run. m_corrupt in particular is not cleared anywhere else in this
    // code, and while it is set prepareStatement refuses all work.
    m_failure = Failure::None;
    m_corrupt = false;
    m_probeFailed = false;
    m_stopped = false;

    const IntRead stored = readInt(*this, kSelectVersion);
    if (stored.state == RowRead::Failed) {
        m_failure = failureAfter(m_corrupt, false, Failure::ProbeFailed);
        return nullptr;
    }
    // Without a row, or with a version no program ever wrote, there is nothing to upgrade from.
    if (stored.state == RowRead::NoRow || stored.value < 1) {
        logMessage(QStringLiteral("The database has no usable service row"));
        m_failure = Failure::NoServiceRow;
        return nullptr;
    }

    int version = stored.value;
    // The chain works on its own copy of the table, so a test that swaps the steps meanwhile
    // cannot change a run that has begun.
    const StepTable table = steps();
    const std::optional<int> stopAfter = stopAfterStep();
    // With a stop set, just the steps up to it have to exist; the ones after it will not be run.
    const int lastStep = stopAfter ? std::min(*stopAfter, kCurrentVersion) : kCurrentVersion;
    const auto stopsHere = [&](int from) {
        if (!stopAfter || from <= *stopAfter)
            return false;
        // A requested stop is not a failure: null is returned while m_failure stays None, and this
        // flag is what tells the two apart. With a stop after 30, a file at 28 runs steps 28, 29
        // and 30 and is left at 31.
        m_stopped = true;
        return true;
    };
    // A chain that would stop halfway is not started: a file stays where some program can still
    // take it up.
    for (int from = version; from <= lastStep; ++from) {
        if (from != kVersionWithoutStep && table.find(from) == table.end()) {
            logMessage(QStringLiteral("The database at version %1 needs the upgrade from version "
                                      "%2, which this program does not have")
                           .arg(version)
                           .arg(from));
            m_failure = Failure::StepMissing;
            return nullptr;
        }
    }

    // Gives an empty Step for version 40, the one gap the check above lets through. runStep then
    // calls nothing and just moves the file on to 41.
    const auto stepFrom = [&table](int from) -> Step {
        const auto found = table.find(from);
        return found != table.end() ? found->second : Step();
    };
    // The version is counted up only after runStep has committed, so it stays equal to the number
    // stored in the file.
    for (; version >= 1 && version < kStageCheckBeforeVersion; ++version) {
        if (stopsHere(version) || !runStep(version, stepFrom(version)))
            return nullptr;
    }
    // This check is also reached by files with no step due, since neither loop is a condition for
    // it. For a file that already has a stage it is just a read.
    if (stopsHere(version) || !stageCheck())
        return nullptr;
    for (; version >= kStageCheckBeforeVersion && version <= kCurrentVersion; ++version) {
        if (stopsHere(version) || !runStep(version, stepFrom(version)))
            return nullptr;
    }

    // Step 53 leaves the file at 54, and only that version gets the indexes and the column; a file
    // with a higher number is not altered here. Both calls answer false for damage, with m_failure
    // already set, and true when the addition merely did not work, so a slower profile still
    // opens.
    if (version == kCurrentVersion + 1 && (!addLookupIndexes() || !addJournalDeviceColumn()))
        return nullptr;

    RowRead state = RowRead::Failed;
    std::shared_ptr<SystemInfo> info = readSystemInfo(*this, state);
    if (!info) {
        m_failure =
            failureAfter(m_corrupt, false,
                         state == RowRead::NoRow ? Failure::NoServiceRow : Failure::ProbeFailed);
    }
    return info;
}

// True for stored versions 1 to 53. A version that could not be read comes back as 0 and so counts
// as nothing due; checkDatabaseVersion is what reports the reason.
bool DatabaseUpdater::hasStepsDue()
{
    const int stored = version();
    return stored >= 1 && stored <= kCurrentVersion;
}

// Runs one step and writes the next version number in the same transaction. The two must stay
// together: a step committed without its number would run a second time on tables it had already
// changed.
bool DatabaseUpdater::runStep(int version, const Step& step)
{
    if (m_provider == nullptr)
        return false;
    m_probeFailed = false;
    const bool done = writeInTransaction(*m_provider, [&] {
        bool stepDone = true;
        if (step) {
            m_runningStep = version;
            m_faultCount = 0;
            // An exception is turned into a plain false here because writeInTransaction rolls back
            // on the returned answer; one that passed through it would skip the rollback.
            try {
                stepDone = step(*this);
            } catch (const std::exception& error) {
                logCrash(QStringLiteral("updateDatabaseFromVersion_%1").arg(version),
                         QString::fromUtf8(error.what()));
                stepDone = false;
            } catch (...) {
                logCrash(QStringLiteral("updateDatabaseFromVersion_%1").arg(version),
                         QStringLiteral("unknown exception"));
                stepDone = false;
            }
            // Cleared before setVersion runs, so the statement fault for tests hits just the
            // step's own statements and not the version update.
            m_runningStep = 0;
        }
        // Damage or a probe that could not look makes whatever the step did untrustworthy.
        return stepDone && !m_corrupt && !m_probeFailed && setVersion(version + 1);
    });
    if (done)
        return true;
    logMessage(
        QStringLiteral("The database stays at version %1: its upgrade step failed").arg(version));
    m_failure = failureAfter(m_corrupt, m_probeFailed, Failure::StepFailed);
    return false;
}

// Gives the file its first repair stage if it has none. Stage 1 is the one the daylight-saving
// repair of the refresh waits for; any other number but 0 is left alone, as it records repairs
// already done or still due.
bool DatabaseUpdater::stageCheck()
{
    if (m_provider == nullptr)
        return false;
    m_probeFailed = false;
    const std::optional<int> stage = readStage(*this);
    if (!stage) {
        m_failure = failureAfter(m_corrupt, true, Failure::ProbeFailed);
        return false;
    }
    if (*stage != 0)
        return true;
    // Adding the column and writing the stage share a transaction. The write matters when the
    // column was already there but held 0: then nothing is added, and the default of 1 does not
    // apply.
    const bool done = writeInTransaction(*m_provider, [this] {
        return updateDatabaseWithouChangeStructure_0() && !m_corrupt && !m_probeFailed &&
               setVersionNumberNotRelativeiCloud(1);
    });
    if (done)
        return true;
    logMessage(QStringLiteral("The repair stage of the database could not be set up"));
    m_failure = failureAfter(m_corrupt, m_probeFailed, Failure::StepFailed);
    return false;
}

// Adds the stage column unless it exists. The existing rows take the default 1 from SQLite without
// being rewritten.
bool DatabaseUpdater::updateDatabaseWithouChangeStructure_0()
{
    const std::optional<bool> hasColumn =
        existColumn(QStringLiteral("versionNumberNotRelativeiCloud"), QStringLiteral("service"));
    if (!hasColumn)
        return false;
    if (*hasColumn)
        return true;
    Statement statement = prepareStatement("ALTER TABLE `service` ADD COLUMN "
                                           "`versionNumberNotRelativeiCloud` INTEGER DEFAULT 1");
    const int rc = statement ? step(statement) : SQLITE_ERROR;
    if (rc == SQLITE_DONE)
        return true;
    logMessage(QStringLiteral("Error: failed to %1 service the database with message  '%2'.")
                   .arg(QStringLiteral("updateDatabaseWithouChangeStructure_0"),
                        failureMessage(m_provider, rc)));
    return false;
}

// The name must match the one inside the statement, since addLookupIndexes looks for it in the
// catalogue; a mismatch would make the index count as missing at every open. Files that have an
// index keep it as it is, so changed columns need a new name here and the old name in
// retiredLookupIndexes.
const std::vector<DatabaseUpdater::LookupIndex>& DatabaseUpdater::lookupIndexes()
{
    // The account sums ask by account and type, the opening balance by type and account, the
    // occurrences of a series by its template, the bill minder and the period lists by date, the
    // series templates by class and date (only theirs: without statistics the planner would take
    // a class index for the registered rows, nearly all of them). Each account column leads an
    // index with the type, so that the planner, which has no statistics, never prefers a type
    // alone that every tenth row shares; the date after the type lets a balance at a date read
    // only the rows on one side of it. A register asks for one account's rows of a period: the
    // two cash-flow columns each lead an index by date for it (asset and liability accounts have
    // few rows of their own). The statement import looks its lines up by their id within the
    // account, and its category guesses read the earlier statement records of one merchant code
    // or one payee. The duplicate search asks the import log, for every candidate, whether it
    // came with the same import (as does every transaction's delete for its entry), and an
    // account's status reads the entries of its last import.
    static const std::vector<LookupIndex> indexes = {
        {"transactionsByCashFlowTypeDate", "transactions",
         "CREATE INDEX IF NOT EXISTS `transactionsByCashFlowTypeDate` ON `transactions` "
         "(`cashFlowPrimaryKey`, `transactionTypePrimaryKey`, `date`)"},
        {"transactionsBySecondCashFlowTypeDate", "transactions",
         "CREATE INDEX IF NOT EXISTS `transactionsBySecondCashFlowTypeDate` ON `transactions` "
         "(`secondCashFlowPrimaryKey`, `transactionTypePrimaryKey`, `date`)"},
        {"transactionsByAssetsTypeDate", "transactions",
         "CREATE INDEX IF NOT EXISTS `transactionsByAssetsTypeDate` ON `transactions` "
         "(`assetsPrimaryKey`, `transactionTypePrimaryKey`, `date`)"},
        {"transactionsByLiabilitiesTypeDate", "transactions",
         "CREATE INDEX IF NOT EXISTS `transactionsByLiabilitiesTypeDate` ON `transactions` "
         "(`liabilitiesPrimaryKey`, `transactionTypePrimaryKey`, `date`)"},
        {"transactionsByCashFlowDate", "transactions",
         "CREATE INDEX IF NOT EXISTS `transactionsByCashFlowDate` ON `transactions` "
         "(`cashFlowPrimaryKey`, `date`)"},
        {"transactionsBySecondCashFlowDate", "transactions",
         "CREATE INDEX IF NOT EXISTS `transactionsBySecondCashFlowDate` ON `transactions` "
         "(`secondCashFlowPrimaryKey`, `date`)"},
        {"transactionsByPlan", "transactions",
         "CREATE INDEX IF NOT EXISTS `transactionsByPlan` ON "
         "`transactions` (`planPrimaryKey`)"},
        {"transactionsByDate", "transactions",
         "CREATE INDEX IF NOT EXISTS `transactionsByDate` ON `transactions` (`date`)"},
        {"transactionsByClass", "transactions",
         "CREATE INDEX IF NOT EXISTS `transactionsByClass` ON `transactions` "
         "(`transactionClassType`, `date`) "
         "WHERE `transactionClassType` = 1 OR `transactionClassType` = 2"},
        {"transactionsByOfxId", "transactions",
         "CREATE INDEX IF NOT EXISTS `transactionsByOfxId` ON `transactions` "
         "(`ofxId`, `cashFlowPrimaryKey`)"},
        {"ofxBySIC", "ofx", "CREATE INDEX IF NOT EXISTS `ofxBySIC` ON `ofx` (`SIC`)"},
        {"ofxByPAYEE", "ofx", "CREATE INDEX IF NOT EXISTS `ofxByPAYEE` ON `ofx` (`PAYEE`)"},
        {"importedTransactionLogByTransaction", "importedTransactionLog",
         "CREATE INDEX IF NOT EXISTS `importedTransactionLogByTransaction` ON "
         "`importedTransactionLog` (`transactionPrimaryKey`)"},
        {"importedTransactionLogByBalanceDate", "importedTransactionLog",
         "CREATE INDEX IF NOT EXISTS `importedTransactionLogByBalanceDate` ON "
         "`importedTransactionLog` (`balancePrimaryKey`, `importedDate`)"},
    };
    return indexes;
}

// A name must not stand in both lists. One that did would be dropped at one open because it is
// retired, found missing and created at the next, and dropped again at the one after.
const std::vector<const char*>& DatabaseUpdater::retiredLookupIndexes()
{
    static const std::vector<const char*> names = {
        "transactionsByCashFlow",
        "transactionsBySecondCashFlow",
        "transactionsByAssets",
        "transactionsByLiabilities",
    };
    return names;
}

// Compares the catalogue with the two lists and writes the difference in one transaction. Indexes
// affect speed and not results, so apart from damage a failure is logged and the profile opens all
// the same.
bool DatabaseUpdater::addLookupIndexes()
{
    if (m_provider == nullptr)
        return false;
    // One look at the catalogue on every open; the indexes are written only where missing. Each
    // index is looked for by its own name, so a file that has some of them still gets the rest.
    QSet<QString> tables;
    QSet<QString> present;
    {
        Statement probe = prepareStatement(
            "SELECT type, name FROM sqlite_master WHERE type IN ('table', 'index')");
        // A statement that could not be prepared gets SQLITE_ERROR, skips the loop and is caught
        // by the test after it, together with a read that broke off midway. The names gathered by
        // then are incomplete and must not be used, as they would make existing indexes look
        // missing.
        int rc = probe ? step(probe) : SQLITE_ERROR;
        for (; rc == SQLITE_ROW; rc = step(probe)) {
            const QString type = sqliteColumnString(probe.get(), 0, connectionOf(*this));
            const QString name = sqliteColumnString(probe.get(), 1, connectionOf(*this));
            (type == QLatin1String("table") ? tables : present).insert(name);
        }
        if (rc != SQLITE_DONE) {
            if (m_corrupt) {
                m_failure = Failure::Corrupt;
                return false;
            }
            logMessage(QStringLiteral("The lookup indexes could not be checked"));
            return true;
        }
    }
    std::vector<const char*> missing;
    // Indexes of tables the file does not have are passed over: a single failing CREATE INDEX
    // would roll back the whole batch.
    for (const LookupIndex& index : lookupIndexes()) {
        if (tables.contains(QLatin1String(index.table)) &&
            !present.contains(QLatin1String(index.name)))
            missing.push_back(index.statement);
    }
    // Only retired indexes that are really present are collected, so an up-to-date file leaves
    // both lists empty and no transaction is started.
    std::vector<const char*> retired;
    for (const char* name : retiredLookupIndexes()) {
        if (present.contains(QLatin1String(name)))
            retired.push_back(name);
    }
    if (missing.empty() && retired.empty())
        return true;
    const bool done = writeInTransaction(*m_provider, [this, &missing, &retired] {
        // The older indexes are covered by the ones that replace them; kept, they would only
        // slow every write and make older files differ from new ones.
        for (const char* name : retired) {
            if (!execute(QByteArray("DROP INDEX IF EXISTS `").append(name).append('`').constData()))
                return false;
        }
        for (const char* statement : missing) {
            if (!execute(statement))
                return false;
        }
        return !m_corrupt;
    });
    if (done)
        return true;
    if (m_corrupt) {
        m_failure = Failure::Corrupt;
        return false;
    }
    logMessage(QStringLiteral("The lookup indexes could not be added; the profile opens without"));
    return true;
}

bool DatabaseUpdater::addJournalDeviceColumn()
{
    if (m_provider == nullptr)
        return false;
    // Without a journal table the column counts as present, so there is nothing to add and the
    // method ends with true. A look-up that could not run also takes that branch, which is why
    // journal itself is tested again below.
    const std::optional<bool> journal = existTable(QStringLiteral("sync"));
    const std::optional<bool> column =
        journal.value_or(false) ? existColumn(QStringLiteral("device"), QStringLiteral("sync"))
                                : std::optional<bool>(true);
    if (m_corrupt) {
        m_failure = Failure::Corrupt;
        return false;
    }
    if (!journal || !column) {
        logMessage(QStringLiteral("The journal's device column could not be checked"));
        return true;
    }
    if (*column)
        return true;
    const bool done = writeInTransaction(*m_provider, [this] {
        return execute("ALTER TABLE `sync` ADD COLUMN `device` TEXT DEFAULT ''") && !m_corrupt;
    });
    if (done)
        return true;
    if (m_corrupt) {
        m_failure = Failure::Corrupt;
        return false;
    }
    // The journal still works without it: its writers ask for the column before they use it.
    logMessage(QStringLiteral("The journal's device column could not be added"));
    return true;
}

// Gives 0 when the number could not be read or there is no row. No usable version is below 1, so 0
// cannot be mistaken for one.
int DatabaseUpdater::version()
{
    const IntRead stored = readInt(*this, kSelectVersion);
    return stored.state == RowRead::Row ? stored.value : 0;
}

// An UPDATE that meets no row also ends with SQLITE_DONE, so true says the statement ran, not that
// a row changed. checkDatabaseVersion has found a row before it gets here.
bool DatabaseUpdater::setVersion(int version)
{
    Statement statement = prepareStatement("UPDATE `service` SET versionNumber=?");
    if (!statement)
        return false;
    sqliteBindInt(statement.get(), 1, version);
    const int rc = step(statement);
    if (rc == SQLITE_DONE)
        return true;
    sqlUpdateFailed(failureMessage(m_provider, rc));
    return false;
}

// Folds an unreadable stage into 0. stageCheck asks readStage directly because it has to tell the
// two apart.
int DatabaseUpdater::versionNumberNotRelativeiCloud()
{
    return readStage(*this).value_or(0);
}

bool DatabaseUpdater::setVersionNumberNotRelativeiCloud(int stage)
{
    Statement statement =
        prepareStatement("UPDATE `service` SET versionNumberNotRelativeiCloud = ?");
    if (!statement)
        return false;
    sqliteBindInt(statement.get(), 1, stage);
    const int rc = step(statement);
    if (rc == SQLITE_DONE)
        return true;
    sqlUpdateFailed(failureMessage(m_provider, rc));
    return false;
}

// Drops the state, so null may mean an empty table as well as a failed read.
std::shared_ptr<SystemInfo> DatabaseUpdater::getSystemInfo()
{
    RowRead state = RowRead::Failed;
    return readSystemInfo(*this, state);
}

// Overwrites the whole row, the version and repair stage included. The info should come from a
// fresh read, since an older copy would set both numbers back.
bool DatabaseUpdater::updateSystemInfo(const SystemInfo& info)
{
    Statement statement = prepareStatement(
        "UPDATE `service` SET versionNumber=?, currencyUpdate=?, syncCount = ?, "
        "autoUpdateCurrency=?, versionNumberNotRelativeiCloud = ?, showLocalNotifications=?, "
        "notifiedSettings=?");
    if (!statement)
        return false;
    sqlite3_stmt* row = statement.get();
    sqliteBindInt(row, 1, info.versionNumber());
    // Whole seconds outgrow 32 bits in 2038.
    sqliteBindInt64(row, 2,
                    static_cast<qint64>(datewithstring::timeInterval(info.currencyUpdate())));
    sqliteBindInt(row, 3, info.syncCount());
    sqliteBindInt(row, 4, info.autoUpdateCurrency() ? 1 : 0);
    sqliteBindInt(row, 5, info.versionNumberNotRelativeiCloud());
    sqliteBindInt(row, 6, info.showLocalNotifications() ? 1 : 0);
    sqliteBindInt(row, 7, info.notifiedSettings());
    const int rc = step(statement);
    if (rc == SQLITE_DONE)
        return true;
    sqlUpdateFailed(failureMessage(m_provider, rc));
    return false;
}

std::optional<bool> DatabaseUpdater::existTable(const QString& table)
{
    // SQLite ignores case in table names, but a plain comparison with the stored name does not,
    // hence the NOCASE.
    const std::optional<bool> found = lookUp(
        *this, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE",
        {table});
    // Remembered apart from the answer, so a step that takes the empty result for "not there" and
    // carries on is still rolled back by runStep.
    if (!found)
        m_probeFailed = true;
    return found;
}

std::optional<bool> DatabaseUpdater::existColumn(const QString& column, const QString& table)
{
    // The table is bound first and the column second, the reverse of this method's own parameters.
    const std::optional<bool> found = lookUp(
        *this, "SELECT 1 FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE", {table, column});
    if (!found)
        m_probeFailed = true;
    return found;
}

Statement DatabaseUpdater::prepareStatement(const char* sql)
{
    // After damage nothing more is sent to the file; the repair takes it from here.
    if (m_corrupt)
        return {};
    if (m_provider == nullptr) {
        logMessage(QStringLiteral(
            "Error: failed to prepare the statement with message 'no database connection'."));
        return {};
    }
    // The counter sits last in the condition, so it moves only for statements of the chosen step
    // that contain the chosen text. With occurrence 2 and the text "CREATE", the first such
    // statement passes, the second fails, and later ones pass again because the count has gone
    // beyond 2.
    if (m_runningStep != 0) {
        const std::optional<StatementFault> fault = statementFault();
        if (fault && fault->step == m_runningStep &&
            (fault->containing.isEmpty() || QByteArray(sql).contains(fault->containing)) &&
            ++m_faultCount == fault->occurrence) {
            logMessage(QStringLiteral(
                "Error: failed to prepare the statement with message 'fault set for testing'."));
            return {};
        }
    }
    int rc = SQLITE_OK;
    Statement statement = m_provider->tryPrepareStatement(sql, rc);
    // Damage can show up while preparing, as SQLite may have to read the schema from the file for
    // it; step makes the same test for damage met while running.
    if (isDamage(rc))
        m_corrupt = true;
    return statement;
}

int DatabaseUpdater::step(Statement& statement)
{
    if (m_corrupt)
        return SQLITE_CORRUPT;
    if (m_provider == nullptr)
        return SQLITE_ERROR;
    const int rc = m_provider->sqlite3_step(statement);
    if (isDamage(rc))
        m_corrupt = true;
    return rc;
}

// For statements that give back no rows: anything but SQLITE_DONE, a returned row included, counts
// as a failure.
bool DatabaseUpdater::execute(const char* sql)
{
    Statement statement = prepareStatement(sql);
    if (!statement)
        return false;
    const int rc = step(statement);
    if (rc == SQLITE_DONE)
        return true;
    sqlUpdateFailed(failureMessage(m_provider, rc));
    return false;
}

// Builds the table of upgrade steps, keyed by the version each one starts from. Version 40 is left
// out on purpose and matches kVersionWithoutStep; any other gap up to kCurrentVersion stops the
// files that would have to cross it.
DatabaseUpdater::StepTable DatabaseUpdater::shippedSteps()
{
    using Member = bool (DatabaseUpdater::*)();
    static const std::pair<int, Member> members[] = {
        {1, &DatabaseUpdater::updateDatabaseFromVersion_1},
        {2, &DatabaseUpdater::updateDatabaseFromVersion_2},
        {3, &DatabaseUpdater::updateDatabaseFromVersion_3},
        {4, &DatabaseUpdater::updateDatabaseFromVersion_4},
        {5, &DatabaseUpdater::updateDatabaseFromVersion_5},
        {6, &DatabaseUpdater::updateDatabaseFromVersion_6},
        {7, &DatabaseUpdater::updateDatabaseFromVersion_7},
        {8, &DatabaseUpdater::updateDatabaseFromVersion_8},
        {9, &DatabaseUpdater::updateDatabaseFromVersion_9},
        {10, &DatabaseUpdater::updateDatabaseFromVersion_10},
        {11, &DatabaseUpdater::updateDatabaseFromVersion_11},
        {12, &DatabaseUpdater::updateDatabaseFromVersion_12},
        {13, &DatabaseUpdater::updateDatabaseFromVersion_13},
        {14, &DatabaseUpdater::updateDatabaseFromVersion_14},
        {15, &DatabaseUpdater::updateDatabaseFromVersion_15},
        {16, &DatabaseUpdater::updateDatabaseFromVersion_16},
        {17, &DatabaseUpdater::updateDatabaseFromVersion_17},
        {18, &DatabaseUpdater::updateDatabaseFromVersion_18},
        {19, &DatabaseUpdater::updateDatabaseFromVersion_19},
        {20, &DatabaseUpdater::updateDatabaseFromVersion_20},
        {21, &DatabaseUpdater::updateDatabaseFromVersion_21},
        {22, &DatabaseUpdater::updateDatabaseFromVersion_22},
        {23, &DatabaseUpdater::updateDatabaseFromVersion_23},
        {24, &DatabaseUpdater::updateDatabaseFromVersion_24},
        {25, &DatabaseUpdater::updateDatabaseFromVersion_25},
        {26, &DatabaseUpdater::updateDatabaseFromVersion_26},
        {27, &DatabaseUpdater::updateDatabaseFromVersion_27},
        {28, &DatabaseUpdater::updateDatabaseFromVersion_28},
        {29, &DatabaseUpdater::updateDatabaseFromVersion_29},
        {30, &DatabaseUpdater::updateDatabaseFromVersion_30},
        {31, &DatabaseUpdater::updateDatabaseFromVersion_31},
        {32, &DatabaseUpdater::updateDatabaseFromVersion_32},
        {33, &DatabaseUpdater::updateDatabaseFromVersion_33},
        {34, &DatabaseUpdater::updateDatabaseFromVersion_34},
        {35, &DatabaseUpdater::updateDatabaseFromVersion_35},
        {36, &DatabaseUpdater::updateDatabaseFromVersion_36},
        {37, &DatabaseUpdater::updateDatabaseFromVersion_37},
        {38, &DatabaseUpdater::updateDatabaseFromVersion_38},
        {39, &DatabaseUpdater::updateDatabaseFromVersion_39},
        {41, &DatabaseUpdater::updateDatabaseFromVersion_41},
        {42, &DatabaseUpdater::updateDatabaseFromVersion_42},
        {43, &DatabaseUpdater::updateDatabaseFromVersion_43},
        {44, &DatabaseUpdater::updateDatabaseFromVersion_44},
        {45, &DatabaseUpdater::updateDatabaseFromVersion_45},
        {46, &DatabaseUpdater::updateDatabaseFromVersion_46},
        {47, &DatabaseUpdater::updateDatabaseFromVersion_47},
        {48, &DatabaseUpdater::updateDatabaseFromVersion_48},
        {49, &DatabaseUpdater::updateDatabaseFromVersion_49},
        {50, &DatabaseUpdater::updateDatabaseFromVersion_50},
        {51, &DatabaseUpdater::updateDatabaseFromVersion_51},
        {52, &DatabaseUpdater::updateDatabaseFromVersion_52},
        {53, &DatabaseUpdater::updateDatabaseFromVersion_53},
    };
    StepTable table;
    // Each member is wrapped in a callable that takes the updater as an argument, so the table is
    // tied to no object and test steps can have the same form.
    for (const auto& [from, member] : members)
        table.emplace(from, [member](DatabaseUpdater& updater) { return (updater.*member)(); });
    return table;
}

// Passing nullopt brings back the shipped steps. An empty table is something else: it counts as
// set, and files with a step due then end in StepMissing, except where version 40 is the only one
// needed.
void DatabaseUpdater::setStepsForTesting(std::optional<StepTable> steps)
{
    std::lock_guard lock(testStepsMutex());
    testSteps() = std::move(steps);
}

void DatabaseUpdater::setStopAfterStepForTesting(std::optional<int> version)
{
    std::lock_guard lock(testStepsMutex());
    testStop() = version;
}

void DatabaseUpdater::setStatementFaultForTesting(std::optional<StatementFault> fault)
{
    std::lock_guard lock(testStepsMutex());
    testFault() = std::move(fault);
}

// The copy is made while the lock is held. The shipped table is built outside it, as that touches
// no shared test setting.
DatabaseUpdater::StepTable DatabaseUpdater::steps() const
{
    {
        std::lock_guard lock(testStepsMutex());
        if (testSteps())
            return *testSteps();
    }
    return shippedSteps();
}

} // namespace dorvask
