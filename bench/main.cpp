// The benchmarks of a large profile. Each path the user waits for is timed; where the same data
// can be had with plain SQL, that floor is timed in the same run and the ratio reported, so the
// figure holds on a busy machine. Times are set by hand (UseManualTime) so that copying the
// profile between iterations never counts.

#include "AllTransactionsReportBench.h"
#include "BenchProfile.h"
#include "BudgetHistogramBench.h"
#include "CashFlowPagePaintBench.h"
#include "CashFlowTableBench.h"
#include "CloudFirstSendBench.h"
#include "CloudProfileBench.h"
#include "CloudProfilePassBench.h"
#include "CloudSyncBench.h"
#include "DeviceSyncBench.h"
#include "DirectConnectImportBench.h"
#include "ExportBench.h"
#include "FutureBalancePaintBench.h"
#include "MainThreadGaps.h"
#include "OfxStatementBench.h"
#include "PdfReportBench.h"
#include "PieChartBench.h"
#include "RegisterScreenBench.h"
#include "ReportRowsBench.h"
#include "ReportTwentyYearsBench.h"
#include "SaveInputs.h"
#include "SettingsChangeBench.h"
#include "StatementFileBench.h"
#include "StatementFileListBench.h"
#include "StatementImportBench.h"
#include "StatementLookupBench.h"
#include "UsageStatisticsBench.h"
#include "foundation/Clock.h"
#include "foundation/JobProgress.h"
#include "foundation/ProcessTimeZone.h"
#include "foundation/SerialQueue.h"
#include "foundation/ShellHooks.h"
#include "foundation/UserDefaults.h"
#include "foundation/Version.h"
#include "logic/BalanceLogic.h"
#include "logic/CategoryLogic.h"
#include "logic/ClassTypeLogic.h"
#include "logic/LogicRegistry.h"
#include "logic/PayeeLogic.h"
#include "logic/TransactionEditorValues.h"
#include "logic/TransactionLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "make-profile/ProfileMaker.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Payee.h"
#include "model/Periodicity.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "platform/KeychainBackend.h"
#include "platform/KeychainItem.h"
#include "reports/DiagramReportItem.h"
#include "reports/DiagramReportItemLogic.h"
#include "reports/ReportLogicRegistry.h"
#include "schema/DatabaseProvider.h"
#include "schema/DatabaseUpdater.h"
#include "storage/Backuper.h"
#include "storage/BaseProvider.h"
#include "storage/CleanCloseRecord.h"
#include "storage/SettingsHandler.h"
#include "ui/kit/WaitView.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

namespace dorvask::bench {
namespace {

struct Settings
{
    QString documents;
    // One quick pass over a small profile: the code has to run, the times mean nothing.
    bool smoke = false;
};

Settings& settings()
{
    static Settings value;
    return value;
}

int saveCount()
{
    return settings().smoke ? 20 : 1000;
}

constexpr int kRegisterRows = 10000;

// ---- open and every account's sums --------------------------------------------------------

// Every account's totals by type and flags, one pass over the rows.
constexpr const char* kGroupedTotalsFloor =
    "SELECT `cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`, `assetsPrimaryKey`, "
    "`liabilitiesPrimaryKey`, `transactionTypePrimaryKey`, `isBalanceChange` = 1, "
    "`isCleared` = 1, TOTAL(`sum`), TOTAL(`secondSum`), TOTAL(`principal`), "
    "TOTAL(`extraPayment`), COUNT(*) FROM `transactions` NOT INDEXED WHERE "
    "`transactionClassType` IN (0, 3) AND `isDeleted` = 0 GROUP BY 1, 2, 3, 4, 5, 6, 7";

// The floor of an open after another program wrote to the file: what that open must do, the
// integrity test of the whole file (as fast as SQLite reads it, through a memory map) and every
// account's totals added up by one grouped pass over the rows.
double checkedOpenFloor(const QString& path)
{
    Stopwatch raw;
    sqlite3* db = openRaw(path);
    const QByteArray map = "PRAGMA mmap_size = " + QByteArray::number(QFileInfo(path).size());
    benchmark::DoNotOptimize(stepAll(db, map.constData()));
    benchmark::DoNotOptimize(stepAll(db, "PRAGMA integrity_check"));
    benchmark::DoNotOptimize(stepAll(db, kGroupedTotalsFloor));
    sqlite3_close(db);
    return raw.seconds();
}

// The floor of an open after a clean close: the clean-close record read and matched against the
// file, and the accounts read.
double cleanOpenFloor(const QString& path)
{
    Stopwatch raw;
    benchmark::DoNotOptimize(CleanCloseRecord::readMatching(path).has_value());
    sqlite3* db = openRaw(path);
    benchmark::DoNotOptimize(stepAll(db, "SELECT * FROM `balance`"));
    sqlite3_close(db);
    return raw.seconds();
}

// Open to every account's sums, after a clean close of the program, or after another program
// wrote to the file (which the open checks in full and adds up again).
void openAndSums(benchmark::State& state, bool changedOutside)
{
    BenchProfile profile(settings().documents);
    if (!profile.isValid()) {
        state.SkipWithError("the profile could not be copied");
        return;
    }
    // One open and clean close first, as the program leaves its files.
    auto first = profile.open();
    if (first)
        loadAccountSums(*first);
    BenchProfile::close(first);
    double path = 0;
    double floor = 0;
    for (auto _ : state) {
        if (changedOutside) {
            // SQLite leaves a row that an update would not change as it is, file and all; a
            // change made and taken back is a change of the file as any other tool makes one.
            sqlite3* db = openRaw(profile.databasePath(), true);
            benchmark::DoNotOptimize(
                stepAll(db, "UPDATE `service` SET `notifiedSettings` = `notifiedSettings` + 1"));
            benchmark::DoNotOptimize(
                stepAll(db, "UPDATE `service` SET `notifiedSettings` = `notifiedSettings` - 1"));
            sqlite3_close(db);
        }
        Stopwatch watch;
        auto provider = profile.open();
        if (!provider) {
            state.SkipWithError("the profile did not open");
            return;
        }
        loadAccountSums(*provider);
        const double took = watch.seconds();
        path += took;
        state.SetIterationTime(took);
        BenchProfile::close(provider);

        floor += changedOutside ? checkedOpenFloor(profile.databasePath())
                                : cleanOpenFloor(profile.databasePath());
    }
    reportFloor(state, path, floor);
    // What stays resident once the profile is open and its sums are in.
    auto last = profile.open();
    if (last)
        loadAccountSums(*last);
    malloc_trim(0);
    state.counters["rss_open_MiB"] = residentMiB();
    BenchProfile::close(last);
}

// ---- the checking window of an open after an outside change ---------------------------------

// The shell's wait window on a window of its own, with the moment it was first painted after
// being shown.
class PaintedWaitShell : public RecordingShellHooks
{
public:
    PaintedWaitShell()
    {
        m_window.resize(1024, 768);
        m_view = new WaitView(QRectF(0, 0, 1024, 768), &m_window);
        m_view->installEventFilter(&m_paints);
        m_window.show();
        QCoreApplication::processEvents();
    }
    void showWaitWindowWithType(int type) override
    {
        RecordingShellHooks::showWaitWindowWithType(type);
        m_view->setType(type);
        m_view->setFrame(QRectF(0, 0, 1024, 768), true);
        m_view->show();
        m_view->raise();
    }
    void hideWaitWindow() override
    {
        RecordingShellHooks::hideWaitWindow();
        m_view->hide();
    }
    void setSubText(const QString& text) override { m_view->setSubText(text); }
    void setWaitProgress(qint64 done, qint64 total) override { m_view->setProgress(done, total); }
    // Seconds from `start` to the first paint since arm(); negative when none came.
    void arm(const Stopwatch* start)
    {
        m_paints.start = start;
        m_paints.first = -1;
    }
    [[nodiscard]] double firstPaint() const { return m_paints.first; }

private:
    struct Paints : QObject
    {
        const Stopwatch* start = nullptr;
        double first = -1;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && start != nullptr && first < 0)
                first = start->seconds();
            return QObject::eventFilter(watched, event);
        }
    };
    QWidget m_window;
    WaitView* m_view = nullptr;
    Paints m_paints;
};

