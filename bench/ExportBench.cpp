/*
 * Times the app's row export against a plain floor and posts both as benchmark counters. The
 * profile is opened and its export period set once; each iteration then exports, records time and
 * memory, lists the files produced and deletes them. The sizes noted on the way drive the floor,
 * so it has to run after the export of the same iteration. Raw SQLite connections, separate from
 * the provider, serve the period query and the floor.
 */
#include "ExportBench.h"

#include "BenchProfile.h"
#include "MainThreadGaps.h"
#include "export/ExportLogic.h"
#include "schema/DatabaseProvider.h"
#include "storage/SettingsHandler.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <optional>

namespace dorvask::bench {

namespace {

// Shared by the period query and the floor, so both cover the same rows. The leading space matters
// because the text is appended directly to a column list.
constexpr const char* kExportRowsWhere =
    " FROM `transactions` WHERE `isDeleted` = 0 AND `transactionClassType` IN (0, 3)";

// The first and the last day holding an exported row.
std::pair<QDateTime, QDateTime> exportedPeriod(const QString& databasePath)
{
    sqlite3* db = openRaw(databasePath);
    std::pair<QDateTime, QDateTime> period;
    // Stays null when the open or the prepare fails. Finalizing a null statement and closing a
    // null connection are no-ops, so one exit path serves every outcome.
    sqlite3_stmt* statement = nullptr;
    const QByteArray sql = QByteArray("SELECT min(`date`), max(`date`)") + kExportRowsWhere;
    if (db != nullptr &&
        sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        period.first = QDateTime::fromSecsSinceEpoch(sqlite3_column_int64(statement, 0));
        period.second = QDateTime::fromSecsSinceEpoch(sqlite3_column_int64(statement, 1));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return period;
}

// Matches on the name prefix alone and sorts by name. The floor's own files start with "floor", so
// they are not taken for exports.
QStringList writtenExportFiles(const QString& documents)
{
    QStringList paths;
    const QDir folder(documents);
    for (const QString& name :
         folder.entryList({QStringLiteral("Dorvask export*")}, QDir::Files, QDir::Name))
        paths.append(folder.filePath(name));
    return paths;
}

// Every column of every exported row read as text, as a reader of the rows would.
qint64 readExportRowsPlainly(sqlite3* db)
{
    const QByteArray sql = QByteArray("SELECT *") + kExportRowsWhere + " ORDER BY `date`";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) != SQLITE_OK)
        return -1;
    qint64 rows = 0;
    qint64 bytes = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const int columns = sqlite3_column_count(statement);
        for (int i = 0; i < columns; ++i) {
            // The text is fetched before its length: sqlite3_column_text converts numbers, and
            // sqlite3_column_bytes then gives the size of the converted text. An integer 1250
            // counts as 4 bytes.
            benchmark::DoNotOptimize(sqlite3_column_text(statement, i));
            bytes += sqlite3_column_bytes(statement, i);
        }
        ++rows;
    }
    sqlite3_finalize(statement);
    benchmark::DoNotOptimize(bytes);
    return rows;
}

// Writes files of the given sizes into the folder and removes them again.
bool writeAsManyBytes(const QString& folder, const QList<qint64>& sizes)
{
    bool written = true;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const QString path = QDir(folder).filePath(QStringLiteral("floor %1.txt").arg(i));
        QFile file(path);
        const QByteArray bytes(sizes.at(i), 'x');
        // One failure short-circuits the writes of all later files, while the second loop still
        // tries to remove every name. Sizes of 300 and 120 give "floor 0.txt" and "floor 1.txt".
        written = written && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        file.close();
    }
    for (qsizetype i = 0; i < sizes.size(); ++i)
        QFile::remove(QDir(folder).filePath(QStringLiteral("floor %1.txt").arg(i)));
    return written;
}

