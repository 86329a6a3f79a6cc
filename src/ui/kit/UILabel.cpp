#include "ui/kit/UILabel.h"

#include "foundation/Legibility.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace {

// A line never shows more characters than it has pixels, nor a wrapped block more than one per
// few square pixels; the rest of a huge text would only be measured to be cut off.
qsizetype shownLength(const QRectF& area, bool wrapped)
{
    constexpr qsizetype kAtLeast = 256;
    const double room = wrapped ? area.width() * area.height() / 16 : area.width() * 2;
    return std::max<qsizetype>(kAtLeast, qsizetype(std::min(room, 1e7)));
}

} // namespace

UILabel::UILabel(QWidget* parent)
    : QLabel(parent)
{
    // Names, memos and payees come from users, bank files and peers: they read as typed.
    // A screen that builds markup on purpose asks for Qt::RichText.
    setTextFormat(Qt::PlainText);
    m_textColor = palette().color(QPalette::WindowText);
}

UILabel::UILabel(const QString& text, QWidget* parent)
    : UILabel(parent)
{
    setText(text);
}

UILabel::~UILabel() = default;

void UILabel::setFrame(const QRectF& frame)
{
    setGeometry(frame.toRect());
}

QRectF UILabel::frame() const
{
    return QRectF(geometry());
}

void UILabel::setTextColor(const QColor& color)
{
    // A reused table cell sets its colours again for every row it shows; a new palette each
    // time costs more than the row's text.
    if (color == m_textColor && palette().color(QPalette::WindowText) == color)
        return;
    m_textColor = color;
    // Code that reads the palette (size hints, accessibility) sees the same colour.
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, color);
    setPalette(colours);
    update();
}

QColor UILabel::textColor() const
{
    return m_textColor;
}

void UILabel::setHighlightedTextColor(const QColor& color)
{
    m_highlightedTextColor = color;
    update();
}

QColor UILabel::highlightedTextColor() const
{
    return m_highlightedTextColor;
}

void UILabel::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    update();
}

bool UILabel::isHighlighted() const
{
    return m_highlighted;
}

void UILabel::setShadowColor(const QColor& color)
{
    m_shadowColor = color;
    update();
}

QColor UILabel::shadowColor() const
{
    return m_shadowColor;
}

void UILabel::setShadowOffset(const QPointF& offset)
{
    m_shadowOffset = offset;
    update();
}

void UILabel::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    update();
}

QColor UILabel::backgroundColor() const
{
    return m_backgroundColor;
}

void UILabel::setMinimumFontSize(int pixelSize)
{
    m_minimumFontSize = std::max(0, pixelSize);
    update();
}

int UILabel::minimumFontSize() const
{
    return m_minimumFontSize;
}

void UILabel::setElideMode(Qt::TextElideMode mode)
{
    m_elideMode = mode;
    update();
}

Qt::TextElideMode UILabel::elideMode() const
{
    return m_elideMode;
}

double UILabel::textWidth() const
{
    return QFontMetricsF(font()).horizontalAdvance(text().left(shownLength(contentsRect(), false)));
}

QFont UILabel::effectiveFont() const
{
    // However small a screen asks for, text is never drawn under the desktop's small font.
    QFont shown = legibility::atLeastSmallest(font());
    if (wordWrap())
        return shown;
    // Without a floor of the screen's own the text may still shrink to the desktop's small
    // font before anything of it is cut.
    const int floor = m_minimumFontSize > 0 ? legibility::atLeastSmallestPixels(m_minimumFontSize)
                                            : legibility::smallestPixelSize();
    const double room = contentsRect().width();
    const QString measured = text().left(shownLength(contentsRect(), false));
    int size = shown.pixelSize() > 0 ? shown.pixelSize() : QFontInfo(shown).pixelSize();
    while (size > floor && QFontMetricsF(shown).horizontalAdvance(measured) > room) {
        --size;
        shown.setPixelSize(size);
    }
    return shown;
}

bool UILabel::isTextCut() const
{
    if (text().isEmpty() || textFormat() != Qt::PlainText)
        return false;
    const QRectF area(contentsRect());
    if (wordWrap()) {
        const int needed = heightForWidth(int(area.width()));
        return needed > int(std::ceil(area.height())) + 1;
    }
    const QString whole = text().left(shownLength(area, false));
    return whole.size() < text().size() ||
           QFontMetricsF(effectiveFont()).elidedText(whole, m_elideMode, area.width()) != whole;
}

bool UILabel::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        if (isTextCut())
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

void UILabel::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (m_backgroundColor.isValid() && m_backgroundColor.alpha() > 0)
        painter.fillRect(rect(), m_backgroundColor);
    if (text().isEmpty())
        return;
    if (textFormat() != Qt::PlainText) {
        painter.end();
        QLabel::paintEvent(event);
        return;
    }

    const QFont shown = effectiveFont();
    painter.setFont(shown);
    const QRectF area(contentsRect());
    int flags = int(alignment());
    QString drawn = text().left(shownLength(area, wordWrap()));
    if (wordWrap())
        flags |= Qt::TextWordWrap;
    else
        drawn = QFontMetricsF(shown).elidedText(drawn, m_elideMode, area.width());

    if (m_shadowColor.isValid() && m_shadowColor.alpha() > 0 && !m_shadowOffset.isNull()) {
        painter.setPen(m_shadowColor);
        painter.drawText(area.translated(m_shadowOffset), flags, drawn);
    }
    const QColor colour =
        m_highlighted && m_highlightedTextColor.isValid() ? m_highlightedTextColor : m_textColor;
    painter.setPen(colour);
    painter.drawText(area, flags, drawn);
}

} // namespace dorvask
