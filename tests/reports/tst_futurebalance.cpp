/*
 * Checks the future balance report: how it splits a period into points, what balance each series
 * starts from, and how planned and registered money moves it. Tests that query the report pin the
 * clock first, build a fixture with accounts and transactions, set the period, and then ask the
 * report for the points of one account or for the whole list of series. The pinned time decides
 * which points count as past, so the expected numbers hold only for the dates chosen here. The
 * merge test needs neither clock nor fixture, because it works on series made by hand.
 */
#include "ReportTestFixture.h"
#include "foundation/Clock.h"
#include "foundation/ReportColors.h"
#include "foundation/Strings.h"
#include "model/Currency.h"
#include "reports/FutureBalanceReportItem.h"
#include "reports/FutureBalanceValueReportItem.h"
#include "support/ScopedTimeZone.h"

#include <QObject>
#include <QtTest>

#include <memory>
#include <optional>

using namespace dorvask;
using test::midnight;
using T = TransactionType::Identifier;
using Logic = DiagramReportItemLogic;

namespace {

constexpr qint32 kMonthlyRule = 4;

QDateTime at(int year, int month, int dayOfMonth, int hour)
{
    return QDateTime(QDate(year, month, dayOfMonth), QTime(hour, 0));
}

// Builds a new rule on every call, so templates that repeat in the same way never share one
// Periodicity object.
std::shared_ptr<Periodicity> monthly()
{
    auto rule = std::make_shared<Periodicity>();
    rule->setPeriodicityType(kMonthlyRule);
    rule->setCount(1);
    return rule;
}

// Wraps an account in a bare series with no points of its own; the report needs the item to know
// whose balance to follow.
std::shared_ptr<FutureBalanceReportItem> seriesOf(const std::shared_ptr<Balance>& account)
{
    auto series = std::make_shared<FutureBalanceReportItem>();
    series->setItem(account);
    return series;
}

// A series of points with the values, each with an income caption when given.
std::shared_ptr<FutureBalanceReportItem> madeSeries(const QList<double>& values,
                                                    const QString& income = QString())
{
    auto series = std::make_shared<FutureBalanceReportItem>();
    Logic::PointList points;
    QDateTime date = midnight(2024, 3, 1);
    // Dates run day by day from 1 March 2024, so two series made here agree on the date at every
    // common position, which the merge test relies on.
    for (const double value : values) {
        auto point = std::make_shared<FutureBalanceValueReportItem>();
        point->setBalanceReportItem(series);
        point->setDate(date);
        point->setValue(value);
        // The income value is set together with the caption; a series made without a caption keeps
        // both at their defaults.
        if (!income.isEmpty()) {
            point->setIncomeString(income);
            point->setIncomeValue(1);
        }
        points.append(point);
        date = date.addDays(1);
    }
    series->setValueArray(points);
    return series;
}

} // namespace

// Qt Test runs the private slots as test functions. A slot ending in _data is not a test itself:
// it fills the table whose rows are passed one at a time to the slot of the same name without the
// suffix.
class FutureBalanceTest : public QObject
{
    Q_OBJECT

private slots:
    void pointsFollowPeriodLength_data();
    void pointsFollowPeriodLength();
    void startValueOfCardUsesUsableRate();
    void openOccurrenceBeforePeriodLowersStart_data();
    void openOccurrenceBeforePeriodLowersStart();
    void pointCaptionsAndTransfers();
    void pastPointsFollowTheRegisteredHistory();
    void selectionChecksSeries();
    void mergeSumsCommonPositions_data();
    void mergeSumsCommonPositions();
};