// Lets the kernel count the peak resident set from now on; false where it cannot.
bool resetPeakResident()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    // On Linux, writing 5 to this file resets the peak counter. The digit leaves QFile's buffer
    // when the local object closes on return.
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

} // namespace

void exportAll(benchmark::State& state, const QString& documents, int type, bool beside)
{
    BenchProfile profile(documents);
    std::shared_ptr<DatabaseProvider> provider = profile.isValid() ? profile.open() : nullptr;
    if (!provider || !provider->settingsHandler()) {
        state.SkipWithError("the profile could not be opened");
        return;
    }
    loadAccountSums(*provider);
    settle(*provider);
    const auto [first, last] = exportedPeriod(profile.databasePath());
    if (!first.isValid() || !last.isValid()) {
        state.SkipWithError("the profile has no rows to export");
        BenchProfile::close(provider);
        return;
    }
    provider->settingsHandler()->setExportBeginDate(first);
    provider->settingsHandler()->setExportEndDate(last);
    const QString folder = profile.documents();

    // `path` and `floor` add up over the iterations, `growth` and `longestGapMs` keep the worst
    // one, and `files`, `bytes` and `rows` hold the last.
    double path = 0;
    double floor = 0;
    double growth = 0;
    qsizetype files = 0;
    qint64 bytes = 0;
    qint64 rows = 0;
    qint64 longestGapMs = 0;
    for (auto _ : state) {
        const double before = residentMiB();
        const bool peakCounted = resetPeakResident();
        Stopwatch watch;
        ExportLogic logic;
        bool exported = false;
        if (beside) {
            // As the export sheet runs it: on its queue, the window's thread ticking meanwhile.
            MainThreadGaps gaps;
            std::optional<bool> outcome;
            exported = logic.startExportWithType(type, ExportLogic::kMethodFileSharing,
                                                 ExportLogic::kModeExport,
                                                 [&outcome](bool done) { outcome = done; });
            // A start that answers false ends the wait at once; otherwise the loop runs until the
            // callback has filled `outcome`, whatever its result.
            gaps.runUntil([&] { return !exported || outcome.has_value(); });
            exported = exported && outcome.value_or(false);
            longestGapMs = std::max(longestGapMs, gaps.longestMs());
        } else {
            exported = logic.exportDataWithType(type, ExportLogic::kMethodFileSharing,
                                                ExportLogic::kModeExport);
        }
        const double took = watch.seconds();
        path += took;
        // The time is set by hand because the loop body also holds the cleanup and the floor,
        // which must not count as export time.
        state.SetIterationTime(took);
        // The peak is used only if its counter was reset this round, since it could otherwise stem
        // from earlier work. With 200 MiB before and a peak of 260, the growth is 60.
        growth = std::max(growth, (peakCounted ? peakResidentMiB() : residentMiB()) - before);
        if (!exported) {
            state.SkipWithError("the export failed");
            break;
        }

        const QStringList written = writtenExportFiles(folder);
        files = written.size();
        QList<qint64> sizes;
        bytes = 0;
        for (const QString& file : written) {
            sizes.append(QFileInfo(file).size());
            bytes += sizes.last();
            // Removed once its size is noted; a file left behind would be listed again next round
            // and inflate the count and the floor.
            QFile::remove(file);
        }

        sqlite3* db = openRaw(profile.databasePath());
        // Started with the connection already open and read before it closes, so the floor covers
        // reading, writing and removing, not connecting.
        Stopwatch raw;
        rows = readExportRowsPlainly(db);
        benchmark::DoNotOptimize(writeAsManyBytes(folder, sizes));
        floor += raw.seconds();
        sqlite3_close(db);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["files"] = static_cast<double>(files);
    state.counters["MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.counters["rss_growth_MiB"] = growth;
    if (beside)
        state.counters["longest_gap_ms"] = static_cast<double>(longestGapMs);
    reportFloor(state, path, floor);
    BenchProfile::close(provider);
}

} // namespace dorvask::bench
