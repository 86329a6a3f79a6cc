#include "ui/kit/UIPopover.h"

#include "ui/kit/EditorKeys.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseViewController.h"
#include "ui/kit/UIConfiguration.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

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

// Above or below an anchor with less room than this, a popover that would have to scroll
// there is of little use: it keeps a useful height and covers the anchor instead of shrinking
// to a sliver.
constexpr int kLeastScrolledExtent = 120;

constexpr std::array<UIPopover::ArrowDirection, 4> kPopoverArrowOrder = {
    UIPopover::ArrowDirection::Up, UIPopover::ArrowDirection::Down, UIPopover::ArrowDirection::Left,
    UIPopover::ArrowDirection::Right};

// The window a popover must stay inside: the one of the view it points from. A view inside
// another popup (a popover opened from a popover) belongs to the window that popup came from.
QWidget* programWindowOf(QWidget* view)
{
    QWidget* window = view ? view->window() : nullptr;
    while (window && window->windowType() == Qt::Popup && window->parentWidget())
        window = window->parentWidget()->window();
    if (window && window->windowType() == Qt::Popup)
        return nullptr;
    return window;
}

} // namespace

UIPopover::UIPopover(QWidget* contentViewController, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The popover hands a click outside it on by itself (mousePressEvent()), the same on every
    // platform; the window system's own replay would make it twice.
    setAttribute(Qt::WA_NoMouseReplay);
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
        if (m_scrollArea && m_scrollArea->widget() == m_content) {
            m_scrollArea->takeWidget();
            m_content->setParent(this);
        }
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    if (!content)
        return;
    content->setParent(this);
    mountContent(m_placement, true);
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
        place(true);
}

void UIPopover::presentFromRect(const QRect& rect, QWidget* inView,
                                ArrowDirections permittedArrowDirections, bool animated)
{
    Q_UNUSED(animated)
    if (!inView || !(permittedArrowDirections & kAnyArrowDirection))
        return;
    m_inView = inView;
    m_anchorInView = rect;
    m_permitted = permittedArrowDirections;
    watchWindow(programWindowOf(inView));
    place(true);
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
    return m_placement.direction;
}

QRect UIPopover::anchorRect() const
{
    return m_anchor;
}

QRect UIPopover::arrowRect() const
{
    return m_placement.arrow;
}

QRect UIPopover::contentRect() const
{
    return m_placement.content;
}

QRect UIPopover::boundsRect() const
{
    return m_bounds;
}

QScrollArea* UIPopover::contentScrollArea() const
{
    return m_scrollArea && m_scrollArea->widget() == m_content && m_content ? m_scrollArea
                                                                            : nullptr;
}

void UIPopover::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QRect body = rect();
    QPolygonF arrow;
    const QRect a = m_placement.arrow;
    switch (m_placement.direction) {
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
    watchWindow(nullptr);
    // Anything but dismiss() that closes a shown popover is the user's doing: the popup closes
    // itself on a click outside it or on Escape.
    if (m_presented && !m_dismissingInCode) {
        m_presented = false;
        emit popoverDidDismiss();
    }
}

void UIPopover::keyPressEvent(QKeyEvent* event)
{
    // A popover that shows no input keeps the keyboard itself; Return still does what its
    // screen's default button does. Escape closes it as any popup.
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    QWidget* content = contentViewController();
    auto* screen = qobject_cast<UIBaseViewController*>(content);
    if (auto* stack = qobject_cast<NavigationController*>(content))
        screen = stack->topViewController();
    if (!isReturn || screen == nullptr || !editorkeys::screenKey(screen, event))
        QWidget::keyPressEvent(event);
}

