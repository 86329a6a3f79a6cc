/*
 * Drives a six-week calendar grid and its day tiles with dates, synthetic mouse events and touch
 * sequences, then checks what they hold, mark, report and draw. Most grid cases start from one
 * fixed page, March 2024 in Berlin, so a day maps to a tile index by plain arithmetic. Input
 * enters at the grid as presses, moves and releases; the results are read back both from the marks
 * on the tiles and from the grid's own selection list, which must agree. The time zone has to be
 * in force before a local date is built, because midnight is a wall time.
 */
#include "foundation/Clock.h"
#include "support/ScopedTimeZone.h"
#include "ui/kit/UICalendarGrid.h"
#include "ui/kit/UICalendarTile.h"
#include "ui/kit/UIConfiguration.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointingDevice>
#include <QtTest>

#include <memory>

using namespace dorvask;

namespace {

// German weeks start on Monday and United States weeks on Sunday, so the two locales give the same
// month different first tiles. April 2024 starts its page on 1 April with the first and on 31
// March with the second.
const QLocale kMondayFirst(QLocale::German, QLocale::Germany);
const QLocale kSundayFirst(QLocale::English, QLocale::UnitedStates);

// The portrait page: cells of 96 x 51, the last column 94 wide and the last row 49 high.
const QRectF kGridFrame(0, 0, 670, 304);
// The even share would be 670 / 7 = 95.7 by 304 / 6 = 50.7; the cell is the next whole number. Six
// columns of 96 leave 670 - 576 = 94 for the last, and five rows of 51 leave 304 - 255 = 49.
constexpr double kCellWidth = 96;
constexpr double kCellHeight = 51;

// Tiles count row by row, seven to a row. Index 8 is column 1 of row 1, so its point is (96 + 48,
// 51 + 25.5) = (144, 76.5). In the narrower last column and lower last row the point is slightly
// off centre but still inside the tile.
QPointF centreOf(int index)
{
    return QPointF(kCellWidth * (index % 7) + kCellWidth / 2,
                   kCellHeight * (index / 7) + kCellHeight / 2);
}

// Read in the zone that is current at the call, so the same day gives different moments before and
// after a zone change.
QDateTime midnight(const QDate& day)
{
    return QDateTime(day, QTime(0, 0));
}

// The event is delivered straight to the widget and handled before the call returns, so a check
// may follow at once and the window need not be shown.
void sendMouse(QWidget& widget, QEvent::Type type, const QPointF& position)
{
    // Qt's convention for mouse events: a move is caused by no button but lists the ones held
    // down, while a release names its button and no longer lists it as held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    // The same point serves as local and global position, so only the local one means anything
    // here.
    QMouseEvent event(type, position, position, button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

// Reads the flag on each tile, which is what the user sees, and not the grid's selection list.
// During a drag the two differ: tiles are marked while the list is still empty.
QList<int> markedIndexes(const UICalendarGrid& grid)
{
    QList<int> marked;
    for (int index = 0; index < UICalendarGrid::kTileCount; ++index) {
        if (grid.tileArray().at(size_t(index)).selected())
            marked.append(index);
    }
    return marked;
}

// Keeps the order of the grid's list, so comparing with an ascending run also checks that a
// backward drag is reported in page order.
QList<int> selectedIndexes(const UICalendarGrid& grid)
{
    QList<int> indexes;
    for (const UICalendarTile* tile : grid.selectedTileArray())
        indexes.append(grid.indexOfTile(tile));
    return indexes;
}

// Both ends are included, and the result is empty when last is before first.
QList<int> run(int first, int last)
{
    QList<int> indexes;
    for (int index = first; index <= last; ++index)
        indexes.append(index);
    return indexes;
}

// A March 2024 page in Berlin with Monday first: 26 February to 7 April, so March d is tile
// d + 3, the first row holds four February days and the last row six April days.
struct MarchPage
{
    // The grid starts with a small frame and gets its real one through setFrame, because the cells
    // are laid out for the given size only then. The date comes last and is a midnight in the zone
    // member's time zone.
    MarchPage()
    {
        window.resize(760, 320);
        grid = new UICalendarGrid(QRectF(0, 0, 10, 10), &window);
        grid->setFrame(kGridFrame);
        grid->setDate(midnight(QDate(2024, 3, 14)));
    }

    // Day 1 is tile 4, after 26 to 29 February on tiles 0 to 3. Day 14 is tile 17, which is row 2,
    // column 3. Days beyond 31 would run on into April: tile 40 is 6 April.
    static int march(int day) { return day + 3; }

    // Declared first so that the zone is set before the window and grid exist and is put back only
    // after they are gone; members are destroyed in reverse order.
    test::ScopedTimeZone zone{"Europe/Berlin", kMondayFirst};
    QWidget window;
    // Owned by the window as its child, so it is never deleted here.
    UICalendarGrid* grid = nullptr;
};

} // namespace

class TstCalendarGrid : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // QtTest calls the slot with the _data suffix first and then runs the plain one once for each
    // row, so the two names must stay in step.
    void pageHoldsSixWeeksFromTheMonthsFirstWeek_data();
    void pageHoldsSixWeeksFromTheMonthsFirstWeek();
    void tileByDateFindsTheDayWhateverTheTime();
    void framesTakeTheRoundingInTheLastColumnAndRow();

    void touchSelectsAndReportsOnceAtTheEnd_data();
    void touchSelectsAndReportsOnceAtTheEnd();
    void dragRepaintsOnlyTilesWhoseMarkChanged();
    void doubleClickSelectsExactlyTheMonth_data();
    void doubleClickSelectsExactlyTheMonth();
    void cancelledTouchCommitsNothing_data();
    void cancelledTouchCommitsNothing();
    void ownerSelectionNeedsBothDaysInOrder_data();
    void ownerSelectionNeedsBothDaysInOrder();

    void oneMarkerFollowsTheTodayFilter_data();
    void oneMarkerFollowsTheTodayFilter();
    void selectedTileDrawsItsBackgroundOnePointInside();
    void aBigTilesRingGrowsAroundItsDay();
    void todayBandNeedsTodayOnThePageAndAnOrientation_data();
    void todayBandNeedsTodayOnThePageAndAnOrientation();

private:
    // Made once and used by every touch sequence and by the TouchCancel events, which need a
    // device to name as their source.
    std::unique_ptr<QPointingDevice> m_touchScreen;
};

void TstCalendarGrid::initTestCase()
{
    m_touchScreen.reset(QTest::createTouchDevice());
}

void TstCalendarGrid::pageHoldsSixWeeksFromTheMonthsFirstWeek_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QLocale>("region");
    QTest::addColumn<QDateTime>("given");
    QTest::addColumn<QDate>("firstCalendar");
    QTest::addColumn<QDate>("lastCalendar");
    QTest::addColumn<QDate>("lastMonth");

