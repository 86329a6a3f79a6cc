/*
 * Checks the bill screen through its list, its calendar markers and the panel of overdue, due-soon
 * and paid figures. A fixture stores bills and payments, the screen loads them through a serial
 * queue, and the tests read its arrays, tiles and titles. A fixed clock decides what is overdue,
 * so it is set before bills are added and the screen is opened. Loads and checks finish later than
 * the call that starts them, so a test settles the screen or polls before reading; QueueGate holds
 * the queue where the state in between matters. A listed occurrence is a separate thing from its
 * stored series and refers to it through planPrimaryKey.
 */
#include "BillMinderFixture.h"
#include "foundation/Clock.h"
#include "foundation/Strings.h"
#include "support/ScopedTimeZone.h"
#include "support/Screenshots.h"
#include "support/TestDocuments.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/transactions/BillMainderCheckButton.h"
#include "ui/transactions/BillTableViewCell.h"
#include "ui/transactions/SearchTransactionViewController.h"
#include "ui/transactions/TodayButtonView.h"

#include <QAbstractButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTabWidget>
#include <QTest>

using namespace dorvask;
using test::day;

namespace {

using TransactionPtr = BillMinderViewController::TransactionPtr;
using TransactionList = BillMinderViewController::TransactionList;

// The row cell that shows the transaction now; null when it is not listed.
BillTableViewCell* cellOf(BillMinderViewController& screen, const TransactionPtr& t)
{
    // The list has a single section here, so the index in the array is also the row.
    const qsizetype row = screen.transactionArray().indexOf(t);
    if (row < 0)
        return nullptr;
    // Null as well when the row has no cell of this type. A reload can change the row's cell, so
    // ask again after one rather than keep the pointer.
    return qobject_cast<BillTableViewCell*>(
        screen.transactionTable()->cellForRowAtIndexPath(IndexPath{0, int(row)}));
}

// The listed occurrence of a series on that day; null when none is listed.
TransactionPtr listedOn(const BillMinderViewController& screen, const QDate& date)
{
    // Compares calendar days and ignores the time; with several on one day the first in list order
    // is returned.
    for (const TransactionPtr& t : screen.transactionArray()) {
        if (t->date().date() == date)
            return t;
    }
    return nullptr;
}

// Drops currency signs and separators, so an amount can be compared in any locale: 10.00 and 10,00
// both become 1000.
QString digitsOnly(const QString& text)
{
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit())
            digits.append(c);
    }
    return digits;
}

// A task that holds the loading queue until it is let go (at the latest when the gate goes), so
// a test can stop between the two halves of a check.
struct QueueGate
{
    explicit QueueGate(SerialQueue& queue)
    {
        // The task holds its own reference to the semaphore, so the semaphore lives on even if the
        // task runs after the gate is gone. Work queued later waits behind it.
        queue.async([open = m_open] { open->acquire(); });
    }
    // Also lets the queue go when a failed check leaves the test early; otherwise the task would
    // block its queue for good.
    ~QueueGate() { release(); }
    // A copy would share the semaphore but carry its own flag, so the two could release it twice.
    QueueGate(const QueueGate&) = delete;
    QueueGate& operator=(const QueueGate&) = delete;

    void release()
    {
        // A second call does nothing, so a test may release by hand and still leave the destructor
        // to run.
        if (!m_released) {
            m_released = true;
            m_open->release();
        }
    }

private:
    // Starts with no permits, so the queued task blocks until release adds one.
    std::shared_ptr<QSemaphore> m_open = std::make_shared<QSemaphore>();
    bool m_released = false;
};

} // namespace

class BillMinderTest : public QObject
{
    Q_OBJECT

private slots:
    void layoutFollowsTheWindowsShape_data();
    void layoutFollowsTheWindowsShape();
    void selectedDaysAreWholeCalendarDays_data();
    void selectedDaysAreWholeCalendarDays();
    void withoutSelectionOverdueBillsOfAnyMonthStay();
    void kindsOrderTheListAndFilterTheMarkers();
    void bookKeepingRowsSetNoGreenMarker();
    void billThatFallsDueIsPromotedAtTheNextRowRequest();
    void checkPaysAtOnceAndRollsBack();
    void checkWithDueSoonChosenKeepsTheRowAndMovesTheFigures();
    void twoChecksResumeObservingOnlyAfterBoth();
    void refusedTakeBackKeepsThePaidRow();
    void panelCountsAndSumsTheShownBills_data();
    void panelCountsAndSumsTheShownBills();
    void panelSumsKeepTheirCents();
    void addingPicksADateInTheShownMonth_data();
    void addingPicksADateInTheShownMonth();
    void savedInAnotherMonthMovesTheCalendar();
    void openingAVanishedTransactionOpensNothing();
    void changesLoadOnlyWhileTheTabIsInFront();
    void searchOpensAsASheet();

private:
    test::TestDocuments m_docs;
};

void BillMinderTest::layoutFollowsTheWindowsShape_data()
{
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QRectF>("calendar");
    QTest::addColumn<QRectF>("list");
    QTest::addColumn<QRectF>("titleBar");
    QTest::addColumn<bool>("titleShown");

    QTest::newRow("portrait") << false << QSize(768, 954) << QRectF(44, 29, 679, 377)
                              << QRectF(12, 581, 745, 318) << QRectF(12, 537, 744, 44) << true;
    // The large landscape row below adds 576 by 262 to this window. The calendar gains 403 of the
    // width and the list 173, the list moves right by the same 403, and both gain the full 262 in
    // height.
    QTest::newRow("landscape") << true << QSize(1024, 698) << QRectF(40, 23, 636, 353)
                               << QRectF(704, 58, 306, 585) << QRectF(704, 11, 306, 44) << false;
    // A larger window: the list keeps the right edge and grows by a third of the extra width,
    // the calendar takes the rest; standing, everything runs across and the list grows down.
    QTest::newRow("large landscape")
        << true << QSize(1600, 960) << QRectF(40, 23, 1039, 615) << QRectF(1107, 58, 479, 847)
        << QRectF(1107, 11, 479, 44) << false;
    // Against the small portrait row the window grows by 232 by 446. Calendar, list and title bar
    // each widen by 232, but only the list takes the height: 318 + 446 = 764.
    QTest::newRow("large portrait")
        << false << QSize(1000, 1400) << QRectF(44, 29, 911, 377) << QRectF(12, 581, 977, 764)
        << QRectF(12, 537, 976, 44) << true;
}

