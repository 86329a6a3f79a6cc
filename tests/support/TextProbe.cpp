/*
 * Finds the texts a window paints and measures how well each stands out from what lies beneath it.
 * drawnTexts() renders the window into a device whose engine repeats every shape on a canvas but
 * holds text back, noting its place, font, colour and the pixels below. When rendering is over,
 * each noted text gets its contrast from those saved pixels, and is checked against the finished
 * canvas to see whether later painting covered it. Clips are tracked in canvas pixels throughout.
 */
#include "support/TextProbe.h"

#include "foundation/Legibility.h"

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTextItem>

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
#include <utility>

namespace dorvask::test {

namespace {

// One text as met during painting. The contrast, background and covered fields of drawn are filled
// in later by drawnTexts(), once the canvas is complete.
struct PendingText
{
    DrawnText drawn;
    QImage under;
};

// Passes everything a widget paints on to an image, except text: each text item is noted with
// the pixels it was about to be drawn on. The image is what the text sits on, text-free.
class TextSplittingEngine : public QPaintEngine
{
public:
    explicit TextSplittingEngine(QImage* canvas)
        : QPaintEngine(QPaintEngine::AllFeatures)
        , m_canvas(canvas)
    {}

    QList<PendingText> texts;

    bool begin(QPaintDevice*) override
    {
        if (!m_painter.begin(m_canvas))
            return false;
        // A new painting run must not inherit the clip of the one before.
        m_clip.reset();
        m_clipEnabled = false;
        applyClip();
        return true;
    }

    bool end() override { return m_painter.end(); }

    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& state) override
    {
        const DirtyFlags flags = state.state();
        if (flags & DirtyPen)
            m_painter.setPen(state.pen());
        if (flags & DirtyBrush)
            m_painter.setBrush(state.brush());
        if (flags & DirtyBrushOrigin)
            m_painter.setBrushOrigin(state.brushOrigin());
        if (flags & DirtyBackground)
            m_painter.setBackground(state.backgroundBrush());
        if (flags & DirtyBackgroundMode)
            m_painter.setBackgroundMode(state.backgroundMode());
        if (flags & DirtyFont)
            m_painter.setFont(state.font());
        // Has to come before the clip flags below: combineClip() maps logical paths with the
        // transform m_painter holds at that moment.
        if (flags & DirtyTransform)
            m_painter.setTransform(state.transform());
        if (flags & DirtyHints)
            m_painter.setRenderHints(state.renderHints());
        if (flags & DirtyCompositionMode)
            m_painter.setCompositionMode(state.compositionMode());
        if (flags & DirtyOpacity)
            m_painter.setOpacity(state.opacity());
        bool clipChanged = false;
        if (flags & DirtyClipRegion) {
            QPainterPath path;
            path.addRegion(state.clipRegion());
            combineClip(path, state.clipOperation());
            clipChanged = true;
        }
        if (flags & DirtyClipPath) {
            combineClip(state.clipPath(), state.clipOperation());
            clipChanged = true;
        }
        // Handled after the region and path, because combineClip() sets m_clipEnabled itself and
        // the painter's explicit on or off has to win.
        if (flags & DirtyClipEnabled) {
            m_clipEnabled = state.isClipEnabled();
            clipChanged = true;
        }
        if (clipChanged)
            applyClip();
    }

    void drawPath(const QPainterPath& path) override
    {
        followSystemClip();
        m_painter.drawPath(path);
    }

    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        followSystemClip();
        switch (mode) {
        case OddEvenMode:
            m_painter.drawPolygon(points, count, Qt::OddEvenFill);
            break;
        case WindingMode:
            m_painter.drawPolygon(points, count, Qt::WindingFill);
            break;
        case ConvexMode:
            m_painter.drawConvexPolygon(points, count);
            break;
        case PolylineMode:
            m_painter.drawPolyline(points, count);
            break;
        }
    }

    void drawRects(const QRectF* rects, int count) override
    {
        followSystemClip();
        m_painter.drawRects(rects, count);
    }
    void drawLines(const QLineF* lines, int count) override
    {
        followSystemClip();
        m_painter.drawLines(lines, count);
    }
    void drawEllipse(const QRectF& rect) override
    {
        followSystemClip();
        m_painter.drawEllipse(rect);
    }
    void drawPoints(const QPointF* points, int count) override
    {
        followSystemClip();
        m_painter.drawPoints(points, count);
    }

    void drawPixmap(const QRectF& target, const QPixmap& pixmap, const QRectF& source) override
    {
        followSystemClip();
        m_painter.drawPixmap(target, pixmap, source);
    }

    void drawTiledPixmap(const QRectF& target, const QPixmap& pixmap, const QPointF& at) override
    {
        followSystemClip();
        m_painter.drawTiledPixmap(target, pixmap, at);
    }