    // The given moments are wall times, read in the row's zone.
    const QDate aprilFirstMonday(2024, 4, 1);
    // Page and month begin on the same day here, so no March days come before it. 42 tiles from 1
    // April end on 12 May.
    QTest::newRow("April from its first day, Monday first")
        << QByteArray("Europe/Berlin") << kMondayFirst << midnight(QDate(2024, 4, 1))
        << aprilFirstMonday << QDate(2024, 5, 12) << QDate(2024, 4, 30);
    QTest::newRow("April from a late hour of its last day")
        << QByteArray("Europe/Berlin") << kMondayFirst
        << QDateTime(QDate(2024, 4, 30), QTime(23, 59, 59)) << aprilFirstMonday
        << QDate(2024, 5, 12) << QDate(2024, 4, 30);
    QTest::newRow("April, Sunday first")
        << QByteArray("America/New_York") << kSundayFirst
        << QDateTime(QDate(2024, 4, 15), QTime(13, 45)) << QDate(2024, 3, 31) << QDate(2024, 5, 11)
        << QDate(2024, 4, 30);
    // 31 March 2024 has 23 hours in Berlin. Stepping through the page by 24 hours at a time would
    // put the tiles after it at 01:00 instead of midnight.
    QTest::newRow("Berlin March ends on the day the clocks go forward")
        << QByteArray("Europe/Berlin") << kMondayFirst << midnight(QDate(2024, 3, 20))
        << QDate(2024, 2, 26) << QDate(2024, 4, 7) << QDate(2024, 3, 31);
    // 27 October 2024 has 25 hours in Berlin, so steps of 24 hours would give 23:00 on that same
    // day for the tile after it.
    QTest::newRow("Berlin October crosses the day the clocks go back")
        << QByteArray("Europe/Berlin") << kMondayFirst << midnight(QDate(2024, 10, 27))
        << QDate(2024, 9, 30) << QDate(2024, 11, 10) << QDate(2024, 10, 31);
    // 10 March 2024 is the short day in New York and also the 42nd tile from 29 January, so the
    // change falls within the last tile itself.
    QTest::newRow("New York February page ends on the 23-hour day")
        << QByteArray("America/New_York") << kMondayFirst << midnight(QDate(2024, 2, 14))
        << QDate(2024, 1, 29) << QDate(2024, 3, 10) << QDate(2024, 2, 29);
}

