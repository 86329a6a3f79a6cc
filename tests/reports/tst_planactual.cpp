/*
 * Exercises the plan-versus-fact report, from the slices of a diagram up to whole trees built from
 * a profile. The tree tests fill a fixture with accounts, categories, payees, plan lines and
 * transactions, choose the grouping in the settings, and then read the two roots that
 * dataPlanActual returns, income first and expense second. The slice and hint tests call the
 * report logic directly, without a database. A last test covers small value objects whose caption,
 * colour or dates depend on when they are read or made.
 */
#include "ReportTestFixture.h"
#include "foundation/Clock.h"
#include "foundation/ReportColors.h"
#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "model/Currency.h"
#include "model/DateReportItem.h"
#include "reports/FutureBalanceReportItem.h"
#include "reports/FutureBalanceValueReportItem.h"
#include "schema/ReportProvider.h"

#include <QObject>
#include <QtTest>

#include <memory>

using namespace dorvask;
using test::midnight;
using T = TransactionType::Identifier;
using Logic = DiagramReportItemLogic;

namespace {

const QDateTime kBegin = midnight(2024, 1, 1);
const QDateTime kEnd = midnight(2024, 1, 31);
constexpr qint32 kMonthly = 4;

// Slice expectations: fact value, palette position, whether it is the others slice.
struct Slice
{
    double fact = 0;
    // For a kept slice this is also the item's position in the input, which is how the test finds
    // the item's key.
    int color = 0;
    bool others = false;
};

// Joins in list order, so a single comparison checks names, count and order together.
QString namesOf(const ReportItem::ItemList& items)
{
    QStringList names;
    for (const auto& item : items)
        names.append(item->name());
    return names.join(QLatin1Char('|'));
}

// Looks at direct children and takes the first match. The result is null both when no name matches
// and when the match is not a DiagramReportItem, so callers verify it before use.
std::shared_ptr<DiagramReportItem> childNamed(const ReportItem& parent, const QString& name)
{
    for (const auto& item : parent.items()) {
        if (item->name() == name)
            return std::dynamic_pointer_cast<DiagramReportItem>(item);
    }
    return nullptr;
}

} // namespace

Q_DECLARE_METATYPE(QList<Slice>)

class PlanActualTest : public QObject
{
    Q_OBJECT

private slots:
    void slicesMergeSmallItems_data();
    void slicesMergeSmallItems();
    void categoryGroupingSumsChildrenUnderFixedRoots();
    void payeeGroupingFollowsPlanAndTransactionPayees();
    void unknownGroupingLeavesRootsEmpty();
    void reviewHint_data();
    void reviewHint();
    void valueObjects();
};

// An item whose share of the total is 4.5 per cent or less goes into one others slice, which comes
// last and takes the colour after those of the kept slices.
void PlanActualTest::slicesMergeSmallItems_data()
{
    QTest::addColumn<QList<double>>("facts");
    QTest::addColumn<QList<Slice>>("slices");

    // The total is 100, so 6 keeps its slice while 3 and 1 merge into 4.
    QTest::newRow("small ones merged")
        << QList<double>{70, 20, 6, 3, 1} << QList<Slice>{{70, 0}, {20, 1}, {6, 2}, {4, 3, true}};
    // 9 of 200 is exactly 4.5 per cent, so the limit itself counts as small. An others slice is
    // made even for one item.
    QTest::newRow("exactly 4.5 per cent joins the others")
        << QList<double>{150, 41, 9} << QList<Slice>{{150, 0}, {41, 1}, {9, 2, true}};
    // In single precision the second share reads as exactly 4.5 per cent.
    QTest::newRow("share just above 4.5 per cent of a large total")
        << QList<double>{19100000, 900000.01} << QList<Slice>{{19100000, 0}, {900000.01, 1}};
    QTest::newRow("all large") << QList<double>{45, 45, 10}
                               << QList<Slice>{{45, 0}, {45, 1}, {10, 2}};
    // The negative item gets no slice and is not added to an others slice either.
    QTest::newRow("negative left out")
        << QList<double>{80, 30, -10} << QList<Slice>{{80, 0}, {30, 1}};
    // Slices run from the largest value down, so -40 precedes -60, yet each keeps the colour of
    // its input position: 1 comes before 0.
    QTest::newRow("all negative keep their slices")
        << QList<double>{-60, -40} << QList<Slice>{{-40, 1}, {-60, 0}};
    // A total of zero gives no shares to draw, so the result is as empty as for no items.
    QTest::newRow("all zero") << QList<double>{0, 0} << QList<Slice>{};
    QTest::newRow("empty") << QList<double>{} << QList<Slice>{};
}

