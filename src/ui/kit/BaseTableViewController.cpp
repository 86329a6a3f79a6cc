/*
 * Creates the table on the first load and registers the controller as its delegate before showing
 * it; until then the accessor returns null.
 */
#include "ui/kit/BaseTableViewController.h"

namespace dorvask {

BaseTableViewController::BaseTableViewController(TableViewStyle style, QWidget* parent)
    : UIBaseViewController(parent)
    , m_tableViewStyle(style)
{}

BaseTableViewController::~BaseTableViewController() = default;

TableViewStyle BaseTableViewController::tableViewStyle() const
{
    return m_tableViewStyle;
}

UIBaseTableView* BaseTableViewController::tableView() const
{
    return m_tableView;
}

void BaseTableViewController::loadView()
{
    UIBaseViewController::loadView();
    // A repeated load keeps the table already made; without this check a second one would cover
    // it.
    if (m_tableView)
        return;
    m_tableView = new UIBaseTableView(QRectF(0, 0, width(), height()), m_tableViewStyle, this);
    m_tableView->setTableDelegate(this);
    m_tableView->show();
}

} // namespace dorvask
