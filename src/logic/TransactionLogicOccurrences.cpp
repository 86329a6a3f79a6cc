// Series dates, open dates and occurrence objects of scheduled transactions, the selections over
// all templates, the bill minder's cached lists, the overdue count with the badge, and the
// hand-over to the reminders.

#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "foundation/Log.h"
#include "foundation/PeriodMethods.h"
#include "foundation/SerialQueue.h"
#include "logic/LocalNotificationLogic.h"
#include "logic/PeriodicityLogic.h"
#include "logic/TransactionLogic.h"
#include "model/Periodicity.h"
#include "model/Transaction.h"
#include "platform/LocalNotificationCenter.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace dorvask {

using datewithstring::timeInterval;

namespace {

// Column of `periodicityPrimaryKey` in the fixed `SELECT *` order of `transactions`.
constexpr int kPeriodicityColumn = 22;

// Seconds since 1970 the way the rows store them; no date counts as 0.
double seconds(const QDateTime& date)
{
    return date.isValid() ? timeInterval(date) : 0.0;
}

// A one-off rule (or the "none" an old row may carry) yields its start and nothing more.
bool repeats(const Periodicity& rule)
{
    const qint32 type = rule.periodicityType();
    return type != Periodicity::TypeOnce && type != -1;
}

// Which stored occurrences close which of the series dates. Runs of at most
// kMaxDatesPerStatement dates each read their stored occurrences with one statement; the dates
// of a run ascend, so one planDate range spanning the run with the tolerance holds every row
// that can close one of them, and rows that lie between the run's dates close nothing. Nullopt
// when a statement could not be prepared or stepped.
std::optional<QList<QDateTime>> openDates(BaseProvider& store, const QString& planKey,
                                          const QList<QDateTime>& dates)
{
    const auto tolerance = double(TransactionLogic::kPlanDateTolerance);
    std::vector<double> times;
    times.reserve(size_t(dates.size()));
    for (const QDateTime& date : dates)
        times.push_back(seconds(date));
    std::vector<bool> closed(times.size(), false);

    // The first open date in series order within the tolerance of the stored planDate.
    const auto closeOne = [&](double planDate) {
        auto it = std::lower_bound(times.begin(), times.end(), planDate - tolerance);
        for (; it != times.end() && *it <= planDate + tolerance; ++it) {
            const auto index = size_t(it - times.begin());
            if (!closed[index]) {
                closed[index] = true;
                return;
            }
        }
    };

    const size_t runLength = TransactionLogic::kMaxDatesPerStatement;
    for (size_t first = 0; first < times.size(); first += runLength) {
        const size_t end = std::min(first + runLength, times.size());
        const auto runBegin = times.begin() + qsizetype(first);
        const auto runEnd = times.begin() + qsizetype(end);
        Statement statement = store.prepareStatement(
            "SELECT `planDate` FROM `transactions` WHERE `planPrimaryKey` = ? "
            "AND `planDate` >= ? AND `planDate` <= ?");
        if (!statement)
            return std::nullopt;
        sqliteBindString(statement.get(), 1, planKey);
        sqliteBindDouble(statement.get(), 2, *runBegin - tolerance);
        sqliteBindDouble(statement.get(), 3, *(runEnd - 1) + tolerance);
        int result = SQLITE_ROW;
        while ((result = store.sqlite3_step(statement)) == SQLITE_ROW) {
            const double planDate = sqliteColumnDouble(statement.get(), 0, store.database());
            // Only rows near a date of this run: the next run reads its own.
            const auto near = std::lower_bound(runBegin, runEnd, planDate - tolerance);
            if (near != runEnd && *near <= planDate + tolerance)
                closeOne(planDate);
        }
        if (result != SQLITE_DONE)
            return std::nullopt;
    }

    QList<QDateTime> open;
    for (size_t i = 0; i < times.size(); ++i) {
        if (!closed[i])
            open.append(dates.at(qsizetype(i)));
    }
    return open;
}

// Whether a row stands for the series date, whatever its class or deletion flag; nullopt when
// the table could not be read.
std::optional<bool> storedOccurrenceExists(BaseProvider& store, const QString& planKey,
                                           const QDateTime& date)
{
    Statement statement =
        store.prepareStatement("SELECT 1 FROM `transactions` WHERE `planPrimaryKey` = ? "
                               "AND `planDate` >= ? AND `planDate` <= ? LIMIT 1");
    if (!statement)
        return std::nullopt;
    const auto at = qint64(seconds(date));
    sqliteBindString(statement.get(), 1, planKey);
    sqliteBindInt64(statement.get(), 2, at - TransactionLogic::kPlanDateTolerance);
    sqliteBindInt64(statement.get(), 3, at + TransactionLogic::kPlanDateTolerance);
    const int result = store.sqlite3_step(statement);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    return std::nullopt;
}

// The pairs that tell overdue occurrences apart; their keys are made afresh at every build.
std::set<std::pair<QString, qint64>> occurrenceSet(const TransactionLogic::TransactionList& list)
{
    std::set<std::pair<QString, qint64>> set;
    for (const auto& t : list) {
        if (t)
            set.emplace(t->planPrimaryKey(), qint64(seconds(t->date())));
    }
    return set;
}

// Steps the statement's template rows whose repetition rule still exists and hands each
// template on; a template whose rule is gone has no series. False when the rules cannot be read
// or a step failed before the last row.
bool forEachTemplate(TransactionLogic& logic, BaseProvider& store, Statement& statement,
                     const std::function<void(const TransactionLogic::TransactionPtr&)>& eachPlan)
{
    auto* rules = store.logicFor<PeriodicityLogic, Periodicity>();
    if (rules == nullptr)
        return false;
    int result = SQLITE_ROW;
    while ((result = store.sqlite3_step(statement)) == SQLITE_ROW) {
        const QString ruleKey =
            sqliteColumnString(statement.get(), kPeriodicityColumn, store.database());
        if (ruleKey.isEmpty() || !rules->getObject(ruleKey))
            continue;
        if (const auto plan = std::dynamic_pointer_cast<Transaction>(
                logic.getObjectWithStatement(statement, true)))
            eachPlan(plan);
    }
    return result == SQLITE_DONE;
}

// A register row on its way into the register's order: when it happened, when it was saved.
struct RegisterEntry
{
    double at;
    qint64 saved;
    TransactionLogic::TransactionPtr t;
};

// Newest first, rows of one moment last-saved first, then by key so the order never depends on
// how the rows came.
TransactionLogic::TransactionList newestFirst(std::vector<RegisterEntry>& entries)
{
    std::sort(entries.begin(), entries.end(), [](const RegisterEntry& a, const RegisterEntry& b) {
        if (a.at != b.at)
            return a.at > b.at;
        if (a.saved != b.saved)
            return a.saved > b.saved;
        return a.t->primaryKey() > b.t->primaryKey();
    });
    TransactionLogic::TransactionList sorted;
    sorted.reserve(qsizetype(entries.size()));
    for (RegisterEntry& entry : entries)
        sorted.append(std::move(entry.t));
    return sorted;
}

} // namespace

