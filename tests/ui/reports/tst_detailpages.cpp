/*
 * Drives the balance and plan-versus-fact detail pages through a real navigation stack and checks
 * their sizes, flips, popovers, review prompt and painting. Nearly every test builds a fresh
 * fixture, shows the tab, pushes a page and waits for it to appear before touching it. The bars
 * show first, and a click on the toggle button turns the page over to its pie. Checks on state
 * that changes inside the call come straight after it, while anything that depends on timers or
 * animations is polled. The review page maker is the one piece of setup shared by the whole run,
 * installed before the first test and cleared after the last.
 */
#include "ReportsTabFixture.h"
#include "app/AskReviewViewController.h"
#include "foundation/Clock.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/SettingsHandler.h"
#include "support/Screenshots.h"
#include "ui/kit/BalloonPopupView.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/kit/UILabel.h"
#include "ui/reports/DetailReportViewController.h"
#include "ui/reports/DiagramView.h"
#include "ui/reports/PlanActualDetailReportViewController.h"
#include "ui/reports/PlanActualDiagramInfoView.h"
#include "ui/reports/PlanActualDiagramView.h"
#include "ui/reports/ReportFilterViewController.h"
#include "ui/reports/ReportIconButton.h"
#include "ui/reports/ReportsListViewController.h"
#include "ui/reports/ReviewPageFactory.h"
#include "ui/reports/UIPlanActualDiagrammButton.h"
#include "ui/reports/UIReportDiagram.h"

#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimeZone>

#include <cmath>

using namespace dorvask;
using test::ReportsTabFixture;

namespace {

// An upper bound, not a delay: the polling waits return as soon as their condition holds, so a
// large value costs time only when a test is failing.
constexpr int kWaitMs = 60000;
const QSize kPortrait(768, 1024);
const QSize kLandscape(1024, 768);

// Builds top-level items without children, with values that rise by one from 100, so three items
// hold 100, 101 and 102. All are positive, and the names match the index, which lets a test expect
// "Account 1" for the second item.
ReportItem::ItemList balanceItems(int count)
{
    ReportItem::ItemList items;
    for (int i = 0; i < count; ++i)
        items.append(std::make_shared<ReportItem>(QStringLiteral("Account %1").arg(i), 100.0 + i,
                                                  QColor(Qt::darkBlue)));
    return items;
}

// Builds items whose plan and fact differ, so a view that mixes up the two shows different
// numbers. Item 0 has plan 100 and fact 80, item 3 has 103 and 86; fact catches up with plan only
// at item 20, where both are 120.
PlanActualDetailReportViewController::ItemList planItems(int count)
{
    PlanActualDetailReportViewController::ItemList items;
    for (int i = 0; i < count; ++i) {
        auto item = std::make_shared<DiagramReportItem>(QStringLiteral("Category %1").arg(i),
                                                        QColor(Qt::darkGreen));
        item->setPlanValue(100 + i);
        item->setFactValue(80 + 2 * i);
        items.append(item);
    }
    return items;
}

// Ends a running flip in this turn of the event loop, so what the flip's end starts is seen
// before any timer can fire.
void finishFlipAtOnce(ReportDetailPage* page)
{
    // Moving a running animation to its full duration stops it and emits its finished signal
    // inside this call. With no animation found under the page, nothing happens.
    if (auto* animation = page->findChild<QPropertyAnimation*>())
        animation->setCurrentTime(animation->duration());
}

// Counts the paint requests that reach a window.
class UpdateRequestCounter : public QObject
{
public:
    int requests = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            ++requests;
        // The base class returns false, so the event is counted but still delivered and the window
        // paints as usual.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class DetailPagesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void balanceBarsTakeAtLeastTheirRows_data();
    void balanceBarsTakeAtLeastTheirRows();
    void balanceBarWithChildrenOpensTheNextLevel_data();
    void balanceBarWithChildrenOpensTheNextLevel();
    void toggleIgnoresClicksDuringTheFlip();
    void chosenSliceOfZeroOrLessEmptiesTheInfoBox_data();
    void chosenSliceOfZeroOrLessEmptiesTheInfoBox();
    void reportKindChosenInThePopoverPopsToTheTab();
    void filterChangeReloadsTheTabAndKeepsThePages();