void TstCalendarGrid::pageHoldsSixWeeksFromTheMonthsFirstWeek()
{
    QFETCH(QByteArray, zone);
    QFETCH(QLocale, region);
    QFETCH(QDateTime, given);
    QFETCH(QDate, firstCalendar);
    QFETCH(QDate, lastCalendar);
    QFETCH(QDate, lastMonth);

    // Must come before the grid and the dates below, since all of them are built in the zone it
    // sets.
    test::ScopedTimeZone scope(zone, region);
    UICalendarGrid grid(kGridFrame);
    // The row's moment was made while another zone was current. Building it again from its date
    // and time keeps the wall time and reads it in the row's zone.
    grid.setDate(QDateTime(given.date(), given.time()));

    const QDate firstOfMonth(given.date().year(), given.date().month(), 1);
    QCOMPARE(grid.firstMonthDate(), midnight(firstOfMonth));
    QCOMPARE(grid.firstCalendarDate(), midnight(firstCalendar));
    QCOMPARE(grid.lastCalendarDate(), midnight(lastCalendar));
    // Ties the two expected columns together: 42 tiles mean the last day is 41 days after the
    // first.
    QCOMPARE(grid.lastCalendarDate(), midnight(firstCalendar.addDays(41)));
    QCOMPARE(grid.lastMonthDate(), midnight(lastMonth));

    const int firstWeekday = region == kMondayFirst ? Qt::Monday : Qt::Sunday;
    for (int index = 0; index < UICalendarGrid::kTileCount; ++index) {
        const UICalendarTile& tile = grid.tileArray().at(size_t(index));
        const QDate day = firstCalendar.addDays(index);
        // The expected day comes from calendar arithmetic on QDate, which knows no hours and so
        // isn't shifted by a clock change.
        QCOMPARE(tile.date(), midnight(day));
        QCOMPARE(tile.date().time(), QTime(0, 0));
        QCOMPARE(tile.isOtherPeriod(), day.month() != firstOfMonth.month());
        // Day numbers are padded to two digits: the 1st reads 01.
        QCOMPARE(tile.text(), QStringLiteral("%1").arg(day.day(), 2, 10, QLatin1Char('0')));
        if (index % 7 == 0)
            QCOMPARE(day.dayOfWeek(), firstWeekday);
    }
}

// A lookup compares days and not moments: 12:30 on 31 March finds the tile that holds that day's
// midnight. The days just before and after the page, 25 February and 8 April, give null, as does
// an invalid date.
void TstCalendarGrid::tileByDateFindsTheDayWhateverTheTime()
{
    MarchPage page;
    const UICalendarTile* noon =
        page.grid->tileByDate(QDateTime(QDate(2024, 3, 31), QTime(12, 30)));
    QVERIFY(noon);
    QCOMPARE(noon->date(), midnight(QDate(2024, 3, 31)));
    QCOMPARE(page.grid->indexOfTile(noon), MarchPage::march(31));
    QVERIFY(page.grid->tileByDate(QDateTime(QDate(2024, 2, 26), QTime(23, 59))));

    QCOMPARE(page.grid->tileByDate(midnight(QDate(2024, 2, 25))), nullptr);
    QCOMPARE(page.grid->tileByDate(midnight(QDate(2024, 4, 8))), nullptr);
    QCOMPARE(page.grid->tileByDate(QDateTime()), nullptr);
}