// ---- Occurrences of one template -------------------------------------------------------------

QList<QDateTime> TransactionLogic::datePossibleRegisteredTransactionByPlan(
    const TransactionPtr& plan, const QDateTime& from, const QDateTime& to, bool onlyOverdue)
{
    return guarded("datePossibleRegisteredTransactionByPlan", QList<QDateTime>(), [&] {
        QList<QDateTime> dates;
        if (!plan)
            return dates;
        const std::shared_ptr<Periodicity> rule = plan->periodicity();
        const QDateTime start = plan->date();
        if (!rule || !start.isValid())
            return dates;
        const QDateTime now = Clock::now();
        const QDateTime limit = to.isValid() ? periodmethods::endDayDate(to) : now;
        if (start > limit)
            return dates;

        const bool automatic = plan->transactionClassType() == Transaction::Automatic;
        // An automatic template's past dates stay listed until the program registers them.
        const auto take = [&](const QDateTime& candidate) {
            if (from.isValid() && candidate < from)
                return;
            if (onlyOverdue ? candidate < now : (candidate >= now || automatic))
                dates.append(candidate);
        };

        qint32 index = 0;
        QDateTime candidate = start;
        if (from.isValid()) {
            candidate = rule->nearestDate(start, from, &index);
            if (candidate < from) {
                ++index;
                candidate = rule->nextDate(start, index);
            }
        }
        if (!repeats(*rule)) {
            take(candidate);
            return dates;
        }
        const QDateTime endDate = rule->endDate();
        while (candidate <= limit) {
            if (endDate.isValid() && candidate > endDate)
                break;
            take(candidate);
            // From the start by index, so a month-end start keeps its day where the month has it.
            ++index;
            const QDateTime next = rule->nextDate(start, index);
            if (next <= candidate)
                break;
            candidate = next;
        }
        return dates;
    });
}

