#include "ui/kit/KitDrawing.h"

#include "foundation/Legibility.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace dorvask {

namespace {

// One box-blur pass along each row of an 8-bit coverage buffer, from a running sum so the
// cost does not grow with the radius. Outside the buffer is transparent.
void boxBlurRows(std::vector<int>& values, int width, int height, int radius,
                 std::vector<int>& scratch)
{
    const int window = 2 * radius + 1;
    scratch.resize(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        int* row = values.data() + static_cast<ptrdiff_t>(y) * width;
        int sum = 0;
        for (int x = 0; x <= std::min(radius, width - 1); ++x)
            sum += row[x];
        for (int x = 0; x < width; ++x) {
            scratch[static_cast<size_t>(x)] = sum;
            if (x + radius + 1 < width)
                sum += row[x + radius + 1];
            if (x - radius >= 0)
                sum -= row[x - radius];
        }
        for (int x = 0; x < width; ++x)
            row[x] = (scratch[static_cast<size_t>(x)] + window / 2) / window;
    }
}

// The same pass down the columns, walked row by row with a running sum per column so that
// memory is read in order.
void boxBlurColumns(std::vector<int>& values, int width, int height, int radius,
                    std::vector<int>& scratch)
{
    const int window = 2 * radius + 1;
    scratch.assign(values.size(), 0);
    std::vector<int> sums(static_cast<size_t>(width), 0);
    const auto rowOf = [&values, width](int y) {
        return values.data() + static_cast<ptrdiff_t>(y) * width;
    };
    for (int y = 0; y <= std::min(radius, height - 1); ++y) {
        const int* row = rowOf(y);
        for (int x = 0; x < width; ++x)
            sums[static_cast<size_t>(x)] += row[x];
    }
    for (int y = 0; y < height; ++y) {
        int* out = scratch.data() + static_cast<ptrdiff_t>(y) * width;
        for (int x = 0; x < width; ++x)
            out[x] = (sums[static_cast<size_t>(x)] + window / 2) / window;
        if (y + radius + 1 < height) {
            const int* in = rowOf(y + radius + 1);
            for (int x = 0; x < width; ++x)
                sums[static_cast<size_t>(x)] += in[x];
        }
        if (y - radius >= 0) {
            const int* gone = rowOf(y - radius);
            for (int x = 0; x < width; ++x)
                sums[static_cast<size_t>(x)] -= gone[x];
        }
    }
    values.swap(scratch);
}

// A soft shadow of a coverage mask: three box passes each way come close to a Gaussian whose
// spread matches the blur radius, and only the coverage is blurred (the shadow has one colour),
// so a chart a few thousand points wide blurs in milliseconds.
QImage shadowImage(const QImage& coverage, qreal radiusPixels, const QColor& color)
{
    const int width = coverage.width();
    const int height = coverage.height();
    std::vector<int> values(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        const uchar* line = coverage.constScanLine(y);
        int* row = values.data() + static_cast<ptrdiff_t>(y) * width;
        for (int x = 0; x < width; ++x)
            row[x] = line[x];
    }
    // Three boxes of width 2r/3 each give a Gaussian of sigma r/3, the spread of the platform
    // blur these shadows were drawn with. Below a box of one pixel each way, one such box alone
    // keeps the shadow from spreading further than the blur asks.
    const int boxRadius = std::max(1, static_cast<int>(std::lround(radiusPixels / 3)));
    const int passes = radiusPixels <= 0 ? 0 : (radiusPixels < 3 ? 1 : 3);
    std::vector<int> scratch;
    for (int pass = 0; pass < passes; ++pass) {
        boxBlurRows(values, width, height, boxRadius, scratch);
        boxBlurColumns(values, width, height, boxRadius, scratch);
    }
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    const QRgb premultiplied = qPremultiply(color.rgba());
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        const int* row = values.data() + static_cast<ptrdiff_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const int a = row[x];
            line[x] = a == 0
                          ? 0u
                          : qRgba(qRed(premultiplied) * a / 255, qGreen(premultiplied) * a / 255,
                                  qBlue(premultiplied) * a / 255, qAlpha(premultiplied) * a / 255);
        }
    }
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
    // A wide blur hides detail finer than a couple of pixels, so its mask is drawn at half
    // resolution: a quarter of the pixels to blur. A chart's area (a million pixels and more)
    // takes that from a 3-pixel blur up; a control keeps its narrow shadow exact.
    const QSizeF fullPixels = padded.size() * ratio;
    const bool largeArea = fullPixels.width() * fullPixels.height() >= 1e6;
    const qreal blurPixels = blur * ratio;
    const qreal scale = blurPixels >= 6 || (largeArea && blurPixels >= 3) ? ratio / 2 : ratio;
    const QSize pixels((padded.size() * scale).toSize());
    if (shadowColor.alpha() > 0 && !pixels.isEmpty()) {
        QImage coverage(pixels, QImage::Format_Alpha8);
        coverage.fill(0);
        {
            QPainter shapePainter(&coverage);
            shapePainter.setRenderHint(QPainter::Antialiasing);
            shapePainter.scale(scale, scale);
            shapePainter.translate(-padded.topLeft());
            draw(shapePainter);
        }
        const QImage shadow = shadowImage(coverage, blur * scale, shadowColor);
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(padded.topLeft() + offset, padded.size()), shadow);
        painter.restore();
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
    font.setPixelSize(legibility::atLeastSmallestPixels(static_cast<int>(std::lround(pixelSize))));
    return font;
}

QRectF KitDrawing::inset(const QRectF& rect, qreal dx, qreal dy)
{
    return rect.adjusted(dx, dy, -dx, -dy);
}

} // namespace dorvask
