/*
 * Paints a small set of pictures with QPainter and hands them out by name. A lookup first drops a
 * trailing ".png", then tries a static cache, and only on a miss calls the painter for that name.
 * Each painter starts from the same kind of transparent canvas, sized for the display's pixel
 * ratio, and draws in logical units, so the coordinates hold at any ratio.
 */
#include "ui/transactions/AudioPictures.h"

#include "ui/kit/UIConfiguration.h"

#include <QGuiApplication>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace {

constexpr int kPlateWidth = 316;
constexpr int kPlateHeight = 80;

// The cast gives null when there is no application object or only a QCoreApplication; the ratio is
// then 1, and it never falls below 1.
double pixelRatio()
{
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return std::max(1.0, app->devicePixelRatio());
    return 1.0;
}

QPixmap canvas(int width, int height)
{
    const double ratio = pixelRatio();
    // Rounded up so a fractional ratio loses no edge: 22 units at 1.25 need 27.5 pixels and get
    // 28.
    QPixmap pixmap(int(std::ceil(width * ratio)), int(std::ceil(height * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QPixmap drawPlate()
{
    QPixmap pixmap = canvas(kPlateWidth, kPlateHeight);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);

    // The half-unit inset puts the centre line of the one-unit pen between pixel edges, so at
    // ratio 1 the border covers whole pixels and stays sharp.
    const QRectF outer(0.5, 0.5, kPlateWidth - 1, kPlateHeight - 1);
    QLinearGradient metal(outer.topLeft(), outer.bottomLeft());
    metal.setColorAt(0, QColor(92, 96, 104));
    metal.setColorAt(0.5, QColor(54, 57, 63));
    metal.setColorAt(1, QColor(34, 36, 40));
    painter.setPen(QPen(QColor(20, 20, 22), 1));
    painter.setBrush(metal);
    painter.drawRoundedRect(outer, 10, 10);
    painter.setPen(QPen(QColor(255, 255, 255, 40), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(outer.adjusted(1, 1, -1, -1), 9, 9);

    // The groove the bar runs in, a little larger than the bar so its edge shows.
    const QRectF groove(AudioPictures::kGrooveX - 2, AudioPictures::kGrooveY - 2,
                        AudioPictures::kSoundbarWidth + 4, AudioPictures::kSoundbarHeight + 4);
    painter.setPen(QPen(QColor(10, 10, 12), 1));
    painter.setBrush(QColor(16, 17, 19));
    painter.drawRoundedRect(groove, 3, 3);

    // A microphone in the room left of the groove.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 200, 204));
    const double centre = AudioPictures::kGrooveX / 2.0;
    painter.drawRoundedRect(QRectF(centre - 5, 24, 10, 18), 5, 5);
    painter.setPen(QPen(QColor(200, 200, 204), 2, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Angles count in sixteenths of a degree, counter-clockwise from three o'clock: from 180
    // through another 180 is the lower half, which reaches y 48, where the stem begins.
    painter.drawArc(QRectF(centre - 9, 26, 18, 22), 180 * 16, 180 * 16);
    painter.drawLine(QPointF(centre, 48), QPointF(centre, 55));
    painter.drawLine(QPointF(centre - 5, 55), QPointF(centre + 5, 55));
    return pixmap;
}

QPixmap drawSoundbar()
{
    const int width = AudioPictures::kSoundbarWidth;
    const int height = AudioPictures::kSoundbarHeight;
    QPixmap pixmap = canvas(width, height);
    QPainter painter(&pixmap);
    // Columns of light, coloured where the peak marker changes colour, so bar and marker agree.
    constexpr int kColumn = 5;
    constexpr int kGap = 2;
    // Steps of 7 from x 1 give 34 columns in 238 units; the last starts at 232 and ends at 237,
    // leaving one unit free on each side.
    for (int x = 1; x + kColumn <= width; x += kColumn + kGap) {
        // Measured at the column's right edge: the column at 162 gives 167 / 238, about 0.702, and
        // is the first amber one; the column at 211 gives 216 / 238, about 0.908, and is the first
        // red one.
        const double fraction = double(x + kColumn) / width;
        QColor colour(70, 200, 90);
        if (fraction > 0.9)
            colour = QColor(230, 50, 40);
        else if (fraction > 0.7)
            colour = QColor(245, 160, 30);
        QLinearGradient shine(0, 0, 0, height);
        shine.setColorAt(0, colour.lighter(150));
        shine.setColorAt(0.5, colour);
        shine.setColorAt(1, colour.darker(140));
        painter.fillRect(QRectF(x, 3, kColumn, height - 6), shine);
    }
    return pixmap;
}

QPixmap drawGlyph(const QString& name)
{
    const bool wide = name == QLatin1String("rewind") || name == QLatin1String("fastForward");
    QPixmap pixmap = canvas(wide ? 28 : 22, 22);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(UIConfiguration::barTitleColor());
    auto triangle = [&painter](double left, double right) {
        QPainterPath path;
        path.moveTo(left, 3);
        path.lineTo(right, 11);
        path.lineTo(left, 19);
        path.closeSubpath();
        painter.drawPath(path);
    };
    if (name == QLatin1String("stop")) {
        painter.drawRoundedRect(QRectF(3, 3, 16, 16), 2, 2);
    } else if (name == QLatin1String("play")) {
        triangle(4, 19);
    } else if (name == QLatin1String("fastForward")) {
        triangle(2, 14);
        triangle(14, 26);
    } else if (name == QLatin1String("rewind")) {
        // Mirrors the fast-forward shape: x becomes 28 - x, so the triangle from 2 to 14 lands on
        // 26 to 14. Scaling before translating would put it left of the canvas.
        painter.translate(28, 0);
        painter.scale(-1, 1);
        triangle(2, 14);
        triangle(14, 26);
    } else if (name == QLatin1String("trash")) {
        painter.drawRoundedRect(QRectF(3, 4, 16, 2.5), 1, 1);
        painter.drawRect(QRectF(8, 2, 6, 2.5));
        QPainterPath bin;
        bin.moveTo(5, 8);
        bin.lineTo(17, 8);
        bin.lineTo(16, 20);
        bin.lineTo(6, 20);
        bin.closeSubpath();
        painter.drawPath(bin);
    }
    return pixmap;
}

} // namespace

QPixmap AudioPictures::imageNamed(const QString& name)
{
    static QHash<QString, QPixmap> cache;
    // Both spellings share one cache entry, so "play.png" and "play" are painted once.
    QString key = name;
    if (key.endsWith(QLatin1String(".png")))
        key.chop(4);
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return found.value();

    QPixmap pixmap;
    if (key == QLatin1String("plate"))
        pixmap = drawPlate();
    else if (key == QLatin1String("soundbar"))
        pixmap = drawSoundbar();
    else if (key == QLatin1String("stop") || key == QLatin1String("play") ||
             key == QLatin1String("rewind") || key == QLatin1String("fastForward") ||
             key == QLatin1String("trash"))
        pixmap = drawGlyph(key);
    else
        return {};
    cache.insert(key, pixmap);
    return pixmap;
}

} // namespace dorvask
