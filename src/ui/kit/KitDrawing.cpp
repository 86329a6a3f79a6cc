#include "ui/kit/KitDrawing.h"

#include <QApplication>
#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace {

// Blurs through a graphics scene: Qt's only public blur. The image is small (a control's
// bounds), so the cost is negligible.
QImage blurred(const QImage& source, qreal radius)
{
    if (radius <= 0 || source.isNull()) {
        return source;
    }
    QGraphicsScene scene;
    QGraphicsPixmapItem item;
    item.setPixmap(QPixmap::fromImage(source));
    auto* effect = new QGraphicsBlurEffect;
    effect->setBlurRadius(radius);
    effect->setBlurHints(QGraphicsBlurEffect::QualityHint);
    item.setGraphicsEffect(effect);
    scene.addItem(&item);
    QImage result(source.size(), QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(source.devicePixelRatio());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    const QRectF target(QPointF(0, 0), QSizeF(source.size()) / source.devicePixelRatio());
    scene.render(&painter, target, target);
    painter.end();
    scene.removeItem(&item);
    return result;
}

} // namespace

QPainterPath KitDrawing::roundedRectPath(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    if (rect.isEmpty()) {
        return path;
    }
    const qreal r = std::max<qreal>(0, std::min({radius, rect.width() / 2, rect.height() / 2}));
    const qreal left = rect.left();
    const qreal top = rect.top();
    const qreal right = rect.right();
    const qreal bottom = rect.bottom();
    const qreal d = 2 * r;
    path.moveTo(left, rect.center().y());
    path.lineTo(left, top + r);
    path.arcTo(QRectF(left, top, d, d), 180, -90);
    path.lineTo(right - r, top);
    path.arcTo(QRectF(right - d, top, d, d), 90, -90);
    path.lineTo(right, bottom - r);
    path.arcTo(QRectF(right - d, bottom - d, d, d), 0, -90);
    path.lineTo(left + r, bottom);
    path.arcTo(QRectF(left, bottom - d, d, d), 270, -90);
    path.closeSubpath();
    return path;
}

void KitDrawing::drawWithShadow(QPainter& painter, const QRectF& area, const QPointF& offset,
                                qreal blur, const QColor& shadowColor,
                                const std::function<void(QPainter&)>& draw)
{
    if (!draw) {
        return;
    }
    const qreal margin = std::ceil(blur) + 2;
    const QRectF padded = area.adjusted(-margin, -margin, margin, margin);
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels((padded.size() * ratio).toSize());
    if (shadowColor.alpha() > 0 && !pixels.isEmpty()) {
        QImage shape(pixels, QImage::Format_ARGB32_Premultiplied);
        shape.setDevicePixelRatio(ratio);
        shape.fill(Qt::transparent);
        {
            QPainter shapePainter(&shape);
            shapePainter.setRenderHint(QPainter::Antialiasing);
            shapePainter.translate(-padded.topLeft());
            draw(shapePainter);
            // Keep the shape's coverage, take the shadow's colour.
            shapePainter.resetTransform();
            shapePainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            shapePainter.fillRect(QRectF(QPointF(0, 0), padded.size()), shadowColor);
        }
        painter.drawImage(padded.topLeft() + offset, blurred(shape, blur));
    }
    draw(painter);
}

QFont KitDrawing::boldSystemFont(qreal pixelSize)
{
    QFont font = systemFont(pixelSize);
    font.setBold(true);
    return font;
}

QFont KitDrawing::systemFont(qreal pixelSize)
{
    QFont font = QApplication::font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    return font;
}

QRectF KitDrawing::inset(const QRectF& rect, qreal dx, qreal dy)
{
    return rect.adjusted(dx, dy, -dx, -dy);
}

} // namespace dorvask