void BillMinderTest::layoutFollowsTheWindowsShape()
{
    QFETCH(bool, landscape);
    QFETCH(QSize, window);
    QFETCH(QRectF, calendar);
    QFETCH(QRectF, list);
    QFETCH(QRectF, titleBar);
    QFETCH(bool, titleShown);

    test::BillMinderFixture f;
    QVERIFY(f.isValid());
    ScopedFixedClock clock(day(2024, 3, 20));
    // With the clock at 20 March these three are one overdue bill, one still due and one payment,
    // so each kind is on the screen that is measured and saved.
    QVERIFY(f.addBill(Transaction::Planned, day(2024, 3, 4)));
    QVERIFY(f.addBill(Transaction::Planned, day(2024, 3, 25), TransactionType::Income, 120));
    QVERIFY(f.addPaid(TransactionType::Expense, day(2024, 3, 12), 35.5));
    BillMinderViewController* screen = f.openScreen(landscape, window);
    QVERIFY(screen);
    QCOMPARE(screen->calendar()->frame(), calendar);
    QCOMPARE(screen->transactionTable()->frame(), list);
    QCOMPARE(screen->titleBar()->frame(), titleBar);
    // Checked first because the next line dereferences it; in landscape the title view still
    // exists and is only hidden.
    QVERIFY(screen->titleBar()->titleView());
    // Asks whether the title is hidden in relation to the screen, which does not depend on the
    // window itself being visible.
    QCOMPARE(screen->titleBar()->titleView()->isVisibleTo(screen), titleShown);
    QCOMPARE(screen->todayView()->interfaceOrientation(),
             landscape ? UIBaseViewController::kOrientationLandscape
                       : UIBaseViewController::kOrientationPortrait);
    QCOMPARE(screen->windowTitle(), Strings::text("TransactionsPageTitle"));
    test::saveScreenshot(screen, landscape ? QStringLiteral("billminder-landscape")
                                           : QStringLiteral("billminder-portrait"));
}

void BillMinderTest::selectedDaysAreWholeCalendarDays_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    // Only the date and time of these values matter: the rows are built before the test sets its
    // zone, and the test makes them anew inside it.
    QTest::addColumn<QList<QDateTime>>("bills");
    QTest::addColumn<QList<QDateTime>>("listed");

    // Both ends are included. Midnight on the 10th is in and 23:59 on the 9th is out; 22:00 on the
    // 12th is in and 00:30 on the 13th is out.
    QTest::newRow("days 10 to 12")
        << QByteArray("Europe/Berlin") << day(2023, 5, 5) << QDate(2023, 5, 10)
        << QDate(2023, 5, 12)
        << QList<QDateTime>{day(2023, 5, 9, 23, 59), day(2023, 5, 10, 0), day(2023, 5, 12, 22),
                            day(2023, 5, 13, 0, 30)}
        << QList<QDateTime>{day(2023, 5, 10, 0), day(2023, 5, 12, 22)};
    // 25 hours long: 86399 s after midnight is 22:59:59.
    QTest::newRow("the day the clocks go back")
        << QByteArray("Europe/Berlin") << day(2023, 10, 20) << QDate(2023, 10, 29)
        << QDate(2023, 10, 29)
        << QList<QDateTime>{day(2023, 10, 29, 23, 30), day(2023, 10, 30, 0, 0)}
        << QList<QDateTime>{day(2023, 10, 29, 23, 30)};
    // 23 hours long: the end stays at the day's last second.
    QTest::newRow("the day the clocks go forward")
        << QByteArray("Europe/Berlin") << day(2023, 3, 20) << QDate(2023, 3, 26)
        << QDate(2023, 3, 26) << QList<QDateTime>{day(2023, 3, 26, 23, 59), day(2023, 3, 27, 0, 0)}
        << QList<QDateTime>{day(2023, 3, 26, 23, 59)};
}

// The two clock-change rows catch a day taken as 86400 seconds. On the 25-hour day the bill at
// 23:30 lies 88200 seconds after midnight and would be missed. On the 23-hour day the same span
// would run to 01:00 on the 27th and let in that day's midnight bill.
void BillMinderTest::selectedDaysAreWholeCalendarDays()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, now);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(QList<QDateTime>, bills);
    QFETCH(QList<QDateTime>, listed);

    // Set before the clock, the fixture and the bills, so all of them are made in the row's zone.
    test::ScopedTimeZone timeZone(zone);
    // Made in the zone, so the rows' wall-clock times are that zone's.
    const QDateTime moment(now.date(), now.time());
    ScopedFixedClock clock(moment);
    test::BillMinderFixture f;
    QVERIFY(f.isValid());
    for (const QDateTime& date : bills)
        QVERIFY(f.addBill(Transaction::Planned, QDateTime(date.date(), date.time())));
    BillMinderViewController* screen = f.openScreen();
    QVERIFY(screen);
    f.selectDays(first, last);
    // The selection starts a load; the arrays are read only after it has finished.
    QVERIFY(f.settleScreen());

    // Prepending turns the rows' oldest-first order into newest first, which is the order of the
    // planned array.
    QList<QDateTime> wanted;
    for (const QDateTime& date : listed)
        wanted.prepend(QDateTime(date.date(), date.time()));
    // Filtered to the days, newest first; the list takes them oldest first.
    QCOMPARE(f.billDatesOf(screen->plannedTransactionArray()), wanted);
    // Turned round in place, so the same days serve for the second comparison with the opposite
    // order.
    std::reverse(wanted.begin(), wanted.end());
    QCOMPARE(f.billDatesOf(screen->transactionArray()), wanted);
    // The panel's count follows the selected days and not the whole month: the first row must end
    // in 2 although four bills are stored.
    QVERIFY2(screen->todayView()
                 ->titleText(TodayButtonView::kDueSoon)
                 .endsWith(QStringLiteral(": %1").arg(listed.size())),
             qPrintable(screen->todayView()->titleText(TodayButtonView::kDueSoon)));
}