void UIPopover::mousePressEvent(QMouseEvent* event)
{
    if (rect().contains(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint global = event->globalPosition().toPoint();
    const Qt::MouseButton button = event->button();
    // Closes the popup, as any popup closes on a click outside it.
    QWidget::mousePressEvent(event);
    // Once it is gone, the click reaches what lies under it, as if the popover had not been
    // there: closing it is not a click of its own that the user has to make first.
    QTimer::singleShot(0, qApp, [global, button] {
        if (QApplication::activePopupWidget() != nullptr)
            return;
        QWidget* target = QApplication::widgetAt(global);
        if (target == nullptr || !target->isEnabled())
            return;
        if (QWidget* modal = QApplication::activeModalWidget();
            modal != nullptr && modal != target->window() && !modal->isAncestorOf(target))
            return;
        const QPointF local = target->mapFromGlobal(QPointF(global));
        QMouseEvent press(QEvent::MouseButtonPress, local, QPointF(global), button, button,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        const QPointer<QWidget> alive(target);
        if (!alive)
            return;
        QMouseEvent release(QEvent::MouseButtonRelease, local, QPointF(global), button,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    });
}

bool UIPopover::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedWindow &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeSoon();
    return QWidget::eventFilter(watched, event);
}

void UIPopover::watchWindow(QWidget* window)
{
    if (window == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = window;
    if (window)
        window->installEventFilter(this);
}

void UIPopover::placeSoon()
{
    // The window's own layout runs after the event that told of the new size, so the anchor is
    // read again once it has.
    if (m_placementPending)
        return;
    m_placementPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_placementPending = false;
            if (isPopoverVisible())
                place(false);
        },
        Qt::QueuedConnection);
}

QRect UIPopover::currentBounds() const
{
    QScreen* screen = m_inView ? m_inView->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // A window that is not shown has no place yet; the screen is all there is.
    QWidget* window = programWindowOf(m_inView);
    if (!window || !window->isVisible())
        return available;
    const QRect inside = QRect(window->mapToGlobal(QPoint(0, 0)), window->size()) & available;
    return inside.isEmpty() ? available : inside;
}

QSize UIPopover::scrollBarExtents()
{
    if (!m_scrollArea) {
        m_scrollArea = new QScrollArea(this);
        m_scrollArea->setObjectName(QStringLiteral("popoverScrollArea"));
        m_scrollArea->setFrameShape(QFrame::NoFrame);
        m_scrollArea->setWidgetResizable(false);
        // Focus and the tab order stay the content's, as they are when it fits.
        m_scrollArea->setFocusPolicy(Qt::NoFocus);
        // Only the content paints; around it the popover's own background shows, as it does
        // without scrolling.
        m_scrollArea->setAutoFillBackground(false);
        m_scrollArea->viewport()->setAutoFillBackground(false);
        m_scrollArea->hide();
    }
    // A scroll bar beside the viewport may keep a gap to it.
    int spacing = 0;
    if (m_scrollArea->style()->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr,
                                         m_scrollArea))
        spacing = m_scrollArea->style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarSpacing,
                                                     nullptr, m_scrollArea);
    return {m_scrollArea->verticalScrollBar()->sizeHint().width() + spacing,
            m_scrollArea->horizontalScrollBar()->sizeHint().height() + spacing};
}

