// Automatic registration: the due dates of automatic templates become registered transactions,
// at start-up and after a template was saved, and registered occurrences after the end of an
// automatic series are taken back.
//
// Both callers run on the provider's loading queue, but a registration may also come from
// elsewhere. One run is one database transaction: every due date of every template it finds is
// stored with its journal row, or none is, and a failure is told once. The open dates of a
// template are read inside that transaction, under the provider's write lock: two registrations of
// one template then store each date once, whichever threads they run on.

#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "foundation/Log.h"
#include "foundation/Strings.h"
#include "logic/LogicHelpers.h"
#include "logic/OpeningDatesOfRun.h"
#include "logic/SyncLogic.h"
#include "logic/TransactionLogic.h"
#include "model/Periodicity.h"
#include "model/Transaction.h"
#include "storage/BaseProvider.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <QScopeGuard>

#include <sqlite3.h>

#include <atomic>
#include <optional>

namespace dorvask {

namespace {

using logichelpers::asTransaction;
using logichelpers::oneOffRule;
using logichelpers::wholeSeconds;

// The memo of a registered automatic occurrence: the template's memo, a blank and a carriage
// return, then the note that the program registered it.
QString automaticDescription(const QString& memo)
{
    const QString note = Strings::text("AutoTransactionDescription");
    if (memo.isEmpty())
        return note;
    return memo + QStringLiteral(" \r") + note;
}

std::atomic<bool> s_registersRowByRow{false};

} // namespace

void TransactionLogic::setRegistersRowByRowForTesting(bool rowByRow)
{
    s_registersRowByRow = rowByRow;
}

void TransactionLogic::registerAutomaticTransactions()
{
    bool idle = false;
    if (!m_runRegisterAuto.compare_exchange_strong(idle, true))
        return;
    registerAutomaticTransactionsInBackground();
    m_runRegisterAuto = false;
}

void TransactionLogic::registerAutomaticTransactionsInBackground()
{
    // Clears the mark only when this run set it, so a run going on another thread stays marked.
    // Two runs at once store each date once: see the top of this file.
    const bool going = m_runRegisterAuto.exchange(true);
    const auto unmark = qScopeGuard([&] {
        if (!going)
            m_runRegisterAuto = false;
    });
    BaseProvider* store = provider();
    if (store == nullptr)
        return;
    TransactionList templates;
    guardedCall("registerAutomaticTransactionsInBackground", [&] {
        Statement statement = store->prepareStatement(
            "SELECT * FROM `transactions` WHERE `transactionClassType` = 2 AND `date` <= ? AND "
            "`isDeleted` = 0 ORDER BY `date` DESC");
        if (!statement)
            return;
        sqliteBindInt64(statement.get(), 1, wholeSeconds(Clock::now()));
        int result = SQLITE_ROW;
        // Read to the end before anything is written: the registrations commit on this
        // connection while the read would still be open.
        while ((result = store->sqlite3_step(statement)) == SQLITE_ROW) {
            if (auto plan = asTransaction(getObjectWithStatement(statement, false)))
                templates.append(std::move(plan));
        }
        if (result != SQLITE_DONE)
            logMessage(QStringLiteral("The automatic templates could not all be read"));
    });

    if (templates.isEmpty())
        return;

    bool registered = false;
    const bool stored = runChange("registerAutomaticTransactionsInBackground", [&] {
        // What the run learns of opening balances, unless occurrences go one by one.
        std::optional<OpeningDatesOfRun> openings;
        if (!s_registersRowByRow.load())
            openings.emplace(*this);
        for (const TransactionPtr& plan : std::as_const(templates)) {
            const std::optional<bool> done = registerDueDates(plan);
            if (!done)
                return false;
            registered = *done || registered;
        }
        return true;
    });
    if (!stored) {
        reportFailedRegistration();
        return;
    }
    if (registered && provider() != nullptr) {
        perform();
        performBalanceLogic();
    }
}

bool TransactionLogic::registerAutomaticTransaction(const TransactionPtr& plan, bool withPerform)
{
    if (!plan || plan->primaryKey().isEmpty() || provider() == nullptr)
        return false;
    bool registered = false;
    const bool stored = runChange("registerAutomaticTransaction:perform:", [&] {
        // What the run learns of opening balances, unless occurrences go one by one.
        std::optional<OpeningDatesOfRun> openings;
        if (!s_registersRowByRow.load())
            openings.emplace(*this);
        const std::optional<bool> done = registerDueDates(plan);
        registered = done.value_or(false);
        return done.has_value();
    });
    if (!stored) {
        reportFailedRegistration();
        return false;
    }
    if (registered && withPerform && provider() != nullptr) {
        perform();
        performBalanceLogic();
    }
    return registered;
}

std::optional<bool> TransactionLogic::registerDueDates(const TransactionPtr& plan)
{
    if (!plan || plan->primaryKey().isEmpty())
        return false;
    if (plan->transactionClassType() != Transaction::Automatic || plan->isDeleted())
        return false;
    const QDateTime now = Clock::now();
    if (!plan->date().isValid() || plan->date() > now)
        return false;

    // The open dates are read inside the caller's transaction, under the provider's write lock:
    // no other registration can take one of them before this one commits or rolls back, so each
    // date needs no second look. Outside a transaction that promise does not hold.
    BaseProvider* store = provider();
    if (store == nullptr || !store->inTransaction())
        return std::nullopt;
    // Empty also when the stored occurrences could not be read: registering every past date
    // then would double the ones that exist.
    const QList<QDateTime> dates = onlyPlanDateArray(plan, QDateTime(), now, true);
    // The account screens hear of the template's dates once, not once per date.
    const bool rowByRow = s_registersRowByRow.load();
    for (const QDateTime& date : dates) {
        // A profile closed meanwhile stores nothing of the run.
        if (provider() == nullptr)
            return std::nullopt;
        if (!registerAutomaticOccurrence(plan, date, rowByRow)) {
            logMessage(QStringLiteral("The occurrence of %1 on %2 could not be registered")
                           .arg(plan->primaryKey(), date.toString(Qt::ISODate)));
            return std::nullopt;
        }
    }
    if (!rowByRow && !dates.isEmpty())
        sendBalanceDelegate();
    return !dates.isEmpty();
}

void TransactionLogic::reportFailedRegistration()
{
    logMessage(QStringLiteral("The automatic registration stored nothing"));
    // A profile that closed meanwhile has no one left to tell.
    if (BaseProvider* store = provider())
        store->showDatabaseErrorAlertOnce();
}

bool TransactionLogic::registerAutomaticOccurrence(const TransactionPtr& plan,
                                                   const QDateTime& date, bool sendDelegate)
{
    TransactionPtr occurrence = plan->copyTransaction();
    if (!occurrence)
        return false;
    occurrence->setPrimaryKey(BaseObject::generateNewPrimaryKey());
    occurrence->setDate(date);
    occurrence->setPlanDate(date);
    occurrence->setPlanPrimaryKey(plan->primaryKey());
    occurrence->setTransactionClassType(Transaction::Registered);
    occurrence->setIsDeleted(false);
    occurrence->setPeriodicity(oneOffRule());
    occurrence->setDescription(automaticDescription(plan->description()));

    // Journaled as made on the date it stands for, so the occurrence another device registered
    // for the same date is not taken for a newer change.
    // Blank: every field a new record would take from the present is set below.
    auto record = std::make_shared<Sync>(Sync::blank);
    record->setTableName(SyncLogic::tableNameByObject(occurrence));
    record->setItemId(occurrence->primaryKey());
    if (SyncLogic* journal = syncLogic())
        journal->fillSyncNow(record);
    record->setAction(Sync::Add);
    record->setSystemDate(QDateTime::fromSecsSinceEpoch(wholeSeconds(date)));

    return runChange("registerAutomaticTransaction:perform:", [&] {
        return addObject(occurrence, true, record, false, true) &&
               registerTransaction(occurrence, true, sendDelegate);
    });
}

bool TransactionLogic::deleteRegisteredAutoTransactionAfterEndDate(const TransactionPtr& t)
{
    if (!t || t->transactionClassType() != Transaction::Automatic || t->primaryKey().isEmpty())
        return true;
    const std::shared_ptr<Periodicity> rule = t->periodicity();
    if (!rule || !rule->endDate().isValid())
        return true;
    BaseProvider* store = provider();
    if (store == nullptr)
        return false;

    TransactionList after;
    const bool read = guarded("deleteRegisteredAutoTransactionAfterEndDate:", false, [&] {
        Statement statement = store->prepareStatement(
            "SELECT * FROM `transactions` WHERE `transactionClassType` = 0 AND `isDeleted` = 0 "
            "AND `planPrimaryKey` = ? AND `planDate` > ?");
        if (!statement)
            return false;
        sqliteBindString(statement.get(), 1, t->primaryKey());
        sqliteBindInt64(statement.get(), 2, wholeSeconds(rule->endDate()));
        int result = SQLITE_ROW;
        while ((result = store->sqlite3_step(statement)) == SQLITE_ROW) {
            if (auto occurrence = asTransaction(getObjectWithStatement(statement, true)))
                after.append(std::move(occurrence));
        }
        return result == SQLITE_DONE;
    });
    // The caller's change fails rather than leave registered occurrences after the end.
    if (!read)
        return false;
    // Inside the caller's transaction: the series change and the take-backs are stored
    // together or not at all.
    for (const TransactionPtr& occurrence : std::as_const(after)) {
        if (!deleteRegisteredTransactionDirect(occurrence))
            return false;
    }
    return true;
}

void TransactionLogic::performBalanceLogic()
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return;
    LogicObject* accounts = store->getLogicForType(QStringLiteral("Balance"), QString());
    if (accounts == nullptr)
        return;
    store->afterCommit([accounts] { accounts->perform(); });
}

} // namespace dorvask