// An open after another program wrote to the file: how long until the checking window is first
// painted (`Time`), and the whole open with its sums (`open_ms`).
void openChangedFirstPaint(benchmark::State& state)
{
    BenchProfile profile(settings().documents);
    if (!profile.isValid()) {
        state.SkipWithError("the profile could not be copied");
        return;
    }
    auto first = profile.open();
    if (first)
        loadAccountSums(*first);
    BenchProfile::close(first);
    const std::shared_ptr<ShellHooks> before = ShellHooks::current();
    auto shell = std::make_shared<PaintedWaitShell>();
    ShellHooks::setCurrent(shell);
    double open = 0;
    double worst = 0;
    for (auto _ : state) {
        sqlite3* db = openRaw(profile.databasePath(), true);
        stepAll(db, "UPDATE `service` SET `notifiedSettings` = `notifiedSettings` + 1");
        stepAll(db, "UPDATE `service` SET `notifiedSettings` = `notifiedSettings` - 1");
        sqlite3_close(db);
        Stopwatch watch;
        shell->arm(&watch);
        auto provider = profile.open();
        if (!provider) {
            state.SkipWithError("the profile did not open");
            break;
        }
        loadAccountSums(*provider);
        open += watch.seconds();
        const double painted = shell->firstPaint();
        if (painted < 0) {
            state.SkipWithError("the checking window was never painted");
            BenchProfile::close(provider);
            break;
        }
        worst = std::max(worst, painted);
        state.SetIterationTime(painted);
        BenchProfile::close(provider);
    }
    shell->arm(nullptr);
    ShellHooks::setCurrent(before);
    state.counters["open_ms"] =
        1000 * open / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["worst_paint_ms"] = 1000 * worst;
}

// ---- the reconciliation repair of a first start -----------------------------------------------

constexpr const char* kOpenRowsOfUnreconciled =
    "FROM `transactions` WHERE `isCleared` = 0 AND `isDeleted` = 0 AND (`cashFlowPrimaryKey` IN "
    "(SELECT `primaryKey` FROM `balance` WHERE `useReconcile` = 0) OR `secondCashFlowPrimaryKey` "
    "IN (SELECT `primaryKey` FROM `balance` WHERE `useReconcile` = 0))";

// The first start of a profile marks every open row of the accounts without reconciliation
// cleared. Timed on a freshly opened profile with its sums in, as the start-up's refresh finds
// it, with how far the resident set grew and where it stands once the repair is over. The floor
// is the same rows and journal records written by plain SQL in one transaction.
void reconciliationRepair(benchmark::State& state)
{
    BenchProfile profile(settings().documents);
    if (!profile.isValid()) {
        state.SkipWithError("the profile could not be copied");
        return;
    }
    const QByteArray countSql = QByteArray("SELECT COUNT(*) ") + kOpenRowsOfUnreconciled;
    double path = 0;
    double floor = 0;
    double growth = 0;
    double after = 0;
    double rows = 0;
    double sqlitePeak = 0;
    double fileGrowth = 0;
    for (auto _ : state) {
        if (!profile.restore()) {
            state.SkipWithError("the profile could not be put back");
            return;
        }
        {
            sqlite3* db = openRaw(profile.databasePath());
            sqlite3_stmt* count = nullptr;
            sqlite3_prepare_v2(db, countSql.constData(), -1, &count, nullptr);
            if (sqlite3_step(count) == SQLITE_ROW)
                rows = double(sqlite3_column_int64(count, 0));
            sqlite3_finalize(count);
            sqlite3_close(db);
        }
        auto provider = profile.open();
        auto* balances = provider ? provider->logicFor<BalanceLogic, Balance>() : nullptr;
        if (balances == nullptr) {
            state.SkipWithError("the profile did not open");
            return;
        }
        loadAccountSums(*provider);
        settle(*provider);
        // The copy's record may call for the weekly check in the background: its copy of the
        // file and its cache are not the repair's.
        provider->waitForScheduledCheck();
        malloc_trim(0);
        const double before = residentMiB();
        const double fileBefore = fileResidentMiB();
        const auto sqliteBefore = double(sqlite3_memory_used());
        (void)sqlite3_memory_highwater(1);
        Stopwatch watch;
        const bool repaired = balances->offReconcilationForAllBalanceNotUseReconcilation();
        const double took = watch.seconds();
        growth = std::max(growth, residentMiB() - before);
        // Where the growth sits: SQLite's own allocations (its page cache above all) and
        // pages of mapped files.
        sqlitePeak =
            std::max(sqlitePeak, (double(sqlite3_memory_highwater(0)) - sqliteBefore) / 1048576.0);
        fileGrowth = std::max(fileGrowth, fileResidentMiB() - fileBefore);
        settle(*provider);
        malloc_trim(0);
        after = residentMiB() - before;
        BenchProfile::close(provider);
        if (!repaired) {
            state.SkipWithError("the repair failed");
            return;
        }
        path += took;
        state.SetIterationTime(took);

        if (!profile.restore()) {
            state.SkipWithError("the profile could not be put back");
            return;
        }
        sqlite3* db = openRaw(profile.databasePath(), true);
        Stopwatch raw;
        stepAll(db, "BEGIN IMMEDIATE");
        stepAll(db, "CREATE TEMP TABLE `floorKeys` (`primaryKey` TEXT PRIMARY KEY)");
        stepAll(db, (QByteArray("INSERT INTO `floorKeys` SELECT `primaryKey` ") +
                     kOpenRowsOfUnreconciled)
                        .constData());
        stepAll(db, "UPDATE `transactions` SET `isCleared` = 1 WHERE `primaryKey` IN (SELECT "
                    "`primaryKey` FROM `floorKeys`)");
        stepAll(db, "INSERT INTO `sync` (`tableName`, `systemDate`, `action`, `syncCount`, "
                    "`itemId`) SELECT 'transactions', 1, 2, 0, `primaryKey` FROM `floorKeys` "
                    "WHERE 1 ON CONFLICT (`itemId`) DO UPDATE SET `systemDate` = "
                    "`systemDate` + 1, `action` = 2");
        stepAll(db, "COMMIT");
        floor += raw.seconds();
        sqlite3_close(db);
    }
    state.counters["rows"] = rows;
    state.counters["rss_growth_MiB"] = growth;
    state.counters["rss_after_MiB"] = after;
    state.counters["sqlite_peak_MiB"] = sqlitePeak;
    state.counters["rss_file_growth_MiB"] = fileGrowth;
    reportFloor(state, path, floor);
}

// ---- bill minder ------------------------------------------------------------------------------

void billMinderMonth(benchmark::State& state)
{
    BenchProfile profile(settings().documents);
    auto provider = profile.isValid() ? profile.open() : nullptr;
    auto* logic = provider ? provider->logicFor<TransactionLogic, Transaction>() : nullptr;
    if (logic == nullptr) {
        state.SkipWithError("the profile did not open");
        return;
    }
    // The account sums the program shows at once after opening run in the background; timed
    // before they are done, the path would share the database with them.
    loadAccountSums(*provider);
    settle(*provider);
    // A month later the first month of the templates is overdue as well as planned.
    const QDateTime begin(QDate(2025, 6, 1), QTime(0, 0));
    const QDateTime end(QDate(2025, 6, 30), QTime(0, 0));
    ScopedFixedClock later(ProfileMaker::moment().addDays(35));
    qint64 rows = 0;
    for (auto _ : state) {
        (void)logic->setBillsPeriod(QDateTime(), QDateTime());
        Stopwatch watch;
        (void)logic->setBillsPeriod(begin, end);
        rows = logic->arrayRegisteredTransactionOfPeriod().size() +
               logic->arrayPlannedTransactionOfPeriod().size() + logic->arrayAllOverdue().size();
        state.SetIterationTime(watch.seconds());
    }
    state.counters["rows"] = static_cast<double>(rows);
    BenchProfile::close(provider);
}

