/*
 * Checks how the reports tab loads, replaces and lays out its reports, and how the report list and
 * its popover pass choices on. A test builds a ReportsTabFixture, shows the tab, sends it a
 * choice, a notice or a new size, waits with settleLoads(), and then reads the page and the
 * counters of control(), which also can hold a computation midway. Showing the tab already costs
 * one plan-versus-fact load, so one reload brings that counter to 2. Where a load is held, hold()
 * comes before the action that starts it, waitUntilHeld() before the checks and release() before
 * settling.
 */
#include "ReportsTabFixture.h"
#include "foundation/Formatters.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/Strings.h"
#include "storage/SettingsHandler.h"
#include "support/Screenshots.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIBaseTableViewCell.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/reports/AssetsCashFlowReportView.h"
#include "ui/reports/CashFlowReportView.h"
#include "ui/reports/ReportFilterViewController.h"
#include "ui/reports/ReportIconButton.h"
#include "ui/reports/ReportsListViewController.h"

#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

using namespace dorvask;
using test::ReportsTabFixture;

namespace {

// Stands for a screen that opened the report list and hears its choice.
class ChoiceReceiver : public QObject
{
    Q_OBJECT

public slots:
    // Both lists grow together, so the entries at one position belong to the same call.
    void baseViewControllerItemSelected(dorvask::UIBaseViewController* sender, const QVariant& item)
    {
        senders.append(sender);
        choices.append(item);
    }

public:
    // These pointers are not owned and serve only to compare who sent a choice.
    QList<dorvask::UIBaseViewController*> senders;
    QVariantList choices;
};

// Hands the choice straight to the tab, without a popover. The sender's type tells the tab what
// the value means, which is why a real list controller is built; it lives only for the call, so
// the tab must not keep the pointer.
void choose(ReportMasterViewController& tab, int kind)
{
    ReportsListViewController list;
    tab.baseViewControllerItemSelected(&list, kind);
}

// A filter screen as sender with an empty value means that the filter settings changed. That is
// also what the real filter screen sends, as the report list test shows.
void filterChanged(ReportMasterViewController& tab)
{
    ReportFilterViewController filter;
    tab.baseViewControllerItemSelected(&filter, QVariant());
}

// Returns an empty list for a null page or one of another type, so a wrong page fails the caller's
// size check instead of crashing.
QStringList assetNames(const QWidget* page)
{
    QStringList names;
    const auto* scroll = qobject_cast<const QScrollArea*>(page);
    const auto* table =
        scroll ? qobject_cast<const AssetsCashFlowReportView*>(scroll->widget()) : nullptr;
    if (table == nullptr)
        return names;
    for (const AssetsReportItem& row : table->items())
        names.append(row.name());
    return names;
}

} // namespace

// Each test builds its own fixture, so the call counters start afresh and the expected numbers do
// not depend on the order of the tests.
class ReportsTabTest : public QObject
{
    Q_OBJECT

private slots:
    void firstAppearanceShowsPlanVersusFact();
    void onlyTheLastChosenKindIsInstalled();
    void choosingTheShownKindLoadsNothing();
    void extraButtonsShowOnlyWithTheirKind_data();
    void extraButtonsShowOnlyWithTheirKind();
    void dataChangeWhileAnotherTabIsShownOnlyMarks();
    void dataChangeUnderAPushedPageReloadsWhenBackShowsTheTab();
    void rateChangeWhileShownReloadsAtOnce();
    void filterNoticesDuringALoadRunOneMoreLoad();
    void tabGoneWhileALoadIsHeldTouchesNothing();
    void assetTableScrollsBeyondItsRows_data();
    void assetTableScrollsBeyondItsRows();
    void turningToPortraitRebuildsTheAssetTableWithoutComputing();
    void futureBalanceTitleNamesTheMergeSetting_data();
    void futureBalanceTitleNamesTheMergeSetting();
    void reportListShowsThePeriodAndTellsItsDelegate();
    void filterButtonOpensTheListInAPopover();
    void languageChangeRewritesTheTexts();
};

