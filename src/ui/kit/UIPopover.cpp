#include "ui/kit/UIPopover.h"

#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseViewController.h"
#include "ui/kit/UIConfiguration.h"

#include <QGuiApplication>
#include <QHideEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <array>
#include <optional>

namespace dorvask {

namespace {

QSize wantedContentSize(QWidget* content)
{
    if (auto* stack = qobject_cast<NavigationController*>(content))
        content = stack->topViewController();
    if (auto* screen = qobject_cast<UIBaseViewController*>(content))
        return screen->contentSizeForViewInPopover();
    if (content && content->sizeHint().isValid())
        return content->sizeHint();
    return {320, 480};
}

// Keeps `start` so that a span of `length` stays inside [low, high); a span longer than the
// room starts at `low`.
int clampSpan(int start, int length, int low, int high)
{
    return std::max(low, std::min(start, high - length));
}

} // namespace

UIPopover::UIPopover(QWidget* contentViewController, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setContentViewController(contentViewController);
    m_contentSize = wantedContentSize(contentViewController);
}

UIPopover::~UIPopover() = default;

QWidget* UIPopover::contentViewController() const
{
    return m_content;
}

void UIPopover::setContentViewController(QWidget* content, bool animated)
{
    Q_UNUSED(animated)
    if (content == m_content)
        return;
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    if (!content)
        return;
    content->setParent(this);
    content->setGeometry(m_contentRect);
    content->show();
}

QSize UIPopover::popoverContentSize() const
{
    return m_contentSize;
}

void UIPopover::setPopoverContentSize(const QSize& size, bool animated)
{
    Q_UNUSED(animated)
    m_contentSize = size.expandedTo(QSize(0, 0));
    if (isPopoverVisible())
        place();
}

void UIPopover::presentFromRect(const QRect& rect, QWidget* inView,
                                ArrowDirections permittedArrowDirections, bool animated)
{
    Q_UNUSED(animated)
    if (!inView || !(permittedArrowDirections & kAnyArrowDirection))
        return;
    m_inView = inView;
    m_anchor = QRect(inView->mapToGlobal(rect.topLeft()), rect.size());
    m_permitted = permittedArrowDirections;
    place();
    m_presented = true;
    show();
}

void UIPopover::dismiss(bool animated)
{
    Q_UNUSED(animated)
    if (!m_presented)
        return;
    m_presented = false;
    m_dismissingInCode = true;
    hide();
    m_dismissingInCode = false;
}

bool UIPopover::isPopoverVisible() const
{
    return m_presented && isVisible();
}

UIPopover::ArrowDirection UIPopover::arrowDirection() const
{
    return m_direction;
}

QRect UIPopover::anchorRect() const
{
    return m_anchor;
}

QRect UIPopover::arrowRect() const
{
    return m_arrowRect;
}

QRect UIPopover::contentRect() const
{
    return m_contentRect;
}

void UIPopover::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QRect body = rect();
    QPolygonF arrow;
    const QRect a = m_arrowRect;
    switch (m_direction) {
    case ArrowDirection::Up:
        body.setTop(kArrowLength);
        arrow << QPointF(a.left(), a.bottom() + 1) << QPointF(a.center().x(), a.top())
              << QPointF(a.right() + 1, a.bottom() + 1);
        break;
    case ArrowDirection::Down:
        body.setBottom(height() - kArrowLength - 1);
        arrow << QPointF(a.left(), a.top()) << QPointF(a.center().x(), a.bottom() + 1)
              << QPointF(a.right() + 1, a.top());
        break;
    case ArrowDirection::Left:
        body.setLeft(kArrowLength);
        arrow << QPointF(a.right() + 1, a.top()) << QPointF(a.left(), a.center().y())
              << QPointF(a.right() + 1, a.bottom() + 1);
        break;
    case ArrowDirection::Right:
        body.setRight(width() - kArrowLength - 1);
        arrow << QPointF(a.left(), a.top()) << QPointF(a.right() + 1, a.center().y())
              << QPointF(a.left(), a.bottom() + 1);
        break;
    }

    QPainterPath path;
    path.addRoundedRect(body, kCornerRadius, kCornerRadius);
    path.addPolygon(arrow);
    path.setFillRule(Qt::WindingFill);
    painter.fillPath(path.simplified(), UIConfiguration::modalDarkBraunColor());
}

