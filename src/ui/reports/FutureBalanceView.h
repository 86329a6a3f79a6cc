#pragma once

#include "reports/FutureBalanceReportItem.h"
#include "ui/reports/ChartLineGraphView.h"

#include <QColor>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>

#include <memory>

namespace dorvask {

// The future-balance chart: one line per account series over the same periods, each in its
// account's light colour up to today and in its own colour after it, ranged over every point of
// every series. A tap near the lines at the chosen period shows the points there; while the
// marker is dragged the callout follows the series it showed when the drag began, and keeps only
// the lowest-reaching one of them once their balances part.
class FutureBalanceView : public ChartLineGraphView
{
    Q_OBJECT

public:
    using SeriesPtr = std::shared_ptr<FutureBalanceReportItem>;
    using SeriesList = QList<SeriesPtr>;

    explicit FutureBalanceView(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~FutureBalanceView() override;

    [[nodiscard]] SeriesList seriesArray() const { return m_series; }
    // New series; the marker goes to the first period before the first pass, and afterwards to
    // today's period when the last pass found one.
    void setItemsArray(const SeriesList& series);

    // The point under the marker; 0 without series or when the marker lies past the points.
    // Captions and the period count come from the last series.
    [[nodiscard]] int selectedIndex() const override;
    // How many series the last pass drew a line for.
    [[nodiscard]] int drawnLines() const { return m_drawnLines; }

    // Of the series, the one holding the lowest balance of all their points, preferring those
    // whose balance changes between the first and the last period; the first found on a tie.
    [[nodiscard]] static SeriesPtr lowestSeries(const SeriesList& series);

protected:
    void calcInitialPeakValue() override;
    void drawRect(QPainter& painter) override;
    // Lays out one series' line, markers and today's split and queues them; the pass strokes
    // every queued line under one shadow, then the markers, so many accounts cost little more
    // than their lines. Answers the points the callout shows.
    ItemList drawLine(QPainter& painter, const ItemList& items, const QColor& futureColor,
                      const QColor& pastColor) override;
    // Keeps the area being painted: a zoomed chart shows only a part of itself at a time.
    void paintEvent(QPaintEvent* event) override;

private:
    // The base's single-series setter makes no sense for several lines.
    using ChartLineGraphView::setItemsArray;

    // The series' points as chart items; empty for a series not computed.
    [[nodiscard]] static ItemList pointsOf(const SeriesPtr& series);
    // The callout while the marker is dragged, from the one of the last still pass.
    [[nodiscard]] ItemList draggedCallout(int select);
    [[nodiscard]] bool isShownSeries(const SeriesPtr& series) const;

    // One series' line as queued by drawLine().
    struct QueuedLine
    {
        QList<QLineF> past;
        QList<QLineF> future;
        QColor pastColor;
        QColor futureColor;
        // Where the past part must not reach and the future part must not start: none, or the
        // strips of today's split.
        QRectF pastStrip;
        QRectF futureStrip;
        QList<QPointF> pastMarkers;
        QList<QPointF> futureMarkers;
    };
    void strokeQueuedLines(QPainter& painter);

    SeriesList m_series;
    bool m_passDone = false;
    int m_drawnLines = 0;
    QList<QueuedLine> m_queuedLines;
    QRect m_exposed;
};

} // namespace dorvask
