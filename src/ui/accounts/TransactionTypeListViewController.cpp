/*
 * Shows the transaction types as a two-section table: the first kCommonTypeCount types in one
 * section, the rest under a More row that opens and closes in place. loadItems copies the logic's
 * list into m_itemsArray, and row counts, cells, taps and accessory buttons all work from that
 * copy, with itemAtIndexPath turning a row into a type. A tap emits itemSelected, while the
 * accessory button pushes the type's editor. The logic's observer call runs loadItems again, so
 * the copy follows later changes.
 */
#include "ui/accounts/TransactionTypeListViewController.h"

#include "foundation/KeyedObject.h"
#include "foundation/Strings.h"
#include "logic/TransactionTypeLogic.h"
#include "model/TransactionType.h"
#include "storage/BaseProvider.h"
#include "storage/OpenProfile.h"
#include "ui/accounts/TransactionTypeViewController.h"
#include "ui/kit/MoreTableViewCell.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIImageTableViewCell.h"
#include "ui/kit/UILabel.h"

#include <QAbstractButton>

#include <algorithm>

namespace dorvask {

namespace {

const QString kTypeCellIdentifier = QStringLiteral("ClassTypeCell");

std::shared_ptr<TransactionTypeLogic> openTransactionTypeLogic()
{
    std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
    TransactionTypeLogic* logic =
        provider ? provider->logicFor<TransactionTypeLogic, TransactionType>() : nullptr;
    // An aliasing pointer: it points at the logic but shares ownership of the provider, so the
    // provider stays alive as long as the controller holds m_logic.
    return logic ? std::shared_ptr<TransactionTypeLogic>(provider, logic) : nullptr;
}

} // namespace

TransactionTypeListViewController::TransactionTypeListViewController(QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
    , m_logic(openTransactionTypeLogic())
{
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
    setTitleText(Strings::text("TransactionTypeName"));
    if (m_logic)
        m_logic->addTarget(this, [this] { loadItems(); });
}

TransactionTypeListViewController::~TransactionTypeListViewController()
{
    // The registered lambda captures a bare this, so it has to go before the object does. m_logic
    // is still valid here because members are destroyed after the destructor body.
    if (m_logic)
        m_logic->removeTarget(this);
}

QList<std::shared_ptr<TransactionType>> TransactionTypeListViewController::itemsArray() const
{
    return m_itemsArray;
}

MoreTableViewCell* TransactionTypeListViewController::moreCell() const
{
    return m_moreCell;
}

std::shared_ptr<TransactionType>
TransactionTypeListViewController::itemAtIndexPath(const IndexPath& indexPath) const
{
    if (indexPath.section == kTypesSection && indexPath.row < kCommonTypeCount)
        return m_itemsArray.value(indexPath.row);
    // Row 0 is the More row itself, so row 1 maps to index kCommonTypeCount, the first type the
    // upper section leaves out. value() gives null for an index past the end.
    if (indexPath.section == kMoreSection && indexPath.row > 0 && m_moreCell && m_moreCell->open())
        return m_itemsArray.value(indexPath.row + kCommonTypeCount - 1);
    return nullptr;
}

void TransactionTypeListViewController::loadView()
{
    // Created before the first reload, because the row count reads this cell's open state and the
    // More row shows this very cell.
    m_moreCell = new MoreTableViewCell(QStringLiteral("MoreCell"));
    m_moreCell->textLabel()->setText(Strings::text("MoreControllerTitle"));
    m_moreCell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
    m_moreCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::Blue);

    UIBaseTableViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    loadItems();
}

void TransactionTypeListViewController::loadItems()
{
    QList<std::shared_ptr<TransactionType>> types;
    if (m_logic) {
        for (const KeyedObjectPtr& object : m_logic->arrayObject()) {
            // The logic keeps the program's own types out of its live list; a list that does not
            // must still never offer them.
            auto type = std::dynamic_pointer_cast<TransactionType>(object);
            if (type && !type->isSystemTransactionType())
                types.append(std::move(type));
        }
    }
    // The new list goes in before the reload, since the table's row counts and cells are read from
    // it.
    m_itemsArray = types;
    if (UIBaseTableView* table = tableView())
        table->reloadData();
}

int TransactionTypeListViewController::numberOfSectionsInTableView(UIBaseTableView* tableView)
{
    Q_UNUSED(tableView)
    return 2;
}

int TransactionTypeListViewController::numberOfRowsInSection(UIBaseTableView* tableView,
                                                             int section)
{
    Q_UNUSED(tableView)
    const int count = int(m_itemsArray.size());
    if (section == kTypesSection)
        return std::min(count, kCommonTypeCount);
    if (section != kMoreSection)
        return 0;
    const bool open = m_moreCell && m_moreCell->open();
    // The 1 is the More row, which stays even when nothing is left to unfold. With
    // kCommonTypeCount + 2 types the section has 3 rows open and 1 closed; max keeps a shorter
    // list from giving a negative count.
    return 1 + (open ? std::max(0, count - kCommonTypeCount) : 0);
}

UIBaseTableViewCell*
TransactionTypeListViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                         const IndexPath& indexPath)
{
    UIBaseTableViewCell* cell = nullptr;
    if (indexPath.section == kMoreSection && indexPath.row == 0) {
        cell = m_moreCell;
    } else if (const std::shared_ptr<TransactionType> type = itemAtIndexPath(indexPath)) {
        // A dequeued cell may have shown another type, so the button and item are set again on
        // every path.
        cell =
            tableView ? tableView->dequeueReusableCellWithIdentifier(kTypeCellIdentifier) : nullptr;
        if (!cell)
            cell = new UIImageTableViewCell(kTypeCellIdentifier);
        cell->setAccessoryButtonShow(true);
        cell->setItem(keyedobject::toVariant(type));
    }
    if (cell)
        customizeCellForRowAtIndexPath(cell, indexPath);
    return cell;
}

void TransactionTypeListViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                                const IndexPath& indexPath)
{
    if (tableView) {
        if (UIBaseTableViewCell* cell = tableView->cellForRowAtIndexPath(indexPath))
            cell->setSelected(false, true);
    }
    if (indexPath.section == kMoreSection && indexPath.row == 0) {
        toggleMore();
        return;
    }
    // The list stays open: the opener closes it when it has what it needs.
    if (const std::shared_ptr<TransactionType> type = itemAtIndexPath(indexPath))
        emit itemSelected(this, keyedobject::toVariant(type));
}

void TransactionTypeListViewController::accessoryButtonClick(QAbstractButton* button)
{
    if (!button)
        return;
    // The tag packs section and row into one number: kTagRowsPerSection + 2 gives section 1, row
    // 2. This holds only while rows stay below kTagRowsPerSection.
    const int tag = BaseTableView::viewTag(button);
    const IndexPath indexPath{tag / BaseTableView::kTagRowsPerSection,
                              tag % BaseTableView::kTagRowsPerSection};
    if (indexPath.section == kMoreSection && indexPath.row == 0) {
        toggleMore();
        return;
    }
    if (const std::shared_ptr<TransactionType> type = itemAtIndexPath(indexPath))
        pushEditor(type);
}

void TransactionTypeListViewController::toggleMore()
{
    if (!m_moreCell)
        return;
    // Flip the state first: the reload derives the row count from open().
    m_moreCell->setOpen(!m_moreCell->open());
    if (UIBaseTableView* table = tableView())
        table->reloadData();
}

void TransactionTypeListViewController::pushEditor(const std::shared_ptr<TransactionType>& type)
{
    // Without a navigation stack no editor is created and the click does nothing.
    if (NavigationController* stack = navigationController())
        stack->pushViewController(new TransactionTypeViewController(type), true);
}

} // namespace dorvask
