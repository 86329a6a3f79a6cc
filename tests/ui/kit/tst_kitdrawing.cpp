#include "ui/kit/KitDrawing.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <vector>

using namespace dorvask;

namespace {

// The plain shadow the kit's drawing must keep matching pixel for pixel: three box blurs each
// way over an int per pixel, every row and column walked in full.
// One box-blur pass along each row of an 8-bit coverage buffer, from a running sum so the
// cost does not grow with the radius. Outside the buffer is transparent.
void referenceBlurRows(std::vector<int>& values, int width, int height, int radius,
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
void referenceBlurColumns(std::vector<int>& values, int width, int height, int radius,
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
QImage referenceShadowImage(const QImage& coverage, qreal radiusPixels, const QColor& color)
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
        referenceBlurRows(values, width, height, boxRadius, scratch);
        referenceBlurColumns(values, width, height, boxRadius, scratch);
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

void referenceDrawWithShadow(QPainter& painter, const QRectF& area, const QPointF& offset,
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
        const QImage shadow = referenceShadowImage(coverage, blur * scale, shadowColor);
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(padded.topLeft() + offset, padded.size()), shadow);
        painter.restore();
    }
    draw(painter);
}

// A zigzag like a cash-flow line: long, thin and crossing most rows of its area.
QPainterPath zigzag(const QRectF& area, int points)
{
    QPainterPath path;
    for (int i = 0; i < points; ++i) {
        const qreal x = area.left() + area.width() * i / (points - 1);
        const qreal y = area.top() + area.height() * (0.5 + 0.45 * std::sin(i * 1.7));
        if (i == 0)
            path.moveTo(x, y);
        else
            path.lineTo(x, y);
    }
    return path;
}

// The first pixel where two paints differ, or an empty text.
QString firstDifference(const QImage& expected, const QImage& actual)
{
    if (actual.size() != expected.size())
        return QStringLiteral("the sizes differ");
    for (int y = 0; y < expected.height(); ++y) {
        const auto* want = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        const auto* got = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        const auto mismatch = std::mismatch(want, want + expected.width(), got);
        if (mismatch.first != want + expected.width()) {
            return QStringLiteral("pixel (%1, %2) is %3, not %4")
                .arg(mismatch.first - want)
                .arg(y)
                .arg(*mismatch.second, 8, 16, QLatin1Char('0'))
                .arg(*mismatch.first, 8, 16, QLatin1Char('0'));
        }
    }
    return {};
}

} // namespace

class KitDrawingTest : public QObject
{
    Q_OBJECT

private slots:
    void shadowFallsUnderItsShapeAtTheOffset_data();
    void shadowFallsUnderItsShapeAtTheOffset();
    void shadowMatchesThePlainBlurPixelForPixel_data();
    void shadowMatchesThePlainBlurPixelForPixel();
    void keptShadowMatchesThePlainBlurWhereverItIsPainted_data();
    void keptShadowMatchesThePlainBlurWhereverItIsPainted();
    void keptDrawingMatchesDrawingAgain_data();
    void keptDrawingMatchesDrawingAgain();
};

void KitDrawingTest::shadowFallsUnderItsShapeAtTheOffset_data()
{
    QTest::addColumn<qreal>("blur");
    QTest::addColumn<qreal>("pixelRatio");
    QTest::addColumn<QRectF>("area");

    const QRectF control(100, 60, 40, 40);
    const QRectF chart(0, 0, 2000, 600);
    QTest::newRow("narrow blur") << qreal(1) << qreal(1) << control;
    QTest::newRow("chart blur on a control") << qreal(3) << qreal(1) << control;
    QTest::newRow("chart blur over a chart") << qreal(3) << qreal(1) << chart;
    QTest::newRow("wide blur") << qreal(20) << qreal(1) << control;
    QTest::newRow("wide blur on a dense screen") << qreal(8) << qreal(2) << control;
    QTest::newRow("wide blur over a chart") << qreal(20) << qreal(1) << chart;
}

