#pragma once

#include <QColor>
#include <QFont>

// Colours the report computations hand to the charts. They live below the widget kit so that
// the logic can colour its series without linking any screen code; the theme answers the same
// values.
namespace dorvask::reportcolors {

// Channels as fractions of full intensity.
struct RgbColor
{
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    [[nodiscard]] QColor toColor() const
    {
        return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
    }
};

// The red of the cash-flow and balance series.
inline constexpr RgbColor kReportRed{0.69, 0.07, 0.047, 1.0};

[[nodiscard]] inline QColor reportRedColor()
{
    return kReportRed.toColor();
}

// The blue of the assets side.
[[nodiscard]] QColor reportBlueColor();

// Series colours of reports: a palette that darkens by 10/255 per channel on every round,
// never below black.
[[nodiscard]] QColor reportItemColorAtIndex(unsigned int index);
[[nodiscard]] QColor reportItemContrastColorAtIndex(unsigned int index);

// The same hue and brightness with half the saturation and half the alpha.
[[nodiscard]] QColor lightColor(const QColor& color);

// The program's regular sans family at a pixel size, so a point of the layout is a point of
// the text.
[[nodiscard]] QFont systemFontOfSize(int size);
// What text falls back to when a control names no size of its own.
inline constexpr int kSystemFontSize = 14;

} // namespace dorvask::reportcolors
