/*
 * Connects a table to its controller, which acts as the table's delegate, data source and cell
 * delegate at once. Loading the view hooks these up, makes room for the navigation bar and then
 * fills the table; each later refresh computes the table's frame afresh from the view's size. As a
 * row is about to appear, its cell is styled and its accessory button tagged with the row's place.
 * The data source answers here describe an empty table, so subclasses supply the rows.
 */
#include "ui/kit/UIBaseTableViewController.h"

#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIBaseTableViewCell.h"
#include "ui/kit/UIThemeButton.h"

namespace dorvask {

UIBaseTableViewController::UIBaseTableViewController(TableViewStyle style, QWidget* parent)
    : BaseTableViewController(style, parent)
{
    // This type is what gives the table its side and bottom margins in standartTableViewFrame().
    setControllerType(kControllerTypeFormSheet);
}

UIBaseTableViewController::~UIBaseTableViewController() = default;

double UIBaseTableViewController::indentTableViewBigBorderForSplit() const
{
    return m_indentTableViewBigBorderForSplit;
}

void UIBaseTableViewController::setIndentTableViewBigBorderForSplit(double indent)
{
    // Only stored: the table moves at the next refreshGui(), and only if no navigation bar is
    // shown.
    m_indentTableViewBigBorderForSplit = indent;
}

double UIBaseTableViewController::indentTableViewLittleBorderForSplit() const
{
    return m_indentTableViewLittleBorderForSplit;
}

void UIBaseTableViewController::setIndentTableViewLittleBorderForSplit(double indent)
{
    m_indentTableViewLittleBorderForSplit = indent;
}

double UIBaseTableViewController::indentTableViewBorderForSplitPopover() const
{
    return m_indentTableViewBorderForSplitPopover;
}

void UIBaseTableViewController::setIndentTableViewBorderForSplitPopover(double indent)
{
    m_indentTableViewBorderForSplitPopover = indent;
}

void UIBaseTableViewController::loadView()
{
    BaseTableViewController::loadView();
    UIBaseTableView* table = tableView();
    if (!table)
        return;
    table->setDelegate(this);
    table->setDataSource(this);
    table->setCellDelegate(this);
    if (UIBaseNavigationItem* bar = topNavigationItemView(); bar && showNavigationItem()) {
        bar->raise();
        const QRectF barFrame = bar->frame();
        const double barBottom = barFrame.y() + barFrame.height();
        QRectF frame = table->frame();
        // setTop() keeps the bottom edge, so the table shrinks rather than slides: with a bar
        // ending at 44, a frame from 0 to 460 becomes 44 to 460, 416 high.
        frame.setTop(frame.top() + barBottom);
        table->setFrame(frame);
    }
    // Comes last because loading rows calls back into the data source and delegate set above.
    table->reloadData();
}

void UIBaseTableViewController::refreshGui()
{
    BaseTableViewController::refreshGui();
    if (isViewLoaded() && tableView())
        tableView()->setFrame(standartTableViewFrame());
}

QRectF UIBaseTableViewController::standartTableViewFrame() const
{
    // A shown bar replaces this indent; the two are not added.
    double top = m_indentTableViewBigBorderForSplit;
    if (UIBaseNavigationItem* bar = topNavigationItemView(); bar && showNavigationItem()) {
        const QRectF barFrame = bar->frame();
        top = barFrame.y() + barFrame.height();
    }
    const bool formSheet = controllerType() == kControllerTypeFormSheet;
    const double side = formSheet ? 9 : 0;
    const double bottom = formSheet ? 7 : 0;
    // A 320 by 480 form sheet with a bar ending at 44 gives x 9, y 44, width 302, height 429.
    return {side, top, width() - 2 * side, height() - top - bottom};
}

void UIBaseTableViewController::customizeCellForRowAtIndexPath(UIBaseTableViewCell* cell,
                                                               const IndexPath& indexPath)
{
    if (UIBaseTableView* table = tableView())
        table->customizeCellForRowAtIndexPath(cell, indexPath);
    // The button exists only while the accessory is on. Tagging at every display keeps the tag
    // matching the row the cell now shows.
    if (cell && cell->accessoryButton())
        BaseTableView::setViewTag(cell->accessoryButton(), BaseTableView::placeTag(indexPath));
}

void UIBaseTableViewController::accessoryButtonClick(QAbstractButton* button)
{
    Q_UNUSED(button)
}

int UIBaseTableViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    Q_UNUSED(section)
    return 0;
}

UIBaseTableViewCell* UIBaseTableViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                      const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    Q_UNUSED(indexPath)
    return nullptr;
}

void UIBaseTableViewController::willDisplayCell(UIBaseTableView* tableView,
                                                UIBaseTableViewCell* cell,
                                                const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    customizeCellForRowAtIndexPath(cell, indexPath);
}

} // namespace dorvask
