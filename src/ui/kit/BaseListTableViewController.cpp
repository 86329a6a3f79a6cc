/*
 * Sets a list screen up as popover content, has its table answer from its own array and reload,
 * and turns an accessory button's tag into that row's object for accessoryItem().
 */
#include "ui/kit/BaseListTableViewController.h"

#include <QAbstractButton>

namespace dorvask {

BaseListTableViewController::BaseListTableViewController(TableViewStyle style, QWidget* parent)
    : UIBaseTableViewController(style, parent)
{
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
}

BaseListTableViewController::~BaseListTableViewController() = default;

void BaseListTableViewController::accessoryItem(const QVariant& item)
{
    Q_UNUSED(item)
}

void BaseListTableViewController::accessoryButtonClick(QAbstractButton* button)
{
    UIBaseTableView* table = tableView();
    if (!button || !table)
        return;
    // A tag is the section times kTagRowsPerSection plus the row, so the remainder drops the
    // section and leaves the row.
    const int row = BaseTableView::viewTag(button) % BaseTableView::kTagRowsPerSection;
    accessoryItem(table->itemAtRow(row));
}

void BaseListTableViewController::loadView()
{
    UIBaseTableViewController::loadView();
    if (UIBaseTableView* table = tableView()) {
        table->useOwnDataSourceAndDelegate();
        table->reloadData();
    }
}

} // namespace dorvask
