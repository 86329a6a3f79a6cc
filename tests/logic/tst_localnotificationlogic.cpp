/*
 * Checks how planned and automatic transactions become reminders: rows in the reminder table and
 * matching notices at a faked notification center. A rebuild walks the coming occurrences, numbers
 * each notice from the overdue count and replaces what was there. Saving or deleting a transaction
 * can mark the reminders as outdated, and the transaction logic then brings them up to date on a
 * separate queue, so the tests wait for that queue before they look. The clock stands still, which
 * lets fire times be written as days from now.
 */
#include "LogicTestProfile.h"
#include "foundation/Clock.h"
#include "foundation/SerialQueue.h"
#include "foundation/UserDefaults.h"
#include "logic/LocalNotification.h"
#include "logic/LocalNotificationLogic.h"
#include "logic/LogicRegistry.h"
#include "logic/TransactionLogic.h"
#include "model/Periodicity.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "schema/SystemInfo.h"
#include "storage/LogicFactory.h"
#include "storage/SettingsKeys.h"
#include "support/FakeLocalNotificationCenter.h"

#include <QHash>
#include <QSet>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace dorvask;

namespace {

// Seconds in a day.
constexpr qint64 kDay = 86400;
const QDateTime kNow(QDate(2031, 1, 6), QTime(12, 0));

// Given to each profile as its set of logics, and run again by the closing test to put the real
// makers back.
void registerAll()
{
    registerLogics();
}

// An open profile with the reminder scheduler faked and the clock fixed at kNow. Templates are
// written straight into the tables, so the reminders see exactly the rows a test names.
struct Fixture
{
    // The lead is a setting code, not a number of days. As the expected rows below show, 0 stands
    // for seven days ahead, 2 for three, 3 for one and 4 for the due date itself. If the profile
    // does not open, the logic pointers stay null and isValid answers false.
    explicit Fixture(qint64 lead)
        : clock(kNow)
    {
        profile = std::make_unique<test::LogicTestProfile>(registerAll);
        if (!profile->isValid())
            return;
        // Set before the logics are fetched and before a test asks for a rebuild, which depends on
        // both settings.
        UserDefaults::standard().setBool(true, settingskeys::kShowLocalNotifications);
        UserDefaults::standard().setInteger(lead, settingskeys::kNotifiedSettings);
        transactions = profile->provider().logicFor<TransactionLogic, Transaction>();
        reminders = profile->provider().logicFor<LocalNotificationLogic, LocalNotification>();
    }
    ~Fixture()
    {
        // Work still on the reminder queue may use the profile and the faked center, so it has to
        // end before the members go. The pointer is null when the profile did not open or a test
        // has already closed it.
        if (transactions != nullptr)
            transactions->qReloadNotification().waitUntilIdle();
    }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    [[nodiscard]] bool isValid() const { return transactions != nullptr && reminders != nullptr; }
    [[nodiscard]] int count(const QString& sql) const { return profile->firstText(sql).toInt(); }
    [[nodiscard]] int storedRows() const
    {
        return count(QStringLiteral("SELECT count(*) FROM `localNotification`"));
    }
    // Reads the keys one at a time, since firstText returns a single value; the order by rowid
    // keeps the offsets steady between queries.
    [[nodiscard]] QSet<QString> storedKeys() const
    {
        QSet<QString> keys;
        for (int row = 0; row < storedRows(); ++row)
            keys.insert(profile->firstText(
                QStringLiteral("SELECT `primaryKey` FROM `localNotification` ORDER BY rowid "
                               "LIMIT 1 OFFSET %1")
                    .arg(row)));
        return keys;
    }