void BillMinderTest::withoutSelectionOverdueBillsOfAnyMonthStay()
{
    ScopedFixedClock clock(day(2024, 3, 20));
    test::BillMinderFixture f;
    QVERIFY(f.isValid());
    // Unpaid and dated before the clock, so this bill and the next are overdue. They must be
    // listed although neither lies in the shown month.
    const TransactionPtr lastYear = f.addBill(Transaction::Planned, day(2023, 6, 10));
    const TransactionPtr lastMonth = f.addBill(Transaction::Planned, day(2024, 2, 12));
    // Planned after the shown month, so it is neither overdue nor one of the month's bills and has
    // to stay out of the list.
    const TransactionPtr nextMonth = f.addBill(Transaction::Planned, day(2024, 4, 10));
    // Paid in another month. Only overdue bills cross the month's bounds, so this one is left out
    // as well.
    const TransactionPtr paidLastMonth = f.addPaid(TransactionType::Expense, day(2024, 2, 10));
    const TransactionPtr dueSoon = f.addBill(Transaction::Planned, day(2024, 3, 25));
    const TransactionPtr paid = f.addPaid(TransactionType::Income, day(2024, 3, 2));
    // On the page's days of the neighbouring months: loaded, marked, but not the month's.
    const TransactionPtr paidOnPage = f.addPaid(TransactionType::Expense, day(2024, 2, 27));
    const TransactionPtr plannedOnPage = f.addBill(Transaction::Planned, day(2024, 4, 3));
    QVERIFY(lastYear && lastMonth && nextMonth && paidLastMonth && dueSoon && paid);
    QVERIFY(paidOnPage && plannedOnPage);
    BillMinderViewController* screen = f.openScreen();
    QVERIFY(screen);
    // The tiles of the neighbouring months carry their markers, while the same two rows are absent
    // from the list checked next.
    QVERIFY(f.tile(QDate(2024, 2, 27)) && f.tile(QDate(2024, 2, 27))->showImagePaid());
    QVERIFY(f.tile(QDate(2024, 4, 3)) && f.tile(QDate(2024, 4, 3))->showImagePlanned());

    // Overdue oldest first, then the month's planned, then its paid newest first.
    QCOMPARE(
        f.billDatesOf(screen->transactionArray()),
        (QList<QDateTime>{day(2023, 6, 10), day(2024, 2, 12), day(2024, 3, 25), day(2024, 3, 2)}));
    // The count includes last year's bill, so the overdue array is not cut to the visible page.
    QCOMPARE(screen->overdueTransactionArray().size(), 2);
    TodayButtonView* panel = screen->todayView();
    QVERIFY(panel->titleText(TodayButtonView::kOverdue).endsWith(QStringLiteral(": 2")));
    // Only 25 March counts: the bill of 3 April is marked on the page but belongs to the next
    // month.
    QVERIFY(panel->titleText(TodayButtonView::kDueSoon).endsWith(QStringLiteral(": 1")));
    QVERIFY(panel->titleText(TodayButtonView::kPaid).endsWith(QStringLiteral(": 1")));

    // It is stored all the same; it is absent because the list stops at the end of the shown month
    // for bills not yet due.
    QVERIFY(!listedOn(*screen, QDate(2024, 4, 10)));
    QVERIFY(f.tile(QDate(2024, 3, 25))->showImagePlanned());
    QVERIFY(f.tile(QDate(2024, 3, 2))->showImagePaid());
}

