#pragma once

#include <QColor>
#include <QLinearGradient>

namespace dorvask {

// An RGB colour from channels between 0 and 1; values outside that range are clamped.
QColor createRGBColor(double red, double green, double blue, double alpha);

// A gradient from `first` (at 0) to `second` (at 1). Its start and end points are left at the
// origin: whoever paints with it sets them (QLinearGradient::setStart/setFinalStop).
QLinearGradient createTwoColorGradient(const QColor& first, const QColor& second);

} // namespace dorvask
