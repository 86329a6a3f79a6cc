#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

namespace dorvask::reportgraph {

// The drawing area of the bar charts: the bounds inset by 10 points, less the 30-point strip
// below for the scale labels.
[[nodiscard]] QRectF graphRect(const QRectF& bounds);

// The four scale values of a chart whose largest value is maxValue: 0, a third, two thirds, all.
[[nodiscard]] QList<double> scaleValues(double maxValue);
// The same for a scale that runs from minValue (0 or below) to maxValue.
[[nodiscard]] QList<double> scaleValues(double minValue, double maxValue);

// The largest value a bar may reach; never below 0.
[[nodiscard]] double scaleMaximum(const QList<double>& values);

// A bar's width for value on a scale of maxValue; 0 for a value of 0 or less and for an empty
// scale, so no bar ever divides by zero.
[[nodiscard]] double barWidth(double width, double value, double maxValue);

// The grid's six lines (top, bottom, four verticals reaching 5 points below) and the scale labels
// on two alternating lines under it, with the default currency's sign at the right.
void drawGridAndScale(QPainter& painter, const QRectF& graph, double maxValue,
                      const QColor& labelColor);
// The same for a scale from minValue (0 or below) to maxValue; a scale that reaches below 0 also
// draws its zero line.
void drawGridAndScale(QPainter& painter, const QRectF& graph, double minValue, double maxValue,
                      const QColor& labelColor);

// One line of text whose top-left is at `origin`, no wider than width: the bold font shrinks from
// pointSize down to minimumSize, then the text is cut at the tail. Answers the text as given.
QString drawFittedText(QPainter& painter, const QString& text, const QPointF& origin, double width,
                       double pointSize, double minimumSize, const QColor& color);

// The hint that a row opens its children: right-aligned, cut at the tail.
void drawDetailHint(QPainter& painter, const QRectF& rect, double pointSize);

// The open profile's default currency sign; empty without a profile.
[[nodiscard]] QString defaultCurrencySymbol();

// A fill at alpha 0.75 under the charts' shadow, then the outline in the full colour.
void drawShadowedBar(QPainter& painter, const QRectF& bar, const QColor& color);
// The same with the fill and outline colours given apart.
void drawShadowedRect(QPainter& painter, const QRectF& rect, const QColor& fill,
                      const QColor& outline);

} // namespace dorvask::reportgraph