// ---- saving through the logic -------------------------------------------------------------

// The floor: the rows one save writes (transaction, repetition rule, journal record), as plain
// INSERTs: all in one transaction, or one transaction per row. Each editor save is one user
// action and so one durable commit; the second floor is what the disk's syncs cost on their
// own, whatever the program does around them.
double rawInserts(const QString& path, const SaveInputs& in, int count, int round, bool commitEach)
{
    sqlite3* db = openRaw(path, true);
    if (db == nullptr)
        return 0;
    Stopwatch watch;
    if (!commitEach)
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* row = nullptr;
    sqlite3_stmt* rule = nullptr;
    sqlite3_stmt* journal = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO `transactions` (`primaryKey`, `sum`, `description`, `date`, "
                       "`transactionTypePrimaryKey`, `cashFlowPrimaryKey`, `categoryPrimaryKey`, "
                       "`classTypePrimaryKey`, `payeePrimaryKey`, `periodicityPrimaryKey`, "
                       "`transactionClassType`, `isCleared`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                       "?, 0, 1)",
                       -1, &row, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO `periodicity` (`primaryKey`, `periodicityType`, `isCustom`, "
                       "`count`, `endDate`) VALUES (?, 0, 0, 1, 0)",
                       -1, &rule, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO `sync` (`itemId`, `tableName`, `action`, `systemDate`, "
                       "`syncCount`) VALUES (?, 'transactions', 1, ?, 0)",
                       -1, &journal, nullptr);
    const auto text = [](sqlite3_stmt* s, int i, const QString& value) {
        const QByteArray bytes = value.toUtf8();
        sqlite3_bind_text(s, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    };
    for (int n = 0; n < count; ++n) {
        const TransactionEditorValues v = saveValues(in, n);
        const QString key = QStringLiteral("RAW-%1-%2").arg(round).arg(n);
        const QString ruleKey = key + QStringLiteral("-R");
        if (commitEach)
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        text(row, 1, key);
        sqlite3_bind_double(row, 2, v.sum);
        text(row, 3, v.description);
        sqlite3_bind_double(row, 4, double(v.date.toSecsSinceEpoch()));
        text(row, 5, in.expense->primaryKey());
        text(row, 6, in.account->primaryKey());
        text(row, 7, in.category->primaryKey());
        text(row, 8, in.classType->primaryKey());
        text(row, 9, in.payee->primaryKey());
        text(row, 10, ruleKey);
        sqlite3_step(row);
        sqlite3_reset(row);
        text(rule, 1, ruleKey);
        sqlite3_step(rule);
        sqlite3_reset(rule);
        text(journal, 1, key);
        sqlite3_bind_double(journal, 2, double(v.date.toSecsSinceEpoch()));
        sqlite3_step(journal);
        sqlite3_reset(journal);
        if (commitEach)
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(row);
    sqlite3_finalize(rule);
    sqlite3_finalize(journal);
    if (!commitEach)
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double took = watch.seconds();
    sqlite3_close(db);
    return took;
}

void saveThroughLogic(benchmark::State& state)
{
    BenchProfile profile(settings().documents);
    auto provider = profile.isValid() ? profile.open() : nullptr;
    auto* logic = provider ? provider->logicFor<TransactionLogic, Transaction>() : nullptr;
    if (!logic) {
        state.SkipWithError("the profile did not open");
        return;
    }
    const std::optional<SaveInputs> inputs = saveInputsOf(*provider);
    if (!inputs) {
        state.SkipWithError("the profile lacks what a save needs");
        return;
    }
    const SaveInputs& in = *inputs;
    settle(*provider);
    const int count = saveCount();
    double path = 0;
    double floor = 0;
    double commitFloor = 0;
    int round = 0;
    QObject context;
    for (auto _ : state) {
        int stored = 0;
        int failed = 0;
        Stopwatch watch;
        for (int n = 0; n < count; ++n) {
            if (!logic->saveTransaction(
                    std::make_shared<Transaction>(), saveValues(in, n), nullptr, &context,
                    [&](const TransactionLogic::TransactionPtr& t) { (t ? stored : failed) += 1; }))
                ++failed;
        }
        // The editor's saves run on the loading queue; done is when every completion arrived.
        while (stored + failed < count) {
            provider->q_loadData().waitUntilIdle();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        const double took = watch.seconds();
        path += took;
        state.SetIterationTime(took);
        if (failed > 0) {
            state.SkipWithError("a save failed");
            break;
        }
        settle(*provider);
        floor += rawInserts(profile.databasePath(), in, count, round++, false);
        commitFloor += rawInserts(profile.databasePath(), in, count, round++, true);
    }
    state.counters["saves_per_s"] =
        benchmark::Counter(double(count) * double(state.iterations()) / (path > 0 ? path : 1));
    state.counters["commit_floor_ms"] =
        benchmark::Counter(commitFloor * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["commit_ratio"] = commitFloor > 0 ? path / commitFloor : 0;
    reportFloor(state, path, floor);
    BenchProfile::close(provider);
}

// ---- automatic registration -----------------------------------------------------------------

// The calling thread's processor time: on a machine shared with builds the wall time also waits
// for a core, this does not.
double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void automaticRegistration(benchmark::State& state)
{
    BenchProfile profile(settings().documents);
    if (!profile.isValid()) {
        state.SkipWithError("the profile could not be copied");
        return;
    }
    const int years = settings().smoke ? 1 : 5;
    qint64 registered = 0;
    double cpu = 0;
    for (auto _ : state) {
        if (!profile.restore()) {
            state.SkipWithError("the profile could not be put back");
            return;
        }
        auto provider = profile.open();
        auto* logic = provider ? provider->logicFor<TransactionLogic, Transaction>() : nullptr;
        if (logic == nullptr) {
            state.SkipWithError("the profile did not open");
            return;
        }
        // The first computation of the accounts' sums is measured by the open; running beside
        // the registration it would hold the connection for most of the registration's time.
        loadAccountSums(*provider);
        settle(*provider);
        sqlite3* db = openRaw(profile.databasePath());
        const qint64 before = stepAll(db, "SELECT 1 FROM `transactions`");
        {
            ScopedFixedClock later(ProfileMaker::moment().addYears(years));
            const double cpuBefore = threadCpuSeconds();
            Stopwatch watch;
            logic->registerAutomaticTransactions();
            state.SetIterationTime(watch.seconds());
            cpu += threadCpuSeconds() - cpuBefore;
        }
        registered = stepAll(db, "SELECT 1 FROM `transactions`") - before;
        sqlite3_close(db);
        BenchProfile::close(provider);
    }
    state.counters["registered"] = static_cast<double>(registered);
    // What the run itself costs the thread, apart from waiting for a core or the disk.
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000.0, benchmark::Counter::kAvgIterations);
}

// ---- an account register ----------------------------------------------------------------

struct RegisterChoice
{
    QString accountKey;
    // The oldest date that still keeps the register at kRegisterRows rows.
    qint64 from = 0;
};

RegisterChoice busiestAccount(const QString& path)
{
    RegisterChoice choice;
    sqlite3* db = openRaw(path);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT `account` FROM (SELECT `cashFlowPrimaryKey` AS `account` FROM "
                       "`transactions` WHERE `transactionClassType` IN (0, 3) UNION ALL SELECT "
                       "`secondCashFlowPrimaryKey` FROM `transactions` WHERE "
                       "`transactionClassType` IN (0, 3)) WHERE `account` <> '' GROUP BY "
                       "`account` ORDER BY COUNT(*) DESC LIMIT 1",
                       -1, &s, nullptr);
    if (sqlite3_step(s) == SQLITE_ROW)
        choice.accountKey =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    sqlite3_prepare_v2(db,
                       "SELECT CAST(`date` AS INTEGER) FROM `transactions` WHERE "
                       "`transactionClassType` IN (0, 3) AND `isDeleted` = 0 AND "
                       "(`cashFlowPrimaryKey` = ?1 OR `secondCashFlowPrimaryKey` = ?1) ORDER BY "
                       "`date` DESC LIMIT 1 OFFSET ?2",
                       -1, &s, nullptr);
    const QByteArray key = choice.accountKey.toUtf8();
    sqlite3_bind_text(s, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(s, 2, kRegisterRows - 1);
    if (sqlite3_step(s) == SQLITE_ROW)
        choice.from = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return choice;
}

// The floor: the same rows, newest first, with the running balance by a window sum.
double registerFloor(const QString& path, const RegisterChoice& choice)
{
    sqlite3* db = openRaw(path);
    Stopwatch watch;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(
        db,
        "SELECT *, SUM(CASE WHEN `cashFlowPrimaryKey` = ?1 THEN -`sum` ELSE `secondSum` END) "
        "OVER (ORDER BY `date`, `rowid` ROWS UNBOUNDED PRECEDING) FROM `transactions` WHERE "
        "`transactionClassType` IN (0, 3) AND `isDeleted` = 0 AND (`cashFlowPrimaryKey` = ?1 OR "
        "`secondCashFlowPrimaryKey` = ?1 OR `assetsPrimaryKey` = ?1 OR `liabilitiesPrimaryKey` = "
        "?1) AND `date` >= ?2 ORDER BY `date` DESC, `rowid` DESC",
        -1, &s, nullptr);
    const QByteArray key = choice.accountKey.toUtf8();
    sqlite3_bind_text(s, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 2, choice.from);
    qint64 rows = 0;
    while (sqlite3_step(s) == SQLITE_ROW)
        ++rows;
    benchmark::DoNotOptimize(rows);
    sqlite3_finalize(s);
    const double took = watch.seconds();
    sqlite3_close(db);
    return took;
}

void accountRegister(benchmark::State& state)
{
    BenchProfile profile(settings().documents);
    const RegisterChoice choice = busiestAccount(profile.databasePath());
    auto provider = profile.isValid() ? profile.open() : nullptr;
    auto* logic = provider ? provider->logicFor<TransactionLogic, Transaction>() : nullptr;
    auto* balances = provider ? provider->logicFor<BalanceLogic, Balance>() : nullptr;
    std::shared_ptr<Balance> account;
    if (balances != nullptr) {
        for (const auto& candidate :
             balances->arrayAllCashAssets() + balances->arrayAllCashLiabilities()) {
            if (candidate->primaryKey() == choice.accountKey)
                account = candidate;
        }
    }
    if (!logic || !account) {
        state.SkipWithError("the profile did not open");
        return;
    }
    loadAccountSums(*provider);
    settle(*provider);
    const QDateTime from = QDateTime::fromSecsSinceEpoch(choice.from);
    double path = 0;
    double floor = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        Stopwatch watch;
        const auto list = logic->getTransactionArrayByBalance(account, from, QDateTime());
        balances->setBalanceForTransactionsInArray(list, account);
        const double took = watch.seconds();
        rows = list.size();
        path += took;
        state.SetIterationTime(took);
        floor += registerFloor(profile.databasePath(), choice);
    }
    state.counters["rows"] = static_cast<double>(rows);
    reportFloor(state, path, floor);
    BenchProfile::close(provider);
}

// ---- the first page of an account register ------------------------------------------------

// The busiest account's register over every year, as the register screen first shows it on a
// freshly opened profile: its first 100 rows with their running balances, from the kept totals
// and the newest rows alone. `order_ms` is the way before, the whole order read and the rows
// below the page added up, on another fresh open. The floor is the same 100 rows read by plain
// SQL through the account's index.
void accountRegisterFirstPage(benchmark::State& state)
{
    constexpr qsizetype kPageRows = 100;
    BenchProfile profile(settings().documents);
    const RegisterChoice choice = busiestAccount(profile.databasePath());
    {
        auto first = profile.isValid() ? profile.open() : nullptr;
        if (!first) {
            state.SkipWithError("the profile did not open");
            return;
        }
        loadAccountSums(*first);
        BenchProfile::close(first);
    }
    // A freshly opened profile with its sums in, and the account shown.
    const auto fresh = [&](std::shared_ptr<DatabaseProvider>& provider,
                           std::shared_ptr<Balance>& account) {
        provider = profile.open();
        auto* balances = provider ? provider->logicFor<BalanceLogic, Balance>() : nullptr;
        if (balances == nullptr)
            return false;
        loadAccountSums(*provider);
        settle(*provider);
        for (const auto& candidate :
             balances->arrayAllCashAssets() + balances->arrayAllCashLiabilities()) {
            if (candidate->primaryKey() == choice.accountKey)
                account = candidate;
        }
        return account != nullptr;
    };
    double path = 0;
    double floor = 0;
    double order = 0;
    for (auto _ : state) {
        std::shared_ptr<DatabaseProvider> provider;
        std::shared_ptr<Balance> account;
        if (!fresh(provider, account)) {
            state.SkipWithError("the profile did not open");
            return;
        }
        auto* logic = provider->logicFor<TransactionLogic, Transaction>();
        Stopwatch watch;
        const auto head = logic->accountRegisterHead(account, QDateTime(), QDateTime(), kPageRows);
        const double took = watch.seconds();
        BenchProfile::close(provider);
        if (!head || head->runningBalances.size() != head->rows.size()) {
            state.SkipWithError("the first page was not read");
            return;
        }
        path += took;
        state.SetIterationTime(took);

        if (!fresh(provider, account)) {
            state.SkipWithError("the profile did not open");
            return;
        }
        logic = provider->logicFor<TransactionLogic, Transaction>();
        Stopwatch whole;
        if (const auto read = logic->accountRegisterOrder(account, QDateTime(), QDateTime())) {
            const auto rows = logic->registerRowsAt(read->places.mid(0, kPageRows));
            if (!rows.isEmpty())
                benchmark::DoNotOptimize(
                    logic->accountRegisterBalanceBelow(account, *read, rows.size() - 1));
        }
        order += whole.seconds();
        BenchProfile::close(provider);

        sqlite3* db = openRaw(profile.databasePath());
        Stopwatch raw;
        sqlite3_stmt* rows = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT * FROM `transactions` WHERE `cashFlowPrimaryKey` = ? AND "
                           "`transactionClassType` IN (0, 3) AND `isDeleted` = 0 ORDER BY "
                           "`date` DESC LIMIT 100",
                           -1, &rows, nullptr);
        const QByteArray key = choice.accountKey.toUtf8();
        sqlite3_bind_text(rows, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(rows) == SQLITE_ROW) {
        }
        sqlite3_finalize(rows);
        floor += raw.seconds();
        sqlite3_close(db);
    }
    state.counters["order_ms"] =
        1000 * order / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    reportFloor(state, path, floor);
}

// ---- memo search --------------------------------------------------------------------------

void memoSearch(benchmark::State& state)
{
    BenchProfile profile(settings().documents);
    auto provider = profile.isValid() ? profile.open() : nullptr;
    auto* logic = provider ? provider->logicFor<TransactionLogic, Transaction>() : nullptr;
    if (logic == nullptr) {
        state.SkipWithError("the profile did not open");
        return;
    }
    loadAccountSums(*provider);
    settle(*provider);
    const QString word = ProfileMaker::memoSearchWord();
    const QByteArray pattern = '%' + word.toUtf8() + '%';
    double path = 0;
    double floor = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        Stopwatch watch;
        const auto found = logic->searchTransactionsInBackground(word, [] { return false; });
        const double took = watch.seconds();
        rows = found ? found->size() : -1;
        path += took;
        state.SetIterationTime(took);

        sqlite3* db = openRaw(profile.databasePath());
        Stopwatch raw;
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT * FROM `transactions` WHERE `transactionClassType` IN (0, 3) "
                           "AND `isDeleted` = 0 AND `description` LIKE ? ESCAPE '\\' ORDER BY "
                           "`date` DESC",
                           -1, &s, nullptr);
        sqlite3_bind_text(s, 1, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(s) == SQLITE_ROW) {
        }
        sqlite3_finalize(s);
        floor += raw.seconds();
        sqlite3_close(db);
    }
    state.counters["rows"] = static_cast<double>(rows);
    reportFloor(state, path, floor);
    BenchProfile::close(provider);
}

// ---- memory ---------------------------------------------------------------------------------

// Runs first, in a process that has done nothing yet, so the peak is this path's own.
void residentMemory(benchmark::State& state)
{
    BenchProfile profile(settings().documents);
    double afterOpen = 0;
    double afterInTurn = 0;
    double mappedInTurn = 0;
    double afterRegisters = 0;
    for (auto _ : state) {
        // Heap an earlier repetition freed stays with the process until it is handed back;
        // without this, every repetition after the first would count it as its own.
        malloc_trim(0);
        Stopwatch watch;
        auto provider = profile.isValid() ? profile.open() : nullptr;
        auto* logic = provider ? provider->logicFor<TransactionLogic, Transaction>() : nullptr;
        auto* balances = provider ? provider->logicFor<BalanceLogic, Balance>() : nullptr;
        if (!logic || !balances) {
            state.SkipWithError("the profile did not open");
            return;
        }
        loadAccountSums(*provider);
        settle(*provider);
        afterOpen = residentMiB();
        const auto accounts = balances->arrayAllCashAssets() + balances->arrayAllCashLiabilities() +
                              balances->arrayAllAssets() + balances->arrayAllLiabilities();
        // Every register shown in turn, as the user goes from account to account: a register
        // lets its rows go when the next one is shown.
        for (const auto& account : accounts) {
            const auto shown =
                logic->getTransactionArrayByBalance(account, QDateTime(), QDateTime());
            balances->setBalanceForTransactionsInArray(shown, account);
        }
        afterInTurn = residentMiB();
        mappedInTurn = provider->identityMapLiveCount();
        // Every register held at once, as tabs of account screens would.
        std::vector<TransactionLogic::TransactionList> registers;
        for (const auto& account : accounts) {
            registers.push_back(
                logic->getTransactionArrayByBalance(account, QDateTime(), QDateTime()));
            balances->setBalanceForTransactionsInArray(registers.back(), account);
        }
        afterRegisters = residentMiB();
        state.SetIterationTime(watch.seconds());
        registers.clear();
        BenchProfile::close(provider);
    }
    state.counters["rss_open_MiB"] = afterOpen;
    state.counters["rss_registers_in_turn_MiB"] = afterInTurn;
    state.counters["mapped_in_turn"] = mappedInTurn;
    state.counters["rss_registers_MiB"] = afterRegisters;
    state.counters["peak_MiB"] = peakResidentMiB();
}

// ---- upgrade of a profile of the first schema version --------------------------------------

// A provider of one database file and nothing else, as the upgrade sees it.
class UpgradeProvider : public BaseProvider
{
public:
    explicit UpgradeProvider(QString path)
        : m_path(std::move(path))
    {}
    QString databasePath() const override { return m_path; }

private:
    QString m_path;
};

bool execRaw(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The first-version script filled with 25 accounts, 200 items and the transactions over twenty
// years; false when it could not be written.
bool writeVersion1Profile(const QString& path, int transactions)
{
    QFile script(QStringLiteral(DORVASK_VERSION1_FIXTURE));
    if (!script.open(QIODevice::ReadOnly))
        return false;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    bool written = execRaw(db, script.readAll().constData()) && execRaw(db, "BEGIN");
    written = written && execRaw(db, "INSERT INTO incomeType VALUES ('TI', 'Salary', ''); "
                                     "INSERT INTO outcomeType VALUES ('TE', 'Food', ''); "
                                     "INSERT INTO cashFlowType VALUES ('TC', 'Cash', '')");
    sqlite3_stmt* insert = nullptr;
    const auto prepared = [&](const char* sql) {
        sqlite3_finalize(insert);
        insert = nullptr;
        return sqlite3_prepare_v2(db, sql, -1, &insert, nullptr) == SQLITE_OK;
    };
    const auto key = [](char kind, int n) { return QStringLiteral("%1-%2").arg(kind).arg(n); };
    const auto bindText = [&](int index, const QString& text) {
        const QByteArray bytes = text.toUtf8();
        sqlite3_bind_text(insert, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    };
    const auto done = [&] {
        const bool ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
        return ok;
    };
    written = written && prepared("INSERT INTO cashFlow (primaryKey, sum, date, "
                                  "cashFlowTypePrimaryKey) VALUES (?, 0, ?, 'TC')");
    for (int i = 0; written && i < 25; ++i) {
        bindText(1, key('A', i));
        bindText(2,
                 QStringLiteral("2005-01-%1 00:00:00 +0000").arg(i + 1, 2, 10, QLatin1Char('0')));
        written = done();
    }
    for (const char* table : {"income", "outcome"}) {
        const QByteArray sql = QByteArray("INSERT INTO ") + table + " VALUES (?, 100, ?, '', ?)";
        written = written && prepared(sql.constData());
        for (int i = 0; written && i < 100; ++i) {
            bindText(1, key(table[0], i));
            bindText(2, key(table[0], i));
            bindText(3, QString::fromLatin1(table[0] == 'i' ? "TI" : "TE"));
            written = done();
        }
    }
    written = written && prepared("INSERT INTO `transaction` (primaryKey, sum, date, "
                                  "transactionTypePrimaryKey, cashFlowPrimaryKey, "
                                  "incomePrimaryKey, outcomePrimaryKey, registered) VALUES "
                                  "(?, ?, ?, ?, ?, ?, ?, 1)");
    const QDateTime first(QDate(2005, 1, 1), QTime(12, 0), Qt::UTC);
    const qint64 span = 20LL * 365 * 86400;
    for (int i = 0; written && i < transactions; ++i) {
        const bool income = i % 5 == 0;
        bindText(1, key('T', i));
        sqlite3_bind_double(insert, 2, 10.0 + i % 97);
        bindText(3, first.addSecs(span * i / transactions)
                        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000")));
        bindText(4, QString::fromLatin1(income ? "24715B86-D04C-48E5-9D64-97C7281ECDF4"
                                               : "CEAFD00D-D319-4311-B405-A58CC28848D6"));
        bindText(5, key('A', i % 25));
        if (income) {
            bindText(6, key('i', i % 100));
            sqlite3_bind_null(insert, 7);
        } else {
            sqlite3_bind_null(insert, 6);
            bindText(7, key('o', i % 100));
        }
        written = done();
    }
    sqlite3_finalize(insert);
    written = written && execRaw(db, "COMMIT");
    sqlite3_close(db);
    return written;
}

// The floor: the transactions copied with one INSERT ... SELECT into a copy of the template.
double copyFloor(const QString& folder, const QString& version1)
{
    const QString target = folder + QStringLiteral("/floor.sql");
    QFile::remove(target);
    if (!QFile::copy(QStringLiteral(":/templates/database.sql"), target))
        return 0;
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    sqlite3* db = openRaw(target, true);
    if (db == nullptr)
        return 0;
    sqlite3_stmt* attach = nullptr;
    sqlite3_prepare_v2(db, "ATTACH DATABASE ? AS old", -1, &attach, nullptr);
    const QByteArray oldPath = version1.toUtf8();
    sqlite3_bind_text(attach, 1, oldPath.constData(), int(oldPath.size()), SQLITE_TRANSIENT);
    sqlite3_step(attach);
    sqlite3_finalize(attach);
    Stopwatch watch;
    execRaw(db, "INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, "
                "`transactionTypePrimaryKey`, `cashFlowPrimaryKey`, `categoryPrimaryKey`) "
                "SELECT `primaryKey`, `sum`, `date`, `transactionTypePrimaryKey`, "
                "`cashFlowPrimaryKey`, coalesce(`incomePrimaryKey`, `outcomePrimaryKey`) FROM "
                "old.`transaction`");
    const double took = watch.seconds();
    sqlite3_close(db);
    return took;
}

// ---- reports ----------------------------------------------------------------------------------

// Whole seconds since 1970 of a local midnight, as the tables store dates.
qint64 storedSeconds(const QDate& day)
{
    return QDateTime(day, QTime(0, 0)).toSecsSinceEpoch();
}

// Runs each floor statement once and answers the seconds they took together.
double timeFloor(const QString& path, const QList<QByteArray>& statements)
{
    sqlite3* db = openRaw(path);
    if (db == nullptr)
        return 0;
    Stopwatch watch;
    for (const QByteArray& sql : statements)
        benchmark::DoNotOptimize(stepAll(db, sql.constData()));
    const double took = watch.seconds();
    sqlite3_close(db);
    return took;
}

void upgradeFromVersion1(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("database.sql"));
    const int transactions = settings().smoke ? 2000 : 100000;
    double upgrade = 0;
    double floor = 0;
    for (auto _ : state) {
        QFile::remove(path);
        if (!writeVersion1Profile(path, transactions)) {
            state.SkipWithError("the first-version profile could not be written");
            break;
        }
        // The floor reads the file as it is before the upgrade.
        const double floorTook = copyFloor(folder.path(), path);
        Stopwatch watch;
        UpgradeProvider provider(path);
        bool upgraded = provider.initializeDatabase();
        if (upgraded) {
            DatabaseUpdater updater(&provider);
            upgraded = updater.checkDatabaseVersion() != nullptr &&
                       updater.version() == DatabaseUpdater::kLatestVersion;
        }
        provider.closeDatabase();
        const double took = watch.seconds();
        if (!upgraded) {
            state.SkipWithError("the profile was not brought to the latest version");
            break;
        }
        upgrade += took;
        state.SetIterationTime(took);
        floor += floorTook;
    }
    reportFloor(state, upgrade, floor);
}

// Opens the profile afresh (untimed) and its sums settle, then times compute() twice: the first
// run after the open and a second, warm one. The floor runs through the C API in the same
// iteration. Counters: first_ms, warm_ms, floor_ms and the warm run's ratio to the floor.
template <class Prepare, class Compute>
void reportBenchmark(benchmark::State& state, const QList<QByteArray>& floorStatements,
                     Prepare prepare, Compute compute)
{
    BenchProfile profile(settings().documents);
    if (!profile.isValid()) {
        state.SkipWithError("the profile could not be copied");
        return;
    }
    double first = 0;
    double warm = 0;
    double floor = 0;
    for (auto _ : state) {
        auto provider = profile.open();
        auto* report =
            provider ? provider->logicFor<DiagramReportItemLogic, DiagramReportItem>() : nullptr;
        if (report == nullptr || !provider->settingsHandler()) {
            state.SkipWithError("the profile did not open");
            return;
        }
        loadAccountSums(*provider);
        settle(*provider);
        prepare(*provider->settingsHandler());
        Stopwatch cold;
        compute(*report);
        const double took = cold.seconds();
        first += took;
        Stopwatch again;
        compute(*report);
        warm += again.seconds();
        state.SetIterationTime(took);
        BenchProfile::close(provider);
        floor += timeFloor(profile.databasePath(), floorStatements);
    }
    const auto perIteration = [&state](double seconds) {
        return benchmark::Counter(seconds * 1000.0, benchmark::Counter::kAvgIterations);
    };
    state.counters["first_ms"] = perIteration(first);
    state.counters["warm_ms"] = perIteration(warm);
    state.counters["floor_ms"] = perIteration(floor);
    state.counters["ratio"] = floor > 0 ? warm / floor : 0;
}

// The plan-versus-fact report of a window: a year (2024), or the whole twenty years of the
// profile up to its today.
void reportPlanActual(benchmark::State& state, bool twentyYears)
{
    const QDate today = ProfileMaker::moment().date();
    const QDate begin = twentyYears ? QDate(today.year() - 20, 1, 1) : QDate(2024, 1, 1);
    const QDate end = twentyYears ? today : QDate(2024, 12, 31);
    const QByteArray from = QByteArray::number(storedSeconds(begin));
    const QByteArray to = QByteArray::number(storedSeconds(end.addDays(1)));
    // The per-category fact totals in the default currency and the year's plan lines.
    const QList<QByteArray> floorStatements{
        "SELECT t.`categoryPrimaryKey`, TOTAL(t.`sum` / IFNULL(NULLIF(c.`rate`, 0), 1)) FROM "
        "`transactions` t LEFT JOIN `balance` b ON b.`primaryKey` = t.`cashFlowPrimaryKey` "
        "LEFT JOIN `currency` c ON c.`key` = b.`currencyKey` WHERE t.`isDeleted` = 0 AND "
        "t.`transactionClassType` IN (0, 3) AND t.`date` >= " +
            from + " AND t.`date` < " + to + " GROUP BY t.`categoryPrimaryKey`",
        "SELECT * FROM `planItem` WHERE `beginDate` < " + to +
            " AND (IFNULL(`endDate`, 0) = 0 OR `endDate` > " + from + ")"};
    const QDateTime b(begin, QTime(0, 0));
    const QDateTime e(end, QTime(0, 0));
    reportBenchmark(
        state, floorStatements, [](SettingsHandler& s) { s.setReportsGroup(0); },
        [&](DiagramReportItemLogic& report) {
            benchmark::DoNotOptimize(report.dataPlanActual(b, e));
        });
    // The payee grouping of the same year, once, on a profile of its own.
    BenchProfile profile(settings().documents);
    auto provider = profile.isValid() ? profile.open() : nullptr;
    auto* report =
        provider ? provider->logicFor<DiagramReportItemLogic, DiagramReportItem>() : nullptr;
    if (report != nullptr && provider->settingsHandler()) {
        loadAccountSums(*provider);
        settle(*provider);
        provider->settingsHandler()->setReportsGroup(1);
        Stopwatch watch;
        benchmark::DoNotOptimize(report->dataPlanActual(b, e));
        state.counters["payee_group_ms"] = watch.seconds() * 1000.0;
        provider->settingsHandler()->setReportsGroup(0);
    }
    BenchProfile::close(provider);
}

// ---- budget month ---------------------------------------------------------------------------

// A period of both flows as the budget list loads it: the period set, then the income and the
// expense rows with their plans and facts. The floor reads the period's lines and the facts per
// category and transaction type in plain SQL.
void budgetPeriod(benchmark::State& state, int months)
{
    BenchProfile profile(settings().documents);
    auto provider = profile.isValid() ? profile.open() : nullptr;
    auto* categories = provider ? provider->logicFor<CategoryLogic, Categories>() : nullptr;
    if (categories == nullptr) {
        state.SkipWithError("the profile did not open");
        return;
    }
    loadAccountSums(*provider);
    settle(*provider);
    const QDate first = ProfileMaker::moment().date().addMonths(-months);
    const QDate begin(first.year(), first.month(), 1);
    const QDate end = begin.addMonths(months).addDays(-1);
    const QList<QByteArray> floorStatements = planActualFloorStatements(begin, end);
    const QDateTime b(begin, QTime(0, 0));
    const QDateTime e(end, QTime(0, 0));
    double path = 0;
    double floor = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        // Another period first, so every pass computes the month afresh.
        categories->setBudgetPeriod(QDateTime(), QDateTime());
        Stopwatch watch;
        categories->setBudgetPeriod(b, e);
        const auto income = categories->arrayIncomeBudgetOfPeriod();
        const auto expense = categories->arrayExpenseBudgetOfPeriod();
        const double took = watch.seconds();
        rows = income.value_or(CategoryLogic::CategoryList()).size() +
               expense.value_or(CategoryLogic::CategoryList()).size();
        path += took;
        state.SetIterationTime(took);
        floor += timeFloor(profile.databasePath(), floorStatements);
    }
    state.counters["rows"] = static_cast<double>(rows);
    reportFloor(state, path, floor);
    // The reports' plan-versus-fact rows of the same period, once: they hold each row for the
    // drill-down, so they read more than the budget list.
    Stopwatch report;
    benchmark::DoNotOptimize(categories->getReportBudgetArrayForPeriod(b, e, false));
    benchmark::DoNotOptimize(categories->getReportBudgetArrayForPeriod(b, e, true));
    state.counters["report_rows_ms"] = report.seconds() * 1000.0;
    BenchProfile::close(provider);
}

void reportTransactions(benchmark::State& state)
{
    const QDate begin(2024, 1, 1);
    const QDate end(2024, 12, 31);
    const QByteArray floorRows =
        "SELECT * FROM `transactions` WHERE `isDeleted` = 0 AND `transactionClassType` IN (0, 3) "
        "AND `date` >= " +
        QByteArray::number(storedSeconds(begin)) + " AND `date` < " +
        QByteArray::number(storedSeconds(end.addDays(1))) +
        " AND `transactionTypePrimaryKey` <> '" +
        TransactionType::primaryKeyForIndentifier(TransactionType::OpeningBalance).toUtf8() +
        "' AND `transactionTypePrimaryKey` <> '" +
        TransactionType::primaryKeyForIndentifier(TransactionType::BalanceAdjustment).toUtf8() +
        "' ORDER BY `date` DESC";
    qint64 rows = 0;
    reportBenchmark(
        state, {floorRows},
        [&](SettingsHandler& s) {
            s.setReportsBeginDate(QDateTime(begin, QTime(0, 0)));
            s.setReportsEndDate(QDateTime(end, QTime(0, 0)));
        },
        [&](DiagramReportItemLogic& report) { rows = report.dataTransactions().size(); });
    state.counters["rows"] = static_cast<double>(rows);
}

void reportFutureBalance(benchmark::State& state)
{
    const QList<QByteArray> floorStatements{
        "SELECT * FROM `transactions` WHERE `isDeleted` = 0 AND `transactionClassType` IN (1, 2)",
        "SELECT `planPrimaryKey`, `planDate` FROM `transactions` WHERE `isDeleted` = 0 AND "
        "`planPrimaryKey` <> ''"};
    qint64 series = 0;
    reportBenchmark(
        state, floorStatements,
        [](SettingsHandler& s) {
            s.setReportsBeginDate(QDateTime(QDate(2025, 7, 1), QTime(0, 0)));
            s.setReportsEndDate(QDateTime(QDate(2025, 12, 31), QTime(0, 0)));
            // Every account checked.
            s.setFutureBalanceArray({});
        },
        [&](DiagramReportItemLogic& report) { series = report.dataFutureBalance().size(); });
    state.counters["series"] = static_cast<double>(series);
}

// ---- backups --------------------------------------------------------------------------------

// The floor of a backup: SQLite's online copy of the database and a plain copy of every other
// file of the profile's folder.
void copyProfileFolderRaw(const QString& folder, const QString& target)
{
    QDir(target).removeRecursively();
    QDir().mkpath(target);
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString copy = QDir(target).filePath(QDir(folder).relativeFilePath(file));
        QDir().mkpath(QFileInfo(copy).path());
        if (QFileInfo(file).fileName() == QLatin1String("database.sql")) {
            sqlite3* from = openRaw(file);
            sqlite3* to = nullptr;
            sqlite3_open_v2(copy.toUtf8().constData(), &to,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
            sqlite3_backup* backup =
                from && to ? sqlite3_backup_init(to, "main", from, "main") : nullptr;
            if (backup != nullptr) {
                sqlite3_backup_step(backup, -1);
                sqlite3_backup_finish(backup);
            }
            sqlite3_close(to);
            sqlite3_close(from);
        } else {
            QFile::copy(file, copy);
        }
    }
}

void backupCreate(benchmark::State& state)
{
    BenchProfile profile(settings().documents);
    auto provider = profile.isValid() ? profile.open() : nullptr;
    if (!provider) {
        state.SkipWithError("the profile could not be copied or opened");
        return;
    }
    const QString folder = QFileInfo(profile.databasePath()).path();
    const QString floorTarget = QDir(profile.documents()).filePath(QStringLiteral("floor-copy"));
    double path = 0;
    double floor = 0;
    for (auto _ : state) {
        Stopwatch watch;
        const BackupResult result = Backuper::createBackup(ProfileMaker::profileKey(), false);
        const double took = watch.seconds();
        if (!result) {
            state.SkipWithError("the backup failed");
            return;
        }
        path += took;
        state.SetIterationTime(took);
        QFile::remove(result.path());

        Stopwatch raw;
        copyProfileFolderRaw(folder, floorTarget);
        floor += raw.seconds();
        QDir(floorTarget).removeRecursively();
    }
    reportFloor(state, path, floor);
    BenchProfile::close(provider);
}

void backupRestore(benchmark::State& state, bool beside)
{
    BenchProfile profile(settings().documents);
    auto provider = profile.isValid() ? profile.open() : nullptr;
    if (!provider) {
        state.SkipWithError("the profile could not be copied or opened");
        return;
    }
    const BackupResult made = Backuper::createBackup(ProfileMaker::profileKey(), false);
    // Restored while closed, as after a start from the profile list.
    BenchProfile::close(provider);
    const std::shared_ptr<BackupFileInfo> backup =
        made ? Backuper::checkFileForBackup(made.path()) : nullptr;
    if (!backup) {
        state.SkipWithError("the backup failed");
        return;
    }
    const QString copy = QDir(profile.documents()).filePath(QStringLiteral("floor.back"));
    const QString database = QDir(profile.documents()).filePath(QStringLiteral("floor.sql"));
    double path = 0;
    double floor = 0;
    qint64 longestGapMs = 0;
    for (auto _ : state) {
        Stopwatch watch;
        bool restored = false;
        if (beside) {
            // As the backup list runs it: unpacked and checked beside the window, swapped on it.
            MainThreadGaps gaps;
            std::optional<bool> outcome;
            Backuper::restoreBackupBeside(backup, std::make_shared<JobProgress>(),
                                          [&outcome](bool done) { outcome = done; });
            gaps.runUntil([&] { return outcome.has_value(); });
            restored = *outcome;
            longestGapMs = std::max(longestGapMs, gaps.longestMs());
        } else {
            restored = Backuper::restoreBackup(*backup);
        }
        const double took = watch.seconds();
        if (!restored) {
            state.SkipWithError("the restore failed");
            return;
        }
        path += took;
        state.SetIterationTime(took);

        Stopwatch raw;
        QFile::copy(made.path(), copy);
        QFile::copy(profile.databasePath(), database);
        sqlite3* db = openRaw(database);
        benchmark::DoNotOptimize(stepAll(db, "PRAGMA mmap_size = 2147418112"));
        benchmark::DoNotOptimize(stepAll(db, "pragma integrity_check"));
        sqlite3_close(db);
        floor += raw.seconds();
        QFile::remove(copy);
        QFile::remove(database);
    }
    if (beside)
        state.counters["longest_gap_ms"] = static_cast<double>(longestGapMs);
    reportFloor(state, path, floor);
}

void registerAll()
{
    const auto add = [](const char* name, void (*fn)(benchmark::State&)) {
        auto* b = benchmark::RegisterBenchmark(name, fn);
        b->UseManualTime()->Unit(benchmark::kMillisecond);
        if (settings().smoke)
            b->Iterations(1);
        return b;
    };
    add("memory/open_then_every_register", residentMemory)->Iterations(1);
    add("open_and_account_sums/clean_close",
        [](benchmark::State& state) { openAndSums(state, false); });
    add("open_and_account_sums/changed_outside",
        [](benchmark::State& state) { openAndSums(state, true); });
    add("open_changed_first_paint", openChangedFirstPaint)->Iterations(settings().smoke ? 1 : 3);
    add("account_register_first_page", accountRegisterFirstPage);
    add("reconciliation_repair", reconciliationRepair)->Iterations(settings().smoke ? 1 : 3);
    add("bill_minder_month", billMinderMonth);
    add("save_transactions", saveThroughLogic)->Iterations(settings().smoke ? 1 : 3);
    add("automatic_registration", automaticRegistration)->Iterations(settings().smoke ? 1 : 3);
    add("account_register_10000", accountRegister);
    add("memo_search", memoSearch);
    add("upgrade_from_version_1", upgradeFromVersion1)->Iterations(settings().smoke ? 1 : 3);
    add("report_plan_actual", [](benchmark::State& state) { reportPlanActual(state, false); });
    add("report_plan_actual_twenty_years", [](benchmark::State& state) {
        reportPlanActual(state, true);
    })->Iterations(settings().smoke ? 1 : 3);
    add("report_transactions", reportTransactions);
    add("report_rows_year",
        [](benchmark::State& state) { reportRowsYear(state, settings().documents); });
    add("budget_month", [](benchmark::State& state) { budgetPeriod(state, 1); });
    add("budget_twenty_years", [](benchmark::State& state) {
        budgetPeriod(state, 240);
    })->Iterations(settings().smoke ? 1 : 3);
    add("budget_histogram_year",
        [](benchmark::State& state) { budgetHistogramYear(state, settings().documents); });
    add("report_future_balance", reportFutureBalance);
    add("report_future_balance_paint", [](benchmark::State& state) {
        futureBalancePaint(state, settings().documents, settings().smoke ? 2 : 20);
    });
    add("report_cashflow_page_paint", [](benchmark::State& state) {
        cashFlowPagePaint(state, settings().documents, settings().smoke ? 2 : 20);
    });
    add("backup_create", backupCreate)->Iterations(settings().smoke ? 1 : 3);
    add("backup_restore", [](benchmark::State& state) {
        backupRestore(state, false);
    })->Iterations(settings().smoke ? 1 : 3);
    add("backup_restore_gui", [](benchmark::State& state) {
        backupRestore(state, true);
    })->Iterations(settings().smoke ? 1 : 3);
    add("ofx_statement_read", ofxStatementRead);
    add("statement_lookup_2000",
        [](benchmark::State& state) { statementLookup(state, settings().documents); });
    add("statement_file_read_2000", [](benchmark::State& state) {
        statementFileRead(state, settings().documents, settings().smoke ? 200 : 0);
    });
    add("statement_file_list", [](benchmark::State& state) {
        statementFileList(state, settings().documents, settings().smoke ? 20 : 200);
    });
    add("statement_import_2000", [](benchmark::State& state) {
        statementImport(state, settings().documents, settings().smoke ? 200 : 0);
    });
    add("direct_connect_import", [](benchmark::State& state) {
        directConnectImport(state, settings().documents, settings().smoke ? 100 : 0);
    });
    add("settings_change",
        [](benchmark::State& state) { settingsChange(state, settings().documents); });
    add("usage_statistics",
        [](benchmark::State& state) { usageStatistics(state, settings().documents); });
    add("device_sync_first", [](benchmark::State& state) {
        deviceSyncFirst(state, settings().documents);
    })->Iterations(1);
    add("device_sync_again", [](benchmark::State& state) {
        deviceSyncAgain(state, settings().documents, 100);
    })->Iterations(1);
    add("cloud_pass_unchanged",
        [](benchmark::State& state) { cloudPassUnchanged(state, settings().documents); });
    // Filling the folder takes minutes, so one filled folder serves several passes.
    add("cloud_idle_pass", [](benchmark::State& state) {
        cloudIdlePass(state, settings().documents, settings().smoke ? 500 : 100000);
    })->Iterations(settings().smoke ? 1 : 5);
    add("cloud_profile_pass",
        [](benchmark::State& state) { cloudProfilePass(state, settings().documents); });
    add("save_transactions_cloud_on", [](benchmark::State& state) {
        saveTransactionsCloudOn(state, settings().documents, saveCount());
    })->Iterations(settings().smoke ? 1 : 3);
    add("cloud_profile_upload", [](benchmark::State& state) {
        cloudProfileUpload(state, settings().documents);
    })->Iterations(settings().smoke ? 1 : 3);
    add("cloud_first_send", [](benchmark::State& state) {
        cloudFirstSend(state, settings().documents);
    })->Iterations(settings().smoke ? 1 : 3);
    add("report_cashflow_table_year",
        [](benchmark::State& state) { cashFlowTableYear(state, settings().documents); });
    add("pie_chart_5000_slices",
        [](benchmark::State& state) { pieChartDrag(state, settings().documents); });
    add("report_all_transactions_year",
        [](benchmark::State& state) { reportAllTransactionsYear(state, settings().documents); });
    add("report_future_balance_twenty_years", [](benchmark::State& state) {
        reportFutureBalanceTwentyYears(state, settings().documents);
    })->Iterations(settings().smoke ? 1 : 3);
    add("report_all_transactions_twenty_years", [](benchmark::State& state) {
        reportAllTransactionsTwentyYears(state, settings().documents);
    })->Iterations(settings().smoke ? 1 : 3);
    add("report_switch", [](benchmark::State& state) {
        reportSwitch(state, settings().documents);
    })->Iterations(settings().smoke ? 1 : 3);
    add("export_csv_all",
        [](benchmark::State& state) { exportAll(state, settings().documents, 0); });
    add("export_qif_all",
        [](benchmark::State& state) { exportAll(state, settings().documents, 1); });
    add("export_pdf_year",
        [](benchmark::State& state) { exportPdfYear(state, settings().documents); });
    // The same exports as the window runs them, beside it.
    add("export_csv_all_gui",
        [](benchmark::State& state) { exportAll(state, settings().documents, 0, true); });
    add("export_qif_all_gui",
        [](benchmark::State& state) { exportAll(state, settings().documents, 1, true); });
    add("export_pdf_year_gui",
        [](benchmark::State& state) { exportPdfYear(state, settings().documents, true); });
    add("print_pdf_year_gui",
        [](benchmark::State& state) { printPdfYear(state, settings().documents); });
    add("export_pdf_twenty_years_gui", [](benchmark::State& state) {
        exportPdfYear(state, settings().documents, true, 20);
    })->Iterations(1);
    // On screen, so once: a pass scrolls through every row.
    add("register_all_years", [](benchmark::State& state) {
        registerAllYears(state, settings().documents);
    })->Iterations(1);
}

} // namespace
} // namespace dorvask::bench

