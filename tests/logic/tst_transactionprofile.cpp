#include "LogicTestProfile.h"
#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/SerialQueue.h"
#include "foundation/ShellHooks.h"
#include "logic/BalanceLogic.h"
#include "logic/CategoryLogic.h"
#include "logic/LogicRegistry.h"
#include "logic/PlanItemLogic.h"
#include "logic/TransactionEditorValues.h"
#include "logic/TransactionLogic.h"
#include "logic/TransactionLogicDelegate.h"
#include "logic/TransactionTypeLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Periodicity.h"
#include "model/PlanItem.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "schema/SystemInfo.h"
#include "support/FakeLocalNotificationCenter.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace dorvask;

namespace {

using TransactionPtr = TransactionLogic::TransactionPtr;
using TransactionList = TransactionLogic::TransactionList;

const QDateTime kNow(QDate(2024, 6, 15), QTime(12, 0));
// The stage at which the refresh repairs occurrences doubled by a daylight-saving shift.
constexpr qint32 kDaylightSavingRepairStage = 1;

QDateTime midnight(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(0, 0));
}

struct RecordingDelegate : TransactionLogicDelegate
{
    void searchCompleted(const QList<std::shared_ptr<Transaction>>& transactions) override
    {
        results.append(transactions);
    }
    QList<TransactionList> results;
};

// A real profile opened the way the program opens one, with "now" fixed and alerts recorded. The
// logics are asked for anew after every reopen, so nothing here outlives the provider it came
// from.
struct Fixture
{
    Fixture()
        : clock(kNow)
        , shell(std::make_shared<RecordingShellHooks>())
    {
        ShellHooks::setCurrent(shell);
        profile = std::make_unique<test::LogicTestProfile>(registerLogics);
    }
    ~Fixture()
    {
        if (profile->isValid()) {
            profile->provider().q_loadData().waitUntilIdle();
            if (TransactionLogic* logic = transactions())
                logic->qReloadNotification().waitUntilIdle();
        }
        profile.reset();
        // A profile let go off the main thread ends on it.
        QCoreApplication::processEvents();
        ShellHooks::setCurrent(nullptr);
    }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    [[nodiscard]] TransactionLogic* transactions() const
    {
        return profile->provider().logicFor<TransactionLogic, Transaction>();
    }
    [[nodiscard]] BalanceLogic* balances() const
    {
        return profile->provider().logicFor<BalanceLogic, Balance>();
    }
    [[nodiscard]] std::shared_ptr<TransactionType> type(qint32 identifier) const
    {
        auto* types = profile->provider().logicFor<TransactionTypeLogic, TransactionType>();
        return types != nullptr ? types->getTransactionTypeByIdentifier(identifier) : nullptr;
    }

    // A cash account without reconciliation, stored through the account logic.
    std::shared_ptr<Balance> addCash()
    {
        auto account = std::make_shared<Balance>();
        account->setName(QStringLiteral("Cash"));
        account->setBalanceType(Balance::kCash);
        account->setUseReconcile(false);
        BalanceLogic* logic = balances();
        if (logic == nullptr || !logic->addObject(account, true, SyncPtr(), false, false))
            return nullptr;
        return account;
    }

    // An expense of 1 as the editor hands it over, of the class and rule.
    TransactionEditorValues expense(const std::shared_ptr<Balance>& account, const QDateTime& date,
                                    qint32 classType = Transaction::Registered,
                                    qint32 ruleType = Periodicity::TypeOnce) const
    {
        TransactionEditorValues values;
        values.transactionType = type(TransactionType::Expense);
        values.cashFlow = account;
        values.classType = profile->provider().defaultClassType();
        values.transactionClassType = classType;
        values.sum = 1;
        values.date = date;
        values.description = QStringLiteral("saved");
        values.periodicity = std::make_shared<Periodicity>();
        values.periodicity->setPeriodicityType(ruleType);
        values.periodicity->setCount(1);
        return values;
    }

