/*
 * Shows a content controller in a balloon whose arrow points at a given spot, and takes it away
 * again. Showing first picks a side, then computes the frames, then moves the widget into its
 * parent; painting and hit tests reuse those frames. The modal form also lays a TouchPeekView over
 * the window, under the balloon, so that presses outside come back as dismissModal(). Dismissal is
 * final: the balloon detaches and deletes itself, so build a new one for the next showing.
 */
#include "ui/kit/BalloonPopupView.h"

#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "ui/kit/UIBaseViewController.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace dorvask {

namespace {

// The content's inner margin, the arrow's height and the view's own margin around the balloon.
constexpr int kInset = 3;
constexpr int kArrowHeight = 10;
constexpr int kViewMargin = 10;
// How far the point moves away from the balloon, and how close the tip may come to an edge.
constexpr int kPointShift = 15;
constexpr int kEdgeTip = 30;
constexpr int kAnimationMs = 200;

} // namespace

BalloonPopupView::BalloonPopupView(UIBaseViewController* contentViewController)
    : QWidget(nullptr)
    , m_content(contentViewController)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    if (m_content) {
        // The content becomes a child widget, so it moves, fades and is destroyed with the
        // balloon.
        m_content->setParent(this);
        m_contentSize = m_content->contentSizeForViewInPopover();
    }
}

BalloonPopupView::~BalloonPopupView()
{
    // The overlay is a child of the window, not of the balloon, so it has to be removed
    // separately.
    if (m_peekView)
        m_peekView->deleteLater();
}

void BalloonPopupView::setContentSize(const QSize& size)
{
    // Only stored; the frames change at the next showAtPoint() or calcFrame().
    m_contentSize = size;
}

void BalloonPopupView::presentModalAtPoint(const QPoint& point, QWidget* view, bool animated)
{
    if (view == nullptr)
        return;
    m_animatedWhenAppering = animated;
    QWidget* window = view->window();
    if (m_peekView) {
        // Deletion is deferred, so the old overlay is cut off first; a press that still reaches it
        // does nothing.
        m_peekView->setPopup(nullptr);
        m_peekView->deleteLater();
    }
    m_peekView = new TouchPeekView(this, window);
    m_peekView->show();
    // Kept in window coordinates, because the window becomes the parent and calcFrame() replays
    // this point later.
    m_initialPointToBeShown = view->mapTo(window, point);
    showAtPoint(m_initialPointToBeShown, window, animated);
}

void BalloonPopupView::presentModalAtPoint(const QPoint& point, QWidget* view)
{
    presentModalAtPoint(point, view, false);
    // The balloon appears at once, but the flag set afterwards makes dismissModal() fade it out.
    m_animatedWhenAppering = true;
}

void BalloonPopupView::showAtPoint(const QPoint& point, QWidget* view, bool animated)
{
    if (view == nullptr)
        return;
    // A point already recorded is kept, and calcFrame() goes back to it. QPoint's null test means
    // that (0, 0) counts as unset.
    if (m_initialPointToBeShown.isNull())
        m_initialPointToBeShown = point;
    QPoint shown = point;
    chooseDirection(shown, view);
    calcFrameOnlyCalc(shown, view->width());
    // Changing the parent hides a widget, so show() must come after it; raise() then puts the
    // balloon above the overlay.
    if (parentWidget() != view) {
        setParent(view);
        if (m_content) {
            m_content->setGeometry(m_contentRect);
            m_content->show();
        }
    } else if (m_content) {
        m_content->setGeometry(m_contentRect);
    }
    setGeometry(m_viewRect);
    show();
    raise();
    update();
    if (animated)
        animateOpacity(0.0, 1.0, false);
}

void BalloonPopupView::showAtPoint(const QPoint& point, QWidget* view)
{
    showAtPoint(point, view, false);
}

void BalloonPopupView::calcFrame()
{
    // Repeats the whole layout against the parent's current width, with a new fade-in; without a
    // parent nothing happens.
    if (QWidget* parent = parentWidget())
        showAtPoint(m_initialPointToBeShown, parent, true);
}

void BalloonPopupView::chooseDirection(QPoint& point, const QWidget* parent)
{
    const int height = m_contentSize.height();
    if (m_forReviewPrompter) {
        // The page is drawn for the window's shape: below the point while the window stands
        // upright, from the right otherwise.
        const QWidget* window = parent->window();
        m_direction = window->height() > window->width() ? kDirectionBelow : kDirectionRightEdge;
        return;
    }
    // Tests whether the balloon fits above the point. With content 100 high the limit is 126: a
    // point at y = 126 still goes above, one at 125 goes below. Plain assignment also clears the
    // edge flags left by an earlier layout.
    if (point.y() - height - kViewMargin - 6 - kViewMargin < 0) {
        m_direction = kDirectionBelow;
        point.ry() += kPointShift;
    } else {
        m_direction = kDirectionAbove;
        point.ry() -= kPointShift;
    }
}

