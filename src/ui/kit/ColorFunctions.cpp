/*
 * Builds Qt colours and two-stop gradients from plain values, forcing colour channels into the
 * range Qt accepts.
 */
#include "ui/kit/ColorFunctions.h"

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace {

// NaN is tested first because std::clamp would return it unchanged; it becomes 0.
double channel(double value)
{
    return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

} // namespace

QColor createRGBColor(double red, double green, double blue, double alpha)
{
    return QColor::fromRgbF(float(channel(red)), float(channel(green)), float(channel(blue)),
                            float(channel(alpha)));
}

QLinearGradient createTwoColorGradient(const QColor& first, const QColor& second)
{
    QLinearGradient gradient;
    gradient.setColorAt(0, first);
    gradient.setColorAt(1, second);
    return gradient;
}

} // namespace dorvask
