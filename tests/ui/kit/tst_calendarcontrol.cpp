/*
 * Drives a UICalendar with mouse input and checks that its grid of day tiles and its header bar
 * stay in step. A press on an arrow or a selection on the grid changes the page, the selection and
 * the bar, which shows either one month with arrows or a selected period with a clear button. Most
 * tests build a CalendarFixture, which fixes the time zone, the first weekday, today's date and
 * the formatters before the calendar exists. The weekday and frame tests build a bare UICalendar
 * and always set its orientation before its frame.
 */
#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "foundation/Formatters.h"
#include "foundation/Strings.h"
#include "support/ScopedTimeZone.h"
#include "support/Screenshots.h"
#include "ui/kit/UICalendar.h"
#include "ui/kit/UICalendarBar.h"
#include "ui/kit/UICalendarGrid.h"
#include "ui/kit/UICalendarTile.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"

#include <QtTest>

#include <memory>

using namespace dorvask;
using datewithstring::calendarDateTitle;
using datewithstring::calendarMonthTitle;

namespace {

// The regions matter for their first day of the week, which decides the weekday of the grid's
// first column.
const QLocale kMondayFirst(QLocale::German, QLocale::Germany);
const QLocale kSundayFirst(QLocale::English, QLocale::UnitedStates);

// Handed to setInterfaceOrientation as plain numbers; frameFollowsTheOrientation also passes 0,
// for no orientation.
constexpr int kPortrait = 1;
constexpr int kLandscape = 3;

// The result is in local time, so call this only while the test's time zone is in force, or it
// names another instant than the grid's tiles.
QDateTime midnight(const QDate& day)
{
    return QDateTime(day, QTime(0, 0));
}

// sendEvent delivers at once, so the widget has handled the event when this returns and checks can
// follow directly. The event stays on the stack because sendEvent does not take it over.
void sendMouse(QWidget& widget, QEvent::Type type, const QPointF& position)
{
    // Follows Qt's convention: a move names no button but reports the left one as held, while a
    // release names the left one and reports none as held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, position, position, button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

// A portrait calendar in Berlin with Monday first, today fixed, and the formatters of an open
// profile, which the period captions of several days need.
struct CalendarFixture
{
    explicit CalendarFixture(const QDate& today)
        : clock(QDateTime(today, QTime(10, 0)))
    {
        // Set before the calendar is built, so the formatters are in place for every caption it
        // makes.
        Formatters::setOpenProfileFormatters(formatters);
        window.resize(700, 400);
        calendar = new UICalendar(QRectF(0, 0, 680, 372), &window);
        // The frame is set again after the orientation because the layout depends on both.
        calendar->setInterfaceOrientation(kPortrait);
        calendar->setFrame(QRectF(0, 0, 680, 372));
        grid = calendar->calendarGrid();
        bar = calendar->calendarBar();
    }
    // Runs before the members are destroyed, so the global setting is cleared while the formatters
    // still exist.
    ~CalendarFixture() { Formatters::setOpenProfileFormatters(nullptr); }

    // Tap or drag on the grid from one tile to another.
    void drag(int fromIndex, int toIndex) const
    {
        // Centres are taken in the grid's own coordinates, which is what sendMouse passes on.
        const auto centre = [&](int index) {
            return grid->tileArray().at(size_t(index)).frame().center();
        };
        sendMouse(*grid, QEvent::MouseButtonPress, centre(fromIndex));
        // Sent for a tap too: with equal indices the pointer moves to where it already is.
        sendMouse(*grid, QEvent::MouseMove, centre(toIndex));
        sendMouse(*grid, QEvent::MouseButtonRelease, centre(toIndex));
    }

    // Members are built in this order. The zone has to come before the clock, whose 10:00 is local
    // time, and both before the window and its calendar.
    test::ScopedTimeZone zone{"Europe/Berlin", kMondayFirst};
    ScopedFixedClock clock;
    std::shared_ptr<Formatters> formatters = std::make_shared<Formatters>();
    QWidget window;
    // Plain pointers: the calendar is created with the window as its parent, grid and bar are
    // asked from the calendar, and the fixture deletes none of them.
    UICalendar* calendar = nullptr;
    UICalendarGrid* grid = nullptr;
    UICalendarBar* bar = nullptr;
};

void verifyMonthMode(const UICalendarBar& bar, const QDate& firstOfMonth)
{
    QVERIFY(!bar.isPeriodMode());
    QCOMPARE(bar.date(), midnight(firstOfMonth));
    QCOMPARE(bar.title(), calendarMonthTitle(midnight(firstOfMonth)));
    // isHidden tells whether the button itself was hidden. isVisible would be false for every
    // button here, since the fixture never shows its window.
    QVERIFY(!bar.leftButton()->isHidden());
    QVERIFY(!bar.rightButton()->isHidden());
    QVERIFY(bar.clearButton()->isHidden());
    QVERIFY(bar.backgroundButton()->isHidden());
}

void verifyPeriodMode(const UICalendarBar& bar, const QDate& begin, const QDate& end)
{
    QVERIFY(bar.isPeriodMode());
    // The two modes exclude each other: while a period is shown, the bar has no month date.
    QVERIFY(!bar.date().isValid());
    QCOMPARE(bar.beginDate(), midnight(begin));
    QCOMPARE(bar.endDate(), midnight(end));
    // Needed beside the comparison below, which would also pass if both captions were empty.
    QVERIFY(!bar.title().isEmpty());
    QCOMPARE(bar.title(), calendarDateTitle(midnight(begin), midnight(end)));
    QVERIFY(bar.leftButton()->isHidden());
    QVERIFY(bar.rightButton()->isHidden());
    QVERIFY(!bar.clearButton()->isHidden());
    QVERIFY(!bar.backgroundButton()->isHidden());
}

} // namespace

class TstCalendarControl : public QObject
{
    Q_OBJECT

private slots:
    void startsOnTodaysMonth();
    void arrowsPageOnPress_data();
    void arrowsPageOnPress();
    void selectionOnTheNeighbouringMonthMovesThePage_data();
    void selectionOnTheNeighbouringMonthMovesThePage();
    void selectionInsideTheMonthKeepsThePage();
    void ownersClearBringsBackTheMonth_data();
    void ownersClearBringsBackTheMonth();
    void weekdayRowStartsOnTheFirstWeekday_data();
    void weekdayRowStartsOnTheFirstWeekday();
    void frameFollowsTheOrientation_data();
    void frameFollowsTheOrientation();
};

void TstCalendarControl::startsOnTodaysMonth()
{
    CalendarFixture fixture(QDate(2024, 5, 17));
    // Today is the 17th, but the page is named by midnight on the first of its month.
    QCOMPARE(fixture.grid->firstMonthDate(), midnight(QDate(2024, 5, 1)));
    QVERIFY(!fixture.bar->isPeriodMode());
    QCOMPARE(fixture.bar->title(), calendarMonthTitle(midnight(QDate(2024, 5, 1))));
    QCOMPARE(fixture.calendar->backgroundImageView()->imageName(),
             QStringLiteral("BillCalendarPortrait.jpeg"));
}

void TstCalendarControl::arrowsPageOnPress_data()
{
    QTest::addColumn<QDate>("shown");
    QTest::addColumn<bool>("left");
    QTest::addColumn<QDate>("expected");

    QTest::newRow("left on January") << QDate(2024, 1, 15) << true << QDate(2023, 12, 1);
    QTest::newRow("right on December") << QDate(2023, 12, 31) << false << QDate(2024, 1, 1);
    // February has no 31st, so this row shows that the step leads to the month before and not to
    // some day of March.
    QTest::newRow("left on the 31st of March") << QDate(2024, 3, 31) << true << QDate(2024, 2, 1);
}

void TstCalendarControl::arrowsPageOnPress()
{
    QFETCH(QDate, shown);
    QFETCH(bool, left);
    QFETCH(QDate, expected);

    CalendarFixture fixture(QDate(2024, 1, 15));
    // A date in mid-month at 18:00, different from today, so that the page must be cut down to its
    // first midnight. The spy starts afterwards and counts only what the arrow causes.
    fixture.calendar->setDate(QDateTime(shown, QTime(18, 0)));
    QSignalSpy changed(fixture.calendar, &UICalendar::valueChanged);

    UIThemeButton* arrow = left ? fixture.bar->leftButton() : fixture.bar->rightButton();
    // Press without release: the page has to turn now. The release further down must not signal a
    // second time.
    QTest::mousePress(arrow, Qt::LeftButton);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(fixture.grid->firstMonthDate(), midnight(expected));
    verifyMonthMode(*fixture.bar, expected);

    QTest::mouseRelease(arrow, Qt::LeftButton);
    QCOMPARE(changed.count(), 1);
}

void TstCalendarControl::selectionOnTheNeighbouringMonthMovesThePage_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QDate>("day");

