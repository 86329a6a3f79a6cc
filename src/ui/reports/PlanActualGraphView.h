#pragma once

#include "reports/DiagramReportItem.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace dorvask {

class UILabel;

// Told which row of the plan-versus-fact bars was touched. A delegate that is not one of these
// hears nothing.
class PlanActualGraphViewDelegate
{
public:
    virtual ~PlanActualGraphViewDelegate() = default;
    virtual void onItemClick(const std::shared_ptr<DiagramReportItem>& item) = 0;

protected:
    PlanActualGraphViewDelegate() = default;
    PlanActualGraphViewDelegate(const PlanActualGraphViewDelegate&) = default;
    PlanActualGraphViewDelegate& operator=(const PlanActualGraphViewDelegate&) = default;
};

// One level of the plan-versus-fact report: an 82-point panel per item holding the fact bar
// above the plan bar, both on the scale of the largest plan or fact value. The fact bar is green
// while an expense stays within its plan (and always for income), red beyond it; the plan bar is
// blue. Painting writes each item's hit rectangle (its panel) into the item.
class PlanActualGraphView : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kRowHeight = 82;
    static constexpr double kBarHeight = 25;

    using ItemList = QList<std::shared_ptr<DiagramReportItem>>;

    PlanActualGraphView(const QRectF& frame, const ItemList& items, QWidget* parent = nullptr);
    ~PlanActualGraphView() override;

    // The height that gives rows of n items their natural gaps: n × 82 + (n + 1) × 30.
    [[nodiscard]] static double height(int rows);

    [[nodiscard]] ItemList items() const;
    void setItems(const ItemList& items);

    // Held weakly.
    [[nodiscard]] QObject* delegate() const;
    void setDelegate(QObject* delegate);

    [[nodiscard]] QRectF graphRect() const;
    [[nodiscard]] double maxValue() const;
    [[nodiscard]] QList<double> scaleValues() const;
    [[nodiscard]] double gap() const;
    [[nodiscard]] QRectF rowRect(int index) const;
    // Empty when the value is 0 or less.
    [[nodiscard]] QRectF factBarRect(int index) const;
    [[nodiscard]] QRectF planBarRect(int index) const;
    [[nodiscard]] QColor factBarColor(int index) const;
    [[nodiscard]] static QColor planBarColor();
    [[nodiscard]] UILabel* noDataLabel() const;
    // The names and amount lines the last painting wrote, in order.
    [[nodiscard]] QStringList drawnTexts() const;

    static const QColor kWithinPlanColor;
    static const QColor kOverPlanColor;
    static const QColor kPlanColor;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    ItemList m_items;
    QPointer<QObject> m_delegate;
    UILabel* m_noDataLabel = nullptr;
    double m_maxValue = 0;
    QStringList m_drawnTexts;
};

} // namespace dorvask
