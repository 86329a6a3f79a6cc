/*
 * Checks the row, the category header and the kind header of the budget list one at a time,
 * without the list around them. The fixture is used for its categories, while plan and fact are
 * set by hand through infoOf, so that a row's colours, bar and frames follow from known numbers.
 * Clicks are sent to the real widgets and recording delegates note what comes back. A header tells
 * its delegate of a fold during the click, but of the accessory click only later, so the tests
 * poll or wait for the latter.
 */
#include "BudgetScreenFixture.h"
#include "foundation/Strings.h"
#include "model/BudgetInfo.h"
#include "model/Categories.h"
#include "ui/budget/BudgetItemTableViewCell.h"
#include "ui/budget/BudgetItemView.h"
#include "ui/budget/BudgetSectionHeaderView.h"
#include "ui/budget/BudgetSectionTypeHeaderView.h"
#include "ui/kit/UICustomProgressView.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"

#include <QPushButton>
#include <QtTest>

using namespace dorvask;
using test::midnight;

namespace {

// The period is just what budgetInfoFrom asks for; infoOf then overwrites both sums, so no fact
// has to be added to the fixture.
const QDateTime kBegin = midnight(2024, 3, 1);
const QDateTime kEnd = midnight(2024, 3, 31);

// Records what a category header tells its delegate.
struct RecordingHeaderDelegate : BudgetSectionHeaderViewDelegate
{
    // Notes the state at the time of the call. The header has already changed by then, so false
    // means that it was just opened and true that it was just closed.
    void toggleBudgetSectionHeaderView(BudgetSectionHeaderView* header) override
    {
        toggles.append(header->isClosed());
    }
    // With answers set to false, the recorder plays a delegate that takes no accessory clicks.
    bool answersBudgetSectionHeaderViewAccessoryButtonClick() const override { return answers; }
    void budgetSectionHeaderViewAccessoryButtonClick(BudgetSectionHeaderView*) override
    {
        ++accessoryClicks;
    }

    bool answers = true;
    QList<bool> toggles;
    int accessoryClicks = 0;
};

std::shared_ptr<BudgetInfo> infoOf(const std::shared_ptr<Categories>& category, double plan,
                                   double fact)
{
    auto info = category->budgetInfoFrom(kBegin, kEnd);
    info->setPlanSum(plan);
    info->setFactSum(fact);
    return info;
}

} // namespace

class BudgetRowsTest : public QObject
{
    Q_OBJECT

private slots:
    void factLabelAndBarShowThePlan_data();
    void factLabelAndBarShowThePlan();
    void categoryWithoutSubItemsHasNoArrow();
    void rowIconSitsLeftOfTheText();
    void bodyTapOpensAClosedHeaderThenTellsTheDelegate();
    void bodyTapOnlyFoldsWhenTheDelegateDoesNotAnswer();
    void kindHeaderTapTellsTheDelegateAndShowsSelected();
};

// Progress is fact over plan, 130 / 100 = 1.3, and it may pass 1; without a plan there is nothing
// to divide by and a fact of 80 gives 2.0. An expense turns red only above its plan, so 100 of 100
// is still green, and an income above its plan stays green.
void BudgetRowsTest::factLabelAndBarShowThePlan_data()
{
    QTest::addColumn<int>("flowType");
    QTest::addColumn<double>("plan");
    QTest::addColumn<double>("fact");
    QTest::addColumn<QColor>("labelColor");
    QTest::addColumn<float>("progress");
    QTest::addColumn<QColor>("barColor");
    const QColor red = BudgetItemView::kOverPlanColor;
    const QColor green = BudgetItemView::kWithinPlanColor;
    const QColor redBar(233, 0, 49);
    const QColor greenBar(71, 162, 53);
    QTest::newRow("expense above its plan")
        << int(Categories::kExpense) << 100.0 << 130.0 << red << 1.3F << redBar;
    QTest::newRow("expense without a plan")
        << int(Categories::kExpense) << 0.0 << 80.0 << red << 2.0F << redBar;
    QTest::newRow("expense equal to its plan")
        << int(Categories::kExpense) << 100.0 << 100.0 << green << 1.0F << greenBar;
    QTest::newRow("income above its plan")
        << int(Categories::kIncome) << 100.0 << 150.0 << green << 1.5F << greenBar;
}

