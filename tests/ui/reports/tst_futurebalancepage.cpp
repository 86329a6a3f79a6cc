/*
 * Drives the future balance report from the bare chart, through the filter list, up to the reports
 * tab on an open profile. Series are built in memory with monthly points, so the expected numbers
 * follow from the value lists in each test. The chart tests set the series, paint, and then read
 * what the last pass recorded; selection and callout texts are checked after painting because the
 * pass produces them. The tab tests swap the report logic for one that returns a shared canned
 * list, so that list and the settings must be filled before the tab is shown. Work on the loading
 * queue is waited for before the page is read, and again before the fixture is taken down.
 */
#include "foundation/Strings.h"
#include "logic/BudgetTestFixture.h"
#include "reports/DiagramReportItem.h"
#include "reports/DiagramReportItemLogic.h"
#include "reports/FutureBalanceReportItem.h"
#include "reports/FutureBalanceValueReportItem.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/LogicFactory.h"
#include "storage/SettingsHandler.h"
#include "support/Screenshots.h"
#include "support/TestDocuments.h"
#include "support/TestProfile.h"
#include "support/WaitForIdle.h"
#include "ui/kit/LoadIndicatorView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/kit/UILabel.h"
#include "ui/reports/FutureBalanceFiltrViewController.h"
#include "ui/reports/FutureBalanceReportView.h"
#include "ui/reports/FutureBalanceView.h"
#include "ui/reports/LegendTableViewCell.h"
#include "ui/reports/ReportMasterViewController.h"
#include "ui/reports/ReportsListViewController.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

using namespace dorvask;

namespace {

using SeriesPtr = std::shared_ptr<FutureBalanceReportItem>;
using SeriesList = QList<SeriesPtr>;

// Balances that no scaling can place; the "not finite" row feeds them to the chart.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Counts whole months from midnight on 1 January 2026, so 12 gives 1 January 2027. Starting on the
// first keeps addMonths from clamping the day in shorter months.
QDateTime monthStart(int offset)
{
    return QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addMonths(offset);
}

// A monthly series of the account with the given balances, the first `past` of them past; each
// point's caption names the account and the balance.
SeriesPtr makeSeries(const QString& name, const QList<double>& values, int past = 0,
                     std::shared_ptr<Balance> account = nullptr, bool withPoints = true)
{
    auto series = std::make_shared<FutureBalanceReportItem>();
    // An account passed in keeps its own name, and the name argument then only reaches the
    // captions. Tests with accounts from a profile therefore pass an empty name.
    if (!account) {
        account = std::make_shared<Balance>();
        account->setName(name);
    }
    series->setItem(account);
    series->setColor(QColor(20, 90, 160));
    series->setLightColor(QColor(150, 190, 230));
    series->setIsChecked(true);
    // Leaves the value array untouched instead of setting an empty list, which is how a series
    // that has not been computed yet is built here.
    if (!withPoints)
        return series;
    FutureBalanceReportItem::PointList points;
    for (int i = 0; i < values.size(); ++i) {
        auto point = std::make_shared<FutureBalanceValueReportItem>();
        point->setDate(monthStart(i));
        // Ends one second before the next period starts, so neighbours never overlap: point 0 runs
        // from 1 January 00:00:00 to 31 January 23:59:59.
        point->setEndDate(monthStart(i + 1).addSecs(-1));
        point->setValue(values.at(i));
        // With past = 3 the points 0, 1 and 2 are past, so index 3 is the first one that is not.
        point->setIsPast(i < past);
        point->setBalanceReportItem(series);
        // Whole balances come out without decimals, for example "Cash: 100" or "Card: -10". The
        // callout tests compare against exactly these strings.
        point->setTitleString(QStringLiteral("%1: %2").arg(name).arg(values.at(i)));
        points.append(point);
    }
    series->setValueArray(points);
    return series;
}

// Delivers one left-button event straight to the widget at a point in its own coordinates, so a
// tap is a press and a release, and a drag is a press followed by moves.
void sendMouse(QWidget& widget, QEvent::Type type, const QPointF& point)
{
    // The button state is the one after the event: nothing is held on release, while a press or a
    // move still has the left button down, as a drag needs.
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, point, widget.mapToGlobal(point), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    // sendEvent returns after the widget has handled the event, so the event can live on the stack
    // and the caller may read the chart's state at once.
    QCoreApplication::sendEvent(&widget, &event);
}

// A pass happens only when the chart paints.
void paint(QWidget& widget)
{
    (void)widget.grab();
}

// A null rectangle counts as finite because all its numbers are zero, so a pass without a callout
// or a today label still passes.
bool isFinite(const QRectF& rect)
{
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width()) &&
           std::isfinite(rect.height());
}

// Gathers the chart's scale, the marker centre, the rectangles of the last pass and the position
// of each period into one answer. Paint first, or the pass it reads is not the one under test.
bool everythingFinite(const FutureBalanceView& chart)
{
    const auto& pass = chart.lastPass();
    bool finite = std::isfinite(chart.kSize()) && std::isfinite(chart.dHeight()) &&
                  std::isfinite(chart.dy()) && std::isfinite(chart.totalMax()) &&
                  std::isfinite(chart.totalMin()) && std::isfinite(chart.markerCentre().x()) &&
                  isFinite(pass.frame) && isFinite(pass.callout) && isFinite(pass.todayLabel);
    // Periods without a marker hold a null rectangle, which passes.
    for (const QRectF& marker : pass.markers)
        finite = finite && isFinite(marker);
    // With no periods the loop does not run. Otherwise each index below countItem must yield a
    // report item, since it is dereferenced here.
    for (int i = 0; i < chart.countItem(); ++i)
        finite = finite && std::isfinite(chart.currentX(i)) &&
                 std::isfinite(chart.currentY(chart.anyReportItemForIndex(i)->value()));
    return finite;
}

