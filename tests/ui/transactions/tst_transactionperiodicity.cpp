/*
 * Drives a transaction's repeat editor the way a user would and checks what it shows and what it
 * writes back to a shared Periodicity. A Fixture opens the editor in a popover, the tests pick
 * rows, open the calendar or clear the end date, and tapOutside closes the popover, which is the
 * moment the choices reach the rule. Editor and test hold the same rule object, so results are
 * read straight from it. The clock is fixed before the first test because proposed end dates
 * depend on today.
 */
#include "foundation/Clock.h"
#include "foundation/Formatters.h"
#include "foundation/KeyedObject.h"
#include "foundation/PeriodMethods.h"
#include "foundation/Strings.h"
#include "model/Periodicity.h"
#include "support/TestDocuments.h"
#include "ui/kit/ItemTableViewCell.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UILabel.h"
#include "ui/transactions/TransactionPeriodicityViewController.h"

#include <QCalendarWidget>
#include <QListWidget>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace dorvask;

namespace {

// Unit numbers as the rule stores them. They are not list rows: the list shows day, week, month
// and year in rows 0 to 3, while a month is stored as 4 and a year as 5.
constexpr int kDay = 1;
constexpr int kWeek = 2;
constexpr int kMonth = 4;
constexpr int kYear = 5;
// Rows of the unit list.
constexpr int kWeekRow = 1;
constexpr int kYearRow = 3;

// Leaving out the end passes an invalid QDateTime, which stands for a rule without an end date.
std::shared_ptr<Periodicity> rule(qint32 type, qint32 count, bool custom, const QDateTime& end = {})
{
    auto periodicity = std::make_shared<Periodicity>();
    periodicity->setPeriodicityType(type);
    periodicity->setCount(count);
    periodicity->setIsCustom(custom);
    periodicity->setEndDate(end);
    return periodicity;
}

// The repeat editor in its popover next to a row of a shown window, the way the transaction
// editor shows it.
struct Fixture
{
    // The spy needs the editor, which is there in time because members are initialised in the
    // order they are declared. It listens before open loads the view, so the report made while
    // loading is counted as the first one.
    explicit Fixture(std::shared_ptr<Periodicity> periodicity,
                     const QDateTime& transactionDate = QDateTime(QDate(2024, 3, 15), QTime(9, 0)))
        : editor(new TransactionPeriodicityViewController(std::move(periodicity)))
        , reports(editor, &UIBaseViewController::itemSelected)
    {
        host.resize(700, 700);
        host.show();
        popover = new PopoverController(editor, &host);
        // The tests expect the popover's size to follow the calendar, 340 high when closed and 556
        // when open, so editor and popover are joined before the first opening.
        editor->adoptPopover(popover);
        open(transactionDate);
    }

    // Every opening renews the earliest end date, as the transaction editor does.
    void open(const QDateTime& transactionDate)
    {
        editor->setMinDate(transactionDate);
        popover->presentPopoverFromRect(QRect(20, 20, 200, 40), &host,
                                        UIPopover::ArrowDirection::Left, false);
        // On a later opening the view exists already, and choices made earlier are still in the
        // lists.
        editor->loadViewIfNeeded();
    }

    // A click outside the popover.
    void tapOutside()
    {
        // Closing and announcing it are two steps here, with the signal emitted by the test
        // itself. The save then shows up as exactly one more report.
        popover->dismiss(false);
        emit popover->popoverDidDismiss();
    }

    void tapEndDateRow() const
    {
        // Calls the selection handler directly, so neither layout nor mouse position matters.
        editor->didSelectRowAtIndexPath(editor->tableView(), IndexPath{0, 0});
    }

    QWidget host;
    TransactionPeriodicityViewController* editor = nullptr;
    PopoverController* popover = nullptr;
    // Argument 1 of a recorded report is the rule after a save, and null after a mere load.
    QSignalSpy reports;
};

} // namespace

