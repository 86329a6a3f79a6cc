/*
 * Derives the lower limits for text size and measures colour contrast. The point floor comes from
 * the application font and screen DPI, and the pixel floor is computed from it, so both units
 * follow one rule. The contrast check flattens a translucent text colour first, then compares the
 * luminance of the two opaque results.
 */
#include "foundation/Legibility.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace dorvask::legibility {

namespace {

constexpr double kPointsPerInch = 72;
constexpr double kDefaultDpi = 96;

double linearChannel(double value)
{
    // Undoes the sRGB transfer curve, which is linear near black and a power curve above: 0.5
    // becomes about 0.214.
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

} // namespace

double smallestPointSize(const QFont& applicationFont, double dpi)
{
    // A 13-pixel font at 96 DPI is 9.75 points; less 2 that is 7.75, so the answer is 8. An
    // unknown size, reported as 0, also ends at the minimum.
    return std::max(kSmallestPointSize, pointSizeOf(applicationFont, dpi) - 2);
}

double smallestPointSize()
{
    return smallestPointSize(QGuiApplication::font(), screenDpi());
}

double screenDpi()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen();
        screen != nullptr && screen->logicalDotsPerInchY() > 0)
        return screen->logicalDotsPerInchY();
    return kDefaultDpi;
}

// At 96 DPI, 8 points are 10.67 pixels, which rounds up to 11.
int smallestPixelSize()
{
    // A hair under a whole pixel is rounding in the DPI, not a smaller font.
    return int(std::ceil(smallestPointSize() * screenDpi() / kPointsPerInch - 0.01));
}

double pointSizeOf(const QFont& font, double dpi)
{
    // QFont keeps its size in one unit and answers -1 for the other, so the sign tells which
    // applies.
    if (font.pointSizeF() > 0)
        return font.pointSizeF();
    if (font.pixelSize() > 0 && dpi > 0)
        return font.pixelSize() * kPointsPerInch / dpi;
    return 0;
}

QFont atLeastSmallest(QFont font)
{
    if (font.pixelSize() > 0) {
        font.setPixelSize(atLeastSmallestPixels(font.pixelSize()));
        return font;
    }
    const double floor = smallestPointSize();
    if (font.pointSizeF() > 0 && font.pointSizeF() < floor)
        font.setPointSizeF(floor);
    return font;
}

int atLeastSmallestPixels(int pixelSize)
{
    return std::max(pixelSize, smallestPixelSize());
}

double relativeLuminance(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * linearChannel(rgb.redF()) + 0.7152 * linearChannel(rgb.greenF()) +
           0.0722 * linearChannel(rgb.blueF());
}

double contrastRatio(const QColor& text, const QColor& background)
{
    const QColor under = background.toRgb();
    const QColor over = text.toRgb();
    const double alpha = over.alphaF();
    const QColor shown =
        QColor::fromRgbF(float(over.redF() * alpha + under.redF() * (1 - alpha)),
                         float(over.greenF() * alpha + under.greenF() * (1 - alpha)),
                         float(over.blueF() * alpha + under.blueF() * (1 - alpha)));
    const double first = relativeLuminance(shown);
    const double second = relativeLuminance(under);
    // Ordering by luminance makes dark on light and light on dark score alike. The 0.05 keeps the
    // divisor above zero: black on white gives 1.05 / 0.05 = 21. Black at half opacity on white
    // drops to about 4, below kMinimumContrast.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

bool isReadable(const QColor& text, const QColor& background)
{
    return contrastRatio(text, background) >= kMinimumContrast;
}

} // namespace dorvask::legibility
