/*
 * Checks a bar that shows a period between two arrows, and the picker that opens from it to choose
 * the period type or a custom span. An arrow moves the dates in the bar and then tells the
 * delegate, while the picker hands its choice to the bar, which reports index, begin and end. The
 * picker appears in a popover, or is pushed when the bar has a navigation controller. Both dates
 * are local midnights and the end date is the last day of the period, so a single day has equal
 * begin and end. The expected dates need a time zone with summer time, which initTestCase checks
 * first.
 */
#include "KeyStrokes.h"
#include "foundation/Formatters.h"
#include "support/TestDocuments.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PeriodSelectedTypeViewController.h"
#include "ui/kit/PeriodView.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIBaseTableViewCell.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"

#include <QDateEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include <optional>

using namespace dorvask;

namespace {

// Local midnight; the test runs in a zone with summer time.
QDateTime day(int year, int month, int dayOfMonth)
{
    return QDate(year, month, dayOfMonth).startOfDay();
}

// Keeps the two kinds of report apart: choices made in the picker go to one list, steps made with
// the arrows to the other.
class RecordingOwner : public PeriodViewDelegate
{
public:
    struct Choice
    {
        // No item has this index, so an entry left unfilled cannot pass for the first item.
        int index = -1;
        QDateTime begin;
        QDateTime end;
    };

    void didSelectPeriod(int index, const QDateTime& begin, const QDateTime& end) override
    {
        choices.append({index, begin, end});
    }
    void selectionChange(PeriodView* periodView) override
    {
        // This callback hands over the bar and no dates, so they are read during the call. A bar
        // that called its delegate before updating itself would leave the old period here.
        steps.append({periodView->selectedIndex(), periodView->beginDate(), periodView->endDate()});
    }

    QList<Choice> choices;
    QList<Choice> steps;
};

// The tests use these positions as the type index: 0 day, 1 week, 2 month, 3 custom. In budget
// mode the same numbers step differently, 0 by a week, 1 by a month and 2 by a year, while 3 stays
// custom.
const QStringList kRegisterItems{QStringLiteral("Day"), QStringLiteral("Week"),
                                 QStringLiteral("Month"), QStringLiteral("Custom")};

// A shown window holding a register bar, so the picker's popover can be presented.
struct BarFixture
{
    BarFixture()
    {
        host.resize(480, 320);
        // The host is the parent and deletes the bar, which is why the fixture holds it as a plain
        // pointer.
        bar = new PeriodView(QRectF(10, 10, 320, 44), &host);
        bar->setItems(kRegisterItems);
        bar->setDelegate(&owner);
        host.show();
    }

    // Clicks the period button as a user would. Null means that no popover came up, which some
    // tests expect: the picker was pushed instead, or the click cleared a filter.
    [[nodiscard]] PeriodSelectedTypeViewController* openPicker() const
    {
        bar->periodButton()->click();
        if (!bar->selectPeriodPopover())
            return nullptr;
        return qobject_cast<PeriodSelectedTypeViewController*>(
            bar->selectPeriodPopover()->contentViewController());
    }

    QWidget host;
    PeriodView* bar = nullptr;
    RecordingOwner owner;
};

void tapRow(PeriodSelectedTypeViewController* picker, const IndexPath& indexPath)
{
    UIBaseTableViewCell* cell = picker->tableView()->cellForRowAtIndexPath(indexPath);
    QVERIFY(cell);
    // The picker grows past the small window once the custom span shows, and its popover then
    // scrolls: the row is scrolled into view first, as the user would.
    if (UIPopover* popover = picker->popoverController()) {
        if (QScrollArea* scroll = popover->contentScrollArea())
            scroll->ensureWidgetVisible(cell);
    }
    QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
    // The picker handles a tap once the click is over.
    QCoreApplication::processEvents();
}

} // namespace

class PeriodViewTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void steppingMovesThePeriodByItsType_data();
    void steppingMovesThePeriodByItsType();
    void choosingAFixedTypeLeavesTheDatesToTheOwner();
    void choosingCustomGrowsThePopoverAndLimitsTheWheel();
    void applyingACustomSpanHandsItToTheOwner();
    void customSpanTakesTypedDatesAndReturnApplies();
    void withANavigationControllerThePickerIsPushedAndPopped();
    void aPickerInAPopoverLeavesALaterNavigationControllerAlone();
    void filterModeSwapsTheArrowsForTheClearButton();
    void barLaysOutSymmetricallyOnItsWidthsBackground_data();
    void barLaysOutSymmetricallyOnItsWidthsBackground();

private:
    // Left empty until initTestCase, so that setting up the documents happens inside a running
    // test function, where a failure can be reported.
    std::optional<test::TestDocuments> m_documents;
};

void PeriodViewTest::initTestCase()
{
    m_documents.emplace();
    QVERIFY(m_documents->isValid());
    // 7200 seconds are two hours, the summer offset of the zone the dates are written for; on this
    // day the clocks have just changed. If the check fails, Qt Test skips the remaining tests
    // rather than comparing dates under another zone.
    QCOMPARE(QDateTime(QDate(2023, 3, 26), QTime(12, 0)).offsetFromUtc(), 7200);
}

// The same index can mean different types: 2 is a month in the register rows and a year in the
// budget row.
void PeriodViewTest::steppingMovesThePeriodByItsType_data()
{
    QTest::addColumn<bool>("forBudget");
    QTest::addColumn<int>("index");
    QTest::addColumn<QDateTime>("begin");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<QDateTime>("expectedBegin");
    QTest::addColumn<QDateTime>("expectedEnd");

    QTest::newRow("register day on") << false << 0 << day(2023, 5, 15) << day(2023, 5, 15) << true
                                     << day(2023, 5, 16) << day(2023, 5, 16);
    // The end has to become the last day of the new month. Moving 30 April on by one month would
    // stop at 30 May, one day short.
    QTest::newRow("register month on from a 30-day month")
        << false << 2 << day(2023, 4, 1) << day(2023, 4, 30) << true << day(2023, 5, 1)
        << day(2023, 5, 31);
    QTest::newRow("register month back into February")
        << false << 2 << day(2023, 3, 1) << day(2023, 3, 31) << false << day(2023, 2, 1)
        << day(2023, 2, 28);
    QTest::newRow("register month back into a leap February")
        << false << 2 << day(2024, 3, 1) << day(2024, 3, 31) << false << day(2024, 2, 1)
        << day(2024, 2, 29);
    // The week ends on the day summer time starts (23 hours): still midnight, not 23:00 before.
    QTest::newRow("register week on to the start of summer time")
        << false << 1 << day(2023, 3, 13) << day(2023, 3, 19) << true << day(2023, 3, 20)
        << day(2023, 3, 26);
    QTest::newRow("register week on to the end of summer time")
        << false << 1 << day(2023, 10, 16) << day(2023, 10, 22) << true << day(2023, 10, 23)
        << day(2023, 10, 29);
    QTest::newRow("register week across the year")
        << false << 1 << day(2023, 1, 2) << day(2023, 1, 8) << false << day(2022, 12, 26)
        << day(2023, 1, 1);
    QTest::newRow("budget year back") << true << 2 << day(2023, 1, 1) << day(2023, 12, 31) << false
                                      << day(2022, 1, 1) << day(2022, 12, 31);
    QTest::newRow("budget week on") << true << 0 << day(2023, 1, 30) << day(2023, 2, 5) << true
                                    << day(2023, 2, 6) << day(2023, 2, 12);
    QTest::newRow("budget month on") << true << 1 << day(2023, 1, 1) << day(2023, 1, 31) << true
                                     << day(2023, 2, 1) << day(2023, 2, 28);
    // The length counts both ends: 10 to 12 May is three days, so one step back gives 7 to 9 May,
    // with no gap and no overlap.
    QTest::newRow("custom back by its length") << false << 3 << day(2023, 5, 10) << day(2023, 5, 12)
                                               << false << day(2023, 5, 7) << day(2023, 5, 9);
    QTest::newRow("custom five days on") << false << 3 << day(2023, 5, 3) << day(2023, 5, 7) << true
                                         << day(2023, 5, 8) << day(2023, 5, 12);
    QTest::newRow("custom one day on") << true << 3 << day(2023, 5, 15) << day(2023, 5, 15) << true
                                       << day(2023, 5, 16) << day(2023, 5, 16);
    // 26 March has 23 hours, so the step must count calendar days: adding three times 24 hours
    // would put both dates at 01:00 instead of midnight.
    QTest::newRow("custom over the start of summer time")
        << false << 3 << day(2023, 3, 24) << day(2023, 3, 26) << true << day(2023, 3, 27)
        << day(2023, 3, 29);
}