    // A template of the class, rule and start written straight into the tables, as an earlier
    // session left it; its key, empty when not written.
    QString insertTemplate(qint32 classType, qint32 ruleType, const QDateTime& start,
                           const QString& account)
    {
        const QString key = BaseObject::generateNewPrimaryKey();
        const QString rule = BaseObject::generateNewPrimaryKey();
        const bool written =
            profile->exec(QStringLiteral("INSERT INTO `periodicity` VALUES ('%1', %2, 0, 1, 0)")
                              .arg(rule)
                              .arg(ruleType)) &&
            profile->exec(
                QStringLiteral("INSERT INTO `transactions` (`primaryKey`, `sum`, `count`, "
                               "`date`, `transactionTypePrimaryKey`, `transactionClassType`, "
                               "`periodicityPrimaryKey`, `cashFlowPrimaryKey`, "
                               "`classTypePrimaryKey`) VALUES ('%1', 1, 1, %2, '%3', %4, '%5', "
                               "'%6', '%7')")
                    .arg(key)
                    .arg(start.toSecsSinceEpoch())
                    .arg(TransactionType::primaryKeyForIndentifier(TransactionType::Expense))
                    .arg(classType)
                    .arg(rule, account, profile->provider().defaultClassType()->primaryKey()));
        return written ? key : QString();
    }

    // A registered occurrence of the template at the moment, as an earlier session stored it.
    bool insertOccurrence(const QString& plan, const QDateTime& date, const QString& account)
    {
        return profile->exec(
            QStringLiteral("INSERT INTO `transactions` (`primaryKey`, `sum`, `count`, `date`, "
                           "`planDate`, `planPrimaryKey`, `transactionTypePrimaryKey`, "
                           "`transactionClassType`, `cashFlowPrimaryKey`, "
                           "`classTypePrimaryKey`) VALUES ('%1', 1, 1, %2, %2, '%3', '%4', 0, "
                           "'%5', '%6')")
                .arg(BaseObject::generateNewPrimaryKey())
                .arg(date.toSecsSinceEpoch())
                .arg(plan, TransactionType::primaryKeyForIndentifier(TransactionType::Expense),
                     account, profile->provider().defaultClassType()->primaryKey()));
    }

    bool setRepairStage(qint32 stage)
    {
        return profile->provider().changeSystemInfo(
            [stage](SystemInfo& info) { info.setVersionNumberNotRelativeiCloud(stage); });
    }

    int count(const QString& sql) const { return profile->firstText(sql).toInt(); }

    // Live occurrences of the template, and dates it holds more than once.
    int occurrences(const QString& plan) const
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM `transactions` WHERE `planPrimaryKey` "
                                    "= '%1' AND `isDeleted` = 0")
                         .arg(plan));
    }
    int doubledDates(const QString& plan) const
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM (SELECT `planDate` FROM `transactions` "
                                    "WHERE `planPrimaryKey` = '%1' AND `isDeleted` = 0 GROUP BY "
                                    "`planDate` HAVING COUNT(*) > 1)")
                         .arg(plan));
    }
    // Rows the program wrote without the journal record that goes with them.
    int rowsWithoutJournal(const QString& condition) const
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM `transactions` WHERE %1 AND "
                                    "`primaryKey` NOT IN (SELECT `itemId` FROM `sync`)")
                         .arg(condition));
    }

    // Runs the start-up refresh to its end.
    void refresh()
    {
        DatabaseProvider& provider = profile->provider();
        provider.updateDataAfterBackgroundOrStartApplication();
        provider.q_loadData().waitUntilIdle();
        if (TransactionLogic* logic = transactions())
            logic->qReloadNotification().waitUntilIdle();
    }

    // Waits for the account logic's queues and what they posted to the main thread.
    void settleAccounts()
    {
        BalanceLogic* logic = balances();
        QElapsedTimer timer;
        timer.start();
        do {
            logic->getSumQueue().waitUntilIdle();
            logic->statusQueue().waitUntilIdle();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        } while ((logic->getSumQueue().operationCount() > 0 ||
                  logic->statusQueue().operationCount() > 0 || anySumComputing(logic)) &&
                 timer.elapsed() < 120000);
    }

    // A sum published on the main thread may ask for another computation, which can run and end
    // between two looks at the queue: only the account itself says whether its sum is in.
    static bool anySumComputing(BalanceLogic* logic)
    {
        const auto listed = logic->arrayCashAssets() + logic->arrayCashLiabilities();
        return std::any_of(listed.cbegin(), listed.cend(), [](const auto& account) {
            return account && account->calculatingSum();
        });
    }

    // Lets the profile go the way the row asks; true once it ended, on the main thread. The last
    // reference let go on another thread hands the end to the main thread, so the provider is
    // gone only once its logics were let go, not when the reference count fell to zero.
    bool close(const QString& how)
    {
        QObject observer;
        bool released = false;
        transactions()->addTarget(
            &observer, [] {}, {}, [&released] { released = true; });
        std::shared_ptr<DatabaseProvider> last = profile->takeProvider();
        if (how == QLatin1String("other thread"))
            std::thread([held = std::move(last)]() mutable { held.reset(); }).join();
        else
            last.reset();
        // The logics are let go on the main thread's next turns: wait for that, with a bound only
        // a hang reaches.
        return QTest::qWaitFor([&released] { return released; }, 120000);
    }

    ScopedFixedClock clock;
    test::FakeLocalNotificationCenter center;
    std::shared_ptr<RecordingShellHooks> shell;
    std::unique_ptr<test::LogicTestProfile> profile;
};

