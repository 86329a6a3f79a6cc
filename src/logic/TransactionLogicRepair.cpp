// The one-time repair of occurrences registered twice for one series date, a few hours apart,
// as a daylight-saving shift once made the automatic registration do.
//
// It runs on the provider's loading queue during the refresh. Any statement that fails stops it
// with false: the refresh then leaves the repair due and runs it again next time, which is safe
// because a copy already removed is not found again.

#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "foundation/Log.h"
#include "logic/LogicHelpers.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Payee.h"
#include "model/Periodicity.h"
#include "model/Transaction.h"
#include "storage/BaseProvider.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <QByteArray>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

namespace dorvask {

namespace {

using logichelpers::wholeSeconds;

using TransactionPtr = TransactionLogic::TransactionPtr;

// Amounts closer than the single-precision epsilon (2^-23) are the same amount: older versions
// kept some of them in floats.
constexpr double kAmountTolerance = 1.1920928955078125e-07;

bool sameAmount(double a, double b)
{
    return std::fabs(a - b) < kAmountTolerance;
}

// Both absent, or both present with one key.
template <class Entity>
bool sameReference(const std::shared_ptr<Entity>& a, const std::shared_ptr<Entity>& b)
{
    if (!a || !b)
        return !a && !b;
    return a->primaryKey() == b->primaryKey();
}

// An occurrence nobody touched: registered as the template says, on its own plan date.
bool isPlainCopy(const Transaction& copy, const Transaction& plan)
{
    return copy.transactionClassType() == Transaction::Registered &&
           sameAmount(copy.sum(), plan.sum()) && sameAmount(copy.secondSum(), plan.secondSum()) &&
           sameAmount(copy.interest(), plan.interest()) &&
           sameAmount(copy.principal(), plan.principal()) &&
           sameAmount(copy.extraPayment(), plan.extraPayment()) &&
           std::llabs(wholeSeconds(copy.date()) - wholeSeconds(copy.planDate())) <=
               TransactionLogic::kPlanDateTolerance &&
           sameReference(copy.category(), plan.category()) &&
           sameReference(copy.cashFlow(), plan.cashFlow()) &&
           sameReference(copy.secondCashFlow(), plan.secondCashFlow()) &&
           sameReference(copy.liabilities(), plan.liabilities()) &&
           sameReference(copy.assets(), plan.assets()) &&
           sameReference(copy.payee(), plan.payee()) &&
           sameReference(copy.classType(), plan.classType());
}

// The plan dates of the template's live occurrences near any of the dates, read in runs of
// kMaxDatesPerStatement dates, one range term per date. Nullopt when a statement failed.
std::optional<std::vector<qint64>> storedPlanDates(BaseProvider& store, const QString& planKey,
                                                   const std::vector<qint64>& dates)
{
    std::vector<qint64> found;
    const auto runLength = size_t(TransactionLogic::kMaxDatesPerStatement);
    for (size_t first = 0; first < dates.size(); first += runLength) {
        const size_t end = std::min(first + runLength, dates.size());
        QByteArray sql("SELECT `planDate` FROM `transactions` WHERE `planPrimaryKey` = ? AND "
                       "`isDeleted` = 0 AND (");
        for (size_t i = first; i < end; ++i)
            sql += i == first ? "(`planDate` >= ? AND `planDate` <= ?)"
                              : " OR (`planDate` >= ? AND `planDate` <= ?)";
        sql += ")";
        Statement statement = store.prepareStatement(sql);
        if (!statement)
            return std::nullopt;
        int index = 1;
        sqliteBindString(statement.get(), index++, planKey);
        for (size_t i = first; i < end; ++i) {
            sqliteBindInt64(statement.get(), index++,
                            dates[i] - TransactionLogic::kPlanDateTolerance);
            sqliteBindInt64(statement.get(), index++,
                            dates[i] + TransactionLogic::kPlanDateTolerance);
        }
        int result = SQLITE_ROW;
        while ((result = store.sqlite3_step(statement)) == SQLITE_ROW)
            found.push_back(sqliteColumnInt64(statement.get(), 0, store.database()));
        if (result != SQLITE_DONE)
            return std::nullopt;
    }
    return found;
}

} // namespace

bool TransactionLogic::removeDuplicateTransactionSummerTime()
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return false;
    const QDateTime now = Clock::now();
    // Every template first, deleted ones too; the statement is done before anything is written.
    TransactionList plans;
    {
        Statement statement =
            store->prepareStatement("SELECT * FROM `transactions` WHERE (`transactionClassType` "
                                    "= 1 OR `transactionClassType` = 2)");
        if (!statement)
            return false;
        int result = SQLITE_ROW;
        while ((result = store->sqlite3_step(statement)) == SQLITE_ROW) {
            if (auto plan =
                    std::dynamic_pointer_cast<Transaction>(getObjectWithStatement(statement, true)))
                plans.append(std::move(plan));
        }
        if (result != SQLITE_DONE)
            return false;
    }