// Receives the filter's answers as the reports tab does.
class FilterDelegate : public QObject
{
    Q_OBJECT

public:
    // Kept in order of arrival. A tapped row adds its series, while the merge switch adds an
    // invalid variant.
    QList<QVariant> answers;

public slots:
    void baseViewControllerItemSelected(dorvask::UIBaseViewController* sender, const QVariant& item)
    {
        Q_UNUSED(sender);
        answers.append(item);
    }
};

// The report computations with the series a test hands in; the points of a series shown later
// are the real computation's.
class CannedFutureLogic : public DiagramReportItemLogic
{
public:
    using DiagramReportItemLogic::DiagramReportItemLogic;

    // Static because the logic objects are created by the factory and a test never holds one; the
    // list is the only way to hand series to them. Take the mutex around each use.
    static SeriesList& canned()
    {
        static SeriesList series;
        return series;
    }
    // Guards the canned list, which the test thread fills and clears while a load may be reading
    // it.
    static std::mutex& mutex()
    {
        static std::mutex lock;
        return lock;
    }

    // Hands back a copy of the list, but the entries are shared pointers. The tab and the test
    // therefore work on the same series objects, and a check mark set by one is seen by the other.
    SeriesList dataFutureBalance() override
    {
        // Stays locked until the returned list has been copied, because locals are destroyed after
        // the return value is built.
        std::lock_guard lock(mutex());
        return canned();
    }
};

// An open profile whose future balance is canned, and the reports tab shown on it.
struct FutureTabFixture : test::BudgetFixture
{
    FutureTabFixture()
    {
        LogicFactory::registerLogic(
            DiagramReportItem::staticGetClassLogic(), [](BaseProvider& provider) {
                // The inner pointer is wrapped explicitly so that the lambda's deduced return type
                // is a pointer to LogicObject and not to CannedFutureLogic.
                return std::unique_ptr<LogicObject>(std::make_unique<CannedFutureLogic>(provider));
            });
    }
    // Takes things down in a fixed order: the widgets that start loads, the work still running,
    // the results still queued, and only then the registration and the list. The base fixture is
    // destroyed after this body, so the profile outlives all of it.
    ~FutureTabFixture()
    {
        stack.reset();
        (void)test::waitForBackgroundIdle();
        // Handles what the finished background work has posted to this thread while the profile is
        // still there.
        QCoreApplication::processEvents();
        // The registration is process-wide, so leaving it in place would give later tests the
        // canned logic.
        LogicFactory::unregisterLogic(DiagramReportItem::staticGetClassLogic());
        std::lock_guard lock(CannedFutureLogic::mutex());
        // The list is static and outlives the fixture; without this the next test would begin with
        // the series of this one.
        CannedFutureLogic::canned().clear();
    }
    FutureTabFixture(const FutureTabFixture&) = delete;
    FutureTabFixture& operator=(const FutureTabFixture&) = delete;

    // Opens the tab in a window, lets its first load finish, and then chooses the future balance
    // report. Fill the canned list and the settings beforehand, since the load may read them at
    // once. Returns false if the window is not exposed or a load does not settle.
    [[nodiscard]] bool showFutureBalance()
    {
        tab = new ReportMasterViewController;
        stack = std::make_unique<NavigationController>(tab);
        stack->setNavigationBarHidden(true);
        stack->resize(1024, 768);
        stack->show();
        if (!QTest::qWaitForWindowExposed(stack.get()) || !settle())
            return false;
        // The choice arrives as if it came from the list of reports. The list is a local that must
        // last through the call, as it is passed as the sender.
        ReportsListViewController list;
        tab->baseViewControllerItemSelected(&list,
                                            ReportMasterViewController::kReportFutureBalance);
        return settle();
    }
    // Waits until the tab's loading queue is idle and then handles pending events. Returns false
    // when there is no tab, no load indicator, or the wait fails.
    [[nodiscard]] bool settle()
    {
        if (!tab || !tab->loadIndicatorView() ||
            !test::waitForIdle(tab->loadIndicatorView()->q_loadData()))
            return false;
        // An idle queue only means the computing is over; results posted to this thread reach the
        // page when its events are processed.
        QCoreApplication::processEvents();
        return true;
    }
    // Null when the tab is gone or shows a report of another kind, so callers check it before use.
    [[nodiscard]] FutureBalanceReportView* page() const
    {
        return tab ? qobject_cast<FutureBalanceReportView*>(tab->reportView()) : nullptr;
    }
    [[nodiscard]] std::shared_ptr<SettingsHandler> settings() const
    {
        return BaseSettingsHandler::defaultBaseSettingHandler();
    }

    std::unique_ptr<NavigationController> stack;
    // Reads as null once the view controller is destroyed, which settle and page rely on.
    QPointer<ReportMasterViewController> tab;
};

// The open profile of the chart tests: formatters and a default currency, no database.
struct ChartProfile
{
    // Must stay above the open profile: it is built first because its path is needed, and
    // destroyed last, after the profile has been closed.
    test::TestDocuments docs;
    test::ScopedOpenProfile open{std::make_shared<test::TestProfile>(docs.path())};
};