void PeriodViewTest::steppingMovesThePeriodByItsType()
{
    QFETCH(bool, forBudget);
    QFETCH(int, index);
    QFETCH(QDateTime, begin);
    QFETCH(QDateTime, end);
    QFETCH(bool, forward);
    QFETCH(QDateTime, expectedBegin);
    QFETCH(QDateTime, expectedEnd);

    PeriodView bar(QRectF(0, 0, 320, 44));
    RecordingOwner owner;
    bar.setItems(kRegisterItems);
    bar.setForBudget(forBudget);
    bar.setSelectedIndex(index);
    bar.setBeginDate(begin);
    bar.setEndDate(end);
    // Connected after the period is set, so the list holds nothing but what the click causes.
    bar.setDelegate(&owner);
    // A step is reported through the delegate alone; the signal has to stay silent.
    QSignalSpy valueChanged(&bar, &PeriodView::valueChanged);

    (forward ? bar.rightButton() : bar.leftButton())->click();

    QCOMPARE(bar.beginDate(), expectedBegin);
    QCOMPARE(bar.endDate(), expectedEnd);
    QCOMPARE(bar.endDate().time(), QTime(0, 0));
    QCOMPARE(bar.selectedIndex(), index);
    QCOMPARE(valueChanged.count(), 0);
    // The owner hears once, with the new period already in the bar, and the text follows.
    QCOMPARE(owner.steps.size(), 1);
    QCOMPARE(owner.steps.first().begin, expectedBegin);
    QCOMPARE(owner.steps.first().end, expectedEnd);
    // The width is part of the text's format request, so the expected text is made for the same
    // 320 as the bar.
    QCOMPARE(bar.titleLabel()->text(),
             Formatters().stringFromBeginDate(expectedBegin, expectedEnd, 320));
}

// For a fixed type the picker knows the type but not the new dates, which remain the owner's task.
void PeriodViewTest::choosingAFixedTypeLeavesTheDatesToTheOwner()
{
    BarFixture fixture;
    fixture.bar->setSelectedIndex(2);
    fixture.bar->setBeginDate(day(2023, 5, 1));
    fixture.bar->setEndDate(day(2023, 5, 31));
    QSignalSpy valueChanged(fixture.bar, &PeriodView::valueChanged);

    PeriodSelectedTypeViewController* picker = fixture.openPicker();
    QVERIFY(picker);
    QVERIFY(fixture.bar->selectPeriodPopover()->isPopoverVisible());
    // Four items at 44 each, with no room for the custom section, which is absent until its type
    // is chosen.
    QCOMPARE(fixture.bar->selectPeriodPopover()->popoverContentSize(), QSize(320, 4 * 44));
    QCOMPARE(picker->tableView()->numberOfSections(), 1);
    QCOMPARE(picker->tableView()->cellForRowAtIndexPath({0, 2})->accessoryType(),
             UIBaseTableViewCell::AccessoryType::Checkmark);

    tapRow(picker, {0, 1});

    QCOMPARE(fixture.owner.choices.size(), 1);
    QCOMPARE(fixture.owner.choices.first().index, 1);
    // The index is new but the dates are still those of May: the bar passes on what it held before
    // the choice.
    QCOMPARE(fixture.owner.choices.first().begin, day(2023, 5, 1));
    QCOMPARE(fixture.owner.choices.first().end, day(2023, 5, 31));
    QCOMPARE(fixture.bar->selectedIndex(), 1);
    QCOMPARE(valueChanged.count(), 0);
    QVERIFY(!fixture.bar->selectPeriodPopover()->isPopoverVisible());
}

