#pragma once

#include "reports/DiagramReportItem.h"

#include <QList>
#include <QRectF>
#include <QWidget>

#include <memory>

class QScrollArea;

namespace dorvask {

class PlanActualGraphView;

// The budget's plan and fact bars: the reports' bar graph in a vertical scroll area that scrolls
// once the items need more height than the view has. Touching a bar does nothing here.
class BudgetBarGraphView : public QWidget
{
    Q_OBJECT

public:
    using ItemList = QList<std::shared_ptr<DiagramReportItem>>;

    static constexpr double kInset = 7;

    explicit BudgetBarGraphView(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~BudgetBarGraphView() override;

    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    [[nodiscard]] ItemList items() const;
    // Hands the items to the bar graph and sizes it for them.
    void setItems(const ItemList& items);

    // Sizes the bar graph for the items and the view's height.
    void setBarGraphViewFrame();
    void setNeedsDisplay();

    [[nodiscard]] PlanActualGraphView* barGraphView() const;
    [[nodiscard]] QScrollArea* mainView() const;

private:
    PlanActualGraphView* m_barGraphView = nullptr;
    QScrollArea* m_mainView = nullptr;
};

} // namespace dorvask