QList<QDateTime> TransactionLogic::onlyPlanDateArray(const TransactionPtr& plan,
                                                     const QDateTime& from, const QDateTime& to,
                                                     bool onlyOverdue)
{
    return guarded("onlyPlanDateArray", QList<QDateTime>(), [&] {
        const QList<QDateTime> dates =
            datePossibleRegisteredTransactionByPlan(plan, from, to, onlyOverdue);
        BaseProvider* store = provider();
        if (dates.isEmpty() || store == nullptr)
            return QList<QDateTime>();
        std::optional<QList<QDateTime>> open = openDates(*store, plan->primaryKey(), dates);
        if (!open) {
            // Offering every date would let the program register occurrences that exist.
            logMessage(QStringLiteral("The stored occurrences of %1 could not be read")
                           .arg(plan->primaryKey()));
            return QList<QDateTime>();
        }
        return *std::move(open);
    });
}

TransactionLogic::TransactionList
TransactionLogic::arrayChildPlanTransaction(const TransactionPtr& plan, const QDateTime& from,
                                            const QDateTime& to, bool onlyOverdue)
{
    TransactionList children;
    guardedCall("arrayChildPlanTransaction", [&] {
        const QList<QDateTime> dates = onlyPlanDateArray(plan, from, to, onlyOverdue);
        children.reserve(dates.size());
        for (const QDateTime& date : dates) {
            if (TransactionPtr child = childTransaction(plan, date))
                children.append(std::move(child));
        }
    });
    // The series ascends already; sorting keeps the promise for lists merged by callers.
    return sortTransactionsByDate(children, true);
}

TransactionLogic::TransactionPtr TransactionLogic::childTransaction(const TransactionPtr& plan,
                                                                    const QDateTime& date)
{
    if (!plan)
        return nullptr;
    TransactionPtr child = plan->copyTransaction();
    if (!child)
        return nullptr;
    child->setPrimaryKey(BaseObject::generateNewPrimaryKey());
    child->setPlanPrimaryKey(plan->primaryKey());
    child->setDate(date);
    return child;
}

bool TransactionLogic::isPlannedTransactionExists(const QString& planPrimaryKey,
                                                  const QDateTime& date)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return true;
    const std::optional<bool> exists = storedOccurrenceExists(*store, planPrimaryKey, date);
    if (!exists) {
        // Answering "stored" keeps the date from being registered a second time.
        logMessage(
            QStringLiteral("The stored occurrences of %1 could not be read").arg(planPrimaryKey));
        return true;
    }
    return *exists;
}