void ReportsTabTest::firstAppearanceShowsPlanVersusFact()
{
    ReportsTabFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.showTab());

    QCOMPARE(f.tab->showReportType(), ReportMasterViewController::kReportPlanFact);
    QCOMPARE(f.control().planCalls.load(), 1);
    // The total equals the plan count, so no other kind was computed along the way.
    QCOMPARE(f.control().calls(), 1);
    auto* page = qobject_cast<PlanActualGraphView*>(f.tab->reportView());
    QVERIFY(page);
    // The report fills the page inside its margins.
    QCOMPARE(page->geometry(), QRect(21, 62, 768 - 42, 1024 - 79));
    QCOMPARE(page->items().size(), 2);
    QCOMPARE(f.tab->reportPlanFactItems(), page->items());
    QVERIFY(!f.tab->loadIndicatorView()->isShown());
    QVERIFY(f.eventNames().contains(QStringLiteral("ReportTabTap")));
    QVERIFY(f.eventNames().contains(QStringLiteral("ReportPlanFactTap")));
    QVERIFY(f.tab->theTitleLabel()->text().startsWith(
        Strings::text("ReportTypePlanFactInOutcomeName") + QStringLiteral(" (")));

    // A touched bar reaches the tab.
    QSignalSpy touched(f.tab, &ReportMasterViewController::reportItemTouched);
    (void)page->grab();
    // The grab() above forces a paint, so whatever is laid out while painting is in place before
    // rowRect(1) is read.
    QTest::mouseClick(page, Qt::LeftButton, {}, page->rowRect(1).center().toPoint());
    QCOMPARE(touched.size(), 1);
    QCOMPARE(touched.first().at(1).toString(), page->items().at(1)->name());
    test::saveScreenshot(f.stack.get(), QStringLiteral("reports-plan-fact"));
}

void ReportsTabTest::onlyTheLastChosenKindIsInstalled()
{
    ReportsTabFixture f;
    QVERIFY(f.showTab());

    // Held before the choice, so the balance computation cannot finish before the second choice is
    // made.
    f.control().hold();
    choose(*f.tab, ReportMasterViewController::kReportBalance);
    QVERIFY(f.waitUntilHeld());
    choose(*f.tab, ReportMasterViewController::kReportAssetCashFlow);
    // The old page went at once; the indicator stays up until the last kind's data arrive.
    QCOMPARE(f.tab->reportView(), nullptr);
    QVERIFY(f.tab->loadIndicatorView()->isShown());

    f.control().release();
    QVERIFY(f.settleLoads());
    // The balance computation had already begun and is counted, but its result must be dropped:
    // the tab's list stays empty and no event for that report is logged.
    QCOMPARE(f.control().balanceCalls.load(), 1);
    QCOMPARE(f.control().assetCalls.load(), 1);
    QVERIFY(f.tab->reportAssetsLiabilitiesItems().isEmpty());
    QVERIFY(!f.eventNames().contains(QStringLiteral("ReportAssetsLiabilitiesTap")));
    // Three is the number of asset rows the fixture supplies unless a test sets assetRows.
    QCOMPARE(assetNames(f.tab->reportView()).size(), 3);
    QVERIFY(!f.tab->loadIndicatorView()->isShown());
}

void ReportsTabTest::choosingTheShownKindLoadsNothing()
{
    ReportsTabFixture f;
    QVERIFY(f.showTab());
    QWidget* page = f.tab->reportView();

    choose(*f.tab, ReportMasterViewController::kReportPlanFact);
    QVERIFY(f.settleLoads());
    QCOMPARE(f.control().calls(), 1);
    // The same pointer shows that the page was kept and not replaced by an equal one.
    QCOMPARE(f.tab->reportView(), page);

    // A choice without a kind changes nothing either.
    ReportsListViewController list;
    // An empty QVariant converts to 0, which is the balance report, so a tab that read the number
    // without checking would switch to it.
    f.tab->baseViewControllerItemSelected(&list, QVariant());
    QVERIFY(f.settleLoads());
    QCOMPARE(f.control().calls(), 1);
}

