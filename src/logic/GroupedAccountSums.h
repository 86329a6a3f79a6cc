#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>

struct sqlite3;

namespace dorvask {

class BaseProvider;

// Every account's registered and imported rows that are not deleted, totalled in one pass over
// the transactions by account column, account, type, balance-change flag and cleared flag.
// Opening a profile asks for the sums of every account at once: one pass answers them all where
// a few statements per account would read each account's rows again. The totals stay valid until
// the connection writes (or another connection commits); a balance at a date is then the total
// less the rows after the date, found by the date in the account indexes, so a register of a late
// period does not add up the years before it.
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

    // The totals as the connection holds its rows now. When the rows changed since they were
    // read they are read again if readIfStale allows, else null. Null as well while a transaction
    // is open on the connection (its rows may still go back) or when they cannot be read.
    [[nodiscard]] std::shared_ptr<const Snapshot> current(BaseProvider& store, bool readIfStale);
    // Whether the totals were read since the logic started or was cleared.
    [[nodiscard]] bool hasRead() const;
    // Whether the totals last read gave at least this many answers before a change made them
    // stale. Changes made while many accounts are summed would otherwise have each account read
    // the whole table again.
    [[nodiscard]] bool servedRun(int accounts) const;
    // Forgets the totals; for a database file that was replaced.
    void clear();

private:
    struct Stamp
    {
        sqlite3* database = nullptr;
        qint64 changes = -1;
        qint64 dataVersion = -1;
        bool operator==(const Stamp&) const = default;
    };
    // Unset (database null) while a transaction is open or the version cannot be read.
    [[nodiscard]] static Stamp stampOf(BaseProvider& store);
    [[nodiscard]] static std::shared_ptr<const Snapshot> read(BaseProvider& store);

    mutable std::mutex m_mutex;
    std::shared_ptr<const Snapshot> m_snapshot;
    Stamp m_stamp;
    bool m_hasRead = false;
    // How many answers the totals last read gave.
    int m_served = 0;
};

} // namespace dorvask