void BudgetRowsTest::factLabelAndBarShowThePlan()
{
    QFETCH(int, flowType);
    QFETCH(double, plan);
    QFETCH(double, fact);
    QFETCH(QColor, labelColor);
    QFETCH(float, progress);
    QFETCH(QColor, barColor);
    test::BudgetScreenFixture f;
    QVERIFY(f.isValid());
    const auto category = f.addCategory(QStringLiteral("Item"), flowType);

    BudgetItemView view(QRectF(0, 0, 250, 67));
    view.setItem(category);
    view.setBudgetItem(infoOf(category, plan, fact));

    QCOMPARE(view.factSumLabel()->textColor(), labelColor);
    QVERIFY(view.factSumLabel()->text().startsWith(Strings::text("FactTitle") + ": "));
    // QCOMPARE compares floats with a small tolerance, so a quotient such as 1.3 need not match to
    // the last bit.
    QCOMPARE(view.progressView()->progress(), progress);
    QCOMPARE(view.progressView()->fillColor(), barColor);
    // At or above the plan the bar is full.
    QCOMPARE(view.progressView()->fillRect().width(), double(view.progressView()->width()));
}

void BudgetRowsTest::categoryWithoutSubItemsHasNoArrow()
{
    test::BudgetScreenFixture f;
    QVERIFY(f.isValid());
    const auto parent = f.addCategory(QStringLiteral("Home"), Categories::kExpense);
    const auto child = f.addCategory(QStringLiteral("Power"), Categories::kExpense, parent);
    const auto leaf = f.addCategory(QStringLiteral("Food"), Categories::kExpense);

    BudgetSectionHeaderView withChildren(QRectF(0, 0, 300, 67));
    withChildren.setItem(parent);
    auto info = infoOf(parent, 10, 5);
    info->setSubItems({child});
    withChildren.setBudgetItem(info);
    QVERIFY(!withChildren.toggleButton()->isHidden());
    // Beside the arrow the item starts at 38 and is 254 wide, so it ends at 292. Without the arrow
    // it starts at 7 and still ends at 292: the space goes to the item on the left, and the right
    // margin stays 8.
    QCOMPARE(withChildren.itemView()->frame(), QRectF(38, 0, 300 - 46, 67));

    BudgetSectionHeaderView alone(QRectF(0, 0, 300, 67));
    alone.setItem(leaf);
    alone.setBudgetItem(infoOf(leaf, 10, 5));
    QVERIFY(alone.toggleButton()->isHidden());
    QVERIFY(alone.toggleButtonBackground()->isHidden());
    QCOMPARE(alone.itemView()->frame().x(), 7.0);
    QCOMPARE(alone.itemView()->frame().right(), 300.0 - 8);
}

void BudgetRowsTest::rowIconSitsLeftOfTheText()
{
    test::BudgetScreenFixture f;
    QVERIFY(f.isValid());
    const auto category = f.addCategory(QStringLiteral("Food"), Categories::kExpense);

    BudgetItemTableViewCell cell(QStringLiteral("BudgetItemTableViewCell"));
    cell.resize(320, 67);
    cell.setCategory(category);
    cell.setBudgetItem(infoOf(category, 10, 5));
    // The cell is never shown in this test, so the layout is asked for directly.
    cell.layoutSubviews();
    BudgetItemView* row = cell.itemView();
    QCOMPARE(row->frame().x(), 62.0);
    // The icon ends at 3 + 49 = 52 and the title begins 6 points further on, at 58.
    QCOMPARE(row->imageButton()->frame(), QRectF(3, 10, 49, 49));
    QCOMPARE(row->titleLabel()->frame().x(), 58.0);

    // Inside a header the icon keeps its inset.
    BudgetItemView header(QRectF(0, 0, 250, 67));
    header.setIsSection(true);
    header.setItem(category);
    QCOMPARE(header.imageButton()->frame().topLeft(), QPointF(6, 10));
}