void ReportsTabTest::extraButtonsShowOnlyWithTheirKind_data()
{
    // Each row gives a kind, which of the three extra buttons belongs to it, and whether a page
    // appears. Kind 1, plan versus fact, is left out because the tab starts with it and choosing
    // it again loads nothing.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("toggle");
    QTest::addColumn<bool>("accountFilter");
    QTest::addColumn<bool>("exportButton");
    QTest::addColumn<bool>("page");

    QTest::newRow("balance") << 0 << false << false << false << true;
    QTest::newRow("budget cash flow") << 2 << true << false << false << true;
    QTest::newRow("cash-flow table") << 3 << false << false << false << true;
    QTest::newRow("asset cash flow") << 4 << false << false << false << true;
    QTest::newRow("future balance") << 5 << false << true << false << true;
    QTest::newRow("all transactions") << 6 << false << false << true << true;
    // The two last rows lie beyond the seven listed reports: the tab must end up without a page
    // and without a spinning indicator.
    QTest::newRow("transactions without a page") << 7 << false << false << false << false;
    QTest::newRow("unknown kind") << 8 << false << false << false << false;
}

void ReportsTabTest::extraButtonsShowOnlyWithTheirKind()
{
    QFETCH(int, kind);
    QFETCH(bool, toggle);
    QFETCH(bool, accountFilter);
    QFETCH(bool, exportButton);
    QFETCH(bool, page);

    ReportsTabFixture f;
    QVERIFY(f.showTab());
    choose(*f.tab, kind);
    QVERIFY(f.settleLoads());

    // isVisible() is true only if the parents and the window are shown as well, so these checks
    // depend on showTab() having succeeded.
    QCOMPARE(f.tab->toggleButton()->isVisible(), toggle);
    QCOMPARE(f.tab->futureBalanceFiltrButton()->isVisible(), accountFilter);
    QCOMPARE(f.tab->emailButton()->isVisible(), exportButton);
    QCOMPARE(f.tab->reportView() != nullptr, page);
    QVERIFY(!f.tab->loadIndicatorView()->isShown());
    // Kind 7 still loads the transactions; kinds beyond it compute nothing.
    QCOMPARE(f.control().transactionCalls.load(), kind == 6 || kind == 7 ? 1 : 0);
    test::saveScreenshot(f.stack.get(), QStringLiteral("reports-kind-%1").arg(kind));
    if (kind == 2) {
        QVERIFY(qobject_cast<CashFlowReportView*>(f.tab->reportView()));
        QCOMPARE(f.tab->toggleButton()->pictureName(), QStringLiteral("line_graphN.png"));
    }
}

void ReportsTabTest::dataChangeWhileAnotherTabIsShownOnlyMarks()
{
    ReportsTabFixture f;
    QVERIFY(f.showTab());
    f.stack->hide();

    // Three notices from different sources arrive while the tab is hidden. They set the mark but
    // start nothing, so the total stays at the 1 from the first appearance.
    f.categories->perform();
    f.currencies->perform();
    NotificationCenter::defaultCenter().post(notifications::kDataUpdate);
    QVERIFY(f.tab->dataChange());
    QVERIFY(f.settleLoads());
    QCOMPARE(f.control().calls(), 1);

    f.stack->show();
    QVERIFY(f.settleLoads());
    // One load answers all three notices, giving 2 and not 4, and it clears the mark.
    QCOMPARE(f.control().planCalls.load(), 2);
    QVERIFY(!f.tab->dataChange());

    // Shown again without a change: nothing to load.
    f.tab->viewDidAppear(true);
    QVERIFY(f.settleLoads());
    QCOMPARE(f.control().planCalls.load(), 2);
}