// Works in the parent's coordinates, then converts to the view's own. For 200 x 100 content above
// (400, 285), the content starts at (300, 172), the balloon is 206 x 116 at (297, 169) with its
// lower edge on the point, and the view is 226 x 136 at (287, 159). Inside the view the content
// then starts at (13, 13) and the tip is at (113, 126).
void BalloonPopupView::calcFrameOnlyCalc(QPoint point, int parentWidth)
{
    const int width = m_contentSize.width();
    const int height = m_contentSize.height();
    QRect content(point.x() - width / 2, 0, width, height);
    QRect balloon;
    if ((m_direction & kDirectionAbove) != 0) {
        content.moveTop(point.y() - kInset - kArrowHeight - height);
        balloon = QRect(content.x() - kInset, content.y() - kInset, width + 2 * kInset,
                        height + 2 * kInset + kArrowHeight);
    } else {
        content.moveTop(point.y() + kInset + kArrowHeight);
        balloon = QRect(content.x() - kInset, point.y(), width + 2 * kInset,
                        height + 2 * kInset + kArrowHeight);
    }
    QRect view = balloon.adjusted(-kViewMargin, -kViewMargin, kViewMargin, kViewMargin);
    m_horizontalOffset = 0;
    // With 200 wide content and a point at x = 20, the view would start at -93, so all three
    // rectangles move right by 93. The point itself stays unless it is within kEdgeTip of the
    // edge; here it moves to 30. The left edge is tested first, so a view too wide for its parent
    // is aligned left.
    if (view.left() < 0) {
        m_direction |= kDirectionLeftEdge;
        m_horizontalOffset = view.left();
        const int shift = -view.left();
        view.translate(shift, 0);
        balloon.translate(shift, 0);
        content.translate(shift, 0);
        if (point.x() <= kEdgeTip)
            point.setX(kEdgeTip);
    } else if (view.x() + view.width() > parentWidth) {
        m_direction |= kDirectionRightEdge;
        m_horizontalOffset = parentWidth - (view.x() + view.width());
        view.translate(m_horizontalOffset, 0);
        balloon.translate(m_horizontalOffset, 0);
        content.translate(m_horizontalOffset, 0);
        if (parentWidth <= point.x() + kEdgeTip)
            point.setX(parentWidth - kEdgeTip);
    }
    m_contentRect = content.translated(-view.topLeft());
    m_popupRect = balloon.translated(-view.topLeft());
    m_pointToBeShown = point - view.topLeft();
    m_viewRect = view;
}

void BalloonPopupView::dismissModal()
{
    if (m_peekView) {
        // The overlay may have left the window with it; then nobody is waiting to hear.
        if (m_peekView->parentWidget() != nullptr) {
            // The delegate hears before the balloon starts to go, while the overlay is still in
            // place. An object that does not implement the interface is skipped.
            if (auto* delegate = dynamic_cast<BalloonPopupViewModalDelegate*>(m_delegate.data()))
                delegate->didDismissModal(this);
        }
        m_peekView->setPopup(nullptr);
        m_peekView->hide();
        m_peekView->deleteLater();
        m_peekView = nullptr;
    }
    dismiss(m_animatedWhenAppering);
}

void BalloonPopupView::dismiss(bool animated)
{
    if (m_dismissing)
        return;
    // Nothing here resets this flag, so a second call during the fade neither restarts it nor
    // posts again, and presses are ignored meanwhile.
    m_dismissing = true;
    if (animated && isVisible())
        animateOpacity(1.0, 0.0, true);
    else
        removeNow();
    // Posted as soon as dismissal begins; with animation the balloon is still visible for the
    // length of the fade.
    NotificationCenter::defaultCenter().post(notifications::kPopupOfReviewDisappear);
}

void BalloonPopupView::dismiss()
{
    dismiss(true);
}

void BalloonPopupView::removeNow()
{
    hide();
    setParent(nullptr);
    // Deferred because this can run inside the balloon's own animation or mouse handler.
    deleteLater();
}

