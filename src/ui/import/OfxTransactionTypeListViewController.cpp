/*
 * Resolves the transaction types that fit one direction of money and lets the user pick or edit
 * one. The constructor fixes the direction and obtains the logic, loadView then runs loadItems,
 * and that fills m_itemsArray and reloads the table. The row count, the cells and both click
 * handlers all read this one array, so a row number means the same type to each of them until the
 * next loadItems. Choosing a row and pressing its detail button part ways only at the end, where
 * the first may emit itemSelected instead of calling pushEditor.
 */
#include "ui/import/OfxTransactionTypeListViewController.h"

#include "foundation/KeyedObject.h"
#include "foundation/Strings.h"
#include "logic/TransactionTypeLogic.h"
#include "model/TransactionType.h"
#include "storage/BaseProvider.h"
#include "storage/OpenProfile.h"
#include "ui/accounts/TransactionTypeViewController.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIImageTableViewCell.h"

#include <QAbstractButton>
#include <QMetaMethod>

namespace dorvask {

namespace {

const QString kOfxTypeCellIdentifier = QStringLiteral("ClassTypeCell");

std::shared_ptr<TransactionTypeLogic> ofxTypeListLogic()
{
    std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
    TransactionTypeLogic* logic =
        provider ? provider->logicFor<TransactionTypeLogic, TransactionType>() : nullptr;
    // The aliasing constructor makes a pointer to the logic that shares ownership of the provider.
    // Holding m_logic therefore keeps the provider alive, and the logic itself is never deleted
    // through this pointer.
    return logic ? std::shared_ptr<TransactionTypeLogic>(provider, logic) : nullptr;
}

} // namespace

OfxTransactionTypeListViewController::OfxTransactionTypeListViewController(bool isIncome,
                                                                           QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
    , m_logic(ofxTypeListLogic())
    , m_isIncome(isIncome)
{
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
    setTitleText(Strings::text("TransactionTypeName"));
}

OfxTransactionTypeListViewController::~OfxTransactionTypeListViewController() = default;

bool OfxTransactionTypeListViewController::isIncome() const
{
    return m_isIncome;
}

QList<std::shared_ptr<TransactionType>> OfxTransactionTypeListViewController::itemsArray() const
{
    return m_itemsArray;
}

void OfxTransactionTypeListViewController::loadView()
{
    UIBaseTableViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    loadItems();
}

// Without a logic the list becomes empty and the table is still reloaded, so no earlier rows stay
// on screen.
void OfxTransactionTypeListViewController::loadItems()
{
    // The order here is the order of the rows.
    static const QList<qint32> incomeTypes{TransactionType::Income, TransactionType::Transfer,
                                           TransactionType::AssetSale, TransactionType::Borrowing};
    static const QList<qint32> outflowTypes{TransactionType::Expense, TransactionType::Transfer,
                                            TransactionType::AssetPurchase,
                                            TransactionType::Repayment};
    QList<std::shared_ptr<TransactionType>> types;
    if (m_logic) {
        for (qint32 identifier : m_isIncome ? incomeTypes : outflowTypes) {
            // A type the logic does not find is left out and the later ones move up: with no
            // AssetSale, Borrowing sits in row 2 instead of row 3.
            if (auto type = m_logic->getTransactionTypeByIdentifier(identifier))
                types.append(std::move(type));
        }
    }
    m_itemsArray = types;
    if (UIBaseTableView* table = tableView())
        table->reloadData();
}

int OfxTransactionTypeListViewController::numberOfRowsInSection(UIBaseTableView*, int section)
{
    return section == 0 ? int(m_itemsArray.size()) : 0;
}

UIBaseTableViewCell*
OfxTransactionTypeListViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                            const IndexPath& indexPath)
{
    // QList::value gives a null pointer for a row outside the list, so a stale index path ends in
    // the null check and not in an out-of-range read.
    const std::shared_ptr<TransactionType> type =
        indexPath.section == 0 ? m_itemsArray.value(indexPath.row) : nullptr;
    if (!type)
        return nullptr;
    UIBaseTableViewCell* cell =
        tableView ? tableView->dequeueReusableCellWithIdentifier(kOfxTypeCellIdentifier) : nullptr;
    if (!cell)
        cell = new UIImageTableViewCell(kOfxTypeCellIdentifier);
    cell->setAccessoryButtonShow(true);
    cell->setItem(keyedobject::toVariant(type));
    customizeCellForRowAtIndexPath(cell, indexPath);
    return cell;
}

void OfxTransactionTypeListViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                                   const IndexPath& indexPath)
{
    if (tableView) {
        if (UIBaseTableViewCell* cell = tableView->cellForRowAtIndexPath(indexPath))
            cell->setSelected(false, true);
    }
    const std::shared_ptr<TransactionType> type =
        indexPath.section == 0 ? m_itemsArray.value(indexPath.row) : nullptr;
    if (!type)
        return;
    // The connection is tested at the moment of the click, so a listener may be attached after the
    // screen was built. The type is emitted before the pop, while this controller is still on the
    // stack.
    if (isSignalConnected(QMetaMethod::fromSignal(&UIBaseViewController::itemSelected))) {
        emit itemSelected(this, keyedobject::toVariant(type));
        if (NavigationController* stack = navigationController())
            stack->popViewController(true);
        return;
    }
    pushEditor(type);
}

void OfxTransactionTypeListViewController::accessoryButtonClick(QAbstractButton* button)
{
    if (!button)
        return;
    const int tag = BaseTableView::viewTag(button);
    if (tag < 0 || tag == BaseTableView::kUntaggedCell)
        return;
    // The tag is split back into section and row: with 1000 rows per section, tag 2 gives section
    // 0, row 2, while tag 1002 gives section 1 and is dropped by the check below.
    const IndexPath indexPath{tag / BaseTableView::kTagRowsPerSection,
                              tag % BaseTableView::kTagRowsPerSection};
    if (indexPath.section != 0)
        return;
    if (const std::shared_ptr<TransactionType> type = m_itemsArray.value(indexPath.row))
        pushEditor(type);
}

void OfxTransactionTypeListViewController::pushEditor(const std::shared_ptr<TransactionType>& type)
{
    if (NavigationController* stack = navigationController())
        stack->pushViewController(new TransactionTypeViewController(type), true);
}

} // namespace dorvask
