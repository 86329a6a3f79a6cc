// The bill minder's periods and the upkeep that keeps its lists true when single transactions
// are loaded, added, changed, paid, rolled back or removed, without building them again.

#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/PeriodMethods.h"
#include "logic/CategoryLogic.h"
#include "logic/StoredRowFiling.h"
#include "logic/TransactionLogic.h"
#include "model/Categories.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"

#include <QSet>

namespace dorvask {

namespace {

bool isRegisteredClass(const Transaction& t)
{
    return t.isRegistered();
}

// An occurrence carries the same class as its template, so this alone does not tell them apart; a
// caller that means the template itself also checks that hasPlanTransaction() is false.
bool isTemplateClass(const Transaction& t)
{
    const qint32 kind = t.transactionClassType();
    return kind == Transaction::Planned || kind == Transaction::Automatic;
}

// The key of the series an entry belongs to: its template's, or its own for the template.
QString seriesKey(const Transaction& t)
{
    const QString plan = t.planPrimaryKey();
    return plan.isEmpty() ? t.primaryKey() : plan;
}

// An empty key equals nothing, not even another empty key. Otherwise every transaction without a
// template would count as one series, and removing one would clear the others out of the lists.
bool sameKey(const QString& a, const QString& b)
{
    return !a.isEmpty() && a == b;
}

// One flag per thread, so a thread that files rows read from storage does not change how
// checkContainsObject treats a payment filed on another thread at the same time.
thread_local bool t_filingStoredRows = false;

} // namespace

// The former value is kept so that scopes can nest: when an inner scope ends, the flag stays set
// until the outermost one is gone.
StoredRowFiling::StoredRowFiling()
    : m_previous(t_filingStoredRows)
{
    t_filingStoredRows = true;
}

StoredRowFiling::~StoredRowFiling()
{
    t_filingStoredRows = m_previous;
}

bool StoredRowFiling::active()
{
    return t_filingStoredRows;
}

// ---- Periods ----------------------------------------------------------------------------------

bool TransactionLogic::setBillsPeriod(const QDateTime& begin, const QDateTime& end)
{
    // The period mutex has to be recursive: setLeftPanelPeriod calls this method while holding it,
    // and the upkeep methods call one another the same way.
    QMutexLocker lock(&periodMutex());
    // An unchanged period keeps the built lists. The result tells the caller whether they were
    // dropped.
    if (begin == m_beginBillsDate && end == m_endBillsDate)
        return false;
    m_beginBillsDate = begin;
    m_endBillsDate = end;
    // A reset list means "not built", which differs from an empty one: the upkeep below skips a
    // list that is not built instead of filling it with single entries. The left panel's snapshots
    // are cut from these lists, so they go as well.
    m_arrayRegisteredOfPeriod.reset();
    m_arrayPlannedOfPeriod.reset();
    m_arrayAllOverdue.reset();
    m_arrayRegisteredOfLeftPanelPeriod.reset();
    m_arrayPlannedOfLeftPanelPeriod.reset();
    m_arrayOverdueOfLeftPanelPeriod.reset();
    return true;
}

QDateTime TransactionLogic::beginBillsDate() const
{
    QMutexLocker lock(&periodMutex());
    return m_beginBillsDate;
}

QDateTime TransactionLogic::endBillsDate() const
{
    QMutexLocker lock(&periodMutex());
    return m_endBillsDate;
}

void TransactionLogic::setLeftPanelPeriod(const QDateTime& begin, const QDateTime& end)
{
    QMutexLocker lock(&periodMutex());
    m_beginLeftPanelDate = begin;
    m_endLeftPanelDate = end;
    m_arrayRegisteredOfLeftPanelPeriod.reset();
    m_arrayPlannedOfLeftPanelPeriod.reset();
    m_arrayOverdueOfLeftPanelPeriod.reset();
    // Only while the bills period has neither date does it take over the panel's dates; once it
    // has a valid date, moving the panel leaves it alone.
    if (!m_beginBillsDate.isValid() && !m_endBillsDate.isValid())
        (void)setBillsPeriod(begin, end);
}

// Returns one of the panel's lists, cutting it from the whole list on first use and keeping it as
// a snapshot until a period is set. The lock is taken twice, around the lookup and around the
// storing, and is free while the whole list is fetched. Without a valid panel period the result is
// empty and nothing is kept.
TransactionLogic::TransactionList
TransactionLogic::leftPanelList(std::optional<TransactionList> TransactionLogic::*snapshot,
                                TransactionList (TransactionLogic::*whole)(), bool newestFirst)
{
    QDateTime begin;
    QDateTime end;
    {
        QMutexLocker lock(&periodMutex());
        if (!m_beginLeftPanelDate.isValid() || !m_endLeftPanelDate.isValid())
            return {};
        if (this->*snapshot)
            return *(this->*snapshot);
        // The dates are copied so that the filtering uses one consistent pair and the second lock
        // can tell whether the period changed in between.
        begin = m_beginLeftPanelDate;
        end = m_endLeftPanelDate;
    }
    // The whole list is asked for outside the lock: the overdue one sets the badge and asks for
    // the reminders once it has let the lock go.
    TransactionList inside = arrayFromArray((this->*whole)(), begin, end);
    // Without this sort the entries keep the order of the whole list, since arrayFromArray only
    // filters.
    if (newestFirst)
        inside = sortTransactionsByDate(inside, false);
    QMutexLocker lock(&periodMutex());
    // A period set meanwhile has dropped what this one would keep; a snapshot taken meanwhile
    // stays the one every caller gets.
    if (begin != m_beginLeftPanelDate || end != m_endLeftPanelDate)
        return inside;
    if (!(this->*snapshot))
        this->*snapshot = std::move(inside);
    return *(this->*snapshot);
}

TransactionLogic::TransactionList TransactionLogic::arrayRegisteredTransactionOfLeftPanelPeriod()
{
    return leftPanelList(&TransactionLogic::m_arrayRegisteredOfLeftPanelPeriod,
                         &TransactionLogic::arrayRegisteredTransactionOfPeriod, true);
}

TransactionLogic::TransactionList TransactionLogic::arrayOverdueTransactionOfLeftPanelPeriod()
{
    return leftPanelList(&TransactionLogic::m_arrayOverdueOfLeftPanelPeriod,
                         &TransactionLogic::arrayAllOverdue, false);
}

TransactionLogic::TransactionList TransactionLogic::arrayPlannedTransactionOfLeftPanelPeriod()
{
    return leftPanelList(&TransactionLogic::m_arrayPlannedOfLeftPanelPeriod,
                         &TransactionLogic::arrayPlannedTransactionOfPeriod, false);
}

TransactionLogic::TransactionList TransactionLogic::arrayFromArray(const TransactionList& list,
                                                                   const QDateTime& d1,
                                                                   const QDateTime& d2)
{
    TransactionList inside;
    if (!d1.isValid() || !d2.isValid())
        return inside;
    // The bounds may come in either order: 31 May and 1 May select the same entries as 1 May and
    // 31 May.
    const QDateTime begin = std::min(d1, d2);
    const QDateTime end = std::max(d1, d2);
    for (const TransactionPtr& t : list) {
        if (t && periodmethods::periodContainDate(t->date(), begin, end))
            inside.append(t);
    }
    return inside;
}

// ---- Upkeep -----------------------------------------------------------------------------------

void TransactionLogic::checkContainsObject(const KeyedObjectPtr& object)
{
    // An object of another type, or a transaction without a key, is ignored: the lists find their
    // entries by key, so one without a key could not be matched again later.
    const auto t = std::dynamic_pointer_cast<Transaction>(object);
    if (!t || t->primaryKey().isEmpty())
        return;
    guardedCall("checkContainsObject", [&] {
        QMutexLocker lock(&periodMutex());
        const bool inWindow = isInBillsWindow(t->date());
        const auto systemType = [&t] {
            const std::shared_ptr<TransactionType> type = t->transactionType();
            return type && type->isSystemTransactionType();
        };

        // A deleted entry that is not registered takes its whole series out of the overdue and
        // planned lists, so deleting a template also clears its occurrences. A deleted registered
        // row removes only itself and what matches its own dates there, apart from strays.
        if (t->isDeleted()) {
            if (m_arrayRegisteredOfPeriod)
                removeEqualObject(t, *m_arrayRegisteredOfPeriod);
            if (isRegisteredClass(*t))
                removeRegisteredObjectFromPlanArray(t);
            else
                removeChildPlanObjectFromPlanArray(t);
            // An opening balance or adjustment moves to the deleted list.
            if (systemType())
                BaseLogic::checkContainsObject(t);
            return;
        }

        if (isRegisteredClass(*t)) {
            // A row just read from storage pays nothing the lists hold and is in none of them.
            const bool stored = StoredRowFiling::active();
            // The occurrence it pays leaves the overdue and planned lists.
            if (!stored)
                removeRegisteredObjectFromPlanArray(t);
            if (m_arrayRegisteredOfPeriod) {
                // A row without its account is never part of a built list either.
                if (inWindow && t->cashFlow())
                    addTransactionIfNeed(*m_arrayRegisteredOfPeriod, t);
                else if (!stored)
                    removeEqualObject(t, *m_arrayRegisteredOfPeriod);
            }
            if (systemType())
                BaseLogic::checkContainsObject(t);
            return;
        }

        // A payment that was rolled back is no longer registered but may still stand in this list.
        if (m_arrayRegisteredOfPeriod)
            removeEqualObject(t, *m_arrayRegisteredOfPeriod);
        // A template itself is not filed here; its open dates come in as separate occurrences
        // through checkAddChildTransaction.
        if (!t->hasPlanTransaction())
            return;

        // Only the Planned class can be overdue. With the clock at 10 May, a Planned occurrence of
        // 5 May goes to the overdue list and leaves the planned one, while an Automatic occurrence
        // of the same date stays with the planned entries.
        const bool overdue =
            t->transactionClassType() == Transaction::Planned && t->date() < Clock::now();
        // The overdue list is not limited to the bills window, so inWindow plays no part here. The
        // existence check also refuses an occurrence that a registered row already pays.
        if (m_arrayAllOverdue) {
            if (!overdue)
                removeEqualObject(t, *m_arrayAllOverdue);
            else if (!isPlannedTransactionExists(t, *m_arrayAllOverdue))
                addTransactionIfNeed(*m_arrayAllOverdue, t);
        }
        // An occurrence moved out of the window stays until the list is built again.
        if (m_arrayPlannedOfPeriod && inWindow) {
            if (overdue)
                removeEqualObject(t, *m_arrayPlannedOfPeriod);
            else if (!isPlannedTransactionExists(t, *m_arrayPlannedOfPeriod))
                addTransactionIfNeed(*m_arrayPlannedOfPeriod, t);
        }
    });
}

void TransactionLogic::checkRemoveObject(const KeyedObjectPtr& object)
{
    const auto t = std::dynamic_pointer_cast<Transaction>(object);
    if (!t) {
        BaseLogic::checkRemoveObject(object);
        return;
    }
    // The first call works from the object's own keys and dates; the second then looks for other
    // objects in memory that stand for the same row, or for a template's occurrences.
    checkRemoveObjectLite(t);
    removeOtherObjectWithEqualPrimaryKey(t);
}

void TransactionLogic::checkRemoveChildTransaction(const TransactionPtr& t)
{
    checkRemoveObject(t);
}

// Both plan removals run whatever the class of t, so removing a payment also takes the other open
// dates of its series out of the lists. A caller that wants those dates to stay visible lists the
// template again with checkAddChildTransaction, as refreshAfterIncoming does.
void TransactionLogic::checkRemoveObjectLite(const TransactionPtr& t)
{
    if (!t)
        return;
    guardedCall("checkRemoveObjectLite", [&] {
        QMutexLocker lock(&periodMutex());
        BaseLogic::checkRemoveObject(t);
        removeRegisteredObjectFromPlanArray(t);
        removeChildPlanObjectFromPlanArray(t);
        if (m_arrayRegisteredOfPeriod)
            removeEqualObject(t, *m_arrayRegisteredOfPeriod);
    });
}

void TransactionLogic::removeOtherObjectWithEqualPrimaryKey(const TransactionPtr& t)
{
    if (!t)
        return;
    guardedCall("removeOtherObjectWithEqualPrimaryKey", [&] {
        QMutexLocker lock(&periodMutex());
        const QString key = t->primaryKey();
        const bool isTemplate = isTemplateClass(*t) && !t->hasPlanTransaction();
        // Matches are collected first because checkRemoveObjectLite edits the very lists being
        // walked here.
        TransactionList collected;
        for (const auto* list :
             {&m_arrayPlannedOfPeriod, &m_arrayAllOverdue, &m_arrayRegisteredOfPeriod}) {
            if (!*list)
                continue;
            for (const TransactionPtr& entry : std::as_const(**list)) {
                if (!entry)
                    continue;
                // Removing a template takes its occurrences along, but registered entries are left
                // out of that match: payments already made stay listed after their template goes.
                if (sameKey(entry->primaryKey(), key) ||
                    (isTemplate && !isRegisteredClass(*entry) &&
                     sameKey(entry->planPrimaryKey(), key)))
                    collected.append(entry);
            }
        }
        for (const TransactionPtr& entry : std::as_const(collected))
            checkRemoveObjectLite(entry);
    });
}

void TransactionLogic::checkAddChildTransaction(const TransactionPtr& plan)
{
    if (!plan || plan->isRegistered() || plan->isDeleted())
        return;
    guardedCall("checkAddChildTransaction", [&] {
        // Held from the reading of the open dates to the filing, so a payment filed meanwhile
        // on another thread comes after the occurrences it closes and removes them.
        QMutexLocker lock(&periodMutex());
        // With neither list built there is nothing to keep true; the dates are found when a list
        // is built.
        if (!m_arrayPlannedOfPeriod && !m_arrayAllOverdue)
            return;
        TransactionList candidates;
        if (m_arrayPlannedOfPeriod)
            candidates += arrayChildPlanTransaction(plan, m_beginBillsDate, m_endBillsDate, false);
        // A built overdue list reaches beyond the bills window, so the dates are asked for without
        // bounds; otherwise the window is enough for the planned list.
        if (m_arrayAllOverdue)
            candidates += arrayChildPlanTransaction(plan, QDateTime(), QDateTime(), true);
        else
            candidates += arrayChildPlanTransaction(plan, m_beginBillsDate, m_endBillsDate, true);

        // An automatic template's past dates come from both calls; file each date once.
        candidates = sortTransactionsByDate(candidates, true);
        // After the sort equal dates stand side by side, so comparing with the last one is enough:
        // 3 May, 3 May, 10 May files 3 May and 10 May. It starts invalid, so the first candidate
        // is not skipped.
        QDateTime previous;
        for (const TransactionPtr& candidate : std::as_const(candidates)) {
            if (previous.isValid() && candidate->date() == previous)
                continue;
            previous = candidate->date();
            // checkContainsObject picks the list for each date and drops those already listed or
            // paid, so calling this again for the same template adds no duplicates.
            checkContainsObject(candidate);
        }
    });
}

// True when the entry needs no place in the list, either because an equal entry is there or
// because it is paid. Payments are looked up only in the registered list of the period, and only
// if that list is built.
bool TransactionLogic::isPlannedTransactionExists(const TransactionPtr& t,
                                                  const TransactionList& list)
{
    if (!t)
        return false;
    QMutexLocker lock(&periodMutex());
    const TransactionList snapshot = list;
    for (const TransactionPtr& entry : snapshot) {
        if (onePlan(entry, t))
            return true;
    }
    // Paid: a registered row of the series stands at this date.
    if (m_arrayRegisteredOfPeriod) {
        for (const TransactionPtr& entry : std::as_const(*m_arrayRegisteredOfPeriod)) {
            // The plan date counts, not the day of payment: a row paid on 12 May for the plan date
            // 10 May closes the occurrence of 10 May.
            if (!entry || entry->planDate() != t->date())
                continue;
            if (sameKey(entry->planPrimaryKey(), t->planPrimaryKey()) ||
                sameKey(entry->planPrimaryKey(), t->primaryKey()))
                return true;
        }
    }
    return false;
}

// The full date and time must match before keys are compared. A template with key P and an
// occurrence whose plan key is P both have the series key P, so on the same date and with the same
// class they are one entry; other dates of the series remain separate.
bool TransactionLogic::onePlan(const TransactionPtr& a, const TransactionPtr& b)
{
    if (!a || !b || a->date() != b->date())
        return false;
    if (sameKey(a->primaryKey(), b->primaryKey()))
        return true;
    // Occurrence objects get a fresh key at every build, so two of one series and date, or an
    // occurrence and its template, are the same entry.
    return a->transactionClassType() == b->transactionClassType() &&
           sameKey(seriesKey(*a), seriesKey(*b));
}

// Takes out of a plan list what the registered row t closes. Other dates of the series stay: a row
// dated and planned for 10 May leaves the occurrence of 17 May in place.
void TransactionLogic::removeRegisteredObjectFromPlan(const TransactionPtr& t,
                                                      TransactionList& list)
{
    if (!t)
        return;
    guardedCall("removeRegisteredObjectFromPlan", [&] {
        const QString plan = t->planPrimaryKey();
        const QDateTime date = t->date();
        // The paid occurrence stands at the row's plan date; a row moved to another day still
        // pays it.
        const QDateTime planDate = t->planDate();
        list.removeIf([&](const TransactionPtr& entry) {
            if (!entry || entry == t || sameKey(entry->primaryKey(), t->primaryKey()))
                return true;
            // Registered rows do not belong in the overdue or planned lists, so a stray one is
            // dropped here whatever its series.
            if (isRegisteredClass(*entry))
                return true;
            // The second comparison catches the template itself when it stands in the list as its
            // own first date. A row without a template has an empty plan key and matches no
            // series.
            const bool ofSeries =
                sameKey(entry->planPrimaryKey(), plan) || sameKey(entry->primaryKey(), plan);
            return ofSeries &&
                   (entry->date() == date || (planDate.isValid() && entry->date() == planDate));
        });
    });
}

void TransactionLogic::removeRegisteredObjectFromPlanArray(const TransactionPtr& t)
{
    QMutexLocker lock(&periodMutex());
    if (m_arrayAllOverdue)
        removeRegisteredObjectFromPlan(t, *m_arrayAllOverdue);
    if (m_arrayPlannedOfPeriod)
        removeRegisteredObjectFromPlan(t, *m_arrayPlannedOfPeriod);
}

void TransactionLogic::removeChildPlanObjectFromPlan(const TransactionPtr& t, TransactionList& list)
{
    if (!t)
        return;
    guardedCall("removeChildPlanObjectFromPlan", [&] {
        const QString plan = t->planPrimaryKey();
        const QString key = t->primaryKey();
        list.removeIf([&](const TransactionPtr& entry) {
            if (!entry || entry == t || sameKey(entry->primaryKey(), key))
                return true;
            const QString entryPlan = entry->planPrimaryKey();
            // For a template the plan key is empty, so only the second comparison finds its
            // occurrences; for an occurrence the first finds its siblings. Dates are not compared,
            // so the whole series goes.
            return sameKey(entryPlan, plan) || sameKey(entryPlan, key);
        });
    });
}

void TransactionLogic::removeChildPlanObjectFromPlanArray(const TransactionPtr& t)
{
    QMutexLocker lock(&periodMutex());
    if (m_arrayAllOverdue)
        removeChildPlanObjectFromPlan(t, *m_arrayAllOverdue);
    if (m_arrayPlannedOfPeriod)
        removeChildPlanObjectFromPlan(t, *m_arrayPlannedOfPeriod);
}

// Matches by object or by key, because a row may be represented by two objects at once. Null
// entries are cleared out on the way.
void TransactionLogic::removeEqualObject(const TransactionPtr& t, TransactionList& list)
{
    if (!t)
        return;
    guardedCall("removeEqualObject", [&] {
        const QString key = t->primaryKey();
        list.removeIf([&](const TransactionPtr& entry) {
            return !entry || entry == t || sameKey(entry->primaryKey(), key);
        });
    });
}

// Without a complete bills period no date is inside, so nothing is filed by window until one is
// set.
bool TransactionLogic::isInBillsWindow(const QDateTime& date) const
{
    QMutexLocker lock(&periodMutex());
    return m_beginBillsDate.isValid() && m_endBillsDate.isValid() &&
           periodmethods::periodContainDate(date, m_beginBillsDate, m_endBillsDate);
}

// ---- Categories shown in the lists -----------------------------------------------------------

void TransactionLogic::reloadCategory(const std::shared_ptr<Categories>& category)
{
    if (!category)
        return;
    guardedCall("reloadCategory", [&] {
        BaseProvider* store = provider();
        auto* categories = store ? store->logicFor<CategoryLogic, Categories>() : nullptr;
        if (categories == nullptr)
            return;
        // Which categories the change touches: itself, and its siblings below a parent or its
        // children at the top.
        QSet<QString> affected{category->primaryKey()};
        const std::shared_ptr<Categories> parent = category->parentCategory();
        // For a category below a parent the set holds it and the parent's other children, but not
        // the parent; at the top it holds the category and its own children.
        for (const auto& child : parent ? parent->categoryArray() : category->categoryArray()) {
            if (child)
                affected.insert(child->primaryKey());
        }

        QList<std::shared_ptr<Categories>> toReload;
        {
            QMutexLocker lock(&periodMutex());
            // Compared by object rather than by key: two objects of the same category shown by
            // different entries are both reloaded, each of them once.
            QSet<const Categories*> seen;
            for (const auto* list :
                 {&m_arrayAllOverdue, &m_arrayPlannedOfPeriod, &m_arrayRegisteredOfPeriod}) {
                if (!*list)
                    continue;
                for (const TransactionPtr& entry : std::as_const(**list)) {
                    const std::shared_ptr<Categories> shown = entry ? entry->category() : nullptr;
                    if (shown && affected.contains(shown->primaryKey()) &&
                        !seen.contains(shown.get())) {
                        seen.insert(shown.get());
                        // The shared pointer keeps the category alive after the lock is released,
                        // even if its entry leaves the list before the reload.
                        toReload.append(shown);
                    }
                }
            }
        }
        // Outside the period lock: the category logic takes its own.
        for (const auto& shown : std::as_const(toReload))
            categories->reloadObject(shown);
    });
}

} // namespace dorvask
