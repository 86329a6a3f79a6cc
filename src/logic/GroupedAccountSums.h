#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>

struct sqlite3;

namespace dorvask {

class BaseProvider;

// Every account's registered and imported rows that are not deleted, totalled by account column,
// account, type, balance-change flag and cleared flag. The totals are kept beside the rows in a
// table of the connection, moved by triggers in the same statement (and so the same
// transaction) as every insert, change and removal of a row, so a save moves exactly the totals
// of the accounts it touched and nothing is added up again. The table goes with the file's
// clean-close record and comes back at the next open of the unchanged file; only a file changed
// outside the program, or a commit by another connection, has the rows added up again, once.
// A balance at a date is then the total less the rows after the date, found by the date in the
// account indexes, so a register of a late period does not add up the years before it.
class GroupedAccountSums
{
public:
    enum Column
    {
        CashFlow,
        SecondCashFlow,
        Assets,
        Liabilities,
        ColumnCount,
    };
    struct Totals
    {
        double sum = 0;
        double secondSum = 0;
        double principal = 0;
        double extraPayment = 0;
    };
    // The rows of one account in one column sharing a type and the two flags.
    struct Group
    {
        QString typeKey;
        bool balanceChange = false;
        bool cleared = false;
        Totals totals;
    };
    struct Snapshot
    {
        QHash<QString, QList<Group>> byAccount[ColumnCount];
    };

    // The kept totals of one account as the connection holds its rows now. When none are kept
    // yet (or they fell behind another connection's commit) they are made first if mayPrepare
    // allows, else null. Null as well while a transaction is open on the connection (its rows
    // may still go back) or when they cannot be read.
    [[nodiscard]] std::shared_ptr<const Snapshot> current(BaseProvider& store,
                                                          const QString& account, bool mayPrepare);
    // Every account's kept totals; null under the same conditions.
    [[nodiscard]] std::shared_ptr<const Snapshot> currentForAll(BaseProvider& store,
                                                                bool mayPrepare);
    // Every account's totals added up from the rows themselves, as the kept ones must be.
    [[nodiscard]] static std::shared_ptr<const Snapshot> addUpRows(BaseProvider& store);
    // Whether the kept totals were last made by adding up every row rather than taken from the
    // clean-close record.
    [[nodiscard]] bool lastPreparedByAddingUp() const;
    // Marks cleared the rows whose rowids the temp table (column `saved`) lists, inside the
    // caller's transaction, and moves the kept totals exactly as updating the rows one by one in
    // the table's order would.
    [[nodiscard]] static bool markRowsCleared(BaseProvider& store, const char* rowsTable);
    // Forgets the totals; for a database file that was replaced.
    void clear();

private:
    [[nodiscard]] bool prepare(BaseProvider& store);
    [[nodiscard]] bool keptTotalsAreCurrent(BaseProvider& store);
    [[nodiscard]] static std::shared_ptr<const Snapshot> readKept(BaseProvider& store,
                                                                  const QString* account);

    mutable std::mutex m_mutex;
    bool m_lastPreparedByAddingUp = false;
    // The file's schema version when the totals were made.
    qint64 m_schemaVersion = -1;
};

} // namespace dorvask