    void planBarsTakeAtLeastTheirRows_data();
    void planBarsTakeAtLeastTheirRows();
    void planPieStartsOnFactAndSwitchesToPlan();
    void promptComesOnceAfterTheFlipAndItsButtonBringsTheBoxBack();
    void relayoutWhileThePromptIsUpTakesItDownForGood();
    void deeperPagesNeverPrompt();
    void hideAllPopoverClosesTheListAtOnce();
    void rotationClosesTheListAndKeepsTheTitleCentred();

    void paintingRequestsNoPaintAndNoRelayout_data();
    void paintingRequestsNoPaintAndNoRelayout();

private:
    // Returns null when the page does not appear in time. QVERIFY cannot be used here because it
    // returns without a value, so callers have to check the result themselves.
    template <class Page>
    Page* push(ReportsTabFixture& fixture, Page* page);
    // Flips the page and waits for the flip to end.
    static bool flip(ReportDetailPage* page);
};

void DetailPagesTest::initTestCase()
{
    // The prompt test casts the popup's content to AskReviewViewController and clicks its exit
    // button, so the maker has to produce that very type.
    ReviewPageFactory::setMaker(
        []() -> UIBaseViewController* { return new AskReviewViewController; });
}

void DetailPagesTest::cleanupTestCase()
{
    // An empty maker replaces the lambda, so the factory does not keep this test's maker after the
    // run.
    ReviewPageFactory::setMaker({});
}

template <class Page>
Page* DetailPagesTest::push(ReportsTabFixture& fixture, Page* page)
{
    page->setTitle(QStringLiteral("Detail"));
    // The push is animated, so the page is not ready when this returns; the appearance count is
    // what tells that it has arrived.
    fixture.stack->pushViewController(page, true);
    if (!QTest::qWaitFor([page] { return page->appearanceCount() > 0; }, kWaitMs))
        return nullptr;
    return page;
}

// Returns false if the click was ignored or the flip did not end in time. The toggle value changes
// at the click, not at the end of the animation, so it is compared first and the wait is skipped
// when nothing started. The wait runs the event loop, so timers started by the end of the flip may
// fire before this returns.
bool DetailPagesTest::flip(ReportDetailPage* page)
{
    const bool before = page->toggle();
    page->toggleButton()->click();
    return page->toggle() != before &&
           QTest::qWaitFor([page] { return !page->isFlipping(); }, kWaitMs);
}

// ---- Balance page ------------------------------------------------------------------------

void DetailPagesTest::balanceBarsTakeAtLeastTheirRows_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("children");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("scrolls");

    // A row takes 86 points, and the graph is as high as its rows or the visible area, whichever
    // is more. In portrait the area is 1024 - 79 - 6 = 939: 15 rows need 1290 and scroll, while 8
    // rows need 688 and are stretched to 939. In landscape the area is 683, so 10 rows at 860
    // already scroll.
    QTest::newRow("15 in portrait") << kPortrait << 15 << 1290 << true;
    QTest::newRow("8 in portrait") << kPortrait << 8 << 1024 - 79 - 6 << false;
    QTest::newRow("10 in landscape") << kLandscape << 10 << 860 << true;
}

