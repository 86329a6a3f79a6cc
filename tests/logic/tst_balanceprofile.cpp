#include "LogicTestProfile.h"
#include "foundation/SerialQueue.h"
#include "foundation/ShellHooks.h"
#include "logic/BalanceLogic.h"
#include "logic/CategoryLogic.h"
#include "logic/LogicRegistry.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "schema/SystemInfo.h"
#include "storage/LogicFactory.h"
#include "storage/SettingsHandler.h"
#include "support/FakeLocalNotificationCenter.h"

#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

using namespace dorvask;

namespace {

constexpr int kAccountCount = 150;
// The repair stage that switches reconciliation off where accounts do not use it.
constexpr qint32 kReconciliationRepairStage = 2;

// The provider being closed; a logic made for it from then on was made for a profile on its way
// out.
std::atomic<BaseProvider*> s_closing{nullptr};
std::atomic<int> s_madeWhileClosing{0};

// The program's logics, the category logic's maker counting what it makes for a closing profile.
void registerCountingLogics()
{
    registerLogics();
    LogicFactory::registerLogic(Categories::staticGetClassLogic(), [](BaseProvider& provider) {
        if (&provider == s_closing.load())
            ++s_madeWhileClosing;
        return std::unique_ptr<LogicObject>(std::make_unique<CategoryLogic>(provider));
    });
}

// Whether the sums of every account reached the main thread.
bool allSummed(const BalanceLogic::BalanceList& accounts)
{
    return std::all_of(accounts.cbegin(), accounts.cend(),
                       [](const auto& account) { return account->calculateSum(); });
}

// A real profile opened the way the program opens one, with many accounts written by an earlier
// session: reading them queues one sum computation each.
struct Fixture
{
    Fixture()
        : shell(std::make_shared<RecordingShellHooks>())
    {
        ShellHooks::setCurrent(shell);
        profile = std::make_unique<test::LogicTestProfile>(registerCountingLogics);
    }
    ~Fixture()
    {
        if (profile->isValid())
            profile->provider().q_loadData().waitUntilIdle();
        profile.reset();
        // A profile let go off the main thread ends on it.
        QCoreApplication::processEvents();
        ShellHooks::setCurrent(nullptr);
        s_closing = nullptr;
    }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    [[nodiscard]] BalanceLogic* balances() const
    {
        return profile->provider().logicFor<BalanceLogic, Balance>();
    }

    // Cash accounts without reconciliation, each with an uncleared expense of 1 per index.
    bool addAccounts()
    {
        const QString expense = TransactionType::primaryKeyForIndentifier(TransactionType::Expense);
        bool written = profile->exec(QStringLiteral("BEGIN"));
        for (int i = 0; written && i < kAccountCount; ++i) {
            const QString key = BaseObject::generateNewPrimaryKey();
            written = profile->exec(QStringLiteral("INSERT INTO `balance` (`primaryKey`, `name`, "
                                                   "`balanceType`, `indexNumber`, `useReconcile`) "
                                                   "VALUES ('%1', 'A%2', 0, %2, 0)")
                                        .arg(key)
                                        .arg(i)) &&
                      profile->exec(QStringLiteral("INSERT INTO `transactions` (`primaryKey`, "
                                                   "`sum`, `count`, `date`, "
                                                   "`transactionTypePrimaryKey`, "
                                                   "`transactionClassType`, "
                                                   "`cashFlowPrimaryKey`, `isCleared`) VALUES "
                                                   "('%1', %2, 1, 1700000000, '%3', 0, '%4', 0)")
                                        .arg(BaseObject::generateNewPrimaryKey())
                                        .arg(i + 1)
                                        .arg(expense, key));
        }
        return profile->exec(written ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK")) &&
               written;
    }

    bool setRepairStage(qint32 stage)
    {
        return profile->provider().changeSystemInfo(
            [stage](SystemInfo& info) { info.setVersionNumberNotRelativeiCloud(stage); });
    }

    // Lets the profile go the way the row asks; true once it ended, on the main thread.
    bool close(const QString& how)
    {
        std::shared_ptr<DatabaseProvider> last = profile->takeProvider();
        std::weak_ptr<DatabaseProvider> watch = last;
        s_closing = last.get();
        if (how == QLatin1String("other thread")) {
            std::thread([held = std::move(last)]() mutable { held.reset(); }).join();
        } else {
            last.reset();
        }
        // A profile let go on another thread ends on the main thread's next turns: wait for
        // that, with a bound only a hang reaches.
        return QTest::qWaitFor([&watch] { return watch.expired(); }, 120000);
    }

    test::FakeLocalNotificationCenter center;
    std::shared_ptr<RecordingShellHooks> shell;
    std::unique_ptr<test::LogicTestProfile> profile;
};

} // namespace

class BalanceProfileTest : public QObject
{
    Q_OBJECT

private slots:
    void closingWhileAccountSumsRunEndsCleanly_data();
    void closingWhileAccountSumsRunEndsCleanly();
    void refreshSwitchesReconciliationOffWithTheRealLogic();
    void futureBalanceStartsFromTheLiveCashAccountsAndCards();
};

void BalanceProfileTest::closingWhileAccountSumsRunEndsCleanly_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("refresh");