QDateTime TransactionLogic::nearestPlanChildDateFor(const TransactionPtr& plan)
{
    return guarded("nearestPlanChildDateFor", QDateTime(), [&]() -> QDateTime {
        BaseProvider* store = provider();
        if (!plan || store == nullptr || !plan->date().isValid())
            return {};
        const std::shared_ptr<Periodicity> rule = plan->periodicity();
        if (!rule)
            return {};
        const QDateTime now = Clock::now();
        const QDateTime start = plan->date();
        const QDateTime endDate = rule->endDate();
        if (endDate.isValid() && (endDate < now || endDate < start))
            return {};

        const QString key = plan->primaryKey();
        if (!repeats(*rule)) {
            const std::optional<bool> stored = storedOccurrenceExists(*store, key, start);
            if (!stored.value_or(true) && start >= now)
                return start;
            return {};
        }

        qint32 index = 0;
        QDateTime candidate = rule->nearestDate(start, now, &index);
        if (candidate < now) {
            ++index;
            candidate = rule->nextDate(start, index);
        }
        // A rule whose dates do not advance has none left from now on.
        if (candidate < now)
            return {};
        // Ends: every stored occurrence closes one date, so an open one comes; a date that stops
        // advancing or a table that cannot be read answers none.
        while (candidate.isValid()) {
            const std::optional<bool> stored = storedOccurrenceExists(*store, key, candidate);
            if (!stored)
                return {};
            if (endDate.isValid() && endDate < candidate)
                return {};
            if (!*stored)
                return candidate;
            ++index;
            const QDateTime next = rule->nextDate(start, index);
            if (next <= candidate)
                return {};
            candidate = next;
        }
        return {};
    });
}

// ---- Selections over all templates ------------------------------------------------------------

QString TransactionLogic::sqlForPlanOrOverdueTransactions(bool onlyOverdue, bool onlyAuto)
{
    QString classCondition;
    if (onlyOverdue)
        classCondition = QStringLiteral("`transactionClassType` = 1");
    else if (onlyAuto)
        classCondition = QStringLiteral("`transactionClassType` = 2");
    else
        classCondition =
            QStringLiteral("(`transactionClassType` = 1 OR `transactionClassType` = 2)");
    // A deleted template has no occurrences to offer, whatever its dates.
    return QStringLiteral(
               "SELECT * FROM `transactions` WHERE %1 AND `isDeleted` = 0 AND `date` <= ?")
        .arg(classCondition);
}

TransactionLogic::TransactionList
TransactionLogic::arrayPlanOrOverdueTransaction(const QDateTime& from, const QDateTime& to,
                                                bool onlyOverdue)
{
    TransactionList occurrences;
    guardedCall("arrayPlanOrOverdueTransaction", [&] {
        BaseProvider* store = provider();
        if (store == nullptr)
            return;
        const QDateTime now = Clock::now();
        const double nowSeconds = seconds(now);
        // A window wholly in the past only holds automatic dates still to be registered.
        const bool onlyAuto = seconds(from) < nowSeconds && seconds(to) < nowSeconds;
        // The same end as the series dates use, so a template starting late on the last day
        // is read.
        const QDateTime limit = to.isValid() ? periodmethods::endDayDate(to) : now;
        Statement statement = store->prepareStatement(
            sqlForPlanOrOverdueTransactions(onlyOverdue, onlyAuto).toUtf8());
        if (!statement)
            return;
        sqliteBindInt64(statement.get(), 1, qint64(seconds(limit)));
        (void)forEachTemplate(*this, *store, statement, [&](const TransactionPtr& plan) {
            occurrences.append(arrayChildPlanTransaction(plan, from, to, onlyOverdue));
        });
    });
    return occurrences;
}

TransactionLogic::TransactionList TransactionLogic::arrayPlannedTransaction(const QDateTime& from,
                                                                            const QDateTime& to)
{
    return arrayPlanOrOverdueTransaction(from, to, false);
}