    // The March 2024 page runs from Monday 26 February to Sunday 7 April.
    QTest::newRow("a February day in the first row") << 2 << QDate(2024, 2, 28);
    // Tile 0 is 26 February and tile 4 is 1 March, so tile 40 is 36 days later, 6 April.
    QTest::newRow("an April day in the last row") << 40 << QDate(2024, 4, 6);
}

void TstCalendarControl::selectionOnTheNeighbouringMonthMovesThePage()
{
    QFETCH(int, index);
    QFETCH(QDate, day);

    CalendarFixture fixture(QDate(2024, 3, 14));
    QSignalSpy changed(fixture.calendar, &UICalendar::valueChanged);
    // The same index twice makes this a tap, which selects a period of one day.
    fixture.drag(index, index);

    QCOMPARE(changed.count(), 1);
    QCOMPARE(fixture.grid->firstMonthDate(), midnight(QDate(day.year(), day.month(), 1)));
    // The selection must survive the change of page. The tile is then looked up by date, since the
    // same day has another index on the new page.
    QCOMPARE(fixture.grid->selectedDateArray(), QList<QDateTime>{midnight(day)});
    QVERIFY(fixture.grid->tileByDate(midnight(day))->selected());
    verifyPeriodMode(*fixture.bar, day, day);
}

