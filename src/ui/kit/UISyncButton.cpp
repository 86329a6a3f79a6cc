/*
 * Draws a button whose arrow turns for as long as an animation is wanted. startAnimation makes a
 * timer whose ticks run animatedChangedImage; each step advances the angle, rebuilds the transform
 * and asks for a repaint, and paintEvent draws the ring, the turned arrow and a glow while
 * pressed. stopAnimation only sets a flag that the step reads at the end of a turn, so the timer
 * and isAnimating() last until then.
 */
#include "ui/kit/UISyncButton.h"

#include "ui/kit/KitImages.h"

#include <QPainter>
#include <QRadialGradient>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace {

const QString kSyncButtonImage = QStringLiteral("syncButton");
const QString kSyncButtonDarkImage = QStringLiteral("syncButtonDark");
const QString kRingImage = QStringLiteral("updateButtonBackground");

// Scales the whole picture to the target, whatever its size in pixels.
void drawSyncPicture(QPainter& painter, const QRectF& target, const QPixmap& picture)
{
    painter.drawPixmap(target, picture, QRectF(picture.rect()));
}

} // namespace

UISyncButton::UISyncButton(QWidget* parent)
    : QAbstractButton(parent)
    , m_showBackground(true)
{
    commonInit();
    setFrame(QRectF(0, 0, 40, 40));
}

UISyncButton::UISyncButton(const QRectF& frame, QWidget* parent)
    : QAbstractButton(parent)
{
    commonInit();
    setFrame(frame);
}

UISyncButton::~UISyncButton()
{
    destroyTimer();
}

void UISyncButton::commonInit()
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    m_imageName = kSyncButtonImage;
    m_contentEdgeInsets = QMargins(2, 2, 2, 2);
    m_degrees = 0;
    m_stopped = false;
    m_started = false;
}

void UISyncButton::setFrame(const QRectF& frame)
{
    setGeometry(frame.toRect());
}

void UISyncButton::awakeFromNib()
{
    // commonInit puts the default picture name back, so the dark one has to be set after it.
    commonInit();
    m_imageName = kSyncButtonDarkImage;
    update();
}

void UISyncButton::startAnimation()
{
    m_started = true;
    // This also cancels a pending stop: if the arrow is still finishing its last turn, the running
    // timer is kept and the spinning simply goes on.
    m_stopped = false;
    if (m_timer == nullptr) {
        m_timer = new QTimer(this);
        ++m_timersMade;
        m_timer->setInterval(kStepIntervalMs);
        connect(m_timer, &QTimer::timeout, this, &UISyncButton::animatedChangedImage);
        m_timer->start();
    }
    // Takes the first step at once instead of waiting for the first tick. A call while already
    // spinning therefore moves the arrow one extra step.
    animatedChangedImage();
}

void UISyncButton::stopAnimation()
{
    m_stopped = true;
}

bool UISyncButton::isAnimating() const
{
    // Stays true after stopAnimation until the current turn is finished.
    return m_started;
}

void UISyncButton::animatedChangedImage()
{
    if (m_timer == nullptr)
        return;
    // Despite its name, m_degrees holds radians. From 0, 125 steps reach about 6.25 and the 126th
    // passes 6.283 and wraps to 0, so a turn takes about 1.26 seconds at 10 ms a step.
    m_degrees += kStepRadians;
    if (m_degrees > kFullTurn) {
        m_degrees = 0;
        if (m_stopped) {
            destroyTimer();
            m_started = false;
            // The identity brings the arrow to rest exactly upright, with no remainder of the last
            // step left in the angle.
            m_imageTransform = QTransform();
            update();
            return;
        }
    }
    m_imageTransform = QTransform().rotateRadians(m_degrees);
    update();
}

void UISyncButton::destroyTimer()
{
    if (m_timer == nullptr)
        return;
    m_timer->stop();
    // The last step runs inside the timer's own signal, so the timer is let go, not deleted here.
    m_timer->deleteLater();
    // Cleared at once, although the timer object lives until the event loop deletes it: a later
    // startAnimation then makes a fresh timer, and animatedChangedImage does nothing in between.
    m_timer = nullptr;
}

bool UISyncButton::showBackground() const
{
    return m_showBackground;
}

void UISyncButton::setShowBackground(bool show)
{
    m_showBackground = show;
    update();
}

void UISyncButton::setContentEdgeInsets(const QMargins& insets)
{
    m_contentEdgeInsets = insets;
    m_edgeSize = insets.bottom();
    update();
}

QMargins UISyncButton::contentEdgeInsets() const
{
    return m_contentEdgeInsets;
}

int UISyncButton::edgeSize() const
{
    return m_edgeSize;
}

QString UISyncButton::imageName() const
{
    return m_imageName;
}

double UISyncButton::degrees() const
{
    return m_degrees;
}

QTransform UISyncButton::imageTransform() const
{
    return m_imageTransform;
}

QRectF UISyncButton::arrowRect() const
{
    const QRectF bounds(rect());
    const QRectF content = bounds.marginsRemoved(m_contentEdgeInsets.toMarginsF());
    if (content.isEmpty())
        return {};
    const QPointF centre = content.center();
    // A square of side s turned by any angle stays within s / sqrt(2) of its centre.
    const double room = std::min({centre.x() - bounds.left(), bounds.right() - centre.x(),
                                  centre.y() - bounds.top(), bounds.bottom() - centre.y()});
    // For a 40 x 40 button with insets of 2 the content is 36 wide and the room is 20, so the side
    // is 20 * 1.414 = 28.3, not 36. Half the diagonal is then 20, which just reaches the edge.
    const double side = std::min({content.width(), content.height(), room * std::sqrt(2.0)});
    if (side <= 0)
        return {};
    return QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
}

QRectF UISyncButton::ringRect() const
{
    // Uses the single edge size on all four sides, even when the content insets differ. The result
    // can be empty in a very small button; paintEvent then skips the ring.
    return QRectF(rect()).adjusted(m_edgeSize, m_edgeSize, -m_edgeSize, -m_edgeSize);
}

QTimer* UISyncButton::timer() const
{
    return m_timer;
}

int UISyncButton::timersMade() const
{
    return m_timersMade;
}

void UISyncButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_showBackground) {
        if (const QRectF ring = ringRect(); !ring.isEmpty())
            drawSyncPicture(painter, ring, KitImages::imageNamed(kRingImage));
    }
    if (const QRectF arrow = arrowRect(); !arrow.isEmpty()) {
        painter.save();
        // The origin moves to the arrow's centre so that the rotation turns about it, and the
        // picture is drawn around (0, 0). Passing true combines the rotation with this
        // translation; otherwise it would replace it and the arrow would land in the button's
        // corner.
        painter.translate(arrow.center());
        painter.setTransform(m_imageTransform, true);
        drawSyncPicture(
            painter, QRectF(-arrow.width() / 2, -arrow.height() / 2, arrow.width(), arrow.height()),
            KitImages::imageNamed(m_imageName));
        painter.restore();
    }
    if (isDown()) {
        const QRectF area(rect());
        // The glow fades to fully transparent at half the shorter side, so filling the whole
        // rectangle leaves the corners unchanged.
        QRadialGradient glow(area.center(), std::min(area.width(), area.height()) / 2);
        glow.setColorAt(0, QColor(255, 255, 255, 160));
        glow.setColorAt(1, QColor(255, 255, 255, 0));
        painter.fillRect(area, glow);
    }
}

} // namespace dorvask