UIPopover::Placement UIPopover::placementFor(ArrowDirection direction, const QRect& anchor,
                                             const QRect& bounds, const QSize& scrollBars) const
{
    Placement placement;
    placement.direction = direction;
    const bool vertical = direction == ArrowDirection::Up || direction == ArrowDirection::Down;
    const int boundsRight = bounds.x() + bounds.width();
    const int boundsBottom = bounds.y() + bounds.height();
    const int anchorRight = anchor.x() + anchor.width();
    const int anchorBottom = anchor.y() + anchor.height();
    const QPoint centre(anchor.x() + anchor.width() / 2, anchor.y() + anchor.height() / 2);
    const int chrome = 2 * kBorder;

    // The room beside the anchor on the popover's side; across, the whole window.
    int room = 0;
    switch (direction) {
    case ArrowDirection::Up:
        room = boundsBottom - anchorBottom;
        break;
    case ArrowDirection::Down:
        room = anchor.y() - bounds.y();
        break;
    case ArrowDirection::Left:
        room = boundsRight - anchorRight;
        break;
    case ArrowDirection::Right:
        room = anchor.x() - bounds.x();
        break;
    }
    const int boundsAlong = vertical ? bounds.height() : bounds.width();
    const int boundsAcross = vertical ? bounds.width() : bounds.height();
    const int roomAlong = std::clamp(room, 0, boundsAlong) - kArrowLength - chrome;
    // Above or below the anchor the content may scroll down in what room there is; beside it,
    // scrolling sideways would hide half of every row, so it needs its whole width there.
    int leastAlong = std::min(m_contentSize.height(), kLeastScrolledExtent);
    if (!vertical) {
        const bool scrollsDown = m_contentSize.height() > boundsAcross - chrome;
        leastAlong = m_contentSize.width() + (scrollsDown ? scrollBars.width() : 0);
    }
    placement.besideAnchor = roomAlong >= leastAlong;
    const int along = placement.besideAnchor ? roomAlong : boundsAlong - kArrowLength - chrome;
    const QSize most =
        (vertical ? QSize(boundsAcross - chrome, along) : QSize(along, boundsAcross - chrome))
            .expandedTo(QSize(0, 0));

    // The content keeps its size and scrolls where it is larger than the room. A scroll bar
    // takes its width from the other side, which may then have to scroll too.
    bool scrollsH = m_contentSize.width() > most.width();
    bool scrollsV = m_contentSize.height() > most.height();
    if (scrollsV && !scrollsH)
        scrollsH = m_contentSize.width() + scrollBars.width() > most.width();
    if (scrollsH && !scrollsV)
        scrollsV = m_contentSize.height() + scrollBars.height() > most.height();
    const QSize area(
        scrollsH ? most.width() : m_contentSize.width() + (scrollsV ? scrollBars.width() : 0),
        scrollsV ? most.height() : m_contentSize.height() + (scrollsH ? scrollBars.height() : 0));
    const QSize viewport =
        (area - QSize(scrollsV ? scrollBars.width() : 0, scrollsH ? scrollBars.height() : 0))
            .expandedTo(QSize(0, 0));
    placement.scrollsHorizontally = scrollsH;
    placement.scrollsVertically = scrollsV;
    placement.fits = placement.besideAnchor && !scrollsH && !scrollsV;
    placement.shown = qint64(std::min(viewport.width(), m_contentSize.width())) *
                      std::min(viewport.height(), m_contentSize.height());

    QSize size = area + QSize(chrome, chrome);
    if (vertical)
        size.rheight() += kArrowLength;
    else
        size.rwidth() += kArrowLength;

    QPoint origin;
    switch (direction) {
    case ArrowDirection::Up:
        origin = QPoint(centre.x() - size.width() / 2, anchorBottom);
        break;
    case ArrowDirection::Down:
        origin = QPoint(centre.x() - size.width() / 2, anchor.y() - size.height());
        break;
    case ArrowDirection::Left:
        origin = QPoint(anchorRight, centre.y() - size.height() / 2);
        break;
    case ArrowDirection::Right:
        origin = QPoint(anchor.x() - size.width(), centre.y() - size.height() / 2);
        break;
    }
    // Shifted along its edge, and off the anchor only when there is no room beside it.
    origin.setX(clampSpan(origin.x(), size.width(), bounds.x(), boundsRight));
    origin.setY(clampSpan(origin.y(), size.height(), bounds.y(), boundsBottom));
    placement.frame = QRect(origin, size);

    // The arrow points at the anchor's middle but never leaves the straight part of the edge.
    const int straight = kCornerRadius;
    if (vertical) {
        const int maxX = std::max(straight, size.width() - straight - kArrowBase);
        const int x = std::clamp(centre.x() - origin.x() - kArrowBase / 2, straight, maxX);
        const int y = direction == ArrowDirection::Up ? 0 : size.height() - kArrowLength;
        placement.arrow = QRect(x, y, kArrowBase, kArrowLength);
        const int contentTop = direction == ArrowDirection::Up ? kArrowLength + kBorder : kBorder;
        placement.content = QRect(QPoint(kBorder, contentTop), area);
    } else {
        const int maxY = std::max(straight, size.height() - straight - kArrowBase);
        const int y = std::clamp(centre.y() - origin.y() - kArrowBase / 2, straight, maxY);
        const int x = direction == ArrowDirection::Left ? 0 : size.width() - kArrowLength;
        placement.arrow = QRect(x, y, kArrowLength, kArrowBase);
        const int contentLeft =
            direction == ArrowDirection::Left ? kArrowLength + kBorder : kBorder;
        placement.content = QRect(QPoint(contentLeft, kBorder), area);
    }
    return placement;
}

