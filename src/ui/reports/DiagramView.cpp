/*
 * Turns report items into pie slices and lays the pie out above its info box, repeating the layout
 * after each change of items.
 */
#include "ui/reports/DiagramView.h"

#include "ui/reports/PlanActualDiagramInfoView.h"

namespace dorvask {

DiagramView::DiagramView(const QRectF& frame, const ReportItem::ItemList& items, QWidget* parent)
    : ReportPiePage(frame, parent)
{
    // The pie and the info box must exist before the next lines, which use both pointers.
    makePie(QRectF(10, 70, 300, 260), QRectF(20, 350, 280, 50));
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
        // Null items are dropped, so a slice's position can differ from its item's position in
        // m_items.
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
    countRelayout();
    const double w = width();
    const double h = height();
    // A page 320 by 480 puts the pie at y 50 to 360 and the box at y 380 to 460.
    m_diagram->setFrame(QRectF(10, 50, w - 20, h - 170));
    m_infoView->setFrame(QRectF(20, h - 100, w - 40, 80));
    m_diagram->redraw();
    m_infoView->update();
    update();
}

} // namespace dorvask