TransactionLogic::TransactionList
TransactionLogic::getOverdueTransactionArrayFrom(const QDateTime& from, const QDateTime& to)
{
    return arrayPlanOrOverdueTransaction(from, to, true);
}

TransactionLogic::TransactionList
TransactionLogic::arrayRegisteredTransaction(const QDateTime& from, const QDateTime& to)
{
    TransactionList registered;
    guardedCall("arrayRegisteredTransaction", [&] {
        BaseProvider* store = provider();
        if (store == nullptr)
            return;
        Statement statement = store->prepareStatement(
            "SELECT * FROM `transactions` WHERE (`transactionClassType` = 0 OR "
            "`transactionClassType` = 3) AND `date` >= ? AND `date` <= ? AND `isDeleted` = 0 "
            "ORDER BY `date`");
        if (!statement)
            return;
        const QDateTime end = to.isValid() ? periodmethods::endDayDate(to) : QDateTime();
        sqliteBindInt64(statement.get(), 1, qint64(seconds(from)));
        sqliteBindInt64(statement.get(), 2, qint64(seconds(end)));
        while (store->sqlite3_step(statement) == SQLITE_ROW) {
            const auto t =
                std::dynamic_pointer_cast<Transaction>(getObjectWithStatement(statement, true));
            if (t && t->cashFlow())
                addTransactionIfNeed(registered, t);
        }
    });
    return registered;
}

// ---- Cached lists -----------------------------------------------------------------------------

TransactionLogic::TransactionList TransactionLogic::arrayRegisteredTransactionOfPeriod()
{
    QMutexLocker lock(&periodMutex());
    if (!m_arrayRegisteredOfPeriod) {
        if (!m_beginBillsDate.isValid() || !m_endBillsDate.isValid())
            return {};
        // Rows mapped meanwhile file themselves; the list is absent until here, so they skip it.
        TransactionList built = arrayRegisteredTransaction(m_beginBillsDate, m_endBillsDate);
        m_arrayRegisteredOfPeriod = std::move(built);
    }
    return sortTransactionsByDate(*m_arrayRegisteredOfPeriod, true);
}

TransactionLogic::TransactionList TransactionLogic::arrayPlannedTransactionOfPeriod()
{
    QMutexLocker lock(&periodMutex());
    if (!m_arrayPlannedOfPeriod) {
        if (!m_beginBillsDate.isValid() || !m_endBillsDate.isValid())
            return {};
        TransactionList built = arrayPlannedTransaction(m_beginBillsDate, m_endBillsDate);
        m_arrayPlannedOfPeriod = std::move(built);
    }
    return sortTransactionsByDate(*m_arrayPlannedOfPeriod, true);
}

TransactionLogic::TransactionList TransactionLogic::arrayAllOverdue()
{
    TransactionList overdue;
    {
        QMutexLocker lock(&periodMutex());
        if (!m_arrayAllOverdue) {
            TransactionList built = arrayPlanOrOverdueTransaction(QDateTime(), Clock::now(), true);
            m_arrayAllOverdue = std::move(built);
        }
        overdue = sortTransactionsByDate(*m_arrayAllOverdue, true);
    }
    setOverdueTransactionsCount(qint32(overdue.size()));
    updateIconBundgeNumber();
    reloadNotificationsIfNeed();
    return overdue;
}

// ---- Overdue upkeep, badge, reminders --------------------------------------------------------

void TransactionLogic::recalculateOverdueTransactionsIfNeed(const TransactionPtr& t)
{
    if (!t || t->transactionClassType() != Transaction::Planned || !(t->date() < Clock::now()))
        return;
    {
        QMutexLocker lock(&periodMutex());
        if (m_arrayAllOverdue) {
            for (const TransactionPtr& entry : std::as_const(*m_arrayAllOverdue)) {
                if (entry == t || (entry && entry->planPrimaryKey() == t->planPrimaryKey() &&
                                   entry->date() == t->date()))
                    return;
            }
        }
    }
    if (provider() == nullptr)
        return;
    // The logic's own reminder queue rather than the provider's: the logic waits for it when it
    // loses its provider and runs what is left before any of its members goes, so the work never
    // meets a logic that is gone. Work that starts after the provider went does nothing.
    qReloadNotification().async([this] {
        if (provider() != nullptr)
            recalculateOverdueTransactionArray();
    });
}

