/*
 * Keeps a header's exact, possibly fractional frame beside the widget's whole-pixel geometry and
 * turns a left press and release inside it into clicked(). Size changes made through setFrame() or
 * by a parent's resize lead to layoutForFrame(), the hook for subclasses.
 */
#include "ui/budget/BudgetBaseSectionView.h"

#include <QMouseEvent>
#include <QResizeEvent>

namespace dorvask {

BudgetBaseSectionView::BudgetBaseSectionView(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // During construction this reaches only the base layoutForFrame(), so a subclass must do its
    // own first layout.
    setFrame(frame);
}

BudgetBaseSectionView::~BudgetBaseSectionView() = default;

void BudgetBaseSectionView::setFrame(const QRectF& frame)
{
    // Stored before setGeometry(), since resizeEvent() compares the new size with it.
    m_frame = frame;
    setGeometry(frame.toRect());
    layoutForFrame();
}

QRectF BudgetBaseSectionView::frame() const
{
    return m_frame;
}

double BudgetBaseSectionView::height() const
{
    return m_frame.height();
}

void BudgetBaseSectionView::setHeight(double height)
{
    QRectF frame = m_frame;
    frame.setHeight(height);
    setFrame(frame);
}

int BudgetBaseSectionView::tag() const
{
    return m_tag;
}

void BudgetBaseSectionView::setTag(int tag)
{
    m_tag = tag;
}

void BudgetBaseSectionView::setSelected(bool selected)
{
    Q_UNUSED(selected)
}

void BudgetBaseSectionView::layoutForFrame() {}

void BudgetBaseSectionView::mousePressEvent(QMouseEvent* event)
{
    // A press of another button cancels a pending left press.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void BudgetBaseSectionView::mouseReleaseEvent(QMouseEvent* event)
{
    const bool inside = rect().contains(event->position().toPoint());
    const bool wasPressed = std::exchange(m_pressed, false);
    event->accept();
    if (wasPressed && inside && event->button() == Qt::LeftButton)
        emit clicked();
}

void BudgetBaseSectionView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The table sizes headers itself; the frame follows so the layout matches what shows.
    if (event->size() != m_frame.size().toSize()) {
        // Only the size is taken over; a height of 44.4 survives an event of 44.
        m_frame.setSize(event->size());
        layoutForFrame();
    }
}

} // namespace dorvask
