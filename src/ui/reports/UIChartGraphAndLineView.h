#pragma once

#include "ui/reports/ChartLineGraphView.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace dorvask {

class UILabel;

// The budget histogram: one slot per period with a bar for the planned sum (up from zero for a
// positive plan, down for a negative one) and a line through the slots' centres for the actual
// sum, which ends at the last period that has passed or has an actual amount. Month captions run
// along the bottom; the chosen period has a highlighted bar, a red caption and a callout with its
// fact and plan. A tap inside a slot chooses it; the inherited marker stays hidden.
//
// Items are budget columns (BudgetReportItem); another kind of item counts its value as fact and
// has no plan. "NoData" shows when every column's plan and fact are zero.
class UIChartGraphAndLineView : public ChartLineGraphView
{
    Q_OBJECT

public:
    static const QColor kBarTopColor;
    static const QColor kBarBottomColor;
    static const QColor kSelectedBarColor;
    static const QColor kSelectedBarShadowColor;
    static const QColor kPlanSwatchColor;

    // What the last pass drew besides the line chart's parts.
    struct DrawnColumns
    {
        // One bar per column (its height 0 for a plan of 0).
        QList<QRectF> bars;
        QRectF selectedCaption;
        QString selectedCaptionText;
        // The month captions drawn, 0 for January.
        QList<int> monthCaptions;
        // Whether the callout carried the fact line (else only the plan line).
        bool calloutHasFact = false;
    };

    explicit UIChartGraphAndLineView(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~UIChartGraphAndLineView() override;

    // Stores the columns and recomputes the range and the no-data state at once.
    void setNewItemsArray(const ItemList& items);

    // The chosen column; 0 at first. Kept across new columns and passes.
    [[nodiscard]] int selectedIndex() const override;
    void setSelectedIndex(int index);

    [[nodiscard]] UILabel* noDateLabel() const;
    // Whether "NoData" shows: every plan and fact is zero.
    [[nodiscard]] bool showsNoData() const;
    // The last period the actual line reaches; invalid for none.
    [[nodiscard]] QDateTime maxFactDate() const;
    // Whether the line joins the column (it has passed or lies before the last actual amount).
    [[nodiscard]] bool joinsColumn(int index) const;
    // The slot of a column as the last pass laid it out; null outside the columns.
    [[nodiscard]] QRectF slotRect(int index) const;
    // The column whose slot holds x strictly inside; kNotFound on a border or outside.
    [[nodiscard]] int slotIndexAt(double x) const;
    [[nodiscard]] const DrawnColumns& lastColumns() const { return m_columns; }

    [[nodiscard]] double currentX(int index) const override;
    [[nodiscard]] QString signStringForIndex(int index) const override;

signals:
    // A tap chose another column.
    void selectedIndexChanged(int index);

protected:
    void calcInitialPeakValue() override;
    void calcPeakValue() override;
    [[nodiscard]] bool drawLineForItem(const DateReportItem& item) const override;
    void drawSigninRect(QPainter& painter, const QRectF& rect, int today, int select) override;
    void drawBackground(QPainter& painter) override;
    void drawRect(QPainter& painter) override;
    [[nodiscard]] QRectF borderRectForBounds() const override;
    void frameChanged() override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    void drawItemViews(QPainter& painter, int count, const QRectF& rect);
    void drawBubleAtIndex(QPainter& painter, int index);
    void drawBubleFactString(QPainter& painter, const QString& factString,
                             const QString& planString, double factValue, double planValue,
                             bool hasFact);
    // Draws the text when it starts at or after previousEndPoint; answers where it went, or a
    // null rectangle when it was left out.
    QRectF drawDateValueString(QPainter& painter, const QString& text, const QRectF& rect,
                               const QFont& font, double previousEndPoint);

private:
    [[nodiscard]] double planOf(int index) const;
    [[nodiscard]] double factOf(int index) const;
    void placeNoDataLabel();

    QDateTime m_maxFactDate;
    UILabel* m_noDateLabel = nullptr;
    int m_selectedIndex = 0;
    bool m_showsNoData = true;
    DrawnColumns m_columns;
};

} // namespace dorvask
