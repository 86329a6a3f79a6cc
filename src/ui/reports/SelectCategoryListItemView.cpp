/*
 * Draws a category tile and, while it is selected, a check mark on top of it. The base class
 * paints the tile itself; this class adds one flag and the disc and tick that show it. Changes to
 * the flag pass through setIsSelected, which schedules the repaint.
 */
#include "ui/reports/SelectCategoryListItemView.h"

#include <QPainter>
#include <QPainterPath>

namespace dorvask {

SelectCategoryListItemView::SelectCategoryListItemView(const QRectF& frame,
                                                       std::shared_ptr<Categories> category,
                                                       QWidget* parent)
    : CategoryListItemView(frame, std::move(category), parent)
{}

SelectCategoryListItemView::~SelectCategoryListItemView() = default;

bool SelectCategoryListItemView::isSelected() const
{
    return m_isSelected;
}

void SelectCategoryListItemView::setIsSelected(bool selected)
{
    // An unchanged value costs no repaint, so a caller may set the marks of a whole grid again
    // freely.
    if (m_isSelected == selected)
        return;
    m_isSelected = selected;
    update();
}

void SelectCategoryListItemView::selectCategory()
{
    setIsSelected(!m_isSelected);
}

QRectF SelectCategoryListItemView::checkMarkRect(const QSizeF& size)
{
    // The first term is the left edge of a centred box 60 wide. In a tile 100 wide the box starts
    // at 20 and the mark spans 60 to 90, reaching 10 past the box's right edge.
    return {(size.width() - 60) / 2 + 40, 30, kCheckMarkSide, kCheckMarkSide};
}

void SelectCategoryListItemView::paintEvent(QPaintEvent* event)
{
    CategoryListItemView::paintEvent(event);
    if (!m_isSelected)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawing 2 inside the mark's rectangle keeps the disc's outline from spilling out of it: 30
    // wide becomes 26.
    const QRectF mark = checkMarkRect(size()).adjusted(2, 2, -2, -2);
    // A green disc with a white tick, outlined so it reads on light and dark icons alike.
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(QColor(46, 139, 45));
    painter.drawEllipse(mark);
    QPainterPath tick;
    tick.moveTo(mark.left() + mark.width() * 0.26, mark.top() + mark.height() * 0.52);
    tick.lineTo(mark.left() + mark.width() * 0.43, mark.top() + mark.height() * 0.70);
    tick.lineTo(mark.left() + mark.width() * 0.75, mark.top() + mark.height() * 0.32);
    painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
}

} // namespace dorvask
