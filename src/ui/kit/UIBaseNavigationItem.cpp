/*
 * Arranges up to three views over a bar picture and swaps them on request. The slot setters go
 * through replace(), which takes ownership, starts watching the view's size and lays the bar out;
 * a resize of the bar or of a slot view leads to the same layoutSubviews(). A flag keeps that
 * layout from entering itself when it resizes the title view.
 */
#include "ui/kit/UIBaseNavigationItem.h"

#include "ui/kit/UIImageView.h"

#include <QEvent>

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace {

// Halves away from zero, as the bar's positions are specified to round.
int roundPoint(double value)
{
    // So 2.5 becomes 3 and -2.5 becomes -3.
    return int(std::lround(value));
}

} // namespace

UIBaseNavigationItem::UIBaseNavigationItem(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
    , m_backgroundImageView(new UIImageView(QStringLiteral("popover_toolbar.png"), this))
{
    m_backgroundImageView->lower();
    setFrame(frame);
}

UIBaseNavigationItem::~UIBaseNavigationItem() = default;

void UIBaseNavigationItem::setFrame(const QRectF& frame)
{
    setGeometry(frame.toRect());
    // A pure move brings no resize event and a hidden bar gets its own late, so the layout is run
    // here as well.
    layoutSubviews();
}

QRectF UIBaseNavigationItem::frame() const
{
    return QRectF(geometry());
}

QWidget* UIBaseNavigationItem::leftView() const
{
    return m_leftView;
}

void UIBaseNavigationItem::setLeftView(QWidget* view)
{
    replace(m_leftView, view);
}

QWidget* UIBaseNavigationItem::titleView() const
{
    return m_titleView;
}

void UIBaseNavigationItem::setTitleView(QWidget* view)
{
    replace(m_titleView, view);
}

QWidget* UIBaseNavigationItem::rightView() const
{
    return m_rightView;
}

void UIBaseNavigationItem::setRightView(QWidget* view)
{
    replace(m_rightView, view);
}

bool UIBaseNavigationItem::isCustomTitleFrame() const
{
    return m_isCustomTitleFrame;
}

void UIBaseNavigationItem::setIsCustomTitleFrame(bool isCustomTitleFrame)
{
    // Takes effect at the next layout; none is run here.
    m_isCustomTitleFrame = isCustomTitleFrame;
}

bool UIBaseNavigationItem::hiddenTitleView() const
{
    return m_hiddenTitleView;
}

void UIBaseNavigationItem::setHiddenTitleView(bool hidden)
{
    m_hiddenTitleView = hidden;
    m_backgroundImageView->setVisible(!hidden);
}

UIImageView* UIBaseNavigationItem::backgroundImageView() const
{
    return m_backgroundImageView;
}

void UIBaseNavigationItem::layoutSubviews()
{
    // Moving a title view resizes it, which reports back here through the event filter.
    if (m_layingOut)
        return;
    m_layingOut = true;

    const double barWidth = width();
    const double band = height() - 2 * kBandInset;
    m_backgroundImageView->setFrame(QRectF(rect()));
    const double barHeight = height();
    // A 40-high view on a 44-high bar exceeds the band of 38 and goes to (44 - 40) / 2 = 2. One
    // taller than the bar starts at 0 and is cut off at the bottom.
    auto centredTop = [band, barHeight](const QWidget* view) {
        // A view taller than the band (a period navigator) is centred on the whole bar, so it
        // does not stick out above it.
        if (view->height() > band)
            return std::max(0, roundPoint((barHeight - view->height()) / 2));
        return roundPoint((band - view->height()) / 2);
    };

    if (m_leftView)
        m_leftView->move(roundPoint(kSideMargin), centredTop(m_leftView));
    if (m_rightView) {
        m_rightView->move(roundPoint(barWidth - m_rightView->width() - kSideMargin),
                          centredTop(m_rightView));
    }

    if (m_titleView && !m_isCustomTitleFrame) {
        // With a bar 600 wide, a left view of 60 and a right view of 40, the wider side is 60 and
        // the title gets 600 - 10 - 120 = 470. It starts at 65 plus (600 - 65 - 60 - 470) / 2 =
        // 2.5 rounded to 3, so at 68.
        const bool hasSide = m_leftView || m_rightView;
        const double side =
            std::max(m_leftView ? m_leftView->width() : 0, m_rightView ? m_rightView->width() : 0);
        // A bar narrower than its side views leaves the title no room rather than a negative
        // width.
        const double titleWidth =
            std::max(0.0, std::min(kMaxTitleWidth, barWidth - 2 * kSideMargin - 2 * side));
        const double left = m_leftView ? kSideMargin + m_leftView->width() : kSideMargin;
        const double rightReserve = hasSide ? side : kSideMargin;
        m_titleView->setGeometry(
            roundPoint(left) + roundPoint((barWidth - left - rightReserve - titleWidth) / 2),
            centredTop(m_titleView), roundPoint(titleWidth), m_titleView->height());
    }
    m_layingOut = false;
}

void UIBaseNavigationItem::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

bool UIBaseNavigationItem::eventFilter(QObject* watched, QEvent* event)
{
    // The view already has its new size when this event arrives, so the layout can read it before
    // the view handles the event.
    if (event->type() == QEvent::Resize &&
        (watched == m_leftView || watched == m_titleView || watched == m_rightView))
        layoutSubviews();
    return QWidget::eventFilter(watched, event);
}

void UIBaseNavigationItem::replace(QPointer<QWidget>& slot, QWidget* view)
{
    // Setting the same view again must stop here, or it would be deleted below as the old one.
    if (view == slot)
        return;
    // A view moved from another slot leaves that one without being deleted.
    for (QPointer<QWidget>* other : {&m_leftView, &m_titleView, &m_rightView}) {
        if (other != &slot && view && *other == view)
            *other = nullptr;
    }
    if (QWidget* old = slot) {
        // The filter comes off first, so the outgoing view can no longer start a layout.
        old->removeEventFilter(this);
        old->hide();
        old->deleteLater();
    }
    slot = view;
    if (view) {
        // setParent() hides a widget, so show() has to follow it. Installing the filter again on a
        // view moved between slots does not double it.
        view->setParent(this);
        view->installEventFilter(this);
        view->show();
        view->raise();
    }
    layoutSubviews();
}

} // namespace dorvask