    // A template named like "P10" (planned, due on day 10) or "A15" (automatic), with a rule
    // of the given type ending on endDay (0: never). offset moves it within its day.
    QString addTemplate(const QString& name, qint32 classType, qint64 day,
                        qint32 periodicityType = Periodicity::TypeOnce, qint64 endDay = 0,
                        qint64 offset = 0)
    {
        const QString key = BaseObject::generateNewPrimaryKey();
        const QString rule = BaseObject::generateNewPrimaryKey();
        const qint64 date = kNow.toSecsSinceEpoch() + day * kDay + offset;
        // The rule ends half a day after the last occurrence, so that one is still included: with
        // endDay 5 the rule ends on day 5.5, after the noon occurrence of day 5 and before that of
        // day 6.
        const qint64 end = endDay > 0 ? kNow.toSecsSinceEpoch() + endDay * kDay + kDay / 2 : 0;
        // The rule goes in first, and the transaction is written only if that worked. The values
        // for the rule have no column names, so they must follow the order of the table's columns.
        const bool stored =
            profile->exec(QStringLiteral("INSERT INTO `periodicity` VALUES ('%1', %2, 0, 1, %3)")
                              .arg(rule)
                              .arg(periodicityType)
                              .arg(end)) &&
            profile->exec(QStringLiteral("INSERT INTO `transactions` (`primaryKey`, `sum`, "
                                         "`count`, `description`, `date`, "
                                         "`transactionTypePrimaryKey`, `transactionClassType`, "
                                         "`periodicityPrimaryKey`) "
                                         "VALUES ('%1', 12.5, 1, '%2', %3, '%4', %5, '%6')")
                              .arg(key, name)
                              .arg(date)
                              .arg(TransactionType::primaryKeyForIndentifier(0))
                              .arg(classType)
                              .arg(rule));
        // Lets scheduled() show the short name instead of the generated key.
        names.insert(key, name);
        // An empty key tells the test that a row was refused.
        return stored ? key : QString();
    }

    // Each waiting reminder as "<template> <fire day> <alert|badge> <badge number>", in firing
    // order; a fire time within a day shows as a fraction of it.
    [[nodiscard]] QStringList scheduled() const
    {
        QStringList lines;
        for (const PlatformNotification& n : center.scheduledLocalNotifications()) {
            // Both notices of an occurrence carry the key of their template here; a key the
            // fixture does not know is printed as it is.
            const QString series =
                n.userInfo.value(QStringLiteral("transactionPrimaryKey")).toString();
            // Whole days print without a fraction, and six hours past noon on day 5 print as 5.25.
            // A notice without text only changes the badge, which is how the two kinds are told
            // apart.
            lines.append(
                QStringLiteral("%1 %2 %3 %4")
                    .arg(names.value(series, series))
                    .arg(double(kNow.secsTo(n.fireDate)) / double(kDay))
                    .arg(n.alertBody.isEmpty() ? QStringLiteral("badge") : QStringLiteral("alert"))
                    .arg(n.applicationIconBadgeNumber));
        }
        return lines;
    }

    // Clock and center are declared before the profile, so they are destroyed after it and are
    // still there while the profile closes.
    ScopedFixedClock clock;
    test::FakeLocalNotificationCenter center;
    std::unique_ptr<test::LogicTestProfile> profile;
    TransactionLogic* transactions = nullptr;
    LocalNotificationLogic* reminders = nullptr;
    QHash<QString, QString> names;
};

} // namespace

class LocalNotificationLogicTest : public QObject
{
    Q_OBJECT

private slots:
    void rebuildNumbersAlertsAndBadgeNoticesFromTheOverdueCount_data();
    void rebuildNumbersAlertsAndBadgeNoticesFromTheOverdueCount();
    void remindersOffCancelEverythingAndEmptyTheTable();
    void deletingATemplateRenumbersAFullTableAndRebuildsASmallOne_data();
    void deletingATemplateRenumbersAFullTableAndRebuildsASmallOne();
    void failedReminderDeleteKeepsTransactionAndReminders();
    void savedTransactionAsksForARebuildOnlyWhenItCanChangeTheReminders_data();
    void savedTransactionAsksForARebuildOnlyWhenItCanChangeTheReminders();
    void reminderWorkWhileTheProfileClosesMakesNoLogicAgain();
    void storedRemindersAreFoundBySeriesAndDueDate_data();
    void storedRemindersAreFoundBySeriesAndDueDate();
};