void TstCalendarControl::selectionInsideTheMonthKeepsThePage()
{
    CalendarFixture fixture(QDate(2024, 3, 14));
    QSignalSpy changed(fixture.calendar, &UICalendar::valueChanged);
    // 5 to 9 March; a run from a February day into March counts as inside too.
    fixture.drag(8, 12);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(fixture.grid->firstMonthDate(), midnight(QDate(2024, 3, 1)));
    verifyPeriodMode(*fixture.bar, QDate(2024, 3, 5), QDate(2024, 3, 9));
    // These two marks are there for the screenshot and are not checked.
    fixture.grid->tileByDate(midnight(QDate(2024, 3, 12)))->setShowImageOverdue(true);
    fixture.grid->tileByDate(midnight(QDate(2024, 3, 20)))->setShowImagePaid(true);
    test::saveScreenshot(&fixture.window, QStringLiteral("calendar-period"));

    // Tile 1 is 27 February and tile 5 is 2 March. The period reaches into March, so the page
    // stays, while a tap on a February day alone would turn it.
    fixture.drag(1, 5);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(fixture.grid->firstMonthDate(), midnight(QDate(2024, 3, 1)));
    verifyPeriodMode(*fixture.bar, QDate(2024, 2, 27), QDate(2024, 3, 2));
}

void TstCalendarControl::ownersClearBringsBackTheMonth_data()
{
    QTest::addColumn<bool>("onClearButton");

    QTest::newRow("the clear button") << true;
    QTest::newRow("elsewhere on the bar") << false;
}