// Tile 8 is the second in the second row, a full cell. Tile 6 ends the first row and tile 41 ends
// the page, so they show the 94 wide column and the 49 high row. Lines are reported only between
// cells: six vertical and five horizontal, none on the outer edge.
void TstCalendarGrid::framesTakeTheRoundingInTheLastColumnAndRow()
{
    UICalendarGrid grid(kGridFrame);
    // Until the owner sets a frame the tiles keep the places they were made with.
    QCOMPARE(grid.tileArray().at(8).frame(), QRectF(6 + 89, 1 + 46, 89, 46));

    grid.setFrame(kGridFrame);
    QCOMPARE(grid.cellSize(), QSizeF(96, 51));
    QCOMPARE(grid.tileArray().at(8).frame(), QRectF(96, 51, 96, 51));
    QCOMPARE(grid.tileArray().at(6).frame(), QRectF(576, 0, 94, 51));
    QCOMPARE(grid.tileArray().at(41).frame(), QRectF(576, 255, 94, 49));
    QCOMPARE(grid.verticalLineXs(), (QList<double>{96, 192, 288, 384, 480, 576}));
    QCOMPARE(grid.horizontalLineYs(), (QList<double>{51, 102, 153, 204, 255}));
}

void TstCalendarGrid::touchSelectsAndReportsOnceAtTheEnd_data()
{
    QTest::addColumn<bool>("touchScreen");
    QTest::addColumn<int>("pressIndex");
    QTest::addColumn<QList<QPointF>>("moves");
    QTest::addColumn<QPointF>("releasePoint");
    QTest::addColumn<QList<int>>("expected");

    const auto at = [](int day) { return centreOf(MarchPage::march(day)); };
    // Right of the 670 wide grid but still within the 760 wide window.
    const QPointF outside(700, 150);
    // Mouse and touch screen share these rows because both must lead to the same selection.
    for (bool touchScreen : {false, true}) {
        const char* device = touchScreen ? "touch" : "mouse";
        QTest::addRow("%s: a click is one day", device)
            << touchScreen << MarchPage::march(15) << QList<QPointF>{} << at(15)
            << QList<int>{MarchPage::march(15)};
        QTest::addRow("%s: drag forward from the 12th to the 20th", device)
            << touchScreen << MarchPage::march(12) << QList<QPointF>{at(14), at(20)} << at(20)
            << run(MarchPage::march(12), MarchPage::march(20));
        QTest::addRow("%s: drag back from the 20th to the 12th", device)
            << touchScreen << MarchPage::march(20) << QList<QPointF>{at(16), at(12)} << at(12)
            << run(MarchPage::march(12), MarchPage::march(20));
        // The run always spans the pressed tile and the current one, so returning to the pressed
        // tile shrinks it to one day, whatever was passed on the way.
        QTest::addRow("%s: back onto the first day leaves it alone", device)
            << touchScreen << MarchPage::march(20) << QList<QPointF>{at(25), at(12), at(20)}
            << at(20) << QList<int>{MarchPage::march(20)};
        QTest::addRow("%s: leaving the grid keeps the dragged run", device)
            << touchScreen << MarchPage::march(20) << QList<QPointF>{at(12), outside} << outside
            << run(MarchPage::march(12), MarchPage::march(20));
    }
    // The release point counts as a last move: pressed on the 3rd and let go on the 5th, the run
    // is tiles 6 to 8.
    QTest::newRow("mouse: a release where no move came ends the run there")
        << false << MarchPage::march(3) << QList<QPointF>{} << at(5)
        << run(MarchPage::march(3), MarchPage::march(5));
    // Tile 40 is 6 April. Days of a neighbouring month can be selected like the others.
    QTest::newRow("mouse: a next-month day in the last row")
        << false << 40 << QList<QPointF>{} << centreOf(40) << QList<int>{40};
}

