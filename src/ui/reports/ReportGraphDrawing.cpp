/*
 * Paints the parts that the report bar graphs share: the grid with its scale, fitted text, the
 * detail hint and shadowed bars. graphRect sets aside room under the graph for the labels that
 * drawGridAndScale puts there. The grid and barWidth have to get the same maximum, for instance
 * from scaleMaximum, or the bars will not line up with the columns. No state is kept between
 * calls, and painter settings changed here are restored.
 */
#include "ui/reports/ReportGraphDrawing.h"

#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "model/Currency.h"
#include "model/ProfileServices.h"
#include "ui/kit/KitDrawing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace dorvask::reportgraph {

namespace {

constexpr double kInset = 10;
// Together with the lower inset this leaves 40 below the graph. The lower row of labels starts 20
// down, so a larger scale font or offset needs a larger strip.
constexpr double kScaleStrip = 30;
constexpr double kScaleFontSize = 13;
const QPointF kShadowOffset(7.5, 7.5);
constexpr double kShadowBlur = 5;
// The platform's default shadow: black at a third.
const QColor kShadowColor(0, 0, 0, 85);

QString amountText(double value)
{
    return RoundingMethods::bankingRoundingString(value, QString());
}

} // namespace

// Bounds of 320 by 200 give a graph of 300 by 150: 10 off each side, then 30 off the bottom.
QRectF graphRect(const QRectF& bounds)
{
    QRectF graph = KitDrawing::inset(bounds, kInset, kInset);
    graph.setHeight(graph.height() - kScaleStrip);
    return graph;
}

QList<double> scaleValues(double maxValue)
{
    return {0.0, maxValue / 3, 2 * maxValue / 3, maxValue};
}

// Four evenly spaced values, one for each grid column: -30 and 60 give -30, 0, 30 and 60.
QList<double> scaleValues(double minValue, double maxValue)
{
    const double span = maxValue - minValue;
    return {minValue, minValue + span / 3, minValue + 2 * span / 3, maxValue};
}

double scaleMaximum(const QList<double>& values)
{
    // Starting from 0 means that an empty list or one with only negative values gives 0, for which
    // barWidth returns no width.
    double maximum = 0;
    for (const double value : values)
        maximum = std::max(maximum, value);
    return maximum;
}

double barWidth(double width, double value, double maxValue)
{
    // Written as negated comparisons so that NaN is caught too, along with zero and negative
    // numbers. Otherwise a value of 50 against a maximum of 200 in a width of 300 gives 75. The
    // result is not capped, so maxValue must be at least as large as the value.
    if (!(value > 0) || !(maxValue > 0))
        return 0;
    return width * value / maxValue;
}

void drawGridAndScale(QPainter& painter, const QRectF& graph, double maxValue,
                      const QColor& labelColor)
{
    drawGridAndScale(painter, graph, 0.0, maxValue, labelColor);
}

void drawGridAndScale(QPainter& painter, const QRectF& graph, double minValue, double maxValue,
                      const QColor& labelColor)
{
    const double x = graph.x();
    const double y = graph.y();
    const double w = graph.width();
    const double h = graph.height();
    QPainterPath lines;
    lines.moveTo(x, y);
    lines.lineTo(x + w, y);
    lines.moveTo(x, y + h);
    lines.lineTo(x + w, y + h);
    for (const double column : {x, x + w / 3, x + 2 * w / 3, x + w}) {
        lines.moveTo(column, y);
        // The columns run 5 past the bottom line as ticks, down to where the upper row of labels
        // starts.
        lines.lineTo(column, y + h + 5);
    }
    // A scale that starts below zero gets an extra line at zero. From -20 to 60 over a width of
    // 400 it lies 400 * 20 / 80 = 100 from the left edge. The second condition keeps the divisor
    // above zero.
    if (minValue < 0 && maxValue > minValue) {
        const double zero = x + w * -minValue / (maxValue - minValue);
        lines.moveTo(zero, y);
        lines.lineTo(zero, y + h);
    }
    painter.save();
    painter.setBrush(Qt::NoBrush);
    // Drawn before the pen is changed below, so the grid takes the caller's pen while the labels
    // take labelColor.
    painter.drawPath(lines);

    const QFont font = KitDrawing::boldSystemFont(kScaleFontSize);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(labelColor);
    const QList<double> values = scaleValues(minValue, maxValue);
    const auto drawAt = [&](const QString& text, double left, double top) {
        painter.drawText(QRectF(left, top, metrics.horizontalAdvance(text) + 1, metrics.height()),
                         Qt::AlignLeft | Qt::AlignTop, text);
    };
    const QString third = amountText(values.at(1));
    const QString twoThirds = amountText(values.at(2));
    const QString whole = amountText(values.at(3));
    const QString symbol = defaultCurrencySymbol();
    // Labels alternate between two rows, 5 and 20 below the graph, so that neighbouring amounts do
    // not run into each other. The outer ones align with the graph's edges and the inner ones are
    // centred on their columns; the currency symbol sits above the maximum.
    drawAt(amountText(values.at(0)), x, y + h + 5);
    drawAt(third, x + w / 3 - metrics.horizontalAdvance(third) / 2, y + h + 20);
    drawAt(twoThirds, x + 2 * w / 3 - metrics.horizontalAdvance(twoThirds) / 2, y + h + 5);
    drawAt(whole, x + w - metrics.horizontalAdvance(whole), y + h + 20);
    drawAt(symbol, x + w - metrics.horizontalAdvance(symbol), y + h + 5);
    painter.restore();
}

