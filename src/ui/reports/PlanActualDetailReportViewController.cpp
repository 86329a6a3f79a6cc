/*
 * Supplies the plan-and-fact content for a detail page whose base class holds the bar and pie
 * widgets. The create methods build those widgets from m_items, and setItems() later passes new
 * items to whichever of them exist. A click on a bar row comes back through the delegate interface
 * and opens another page of the same class for that row's children, so the levels nest as deep as
 * the items do.
 */
#include "ui/reports/PlanActualDetailReportViewController.h"

#include "ui/reports/PlanActualDiagramView.h"

#include <algorithm>

namespace dorvask {

PlanActualDetailReportViewController::PlanActualDetailReportViewController(const ItemList& items,
                                                                           QWidget* parent)
    : ReportDetailPage(parent)
    , m_items(items)
{
    setObjectName(QStringLiteral("PlanActualDetailReportViewController"));
}

PlanActualDetailReportViewController::~PlanActualDetailReportViewController() = default;

PlanActualDetailReportViewController::ItemList PlanActualDetailReportViewController::items() const
{
    return m_items;
}

void PlanActualDetailReportViewController::setItems(const ItemList& items)
{
    m_items = items;
    // The typed getters answer null while the base has no such widget, so items set early are just
    // kept in m_items for the create methods.
    if (PlanActualDiagramView* pie = diagramView())
        pie->setItems(items);
    if (PlanActualGraphView* bars = barGraphView())
        bars->setItems(items);
}

std::shared_ptr<DiagramReportItem> PlanActualDetailReportViewController::parentItem() const
{
    return m_parentItem;
}

void PlanActualDetailReportViewController::setParentItem(
    const std::shared_ptr<DiagramReportItem>& item)
{
    m_parentItem = item;
}

bool PlanActualDetailReportViewController::needReviewAppear() const
{
    return m_needReviewAppear;
}

void PlanActualDetailReportViewController::setNeedReviewAppear(bool need)
{
    m_needReviewAppear = need;
    // Reaches a pie that already exists; one built later takes the flag in createPieView().
    if (PlanActualDiagramView* pie = diagramView())
        pie->setNeedReviewAppear(need);
}

PlanActualGraphView* PlanActualDetailReportViewController::barGraphView() const
{
    return qobject_cast<PlanActualGraphView*>(barGraphWidget());
}

PlanActualDiagramView* PlanActualDetailReportViewController::diagramView() const
{
    return qobject_cast<PlanActualDiagramView*>(pieWidget());
}

void PlanActualDetailReportViewController::onItemClick(
    const std::shared_ptr<DiagramReportItem>& item)
{
    // A row without children is a leaf, and clicking it does nothing.
    if (!item || item->items().isEmpty())
        return;
    ItemList children;
    // The children are cast one by one because the page needs DiagramReportItem pointers; a child
    // of another type is left out. The pointers share ownership with the parent row.
    for (const auto& child : item->items()) {
        if (auto diagram = std::dynamic_pointer_cast<DiagramReportItem>(child))
            children.append(diagram);
    }
    auto* page = new PlanActualDetailReportViewController(children);
    page->setParentItem(item);
    page->setTitle(drillDownTitle(item->name()));
    // Its prompt request stays off: only the reports tab asks.
    pushDetailPage(page);
}

QRectF PlanActualDetailReportViewController::contentFrame(const QSizeF& area) const
{
    // Leaves 5 units free at the bottom: an area 480 high gives 475, and one lower than 5 gives 0.
    return {0, 0, area.width(), std::max(0.0, area.height() - 5)};
}

double PlanActualDetailReportViewController::barGraphHeight(double scrollHeight) const
{
    const double rows = PlanActualGraphView::height(int(m_items.size()));
    // Takes the larger height, so few rows still fill the page and many rows scroll: with 400
    // available, rows needing 620 give 620 and rows needing 200 give 400.
    return scrollHeight > rows ? scrollHeight : rows;
}

QWidget* PlanActualDetailReportViewController::createBarGraph(const QRectF& frame)
{
    auto* bars = new PlanActualGraphView(frame, m_items);
    bars->setDelegate(this);
    return bars;
}

QWidget* PlanActualDetailReportViewController::createPieView(const QRectF& frame)
{
    auto* pie = new PlanActualDiagramView(frame, m_items);
    pie->setNeedReviewAppear(m_needReviewAppear);
    return pie;
}

void PlanActualDetailReportViewController::relayoutPieView()
{
    if (PlanActualDiagramView* pie = diagramView())
        pie->relayout();
}

void PlanActualDetailReportViewController::pieViewDidAppear(bool shown)
{
    if (PlanActualDiagramView* pie = diagramView())
        pie->setOnScreen(shown);
}

bool PlanActualDetailReportViewController::dismissesPopoverAnimated() const
{
    return false;
}

} // namespace dorvask