void TransactionLogic::recalculateOverdueTransactionArray()
{
    if (m_runRecalculateTransactions.exchange(true))
        return;
    guardedCall("recalculateOverdueTransactionArray", [&] {
        TransactionList fresh = arrayPlanOrOverdueTransaction(QDateTime(), Clock::now(), true);
        const auto freshCount = qint32(fresh.size());
        bool changed = false;
        {
            QMutexLocker lock(&periodMutex());
            // Compared as a set, so the list also empties when the last overdue occurrence was
            // paid elsewhere. A list never built is built fresh on its next read anyway.
            if (m_arrayAllOverdue ? occurrenceSet(*m_arrayAllOverdue) != occurrenceSet(fresh)
                                  : !fresh.isEmpty()) {
                m_arrayAllOverdue = std::move(fresh);
                removeOverdueTransactions();
                changed = true;
            }
        }
        if (changed)
            perform();
        // The start-up refresh rebuilds the reminders from here, before any screen has asked
        // for the overdue list: the count they are numbered from, and the badge, must already
        // be this fresh one. A closing logic read nothing and leaves both alone.
        if (provider() != nullptr) {
            setOverdueTransactionsCount(freshCount);
            updateIconBundgeNumber();
        }
        reloadNotificationsIfNeed();
    });
    m_runRecalculateTransactions = false;
}

void TransactionLogic::removeOverdueTransactions()
{
    guardedCall("removeOverdueTransactions", [&] {
        const QDateTime now = Clock::now();
        QMutexLocker lock(&periodMutex());
        for (auto* list : {&m_arrayPlannedOfPeriod, &m_arrayPlannedOfLeftPanelPeriod}) {
            if (*list) {
                (*list)->removeIf(
                    [&now](const TransactionPtr& t) { return !t || t->date() < now; });
            }
        }
    });
}

void TransactionLogic::calcCountOverdueTransactionArray()
{
    guardedCall("calcCountOverdueTransactionArray", [&] {
        BaseProvider* store = provider();
        if (store == nullptr)
            return;
        const QDateTime now = Clock::now();
        Statement statement =
            store->prepareStatement(sqlForPlanOrOverdueTransactions(true, false).toUtf8());
        if (!statement)
            return;
        sqliteBindDouble(statement.get(), 1, seconds(now));
        qint32 count = 0;
        const bool read =
            forEachTemplate(*this, *store, statement, [&](const TransactionPtr& plan) {
                count += qint32(onlyPlanDateArray(plan, QDateTime(), now, true).size());
            });
        // A half-read table would show too small a badge; keep the count that was right.
        if (read)
            setOverdueTransactionsCount(count);
    });
}

qint32 TransactionLogic::getOverdueTransactionArrayCount() const
{
    return m_overdueTransactionsCount;
}

qint32 TransactionLogic::overdueTransactionsCount() const
{
    return m_overdueTransactionsCount;
}

void TransactionLogic::setOverdueTransactionsCount(qint32 count)
{
    m_overdueTransactionsCount = count;
}

void TransactionLogic::updateIconBundgeNumber()
{
    const qint32 overdue = overdueTransactionsCount();
    LocalNotificationCenter::use([overdue](LocalNotificationCenter& center) {
        center.setApplicationIconBadgeNumber(overdue);
    });
}