void UIPopover::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Anything but dismiss() that closes a shown popover is the user's doing: the popup closes
    // itself on a click outside it or on Escape.
    if (m_presented && !m_dismissingInCode) {
        m_presented = false;
        emit popoverDidDismiss();
    }
}

QSize UIPopover::frameSize(ArrowDirection direction) const
{
    QSize size = m_contentSize + QSize(2 * kBorder, 2 * kBorder);
    if (direction == ArrowDirection::Up || direction == ArrowDirection::Down)
        size.rheight() += kArrowLength;
    else
        size.rwidth() += kArrowLength;
    return size;
}

UIPopover::Placement UIPopover::placementFor(ArrowDirection direction, const QRect& anchor,
                                             const QRect& screen) const
{
    Placement placement;
    placement.direction = direction;
    const QSize size = frameSize(direction);
    const int screenRight = screen.x() + screen.width();
    const int screenBottom = screen.y() + screen.height();
    const int anchorRight = anchor.x() + anchor.width();
    const int anchorBottom = anchor.y() + anchor.height();
    const QPoint centre(anchor.x() + anchor.width() / 2, anchor.y() + anchor.height() / 2);
    const bool vertical = direction == ArrowDirection::Up || direction == ArrowDirection::Down;

    QPoint origin;
    switch (direction) {
    case ArrowDirection::Up:
        origin = QPoint(centre.x() - size.width() / 2, anchorBottom);
        placement.room = screenBottom - anchorBottom;
        break;
    case ArrowDirection::Down:
        origin = QPoint(centre.x() - size.width() / 2, anchor.y() - size.height());
        placement.room = anchor.y() - screen.y();
        break;
    case ArrowDirection::Left:
        origin = QPoint(anchorRight, centre.y() - size.height() / 2);
        placement.room = screenRight - anchorRight;
        break;
    case ArrowDirection::Right:
        origin = QPoint(anchor.x() - size.width(), centre.y() - size.height() / 2);
        placement.room = anchor.x() - screen.x();
        break;
    }
    placement.fits = placement.room >= (vertical ? size.height() : size.width());
    origin.setX(clampSpan(origin.x(), size.width(), screen.x(), screenRight));
    origin.setY(clampSpan(origin.y(), size.height(), screen.y(), screenBottom));
    placement.frame = QRect(origin, size);

    // The arrow points at the anchor's middle but never leaves the straight part of the edge.
    const int along = kCornerRadius;
    if (vertical) {
        const int maxX = std::max(along, size.width() - along - kArrowBase);
        const int x = std::clamp(centre.x() - origin.x() - kArrowBase / 2, along, maxX);
        const int y = direction == ArrowDirection::Up ? 0 : size.height() - kArrowLength;
        placement.arrow = QRect(x, y, kArrowBase, kArrowLength);
        const int contentTop = direction == ArrowDirection::Up ? kArrowLength + kBorder : kBorder;
        placement.content = QRect(QPoint(kBorder, contentTop), m_contentSize);
    } else {
        const int maxY = std::max(along, size.height() - along - kArrowBase);
        const int y = std::clamp(centre.y() - origin.y() - kArrowBase / 2, along, maxY);
        const int x = direction == ArrowDirection::Left ? 0 : size.width() - kArrowLength;
        placement.arrow = QRect(x, y, kArrowLength, kArrowBase);
        const int contentLeft =
            direction == ArrowDirection::Left ? kArrowLength + kBorder : kBorder;
        placement.content = QRect(QPoint(contentLeft, kBorder), m_contentSize);
    }
    return placement;
}

void UIPopover::place()
{
    QScreen* screen = m_inView ? m_inView->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);

    constexpr std::array<ArrowDirection, 4> order = {ArrowDirection::Up, ArrowDirection::Down,
                                                     ArrowDirection::Left, ArrowDirection::Right};
    std::optional<Placement> chosen;
    std::optional<Placement> roomiest;
    for (ArrowDirection direction : order) {
        if (!m_permitted.testFlag(direction))
            continue;
        const Placement placement = placementFor(direction, m_anchor, available);
        if (placement.fits) {
            chosen = placement;
            break;
        }
        if (!roomiest || placement.room > roomiest->room)
            roomiest = placement;
    }
    if (!chosen)
        chosen = roomiest;
    if (!chosen)
        return;

    m_direction = chosen->direction;
    m_arrowRect = chosen->arrow;
    m_contentRect = chosen->content;
    setGeometry(chosen->frame);
    if (m_content)
        m_content->setGeometry(m_contentRect);
    update();
}

} // namespace dorvask