// An unset list and an empty one both give no keys, so a comparison through this helper cannot
// tell them apart.
QStringList keysOf(const std::optional<QList<std::shared_ptr<Balance>>>& accounts)
{
    QStringList keys;
    // value_or returns a temporary list, which the range loop keeps alive until it ends.
    for (const auto& account : accounts.value_or(QList<std::shared_ptr<Balance>>()))
        keys.append(account->primaryKey());
    return keys;
}

} // namespace

// Each private slot is a test; one ending in _data fills the rows for its namesake, which then
// runs once per row.
class FutureBalancePageTest : public QObject
{
    Q_OBJECT

private slots:
    void markerStaysOnItsPeriod_data();
    void markerStaysOnItsPeriod();
    void ctrlWheelZoomsUpToThreeTimes();
    void crossingLinesShareTheCalloutUntilTheyPart_data();
    void crossingLinesShareTheCalloutUntilTheyPart();
    void newSeriesMoveTheMarkerToToday();
    void markersSitWhereTheBalanceChanges_data();
    void markersSitWhereTheBalanceChanges();
    void badSeriesDrawFiniteGeometry_data();
    void badSeriesDrawFiniteGeometry();

    void filterShowsEachSeriesWithItsCheckMark();
    void mergeSwitchSitsInABandThatScrollsWithTheRows();

    void tapShowsOrHidesTheAccountAndTellsTheDelegate();
    void mergeSwitchFlipsTheSettingAndTellsNoItem();
    void tabShowsCheckedSeriesMergedOrApart_data();
    void tabShowsCheckedSeriesMergedOrApart();
    void accountShownLaterIsComputedOnTheLoadingQueue();
};

// ---- The page and its chart --------------------------------------------------------------

void FutureBalancePageTest::markerStaysOnItsPeriod_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("zoom");
    // The expected width is the page width times the zoom actually applied: 600 at zoom 2 gives
    // 1200.
    QTest::addColumn<double>("chartWidth");

    QTest::newRow("narrower page") << 300.0 << 1.0 << 300.0;
    QTest::newRow("wider page") << 1100.0 << 1.0 << 1100.0;
    QTest::newRow("zoomed twice") << 600.0 << 2.0 << 1200.0;
    // Asks for 5 but gets 3, so the chart is 600 * 3 = 1800 wide.
    QTest::newRow("zoom held at three times") << 600.0 << 5.0 << 1800.0;
}

void FutureBalancePageTest::markerStaysOnItsPeriod()
{
    const ChartProfile profile;
    QFETCH(double, width);
    QFETCH(double, zoom);
    QFETCH(double, chartWidth);

    const SeriesPtr series =
        makeSeries(QStringLiteral("Cash"), {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120});
    FutureBalanceReportView page(QRectF(0, 0, 600, 400), {series});
    FutureBalanceView* chart = page.reportView();
    QCOMPARE(page.reportScrollView()->geometry(), QRect(0, 0, 600, 400));
    QCOMPARE(page.viewForZoomingInScrollView(page.reportScrollView()), chart);
    QCOMPARE(page.viewForZoomingInScrollView(nullptr), nullptr);
    // Index 7 is neither the first nor the last of the twelve periods, so a marker that falls back
    // to an end would be noticed.
    chart->moveToItemAtIndex(7);
    paint(*chart);
    QCOMPARE(chart->selectedIndex(), 7);

    // The page is resized before it is zoomed, so the zoom applies to the new width.
    page.setFrame(QRectF(0, 0, width, 400));
    page.setZoomScale(zoom);
    QCOMPARE(chart->width(), int(chartWidth));
    // Checked both before and after painting, since either the resize or the pass could move the
    // selection.
    QCOMPARE(chart->selectedIndex(), 7);
    paint(*chart);
    QCOMPARE(chart->selectedIndex(), 7);
    // The x of period 7 differs at the new width; a marker that kept its old pixel position would
    // miss it by more than one pixel.
    QVERIFY(std::abs(chart->markerCentre().x() - chart->currentX(7)) < 1.0);
}

void FutureBalancePageTest::ctrlWheelZoomsUpToThreeTimes()
{
    const ChartProfile profile;
    const SeriesPtr series = makeSeries(QStringLiteral("Cash"), {10, 20, 30, 40});
    FutureBalanceReportView page(QRectF(0, 0, 500, 300), {series});
    QWidget* viewport = page.reportScrollView()->viewport();
    // Sends one wheel event with the given number of notches. Qt counts 120 units of angle per
    // notch, and the pixel delta is left null so that only the angle speaks.
    const auto wheel = [viewport](int notches, Qt::KeyboardModifiers modifiers) {
        const QPointF at(100, 100);
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &event);
    };

    // Without Ctrl the wheel must leave the zoom alone.
    wheel(1, Qt::NoModifier);
    QCOMPARE(page.zoomScale(), 1.0);
    wheel(1, Qt::ControlModifier);
    QCOMPARE(page.zoomScale(), FutureBalanceReportView::kWheelZoomStep);
    QCOMPARE(page.reportView()->width(), int(std::lround(500 * page.zoomScale())));
    // Ten notches in a single event end at the maximum, where the 500 by 300 page gives a chart of
    // 1500 by 900, three times each side.
    wheel(10, Qt::ControlModifier);
    QCOMPARE(page.zoomScale(), FutureBalanceReportView::kMaximumZoomScale);
    QCOMPARE(page.reportView()->size(), QSize(1500, 900));
    // Going back twenty notches stops at 1.0, so the chart is never smaller than the page.
    wheel(-20, Qt::ControlModifier);
    QCOMPARE(page.zoomScale(), 1.0);
    QCOMPARE(page.reportView()->size(), QSize(500, 300));
}