void ReportsTabTest::dataChangeUnderAPushedPageReloadsWhenBackShowsTheTab()
{
    ReportsTabFixture f;
    QVERIFY(f.showTab());
    auto* detail = new UIBaseViewController;
    f.stack->pushViewController(detail, false);
    // The tab must really be covered first, because a notice that reaches it while visible may be
    // handled differently.
    QTRY_VERIFY_WITH_TIMEOUT(!f.tab->isVisible(), 60000);

    f.planItems->perform();
    QVERIFY(f.settleLoads());
    // Still the single load of the first appearance: the notice under the pushed page is only
    // remembered.
    QCOMPARE(f.control().planCalls.load(), 1);

    f.stack->popViewController(false);
    QVERIFY(f.settleLoads());
    QCOMPARE(f.control().planCalls.load(), 2);

    // Shown through the tab bar while a page is on top: the reload pops back to the tab.
    f.stack->pushViewController(new UIBaseViewController, false);
    // Here viewDidAppear() is called by hand with the page still on top, so the pop that follows
    // comes from the tab itself and not from the test.
    f.balances->perform();
    f.tab->viewDidAppear(true);
    QVERIFY(f.settleLoads());
    QCOMPARE(f.stack->topViewController(), f.tab.data());
    QCOMPARE(f.control().planCalls.load(), 3);
}

void ReportsTabTest::rateChangeWhileShownReloadsAtOnce()
{
    ReportsTabFixture f;
    QVERIFY(f.showTab());
    f.currencies->perform();
    QVERIFY(f.settleLoads());
    // One load for the appearance and one for the rates, without the tab having to be hidden and
    // shown first.
    QCOMPARE(f.control().planCalls.load(), 2);
    // A mark left behind would cause a needless second load at the next appearance.
    QVERIFY(!f.tab->dataChange());

    // Also under a pushed page of the tab: back to the tab, one load.
    f.stack->pushViewController(new UIBaseViewController, false);
    // Unlike the plan items in the test above, which wait until the user comes back, a rate change
    // brings the tab to the front and reloads at once.
    f.currencies->perform();
    QVERIFY(f.settleLoads());
    QCOMPARE(f.stack->topViewController(), f.tab.data());
    QCOMPARE(f.control().planCalls.load(), 3);
}

void ReportsTabTest::filterNoticesDuringALoadRunOneMoreLoad()
{
    ReportsTabFixture f;
    QVERIFY(f.showTab());

    f.control().hold();
    // Starts load 2, which is held so that the notices that follow arrive while it is running.
    filterChanged(*f.tab);
    QVERIFY(f.waitUntilHeld());
    for (int i = 0; i < 5; ++i)
        filterChanged(*f.tab);
    // The five notices have started nothing by themselves while load 2 is under way.
    QCOMPARE(f.control().planCalls.load(), 2);

    f.control().release();
    QVERIFY(f.settleLoads());
    // The waiting notices merge into a single load: 1 for the appearance, 1 held and 1 afterwards
    // make 3, where a load per notice would give 7.
    QCOMPARE(f.control().planCalls.load(), 3);
    // What is shown comes from the last computation.
    QVERIFY(f.tab->reportPlanFactItems().first()->name().endsWith(QStringLiteral("call 3")));
    auto* page = qobject_cast<PlanActualGraphView*>(f.tab->reportView());
    QVERIFY(page);
    // The page and the tab must hold the same items, so a touched bar refers to the data the tab
    // knows.
    QCOMPARE(page->items(), f.tab->reportPlanFactItems());
}

void ReportsTabTest::tabGoneWhileALoadIsHeldTouchesNothing()
{
    ReportsTabFixture f;
    QVERIFY(f.showTab());
    f.control().hold();
    filterChanged(*f.tab);
    QVERIFY(f.waitUntilHeld());

    // Destroying the stack takes the tab with it, while the background computation is still held.
    f.stack.reset();
    QVERIFY(f.tab.isNull());
    // Read before the release, so that the increase by one below can only come from the held load.
    const int finished = f.control().finished;
    f.control().release();
    QTRY_COMPARE_WITH_TIMEOUT(f.control().finished.load(), finished + 1, 60000);
    // The computation ends without its tab. Waiting for the background and then running the events
    // gives its result the chance to be delivered, and an access to the destroyed tab would happen
    // here, within the test.
    QVERIFY(test::waitForBackgroundIdle());
    QCoreApplication::processEvents();
}