void FutureBalanceTest::pointsFollowPeriodLength_data()
{
    QTest::addColumn<QDateTime>("begin");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<int>("count");
    QTest::addColumn<QDateTime>("secondStart");
    QTest::addColumn<QDateTime>("lastStart");
    QTest::addColumn<QDateTime>("lastEnd");

    // The length of the period picks the step. Both ends count here: 31 days of March and 30 of
    // April give 61 points, and the last one starts and ends on 30 April.
    QTest::newRow("days") << midnight(2024, 3, 1) << midnight(2024, 4, 30) << 61
                          << midnight(2024, 3, 2) << midnight(2024, 4, 30) << midnight(2024, 4, 30);
    // Weeks are counted from the first day of the period, not from a calendar week. 1 March plus
    // 21 weeks is 26 July, the 22nd point, which is cut off at the end of the period on 31 July.
    QTest::newRow("weeks") << midnight(2024, 3, 1) << midnight(2024, 7, 31) << 22
                           << midnight(2024, 3, 8) << midnight(2024, 7, 26)
                           << midnight(2024, 7, 31);
    // Months snap to the calendar after the first point: it starts on 20 March, the next on 1
    // April, and the ninth on 1 November. The first and last points are therefore partial months.
    QTest::newRow("months") << midnight(2024, 3, 20) << midnight(2024, 11, 5) << 9
                            << midnight(2024, 4, 1) << midnight(2024, 11, 1)
                            << midnight(2024, 11, 5);
}

void FutureBalanceTest::pointsFollowPeriodLength()
{
    QFETCH(QDateTime, begin);
    QFETCH(QDateTime, end);
    QFETCH(int, count);
    QFETCH(QDateTime, secondStart);
    QFETCH(QDateTime, lastStart);
    QFETCH(QDateTime, lastEnd);

    // The fixed day lies before the period of every row, which is why even the first point must
    // not be past.
    ScopedFixedClock clock(midnight(2024, 2, 1));
    test::ReportFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    QVERIFY(cash);
    f.period(begin, end);
    const auto points = f.report->futureBalancePoints(seriesOf(cash));
    QCOMPARE(points.size(), count);
    QCOMPARE(points.first()->date(), begin);
    QCOMPARE(points.at(1)->date(), secondStart);
    // Neighbouring points do not overlap: one ends a second before the next begins. The last point
    // ends at the period's end instead.
    QCOMPARE(points.first()->endDate(), secondStart.addSecs(-1));
    QCOMPARE(points.last()->date(), lastStart);
    QCOMPARE(points.last()->endDate(), lastEnd);
    QVERIFY(!points.first()->isPast());
}

void FutureBalanceTest::startValueOfCardUsesUsableRate()
{
    ScopedFixedClock clock(midnight(2024, 2, 1));
    test::ReportFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.setRate(QStringLiteral("EUR"), 1.5));
    const auto card = f.addAccount(Balance::kCreditCard, QStringLiteral("Card"));
    QVERIFY(card);
    card->setCurrency(f.currencies->getCurrency(QStringLiteral("EUR")));
    card->setSum(300);
    f.period(midnight(2024, 3, 1), midnight(2024, 3, 3));

    const auto points = f.report->futureBalancePoints(seriesOf(card));
    QCOMPARE(points.size(), 3);
    // A card's sum is debt, so it enters with a minus sign, and it is divided by the currency's
    // rate: 300 / 1.5 = 200, giving -200.
    QCOMPARE(points.first()->value(), -200.0);

    // A rate the setter refuses, as an object read from a row that holds it has it.
    auto broken = std::make_shared<Currency>(Currency::blank);
    // Copying the blank currency and giving it a key leaves its rate at zero, a state that setRate
    // would not produce.
    broken->setKey(QStringLiteral("EUR"));
    QCOMPARE(broken->rate(), 0.0);
    card->setCurrency(broken);
    const auto unguarded = f.report->futureBalancePoints(seriesOf(card));
    // With a zero rate the sum is taken unconverted, so 300 stays -300. Dividing by the rate would
    // give an infinite value, which the next check would also catch at the last point.
    QCOMPARE(unguarded.first()->value(), -300.0);
    QVERIFY(std::isfinite(unguarded.last()->value()));
}

void FutureBalanceTest::openOccurrenceBeforePeriodLowersStart_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("due");

    // The occurrence of 10 March falls three weeks before the period starts on 1 April, and must
    // still count as open.
    QTest::newRow("weeks before") << QByteArray("UTC") << at(2024, 3, 10, 12);
    // The last day before the period has only 23 hours there.
    QTest::newRow("short last day") << QByteArray("Europe/Berlin") << at(2024, 3, 31, 12);
}