void FutureBalancePageTest::crossingLinesShareTheCalloutUntilTheyPart_data()
{
    QTest::addColumn<QList<double>>("first");
    QTest::addColumn<QList<double>>("second");
    // The one caption that must remain at the last period. In the first row the balances there are
    // 200 and -10, so Card, the lower one, stays.
    QTest::addColumn<QString>("kept");

    // Both cross at the third period, at 100.
    QTest::newRow("the one reaching lowest")
        << QList<double>{0, 50, 100, 150, 200} << QList<double>{200, 150, 100, 50, -10}
        << QStringLiteral("Card: -10");
    // Card again ends lowest at -10, but it also starts at -10, so it is passed over and Cash with
    // 200 is kept.
    QTest::newRow("one that ends where it began is passed over")
        << QList<double>{0, 50, 100, 150, 200} << QList<double>{-10, 150, 100, 50, -10}
        << QStringLiteral("Cash: 200");
}

void FutureBalancePageTest::crossingLinesShareTheCalloutUntilTheyPart()
{
    const ChartProfile profile;
    QFETCH(QList<double>, first);
    QFETCH(QList<double>, second);
    QFETCH(QString, kept);

    const SeriesPtr cash = makeSeries(QStringLiteral("Cash"), first);
    const SeriesPtr card = makeSeries(QStringLiteral("Card"), second);
    FutureBalanceView chart(QRectF(0, 0, 500, 320));
    chart.setIsiPad(true);
    chart.setItemsArray({cash, card});
    chart.moveToItemAtIndex(2);
    paint(chart);

    // A tap on the crossing shows both balances.
    sendMouse(chart, QEvent::MouseButtonPress, QPointF(chart.currentX(2), chart.currentY(100)));
    // The release lands 3 and 4 pixels off, 5 pixels from the press, and must still count as a tap
    // and not as a drag.
    sendMouse(chart, QEvent::MouseButtonRelease,
              QPointF(chart.currentX(2) + 3, chart.currentY(100) + 4));
    paint(chart);
    QCOMPARE(chart.selectedIndex(), 2);
    QCOMPARE(chart.lastDrawBubleArray().size(), 2);
    QCOMPARE(chart.lastPass().calloutTexts,
             (QStringList{QStringLiteral("Cash: 100"), QStringLiteral("Card: 100")}));

    // Dragging the marker to where the balances part keeps one of them.
    const double markerY = chart.markerCentre().y();
    // The press is on the marker itself, so the moves that follow drag it. No release is sent,
    // which keeps the later move back to the crossing within the same drag.
    sendMouse(chart, QEvent::MouseButtonPress, QPointF(chart.currentX(2), markerY));
    sendMouse(chart, QEvent::MouseMove, QPointF(chart.currentX(4), markerY));
    QVERIFY(chart.isMoved());
    paint(chart);
    QCOMPARE(chart.selectedIndex(), 4);
    QCOMPARE(chart.lastPass().calloutTexts, QStringList{kept});
    QVERIFY(everythingFinite(chart));

    // Back over the crossing both show again.
    sendMouse(chart, QEvent::MouseMove, QPointF(chart.currentX(2), markerY));
    paint(chart);
    QCOMPARE(chart.lastPass().calloutTexts.size(), 2);
    test::saveScreenshot(&chart, QStringLiteral("future-balance-drag"));
}

void FutureBalancePageTest::newSeriesMoveTheMarkerToToday()
{
    const ChartProfile profile;
    const QList<double> values{100, 90, 80, 70, 60, 50};
    FutureBalanceView chart(QRectF(0, 0, 600, 300));
    chart.setIsiPad(true);
    // Three past points out of six put today at index 3.
    chart.setItemsArray({makeSeries(QStringLiteral("Cash"), values, 3)});
    // Before any pass has looked for today the first period is chosen.
    QCOMPARE(chart.selectedIndex(), 0);
    QVERIFY(std::abs(chart.markerCentre().x() - chart.sideIndent()) < 1.0);
    // The first pass finds today but leaves the selection where it was, at 0.
    paint(chart);
    QCOMPARE(chart.todayIndex(), 3);
    QCOMPARE(chart.selectedIndex(), 0);

    // Today is known from the pass before, so replacing the series selects index 3 at once, before
    // any new painting.
    chart.setItemsArray({makeSeries(QStringLiteral("Cash"), values, 3)});
    QCOMPARE(chart.selectedIndex(), 3);
    paint(chart);
    QCOMPARE(chart.lastPass().todayLabel.isNull(), false);
    test::saveScreenshot(&chart, QStringLiteral("future-balance-today"));
}

void FutureBalancePageTest::markersSitWhereTheBalanceChanges_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QList<int>>("marked");

    // Nothing changes along the line, so only its two ends, 0 and 3, carry a marker.
    QTest::newRow("flat") << QList<double>{5, 5, 5, 5} << QList<int>{0, 3};
    QTest::newRow("flat at zero") << QList<double>{0, 0, 0} << QList<int>{0, 2};
    // The balance changes between 1 and 2, and both sides of the step are marked in addition to
    // the ends.
    QTest::newRow("a step") << QList<double>{5, 5, 7, 7} << QList<int>{0, 1, 2, 3};
    // The first point is also the last and must be marked just once.
    QTest::newRow("one point") << QList<double>{3} << QList<int>{0};
}

