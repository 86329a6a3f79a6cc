/*
 * Measures how long the parser takes to read a statement file against an open profile, and sets
 * beside it a floor made of plain SQL on the same database. The parser runs first in each round;
 * the keys of the rows it found then become the look-ups of the floor, so both sides ask about the
 * same rows. For a short run the file is first cut down to a few rows and the copy is read
 * instead, by the parser and the floor alike.
 */
#include "StatementFileBench.h"

#include "BenchProfile.h"
#include "import/OfxFileLogic.h"
#include "import/OfxFileParser.h"
#include "make-profile/ProfileMaker.h"
#include "model/Ofx.h"
#include "model/OfxTransaction.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "schema/DatabaseProvider.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace dorvask::bench {

namespace {

// One look-up of the floor, held as UTF-8 so that binding needs no conversion.
struct StatementFileRow
{
    QByteArray key;
    QByteArray accountKey;
};

// SQLITE_TRANSIENT makes SQLite take its own copy, so the bound text need not outlive the call.
void bindStatementText(sqlite3_stmt* s, int index, const QByteArray& text)
{
    sqlite3_bind_text(s, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// Steps through the whole result and counts its rows. The reset at the end is what lets the caller
// bind new values and run the same prepared statement again; binding to a statement that is still
// being stepped fails.
qint64 stepStatementRows(sqlite3_stmt* s)
{
    qint64 rows = 0;
    while (sqlite3_step(s) == SQLITE_ROW)
        ++rows;
    sqlite3_reset(s);
    return rows;
}

// The file read once; per row the look-up of its key in its account; then, once for the whole
// statement, what the category guesses weigh: the imported rows with their merchant codes and
// payees, and the learned words. That is the least any reader of the file does: a guess needs the
// register's imported rows, and one pass over them is cheaper than any query per row.
double statementFileFloor(const QString& databasePath, const QString& file,
                          const QList<StatementFileRow>& rows)
{
    sqlite3* db = openRaw(databasePath);
    // Both type keys are worked out before the watch starts, as is the opening of the connection,
    // so neither weighs on the floor.
    const QByteArray opening =
        TransactionType::primaryKeyForIndentifier(TransactionType::OpeningBalance).toUtf8();
    const QByteArray adjustment =
        TransactionType::primaryKeyForIndentifier(TransactionType::BalanceAdjustment).toUtf8();
    Stopwatch watch;
    QFile in(file);
    const QByteArray bytes = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    // Counting one character passes over every byte of the file once, and handing the result on
    // keeps the compiler from dropping the pass.
    benchmark::DoNotOptimize(bytes.count('<'));
    sqlite3_stmt* byKey = nullptr;
    sqlite3_stmt* imported = nullptr;
    sqlite3_stmt* words = nullptr;
    // IFNULL keeps rows without a type: NULL NOT IN (...) yields NULL, and the WHERE would drop
    // them.
    sqlite3_prepare_v2(db,
                       "SELECT * FROM `transactions` WHERE `ofxId` = ? AND "
                       "IFNULL(`transactionTypePrimaryKey`, '') NOT IN (?, ?) AND "
                       "`cashFlowPrimaryKey` = ?",
                       -1, &byKey, nullptr);
    // The comparison with the empty string leaves out rows whose id is empty and those where it is
    // NULL. The unary plus keeps SQLite from using an index on the date for the ordering, so the
    // rows are sorted after they are picked.
    sqlite3_prepare_v2(db,
                       "SELECT `transactions`.rowid, `transactions`.`categoryPrimaryKey`, "
                       "`ofx`.`SIC`, `ofx`.`PAYEE` FROM `transactions` LEFT JOIN `ofx` ON "
                       "`ofx`.`primaryKey` = `transactions`.`ofxId` WHERE "
                       "`transactions`.`ofxId` > '' ORDER BY +`transactions`.`date` DESC, "
                       "`transactions`.rowid",
                       -1, &imported, nullptr);
    sqlite3_prepare_v2(db, "SELECT `keyWord`, `categoryId` FROM `keyWords`", -1, &words, nullptr);
    qint64 found = 0;
    for (const StatementFileRow& row : rows) {
        bindStatementText(byKey, 1, row.key);
        bindStatementText(byKey, 2, opening);
        bindStatementText(byKey, 3, adjustment);
        bindStatementText(byKey, 4, row.accountKey);
        found += stepStatementRows(byKey);
    }
    found += stepStatementRows(imported);
    found += stepStatementRows(words);
    benchmark::DoNotOptimize(found);
    // The statements go before the connection, because sqlite3_close refuses to close while one of
    // them is still open.
    sqlite3_finalize(byKey);
    sqlite3_finalize(imported);
    sqlite3_finalize(words);
    const double took = watch.seconds();
    sqlite3_close(db);
    return took;
}

// The statement with only its first rows, written beside the original.
QString shortenedStatementFile(const QString& file, int rowLimit)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = in.readAll();
    qsizetype cut = 0;
    // Looks for the opening tag one past the limit. With a limit of 2 the loop runs three times
    // and stops at the start of the third row, which is where the cut begins. With fewer rows in
    // the file indexOf gives -1, the loop ends before it could start over from the top, and the
    // file is copied whole.
    for (int i = 0; i <= rowLimit && cut >= 0; ++i)
        cut = bytes.indexOf("<STMTTRN>", cut + 1);
    const qsizetype listEnd = bytes.indexOf("</BANKTRANLIST>");
    if (cut > 0 && listEnd > cut)
        bytes.remove(cut, listEnd - cut);
    const QString shortened = file + QStringLiteral(".short.ofx");
    QFile out(shortened);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        return {};
    return shortened;
}

} // namespace

void statementFileRead(benchmark::State& state, const QString& documents, int rowLimit)
{
    registerImportLogics();
    BenchProfile profile(documents);
    QString file = QDir(profile.documents()).filePath(ProfileMaker::statementFileName());
    if (rowLimit > 0 && profile.isValid() && QFile::exists(file))
        file = shortenedStatementFile(file, rowLimit);
    auto provider =
        profile.isValid() && !file.isEmpty() && QFile::exists(file) ? profile.open() : nullptr;
    if (!provider) {
        state.SkipWithError("the profile or its statement file did not open");
        return;
    }
    loadAccountSums(*provider);
    settle(*provider);

    double path = 0;
    double floor = 0;
    qsizetype rows = 0;
    qsizetype imported = 0;
    qsizetype guessed = 0;
    for (auto _ : state) {
        Stopwatch watch;
        OfxFileParser parser(file);
        // The parser gets the generator's file name even when it reads the shortened copy.
        parser.setFileName(ProfileMaker::statementFileName());
        const bool read = parser.parse();
        const double took = watch.seconds();
        if (!read) {
            state.SkipWithError("the statement file was refused");
            break;
        }
        path += took;
        state.SetIterationTime(took);
        // Gathered after the watch has stopped, so walking the rows is not part of the measured
        // time.
        QList<StatementFileRow> asked;
        rows = parser.transactions().size();
        imported = 0;
        guessed = 0;
        for (const auto& line : parser.transactions()) {
            imported += line->imported() ? 1 : 0;
            // Counts only new rows that came out with a category; rows imported before are left
            // out even if they have one.
            guessed += !line->imported() && line->transaction()->category() ? 1 : 0;
            // The key ends in the key of the account it was looked up in.
            const QByteArray key = line->ofx()->primaryKey().toUtf8();
            // A key such as a#b#acc gives the account acc. Without a # lastIndexOf returns -1, so
            // the whole key is taken.
            asked.append({key, key.mid(key.lastIndexOf('#') + 1)});
        }
        floor += statementFileFloor(profile.databasePath(), file, asked);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["imported"] = static_cast<double>(imported);
    state.counters["guessed"] = static_cast<double>(guessed);
    reportFloor(state, path, floor);
    BenchProfile::close(provider);
}

} // namespace dorvask::bench