void ReportsTabTest::assetTableScrollsBeyondItsRows_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("contentHeight");

    // The table fills the report area (the window less 62 above and 17 below, 4 of it for the
    // scroll view's margin) until its header and rows of 70 need more.
    QTest::newRow("portrait, 12 rows") << QSize(768, 1024) << 12 << 120 + 12 * 70 + 35;
    // In portrait the area offers 1024 - 79 - 4 = 941. Eleven rows need 120 + 770 + 35 = 925 and
    // are stretched to fill it, while twelve need 995 and scroll.
    QTest::newRow("portrait, 11 rows") << QSize(768, 1024) << 11 << 1024 - 79 - 4;
    QTest::newRow("landscape, 8 rows") << QSize(1024, 768) << 8 << 120 + 8 * 70 + 35;
    // In landscape the area offers 685: seven rows need 645 and fit, eight need 715 and scroll.
    QTest::newRow("landscape, 7 rows") << QSize(1024, 768) << 7 << 768 - 79 - 4;
    QTest::newRow("large window, 10 rows") << QSize(1600, 1000) << 10 << 1000 - 79 - 4;
}

void ReportsTabTest::assetTableScrollsBeyondItsRows()
{
    QFETCH(QSize, window);
    QFETCH(int, rows);
    QFETCH(int, contentHeight);

    ReportsTabFixture f;
    // Set before any load, so the asset computation started below already supplies this many rows.
    f.control().assetRows = rows;
    QVERIFY(f.showTab(window));
    choose(*f.tab, ReportMasterViewController::kReportAssetCashFlow);
    QVERIFY(f.settleLoads());

    auto* scroll = qobject_cast<QScrollArea*>(f.tab->reportView());
    QVERIFY(scroll);
    // The scroll area starts 2 lower than the plan-versus-fact page and is 4 shorter, 1024 - 83 =
    // 941 in portrait. Content of exactly that height therefore leaves nothing to scroll.
    QCOMPARE(scroll->geometry(), QRect(21, 64, window.width() - 42, window.height() - 83));
    QCOMPARE(scroll->widget()->height(), contentHeight);
    QCOMPARE(scroll->widget()->width(), window.width() - 42);
    QCOMPARE(assetNames(scroll).size(), rows);
}

void ReportsTabTest::turningToPortraitRebuildsTheAssetTableWithoutComputing()
{
    ReportsTabFixture f;
    QVERIFY(f.showTab(QSize(1024, 768)));
    choose(*f.tab, ReportMasterViewController::kReportAssetCashFlow);
    QVERIFY(f.settleLoads());
    // Kept to prove later that the turned table shows the same rows. The names carry the number of
    // the computation that made them, so rows from a newer one would differ.
    const QStringList shown = assetNames(f.tab->reportView());
    QCOMPARE(shown.size(), 3);

    // Load 2 is held during the turn, so a table in the new size can only come from the data
    // already there.
    f.control().hold();
    filterChanged(*f.tab);
    QVERIFY(f.waitUntilHeld());
    f.stack->resize(768, 1024);
    const QRect portraitTable(21, 64, 768 - 42, 1024 - 83);
    QTRY_COMPARE_WITH_TIMEOUT(f.tab->reportView()->geometry(), portraitTable, 60000);
    QCOMPARE(assetNames(f.tab->reportView()), shown);
    // The choice and the filter notice make 2; the turn must not add a third.
    QCOMPARE(f.control().assetCalls.load(), 2);
    // A computation on the thread of the user interface would freeze the window while it turns.
    QVERIFY(!f.control().anyOnThread(QThread::currentThread()));

    f.control().release();
    QVERIFY(f.settleLoads());
    QCOMPARE(f.control().assetCalls.load(), 2);
    // Once released, the held load replaces the rebuilt table with its own rows, and the portrait
    // geometry must survive that.
    QVERIFY(assetNames(f.tab->reportView()).first().endsWith(QStringLiteral("call 2")));
    QCOMPARE(f.tab->reportView()->geometry(), portraitTable);
}

void ReportsTabTest::futureBalanceTitleNamesTheMergeSetting_data()
{
    // The second column is the text key of the title's second half, which has to follow the merge
    // setting.
    QTest::addColumn<bool>("merged");
    QTest::addColumn<QString>("secondKey");

    QTest::newRow("merged") << true << "MergeDataTitle";
    QTest::newRow("apart") << false << "FiltrTypeAllTitle";
}