void LocalNotificationLogicTest::rebuildNumbersAlertsAndBadgeNoticesFromTheOverdueCount_data()
{
    QTest::addColumn<qint64>("lead");
    QTest::addColumn<qint32>("overdue");
    QTest::addColumn<QStringList>("templates");
    QTest::addColumn<QStringList>("expected");

    // Starting from 1 overdue, the alert for P10 fires on day 7 and still shows 1; on day 10 the
    // plan itself falls due and the badge becomes 2. The automatic A15 gets an alert but no badge
    // notice and does not raise the count, so P20 goes on with 2 and then 3.
    QTest::newRow("three days ahead, automatic occurrence between")
        << qint64(2) << 1 << QStringList{"P10", "A15", "P20"}
        << QStringList{"P10 7 alert 1", "P10 10 badge 2", "A15 12 alert 2", "P20 17 alert 2",
                       "P20 20 badge 3"};
    // The count starts at 2. P5 falls due on day 5 and makes it 3, which the alert for P9 on day 8
    // then shows.
    QTest::newRow("one day ahead")
        << qint64(3) << 2 << QStringList{"P5", "P9"}
        << QStringList{"P5 4 alert 2", "P5 5 badge 3", "P9 8 alert 3", "P9 9 badge 4"};
    // Alert and due date coincide, so the alert of a planned occurrence already counts it: P5
    // shows 1 and P9 shows 2, while A7 in between adds nothing.
    QTest::newRow("alerts on the due date, no badge notice")
        << qint64(4) << 0 << QStringList{"P5", "A7", "P9"}
        << QStringList{"P5 5 alert 1", "A7 7 alert 1", "P9 9 alert 2"};
    // Seven days before P1 lies in the past, so P1 keeps only its badge notice. It still counts,
    // which is why the alert for P10 shows 1.
    QTest::newRow("alert already past still counts its occurrence")
        << qint64(0) << 0 << QStringList{"P1", "P10"}
        << QStringList{"P1 1 badge 1", "P10 3 alert 1", "P10 10 badge 2"};
}

void LocalNotificationLogicTest::rebuildNumbersAlertsAndBadgeNoticesFromTheOverdueCount()
{
    QFETCH(qint64, lead);
    QFETCH(qint32, overdue);
    QFETCH(QStringList, templates);
    QFETCH(QStringList, expected);

    Fixture f(lead);
    QVERIFY(f.isValid());
    for (const QString& name : templates) {
        // The first letter chooses the class and the digits give the day: P10 is planned for day
        // 10.
        const qint32 classType =
            name.startsWith(u'P') ? Transaction::Planned : Transaction::Automatic;
        QVERIFY(!f.addTemplate(name, classType, name.mid(1).toLongLong()).isEmpty());
    }
    // The rebuild counts on from this number, so the test sets it instead of storing overdue
    // transactions.
    f.transactions->setOverdueTransactionsCount(overdue);

    f.reminders->recalculateNotifications();

    QCOMPARE(f.scheduled(), expected);
    // The table holds exactly what was scheduled, and the badge shows the present.
    QSet<QString> scheduledKeys;
    for (const PlatformNotification& n : f.center.scheduledLocalNotifications())
        scheduledKeys.insert(n.identifier);
    QCOMPARE(f.storedKeys(), scheduledKeys);
    // The icon shows today's overdue count; the higher numbers belong to notices that have not
    // fired yet.
    QCOMPARE(f.center.applicationIconBadgeNumber(), overdue);
    // The rebuild also records the lead setting in the system info.
    QCOMPARE(f.profile->provider().systemInfoSnapshot()->notifiedSettings(), qint32(lead));
}

void LocalNotificationLogicTest::remindersOffCancelEverythingAndEmptyTheTable()
{
    Fixture f(3);
    QVERIFY(f.isValid());
    QVERIFY(!f.addTemplate(QStringLiteral("P10"), Transaction::Planned, 10).isEmpty());
    f.reminders->recalculateNotifications();
    // One plan with a lead of one day gives two rows: the alert on day 9 and the badge notice on
    // day 10.
    QCOMPARE(f.storedRows(), 2);

    UserDefaults::standard().setBool(false, settingskeys::kShowLocalNotifications);
    f.reminders->recalculateNotifications();

    QVERIFY(f.center.scheduledLocalNotifications().isEmpty());
    QCOMPARE(f.storedRows(), 0);
    // The switched-off setting has to reach the system info as well as the schedule.
    QVERIFY(!f.profile->provider().systemInfoSnapshot()->showLocalNotifications());
    // Renumbering while off schedules nothing either.
    f.reminders->updateLocalNotificationsBundgeNumber();
    QVERIFY(f.center.scheduledLocalNotifications().isEmpty());
}

