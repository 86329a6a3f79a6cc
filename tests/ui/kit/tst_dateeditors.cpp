/*
 * Drives the date editor and the plain picker frame as a user would and checks what they report to
 * their owner. Several cases build a PopoverEditor, attach a spy to itemSelected, present the
 * popover, turn the wheel or type, and compare the reported dates with the ones expected. Cases
 * that need no window use the editor alone and call loadViewIfNeeded themselves. A spy sees just
 * what is sent after it is attached, so its place in each case decides which reports count. The
 * typed dates and the order of the wheel's parts rest on the US English locale set in
 * initTestCase.
 */
#include "KeyStrokes.h"
#include "foundation/Clock.h"
#include "support/Screenshots.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/SelectDateForPopoverViewController.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/kit/UIDateTimeEditViewController.h"
#include "ui/kit/UIPopover.h"

#include <QDateTimeEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QtTest>

#include <unicode/locid.h>

using namespace dorvask;

namespace {

// Serves both as the pinned clock and as the editor's starting date. The odd time of day, 14:37,
// makes a lost or zeroed time visible in a comparison.
const QDateTime kNow(QDate(2024, 3, 15), QTime(14, 37));

// Collects the date of each report, oldest first. The signal carries the reporting controller at
// index 0 and the date at index 1. No reports give an empty list.
QList<QDateTime> reportedDates(const QSignalSpy& reports)
{
    QList<QDateTime> dates;
    for (const QList<QVariant>& report : reports)
        dates.append(report.at(1).toDateTime());
    return dates;
}

// Turns the wheel by one step of the given part, as a user does.
void turn(QDateTimeEdit* wheel, QDateTimeEdit::Section section, int steps = 1)
{
    // stepBy works on the current section, so the section has to be chosen first; otherwise the
    // step would go to whichever part was current before.
    wheel->setCurrentSection(section);
    wheel->stepBy(steps);
}

// The editor in a stack inside a popover, as the openers show it.
struct PopoverEditor
{
    // Builds from the inside out, because the stack takes the editor and the popover takes the
    // stack; adoptPopover can follow only once the popover exists. Nothing is presented yet, so a
    // case can attach its spy before the popover opens.
    explicit PopoverEditor(const QDateTime& date, bool showTime)
    {
        host.resize(900, 700);
        host.show();
        editor = new UIDateTimeEditViewController(date);
        editor->setShowTime(showTime);
        stack = new NavigationController(editor);
        popover = new UIPopover(stack, &host);
        editor->adoptPopover(popover);
    }

    void present()
    {
        // The anchor sits near the top left of the 900 x 700 host, which leaves the lower right
        // corner free for a tap outside the popover.
        popover->presentFromRect(QRect(20, 20, 40, 30), &host, UIPopover::ArrowDirection::Left);
    }

    QWidget host;
    UIDateTimeEditViewController* editor = nullptr;
    NavigationController* stack = nullptr;
    UIPopover* popover = nullptr;
};

} // namespace

// Qt Test runs the private slots as cases, initTestCase before the others. A slot ending in _data
// fills the table for the case of the same name, which then runs once per row.
class TstDateEditors : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void noDateShowsTodayAtMidnightAndTheFirstTurnReports();
    void popoverSizeAndWheelFollowShowTime_data();
    void popoverSizeAndWheelFollowShowTime();
    void everyTurnAndTheTapOutsideReport();
    void cancelClosesWithoutAnotherReport();
    void typingOnTheWheel_data();
    void typingOnTheWheel();
    void switchingToTimeAndBackKeepsThePickedHour();
    void noDateLaterThanTheMaximumIsReported_data();
    void noDateLaterThanTheMaximumIsReported();

    void pickerFrameHoldsTheOpenersList();
};

void TstDateEditors::initTestCase()
{
    // The wheel takes its order of parts from the locale: month first, as in 3/16/2024. The
    // default must be in place before an editor is built, because a widget picks up its locale
    // when it is created.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
}

