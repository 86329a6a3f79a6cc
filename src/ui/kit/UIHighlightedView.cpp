/*
 * Paints one picture across the whole view but lets only the selected column of it show.
 * setSelectedIndex() stores the index and asks for a repaint, and paintEvent() gets the column
 * from highlightRect().
 */
#include "ui/kit/UIHighlightedView.h"

#include "ui/kit/KitImages.h"

#include <QPainter>

namespace dorvask {

UIHighlightedView::UIHighlightedView(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAutoFillBackground(false);
    setFrame(frame);
}

UIHighlightedView::~UIHighlightedView() = default;

void UIHighlightedView::setFrame(const QRectF& frame)
{
    setGeometry(frame.toRect());
}

void UIHighlightedView::setSelectedIndex(int index)
{
    m_selectedIndex = index;
    update();
}

int UIHighlightedView::selectedIndex() const
{
    return m_selectedIndex;
}

QRectF UIHighlightedView::highlightRect() const
{
    // Any negative index is "nothing", not a column left of the view.
    if (m_selectedIndex < 0)
        return {};
    return QRectF(m_selectedIndex * kColumnWidth, 0, kColumnWidth, kColumnHeight);
}

void UIHighlightedView::paintEvent(QPaintEvent*)
{
    const QRectF column = highlightRect();
    if (column.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture is stretched over the full view below, so the clip alone picks the column: index
    // 2 shows x 200 to 300. Drawing into the column's rectangle instead would squeeze the whole
    // picture into it.
    painter.setClipRect(column);
    const QPixmap picture = KitImages::imageNamed(QStringLiteral("segmentMenuHighlighted.png"));
    painter.drawPixmap(QRectF(rect()), picture, QRectF(picture.rect()));
}

} // namespace dorvask
