/*
 * Runs the application delegate on a test documents folder and checks which screen it puts up: the
 * tabs for a last profile without a PIN, the login screen when the profile has a PIN, is absent or
 * cannot be opened. Most tests build a Fixture, change the profile list through its logic, call
 * loadPinOrInterface and then look at the window's central widget, the login screen and the tab
 * bar. The launch test does without the Fixture, because its delegate gets no profile list handed
 * in. Results that arrive through the event loop are polled with a limit of 60 seconds.
 */
#include "app/AdditionalViewController.h"
#include "app/AppDelegate.h"
#include "app/AppShellHooks.h"
#include "app/AuthenticationViewController.h"
#include "app/TabBarViewController.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "logic/LogicRegistry.h"
#include "logic/UserAccountSyncLogic.h"
#include "model/UserAccount.h"
#include "schema/DatabaseProvider.h"
#include "storage/AccountDataProvider.h"
#include "storage/OpenProfile.h"
#include "storage/SettingsKeys.h"
#include "support/TestDocuments.h"
#include "support/WaitForIdle.h"
#include "ui/accounts/BalanceSplitViewController.h"
#include "ui/budget/BudgetSplitViewController.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/reports/ReportMasterViewController.h"
#include "ui/transactions/BillMinderViewController.h"

#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace dorvask;

namespace {

// A documents folder with its profile list (the default profile "User", marked last, no PIN)
// and a delegate on it.
struct Fixture
{
    // Declared first, so the folder exists before the constructor body makes the list and the
    // delegate, and goes only after the destructor body has released both.
    test::TestDocuments docs;
    std::shared_ptr<AccountDataProvider> list;
    std::unique_ptr<AppDelegate> delegate;

    Fixture()
    {
        // Opening a profile must not go to the network for rates.
        UserDefaults::standard().setBool(false, settingskeys::kAutoUpdateCurrency);
        list = std::make_shared<AccountDataProvider>();
        delegate = std::make_unique<AppDelegate>();
        delegate->setAccountProvider(list);
    }

    ~Fixture()
    {
        // The delegate goes before the wait, so it can start no further background work, and the
        // list is released only after the wait. A timeout prints a warning and the teardown
        // carries on.
        delegate.reset();
        if (!test::waitForBackgroundIdle())
            qWarning("the background pool did not go idle");
        list.reset();
    }

    // The cast result is dereferenced unchecked, so this needs a live list whose logic is a
    // UserAccountSyncLogic.
    UserAccountSyncLogic& logic() const
    {
        return *dynamic_cast<UserAccountSyncLogic*>(list->accountLogic());
    }

    // Changes the last account in place and then stores it through the logic. The result is false
    // when there is no last account or the logic refuses the edit, and callers must check it
    // before they rely on the PIN.
    [[nodiscard]] bool setPin(const QString& pin) const
    {
        const std::shared_ptr<UserAccount> account = list->lastAccount();
        if (!account)
            return false;
        account->setPassword(pin);
        return logic().editAccount(account, false);
    }

    // Returns null when the delegate has no login screen, which lets tests use it as a condition
    // in QVERIFY. Otherwise the view is loaded first, so the caller can work with the field and
    // buttons straight away.
    AuthenticationViewController* loginScreen() const
    {
        AuthenticationViewController* screen = delegate->authViewController();
        if (screen)
            screen->loadViewIfNeeded();
        return screen;
    }
};

} // namespace

class GateTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void unprotectedLastProfileLoadsTheTabsAtOnce();
    void protectedOrMissingLastProfileGetsTheLoginScreen_data();
    void protectedOrMissingLastProfileGetsTheLoginScreen();
    void onlyTheRightPinLoadsTheInterface();
    void failedProfileEndsOnTheLoginScreenAfterOneTry();
    void launchWithoutALastProfileShowsTheLoginPanel();
    void reloadForSyncOpensTheToolsTabAndStartsIt();
};

void GateTest::initTestCase()
{
    // QtTest runs this once before the first test function, so the logics are registered before
    // any fixture asks the profile list for its logic.
    registerLogics();
}