void TstDateEditors::noDateShowsTodayAtMidnightAndTheFirstTurnReports()
{
    // Pins today to March 15, 2024. The clock reads 14:37, yet the wheel is expected at 00:00, so
    // only the day is taken from it.
    ScopedFixedClock clock(kNow);
    UIDateTimeEditViewController editor{QDateTime()};
    QSignalSpy reports(&editor, &UIBaseViewController::itemSelected);
    editor.loadViewIfNeeded();

    QCOMPARE(editor.datePicker()->dateTime(), QDateTime(QDate(2024, 3, 15), QTime(0, 0)));
    // Showing today is not the same as holding it: the source date stays invalid, and nothing is
    // reported, until the wheel is turned.
    QVERIFY(!editor.sourceDate().isValid());
    QVERIFY(!editor.isTimeMode());
    QCOMPARE(reports.count(), 0);

    turn(editor.datePicker(), QDateTimeEdit::DaySection);
    QCOMPARE(reportedDates(reports), QList<QDateTime>{QDateTime(QDate(2024, 3, 16), QTime(0, 0))});
    // The first argument names the sender, so an owner can tell which controller reported.
    QCOMPARE(reports.at(0).at(0).value<UIBaseViewController*>(), &editor);
    QCOMPARE(editor.sourceDate(), QDateTime(QDate(2024, 3, 16), QTime(0, 0)));
}

// The wheel is 216 high. With the time shown, a 50 high band for the date or time control goes
// above it, so the wheel starts at 50 and the popover grows to 216 + 50 = 266.
void TstDateEditors::popoverSizeAndWheelFollowShowTime_data()
{
    QTest::addColumn<bool>("showTime");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("wheelTop");
    QTest::newRow("date alone") << false << QSize(320, 216) << 0;
    QTest::newRow("date and time") << true << QSize(320, 266) << 50;
}

void TstDateEditors::popoverSizeAndWheelFollowShowTime()
{
    QFETCH(bool, showTime);
    QFETCH(QSize, size);
    QFETCH(int, wheelTop);

    PopoverEditor fixture(kNow, showTime);
    fixture.present();
    QVERIFY(QTest::qWaitForWindowExposed(fixture.popover));
    QVERIFY(fixture.stack->isNavigationBarHidden());
    // The editor's wish and the popover's actual size are compared separately, so a size that is
    // computed but not passed on shows up.
    QCOMPARE(fixture.editor->contentSizeForViewInPopoverView(), size);
    QCOMPARE(fixture.popover->popoverContentSize(), size);
    QCOMPARE(fixture.editor->datePickerFrame(), QRect(0, wheelTop, 320, 216));

    UICustomSegmentedControl* dateOrTime = fixture.editor->segmentedControl();
    QVERIFY(dateOrTime);
    QCOMPARE(dateOrTime->isVisible(), showTime);
    // The control keeps its frame in both rows, even while it is invisible: 20 points in from each
    // side of 320 leaves 280.
    QCOMPARE(dateOrTime->frame(), QRectF(20, 7, 280, 30));
    QCOMPARE(dateOrTime->selectedIndex(), 0);
    test::saveScreenshot(fixture.popover, showTime ? QStringLiteral("date-time-editor")
                                                   : QStringLiteral("date-editor"));

    // Changed while shown, the popover follows.
    fixture.editor->setShowTime(!showTime);
    // The sizes are swapped against the row's own: a popover that opened 216 high must now be 266
    // high, and the other way round. The check directly after the setter leaves no time for a
    // delayed resize.
    QCOMPARE(fixture.popover->popoverContentSize(), QSize(320, showTime ? 216 : 266));
    QCOMPARE(fixture.editor->datePickerFrame().top(), showTime ? 0 : 50);
    QCOMPARE(dateOrTime->isVisible(), !showTime);
}

// Each turn builds on the one before: March 15 becomes March 16, then April 16, then April 16 of
// 2023. Closing by a tap outside reports the held date once more, which is why the last two
// expected entries are equal.
void TstDateEditors::everyTurnAndTheTapOutsideReport()
{
    PopoverEditor fixture(kNow, false);
    QSignalSpy reports(fixture.editor, &UIBaseViewController::itemSelected);
    fixture.present();
    QVERIFY(QTest::qWaitForWindowExposed(fixture.popover));

    QDateTimeEdit* wheel = fixture.editor->datePicker();
    turn(wheel, QDateTimeEdit::DaySection);
    turn(wheel, QDateTimeEdit::MonthSection);
    turn(wheel, QDateTimeEdit::YearSection, -1);
    // The click goes to the host's window, not to a widget, so that it is delivered like a real
    // tap. The point lies inside the 900 x 700 host but far from the popover.
    QTest::mouseClick(fixture.host.windowHandle(), Qt::LeftButton, {}, QPoint(850, 650));
    // Polls until the popover is gone and goes on at once when it is; the minute is just an upper
    // bound for slow machines.
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.popover->isPopoverVisible(), 60000);

    const QList<QDateTime> dates = reportedDates(reports);
    // The picked time of day rides along with every date.
    const QList<QDateTime> expected = {
        QDateTime(QDate(2024, 3, 16), QTime(14, 37)),
        QDateTime(QDate(2024, 4, 16), QTime(14, 37)),
        QDateTime(QDate(2023, 4, 16), QTime(14, 37)),
        QDateTime(QDate(2023, 4, 16), QTime(14, 37)),
    };
    QCOMPARE(dates, expected);
}