// Choosing custom does not finish the picking. It opens a second section with a begin and an end
// row, and one date wheel serves whichever row is selected.
void PeriodViewTest::choosingCustomGrowsThePopoverAndLimitsTheWheel()
{
    BarFixture fixture;
    fixture.bar->setBeginDate(day(2023, 5, 10));
    fixture.bar->setEndDate(day(2023, 5, 20));
    PeriodSelectedTypeViewController* picker = fixture.openPicker();
    QVERIFY(picker);
    PopoverController* popover = fixture.bar->selectPeriodPopover();
    // Taken before the change, so the growth and the later shrinking can be measured against it.
    const QSize fixedSize = popover->popoverContentSize();

    tapRow(picker, {0, 3});

    QCOMPARE(popover->popoverContentSize(), fixedSize + QSize(0, 424));
    QCOMPARE(picker->tableView()->numberOfSections(), 2);
    QCOMPARE(picker->tableView()->indexPathForSelectedRow(), std::optional<IndexPath>({1, 0}));
    QVERIFY(picker->footerView()->isVisible());
    // The owner hears nothing yet, as the span still has to be applied.
    QVERIFY(fixture.owner.choices.isEmpty());

    // On the begin row the wheel stops at the end date, so the begin cannot pass it.
    tapRow(picker, {1, 0});
    QCOMPARE(picker->datePicker()->date(), QDate(2023, 5, 10));
    // 30 June lies past the end date, so the wheel falls back to 20 May, and the begin date
    // follows the wheel.
    picker->datePicker()->setDate(QDate(2023, 6, 30));
    QCOMPARE(picker->datePicker()->date(), QDate(2023, 5, 20));
    QCOMPARE(picker->beginDate(), day(2023, 5, 20));
    QCOMPARE(picker->beginDateCell()->detailTextLabel()->text(),
             Formatters().longDateNoTimeString(day(2023, 5, 20)));
    QCOMPARE(picker->tableView()->indexPathForSelectedRow(), std::optional<IndexPath>({1, 0}));

    // On the end row it stops at the begin date.
    tapRow(picker, {1, 1});
    // The begin date is now 20 May, which makes it the lower limit: 1 January is held there, while
    // 25 May below is accepted.
    picker->datePicker()->setDate(QDate(2023, 1, 1));
    QCOMPARE(picker->endDate(), day(2023, 5, 20));
    picker->datePicker()->setDate(QDate(2023, 5, 25));
    QCOMPARE(picker->endDate(), day(2023, 5, 25));
    QCOMPARE(picker->beginDate(), day(2023, 5, 20));

    // Back to a fixed type: the popover shrinks again.
    tapRow(picker, {0, 0});
    // The extra 424 goes with the custom section.
    QCOMPARE(popover->popoverContentSize(), fixedSize);
}

void PeriodViewTest::applyingACustomSpanHandsItToTheOwner()
{
    BarFixture fixture;
    fixture.bar->setSelectedIndex(3);
    fixture.bar->setBeginDate(day(2023, 5, 10));
    fixture.bar->setEndDate(day(2023, 5, 20));
    PeriodSelectedTypeViewController* picker = fixture.openPicker();
    QVERIFY(picker);
    // Opened on the custom type, the picker shows its dates with the begin row selected.
    QCOMPARE(fixture.bar->selectPeriodPopover()->popoverContentSize(), QSize(320, 4 * 44 + 424));
    QCOMPARE(picker->tableView()->indexPathForSelectedRow(), std::optional<IndexPath>({1, 0}));

    // Only the end row is touched, so the begin date in the result must be the one the bar had, 10
    // May.
    tapRow(picker, {1, 1});
    picker->datePicker()->setDate(QDate(2023, 5, 27));
    picker->applyButton()->click();

    QCOMPARE(fixture.owner.choices.size(), 1);
    QCOMPARE(fixture.owner.choices.first().index, 3);
    QCOMPARE(fixture.owner.choices.first().begin, day(2023, 5, 10));
    QCOMPARE(fixture.owner.choices.first().end, day(2023, 5, 27));
    // The bar takes over the span as well, so it shows the same period that the owner was told.
    QCOMPARE(fixture.bar->endDate(), day(2023, 5, 27));
    QVERIFY(!fixture.bar->selectPeriodPopover()->isPopoverVisible());
}

