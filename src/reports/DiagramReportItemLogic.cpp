/*
 * Builds the plan-versus-fact report as two trees, income and expense, and turns lists of report
 * items into pie slices. dataPlanActual reads the grouping from the settings and fills each root,
 * either straight from the category sums or through subItems, where a GroupIndex hands out the
 * group and category nodes that amounts are added to. Filling leaves nodes in the order the data
 * came, so reSortItem has to run afterwards: it rolls the children's amounts up into their parents
 * and orders them. sortedArrayByAsc copies items into new, flat slices and leaves its input
 * unchanged.
 */
#include "reports/DiagramReportItemLogic.h"

#include "foundation/CancelToken.h"
#include "foundation/Log.h"
#include "foundation/ReportColors.h"
#include "foundation/Strings.h"
#include "logic/CategoryLogic.h"
#include "logic/ClassTypeLogic.h"
#include "logic/PayeeLogic.h"
#include "logic/PlanItemLogic.h"
#include "logic/TransactionLogic.h"
#include "model/BudgetInfo.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Currency.h"
#include "model/Payee.h"
#include "model/PlanItem.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "storage/LogicFactory.h"
#include "storage/SettingsHandler.h"

#include <QHash>

#include <algorithm>

namespace dorvask {

// The roots and the catch-all groups stand for no stored object, so they carry fixed keys.
// GroupIndex finds groups by key alone: a payee or class whose key equalled a catch-all key would
// share its node.
const QString DiagramReportItemLogic::kIncomeRootKey =
    QStringLiteral("52B22FC3-E2D0-4F36-BFE7-6EE18D1330A5");
const QString DiagramReportItemLogic::kExpenseRootKey =
    QStringLiteral("FF4F0C7A-3EEF-46DB-B04A-A8E0944101C8");
const QString DiagramReportItemLogic::kNotPayeeKey =
    QStringLiteral("6E0B1D52-3C4A-4F7E-9A51-0D7C2B8E4A01");
const QString DiagramReportItemLogic::kNotClassTypeKey =
    QStringLiteral("C3A9F0E4-7B21-4D68-8E35-91F6A2D0B702");

namespace {

using DiagramPtr = DiagramReportItemLogic::DiagramPtr;
using DiagramList = DiagramReportItemLogic::DiagramList;

// The values of settings->reportsGroup() that dataPlanActual tests for; with any other value both
// roots stay without children.
constexpr qint32 kGroupByCategory = 0;
constexpr qint32 kGroupByPayee = 1;
constexpr qint32 kGroupByClass = 2;
// Share of the total (per cent) a slice must exceed to be drawn on its own.
constexpr double kOwnSliceShare = 4.5;

// Tree nodes other than the roots are built with this; a pie slice gets its colour from its
// position in sortedArrayByAsc instead.
QColor clearColor()
{
    return QColor(Qt::transparent);
}

DiagramPtr makeRoot(const char* nameKey, const reportcolors::RgbColor& color, bool isIncome,
                    const QString& key)
{
    auto root = std::make_shared<DiagramReportItem>(Strings::text(nameKey), color.toColor());
    root->setIsIncome(isIncome);
    root->setPrimaryKey(key);
    return root;
}

DiagramPtr categoryNode(const Categories& category, const QString& name, bool isIncome)
{
    auto node = std::make_shared<DiagramReportItem>(name, clearColor());
    node->setPrimaryKey(category.primaryKey());
    node->setImage(category.image());
    node->setIsIncome(isIncome);
    return node;
}

bool containsItem(const ReportItem& parent, const ReportItem* child)
{
    const auto items = parent.items();
    return std::any_of(
        items.cbegin(), items.cend(),
        [child](const std::shared_ptr<ReportItem>& item) { return item.get() == child; });
}

// Compares by pointer, not by key, and scans all children of the parent, which is why
// GroupIndex::category avoids the call for a node it has already linked there.
void linkOnce(DiagramReportItem& parent, const DiagramPtr& child)
{
    if (!containsItem(parent, child.get()))
        parent.appendItem(child);
}

// The nodes of a payee or class grouping: one group node per group object and, within it, one
// node per category key (the uncategorised row's empty key included).
class GroupIndex
{
public:
    // byClass decides only which catch-all the index uses; the callers pick the class or the payee
    // themselves, so they must be given the same flag.
    GroupIndex(bool byClass, bool isIncome)
        : m_byClass(byClass)
        , m_isIncome(isIncome)
    {}

    // The group of a transaction's or a plan line's class or payee; the catch-all for none.
    DiagramPtr group(const QString& key, const QString& name, const QImage& image)
    {
        if (key.isEmpty())
            return catchAll();
        return groupNode(key, name, image);
    }

