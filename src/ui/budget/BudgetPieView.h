#pragma once

#include "reports/DiagramReportItem.h"
#include "ui/reports/UIReportDiagram.h"

#include <QRectF>
#include <QWidget>

#include <memory>

namespace dorvask {

class PlanActualDiagramInfoView;
class UICustomSegmentedControl;

// The budget's pies: one pie of a category or flow, or a pair (income left, expense right) for
// the whole budget, each with the info panel of its chosen slice, under a fact/plan switch. The
// owner fills the pies with UIReportDiagram::setItems() and calls setNeedsDisplay().
class BudgetPieView : public QWidget, public UIReportDiagramDelegate
{
    Q_OBJECT

public:
    static constexpr double kSwitchWidth = 300;
    static constexpr double kSwitchHeight = 70;
    static constexpr double kInfoHeight = 80;

    explicit BudgetPieView(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~BudgetPieView() override;

    // Sets the frame and places switch, pies and panels for it.
    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    // Pair mode: the first pie and its panel are shown beside the second.
    [[nodiscard]] bool showBoth() const;
    void setShowBoth(bool showBoth);
    // Shows or hides the switch and turns it back to fact.
    [[nodiscard]] bool showSwitch() const;
    void setShowSwitch(bool showSwitch);
    [[nodiscard]] bool showTotal() const;
    void setShowTotal(bool showTotal);

    void setLocalizedText();
    void setNeedsDisplay();

    // The second or only pie, and the first pie of the pair.
    [[nodiscard]] UIReportDiagram* pieView() const;
    [[nodiscard]] UIReportDiagram* firstPieView() const;
    [[nodiscard]] PlanActualDiagramInfoView* infoView() const;
    [[nodiscard]] PlanActualDiagramInfoView* firstInfoView() const;
    [[nodiscard]] UICustomSegmentedControl* segmentedControl() const;

    // The switch moved: 0 shows fact, 1 plan.
    void segmentedControlValueChange();

    void reportDiagram(const std::shared_ptr<DiagramReportItem>& item) override;
    void selectedItem(const std::shared_ptr<DiagramReportItem>& item,
                      UIReportDiagram* diagram) override;

private:
    void layoutParts();
    // Whether the window modal screens are shown from is wider than tall.
    [[nodiscard]] bool isLandscape() const;

    UICustomSegmentedControl* m_segmentedControl = nullptr;
    UIReportDiagram* m_pieView = nullptr;
    UIReportDiagram* m_firstPieView = nullptr;
    PlanActualDiagramInfoView* m_infoView = nullptr;
    PlanActualDiagramInfoView* m_firstInfoView = nullptr;
    bool m_showBoth = false;
    bool m_showTotal = false;
    bool m_showSwitch = false;
};

} // namespace dorvask
