/*
 * Shows a series of budget items as a line chart inside a scroll view whose scroll bars are off,
 * so the chart is sized along with the view. The item list kept here is the source: it is
 * converted to chart points in the constructor and again in setItems(). Both setFrame() and
 * setItems() read the marker's index first and end in layoutGraph(), which resizes the chart and
 * puts the marker back.
 */
#include "ui/budget/BudgetCashFlowView.h"

#include "ui/kit/KitDrawing.h"
#include "ui/reports/CashFlowGraphReportView.h"

#include <QScrollArea>

#include <algorithm>

namespace dorvask {

namespace {

// Taken off the scroll view's height in the constructor alone: a frame 400 high gives 350, and one
// 30 high gives 0 rather than -20. layoutGraph() uses the full height.
constexpr double kCashFlowScrollBottomGap = 50;

} // namespace

BudgetCashFlowView::BudgetCashFlowView(const QRectF& frame, const ItemList& items, QWidget* parent)
    : QWidget(parent)
    , m_items(items)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(frame.toRect());
    const double w = frame.width();
    const double h = frame.height();

    m_scrollView = new QScrollArea(this);
    m_scrollView->setObjectName(QStringLiteral("budgetCashFlowScrollView"));
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setAttribute(Qt::WA_TranslucentBackground);
    m_scrollView->viewport()->setAutoFillBackground(false);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setWidgetResizable(false);
    m_scrollView->setGeometry(
        QRectF(0, 0, w, std::max(0.0, h - kCashFlowScrollBottomGap)).toRect());

    m_graphView = new CashFlowGraphReportView(QRectF(0, 0, w, h));
    m_graphView->setIsiPad(true);
    m_graphView->setDelegate(this);
    m_graphView->setItemsArray(ChartLineGraphView::itemsFromBudgetItems(m_items));
    m_graphView->moveToItemAtIndex(0);
    KitDrawing::setScrolledContent(*m_scrollView, m_graphView);
}

BudgetCashFlowView::~BudgetCashFlowView() = default;

void BudgetCashFlowView::setFrame(const QRectF& frame)
{
    // Read before the geometry changes, so the point that was marked under the old size is the one
    // layoutGraph() restores.
    const int selected = m_graphView->selectedIndex();
    setGeometry(frame.toRect());
    layoutGraph(selected);
}

void BudgetCashFlowView::layoutGraph(int selected)
{
    const QRect bounds(QPoint(0, 0), geometry().size());
    m_scrollView->setGeometry(bounds);
    m_graphView->setFrame(QRectF(bounds));
    m_graphView->update();
    // A shorter series keeps the marker on its last point rather than between points.
    const int count = int(m_items.size());
    // With 5 points an old index of 11 becomes 4. The inner max() keeps the upper bound at 0 for
    // an empty list, since std::clamp needs its bounds in order.
    m_graphView->moveToItemAtIndex(std::clamp(selected, 0, std::max(0, count - 1)));
}

QRectF BudgetCashFlowView::frame() const
{
    return QRectF(geometry());
}

BudgetCashFlowView::ItemList BudgetCashFlowView::items() const
{
    return m_items;
}

void BudgetCashFlowView::setItems(const ItemList& items)
{
    // The marker's point is read on the old series, where its position still means it.
    const int selected = m_graphView->selectedIndex();
    m_items = items;
    m_graphView->setCurrencySymbol(m_currencySymbol);
    m_graphView->setItemsArray(ChartLineGraphView::itemsFromBudgetItems(m_items));
    m_graphView->update();
    layoutGraph(selected);
}

QString BudgetCashFlowView::currencySymbol() const
{
    return m_currencySymbol;
}

void BudgetCashFlowView::setCurrencySymbol(const QString& symbol)
{
    m_currencySymbol = symbol;
}

void BudgetCashFlowView::setNeedsDisplay()
{
    update();
    m_graphView->update();
}

CashFlowGraphReportView* BudgetCashFlowView::graphView() const
{
    return m_graphView;
}

QScrollArea* BudgetCashFlowView::scrollView() const
{
    return m_scrollView;
}

} // namespace dorvask