void LocalNotificationLogicTest::deletingATemplateRenumbersAFullTableAndRebuildsASmallOne_data()
{
    QTest::addColumn<qint64>("dailyUntil");
    QTest::addColumn<int>("rowsBefore");
    QTest::addColumn<bool>("renumbered");

    // Daily from day 2 with its alerts, the deleted one-off on day 5 and an automatic one on
    // day 7: the limit is tested before each occurrence, so a full table holds 65.
    QTest::newRow("full table") << qint64(0) << 65 << true;
    // The daily rule covers days 2 to 5, four occurrences with two rows each. The one-off adds two
    // and the automatic one a single row: 8 + 2 + 1 = 11.
    QTest::newRow("small table") << qint64(5) << 11 << false;
}

// Deleting a template takes its own reminders away at once; the others follow later on the queue.
// With a full table they keep their rows and get new numbers, with a small one they are all built
// anew, and the row keys tell which of the two happened.
void LocalNotificationLogicTest::deletingATemplateRenumbersAFullTableAndRebuildsASmallOne()
{
    QFETCH(qint64, dailyUntil);
    QFETCH(int, rowsBefore);
    QFETCH(bool, renumbered);

    Fixture f(3);
    QVERIFY(f.isValid());
    QVERIFY(!f.addTemplate(QStringLiteral("Daily"), Transaction::Planned, 2, Periodicity::TypeDaily,
                           dailyUntil)
                 .isEmpty());
    // Six hours after the daily occurrence of day 5, so the two do not fall on the same moment and
    // their order is certain.
    const QString deleted = f.addTemplate(QStringLiteral("Once"), Transaction::Planned, 5,
                                          Periodicity::TypeOnce, 0, 6 * 3600);
    QVERIFY(!f.addTemplate(QStringLiteral("Auto"), Transaction::Automatic, 7, Periodicity::TypeOnce,
                           0, 3 * 3600)
                 .isEmpty());
    f.transactions->setOverdueTransactionsCount(1);
    f.reminders->recalculateNotifications();
    QCOMPARE(f.storedRows(), rowsBefore);
    const QSet<QString> keysBefore = f.storedKeys();
    QStringList deletedKeys;
    // The identifiers have to be noted now, since the deletion removes them from the schedule.
    for (const PlatformNotification& n : f.center.scheduledLocalNotifications()) {
        if (n.userInfo.value(QStringLiteral("transactionPrimaryKey")).toString() == deleted)
            deletedKeys.append(n.identifier);
    }
    QCOMPARE(deletedKeys.size(), 2);
    // Storing and rebuilding may have set these flags; cleared, they show just what the deletion
    // asks for.
    f.transactions->setNeedReloadNotification(false);
    f.transactions->setNeedReloadBundgeNumberNotification(false);

    const auto once = std::dynamic_pointer_cast<Transaction>(f.transactions->getObject(deleted));
    QVERIFY(once);
    QVERIFY(f.transactions->deleteObject(once));
    // Checked before the queue is asked for anything, so the deletion itself must have removed the
    // alert and the badge notice.
    QCOMPARE(f.storedRows(), rowsBefore - 2);
    for (const QString& key : deletedKeys)
        QVERIFY(f.center.cancelledIdentifiers().contains(key));

    // The remaining work runs on the reminder queue, and the table may be read only after it is
    // idle.
    f.transactions->reloadNotificationsIfNeed();
    f.transactions->qReloadNotification().waitUntilIdle();

    const QSet<QString> keysAfter = f.storedKeys();
    if (renumbered) {
        // The surviving rows keep their keys, so they were changed in place.
        QCOMPARE(keysAfter, keysBefore - QSet<QString>(deletedKeys.begin(), deletedKeys.end()));
    } else {
        // As many rows as before without the deleted two, but not one old key among them: the
        // table was emptied and filled again.
        QCOMPARE(f.storedRows(), rowsBefore - 2);
        QVERIFY(!keysAfter.intersects(keysBefore));
    }
    // Each stored reminder is scheduled once, with the badge a rebuild now gives it.
    const QStringList afterDelete = f.scheduled();
    QCOMPARE(afterDelete.size(), rowsBefore - 2);
    QVERIFY(!afterDelete.join(u'\n').contains(QStringLiteral("Once")));
    // A rebuild can schedule more than was left. The full table fell from 65 rows to 63, which
    // leaves room for one more daily occurrence, so the check is that each remaining line appears
    // in the rebuilt list, not that the lists are equal.
    f.reminders->recalculateNotifications();
    const QStringList rebuilt = f.scheduled();
    for (const QString& line : afterDelete)
        QVERIFY2(rebuilt.contains(line), qPrintable(line));
}