    void drawImage(const QRectF& target, const QImage& image, const QRectF& source,
                   Qt::ImageConversionFlags flags) override
    {
        followSystemClip();
        m_painter.drawImage(target, image, source, flags);
    }

    void drawTextItem(const QPointF& at, const QTextItem& item) override
    {
        followSystemClip();
        const QString text = item.text();
        if (text.trimmed().isEmpty())
            return;
        const QTransform transform = m_painter.transform();
        const QFont font = item.font();
        // The given point is on the baseline, so the box starts one ascent above it: baseline 20,
        // ascent 12 and descent 3 give a top of 8 and a height of 15.
        const QRectF logical(at.x(), at.y() - item.ascent(), item.width(),
                             item.ascent() + item.descent());
        // Mapped to canvas pixels, rounded outwards and cut to the canvas, so that the copy taken
        // below stays inside the image.
        QRect rect = transform.mapRect(logical).toAlignedRect() & m_canvas->rect();
        // clipPath() answers in logical coordinates, hence the mapping. Only its bounding box
        // counts, so a rounded clip trims the text like a rectangle.
        if (m_painter.hasClipping())
            rect &= transform.map(m_painter.clipPath()).boundingRect().toAlignedRect();
        if (rect.isEmpty())
            return;

        PendingText pending;
        pending.drawn.text = text;
        // The device type is checked first because the static_cast to QWidget would be invalid for
        // any other paint device.
        if (painter() != nullptr && painter()->device() != nullptr &&
            painter()->device()->devType() == QInternal::Widget)
            pending.drawn.widget = static_cast<QWidget*>(painter()->device());
        pending.drawn.rect = rect;
        pending.drawn.font = font;
        const double dpi = m_canvas->logicalDpiY();
        // The square root of the area factor: doubling both axes gives a determinant of 4 and a
        // scale of 2, while a plain rotation keeps 1.
        const double scale = std::sqrt(std::abs(transform.determinant()));
        // pixelSize() is -1 for a font set in points, which is then converted: 12 points at 96 dpi
        // are 16 pixels. At scale 2 that becomes 32 pixels, reported as 24 points.
        const double size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * dpi / 72;
        pending.drawn.pixelSize = size * scale;
        pending.drawn.pointSize = pending.drawn.pixelSize * 72 / dpi;
        QColor color = m_painter.pen().color();
        // Painter opacity fades the pen further: a half-transparent pen at opacity 0.5 ends with
        // alpha 0.25.
        color.setAlphaF(float(color.alphaF() * m_painter.opacity()));
        pending.drawn.color = color;
        // Copied now, since later shapes may paint over this area; drawnTexts() compares the two
        // states.
        pending.under = m_canvas->copy(rect);
        texts.append(pending);
    }

private:
    // The window moves the clip of its one painter from widget to widget without telling the
    // engine, so each drawing checks it first.
    void followSystemClip()
    {
        if (systemClip() != m_systemClip)
            applyClip();
    }

    void combineClip(const QPainterPath& logical, Qt::ClipOperation operation)
    {
        // Stored in canvas pixels, so a later change of transform does not move a clip that was
        // already set.
        const QPainterPath path = m_painter.transform().map(logical);
        if (operation == Qt::NoClip) {
            m_clip.reset();
            m_clipEnabled = false;
        } else if (operation == Qt::IntersectClip && m_clip) {
            m_clip = m_clip->intersected(path);
            m_clipEnabled = true;
        } else {
            // Reached by a replacing clip and also by an intersecting one when no clip is stored
            // yet, as there is nothing to intersect with.
            m_clip = path;
            m_clipEnabled = true;
        }
    }

    // The painter's own clip within the clip the window gives each widget, both in pixels.
    void applyClip()
    {
        // Remembered so that followSystemClip() can skip this work until the window's clip changes
        // again.
        m_systemClip = systemClip();
        std::optional<QPainterPath> clip;
        if (!systemClip().isEmpty()) {
            QPainterPath system;
            system.addRegion(systemClip());
            clip = system;
        }
        if (m_clipEnabled && m_clip)
            clip = clip ? clip->intersected(*m_clip) : *m_clip;
        const QTransform transform = m_painter.transform();
        // The clip is already in pixels, and the active transform would map it a second time. It
        // is put back afterwards for the drawing that follows.
        m_painter.resetTransform();
        if (clip)
            m_painter.setClipPath(*clip);
        else
            m_painter.setClipping(false);
        m_painter.setTransform(transform);
    }

    QImage* m_canvas;
    QPainter m_painter;
    std::optional<QPainterPath> m_clip;
    bool m_clipEnabled = false;
    QRegion m_systemClip;
};

