/*
 * Styles rows by their place and makes the table grow and shrink with its parent. Customizing a
 * cell derives a style code from the row index and, in a grouped table, the section's row count,
 * and leaves the drawing to the cell. Following the parent rests on an event filter, which moves
 * along when the table is given another parent and adds each change of size to the table's
 * geometry.
 */
#include "ui/kit/UIBaseTableView.h"

#include "ui/kit/LoadIndicatorView.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UILabel.h"

#include <QEvent>
#include <QResizeEvent>

#include <algorithm>

namespace dorvask {

UIBaseTableView::UIBaseTableView(const QRectF& frame, TableViewStyle style, QWidget* parent)
    : BaseTableView(frame, style, parent)
    , m_separatorColor(UIConfiguration::separatorTableColor())
{
    // Virtual calls do not reach this class while the base is being constructed, so the first
    // parent is taken up here rather than through event().
    followParent();
}

UIBaseTableView::~UIBaseTableView() = default;

QColor UIBaseTableView::loadIndicatorColor()
{
    return createIndicatorIfNeed()->loadIndicatorColor();
}

void UIBaseTableView::setLoadIndicatorColor(const QColor& color)
{
    createIndicatorIfNeed()->setLoadIndicatorColor(color);
}

void UIBaseTableView::customizeCellForRowAtIndexPath(UIBaseTableViewCell* cell,
                                                     const IndexPath& indexPath)
{
    if (!cell)
        return;
    BaseTableView::customizeCellForRowAtIndexPath(cell, indexPath);
    int cellStyle = 0;
    if (style() == TableViewStyle::Grouped) {
        // A single row is tested first, since as row 0 it would otherwise get the top style. With
        // three rows, 0 is the top, 1 the middle and 2 the bottom.
        const int rows = numberOfRowsInSection(indexPath.section);
        if (rows == 1)
            cellStyle = UIBaseTableViewCell::kCellStyleOne;
        else if (indexPath.row == 0)
            cellStyle = UIBaseTableViewCell::kCellStyleTop;
        else if (indexPath.row == rows - 1)
            cellStyle = UIBaseTableViewCell::kCellStyleBottom;
        else
            cellStyle = UIBaseTableViewCell::kCellStyleMiddle;
    } else {
        // Only the index within the section counts, so each section starts with the even style
        // again.
        cellStyle = indexPath.row % 2 == 0 ? UIBaseTableViewCell::kCellStylePlainEven
                                           : UIBaseTableViewCell::kCellStylePlainOdd;
    }
    cell->setCellStyle(cellStyle);
    if (UILabel* label = cell->textLabel())
        label->setBackgroundColor(Qt::transparent);
    if (UILabel* label = cell->detailTextLabel())
        label->setBackgroundColor(Qt::transparent);
}

double UIBaseTableView::ownHeightForHeaderInSection(int section)
{
    Q_UNUSED(section)
    return kSectionHeaderHeight;
}

bool UIBaseTableView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_followedParent && event->type() == QEvent::Resize) {
        // Runs before the parent's own resize handling, so a screen that lays the table out
        // there still has the last word.
        const auto* resize = static_cast<QResizeEvent*>(event);
        const QSize oldSize = resize->oldSize();
        // An invalid old size gives no difference to work from, so the table keeps its size.
        if (oldSize.isValid()) {
            // A parent going from 400 × 300 to 500 × 280 turns a 380 × 250 table into 480 × 230;
            // the position stays.
            const QSize delta = resize->size() - oldSize;
            QRect rect = geometry();
            rect.setWidth(std::max(0, rect.width() + delta.width()));
            rect.setHeight(std::max(0, rect.height() + delta.height()));
            setGeometry(rect);
        }
    }
    return BaseTableView::eventFilter(watched, event);
}

bool UIBaseTableView::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        followParent();
    return BaseTableView::event(event);
}

void UIBaseTableView::followParent()
{
    if (m_followedParent == parentWidget())
        return;
    // Null here may also mean that the old parent has been destroyed, and then there is no filter
    // to remove.
    if (m_followedParent)
        m_followedParent->removeEventFilter(this);
    m_followedParent = parentWidget();
    if (m_followedParent)
        m_followedParent->installEventFilter(this);
}

} // namespace dorvask