// Qt Test finds the private slots by itself: initTestCase runs once, cleanup after each test
// function and each data row, and a slot ending in _data fills the table for the test of the same
// name.
class TransactionPeriodicityTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void loadingShowsTheRuleAndAsksTheOpenerToShowIt_data();
    void loadingShowsTheRuleAndAsksTheOpenerToShowIt();
    void tapOutsideSavesCountUnitAndCustomForm_data();
    void tapOutsideSavesCountUnitAndCustomForm();
    void openingTheEndDateProposesTheEndOfTheLaterOfTransactionDayAndToday_data();
    void openingTheEndDateProposesTheEndOfTheLaterOfTransactionDayAndToday();
    void clearingTheEndDateWhileTheCalendarIsOpenClosesItAndShrinksThePopover();
    void movingTheTransactionPastTheEndDateMovesTheEndDateOnReopening();
    void reopeningAfterTheRuleWasResetShowsAndSavesTheEarlierChoice();

private:
    test::TestDocuments m_documents;
};

void TransactionPeriodicityTest::initTestCase()
{
    // A failure here makes Qt Test skip all the tests, so none runs without its documents.
    QVERIFY(m_documents.isValid());
    // Today lies before the fixture's default transaction day of 15 March, so by default the
    // transaction day is the later of the two.
    Clock::fix(QDateTime(QDate(2024, 3, 10), QTime(12, 0)));
}

void TransactionPeriodicityTest::cleanup()
{
    PopoverController::clear();
}

void TransactionPeriodicityTest::loadingShowsTheRuleAndAsksTheOpenerToShowIt_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("count");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<int>("countRow");
    QTest::addColumn<int>("unitRow");
    QTest::addColumn<QString>("endText");

    const QDateTime end(QDate(2024, 6, 30), QTime(23, 59, 59));
    // Type 0 has no row of its own, so the unit list falls back to the month in row 2. Count rows
    // start at 1: row 0 is count 1, and the three weeks below sit in row 2.
    QTest::newRow("no repetition opens monthly, count 1")
        << 0 << 1 << QDateTime() << 0 << 2 << Strings::text("EmptyTitle");
    QTest::newRow("every 3 weeks until June")
        << kWeek << 3 << end << 2 << kWeekRow << Formatters().mediumDateNoTimeString(end);
    // Taking one off a count of 0 would give row -1, so the editor has to settle on row 0 instead.
    QTest::newRow("a stored count of 0 shows 1")
        << kDay << 0 << QDateTime() << 0 << 0 << Strings::text("EmptyTitle");
}

void TransactionPeriodicityTest::loadingShowsTheRuleAndAsksTheOpenerToShowIt()
{
    QFETCH(int, type);
    QFETCH(int, count);
    QFETCH(QDateTime, end);
    QFETCH(int, countRow);
    QFETCH(int, unitRow);
    QFETCH(QString, endText);

    Fixture fixture(rule(type, count, false, end));
    TransactionPeriodicityViewController* editor = fixture.editor;
    QCOMPARE(editor->selectedRowInComponent(0), countRow);
    QCOMPARE(editor->selectedRowInComponent(1), unitRow);
    QCOMPARE(editor->endDateCell()->name()->text(), endText);
    QCOMPARE(editor->endDateCell()->clearButton()->isHidden(), !end.isValid());
    // The small height holds for the row with an end date too: loading shows the date but does not
    // open the calendar.
    QCOMPARE(fixture.popover->popoverContentSize(), QSize(320, 340));
    // Loading reports once, with nothing: the opener only shows its own rule again.
    QCOMPARE(fixture.reports.count(), 1);
    QVERIFY(fixture.reports.at(0).at(1).isNull());
    // Nothing is written before a save.
    QCOMPARE(editor->item()->periodicityType(), type);
}