void pause(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

class TransactionProfileTest : public QObject
{
    Q_OBJECT

private slots:
    void closingWhileSavesRunLeavesWholeRows_data();
    void closingWhileSavesRunLeavesWholeRows();
    void closingWhileTheStartupRunRegistersKeepsEachDateOnce_data();
    void closingWhileTheStartupRunRegistersKeepsEachDateOnce();
    void closingWhileASearchRunsDeliversNothing_data();
    void closingWhileASearchRunsDeliversNothing();
    void closingWithPostedDeletesPendingChangesNothing();
    void sumsComputedWhileTheStartupRunRegistersCountEachOccurrenceOnce();
    void sumComputedInsideAnotherThreadsTransactionCountsItsRowOnce_data();
    void sumComputedInsideAnotherThreadsTransactionCountsItsRowOnce();
    void failedRepairStillLetsTheRefreshRegisterAndCount();
    void budgetRowsFollowPlanLinesWhicheverLogicCameFirst_data();
    void budgetRowsFollowPlanLinesWhicheverLogicCameFirst();
};

void TransactionProfileTest::closingWhileSavesRunLeavesWholeRows_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("delayMs");

    QTest::newRow("closed at once") << QStringLiteral("main thread") << 0;
    QTest::newRow("closed while they run") << QStringLiteral("main thread") << 20;
    QTest::newRow("let go on another thread at once") << QStringLiteral("other thread") << 0;
    QTest::newRow("let go on another thread while they run")
        << QStringLiteral("other thread") << 20;
}

