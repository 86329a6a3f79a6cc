#include "app/TabBarViewController.h"
#include "app/TabPlaceholders.h"
#include "app/ZembrikAppDelegate.h"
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
#include "ui/kit/NavigationController.h"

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

    bool show()
    {
        tabs->resize(1024, 768);
        tabs->show();
        return QTest::qWaitForWindowExposed(tabs.get());
    }

    void click(int index)
    {
        QTabBar* bar = tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }

    TabPlaceholderViewController* screen(int index) const
    {
        return qobject_cast<TabPlaceholderViewController*>(tabs->firstScreenOfTab(index));
    }

    // Of the placeholder tabs; -1 for the bill minder, accounts and tools tabs, real screens.
    QList<int> appearances() const
    {
        QList<int> counts;
        for (int i = 0; i < tabs->count(); ++i)
            counts.append(screen(i) ? screen(i)->appearanceCount() : -1);
        return counts;
    }
};

} // namespace

class TabBarTest : public QObject
{
    Q_OBJECT

private slots:
    void fiveTabsInFixedOrderAtTheBottom();
    void selectionsInCodeTellNoScreen();
    void userClickTellsTheTabsFirstScreen_data();
    void userClickTellsTheTabsFirstScreen();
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

    QVERIFY(qobject_cast<VudiVurezoMasterViewController*>(tabs.widget(0)));
    QCOMPARE(tabs.billMainder(), tabs.widget(0));
    QVERIFY(qobject_cast<BalanceSplitViewController*>(tabs.widget(1)));
    QVERIFY(qobject_cast<BudgetSplitViewController*>(tabs.widget(2)));
    auto* reports = qobject_cast<NavigationController*>(tabs.widget(3));
    QVERIFY(reports);
    QVERIFY(reports->isNavigationBarHidden());
    QVERIFY(qobject_cast<ReportMasterViewController*>(reports->topViewController()));
    QVERIFY(qobject_cast<AdditionalViewController*>(tabs.widget(4)));
    QCOMPARE(tabs.toolsTab(), tabs.widget(tabs.count() - 1));

    const char* titles[] = {"TransactionsPageTitle", "BalancePageTitle", "InOutcomePageTitle",
                            "ReportsPageTitle", "AdditionalPageTitle"};
    const QStringList pictures = {"transactions", "balance", "budget", "report", "tools"};
    for (int i = 0; i < tabs.count(); ++i) {
        QCOMPARE(tabs.tabText(i), Strings::text(titles[i]));
        QVERIFY2(!tabs.tabIcon(i).isNull(), qPrintable(pictures.at(i)));
        // The bill minder, accounts and tools tabs are real screens, no longer placeholders.
        if (i == TabBarViewController::kBillMainderTab || i == TabBarViewController::kBalanceTab ||
            i == TabBarViewController::kToolsTab)
            continue;
        auto* screen = qobject_cast<TabPlaceholderViewController*>(tabs.firstScreenOfTab(i));
        QVERIFY(screen);
        QCOMPARE(screen->tabPictureName(), pictures.at(i));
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
    f.tabs->selectTab(-1);
    QCOMPARE(f.tabs->currentIndex(), 0);
    QCOMPARE(f.appearances(), QList<int>({-1, -1, 0, 0, -1}));
    test::saveScreenshot(f.tabs.get(), QStringLiteral("tabbar"));
}

void TabBarTest::userClickTellsTheTabsFirstScreen_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("shownBefore");
    QTest::addColumn<bool>("alreadyChosen");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<int>("expected");

    QTest::newRow("the tab already chosen") << 2 << true << true << 1 << 1;
    QTest::newRow("another tab shown before") << 2 << true << false << 1 << 1;
    QTest::newRow("reports: the stack's root screen") << 3 << true << false << 1 << 1;
    QTest::newRow("every click counts") << 3 << true << false << 3 << 3;
    // Its own first showing refreshes it; only the clicks after that add to it.
    QTest::newRow("a tab never shown") << 2 << false << false << 1 << 0;
    QTest::newRow("a tab never shown, clicked again") << 2 << false << false << 2 << 1;
}

void TabBarTest::userClickTellsTheTabsFirstScreen()
{
    QFETCH(int, tab);
    QFETCH(bool, shownBefore);
    QFETCH(bool, alreadyChosen);
    QFETCH(int, clicks);
    QFETCH(int, expected);

    ShownTabBar f;
    QVERIFY(f.show());
    if (shownBefore) {
        f.tabs->selectTab(tab);
        if (!alreadyChosen)
            f.tabs->selectTab(0);
    }
    for (int i = 0; i < clicks; ++i)
        f.click(tab);

    QCOMPARE(f.tabs->currentIndex(), tab);
    QList<int> wanted = {-1, -1, 0, 0, -1};
    wanted[tab] = expected;
    QCOMPARE(f.appearances(), wanted);
}

void TabBarTest::quittingWhileTheAccountsTabLoadsIsClean()
{
    registerLogics();
    auto profiles = std::make_shared<AccountDataProvider>();
    // The loads on the tab's queues race the quit, so a few rounds make a lost race likely.
    for (int round = 0; round < 3; ++round) {
        auto program = std::make_unique<ZembrikAppDelegate>();
        program->setAccountProvider(profiles);
        program->loadPinOrInterface(false);
        QVERIFY(program->tabBarController());
        auto* balances = OpenProfile::dataProvider()->logicFor<BalanceLogic, Balance>();
        QVERIFY(balances);
        if (round == 0) {
            for (int kind : {Balance::kCash, Balance::kCreditCard, Balance::kOtherAsset,
                             Balance::kOtherLiability}) {
                auto account = std::make_shared<Balance>();
                account->setName(QStringLiteral("Account %1").arg(kind));
                account->setBalanceType(kind);
                QVERIFY(balances->addObject(account, true, SyncPtr(), false, false));
            }
        }
        program->window()->resize(ZembrikAppDelegate::kWindowWidth,
                                  ZembrikAppDelegate::kWindowHeight);
        program->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(program->window()));
        TabBarViewController* tabs = program->tabBarController();
        tabs->selectTab(TabBarViewController::kBalanceTab);
        auto* split = qobject_cast<BalanceSplitViewController*>(
            tabs->widget(TabBarViewController::kBalanceTab));
        QVERIFY(split);
        QTRY_VERIFY_WITH_TIMEOUT(
            split->balanceListViewController() &&
                !split->balanceListViewController()->cashFlowAssetsArray().isEmpty(),
            60000);

        // Every screen of the tab reads again; the program goes before they are done.
        balances->perform();
        program.reset();
        QVERIFY(test::waitForBackgroundIdle());
        QCoreApplication::processEvents();
    }
}

QTEST_MAIN(TabBarTest)
#include "tst_tabbar.moc"
