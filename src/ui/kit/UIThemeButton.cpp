/*
 * Paints a push button from stored pictures, colours and a title, and fits that title to the width
 * at hand. The setters write into two-entry arrays, one entry per state, and ask for a repaint;
 * paintEvent() then picks the entry by currentState() and falls back to entry 0. titleRect(),
 * shownTitleFont() and displayedTitle() build on one another, and painting and the tooltip both
 * rest on them, so what is measured is what is drawn. No measurement is cached, so a new size,
 * font or text needs no refresh call.
 */
#include "ui/kit/UIThemeButton.h"

#include "foundation/Legibility.h"
#include "ui/kit/KitImages.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QToolTip>

#include <algorithm>

namespace dorvask {

namespace {

constexpr double kDisabledOpacity = 0.5;

// However small a screen asks for, a title is never drawn under the desktop's small font.
QFont titleFont(const QFont& font)
{
    return legibility::atLeastSmallest(font);
}

} // namespace

QPixmap UIThemeButton::Picture::pixmap() const
{
    // A given image wins over a name, and with neither the result is a null pixmap, which the
    // callers test before they draw or measure.
    if (!image.isNull())
        return image;
    if (name.isEmpty())
        return {};
    return KitImages::imageNamed(name);
}

UIThemeButton::UIThemeButton(QWidget* parent)
    : QAbstractButton(parent)
{
    // Clicks and Tab leave the keyboard where it is, so a field being edited stays in editing when
    // a button is pressed. The focus glow in paintEvent() therefore needs a caller that changes
    // this policy or sets the focus in code.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

UIThemeButton::~UIThemeButton() = default;

UIThemeButton* UIThemeButton::pictureButton(const QString& imageName, QWidget* parent)
{
    auto* button = new UIThemeButton(parent);
    const Picture picture{imageName, {}, 0, 0};
    button->setForegroundPicture(State::Normal, picture);
    // Painting would fall back to the normal picture anyway; this entry matters to
    // foregroundPicture(State::Highlighted), which returns what is stored without any fallback.
    button->setForegroundPicture(State::Highlighted, picture);
    button->setShowsTouchWhenHighlighted(true);
    return button;
}

int UIThemeButton::indexOf(State state)
{
    // Entry 0 has to stay the normal state: sizeHint() and the fallbacks in paintEvent() read it
    // by number.
    return state == State::Highlighted ? 1 : 0;
}

void UIThemeButton::setFrame(const QRectF& frame)
{
    setGeometry(frame.toRect());
}

void UIThemeButton::setBackgroundPicture(State state, const Picture& picture)
{
    m_backgrounds[size_t(indexOf(state))] = picture;
    update();
}

UIThemeButton::Picture UIThemeButton::backgroundPicture(State state) const
{
    return m_backgrounds[size_t(indexOf(state))];
}

void UIThemeButton::setForegroundPicture(State state, const Picture& picture)
{
    m_foregrounds[size_t(indexOf(state))] = picture;
    update();
}

UIThemeButton::Picture UIThemeButton::foregroundPicture(State state) const
{
    return m_foregrounds[size_t(indexOf(state))];
}

void UIThemeButton::setTitleColor(State state, const QColor& color)
{
    m_titleColors[size_t(indexOf(state))] = color;
    update();
}

QColor UIThemeButton::titleColor(State state) const
{
    return m_titleColors[size_t(indexOf(state))];
}

void UIThemeButton::setTitleShadowColor(State state, const QColor& color)
{
    m_titleShadowColors[size_t(indexOf(state))] = color;
    update();
}

QColor UIThemeButton::titleShadowColor(State state) const
{
    return m_titleShadowColors[size_t(indexOf(state))];
}

void UIThemeButton::setTitleShadowOffset(const QPointF& offset)
{
    m_titleShadowOffset = offset;
    update();
}

QPointF UIThemeButton::titleShadowOffset() const
{
    return m_titleShadowOffset;
}

void UIThemeButton::setTitleEdgeInsets(const QMargins& insets)
{
    m_titleEdgeInsets = insets;
    update();
}

QMargins UIThemeButton::titleEdgeInsets() const
{
    return m_titleEdgeInsets;
}

void UIThemeButton::setTitleElideMode(Qt::TextElideMode mode)
{
    m_elideMode = mode;
    update();
}

void UIThemeButton::setContentHorizontalAlignment(Qt::Alignment alignment)
{
    // Vertical flags are dropped here because paintEvent() adds Qt::AlignVCenter to this value,
    // and two vertical alignments would conflict.
    m_contentAlignment = alignment & Qt::AlignHorizontal_Mask;
    update();
}

void UIThemeButton::setShowsTouchWhenHighlighted(bool shows)
{
    m_showsTouchWhenHighlighted = shows;
    update();
}

bool UIThemeButton::showsTouchWhenHighlighted() const
{
    return m_showsTouchWhenHighlighted;
}

void UIThemeButton::setAlpha(double alpha)
{
    m_alpha = std::clamp(alpha, 0.0, 1.0);
    update();
}

double UIThemeButton::alpha() const
{
    return m_alpha;
}

UIThemeButton::State UIThemeButton::currentState() const
{
    // QAbstractButton clears its down state while a held pointer is outside the button, so
    // dragging off shows the normal look again.
    return isDown() ? State::Highlighted : State::Normal;
}

QRectF UIThemeButton::titleRect() const
{
    return QRectF(rect().marginsRemoved(m_titleEdgeInsets));
}

QFont UIThemeButton::shownTitleFont() const
{
    // A title longer than its button (a German word on a button made for the English one)
    // shrinks to the desktop's small font before anything of it is cut.
    QFont shown = titleFont(font());
    const double room = titleRect().width();
    const int floor = legibility::smallestPixelSize();
    // A font set in points reports a pixel size of -1; QFontInfo then gives the size it resolves
    // to, so the loop has a real number to count down from.
    int size = shown.pixelSize() > 0 ? shown.pixelSize() : QFontInfo(shown).pixelSize();
    // Goes down one pixel at a time and stops at the first size that fits, or at the floor even if
    // the title is still too wide. From 15 with a floor of 12, it tries 15, 14 and 13 and then
    // settles for 12 unmeasured.
    while (size > floor && QFontMetricsF(shown).horizontalAdvance(text()) > room) {
        --size;
        shown.setPixelSize(size);
    }
    return shown;
}

QString UIThemeButton::displayedTitle() const
{
    const QRectF room = titleRect();
    if (m_elideMode == Qt::ElideNone)
        return text();
    // Insets wider than the button make the room negative, so the width is held at 0 or more.
    return QFontMetricsF(shownTitleFont())
        .elidedText(text(), m_elideMode, std::max(0.0, room.width()));
}

bool UIThemeButton::isTitleCut() const
{
    // Measures the whole text, not displayedTitle(), so a title clipped under Qt::ElideNone counts
    // as cut too. The half point of slack keeps rounding in the metrics from reporting a title
    // that just fits.
    return !text().isEmpty() &&
           QFontMetricsF(shownTitleFont()).horizontalAdvance(text()) > titleRect().width() + 0.5;
}

bool UIThemeButton::event(QEvent* event)
{
    // A tooltip set by the owner goes to the base class. Otherwise the event ends here, and a
    // title that fits hides a tip that may still be up.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        if (isTitleCut())
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QAbstractButton::event(event);
}

QSize UIThemeButton::sizeHint() const
{
    const QPixmap background = m_backgrounds[0].pixmap();
    QSizeF size = background.isNull() ? QSizeF() : background.deviceIndependentSize();
    const QPixmap foreground = m_foregrounds[0].pixmap();
    if (!foreground.isNull())
        size = size.expandedTo(foreground.deviceIndependentSize());
    if (!text().isEmpty()) {
        // Uses the unshrunk font: shownTitleFont() depends on the current width, and a hint built
        // on it would follow the size the button already has.
        const QFontMetricsF metrics(titleFont(font()));
        size = size.expandedTo(
            QSizeF(metrics.horizontalAdvance(text()) + m_titleEdgeInsets.left() +
                       m_titleEdgeInsets.right(),
                   metrics.height() + m_titleEdgeInsets.top() + m_titleEdgeInsets.bottom()));
    }
    // An empty size means a width or height of zero or less, as with no picture and no title; the
    // button then still gets 30 by 30 to be seen and hit.
    return size.isEmpty() ? QSize(30, 30) : size.toSize();
}

void UIThemeButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The two factors multiply, so a disabled button with an alpha of 0.8 is drawn at 0.4. The
    // painter keeps this opacity for everything below, the glow included.
    painter.setOpacity(m_alpha * (isEnabled() ? 1.0 : kDisabledOpacity));
    const int state = indexOf(currentState());
    const QRectF area(rect());

    // A state without its own picture or colour shows the normal state's, as buttons always
    // have.
    const Picture& background =
        m_backgrounds[size_t(state)].isNull() ? m_backgrounds[0] : m_backgrounds[size_t(state)];
    if (const QPixmap picture = background.pixmap(); !picture.isNull())
        KitImages::drawStretched(painter, area, picture, background.leftCap, background.topCap);

    const Picture& foreground =
        m_foregrounds[size_t(state)].isNull() ? m_foregrounds[0] : m_foregrounds[size_t(state)];
    if (const QPixmap picture = foreground.pixmap(); !picture.isNull()) {
        const QSizeF size = picture.deviceIndependentSize();
        // In a button 100 wide, a picture 20 wide starts at 40 when centred, at 0 on the left and
        // at 80 on the right. The title's insets do not move it.
        double x = area.center().x() - size.width() / 2;
        if (m_contentAlignment & Qt::AlignLeft)
            x = area.left();
        else if (m_contentAlignment & Qt::AlignRight)
            x = area.right() - size.width();
        painter.drawPixmap(QRectF(QPointF(x, area.center().y() - size.height() / 2), size), picture,
                           QRectF(picture.rect()));
    }

    if (!text().isEmpty()) {
        painter.setFont(shownTitleFont());
        const QRectF room = titleRect();
        const int flags = int(m_contentAlignment | Qt::AlignVCenter) | Qt::TextSingleLine;
        const QString title = displayedTitle();
        const QColor shadow = m_titleShadowColors[size_t(state)].isValid()
                                  ? m_titleShadowColors[size_t(state)]
                                  : m_titleShadowColors[0];
        // Drawn before the title so that the title lies on top; with a zero offset the shadow
        // would sit exactly beneath the letters, so it is skipped.
        if (shadow.isValid() && !m_titleShadowOffset.isNull()) {
            painter.setPen(shadow);
            painter.drawText(room.translated(m_titleShadowOffset), flags, title);
        }
        QColor colour = m_titleColors[size_t(state)].isValid() ? m_titleColors[size_t(state)]
                                                               : m_titleColors[0];
        if (!colour.isValid())
            colour = palette().color(QPalette::ButtonText);
        painter.setPen(colour);
        painter.drawText(room, flags, title);
    }

    // The glow of a touch also marks the button the keyboard is on.
    if (m_showsTouchWhenHighlighted && (isDown() || hasFocus())) {
        // The radius is half the shorter side, 20 for a button of 100 by 40. The last stop is
        // fully clear and the gradient continues it outward, so filling the whole area leaves no
        // visible edge.
        QRadialGradient glow(area.center(), std::min(area.width(), area.height()) / 2);
        glow.setColorAt(0, QColor(255, 255, 255, 160));
        glow.setColorAt(1, QColor(255, 255, 255, 0));
        painter.fillRect(area, glow);
    }
}

} // namespace dorvask