void FutureBalanceTest::openOccurrenceBeforePeriodLowersStart()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, due);

    test::ScopedTimeZone timeZone(zone);
    ScopedFixedClock clock(at(2024, 4, 10, 9));
    test::ReportFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    const auto food = f.addCategory(QStringLiteral("Food"), Categories::kExpense);
    QVERIFY(cash && food);
    // The date is put together again from its parts because the data slot ran before the zone was
    // switched; this way noon means noon in the row's zone.
    QVERIFY(f.add({.type = T::Expense,
                   .account = cash,
                   .sum = 25,
                   .date = QDateTime(due.date(), due.time()),
                   .category = food,
                   .rowClass = Transaction::Planned,
                   .rule = monthly()}));
    // A template without a repetition rule has no occurrences.
    QVERIFY(f.add({.type = T::Expense,
                   .account = cash,
                   .sum = 1000,
                   .date = QDateTime(due.date(), due.time()),
                   .category = food,
                   .rowClass = Transaction::Planned}));
    // This registered income accounts for the 100 that the account holds below.
    QVERIFY(f.add({.type = T::Income, .account = cash, .sum = 100, .date = midnight(2024, 3, 1)}));
    f.settle();
    cash->setSum(100);
    f.period(midnight(2024, 4, 1), midnight(2024, 4, 10));

    const auto points = f.report->futureBalancePoints(seriesOf(cash));
    QCOMPARE(points.size(), 10);
    // 100 on the account less the open planned expense of 25 gives 75. Had the template without a
    // rule counted, its 1000 would have pushed the start far below zero.
    QCOMPARE(points.first()->value(), 75.0);
    // The clock stands at 9:00 on 10 April, so 1 April is over while the last point's day is still
    // running and is not past.
    QVERIFY(points.first()->isPast());
    QVERIFY(!points.last()->isPast());
}

void FutureBalanceTest::pointCaptionsAndTransfers()
{
    ScopedFixedClock clock(midnight(2024, 2, 1));
    test::ReportFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    const auto savings = f.addAccount(Balance::kCash, QStringLiteral("Savings"));
    const auto salary = f.addCategory(QStringLiteral("Salary"), Categories::kIncome);
    QVERIFY(cash && savings && salary);
    // Adds a monthly template due at noon on a day in March. Passing a second account makes it a
    // transfer, which carries no category; otherwise the salary category is used. The period ends
    // on 20 March, so each template occurs once in it.
    const auto planned = [&](qint32 type, const std::shared_ptr<Balance>& account, double sum,
                             int dayOfMonth, const std::shared_ptr<Balance>& second = nullptr) {
        return f.add({.type = type,
                      .account = account,
                      .sum = sum,
                      .date = at(2024, 3, dayOfMonth, 12),
                      .category = second ? nullptr : salary,
                      .rowClass = Transaction::Planned,
                      .second = second,
                      .rule = monthly()});
    };
    const auto pay = planned(T::Income, cash, 1000, 5);
    QVERIFY(pay);
    QVERIFY(planned(T::Income, cash, 10, 10));
    QVERIFY(planned(T::Income, cash, 20, 10));
    QVERIFY(planned(T::Transfer, savings, 30, 12, cash));
    f.period(midnight(2024, 3, 1), midnight(2024, 3, 20));

    const auto points = f.report->futureBalancePoints(seriesOf(cash));
    QCOMPARE(points.size(), 20);
    // Points are daily from 1 March, so the index is the day of the month minus one: index 4 is
    // the 5th.
    const auto& salaryDay = points.at(4);
    QCOMPARE(salaryDay->incomeValue(), 1000.0);
    // A lone income lends its own title to the point, fitted to a width. The expected text is
    // computed with the same width and font, so the check does not depend on the fonts of the
    // machine.
    QCOMPARE(salaryDay->incomeString(),
             pay->titleStringForWidth(
                 100, reportcolors::systemFontOfSize(reportcolors::kSystemFontSize)));
    QVERIFY(salaryDay->expenseString().isEmpty());
    // Two incomes on the 10th have no common title, so the general caption stands in, while their
    // values add up: 10 + 20 = 30.
    QCOMPARE(points.at(9)->incomeString(), Strings::text("IncomeTitle"));
    QCOMPARE(points.at(9)->incomeValue(), 30.0);
    // The balance builds up from zero: 1000 + 10 + 20 = 1030 on the 11th. The transfer of the 12th
    // is already in that day's own point, giving 1060.
    QCOMPARE(points.at(10)->value(), 1030.0);
    QCOMPARE(points.at(11)->value(), 1060.0);
    QCOMPARE(points.at(11)->incomeValue(), 30.0);

    // The same transfer seen from the paying side: 30 leaves savings on the 12th, so it shows
    // there as an expense and takes the balance from 0 to -30.
    const auto fromSavings = f.report->futureBalancePoints(seriesOf(savings));
    QCOMPARE(fromSavings.at(11)->value(), -30.0);
    QCOMPARE(fromSavings.at(11)->expenseValue(), 30.0);
}

