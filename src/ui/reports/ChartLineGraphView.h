#pragma once

#include "model/BudgetReportItem.h"
#include "model/DateReportItem.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QPainter;
class QPainterPath;

namespace dorvask {

class UIChartViewButton;

// The line chart of the reports and budgets: a framed plot with six grid intervals, value labels
// at the left, period labels below, a line in a past colour up to today's point and in a future
// colour after it, round point markers, a triangular marker under the plot that the user drags
// to choose a point, and a callout with the chosen point's values.
//
// Points are equally spaced whatever their dates. One point sits in the middle of the plot (the
// spacing is then the plot's width); without points only the frame, the grid and the currency
// symbol are drawn. Values that are not finite count as 0.
//
// The control has no drawing pass of its own: a subclass sets the value range and the number of
// points in calcInitialPeakValue() and runs the steps in drawRect(); drawSeriesPass() is the
// usual order. A pass only paints and stores what it laid out (readable through the accessors
// and lastPass()); it never asks for another paint.
class ChartLineGraphView : public QWidget
{
    Q_OBJECT

public:
    using ItemList = QList<std::shared_ptr<DateReportItem>>;

    // A selection or position that points nowhere.
    static constexpr int kNotFound = 2147483647;
    // Amounts closer than this are equal; a smaller amount is zero.
    static constexpr double kEpsilon = 1.1920928955078125e-7;
    static constexpr int kGridIntervals = 6;
    // A release this close to the line's height at the chosen point opens its callout.
    static constexpr double kCalloutHitDistance = 25;
    static constexpr double kCalloutRadius = 10;
    static constexpr double kCalloutTail = 10;
    static constexpr double kCalloutIndent = 10;

    // What the last drawing pass drew, in the control's coordinates.
    struct DrawnPass
    {
        // The framed plot area; null when nothing was drawn yet.
        QRectF frame;
        int gridLines = 0;
        int ticks = 0;
        // The values of the labels at the left, top first.
        QList<double> valueLabels;
        // One per point: its marker ring, or a null rectangle for none.
        QList<QRectF> markers;
        // The points the line runs through, in order.
        QList<int> joinedPoints;
        QString currencySymbol;
        QRectF currencySymbolRect;
        QRectF todayLabel;
        QRectF selectedDateLabel;
        // The period labels drawn below the plot, by point, in ascending order.
        QList<int> periodLabels;
        QRectF callout;
        QPointF calloutTail;
        QStringList calloutTexts;
    };

