// Paying a planned occurrence, taking a payment back, and the list actions that delete an
// occurrence, a whole series or a registered transaction.
//
// Each of them is one database transaction: the rows, their journal records and the balance
// effect are stored together or not at all. The overdue count, the reminders and the account
// screens follow only once it is stored; a failure shows the storage alert once and leaves the
// objects the lists show as they were.

#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "logic/LogicHelpers.h"
#include "logic/TransactionLogic.h"
#include "model/Periodicity.h"
#include "model/Transaction.h"
#include "storage/BaseProvider.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QObject>

namespace dorvask {

namespace {

using logichelpers::asTransaction;
using logichelpers::oneOffRule;

void lowerCount(std::atomic<qint32>& count)
{
    qint32 current = count.load();
    while (current > 0 && !count.compare_exchange_weak(current, current - 1)) {
    }
}

// The fields the prepare steps and the occurrence delete change on a shown occurrence.
struct OccurrenceFields
{
    explicit OccurrenceFields(const Transaction& t)
        : kind(t.transactionClassType())
        , rule(t.periodicity())
        , planDate(t.planDate())
        , deleted(t.isDeleted())
    {}
    void restore(Transaction& t) const
    {
        t.setTransactionClassType(kind);
        t.setPeriodicity(rule);
        t.setPlanDate(planDate);
        t.setIsDeleted(deleted);
    }

