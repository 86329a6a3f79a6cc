#pragma once

#include "reports/ReportItem.h"
#include "ui/reports/UIReportDiagram.h"

#include <QRectF>
#include <QWidget>

#include <memory>

namespace dorvask {

class PlanActualDiagramInfoView;

// The pie page of the balance report: the pie of the accounts' values with the info box under it
// giving the chosen account's name and amount. Items of 0 or less have no slice; a chosen slice
// of 0 or less leaves the box empty.
class DiagramView : public QWidget, public UIReportDiagramDelegate
{
    Q_OBJECT

public:
    DiagramView(const QRectF& frame, const ReportItem::ItemList& items, QWidget* parent = nullptr);
    ~DiagramView() override;

    [[nodiscard]] ReportItem::ItemList items() const;
    // Hands the pie one slice item per report item, by value, and relays out.
    void setItems(const ReportItem::ItemList& items);

    // Places the pie and the info box for the page's size and redraws them.
    void relayout();
    [[nodiscard]] int relayoutCount() const;

    [[nodiscard]] UIReportDiagram* diagram() const;
    [[nodiscard]] PlanActualDiagramInfoView* infoView() const;

    void reportDiagram(const std::shared_ptr<DiagramReportItem>& item) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ReportItem::ItemList m_items;
    UIReportDiagram* m_diagram = nullptr;
    PlanActualDiagramInfoView* m_infoView = nullptr;
    int m_relayoutCount = 0;
};

} // namespace dorvask