    QTest::newRow("closed on the main thread") << QStringLiteral("main thread") << false;
    QTest::newRow("let go on another thread") << QStringLiteral("other thread") << false;
    QTest::newRow("closed during the refresh") << QStringLiteral("main thread") << true;
    QTest::newRow("let go on another thread during the refresh")
        << QStringLiteral("other thread") << true;
}

void BalanceProfileTest::closingWhileAccountSumsRunEndsCleanly()
{
    QFETCH(QString, how);
    QFETCH(bool, refresh);

    Fixture f;
    QVERIFY(f.profile->isValid());
    QVERIFY(f.addAccounts());
    QVERIFY(f.setRepairStage(kReconciliationRepairStage));
    for (int round = 0; round < 3; ++round) {
        QVERIFY(f.profile->reopen());
        BalanceLogic* balances = f.balances();
        QVERIFY(balances != nullptr);
        if (refresh)
            f.profile->provider().updateDataAfterBackgroundOrStartApplication();
        QCOMPARE(balances->arrayCashAssets().size(), kAccountCount + 1);
        QVERIFY(balances->getSumQueue().operationCount() > 0);
        // The running sums ask for the category logic; made now, any made later is one made
        // for a profile being taken apart.
        QVERIFY((f.profile->provider().logicFor<CategoryLogic, Categories>() != nullptr));
        const int madeBefore = s_madeWhileClosing.load();
        QVERIFY(f.close(how));
        // What was already running finished with the logics it had, not with new ones made for
        // a profile being taken apart.
        QCOMPARE(s_madeWhileClosing.load(), madeBefore);
        QVERIFY(f.profile->reopen());
    }

    // Reopened, every account still gets its sum.
    BalanceLogic* balances = f.balances();
    QVERIFY(balances != nullptr);
    const auto accounts = balances->arrayCashAssets();
    // Generous: the sums of many accounts come from a background queue on a busy machine.
    QTRY_VERIFY_WITH_TIMEOUT(allSummed(accounts), 60000);
    QCOMPARE(accounts.last()->sum(), -double(kAccountCount));
}

void BalanceProfileTest::refreshSwitchesReconciliationOffWithTheRealLogic()
{
    Fixture f;
    QVERIFY(f.profile->isValid());
    QVERIFY(f.addAccounts());
    QVERIFY(f.setRepairStage(kReconciliationRepairStage));
    QVERIFY(f.profile->reopen());

    DatabaseProvider& provider = f.profile->provider();
    provider.updateDataAfterBackgroundOrStartApplication();
    provider.q_loadData().waitUntilIdle();

    QCOMPARE(f.profile->firstText(
                 QStringLiteral("SELECT COUNT(*) FROM `transactions` WHERE `isCleared` = 0")),
             QStringLiteral("0"));
    QCOMPARE(
        f.profile->firstText(QStringLiteral("SELECT COUNT(*) FROM `sync` WHERE `systemDate` > 1 "
                                            "AND `itemId` IN (SELECT `primaryKey` FROM "
                                            "`transactions`)")),
        QString::number(kAccountCount));
    QVERIFY(provider.systemInfoSnapshot()->versionNumberNotRelativeiCloud() >
            kReconciliationRepairStage);
    // The refresh's sums arrive on the main thread and are those of the rows.
    BalanceLogic* balances = f.balances();
    QVERIFY(balances != nullptr);
    const auto accounts = balances->arrayCashAssets();
    // Generous: the sums of many accounts come from a background queue on a busy machine.
    QTRY_VERIFY_WITH_TIMEOUT(allSummed(accounts), 60000);
    QCOMPARE(accounts.last()->clearedSum(), -double(kAccountCount));
}

void BalanceProfileTest::futureBalanceStartsFromTheLiveCashAccountsAndCards()
{
    Fixture f;
    QVERIFY(f.profile->isValid());
    BalanceLogic* balances = f.balances();
    QVERIFY(balances != nullptr);
    const auto wallet = std::dynamic_pointer_cast<Balance>(
        balances->getObject(QLatin1String(BalanceLogic::kSeedBalanceKey)));
    QVERIFY(wallet);
    const auto add = [&](qint32 kind, const QString& name, bool deleted = false) {
        auto account = std::make_shared<Balance>();
        account->setName(name);
        account->setBalanceType(kind);
        account->setIsDeleted(deleted);
        return balances->addObject(account, true, SyncPtr(), false, false) ? account : nullptr;
    };
    const auto card = add(Balance::kCreditCard, QStringLiteral("Card"));
    const auto house = add(Balance::kOtherAsset, QStringLiteral("House"));
    const auto gone = add(Balance::kCash, QStringLiteral("Gone"), true);
    QVERIFY(card && house && gone);

    const std::shared_ptr<SettingsHandler> settings = f.profile->provider().settingsHandler();
    QVERIFY(settings);
    // Without a selection of its own, adding an account starts from the live cash accounts and
    // cards in their order.
    settings->futureBalanceArrayAddItem(house);
    QCOMPARE(settings->futureBalanceArray(),
             (std::optional<QList<std::shared_ptr<Balance>>>{{wallet, card, house}}));
    balances->getSumQueue().waitUntilIdle();
    QCoreApplication::processEvents();
}

QTEST_GUILESS_MAIN(BalanceProfileTest)
#include "tst_balanceprofile.moc"
