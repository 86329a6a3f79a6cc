#pragma once

#include "reports/DiagramReportItem.h"
#include "ui/reports/UIReportDiagram.h"

#include <QRectF>
#include <QWidget>

#include <memory>

namespace dorvask {

class PlanActualDiagramInfoView;

// What the pie pages of the reports share: the pie, the info box that names the chosen slice,
// the rounded panel they are drawn on, and a relayout on every resize. A page places its parts
// in relayout() and may add its own above them.
class ReportPiePage : public QWidget, public UIReportDiagramDelegate
{
    Q_OBJECT

public:
    ~ReportPiePage() override;

    [[nodiscard]] UIReportDiagram* diagram() const;
    [[nodiscard]] PlanActualDiagramInfoView* infoView() const;

    // Places the parts for the page's size and redraws them.
    virtual void relayout() = 0;
    [[nodiscard]] int relayoutCount() const;

    // The box names the chosen slice while the value the pie shows of it is above 0.
    void reportDiagram(const std::shared_ptr<DiagramReportItem>& item) override;

protected:
    ReportPiePage(const QRectF& frame, QWidget* parent);

    // Makes the pie and the box, above the children made before them.
    void makePie(const QRectF& diagramFrame, const QRectF& infoFrame);
    // Each relayout counts itself here.
    void countRelayout();

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    UIReportDiagram* m_diagram = nullptr;
    PlanActualDiagramInfoView* m_infoView = nullptr;

private:
    int m_relayoutCount = 0;
};

} // namespace dorvask