void FutureBalancePageTest::markersSitWhereTheBalanceChanges()
{
    QFETCH(QList<double>, values);
    QFETCH(QList<int>, marked);
    const ChartProfile profile;

    FutureBalanceView chart(QRectF(0, 0, 500, 300));
    chart.setIsiPad(true);
    // The first series changes at each period, so its markers showing up in the record would fail
    // the flat rows. The series under test has to come last.
    chart.setItemsArray({makeSeries(QStringLiteral("Flat"), {1, 2, 3, 4}),
                         makeSeries(QStringLiteral("Shown"), values, 1)});
    paint(chart);
    // What the pass records is the last series'.
    QList<int> found;
    const QList<QRectF>& markers = chart.lastPass().markers;
    // The list is indexed by period, with a null rectangle where no marker was drawn. Skipping
    // those while collecting the index gives the marked periods.
    for (int i = 0; i < markers.size(); ++i) {
        if (markers.at(i).isNull())
            continue;
        found.append(i);
        QCOMPARE(markers.at(i).center(), QPointF(chart.currentX(i), chart.currentY(values.at(i))));
        QCOMPARE(markers.at(i).size(), QSizeF(8, 8));
    }
    QCOMPARE(found, marked);
    QCOMPARE(chart.lastPass().joinedPoints.size(), values.size());
}

void FutureBalancePageTest::badSeriesDrawFiniteGeometry_data()
{
    QTest::addColumn<SeriesList>("series");
    QTest::addColumn<int>("lines");
    // Set where the first value label must be zero instead of the highest balance.
    QTest::addColumn<bool>("topIsZero");

    QTest::newRow("no series") << SeriesList{} << 0 << false;
    // The series has no value array at all, so the frame is drawn but no line is.
    QTest::newRow("a series not computed")
        << SeriesList{makeSeries(QStringLiteral("A"), {}, 0, nullptr, false)} << 0 << false;
    QTest::newRow("one point") << SeriesList{makeSeries(QStringLiteral("A"), {42})} << 1 << false;
    // Maximum and minimum are equal here, a range of zero that would ruin any scaling that divides
    // by it.
    QTest::newRow("all zero") << SeriesList{makeSeries(QStringLiteral("A"), {0, 0, 0}),
                                            makeSeries(QStringLiteral("B"), {0, 0, 0})}
                              << 2 << false;
    // Besides the values that are not numbers, 1e308 and -1e308 are each finite but lie 2e308
    // apart, which overflows a double to infinity.
    QTest::newRow("not finite") << SeriesList{makeSeries(QStringLiteral("A"),
                                                         {kNaN, kInf, -kInf, 1e308, -1e308})}
                                << 1 << false;
    // The highest balance is -20, yet the top label must read zero.
    QTest::newRow("all negative") << SeriesList{makeSeries(QStringLiteral("A"), {-500, -300, -100}),
                                                makeSeries(QStringLiteral("B"), {-50, -80, -20})}
                                  << 2 << true;
    // Series A has eight points and B, the last one, only three; both lines are still drawn.
    QTest::newRow("a longer series is cut to the last one's periods")
        << SeriesList{makeSeries(QStringLiteral("A"), {1, 2, 3, 4, 5, 6, 7, 8}),
                      makeSeries(QStringLiteral("B"), {5, 5, 5})}
        << 2 << false;
    QTest::newRow("names as written")
        << SeriesList{makeSeries(QStringLiteral("<b>%1 & \"x\"</b>"), {1, 2})} << 1 << false;
}

void FutureBalancePageTest::badSeriesDrawFiniteGeometry()
{
    const ChartProfile profile;
    QFETCH(SeriesList, series);
    QFETCH(int, lines);
    QFETCH(bool, topIsZero);

    FutureBalanceView chart(QRectF(0, 0, 400, 260));
    chart.setIsiPad(true);
    chart.setItemsArray(series);
    paint(chart);
    QCOMPARE(chart.drawnLines(), lines);
    QVERIFY(!chart.lastPass().frame.isNull());
    QVERIFY(everythingFinite(chart));
    // The label is a computed double, so it is compared with a tolerance and not for equality.
    if (topIsZero)
        QVERIFY(std::abs(chart.valueLabelValues().first()) < 1e-9);
    // A tap and a drag over the points keep everything finite too.
    sendMouse(chart, QEvent::MouseButtonPress, QPointF(chart.currentX(0), chart.currentY(0)));
    sendMouse(chart, QEvent::MouseButtonRelease, QPointF(chart.currentX(0), chart.currentY(0)));
    paint(chart);
    // The marker centre is read again here because the tap may have moved it; the drag must start
    // on the marker.
    sendMouse(chart, QEvent::MouseButtonPress, chart.markerCentre());
    sendMouse(chart, QEvent::MouseMove, chart.markerCentre() + QPointF(60, 0));
    paint(chart);
    QVERIFY(everythingFinite(chart));
    // Even with no series the selection stays at zero or above, never at a "none" value of -1.
    QVERIFY(chart.selectedIndex() >= 0);
}

// ---- The filter --------------------------------------------------------------------------