void GateTest::unprotectedLastProfileLoadsTheTabsAtOnce()
{
    Fixture f;
    // The spy is attached before the load, so a refresh asked for during the load is counted too.
    QSignalSpy refreshed(f.delegate.get(), &AppDelegate::dataRefreshRequested);

    f.delegate->loadPinOrInterface(false);

    TabBarViewController* tabs = f.delegate->tabBarController();
    QVERIFY(tabs);
    QCOMPARE(f.delegate->window()->centralWidget(), tabs);
    QVERIFY(!f.delegate->authViewController());
    QCOMPARE(tabs->count(), 5);
    QVERIFY(qobject_cast<BillMinderViewController*>(tabs->widget(0)));
    QVERIFY(qobject_cast<BalanceSplitViewController*>(tabs->widget(1)));
    QVERIFY(qobject_cast<BudgetSplitViewController*>(tabs->widget(2)));
    // The reports tab holds a navigation controller around its screen, so the check has to look at
    // the top of that stack and not at the tab widget itself.
    auto* reports = qobject_cast<NavigationController*>(tabs->widget(3));
    QVERIFY(reports && qobject_cast<ReportMasterViewController*>(reports->topViewController()));
    QVERIFY(qobject_cast<AdditionalViewController*>(tabs->widget(4)));
    QCOMPARE(tabs->currentIndex(), 0);

    // The layers below reach the same open profile.
    QVERIFY(f.delegate->dataProvider());
    QCOMPARE(f.delegate->dataProvider()->accountPrimaryKey(), f.list->lastAccount()->primaryKey());
    // QCOMPARE wants the same type on both sides, hence the cast to the base provider. Equal
    // shared pointers mean the same object, not merely the same profile key.
    QCOMPARE(OpenProfile::dataProvider(),
             std::static_pointer_cast<BaseProvider>(f.delegate->dataProvider()));
    // The tabs had to be there without waiting; the refresh may come in a later turn of the event
    // loop.
    QTRY_COMPARE_WITH_TIMEOUT(refreshed.size(), 1, 60000);
}

void GateTest::protectedOrMissingLastProfileGetsTheLoginScreen_data()
{
    QTest::addColumn<bool>("withPin");
    QTest::newRow("protected") << true;
    QTest::newRow("no last profile") << false;
}

void GateTest::protectedOrMissingLastProfileGetsTheLoginScreen()
{
    QFETCH(bool, withPin);
    Fixture f;
    if (withPin) {
        QVERIFY(f.setPin(QStringLiteral("2468")));
    } else {
        // Clearing the last account changes the list in memory, and saveLastAccount then stores
        // that there is none.
        f.list->setLastAccount(nullptr);
        QVERIFY(f.logic().saveLastAccount());
    }
    bool opened = false;
    // The factory notes that it was asked and still opens the profile, so an unwanted opening
    // would go through as usual and be caught by the flag.
    f.delegate->setProviderFactory([&](const QString& key) {
        opened = true;
        return DatabaseProvider::open(key);
    });

    f.delegate->loadPinOrInterface(false);

    QVERIFY(f.loginScreen());
    QVERIFY(!f.delegate->tabBarController());
    NavigationController* navigation = f.delegate->navControllerForAuthView();
    QVERIFY(navigation);
    QCOMPARE(f.delegate->window()->centralWidget(), navigation);
    QVERIFY(navigation->isNavigationBarHidden());
    QCOMPARE(navigation->topViewController(), f.delegate->authViewController());
    QVERIFY(!opened);
    QVERIFY(!f.delegate->dataProvider());
}

void GateTest::onlyTheRightPinLoadsTheInterface()
{
    Fixture f;
    QVERIFY(f.setPin(QStringLiteral("2468")));
    f.delegate->loadPinOrInterface(false);
    AuthenticationViewController* screen = f.loginScreen();
    QVERIFY(screen);

    // After a wrong PIN the same screen object stays up with the typed text in it, and the failure
    // is read from the alerts collected by the shell hooks.
    QTest::keyClicks(screen->passwordTextField(), QStringLiteral("1111"));
    screen->loginButtonClick();

    QCOMPARE(f.delegate->authViewController(), screen);
    QCOMPARE(screen->passwordTextField()->text(), QStringLiteral("1111"));
    QVERIFY(!f.delegate->tabBarController());
    QVERIFY(f.delegate->shellHooks()->errorAlerts().contains(Strings::text("ErrorLoginMessage")));

    // The rejected text is still in the field. Without clearing it the next keys would be appended
    // and the login would try 11112468.
    screen->passwordTextField()->clear();
    QTest::keyClicks(screen->passwordTextField(), QStringLiteral("2468"));
    screen->loginButtonClick();

    QTRY_VERIFY_WITH_TIMEOUT(f.delegate->tabBarController(), 60000);
    QVERIFY(!f.delegate->authViewController());
    QCOMPARE(f.delegate->window()->centralWidget(), f.delegate->tabBarController());
    QVERIFY(f.delegate->dataProvider());
}

