#include "foundation/ReportColors.h"

#include "foundation/Legibility.h"

#include <QGuiApplication>

#include <algorithm>
#include <array>

namespace dorvask::reportcolors {

namespace {

QColor rgb255(int red, int green, int blue)
{
    return QColor::fromRgbF(float(red / 255.0), float(green / 255.0), float(blue / 255.0), 1.0F);
}

constexpr std::array<std::array<int, 3>, 8> kReportColors = {{
    {195, 71, 51},
    {232, 124, 58},
    {232, 215, 102},
    {227, 162, 42},
    {255, 178, 75},
    {87, 158, 101},
    {183, 146, 42},
    {201, 208, 68},
}};

// The contrast series: a red, a green, the report blue, then the report colours except the pale
// yellow, which reads badly next to them.
constexpr std::array<std::array<int, 3>, 9> kContrastSources = {{
    {212, 35, 27},
    {0, 115, 0},
    {0, 96, 242},
    {232, 124, 58},
    {227, 162, 42},
    {255, 178, 75},
    {87, 158, 101},
    {183, 146, 42},
    {201, 208, 68},
}};

constexpr double kDarkeningStep = 10.0 / 255.0;

// Each later round of a palette is darker by one step per channel; after enough rounds the
// channels bottom out at black instead of going negative.
QColor darkened(const QColor& color, unsigned int rounds)
{
    const double amount = double(rounds) * kDarkeningStep;
    auto channel = [amount](float value) { return std::max(0.0, double(value) - amount); };
    return QColor::fromRgbF(float(channel(color.redF())), float(channel(color.greenF())),
                            float(channel(color.blueF())), color.alphaF());
}

QColor contrastColor(const std::array<int, 3>& source)
{
    float hue = 0;
    float saturation = 0;
    float value = 0;
    float alpha = 0;
    rgb255(source[0], source[1], source[2]).getHsvF(&hue, &saturation, &value, &alpha);
    // A grey has no hue to turn; it keeps none.
    const float turned = hue < 0 ? -1.0F : hue * 0.9F;
    // Fully saturated colours cannot get any more saturated.
    const float richer = std::min(1.0F, saturation * 1.1F);
    return QColor::fromHsvF(turned, richer, value, alpha);
}

} // namespace

QColor reportBlueColor()
{
    return rgb255(0, 96, 242);
}

QColor reportItemColorAtIndex(unsigned int index)
{
    const auto& base = kReportColors[index % kReportColors.size()];
    return darkened(rgb255(base[0], base[1], base[2]), index / unsigned(kReportColors.size()));
}

QColor reportItemContrastColorAtIndex(unsigned int index)
{
    const auto& source = kContrastSources[index % kContrastSources.size()];
    return darkened(contrastColor(source), index / unsigned(kContrastSources.size()));
}

QColor lightColor(const QColor& color)
{
    float hue = 0;
    float saturation = 0;
    float value = 0;
    float alpha = 0;
    color.getHsvF(&hue, &saturation, &value, &alpha);
    return QColor::fromHsvF(hue, saturation / 2, value, alpha / 2);
}

QFont systemFontOfSize(int size)
{
    QFont font(QGuiApplication::font().family());
    font.setPixelSize(legibility::atLeastSmallestPixels(size));
    return font;
}

} // namespace dorvask::reportcolors