// Owns the canvas and the engine painting on it, and reports measures that match the window, so
// that layout and font sizes come out at its dpi.
class TextSplittingDevice : public QPaintDevice
{
public:
    TextSplittingDevice(const QSize& size, double dpi)
        : m_canvas(size, QImage::Format_ARGB32_Premultiplied)
        , m_dpi(int(std::lround(dpi)))
        , m_engine(&m_canvas)
    {
        // QImage keeps its resolution per metre: 96 dpi becomes 3780. Without this, the canvas dpi
        // that drawTextItem() reads would not follow the window's.
        const int dotsPerMeter = int(std::lround(dpi / 0.0254));
        m_canvas.setDotsPerMeterX(dotsPerMeter);
        m_canvas.setDotsPerMeterY(dotsPerMeter);
        // Where nothing opaque is painted, text is judged against white.
        m_canvas.fill(Qt::white);
    }

    QPaintEngine* paintEngine() const override { return &m_engine; }
    [[nodiscard]] const QImage& canvas() const { return m_canvas; }
    [[nodiscard]] QList<PendingText>& texts() { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_canvas.width();
        case PdmHeight:
            return m_canvas.height();
        case PdmWidthMM:
            return int(std::lround(m_canvas.width() * 25.4 / m_dpi));
        case PdmHeightMM:
            return int(std::lround(m_canvas.height() * 25.4 / m_dpi));
        case PdmNumColors:
            return 0;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return m_dpi;
        // One logical pixel is one canvas pixel, so the recorded rectangles can index the image
        // directly.
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    // Declared before m_engine, which keeps a pointer to it: the canvas is built first and
    // destroyed last.
    QImage m_canvas;
    int m_dpi;
    mutable TextSplittingEngine m_engine;
};

QColor opaque(QRgb pixel)
{
    // The canvas format stores colours multiplied by alpha; this undoes that, then drops the
    // alpha.
    const QColor colour = QColor::fromRgba(qUnpremultiply(pixel));
    return QColor(colour.red(), colour.green(), colour.blue());
}

// The contrast that three quarters of the pixels under the text reach, and the pixel that
// decides it: a stray line or corner under a word does not decide, a background that is mostly
// too close to the text does.
std::pair<double, QColor> contrastOver(const QColor& text, const QImage& under)
{
    QList<std::pair<double, QRgb>> ratios;
    ratios.reserve(qsizetype(under.width()) * under.height());
    for (int y = 0; y < under.height(); ++y) {
        for (int x = 0; x < under.width(); ++x) {
            const QRgb pixel = under.pixel(x, y);
            ratios.append({legibility::contrastRatio(text, opaque(pixel)), pixel});
        }
    }
    // With no pixels, quarter would be the end iterator, so this returns before it is read.
    if (ratios.isEmpty())
        return {21, QColor()};
    // With 8 pixels this is index 2: two may rank lower, and the other six reach at least this
    // contrast. nth_element() settles just that position, without a full sort.
    const auto quarter = ratios.begin() + ratios.size() / 4;
    std::nth_element(ratios.begin(), quarter, ratios.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return {quarter->first, opaque(quarter->second)};
}

bool mostlyChanged(const QImage& before, const QImage& after)
{
    if (before.size() != after.size() || before.isNull())
        return false;
    qsizetype changed = 0;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            if (before.pixel(x, y) != after.pixel(x, y))
                ++changed;
        }
    }
    // Strictly more than half: of 100 pixels, 50 changed is not enough and 51 is.
    return changed * 2 > qsizetype(before.width()) * before.height();
}

} // namespace

QList<DrawnText> drawnTexts(QWidget* window)
{
    QList<DrawnText> found;
    if (window == nullptr || window->size().isEmpty())
        return found;
    TextSplittingDevice device(window->size(), window->logicalDpiY());
    window->render(&device, QPoint(), QRegion(),
                   QWidget::DrawWindowBackground | QWidget::DrawChildren);
    QList<PendingText>& texts = device.texts();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        PendingText& pending = texts[i];
        // A shadow is the same words a pixel or two off, drawn just before them: part of their
        // look, not a text of its own.
        if (i + 1 < texts.size()) {
            const DrawnText& next = texts.at(i + 1).drawn;
            // Horizontal and vertical distance are added, so an offset of 1 and 2 counts as 3 and
            // marks a shadow. In a run of such copies only the last is kept.
            const QPoint offset = next.rect.topLeft() - pending.drawn.rect.topLeft();
            if (next.widget == pending.drawn.widget && next.text == pending.drawn.text &&
                offset.manhattanLength() <= 4)
                continue;
        }
        std::tie(pending.drawn.contrast, pending.drawn.background) =
            contrastOver(pending.drawn.color, pending.under);
        // Text never reaches the canvas, so a difference here comes from shapes painted after this
        // text.
        pending.drawn.covered =
            mostlyChanged(pending.under, device.canvas().copy(pending.drawn.rect));
        found.append(pending.drawn);
    }
    return found;
}

} // namespace dorvask::test