void BillMinderTest::kindsOrderTheListAndFilterTheMarkers()
{
    ScopedFixedClock clock(day(2024, 3, 20));
    test::BillMinderFixture f;
    QVERIFY(f.isValid());
    // With the clock at 20 March the bills of the 4th and 11th are overdue, the 5th and 12th are
    // paid and the 28th is still due.
    QVERIFY(f.addBill(Transaction::Planned, day(2024, 3, 4)));
    QVERIFY(f.addBill(Transaction::Planned, day(2024, 3, 11)));
    QVERIFY(f.addPaid(TransactionType::Expense, day(2024, 3, 5)));
    QVERIFY(f.addPaid(TransactionType::Expense, day(2024, 3, 12)));
    QVERIFY(f.addBill(Transaction::Planned, day(2024, 3, 28)));
    BillMinderViewController* screen = f.openScreen();
    QVERIFY(screen);
    TodayButtonView* panel = screen->todayView();

    QTest::mouseClick(panel->overdueButton(), Qt::LeftButton);
    // Polled because a tap on the panel changes the list through a load. Overdue bills come oldest
    // first.
    QTRY_COMPARE_WITH_TIMEOUT(f.billDatesOf(screen->transactionArray()),
                              (QList<QDateTime>{day(2024, 3, 4), day(2024, 3, 11)}), 60000);
    // The tile takes on the chosen kind too, so the calendar's markers are filtered together with
    // the list.
    QCOMPARE(f.tile(QDate(2024, 3, 4))->todayType(), UICalendarTile::kTodayTypeOverdue);

    QTest::mouseClick(panel->paidButton(), Qt::LeftButton);
    // Paid ones come newest first, the reverse of the overdue order above.
    QTRY_COMPARE_WITH_TIMEOUT(f.billDatesOf(screen->transactionArray()),
                              (QList<QDateTime>{day(2024, 3, 12), day(2024, 3, 5)}), 60000);

    QTest::mouseClick(panel->duesoonButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(f.billDatesOf(screen->transactionArray()),
                              (QList<QDateTime>{day(2024, 3, 28)}), 60000);

    // A second tap clears the choice: every kind again.
    QTest::mouseClick(panel->duesoonButton(), Qt::LeftButton);
    // Counts all five stored rows again, two overdue, two paid and one due; the tile must drop its
    // filter as well.
    QTRY_COMPARE_WITH_TIMEOUT(f.billDatesOf(screen->transactionArray()).size(), 5, 60000);
    QCOMPARE(f.tile(QDate(2024, 3, 4))->todayType(), UICalendarTile::kTodayTypeAll);
}

void BillMinderTest::bookKeepingRowsSetNoGreenMarker()
{
    ScopedFixedClock clock(day(2024, 3, 20));
    test::BillMinderFixture f;
    QVERIFY(f.isValid());
    // An opening balance and a balance adjustment are stored as paid just like the expense, but
    // they are not payments of a bill. The expense in the same month shows that markers are drawn
    // at all.
    QVERIFY(f.addPaid(TransactionType::OpeningBalance, day(2024, 3, 3), 100));
    QVERIFY(f.addPaid(TransactionType::BalanceAdjustment, day(2024, 3, 4), -10));
    QVERIFY(f.addPaid(TransactionType::Expense, day(2024, 3, 5)));
    BillMinderViewController* screen = f.openScreen();
    QVERIFY(screen);
    QVERIFY(!f.tile(QDate(2024, 3, 3))->showImagePaid());
    QVERIFY(!f.tile(QDate(2024, 3, 4))->showImagePaid());
    QVERIFY(f.tile(QDate(2024, 3, 5))->showImagePaid());
}

void BillMinderTest::billThatFallsDueIsPromotedAtTheNextRowRequest()
{
    ScopedFixedClock clock(day(2024, 3, 20, 12, 0));
    test::BillMinderFixture f;
    QVERIFY(f.isValid());
    // One minute ahead of the clock, so both this and the automatic bill are still planned when
    // the screen opens.
    const TransactionPtr planned = f.addBill(Transaction::Planned, day(2024, 3, 20, 12, 1));
    const TransactionPtr automatic = f.addBill(Transaction::Automatic, day(2024, 3, 20, 12, 1));
    const TransactionPtr tonight = f.addBill(Transaction::Planned, day(2024, 3, 20, 23, 0));
    QVERIFY(planned && automatic && tonight);
    BillMinderViewController* screen = f.openScreen();
    QVERIFY(screen);
    // All three start out planned; without this the later count of one overdue bill would prove no
    // change.
    QCOMPARE(screen->calendarPlannedTransactionArray().size(), 3);
    QVERIFY(screen->calendarOverdueTransactionArray().isEmpty());

    // Moves the clock to 12:02, past the two bills of 12:01 but well before the one at 23:00.
    Clock::advance(120);
    // The clock moving does nothing by itself. Asking for rows again is what makes the screen
    // notice the bill that has fallen due.
    screen->transactionTable()->reloadData();
    QTRY_COMPARE_WITH_TIMEOUT(screen->calendarOverdueTransactionArray().size(), 1, 60000);
    const TransactionPtr promoted = screen->calendarOverdueTransactionArray().first();
    // The promoted entry is an occurrence, so it is matched to the stored bill through its plan
    // key and not by its own key.
    QCOMPARE(promoted->planPrimaryKey(), planned->primaryKey());
    QCOMPARE(screen->overdueTransactionArray(), QList<TransactionPtr>{promoted});
    // The day is red now, and still blue for the bill due tonight.
    UICalendarTile* tile = f.tile(QDate(2024, 3, 20));
    // Both markers are expected on one tile, since a promotion must not wipe the marker that the
    // day's other bill still needs.
    QVERIFY(tile->showImageOverdue());
    QVERIFY(tile->showImagePlanned());
    // The automatic bill is the program's to pay when it falls due; it never shows overdue.
    QVERIFY(f.settleScreen());
    // Looked at after everything has settled, so a late promotion of the automatic bill would be
    // caught too.
    for (const TransactionPtr& t : screen->calendarOverdueTransactionArray())
        QVERIFY(t->planPrimaryKey() != automatic->primaryKey());
}

void BillMinderTest::checkPaysAtOnceAndRollsBack()
{
    ScopedFixedClock clock(day(2024, 3, 5));
    test::BillMinderFixture f;
    QVERIFY(f.isValid());
    // A monthly series: what the list shows on the 10th is one occurrence of it, and checking pays
    // that one.
    QVERIFY(f.addBill(Transaction::Planned, day(2024, 3, 10), TransactionType::Expense, 10,
                      Periodicity::TypeMonthly));
    BillMinderViewController* screen = f.openScreen();
    QVERIFY(screen);
    const QDate billDay(2024, 3, 10);
    const TransactionPtr bill = listedOn(*screen, billDay);
    QVERIFY(bill);
    QVERIFY(f.tile(billDay)->showImagePlanned());

    BillTableViewCell* cell = cellOf(*screen, bill);
    QVERIFY(cell);
    BillMainderCheckButton* check = cell->registerCheckButton();
    {
        // Held after the first half, so the row's look before the logic answers is seen.
        QueueGate gate(screen->transactionTable()->q_loadTransactionData());
        // The click does its first half at once: the entry turns registered, the row looks paid
        // and the button locks. The calendar still shows the old marker, because the second half
        // waits behind the gate.
        check->click();
        QCOMPARE(bill->transactionClassType(), qint32(Transaction::Registered));
        QCOMPARE(cell->fillImageName(), QStringLiteral("cellFillPaid.png"));
        // Counts the checks in flight; while it is above zero the screen does not react to the
        // logic's change notices.
        QCOMPARE(screen->countRemoveTransactionTarget(), 1);
        QVERIFY(!check->isEnabled());
        QVERIFY(f.tile(billDay)->showImagePlanned());
        QVERIFY(!f.tile(billDay)->showImagePaid());
    }
    // The gate went with the block above. Settling inside it would wait on a queue that cannot
    // move.
    QVERIFY(f.settleScreen());
    QVERIFY(f.tile(billDay)->showImagePaid());
    QVERIFY(!f.tile(billDay)->showImagePlanned());
    // The same object changes arrays, so it must turn up among the paid and be gone from the
    // planned, not be listed in both.
    QVERIFY(screen->paidTransactionArray().contains(bill));
    QVERIFY(!screen->plannedTransactionArray().contains(bill));

    // The second tap takes the payment back: planned again, its day blue again.
    cell = cellOf(*screen, bill);
    QVERIFY(cell);
    // The button was locked during the check and must be usable again, or the payment could not be
    // taken back.
    QVERIFY(cell->registerCheckButton()->isEnabled());
    cell->registerCheckButton()->click();
    QVERIFY(f.settleScreen());
    // Looked up by day again, so the check holds whether or not the list still uses the same
    // object for that occurrence.
    const TransactionPtr again = listedOn(*screen, billDay);
    QVERIFY(again);
    QCOMPARE(again->transactionClassType(), qint32(Transaction::Planned));
    QVERIFY(f.tile(billDay)->showImagePlanned());
    QVERIFY(!f.tile(billDay)->showImagePaid());
    // The payment itself is gone, not merely hidden behind the planned row.
    QVERIFY(f.billDatesOf(screen->paidTransactionArray()).isEmpty());
}

void BillMinderTest::checkWithDueSoonChosenKeepsTheRowAndMovesTheFigures()
{
    ScopedFixedClock clock(day(2024, 3, 5));
    test::BillMinderFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.addBill(Transaction::Planned, day(2024, 3, 10), TransactionType::Expense, 10,
                      Periodicity::TypeMonthly));
    QVERIFY(f.addBill(Transaction::Planned, day(2024, 3, 12)));
    BillMinderViewController* screen = f.openScreen();
    QVERIFY(screen);
    TodayButtonView* panel = screen->todayView();
    // With a kind chosen, a bill that gets paid no longer fits the filter, which is the case
    // examined here.
    QTest::mouseClick(panel->duesoonButton(), Qt::LeftButton);
    // Only the two bills: the opening balance the account came with is gone from the list.
    QTRY_COMPARE_WITH_TIMEOUT(screen->transactionArray().size(), 2, 60000);
    // The figures before the check, two due and none paid, against which the move below is
    // measured.
    QVERIFY(panel->titleText(TodayButtonView::kDueSoon).endsWith(QStringLiteral(": 2")));
    QVERIFY(panel->titleText(TodayButtonView::kPaid).endsWith(QStringLiteral(": 0")));

    const TransactionPtr bill = listedOn(*screen, QDate(2024, 3, 10));
    QVERIFY(bill);
    cellOf(*screen, bill)->registerCheckButton()->click();
    QVERIFY(f.settleScreen());

    // The paid row keeps its place at the top although the list is filtered to due bills, so it
    // does not vanish under the user's finger.
    QCOMPARE(screen->transactionArray().size(), 2);
    QCOMPARE(screen->transactionArray().indexOf(bill), 0);
    QCOMPARE(bill->transactionClassType(), qint32(Transaction::Registered));
    // One bill moves from one figure to the other: two and none become one and one, while the list
    // keeps both rows.
    QVERIFY(panel->titleText(TodayButtonView::kDueSoon).endsWith(QStringLiteral(": 1")));
    QVERIFY(panel->titleText(TodayButtonView::kPaid).endsWith(QStringLiteral(": 1")));
}