void TransactionProfileTest::closingWhileSavesRunLeavesWholeRows()
{
    QFETCH(QString, how);
    QFETCH(int, delayMs);
    constexpr int kSaves = 30;
    // An automatic series started five months ago at midnight: six due dates.
    constexpr int kDueDates = 6;

    Fixture f;
    QVERIFY(f.profile->isValid());
    const auto cash = f.addCash();
    QVERIFY(cash);
    // The accounts are loaded, so their sums are computed on the account logic's queue while
    // the saves move them.
    QVERIFY(!f.balances()->arrayCashAssets().isEmpty());

    std::atomic<int> completions{0};
    std::atomic<int> stored{0};
    const auto completion = [&](const TransactionPtr& t) {
        ++completions;
        if (t)
            ++stored;
    };
    TransactionLogic* logic = f.transactions();
    QVERIFY(logic != nullptr);
    // The start-up refresh registers the series' dates too, racing the save of its template.
    f.profile->provider().updateDataAfterBackgroundOrStartApplication();
    for (int i = 0; i < kSaves; ++i) {
        auto t = std::make_shared<Transaction>();
        QVERIFY(logic->saveTransaction(t, f.expense(cash, kNow.addDays(-i)), nullptr, nullptr,
                                       completion));
    }
    auto series = std::make_shared<Transaction>();
    QVERIFY(logic->saveTransaction(
        series,
        f.expense(cash, midnight(2024, 1, 15), Transaction::Automatic, Periodicity::TypeMonthly),
        nullptr, nullptr, completion));
    const QString seriesKey = series->primaryKey();
    series.reset();

    pause(delayMs);
    QVERIFY(f.close(how));
    // A save whose editor asked for no context is told, also when the profile closed meanwhile.
    QTRY_COMPARE_WITH_TIMEOUT(completions.load(), kSaves + 1, 60000);
    QCOMPARE(stored.load(), kSaves + 1);

    QVERIFY(f.profile->reopen());
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM `transactions` WHERE `description` = "
                                    "'saved' AND `transactionClassType` = 0")),
             kSaves);
    QCOMPARE(f.occurrences(seriesKey), kDueDates);
    QCOMPARE(f.doubledDates(seriesKey), 0);
    QCOMPARE(f.rowsWithoutJournal(QStringLiteral("`description` LIKE 'saved%'")), 0);
    QCOMPARE(f.rowsWithoutJournal(QStringLiteral("`planPrimaryKey` = '%1'").arg(seriesKey)), 0);
    // Read again from the rows, the account holds every saved expense and occurrence.
    const auto reopened =
        std::dynamic_pointer_cast<Balance>(f.balances()->getObject(cash->primaryKey()));
    QVERIFY(reopened);
    QCOMPARE(f.balances()->getSumForObject(reopened, false), -double(kSaves + kDueDates));
}

void TransactionProfileTest::closingWhileTheStartupRunRegistersKeepsEachDateOnce_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("delayMs");

    QTest::newRow("closed at once") << QStringLiteral("main thread") << 0;
    QTest::newRow("closed while it registers") << QStringLiteral("main thread") << 30;
    QTest::newRow("let go on another thread while it registers")
        << QStringLiteral("other thread") << 30;
}

void TransactionProfileTest::closingWhileTheStartupRunRegistersKeepsEachDateOnce()
{
    QFETCH(QString, how);
    QFETCH(int, delayMs);
    // Daily from 200 days ago at midnight up to today.
    constexpr int kDueDates = 201;

    Fixture f;
    QVERIFY(f.profile->isValid());
    const auto cash = f.addCash();
    QVERIFY(cash);
    const QString plan =
        f.insertTemplate(Transaction::Automatic, Periodicity::TypeDaily,
                         QDateTime(kNow.date().addDays(-200), QTime(0, 0)), cash->primaryKey());
    QVERIFY(!plan.isEmpty());
    QVERIFY(f.profile->reopen());

    for (int round = 0; round < 2; ++round) {
        QVERIFY(!f.balances()->arrayCashAssets().isEmpty());
        f.profile->provider().updateDataAfterBackgroundOrStartApplication();
        pause(delayMs);
        QVERIFY(f.close(how));
        QVERIFY(f.profile->reopen());
        // Every occurrence stored so far is whole: one row per date, each journaled.
        QCOMPARE(f.doubledDates(plan), 0);
        QCOMPARE(f.rowsWithoutJournal(QStringLiteral("`planPrimaryKey` = '%1'").arg(plan)), 0);
        QVERIFY(f.occurrences(plan) <= kDueDates);
    }

    // The next refresh registers what is left, and only that.
    f.refresh();
    QCOMPARE(f.occurrences(plan), kDueDates);
    QCOMPARE(f.doubledDates(plan), 0);
    const auto reopened =
        std::dynamic_pointer_cast<Balance>(f.balances()->getObject(cash->primaryKey()));
    QVERIFY(reopened);
    // Listed, the account's sum is read from the rows, with every registration in it once.
    QVERIFY(!f.balances()->arrayCashAssets().isEmpty());
    f.settleAccounts();
    QVERIFY(reopened->calculateSum());
    QCOMPARE(reopened->sum(), -double(kDueDates));
}

void TransactionProfileTest::closingWhileASearchRunsDeliversNothing_data()
{
    QTest::addColumn<bool>("resultPosted");

    QTest::newRow("search running") << false;
    QTest::newRow("result waiting for the main thread") << true;
}