void TransactionLogic::reloadNotificationsIfNeed()
{
    // Found here rather than in the block: while the provider lets its logics go its registry
    // is already empty, and a block asking it then would make the reminder logic anew. The
    // queue is drained before this logic loses its provider (setProvider), so the reminder
    // logic outlives every block; a block that runs after finds no provider and does nothing.
    LocalNotificationLogic* reminders = localNotificationLogic();
    if (reminders == nullptr)
        return;
    qReloadNotification().async([this, reminders] {
        if (provider() == nullptr)
            return;
        if (m_needReloadNotification.exchange(false)) {
            m_needReloadBundgeNumberNotification = false;
            reminders->recalculateNotifications();
        }
        if (m_needReloadBundgeNumberNotification.exchange(false))
            reminders->updateLocalNotificationsBundgeNumber();
    });
}

bool TransactionLogic::showRegisteredButton(const KeyedObjectPtr& object)
{
    const auto t = std::dynamic_pointer_cast<Transaction>(object);
    if (!t)
        return false;
    std::shared_ptr<Transaction> plan;
    if (t->hasPlanTransaction())
        plan = std::dynamic_pointer_cast<Transaction>(getObject(t->planPrimaryKey()));
    if (t->transactionClassType() != Transaction::Registered || (plan && !plan->isDeleted()))
        return t->transactionClassType() != Transaction::Imported;
    return false;
}

bool TransactionLogic::needReloadNotification() const
{
    return m_needReloadNotification;
}

void TransactionLogic::setNeedReloadNotification(bool need)
{
    m_needReloadNotification = need;
}

bool TransactionLogic::needReloadBundgeNumberNotification() const
{
    return m_needReloadBundgeNumberNotification;
}

void TransactionLogic::setNeedReloadBundgeNumberNotification(bool need)
{
    m_needReloadBundgeNumberNotification = need;
}

SerialQueue& TransactionLogic::qReloadNotification()
{
    return *m_qReloadNotification;
}

void TransactionLogic::setProvider(BaseProvider* provider)
{
    BaseLogic::setProvider(provider);
    // A reminder block already running may hold the reminder logic, which the provider is about
    // to let go: wait for it. Blocks that start later see no provider.
    if (provider == nullptr && m_qReloadNotification)
        m_qReloadNotification->waitUntilIdle();
    if (provider == nullptr)
        stopSearch();
}

// ---- Helpers ----------------------------------------------------------------------------------

TransactionLogic::TransactionList
TransactionLogic::sortTransactionsByDate(const TransactionList& list, bool ascending)
{
    // Each date is turned into seconds once: the conversion goes through the time zone and
    // costs more than the whole comparison, which a sort makes n log n times.
    struct Entry
    {
        double at;
        TransactionPtr t;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(list.size()));
    for (const TransactionPtr& t : list) {
        if (t)
            entries.push_back({seconds(t->date()), t});
    }
    // Equal dates by key, ascending either way, so both orders are stable across builds.
    std::stable_sort(entries.begin(), entries.end(), [ascending](const Entry& a, const Entry& b) {
        if (a.at != b.at)
            return ascending ? a.at < b.at : a.at > b.at;
        return a.t->primaryKey() < b.t->primaryKey();
    });
    TransactionList sorted;
    sorted.reserve(qsizetype(entries.size()));
    for (Entry& entry : entries)
        sorted.append(std::move(entry.t));
    return sorted;
}

TransactionLogic::TransactionList TransactionLogic::orderRegisterRows(QList<RegisterRow> rows)
{
    std::vector<RegisterEntry> entries;
    entries.reserve(size_t(rows.size()));
    for (RegisterRow& row : rows) {
        if (row.t)
            entries.push_back({seconds(row.t->date()), row.saved, std::move(row.t)});
    }
    return newestFirst(entries);
}

void TransactionLogic::addTransactionIfNeed(TransactionList& list, const TransactionPtr& t)
{
    if (!t || list.contains(t))
        return;
    removeEqualObject(t, list);
    list.append(t);
}

} // namespace dorvask
