#include "ui/reports/AssetsCashFlowReportView.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QResizeEvent>

namespace dorvask {

AssetsCashFlowReportView::AssetsCashFlowReportView(const QRectF& frame,
                                                   const QList<AssetsReportItem>& items,
                                                   QWidget* parent)
    : QWidget(parent)
    , m_items(items)
{
    setGeometry(frame.toRect());
    layoutRows();
}

AssetsCashFlowReportView::~AssetsCashFlowReportView() = default;

void AssetsCashFlowReportView::setItems(const QList<AssetsReportItem>& items)
{
    m_items = items;
    layoutRows();
    update();
}

double AssetsCashFlowReportView::tableWidth() const
{
    return width() - 2 * kSideIndent;
}

double AssetsCashFlowReportView::gridBottom() const
{
    return kHeaderTop + kRowHeight * double(m_items.size() + 1);
}

double AssetsCashFlowReportView::heightForRows(qsizetype rows)
{
    return kHeaderTop + kRowHeight * double(rows + 1);
}

QColor AssetsCashFlowReportView::cashFlowColor(double cashFlow)
{
    return cashFlow < 0 ? QColor(255, 0, 0) : QColor::fromRgbF(0.082f, 0.463f, 0.039f);
}

qsizetype AssetsCashFlowReportView::rowAt(const QPointF& point) const
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).rect().contains(point))
            return i;
    }
    return -1;
}

void AssetsCashFlowReportView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
}

void AssetsCashFlowReportView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutRows();
}

void AssetsCashFlowReportView::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
}

void AssetsCashFlowReportView::layoutRows()
{
    for (qsizetype i = 0; i < m_items.size(); ++i)
        m_items[i].setRect(
            QRectF(kSideIndent, kFirstRowTop + kRowHeight * double(i), tableWidth(), kRowHeight));
}

} // namespace dorvask