void PeriodViewTest::customSpanTakesTypedDatesAndReturnApplies()
{
    // A default-constructed QLocale copies the current default, which is put back below.
    const QLocale region;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    BarFixture fixture;
    fixture.bar->setSelectedIndex(3);
    fixture.bar->setBeginDate(day(2023, 5, 10));
    fixture.bar->setEndDate(day(2023, 5, 20));
    PeriodSelectedTypeViewController* picker = fixture.openPicker();
    // Restored before the check, so that a failing test does not leave the default changed for the
    // others. The picker was already built under the US locale, and the typed date below counts on
    // that.
    QLocale::setDefault(region);
    QVERIFY(picker);
    // The wheel has the keyboard for the begin date, and again after a tap on the end row.
    QCOMPARE(QApplication::focusWidget(), picker->datePicker());
    tapRow(picker, {1, 1});
    QCOMPARE(QApplication::focusWidget(), picker->datePicker());

    // Read with the month first this is 5 June; with the day first it would be 6 May.
    test::typeKeys(QStringLiteral("6/5/23"));
    QCOMPARE(picker->endDate(), day(2023, 6, 5));
    // Typing changes the date in the picker but applies nothing by itself.
    QVERIFY(fixture.owner.choices.isEmpty());
    // The return symbol must work as the apply button does and hand over the span once.
    test::typeKeys(QStringLiteral("\u23ce"));
    QCOMPARE(fixture.owner.choices.size(), 1);
    QCOMPARE(fixture.owner.choices.first().index, 3);
    QCOMPARE(fixture.owner.choices.first().begin, day(2023, 5, 10));
    QCOMPARE(fixture.owner.choices.first().end, day(2023, 6, 5));
}

// With a navigation controller set, the picker becomes a screen of the stack, and making a choice
// has to take it off again.
void PeriodViewTest::withANavigationControllerThePickerIsPushedAndPopped()
{
    BarFixture fixture;
    auto* root = new UIBaseViewController;
    NavigationController stack(root);
    stack.resize(400, 700);
    stack.show();
    fixture.bar->setNavController(&stack);

    // No popover is made in this mode, so the helper returns null although the click did open a
    // picker. It is found on top of the stack instead.
    QVERIFY(!fixture.openPicker());
    auto* picker = qobject_cast<PeriodSelectedTypeViewController*>(stack.topViewController());
    QVERIFY(picker);
    QCOMPARE(picker->items(), kRegisterItems);

    tapRow(picker, {0, 2});

    // The screen below is back on top, and the picker pointer is not used from here on.
    QCOMPARE(stack.topViewController(), root);
    QCOMPARE(fixture.owner.choices.size(), 1);
    QCOMPARE(fixture.owner.choices.first().index, 2);
}

// The way the picker was presented decides how it closes, not what the bar would do now. The
// controller is set after the popover is open to tell the two apart.
void PeriodViewTest::aPickerInAPopoverLeavesALaterNavigationControllerAlone()
{
    BarFixture fixture;
    PeriodSelectedTypeViewController* picker = fixture.openPicker();
    QVERIFY(picker);
    auto* root = new UIBaseViewController;
    NavigationController stack(root);
    auto* owner = new UIBaseViewController;
    // A second screen makes a mistaken pop visible: it would remove this one and bring the root
    // back to the top.
    stack.pushViewController(owner, false);
    fixture.bar->setNavController(&stack);

    tapRow(picker, {0, 2});

    // The choice closes the popover it was made in; the owner's screen stays.
    QCOMPARE(stack.topViewController(), owner);
    // Either state will do, a popover that is gone or one that is merely hidden.
    QVERIFY(!fixture.bar->selectPeriodPopover() ||
            !fixture.bar->selectPeriodPopover()->isPopoverVisible());
    QCOMPARE(fixture.owner.choices.size(), 1);
}