void FutureBalancePageTest::filterShowsEachSeriesWithItsCheckMark()
{
    const ChartProfile profile;
    const SeriesList series{makeSeries(QStringLiteral("Wallet"), {1, 2}),
                            makeSeries(QStringLiteral("<b>Card</b>"), {1, 2}),
                            makeSeries(QStringLiteral("Savings"), {1, 2})};
    // One series is unchecked and another has its own colour, so a cell that shows the wrong row's
    // mark or swatch is caught.
    series.at(1)->setIsChecked(false);
    series.at(2)->setColor(QColor(200, 40, 40));

    auto* filter = new FutureBalanceFiltrViewController;
    filter->setItemsArray(series);
    NavigationController stack(filter);
    // The window takes the size the filter asks for in a popover, which is then checked to be 320
    // by 480.
    stack.resize(filter->contentSizeForViewInPopover());
    stack.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stack));
    QCOMPARE(filter->contentSizeForViewInPopover(), QSize(320, 480));
    QCOMPARE(filter->titleText(), Strings::text("FutureBalanceReportTitle"));

    UIBaseTableView* table = filter->tableView();
    QCOMPARE(table->numberOfRowsInSection(0), 3);
    for (int row = 0; row < 3; ++row) {
        auto* cell = qobject_cast<LegendTableViewCell*>(table->cellForRowAtIndexPath({0, row}));
        QVERIFY(cell);
        QCOMPARE(cell->reuseIdentifier(), QStringLiteral("BalanceTableViewCell"));
        QCOMPARE(cell->series(), series.at(row));
        QCOMPARE(cell->textLabel()->text(), series.at(row)->item()->name());
        // Plain text makes the name with tags in it appear as typed, not in the label's rich text.
        QCOMPARE(cell->textLabel()->textFormat(), Qt::PlainText);
        QVERIFY(cell->textLabel()->font().bold());
        QCOMPARE(cell->accessoryType(), series.at(row)->isChecked()
                                            ? UIBaseTableViewCell::AccessoryType::Checkmark
                                            : UIBaseTableViewCell::AccessoryType::None);
        QCOMPARE(cell->colorView()->palette().color(QPalette::Window), series.at(row)->color());
        const QRect swatch = cell->colorView()->geometry();
        // The swatch spans x 10 to 30 and the label starts at 40, leaving a gap of 10.
        QCOMPARE(swatch.topLeft().x(), 10);
        QCOMPARE(swatch.size(), QSize(20, 20));
        // QRect's centre rounds down: a 20 pixel swatch at y 12 in a row 44 high has its centre at
        // 21, not 22. One pixel of difference is therefore allowed.
        QVERIFY(std::abs(swatch.center().y() - cell->contentView()->height() / 2) <= 1);
        QCOMPARE(cell->textLabel()->frame().x(), 40.0);
        QCOMPARE(cell->textLabel()->frame().right(), double(cell->contentView()->width()));
    }
    test::saveScreenshot(&stack, QStringLiteral("future-balance-filter"));
}

void FutureBalancePageTest::mergeSwitchSitsInABandThatScrollsWithTheRows()
{
    const ChartProfile profile;
    SeriesList series;
    // Enough rows for the list to outgrow the window, since the scrolling below needs at least 40
    // pixels of travel.
    for (int i = 0; i < 14; ++i)
        series.append(makeSeries(QStringLiteral("Account %1").arg(i), {1, 2}));
    auto* filter = new FutureBalanceFiltrViewController;
    filter->setItemsArray(series);
    NavigationController stack(filter);
    stack.resize(320, 480);
    stack.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stack));

    UIBaseTableView* table = filter->tableView();
    QWidget* band = table->tableHeaderView();
    QVERIFY(band);
    QCOMPARE(band->geometry(), QRect(0, 0, table->viewport()->width(), 50));
    QCOMPARE(filter->mergeSegmentControll()->parentWidget(), band);
    QCOMPARE(filter->mergeSegmentControll()->geometry(), QRect(10, 10, 300, 50));
    QCOMPARE(filter->mergeSegmentControll()->items().size(), 2);
    QVERIFY(table->rectForRowAtIndexPath({0, 0}).top() >= 50);
    // At least, not exactly, because a section header may add to the height of the band and the
    // rows.
    QVERIFY(table->contentHeight() >= 50 + 14 * FutureBalanceFiltrViewController::kRowHeight);

    // Positions are taken in viewport coordinates because those are what scrolling changes.
    const QPoint before = band->mapTo(table->viewport(), QPoint(0, 0));
    const QPoint rowBefore =
        table->cellForRowAtIndexPath({0, 0})->mapTo(table->viewport(), QPoint(0, 0));
    table->verticalScrollBar()->setValue(40);
    // Lets any layout queued by the scroll happen before the positions are read again.
    QCoreApplication::processEvents();
    QCOMPARE(band->mapTo(table->viewport(), QPoint(0, 0)), before - QPoint(0, 40));
    QCOMPARE(table->cellForRowAtIndexPath({0, 0})->mapTo(table->viewport(), QPoint(0, 0)),
             rowBefore - QPoint(0, 40));

    // A replaced band goes; none leaves the rows at the top.
    table->setTableHeaderView(nullptr);
    QCOMPARE(table->tableHeaderView(), nullptr);
    QCOMPARE(table->rectForRowAtIndexPath({0, 0}).top(), table->rectForHeaderInSection(0).bottom());
}

