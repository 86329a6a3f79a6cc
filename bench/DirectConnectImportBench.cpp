#include "DirectConnectImportBench.h"

#include "BenchProfile.h"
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

constexpr int kDirectConnectRows = 1000;

// What the floors need of one imported row, read from the row the path stored.
struct DirectConnectFloorRow
{
    QByteArray key;
    double sum = 0;
    double secondSum = 0;
    QByteArray description;
    double date = 0;
    QByteArray type;
    QByteArray cashFlow;
    QByteArray secondCashFlow;
    QByteArray category;
    QByteArray classType;
    QByteArray payee;
    QByteArray ofxId;
    QByteArray FITID;
    QByteArray SIC;
    QByteArray PAYEE;
    QByteArray MEMO;
    // The duplicate window: the start of the day 14 days before to 14 days after.
    double windowStart = 0;
    double windowEnd = 0;
};

QByteArray directConnectKey(const std::shared_ptr<BaseObject>& object)
{
    return object ? object->primaryKey().toUtf8() : QByteArray();
}

void bindDirectConnectText(sqlite3_stmt* s, int index, const QByteArray& text)
{
    sqlite3_bind_text(s, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

void stepDirectConnect(sqlite3_stmt* s)
{
    sqlite3_step(s);
    sqlite3_reset(s);
}

double directConnectWindowBound(const QDateTime& date, int days)
{
    return datewithstring::timeInterval(QDateTime(date.date().addDays(days), QTime(0, 0)));
}

DirectConnectFloorRow directConnectFloorRowOf(const OfxTransaction& line)
{
    const auto t = line.transaction();
    const auto record = line.ofx();
    DirectConnectFloorRow r;
    r.key = t->primaryKey().toUtf8();
    r.sum = t->sum();
    r.secondSum = t->secondSum();
    r.description = t->description().toUtf8();
    r.date = datewithstring::timeInterval(t->date());
    r.type = directConnectKey(t->transactionType());
    r.cashFlow = directConnectKey(t->cashFlow());
    r.secondCashFlow = directConnectKey(t->secondCashFlow());
    r.category = directConnectKey(t->category());
    r.classType = directConnectKey(t->classType());
    r.payee = directConnectKey(t->payee());
    r.ofxId = t->ofxId().toUtf8();
    r.FITID = record->FITID().toUtf8();
    r.SIC = record->SIC().toUtf8();
    r.PAYEE = record->PAYEE().toUtf8();
    r.MEMO = record->MEMO().toUtf8();
    r.windowStart = directConnectWindowBound(t->date(), -14);
    r.windowEnd = directConnectWindowBound(t->date(), 14);
    return r;
}

double directConnectInsertFloor(const QString& databasePath,
                                const QList<DirectConnectFloorRow>& rows,
                                const QByteArray& accountKey, double stamp)
{
    sqlite3* db = openRaw(databasePath, true);
    if (db == nullptr)
        return 0;
    Stopwatch watch;
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* row = nullptr;
    sqlite3_stmt* record = nullptr;
    sqlite3_stmt* log = nullptr;
    sqlite3_stmt* journal = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO `transactions` (`primaryKey`, `sum`, `secondSum`, "
                       "`description`, `date`, `transactionTypePrimaryKey`, `cashFlowPrimaryKey`, "
                       "`secondCashFlowPrimaryKey`, `categoryPrimaryKey`, `classTypePrimaryKey`, "
                       "`payeePrimaryKey`, `ofxId`, `transactionClassType`, `isCleared`) VALUES "
                       "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 3, 1)",
                       -1, &row, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO ofx (FITID, SIC, TRTYPE, PAYEEID, PAYEE, MEMO, date, "
                       "primaryKey) VALUES (?, ?, '', '', ?, ?, ?, ?)",
                       -1, &record, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO `importedTransactionLog` (`transactionPrimaryKey`, "
                       "`balancePrimaryKey`, `importedDate`, `primaryKey`) VALUES (?, ?, ?, ?)",
                       -1, &log, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO `sync` (`itemId`, `tableName`, `action`, `systemDate`, "
                       "`syncCount`) VALUES (?, ?, 1, ?, 0)",
                       -1, &journal, nullptr);
    const auto journalRow = [&](const QByteArray& key, const char* table) {
        bindDirectConnectText(journal, 1, key);
        sqlite3_bind_text(journal, 2, table, -1, SQLITE_STATIC);
        sqlite3_bind_double(journal, 3, stamp);
        stepDirectConnect(journal);
    };
    for (const DirectConnectFloorRow& r : rows) {
        bindDirectConnectText(row, 1, r.key);
        sqlite3_bind_double(row, 2, r.sum);
        sqlite3_bind_double(row, 3, r.secondSum);
        bindDirectConnectText(row, 4, r.description);
        sqlite3_bind_double(row, 5, r.date);
        bindDirectConnectText(row, 6, r.type);
        bindDirectConnectText(row, 7, r.cashFlow);
        bindDirectConnectText(row, 8, r.secondCashFlow);
        bindDirectConnectText(row, 9, r.category);
        bindDirectConnectText(row, 10, r.classType);
        bindDirectConnectText(row, 11, r.payee);
        bindDirectConnectText(row, 12, r.ofxId);
        stepDirectConnect(row);
        journalRow(r.key, "transactions");

        bindDirectConnectText(record, 1, r.FITID);
        bindDirectConnectText(record, 2, r.SIC);
        bindDirectConnectText(record, 3, r.PAYEE);
        bindDirectConnectText(record, 4, r.MEMO);
        sqlite3_bind_double(record, 5, r.date);
        bindDirectConnectText(record, 6, r.ofxId);
        stepDirectConnect(record);
        journalRow(r.ofxId, "ofx");

        const QByteArray logKey =
            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toUtf8();
        bindDirectConnectText(log, 1, r.key);
        bindDirectConnectText(log, 2, accountKey);
        sqlite3_bind_double(log, 3, stamp);
        bindDirectConnectText(log, 4, logKey);
        stepDirectConnect(log);
        journalRow(logKey, "importedTransactionLog");
    }
    sqlite3_finalize(row);
    sqlite3_finalize(record);
    sqlite3_finalize(log);
    sqlite3_finalize(journal);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double took = watch.seconds();
    sqlite3_close(db);
    return took;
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
    for (const DirectConnectFloorRow& r : rows) {
        bindDirectConnectText(query, 1, accountKey);
        sqlite3_bind_double(query, 2, r.sum);
        bindDirectConnectText(query, 3, accountKey);
        sqlite3_bind_double(query, 4, r.sum);
        sqlite3_bind_double(query, 5, r.windowStart);
        sqlite3_bind_double(query, 6, r.windowEnd);
        bindDirectConnectText(query, 7, r.key);
        bindDirectConnectText(query, 8, r.key);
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
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = in.readAll();
    QList<qsizetype> starts;
    for (qsizetype at = bytes.indexOf("<STMTTRN>"); at >= 0;
         at = bytes.indexOf("<STMTTRN>", at + 1))
        starts.append(at);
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
        loadAccountSums(*provider);
        settle(*provider);

        OfxTransactionLoader loader(*provider);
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

        Stopwatch duplicateWatch;
        listed = log->duplicateTransactionArray(account).size();
        duplicates += duplicateWatch.seconds();

        QList<DirectConnectFloorRow> written;
        for (const auto& line : loader.transactions()) {
            if (line->selected())
                written.append(directConnectFloorRowOf(*line));
        }
        const QByteArray accountKey = account->primaryKey().toUtf8();
        const double stamp = datewithstring::timeInterval(account->ofxLastUpdateDate());
        BenchProfile::close(provider);
        // The candidates are asked of the imported profile, as the path asked them.
        duplicateFloor +=
            directConnectDuplicateFloor(profile.databasePath(), written, accountKey, candidates);
        if (!profile.restore()) {
            state.SkipWithError("the profile could not be put back");
            break;
        }
        floor += directConnectInsertFloor(profile.databasePath(), written, accountKey, stamp);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["new_rows"] = static_cast<double>(imported);
    state.counters["floor_ms"] =
        benchmark::Counter(floor * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = floor > 0 ? path / floor : 0;
    state.counters["lines_ms"] =
        benchmark::Counter(lines * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["import_ms"] =
        benchmark::Counter(importing * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["duplicates_ms"] =
        benchmark::Counter(duplicates * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["duplicates_floor_ms"] =
        benchmark::Counter(duplicateFloor * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["duplicates_ratio"] = duplicateFloor > 0 ? duplicates / duplicateFloor : 0;
    state.counters["duplicates_listed"] = static_cast<double>(listed);
    state.counters["candidates"] = static_cast<double>(candidates);
}

} // namespace dorvask::bench
