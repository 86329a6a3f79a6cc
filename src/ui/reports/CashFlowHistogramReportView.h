#pragma once

#include "model/BudgetReportItem.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace dorvask {

class Formatters;
class UIChartViewButton;

// Told which period the user put the histogram's marker on. A delegate that is not one of these
// hears nothing.
class CashFlowHistogramReportDelegate
{
public:
    virtual ~CashFlowHistogramReportDelegate() = default;
    // The period under the marker after the user let it go; none when it stands between periods.
    virtual void histogramReport(const std::optional<BudgetReportItem>& item) = 0;
    // The line graph's counterpart; nothing listens for it.
    virtual void graphReport(const std::optional<BudgetReportItem>& item) { (void)item; }

protected:
    CashFlowHistogramReportDelegate() = default;
    CashFlowHistogramReportDelegate(const CashFlowHistogramReportDelegate&) = default;
    CashFlowHistogramReportDelegate& operator=(const CashFlowHistogramReportDelegate&) = default;
};

// The budget cash flow as a histogram: per period four bars over a zero line, planned and actual
// income upwards and planned and actual expense downwards, two bars wide per column, on a plot
// of six grid intervals with the top, the bottom and (when it lies inside) the zero value at the
// left. A triangular marker under the plot marks the chosen column; the user drags it and it
// snaps to the nearest column when let go.
//
// The range, the scale, the column gap and each item's bar rectangles are laid out whenever the
// items, the size or the bar width change; painting only paints, and only the columns of the
// area it is asked to paint. Sums that are not finite count as 0. Without a range (every sum 0)
// the plot shows 0 at the top and at the bottom and no bars.
class CashFlowHistogramReportView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kGridIntervals = 6;
    // Where the first column starts right of the plot's left edge.
    static constexpr double kFirstColumnIndent = 14;
    static constexpr int kWideBarSize = 16;
    static constexpr int kNarrowBarSize = 12;

    // A value label the last layout placed: its value and where its text goes.
    struct ValueLabel
    {
        double value = 0;
        QRectF rect;
    };

    explicit CashFlowHistogramReportView(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~CashFlowHistogramReportView() override;

    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    // The periods; each item's bar rectangles are written into this list by the layout.
    [[nodiscard]] const QList<BudgetReportItem>& items() const { return m_items; }
    // Lays the columns out again but asks for no paint.
    void setItems(const QList<BudgetReportItem>& items);

    // Held weakly; told through CashFlowHistogramReportDelegate when it is one.
    [[nodiscard]] QObject* delegate() const;
    void setDelegate(QObject* delegate);

    // The width of one bar; a column is two bars wide. Below 1 counts as 1.
    [[nodiscard]] int kSize() const { return m_kSize; }
    void setKSize(int size);
    // The gap between columns, recomputed by every layout.
    [[nodiscard]] int space() const { return m_space; }
    void setSpace(int space);

    // Puts the marker under the column; ignored for an index outside the items.
    void moveToItemAtIndex(int index);
    // The column under the marker; the number of items while it stands between columns.
    [[nodiscard]] int selectedIndex() const;
    [[nodiscard]] std::optional<BudgetReportItem> getItemAtPoint(const QPointF& point) const;
    [[nodiscard]] std::optional<BudgetReportItem> getSelectedItem() const;
    // The centre of the column nearest to x (the marker's x after a release there).
    [[nodiscard]] double pointToGo(double x) const;
    // The caption under the chosen column: the month and year for monthly periods, else the
    // short date.
    [[nodiscard]] QString itemDate(const BudgetReportItem& item) const;
    // Paints when a paint is pending.
    void refresh();
    [[nodiscard]] bool needToDraw() const { return m_needToDraw; }

    // The layout as it stands.
    [[nodiscard]] double maxPlan() const { return m_maxPlan; }
    [[nodiscard]] double minPlan() const { return m_minPlan; }
    [[nodiscard]] double maxFact() const { return m_maxFact; }
    [[nodiscard]] double minFact() const { return m_minFact; }
    // The plot's bottom and top values and the value of one grid interval (0 without a range).
    [[nodiscard]] double bottomValue() const { return m_bottomValue; }
    [[nodiscard]] double topValue() const { return m_topValue; }
    [[nodiscard]] double gridStep() const { return m_gridStep; }
    // The height of the zero line.
    [[nodiscard]] double zeroLineY() const { return m_zeroLineY; }
    [[nodiscard]] QRectF plotRect() const { return m_plotRect; }
    // Top, bottom, then the zero line's label when there is one.
    [[nodiscard]] const QList<ValueLabel>& valueLabels() const { return m_valueLabels; }
    // Where column i starts and where its centre (the marker's place) lies.
    [[nodiscard]] double columnX(int index) const;
    [[nodiscard]] double columnCentre(int index) const;
    [[nodiscard]] QPointF arrowButtonCenter() const { return m_arrowButtonCenter; }
    [[nodiscard]] UIChartViewButton* arrowButton() const { return m_arrowButton; }
    // How many columns and shadow passes the last paint drew.
    [[nodiscard]] int paintedColumns() const { return m_paintedColumns; }
    [[nodiscard]] int shadowPasses() const { return m_shadowPasses; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void layoutHistogram();
    void setMarkerCentre(const QPointF& centre);
    // The strip the marker's bracket and date caption cover, the whole height of the view.
    [[nodiscard]] QRect markerBand() const;
    [[nodiscard]] int columnSpaceFor(double plotX, double plotWidth) const;
    [[nodiscard]] double columnPitch() const;
    [[nodiscard]] const Formatters& dateFormatter() const;

    QList<BudgetReportItem> m_items;
    QPointer<QObject> m_delegate;
    UIChartViewButton* m_arrowButton = nullptr;
    QPointF m_arrowButtonCenter;
    int m_kSize = kWideBarSize;
    int m_space = 0;
    double m_maxPlan = 0;
    double m_minPlan = 0;
    double m_maxFact = 0;
    double m_minFact = 0;
    double m_bottomValue = 0;
    double m_topValue = 0;
    double m_gridStep = 0;
    double m_zeroLineY = 0;
    QRectF m_plotRect;
    QList<ValueLabel> m_valueLabels;
    bool m_needToDraw = false;
    int m_paintedColumns = 0;
    int m_shadowPasses = 0;
    mutable std::unique_ptr<Formatters> m_dateFormatter;
};

} // namespace dorvask