void BillMinderTest::twoChecksResumeObservingOnlyAfterBoth()
{
    ScopedFixedClock clock(day(2024, 3, 5));
    test::BillMinderFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.addBill(Transaction::Planned, day(2024, 3, 10), TransactionType::Expense, 10,
                      Periodicity::TypeMonthly));
    QVERIFY(f.addBill(Transaction::Planned, day(2024, 3, 12), TransactionType::Expense, 10,
                      Periodicity::TypeMonthly));
    BillMinderViewController* screen = f.openScreen();
    QVERIFY(screen);
    const TransactionPtr first = listedOn(*screen, QDate(2024, 3, 10));
    const TransactionPtr second = listedOn(*screen, QDate(2024, 3, 12));
    QVERIFY(first && second);
    // The gates go into the same queue as the second halves of the checks, which is what lets them
    // hold those back.
    SerialQueue& queue = screen->transactionTable()->q_loadTransactionData();

    // Queued before the first click, so the queue runs first gate, first check, second gate,
    // second check, and each release lets exactly one check through. The gates are declared after
    // the fixture and so go before it, which frees the queue even when a check fails midway.
    auto firstGate = std::make_unique<QueueGate>(queue);
    BillMainderCheckButton* firstCheck = cellOf(*screen, first)->registerCheckButton();
    firstCheck->click();
    auto secondGate = std::make_unique<QueueGate>(queue);
    cellOf(*screen, second)->registerCheckButton()->click();
    // Two checks are now in flight, one counted for each click.
    QCOMPARE(screen->countRemoveTransactionTarget(), 2);
    // A tap on a row whose check is in flight does nothing.
    BillMainderCheckButton* firstAgain = cellOf(*screen, first)->registerCheckButton();
    // The row is still locked by its own check although another row was tapped in between.
    QVERIFY(!firstAgain->isEnabled());
    firstAgain->click();
    // Still two, and the first bill remains registered: the extra click neither started a check
    // nor took the payment back.
    QCOMPARE(screen->countRemoveTransactionTarget(), 2);
    QCOMPARE(first->transactionClassType(), qint32(Transaction::Registered));

    firstGate->release();
    // Only the first check has finished; the second is still behind its gate.
    QTRY_COMPARE_WITH_TIMEOUT(screen->countRemoveTransactionTarget(), 1, 60000);
    // Still deaf to the logic: a change notice queues no load.
    f.logic->perform();
    QCOMPARE(screen->pendingLoadCount(), 1);
    // The notice is not kept for later either, as it would be for a screen behind another tab.
    QVERIFY(!screen->needReloadData());

    secondGate->release();
    QTRY_COMPARE_WITH_TIMEOUT(screen->countRemoveTransactionTarget(), 0, 60000);
    // Waits for an empty count first, so that the load counted after the next notice can come from
    // that notice alone.
    QTRY_COMPARE_WITH_TIMEOUT(screen->pendingLoadCount(), 0, 60000);
    f.logic->perform();
    // With both checks done the same call that was ignored before now queues a load.
    QCOMPARE(screen->pendingLoadCount(), 1);
    QVERIFY(f.settleScreen());
    QVERIFY(f.tile(QDate(2024, 3, 10))->showImagePaid());
    QVERIFY(f.tile(QDate(2024, 3, 12))->showImagePaid());
}

