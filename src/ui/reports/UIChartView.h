#pragma once

#include "model/BudgetReportItem.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

class QScrollArea;

namespace dorvask {

class UIChartGraphAndLineView;
class UIChartViewButton;
class UILabel;

// The budget page's histogram: the plan/fact chart in a horizontal scroll area (columns at
// least 25 points wide, so a long year scrolls), arrow buttons above it that step the range of
// periods, a caption between them and a marker below that the user can drag. Choosing a column
// (a tap on the chart or the dragged marker) sends valueChanged; the owner reads selectedIndex().
class UIChartView : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kMinimumColumnWidth = 25;

    explicit UIChartView(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~UIChartView() override;

    // Lays the parts out again for the frame and redraws the chart.
    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    // The columns; the chart gets them with the control's currency symbol and is redrawn.
    void setItems(const QList<BudgetReportItem>& items);
    [[nodiscard]] QList<BudgetReportItem> items() const;
    [[nodiscard]] int itemsCount() const;
    // Empties the columns and sizes the scroll content for n of them.
    void setItemsCount(int count);
    // The scrolling content: n columns of columnWidth() by the scroll area's height.
    [[nodiscard]] QSizeF contentSize() const;
    // The scroll area's width shared out among the columns, never below 25 points.
    [[nodiscard]] double columnWidth() const;

    // The chart's chosen column.
    [[nodiscard]] int selectedIndex() const;
    // Ignores the not-found marker and indexes outside the columns; sends nothing.
    void setSelectedIndex(int index);
    void setSelectedIndex(int index, bool animated);

    [[nodiscard]] QString text() const;
    void setText(const QString& text);
    // The caption's width, to which the owner fits its period texts.
    [[nodiscard]] double widthPeriodLabel() const;

    [[nodiscard]] QString currencySymbol() const;
    void setCurrencySymbol(const QString& symbol);

    void flashScrollIndicators();

    [[nodiscard]] UIChartGraphAndLineView* graphLineWithBackground() const;
    [[nodiscard]] QScrollArea* scrollView() const;
    [[nodiscard]] UIChartViewButton* leftButton() const;
    [[nodiscard]] UIChartViewButton* rightButton() const;
    [[nodiscard]] UIChartViewButton* arrowButton() const;
    [[nodiscard]] UILabel* textLabel() const;
    // Whether a drag of the marker is under way (the marker shows pressed).
    [[nodiscard]] bool isMarkerDragged() const;

signals:
    void leftButtonClicked();
    void rightButtonClicked();
    // The user chose a column.
    void valueChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutParts();
    void selectColumnUnderMarker();
    // The marker drag, in the control's coordinates: it starts only within 10 points of the
    // marker, follows the finger inside the scroll area short of its right edge's band, and
    // sends valueChanged at every step.
    bool beginMarkerDrag(const QPointF& point);
    void dragMarkerTo(const QPointF& point);
    void endMarkerDrag();

    QList<BudgetReportItem> m_items;
    QScrollArea* m_scrollView = nullptr;
    UIChartGraphAndLineView* m_graph = nullptr;
    UIChartViewButton* m_leftButton = nullptr;
    UIChartViewButton* m_rightButton = nullptr;
    UIChartViewButton* m_arrowButton = nullptr;
    UILabel* m_textLabel = nullptr;
    QString m_currencySymbol;
    bool m_draggingMarker = false;
};

} // namespace dorvask
