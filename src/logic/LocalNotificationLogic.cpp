/*
 * Keeps table `localNotification` and the platform's scheduler in step with the planned and
 * automatic transactions. A rebuild works out the reminders of the coming months, replaces all
 * rows and then schedules the same list; a renumbering leaves the rows alone, pairs them into
 * occurrences again and schedules them with new badge numbers. Saved, edited or deleted
 * transactions do neither directly: they ask the transaction logic for one or the other once the
 * write is committed. Badge numbers are not stored, so both paths must count them by the same
 * rule.
 */
#include "logic/LocalNotificationLogic.h"

#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "foundation/Log.h"
#include "foundation/PeriodMethods.h"
#include "foundation/UserDefaults.h"
#include "logic/LocalNotification.h"
#include "logic/LogicHelpers.h"
#include "logic/TransactionLogic.h"
#include "model/Transaction.h"
#include "schema/DatabaseProvider.h"
#include "schema/SystemInfo.h"
#include "storage/BaseProvider.h"
#include "storage/LogicFactory.h"
#include "storage/SettingsKeys.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <QHash>

#include <sqlite3.h>

#include <algorithm>

namespace dorvask {

namespace {

using logichelpers::wholeSeconds;

constexpr qint64 kDaySeconds = 86400;

// Columns of table `localNotification` as `SELECT *` returns them.
enum Column
{
    // The numbers are positions in the table, so they hold only for `SELECT *`; a query that names
    // its columns in another order cannot be read by getObjectWithStatement().
    PrimaryKeyColumn = 0,
    TransactionPrimaryKeyColumn = 1,
    FireDateColumn = 2,
    RepeatIntervalColumn = 3,
    AlertBodyColumn = 4,
};

constexpr const char* kInsertSql =
    "INSERT INTO `localNotification` (`primaryKey`, `transactionPrimaryKey`, `fireDate`, "
    "`repeatInterval`, `alertBody`) VALUES (?, ?, ?, ?, ?)";

std::shared_ptr<LocalNotification> asNotification(const KeyedObjectPtr& object)
{
    return std::dynamic_pointer_cast<LocalNotification>(object);
}

// Binds the four values after the key from `first` on.
void bindValues(sqlite3_stmt* statement, int first, const LocalNotification& notification)
{
    sqliteBindString(statement, first, notification.transactionPrimaryKey());
    sqliteBindDouble(statement, first + 1, datewithstring::timeInterval(notification.planDate()));
    sqliteBindInt(statement, first + 2, notification.repeatInterval());
    sqliteBindString(statement, first + 3, notification.title());
}

// How long before the due date the alert fires, as dateByAddingSettingsDays takes it off.
qint64 leadSeconds()
{
    // Setting 0 gives 7 * 86400 = 604800 seconds and setting 3 gives 86400. Any other value, among
    // them the 4 that turns badge notices off, gives 0, so the alert falls on the due date.
    switch (UserDefaults::standard().integerForKey(settingskeys::kNotifiedSettings)) {
    case 0:
        return 7 * kDaySeconds;
    case 1:
        return 5 * kDaySeconds;
    case 2:
        return 3 * kDaySeconds;
    case 3:
        return kDaySeconds;
    default:
        return 0;
    }
}

// The series a reminder belongs to: an occurrence object carries a key of its own, made afresh
// for every list, so only its template's key finds the reminder again.
QString seriesKey(const Transaction& transaction)
{
    return transaction.hasPlanTransaction() ? transaction.planPrimaryKey()
                                            : transaction.primaryKey();
}

// When a reminder of an occurrence due then fires: the alert the lead time before, cut to whole
// minutes; the badge-only notice on the due date itself.
QDateTime reminderFireDate(const QDateTime& due, bool showAlert)
{
    return showAlert ? periodmethods::dateByAddingSettingsDays(due) : due;
}

// Whether the stored reminder is the alert (showAlert) or the notice of the series' occurrence
// due then. Stored fire dates are whole seconds.
bool isReminderOf(const LocalNotification& row, const QString& series, const QDateTime& due,
                  bool showAlert)
{
    // Both sides are cut to whole seconds, or a due date with a fraction of a second would never
    // equal the date read back from its row.
    return row.transactionPrimaryKey() == series &&
           wholeSeconds(row.planDate()) == wholeSeconds(reminderFireDate(due, showAlert));
}

} // namespace

LocalNotificationLogic::LocalNotificationLogic(BaseProvider& provider)
    : BaseLogic(provider)
{}

LocalNotificationLogic::~LocalNotificationLogic() = default;

void LocalNotificationLogic::registerLogic()
{
    LogicFactory::registerLogic(
        LocalNotification::staticGetClassLogic(), [](BaseProvider& provider) {
            return std::unique_ptr<LogicObject>(std::make_unique<LocalNotificationLogic>(provider));
        });
}

// Rows

KeyedObjectPtr LocalNotificationLogic::getObject(const QString& key)
{
    if (key.isEmpty())
        return nullptr;
    Statement row =
        selectRow(QStringLiteral("localNotification"), QStringLiteral("primaryKey"), key);
    return row ? getObjectWithStatement(row) : nullptr;
}

KeyedObjectPtr LocalNotificationLogic::getObjectWithStatement(Statement& statement)
{
    BaseProvider* store = provider();
    if (store == nullptr || !statement)
        return nullptr;
    sqlite3* database = store->database();
    sqlite3_stmt* row = statement.get();
    // The badge number has no column and stays 0 on an object read from a row, so it must be
    // worked out before the object is scheduled.
    auto notification = std::make_shared<LocalNotification>(BaseObject::blank);
    notification->setPrimaryKey(sqliteColumnString(row, PrimaryKeyColumn, database));
    notification->setTransactionPrimaryKey(
        sqliteColumnString(row, TransactionPrimaryKeyColumn, database));
    notification->setPlanDate(
        datewithstring::dateWithTimeInterval(sqliteColumnDouble(row, FireDateColumn, database)));
    notification->setRepeatInterval(sqliteColumnInt(row, RepeatIntervalColumn, database));
    notification->setTitle(sqliteColumnString(row, AlertBodyColumn, database));
    return notification;
}

bool LocalNotificationLogic::addObject(const KeyedObjectPtr& object)
{
    const auto notification = asNotification(object);
    BaseProvider* store = provider();
    if (!notification || notification->primaryKey().isEmpty() || store == nullptr)
        return false;
    // The key takes place 1 and bindValues() fills 2 to 5. Observers are told only after the step
    // has succeeded.
    Statement statement = store->prepareStatement(kInsertSql);
    if (!statement)
        return false;
    sqliteBindString(statement.get(), 1, notification->primaryKey());
    bindValues(statement.get(), 2, *notification);
    if (!store->stepDone(statement, BaseProvider::WriteKind::Insert))
        return false;
    perform();
    return true;
}

bool LocalNotificationLogic::editObject(const KeyedObjectPtr& object)
{
    const auto notification = asNotification(object);
    BaseProvider* store = provider();
    if (!notification || notification->primaryKey().isEmpty() || store == nullptr)
        return false;
    Statement statement = store->prepareStatement(
        "UPDATE `localNotification` SET `transactionPrimaryKey` = ?, `fireDate` = ?, "
        "`repeatInterval` = ?, `alertBody` = ? WHERE `primaryKey` = ?");
    if (!statement)
        return false;
    bindValues(statement.get(), 1, *notification);
    // The four values took places 1 to 4, so the key of the WHERE clause is the fifth.
    sqliteBindString(statement.get(), 5, notification->primaryKey());
    if (!store->stepDone(statement))
        return false;
    perform();
    return true;
}

bool LocalNotificationLogic::deleteObject(const KeyedObjectPtr& object)
{
    const auto notification = asNotification(object);
    if (!notification)
        return false;
    // The row goes first; the base logic's own deletion runs only when that worked.
    if (!execute("DELETE FROM `localNotification` WHERE `primaryKey` = ?",
                 {notification->primaryKey()}, BaseProvider::WriteKind::Delete))
        return false;
    return BaseLogic::deleteObject(notification);
}

bool LocalNotificationLogic::deleteAll()
{
    return execute("DELETE FROM `localNotification`", {}, BaseProvider::WriteKind::Delete);
}

void LocalNotificationLogic::reloadObject(const KeyedObjectPtr& /*object*/) {}

// The condition is pasted into the SQL text, so it has to be a constant of the calling code, with
// a leading space, and anything variable goes into the bound values. Rows come in firing order,
// equal dates in the order of their rowid. Nullopt marks a failed read, which an empty list could
// not be told from.
std::optional<LocalNotificationLogic::NotificationList>
LocalNotificationLogic::rowsWhere(const QByteArray& condition, const QStringList& values)
{
    NotificationList rows;
    const bool read =
        forEachRow("SELECT * FROM `localNotification`" + condition + " ORDER BY `fireDate`, rowid",
                   values, [&](Statement& statement) {
                       if (auto row = asNotification(getObjectWithStatement(statement)))
                           rows.append(row);
                   });
    if (!read)
        return std::nullopt;
    return rows;
}

std::optional<qint32> LocalNotificationLogic::balanceNotifications()
{
    std::optional<qint32> count;
    if (!forEachRow("SELECT COUNT(*) FROM `localNotification`", {}, [&](Statement& statement) {
            count = sqliteColumnInt(statement.get(), 0, provider()->database());
        }))
        return std::nullopt;
    return count;
}

QDateTime LocalNotificationLogic::lastNotificationDate()
{
    QDateTime last;
    const bool read = forEachRow(
        "SELECT MAX(`fireDate`) FROM `localNotification`", {}, [&](Statement& statement) {
            // MAX over an empty table still yields one row, holding NULL. Converted like a number
            // it would turn into a real date; skipped, it leaves the date invalid, which callers
            // read as no reminder stored.
            if (sqlite3_column_type(statement.get(), 0) != SQLITE_NULL)
                last = datewithstring::dateWithTimeInterval(
                    sqliteColumnDouble(statement.get(), 0, provider()->database()));
        });
    return read ? last : QDateTime();
}

LocalNotificationLogic::NotificationList
LocalNotificationLogic::getObjectsByTransaction(const TransactionPtr& transaction)
{
    if (!transaction)
        return {};
    return rowsWhere(" WHERE `transactionPrimaryKey` = ?", {transaction->primaryKey()})
        .value_or(NotificationList());
}

LocalNotificationLogic::NotificationPtr
LocalNotificationLogic::getObjectsByTransactionPK(const QString& transactionPrimaryKey,
                                                  const QDateTime& date, bool showAlert)
{
    if (!date.isValid())
        return nullptr;
    // The date is the occurrence's due date, not the firing date: isReminderOf() takes the lead
    // time off when an alert is wanted. With a lead of 3 days and a due date of 10 June, the alert
    // is looked for on 7 June and the notice on 10 June. If several rows match, the last one is
    // answered.
    const NotificationList rows =
        rowsWhere(" WHERE `transactionPrimaryKey` = ?", {transactionPrimaryKey})
            .value_or(NotificationList());
    NotificationPtr found;
    for (const NotificationPtr& row : rows) {
        if (isReminderOf(*row, transactionPrimaryKey, date, showAlert))
            found = row;
    }
    return found;
}

// Switches

bool LocalNotificationLogic::showNotifications()
{
    return UserDefaults::standard().boolForKey(settingskeys::kShowLocalNotifications);
}

bool LocalNotificationLogic::needIconNotification()
{
    // With setting 4 there are no separate notices; leadSeconds() is then 0, and the alert on the
    // due date carries the full badge number itself.
    return UserDefaults::standard().integerForKey(settingskeys::kNotifiedSettings) != 4;
}

void LocalNotificationLogic::removeAllNotifications()
{
    LocalNotificationCenter::use(
        [](LocalNotificationCenter& center) { center.cancelAllLocalNotifications(); });
}

void LocalNotificationLogic::updateNotifications()
{
    DatabaseProvider* profile = databaseProvider();
    if (profile == nullptr)
        return;
    const bool show = showNotifications();
    const auto lead =
        qint32(UserDefaults::standard().integerForKey(settingskeys::kNotifiedSettings));
    const std::optional<SystemInfo> info = profile->systemInfoSnapshot();
    // The service record is written only when one of the two settings differs, so a rebuild with
    // unchanged settings causes no write. A failed copy is logged and does not stop the rebuild.
    if (!info || (info->showLocalNotifications() == show && info->notifiedSettings() == lead))
        return;
    if (!profile->changeSystemInfo([&](SystemInfo& record) {
            record.setShowLocalNotifications(show);
            record.setNotifiedSettings(lead);
        }))
        logMessage(QStringLiteral("Reminder settings not copied into the service record"));
}

// Scheduling

LocalNotificationLogic::NotificationPtr
LocalNotificationLogic::notificationByTransaction(const TransactionPtr& transaction,
                                                  qint32 overdueCount, bool showAlert)
{
    // Only an unregistered transaction with a periodicity gets a reminder; callers must expect
    // null for the others.
    if (!transaction || transaction->isRegistered() || !transaction->periodicity())
        return nullptr;
    auto notification = std::make_shared<LocalNotification>();
    notification->setTransactionPrimaryKey(seriesKey(*transaction));
    notification->setPlanDate(reminderFireDate(transaction->date(), showAlert));
    // Without the alert the title stays empty, and that is what makes isOnlyIcon() true for the
    // notice, also after it is read back from its row.
    if (showAlert)
        notification->setTitle(LocalNotification::message(transaction));
    notification->setRepeatInterval(LocalNotification::repeatInterval(transaction->periodicity()));
    notification->setApplicationIconBadgeNumber(overdueCount);
    return notification;
}

LocalNotificationLogic::NotificationList
LocalNotificationLogic::plannedNotifications(TransactionLogic& transactions)
{
    const QDateTime now = Clock::now();
    TransactionLogic::TransactionList occurrences = transactions.arrayPlannedTransaction(
        now, periodmethods::dateByAddingMonths(now, kMonthsAhead));
    // Due order matters twice: the badge counts up along the list, and when the limit cuts the
    // list short the nearest occurrences are the ones kept.
    std::stable_sort(occurrences.begin(), occurrences.end(),
                     [](const TransactionPtr& a, const TransactionPtr& b) {
                         if (a->date() != b->date())
                             return a->date() < b->date();
                         return a->primaryKey() < b->primaryKey();
                     });

    const bool badgeNotice = needIconNotification();
    // The badge an occurrence's notice shows: what is overdue already, and every planned
    // occurrence up to it. Automatic ones are registered when due and never count.
    qint32 badge = transactions.getOverdueTransactionArrayCount() + 1;
    NotificationList made;
    for (const TransactionPtr& occurrence : std::as_const(occurrences)) {
        if (made.size() >= kMaxScheduledNotifications)
            break;
        const bool planned = occurrence->transactionClassType() == Transaction::Planned;
        const bool automatic = occurrence->transactionClassType() == Transaction::Automatic;
        // Where notices exist, the alert comes ahead of the due date and leaves its own occurrence
        // out of the badge. With 2 overdue and planned occurrences A and B, A gets alert 2 and
        // notice 3, B alert 3 and notice 4. Without notices the alerts themselves show 3 and 4. An
        // automatic occurrence between A and B would show 3 and move nothing on.
        const NotificationPtr alert = notificationByTransaction(
            occurrence, automatic || badgeNotice ? badge - 1 : badge, true);
        // An alert whose time has passed is dropped: for an occurrence due in 2 days with a lead
        // of 3, the alert would have fired yesterday, and only the notice remains.
        if (alert && alert->plannedNofification())
            made.append(alert);
        if (badgeNotice && planned) {
            if (const NotificationPtr notice = notificationByTransaction(occurrence, badge, false))
                made.append(notice);
        }
        // The number moves on even when the alert was dropped, because the occurrence will still
        // be due by then.
        if (planned)
            ++badge;
    }
    return made;
}

void LocalNotificationLogic::recalculateNotifications()
{
    guardedCall("recalculateNotifications", [this] {
        updateNotifications();
        TransactionLogic* transactions = transactionLogic();
        // With reminders switched off, or no transaction logic at hand, the list is empty; the
        // steps below then empty the table and clear the scheduler.
        const NotificationList made = showNotifications() && transactions != nullptr
                                          ? plannedNotifications(*transactions)
                                          : NotificationList();
        // The rows are replaced before the scheduler is touched. In the other order, a failed
        // write would leave nothing scheduled while the table still held the old reminders.
        const bool replaced = replaceRows(
            QStringLiteral("localNotification"), kInsertSql, int(made.size()),
            [&](sqlite3_stmt* statement, int index) {
                sqliteBindString(statement, 1, made.at(index)->primaryKey());
                bindValues(statement, 2, *made.at(index));
            },
            QStringLiteral("Reminders not rebuilt: the table keeps the last ones"));
        if (!replaced) {
            // What is scheduled still matches the rows; the next reload tries again.
            if (transactions != nullptr)
                transactions->setNeedReloadNotification(true);
            return;
        }
        // Everything scheduled before is cleared first, since those reminders have keys the new
        // rows no longer contain and could not be cancelled one by one later.
        removeAllNotifications();
        for (const NotificationPtr& notification : made)
            notification->schedule();
        perform();
        if (transactions != nullptr)
            transactions->updateIconBundgeNumber();
    });
}

void LocalNotificationLogic::updateLocalNotificationsBundgeNumber()
{
    guardedCall("updateLocalNotificationsBundgeNumber", [this] {
        // All reminders are taken out of the scheduler and put back with new numbers. With
        // reminders switched off the method ends after this, and the rows stay as they are.
        removeAllNotifications();
        if (!showNotifications())
            return;
        TransactionLogic* transactions = transactionLogic();
        const std::optional<NotificationList> rows = rowsWhere({}, {});
        if (!rows) {
            // The scheduler is already empty here, so a full rebuild is asked for to fill it
            // again.
            if (transactions != nullptr)
                transactions->setNeedReloadNotification(true);
            return;
        }

        // Each occurrence has its badge-only notice on its due date and, paired with it
        // through the lead time, its alert; an alert without a notice (an automatic occurrence,
        // or alerts that fire on the due date) is due one lead time after it fires.
        struct Occurrence
        {
            QString key;
            QDateTime due;
            NotificationPtr alert;
            NotificationPtr notice;
        };
        QList<Occurrence> occurrences;
        // The notices are collected before any alert is looked at, because they hold the due date
        // itself and each alert needs the full set to find its partner.
        for (const NotificationPtr& row : *rows) {
            if (row->isOnlyIcon())
                occurrences.append({row->transactionPrimaryKey(), row->planDate(), nullptr, row});
        }
        const qint64 lead = leadSeconds();
        for (const NotificationPtr& row : *rows) {
            if (row->isOnlyIcon())
                continue;
            const auto paired =
                std::find_if(occurrences.begin(), occurrences.end(), [&](const Occurrence& o) {
                    // An occurrence that already has its alert is passed over, so two alerts
                    // cannot claim the same notice.
                    return !o.alert && isReminderOf(*row, o.key, o.due, true);
                });
            if (paired != occurrences.end())
                paired->alert = row;
            else
                occurrences.append(
                    {row->transactionPrimaryKey(), row->planDate().addSecs(lead), row, nullptr});
        }
        // Sorting is by due date, not firing date, because the running count below means planned
        // occurrences due earlier.
        std::stable_sort(occurrences.begin(), occurrences.end(),
                         [](const Occurrence& a, const Occurrence& b) { return a.due < b.due; });

        // A series usually has several occurrences in the table, so its class is remembered by key
        // and read once per call.
        QHash<QString, bool> plannedSeries;
        const auto isPlanned = [&](const QString& key) {
            const auto known = plannedSeries.constFind(key);
            if (known != plannedSeries.constEnd())
                return *known;
            // Read past the identity map: this queue only needs the class of the stored row.
            const TransactionPtr series =
                transactions != nullptr ? transactions->getObjectFromBase(key) : nullptr;
            // A series that cannot be found counts as not planned: its reminders are still
            // scheduled, but they do not raise the numbers after them.
            const bool planned = series && series->transactionClassType() == Transaction::Planned;
            plannedSeries.insert(key, planned);
            return planned;
        };

        const QDateTime now = Clock::now();
        const bool badgeNotice = needIconNotification();
        qint32 plannedBefore = 0;
        const qint32 overdue =
            transactions != nullptr ? transactions->getOverdueTransactionArrayCount() : 0;
        for (const Occurrence& occurrence : std::as_const(occurrences)) {
            // Due already: it is among the overdue ones, or paid, and its notices have fired.
            if (occurrence.due <= now)
                continue;
            const bool planned = isPlanned(occurrence.key);
            if (occurrence.alert && occurrence.alert->plannedNofification()) {
                // This is the rule of plannedNotifications() in another form. With 2 overdue and 1
                // planned occurrence before this one, the alert shows 3 and the notice 4; without
                // notices the alert of a planned occurrence shows 4.
                occurrence.alert->setApplicationIconBadgeNumber(overdue + plannedBefore +
                                                                (planned && !badgeNotice ? 1 : 0));
                // The number has to be set before this call, which copies the object's values for
                // the scheduler.
                occurrence.alert->schedule();
            }
            if (occurrence.notice) {
                occurrence.notice->setApplicationIconBadgeNumber(overdue + plannedBefore + 1);
                occurrence.notice->schedule();
            }
            // The count is raised after the occurrence's own reminders are numbered; raised
            // earlier, it would count the occurrence twice.
            if (planned)
                ++plannedBefore;
        }
    });
}

// Reactions to saved transactions

void LocalNotificationLogic::addObjectByTransaction(const TransactionPtr& transaction)
{
    if (!transaction)
        return;
    if (!transaction->isRegistered() && transaction->periodicity()) {
        // Nothing new is scheduled only when the table is full up to a date before the new
        // series starts; a table with room takes it in.
        const std::optional<qint32> stored = balanceNotifications();
        const QDateTime last = lastNotificationDate();
        // Doubt leads to a rebuild: an unreadable count or last date counts as room. With a full
        // table whose last reminder fires on 1 July, a series starting on 20 June is taken in and
        // one starting on 5 July is not.
        if (!stored || *stored < kMaxScheduledNotifications || !last.isValid() ||
            last > transaction->date())
            requestRebuild();
        return;
    }
    // A registered occurrence pays one of the series' dates.
    if (transaction->transactionClassType() == Transaction::Registered &&
        transaction->hasPlanTransaction())
        requestRebuild();
}

void LocalNotificationLogic::editObjectByTransaction(const TransactionPtr& transaction)
{
    // Any change to an unregistered transaction may alter its dates, title or amount, which the
    // reminders carry, so it asks for a rebuild without comparing values.
    if (transaction && !transaction->isRegistered())
        requestRebuild();
}

bool LocalNotificationLogic::deleteObjectByTransaction(const TransactionPtr& transaction)
{
    if (!transaction)
        return true;
    // The count is read before the rows go. Taken afterwards, a table that was full would look as
    // if it had room and would be rebuilt instead of renumbered.
    const std::optional<qint32> stored = balanceNotifications();
    // The reminders are read while their rows still exist, since their keys are needed later to
    // cancel them in the scheduler.
    const NotificationList rows = getObjectsByTransaction(transaction);
    if (!rows.isEmpty() &&
        !execute("DELETE FROM `localNotification` WHERE `transactionPrimaryKey` = ?",
                 {transaction->primaryKey()}, BaseProvider::WriteKind::Delete))
        return false;
    BaseProvider* store = provider();
    if (store == nullptr)
        return true;
    // A full table is only renumbered: rebuilding it would schedule as many reminders again.
    const bool rebuild = !stored || *stored < kMaxScheduledNotifications;
    // The scheduler cannot be rolled back with the database, so cancelling waits for the commit.
    // The list is captured by value, which keeps the reminders alive until then.
    store->afterCommit([this, rows, rebuild] {
        for (const NotificationPtr& row : rows)
            row->cancel();
        if (rebuild)
            requestRebuild();
        else
            requestRenumbering();
    });
    return true;
}

TransactionLogic* LocalNotificationLogic::transactionLogic() const
{
    BaseProvider* store = provider();
    // Only looked up: the transaction logic is the one that calls here, so it exists, and while
    // the provider lets its logics go a request would make it anew.
    return store != nullptr ? dynamic_cast<TransactionLogic*>(
                                  store->getLogicForType(Transaction::staticClassName(), QString()))
                            : nullptr;
}

void LocalNotificationLogic::requestRebuild()
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return;
    // The transaction logic is looked up when the callback runs, not when it is queued, so no
    // pointer to it is held across the commit. If it is gone by then, the request is dropped.
    store->afterCommit([this] {
        if (TransactionLogic* transactions = transactionLogic())
            transactions->setNeedReloadNotification(true);
    });
}

void LocalNotificationLogic::requestRenumbering()
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return;
    // This asks for new badge numbers only, by a flag separate from the rebuild's, and is used
    // where the remaining rows are still right.
    store->afterCommit([this] {
        if (TransactionLogic* transactions = transactionLogic())
            transactions->setNeedReloadBundgeNumberNotification(true);
    });
}

} // namespace dorvask