void DetailPagesTest::balanceBarsTakeAtLeastTheirRows()
{
    QFETCH(QSize, window);
    QFETCH(int, children);
    QFETCH(int, height);
    QFETCH(bool, scrolls);

    ReportsTabFixture fixture;
    QVERIFY(fixture.showTab(window));
    auto* page = push(fixture, new DetailReportViewController(balanceItems(children)));
    QVERIFY(page);
    QCOMPARE(page->barGraphView()->height(), height);
    // The scroll area keeps the size of the visible part whatever the number of rows; only the
    // graph inside it grows. The 42 taken from the width is a margin of 21 on either side.
    QCOMPARE(page->mainView()->geometry(), window == kPortrait
                                               ? QRect(0, 2, 768 - 42, 1024 - 79 - 6)
                                               : QRect(0, 2, 1024 - 42, 768 - 79 - 6));
    // Only whether there is a scroll range matters here, not its exact length, and it is polled
    // because the range may be set by a later layout pass.
    QTRY_COMPARE_WITH_TIMEOUT(page->mainView()->verticalScrollBar()->maximum() > 0, scrolls,
                              kWaitMs);
    test::saveScreenshot(fixture.stack.get(), QStringLiteral("balance-detail-bars"));
}

void DetailPagesTest::balanceBarWithChildrenOpensTheNextLevel_data()
{
    QTest::addColumn<int>("children");

    QTest::newRow("no children") << 0;
    QTest::newRow("two children") << 2;
}

void DetailPagesTest::balanceBarWithChildrenOpensTheNextLevel()
{
    QFETCH(int, children);

    ReportsTabFixture fixture;
    QVERIFY(fixture.showTab());
    ReportItem::ItemList items = balanceItems(2);
    // Only the second item gets children, so the test also shows that the click is matched to the
    // right row. With a count of 0 the list is empty and the item has to behave as a leaf.
    items.at(1)->setItems(balanceItems(children));
    auto* page = push(fixture, new DetailReportViewController(items));
    QVERIFY(page);
    // Hit rectangles are written by painting.
    (void)page->barGraphView()->grab();
    const QRectF row = items.at(1)->rect();
    // An empty rectangle would mean the row was never painted, and the click below would land on a
    // meaningless point.
    QVERIFY(!row.isEmpty());

    QTest::mouseClick(page->barGraphView(), Qt::LeftButton, {}, row.center().toPoint());
    // The tab and the first page make two controllers; a row with children adds a third, and one
    // without leaves the stack as it was. The check needs no wait because the push happens within
    // the click.
    QCOMPARE(fixture.stack->viewControllers().size(), children > 0 ? 3 : 2);
    if (children == 0)
        return;
    auto* next = qobject_cast<DetailReportViewController*>(fixture.stack->topViewController());
    QVERIFY(next);
    // The new page must hold the clicked item itself and its own child list, not merely equal
    // values.
    QCOMPARE(next->parentItem(), items.at(1));
    QCOMPARE(next->items(), items.at(1)->items());
    // Only the start of the title is fixed here; what follows the opening bracket is left
    // unchecked.
    QVERIFY(next->titleText().startsWith(QStringLiteral("Account 1 (")));
}

void DetailPagesTest::toggleIgnoresClicksDuringTheFlip()
{
    ReportsTabFixture fixture;
    QVERIFY(fixture.showTab());
    auto* page = push(fixture, new DetailReportViewController(balanceItems(3)));
    QVERIFY(page);
    // A true toggle means the bars are showing, false means the pie.
    QVERIFY(page->toggle());

    QTest::mouseClick(page->toggleButton(), Qt::LeftButton);
    // The toggle and the visible view change at once, while the animation is still running. That
    // is why a second click in this state has to be ignored: accepting it would set the toggle
    // back to true halfway through the turn.
    QVERIFY(!page->toggle());
    QVERIFY(page->isFlipping());
    QVERIFY(page->diagramView()->isVisible());
    QVERIFY(!page->mainView()->isVisible());
    QTest::mouseClick(page->toggleButton(), Qt::LeftButton);
    QVERIFY(!page->toggle());

    QTRY_VERIFY_WITH_TIMEOUT(!page->isFlipping(), kWaitMs);
    QCOMPARE(page->toggleButton()->pictureName(), QStringLiteral("diagramN.png"));
    test::saveScreenshot(fixture.stack.get(), QStringLiteral("balance-detail-pie"));
    // Once the flip has ended the button works again and brings the bars back.
    QTest::mouseClick(page->toggleButton(), Qt::LeftButton);
    QVERIFY(page->toggle());
    QVERIFY(page->mainView()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!page->isFlipping(), kWaitMs);
}

