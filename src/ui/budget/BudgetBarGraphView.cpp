/*
 * Shows plan and fact bars by nesting a PlanActualGraphView inside a QScrollArea and keeping the
 * two sized together. The items are held by the graph alone, so items() and setItems() go straight
 * through to it. setFrame() and setItems() both finish in setBarGraphViewFrame(), which works out
 * the graph's size from the item count and this view's current size.
 */
#include "ui/budget/BudgetBarGraphView.h"

#include "ui/kit/KitDrawing.h"
#include "ui/reports/PlanActualGraphView.h"

#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace dorvask {

BudgetBarGraphView::BudgetBarGraphView(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    const QRectF inner =
        frame.adjusted(kInset, kInset, -kInset, -kInset).translated(kInset, kInset);
    setGeometry(inner.toRect());

    m_mainView = new QScrollArea(this);
    m_mainView->setObjectName(QStringLiteral("budgetBarScrollView"));
    m_mainView->setFrameShape(QFrame::NoFrame);
    m_mainView->setAttribute(Qt::WA_TranslucentBackground);
    m_mainView->viewport()->setAutoFillBackground(false);
    m_mainView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_mainView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The graph must keep the size setBarGraphViewFrame() gives it; a resizable content widget
    // would be resized by the scroll area instead.
    m_mainView->setWidgetResizable(false);
    m_mainView->setGeometry(inner.toRect());

    m_barGraphView = new PlanActualGraphView(inner, {});
    // This view answers no item click, so touching a bar does nothing.
    m_barGraphView->setDelegate(this);
    KitDrawing::setScrolledContent(*m_mainView, m_barGraphView);
}

BudgetBarGraphView::~BudgetBarGraphView() = default;

void BudgetBarGraphView::setFrame(const QRectF& frame)
{
    setGeometry(frame.toRect());
    m_mainView->setGeometry(
        QRectF(kInset, kInset, frame.width() - kInset, frame.height() - kInset).toRect());
    // Runs after setGeometry(), because it reads the new width() and height().
    setBarGraphViewFrame();
}

QRectF BudgetBarGraphView::frame() const
{
    return QRectF(geometry());
}

BudgetBarGraphView::ItemList BudgetBarGraphView::items() const
{
    return m_barGraphView->items();
}

void BudgetBarGraphView::setItems(const ItemList& items)
{
    m_barGraphView->setItems(items);
    setBarGraphViewFrame();
}

// The graph is at least as high as the view, less the insets: in a 300 by 200 view whose items
// need 150, it becomes 286 by 186. The clamps to 0 cover a view smaller than its two insets.
void BudgetBarGraphView::setBarGraphViewFrame()
{
    const double needed = PlanActualGraphView::height(int(m_barGraphView->items().size()));
    const double w = width();
    const double h = std::max<double>(height(), needed);
    // The scroll area's content size is the graph's size.
    m_barGraphView->setGeometry(
        QRectF(0, 0, std::max(0.0, w - 2 * kInset), std::max(0.0, h - 2 * kInset)).toRect());
    m_barGraphView->update();
}

void BudgetBarGraphView::setNeedsDisplay()
{
    update();
    m_barGraphView->update();
    m_mainView->viewport()->update();
}

PlanActualGraphView* BudgetBarGraphView::barGraphView() const
{
    return m_barGraphView;
}

QScrollArea* BudgetBarGraphView::mainView() const
{
    return m_mainView;
}

} // namespace dorvask