void BillMinderTest::refusedTakeBackKeepsThePaidRow()
{
    ScopedFixedClock clock(day(2024, 3, 5));
    test::BillMinderFixture f;
    QVERIFY(f.isValid());
    // Kept for its key: the test later deletes this stored series from under its paid occurrence.
    const TransactionPtr series = f.addBill(Transaction::Planned, day(2024, 3, 10));
    QVERIFY(series);
    BillMinderViewController* screen = f.openScreen();
    QVERIFY(screen);
    const QDate billDay(2024, 3, 10);
    const TransactionPtr bill = listedOn(*screen, billDay);
    QVERIFY(bill);
    cellOf(*screen, bill)->registerCheckButton()->click();
    QVERIFY(f.settleScreen());
    // The payment must be stored before the series is deleted, since taking it back is the step
    // under test.
    QCOMPARE(bill->transactionClassType(), qint32(Transaction::Registered));

    // With its series gone the logic cannot take the payment back and answers nothing: the
    // payment is still stored, so its row and its green day must stay.
    QVERIFY(f.profile->exec(QStringLiteral("DELETE FROM `transactions` WHERE `primaryKey` = '%1'")
                                .arg(series->primaryKey())));
    BillTableViewCell* cell = cellOf(*screen, bill);
    QVERIFY(cell);
    // The row is already paid, so this click asks for the payment to be taken back.
    cell->registerCheckButton()->click();
    QVERIFY(f.settleScreen());
    const TransactionPtr shown = listedOn(*screen, billDay);
    QVERIFY(shown);
    // The same key shows that this is the payment stored earlier and not a new occurrence made for
    // that day.
    QCOMPARE(shown->primaryKey(), bill->primaryKey());
    QCOMPARE(shown->transactionClassType(), qint32(Transaction::Registered));
    QVERIFY(f.tile(billDay)->showImagePaid());
    // The figure is checked too, because the row and the count could otherwise drift apart after
    // the refusal.
    QVERIFY(screen->todayView()->titleText(TodayButtonView::kPaid).endsWith(QStringLiteral(": 1")));
}

void BillMinderTest::panelCountsAndSumsTheShownBills_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint32>("classType");
    // Chosen so that all four entries, on this day and the three after it, fall on one side of the
    // clock: 10 to 13 March are past, 24 to 27 March lie ahead.
    QTest::addColumn<QDate>("first");

    QTest::newRow("overdue") << int(TodayButtonView::kOverdue) << qint32(Transaction::Planned)
                             << QDate(2024, 3, 10);
    QTest::newRow("due soon") << int(TodayButtonView::kDueSoon) << qint32(Transaction::Planned)
                              << QDate(2024, 3, 24);
    QTest::newRow("paid") << int(TodayButtonView::kPaid) << qint32(Transaction::Registered)
                          << QDate(2024, 3, 10);
}

void BillMinderTest::panelCountsAndSumsTheShownBills()
{
    QFETCH(int, kind);
    QFETCH(qint32, classType);
    QFETCH(QDate, first);

    ScopedFixedClock clock(day(2024, 3, 20));
    test::BillMinderFixture f;
    QVERIFY(f.isValid());
    // Hides that the two fixture calls take their arguments in a different order. The date is nine
    // in the morning, counted from the start of the day.
    const auto add = [&](qint32 identifier, int offset, double sum) {
        const QDateTime date = first.addDays(offset).startOfDay().addSecs(9 * 3600);
        return classType == Transaction::Registered ? f.addPaid(identifier, date, sum)
                                                    : f.addBill(classType, date, identifier, sum);
    };
    // Income adds up to 10 and expense to 5. The transfer of 7 added below would show in either
    // sum if it were counted.
    QVERIFY(add(TransactionType::Income, 0, 4.00));
    QVERIFY(add(TransactionType::Income, 1, 6.00));
    QVERIFY(add(TransactionType::Expense, 2, 5.00));
    // Money moved between the user's own accounts is neither income nor expense.
    QVERIFY(f.addTransfer(classType, first.addDays(3).startOfDay().addSecs(9 * 3600), 7.00));
    BillMinderViewController* screen = f.openScreen(true);
    QVERIFY(screen);
    TodayButtonView* panel = screen->todayView();
    // Three of the four entries: the transfer is left out of the count as it is out of the sums.
    QVERIFY2(panel->titleText(kind).endsWith(QStringLiteral(": 3")),
             qPrintable(panel->titleText(kind)));

    QAbstractButton* button = kind == TodayButtonView::kOverdue ? panel->overdueButton()
                              : kind == TodayButtonView::kPaid  ? panel->paidButton()
                                                                : panel->duesoonButton();
    QTest::mouseClick(button, Qt::LeftButton);
    // The panel marks the choice at once, so the details are read without waiting for the list to
    // reload.
    QCOMPARE(panel->selectedIndex(), kind);
    const QString detail = panel->detailText(kind);
    // Income stands on the first line and expense on the second, each with its count in brackets
    // before the amount.
    const QString income = detail.section(u'\n', 0, 0);
    const QString expense = detail.section(u'\n', 1, 1);
    QVERIFY2(income.contains(QStringLiteral("(2): ")), qPrintable(detail));
    // Takes the text after the bracket, so the count's own digit does not mix with the amount;
    // 10.00 becomes 1000.
    QCOMPARE(digitsOnly(income.section(QStringLiteral("): "), 1)), QStringLiteral("1000"));
    QVERIFY2(expense.contains(QStringLiteral("(1): ")), qPrintable(detail));
    QCOMPARE(digitsOnly(expense.section(QStringLiteral("): "), 1)), QStringLiteral("500"));
}

