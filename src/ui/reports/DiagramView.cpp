#include "ui/reports/DiagramView.h"

#include "ui/kit/KitDrawing.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/reports/PlanActualDiagramInfoView.h"

#include <QPainter>

namespace dorvask {

DiagramView::DiagramView(const QRectF& frame, const ReportItem::ItemList& items, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(frame.toRect());
    m_diagram = new UIReportDiagram(QRectF(10, 70, 300, 260), this);
    m_diagram->setDelegate(this);
    m_infoView = new PlanActualDiagramInfoView(QRectF(20, 350, 280, 50), this);
    m_infoView->setShowFact(false);
    setItems(items);
}

DiagramView::~DiagramView() = default;

ReportItem::ItemList DiagramView::items() const
{
    return m_items;
}

void DiagramView::setItems(const ReportItem::ItemList& items)
{
    m_items = items;
    UIReportDiagram::ItemList slices;
    slices.reserve(items.size());
    for (const auto& item : items) {
        if (!item)
            continue;
        auto slice = std::make_shared<DiagramReportItem>(item->name(), item->color());
        // The account's key, so the chosen slice names its account.
        slice->setPrimaryKey(item->primaryKey());
        slice->setPlanValue(item->value());
        slice->setImage(item->image());
        slices.append(slice);
    }
    m_diagram->setItems(slices);
    relayout();
}

void DiagramView::relayout()
{
    ++m_relayoutCount;
    const double w = width();
    const double h = height();
    m_diagram->setFrame(QRectF(10, 50, w - 20, h - 170));
    m_infoView->setFrame(QRectF(20, h - 100, w - 40, 80));
    m_diagram->redraw();
    m_infoView->update();
    update();
}

int DiagramView::relayoutCount() const
{
    return m_relayoutCount;
}

UIReportDiagram* DiagramView::diagram() const
{
    return m_diagram;
}

PlanActualDiagramInfoView* DiagramView::infoView() const
{
    return m_infoView;
}

void DiagramView::reportDiagram(const std::shared_ptr<DiagramReportItem>& item)
{
    std::shared_ptr<DiagramReportItem> shown;
    if (item) {
        const double value = m_diagram->isPlan() ? item->planValue() : item->factValue();
        if (value > 0)
            shown = item;
    }
    m_infoView->setItem(shown);
    m_infoView->update();
}

void DiagramView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void DiagramView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath panel =
        KitDrawing::roundedRectPath(KitDrawing::inset(QRectF(rect()), 10, 10), 7.5);
    painter.fillPath(panel, UIConfiguration::reportBackgroundFillColor());
    painter.setPen(UIConfiguration::reportBackgroundStrokeColor());
    painter.drawPath(panel);
}

} // namespace dorvask