void BudgetRowsTest::bodyTapOpensAClosedHeaderThenTellsTheDelegate()
{
    test::BudgetScreenFixture f;
    QVERIFY(f.isValid());
    const auto category = f.addCategory(QStringLiteral("Food"), Categories::kExpense);
    RecordingHeaderDelegate delegate;
    BudgetSectionHeaderView header(QRectF(0, 0, 300, 67));
    header.setItem(category);
    header.setBudgetItem(infoOf(category, 10, 5));
    header.setDelegate(&delegate);
    header.show();
    QVERIFY(header.isClosed());

    QTest::mouseClick(header.itemView(), Qt::LeftButton, {}, QPoint(100, 30));

    QVERIFY(!header.isClosed());
    QCOMPARE(delegate.toggles, QList<bool>{false});
    // The toggle is recorded by now, but the accessory click is not. Reading the count without the
    // wait that follows would miss it.
    QCOMPARE(delegate.accessoryClicks, 0);
    QTRY_COMPARE_WITH_TIMEOUT(delegate.accessoryClicks, 1, 60000);

    // An open header stays open on the next body tap.
    QTest::mouseClick(header.itemView(), Qt::LeftButton, {}, QPoint(100, 30));
    QTRY_COMPARE_WITH_TIMEOUT(delegate.accessoryClicks, 2, 60000);
    QVERIFY(!header.isClosed());
    QCOMPARE(delegate.toggles.size(), 1);
}

void BudgetRowsTest::bodyTapOnlyFoldsWhenTheDelegateDoesNotAnswer()
{
    test::BudgetScreenFixture f;
    QVERIFY(f.isValid());
    const auto category = f.addCategory(QStringLiteral("Food"), Categories::kExpense);
    RecordingHeaderDelegate delegate;
    delegate.answers = false;
    BudgetSectionHeaderView header(QRectF(0, 0, 300, 67));
    header.setItem(category);
    header.setDelegate(&delegate);
    header.show();

    QTest::mouseClick(header.itemView(), Qt::LeftButton, {}, QPoint(100, 30));
    QTest::mouseClick(header.itemView(), Qt::LeftButton, {}, QPoint(100, 30));
    // An accessory click would come late, so the test gives it time to arrive before checking that
    // there was none.
    QTest::qWait(50);

    QCOMPARE(delegate.toggles, (QList<bool>{false, true}));
    QCOMPARE(delegate.accessoryClicks, 0);
}

void BudgetRowsTest::kindHeaderTapTellsTheDelegateAndShowsSelected()
{
    struct Recorder : BudgetSectionTypeHeaderViewDelegate
    {
        void budgetSectionTypeHeaderViewSelected(BudgetSectionTypeHeaderView* header) override
        {
            selected.append(header->type());
        }
        QList<int> selected;
    } delegate;
    BudgetSectionTypeHeaderView header(QRectF(0, 0, 320, 67));
    header.setType(BudgetSectionTypeHeaderView::kTypeIncome);
    header.setMainHeader(true);
    header.setDelegate(&delegate);
    header.show();
    // Marking the header as main does not change the picture by itself. The main pictures appear
    // with the next change of selection: the highlighted one after the click and the plain main
    // one after setSelected(false).
    QCOMPARE(header.folderImageView()->imageName(), QStringLiteral("IPad_budget_section.png"));

    QTest::mouseClick(&header, Qt::LeftButton, {}, QPoint(50, 30));

    QCOMPARE(delegate.selected, QList<int>{BudgetSectionTypeHeaderView::kTypeIncome});
    QVERIFY(header.isSelected());
    QCOMPARE(header.folderImageView()->imageName(),
             QStringLiteral("IPad_budget_section_main_highlighted.png"));
    header.setSelected(false);
    QCOMPARE(header.folderImageView()->imageName(), QStringLiteral("IPad_budget_section_main.png"));
}

QTEST_MAIN(BudgetRowsTest)
#include "tst_budgetrows.moc"
