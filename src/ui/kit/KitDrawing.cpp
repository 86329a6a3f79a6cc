#include "ui/kit/KitDrawing.h"

#include "foundation/Legibility.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QTransform>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <list>
#include <mutex>
#include <vector>

namespace dorvask {

namespace {

// The shadow's coverage while it is blurred: one byte a pixel (a box average of bytes is a byte)
// and, per row, the columns outside which the row is known to be zero, so that the empty space
// around a line or between bars costs nothing to blur.
struct BlurBuffer
{
    int width = 0;
    int height = 0;
    std::vector<uchar> values;
    std::vector<int> first; // a row with first > last is all zero
    std::vector<int> last;

    BlurBuffer(int w, int h)
        : width(w)
        , height(h)
        , values(static_cast<size_t>(w) * static_cast<size_t>(h), 0)
        , first(static_cast<size_t>(h), w)
        , last(static_cast<size_t>(h), -1)
    {}

    uchar* row(int y) { return values.data() + static_cast<ptrdiff_t>(y) * width; }
    const uchar* row(int y) const { return values.data() + static_cast<ptrdiff_t>(y) * width; }
    bool isEmpty(int y) const
    {
        return first[static_cast<size_t>(y)] > last[static_cast<size_t>(y)];
    }

    // Narrows the row's bounds to its outermost nonzero bytes within [from, to].
    void setBounds(int y, int from, int to)
    {
        const uchar* line = row(y);
        while (from <= to && line[from] == 0)
            ++from;
        while (to >= from && line[to] == 0)
            --to;
        first[static_cast<size_t>(y)] = from <= to ? from : width;
        last[static_cast<size_t>(y)] = from <= to ? to : -1;
    }