void DetailPagesTest::chosenSliceOfZeroOrLessEmptiesTheInfoBox_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("described");

    QTest::newRow("positive") << 25.0 << true;
    QTest::newRow("zero") << 0.0 << false;
    QTest::newRow("negative") << -3.0 << false;
}

void DetailPagesTest::chosenSliceOfZeroOrLessEmptiesTheInfoBox()
{
    QFETCH(double, value);
    QFETCH(bool, described);

    // The view is built alone, without a window or stack, since the info box is filled by direct
    // calls.
    DiagramView pie(QRectF(0, 0, 731, 876), balanceItems(3));
    // The box starts on the slice under the arrow.
    QVERIFY(pie.infoView()->item());
    // The box is not showing fact, so the plan value set below is the one that decides whether the
    // slice is described.
    QVERIFY(!pie.infoView()->showFact());
    auto chosen = std::make_shared<DiagramReportItem>(QStringLiteral("Chosen"), QColor(Qt::red));
    chosen->setPlanValue(value);
    pie.reportDiagram(chosen);
    // The two checks together allow just two outcomes: the box holds the chosen slice, or it holds
    // nothing. Keeping the earlier slice would fail for zero and negative values.
    QCOMPARE(pie.infoView()->item() == chosen, described);
    QCOMPARE(pie.infoView()->item() == nullptr, !described);
}

void DetailPagesTest::reportKindChosenInThePopoverPopsToTheTab()
{
    ReportsTabFixture fixture;
    QVERIFY(fixture.showTab());
    QCOMPARE(fixture.tab->showReportType(), ReportMasterViewController::kReportPlanFact);
    // Three pages are stacked so that the choice has to pop all of them at once; with a single
    // page, a plain step back would pass too.
    DetailReportViewController* top = nullptr;
    for (int level = 0; level < 3; ++level) {
        top = push(fixture, new DetailReportViewController(balanceItems(2)));
        QVERIFY(top);
    }
    QCOMPARE(fixture.stack->viewControllers().size(), 4);

    top->filterButtonClick();
    // The popover may be destroyed when it closes, so a guarded pointer is used, and a null
    // pointer later counts as closed.
    QPointer<PopoverController> popover = top->myPopoverController();
    QVERIFY(popover);
    QTRY_VERIFY_WITH_TIMEOUT(popover->isPopoverVisible(), kWaitMs);
    auto* listStack = qobject_cast<NavigationController*>(popover->contentViewController());
    QVERIFY(listStack);
    auto* list = qobject_cast<ReportsListViewController*>(listStack->topViewController());
    QVERIFY(list);
    // Emitting the list's signal stands in for a tap on a row. The pop, the closing of the popover
    // and the new report kind are all checked without a wait, so they must happen inside this
    // call.
    emit list->itemSelected(list, QVariant(ReportMasterViewController::kReportBalance));

    QCOMPARE(fixture.stack->topViewController(), fixture.tab.data());
    QVERIFY(!popover || !popover->isPopoverVisible());
    QCOMPARE(fixture.tab->showReportType(), ReportMasterViewController::kReportBalance);
    QVERIFY(fixture.settleLoads());
    // The kind changes at once, but the tab's view is replaced only after the data has loaded; the
    // balance kind shows its bars in a BarGraphView.
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<BarGraphView*>(fixture.tab->reportView()), kWaitMs);
}