void PlanActualTest::slicesMergeSmallItems()
{
    QFETCH(QList<double>, facts);
    QFETCH(QList<Slice>, slices);

    // Every item has the same name, so only the key tells a slice's item.
    ReportItem::ItemList items;
    QStringList keys;
    for (const double fact : facts) {
        // The item starts with an invalid colour, so the palette colour checked below must have
        // been set by the logic.
        auto item = std::make_shared<DiagramReportItem>(QStringLiteral("Garden"), QColor());
        item->setFactValue(fact);
        // Plan is twice the fact so that a kept slice's plan can be checked from its expected fact
        // alone.
        item->setPlanValue(fact * 2);
        items.append(item);
        keys.append(item->primaryKey());
    }
    const auto result = Logic::sortedArrayByAsc(items, false);
    // Sizes are compared first because the loop indexes the expected list by the result's
    // positions.
    QCOMPARE(result.size(), slices.size());
    for (qsizetype i = 0; i < result.size(); ++i) {
        const auto& slice = result.at(i);
        const Slice& expected = slices.at(i);
        QCOMPARE(slice->factValue(), expected.fact);
        QCOMPARE(slice->color(), reportcolors::reportItemColorAtIndex(unsigned(expected.color)));
        QCOMPARE(slice->isOthers(), expected.others);
        if (expected.others) {
            QCOMPARE(slice->name(), Strings::text("OtherTitle"));
            // The others slice is an item of its own, with a key that none of the merged items
            // has.
            QVERIFY(!keys.contains(slice->primaryKey()));
        } else {
            QCOMPARE(slice->primaryKey(), keys.at(expected.color));
            QCOMPARE(slice->planValue(), expected.fact * 2);
        }
    }
}

// Fuel and Repair carry the amounts and Car has none of its own, so the totals on Car and on the
// expense root can only come from summing children.
void PlanActualTest::categoryGroupingSumsChildrenUnderFixedRoots()
{
    test::ReportFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    const auto salary = f.addCategory(QStringLiteral("Salary"), Categories::kIncome);
    const auto car = f.addCategory(QStringLiteral("Car"), Categories::kExpense);
    const auto fuel = f.addCategory(QStringLiteral("Fuel"), Categories::kExpense, car);
    const auto repair = f.addCategory(QStringLiteral("Repair"), Categories::kExpense, car);
    QVERIFY(cash && salary && car && fuel && repair);
    // The plan has no end date and counts once in the reported month, which gives the 100 expected
    // below.
    QVERIFY(!f.insertPlanLine(fuel->primaryKey(), 100, kBegin, {}, kMonthly).isEmpty());
    QVERIFY(f.add({T::Income, cash, 500, midnight(2024, 1, 5), salary}));
    QVERIFY(f.add({T::Expense, cash, 30, midnight(2024, 1, 6), fuel}));
    QVERIFY(f.add({T::Expense, cash, 20, midnight(2024, 1, 7), repair}));
    // Group 0 arranges the tree by category; the payee test uses 1.
    f.settings->setReportsGroup(0);

    const auto roots = f.report->dataPlanActual(kBegin, kEnd);
    QCOMPARE(roots.size(), 2);
    QCOMPARE(roots.at(0)->primaryKey(), Logic::kIncomeRootKey);
    QCOMPARE(roots.at(0)->name(), Strings::text("IncomeTitle"));
    QVERIFY(roots.at(0)->isIncome());
    QCOMPARE(roots.at(0)->color(), QColor::fromRgbF(0.125F, 0.435F, 0.75F, 1.0F));
    QCOMPARE(roots.at(1)->primaryKey(), Logic::kExpenseRootKey);
    QCOMPARE(roots.at(1)->name(), Strings::text("OutcomeTitle"));
    QVERIFY(!roots.at(1)->isIncome());
    QCOMPARE(roots.at(1)->color(), QColor::fromRgbF(0.69F, 0.07F, 0.047F, 1.0F));

    QCOMPARE(roots.at(0)->factValue(), 500.0);
    const auto carNode = childNamed(*roots.at(1), QStringLiteral("Car"));
    QVERIFY(carNode);
    QCOMPARE(carNode->primaryKey(), car->primaryKey());
    QCOMPARE(namesOf(carNode->items()), QStringLiteral("Fuel|Repair"));
    // 30 for fuel plus 20 for repair.
    QCOMPARE(carNode->factValue(), 50.0);
    QCOMPARE(carNode->planValue(), 100.0);
    QCOMPARE(roots.at(1)->factValue(), 50.0);
    QCOMPARE(roots.at(1)->planValue(), 100.0);
}