    // Zeroes the row where it may hold anything and marks it empty.
    void clearRow(int y)
    {
        if (!isEmpty(y)) {
            const int from = first[static_cast<size_t>(y)];
            std::fill(row(y) + from, row(y) + last[static_cast<size_t>(y)] + 1, uchar(0));
        }
        first[static_cast<size_t>(y)] = width;
        last[static_cast<size_t>(y)] = -1;
    }
};

// The rounded mean of a box of window bytes for every possible sum: a look-up instead of a
// division per pixel.
std::vector<uchar> boxMeans(int window)
{
    std::vector<uchar> means(static_cast<size_t>(255) * static_cast<size_t>(window) + 1);
    for (size_t sum = 0; sum < means.size(); ++sum)
        means[sum] = static_cast<uchar>((static_cast<int>(sum) + window / 2) / window);
    return means;
}

// One box-blur pass along each row, from a running sum so the cost does not grow with the
// radius. Outside the buffer is transparent. Only the row's nonzero span and the radius
// around it can change.
void boxBlurRows(BlurBuffer& buffer, int radius, const std::vector<uchar>& means,
                 std::vector<uchar>& scratch)
{
    scratch.resize(static_cast<size_t>(buffer.width));
    for (int y = 0; y < buffer.height; ++y) {
        if (buffer.isEmpty(y))
            continue;
        const int lo = buffer.first[static_cast<size_t>(y)];
        const int hi = buffer.last[static_cast<size_t>(y)];
        const int from = std::max(0, lo - radius);
        const int to = std::min(buffer.width - 1, hi + radius);
        uchar* row = buffer.row(y);
        int sum = 0;
        for (int x = std::max(lo, from - radius); x <= std::min(hi, from + radius); ++x)
            sum += row[x];
        for (int x = from; x <= to; ++x) {
            scratch[static_cast<size_t>(x)] = means[static_cast<size_t>(sum)];
            const int entering = x + radius + 1;
            if (entering >= lo && entering <= hi)
                sum += row[entering];
            const int leaving = x - radius;
            if (leaving >= lo && leaving <= hi)
                sum -= row[leaving];
        }
        std::copy(scratch.begin() + from, scratch.begin() + to + 1, row + from);
        buffer.setBounds(y, from, to);
    }
}

// The same pass down the columns into target, walked row by row with a running sum per column
// so that memory is read in order; rows entering and leaving the window add and take away
// their nonzero span only.
void boxBlurColumns(const BlurBuffer& source, BlurBuffer& target, int radius,
                    const std::vector<uchar>& means, std::vector<int>& sums)
{
    const int width = source.width;
    const int height = source.height;
    sums.assign(static_cast<size_t>(width), 0);
    const auto add = [&source, &sums](int y, int sign) {
        if (source.isEmpty(y))
            return;
        const uchar* in = source.row(y);
        const int hi = source.last[static_cast<size_t>(y)];
        for (int x = source.first[static_cast<size_t>(y)]; x <= hi; ++x)
            sums[static_cast<size_t>(x)] += sign * in[x];
    };
    for (int y = 0; y <= std::min(radius, height - 1); ++y)
        add(y, 1);
    for (int y = 0; y < height; ++y) {
        target.clearRow(y);
        int from = width;
        int to = -1;
        for (int k = std::max(0, y - radius); k <= std::min(height - 1, y + radius); ++k) {
            if (!source.isEmpty(k)) {
                from = std::min(from, source.first[static_cast<size_t>(k)]);
                to = std::max(to, source.last[static_cast<size_t>(k)]);
            }
        }
        if (from <= to) {
            uchar* out = target.row(y);
            for (int x = from; x <= to; ++x)
                out[x] = means[static_cast<size_t>(sums[static_cast<size_t>(x)])];
            target.setBounds(y, from, to);
        }
        if (y + radius + 1 < height)
            add(y + radius + 1, 1);
        if (y - radius >= 0)
            add(y - radius, -1);
    }
}

// A soft shadow of a coverage mask: three box passes each way come close to a Gaussian whose
// spread matches the blur radius, and only the coverage is blurred (the shadow has one colour),
// so a chart a few thousand points wide blurs in milliseconds.
QImage shadowImage(const QImage& coverage, qreal radiusPixels, const QColor& color)
{
    const int width = coverage.width();
    const int height = coverage.height();
    BlurBuffer values(width, height);
    for (int y = 0; y < height; ++y) {
        std::copy_n(coverage.constScanLine(y), width, values.row(y));
        values.setBounds(y, 0, width - 1);
    }
    // Three boxes of width 2r/3 each give a Gaussian of sigma r/3, the spread of the platform
    // blur these shadows were drawn with. Below a box of one pixel each way, one such box alone
    // keeps the shadow from spreading further than the blur asks.
    const int boxRadius = std::max(1, static_cast<int>(std::lround(radiusPixels / 3)));
    const int passes = radiusPixels <= 0 ? 0 : (radiusPixels < 3 ? 1 : 3);
    if (passes > 0) {
        const std::vector<uchar> means = boxMeans(2 * boxRadius + 1);
        BlurBuffer other(width, height);
        std::vector<uchar> rowScratch;
        std::vector<int> sums;
        for (int pass = 0; pass < passes; ++pass) {
            boxBlurRows(values, boxRadius, means, rowScratch);
            boxBlurColumns(values, other, boxRadius, means, sums);
            std::swap(values, other);
        }
    }
    // The shadow colour at every coverage, premultiplied, as the platform scales it.
    const QRgb premultiplied = qPremultiply(color.rgba());
    std::array<QRgb, 256> tinted{};
    for (int a = 1; a < 256; ++a) {
        tinted[static_cast<size_t>(a)] =
            qRgba(qRed(premultiplied) * a / 255, qGreen(premultiplied) * a / 255,
                  qBlue(premultiplied) * a / 255, qAlpha(premultiplied) * a / 255);
    }
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    result.fill(0);
    for (int y = 0; y < height; ++y) {
        if (values.isEmpty(y))
            continue;
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        const uchar* row = values.row(y);
        const int hi = values.last[static_cast<size_t>(y)];
        for (int x = values.first[static_cast<size_t>(y)]; x <= hi; ++x)
            line[x] = tinted[row[x]];
    }
    return result;
}

// Where a shadow scaled to the device lands: the fraction of a pixel its rectangle starts at,
// its size in device pixels and whether its edges are antialiased. Compared exactly: a shadow
// placed a hair apart samples its image at other points.
struct Placement
{
    qreal fractionX = 0;
    qreal fractionY = 0;
    qreal width = 0;
    qreal height = 0;
    bool antialiased = false;