void DetailPagesTest::filterChangeReloadsTheTabAndKeepsThePages()
{
    ReportsTabFixture fixture;
    QVERIFY(fixture.showTab());
    // The load counter is reached through the class, not this fixture, and may already be above
    // zero, so the test compares with a starting value.
    const int loads = ReportsTabFixture::control().planCalls;
    auto* page = push(fixture, new PlanActualDetailReportViewController(planItems(2)));
    QVERIFY(page);

    ReportFilterViewController filter;
    // The page is told directly that the filter changed, without opening a popover. Unlike a
    // choice of report kind, this must leave the page on top while the tab underneath reloads
    // exactly once.
    page->baseViewControllerItemSelected(&filter, QVariant());
    QCOMPARE(fixture.stack->topViewController(), page);
    QVERIFY(fixture.settleLoads());
    QTRY_COMPARE_WITH_TIMEOUT(ReportsTabFixture::control().planCalls.load(), loads + 1, kWaitMs);
}

// ---- Plan-versus-fact page ---------------------------------------------------------------

void DetailPagesTest::planBarsTakeAtLeastTheirRows_data()
{
    QTest::addColumn<int>("children");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("scrolls");

    // The visible area is 1024 - 79 - 5 = 940 points high. Nine children need 1038 and scroll;
    // five need no more than the area, so the graph is stretched to 940.
    QTest::newRow("9 children") << 9 << 1038 << true;
    QTest::newRow("5 children") << 5 << 1024 - 79 - 5 << false;
}

void DetailPagesTest::planBarsTakeAtLeastTheirRows()
{
    QFETCH(int, children);
    QFETCH(int, height);
    QFETCH(bool, scrolls);

    ReportsTabFixture fixture;
    QVERIFY(fixture.showTab(kPortrait));
    auto* page = push(fixture, new PlanActualDetailReportViewController(planItems(children)));
    QVERIFY(page);
    // Ties the table to the graph's own height rule: a row is expected to scroll exactly when the
    // computed height exceeds the visible area.
    QCOMPARE(PlanActualGraphView::height(children) > 1024 - 79 - 5, scrolls);
    // The qualified call is needed because the graph's own height(int) hides the widget's
    // height().
    QCOMPARE(page->barGraphView()->QWidget::height(), height);
    QCOMPARE(page->mainView()->geometry(), QRect(0, 0, 768 - 42, 1024 - 79 - 5));
    QTRY_COMPARE_WITH_TIMEOUT(page->mainView()->verticalScrollBar()->maximum() > 0, scrolls,
                              kWaitMs);
}

void DetailPagesTest::planPieStartsOnFactAndSwitchesToPlan()
{
    ReportsTabFixture fixture;
    QVERIFY(fixture.showTab());
    auto* page = push(fixture, new PlanActualDetailReportViewController(planItems(3)));
    QVERIFY(page);
    QVERIFY(flip(page));
    PlanActualDiagramView* pie = page->diagramView();
    QCOMPARE(pie->segmentedControl()->selectedIndex(), PlanActualDiagramView::kFactSegment);
    QVERIFY(!pie->diagram()->isPlan());
    // The two flags run opposite ways: with the fact segment chosen, the diagram's isPlan() is
    // false while the box's isPlanValue() is true. Both turn over when the segment changes.
    QVERIFY(pie->infoView()->isPlanValue());
    const auto described = pie->infoView()->item();
    QVERIFY(described);
    // The slice under the arrow and the described item are matched by key, so they need not be the
    // same object.
    QCOMPARE(described->primaryKey(),
             pie->diagram()->items().at(pie->diagram()->selectedIndex())->primaryKey());
    // The fact bar takes the slice's colour.
    QCOMPARE(pie->infoView()->factBarColor().rgb(), described->color().rgb());

    pie->segmentedControl()->setSelectedIndex(PlanActualDiagramView::kPlanSegment);
    QVERIFY(pie->diagram()->isPlan());
    QVERIFY(!pie->infoView()->isPlanValue());
    // Emptied by the switch, then filled again by the slice now under the arrow.
    QVERIFY(pie->infoView()->item());
    // On the plan segment it is the plan bar that takes the slice's colour, the reverse of the
    // fact segment.
    QCOMPARE(pie->infoView()->planBarColor().rgb(), pie->infoView()->item()->color().rgb());
    test::saveScreenshot(fixture.stack.get(), QStringLiteral("plan-detail-pie"));
}

