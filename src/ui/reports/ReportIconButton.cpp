/*
 * Paints a small button whose picture is chosen by name and built from lines, rectangles and
 * ellipses, with no image file involved. Changing the name schedules a repaint, and the paint code
 * strips the extension and state suffix before comparing, so the stored name stays as given. The
 * face is drawn first and the picture on top of it, scaled to the button's size; a name that
 * matches no branch leaves the bare face.
 */
#include "ui/reports/ReportIconButton.h"

#include "ui/kit/KitDrawing.h"
#include "ui/kit/UIConfiguration.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace dorvask {

ReportIconButton::ReportIconButton(const QString& pictureName, QWidget* parent)
    : QAbstractButton(parent)
    , m_pictureName(pictureName)
{
    setCursor(Qt::PointingHandCursor);
}

ReportIconButton::~ReportIconButton() = default;

QString ReportIconButton::pictureName() const
{
    return m_pictureName;
}

void ReportIconButton::setPictureName(const QString& pictureName)
{
    m_pictureName = pictureName;
    update();
}

void ReportIconButton::setFrame(const QRectF& frame)
{
    setGeometry(frame.toRect());
}

void ReportIconButton::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One point is kept free on each side so that the outline isn't cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QColor ink = UIConfiguration::systemWhiteColor();
    // A solid brown face under the white picture, as the bar buttons have: a faint one on the
    // light page read as a disabled button. Only a disabled button is drawn faded.
    if (!isEnabled())
        painter.setOpacity(0.45);
    QColor fill(122, 78, 40);
    if (isDown())
        fill = fill.darker(130);
    painter.setPen(QPen(fill.darker(150), 1));
    painter.setBrush(fill);
    painter.drawPath(KitDrawing::roundedRectPath(box, 5));

    QString name = m_pictureName;
    // The extension goes first, since the suffix is the last letter only after that:
    // "line_graphN.png" becomes "line_graphN", then "line_graph". The test is for capitals, so
    // "action" keeps its final n.
    name.remove(QStringLiteral(".png"));
    if (name.endsWith(QLatin1Char('N')) || name.endsWith(QLatin1Char('H')))
        name.chop(1);
    const QRectF glyph = box.adjusted(box.width() * 0.25, box.height() * 0.2, -box.width() * 0.25,
                                      -box.height() * 0.2);
    painter.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    if (name == QLatin1String("line_graph")) {
        QPainterPath line;
        line.moveTo(glyph.left(), glyph.bottom());
        line.lineTo(glyph.left() + glyph.width() * 0.35, glyph.top() + glyph.height() * 0.4);
        line.lineTo(glyph.left() + glyph.width() * 0.65, glyph.top() + glyph.height() * 0.7);
        line.lineTo(glyph.right(), glyph.top());
        painter.drawPath(line);
    } else if (name == QLatin1String("chartButton")) {
        // Three columns and the two gaps between them share the width, hence fifths.
        const double w = glyph.width() / 5;
        for (int i = 0; i < 3; ++i) {
            // The remainder gives the columns 0.75, 1 and 0.5 of the height, from left to right.
            const double h = glyph.height() * (0.5 + 0.25 * ((i + 1) % 3));
            painter.drawRect(QRectF(glyph.left() + i * 2 * w, glyph.bottom() - h, w, h));
        }
    } else if (name == QLatin1String("Merge") || name == QLatin1String("UnMerge")) {
        const double r = glyph.height() / 2.5;
        const bool merged = name == QLatin1String("Merge");
        // The centres lie twice the spread apart: 1.2 r when merged, so the circles overlap, and
        // 2.6 r otherwise, which leaves a gap of 0.6 r between them.
        const double spread = merged ? r * 0.6 : r * 1.3;
        painter.drawEllipse(QPointF(glyph.center().x() - spread, glyph.center().y()), r, r);
        painter.drawEllipse(QPointF(glyph.center().x() + spread, glyph.center().y()), r, r);
    } else if (name == QLatin1String("chart")) {
        // Bars lying down: the detail page shows its bar graph.
        const double h = glyph.height() / 5;
        for (int i = 0; i < 3; ++i) {
            // From the top, the bars take 0.7, 0.4 and all of the width.
            const double w = glyph.width() * (1.0 - 0.3 * ((i + 1) % 3));
            painter.drawRect(QRectF(glyph.left(), glyph.top() + i * 2 * h, w, h));
        }
    } else if (name == QLatin1String("diagram")) {
        // A ring with one slice cut out: the detail page shows its pie.
        const double r = std::min(glyph.width(), glyph.height()) / 2;
        const QRectF ring(glyph.center().x() - r, glyph.center().y() - r, 2 * r, 2 * r);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // arc runs from 30 to 330 degrees and leaves 60 degrees open at the right; the line below
        // marks the upper edge of that opening.
        painter.drawArc(ring, 30 * 16, 300 * 16);
        painter.drawLine(glyph.center(),
                         QPointF(glyph.center().x() + r * 0.87, glyph.center().y() - r * 0.5));
    } else if (name == QLatin1String("action")) {
        painter.drawRect(
            QRectF(glyph.left(), glyph.center().y(), glyph.width(), glyph.height() / 2));
        painter.drawLine(QPointF(glyph.center().x(), glyph.bottom() - 2),
                         QPointF(glyph.center().x(), glyph.top()));
        painter.drawLine(QPointF(glyph.center().x(), glyph.top()),
                         QPointF(glyph.center().x() - 4, glyph.top() + 4));
        painter.drawLine(QPointF(glyph.center().x(), glyph.top()),
                         QPointF(glyph.center().x() + 4, glyph.top() + 4));
    }
}

} // namespace dorvask