// The transaction and its reminders go together or not at all. When the reminder rows cannot be
// deleted, the transaction must stay stored and nothing may be cancelled at the notification
// center.
void LocalNotificationLogicTest::failedReminderDeleteKeepsTransactionAndReminders()
{
    Fixture f(3);
    QVERIFY(f.isValid());
    const QString key = f.addTemplate(QStringLiteral("P10"), Transaction::Planned, 10);
    QVERIFY(!key.isEmpty());
    f.reminders->recalculateNotifications();
    const QStringList before = f.scheduled();
    // The trigger makes SQLite refuse each delete on the reminder table, which stands in for a
    // failing database.
    QVERIFY(f.profile->exec(
        QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON `localNotification` BEGIN "
                       "SELECT RAISE(ABORT, 'kept'); END")));

    const auto plan = std::dynamic_pointer_cast<Transaction>(f.transactions->getObject(key));
    QVERIFY(plan);
    QVERIFY(!f.transactions->deleteObject(plan));

    // Counted in the table itself, so an object the logic still holds in memory cannot hide a lost
    // row.
    QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM `transactions` WHERE `primaryKey` = '%1'")
                         .arg(key)),
             1);
    QCOMPARE(f.storedRows(), 2);
    QCOMPARE(f.scheduled(), before);
    // A cancelled notice could not be undone by a rollback, so none may be cancelled before the
    // rows are gone.
    QVERIFY(f.center.cancelledIdentifiers().isEmpty());
}

void LocalNotificationLogicTest::
    savedTransactionAsksForARebuildOnlyWhenItCanChangeTheReminders_data()
{
    QTest::addColumn<int>("storedRows");
    QTest::addColumn<qint32>("classType");
    QTest::addColumn<bool>("paysOccurrence");
    QTest::addColumn<qint64>("day");
    QTest::addColumn<bool>("rebuild");

    // The stored reminders fire on days 1 to n.
    QTest::newRow("new template after the last reminder, table has room")
        << 10 << qint32(Transaction::Planned) << false << qint64(40) << true;
    // The last stored reminder fires on day 64 and the table has no room, so a template due on day
    // 80 cannot get in.
    QTest::newRow("new template after the last reminder, table full")
        << 64 << qint32(Transaction::Planned) << false << qint64(80) << false;
    // Day 30 lies before the last reminder, so the new template would push out a later one.
    QTest::newRow("new template before the last reminder, table full")
        << 64 << qint32(Transaction::Automatic) << false << qint64(30) << true;
    // A payment for a planned date makes that date's reminder pointless, even though the saved
    // transaction is not a template.
    QTest::newRow("registered occurrence pays a series date")
        << 64 << qint32(Transaction::Registered) << true << qint64(3) << true;
    // Neither a template nor a payment for one, so the reminders stay right although there is room
    // and the day is near.
    QTest::newRow("one-off registered transaction")
        << 10 << qint32(Transaction::Registered) << false << qint64(3) << false;
}