// Plan and fact pick their payee separately: a plan line brings its category under the planned
// payee, while a transaction goes under the payee it names itself.
void PlanActualTest::payeeGroupingFollowsPlanAndTransactionPayees()
{
    test::ReportFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    const auto food = f.addCategory(QStringLiteral("Food"), Categories::kExpense);
    const auto payee = f.addPayee(QStringLiteral("Market"));
    QVERIFY(cash && food && payee);
    // The first line has no payee, the second has one: the whole plan goes to that payee.
    QVERIFY(!f.insertPlanLine(food->primaryKey(), 60, midnight(2023, 12, 1), midnight(2024, 1, 15),
                              kMonthly)
                 .isEmpty());
    const QString second =
        f.insertPlanLine(food->primaryKey(), 90, midnight(2024, 1, 16), {}, kMonthly);
    QVERIFY(!second.isEmpty());
    // The payee is written straight into the second plan row, and this has to happen before the
    // report is computed.
    QVERIFY(f.profile->exec(QStringLiteral("UPDATE `planItem` SET `payeePrimaryKey` = '%1' WHERE "
                                           "`primaryKey` = '%2'")
                                .arg(payee->primaryKey(), second)));
    // This expense has a category but no payee; the next two have a payee but no category.
    QVERIFY(f.add({T::Expense, cash, 10, midnight(2024, 1, 3), food}));
    QVERIFY(f.add({T::Expense, cash, 5, midnight(2024, 1, 4), nullptr, payee}));
    QVERIFY(f.add({T::Expense, cash, 7, midnight(2024, 1, 5), nullptr, payee}));

    // The category tree is computed first to supply the reference plan for Food, so the payee tree
    // is compared with it and not with a fixed number.
    f.settings->setReportsGroup(0);
    const auto byCategory = f.report->dataPlanActual(kBegin, kEnd);
    const auto foodNode = childNamed(*byCategory.at(1), QStringLiteral("Food"));
    QVERIFY(foodNode);
    // Without this, the later comparison of the two plans could pass with zero on both sides.
    QVERIFY(foodNode->planValue() > 0);

    f.settings->setReportsGroup(1);
    const auto roots = f.report->dataPlanActual(kBegin, kEnd);
    const auto expense = roots.at(1);
    // Market and the node for rows without a payee.
    QCOMPARE(expense->items().size(), 2);
    const auto market = childNamed(*expense, QStringLiteral("Market"));
    QVERIFY(market);
    QCOMPARE(market->primaryKey(), payee->primaryKey());
    const auto planned = childNamed(*market, QStringLiteral("Food"));
    QVERIFY(planned);
    QCOMPARE(planned->planValue(), foodNode->planValue());
    // The 10 spent on Food named no payee, so it must not appear under Market although the Food
    // plan does.
    QCOMPARE(planned->factValue(), 0.0);
    // Both rows without category are one node under the payee.
    const auto uncategorised = childNamed(*market, Strings::text("NotCategory"));
    QVERIFY(uncategorised);
    // 5 and 7 added up.
    QCOMPARE(uncategorised->factValue(), 12.0);
    QCOMPARE(market->items().size(), 2);

    const auto noPayee = childNamed(*expense, Strings::text("NotPayee"));
    QVERIFY(noPayee);
    QCOMPARE(noPayee->factValue(), 10.0);
    QCOMPARE(noPayee->planValue(), 0.0);
    const auto again = f.report->dataPlanActual(kBegin, kEnd);
    const auto noPayeeAgain = childNamed(*again.at(1), Strings::text("NotPayee"));
    QVERIFY(noPayeeAgain);
    // The no-payee node stands for no stored payee, yet its key must stay the same when the report
    // is computed again.
    QCOMPARE(noPayeeAgain->primaryKey(), noPayee->primaryKey());
}