// ---- With a profile ----------------------------------------------------------------------

void FutureBalancePageTest::tapShowsOrHidesTheAccountAndTellsTheDelegate()
{
    test::BalanceFixture f;
    QVERIFY(f.isValid());
    const auto wallet = f.addAccount(Balance::kCash, QStringLiteral("Wallet"));
    const auto card = f.addAccount(Balance::kCreditCard, QStringLiteral("Card"));
    QVERIFY(wallet && card);
    const auto settings = BaseSettingsHandler::defaultBaseSettingHandler();
    QVERIFY(settings);
    // Assets come first and liabilities second; the saved keys are compared in this same order.
    const QStringList everyAccount =
        keysOf(f.balances->arrayCashAssets() + f.balances->arrayCashLiabilities());
    QVERIFY(everyAccount.contains(wallet->primaryKey()));
    QVERIFY(everyAccount.contains(card->primaryKey()));

    // The captions get no name here; the rows take theirs from the profile's accounts.
    const SeriesList series{makeSeries({}, {1, 2}, 0, wallet), makeSeries({}, {3, 4}, 0, card)};
    auto* filter = new FutureBalanceFiltrViewController;
    filter->setItemsArray(series);
    FilterDelegate delegate;
    filter->setDelegate(&delegate);
    NavigationController stack(filter);
    stack.resize(320, 480);
    stack.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stack));
    UIBaseTableView* table = filter->tableView();
    const auto tapRow = [table](int row) {
        UIBaseTableViewCell* cell = table->cellForRowAtIndexPath({0, row});
        QVERIFY(cell);
        // A real click on the cell goes through the table's own mouse handling and selection, not
        // just the filter's handler.
        QTest::mouseClick(cell, Qt::LeftButton, Qt::NoModifier, cell->rect().center());
    };

    tapRow(0);
    QCOMPARE(series.at(0)->isChecked(), false);
    // Hiding the first account writes a list of all the others, so the expected value is the full
    // list less one key.
    QStringList expected = everyAccount;
    expected.removeOne(wallet->primaryKey());
    QCOMPARE(keysOf(settings->futureBalanceArray()), expected);
    QCOMPARE(delegate.answers.size(), 1);
    QCOMPARE(delegate.answers.at(0).value<SeriesPtr>(), series.at(0));
    QCOMPARE(table->cellForRowAtIndexPath({0, 0})->accessoryType(),
             UIBaseTableViewCell::AccessoryType::None);
    // The row must not stay selected after the tap, so the same row can be tapped again below.
    QVERIFY(!table->indexPathForSelectedRow().has_value());

    tapRow(0);
    QCOMPARE(series.at(0)->isChecked(), true);
    // An account shown again is added at the end and does not return to its old place, so the
    // order of the keys matters.
    expected.append(wallet->primaryKey());
    QCOMPARE(keysOf(settings->futureBalanceArray()), expected);
    QCOMPARE(delegate.answers.size(), 2);
    QCOMPARE(delegate.answers.at(1).value<SeriesPtr>(), series.at(0));
    QCOMPARE(table->cellForRowAtIndexPath({0, 0})->accessoryType(),
             UIBaseTableViewCell::AccessoryType::Checkmark);
}

void FutureBalancePageTest::mergeSwitchFlipsTheSettingAndTellsNoItem()
{
    test::BalanceFixture f;
    QVERIFY(f.isValid());
    const auto settings = BaseSettingsHandler::defaultBaseSettingHandler();
    QVERIFY(settings);
    // The checks below count on the setting starting as not merged, which is segment 0 of the
    // switch.
    QVERIFY(!settings->futureBalanceShowMergedData());

    auto* filter = new FutureBalanceFiltrViewController;
    FilterDelegate delegate;
    filter->setDelegate(&delegate);
    NavigationController stack(filter);
    stack.resize(320, 480);
    stack.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stack));
    UICustomSegmentedControl* merge = filter->mergeSegmentControll();
    QVERIFY(merge);
    QCOMPARE(merge->selectedIndex(), 0);
    // Setting the switch to the stored value while the view is built must not be reported as a
    // change.
    QVERIFY(delegate.answers.isEmpty());

    // Clicks the middle of the second segment's own touch area, so the test does not depend on how
    // wide the segments are.
    QTest::mouseClick(merge, Qt::LeftButton, Qt::NoModifier,
                      merge->touchRect(1).center().toPoint());
    QCOMPARE(settings->futureBalanceShowMergedData(), true);
    QCOMPARE(merge->selectedIndex(), 1);
    QCOMPARE(delegate.answers.size(), 1);
    // An invalid variant means that no single series changed, which lets the delegate tell a merge
    // flip from a tapped row.
    QVERIFY(!delegate.answers.at(0).isValid());

    // A flip asked for by code moves the switch along.
    filter->changeMergeClick();
    QCOMPARE(settings->futureBalanceShowMergedData(), false);
    QCOMPARE(merge->selectedIndex(), 0);
    QCOMPARE(delegate.answers.size(), 2);
    QVERIFY(!delegate.answers.at(1).isValid());
}

void FutureBalancePageTest::tabShowsCheckedSeriesMergedOrApart_data()
{
    QTest::addColumn<bool>("merged");
    QTest::addColumn<int>("lines");

    // Of the three series one is hidden, which leaves two lines apart or one line merged.
    QTest::newRow("one line per account") << false << 2;
    QTest::newRow("merged into one line") << true << 1;
}