void DetailPagesTest::promptComesOnceAfterTheFlipAndItsButtonBringsTheBoxBack()
{
    const QDateTime asked(QDate(2026, 3, 14), QTime(9, 30), QTimeZone::utc());
    // Time stands still for the whole test, so the stored moment of the first request can be
    // compared exactly.
    ScopedFixedClock clock(asked);
    ReportsTabFixture fixture;
    QVERIFY(fixture.showTab());
    auto* page = new PlanActualDetailReportViewController(planItems(4));
    // The request is set before the push, so the page already carries it when it is laid out for
    // the first time.
    page->setNeedReviewAppear(true);
    QVERIFY(push(fixture, page));
    PlanActualDiagramView* pie = page->diagramView();
    QVERIFY(pie->needReviewAppear());
    // The bars show: no prompt waits.
    QVERIFY(!pie->isPromptScheduled());

    page->toggleButton()->click();
    // Nothing waits while the page turns over.
    QVERIFY(!pie->isPromptScheduled());
    QVERIFY(!pie->infoView()->isHidden());
    // The shared flip helper would run the event loop, and the prompt's timer could fire before
    // the waiting state was seen. Ending the flip here keeps that state open to the checks below.
    finishFlipAtOnce(page);
    QVERIFY(pie->isPromptScheduled());
    // The box and the arrow are hidden as soon as the prompt is scheduled, not when the balloon
    // appears.
    QVERIFY(pie->infoView()->isHidden());
    QVERIFY(pie->diagram()->arrowButton()->isHidden());
    // Relayouts within the wait add no prompt of their own.
    for (int i = 0; i < 3; ++i)
        page->reloadView();
    QVERIFY(pie->infoView()->isHidden());

    QTRY_VERIFY_WITH_TIMEOUT(pie->popup(), kWaitMs);
    // Three relayouts during the wait must still lead to one prompt.
    QCOMPARE(pie->promptCount(), 1);
    QVERIFY(pie->popup()->forReviewPrompter());
    QVERIFY(pie->infoView()->isHidden());
    QCOMPARE(BaseSettingsHandler::defaultBaseSettingHandler()->dateOfFirstAskForReview(), asked);
    test::saveScreenshot(fixture.stack.get(), QStringLiteral("plan-detail-prompt"));

    auto* review = qobject_cast<AskReviewViewController*>(pie->popupViewController());
    QVERIFY(review);
    review->exitButton()->click();
    // The box and arrow return and the request is cleared within the click, while the balloon
    // itself may take a while to go away. Hence only the balloon is polled.
    QVERIFY(!pie->infoView()->isHidden());
    QVERIFY(!pie->diagram()->arrowButton()->isHidden());
    QVERIFY(!pie->needReviewAppear());
    QTRY_VERIFY_WITH_TIMEOUT(!pie->popup(), kWaitMs);
    page->reloadView();
    QVERIFY(!pie->isPromptScheduled());
    QCOMPARE(pie->promptCount(), 1);
}

