/*
 * Draws the panel behind a pie page and links the pie to its info box. A derived page calls
 * makePie first, since a choice reported by the pie uses both parts unchecked. Resizes end in the
 * derived relayout.
 */
#include "ui/reports/ReportPiePage.h"

#include "ui/kit/KitDrawing.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/reports/PlanActualDiagramInfoView.h"

#include <QPainter>

namespace dorvask {

ReportPiePage::ReportPiePage(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The widget is still hidden here, so Qt holds the resize event back and the pure virtual
    // relayout is not reached during construction.
    setGeometry(frame.toRect());
}

ReportPiePage::~ReportPiePage() = default;

void ReportPiePage::makePie(const QRectF& diagramFrame, const QRectF& infoFrame)
{
    m_diagram = new UIReportDiagram(diagramFrame, this);
    m_diagram->setDelegate(this);
    m_infoView = new PlanActualDiagramInfoView(infoFrame, this);
}

UIReportDiagram* ReportPiePage::diagram() const
{
    return m_diagram;
}

PlanActualDiagramInfoView* ReportPiePage::infoView() const
{
    return m_infoView;
}

int ReportPiePage::relayoutCount() const
{
    return m_relayoutCount;
}

void ReportPiePage::countRelayout()
{
    ++m_relayoutCount;
}

void ReportPiePage::reportDiagram(const std::shared_ptr<DiagramReportItem>& item)
{
    std::shared_ptr<DiagramReportItem> shown;
    if (item) {
        // Only the side on show counts: plan 50 with fact 0 is named in plan mode, otherwise the
        // box gets null.
        const double value = m_diagram->isPlan() ? item->planValue() : item->factValue();
        if (value > 0)
            shown = item;
    }
    m_infoView->setItem(shown);
    m_infoView->update();
}

void ReportPiePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ReportPiePage::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath panel =
        KitDrawing::roundedRectPath(KitDrawing::inset(QRectF(rect()), 10, 10), 7.5);
    painter.fillPath(panel, UIConfiguration::reportBackgroundFillColor());
    painter.setPen(UIConfiguration::reportBackgroundStrokeColor());
    // A new painter has no brush, so this adds only the outline over the fill.
    painter.drawPath(panel);
}

} // namespace dorvask