void TstCalendarGrid::touchSelectsAndReportsOnceAtTheEnd()
{
    QFETCH(bool, touchScreen);
    QFETCH(int, pressIndex);
    QFETCH(QList<QPointF>, moves);
    QFETCH(QPointF, releasePoint);
    QFETCH(QList<int>, expected);

    MarchPage page;
    UICalendarGrid& grid = *page.grid;
    page.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page.window));
    // A selection from before is replaced, not added to.
    grid.selectTileFromDate(midnight(QDate(2024, 3, 1)), midnight(QDate(2024, 3, 2)));
    // Created after the owner's selection so that it counts only what the touch reports.
    QSignalSpy changed(&grid, &UICalendarGrid::valueChanged);

    // A touch sequence object sends its event when it is destroyed at the end of the statement, so
    // each statement is one event. These go through the window, which is why it has to be shown
    // first.
    if (touchScreen) {
        QTest::touchEvent(&grid, m_touchScreen.get())
            .press(0, centreOf(pressIndex).toPoint(), &grid);
        for (const QPointF& point : moves)
            QTest::touchEvent(&grid, m_touchScreen.get()).move(0, point.toPoint(), &grid);
        QVERIFY(grid.firstTouchTile());
        QCOMPARE(changed.count(), 0);
        QTest::touchEvent(&grid, m_touchScreen.get()).release(0, releasePoint.toPoint(), &grid);
    } else {
        sendMouse(grid, QEvent::MouseButtonPress, centreOf(pressIndex));
        for (const QPointF& point : moves)
            sendMouse(grid, QEvent::MouseMove, point);
        // The pressed tile stays the anchor of the run however far the drag has gone.
        QCOMPARE(grid.indexOfTile(grid.firstTouchTile()), pressIndex);
        QCOMPARE(changed.count(), 0);
        // The old selection is dropped at the press and the new one is stored only at the release.
        // Until then only the marks on the tiles show the run.
        QVERIFY(grid.selectedTileArray().isEmpty());
        sendMouse(grid, QEvent::MouseButtonRelease, releasePoint);
    }

    QCOMPARE(changed.count(), 1);
    QCOMPARE(selectedIndexes(grid), expected);
    QCOMPARE(markedIndexes(grid), expected);
    QCOMPARE(grid.firstTouchTile(), nullptr);
}

// The press already marks the 12th, so a move to the 14th adds the 13th and 14th and repaints just
// those two. Moving back to the 13th clears only the 14th. The list describes the latest move
// alone and doesn't build up.
void TstCalendarGrid::dragRepaintsOnlyTilesWhoseMarkChanged()
{
    MarchPage page;
    UICalendarGrid& grid = *page.grid;
    const auto frameOf = [&](int day) {
        return grid.tileArray().at(size_t(MarchPage::march(day))).frame();
    };

    sendMouse(grid, QEvent::MouseButtonPress, centreOf(MarchPage::march(12)));
    sendMouse(grid, QEvent::MouseMove, centreOf(MarchPage::march(14)));
    QCOMPARE(grid.lastTouchRepaintRects(), (QList<QRectF>{frameOf(13), frameOf(14)}));

    sendMouse(grid, QEvent::MouseMove, centreOf(MarchPage::march(13)));
    QCOMPARE(grid.lastTouchRepaintRects(), QList<QRectF>{frameOf(14)});

    // Staying on the same tile repaints nothing.
    sendMouse(grid, QEvent::MouseMove, centreOf(MarchPage::march(13)) + QPointF(3, 3));
    QVERIFY(grid.lastTouchRepaintRects().isEmpty());
}

// Rows tap a day of March, a February day (tile 1 is 27 February) and an April day (tile 40). All
// expect March, since the month shown on the page counts and not the month of the tapped tile.
void TstCalendarGrid::doubleClickSelectsExactlyTheMonth_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("index");

    QTest::newRow("mouse, a day of the month") << QStringLiteral("mouse") << MarchPage::march(9);
    QTest::newRow("mouse, a February day in the first row") << QStringLiteral("mouse") << 1;
    QTest::newRow("mouse with the second press reported too")
        << QStringLiteral("mouse, second press") << MarchPage::march(9);
    QTest::newRow("touch screen double tap on an April day") << QStringLiteral("touch") << 40;
}

void TstCalendarGrid::doubleClickSelectsExactlyTheMonth()
{
    QFETCH(QString, how);
    QFETCH(int, index);

    MarchPage page;
    UICalendarGrid& grid = *page.grid;
    page.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page.window));
    QSignalSpy changed(&grid, &UICalendarGrid::valueChanged);
    const QPointF point = centreOf(index);

    if (how == QLatin1String("touch")) {
        // Two quick taps on the same point have to be recognised as a double tap from plain
        // presses and releases.
        for (int tap = 0; tap < 2; ++tap) {
            QTest::touchEvent(&grid, m_touchScreen.get()).press(0, point.toPoint(), &grid);
            QTest::touchEvent(&grid, m_touchScreen.get()).release(0, point.toPoint(), &grid);
        }
    } else {
        // Qt normally sends press, release, double click, release, with the double click in place
        // of the second press. The extra press in one row must not add a report or leave a one-day
        // selection behind.
        sendMouse(grid, QEvent::MouseButtonPress, point);
        sendMouse(grid, QEvent::MouseButtonRelease, point);
        if (how.contains(QLatin1String("second press")))
            sendMouse(grid, QEvent::MouseButtonPress, point);
        sendMouse(grid, QEvent::MouseButtonDblClick, point);
        sendMouse(grid, QEvent::MouseButtonRelease, point);
    }

    // The first tap reports its one day; the second the month.
    QCOMPARE(changed.count(), 2);
    // Tiles 4 to 34, without the February and April days around them.
    const QList<int> march = run(MarchPage::march(1), MarchPage::march(31));
    QCOMPARE(selectedIndexes(grid), march);
    QCOMPARE(markedIndexes(grid), march);
    QCOMPARE(grid.selectedDateArray().constFirst(), midnight(QDate(2024, 3, 1)));
    QCOMPARE(grid.selectedDateArray().constLast(), midnight(QDate(2024, 3, 31)));
}