void TransactionPeriodicityTest::tapOutsideSavesCountUnitAndCustomForm_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("custom");
    QTest::addColumn<int>("countRow");
    QTest::addColumn<int>("unitRow");
    QTest::addColumn<int>("expectedType");
    QTest::addColumn<int>("expectedCount");
    QTest::addColumn<bool>("expectedCustom");
    QTest::addColumn<QString>("expectedText");

    const QString year = Strings::text("PeriodicityItem_5");
    // The number in the key is not the stored type here: weeks are type 2 but their text is item
    // 3, while month and year use 4 and 5 in both places.
    const QString week = Strings::text("PeriodicityItem_3");
    const QString month = Strings::text("PeriodicityItem_4");
    QTest::newRow("12 years") << 0 << 1 << false << 11 << kYearRow << kYear << 12 << true
                              << QStringLiteral("12 x %1").arg(year);
    QTest::newRow("3 weeks") << kMonth << 1 << false << 2 << kWeekRow << kWeek << 3 << true
                             << QStringLiteral("3 x %1").arg(week);
    // Row -1 leaves a list untouched. Closing still saves the month that was on show, but the rule
    // does not become custom and its text has no "1 x" in front.
    QTest::newRow("no repetition closed at once becomes monthly")
        << 0 << 1 << false << -1 << -1 << kMonth << 1 << false << month;
    // The custom flag shapes the text, not the count: one custom week reads "1 x" and the unit,
    // while the plain month above reads as the unit alone.
    QTest::newRow("a count set back to 1 stays custom")
        << kWeek << 3 << true << 0 << kWeekRow << kWeek << 1 << true
        << QStringLiteral("1 x %1").arg(week);
}

void TransactionPeriodicityTest::tapOutsideSavesCountUnitAndCustomForm()
{
    QFETCH(int, type);
    QFETCH(int, count);
    QFETCH(bool, custom);
    QFETCH(int, countRow);
    QFETCH(int, unitRow);
    QFETCH(int, expectedType);
    QFETCH(int, expectedCount);
    QFETCH(bool, expectedCustom);
    QFETCH(QString, expectedText);

    // The test keeps its own pointer so that it can read what the editor wrote.
    std::shared_ptr<Periodicity> periodicity = rule(type, count, custom);
    Fixture fixture(periodicity);
    if (countRow >= 0)
        fixture.editor->selectRow(countRow, 0);
    if (unitRow >= 0)
        fixture.editor->selectRow(unitRow, 1);
    fixture.tapOutside();

    QCOMPARE(periodicity->periodicityType(), expectedType);
    QCOMPARE(periodicity->count(), expectedCount);
    QCOMPARE(periodicity->isCustom(), expectedCustom);
    QCOMPARE(periodicity->description(), expectedText);
    // The save hands the opener its own rule.
    QCOMPARE(fixture.reports.count(), 2);
    // Compares pointers, not contents: the opener must get back the very object it passed in. The
    // cast gives both sides the same type.
    QCOMPARE(keyedobject::fromVariant(fixture.reports.at(1).at(1)),
             std::static_pointer_cast<KeyedObject>(periodicity));
}

void TransactionPeriodicityTest::
    openingTheEndDateProposesTheEndOfTheLaterOfTransactionDayAndToday_data()
{
    QTest::addColumn<QDateTime>("transactionDate");
    QTest::addColumn<QDateTime>("proposed");

    // Now is 10 March 2024, noon.
    QTest::newRow("transaction next month") << QDateTime(QDate(2024, 4, 15), QTime(9, 0))
                                            << QDateTime(QDate(2024, 4, 15), QTime(23, 59, 59));
    // Today wins here. 5 January is before 10 March, so proposing the transaction day would offer
    // an end that has already passed.
    QTest::newRow("transaction in the past") << QDateTime(QDate(2024, 1, 5), QTime(9, 0))
                                             << QDateTime(QDate(2024, 3, 10), QTime(23, 59, 59));
}

void TransactionPeriodicityTest::openingTheEndDateProposesTheEndOfTheLaterOfTransactionDayAndToday()
{
    QFETCH(QDateTime, transactionDate);
    QFETCH(QDateTime, proposed);

    std::shared_ptr<Periodicity> periodicity = rule(kMonth, 1, false);
    Fixture fixture(periodicity, transactionDate);
    fixture.tapEndDateRow();

    QCOMPARE(fixture.editor->endDate(), proposed);
    QVERIFY(!fixture.editor->endDateCell()->clearButton()->isHidden());
    QVERIFY(fixture.editor->datePicker());
    QCOMPARE(fixture.editor->datePicker()->selectedDate(), proposed.date());
    // The calendar's lower limit is the transaction day even when today is proposed: in the second
    // row 10 March is selected, but days back to 5 January can be picked.
    QCOMPARE(fixture.editor->datePicker()->minimumDate(), transactionDate.date());
    QCOMPARE(fixture.popover->popoverContentSize(), QSize(320, 556));

    // A day picked on the calendar is saved as the end of that day.
    fixture.editor->datePicker()->setSelectedDate(QDate(2024, 9, 1));
    fixture.tapOutside();
    QCOMPARE(periodicity->endDate(), QDateTime(QDate(2024, 9, 1), QTime(23, 59, 59)));
}