    int removed = 0;
    bool finished = true;
    for (const TransactionPtr& plan : std::as_const(plans)) {
        // A profile closed meanwhile keeps what was removed so far; the rest waits.
        if (provider() == nullptr || !removeDuplicatesOfPlan(plan, now, removed)) {
            finished = false;
            break;
        }
    }
    if (removed > 0)
        perform();
    return finished;
}

bool TransactionLogic::removeDuplicatesOfPlan(const TransactionPtr& plan, const QDateTime& now,
                                              int& removed)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return false;
    std::vector<qint64> dates;
    for (const QDateTime& date :
         datePossibleRegisteredTransactionByPlan(plan, QDateTime(), now, false))
        dates.push_back(wholeSeconds(date));
    if (dates.empty())
        return true;
    const std::optional<std::vector<qint64>> stored =
        storedPlanDates(*store, plan->primaryKey(), dates);
    if (!stored) {
        logMessage(QStringLiteral("removeDuplicateTransactionSummerTime: the occurrences of %1 "
                                  "could not be read")
                       .arg(plan->primaryKey()));
        return false;
    }

    for (const qint64 date : dates) {
        const qint64 low = date - kPlanDateTolerance;
        const qint64 high = date + kPlanDateTolerance;
        const auto near = std::count_if(stored->begin(), stored->end(), [&](qint64 planDate) {
            return planDate >= low && planDate <= high;
        });
        if (near < 2)
            continue;

        // Deleted rows are no doubles: one kept back could otherwise be the only one left.
        TransactionList candidates;
        {
            Statement statement = store->prepareStatement(
                "SELECT * FROM `transactions` WHERE `planPrimaryKey`=? AND (`planDate` >= ? AND "
                "`planDate` <=? ) AND `transactionClassType` = ? AND `isDeleted` = 0 ORDER BY "
                "`date`");
            if (!statement)
                return false;
            sqliteBindString(statement.get(), 1, plan->primaryKey());
            sqliteBindInt64(statement.get(), 2, low);
            sqliteBindInt64(statement.get(), 3, high);
            sqliteBindInt64(statement.get(), 4, Transaction::Registered);
            int result = SQLITE_ROW;
            while ((result = store->sqlite3_step(statement)) == SQLITE_ROW) {
                if (auto t = std::dynamic_pointer_cast<Transaction>(
                        getObjectWithStatement(statement, true)))
                    candidates.append(std::move(t));
            }
            if (result != SQLITE_DONE)
                return false;
        }
        if (candidates.size() < 2)
            continue;

        TransactionList copies;
        for (const TransactionPtr& candidate : std::as_const(candidates)) {
            if (isPlainCopy(*candidate, *plan))
                copies.append(candidate);
        }
        // The date keeps one occurrence: the latest, when all of them are copies.
        if (copies.size() == candidates.size())
            copies.removeLast();
        for (const TransactionPtr& copy : std::as_const(copies)) {
            if (!removeDuplicateCopy(plan, copy))
                return false;
            ++removed;
        }
    }
    return true;
}

bool TransactionLogic::removeDuplicateCopy(const TransactionPtr& plan, const TransactionPtr& copy)
{
    const auto rule = copy->periodicity();
    // A copy made from the template may name the template's own rule; deleting the copy must
    // not take the series with it.
    const bool sharesRule =
        rule && plan->periodicity() && rule->primaryKey() == plan->periodicity()->primaryKey();
    const bool stored = runChange("removeDuplicateTransactionSummerTime", [&] {
        if (sharesRule) {
            copy->setPeriodicity(nullptr);
            addUndo([copy, rule] { copy->setPeriodicity(rule); });
        }
        return unregisterTransaction(copy, true) &&
               deleteObject(copy, true, SyncPtr(), false, true);
    });
    if (!stored)
        logMessage(QStringLiteral("removeDuplicateTransactionSummerTime: the copy %1 could not "
                                  "be removed")
                       .arg(copy->primaryKey()));
    return stored;
}

} // namespace dorvask
