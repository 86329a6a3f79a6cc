/*
 * Shows one level of report items as bars or as a pie, and drills down by building another
 * controller of the same class around the clicked item's children. The create hooks build both
 * views from the stored list. A later setItems replaces that list first and then passes it to
 * whichever views exist.
 */
#include "ui/reports/DetailReportViewController.h"

#include "ui/reports/DiagramView.h"

#include <QScrollArea>

#include <algorithm>

namespace dorvask {

DetailReportViewController::DetailReportViewController(const ReportItem::ItemList& items,
                                                       QWidget* parent)
    : ReportDetailPage(parent)
    , m_items(items)
{
    setObjectName(QStringLiteral("DetailReportViewController"));
}

DetailReportViewController::~DetailReportViewController() = default;

ReportItem::ItemList DetailReportViewController::items() const
{
    return m_items;
}

void DetailReportViewController::setItems(const ReportItem::ItemList& items)
{
    m_items = items;
    // Either cast gives null while its view does not exist; a view built later starts from the
    // list stored above.
    if (DiagramView* pie = diagramView())
        pie->setItems(items);
    if (BarGraphView* bars = barGraphView())
        bars->setItems(items);
}

std::shared_ptr<ReportItem> DetailReportViewController::parentItem() const
{
    return m_parentItem;
}

void DetailReportViewController::setParentItem(const std::shared_ptr<ReportItem>& item)
{
    m_parentItem = item;
}

BarGraphView* DetailReportViewController::barGraphView() const
{
    return qobject_cast<BarGraphView*>(barGraphWidget());
}

DiagramView* DetailReportViewController::diagramView() const
{
    return qobject_cast<DiagramView*>(pieWidget());
}

void DetailReportViewController::onAssetsLiabilitiesItemClick(
    const std::shared_ptr<ReportItem>& item)
{
    // A null item or one without children stops here, so no empty page is pushed.
    if (!item || item->items().isEmpty())
        return;
    auto* page = new DetailReportViewController(item->items());
    page->setParentItem(item);
    page->setTitle(drillDownTitle(item->name()));
    pushDetailPage(page);
}

QRectF DetailReportViewController::contentFrame(const QSizeF& area) const
{
    // An area 400 high gives y 2 and height 394, which leaves 4 points below; an area lower than 6
    // gives height 0, not a negative one.
    return {0, 2, area.width(), std::max(0.0, area.height() - 6)};
}

double DetailReportViewController::barGraphHeight(double scrollHeight) const
{
    // Five items need 5 * 86 = 430: a scroll height of 300 grows to 430, while 500 stays 500.
    const double rows = kRowHeight * double(m_items.size());
    return scrollHeight > rows ? scrollHeight : rows;
}

QWidget* DetailReportViewController::createBarGraph(const QRectF& frame)
{
    auto* bars = new BarGraphView(frame, m_items);
    bars->setDelegate(this);
    return bars;
}

QWidget* DetailReportViewController::createPieView(const QRectF& frame)
{
    return new DiagramView(frame, m_items);
}

void DetailReportViewController::relayoutPieView()
{
    if (DiagramView* pie = diagramView())
        pie->relayout();
}

void DetailReportViewController::pieViewDidAppear(bool shown)
{
    if (shown)
        relayoutPieView();
}

bool DetailReportViewController::dismissesPopoverAnimated() const
{
    return true;
}

} // namespace dorvask
