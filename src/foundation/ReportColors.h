#pragma once

#include <QColor>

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

} // namespace dorvask::reportcolors
