/*
 * Holds the ticked items of a list in a map keyed by primary key and keeps the check marks on the
 * cells in step with it. Loading the view adds the Back button and then calls loadItems, which the
 * derived list supplies. A tap on a row ends in the derived tickRow, and flipTick is there for it
 * to change the map and repaint the mark. markCell works out a mark from the map alone, so the map
 * is the one place where a tick is kept.
 */
#include "ui/reports/ReportTickListViewController.h"

#include "foundation/Strings.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIBaseTableViewCell.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIThemeButton.h"

#include <QAbstractButton>

namespace dorvask {

ReportTickListViewController::ReportTickListViewController(const QList<KeyedObjectPtr>& ticked,
                                                           QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
{
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
    for (const KeyedObjectPtr& item : ticked) {
        // Null items and empty keys would have nothing to be found by later. When two items share
        // a key, the later one replaces the earlier, and the map orders items by key, not as they
        // were passed.
        if (item && !item->primaryKey().isEmpty())
            m_tickedItems.insert(item->primaryKey(), item);
    }
}

ReportTickListViewController::~ReportTickListViewController() = default;

bool ReportTickListViewController::forExport() const
{
    return m_forExport;
}

void ReportTickListViewController::setForExport(bool forExport)
{
    m_forExport = forExport;
}

void ReportTickListViewController::loadView()
{
    UIBaseTableViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        UIThemeButton* back = UIConfiguration::buttonItemWithText(Strings::text("BackButtonTitle"));
        back->setObjectName(QStringLiteral("backButton"));
        connect(back, &QAbstractButton::clicked, this, [this] { backClicked(); });
        bar->setLeftView(back);
    }
    // Comes last, so the derived list loads its items when the base view and the Back button are
    // already set up.
    loadItems();
}

void ReportTickListViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                           const IndexPath& indexPath)
{
    // A row without a cell has no selection to clear, but its tick is still handled below.
    if (UIBaseTableViewCell* cell = tableView->cellForRowAtIndexPath(indexPath))
        cell->setSelected(false, true);
    tickRow(indexPath);
}

const QMap<QString, KeyedObjectPtr>& ReportTickListViewController::tickedItems() const
{
    return m_tickedItems;
}

bool ReportTickListViewController::flipTick(const KeyedObjectPtr& item, const IndexPath& indexPath)
{
    if (!item || item->primaryKey().isEmpty())
        return false;
    const QString key = item->primaryKey();
    if (m_tickedItems.contains(key))
        m_tickedItems.remove(key);
    else
        m_tickedItems.insert(key, item);
    // The map is already changed here, because markCell reads it to choose the mark. The tick
    // counts even when the row has no cell to repaint.
    if (UIBaseTableView* table = tableView()) {
        if (UIBaseTableViewCell* cell = table->cellForRowAtIndexPath(indexPath))
            markCell(cell, item);
    }
    return true;
}

void ReportTickListViewController::markCell(UIBaseTableViewCell* cell,
                                            const KeyedObjectPtr& item) const
{
    cell->setAccessoryType(item && m_tickedItems.contains(item->primaryKey())
                               ? UIBaseTableViewCell::AccessoryType::Checkmark
                               : UIBaseTableViewCell::AccessoryType::None);
}

} // namespace dorvask