void ReportsTabTest::futureBalanceTitleNamesTheMergeSetting()
{
    QFETCH(bool, merged);
    QFETCH(QString, secondKey);

    ReportsTabFixture f;
    const std::shared_ptr<SettingsHandler> settings =
        BaseSettingsHandler::defaultBaseSettingHandler();
    QVERIFY(settings);
    // The settings are written before the tab is shown, so the first title and the first load
    // already use them.
    settings->setFutureBalanceShowMergedData(merged);
    settings->setReportsBeginDate(QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    settings->setReportsEndDate(QDateTime(QDate(2024, 3, 31), QTime(0, 0)));
    QVERIFY(f.showTab());
    choose(*f.tab, ReportMasterViewController::kReportFutureBalance);
    QVERIFY(f.settleLoads());

    const QString title = f.tab->theTitleLabel()->text();
    const QString name = QStringLiteral("%1 - %2").arg(
        Strings::text("FutureBalanceReportTitle"), Strings::text(secondKey.toLatin1().constData()));
    // The title has the form "report - mode (period)". Only the part before the parenthesis is
    // compared in full, so the test does not depend on how the period is written.
    QVERIFY2(title.startsWith(name + QStringLiteral(" (")), qPrintable(title));
    QVERIFY(title.endsWith(QLatin1Char(')')));
    // A space and two parentheses make 3 characters, so a longer title proves that the period
    // between them is not empty.
    QVERIFY(title.size() > name.size() + 3);
    QCOMPARE(f.tab->futureBalanceFiltrButton()->pictureName(),
             merged ? QStringLiteral("MergeN.png") : QStringLiteral("UnMergeN.png"));
}

void ReportsTabTest::reportListShowsThePeriodAndTellsItsDelegate()
{
    ReportsTabFixture f;
    const std::shared_ptr<SettingsHandler> settings =
        BaseSettingsHandler::defaultBaseSettingHandler();
    const std::shared_ptr<Formatters> formatters = Formatters::openProfileFormatters();
    QVERIFY(settings && formatters);
    // Reads the settings at each call, so the same lambda gives the expected text before and after
    // the period is changed.
    const auto periodText = [&] {
        return QStringLiteral("%1 (%2)").arg(
            Strings::text("ReportFiltrTitle"),
            formatters->stringFromBeginDate(settings->reportsBeginDate(),
                                            settings->reportsEndDate(), 200));
    };
    settings->setReportsBeginDate(QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    settings->setReportsEndDate(QDateTime(QDate(2024, 1, 31), QTime(0, 0)));

    auto* list = new ReportsListViewController;
    NavigationController stack(list);
    stack.resize(ReportsListViewController::kPopoverSize);
    stack.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stack));
    QCOMPARE(list->contentSizeForViewInPopover(), QSize(320, 480));
    QCOMPARE(list->reportNameArray().size(), 7);
    // The position in this array is the kind that a choice sends, so the order of the names must
    // follow the numbering of the kinds.
    QCOMPARE(list->reportNameArray().at(3), Strings::text("ReportTypeCashFlowHTMLName"));
    UIBaseTableView* table = list->tableView();
    QVERIFY(table);
    QCOMPARE(table->numberOfRowsInSection(0), 1);
    QCOMPARE(table->numberOfRowsInSection(1), 7);
    // The cell may not exist until the table has been laid out, so it is waited for before its
    // label is read.
    QTRY_VERIFY_WITH_TIMEOUT(table->cellForRowAtIndexPath({0, 0}), 60000);
    QCOMPARE(table->cellForRowAtIndexPath({0, 0})->textLabel()->text(), periodText());
    const QString january = periodText();
    test::saveScreenshot(&stack, QStringLiteral("reports-list"));

    // Back from the filter screen with a new period: the row shows it.
    settings->setReportsEndDate(QDateTime(QDate(2024, 6, 30), QTime(0, 0)));
    // Called by hand in place of the return from the filter screen, which is the moment when the
    // row has to read the period again.
    list->viewWillAppear();
    QTRY_VERIFY_WITH_TIMEOUT(table->cellForRowAtIndexPath({0, 0}), 60000);
    QCOMPARE(table->cellForRowAtIndexPath({0, 0})->textLabel()->text(), periodText());
    // Guards the comparison above: if both periods gave the same text, a row that was never
    // refreshed would pass too.
    QVERIFY(periodText() != january);

    // Without a delegate a choice reaches nobody.
    QSignalSpy spy(list, &UIBaseViewController::itemSelected);
    // The choice is made by calling the table's handler directly, with section 1 for the reports
    // and row 3 for the kind.
    list->didSelectRowAtIndexPath(table, {1, 3});
    QCOMPARE(spy.size(), 0);

    ChoiceReceiver receiver;
    list->setDelegate(&receiver);
    list->didSelectRowAtIndexPath(table, {1, 3});
    // Comparing the whole list also shows that the choice arrived exactly once, and that nothing
    // from the time without a delegate was delivered later.
    QCOMPARE(receiver.choices, QVariantList({3}));

    // The period row pushes the filter screen, which reports to the same delegate, as itself.
    list->didSelectRowAtIndexPath(table, {0, 0});
    auto* filter = qobject_cast<ReportFilterViewController*>(stack.topViewController());
    QVERIFY(filter);
    filter->classTypeClearButtonClick();
    // The sender must be the filter screen and not the list that pushed it, because the receiver
    // tells a changed filter from a chosen report by the sender's type.
    QCOMPARE(receiver.senders.last(), filter);
    QCOMPARE(receiver.choices.last(), QVariant());
}

