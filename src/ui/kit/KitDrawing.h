#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <functional>

class QPainter;
class QScrollArea;
class QWidget;

namespace dorvask {

// Drawing helpers shared by the kit's self-drawn controls.
class KitDrawing
{
public:
    KitDrawing() = delete;

    // The rounded rectangle of the drawn controls: from the middle of the left side, four arcs of
    // the radius through the corners, each ending at the middle of the next side, closed. A
    // radius larger than half a side is limited to it, as an arc-to-point would be.
    static QPainterPath roundedRectPath(const QRectF& rect, qreal radius);

    // Runs draw (which paints the shape in its final colours, in the painter's coordinates) twice:
    // once into an offscreen image that is tinted with the shadow colour, blurred by blur points
    // and painted at offset, then once onto the painter itself. Offsets follow the screen's axes
    // (positive y is down).
    //
    // shapeKey, when given, stands for everything draw paints (its shapes, pens, brushes, clips
    // and colours): the same key over the same area always means the same shadow, so a repaint
    // takes the kept shadow without drawing the shapes' coverage again. Without a key the kept
    // shadow is found by the coverage itself.
    static void drawWithShadow(QPainter& painter, const QRectF& area, const QPointF& offset,
                               qreal blur, const QColor& shadowColor,
                               const std::function<void(QPainter&)>& draw,
                               const QByteArray& shapeKey = {});

    // Paints draw through an image kept under key: an unchanged repaint blends that image
    // instead of drawing the shapes again, pixel for pixel the same. That holds for what draw
    // may do: paint only inside area (in the painter's coordinates), in a single fill or stroke
    // of an opaque colour over what lies below (translucent edges come out a shade apart). A
    // painter that clips, does more than translate or blends otherwise has draw run directly.
    static void drawKept(QPainter& painter, const QRectF& area, const QByteArray& key,
                         const std::function<void(QPainter&)>& draw);

    // Off, every shadow is blurred and scaled afresh and every kept drawing drawn again, as a
    // reference for what kept ones show.
    static void setKeepsShadowsForTesting(bool keeps);

    // The bold application font at an exact pixel size.
    static QFont boldSystemFont(qreal pixelSize);
    // The regular application font at an exact pixel size.
    static QFont systemFont(qreal pixelSize);

    // The rectangle shrunk by dx on the left and right and dy at the top and bottom.
    static QRectF inset(const QRectF& rect, qreal dx, qreal dy);

    // Puts content into the scroll area. A see-through content keeps showing what lies beneath
    // it while it scrolls.
    static void setScrolledContent(QScrollArea& area, QWidget* content);
};

} // namespace dorvask