void FutureBalanceTest::pastPointsFollowTheRegisteredHistory()
{
    ScopedFixedClock clock(midnight(2024, 6, 15));
    test::ReportFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    const auto card = f.addAccount(Balance::kCreditCard, QStringLiteral("Card"));
    QVERIFY(cash && card);
    QVERIFY(f.add({.type = T::Income, .account = cash, .sum = 100, .date = midnight(2005, 3, 10)}));
    QVERIFY(f.add({.type = T::Expense, .account = cash, .sum = 30, .date = midnight(2010, 7, 1)}));
    QVERIFY(
        f.add({.type = T::Expense, .account = card, .sum = 45.99, .date = midnight(2005, 2, 3)}));
    f.settle();
    // The current sum agrees with the registered history, 100 - 30 = 70, and is also what the last
    // point shows.
    cash->setSum(70);
    f.period(midnight(2005, 1, 1), midnight(2024, 12, 31));

    // One point a month from January 2005: the balance moves when the money moved.
    const auto points = f.report->futureBalancePoints(seriesOf(cash));
    // Twenty years of twelve months. Index 2 is March 2005, the month of the income; index 5 * 12
    // + 6 is July 2010, the month of the expense, and the index before it still shows 100.
    QCOMPARE(points.size(), 240);
    QCOMPARE(points.at(0)->value(), 0.0);
    QCOMPARE(points.at(1)->value(), 0.0);
    QCOMPARE(points.at(2)->value(), 100.0);
    QCOMPARE(points.at(5 * 12 + 5)->value(), 100.0);
    QCOMPARE(points.at(5 * 12 + 6)->value(), 70.0);
    QCOMPARE(points.last()->value(), 70.0);

    // A card's debt lowers the balance from the day it was spent.
    const auto owed = f.report->futureBalancePoints(seriesOf(card));
    QCOMPARE(owed.at(0)->value(), 0.0);
    QCOMPARE(owed.at(1)->value(), -45.99);
    QCOMPARE(owed.at(200)->value(), -45.99);
}

