/*
 * Times building and painting a report page for one calendar year against stepping similar rows by
 * plain SQL, both inside one benchmark loop. Setup opens a private copy of the profile, loads the
 * account sums, drains the queues and stores the year in the settings before asking the report
 * logic for its transactions, so none of that enters the measured time. The loop adds up the
 * page's time and the SQL's time separately, and those sums become the counters just before the
 * profile is closed.
 */
#include "AllTransactionsReportBench.h"

#include "BenchProfile.h"
#include "make-profile/ProfileMaker.h"
#include "model/TransactionType.h"
#include "reports/DiagramReportItem.h"
#include "reports/DiagramReportItemLogic.h"
#include "schema/DatabaseProvider.h"
#include "storage/SettingsHandler.h"
#include "ui/reports/AllTransactionReportTableViewCell.h"
#include "ui/reports/AllTransactionReportTotalTableViewCell.h"
#include "ui/reports/AllTransactionReportView.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>

namespace dorvask::bench {

namespace {

// Midnight here is local time, so the result depends on the time zone the process runs in.
qint64 allTransactionsSeconds(const QDate& day)
{
    return QDateTime(day, QTime(0, 0)).toSecsSinceEpoch();
}

// The year's registered and imported transactions of every account without the program's own
// opening balances and adjustments: the rows the page shows.
QByteArray allTransactionsFloorSql(const QDate& begin, const QDate& end)
{
    // The range is half-open: for 2023 it runs from 1 January 2023 up to but not including
    // midnight of 1 January 2024, which keeps transactions made late on 31 December.
    return "SELECT * FROM `transactions` WHERE `isDeleted` = 0 AND `transactionClassType` IN "
           "(0, 3) AND `date` >= " +
           QByteArray::number(allTransactionsSeconds(begin)) + " AND `date` < " +
           QByteArray::number(allTransactionsSeconds(end.addDays(1))) +
           " AND `transactionTypePrimaryKey` <> '" +
           TransactionType::primaryKeyForIndentifier(TransactionType::OpeningBalance).toUtf8() +
           "' AND `transactionTypePrimaryKey` <> '" +
           TransactionType::primaryKeyForIndentifier(TransactionType::BalanceAdjustment).toUtf8() +
           "' ORDER BY `date` DESC";
}

} // namespace

void reportAllTransactionsYear(benchmark::State& state, const QString& documents)
{
    BenchProfile profile(documents);
    std::shared_ptr<DatabaseProvider> provider = profile.isValid() ? profile.open() : nullptr;
    auto* report =
        provider ? provider->logicFor<DiagramReportItemLogic, DiagramReportItem>() : nullptr;
    // A null report also stands for a null provider, so the second test can dereference the
    // provider.
    if (report == nullptr || !provider->settingsHandler()) {
        state.SkipWithError("the profile could not be opened");
        return;
    }
    loadAccountSums(*provider);
    settle(*provider);
    // The last whole year before the profile's today, every account.
    const QDate begin(ProfileMaker::moment().date().year() - 1, 1, 1);
    const QDate end(begin.year(), 12, 31);
    // dataTransactions() is called without a period, so the year goes into the settings first.
    provider->settingsHandler()->setReportsBeginDate(QDateTime(begin, QTime(0, 0)));
    provider->settingsHandler()->setReportsEndDate(QDateTime(end, QTime(0, 0)));
    const QList<std::shared_ptr<Transaction>> items = report->dataTransactions();
    const QByteArray floorSql = allTransactionsFloorSql(begin, end);

    double path = 0;
    double grouping = 0;
    double floor = 0;
    qsizetype cells = 0;
    for (auto _ : state) {
        Stopwatch watch;
        {
            // The size of the reports tab's page on a laptop screen.
            AllTransactionReportView page(QRectF(0, 0, 1000, 700));
            // This watch runs inside the outer one: the time of setItems() is a part of the page's
            // time, not an addition to it.
            Stopwatch settingItems;
            page.setItems(items);
            grouping += settingItems.seconds();
            QImage canvas(page.size(), QImage::Format_ARGB32_Premultiplied);
            page.render(&canvas);
            cells = page.findChildren<AllTransactionReportTableViewCell*>().size() +
                    page.findChildren<AllTransactionReportTotalTableViewCell*>().size();
            benchmark::DoNotOptimize(canvas.constBits());
        }
        // Read after the block has closed, so destroying the page and the canvas is counted as
        // well.
        const double took = watch.seconds();
        path += took;
        state.SetIterationTime(took);

        // The connection is opened and closed outside the raw watch, which leaves the floor with
        // preparing and stepping the statement.
        sqlite3* db = openRaw(profile.databasePath());
        Stopwatch raw;
        benchmark::DoNotOptimize(stepAll(db, floorSql.constData()));
        floor += raw.seconds();
        sqlite3_close(db);
    }
    state.counters["rows"] = static_cast<double>(items.size());
    state.counters["cells"] = static_cast<double>(cells);
    // Grouping and every row's height, without the cells and the painting.
    state.counters["set_items_ms"] =
        benchmark::Counter(grouping * 1000.0, benchmark::Counter::kAvgIterations);
    reportFloor(state, path, floor);
    BenchProfile::close(provider);
}

} // namespace dorvask::bench