void GateTest::failedProfileEndsOnTheLoginScreenAfterOneTry()
{
    Fixture f;
    // Taken before the failed try, so that the stored last profile can be compared with it
    // afterwards.
    const QString key = f.list->lastAccount()->primaryKey();
    int tries = 0;
    // Returning null plays a profile that cannot be opened, and the counter shows how often the
    // delegate asked.
    f.delegate->setProviderFactory([&](const QString&) -> std::shared_ptr<DatabaseProvider> {
        ++tries;
        return nullptr;
    });

    f.delegate->loadPinOrInterface(false);
    // Whatever runs later (the refresh, deferred steps) must not try the profile again.
    QTest::qWait(100);

    QCOMPARE(tries, 1);
    AuthenticationViewController* screen = f.loginScreen();
    QVERIFY(screen);
    QVERIFY(!f.delegate->tabBarController());
    // Only memory forgot it: the list still names it for the next start.
    QCOMPARE(f.logic().getLastAccount()->primaryKey(), key);

    // A rebuild does not try it by itself either.
    const QPointer<AuthenticationViewController> before = screen;
    // The guarded pointer turns null when the old screen is destroyed, so the wait below cannot be
    // satisfied by the screen that is already up.
    f.delegate->reloadAccount();
    // The rebuild is deferred over several turns of the event loop and replaces the screen;
    // the old one stays up until then, so wait for its successor.
    QTRY_VERIFY_WITH_TIMEOUT(!before && f.loginScreen(), 60000);
    QTest::qWait(100);
    QCOMPARE(tries, 1);

    // The user choosing it again is a new try.
    screen = f.loginScreen();
    QVERIFY(screen);
    // The profile has no PIN, so the button is pressed with an empty field; that brings the count
    // from 1 to 2.
    screen->loginButtonClick();
    QTRY_COMPARE_WITH_TIMEOUT(tries, 2, 60000);
}

void GateTest::launchWithoutALastProfileShowsTheLoginPanel()
{
    test::TestDocuments docs;
    UserDefaults::standard().setBool(false, settingskeys::kAutoUpdateCurrency);
    {
        // This list lives only in the inner scope. It stores that there is no last profile and is
        // gone before the delegate starts and reads the profiles for itself.
        auto list = std::make_shared<AccountDataProvider>();
        QVERIFY(list->lastAccount());
        list->setLastAccount(nullptr);
        auto* logic = dynamic_cast<UserAccountSyncLogic*>(list->accountLogic());
        QVERIFY(logic && logic->saveLastAccount());
    }
    auto delegate = std::make_unique<AppDelegate>();

    QVERIFY(delegate->didFinishLaunching());

    // On screen means on top: nothing of the start-up may still cover the panel.
    const auto panelOnTop = [&delegate] {
        // Everything is fetched anew at each poll, since the screen may not exist yet or may be
        // hidden during the start-up. Each missing piece counts as not ready.
        AuthenticationViewController* screen = delegate->authViewController();
        QWidget* panel = screen ? screen->centerImageView() : nullptr;
        if (!panel || !panel->isVisible())
            return false;
        QMainWindow* window = delegate->window();
        if (!window->isAncestorOf(panel))
            return false;
        // The centre of the panel is converted through global coordinates into those of the
        // window, because childAt expects window coordinates and returns the topmost child there.
        QWidget* top =
            window->childAt(window->mapFromGlobal(panel->mapToGlobal(panel->rect().center())));
        // The panel's pictures let clicks through to the screen, which is what is found there.
        return top == screen || screen->isAncestorOf(top);
    };
    QTRY_VERIFY_WITH_TIMEOUT(panelOnTop(), 60000);
    QVERIFY(!delegate->tabBarController());
    QVERIFY(!delegate->isWaitWindowShown());
    QVERIFY(delegate->authViewController()->profileButton()->isVisible());

    // The delegate must be gone before the wait, as in the Fixture's teardown.
    delegate.reset();
    QVERIFY(test::waitForBackgroundIdle());
}

void GateTest::reloadForSyncOpensTheToolsTabAndStartsIt()
{
    Fixture f;
    f.delegate->loadPinOrInterface(false);
    // A guarded pointer, because the reload destroys this tab bar. Once that has happened it
    // compares as null, and the new tab bar differs from it in either case.
    const QPointer<TabBarViewController> before = f.delegate->tabBarController();
    QVERIFY(before);

    f.delegate->reloadAccountForRunSync();
    // Screens asking for the tab bar during the rebuild get none.
    QVERIFY(!f.delegate->tabBarController());
    QTRY_VERIFY_WITH_TIMEOUT(f.delegate->tabBarController(), 60000);

    TabBarViewController* tabs = f.delegate->tabBarController();
    QVERIFY(tabs != before);
    QCOMPARE(tabs->currentIndex(), TabBarViewController::kToolsTab);
    QVERIFY(tabs->toolsTab()->profileViewController());
    // Both requests must be used up once the tools tab has acted on them, or a later rebuild would
    // find them still set.
    QVERIFY(!f.delegate->needOpenProfileList());
    QVERIFY(!f.delegate->needRunBluetootchSync());
}

QTEST_MAIN(GateTest)
#include "tst_gate.moc"