void TstCalendarControl::ownersClearBringsBackTheMonth()
{
    QFETCH(bool, onClearButton);

    CalendarFixture fixture(QDate(2024, 3, 14));
    UICalendarGrid* grid = fixture.grid;
    UICalendarBar* bar = fixture.bar;
    // The bar only reports the click; the owner, played here by the lambda, empties the selection
    // and then gives the bar its month back. With bar as context object the connection ends when
    // the bar is destroyed.
    connect(bar, &UICalendarBar::clearClicked, bar, [grid, bar] {
        grid->clearSelectedTileArray();
        bar->setDate(grid->firstMonthDate());
    });
    fixture.drag(10, 11);
    QVERIFY(bar->isPeriodMode());

    // Both ways have to end in clearClicked. The point (40, 30) lies well to the left of the title
    // box and so away from the clear button.
    if (onClearButton)
        QTest::mouseClick(bar->clearButton(), Qt::LeftButton);
    else
        QTest::mouseClick(bar->backgroundButton(), Qt::LeftButton, {}, QPoint(40, 30));

    verifyMonthMode(*bar, QDate(2024, 3, 1));
    QVERIFY(grid->selectedTileArray().isEmpty());
    // The tile's own flag has to be reset as well, not just the list of selected tiles.
    QVERIFY(!grid->tileArray().at(10).selected());
}

void TstCalendarControl::weekdayRowStartsOnTheFirstWeekday_data()
{
    QTest::addColumn<QLocale>("region");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QRectF>("firstColumn");

    QTest::newRow("Monday first, portrait")
        << kMondayFirst << kPortrait
        << QStringList{QStringLiteral("MondayShortTitle"),    QStringLiteral("TuesdayShortTitle"),
                       QStringLiteral("WednesdayShortTitle"), QStringLiteral("ThursdayShortTitle"),
                       QStringLiteral("FridayShortTitle"),    QStringLiteral("SaturdayShortTitle"),
                       QStringLiteral("SundayShortTitle")}
        << QRectF(0, 52, 95, 20);
    QTest::newRow("Sunday first, landscape")
        << kSundayFirst << kLandscape
        << QStringList{QStringLiteral("SundayShortTitle"),   QStringLiteral("MondayShortTitle"),
                       QStringLiteral("TuesdayShortTitle"),  QStringLiteral("WednesdayShortTitle"),
                       QStringLiteral("ThursdayShortTitle"), QStringLiteral("FridayShortTitle"),
                       QStringLiteral("SaturdayShortTitle")}
        << QRectF(0, 48, 89, 20);
}

void TstCalendarControl::weekdayRowStartsOnTheFirstWeekday()
{
    QFETCH(QLocale, region);
    QFETCH(int, orientation);
    QFETCH(QStringList, keys);
    QFETCH(QRectF, firstColumn);

    // Has to exist before the calendar, so that the calendar is built under the row's first
    // weekday.
    test::ScopedTimeZone zone("Europe/Berlin", region);
    UICalendar calendar(QRectF(0, 0, 680, 372));
    calendar.setInterfaceOrientation(orientation);
    // The sizes the bill minder gives the calendar in each orientation.
    calendar.setFrame(orientation == kLandscape ? QRectF(0, 0, 636, 353) : QRectF(0, 0, 680, 372));

    QStringList expected;
    // The names are looked up by key, so the test checks their order whatever language the texts
    // are in.
    for (const QString& key : keys)
        expected.append(Strings::text(key.toLatin1().constData()));
    QCOMPARE(calendar.calendarBar()->weekDayTitles(), expected);
    QCOMPARE(calendar.calendarBar()->weekDayRect(0), firstColumn);
    // Columns follow each other without gaps: the seventh starts at 6 * 95 = 570 in portrait and 6
    // * 89 = 534 in landscape.
    QCOMPARE(calendar.calendarBar()->weekDayRect(6).x(), firstColumn.width() * 6);

    // The grid's first column holds the same weekday as the bar's first name.
    const int firstWeekday =
        keys.constFirst() == QLatin1String("MondayShortTitle") ? Qt::Monday : Qt::Sunday;
    // Ties the two widgets together: if only one of them followed the region, the names would
    // stand over the wrong days.
    QCOMPARE(calendar.calendarGrid()->tileArray().at(0).date().date().dayOfWeek(), firstWeekday);
}

