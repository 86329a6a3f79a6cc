#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

namespace dorvask {

class TransactionLogic;

// What one run of many adds on one thread knows of its accounts' opening-balance dates, so that
// the opening-balance check of each add asks the file once per account instead of once per row.
// Lives on the stack of the run; while it does, the checks of that logic on that thread use it.
// Every change of an opening balance (an add, an edit, a zero opening made) forgets all it knew:
// those are rare, and the next check reads the file again.
class OpeningDatesOfRun
{
public:
    explicit OpeningDatesOfRun(const TransactionLogic& logic);
    ~OpeningDatesOfRun();
    OpeningDatesOfRun(const OpeningDatesOfRun&) = delete;
    OpeningDatesOfRun& operator=(const OpeningDatesOfRun&) = delete;

    // The innermost run of the logic on this thread; null outside any.
    [[nodiscard]] static OpeningDatesOfRun* current(const TransactionLogic& logic);

    // Nullopt when the account's date is not known yet; an invalid date is "no opening balance".
    [[nodiscard]] std::optional<QDateTime> known(const QString& accountKey) const;
    void remember(const QString& accountKey, const QDateTime& date);
    // Here and in the runs of the same logic further out.
    void forgetAll();

private:
    const TransactionLogic* m_logic;
    OpeningDatesOfRun* m_outer;
    QHash<QString, QDateTime> m_dates;
};

} // namespace dorvask