    qint32 kind;
    std::shared_ptr<Periodicity> rule;
    QDateTime planDate;
    bool deleted;
};

} // namespace

// ---- Conduct ----------------------------------------------------------------------------------

TransactionLogic::TransactionPtr
TransactionLogic::prepareConductTransaction(const TransactionPtr& t)
{
    if (!t || !t->hasPlanTransaction())
        return t;
    t->setPlanDate(t->date());
    t->setPeriodicity(oneOffRule());
    t->setTransactionClassType(Transaction::Registered);
    return t;
}

bool TransactionLogic::conductTransactionAfterPrepare(const TransactionPtr& t)
{
    BaseProvider* store = provider();
    if (!t || !t->hasPlanTransaction() || store == nullptr)
        return false;
    const TransactionPtr plan = asTransaction(getObject(t->planPrimaryKey()));
    // Only an occurrence of a planned series was counted as overdue.
    const bool wasOverdue =
        plan && plan->transactionClassType() == Transaction::Planned && t->date() < Clock::now();
    if (!addWithRegisteredObject(t, true)) {
        store->showDatabaseErrorAlertOnce();
        if (plan) {
            // The list shows the occurrence again, as it was before the prepare step.
            t->setTransactionClassType(plan->transactionClassType());
            t->setPeriodicity(plan->periodicity());
            t->setPlanDate(plan->planDate());
            checkContainsObject(t);
            // Taking the failed row out of the lists took its series' other occurrences too.
            checkAddChildTransaction(plan);
        }
        return false;
    }
    if (wasOverdue)
        lowerCount(m_overdueTransactionsCount);
    reloadNotificationsIfNeed();
    return true;
}

bool TransactionLogic::conductTransaction(const TransactionPtr& t)
{
    return conductTransactionAfterPrepare(prepareConductTransaction(t));
}

// ---- Rollback ---------------------------------------------------------------------------------

TransactionLogic::TransactionPtr
TransactionLogic::prepareRollbackTransaction(const TransactionPtr& t)
{
    if (t && t->hasPlanTransaction())
        t->setTransactionClassType(Transaction::Planned);
    return t;
}

TransactionLogic::TransactionPtr
TransactionLogic::rollbackTransactionAfterPrepare(const TransactionPtr& p)
{
    BaseProvider* store = provider();
    if (!p || !p->hasPlanTransaction() || store == nullptr)
        return nullptr;
    const QDateTime paidDate = p->planDate();
    const QString paidKey = p->primaryKey();
    if (!paidDate.isValid())
        return nullptr;
    // The stored payment, whatever the prepare step changed on the shown object.
    reloadObject(p);
    const TransactionPtr plan = getObjectFromBase(p->planPrimaryKey());
    if (!plan)
        return nullptr;

    const bool plannedSeries = plan->transactionClassType() == Transaction::Planned;
    const std::shared_ptr<Periodicity> rule = plan->periodicity();
    const bool seriesReachesDate =
        plannedSeries && (!rule || !rule->endDate().isValid() || !(rule->endDate() < paidDate));
    // An automatic series would register the date again, and an ended planned one no longer
    // offers it: a one-off planned transaction stands for the date instead.
    TransactionPtr oneOff;
    if (!seriesReachesDate) {
        oneOff = plan->copyTransaction();
        oneOff->setPrimaryKey(BaseObject::generateNewPrimaryKey());
        oneOff->setIsDeleted(false);
        oneOff->setPeriodicity(oneOffRule());
        oneOff->setTransactionClassType(Transaction::Planned);
        oneOff->setPlanPrimaryKey(paidKey);
        oneOff->setDate(paidDate);
    }

    const bool wasDeleted = p->isDeleted();
    const bool stored = runChange("rollbackTransactionAfterPrepare:", [&] {
        if (!unregisterTransaction(p, true))
            return false;
        if (plannedSeries) {
            // The date opens again in the series.
            if (!deleteObject(p, true, SyncPtr(), false, true))
                return false;
        } else {
            // Kept as a deleted row, so the automatic run leaves the date alone.
            p->setIsDeleted(true);
            if (!editObject(p, true, SyncPtr(), false, true))
                return false;
        }
        return !oneOff || addObject(oneOff, true, SyncPtr(), false, true);
    });
    if (!stored) {
        p->setIsDeleted(wasDeleted);
        store->showDatabaseErrorAlertOnce();
        return nullptr;
    }

    const TransactionPtr series = oneOff ? oneOff : plan;
    const TransactionPtr shown = childTransaction(series, paidDate);
    if (oneOff) {
        // The one-off row is the series; the lists show its occurrence in its place.
        QMutexLocker lock(&periodMutex());
        for (auto* list : {&m_arrayAllOverdue, &m_arrayPlannedOfPeriod}) {
            if (*list)
                removeEqualObject(oneOff, **list);
        }
    }
    checkContainsObject(shown);
    if (series->transactionClassType() == Transaction::Planned)
        checkAddChildTransaction(series);
    if (paidDate < Clock::now())
        ++m_overdueTransactionsCount;
    reloadNotificationsIfNeed();
    perform();
    return shown;
}

TransactionLogic::TransactionPtr TransactionLogic::rollbackTransaction(const TransactionPtr& t)
{
    return rollbackTransactionAfterPrepare(prepareRollbackTransaction(t));
}

// ---- List actions -----------------------------------------------------------------------------

QObject* TransactionLogic::makeMainContext()
{
    auto* context = new QObject();
    // The logic may be made on any thread; the queued actions run on the main one.
    if (QCoreApplication* app = QCoreApplication::instance())
        context->moveToThread(app->thread());
    return context;
}

void TransactionLogic::MainContextDeleter::operator()(QObject* context) const
{
    delete context;
}

void TransactionLogic::deleteCurrentPlanTransaction(const TransactionPtr& t)
{
    if (!t)
        return;
    onMain(m_autoMainContext.get(), [this, t] {
        BaseProvider* store = provider();
        if (store == nullptr)
            return;
        const OccurrenceFields before(*t);
        const bool wasOverdue = t->hasPlanTransaction() &&
                                t->transactionClassType() == Transaction::Planned &&
                                t->date() < Clock::now();
        // A deleted registered row takes the date, so the series does not offer it again.
        t->setTransactionClassType(Transaction::Registered);
        t->setPeriodicity(oneOffRule());
        t->setIsDeleted(true);
        t->setPlanDate(t->date());
        if (!addObject(t)) {
            before.restore(*t);
            checkContainsObject(t);
            // Taking the failed row out of the lists took its series' other occurrences too.
            if (const TransactionPtr plan = asTransaction(getObject(t->planPrimaryKey())))
                checkAddChildTransaction(plan);
            store->showDatabaseErrorAlertOnce();
            return;
        }
        if (wasOverdue)
            lowerCount(m_overdueTransactionsCount);
    });
}

void TransactionLogic::deleteAllPlanTransaction(const TransactionPtr& t)
{
    if (!t)
        return;
    onMain(m_autoMainContext.get(), [this, t] {
        BaseProvider* store = provider();
        if (store == nullptr)
            return;
        // The template itself stands for its series too.
        const TransactionPtr plan =
            t->hasPlanTransaction() ? asTransaction(getObject(t->planPrimaryKey())) : t;
        if (!plan || (plan->transactionClassType() != Transaction::Planned &&
                      plan->transactionClassType() != Transaction::Automatic))
            return;
        const std::shared_ptr<Periodicity> rule = plan->periodicity();
        const bool automatic = plan->transactionClassType() == Transaction::Automatic && rule;
        const QDateTime endDate = rule ? rule->endDate() : QDateTime();
        // Ending an automatic series now makes its delete take back the occurrences
        // registered for later dates.
        if (automatic)
            rule->setEndDate(Clock::now());
        if (!deleteObject(plan)) {
            if (automatic)
                rule->setEndDate(endDate);
            store->showDatabaseErrorAlertOnce();
        }
    });
}

void TransactionLogic::deleteRegisteredTransaction(const TransactionPtr& t)
{
    if (!t)
        return;
    onMain(m_autoMainContext.get(), [this, t] {
        if (provider() != nullptr)
            (void)deleteRegisteredTransactionDirect(t);
    });
}

bool TransactionLogic::deleteRegisteredTransactionDirect(const TransactionPtr& t)
{
    BaseProvider* store = provider();
    if (!t || t->primaryKey().isEmpty() || store == nullptr)
        return false;
    const bool belongsToSeries = t->hasPlanTransaction();
    const bool wasDeleted = t->isDeleted();
    const bool stored = runChange("deleteRegisteredTransactionDirect:", [&] {
        if (!unregisterTransaction(t, true))
            return false;
        if (!belongsToSeries)
            return deleteObject(t);
        // The row stays, deleted, so the series' date remains taken.
        t->setIsDeleted(true);
        return editObject(t);
    });
    if (!stored) {
        t->setIsDeleted(wasDeleted);
        store->showDatabaseErrorAlertOnce();
        return false;
    }
    performBalanceLogic();
    return true;
}

} // namespace dorvask