void TstCalendarGrid::cancelledTouchCommitsNothing_data()
{
    QTest::addColumn<bool>("touchScreen");
    QTest::addColumn<bool>("farAwayRelease");
    QTest::addColumn<QList<int>>("moveDays");

    QTest::newRow("TouchCancel after a press") << false << false << QList<int>{};
    QTest::newRow("TouchCancel after a drag") << false << false << QList<int>{14, 18};
    // A scroller that takes over a drag sends the widget a release at an impossible position.
    // Unlike a release just outside the grid, which keeps the dragged run, this one has to count
    // as a cancel.
    QTest::newRow("a scroller's far-away release after a drag")
        << false << true << QList<int>{14, 18};
    QTest::newRow("touch screen cancel after a drag") << true << false << QList<int>{14, 18};
}

void TstCalendarGrid::cancelledTouchCommitsNothing()
{
    QFETCH(bool, touchScreen);
    QFETCH(bool, farAwayRelease);
    QFETCH(QList<int>, moveDays);

    MarchPage page;
    UICalendarGrid& grid = *page.grid;
    page.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page.window));
    // Gives the grid a selection beforehand. It is not brought back by the cancel: the list is
    // empty afterwards.
    grid.selectTileFromDate(midnight(QDate(2024, 3, 1)), midnight(QDate(2024, 3, 2)));
    QSignalSpy changed(&grid, &UICalendarGrid::valueChanged);

    const QPoint press = centreOf(MarchPage::march(12)).toPoint();
    if (touchScreen) {
        QTest::touchEvent(&grid, m_touchScreen.get()).press(0, press, &grid);
        for (int day : moveDays) {
            const QPoint point = centreOf(MarchPage::march(day)).toPoint();
            QTest::touchEvent(&grid, m_touchScreen.get()).move(0, point, &grid);
        }
    } else {
        sendMouse(grid, QEvent::MouseButtonPress, press);
        for (int day : moveDays)
            sendMouse(grid, QEvent::MouseMove, centreOf(MarchPage::march(day)));
    }
    // Makes sure there is a mark to undo, so the empty result below can't come from a press that
    // never arrived.
    QVERIFY(grid.tileArray().at(size_t(MarchPage::march(12))).selected());

    if (farAwayRelease) {
        sendMouse(grid, QEvent::MouseButtonRelease, QPointF(-QWIDGETSIZE_MAX, -QWIDGETSIZE_MAX));
    } else {
        // Sent directly to the grid, also in the rows that pressed with the mouse, so a cancel has
        // to end a touch begun either way.
        QTouchEvent cancel(QEvent::TouchCancel, m_touchScreen.get());
        QCoreApplication::sendEvent(&grid, &cancel);
    }

    QCOMPARE(changed.count(), 0);
    QVERIFY(grid.selectedTileArray().isEmpty());
    QVERIFY(markedIndexes(grid).isEmpty());
    QCOMPARE(grid.firstTouchTile(), nullptr);

    // The grid takes the next touch as a fresh one.
    sendMouse(grid, QEvent::MouseButtonPress, centreOf(MarchPage::march(5)));
    sendMouse(grid, QEvent::MouseButtonRelease, centreOf(MarchPage::march(5)));
    QCOMPARE(selectedIndexes(grid), QList<int>{MarchPage::march(5)});
}