// A 40-point square at (100, 60) with its shadow 30 points lower, drawn alone or as part of a
// chart's area: the shadow shows below the square, the square itself is drawn as it is, and
// nothing reaches far from either.
void KitDrawingTest::shadowFallsUnderItsShapeAtTheOffset()
{
    QFETCH(qreal, blur);
    QFETCH(qreal, pixelRatio);
    QFETCH(QRectF, area);

    QImage canvas((QSizeF(400, 300) * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(pixelRatio);
    canvas.fill(Qt::transparent);
    const QRectF square(100, 60, 40, 40);
    {
        QPainter painter(&canvas);
        KitDrawing::drawWithShadow(painter, area, QPointF(0, 30), blur, QColor(0, 0, 0, 200),
                                   [&square](QPainter& p) { p.fillRect(square, Qt::red); });
    }
    const auto alphaAt = [&canvas, pixelRatio](qreal x, qreal y) {
        return qAlpha(canvas.pixel(QPointF(x * pixelRatio, y * pixelRatio).toPoint()));
    };
    QCOMPARE(QColor(canvas.pixel(QPointF(120 * pixelRatio, 80 * pixelRatio).toPoint())),
             QColor(Qt::red));
    QVERIFY2(alphaAt(120, 120) > 60, "no shadow under the square");
    QCOMPARE(alphaAt(300, 80), 0);
    QCOMPARE(alphaAt(120, 250), 0);
    QCOMPARE(alphaAt(20, 80), 0);
}

using ShapeDraw = std::function<void(QPainter&)>;
Q_DECLARE_METATYPE(ShapeDraw)

void KitDrawingTest::shadowMatchesThePlainBlurPixelForPixel_data()
{
    QTest::addColumn<ShapeDraw>("shape");
    QTest::addColumn<QRectF>("area");
    QTest::addColumn<qreal>("blur");
    QTest::addColumn<qreal>("pixelRatio");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QPointF>("offset");

    const ShapeDraw square = [](QPainter& p) { p.fillRect(QRectF(100, 60, 40, 40), Qt::red); };
    const ShapeDraw rounded = [](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(KitDrawing::roundedRectPath(QRectF(20.5, 10.25, 61.3, 27.7), 9), Qt::blue);
    };
    const ShapeDraw line = [](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor(176, 18, 12));
        pen.setWidthF(4);
        pen.setCapStyle(Qt::RoundCap);
        p.strokePath(zigzag(QRectF(10, 20, 1960, 560), 240), pen);
    };
    const ShapeDraw bars = [](QPainter& p) {
        for (int i = 0; i < 120; ++i) {
            const qreal height = 20 + (i * 37) % 400;
            p.fillRect(QRectF(8 + i * 16.5, 560 - height, 6.25, height), QColor(30, 160, 60));
            p.fillRect(QRectF(15 + i * 16.5, 560, 6.25, height / 3), QColor(200, 40, 40, 128));
        }
    };
    // Drawn past the area's edges: the blur must treat what lies outside the image as empty.
    const ShapeDraw overhang = [](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(-30, -20, 120, 90));
    };
    const QRectF control(100, 60, 40, 40);
    const QRectF small(0, 0, 100, 50);
    const QRectF chart(0, 0, 1980, 600);
    const QColor black(0, 0, 0, 200);
    const QColor tinted(176, 18, 12, 85);

    QTest::newRow("square, no blur")
        << square << control << qreal(0) << qreal(1) << black << QPointF(0, 30);
    QTest::newRow("square, one box")
        << square << control << qreal(1) << qreal(1) << black << QPointF(0, 30);
    QTest::newRow("square, half-point blur, dense")
        << square << control << qreal(2.5) << qreal(2) << tinted << QPointF(1.5, -2);
    QTest::newRow("square, wide blur")
        << square << control << qreal(20) << qreal(1) << black << QPointF(0, 0);
    // The same shape and blur as the row before in another colour: a kept shadow is not reused.
    QTest::newRow("square, wide blur, another colour")
        << square << control << qreal(20) << qreal(1) << tinted << QPointF(0, 5);
    QTest::newRow("rounded control, dense")
        << rounded << small << qreal(5) << qreal(2) << tinted << QPointF(0.5, 1.5);
    QTest::newRow("rounded control, opaque shadow")
        << rounded << small << qreal(3) << qreal(1) << QColor(Qt::white) << QPointF(-2, 3);
    QTest::newRow("line over a chart")
        << line << chart << qreal(3) << qreal(1) << tinted << QPointF(0, 3);
    QTest::newRow("line, narrow blur")
        << line << chart << qreal(1) << qreal(1) << black << QPointF(0, 2);
    QTest::newRow("bars over a chart")
        << bars << chart << qreal(4) << qreal(1) << black << QPointF(2, 2);
    QTest::newRow("bars, wide blur, dense")
        << bars << QRectF(0, 0, 700, 600) << qreal(9) << qreal(2) << tinted << QPointF(0, 4);
    QTest::newRow("shape past the edges")
        << overhang << small << qreal(8) << qreal(1) << black << QPointF(3, 3);
    QTest::newRow("one-pixel area")
        << square << QRectF(120, 80, 0.4, 0.4) << qreal(6) << qreal(1) << black << QPointF(0, 0);
}

