#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace dorvask {

class Balance;
class BalanceLogic;

// The account's balances before each of the dates (ascending), in one read of its rows instead
// of one query per date: the figures BalanceLogic::getSumForObject(balance, nullptr, date, false,
// false) gives date by date. Empty for a null account, nullopt when the rows could not be read.
[[nodiscard]] std::optional<QList<double>>
registeredSumsBeforeDates(BalanceLogic& balances, const std::shared_ptr<Balance>& balance,
                          const QList<QDateTime>& dates);

// The same for several accounts in one read of the table, for reports that need the history of
// many accounts: by the accounts' keys. An account whose value restarts at a sale is asked date
// by date. Nullopt when the rows could not be read.
[[nodiscard]] std::optional<QHash<QString, QList<double>>>
registeredSumsBeforeDates(BalanceLogic& balances, const QList<std::shared_ptr<Balance>>& accounts,
                          const QList<QDateTime>& dates);

// Whether every account of the profile has its sums computed and published, none of them being
// computed again: what the account screens show is final. Reads the account lists first.
[[nodiscard]] bool accountSumsSettled(BalanceLogic& balances);

} // namespace dorvask