// The expense lies inside the period, so empty roots can only be due to the grouping or the
// reversed dates. Both roots are still returned.
void PlanActualTest::unknownGroupingLeavesRootsEmpty()
{
    test::ReportFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    const auto food = f.addCategory(QStringLiteral("Food"), Categories::kExpense);
    QVERIFY(cash && food);
    QVERIFY(f.add({T::Expense, cash, 10, midnight(2024, 1, 3), food}));
    f.settings->setReportsGroup(3);

    const auto roots = f.report->dataPlanActual(kBegin, kEnd);
    QCOMPARE(roots.size(), 2);
    for (const auto& root : roots) {
        QVERIFY(root->items().isEmpty());
        QCOMPARE(root->planValue(), 0.0);
        QCOMPARE(root->factValue(), 0.0);
    }
    // An end before the begin computes nothing either.
    f.settings->setReportsGroup(0);
    const auto reversed = f.report->dataPlanActual(kEnd, kBegin);
    QVERIFY(reversed.at(1)->items().isEmpty());
}

// Columns follow the argument order of reviewHint. The expense and none rows share their income
// counts, so 2 against 0 comes from the expense side alone: 5 children with 7 planned, against 4
// with 9.
void PlanActualTest::reviewHint_data()
{
    QTest::addColumn<int>("incomeChildren");
    QTest::addColumn<int>("incomePlanned");
    QTest::addColumn<int>("expenseChildren");
    QTest::addColumn<int>("expensePlanned");
    QTest::addColumn<int>("hint");

    QTest::newRow("income") << 2 << 0 << 4 << 1 << 3;
    QTest::newRow("expense") << 1 << 1 << 5 << 7 << 2;
    QTest::newRow("either") << 0 << 3 << 5 << 5 << 1;
    QTest::newRow("none") << 1 << 1 << 4 << 9 << 0;
}

void PlanActualTest::reviewHint()
{
    QFETCH(int, incomeChildren);
    QFETCH(int, incomePlanned);
    QFETCH(int, expenseChildren);
    QFETCH(int, expensePlanned);
    QFETCH(int, hint);
    QCOMPARE(Logic::reviewHint(incomeChildren, incomePlanned, expenseChildren, expensePlanned),
             hint);
}

void PlanActualTest::valueObjects()
{
    test::ReportFixture f;
    QVERIFY(f.isValid());
    const auto currency = f.profile->provider().defaultCurrency();
    QVERIFY(currency);

    DateReportItem item;
    // 7.125 is exact in binary and so a true tie. Banker's rounding goes to the even digit and
    // gives 7.12, where rounding half up would give 7.13.
    item.setValue(7.125);
    const QString caption = item.titleString();
    QCOMPARE(caption, QStringLiteral("%1: %2").arg(
                          Strings::text("FactTitle"),
                          RoundingMethods::bankingRoundingString(7.12, currency->symbol())));
    QVERIFY(caption.contains(QStringLiteral("7.12")));
    item.setValue(9);
    // The caption stays as it was first read; a later value does not change it.
    QCOMPARE(item.titleString(), caption);

    auto series = std::make_shared<FutureBalanceReportItem>();
    QVERIFY(!series->isChecked());
    QVERIFY(!series->valueArray());
    series->setColor(Qt::red);
    FutureBalanceValueReportItem point;
    // The point has no colour of its own here: it reads the series' colour and writes back to it,
    // as the two comparisons show.
    point.setBalanceReportItem(series);
    QCOMPARE(point.color(), QColor(Qt::red));
    point.setColor(Qt::blue);
    QCOMPARE(series->color(), QColor(Qt::blue));

    // Declared outside the block so that the record outlives the March clock.
    std::unique_ptr<ReportProvider> record;
    {
        ScopedFixedClock march(QDateTime(QDate(2024, 3, 14), QTime(9, 30)));
        record = std::make_unique<ReportProvider>();
    }
    ScopedFixedClock april(QDateTime(QDate(2024, 4, 2), QTime(9, 30)));
    // The clock now says April, so March dates prove that the period is fixed when the record is
    // made, not when it is read.
    QCOMPARE(record->beginDate(), midnight(2024, 3, 1));
    // Midnight at the start of the last day, not its end.
    QCOMPARE(record->endDate(), midnight(2024, 3, 31));
    QCOMPARE(record->beginViewDate(), midnight(2024, 3, 1));
    QVERIFY(!record->classType());
}

QTEST_MAIN(PlanActualTest)
#include "tst_planactual.moc"