// Hands an unsaved transaction to the reminder logic and looks only at the flag that asks for a
// rebuild. The rebuild itself does not run here.
void LocalNotificationLogicTest::savedTransactionAsksForARebuildOnlyWhenItCanChangeTheReminders()
{
    QFETCH(int, storedRows);
    QFETCH(qint32, classType);
    QFETCH(bool, paysOccurrence);
    QFETCH(qint64, day);
    QFETCH(bool, rebuild);

    Fixture f(3);
    QVERIFY(f.isValid());
    // The rows are written directly, which gives exact control over how full the table is and when
    // its last reminder fires. They belong to a series that has no template.
    for (int row = 1; row <= storedRows; ++row) {
        QVERIFY(f.profile->exec(
            QStringLiteral("INSERT INTO `localNotification` VALUES ('%1', 'T', %2, 0, 'x')")
                .arg(BaseObject::generateNewPrimaryKey())
                .arg(kNow.toSecsSinceEpoch() + row * kDay)));
    }
    // Starts from a cleared flag, so a true value afterwards comes from the call under test.
    f.transactions->setNeedReloadNotification(false);

    auto t = Transaction::initClear();
    t->setTransactionClassType(classType);
    t->setDate(kNow.addSecs(day * kDay));
    t->setPeriodicity(std::make_shared<Periodicity>());
    if (paysOccurrence)
        t->setPlanPrimaryKey(BaseObject::generateNewPrimaryKey());
    f.reminders->addObjectByTransaction(t);

    QCOMPARE(f.transactions->needReloadNotification(), rebuild);
}

namespace {

// Atomic because a logic can be made on the reminder queue's thread as well as on the test's.
std::atomic<int> g_logicsMade{0};

// The real makers, counting what they make.
template <class Logic, class Entity>
void registerCountingMaker()
{
    // Registered under the entity's own class logic, the key by which the provider looks for a
    // maker.
    LogicFactory::registerLogic(Entity::staticGetClassLogic(), [](BaseProvider& provider) {
        ++g_logicsMade;
        return std::unique_ptr<LogicObject>(std::make_unique<Logic>(provider));
    });
}

} // namespace

// Forces reminder work to run in the middle of closing. A first block holds the queue, the reload
// waits behind it, and the callback fired as the reminder logic goes releases both and waits for
// them. If that work asked the provider for a logic and had a new one made, the counter would show
// it.
void LocalNotificationLogicTest::reminderWorkWhileTheProfileClosesMakesNoLogicAgain()
{
    Fixture f(3);
    QVERIFY(f.isValid());
    QVERIFY(!f.addTemplate(QStringLiteral("P10"), Transaction::Planned, 10).isEmpty());
    // The logics made while the fixture opened do not count.
    g_logicsMade = 0;
    registerCountingMaker<LocalNotificationLogic, LocalNotification>();
    registerCountingMaker<TransactionLogic, Transaction>();

    // The reminder block waits until the provider has emptied its registry and is letting its
    // logics go one by one; the reminder logic goes before the transaction logic.
    std::atomic<bool> closing{false};
    // Refers to a local variable, which works because the callback below empties the queue before
    // this function returns.
    f.transactions->qReloadNotification().async([&closing] {
        while (!closing)
            QThread::msleep(1);
    });
    // The reload does its work only when the flag asks for it, so it is set first.
    f.transactions->setNeedReloadNotification(true);
    f.transactions->reloadNotificationsIfNeed();
    QObject context;
    // Taken now, because the fixture's pointer is cleared before the callback runs.
    SerialQueue* queue = &f.transactions->qReloadNotification();
    f.reminders->addTarget(
        &context, [] {}, {},
        [&closing, queue] {
            closing = true;
            // Keeps the closing thread here until the waiting reload is done, while the
            // transaction logic that owns the queue still exists.
            queue->waitUntilIdle();
        });

    // Cleared so that the fixture's destructor does not reach for logics that are gone by then.
    f.transactions = nullptr;
    f.reminders = nullptr;
    f.profile.reset();
    // Comes before the check, because a failed check returns at once and would leave the counting
    // makers to the tests that follow.
    registerAll();

    QCOMPARE(g_logicsMade.load(), 0);
}