QString drawFittedText(QPainter& painter, const QString& text, const QPointF& origin, double width,
                       double pointSize, double minimumSize, const QColor& color)
{
    if (width <= 0 || text.isEmpty())
        return text;
    QFont font = KitDrawing::boldSystemFont(pointSize);
    const double natural = QFontMetricsF(font).horizontalAdvance(text);
    // Shrinks the font in proportion, but not below minimumSize. Text 200 wide at size 16 gets
    // size 12 for a width of 150; for a width of 100 it would need 8, so a minimum of 10 holds and
    // the elision below shortens the text.
    if (natural > width)
        font = KitDrawing::boldSystemFont(std::max(minimumSize, pointSize * width / natural));
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, width);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRectF(origin.x(), origin.y(), width, metrics.height()),
                     Qt::AlignLeft | Qt::AlignTop, shown);
    painter.restore();
    // The caller gets the full text back, even when a shortened one was painted.
    return text;
}

void drawDetailHint(QPainter& painter, const QRectF& rect, double pointSize)
{
    const QFont font = KitDrawing::boldSystemFont(pointSize);
    const QFontMetricsF metrics(font);
    const QString text =
        metrics.elidedText(Strings::text("ReportDetailLabel"), Qt::ElideRight, rect.width());
    painter.save();
    painter.setFont(font);
    // Solid: a half-clear hint does not read on the panels it lies on.
    painter.setPen(QColor(Qt::white));
    painter.drawText(rect, Qt::AlignRight | Qt::AlignTop, text);
    painter.restore();
}

QString defaultCurrencySymbol()
{
    if (const auto services = ProfileServices::current()) {
        if (const auto currency = services->defaultCurrency())
            return currency->symbol();
    }
    // Without a current profile or default currency the symbol is empty and the scale simply shows
    // none.
    return {};
}

void drawShadowedBar(QPainter& painter, const QRectF& bar, const QColor& color)
{
    // Both alphas are set outright, so any transparency in the given colour is lost: the fill is
    // always three quarters opaque and the outline solid.
    QColor fill = color;
    fill.setAlphaF(0.75);
    QColor outline = color;
    outline.setAlphaF(1.0);
    drawShadowedRect(painter, bar, fill, outline);
}

void drawShadowedRect(QPainter& painter, const QRectF& rect, const QColor& fill,
                      const QColor& outline)
{
    // A bar of zero width, as barWidth returns for values that are not positive, leaves no stray
    // outline or shadow.
    if (rect.isEmpty())
        return;
    KitDrawing::drawWithShadow(painter, rect, kShadowOffset, kShadowBlur, kShadowColor,
                               [&](QPainter& p) { p.fillRect(rect, fill); });
    // The outline is painted outside the shadow callback, so it lies over the fill and casts no
    // shadow of its own.
    painter.save();
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect);
    painter.restore();
}

} // namespace dorvask::reportgraph