    [[nodiscard]] bool sameAs(const Placement& other) const
    {
        return fractionX == other.fractionX && fractionY == other.fractionY &&
               width == other.width && height == other.height && antialiased == other.antialiased;
    }
};

// The last few shadows, found by the caller's shape key or else by the exact coverage they
// were blurred from: a chart or a row of equal bars repainted unchanged (a scroll, a flip, an
// expose) takes its shadow without blurring again, and with it the shadow as last scaled to the
// device. A coverage hit needs every byte to match, so it is the same image the blur would give.
class ShadowCache
{
public:
    QImage find(const QByteArray& key, const QImage& coverage, qreal radius, QRgb color)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->radius != radius || it->color != color || it->key != key)
                continue;
            if (key.isEmpty() && it->coverage != coverage)
                continue;
            m_entries.splice(m_entries.begin(), m_entries, it);
            return it->shadow;
        }
        return {};
    }

    void insert(const QByteArray& key, const QImage& coverage, qreal radius, QRgb color,
                const QImage& shadow)
    {
        const qsizetype bytes = coverage.sizeInBytes() + shadow.sizeInBytes() + key.size();
        if (bytes > kBudget)
            return;
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_front(Entry{key, coverage, radius, color, shadow, {}, {}});
        m_bytes += bytes;
        trim();
    }

    // The shadow as scaled to the device at that placement, when it was kept.
    QImage placed(const QImage& shadow, const Placement& placement)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (const Entry& entry : m_entries) {
            if (entry.shadow.cacheKey() == shadow.cacheKey())
                return entry.placement.sameAs(placement) ? entry.placed : QImage();
        }
        return {};
    }

    // Keeps one placement per shadow: a page repaints where it painted before.
    void setPlaced(const QImage& shadow, const Placement& placement, const QImage& placed)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto it =
            std::find_if(m_entries.begin(), m_entries.end(), [&shadow](const Entry& entry) {
                return entry.shadow.cacheKey() == shadow.cacheKey();
            });
        if (it == m_entries.end() ||
            it->bytes() - it->placed.sizeInBytes() + placed.sizeInBytes() > kBudget)
            return;
        m_bytes += placed.sizeInBytes() - it->placed.sizeInBytes();
        it->placement = placement;
        it->placed = placed;
        // The entry in use stays: only older ones make room.
        m_entries.splice(m_entries.begin(), m_entries, it);
        trim();
    }

private:
    struct Entry
    {
        QByteArray key;
        QImage coverage;
        qreal radius = 0;
        QRgb color = 0;
        QImage shadow;
        Placement placement;
        QImage placed;

        [[nodiscard]] qsizetype bytes() const
        {
            return coverage.sizeInBytes() + shadow.sizeInBytes() + placed.sizeInBytes() +
                   key.size();
        }
    };

    void trim()
    {
        while (m_entries.size() > kMaxEntries || m_bytes > kBudget) {
            m_bytes -= m_entries.back().bytes();
            m_entries.pop_back();
        }
    }

    // A page of charts (a twenty-year histogram's shadow is about 6 MiB blurred and 17 MiB
    // scaled to the screen) and a screen of controls; the budget keeps what stays resident
    // small next to an open profile.
    static constexpr size_t kMaxEntries = 32;
    static constexpr qsizetype kBudget = qsizetype(40) * 1024 * 1024;

    std::mutex m_mutex;
    std::list<Entry> m_entries;
    qsizetype m_bytes = 0;
};

ShadowCache& shadowCache()
{
    static ShadowCache cache;
    return cache;
}

std::atomic<bool> keepsShadows{true};