void TransactionProfileTest::closingWhileASearchRunsDeliversNothing()
{
    QFETCH(bool, resultPosted);
    constexpr int kRows = 2000;

    Fixture f;
    QVERIFY(f.profile->isValid());
    QVERIFY(f.profile->exec(QStringLiteral("BEGIN")));
    for (int i = 0; i < kRows; ++i) {
        QVERIFY(f.profile->exec(
            QStringLiteral("INSERT INTO `transactions` (`primaryKey`, `description`, `sum`, "
                           "`date`, `transactionTypePrimaryKey`, `transactionClassType`) VALUES "
                           "('%1', 'needle %2', 1, %3, '%4', 0)")
                .arg(BaseObject::generateNewPrimaryKey())
                .arg(i)
                .arg(kNow.toSecsSinceEpoch() - i * 60)
                .arg(TransactionType::primaryKeyForIndentifier(TransactionType::Expense))));
    }
    QVERIFY(f.profile->exec(QStringLiteral("COMMIT")));

    RecordingDelegate delegate;
    TransactionLogic* logic = f.transactions();
    QVERIFY(logic != nullptr);
    logic->setDelegate(&delegate);
    logic->searchTransactions(QStringLiteral("needle"));
    if (resultPosted)
        logic->searchTransactionQueue().waitUntilIdle();
    // The search screen of a closed profile gets nothing of it.
    QVERIFY(f.close(QStringLiteral("main thread")));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY(delegate.results.isEmpty());

    // Reopened, the same search delivers.
    QVERIFY(f.profile->reopen());
    logic = f.transactions();
    logic->setDelegate(&delegate);
    logic->searchTransactions(QStringLiteral("needle 1999"));
    logic->searchTransactionQueue().waitUntilIdle();
    QTRY_COMPARE_WITH_TIMEOUT(delegate.results.size(), 1, 60000);
    QCOMPARE(delegate.results.first().size(), 1);
    logic->setDelegate(nullptr);
}

void TransactionProfileTest::closingWithPostedDeletesPendingChangesNothing()
{
    Fixture f;
    QVERIFY(f.profile->isValid());
    const auto cash = f.addCash();
    QVERIFY(cash);
    const QString planned = f.insertTemplate(Transaction::Planned, Periodicity::TypeMonthly,
                                             midnight(2024, 3, 1), cash->primaryKey());
    const QString automatic = f.insertTemplate(Transaction::Automatic, Periodicity::TypeMonthly,
                                               midnight(2024, 3, 1), cash->primaryKey());
    QVERIFY(!planned.isEmpty() && !automatic.isEmpty());
    QVERIFY(f.profile->reopen());
    f.refresh();
    QCOMPARE(f.occurrences(automatic), 4);
    const QString before = f.profile->firstText(
        QStringLiteral("SELECT group_concat(`primaryKey` || ':' || `isDeleted` || ':' || "
                       "`transactionClassType`, ',') FROM (SELECT * FROM `transactions` ORDER BY "
                       "`primaryKey`)"));

    TransactionLogic* logic = f.transactions();
    const TransactionList overdue = logic->arrayAllOverdue();
    QVERIFY(!overdue.isEmpty());
    const auto registered = std::dynamic_pointer_cast<Transaction>(logic->getObject(
        f.profile->firstText(QStringLiteral("SELECT `primaryKey` FROM `transactions` WHERE "
                                            "`planPrimaryKey` = '%1' LIMIT 1")
                                 .arg(automatic))));
    const auto series = std::dynamic_pointer_cast<Transaction>(logic->getObject(automatic));
    QVERIFY(registered && series);
    logic->deleteCurrentPlanTransaction(overdue.first());
    logic->deleteRegisteredTransaction(registered);
    logic->deleteAllPlanTransaction(series);

    // Closed before the main thread's next turn: the deletes went with the profile.
    QVERIFY(f.close(QStringLiteral("main thread")));
    QVERIFY(f.profile->reopen());
    const QString after = f.profile->firstText(
        QStringLiteral("SELECT group_concat(`primaryKey` || ':' || `isDeleted` || ':' || "
                       "`transactionClassType`, ',') FROM (SELECT * FROM `transactions` ORDER BY "
                       "`primaryKey`)"));
    QCOMPARE(after, before);
}