void FutureBalanceTest::selectionChecksSeries()
{
    ScopedFixedClock clock(midnight(2024, 2, 1));
    test::ReportFixture f;
    QVERIFY(f.isValid());
    // The exact counts and the colour indexes below hold only if the report sees no accounts other
    // than those added here.
    QVERIFY(f.dropSeededAccounts());
    const auto cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    const auto card = f.addAccount(Balance::kCreditCard, QStringLiteral("Card"));
    QVERIFY(f.addAccount(Balance::kOtherAsset, QStringLiteral("House")));
    QVERIFY(cash && card);
    f.period(midnight(2024, 3, 1), midnight(2024, 3, 3));

    // Joins the names of the series that are both checked and filled with the three daily points
    // of the period, so a checked series without points would be missed and fail the comparison.
    const auto checkedOf = [](const Logic::SeriesList& series) {
        QStringList names;
        for (const auto& one : series) {
            if (one->isChecked() && one->valueArray() && one->valueArray()->size() == 3)
                names.append(one->item()->name());
        }
        return names.join(QLatin1Char('|'));
    };
    auto all = f.report->dataFutureBalance();
    // The house is another asset and gets no series, which leaves cash and card in the order they
    // were added.
    QCOMPARE(all.size(), 2);
    QCOMPARE(checkedOf(all), QStringLiteral("Cash|Card"));
    QCOMPARE(all.at(0)->color(), reportcolors::reportItemContrastColorAtIndex(0));
    QCOMPARE(all.at(1)->lightColor(),
             reportcolors::lightColor(reportcolors::reportItemContrastColorAtIndex(1)));

    f.settings->setFutureBalanceArray({card});
    all = f.report->dataFutureBalance();
    QCOMPARE(checkedOf(all), QStringLiteral("Card"));
    // An unchecked series stays in the list but its points are not computed. They can be filled in
    // later on request, as the call below does for cash.
    QVERIFY(!all.at(0)->valueArray());
    QCOMPARE(Logic::dataOnlyCheckedFutureBalance(all).size(), 1);
    f.report->fillDataFutureBalanceItem(all.at(0));
    QCOMPARE(all.at(0)->valueArray()->size(), 3);

    // An empty selection means no restriction, not an empty report: both accounts are checked
    // again.
    f.settings->setFutureBalanceArray({});
    QCOMPARE(checkedOf(f.report->dataFutureBalance()), QStringLiteral("Cash|Card"));
}

void FutureBalanceTest::mergeSumsCommonPositions_data()
{
    QTest::addColumn<QList<double>>("first");
    QTest::addColumn<QList<double>>("second");
    QTest::addColumn<QList<double>>("merged");

    QTest::newRow("equal") << QList<double>{1, 2, 3, 4} << QList<double>{10, 20, 30, 40}
                           << QList<double>{11, 22, 33, 44};
    // The merged series is as long as the shorter one, whichever comes first; the fourth value,
    // 40, has no partner and is dropped rather than carried over.
    QTest::newRow("shorter first")
        << QList<double>{1, 2, 3} << QList<double>{10, 20, 30, 40} << QList<double>{11, 22, 33};
    QTest::newRow("shorter second")
        << QList<double>{1, 2, 3, 4} << QList<double>{10, 20, 30} << QList<double>{11, 22, 33};
}

void FutureBalanceTest::mergeSumsCommonPositions()
{
    QFETCH(QList<double>, first);
    QFETCH(QList<double>, second);
    QFETCH(QList<double>, merged);

    const auto one = madeSeries(first, QStringLiteral("Salary"));
    one->setColor(Qt::red);
    const auto other = madeSeries(second, QStringLiteral("Rent"));
    const auto result = Logic::dataMergeFutureBalance({one, other});
    QCOMPARE(result.size(), 1);
    const auto series = result.first();
    // The result stands for several accounts, so it has no item of its own; it takes its colour
    // from the first series.
    QVERIFY(!series->item());
    QCOMPARE(series->color(), QColor(Qt::red));
    QVERIFY(series->valueArray());
    QCOMPARE(series->valueArray()->size(), merged.size());
    for (qsizetype i = 0; i < merged.size(); ++i) {
        const auto& point = series->valueArray()->at(i);
        QCOMPARE(point->value(), merged.at(i));
        QCOMPARE(point->date(), one->valueArray()->at(i)->date());
        QVERIFY(point->titleString().startsWith(Strings::text("FiltrTypeAllTitle") +
                                                QStringLiteral(": ")));
        // The captions "Salary" and "Rent" give way to the general one, and the income values of 1
        // from both series add up to 2.
        QCOMPARE(point->incomeString(), Strings::text("IncomeTitle"));
        QCOMPARE(point->incomeValue(), 2.0);
        // Merged points must refer to the merged series, not to the one they were summed from.
        QCOMPARE(point->balanceReportItem(), series);
    }
    QVERIFY(Logic::dataMergeFutureBalance({}).isEmpty());
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it; without it the meta-object code would be missing at link time.
QTEST_MAIN(FutureBalanceTest)
#include "tst_futurebalance.moc"