    // The node is made on first use, so a report whose rows and plans all have a payee (or class)
    // shows no catch-all group.
    DiagramPtr catchAll()
    {
        return m_byClass ? groupNode(DiagramReportItemLogic::kNotClassTypeKey,
                                     Strings::text("NotClassType"), QImage())
                         : groupNode(DiagramReportItemLogic::kNotPayeeKey,
                                     Strings::text("NotPayee"), QImage());
    }

    // The category's node within the group, linked under parent once.
    DiagramPtr category(const DiagramPtr& group, const Categories& category,
                        DiagramReportItem& parent)
    {
        // Nodes are kept per group, so a category with rows of two payees gets two nodes, each
        // with its own amounts. The group's address can serve as the key because m_groups keeps
        // the group alive as long as the index.
        auto& nodes = m_categories[group.get()];
        auto found = nodes.find(category.primaryKey());
        if (found != nodes.end()) {
            // A category's node in a group always hangs under the same parent (the group, or
            // its top-level category's node), so it was linked when it was made.
            if (&parent == m_parents.value(found->get()))
                return *found;
            linkOnce(parent, *found);
            return *found;
        }
        found =
            nodes.insert(category.primaryKey(),
                         categoryNode(category, category.fullNameWithoutDescription(), m_isIncome));
        m_parents.insert(found->get(), &parent);
        linkOnce(parent, *found);
        return *found;
    }

    // In order of first use. The hash has no dependable order, and the later stable sort keeps
    // this one for groups with equal amounts.
    [[nodiscard]] DiagramList groups() const { return m_order; }

private:
    DiagramPtr groupNode(const QString& key, const QString& name, const QImage& image)
    {
        // The first call for a key settles the node's name and image; later calls get the same
        // node and their arguments are ignored.
        if (const auto found = m_groups.constFind(key); found != m_groups.constEnd())
            return *found;
        auto node = std::make_shared<DiagramReportItem>(name, clearColor());
        node->setPrimaryKey(key);
        node->setImage(image);
        node->setIsIncome(m_isIncome);
        m_groups.insert(key, node);
        m_order.append(node);
        return node;
    }

    bool m_byClass;
    bool m_isIncome;
    QHash<QString, DiagramPtr> m_groups;
    DiagramList m_order;
    QHash<const DiagramReportItem*, QHash<QString, DiagramPtr>> m_categories;
    // The parent each category node was first linked under.
    QHash<const DiagramReportItem*, const DiagramReportItem*> m_parents;
};

// Works for any source with classType() and payee(). byClass must match the flag the index was
// built with, or a source without a class would land in the group for missing payees.
template <class Source>
DiagramPtr groupOf(GroupIndex& index, const Source& source, bool byClass)
{
    if (byClass) {
        const auto classType = source.classType();
        return classType
                   ? index.group(classType->primaryKey(), classType->name(), classType->image())
                   : index.catchAll();
    }
    const auto payee = source.payee();
    return payee ? index.group(payee->primaryKey(), payee->name(), payee->image())
                 : index.catchAll();
}

// The group of a registered row by the keys of its class and payee, found as the row's own
// class or payee would be; each key is looked up once.
class FactGroups
{
public:
    // The casts give both branches of the conditional one type, which it needs to compile. The
    // index is held by reference and must outlive this object.
    FactGroups(BaseProvider& store, GroupIndex& index, bool byClass)
        : m_index(index)
        , m_byClass(byClass)
        , m_logic(byClass ? static_cast<EntityLogic*>(store.logicFor<ClassTypeLogic, ClassType>())
                          : static_cast<EntityLogic*>(store.logicFor<PayeeLogic, Payee>()))
    {}