void TransactionProfileTest::sumsComputedWhileTheStartupRunRegistersCountEachOccurrenceOnce()
{
    // Daily from 300 days ago at midnight up to today.
    constexpr int kDueDates = 301;

    Fixture f;
    QVERIFY(f.profile->isValid());
    const auto cash = f.addCash();
    QVERIFY(cash);
    const QString plan =
        f.insertTemplate(Transaction::Automatic, Periodicity::TypeDaily,
                         QDateTime(kNow.date().addDays(-300), QTime(0, 0)), cash->primaryKey());
    QVERIFY(!plan.isEmpty());
    QVERIFY(f.profile->reopen());
    BalanceLogic* balances = f.balances();
    const auto account =
        std::dynamic_pointer_cast<Balance>(balances->getObject(cash->primaryKey()));
    QVERIFY(account);
    QVERIFY(!balances->arrayCashAssets().isEmpty());
    f.settleAccounts();

    // The screens ask for the account's sum again and again while the refresh registers.
    DatabaseProvider& provider = f.profile->provider();
    provider.updateDataAfterBackgroundOrStartApplication();
    while (provider.q_loadData().operationCount() > 0) {
        if (!account->calculatingSum())
            balances->calcSum(account);
        QCoreApplication::processEvents();
    }
    f.settleAccounts();

    QCOMPARE(f.occurrences(plan), kDueDates);
    QCOMPARE(balances->getSumForObject(account, false), -double(kDueDates));
    QCOMPARE(account->sum(), -double(kDueDates));
}

void TransactionProfileTest::sumComputedInsideAnotherThreadsTransactionCountsItsRowOnce_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<double>("moved");

    // A save or an automatic occurrence stores its row and then registers it; the repair and a
    // delete take the effect back and then delete the row; a failed change puts memory back
    // after the rollback.
    QTest::newRow("row stored, then registered") << QStringLiteral("register") << -1.0;
    QTest::newRow("unregistered, then the row deleted") << QStringLiteral("unregister") << 1.0;
    QTest::newRow("registered, then rolled back") << QStringLiteral("roll back") << 0.0;
}

