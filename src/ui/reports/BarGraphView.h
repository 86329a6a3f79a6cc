#pragma once

#include "reports/ReportItem.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace dorvask {

class UILabel;

// Told which row of the balance bars was touched. A delegate that is not one of these hears
// nothing.
class BarGraphViewDelegate
{
public:
    virtual ~BarGraphViewDelegate() = default;
    virtual void onAssetsLiabilitiesItemClick(const std::shared_ptr<ReportItem>& item) = 0;

protected:
    BarGraphViewDelegate() = default;
    BarGraphViewDelegate(const BarGraphViewDelegate&) = default;
    BarGraphViewDelegate& operator=(const BarGraphViewDelegate&) = default;
};

// One level of the balance report as horizontal bars: a 50-point row per item, its bar the
// item's share of the largest value, over a grid with the scale at 0, a third, two thirds and the
// whole. When a value is negative the scale starts at the smallest value instead, and a negative
// bar runs from the zero line to the left. The rows share the graph's height evenly and overlap
// when there are more than it holds. Painting writes each item's hit rectangle (the whole row) into
// the item; a touch goes to the first row that holds it.
class BarGraphView : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kRowHeight = 50;

    BarGraphView(const QRectF& frame, const ReportItem::ItemList& items, QWidget* parent = nullptr);
    ~BarGraphView() override;

    [[nodiscard]] ReportItem::ItemList items() const;
    // Shows the no-data label for an empty list and hides it otherwise.
    void setItems(const ReportItem::ItemList& items);

    // Held weakly.
    [[nodiscard]] QObject* delegate() const;
    void setDelegate(QObject* delegate);

    [[nodiscard]] QRectF graphRect() const;
    // The largest value, never below 0.
    [[nodiscard]] double maxValue() const;
    // The smallest value, never above 0.
    [[nodiscard]] double minValue() const;
    [[nodiscard]] QList<double> scaleValues() const;
    // What the next painting lays out, from the items and the bounds as they are now.
    [[nodiscard]] double gap() const;
    [[nodiscard]] QRectF rowRect(int index) const;
    // Empty when the item draws no bar.
    [[nodiscard]] QRectF barRect(int index) const;
    [[nodiscard]] UILabel* noDataLabel() const;
    // The names and amount lines the last painting wrote, in order.
    [[nodiscard]] QStringList drawnTexts() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    ReportItem::ItemList m_items;
    QPointer<QObject> m_delegate;
    UILabel* m_noDataLabel = nullptr;
    double m_maxValue = 0;
    double m_minValue = 0;
    QStringList m_drawnTexts;
};

} // namespace dorvask
