/*
 * Checks that two ways of clearing open transactions in accounts that don't use reconciliation
 * leave the same database behind. One generated profile is kept as bytes, and each run writes
 * those bytes back, opens them, applies one repair and copies the resulting tables into lists of
 * strings. The row-by-row run comes first and serves as the reference that the bulk run must
 * match. Both runs share a fixed clock, because the journal records they write carry dates.
 */
#include "foundation/Clock.h"
#include "foundation/SerialQueue.h"
#include "logic/BalanceLogic.h"
#include "logic/LogicRegistry.h"
#include "logic/TransactionLogic.h"
#include "make-profile/ProfileMaker.h"
#include "model/Balance.h"
#include "model/Transaction.h"
#include "schema/DatabaseProvider.h"
#include "storage/CleanCloseRecord.h"
#include "storage/OpenProfile.h"
#include "support/TestDocuments.h"

#include <QCoreApplication>
#include <QFile>
#include <QtTest>

#include <sqlite3.h>

#include <functional>
#include <memory>

using namespace dorvask;

namespace {

// Every stored value of every row the queries give, exactly: amounts with all their digits.
QStringList rowsOf(sqlite3* db, const char* sql)
{
    QStringList rows;
    sqlite3_stmt* s = nullptr;
    // A statement that can't be prepared gives its error message as the only row, so a failed
    // query doesn't look like an empty table. There is no statement to finalize in that case.
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
        rows.append(QString::fromUtf8(sqlite3_errmsg(db)));
        return rows;
    }
    while (sqlite3_step(s) == SQLITE_ROW) {
        QStringList fields;
        for (int i = 0; i < sqlite3_column_count(s); ++i) {
            switch (sqlite3_column_type(s, i)) {
            case SQLITE_NULL:
                fields.append(QStringLiteral("NULL"));
                break;
            case SQLITE_FLOAT:
                // Seventeen significant digits tell any two different doubles apart: 0.1 + 0.2
                // gives 0.30000000000000004, while 0.3 gives 0.29999999999999999.
                fields.append(QString::number(sqlite3_column_double(s, i), 'g', 17));
                break;
            default:
                // Integers arrive here too, and SQLite turns them into text. The explicit byte
                // count keeps whatever follows a zero byte.
                fields.append(
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                                      sqlite3_column_bytes(s, i)));
            }
        }
        rows.append(fields.join(QLatin1Char('|')));
    }
    sqlite3_finalize(s);
    return rows;
}

// What one run leaves behind. The lists stay empty unless the repair ran and reported success.
struct Outcome
{
    // Stays 0 if the profile could not be written or opened, and is -1 if it opened but no repair
    // set a count.
    int changed = 0;
    QStringList transactions, journal, rules, classes, reminders, totals;
    // The connection's own triggers and tables: what keeps the totals of later saves.
    QStringList connection;
};

// A row with two accounts counts once, even if neither account uses reconciliation, since the OR
// tests a single row.
constexpr const char* kOpenRowsOfUnreconciledAccounts =
    "SELECT COUNT(*) FROM `transactions` WHERE `isCleared` = 0 AND `isDeleted` = 0 AND "
    "(`cashFlowPrimaryKey` IN (SELECT `primaryKey` FROM `balance` WHERE `useReconcile` = 0) OR "
    "`secondCashFlowPrimaryKey` IN (SELECT `primaryKey` FROM `balance` WHERE `useReconcile` = "
    "0))";

} // namespace

class ReconciliationRepairTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TestDocuments> m_documents;
    QString m_database;
    // The generated database file, byte for byte, so that the second run doesn't start from what
    // the first one changed.
    QByteArray m_made;

    // Opens the profile as generated, after an outside change so both ways add the totals up
    // from the same rows, and runs the repair one way.
    Outcome repairedProfile(const std::function<bool(DatabaseProvider&, int&)>& repair)
    {
        Outcome outcome;
        (void)CleanCloseRecord::remove(m_database);
        QFile::remove(m_database);
        QFile file(m_database);
        if (!file.open(QIODevice::WriteOnly) || file.write(m_made) != m_made.size())
            return outcome;
        // Closing flushes the bytes to disk before the database is opened from the same path.
        file.close();
        std::shared_ptr<DatabaseProvider> provider =
            DatabaseProvider::open(ProfileMaker::profileKey());
        if (!provider)
            return outcome;
        OpenProfile::setDataProvider(provider);
        auto* balances = provider->logicFor<BalanceLogic, Balance>();
        (void)balances->arrayAllCashAssets();
        // The queue has to be idle first; only then does sending posted events deliver everything
        // its work posted to this thread before the repair starts.
        balances->getSumQueue().waitUntilIdle();
        QCoreApplication::sendPostedEvents();
        sqlite3* db = provider->database();
        outcome.changed = -1;
        // With no open rows the repair is skipped, so a run can't succeed by having nothing to do.
        if (rowsOf(db, kOpenRowsOfUnreconciledAccounts) != QStringList{QStringLiteral("0")} &&
            repair(*provider, outcome.changed)) {
            // Sorting by key keeps the order in which a repair wrote its rows from counting as a
            // difference.
            outcome.transactions = rowsOf(db, "SELECT * FROM `transactions` ORDER BY `primaryKey`");
            outcome.journal = rowsOf(db, "SELECT * FROM `sync` ORDER BY `itemId`");
            outcome.rules = rowsOf(db, "SELECT * FROM `periodicity` ORDER BY `primaryKey`");
            outcome.classes = rowsOf(db, "SELECT * FROM `classType` ORDER BY `primaryKey`");
            outcome.reminders = rowsOf(db, "SELECT * FROM `localNotification` ORDER BY 1");
            // Temp tables exist only on this connection, so they must be read before the provider
            // is released.
            outcome.totals = rowsOf(db, "SELECT * FROM temp.`keptAccountTotals` ORDER BY "
                                        "`account`, `kind`, `typeKey`, `balanceChange`, "
                                        "`cleared`");
            outcome.connection = rowsOf(db, "SELECT `type`, `name`, `sql` FROM temp.sqlite_master "
                                            "WHERE `name` NOT LIKE 'sqlite_autoindex%' AND "
                                            "`name` <> 'openRowsToClear' ORDER BY `name`");
        }
        // Both queues finish before the provider is let go, so their work doesn't run on into the
        // next run, which replaces the file.
        provider->q_loadData().waitUntilIdle();
        balances->getSumQueue().waitUntilIdle();
        QCoreApplication::sendPostedEvents();
        OpenProfile::setDataProvider(nullptr);
        provider.reset();
        QCoreApplication::sendPostedEvents();
        return outcome;
    }

private slots:
    void initTestCase()
    {
        registerLogics();
        m_documents = std::make_unique<test::TestDocuments>();
        const ProfileMaker::Result made = ProfileMaker::make(1500, 5);
        QVERIFY2(made.ok, qPrintable(made.error));
        m_database = made.databasePath;
        QFile file(m_database);
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_made = file.readAll();
        QVERIFY(!m_made.isEmpty());
    }

    void cleanupTestCase()
    {
        OpenProfile::setDataProvider(nullptr);
        m_documents.reset();
    }

    // The repair of a first start writes, all at once, what editing each open row in turn
    // writes: the rows, their journal records, the rules and reminders, the default class and
    // the kept account totals, to the last bit.
    void repairAtOnceLeavesWhatEditingEachRowLeaves()
    {
        // Both ways date their journal records at the same moment: the one the profile was
        // written at, so each record is dated a second after the one it replaces.
        const ScopedFixedClock clock(ProfileMaker::moment());
        const Outcome oneByOne = repairedProfile([](DatabaseProvider& provider, int& changed) {
            auto* transactions = provider.logicFor<TransactionLogic, Transaction>();
            QStringList accounts;
            for (const QString& row :
                 rowsOf(provider.database(),
                        "SELECT `primaryKey` FROM `balance` WHERE `useReconcile` = 0"))
                accounts.append(row);
            // Replaces the -1 set by the caller before rows are counted.
            changed = 0;
            if (!provider.beginTransaction())
                return false;
            // All the edits share one transaction, so a failure part way rolls back the rows
            // already cleared.
            if (!transactions->clearOpenRowsOneByOne(accounts, changed)) {
                provider.rollbackTransaction();
                return false;
            }
            return provider.commitTransaction();
        });
        // Without these checks, two runs that both failed would compare as equal empty outcomes.
        QVERIFY(oneByOne.changed > 0);
        QVERIFY(!oneByOne.transactions.isEmpty());

        const Outcome atOnce = repairedProfile([](DatabaseProvider& provider, int& changed) {
            auto* balances = provider.logicFor<BalanceLogic, Balance>();
            // Counted before the repair, since afterwards the same query must give 0. With 12 open
            // rows this is 12, and the row-by-row run must have reported 12 as well.
            changed = rowsOf(provider.database(), kOpenRowsOfUnreconciledAccounts).value(0).toInt();
            return balances->offReconcilationForAllBalanceNotUseReconcilation() &&
                   rowsOf(provider.database(), kOpenRowsOfUnreconciledAccounts) ==
                       QStringList{QStringLiteral("0")};
        });
        QCOMPARE(atOnce.changed, oneByOne.changed);
        QCOMPARE(atOnce.transactions, oneByOne.transactions);
        QCOMPARE(atOnce.journal, oneByOne.journal);
        QCOMPARE(atOnce.rules, oneByOne.rules);
        QCOMPARE(atOnce.classes, oneByOne.classes);
        QCOMPARE(atOnce.reminders, oneByOne.reminders);
        QCOMPARE(atOnce.totals, oneByOne.totals);
        // Equal lists prove nothing if both are empty, so the reference must hold at least one
        // trigger or table.
        QVERIFY(!oneByOne.connection.isEmpty());
        QCOMPARE(atOnce.connection, oneByOne.connection);
    }
};

QTEST_GUILESS_MAIN(ReconciliationRepairTest)
#include "tst_reconciliationrepair.moc"