// The same shapes drawn twice in a row onto a coloured background, as a repaint does: both
// times every pixel equals the plain blur's.
void KitDrawingTest::shadowMatchesThePlainBlurPixelForPixel()
{
    QFETCH(ShapeDraw, shape);
    QFETCH(QRectF, area);
    QFETCH(qreal, blur);
    QFETCH(qreal, pixelRatio);
    QFETCH(QColor, color);
    QFETCH(QPointF, offset);

    const QSizeF size(std::max<qreal>(400, area.right() + 40), area.bottom() + 60);
    const auto paint = [&](bool reference) {
        QImage canvas((size * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(pixelRatio);
        canvas.fill(QColor(240, 236, 220));
        QPainter painter(&canvas);
        for (int i = 0; i < 2; ++i) {
            if (reference)
                referenceDrawWithShadow(painter, area, offset, blur, color, shape);
            else
                KitDrawing::drawWithShadow(painter, area, offset, blur, color, shape);
        }
        painter.end();
        return canvas;
    };
    const QImage expected = paint(true);
    const QImage actual = paint(false);
    const QString difference = firstDifference(expected, actual);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void KitDrawingTest::keptShadowMatchesThePlainBlurWhereverItIsPainted_data()
{
    QTest::addColumn<ShapeDraw>("shape");
    QTest::addColumn<QRectF>("area");
    QTest::addColumn<qreal>("blur");
    QTest::addColumn<QPointF>("translation");
    QTest::addColumn<QRect>("clip");
    QTest::addColumn<bool>("antialiased");

    const ShapeDraw line = [](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor(176, 18, 12));
        pen.setWidthF(2);
        pen.setCapStyle(Qt::RoundCap);
        p.strokePath(zigzag(QRectF(10.4, 20.7, 1960.3, 560.2), 240), pen);
    };
    const ShapeDraw bars = [](QPainter& p) {
        for (int i = 0; i < 50; ++i) {
            const qreal height = 20.3 + (i * 37) % 200;
            p.fillRect(QRectF(8 + i * 16, 260.6 - height, 8, height), QColor(30, 160, 60, 191));
            p.fillRect(QRectF(8 + i * 16, 260.6, 8, height / 3), QColor(200, 40, 40, 191));
        }
    };
    const QRectF chart(0.5, 0.25, 1980, 600.5);
    const QRectF strip(0.5, 20.25, 820, 330.5);
    const QRect none;
    // Half-resolution shadows (a chart's area, or a wide blur), stretched to the device at a
    // fraction of a pixel; the last a full-resolution one at a fraction.
    QTest::newRow("line over a chart") << line << chart << qreal(3) << QPointF() << none << true;
    QTest::newRow("line, painter moved by fractions, clipped")
        << line << chart << qreal(3) << QPointF(0.37, -2.61) << QRect(700, 0, 400, 640) << true;
    QTest::newRow("bars, painter moved by whole pixels, clipped")
        << bars << strip << qreal(6) << QPointF(-41, 3) << QRect(13, 120, 777, 300) << true;
    QTest::newRow("bars, edges not antialiased")
        << bars << strip << qreal(6) << QPointF(0.5, 0.5) << none << false;
    QTest::newRow("bars at a fraction, full resolution")
        << bars << QRectF(20.3, 100.6, 300, 200) << qreal(3) << QPointF(0.25, 0.75) << none << true;
}

// The shapes drawn twice with a shape key, as a page repaints (the first blurs, the second
// finds the kept shadow and its scaled image), through a moved or clipped painter: every
// pixel equals the plain blur's. A second shape over the same area under another key then
// shows its own shadow, not the kept one.
void KitDrawingTest::keptShadowMatchesThePlainBlurWhereverItIsPainted()
{
    QFETCH(ShapeDraw, shape);
    QFETCH(QRectF, area);
    QFETCH(qreal, blur);
    QFETCH(QPointF, translation);
    QFETCH(QRect, clip);
    QFETCH(bool, antialiased);

    const QColor color(0, 0, 0, 85);
    const QPointF offset(1, 4);
    const ShapeDraw other = [](QPainter& p) { p.fillRect(QRectF(300, 200, 80, 90), Qt::blue); };
    const QByteArray key = QTest::currentDataTag();
    const auto paint = [&](bool reference, int times) {
        QImage canvas(QSize(2040, 660), QImage::Format_ARGB32_Premultiplied);
        canvas.fill(QColor(240, 236, 220));
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing, antialiased);
        painter.translate(translation);
        if (!clip.isNull())
            painter.setClipRect(clip);
        for (int i = 0; i < times; ++i) {
            if (reference)
                referenceDrawWithShadow(painter, area, offset, blur, color, shape);
            else
                KitDrawing::drawWithShadow(painter, area, offset, blur, color, shape, key);
        }
        if (reference)
            referenceDrawWithShadow(painter, area, offset, blur, color, other);
        else
            KitDrawing::drawWithShadow(painter, area, offset, blur, color, other, key + " other");
        painter.end();
        return canvas;
    };
    const QString difference = firstDifference(paint(true, 2), paint(false, 2));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void KitDrawingTest::keptDrawingMatchesDrawingAgain_data()
{
    QTest::addColumn<QPointF>("translation");

    QTest::newRow("in place") << QPointF();
    QTest::newRow("moved by whole pixels") << QPointF(-300, 17);
    QTest::newRow("moved by fractions") << QPointF(0.37, -2.61);
}

// A round-capped line clipped round a ring, as a chart draws it, painted afresh and then
// twice through the kept image (onto fresh canvases): every pixel the same.
void KitDrawingTest::keptDrawingMatchesDrawingAgain()
{
    QFETCH(QPointF, translation);

    const QPainterPath line = zigzag(QRectF(10.4, 20.7, 1160.3, 560.2), 180);
    QPainterPath clip;
    clip.setFillRule(Qt::OddEvenFill);
    clip.addRect(QRectF(0, 0, 1200, 640));
    clip.addEllipse(QRectF(603.5, 301.2, 4, 4));
    const auto stroke = [&](QPainter& p) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipPath(clip);
        QPen pen(QColor(176, 18, 12));
        pen.setWidthF(2);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawPath(line);
        p.restore();
    };
    const QRectF area = line.boundingRect().adjusted(-2, -2, 2, 2);
    const auto paint = [&](bool kept) {
        QImage canvas(QSize(1240, 680), QImage::Format_ARGB32_Premultiplied);
        canvas.fill(QColor(240, 236, 220));
        QPainter painter(&canvas);
        painter.translate(translation);
        if (kept)
            KitDrawing::drawKept(painter, area, QTest::currentDataTag(), stroke);
        else
            stroke(painter);
        painter.end();
        return canvas;
    };
    const QImage expected = paint(false);
    for (int round = 0; round < 2; ++round) {
        const QString difference = firstDifference(expected, paint(true));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
}

QTEST_MAIN(KitDrawingTest)
#include "tst_kitdrawing.moc"
