/*
 * Turns a picture name into a cached pixmap and paints pixmaps over areas of another size without
 * distorting their ends. A name is checked, stripped of its extension and looked up in a cache
 * keyed by name and screen ratio; on a miss it is painted as paper, rendered from an SVG resource
 * or replaced by a placeholder, and the result is kept. Drawing is separate from lookup: each axis
 * is cut into three parts, the parts are crossed into slices, and the slices are painted one by
 * one. Sizes are in device-independent points until a pixmap is allocated or read.
 */
#include "ui/kit/KitImages.h"

#include "foundation/Log.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <optional>

namespace dorvask {

namespace {

const QString kResourceFolder = QStringLiteral(":/kit/images/");

// Page backgrounds are flat paper; a file would only hold a gradient, so they are painted at
// the size the layouts expect of them.
struct PaperBackground
{
    // Stored without an extension, because paperSize() compares it with what baseName() returns.
    // The match is case-sensitive.
    const char* name;
    int width;
    int height;
};

constexpr PaperBackground kPaperBackgrounds[] = {
    {"background", 1024, 768},
    {"backgroundPopover", 320, 480},
    {"About_fon", 540, 620},
    {"Minder_general_fon", 1024, 698},
    {"IPad_Vuze-Dado-portret_fon", 768, 954},
    {"backgroundLandscapeSplitLeft", 320, 699},
    {"backgroundLandscapeSplitRight", 704, 699},
    {"backgroundPortaitPopover", 320, 954},
};

// Names reach this from screens, cells and stored icon names; only plain file names are looked
// up, so no name can walk to another resource.
bool isPlainName(const QString& name)
{
    // The first character cannot be a dot, so stripping an extension later never leaves a plain
    // name empty. Slashes and colons are refused anywhere.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.@-]{0,127}$"));
    return plain.match(name).hasMatch() && !name.contains(QLatin1String(".."));
}

QString baseName(const QString& name)
{
    static const QStringList extensions = {QStringLiteral(".png"), QStringLiteral(".jpeg"),
                                           QStringLiteral(".jpg"), QStringLiteral(".svg")};
    // Only one extension comes off: "a.png.svg" becomes "a.png".
    for (const QString& extension : extensions) {
        if (name.endsWith(extension, Qt::CaseInsensitive))
            return name.left(name.size() - extension.size());
    }
    return name;
}

double pixelRatio()
{
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return std::max(1.0, app->devicePixelRatio());
    return 1.0;
}

QPixmap blankPixmap(const QSize& size, double ratio)
{
    // Rounded up so a fractional size is not cut short: 30 points at a ratio of 1.25 need 37.5
    // pixels and get 38.
    QPixmap pixmap(
        QSize(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio))));
    // From here a painter on the pixmap works in points, so the painting functions need no scaling
    // of their own.
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined until filled.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QPixmap renderSvg(const QString& path, double ratio)
{
    QSvgRenderer renderer(path);
    // A null pixmap, here or for an empty default size, makes imageNamed() fall back to the
    // placeholder.
    if (!renderer.isValid())
        return {};
    const QSize size = renderer.defaultSize();
    if (size.isEmpty())
        return {};
    QPixmap pixmap = blankPixmap(size, ratio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

QPixmap paintPaper(const QSize& size, double ratio)
{
    QPixmap pixmap = blankPixmap(size, ratio);
    QPainter painter(&pixmap);
    const QRectF area(QPointF(0, 0), QSizeF(size));
    QLinearGradient paper(area.topLeft(), area.bottomLeft());
    paper.setColorAt(0, QColor(247, 238, 207));
    paper.setColorAt(1, QColor(224, 203, 172));
    painter.fillRect(area, paper);
    // A faint darkening towards the edges keeps large pages from looking like an empty box.
    QRadialGradient vignette(area.center(), std::max(area.width(), area.height()) * 0.75);
    // The radius is 0.75 of the longer side, while a corner is at most about 0.71 of it from the
    // centre, so the end colour is never fully reached. At 1024 by 768 the radius is 768 and the
    // corners lie 640 away.
    vignette.setColorAt(0, QColor(0, 0, 0, 0));
    vignette.setColorAt(1, QColor(102, 72, 33, 40));
    painter.fillRect(area, vignette);
    painter.setPen(QPen(QColor(142, 102, 63, 90), 1));
    // Moved in by half a point so the one-point border lies wholly inside the picture instead of
    // being half cut off.
    painter.drawRect(area.adjusted(0.5, 0.5, -0.5, -0.5));
    return pixmap;
}

// What a missing picture looks like: a pale box with a cross, plain enough to notice.
QPixmap paintPlaceholder(double ratio)
{
    const QSize size(30, 30);
    QPixmap pixmap = blankPixmap(size, ratio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0.5, 0.5, size.width() - 1, size.height() - 1);
    painter.setPen(QPen(QColor(142, 102, 63), 1));
    painter.setBrush(QColor(241, 229, 200));
    painter.drawRect(box);
    painter.drawLine(box.topLeft(), box.bottomRight());
    painter.drawLine(box.topRight(), box.bottomLeft());
    return pixmap;
}

std::optional<QSize> paperSize(const QString& base)
{
    for (const PaperBackground& paper : kPaperBackgrounds) {
        if (base == QLatin1String(paper.name))
            return QSize(paper.width, paper.height);
    }
    return std::nullopt;
}

QString svgPath(const QString& base)
{
    return kResourceFolder + base + QStringLiteral(".svg");
}

QHash<QString, QPixmap>& cache()
{
    static QHash<QString, QPixmap> pictures;
    // Pictures must not outlive the application object that made them.
    static const bool cleanedAtExit = [] {
        // The static flag around this registers the routine once, however often cache() is called.
        qAddPostRoutine([] { cache().clear(); });
        return true;
    }();
    Q_UNUSED(cleanedAtExit);
    return pictures;
}

// One slice axis: the lengths of the fixed start, the one stretched unit and the fixed end of
// the source, and where each lands in a target of `length`.
struct Axis
{
    double sourceStart[3];
    double sourceLength[3];
    // Target starts include the target's own offset, whereas source starts count from the
    // picture's edge.
    double targetStart[3];
    double targetLength[3];
};

Axis sliceAxis(double pictureLength, double targetStart, double targetLength, int cap)
{
    Axis axis{};
    // Without a cap, or with no room for one beside the stretched unit, the middle part covers
    // everything. The end parts keep their zero lengths, which stretchSlices() skips.
    if (cap <= 0 || pictureLength <= 1) {
        axis.sourceLength[1] = pictureLength;
        axis.targetStart[1] = targetStart;
        axis.targetLength[1] = targetLength;
        return axis;
    }
    // One point is always left for the middle. A picture 30 long with a cap of 10 splits into 10,
    // 1 and 19; a cap of 50 is cut to 29 and leaves no end part.
    const double start = std::min<double>(cap, pictureLength - 1);
    const double middle = 1;
    const double end = pictureLength - start - middle;
    double shrink = 1;
    // Both ends shrink by the same factor and the middle vanishes. Ends of 10 and 10 in a target
    // of 10 give a factor of 0.5, so each becomes 5.
    if (start + end > targetLength)
        shrink = targetLength / (start + end);
    const double fixedStart = start * shrink;
    const double fixedEnd = end * shrink;
    axis.sourceStart[0] = 0;
    axis.sourceLength[0] = start;
    axis.sourceStart[1] = start;
    axis.sourceLength[1] = middle;
    axis.sourceStart[2] = start + middle;
    axis.sourceLength[2] = end;
    axis.targetStart[0] = targetStart;
    axis.targetLength[0] = fixedStart;
    axis.targetStart[1] = targetStart + fixedStart;
    axis.targetLength[1] = targetLength - fixedStart - fixedEnd;
    axis.targetStart[2] = targetStart + targetLength - fixedEnd;
    axis.targetLength[2] = fixedEnd;
    return axis;
}

} // namespace

QPixmap KitImages::imageNamed(const QString& name)
{
    const double ratio = pixelRatio();
    const QString base = isPlainName(name) ? baseName(name) : QString();
    // "buttonNormal.png" and "buttonNormal" share one entry, "buttonNormal@2" at a ratio of 2, and
    // a changed ratio gets a fresh, sharp picture. Refused names all share the entry with an empty
    // base.
    const QString key = base + QLatin1Char('@') + QString::number(ratio);
    auto& pictures = cache();
    if (auto found = pictures.constFind(key); found != pictures.constEnd())
        return found.value();

    QPixmap picture;
    if (!base.isEmpty()) {
        // Paper names are tried first, so they win over an SVG file of the same name.
        if (const auto size = paperSize(base))
            picture = paintPaper(*size, ratio);
        else if (QFile::exists(svgPath(base)))
            picture = renderSvg(svgPath(base), ratio);
    }
    if (picture.isNull()) {
        logMessage(QStringLiteral("No picture named %1").arg(name));
        picture = paintPlaceholder(ratio);
    }
    // Placeholders are kept too, so repaints with a missing name neither search again nor repeat
    // the log line.
    pictures.insert(key, picture);
    return picture;
}

bool KitImages::hasImage(const QString& name)
{
    if (!isPlainName(name))
        return false;
    // Answers without rendering anything or touching the cache.
    const QString base = baseName(name);
    return paperSize(base).has_value() || QFile::exists(svgPath(base));
}

QList<KitImages::Slice> KitImages::stretchSlices(const QSizeF& pictureSize, const QRectF& target,
                                                 int leftCap, int topCap)
{
    QList<Slice> slices;
    if (pictureSize.isEmpty() || target.isEmpty())
        return slices;
    const Axis across = sliceAxis(pictureSize.width(), target.x(), target.width(), leftCap);
    const Axis down = sliceAxis(pictureSize.height(), target.y(), target.height(), topCap);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // Drops parts that a zero cap, an oversized cap or shrunken ends left empty. With both
            // caps 0 a single slice covers the whole target.
            if (across.sourceLength[column] <= 0 || down.sourceLength[row] <= 0 ||
                across.targetLength[column] <= 0 || down.targetLength[row] <= 0)
                continue;
            slices.append(Slice{QRectF(across.sourceStart[column], down.sourceStart[row],
                                       across.sourceLength[column], down.sourceLength[row]),
                                QRectF(across.targetStart[column], down.targetStart[row],
                                       across.targetLength[column], down.targetLength[row])});
        }
    }
    return slices;
}

void KitImages::drawStretched(QPainter& painter, const QRectF& target, const QPixmap& picture,
                              int leftCap, int topCap)
{
    if (picture.isNull())
        return;
    const double ratio = picture.devicePixelRatio();
    const QSizeF size = picture.deviceIndependentSize();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Slice& slice : stretchSlices(size, target, leftCap, topCap)) {
        // Slices are in points but drawPixmap() takes its source rectangle in pixels: at a ratio
        // of 2, a slice starting at 10 is read from pixel 20.
        const QRectF pixels(slice.source.x() * ratio, slice.source.y() * ratio,
                            slice.source.width() * ratio, slice.source.height() * ratio);
        painter.drawPixmap(slice.target, picture, pixels);
    }
    painter.restore();
}

} // namespace dorvask