void FutureBalancePageTest::tabShowsCheckedSeriesMergedOrApart()
{
    QFETCH(bool, merged);
    QFETCH(int, lines);

    FutureTabFixture f;
    QVERIFY(f.isValid());
    const SeriesList series{makeSeries(QStringLiteral("Wallet"), {10, 20, 30}),
                            makeSeries(QStringLiteral("Hidden"), {1, 1, 1}),
                            makeSeries(QStringLiteral("Card"), {-5, -10, -15})};
    series.at(1)->setIsChecked(false);
    {
        // The lock is confined to this block: the load started by showFutureBalance takes the same
        // mutex and would be held up if it were still locked.
        std::lock_guard lock(CannedFutureLogic::mutex());
        CannedFutureLogic::canned() = series;
    }
    f.settings()->setFutureBalanceShowMergedData(merged);
    QVERIFY(f.showFutureBalance());
    FutureBalanceReportView* page = f.page();
    QVERIFY(page);
    QCOMPARE(page->geometry(),
             ReportMasterViewController::reportFrame(QSizeF(f.tab->size())).toRect());
    QCOMPARE(page->arrayItemsArray().size(), lines);
    paint(*page->reportView());
    QCOMPARE(page->reportView()->drawnLines(), lines);
    if (merged) {
        // The merged line sums the shown accounts, period by period.
        const auto points = page->arrayItemsArray().first()->valueArray();
        QVERIFY(points && points->size() == 3);
        // Wallet's 30 and Card's -15 give 15; had the hidden series been counted, its 1 would make
        // it 16.
        QCOMPARE(points->at(2)->value(), 15.0);
    }
    test::saveScreenshot(f.stack.get(), QStringLiteral("future-balance-page"));

    // The filter's merge switch flips the page.
    FutureBalanceFiltrViewController filter;
    filter.setItemsArray(f.tab->reportFutureBalanceItems());
    filter.setDelegate(f.tab);
    // Flips the setting and tells the tab, which rebuilds the lines from the merged state to the
    // separate one or the other way round.
    filter.changeMergeClick();
    // The page is updated in place and not replaced, so the pointer taken earlier stays good for
    // the rest of the test.
    QCOMPARE(f.page(), page);
    QCOMPARE(page->arrayItemsArray().size(), merged ? 2 : 1);

    // Hiding every account leaves the page empty.
    for (const SeriesPtr& one : series)
        one->setIsChecked(false);
    // The check marks were set on the shared series directly; this flip is what makes the tab
    // build the page anew from them.
    filter.changeMergeClick();
    QVERIFY(page->arrayItemsArray().isEmpty());
    paint(*page->reportView());
    QCOMPARE(page->reportView()->drawnLines(), 0);
}

void FutureBalancePageTest::accountShownLaterIsComputedOnTheLoadingQueue()
{
    FutureTabFixture f;
    QVERIFY(f.isValid());
    const auto wallet = f.addAccount(Balance::kCash, QStringLiteral("Wallet"));
    QVERIFY(wallet);
    // The second series has a real account of the profile but no points and no check mark, so its
    // values must be computed when it is first shown.
    const SeriesList series{makeSeries(QStringLiteral("Shown"), {10, 20, 30}),
                            makeSeries({}, {}, 0, wallet, false)};
    series.at(1)->setIsChecked(false);
    {
        std::lock_guard lock(CannedFutureLogic::mutex());
        CannedFutureLogic::canned() = series;
    }
    const auto settings = f.settings();
    // The report period is set before the tab opens. It covers 1 to 3 January, both days included.
    settings->setReportsBeginDate(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
    settings->setReportsEndDate(QDateTime(QDate(2026, 1, 3), QTime(0, 0)));
    QVERIFY(f.showFutureBalance());
    FutureBalanceReportView* page = f.page();
    QVERIFY(page);
    QCOMPARE(page->arrayItemsArray().size(), 1);

    auto* filter = new FutureBalanceFiltrViewController;
    filter->setItemsArray(f.tab->reportFutureBalanceItems());
    filter->setDelegate(f.tab);
    NavigationController stack(filter);
    stack.resize(320, 480);
    stack.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stack));
    // Calls the selection handler directly for row 1, the wallet's series, which checks it and
    // tells the tab.
    filter->didSelectRowAtIndexPath(filter->tableView(), {0, 1});
    QVERIFY(series.at(1)->isChecked());
    QVERIFY(f.settle());
    // Polls for up to a minute while handling events, because the computed series may join the
    // page some time after the row was selected.
    QTRY_COMPARE_WITH_TIMEOUT(page->arrayItemsArray().size(), 2, 60000);
    // The page must hold the very object from the canned list, filled in, and not a new series for
    // the same account.
    QCOMPARE(page->arrayItemsArray().at(1), series.at(1));
    // Three daily points of the report period.
    QVERIFY(series.at(1)->valueArray().has_value());
    QCOMPARE(series.at(1)->valueArray()->size(), 3);
    // The indicator may go away later than the data arrives, so its hiding is waited for
    // separately.
    QTRY_VERIFY_WITH_TIMEOUT(!f.tab->loadIndicatorView()->isShown(), 60000);
}

// Supplies a main that creates the application object the widgets need. The moc file has to be
// included below because classes with Q_OBJECT are declared in this source file and not in a
// header.
QTEST_MAIN(FutureBalancePageTest)

#include "tst_futurebalancepage.moc"
