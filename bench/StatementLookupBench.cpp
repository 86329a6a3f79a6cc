/*
 * Compares looking up transactions by statement id and account through the logic class with the
 * same look-ups as bound SQL. The pairs are read from the database over a raw connection before
 * the provider opens: first ids that are stored, then made-up ones that fill the list to its full
 * length. In each round both sides go through the whole list and count their hits, and the run is
 * marked as failed if the two counts differ at the end.
 */
#include "StatementLookupBench.h"

#include "BenchProfile.h"
#include "logic/TransactionLogic.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "schema/DatabaseProvider.h"

#include <QByteArray>
#include <QList>
#include <QPair>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <utility>

namespace dorvask::bench {

namespace {

// Half of these at most are stored ids. A profile with only 300 of them gets 1,700 made-up ones,
// so the total stays the same.
constexpr int kStatementLookups = 2000;

using Lookup = QPair<QByteArray, QByteArray>;

// Ids of stored lines with their accounts, then ids no line has, on the same accounts.
QList<Lookup> statementLookups(const QString& path)
{
    QList<Lookup> lookups;
    sqlite3* db = openRaw(path);
    sqlite3_stmt* s = nullptr;
    // The <> tests also drop rows where either column is NULL, so both texts read below exist.
    sqlite3_prepare_v2(db,
                       "SELECT `ofxId`, `cashFlowPrimaryKey` FROM `transactions` WHERE `ofxId` <> "
                       "'' AND `cashFlowPrimaryKey` <> '' ORDER BY `rowid` LIMIT ?",
                       -1, &s, nullptr);
    sqlite3_bind_int(s, 1, kStatementLookups / 2);
    while (sqlite3_step(s) == SQLITE_ROW) {
        // The text SQLite returns is valid only until the next step, so each is copied into its
        // own QByteArray.
        lookups.append({QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))),
                        QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)))});
    }
    sqlite3_finalize(s);
    QList<QByteArray> accounts;
    for (const Lookup& found : std::as_const(lookups))
        accounts.append(found.second);
    // Without a stored id there are no accounts to reuse, so the made-up ids are spread over the
    // accounts of the balance table instead. If that is empty too, the list stays empty and the
    // caller skips the run.
    if (accounts.isEmpty()) {
        sqlite3_prepare_v2(db, "SELECT `primaryKey` FROM `balance` ORDER BY `rowid`", -1, &s,
                           nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            accounts.append(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))));
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    // The accounts are taken in turn: with 3 of them, UNSEEN-4 is asked on the one at index 1. An
    // account that holds several of the stored lines is in the list several times and comes up
    // more often.
    for (int i = 0; lookups.size() < kStatementLookups && !accounts.isEmpty(); ++i) {
        lookups.append({"UNSEEN-" + QByteArray::number(i), accounts.at(i % accounts.size())});
    }
    return lookups;
}

// The same look-ups as plain statements: each line's row, when there is one.
double lookupFloor(const QString& path, const QList<Lookup>& lookups, qint64& found)
{
    sqlite3* db = openRaw(path);
    const QByteArray opening =
        TransactionType::primaryKeyForIndentifier(TransactionType::OpeningBalance).toUtf8();
    const QByteArray adjustment =
        TransactionType::primaryKeyForIndentifier(TransactionType::BalanceAdjustment).toUtf8();
    // Preparing the statement counts towards the floor; opening the connection and working out the
    // type keys do not.
    Stopwatch watch;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT * FROM `transactions` WHERE `ofxId` = ? AND "
                       "IFNULL(`transactionTypePrimaryKey`, '') NOT IN (?, ?) AND "
                       "`cashFlowPrimaryKey` = ?",
                       -1, &s, nullptr);
    found = 0;
    for (const Lookup& lookup : lookups) {
        sqlite3_bind_text(s, 1, lookup.first.constData(), int(lookup.first.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, opening.constData(), int(opening.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 3, adjustment.constData(), int(adjustment.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 4, lookup.second.constData(), int(lookup.second.size()),
                          SQLITE_TRANSIENT);
        // One step is enough, as the look-up on the other side also yields a single transaction.
        // The reset then frees the statement for the next pair.
        if (sqlite3_step(s) == SQLITE_ROW)
            ++found;
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    const double took = watch.seconds();
    sqlite3_close(db);
    return took;
}

} // namespace

void statementLookup(benchmark::State& state, const QString& documents)
{
    BenchProfile profile(documents);
    const QList<Lookup> lookups =
        profile.isValid() ? statementLookups(profile.databasePath()) : QList<Lookup>();
    auto provider = profile.isValid() ? profile.open() : nullptr;
    auto* logic = provider ? provider->logicFor<TransactionLogic, Transaction>() : nullptr;
    if (logic == nullptr || lookups.isEmpty()) {
        state.SkipWithError("the profile did not open");
        return;
    }
    loadAccountSums(*provider);
    settle(*provider);
    // Converted to QString ahead of the loop, so that the measured look-ups do not pay for it.
    QList<QPair<QString, QString>> asked;
    for (const Lookup& lookup : lookups)
        asked.append({QString::fromUtf8(lookup.first), QString::fromUtf8(lookup.second)});
    double path = 0;
    double floor = 0;
    qint64 found = 0;
    qint64 floorFound = 0;
    for (auto _ : state) {
        Stopwatch watch;
        // Starts from zero each round, as the floor's count does, so the values compared at the
        // end are those of one round.
        found = 0;
        for (const auto& [ofxId, account] : std::as_const(asked))
            found += logic->getTransactionByOfxId(ofxId, account) ? 1 : 0;
        const double took = watch.seconds();
        path += took;
        state.SetIterationTime(took);
        floor += lookupFloor(profile.databasePath(), lookups, floorFound);
    }
    // Compares the number of hits, not which rows they were.
    if (found != floorFound)
        state.SkipWithError("the look-ups found other rows than the statements");
    state.counters["lookups"] = static_cast<double>(lookups.size());
    state.counters["found"] = static_cast<double>(found);
    reportFloor(state, path, floor);
    BenchProfile::close(provider);
}

} // namespace dorvask::bench