void TstCalendarControl::frameFollowsTheOrientation_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QRectF>("grid");
    QTest::addColumn<QRectF>("bar");
    QTest::addColumn<double>("titleBoxX");

    // Bar and grid keep the size the calendar was built with, 68 + 304 = 372 high, although the
    // frame becomes 700 x 400. The title box is centred: (680 - 210) / 2 = 235.
    QTest::newRow("no orientation keeps the grid")
        << 0 << QRectF(0, 68, 680, 304) << QRectF(0, 0, 680, 68) << 235.0;
    // The grid fills the calendar of 700 x 400 under its bar.
    QTest::newRow("portrait") << kPortrait << QRectF(5, 68, 691, 327) << QRectF(5, 0, 691, 68)
                              << 241.0;
    // Only the bar's height differs from portrait, 64 against 68; the grid still starts at 68.
    // Centring gives (691 - 210) / 2 = 240.5, expected as 241.
    QTest::newRow("landscape") << kLandscape << QRectF(5, 68, 691, 327) << QRectF(5, 0, 691, 64)
                               << 241.0;
}

void TstCalendarControl::frameFollowsTheOrientation()
{
    QFETCH(int, orientation);
    QFETCH(QRectF, grid);
    QFETCH(QRectF, bar);
    QFETCH(double, titleBoxX);

    UICalendar calendar(QRectF(0, 0, 680, 372));
    calendar.setInterfaceOrientation(orientation);
    // The offset 10, 20 must not show up in the frames below, which are relative to the calendar
    // itself.
    calendar.setFrame(QRectF(10, 20, 700, 400));

    QCOMPARE(calendar.calendarGrid()->frame(), grid);
    QCOMPARE(calendar.calendarBar()->frame(), bar);
    QCOMPARE(calendar.backgroundImageView()->frame(), QRectF(0, 0, 700, 400));

    const UICalendarBar& header = *calendar.calendarBar();
    QCOMPARE(header.titleBox(), QRectF(titleBoxX, 13, 210, 24));
    QCOMPARE(header.filterBackground()->frame(), header.titleBox());
    // The arrows sit 2 inside the title box on both sides: the right one ends at 187 + 21 = 208 of
    // 210.
    QCOMPARE(header.leftButton()->geometry(), QRect(int(titleBoxX) + 2, 15, 21, 20));
    QCOMPARE(header.rightButton()->geometry(), QRect(int(titleBoxX) + 187, 15, 21, 20));
    // The clear button takes the right arrow's place, which works because the two are never shown
    // together.
    QCOMPARE(header.clearButton()->geometry(), header.rightButton()->geometry());
    // The text fills the gap between the arrows, from 2 + 21 = 23 to 23 + 164 = 187.
    QCOMPARE(header.textLabel()->frame(), QRectF(titleBoxX + 23, 15, 164, 20));
    // Separators stand on rounded sevenths of the bar's width: 680 / 7 gives 97 and 691 / 7 gives
    // 99. They fill the bottom 22 of the bar, so y is 46 at height 68 and 42 at height 64.
    QCOMPARE(header.separatorRect(1),
             QRectF(std::round(bar.width() / 7), bar.height() - 22, 1, 22));
}

// Widgets need a full QApplication, so the variant without a GUI would not do here.
QTEST_MAIN(TstCalendarControl)
#include "tst_calendarcontrol.moc"