    explicit ChartLineGraphView(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~ChartLineGraphView() override;

    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    [[nodiscard]] ItemList itemsArray() const;
    // Also counts the points, so moveToItemAtIndex() works before the next pass.
    virtual void setItemsArray(const ItemList& items);
    // The budget series as chart points (copies).
    [[nodiscard]] static ItemList itemsFromBudgetItems(const QList<BudgetReportItem>& items);

    // Handed to every callout item.
    [[nodiscard]] QString currencySymbol() const;
    void setCurrencySymbol(const QString& symbol);

    // The tablet layout: larger margins, thicker lines, larger markers, denser period labels.
    [[nodiscard]] bool isiPad() const;
    void setIsiPad(bool isiPad);

    // Puts the marker on the point; ignored for an index outside the points.
    void moveToItemAtIndex(int index);
    // The point under the marker.
    [[nodiscard]] virtual int selectedIndex() const;
    // The chosen point's period caption; empty without points.
    [[nodiscard]] QString selectedIndexDateString() const;
    void refresh();

    // The layout as the last pass (or the last marker move) left it.
    [[nodiscard]] int countItem() const { return m_countItem; }
    [[nodiscard]] int countScale() const { return m_countScale; }
    [[nodiscard]] double kSize() const { return m_kSize; }
    [[nodiscard]] double totalMax() const { return m_totalMax; }
    [[nodiscard]] double totalMin() const { return m_totalMin; }
    [[nodiscard]] double total() const { return m_total; }
    [[nodiscard]] bool equalMaxMin() const { return m_equalMaxMin; }
    [[nodiscard]] double dHeight() const { return m_dHeight; }
    [[nodiscard]] double dy() const { return m_dy; }
    [[nodiscard]] QRectF backgroundBorderRect() const { return m_backgroundBorderRect; }
    [[nodiscard]] QRectF backgroundGraphRect() const { return m_backgroundGraphRect; }
    [[nodiscard]] int todayIndex() const { return m_todayIndex; }
    [[nodiscard]] int sideIndent() const { return m_sideIndent; }
    [[nodiscard]] QPointF upPoint() const { return m_upPoint; }
    [[nodiscard]] bool isMoved() const { return m_isMoved; }
    [[nodiscard]] bool needToDraw() const { return m_needToDraw; }
    // The marker's centre and its last placed copy, from which the marker's hairline rises.
    [[nodiscard]] QPointF markerCentre() const { return m_markerCentre; }
    [[nodiscard]] QPointF arrowButtonCenter() const { return m_arrowButtonCenter; }
    [[nodiscard]] UIChartViewButton* arrowButton() const { return m_arrowButton; }
    [[nodiscard]] QFont smallTextFont() const { return m_smallTextFont; }
    [[nodiscard]] QFont textFont() const { return m_textFont; }
    // The callout items of the last pass drawn while the marker was not dragged.
    [[nodiscard]] ItemList lastDrawBubleArray() const { return m_lastDrawBubleArray; }
    [[nodiscard]] const DrawnPass& lastPass() const { return m_pass; }

    // The label values for the current range, top first: one for a flat range, else steps of a
    // round size from the top down to the range's bottom.
    [[nodiscard]] QList<double> valueLabelValues() const;
    [[nodiscard]] virtual double currentX(int index) const;
    [[nodiscard]] virtual double currentY(double value) const;
    [[nodiscard]] virtual std::shared_ptr<DateReportItem> anyReportItemForIndex(int index) const;
    // The period caption of a point; null when there is no point there or no open profile.
    [[nodiscard]] virtual QString signStringForIndex(int index) const;
    // Where the period label of a point goes; null when there is no point there.
    [[nodiscard]] virtual QRectF rectBottomSignForIndex(int index) const;
    // The x of the point nearest to x; exactly halfway goes to the left one.
    [[nodiscard]] double pointToGo(double x) const;
    // Places a callout rectangle for its tail point inside the plot.
    [[nodiscard]] QRectF checkBorder(const QRectF& rect, const QPointF& point, int indent) const;

    // The callout's outline: a rounded rectangle with a tail to the point.
    [[nodiscard]] static QPainterPath bublePath(const QRectF& rect, const QPointF& arrowPoint,
                                                double radius, double bubleHeight);
    static void drawBuble(QPainter& painter, const QRectF& rect, const QPointF& arrowPoint,
                          double radius, double bubleHeight, bool isFill);
    // One rounded corner of a callout, then, with line, the straight side to the next corner.
    static void drawBottomLeft(QPainterPath& path, const QRectF& rect, double radius, bool line);
    static void drawBottomRight(QPainterPath& path, const QRectF& rect, double radius, bool line);
    static void drawTopLeft(QPainterPath& path, const QRectF& rect, double radius, bool line);
    static void drawTopRight(QPainterPath& path, const QRectF& rect, double radius, bool line);

    // A value that is not finite counts as 0; one beyond ±kLargestAmount is held there, so no
    // difference of two amounts overflows.
    static constexpr double kLargestAmount = 1.0e300;
    [[nodiscard]] static double finiteOrZero(double value);

protected:
    // Sets countItem, totalMax and totalMin; empty here.
    virtual void calcInitialPeakValue();
    // The scale and the layout of the pass.
    virtual void calcPeakValue();
    virtual void drawBubleArray(QPainter& painter, const ItemList& items);
    // Whether a point is joined and marked; every point here.
    [[nodiscard]] virtual bool drawLineForItem(const DateReportItem& item) const;
    // The line, the markers and today's split; answers the items the callout shows.
    virtual ItemList drawLine(QPainter& painter, const ItemList& items, const QColor& futureColor,
                              const QColor& pastColor);
    virtual void drawBackground(QPainter& painter);
    virtual void drawSigninRect(QPainter& painter, const QRectF& rect, int today, int select);
    // The subclass's drawing pass; nothing here.
    virtual void drawRect(QPainter& painter);
    // The symbol in the top-left corner: the open profile's default currency's.
    [[nodiscard]] virtual QString axisCurrencySymbol() const;
    // The points between the first and the last that may carry a period label, in order: every
    // fifth (tablet) or tenth point for daily points, else four at fifths of the count.
    [[nodiscard]] virtual QList<int> middleSignIndexes() const;
    // Whether the first point covers less than a day.
    [[nodiscard]] bool hasDailyPoints() const;

    // The usual pass: scale, background, the line of itemsArray(), labels (with today's only
    // when showToday), and the callout, which while the marker is dragged shows the chosen
    // point alone.
    void drawSeriesPass(QPainter& painter, const QColor& futureColor, const QColor& pastColor,
                        bool showToday);
    // The layout change of setIsiPad() without a repaint request, for a pass that sets it.
    void applyIsiPad(bool isiPad);
    // The framed plot area for the current bounds, margin and marker.
    [[nodiscard]] virtual QRectF borderRectForBounds() const;
    // The steps of calcPeakValue(): a flat range widened by 1 each way; the value per grid
    // interval; the plot rectangles, the point spacing and the marker's height.
    void widenFlatRange();
    void scaleFromRange();
    void layoutPlot();
    // The value labels against a plot rectangle (its bottom is the range's bottom).
    void drawValueLabels(QPainter& painter, const QRectF& rect);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    // After a new frame or a resize: the marker goes to its height under the plot.
    virtual void frameChanged();
    // Moves the marker button to its centre (only when that changes, so a pass that places it
    // does not repaint).
    void setMarkerCentre(const QPointF& centre);
    // The marker's height below the plot for the current bounds.
    [[nodiscard]] double markerCentreY() const;
    // The x of point i at the current spacing, from the given left edge.
    [[nodiscard]] double pointX(double left, int index) const;

    bool m_needToDraw = false;
    int m_countItem = 0;
    UIChartViewButton* m_arrowButton = nullptr;
    QPointF m_arrowButtonCenter;
    QPointF m_markerCentre;
    QPointF m_upPoint;
    double m_kSize = 1;
    bool m_isMoved = false;
    ItemList m_lastDrawBubleArray;
    QFont m_smallTextFont;
    QFont m_textFont;
    int m_countScale = kGridIntervals;
    double m_totalMax = 0;
    double m_totalMin = 0;
    double m_total = 0;
    bool m_equalMaxMin = false;
    double m_dHeight = 0;
    double m_dy = 1;
    QRectF m_backgroundBorderRect;
    QRectF m_backgroundGraphRect;
    int m_todayIndex = kNotFound;
    int m_sideIndent = 0;
    ItemList m_itemsArray;
    QString m_currencySymbol;
    bool m_isiPad = false;
    QSizeF m_markerSize{40, 30};
    // A lone point sits in the middle of the plot; the bar chart centres every point in its slot
    // instead.
    bool m_centresSinglePoint = true;
    DrawnPass m_pass;
};

} // namespace dorvask