// The caller's key with what else decides the coverage: its size in pixels, its scale and
// where the padded area starts.
QByteArray shadowKey(const QByteArray& shapeKey, const QRectF& padded, qreal scale,
                     const QSize& pixels)
{
    const std::array<qreal, 7> geometry{padded.x(),
                                        padded.y(),
                                        padded.width(),
                                        padded.height(),
                                        scale,
                                        qreal(pixels.width()),
                                        qreal(pixels.height())};
    QByteArray key = shapeKey;
    key.append(reinterpret_cast<const char*>(geometry.data()),
               static_cast<qsizetype>(sizeof(geometry)));
    return key;
}

// Paints the shadow image stretched over target. Scaling it smoothly costs more than the rest
// of a chart's paint, so a shadow that is kept is scaled once into an image aligned to the
// device's pixels, at the same fraction of a pixel, and later paints blend that image as it
// is: pixel for pixel what the scaling paints, as long as the painter only translates, blends
// over at full opacity and clips by whole pixels.
void paintShadow(QPainter& painter, const QRectF& target, const QImage& shadow, bool keep)
{
    const QTransform& device = painter.deviceTransform();
    const QRectF onDevice = target.translated(device.dx(), device.dy());
    const qreal left = std::floor(onDevice.left());
    const qreal top = std::floor(onDevice.top());
    const bool aligned = left == onDevice.left() && top == onDevice.top() &&
                         onDevice.width() == shadow.width() && onDevice.height() == shadow.height();
    const bool placeable = keep && !aligned && device.type() <= QTransform::TxTranslate &&
                           painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
                           painter.opacity() == 1.0 && onDevice.width() * onDevice.height() < 1e8;
    if (!placeable) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, shadow);
        painter.restore();
        return;
    }
    const Placement placement{onDevice.left() - left, onDevice.top() - top, onDevice.width(),
                              onDevice.height(), painter.testRenderHint(QPainter::Antialiasing)};
    QImage placed = shadowCache().placed(shadow, placement);
    if (placed.isNull()) {
        placed = QImage(static_cast<int>(std::ceil(placement.fractionX + placement.width)),
                        static_cast<int>(std::ceil(placement.fractionY + placement.height)),
                        QImage::Format_ARGB32_Premultiplied);
        placed.fill(0);
        {
            QPainter placing(&placed);
            placing.setRenderHint(QPainter::Antialiasing, placement.antialiased);
            placing.setRenderHint(QPainter::SmoothPixmapTransform);
            placing.drawImage(
                QRectF(placement.fractionX, placement.fractionY, placement.width, placement.height),
                shadow);
        }
        shadowCache().setPlaced(shadow, placement, placed);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QPointF(left - device.dx(), top - device.dy()), placed);
    painter.restore();
}

// Shapes drawn once into an image of their own, by the caller's key and the fraction of a
// pixel the device's origin lies at: the last few, within a budget.
class LayerCache
{
public:
    QImage find(const QByteArray& key)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->first == key) {
                m_entries.splice(m_entries.begin(), m_entries, it);
                return it->second;
            }
        }
        return {};
    }

    void insert(const QByteArray& key, const QImage& layer)
    {
        const qsizetype bytes = layer.sizeInBytes() + key.size();
        if (bytes > kBudget)
            return;
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.emplace_front(key, layer);
        m_bytes += bytes;
        while (m_entries.size() > kMaxEntries || m_bytes > kBudget) {
            m_bytes -= m_entries.back().second.sizeInBytes() + m_entries.back().first.size();
            m_entries.pop_back();
        }
    }

private:
    // A few charts' lines, each the size of its chart.
    static constexpr size_t kMaxEntries = 8;
    static constexpr qsizetype kBudget = qsizetype(24) * 1024 * 1024;

    std::mutex m_mutex;
    std::list<std::pair<QByteArray, QImage>> m_entries;
    qsizetype m_bytes = 0;
};