int main(int argc, char** argv)
{
    using namespace dorvask;
    // As the program does at start-up, so local dates cost here what they cost there.
    (void)processtimezone::pinSystemZone();
    // One side of the device-sync benchmarks, in a process of its own.
    if (argc > 1 && std::strcmp(argv[1], "--device-sync-side") == 0)
        return bench::runDeviceSyncSide(argc, argv);
    // Our own options first; what is left belongs to the benchmark library.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--documents") == 0 && i + 1 < argc)
            bench::settings().documents = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--smoke") == 0)
            bench::settings().smoke = true;
        else
            rest.push_back(argv[i]);
    }
    int restCount = static_cast<int>(rest.size());
    // The report captions measure text and the screen benchmarks draw into memory; no display
    // is needed or used.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(restCount, rest.data());
    // As the program: a profile this version has opened opens without an update backup.
    QApplication::setApplicationVersion(QLatin1String(kApplicationVersion));
    if (bench::settings().documents.isEmpty()) {
        std::fprintf(stderr, "usage: dorvask-bench --documents DIR [--smoke] [benchmark flags]\n"
                             "DIR is a folder written by dorvask-make-profile.\n");
        return 2;
    }
    QTemporaryDir scratch;
    UserDefaults::useFileForTesting(scratch.filePath(QStringLiteral("UserDefaults.ini")));
    KeychainItem::setBackend(std::make_shared<InMemoryKeychainBackend>());
    registerLogics();
    registerReportLogics();
    ScopedFixedClock clock(ProfileMaker::moment());

    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data()))
        return 2;
    bench::registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
