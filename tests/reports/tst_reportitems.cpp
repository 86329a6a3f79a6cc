/*
 * Checks the plain value objects behind the reports, with no profile or database. The budget item
 * gets most of the attention, because its totals can be computed from parts or set by hand and its
 * value can be overridden. The other tests cover the dropped description, exact equality, and the
 * name an asset hands to its detail.
 */
#include "model/BudgetReportItem.h"
#include "reports/AssetsReportItem.h"
#include "reports/DiagramReportItem.h"
#include "reports/ReportItem.h"

#include <QTest>

using namespace dorvask;

class ReportItemsTest : public QObject
{
    Q_OBJECT

private slots:
    void budgetItemKeepsTotalsAndPrefersAnExplicitValue();
    void planTotalFollowsWhicheverPartWasSetLast();
    void reportItemDropsItsDescription();
    void equalityComparesNamesAndExactValues_data();
    void equalityComparesNamesAndExactValues();
    void assetNameReachesItsDetail();
    void copiesOfABudgetItemKeepTheExplicitValue();
};

void ReportItemsTest::budgetItemKeepsTotalsAndPrefersAnExplicitValue()
{
    BudgetReportItem item;
    item.setFactIncomeSum(250);
    // Outcome is given as a positive amount and subtracted: 250 - 90 = 160.
    item.setFactOutcomeSum(90);
    QCOMPARE(item.factSum(), 160.0);
    QCOMPARE(item.value(), 160.0);

    item.setFactSum(7);
    QCOMPARE(item.factSum(), 7.0);
    // value() does not follow a total set by hand; it still gives the difference of the parts.
    QCOMPARE(item.value(), 160.0);

    // Setting a part again replaces the hand-set total.
    item.setFactOutcomeSum(50);
    // 250 - 50; the 7 is forgotten.
    QCOMPARE(item.factSum(), 200.0);

    // Once set, an explicit value wins over the parts, and later changes to them no longer reach
    // value().
    item.setValue(-4);
    QCOMPARE(item.value(), -4.0);
    item.setFactIncomeSum(1000);
    QCOMPARE(item.value(), -4.0);
}

void ReportItemsTest::planTotalFollowsWhicheverPartWasSetLast()
{
    BudgetReportItem item;
    item.setPlanOutcomeSum(60);
    // A missing income part counts as zero, so the total is 0 - 60.
    QCOMPARE(item.planSum(), -60.0);
    item.setPlanIncomeSum(100);
    // 100 - 60, with the outcome set earlier still counted.
    QCOMPARE(item.planSum(), 40.0);
    item.setPlanSum(3);
    QCOMPARE(item.planSum(), 3.0);
    // Setting the total by hand leaves both parts as they were.
    QCOMPARE(item.planIncomeSum(), 100.0);
    QCOMPARE(item.planOutcomeSum(), 60.0);
    // Plan parts never touch the fact side.
    QCOMPARE(item.factSum(), 0.0);
    QCOMPARE(item.value(), 0.0);
}

// The description is discarded by the constructor and by the setter alike, while the other
// arguments are kept.
void ReportItemsTest::reportItemDropsItsDescription()
{
    ReportItem item(QStringLiteral("Cash"), 5, Qt::red, QStringLiteral("x"));
    QCOMPARE(item.description(), QString());
    item.setDescription(QStringLiteral("y"));
    QCOMPARE(item.description(), QString());
    QCOMPARE(item.name(), QStringLiteral("Cash"));
    QCOMPARE(item.value(), 5.0);
    QVERIFY(item.items().isEmpty());
    QCOMPARE(item.rect(), QRectF());
    QVERIFY(item.image().isNull());
    QVERIFY(!item.isOthers());
}

// Values are compared without tolerance and names with regard to case.
void ReportItemsTest::equalityComparesNamesAndExactValues_data()
{
    QTest::addColumn<QString>("otherName");
    QTest::addColumn<double>("otherValue");
    QTest::addColumn<bool>("equal");

    QTest::newRow("same name and value") << "Boat" << 5.0 << true;
    QTest::newRow("a ten-millionth apart") << "Boat" << 5.0000001 << false;
    QTest::newRow("another name") << "boat" << 5.0 << false;
}

void ReportItemsTest::equalityComparesNamesAndExactValues()
{
    QFETCH(QString, otherName);
    QFETCH(double, otherValue);
    QFETCH(bool, equal);

    // The colours differ on purpose: equality must ignore them.
    const ReportItem item(QStringLiteral("Boat"), 5.0, Qt::blue);
    const ReportItem other(otherName, otherValue, Qt::green);
    QCOMPARE(item.isEqualToObject(other), equal);
    // Checked both ways round, since the relation has to be symmetric.
    QCOMPARE(other.isEqualToObject(item), equal);
}

void ReportItemsTest::assetNameReachesItsDetail()
{
    AssetsReportItem item;
    QCOMPARE(item.name(), QString());
    QCOMPARE(item.detail().itemName, QString());
    QVERIFY(item.detail().incomeArray.isEmpty());
    QVERIFY(item.detail().outcomeArray.isEmpty());

    item.setName(QStringLiteral("Boat"));
    // The detail is asked for again after the change, so a rename must show up there too.
    QCOMPARE(item.detail().itemName, QStringLiteral("Boat"));
}

void ReportItemsTest::copiesOfABudgetItemKeepTheExplicitValue()
{
    // The cash-flow series are handed around as copies.
    BudgetReportItem item;
    item.setFactIncomeSum(10);
    item.setValue(99);
    // The list holds a copy. If it lost the explicit value, value() would fall back to the fact
    // total of 10.
    const QList<BudgetReportItem> series{item};
    QCOMPARE(series.first().value(), 99.0);
    QCOMPARE(series.first().factSum(), 10.0);
}

QTEST_MAIN(ReportItemsTest)
#include "tst_reportitems.moc"