LayerCache& layerCache()
{
    static LayerCache cache;
    return cache;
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
                                const std::function<void(QPainter&)>& draw,
                                const QByteArray& shapeKey)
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
        const qreal radius = blur * scale;
        const QRgb color = shadowColor.rgba();
        const bool keep = keepsShadows.load();
        const QByteArray key =
            keep && !shapeKey.isEmpty() ? shadowKey(shapeKey, padded, scale, pixels) : QByteArray();
        QImage shadow = key.isEmpty() ? QImage() : shadowCache().find(key, {}, radius, color);
        if (shadow.isNull()) {
            QImage coverage(pixels, QImage::Format_Alpha8);
            coverage.fill(0);
            {
                QPainter shapePainter(&coverage);
                shapePainter.setRenderHint(QPainter::Antialiasing);
                shapePainter.scale(scale, scale);
                shapePainter.translate(-padded.topLeft());
                draw(shapePainter);
            }
            if (keep && key.isEmpty())
                shadow = shadowCache().find({}, coverage, radius, color);
            if (shadow.isNull()) {
                shadow = shadowImage(coverage, radius, shadowColor);
                // A keyed shadow is found by its key: its coverage need not stay.
                if (keep)
                    shadowCache().insert(key, key.isEmpty() ? coverage : QImage(), radius, color,
                                         shadow);
            }
        }
        paintShadow(painter, QRectF(padded.topLeft() + offset, padded.size()), shadow, keep);
    }
    draw(painter);
}

void KitDrawing::drawKept(QPainter& painter, const QRectF& area, const QByteArray& key,
                          const std::function<void(QPainter&)>& draw)
{
    if (!draw)
        return;
    const QTransform& device = painter.deviceTransform();
    // Antialiased edges reach a pixel beyond the shapes.
    const QRectF onDevice = area.translated(device.dx(), device.dy()).adjusted(-2, -2, 2, 2);
    const bool keepable = keepsShadows.load() && !key.isEmpty() && !onDevice.isEmpty() &&
                          device.type() <= QTransform::TxTranslate && !painter.hasClipping() &&
                          painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
                          painter.opacity() == 1.0 && onDevice.width() * onDevice.height() < 1e8;
    if (!keepable) {
        draw(painter);
        return;
    }
    const qreal left = std::floor(onDevice.left());
    const qreal top = std::floor(onDevice.top());
    // The shapes land on the layer as on the device, shifted by whole pixels only.
    const std::array<qreal, 4> placement{device.dx() - left, device.dy() - top,
                                         std::ceil(onDevice.right()) - left,
                                         std::ceil(onDevice.bottom()) - top};
    QByteArray layerKey = key;
    layerKey.append(reinterpret_cast<const char*>(placement.data()),
                    static_cast<qsizetype>(sizeof(placement)));
    QImage layer = layerCache().find(layerKey);
    if (layer.isNull()) {
        layer = QImage(static_cast<int>(placement[2]), static_cast<int>(placement[3]),
                       QImage::Format_ARGB32_Premultiplied);
        layer.fill(0);
        {
            QPainter layerPainter(&layer);
            layerPainter.setRenderHints(painter.renderHints());
            layerPainter.setWorldTransform(QTransform::fromTranslate(placement[0], placement[1]));
            draw(layerPainter);
        }
        layerCache().insert(layerKey, layer);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QPointF(left - device.dx(), top - device.dy()), layer);
    painter.restore();
}

void KitDrawing::setKeepsShadowsForTesting(bool keeps)
{
    keepsShadows.store(keeps);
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

void KitDrawing::setScrolledContent(QScrollArea& area, QWidget* content)
{
    area.setWidget(content);
    // setWidget() turns the content's background filling on. Qt then takes the content for
    // opaque and scrolls it by copying its pixels, painting only the strip that comes into view
    // and nothing beneath it: see-through content would be painted over its own old pixels.
    if (content != nullptr && content->testAttribute(Qt::WA_TranslucentBackground))
        content->setAutoFillBackground(false);
}

QRectF KitDrawing::inset(const QRectF& rect, qreal dx, qreal dy)
{
    return rect.adjusted(dx, dy, -dx, -dy);
}

} // namespace dorvask