// While a filter is shown, the bar carries the filter's title and the period button clears the
// filter instead of opening the picker.
void PeriodViewTest::filterModeSwapsTheArrowsForTheClearButton()
{
    BarFixture fixture;
    int clears = 0;
    fixture.bar->addClearButtonTarget(&fixture.host, [&clears] { ++clears; });
    fixture.bar->setFilterTitle(QStringLiteral("Grocer"));
    fixture.bar->setShowFilter(true);

    QVERIFY(!fixture.bar->leftButton()->isVisible());
    QVERIFY(!fixture.bar->rightButton()->isVisible());
    QVERIFY(fixture.bar->clearButton()->isVisible());
    // The clear button takes the exact place of the right arrow, so the layout of the bar does not
    // shift.
    QCOMPARE(fixture.bar->clearButton()->geometry(), fixture.bar->rightButton()->geometry());
    QCOMPARE(fixture.bar->titleLabel()->text(), QStringLiteral("Grocer"));
    // Owners refresh the period text after every change; the filter's title stays.
    fixture.bar->reloadText();
    QCOMPARE(fixture.bar->titleLabel()->text(), QStringLiteral("Grocer"));

    // The helper clicks the period button once, and that click must count as one clear and bring
    // up no popover.
    QVERIFY(!fixture.openPicker());
    QCOMPARE(clears, 1);

    fixture.bar->setShowFilter(false);
    QVERIFY(fixture.bar->leftButton()->isVisible());
    QVERIFY(!fixture.bar->clearButton()->isVisible());
    // The period text returns without a further reloadText call, since turning the filter off has
    // to refresh it.
    QCOMPARE(
        fixture.bar->titleLabel()->text(),
        Formatters().stringFromBeginDate(fixture.bar->beginDate(), fixture.bar->endDate(), 320));
    QVERIFY(fixture.openPicker());
    // The click that just opened the picker must not have cleared anything, so the count stays at
    // 1.
    QCOMPARE(clears, 1);
}

// Wider bars use a different background image. The first change is pinned between widths 200 and
// 210.
void PeriodViewTest::barLaysOutSymmetricallyOnItsWidthsBackground_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<QString>("imageName");

    QTest::newRow("narrow") << 200.0 << QStringLiteral("buttonNormal.png");
    QTest::newRow("wide") << 210.0 << QStringLiteral("bigButton.png");
    QTest::newRow("very wide") << 460.0 << QStringLiteral("veryBigButton.png");
}

void PeriodViewTest::barLaysOutSymmetricallyOnItsWidthsBackground()
{
    QFETCH(double, width);
    QFETCH(QString, imageName);

    // Built at 320 and resized afterwards, so the checks cover the layout done by setFrame and not
    // just the one at construction.
    PeriodView bar(QRectF(0, 0, 320, 44));
    bar.setFrame(QRectF(0, 0, width, 44));

    QCOMPARE(bar.background()->imageName(), imageName);
    const QRectF back = bar.background()->frame();
    QCOMPARE(back.x(), 8.0);
    // The margin is 8 on either side: a bar 200 wide has a background of 184. The height comes
    // from the image, so it is not stretched vertically.
    QCOMPARE(back.width(), width - 16);
    QCOMPARE(back.height(), bar.background()->imageSize().height());
    const QRect left = bar.leftButton()->geometry();
    const QRect right = bar.rightButton()->geometry();
    QCOMPARE(left.size(), QSize(44, 44));
    QCOMPARE(right.size(), QSize(44, 44));
    QCOMPARE(left.y(), right.y());
    // The space left of the left arrow equals the space right of the right arrow.
    QCOMPARE(left.x(), int(width) - (right.x() + right.width()));
    const QRectF title = bar.titleLabel()->frame();
    QCOMPARE(title.center().x(), width / 2);
    // The title may reach under the arrow's outer part but must start to the right of its middle.
    QVERIFY(title.left() > left.center().x());
}

QTEST_MAIN(PeriodViewTest)
#include "tst_periodview.moc"
