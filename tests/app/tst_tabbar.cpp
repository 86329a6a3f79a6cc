/*
 * Checks the tab bar that holds the program's main screens: which screen sits on which tab, how
 * selection from code behaves, and whether the program can be closed while the accounts tab is
 * still loading. The first two tests build a bare TabBarViewController, while the last one goes
 * through AppDelegate with an open profile and real accounts. The tests share one documents
 * folder, held by the test object for the whole run.
 */
#include "app/AdditionalViewController.h"
#include "app/AppDelegate.h"
#include "app/TabBarViewController.h"
#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "logic/LogicRegistry.h"
#include "model/Balance.h"
#include "storage/AccountDataProvider.h"
#include "storage/OpenProfile.h"
#include "support/Screenshots.h"
#include "support/TestDocuments.h"
#include "support/WaitForIdle.h"
#include "ui/accounts/BalanceListViewController.h"
#include "ui/accounts/BalanceSplitViewController.h"
#include "ui/budget/BudgetSplitViewController.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseViewController.h"
#include "ui/reports/ReportMasterViewController.h"
#include "ui/transactions/BillMinderViewController.h"

#include <QMainWindow>
#include <QTabBar>
#include <QTest>

#include <memory>

using namespace dorvask;

namespace {

// A tab bar in a window of the size the screens are drawn for, shown and settled.
struct ShownTabBar
{
    std::unique_ptr<TabBarViewController> tabs = std::make_unique<TabBarViewController>();

    // Returns false if the window system does not expose the window in time, so callers have to
    // check the result before they rely on the screen.
    bool show()
    {
        tabs->resize(1024, 768);
        tabs->show();
        return QTest::qWaitForWindowExposed(tabs.get());
    }
};

} // namespace

class TabBarTest : public QObject
{
    Q_OBJECT

private slots:
    void fiveTabsInFixedOrderAtTheBottom();
    void selectionsInCodeTellNoScreen();
    void quittingWhileTheAccountsTabLoadsIsClean();

private:
    test::TestDocuments m_docs;
};

void TabBarTest::fiveTabsInFixedOrderAtTheBottom()
{
    TabBarViewController tabs;
    QCOMPARE(tabs.count(), 5);
    QCOMPARE(tabs.tabPosition(), QTabWidget::South);
    QCOMPARE(tabs.currentIndex(), 0);

    QVERIFY(qobject_cast<BillMinderViewController*>(tabs.widget(0)));
    // The accessor must hand out the very widget on the tab, not a second screen of the same type.
    QCOMPARE(tabs.billMainder(), tabs.widget(0));
    QVERIFY(qobject_cast<BalanceSplitViewController*>(tabs.widget(1)));
    QVERIFY(qobject_cast<BudgetSplitViewController*>(tabs.widget(2)));
    // The report list sits inside a navigation controller, so the tab's widget is the stack and
    // the list has to be looked up as its top screen.
    auto* reports = qobject_cast<NavigationController*>(tabs.widget(3));
    QVERIFY(reports);
    QVERIFY(reports->isNavigationBarHidden());
    QVERIFY(qobject_cast<ReportMasterViewController*>(reports->topViewController()));
    QVERIFY(qobject_cast<AdditionalViewController*>(tabs.widget(4)));
    QCOMPARE(tabs.toolsTab(), tabs.widget(tabs.count() - 1));

    // Both lists run in tab order and are read by tab index, so a new or moved tab needs its entry
    // at the same place in each. The picture names serve just as the failure message.
    const char* titles[] = {"TransactionsPageTitle", "BalancePageTitle", "InOutcomePageTitle",
                            "ReportsPageTitle", "AdditionalPageTitle"};
    const QStringList pictures = {"transactions", "balance", "budget", "report", "tools"};
    for (int i = 0; i < tabs.count(); ++i) {
        QCOMPARE(tabs.tabText(i), Strings::text(titles[i]));
        QVERIFY2(!tabs.tabIcon(i).isNull(), qPrintable(pictures.at(i)));
    }
}

void TabBarTest::selectionsInCodeTellNoScreen()
{
    ShownTabBar f;
    QVERIFY(f.show());
    f.tabs->selectTab(TabBarViewController::kToolsTab);
    QCOMPARE(f.tabs->currentIndex(), TabBarViewController::kToolsTab);
    f.tabs->selectTab(TabBarViewController::kReportsTab);
    f.tabs->selectTab(0);
    // Out of range: nothing moves.
    f.tabs->selectTab(5);
    // The valid indexes are 0 to 4, so 5 and -1 are the nearest values outside on either side. Tab
    // 0 was selected before them and must still be current.
    f.tabs->selectTab(-1);
    QCOMPARE(f.tabs->currentIndex(), 0);
    test::saveScreenshot(f.tabs.get(), QStringLiteral("tabbar"));
}

void TabBarTest::quittingWhileTheAccountsTabLoadsIsClean()
{
    registerLogics();
    // One profile list serves all rounds, while each round builds and destroys its own
    // AppDelegate.
    auto profiles = std::make_shared<AccountDataProvider>();
    // The loads on the tab's queues race the quit, so a few rounds make a lost race likely.
    for (int round = 0; round < 3; ++round) {
        auto program = std::make_unique<AppDelegate>();
        program->setAccountProvider(profiles);
        program->loadPinOrInterface(false);
        QVERIFY(program->tabBarController());
        auto* balances = OpenProfile::dataProvider()->logicFor<BalanceLogic, Balance>();
        QVERIFY(balances);
        // The accounts are added once; later rounds find them in the profile again, and the wait
        // for a filled list below depends on that.
        if (round == 0) {
            for (int kind : {Balance::kCash, Balance::kCreditCard, Balance::kOtherAsset,
                             Balance::kOtherLiability}) {
                auto account = std::make_shared<Balance>();
                account->setName(QStringLiteral("Account %1").arg(kind));
                account->setBalanceType(kind);
                QVERIFY(balances->addObject(account, true, SyncPtr(), false, false));
            }
        }
        program->window()->resize(AppDelegate::kWindowWidth, AppDelegate::kWindowHeight);
        program->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(program->window()));
        TabBarViewController* tabs = program->tabBarController();
        tabs->selectTab(TabBarViewController::kBalanceTab);
        auto* split = qobject_cast<BalanceSplitViewController*>(
            tabs->widget(TabBarViewController::kBalanceTab));
        QVERIFY(split);
        // The list screen may not exist yet, so the pointer is tested first. A filled list shows
        // that the first load has come through, which makes the next one a reload of a live
        // screen.
        QTRY_VERIFY_WITH_TIMEOUT(
            split->balanceListViewController() &&
                !split->balanceListViewController()->cashFlowAssetsArray().isEmpty(),
            60000);

        // Every screen of the tab reads again; the program goes before they are done.
        balances->perform();
        // The order matters: the program goes while loads are under way, the background work then
        // runs out, and processEvents() delivers what it posted to this thread. A result aimed at
        // a destroyed screen would show up there. The raw pointers taken from the program may not
        // be used after the reset.
        program.reset();
        QVERIFY(test::waitForBackgroundIdle());
        QCoreApplication::processEvents();
    }
}

QTEST_MAIN(TabBarTest)
#include "tst_tabbar.moc"
