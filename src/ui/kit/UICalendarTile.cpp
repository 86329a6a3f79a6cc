/*
 * Turns a day's date, marks and filter into pixels inside the frame the grid gave it. setDate()
 * prepares the day text once; the rectangle, colour and marker functions work out the rest from
 * the stored fields on each call, so drawInContext() paints whatever was set last. Its layers go
 * down in a fixed order: selection picture, day number, marker.
 */
#include "ui/kit/UICalendarTile.h"

#include "foundation/Clock.h"
#include "foundation/Formatters.h"
#include "ui/kit/KitImages.h"
#include "ui/kit/UIConfiguration.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace {

// The filter is compared for equality, not as bit flags: with kTodayTypePaid (1) only the paid
// marker passes.
bool allows(int todayType, int only)
{
    return todayType == UICalendarTile::kTodayTypeAll || todayType == only;
}

// The source rectangle is the whole picture in its own pixels, so it stretches to the target
// without keeping its proportions.
void drawTilePicture(QPainter& painter, const QString& name, const QRectF& target)
{
    const QPixmap picture = KitImages::imageNamed(name);
    painter.drawPixmap(target, picture, QRectF(QPointF(0, 0), QSizeF(picture.size())));
}

} // namespace

UICalendarTile::UICalendarTile(const QRectF& frame)
    : m_frame(frame)
{}

void UICalendarTile::setDate(const QDateTime& date)
{
    m_date = date;
    // Without this a tile that loses its date would go on showing the previous day's number.
    if (!date.isValid()) {
        m_text.clear();
        return;
    }
    if (const std::shared_ptr<Formatters> formatters = Formatters::openProfileFormatters())
        m_text = formatters->dayString(date);
    else
        m_text = QStringLiteral("%1").arg(date.date().day(), 2, 10, QLatin1Char('0'));
}

bool UICalendarTile::isTodayTile() const
{
    return m_date.isValid() && m_date.date() == Clock::now().date();
}

QRectF UICalendarTile::selectionImageRect() const
{
    return m_frame.adjusted(1, 1, -1, -1);
}

int UICalendarTile::fontSize() const
{
    // Rounded down: a height of 52 gives 20.8, so 20. A result of 0 makes drawInContext() leave
    // out the text.
    return std::max(0, int(std::floor(0.4 * m_frame.height())));
}

QRectF UICalendarTile::textRect() const
{
    const double size = fontSize();
    return QRectF(m_frame.x(), m_frame.y() + (m_frame.height() - size) / 2, m_frame.width(), size);
}

QColor UICalendarTile::textColor() const
{
    // Days of the neighbouring months are set back in grey, yet still read on the beige tiles.
    if (m_isOtherPeriod)
        return QColor::fromRgbF(0.33f, 0.33f, 0.33f);
    return QColor::fromRgbF(0.224f, 0.176f, 0.125f);
}

QString UICalendarTile::markerImageName() const
{
    // A marker the filter holds back does not block the ones below it: with overdue and paid both
    // set, kTodayTypeAll gives red, while kTodayTypePaid falls through to green.
    if (m_showImageOverdue && allows(m_todayType, kTodayTypeOverdue))
        return QStringLiteral("BillCalendarMarkerRed.png");
    if (m_showImagePlanned && allows(m_todayType, kTodayTypePlanned))
        return QStringLiteral("BillCalendarMarkerBlue.png");
    if (m_showImagePaid && allows(m_todayType, kTodayTypePaid))
        return QStringLiteral("BillCalendarMarkerGreen.png");
    return {};
}

// The smallest of the three ratios decides. A 98 x 100 frame has font size 40 and ratios 2, 2 and
// 2.63, so the ring is 98 x 76. Below a ratio of 1 the ring keeps its base size, even if it then
// reaches past the frame.
QRectF UICalendarTile::markerRect() const
{
    // In a big window the day grows with its tile; a ring of the small size would cross it.
    const double scale =
        std::max(1.0, std::min({fontSize() / kMarkerFontSize, m_frame.width() / kMarkerWidth,
                                m_frame.height() / kMarkerHeight}));
    const double width = kMarkerWidth * scale;
    const double height = kMarkerHeight * scale;
    return QRectF(m_frame.x() + (m_frame.width() - width) / 2,
                  m_frame.y() + (m_frame.height() - height) / 2, width, height);
}

void UICalendarTile::drawInContext(QPainter& painter) const
{
    painter.save();
    if (m_selected)
        drawTilePicture(painter, QStringLiteral("markerSelected.png"), selectionImageRect());

    const int size = fontSize();
    if (size > 0 && !m_text.isEmpty()) {
        QFont font = UIConfiguration::systemFontOfSize(size);
        painter.setFont(font);
        painter.setPen(textColor());
        const QRectF box = textRect();
        // The clip to the text box must end before the marker is drawn, as the ring is taller than
        // the day number and would be cut.
        painter.save();
        painter.setClipRect(box, Qt::IntersectClip);
        painter.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
        painter.restore();
    }

    const QString marker = markerImageName();
    if (!marker.isEmpty())
        drawTilePicture(painter, marker, markerRect());
    painter.restore();
}

} // namespace dorvask
