/*
 * Strips the themed table down for forms on a plain background: cells get the place tag and clear
 * labels but no row style, and the table supplies no rows of its own.
 */
#include "ui/kit/UIBaseModalTableView.h"

#include "ui/kit/UILabel.h"

#include <QPalette>

namespace dorvask {

UIBaseModalTableView::UIBaseModalTableView(const QRectF& frame, TableViewStyle style,
                                           QWidget* parent)
    : UIBaseTableView(frame, style, parent)
{
    // The viewport is a separate widget lying over the table, so both fills have to be off.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

UIBaseModalTableView::~UIBaseModalTableView() = default;

void UIBaseModalTableView::customizeCellForRowAtIndexPath(UIBaseTableViewCell* cell,
                                                          const IndexPath& indexPath)
{
    if (!cell)
        return;
    // The place tag only: the themed table would give the row a background by its place.
    BaseTableView::customizeCellForRowAtIndexPath(cell, indexPath);
    if (UILabel* label = cell->textLabel())
        label->setBackgroundColor(Qt::transparent);
    if (UILabel* label = cell->detailTextLabel())
        label->setBackgroundColor(Qt::transparent);
}

int UIBaseModalTableView::ownNumberOfRows()
{
    // Zero rows goes with the null cell below: a subclass that overrides one must override the
    // other.
    return 0;
}

UIBaseTableViewCell* UIBaseModalTableView::ownCellForRowAtIndexPath(const IndexPath& indexPath)
{
    Q_UNUSED(indexPath)
    return nullptr;
}

double UIBaseModalTableView::ownHeightForHeaderInSection(int section)
{
    Q_UNUSED(section)
    return kSectionHeaderHeight;
}

} // namespace dorvask