void LocalNotificationLogicTest::storedRemindersAreFoundBySeriesAndDueDate_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("series");
    // The due date asked for, in days (and seconds) from now.
    QTest::addColumn<qint64>("dueDay");
    QTest::addColumn<qint64>("dueSeconds");
    QTest::addColumn<bool>("showAlert");
    QTest::addColumn<QString>("expected");

    // Stored by a rebuild one day ahead: P5's alert on day 4 and notice on day 5, P9's on
    // days 8 and 9.
    QTest::newRow("the alert fires the lead time before the due date")
        << "getObjectsByTransactionPK"
        << "P5" << qint64(5) << qint64(0) << true << "P5 4 alert";
    // The same series and due date as the row before; only the kind asked for differs, and with it
    // the fire time, day 5 instead of day 4.
    QTest::newRow("the badge notice fires on the due date")
        << "getObjectsByTransactionPK"
        << "P5" << qint64(5) << qint64(0) << false << "P5 5 badge";
    // One day before the asked date is day 4 plus 30 seconds. Cut to the minute, that is the
    // stored time of the alert.
    QTest::newRow("alerts fire on whole minutes, notices on the second")
        << "getObjectsByTransactionPK"
        << "P5" << qint64(5) << qint64(30) << true << "P5 4 alert";
    // Here the 30 seconds stay, so the stored notice for exactly noon does not match.
    QTest::newRow("a notice due within the minute is another one")
        << "getObjectsByTransactionPK"
        << "P5" << qint64(5) << qint64(30) << false << "none";
    // An alert does fire on day 4, but it belongs to P5.
    QTest::newRow("another series due that day")
        << "getObjectsByTransactionPK"
        << "P9" << qint64(5) << qint64(0) << true << "none";
    // The alert for a due date on day 9 fires on day 8, where only P9 has one, so the time alone
    // must not be enough for a match.
    QTest::newRow("another due date of the series")
        << "getObjectsByTransactionPK"
        << "P5" << qint64(9) << qint64(0) << true << "none";
    QTest::newRow("every row deleted")
        << "deleteAll"
        << "" << qint64(0) << qint64(0) << false << "deleted, 0 rows left";
}

// The function column picks the call, and the result is turned into text so that a found reminder,
// a miss and a deletion can share one expected column.
void LocalNotificationLogicTest::storedRemindersAreFoundBySeriesAndDueDate()
{
    QFETCH(QString, function);
    QFETCH(QString, series);
    QFETCH(qint64, dueDay);
    QFETCH(qint64, dueSeconds);
    QFETCH(bool, showAlert);
    QFETCH(QString, expected);

    Fixture f(3);
    QVERIFY(f.isValid());
    QHash<QString, QString> keys;
    for (const QString name : {"P5", "P9"}) {
        keys.insert(name, f.addTemplate(name, Transaction::Planned, name.mid(1).toLongLong()));
        QVERIFY(!keys.value(name).isEmpty());
    }
    f.reminders->recalculateNotifications();
    // Two plans with an alert and a badge notice each.
    QCOMPARE(f.storedRows(), 4);

    QString answer;
    if (function == QLatin1String("deleteAll")) {
        const bool deleted = f.reminders->deleteAll();
        answer = QStringLiteral("%1, %2 rows left")
                     .arg(deleted ? QStringLiteral("deleted") : QStringLiteral("refused"))
                     .arg(f.storedRows());
    } else {
        const QDateTime due = kNow.addSecs(dueDay * kDay + dueSeconds);
        const auto found =
            f.reminders->getObjectsByTransactionPK(keys.value(series), due, showAlert);
        // The stored plan date is the time the reminder fires, not the due date asked for, so an
        // alert for day 5 is printed with day 4.
        answer = found ? QStringLiteral("%1 %2 %3")
                             .arg(f.names.value(found->transactionPrimaryKey()))
                             .arg(double(kNow.secsTo(found->planDate())) / double(kDay))
                             .arg(found->isOnlyIcon() ? QStringLiteral("badge")
                                                      : QStringLiteral("alert"))
                       : QStringLiteral("none");
    }
    QCOMPARE(answer, expected);
}

QTEST_GUILESS_MAIN(LocalNotificationLogicTest)
#include "tst_localnotificationlogic.moc"
