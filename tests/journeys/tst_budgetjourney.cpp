/*
 * Plans a budget of 125 for a subcategory through the screen, then checks both the stored plan
 * item and the list that shows it. The test reads the categories straight from the open profile to
 * learn which tiles to click, and drives the window through m_journey for the rest. Screens are
 * audited along the way, after a wait that shows they have arrived. The logic objects need an open
 * profile, so the program has to be started first.
 */
#include "Journey.h"
#include "foundation/Strings.h"
#include "logic/CategoryLogic.h"
#include "logic/PlanItemLogic.h"
#include "model/Categories.h"
#include "model/PlanItem.h"
#include "ui/accounts/CategoryListItemView.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/kit/CloseHelpButton.h"
#include "ui/kit/UICustomKeyboard.h"

#include <QtTest>

using namespace dorvask;
using dorvask::journey::Journey;

namespace {

// A category tile draws its name itself; the user knows it by that name.
CategoryListItemView* tileOf(const Journey& journey, const QString& key)
{
    // Matches by primary key, so two categories of the same name cannot be confused; tiles without
    // an item are skipped. The null answer for a tile not on screen lets callers use this as a
    // wait condition.
    for (CategoryListItemView* tile : journey.visible<CategoryListItemView>()) {
        if (tile->item() && tile->item()->primaryKey() == key)
            return tile;
    }
    return nullptr;
}

// A row's caption as the editor shows it, with its colon.
QString caption(const char* key)
{
    return Strings::text(key) + QLatin1Char(':');
}

} // namespace

// The budget tab as a new user meets it: planning what a category may cost.
class BudgetJourney : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void addsABudgetLineForASubcategoryTypingItsSum();

private:
    Journey m_journey;
};

void BudgetJourney::initTestCase()
{
    STEP(m_journey, m_journey.start());
}

void BudgetJourney::cleanupTestCase()
{
    m_journey.quit();
}

void BudgetJourney::cleanup()
{
    // A step that failed halfway leaves the editor or the popover open.
    if (QTest::currentTestFailed())
        m_journey.recover();
}

void BudgetJourney::addsABudgetLineForASubcategoryTypingItsSum()
{
    const auto categories = openProfileLogic<CategoryLogic, Categories>();
    const auto plans = openProfileLogic<PlanItemLogic, PlanItem>();
    QVERIFY(categories && plans);
    // A seeded expense category with subcategories, as every new profile has.
    std::shared_ptr<Categories> parent;
    // Takes the first expense category that has subcategories, whatever its name, so the test does
    // not hang on one seeded entry.
    for (const auto& category : categories->arrayOutcomeCategory()) {
        if (category && !category->categoryArray().isEmpty()) {
            parent = category;
            break;
        }
    }
    QVERIFY2(parent, "a new profile has an expense category with subcategories");
    // The loop chose a parent whose list is not empty, so first() has an element to give.
    const std::shared_ptr<Categories> child = parent->categoryArray().first();

    STEP(m_journey, m_journey.click(Strings::text("InOutcomePageTitle")));
    STEP(m_journey, m_journey.waitForText(Strings::text("OutcomeTitle")));
    STEP(m_journey, m_journey.audit(QStringLiteral("budget list")));

    STEP(m_journey, m_journey.click(Strings::text("AddButtonTitle")));
    STEP(m_journey, m_journey.waitForText(Strings::text("SaveButtonTitle")));
    STEP(m_journey, m_journey.audit(QStringLiteral("budget-line editor")));

    STEP(m_journey, m_journey.click(Strings::text("CategoryTypeName")));
    // The tile pointer turns into the condition's bool: null, while the tile is not shown, keeps
    // the wait going.
    STEP(m_journey, m_journey.waitUntil([&] { return tileOf(m_journey, parent->primaryKey()); },
                                        QStringLiteral("the category tiles")));
    // The first opening of the grid lays a tip over it, which the user closes.
    const auto tipShown = [this] { return !m_journey.visible<CloseHelpButton>().isEmpty(); };
    // The tip is required here, not optional: this has to be the first opening of the grid in the
    // profile.
    STEP(m_journey, m_journey.waitUntil(tipShown, QStringLiteral("the tip over the grid")));
    STEP(m_journey, m_journey.audit(QStringLiteral("category popover with its tip")));
    // value(0) gives a null pointer for an empty list, where first() would need an element.
    STEP(m_journey, m_journey.click(m_journey.visible<CloseHelpButton>().value(0)));
    STEP(m_journey,
         m_journey.waitUntil([&] { return !tipShown(); }, QStringLiteral("the tip to close")));
    STEP(m_journey, m_journey.audit(QStringLiteral("category popover")));
    // The tile is looked up again for the click instead of being kept from the wait, so no pointer
    // outlives a redrawn grid.
    STEP(m_journey, m_journey.click(tileOf(m_journey, parent->primaryKey())));
    STEP(m_journey, m_journey.waitUntil([&] { return tileOf(m_journey, child->primaryKey()); },
                                        QStringLiteral("the subcategory tiles")));
    // The Back button marks the opened parent. Its disappearance after the next click tells that
    // the grid has been left, and the full name then shows that the choice arrived in the editor.
    STEP(m_journey, m_journey.waitForText(Strings::text("BackButtonTitle")));
    STEP(m_journey, m_journey.audit(QStringLiteral("category popover with its parent opened")));
    STEP(m_journey, m_journey.click(tileOf(m_journey, child->primaryKey())));
    STEP(m_journey, m_journey.waitForNoText(Strings::text("BackButtonTitle")));
    STEP(m_journey, m_journey.waitForText(child->fullNameWithoutDescription()));

    STEP(m_journey, m_journey.click(caption("SumCellTitle")));
    // The keys go to whatever has the keyboard, so the click on the sum row has to come first.
    STEP(m_journey, m_journey.type(QStringLiteral("125")));
    STEP(m_journey, m_journey.press(Qt::Key_Return));
    // The keypad would cover part of the editor, so the audit and the Save click wait until it is
    // gone.
    STEP(m_journey,
         m_journey.waitUntil([this] { return m_journey.visible<UICustomKeyboard>().isEmpty(); },
                             QStringLiteral("the keypad to close")));
    STEP(m_journey, m_journey.audit(QStringLiteral("budget-line editor with its category")));

    STEP(m_journey, m_journey.click(Strings::text("SaveButtonTitle")));
    STEP(m_journey, m_journey.waitForNoText(Strings::text("SaveButtonTitle")));

    // Asks the profile's own data, limited to the subcategory's key, so a line saved under the
    // parent would not be counted.
    const PlanItemLogic::PlanItemList stored =
        plans->getArrayForPlanner({}, {}, child->primaryKey());
    QCOMPARE(stored.size(), 1);
    // The typed "125" has to arrive as 125.0, neither scaled nor cut.
    QCOMPARE(stored.first()->sum(), 125.0);

    // The list opens the parent and shows the new line under it.
    STEP(m_journey, m_journey.waitForText(parent->name()));
    STEP(m_journey, m_journey.waitForText(child->name()));
    STEP(m_journey, m_journey.audit(QStringLiteral("budget list with the new line")));
}

QTEST_MAIN(BudgetJourney)
#include "tst_budgetjourney.moc"