void UIPopover::place(bool scrollToTop)
{
    if (m_inView)
        m_anchor = QRect(m_inView->mapToGlobal(m_anchorInView.topLeft()), m_anchorInView.size());
    m_bounds = currentBounds();

    // The first permitted direction that fits, else the one that shows the content beside the
    // anchor, else the one that shows the most of it.
    const auto choose = [this](const QSize& scrollBars) {
        std::optional<Placement> best;
        for (ArrowDirection direction : kPopoverArrowOrder) {
            if (!m_permitted.testFlag(direction))
                continue;
            const Placement placement = placementFor(direction, m_anchor, m_bounds, scrollBars);
            if (placement.fits)
                return std::optional<Placement>(placement);
            if (!best || (placement.besideAnchor && !best->besideAnchor) ||
                (placement.besideAnchor == best->besideAnchor && placement.shown > best->shown))
                best = placement;
        }
        return best;
    };
    // Scroll bars only count once the content has to scroll, so the scroll area is made then.
    std::optional<Placement> chosen = choose(QSize(0, 0));
    if (chosen && (chosen->scrollsHorizontally || chosen->scrollsVertically))
        chosen = choose(scrollBarExtents());
    if (!chosen)
        return;

    m_placement = *chosen;
    setGeometry(m_placement.frame);
    mountContent(m_placement, scrollToTop);
    update();
}

void UIPopover::mountContent(const Placement& placement, bool scrollToTop)
{
    const bool scrolls = placement.scrollsHorizontally || placement.scrollsVertically;
    if (!m_content || !scrolls) {
        bool movedOut = false;
        if (m_scrollArea) {
            if (m_content && m_scrollArea->widget() == m_content) {
                m_scrollArea->takeWidget();
                m_content->setParent(this);
                movedOut = true;
            }
            m_scrollArea->hide();
        }
        if (m_content) {
            m_content->setGeometry(placement.content);
            if (movedOut)
                m_content->show();
        }
        return;
    }

    (void)scrollBarExtents();
    m_scrollArea->setHorizontalScrollBarPolicy(
        placement.scrollsHorizontally ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(placement.scrollsVertically ? Qt::ScrollBarAlwaysOn
                                                                         : Qt::ScrollBarAlwaysOff);
    m_scrollArea->setGeometry(placement.content);
    m_content->resize(m_contentSize);
    if (m_scrollArea->widget() != m_content) {
        // The scroll area would fill the content's background; the content paints its own, or
        // lets the popover's show through, as it does when it fits.
        const bool fills = m_content->autoFillBackground();
        m_scrollArea->setWidget(m_content);
        m_content->setAutoFillBackground(fills);
    }
    m_scrollArea->show();
    // The top of the content (a stack's bar with its buttons) is what the user must see first.
    if (scrollToTop) {
        m_scrollArea->horizontalScrollBar()->setValue(0);
        m_scrollArea->verticalScrollBar()->setValue(0);
    }
}

} // namespace dorvask