void DetailPagesTest::relayoutWhileThePromptIsUpTakesItDownForGood()
{
    ReportsTabFixture fixture;
    QVERIFY(fixture.showTab());
    auto* page = new PlanActualDetailReportViewController(planItems(4));
    page->setNeedReviewAppear(true);
    QVERIFY(push(fixture, page));
    PlanActualDiagramView* pie = page->diagramView();
    page->toggleButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(pie->popup(), kWaitMs);
    // The balloon can be deleted at any point after it is dismissed, so the pointer must turn null
    // by itself.
    QPointer<BalloonPopupView> balloon = pie->popup();

    page->reloadView();
    // Dismissal has to begin inside the relayout, either by deleting the balloon or by starting
    // its closing. The box must be back by then, without waiting for the balloon to vanish.
    QVERIFY(!balloon || balloon->isDismissing());
    QVERIFY(!pie->infoView()->isHidden());
    QVERIFY(!pie->diagram()->arrowButton()->isHidden());
    // Not the user's answer: the request stands, but this page asks no second time.
    QVERIFY(pie->needReviewAppear());
    QVERIFY(!pie->isPromptScheduled());
    QTRY_VERIFY_WITH_TIMEOUT(!balloon, kWaitMs);
    // A second relayout, now with no balloon left, checks that the standing request does not start
    // a new wait.
    page->reloadView();
    QVERIFY(!pie->isPromptScheduled());
    QVERIFY(!pie->infoView()->isHidden());
    QCOMPARE(pie->promptCount(), 1);
}

void DetailPagesTest::deeperPagesNeverPrompt()
{
    ReportsTabFixture fixture;
    QVERIFY(fixture.showTab());
    auto items = planItems(2);
    ReportItem::ItemList children;
    // The children are added one by one because a list of DiagramReportItem pointers is not a list
    // of ReportItem pointers, though each pointer converts.
    for (const auto& child : planItems(3))
        children.append(child);
    items.at(0)->setItems(children);
    auto* page = new PlanActualDetailReportViewController(items);
    page->setNeedReviewAppear(true);
    QVERIFY(push(fixture, page));

    // The second item has no children, so choosing it must leave the stack alone; the first has
    // three and opens a page.
    page->onItemClick(items.at(1));
    QCOMPARE(fixture.stack->topViewController(), page);
    page->onItemClick(items.at(0));
    auto* deeper =
        qobject_cast<PlanActualDetailReportViewController*>(fixture.stack->topViewController());
    QVERIFY(deeper && deeper != page);
    QCOMPARE(deeper->items().size(), 3);
    // The request set on the parent page is not handed down, so turning the deeper page over
    // schedules nothing and its box stays in view.
    QVERIFY(!deeper->needReviewAppear());
    QTRY_VERIFY_WITH_TIMEOUT(deeper->appearanceCount() > 0, kWaitMs);
    QVERIFY(flip(deeper));
    QVERIFY(!deeper->diagramView()->isPromptScheduled());
    QVERIFY(!deeper->diagramView()->infoView()->isHidden());
    QCOMPARE(deeper->diagramView()->promptCount(), 0);
}

void DetailPagesTest::hideAllPopoverClosesTheListAtOnce()
{
    ReportsTabFixture fixture;
    QVERIFY(fixture.showTab());
    auto* page = push(fixture, new PlanActualDetailReportViewController(planItems(2)));
    QVERIFY(page);
    page->filterButtonClick();
    QPointer<PopoverController> popover = page->myPopoverController();
    QVERIFY(popover);
    QTRY_VERIFY_WITH_TIMEOUT(popover->isPopoverVisible(), kWaitMs);
    page->hideAllPopover();
    // There is no wait here: a popover that merely started to close and was still visible would
    // fail.
    QVERIFY(!popover || !popover->isPopoverVisible());
}