void TstCalendarGrid::ownerSelectionNeedsBothDaysInOrder_data()
{
    QTest::addColumn<QDate>("begin");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<QList<int>>("expected");

    // 28 February is tile 2 and 2 March is tile 5, so the run is the four tiles 2 to 5 across the
    // month's edge.
    QTest::newRow("a run across the month's start")
        << QDate(2024, 2, 28) << QDate(2024, 3, 2) << run(2, MarchPage::march(2));
    QTest::newRow("one day") << QDate(2024, 4, 7) << QDate(2024, 4, 7) << QList<int>{41};
    // Days in the wrong order select nothing; they are not swapped.
    QTest::newRow("reversed") << QDate(2024, 3, 9) << QDate(2024, 3, 5) << QList<int>{};
    // A run with one end off the page is refused as a whole and not cut down to the visible part.
    // 8 April is just one day past the last tile.
    QTest::newRow("begin off the page") << QDate(2024, 2, 20) << QDate(2024, 3, 5) << QList<int>{};
    QTest::newRow("end off the page") << QDate(2024, 3, 20) << QDate(2024, 4, 8) << QList<int>{};
}

void TstCalendarGrid::ownerSelectionNeedsBothDaysInOrder()
{
    QFETCH(QDate, begin);
    QFETCH(QDate, end);
    QFETCH(QList<int>, expected);

    MarchPage page;
    UICalendarGrid& grid = *page.grid;
    QSignalSpy changed(&grid, &UICalendarGrid::valueChanged);
    // The begin carries an afternoon hour and the end is a midnight. In the one-day row the begin
    // is therefore the later moment, yet the day is selected, because only the days are compared.
    grid.selectTileFromDate(QDateTime(begin, QTime(15, 0)), midnight(end));
    QCOMPARE(selectedIndexes(grid), expected);
    QCOMPARE(markedIndexes(grid), expected);

    grid.clearSelectedTileArray();
    QVERIFY(grid.selectedTileArray().isEmpty());
    QVERIFY(markedIndexes(grid).isEmpty());
    // valueChanged is for the user's touches. Neither selecting nor clearing from code may emit
    // it, so an owner can call both without hearing its own change.
    QCOMPARE(changed.count(), 0);
}

void TstCalendarGrid::oneMarkerFollowsTheTodayFilter_data()
{
    QTest::addColumn<bool>("overdue");
    QTest::addColumn<bool>("planned");
    QTest::addColumn<bool>("paid");
    QTest::addColumn<int>("todayType");
    QTest::addColumn<QString>("marker");

    const QString red = QStringLiteral("BillCalendarMarkerRed.png");
    const QString blue = QStringLiteral("BillCalendarMarkerBlue.png");
    const QString green = QStringLiteral("BillCalendarMarkerGreen.png");
    // With filter -1 the order is overdue, then planned, then paid, and only the first that
    // applies is shown. A filter of 0, 1 or 2 admits only overdue, paid or planned in turn, and
    // gives no marker when that flag is unset.
    QTest::newRow("overdue and paid, all shown") << true << false << true << -1 << red;
    QTest::newRow("overdue and paid, paid only") << true << false << true << 1 << green;
    QTest::newRow("overdue and paid, due soon only") << true << false << true << 2 << QString();
    QTest::newRow("overdue and paid, overdue only") << true << false << true << 0 << red;
    QTest::newRow("planned and paid, all shown") << false << true << true << -1 << blue;
    QTest::newRow("all three, due soon only") << true << true << true << 2 << blue;
    QTest::newRow("planned, overdue only") << false << true << false << 0 << QString();
    QTest::newRow("no flags") << false << false << false << -1 << QString();
}

void TstCalendarGrid::oneMarkerFollowsTheTodayFilter()
{
    QFETCH(bool, overdue);
    QFETCH(bool, planned);
    QFETCH(bool, paid);
    QFETCH(int, todayType);
    QFETCH(QString, marker);

    UICalendarTile tile(QRectF(96, 51, 96, 51));
    tile.setShowImageOverdue(overdue);
    tile.setShowImagePlanned(planned);
    tile.setShowImagePaid(paid);
    tile.setTodayType(todayType);
    QCOMPARE(tile.markerImageName(), marker);
    // The 49 x 38 ring is centred in the tile: (96 - 49) / 2 = 23.5 and (51 - 38) / 2 = 6.5. It is
    // the same in each row, also where no marker is shown.
    QCOMPARE(tile.markerRect(), QRectF(96 + 23.5, 51 + 6.5, 49, 38));
}

