#pragma once

#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "foundation/KeyedObject.h"
#include "model/Periodicity.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "storage/SqliteFunctions.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cmath>
#include <memory>

struct sqlite3_stmt;

namespace dorvask::logichelpers {

// Small conversions that many logic files need in exactly the same form: one definition keeps
// them alike and lets the library compile in batches.

// Dates are stored and compared in whole seconds since 1970; an invalid date counts as 0.
[[nodiscard]] inline qint64 wholeSeconds(const QDateTime& date)
{
    return qint64(datewithstring::timeInterval(date));
}

// Now, cut to the whole second it is stored as, so a record compares equal to its stored form.
[[nodiscard]] inline QDateTime nowWholeSeconds()
{
    return datewithstring::dateWithTimeInterval(std::floor(Clock::nowSecondsSince1970()));
}

[[nodiscard]] inline std::shared_ptr<Transaction> asTransaction(const KeyedObjectPtr& object)
{
    return std::dynamic_pointer_cast<Transaction>(object);
}

// The rule of a transaction that happens once.
[[nodiscard]] inline std::shared_ptr<Periodicity> oneOffRule()
{
    auto rule = std::make_shared<Periodicity>();
    rule->setPeriodicityType(Periodicity::TypeOnce);
    rule->setCount(1);
    return rule;
}

template <class Entity>
[[nodiscard]] QString keyOf(const std::shared_ptr<Entity>& entity)
{
    return entity ? entity->primaryKey() : QString();
}

// One parameter per value, joined by commas.
[[nodiscard]] inline QByteArray placeholders(qsizetype count)
{
    QByteArray text;
    text.reserve(count * 3);
    for (qsizetype index = 0; index < count; ++index)
        text.append(index == 0 ? "?" : ", ?");
    return text;
}

// Binds the two types that carry no statement line of their own, opening balances and
// adjustments, from the given parameter on.
inline void bindSystemTypes(sqlite3_stmt* statement, int first)
{
    sqliteBindString(statement, first,
                     TransactionType::primaryKeyForIndentifier(TransactionType::OpeningBalance));
    sqliteBindString(statement, first + 1,
                     TransactionType::primaryKeyForIndentifier(TransactionType::BalanceAdjustment));
}

} // namespace dorvask::logichelpers
