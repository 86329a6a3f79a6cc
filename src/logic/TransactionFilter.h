#pragma once

#include <QDateTime>
#include <QList>

#include <memory>

namespace dorvask {

class Balance;
class Categories;
class ClassType;
class Payee;
class TransactionType;

// The selection behind reports, budgets and exports: rows of the given classes dated from `from`
// to the end of `to`'s day, narrowed by every list that is not empty (an account matches as
// either side of a transfer).
struct TransactionFilter
{
    // Transaction classes (Transaction::Registered...); an empty list selects nothing.
    QList<qint32> classes;
    QDateTime from;
    QDateTime to;
    QList<std::shared_ptr<ClassType>> classTypes;
    QList<std::shared_ptr<TransactionType>> transactionTypes;
    QList<std::shared_ptr<Payee>> payees;
    QList<std::shared_ptr<Balance>> accounts;
    QList<std::shared_ptr<Categories>> categories;
    // Opening balances and adjustments are left out unless this is set.
    bool showSystemTransaction = false;
    // 0 all rows, 1 cleared only, any other value uncleared only.
    qint32 clearedTransaction = 0;
};

} // namespace dorvask