void ReportsTabTest::filterButtonOpensTheListInAPopover()
{
    ReportsTabFixture f;
    QVERIFY(f.showTab());
    f.tab->filterButtonClick();
    PopoverController* popover = f.tab->myPopoverController();
    QVERIFY(popover);
    QCOMPARE(popover->popoverContentSize(), QSize(320, 480));
    auto* stack = qobject_cast<NavigationController*>(popover->contentViewController());
    QVERIFY(stack);
    // The navigation controller only provides the stack for pushing the filter screen; its bar
    // stays hidden in the popover.
    QVERIFY(stack->isNavigationBarHidden());
    auto* list = qobject_cast<ReportsListViewController*>(stack->topViewController());
    QVERIFY(list);
    // With the tab as delegate the choice goes directly to it, by the same route that choose()
    // imitates.
    QCOMPARE(list->delegate(), f.tab.data());

    // The list's choice reaches the tab, which loads the kind and closes the popover.
    list->didSelectRowAtIndexPath(list->tableView(), {1, 0});
    QVERIFY(f.settleLoads());
    QCOMPARE(f.tab->showReportType(), ReportMasterViewController::kReportBalance);
    QVERIFY(qobject_cast<BarGraphView*>(f.tab->reportView()));
    // The popover is still read after the choice, so closing it has to hide it and not destroy it
    // on the spot.
    QVERIFY(!popover->isPopoverVisible());
}

void ReportsTabTest::languageChangeRewritesTheTexts()
{
    ReportsTabFixture f;
    QVERIFY(f.showTab());
    // Taken before the switch, to make sure below that the two languages really differ for this
    // text.
    const QString english = f.tab->filtrButton()->text();
    QVERIFY(Strings::loadLanguage(QStringLiteral("de")));
    NotificationCenter::defaultCenter().post(notifications::kChangeLanguage);
    // The expected text is fetched while German is loaded. The reset comes before the checks,
    // because a failed check leaves the function at once and would otherwise leave German in place
    // for later tests.
    const QString german = Strings::text("ReportsPageTitle");
    Strings::resetForTesting();

    QVERIFY(german != english);
    QCOMPARE(f.tab->filtrButton()->text(), german);
    // The button and the title use the same text, and both must be rewritten by the notice alone.
    QCOMPARE(f.tab->titleText(), german);
    // The report is not computed again for new texts.
    QCOMPARE(f.control().calls(), 1);
}

// The moc file included below covers both Q_OBJECT classes of this source file, ChoiceReceiver and
// the test itself.
QTEST_MAIN(ReportsTabTest)
#include "tst_reportstab.moc"