// Cancel closes the popover but does not undo: the day turned to March 16 stays in sourceDate, and
// the count stays at the one report the turn caused.
void TstDateEditors::cancelClosesWithoutAnotherReport()
{
    PopoverEditor fixture(kNow, true);
    QSignalSpy reports(fixture.editor, &UIBaseViewController::itemSelected);
    fixture.present();
    QVERIFY(QTest::qWaitForWindowExposed(fixture.popover));

    turn(fixture.editor->datePicker(), QDateTimeEdit::DaySection);
    fixture.editor->cancelButtonClick();
    QVERIFY(!fixture.popover->isPopoverVisible());
    // What was reported stands.
    QCOMPARE(reports.count(), 1);
    QCOMPARE(fixture.editor->sourceDate(), QDateTime(QDate(2024, 3, 16), QTime(14, 37)));
}

// Each row holds the keys, the last date reported and the date the editor holds at the end. An
// invalid lastReport stands for no report at all.
void TstDateEditors::typingOnTheWheel_data()
{
    QTest::addColumn<QString>("strokes");
    QTest::addColumn<QDateTime>("lastReport");
    QTest::addColumn<QDateTime>("held");

    const QDateTime typed(QDate(2024, 3, 16), QTime(14, 37));
    QTest::newRow("typed date and Return") << "3/16/2024\u23ce" << typed << typed;
    // With the month as first part, one Up moves March to April; in the next row two Downs move
    // March to January. Day and time stay as they were.
    QTest::newRow("Up steps the first part")
        << "\u2191\u23ce" << QDateTime(QDate(2024, 4, 15), QTime(14, 37))
        << QDateTime(QDate(2024, 4, 15), QTime(14, 37));
    QTest::newRow("Down steps it back")
        << "\u2193\u2193\u23ce" << QDateTime(QDate(2024, 1, 15), QTime(14, 37))
        << QDateTime(QDate(2024, 1, 15), QTime(14, 37));
    // Taking the typed date back is itself a report, so the last one carries the starting date
    // again. The next row has nothing to take back and stays silent.
    QTest::newRow("Escape takes the typed date back") << "3/16/2024\u238b" << kNow << kNow;
    QTest::newRow("Escape without a change reports nothing") << "\u238b" << QDateTime() << kNow;
}

void TstDateEditors::typingOnTheWheel()
{
    QFETCH(QString, strokes);
    QFETCH(QDateTime, lastReport);
    QFETCH(QDateTime, held);

    PopoverEditor fixture(kNow, false);
    QSignalSpy reports(fixture.editor, &UIBaseViewController::itemSelected);
    fixture.present();
    QVERIFY(QTest::qWaitForWindowExposed(fixture.popover));
    // No click first: the wheel has the keyboard as the popover opens.
    QCOMPARE(QApplication::focusWidget(), fixture.editor->datePicker());

    test::typeKeys(strokes);
    const QList<QDateTime> dates = reportedDates(reports);
    // An empty list has no last entry, so it is turned into an invalid date, which compares equal
    // to the row's invalid lastReport.
    QCOMPARE(dates.isEmpty() ? QDateTime() : dates.last(), lastReport);
    QCOMPARE(fixture.editor->sourceDate(), held);
    // Return and Escape both close the popover, Escape with no report after its own.
    QVERIFY(!fixture.popover->isPopoverVisible());
}

// Segment 0 shows the date wheel and segment 1 the time wheel, both editing one value. Three hours
// on from 14:37 gives 17:37, and the later day turn must carry that hour over to March 16.
void TstDateEditors::switchingToTimeAndBackKeepsThePickedHour()
{
    UIDateTimeEditViewController editor(kNow);
    editor.setShowTime(true);
    editor.loadViewIfNeeded();
    QSignalSpy reports(&editor, &UIBaseViewController::itemSelected);
    QDateTimeEdit* wheel = editor.datePicker();

    editor.segmentedControl()->setSelectedIndex(1);
    QVERIFY(editor.isTimeMode());
    QCOMPARE(wheel->time(), QTime(14, 37));
    turn(wheel, QDateTimeEdit::HourSection, 3);
    QCOMPARE(editor.sourceDate(), QDateTime(QDate(2024, 3, 15), QTime(17, 37)));

    editor.segmentedControl()->setSelectedIndex(0);
    QVERIFY(!editor.isTimeMode());
    QCOMPARE(wheel->date(), QDate(2024, 3, 15));
    turn(wheel, QDateTimeEdit::DaySection);
    QCOMPARE(editor.sourceDate(), QDateTime(QDate(2024, 3, 16), QTime(17, 37)));
    // Switching itself is no turn of the wheel.
    QCOMPARE(reports.count(), 2);
}