void BillMinderTest::panelSumsKeepTheirCents()
{
    // The locale is fixed because the sums below are compared as text, with commas between
    // thousands and a point before the cents.
    test::ScopedTimeZone region("Europe/Berlin", QLocale(QLocale::English, QLocale::UnitedStates));
    ScopedFixedClock clock(day(2024, 3, 20));
    test::BillMinderFixture f;
    QVERIFY(f.isValid());
    // The two incomes make 13,580,246.80. From 8,388,608 up to 16,777,216 a single-precision
    // number holds whole values only, so the cents survive only if the sum stays in double.
    QVERIFY(f.addPaid(TransactionType::Income, day(2024, 3, 2), 12345678.91));
    QVERIFY(f.addPaid(TransactionType::Income, day(2024, 3, 3), 1234567.89));
    // The smallest amount there is, on its own line of the details, must not be rounded away to
    // nothing.
    QVERIFY(f.addPaid(TransactionType::Expense, day(2024, 3, 4), 0.01));
    BillMinderViewController* screen = f.openScreen(true);
    QVERIFY(screen);
    TodayButtonView* panel = screen->todayView();
    QTest::mouseClick(panel->paidButton(), Qt::LeftButton);
    QCOMPARE(panel->selectedIndex(), int(TodayButtonView::kPaid));
    // 13,580,246.80 in single precision would come out as 13,580,247.00.
    const QString detail = panel->detailText(TodayButtonView::kPaid);
    QVERIFY2(detail.contains(QStringLiteral("13,580,246.80")), qPrintable(detail));
    QVERIFY2(detail.contains(QStringLiteral("0.01")), qPrintable(detail));
}

void BillMinderTest::addingPicksADateInTheShownMonth_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDate>("shownMonth");
    // An invalid date stands for no selected day; the test then skips the selection.
    QTest::addColumn<QDate>("selectedDay");
    QTest::addColumn<QDateTime>("expected");

    // The 31st is a day that shorter months lack, which forces the date to be pulled back to the
    // month's end.
    const QDateTime now = day(2023, 3, 31, 14, 25);
    // The selected day wins and the time of day comes from the clock: the 20th at 14:25.
    QTest::newRow("a selected day that is not today")
        << now << QDate(2023, 3, 1) << QDate(2023, 3, 20) << day(2023, 3, 20, 14, 25);
    QTest::newRow("today selected") << now << QDate(2023, 3, 1) << QDate(2023, 3, 31) << now;
    QTest::newRow("the current month") << now << QDate(2023, 3, 1) << QDate() << now;
    QTest::newRow("a later, shorter month")
        << now << QDate(2023, 6, 1) << QDate() << day(2023, 6, 30, 14, 25);
    // April's page shows 31 March, so "now is on the page" is not enough.
    QTest::newRow("the next month, whose page shows today")
        << now << QDate(2023, 4, 1) << QDate() << day(2023, 4, 30, 14, 25);
    // February 2023 has 28 days, so the 31st becomes the 28th and the time is kept.
    QTest::newRow("an earlier, shorter month")
        << now << QDate(2023, 2, 1) << QDate() << day(2023, 2, 28, 14, 25);
    // The day is kept when the shown month has it: the 15th of April becomes the 15th of January,
    // not the month's last day.
    QTest::newRow("a longer month")
        << day(2023, 4, 15, 9, 5) << QDate(2023, 1, 1) << QDate() << day(2023, 1, 15, 9, 5);
}

void BillMinderTest::addingPicksADateInTheShownMonth()
{
    QFETCH(QDateTime, now);
    QFETCH(QDate, shownMonth);
    QFETCH(QDate, selectedDay);
    QFETCH(QDateTime, expected);

    ScopedFixedClock clock(now);
    test::BillMinderFixture f;
    QVERIFY(f.isValid());
    BillMinderViewController* screen = f.openScreen();
    QVERIFY(screen);
    // The screen opens on the clock's month, so the calendar is moved only for rows that show
    // another one.
    if (shownMonth.month() != now.date().month() || shownMonth.year() != now.date().year())
        f.showMonth(shownMonth);
    if (selectedDay.isValid())
        f.selectDays(selectedDay, selectedDay);
    // Moving the month or choosing a day starts loads, which are let finish before the add button
    // is tapped.
    QVERIFY(f.settleScreen());

    screen->addButtonTap();
    TransactionViewModalController* editor = f.presentedEditor();
    QVERIFY(editor);
    // Not editing means that the editor holds a new entry and not a stored one.
    QVERIFY(!editor->isEditing());
    QCOMPARE(editor->item()->date(), expected);
    // A new entry starts out as registered, a payment already made, and not as a planned bill.
    QCOMPARE(editor->item()->transactionClassType(), qint32(Transaction::Registered));
}