void TransactionPeriodicityTest::
    clearingTheEndDateWhileTheCalendarIsOpenClosesItAndShrinksThePopover()
{
    const QDateTime end(QDate(2024, 6, 30), QTime(23, 59, 59));
    std::shared_ptr<Periodicity> periodicity = rule(kMonth, 1, false, end);
    Fixture fixture(periodicity);
    fixture.tapEndDateRow();
    QVERIFY(fixture.editor->datePicker());
    QCOMPARE(fixture.popover->popoverContentSize(), QSize(320, 556));

    // One click has to undo three things: the date, the open calendar and the extra popover height
    // that came with it.
    fixture.editor->endDateCell()->clearButton()->click();

    QVERIFY(!fixture.editor->datePicker());
    QCOMPARE(fixture.popover->popoverContentSize(), QSize(320, 340));
    QVERIFY(fixture.popover->isPopoverVisible());
    QCOMPARE(fixture.editor->endDateCell()->name()->text(), Strings::text("EmptyTitle"));
    QVERIFY(fixture.editor->endDateCell()->clearButton()->isHidden());
    fixture.tapOutside();
    // The old 30 June must not survive in the rule; an invalid date is how "no end" is saved.
    QVERIFY(!periodicity->endDate().isValid());
}

void TransactionPeriodicityTest::movingTheTransactionPastTheEndDateMovesTheEndDateOnReopening()
{
    const QDateTime end(QDate(2024, 6, 30), QTime(23, 59, 59));
    std::shared_ptr<Periodicity> periodicity = rule(kMonth, 1, false, end);
    Fixture fixture(periodicity, QDateTime(QDate(2024, 3, 15), QTime(9, 0)));
    // Saving without a change keeps 30 June, so the move checked next comes from the later
    // transaction date alone.
    fixture.tapOutside();
    QCOMPARE(periodicity->endDate(), end);

    // The transaction now falls after the end date.
    fixture.open(QDateTime(QDate(2024, 8, 20), QTime(14, 30)));
    // 20 August at 14:30 is after the end of 30 June, so the end date moves to the last second of
    // the new transaction day, not to 14:30.
    const QDateTime moved(QDate(2024, 8, 20), QTime(23, 59, 59));
    QCOMPARE(fixture.editor->endDate(), moved);
    fixture.tapOutside();
    QCOMPARE(periodicity->endDate(), moved);

    // An earlier transaction date leaves a later end date alone.
    fixture.open(QDateTime(QDate(2024, 5, 1), QTime(8, 0)));
    QCOMPARE(fixture.editor->endDate(), moved);
}

void TransactionPeriodicityTest::reopeningAfterTheRuleWasResetShowsAndSavesTheEarlierChoice()
{
    std::shared_ptr<Periodicity> periodicity = rule(0, 1, false);
    Fixture fixture(periodicity);
    fixture.editor->selectRow(11, 0);
    fixture.editor->selectRow(kYearRow, 1);
    fixture.tapOutside();
    QCOMPARE(periodicity->periodicityType(), kYear);

    // What the transaction editor's clear button does to its row's rule.
    periodicity->setPeriodicityType(0);
    periodicity->setCount(1);
    periodicity->setIsCustom(false);
    periodicity->setEndDate({});

    fixture.open(QDateTime(QDate(2024, 3, 15), QTime(9, 0)));
    // The rule now says count 1 and no unit, yet the lists stay at 12 years. The editor keeps its
    // own choice, and the next save writes it over the reset rule.
    QCOMPARE(fixture.editor->selectedRowInComponent(0), 11);
    QCOMPARE(fixture.editor->selectedRowInComponent(1), kYearRow);
    fixture.tapOutside();
    QCOMPARE(periodicity->periodicityType(), kYear);
    QCOMPARE(periodicity->count(), 12);
    QVERIFY(periodicity->isCustom());
}

// QTEST_MAIN supplies the program's entry point. The moc file is included after it because the
// Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TransactionPeriodicityTest)
#include "tst_transactionperiodicity.moc"