// Both rows push the wheel past the same limit, once by the day and once by the hour.
void TstDateEditors::noDateLaterThanTheMaximumIsReported_data()
{
    QTest::addColumn<bool>("timeMode");
    QTest::newRow("turning days") << false;
    QTest::newRow("turning hours on the last day") << true;
}

void TstDateEditors::noDateLaterThanTheMaximumIsReported()
{
    QFETCH(bool, timeMode);
    // The start, March 16 at 9:00, is on the last allowed day and seven hours below the limit. One
    // day further would already be too late, though 9:00 itself is allowed.
    const QDateTime latest(QDate(2024, 3, 16), QTime(16, 0));
    UIDateTimeEditViewController editor(QDateTime(QDate(2024, 3, 16), QTime(9, 0)));
    editor.setShowTime(true);
    editor.datePicker()->setMaximumDateTime(latest);
    editor.loadViewIfNeeded();
    QSignalSpy reports(&editor, &UIBaseViewController::itemSelected);

    if (timeMode) {
        editor.segmentedControl()->setSelectedIndex(1);
        // Seven of the twelve turns lead from 9:00 to 16:00; the other five must leave the wheel
        // at the limit.
        for (int i = 0; i < 12; ++i)
            turn(editor.datePicker(), QDateTimeEdit::HourSection);
    } else {
        // One step back to March 15 makes room for a real turn forward. The first of the three
        // turns returns to March 16, and the others must not get beyond it.
        turn(editor.datePicker(), QDateTimeEdit::DaySection, -1);
        for (int i = 0; i < 3; ++i)
            turn(editor.datePicker(), QDateTimeEdit::DaySection);
    }
    editor.saveButtonClick();

    // A lower bound is enough here, because the case does not fix how many reports come from
    // stopped turns or from saving. It also keeps the loop below from passing on an empty list.
    QVERIFY(reports.count() >= 2);
    for (const QDateTime& date : reportedDates(reports))
        QVERIFY2(date <= latest, qPrintable(date.toString(Qt::ISODate)));
    QCOMPARE(reportedDates(reports).last(),
             timeMode ? latest : QDateTime(latest.date(), QTime(9, 0)));

    // The opener's limit survives a visit to the time wheel.
    editor.segmentedControl()->setSelectedIndex(timeMode ? 0 : 1);
    // Both rows have been on segment 1 by now and end on segment 0, so the limit is read on the
    // date wheel after a real visit to the time wheel.
    editor.segmentedControl()->setSelectedIndex(0);
    QCOMPARE(editor.datePicker()->maximumDateTime(), latest);
}

void TstDateEditors::pickerFrameHoldsTheOpenersList()
{
    SelectDateForPopoverViewController screen;
    QCOMPARE(screen.contentSizeForViewInPopoverView(), QSize(320, 216));
    QListWidget* picker = screen.picker();
    QVERIFY(picker);
    QCOMPARE(picker->geometry(), QRect(0, 0, 320, 216));
    picker->addItems({QStringLiteral("January"), QStringLiteral("February")});
    QSignalSpy chosen(picker, &QListWidget::currentRowChanged);
    screen.loadViewIfNeeded();
    // isVisibleTo asks whether the list would show if the screen did, so the screen need not be
    // opened.
    QVERIFY(picker->isVisibleTo(&screen));
    picker->setCurrentRow(1);
    QCOMPARE(chosen.count(), 1);

    // setPicker makes the screen the parent of the new list, so Qt deletes the list along with the
    // screen and the case must not do so.
    auto* replacement = new QListWidget;
    screen.setPicker(replacement);
    QCOMPARE(replacement->parentWidget(), &screen);
    QCOMPARE(replacement->geometry(), QRect(0, 0, 320, 216));
}

// Supplies main with a QApplication, which the widgets need. The moc file is included because the
// Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TstDateEditors)
#include "tst_dateeditors.moc"