void BillMinderTest::savedInAnotherMonthMovesTheCalendar()
{
    ScopedFixedClock clock(day(2024, 3, 20));
    test::BillMinderFixture f;
    QVERIFY(f.isValid());
    // The only payment stored by this test lies in July, so finding it later proves that July was
    // loaded and not just shown.
    QVERIFY(f.addPaid(TransactionType::Expense, day(2024, 7, 15)));
    BillMinderViewController* screen = f.openScreen();
    QVERIFY(screen);
    screen->addButtonTap();
    TransactionViewModalController* editor = f.presentedEditor();
    QVERIFY(editor);

    // Within the shown month the page stays.
    emit editor->itemSelected(editor, day(2024, 3, 28));
    QCOMPARE(f.grid()->firstMonthDate().date(), QDate(2024, 3, 1));
    // Only the editor moves the page.
    UIBaseViewController other;
    // Calls the handler with a controller that is not the open editor; the month must stay
    // although the date is the one that moves it below.
    screen->baseViewControllerItemSelected(&other, day(2024, 7, 15));
    QCOMPARE(f.grid()->firstMonthDate().date(), QDate(2024, 3, 1));

    emit editor->itemSelected(editor, day(2024, 7, 15));
    // The grid moves at once with the signal; July's rows need the settling that follows.
    QCOMPARE(f.grid()->firstMonthDate().date(), QDate(2024, 7, 1));
    QVERIFY(f.settleScreen());
    QCOMPARE(f.billDatesOf(screen->paidTransactionArray()), QList<QDateTime>{day(2024, 7, 15)});
    QVERIFY(f.tile(QDate(2024, 7, 15))->showImagePaid());
}

void BillMinderTest::openingAVanishedTransactionOpensNothing()
{
    ScopedFixedClock clock(day(2024, 3, 20));
    test::BillMinderFixture f;
    QVERIFY(f.isValid());
    const TransactionPtr kept = f.addPaid(TransactionType::Expense, day(2024, 3, 5));
    const TransactionPtr gone = f.addPaid(TransactionType::Expense, day(2024, 3, 6));
    QVERIFY(kept && gone);
    BillMinderViewController* screen = f.openScreen();
    QVERIFY(screen);
    // Taken before the deletion, while the list still shows the row that is about to vanish.
    const qsizetype goneRow = screen->transactionArray().indexOf(gone);
    QVERIFY(goneRow >= 0);

    // Removed behind the screen's back, with the notice still pending.
    QVERIFY(f.profile->exec(QStringLiteral("DELETE FROM `transactions` WHERE `primaryKey` = '%1'")
                                .arg(gone->primaryKey())));
    // Puts the logic in the state it has after a change whose notice has not gone out yet.
    f.logic->setWaitPerform(true);
    screen->didSelectRowAtIndexPath(screen->transactionTable(), IndexPath{0, int(goneRow)});
    // No editor opens although the row is still on the screen: the entry no longer exists in
    // storage.
    QVERIFY(f.presenter->presentedScreens().isEmpty());
    // The notice went out instead, which clears the pending flag and loads the page again.
    QVERIFY(!f.logic->waitPerform());
    QVERIFY(f.settleScreen());

    // Asked for anew, because the reload dropped the row of the 6th and with it the positions may
    // have shifted.
    const qsizetype keptRow = screen->transactionArray().indexOf(kept);
    QVERIFY(keptRow >= 0);
    screen->didSelectRowAtIndexPath(screen->transactionTable(), IndexPath{0, int(keptRow)});
    TransactionViewModalController* editor = f.presentedEditor();
    QVERIFY(editor);
    // Editing this time, since the row leads to a stored entry; this also shows that rows open
    // normally after the failed attempt.
    QVERIFY(editor->isEditing());
    QCOMPARE(editor->item()->primaryKey(), kept->primaryKey());
}

void BillMinderTest::changesLoadOnlyWhileTheTabIsInFront()
{
    ScopedFixedClock clock(day(2024, 3, 20));
    test::BillMinderFixture f;
    QVERIFY(f.isValid());
    QTabWidget tabs;
    // Built by hand and not by the fixture, because it has to sit in a tab that can go behind
    // another. The tab widget owns it from addTab on.
    auto* screen = new BillMinderViewController;
    tabs.addTab(screen, QString());
    tabs.addTab(new QWidget, QString());
    tabs.resize(768, 954);
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));
    // The first load has to be over, or the zero expected after the notice below would mean
    // nothing.
    QTRY_COMPARE_WITH_TIMEOUT(screen->pendingLoadCount(), 0, 60000);

    tabs.setCurrentIndex(1);
    QVERIFY(f.addPaid(TransactionType::Expense, day(2024, 3, 5)));
    f.logic->perform();
    // A hidden screen only remembers that something changed; no load is queued until it is shown.
    QVERIFY(screen->needReloadData());
    QCOMPARE(screen->pendingLoadCount(), 0);

    // Coming back to the front loads what changed.
    tabs.setCurrentIndex(0);
    // The flag is cleared by the tab change itself, while the rows arrive with the load that is
    // polled next.
    QVERIFY(!screen->needReloadData());
    QTRY_COMPARE_WITH_TIMEOUT(f.billDatesOf(screen->paidTransactionArray()).size(), 1, 60000);
}

void BillMinderTest::searchOpensAsASheet()
{
    ScopedFixedClock clock(day(2024, 3, 20));
    test::BillMinderFixture f;
    QVERIFY(f.isValid());
    BillMinderViewController* screen = f.openScreen();
    QVERIFY(screen);
    QTest::mouseClick(screen->searchButton(), Qt::LeftButton);
    const QList<QWidget*> presented = f.presenter->presentedScreens();
    // Exactly one, so a single click does not open the sheet twice.
    QCOMPARE(presented.size(), 1);
    // What is presented is a navigation stack; the search page is the controller on top of it.
    auto* stack = qobject_cast<NavigationController*>(presented.first());
    QVERIFY(stack);
    QVERIFY(qobject_cast<SearchTransactionViewController*>(stack->topViewController()));
    QCOMPARE(stack->width(), 540);
}

QTEST_MAIN(BillMinderTest)
#include "tst_billminder.moc"
