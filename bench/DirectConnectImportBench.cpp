/*
 * Times the import of a downloaded bank statement into an existing profile and sets it against
 * plain SQL doing comparable work. The statement is cut to its last rows and parsed once, before
 * any timing. Each iteration then puts the profile back, imports through the loader, lists the
 * duplicates, and closes the profile so that the two floors can work on the database file
 * directly. The duplicate floor needs the imported rows in place, while the insert floor needs
 * them gone, which is why the profile is put back a second time between the two.
 */
#include "DirectConnectImportBench.h"

#include "BenchProfile.h"
#include "ImportFloor.h"
#include "foundation/DateWithString.h"
#include "import/OfxFileLogic.h"
#include "logic/BalanceLogic.h"
#include "logic/OfxTransactionLoader.h"
#include "make-profile/ProfileMaker.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/ImportTransactionLog.h"
#include "model/Ofx.h"
#include "model/OfxTransaction.h"
#include "model/Payee.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "platform/OfxClient.h"
#include "schema/DatabaseProvider.h"
#include "storage/ImportTransactionLogLookup.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace dorvask::bench {

namespace {

// Used when the caller gives no row limit above 0.
constexpr int kDirectConnectRows = 1000;

// What the floors need of one imported row: what the insert floor writes, and the duplicate
// window from the start of the day 14 days before to 14 days after.
struct DirectConnectFloorRow
{
    // Both bounds are midnights. For a transaction of 20 March at 15:30 the window runs from 6
    // March 00:00 to 3 April 00:00, so one dated later on 3 April lies outside it.
    ImportFloorRow stored;
    double windowStart = 0;
    double windowEnd = 0;
};

void bindDirectConnectText(sqlite3_stmt* s, int index, const QByteArray& text)
{
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the bytes need not outlive this call.
    sqlite3_bind_text(s, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

double directConnectWindowBound(const QDateTime& date, int days)
{
    return datewithstring::timeInterval(QDateTime(date.date().addDays(days), QTime(0, 0)));
}

DirectConnectFloorRow directConnectFloorRowOf(const OfxTransaction& line)
{
    const QDateTime date = line.transaction()->date();
    return {importFloorRowOf(line), directConnectWindowBound(date, -14),
            directConnectWindowBound(date, 14)};
}

// The duplicate candidates of each imported row, one query per row, on the imported profile.
double directConnectDuplicateFloor(const QString& databasePath,
                                   const QList<DirectConnectFloorRow>& rows,
                                   const QByteArray& accountKey, qint64& candidates)
{
    sqlite3* db = openRaw(databasePath);
    if (db == nullptr)
        return 0;
    Stopwatch watch;
    // A candidate has the same sum on the same account, on either side of a transfer, within the
    // date window. The row itself is left out, and so is whatever was logged with the same import
    // date. This needs the imported profile: for a row without a log entry the inner query gives
    // NULL, which equals nothing, and that last exclusion would drop out.
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(
        db,
        "SELECT t.* FROM `transactions` AS t JOIN `transactionType` AS tt ON tt.`primaryKey` = "
        "t.`transactionTypePrimaryKey` WHERE t.`isDeleted` = 0 AND tt.`identifier` < 7 AND "
        "((t.`cashFlowPrimaryKey` = ?1 AND t.`sum` = ?2) OR (t.`secondCashFlowPrimaryKey` = ?3 "
        "AND t.`secondSum` = ?4)) AND t.`date` >= ?5 AND t.`date` <= ?6 AND t.`primaryKey` <> ?7 "
        "AND NOT EXISTS (SELECT 1 FROM `importedTransactionLog` AS l WHERE "
        "l.`transactionPrimaryKey` = t.`primaryKey` AND l.`importedDate` = (SELECT "
        "`importedDate` FROM `importedTransactionLog` WHERE `transactionPrimaryKey` = ?8 LIMIT "
        "1)) ORDER BY t.rowid",
        -1, &query, nullptr);
    candidates = 0;
    // The statement is prepared once and reset for each row, with all eight parameters bound anew.
    // The count is a sum over the rows, so a transaction that fits two imported rows counts twice.
    for (const DirectConnectFloorRow& r : rows) {
        bindDirectConnectText(query, 1, accountKey);
        sqlite3_bind_double(query, 2, r.stored.sum);
        bindDirectConnectText(query, 3, accountKey);
        sqlite3_bind_double(query, 4, r.stored.sum);
        sqlite3_bind_double(query, 5, r.windowStart);
        sqlite3_bind_double(query, 6, r.windowEnd);
        bindDirectConnectText(query, 7, r.stored.key);
        bindDirectConnectText(query, 8, r.stored.key);
        while (sqlite3_step(query) == SQLITE_ROW)
            ++candidates;
        sqlite3_reset(query);
    }
    sqlite3_finalize(query);
    const double took = watch.seconds();
    sqlite3_close(db);
    return took;
}

// The statement with only its last rows, written beside the original: the rows after the
// account's last statement, which a download brings as new.
QString directConnectStatementFile(const QString& file, int rowLimit)
{
    // Returns the path of the shortened copy, or an empty string when reading or writing fails.
    // `rowLimit` must be at least 1, because it is used to index the list of row starts; the
    // caller sees to that.
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = in.readAll();
    QList<qsizetype> starts;
    for (qsizetype at = bytes.indexOf("<STMTTRN>"); at >= 0;
         at = bytes.indexOf("<STMTTRN>", at + 1))
        starts.append(at);
    // With 1,200 rows and a limit of 1,000, the bytes from the first row up to row 201 are cut.
    // The header, the last 1,000 rows and the closing part stay. A statement within the limit is
    // written out unchanged.
    if (starts.size() > rowLimit)
        bytes.remove(starts.first(), starts.at(starts.size() - rowLimit) - starts.first());
    const QString shortened = file + QStringLiteral(".download.ofx");
    QFile out(shortened);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        return {};
    return shortened;
}

} // namespace

void directConnectImport(benchmark::State& state, const QString& documents, int rowLimit)
{
    registerImportLogics();
    BenchProfile profile(documents);
    const QString original = QDir(profile.documents()).filePath(ProfileMaker::statementFileName());
    const QString file =
        profile.isValid() && QFile::exists(original)
            ? directConnectStatementFile(original, rowLimit > 0 ? rowLimit : kDirectConnectRows)
            : QString();
    // The statement is read once, outside the loop, so parsing the file is not part of the
    // measured path. Each iteration imports the same parsed statement.
    OfxClient client;
    client.configure(QStringLiteral("OFXDateFormat=YYYYMMddHHmmss"));
    const std::optional<OfxStatement> statement =
        file.isEmpty() ? std::nullopt : client.readStatementFile(OfxStatementKind::Bank, file);
    if (!statement) {
        state.SkipWithError("the profile or its statement file is missing or unreadable");
        return;
    }

    double path = 0;
    // The path's two halves: the lines (look-ups, payees, category guesses) and the import.
    double lines = 0;
    double importing = 0;
    double floor = 0;
    double duplicates = 0;
    double duplicateFloor = 0;
    qsizetype rows = 0;
    qsizetype imported = 0;
    qsizetype listed = 0;
    qint64 candidates = 0;
    for (auto _ : state) {
        // Without this, the rows written by the previous iteration would still be there and the
        // import would not find them new.
        if (!profile.restore()) {
            state.SkipWithError("the profile could not be put back");
            break;
        }
        auto provider = profile.open();
        auto* balances = provider ? provider->logicFor<BalanceLogic, Balance>() : nullptr;
        const auto account = balances != nullptr
                                 ? balances->getCashFlowByOfxAccountId(statement->accountId, {})
                                 : nullptr;
        auto* log = provider ? dynamic_cast<ImportTransactionLogLookup*>(provider->getLogicForType(
                                   ImportTransactionLog::staticClassName(),
                                   ImportTransactionLog::staticGetClassLogic()))
                             : nullptr;
        if (!account || log == nullptr) {
            state.SkipWithError("the profile did not open or has no account for the statement");
            BenchProfile::close(provider);
            break;
        }
        // Done before the watch starts, so that this work does not count as part of the import.
        loadAccountSums(*provider);
        settle(*provider);

        OfxTransactionLoader loader(*provider);
        // One watch is read twice. If the lines are ready at 120 ms and the import ends at 500 ms,
        // `lines` gets 120 and `importing` 380, and the path is the full 500. The lines must be
        // loaded before they can be imported.
        Stopwatch watch;
        loader.loadBankingTransactionsFromStatement(statement, account);
        const double read = watch.seconds();
        const bool stored = loader.importTransactionIntoCashFlow(account);
        const double took = watch.seconds();
        lines += read;
        importing += took - read;
        if (!stored) {
            state.SkipWithError("the import failed");
            BenchProfile::close(provider);
            break;
        }
        path += took;
        state.SetIterationTime(took);
        rows = loader.transactions().size();
        imported = loader.countImportedTransaction();

        // The duplicate list has a watch of its own and is not part of the path; it is compared
        // with the duplicate floor instead.
        Stopwatch duplicateWatch;
        listed = log->duplicateTransactionArray(account).size();
        duplicates += duplicateWatch.seconds();

        QList<DirectConnectFloorRow> written;
        QList<ImportFloorRow> insertedRows;
        // Only selected lines go to the floors. The same rows are kept in two lists, since the
        // duplicate floor needs the date windows and the insert floor only the stored values.
        for (const auto& line : loader.transactions()) {
            if (line->selected()) {
                written.append(directConnectFloorRowOf(*line));
                insertedRows.append(written.last().stored);
            }
        }
        // The key and the date are taken while the profile is still open, because both floors run
        // after it is closed.
        const QByteArray accountKey = account->primaryKey().toUtf8();
        const double stamp = datewithstring::timeInterval(account->ofxLastUpdateDate());
        BenchProfile::close(provider);
        // The candidates are asked of the imported profile, as the path asked them.
        duplicateFloor +=
            directConnectDuplicateFloor(profile.databasePath(), written, accountKey, candidates);
        // The insert floor has to start from the profile without the imported rows, as the path
        // did.
        if (!profile.restore()) {
            state.SkipWithError("the profile could not be put back");
            break;
        }
        floor += statementImportFloor(profile.databasePath(), insertedRows, accountKey, stamp);
    }
    // The row counts, like the duplicates listed and the candidates below, are those of the last
    // iteration and not sums.
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["new_rows"] = static_cast<double>(imported);
    reportFloor(state, path, floor);
    // The times are sums over all iterations, which kAvgIterations divides by their number: 3
    // seconds over 10 iterations shows as 300 ms.
    state.counters["lines_ms"] =
        benchmark::Counter(lines * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["import_ms"] =
        benchmark::Counter(importing * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["duplicates_ms"] =
        benchmark::Counter(duplicates * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["duplicates_floor_ms"] =
        benchmark::Counter(duplicateFloor * 1000.0, benchmark::Counter::kAvgIterations);
    // The ratio is taken from the two sums, so 0.6 s against a floor of 0.2 s gives 3. It stays 0
    // when no floor was measured.
    state.counters["duplicates_ratio"] = duplicateFloor > 0 ? duplicates / duplicateFloor : 0;
    state.counters["duplicates_listed"] = static_cast<double>(listed);
    state.counters["candidates"] = static_cast<double>(candidates);
}

} // namespace dorvask::bench