void TstCalendarGrid::aBigTilesRingGrowsAroundItsDay()
{
    // A tile of a 1600 x 1000 window: its day is drawn at 36 pixels.
    UICalendarTile tile(QRectF(0, 0, 147, 91));
    tile.setShowImageOverdue(true);
    const QRectF ring = tile.markerRect();
    // The text is measured with the real font, so the ring is checked against the day's size and
    // not against fixed numbers that would depend on the machine's fonts.
    const QFontMetricsF metrics(UIConfiguration::systemFontOfSize(tile.fontSize()));
    const QRectF day = metrics.boundingRect(QStringLiteral("28"));
    QVERIFY2(ring.width() > day.width() * 1.4 && ring.height() > tile.fontSize(),
             "the ring goes round the day, not across it");
    QVERIFY(QRectF(0, 0, 147, 91).contains(ring));
    QCOMPARE(ring.center(), QRectF(0, 0, 147, 91).center());
}

void TstCalendarGrid::selectedTileDrawsItsBackgroundOnePointInside()
{
    UICalendarTile tile(QRectF(10, 10, 96, 51));
    QCOMPARE(tile.selectionImageRect(), QRectF(11, 11, 94, 49));
    QCOMPARE(tile.fontSize(), 20);
    // The text line is as high as the font, 20, and centred in the tile: (51 - 20) / 2 = 15.5
    // below its top.
    QCOMPARE(tile.textRect(), QRectF(10, 10 + 15.5, 96, 20));

    // Draws the same tile on a fresh transparent image, so a pixel with any alpha was painted by
    // the tile.
    const auto render = [&](bool selected) {
        QImage image(120, 80, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        tile.setSelected(selected);
        QPainter painter(&image);
        tile.drawInContext(painter);
        return image;
    };
    const QImage plain = render(false);
    const QImage selected = render(true);
    // Left of the day number, so only the selection picture can reach these pixels.
    QCOMPARE(plain.pixelColor(13, 35).alpha(), 0);
    QVERIFY(selected.pixelColor(13, 35).alpha() > 0);
    // The tile covers columns 10 to 105 and the selection 11 to 104, so the outermost column on
    // either side must stay clear.
    QCOMPARE(selected.pixelColor(10, 35).alpha(), 0);
    QCOMPARE(selected.pixelColor(105, 35).alpha(), 0);
}

void TstCalendarGrid::todayBandNeedsTodayOnThePageAndAnOrientation_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("cell");

    const QDate inMarch(2024, 3, 14);
    QTest::newRow("portrait") << inMarch << 2 << QStringLiteral("BillCalendarTodayRowPortrait.png")
                              << QStringLiteral("BillCalendarTodayCellPortrait.png");
    QTest::newRow("landscape") << inMarch << 3
                               << QStringLiteral("BillCalendarTodayRowLandscape.png")
                               << QStringLiteral("BillCalendarTodayCellLandscape.png");
    QTest::newRow("today on the page, no orientation") << inMarch << 0 << QString() << QString();
    // An orientation is given here, so the missing band can only come from 2 May lying beyond the
    // page's last day, 7 April.
    QTest::newRow("today off the page") << QDate(2024, 5, 2) << 1 << QString() << QString();
}

void TstCalendarGrid::todayBandNeedsTodayOnThePageAndAnOrientation()
{
    QFETCH(QDate, today);
    QFETCH(int, orientation);
    QFETCH(QString, row);
    QFETCH(QString, cell);

    MarchPage page;
    // Set after the page, so its 09:30 is read in Berlin time and it is lifted before the page
    // goes. The grid was given its date earlier and must not depend on the clock having been fixed
    // by then.
    ScopedFixedClock clock(QDateTime(today, QTime(9, 30)));
    page.grid->setInterfaceOrientation(orientation);
    QCOMPARE(page.grid->todayRowImageName(), row);
    QCOMPARE(page.grid->todayCellImageName(), cell);
    if (!row.isEmpty()) {
        // Today's row, the third of the page.
        QCOMPARE(page.grid->indexOfTile(page.grid->todayTile()), MarchPage::march(14));
        // Tile 17 is in row 17 / 7 = 2, so the band starts at 2 x 51 = 102 and runs the full width
        // of the grid, not only the width of today's cell.
        QCOMPARE(page.grid->todayRowRect(), QRectF(0, 102, 670, 51));
    }
}

QTEST_MAIN(TstCalendarGrid)
#include "tst_calendargrid.moc"