void BalloonPopupView::animateOpacity(double from, double to, bool removeAtEnd)
{
    // An animation stopped midway does not emit finished, so a fade-in cut short by a dismissal
    // cannot run its end step and remove the new effect.
    if (m_animation)
        m_animation->stop();
    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(from);
    // The widget owns the effect and deletes the previous one; using the effect as the
    // connection's context ends the updates with it.
    setGraphicsEffect(effect);
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(kAnimationMs);
    animation->setStartValue(from);
    animation->setEndValue(to);
    connect(animation, &QVariantAnimation::valueChanged, effect,
            [effect](const QVariant& value) { effect->setOpacity(value.toDouble()); });
    connect(animation, &QVariantAnimation::finished, this, [this, removeAtEnd] {
        // After a fade-in the effect is dropped, so the balloon paints directly again.
        if (removeAtEnd)
            removeNow();
        else
            setGraphicsEffect(nullptr);
    });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool BalloonPopupView::animatedWhenAppering() const
{
    return m_animatedWhenAppering;
}

void BalloonPopupView::setAnimatedWhenAppering(bool animated)
{
    m_animatedWhenAppering = animated;
}

bool BalloonPopupView::forReviewPrompter() const
{
    return m_forReviewPrompter;
}

void BalloonPopupView::setForReviewPrompter(bool review)
{
    // Set this before showing, since it also affects the choice of side; update() only refreshes
    // the painting, which this mode skips.
    m_forReviewPrompter = review;
    update();
}

void BalloonPopupView::setDelegate(QObject* delegate)
{
    m_delegate = delegate;
}

QObject* BalloonPopupView::delegate() const
{
    return m_delegate;
}

bool BalloonPopupView::shouldBeDismissedFor(const QPoint& point) const
{
    // Takes view coordinates and tests the content alone, so the balloon's border, arrow and
    // margin count as outside.
    return !m_contentRect.contains(point);
}

int BalloonPopupView::direction() const
{
    return m_direction;
}

QRect BalloonPopupView::contentRect() const
{
    return m_contentRect;
}

QRect BalloonPopupView::popupRect() const
{
    return m_popupRect;
}

QRect BalloonPopupView::viewRect() const
{
    return m_viewRect;
}

QPoint BalloonPopupView::pointToBeShown() const
{
    return m_pointToBeShown;
}

int BalloonPopupView::horizontalOffset() const
{
    return m_horizontalOffset;
}

TouchPeekView* BalloonPopupView::peekView() const
{
    return m_peekView;
}

UIBaseViewController* BalloonPopupView::contentViewController() const
{
    return m_content;
}

bool BalloonPopupView::isDismissing() const
{
    return m_dismissing;
}

void BalloonPopupView::paintEvent(QPaintEvent* /*event*/)
{
    if (m_forReviewPrompter)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool above = (m_direction & kDirectionAbove) != 0;
    // m_popupRect includes the arrow's strip, so the body is that rectangle less kArrowHeight on
    // the side facing the point.
    const QRectF body = above ? QRectF(m_popupRect).adjusted(0, 0, 0, -kArrowHeight)
                              : QRectF(m_popupRect).adjusted(0, kArrowHeight, 0, 0);
    QPainterPath balloon;
    balloon.addRoundedRect(body, 10, 10);
    const double baseY = above ? body.bottom() : body.top();
    const QPointF tip(m_pointToBeShown);
    // The arrow's base stays on the body even when the tip was pulled towards an edge.
    const double baseX = qBound(body.left() + 20, tip.x(), body.right() - 20);
    QPainterPath arrow;
    arrow.moveTo(baseX - 10, baseY);
    arrow.lineTo(tip);
    arrow.lineTo(baseX + 10, baseY);
    arrow.closeSubpath();
    balloon = balloon.united(arrow);

    // A soft shadow under the balloon, drawn as a few widening outlines.
    for (int i = 5; i >= 1; --i) {
        painter.setPen(QPen(QColor(0, 0, 0, int(0.6 * 255 / (i + 2))), i * 2));
        painter.drawPath(balloon.translated(0, 2));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(77 / 255.0, 34 / 255.0, 19 / 255.0, 0.9));
    painter.drawPath(balloon);
    painter.setBrush(QColor(254, 241, 204));
    painter.drawRoundedRect(QRectF(m_contentRect), 8, 8);
}

void BalloonPopupView::mousePressEvent(QMouseEvent* event)
{
    // Accepting stops the press from travelling on to the parent widget.
    event->accept();
    if (m_forReviewPrompter || m_dismissing)
        return;
    if (shouldBeDismissedFor(event->position().toPoint())) {
        // Without an overlay the balloon was not shown modally, and a press outside the content is
        // swallowed without closing it.
        if (m_peekView)
            dismissModal();
        return;
    }
    emit tapped(this);
}

// Covers the window's area as it is at creation and paints no background, so the controls beneath
// stay visible while presses land here.
TouchPeekView::TouchPeekView(BalloonPopupView* popup, QWidget* window)
    : QWidget(window)
    , m_popup(popup)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(window != nullptr ? window->rect() : QRect());
    raise();
}

BalloonPopupView* TouchPeekView::popup() const
{
    return m_popup;
}

void TouchPeekView::setPopup(BalloonPopupView* popup)
{
    m_popup = popup;
}

void TouchPeekView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // The popup may already be detached or fading; the press is still consumed, so it does not
    // reach the window below.
    if (!m_popup || m_popup->forReviewPrompter() || m_popup->isDismissing())
        return;
    // The balloon is a sibling over this view, so the point goes through the screen.
    const QPoint inPopup = m_popup->mapFromGlobal(mapToGlobal(event->position().toPoint()));
    if (m_popup->shouldBeDismissedFor(inPopup))
        m_popup->dismissModal();
}

} // namespace dorvask