void DetailPagesTest::rotationClosesTheListAndKeepsTheTitleCentred()
{
    ReportsTabFixture fixture;
    QVERIFY(fixture.showTab(kPortrait));
    auto* page = push(fixture, new DetailReportViewController(balanceItems(3)));
    QVERIFY(page);
    page->filterButtonClick();
    QPointer<PopoverController> popover = page->myPopoverController();
    // Also covers a popover that was never created, since a null pointer keeps the condition
    // false.
    QTRY_VERIFY_WITH_TIMEOUT(popover && popover->isPopoverVisible(), kWaitMs);

    fixture.stack->resize(kLandscape);
    QTRY_VERIFY_WITH_TIMEOUT(!popover || !popover->isPopoverVisible(), kWaitMs);
    // The width is 1024 less 21 on either side, which gives 982. The height is 768 - 79 = 689;
    // starting at 62, it leaves 17 points below. It is polled because the layout follows the
    // resize.
    QTRY_COMPARE_WITH_TIMEOUT(page->localView()->geometry(), QRect(21, 62, 982, 768 - 79), kWaitMs);
    const QRectF title = page->theTitleLabel()->frame();
    // The label is centred over the report area and centres its text; within the point its
    // frame is rounded to.
    QVERIFY(std::abs(title.center().x() - (21 + 982 / 2.0)) <= 1);
    QCOMPARE(page->theTitleLabel()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QCOMPARE(title.y(), 14.0);
}

// ---- Painting ----------------------------------------------------------------------------

void DetailPagesTest::paintingRequestsNoPaintAndNoRelayout_data()
{
    QTest::addColumn<bool>("planFact");

    QTest::newRow("balance") << false;
    QTest::newRow("plan versus fact") << true;
}

void DetailPagesTest::paintingRequestsNoPaintAndNoRelayout()
{
    QFETCH(bool, planFact);

    ReportsTabFixture fixture;
    QVERIFY(fixture.showTab());
    ReportDetailPage* page = nullptr;
    QWidget* pieView = nullptr;
    UIReportDiagram* diagram = nullptr;
    // The two pies have unrelated accessors for the relayout count, so each branch wraps its own
    // and the checks below serve both pages.
    std::function<int()> pieRelayouts;
    if (planFact) {
        auto* plan = push(fixture, new PlanActualDetailReportViewController(planItems(6)));
        QVERIFY(plan);
        page = plan;
        pieView = plan->diagramView();
        diagram = plan->diagramView()->diagram();
        pieRelayouts = [plan] { return plan->diagramView()->relayoutCount(); };
    } else {
        auto* balance = push(fixture, new DetailReportViewController(balanceItems(6)));
        QVERIFY(balance);
        page = balance;
        pieView = balance->diagramView();
        diagram = balance->diagramView()->diagram();
        pieRelayouts = [balance] { return balance->diagramView()->relayoutCount(); };
    }
    // The pie has to be the visible side, because Qt drops update() calls on hidden widgets and a
    // repaint asked for by the pie would go unnoticed.
    QVERIFY(flip(page));
    // Paint requests left over from the flip are handled before counting starts, otherwise they
    // would be blamed on the painting below.
    QCoreApplication::processEvents();

    UpdateRequestCounter counter;
    fixture.stack->window()->installEventFilter(&counter);
    const int pageRelayouts = page->relayoutCount();
    const int pieRelayoutsBefore = pieRelayouts();
    const int builds = diagram->sliceListBuilds();
    // Grabbing paints the widget directly. If a paint routine called update() or changed the
    // layout, the request would be posted and then delivered by processEvents() in the same round,
    // where the filter counts it.
    for (int i = 0; i < 5; ++i) {
        (void)page->grab();
        (void)pieView->grab();
        (void)diagram->grab();
        QCoreApplication::processEvents();
    }
    fixture.stack->window()->removeEventFilter(&counter);
    // The zero covers repaint requests, while the other counters catch work done silently inside
    // painting, such as a relayout or a rebuilt slice list. They are compared with earlier values
    // because showing and flipping already raised some of them.
    QCOMPARE(counter.requests, 0);
    QCOMPARE(page->relayoutCount(), pageRelayouts);
    QCOMPARE(pieRelayouts(), pieRelayoutsBefore);
    QCOMPARE(diagram->sliceListBuilds(), builds);
}

// Expands to a main() that creates the application and runs the private slots in their declared
// order. The moc file has to be included after it because the Q_OBJECT class is declared in this
// source file and not in a header.
QTEST_MAIN(DetailPagesTest)
#include "tst_detailpages.moc"