void TransactionProfileTest::sumComputedInsideAnotherThreadsTransactionCountsItsRowOnce()
{
    QFETCH(QString, change);
    QFETCH(double, moved);

    Fixture f;
    QVERIFY(f.profile->isValid());
    const auto cash = f.addCash();
    QVERIFY(cash);
    BalanceLogic* balances = f.balances();
    TransactionLogic* logic = f.transactions();
    QVERIFY(!balances->arrayCashAssets().isEmpty());
    auto t = std::make_shared<Transaction>();
    t->setTransactionType(f.type(TransactionType::Expense));
    t->setTransactionClassType(Transaction::Registered);
    t->setCashFlow(cash);
    t->setSum(1);
    t->setDate(kNow.addDays(-1));
    t->setPeriodicity(nullptr);
    if (change == QLatin1String("unregister")) {
        QVERIFY(logic->addObject(t, true, SyncPtr(), false, false));
        QVERIFY(logic->registerTransaction(t, false, false));
    }
    f.settleAccounts();
    const double before = cash->sum();

    // The change runs on the loading queue in one transaction and stops half-way until the
    // account's sum was asked for again and had time to arrive.
    DatabaseProvider& provider = f.profile->provider();
    QSemaphore halfWay;
    QSemaphore goOn;
    const auto stopHalfWay = [&] {
        halfWay.release();
        goOn.acquire();
    };
    provider.q_loadData().async([&] {
        if (!provider.beginTransaction()) {
            halfWay.release();
            return;
        }
        if (change == QLatin1String("register")) {
            const bool added = logic->addObject(t, true, SyncPtr(), false, false);
            stopHalfWay();
            if (added && logic->registerTransaction(t, false, false))
                (void)provider.commitTransaction();
            else
                provider.rollbackTransaction();
        } else if (change == QLatin1String("unregister")) {
            const bool taken = logic->unregisterTransaction(t, false, false);
            stopHalfWay();
            if (taken && logic->deleteObject(t, true, SyncPtr(), false, false))
                (void)provider.commitTransaction();
            else
                provider.rollbackTransaction();
        } else {
            (void)logic->addObject(t, true, SyncPtr(), false, false);
            (void)logic->registerTransaction(t, false, false);
            // Runs first of the undos, before the registration's moves are taken back.
            provider.onRollback(stopHalfWay);
            provider.rollbackTransaction();
        }
    });
    halfWay.acquire();
    balances->calcSum(cash);
    QElapsedTimer timer;
    timer.start();
    while (cash->calculatingSum() && timer.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    goOn.release();
    provider.q_loadData().waitUntilIdle();
    f.settleAccounts();

    QCOMPARE(balances->getSumForObject(cash, false), before + moved);
    QCOMPARE(cash->sum(), before + moved);
}

void TransactionProfileTest::failedRepairStillLetsTheRefreshRegisterAndCount()
{
    Fixture f;
    QVERIFY(f.profile->isValid());
    const auto cash = f.addCash();
    QVERIFY(cash);
    // A monthly automatic series from 1 March whose 1 April date was registered twice, an hour
    // apart, and a planned one-off transaction left unpaid.
    const QString plan = f.insertTemplate(Transaction::Automatic, Periodicity::TypeMonthly,
                                          midnight(2024, 3, 1), cash->primaryKey());
    QVERIFY(!plan.isEmpty());
    QVERIFY(f.insertOccurrence(plan, midnight(2024, 4, 1), cash->primaryKey()));
    QVERIFY(f.insertOccurrence(plan, midnight(2024, 4, 1).addSecs(3600), cash->primaryKey()));
    QVERIFY(!f.insertTemplate(Transaction::Planned, Periodicity::TypeOnce, midnight(2024, 6, 1),
                              cash->primaryKey())
                 .isEmpty());
    QVERIFY(f.setRepairStage(kDaylightSavingRepairStage));
    // The repair cannot delete the copy; nothing else deletes rows in this refresh.
    QVERIFY(f.profile->exec(QStringLiteral(
        "CREATE TRIGGER f BEFORE DELETE ON `transactions` BEGIN SELECT RAISE(ABORT, 'x'); END")));
    QVERIFY(f.profile->reopen());
    // The account's sum is in memory before the refresh, so a move the repair failed to take
    // back would show.
    const auto account =
        std::dynamic_pointer_cast<Balance>(f.balances()->getObject(cash->primaryKey()));
    QVERIFY(account);
    QVERIFY(!f.balances()->arrayCashAssets().isEmpty());
    f.settleAccounts();
    QCOMPARE(account->sum(), -2.0);

    f.refresh();
    f.settleAccounts();

    // The repair stays due; the registration after it still ran, and the overdue count after
    // that.
    QCOMPARE(f.profile->provider().systemInfoSnapshot()->versionNumberNotRelativeiCloud(),
             kDaylightSavingRepairStage);
    QCOMPARE(f.occurrences(plan), 5);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM `transactions` WHERE "
                                    "`planPrimaryKey` = '%1' AND `planDate` = %2")
                         .arg(plan)
                         .arg(midnight(2024, 4, 1).toSecsSinceEpoch())),
             1);
    QCOMPARE(f.transactions()->overdueTransactionsCount(), 1);
    QCOMPARE(account->sum(), -5.0);
    QCOMPARE(f.balances()->getSumForObject(account, false), -5.0);

    // Once the rows can be deleted again the next refresh finishes the repair.
    QVERIFY(f.profile->exec(QStringLiteral("DROP TRIGGER f")));
    f.refresh();
    f.settleAccounts();
    QVERIFY(f.profile->provider().systemInfoSnapshot()->versionNumberNotRelativeiCloud() >
            kDaylightSavingRepairStage);
    QCOMPARE(f.occurrences(plan), 4);
    QCOMPARE(account->sum(), -4.0);
}