    DiagramPtr group(const CategoryLogic::ReportFact& fact)
    {
        const QString& key = m_byClass ? fact.classKey : fact.payeeKey;
        // A key that leads to no object is stored as null too, so it is not looked up again for
        // the next row. Null, or an object of another class, fails the cast below and sends the
        // row to the catch-all.
        auto found = m_objects.constFind(key);
        if (found == m_objects.constEnd())
            found = m_objects.insert(
                key, key.isEmpty() || m_logic == nullptr ? nullptr : m_logic->getObject(key));
        if (m_byClass) {
            const auto classType = std::dynamic_pointer_cast<ClassType>(*found);
            return classType ? m_index.group(classType->primaryKey(), classType->name(),
                                             classType->image())
                             : m_index.catchAll();
        }
        const auto payee = std::dynamic_pointer_cast<Payee>(*found);
        return payee ? m_index.group(payee->primaryKey(), payee->name(), payee->image())
                     : m_index.catchAll();
    }

private:
    GroupIndex& m_index;
    bool m_byClass;
    EntityLogic* m_logic;
    QHash<QString, KeyedObjectPtr> m_objects;
};

// The group of a category's plan: that of its first line with a class (payee), else the
// catch-all.
DiagramPtr planGroup(GroupIndex& index, const BudgetInfo& info, bool byClass)
{
    // One plan is never split: if the first line has no payee, the second has payee A and the
    // third payee B, the category's whole planned sum goes to A.
    for (const auto& line : info.planItems()) {
        if (!line)
            continue;
        if (byClass ? line->classType() != nullptr : line->payee() != nullptr)
            return groupOf(index, *line, byClass);
    }
    return index.catchAll();
}

// Sums and orders a tree from the leaves up. A leaf keeps its amounts; a node with children gets
// the sums of theirs in place of what it held. Children with plan/fact 10/30, 5/40 and 20/30 give
// the parent 35/100 and end up as 5/40, 20/30, 10/30: larger fact first, then larger plan.
void sortItem(DiagramReportItem& item)
{
    const auto children = item.items();
    if (children.isEmpty())
        return;
    double plan = 0;
    double fact = 0;
    QList<std::shared_ptr<DiagramReportItem>> sorted;
    sorted.reserve(children.size());
    for (const auto& child : children) {
        auto node = std::dynamic_pointer_cast<DiagramReportItem>(child);
        if (!node)
            continue;
        // Must come before the additions, since a child that has children itself gets its final
        // amounts only here.
        sortItem(*node);
        plan += node->planValue();
        fact += node->factValue();
        sorted.append(node);
    }
    item.setPlanValue(plan);
    item.setFactValue(fact);
    std::stable_sort(sorted.begin(), sorted.end(), [](const DiagramPtr& a, const DiagramPtr& b) {
        if (a->factValue() != b->factValue())
            return a->factValue() > b->factValue();
        return a->planValue() > b->planValue();
    });
    ReportItem::ItemList items;
    items.reserve(sorted.size());
    for (const auto& node : std::as_const(sorted))
        items.append(node);
    item.setItems(items);
}

} // namespace

DiagramReportItemLogic::DiagramReportItemLogic(BaseProvider& provider)
    : BaseLogic(provider)
{}

void DiagramReportItemLogic::registerLogic()
{
    // The key is the same string that DiagramReportItem::getClassLogic() returns, so an item's
    // logic name and this registration stay in step.
    LogicFactory::registerLogic(
        DiagramReportItem::staticGetClassLogic(), [](BaseProvider& provider) {
            return std::unique_ptr<LogicObject>(std::make_unique<DiagramReportItemLogic>(provider));
        });
}

TransactionLogic* DiagramReportItemLogic::transactionLogic() const
{
    BaseProvider* store = provider();
    return store != nullptr ? store->logicFor<TransactionLogic, Transaction>() : nullptr;
}

// Empty when there is no provider or no default currency.
QString DiagramReportItemLogic::defaultCurrencySymbol()
{
    BaseProvider* store = provider();
    const auto currency = store != nullptr ? store->defaultCurrency() : nullptr;
    return currency ? currency->symbol() : QString();
}

// ---- Plan versus fact ---------------------------------------------------------------------

DiagramReportItemLogic::DiagramList DiagramReportItemLogic::dataPlanActual(const QDateTime& begin,
                                                                           const QDateTime& end)
{
    auto income = makeRoot("IncomeTitle", {0.125, 0.435, 0.75, 1.0}, true, kIncomeRootKey);
    auto expense = makeRoot("OutcomeTitle", {0.69, 0.07, 0.047, 1.0}, false, kExpenseRootKey);
    // Filled before the guarded block, so an early return there still leaves the caller two roots,
    // income first, possibly without children.
    const DiagramList roots{income, expense};
    guardedCall("dataPlanActual", [&] {
        BaseProvider* store = provider();
        const auto settings = store != nullptr ? store->settingsHandler() : nullptr;
        // Leaves the lambda only. A period that begins and ends at the same moment is accepted.
        if (!settings || !begin.isValid() || !end.isValid() || end < begin)
            return;
        const qint32 group = settings->reportsGroup();
        for (const auto& root : roots) {
            // A load nobody waits for any more ends here; what it answers is dropped.
            if (CancelToken::currentIsCancelled())
                return;
            if (group == kGroupByCategory) {
                fillGroupByCategory(*root, begin, end, root->isIncome());
            } else if (group == kGroupByPayee || group == kGroupByClass) {
                ReportItem::ItemList children;
                for (const auto& node :
                     subItems(group == kGroupByClass, begin, end, root->isIncome()))
                    children.append(node);
                root->setItems(children);
            }
            // With payee or class grouping the root has no amounts until this call, which sums
            // them from the groups.
            reSortItem(*root);
        }
        // Both stay 0 when the plan line logic is not available; the hint then depends on the
        // root's children alone.
        int incomePlanned = 0;
        int expensePlanned = 0;
        if (auto* lines = store->logicFor<PlanItemLogic, PlanItem>()) {
            incomePlanned = lines->getStatisticDifferentPlanItemCount(true);
            expensePlanned = lines->getStatisticDifferentPlanItemCount(false);
        }
        // Counts the roots' direct children, so it has to follow the loop. A cancelled load
        // returns earlier and leaves the hint as it was.
        setNeedReviewAppear(reviewHint(income->items().size(), incomePlanned,
                                       expense->items().size(), expensePlanned));
    });
    return roots;
}

// The expense limits meet at 4 and 5, but both counts must be on the same side: 5 children with 2
// planned is neither few nor many and gives 0. Two income children with 3 expense children and 4
// planned give 3; with 5 and 5 they give 1.
int DiagramReportItemLogic::reviewHint(qsizetype incomeChildren, int incomePlanned,
                                       qsizetype expenseChildren, int expensePlanned)
{
    const bool manyIncome = incomeChildren > 1 || incomePlanned > 1;
    const bool fewExpense = expenseChildren < 5 && expensePlanned < 5;
    const bool manyExpense = expenseChildren > 4 && expensePlanned > 4;
    if (manyIncome && fewExpense)
        return 3;
    if (incomeChildren == 1 && incomePlanned == 1 && manyExpense)
        return 2;
    if (manyIncome && manyExpense)
        return 1;
    return 0;
}

// Builds two levels, top categories with their subcategories, and leaves the root untouched when
// there is no category logic.
void DiagramReportItemLogic::fillGroupByCategory(DiagramReportItem& root, const QDateTime& begin,
                                                 const QDateTime& end, bool isIncome)
{
    BaseProvider* store = provider();
    auto* categories = store != nullptr ? store->logicFor<CategoryLogic, Categories>() : nullptr;
    if (categories == nullptr)
        return;
    // The report entries hold default-currency sums already (plan lines are converted as they
    // are read), so they are taken as they are.
    for (const auto& category : categories->getReportBudgetSumsForPeriod(begin, end, isIncome)) {
        if (!category)
            continue;
        const auto info = category->reportBudgetInfoFrom(begin, end);
        auto node = categoryNode(*category, category->fullNameWithoutDescription(), isIncome);
        node->setFactValue(info->factSum());
        node->setPlanValue(info->planSum());
        for (const auto& child : info->subItems()) {
            if (!child)
                continue;
            const auto childInfo = child->reportBudgetInfoFrom(begin, end);
            auto childNode = categoryNode(*child, child->name(), isIncome);
            childNode->setFactValue(childInfo->factSum());
            childNode->setPlanValue(childInfo->planSum());
            node->appendItem(childNode);
        }
        root.appendItem(node);
        root.setPlanValue(root.planValue() + node->planValue());
        root.setFactValue(root.factValue() + node->factValue());
    }
}

DiagramReportItemLogic::DiagramList DiagramReportItemLogic::subItems(bool byClass,
                                                                     const QDateTime& begin,
                                                                     const QDateTime& end,
                                                                     bool isIncome)
{
    BaseProvider* store = provider();
    auto* categories = store != nullptr ? store->logicFor<CategoryLogic, Categories>() : nullptr;
    if (categories == nullptr)
        return {};
    // factGroups refers to index, so index must be declared first and passed the same byClass;
    // plan and fact amounts then meet in the same nodes.
    GroupIndex index(byClass, isIncome);
    FactGroups factGroups(*store, index, byClass);
    // The rows' amounts and keys only: the report needs no row built.
    CategoryLogic::ReportFacts facts;

    // Adds each row to the node of its category within the row's group, going through the top
    // category's node for a subcategory. Rows of 30 for payee A and 20 without a payee, both in
    // one subcategory, give two branches, 30 under A and 20 under the catch-all.
    const auto addFacts = [&](const Categories& top, const Categories* child) {
        const Categories& owner = child != nullptr ? *child : top;
        for (const auto& fact : facts.value(owner.primaryKey())) {
            const auto group = factGroups.group(fact);
            auto node = index.category(group, top, *group);
            if (child != nullptr)
                node = index.category(group, *child, *node);
            node->setFactValue(node->factValue() + fact.amount);
        }
    };
    const auto addPlan = [&](const BudgetInfo& info, const Categories& top,
                             const Categories* child) {
        // Without this check a category with no plan would still create a node, and perhaps a
        // catch-all group, with nothing planned in it.
        if (info.planItems().isEmpty())
            return;
        // The plan goes to one group as a whole while facts are grouped row by row, so one
        // category can show its plan under one payee and its facts under others.
        const auto group = planGroup(index, info, byClass);
        auto node = index.category(group, top, *group);
        if (child != nullptr)
            node = index.category(group, *child, *node);
        node->setPlanValue(node->planValue() + info.planSum());
    };

    // The call fills facts as well as returning the categories. It is evaluated once, before the
    // first pass, so addFacts already finds the rows when the body runs.
    for (const auto& category :
         categories->getReportBudgetSumsForPeriod(begin, end, isIncome, &facts)) {
        if (!category)
            continue;
        const auto info = category->reportBudgetInfoFrom(begin, end);
        addPlan(*info, *category, nullptr);
        addFacts(*category, nullptr);
        for (const auto& child : info->subItems()) {
            if (!child)
                continue;
            const auto childInfo = child->reportBudgetInfoFrom(begin, end);
            addPlan(*childInfo, *category, child.get());
            addFacts(*category, child.get());
        }
    }
    return index.groups();
}

// Gives callers outside the unnamed namespace access to the recursive sort.
void DiagramReportItemLogic::reSortItem(DiagramReportItem& item)
{
    sortItem(item);
}

// Makes slices in descending order of the plan or fact amount. Items above kOwnSliceShare of the
// total get their own; smaller positive ones are merged into one. Amounts 90, 4, 3 and 3 have
// shares of the same size in per cent, so the result is 90 and a merged slice of 10.
DiagramReportItemLogic::DiagramList DiagramReportItemLogic::sortedArrayByAsc(const ItemList& items,
                                                                             bool isPlan)
{
    // Items that are not DiagramReportItems have no plan or fact, so their plain value counts for
    // both.
    const auto considered = [isPlan](const ReportItem& item) {
        if (const auto* diagram = dynamic_cast<const DiagramReportItem*>(&item))
            return isPlan ? diagram->planValue() : diagram->factValue();
        return item.value();
    };
    double total = 0;
    for (const auto& item : items) {
        if (item)
            total += considered(*item);
    }

    DiagramList slices;
    DiagramPtr others;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const auto& item = items.at(i);
        if (!item)
            continue;
        const double value = considered(*item);
        const auto* diagram = dynamic_cast<const DiagramReportItem*>(item.get());
        // Taken from the position in the input, before sorting and with skipped items counted, so
        // the item at index 2 gets colour 2 even when the one before it was merged.
        const QColor color = reportcolors::reportItemColorAtIndex(unsigned(i));
        // The test for 0 guards the division. A share of exactly 4.5 is not enough for a slice of
        // its own, and an item that fails here with a value of 0 or less is left out altogether.
        if (total != 0 && value * 100.0 / total > kOwnSliceShare) {
            auto slice = std::make_shared<DiagramReportItem>(item->name(), color);
            // The pie finds the item behind a touched slice by this key.
            slice->setPrimaryKey(item->primaryKey());
            if (diagram != nullptr) {
                slice->setPlanValue(diagram->planValue());
                slice->setFactValue(diagram->factValue());
                slice->setIsIncome(diagram->isIncome());
            } else {
                slice->setValue(item->value());
            }
            slice->setImage(item->image());
            slices.append(slice);
        } else if (value > 0) {
            // Created at the first small item, whose colour it takes, so there is no merged slice
            // when nothing needs merging.
            if (!others) {
                others = std::make_shared<DiagramReportItem>(Strings::text("OtherTitle"), color);
                others->setIsOthers(true);
                slices.append(others);
            }
            if (diagram != nullptr) {
                others->setPlanValue(others->planValue() + diagram->planValue());
                others->setFactValue(others->factValue() + diagram->factValue());
            } else {
                others->setValue(others->value() + item->value());
            }
        }
    }
    // The merged slice is sorted by its sum like the others, so it can come first when many small
    // items add up.
    std::stable_sort(
        slices.begin(), slices.end(), [isPlan](const DiagramPtr& a, const DiagramPtr& b) {
            return isPlan ? a->planValue() > b->planValue() : a->factValue() > b->factValue();
        });
    return slices;
}

} // namespace dorvask