void TransactionProfileTest::budgetRowsFollowPlanLinesWhicheverLogicCameFirst_data()
{
    QTest::addColumn<bool>("categoriesFirst");

    QTest::newRow("category logic made first") << true;
    QTest::newRow("plan-line logic made first") << false;
}

void TransactionProfileTest::budgetRowsFollowPlanLinesWhicheverLogicCameFirst()
{
    QFETCH(bool, categoriesFirst);

    Fixture f;
    QVERIFY(f.profile->isValid());
    QVERIFY(f.profile->reopen());
    DatabaseProvider& provider = f.profile->provider();
    CategoryLogic* categories = nullptr;
    PlanItemLogic* lines = nullptr;
    {
        ScopedLogCapture log;
        if (categoriesFirst) {
            categories = provider.logicFor<CategoryLogic, Categories>();
            lines = provider.logicFor<PlanItemLogic, PlanItem>();
        } else {
            lines = provider.logicFor<PlanItemLogic, PlanItem>();
            categories = provider.logicFor<CategoryLogic, Categories>();
        }
        QVERIFY(categories != nullptr && lines != nullptr);
        QVERIFY2(!log.contains(QStringLiteral("while being made")),
                 qPrintable(log.messages().join(QLatin1Char('\n'))));
    }

    const auto addCategory = [&](const QString& name) {
        auto category = std::make_shared<Categories>();
        category->setName(name);
        category->setFlowType(Categories::kExpense);
        return categories->addObject(category) ? category : nullptr;
    };
    const auto food = addCategory(QStringLiteral("Food"));
    const auto rent = addCategory(QStringLiteral("Rent"));
    QVERIFY(food && rent);
    const QDateTime begin = midnight(2024, 6, 1);
    const QDateTime end = midnight(2024, 6, 30);
    const auto rows = [&] {
        categories->setBudgetPeriod(begin, end);
        QStringList names;
        for (const auto& row :
             categories->arrayExpenseBudgetOfPeriod().value_or(CategoryLogic::CategoryList()))
            names.append(row->name());
        names.sort();
        return names;
    };
    QCOMPARE(rows(), QStringList());

    auto rule = std::make_shared<Periodicity>();
    rule->setPeriodicityType(Periodicity::TypeMonthly);
    rule->setCount(1);
    const auto line = lines->planItemForCategory(food, begin);
    QVERIFY(line);
    QVERIFY(lines->savePlanItem(line, food, 300, provider.defaultClassType(), nullptr,
                                provider.defaultCurrency(), begin, QDateTime(), rule));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(rows(), QStringList{QStringLiteral("Food")});

    // A line written behind both logics' backs shows only once the plan-line logic tells its
    // observers.
    const QString ruleKey = BaseObject::generateNewPrimaryKey();
    QVERIFY(f.profile->exec(QStringLiteral("INSERT INTO `periodicity` VALUES ('%1', %2, 0, 1, 0)")
                                .arg(ruleKey)
                                .arg(Periodicity::TypeMonthly)));
    QVERIFY(f.profile->exec(
        QStringLiteral("INSERT INTO `planItem` (`primaryKey`, `parentPrimaryKey`, `sum`, "
                       "`beginDate`, `endDate`, `periodicityPrimaryKey`, `isIncome`) VALUES "
                       "('%1', '%2', 900, %3, 0, '%4', 0)")
            .arg(BaseObject::generateNewPrimaryKey(), rent->primaryKey())
            .arg(begin.toSecsSinceEpoch())
            .arg(ruleKey)));
    QCOMPARE(rows(), QStringList{QStringLiteral("Food")});
    lines->perform();
    QCOMPARE(rows(), (QStringList{QStringLiteral("Food"), QStringLiteral("Rent")}));

    // A refresh of the lines still queued for the main thread when the profile closes goes with
    // it, whichever of the two logics goes first.
    std::thread([lines] { lines->perform(); }).join();
    std::thread([categories] { categories->perform(); }).join();
    QVERIFY(f.close(QStringLiteral("main thread")));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

QTEST_GUILESS_MAIN(TransactionProfileTest)
#include "tst_transactionprofile.moc"
