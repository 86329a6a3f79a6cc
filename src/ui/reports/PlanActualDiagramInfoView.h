#pragma once

#include "reports/DiagramReportItem.h"

#include <QColor>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace dorvask {

// The box under a pie that describes the chosen slice: its picture and name, and either its one
// amount (showFact off) or its fact and plan amounts as two bars on the scale of the larger one.
// One bar takes the item's own colour, the other the verdict: teal while an expense stays within
// its plan (and always for income), dark red beyond it. isPlanValue gives the fact bar the item's
// colour instead of the plan bar. With no item, or with plan and fact both 0 or less, the box
// draws nothing at all.
//
// Setting the item or a flag only stores it; the owner asks for the repaint.
class PlanActualDiagramInfoView : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kBarHeight = 25;
    static constexpr double kFactBarTop = 32;
    static constexpr double kPlanBarTop = 56;

    static const QColor kWithinPlanColor;
    static const QColor kOverPlanColor;

    explicit PlanActualDiagramInfoView(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~PlanActualDiagramInfoView() override;

    void setFrame(const QRectF& frame);

    [[nodiscard]] std::shared_ptr<DiagramReportItem> item() const;
    void setItem(const std::shared_ptr<DiagramReportItem>& item);
    [[nodiscard]] bool showFact() const;
    void setShowFact(bool showFact);
    [[nodiscard]] bool isPlanValue() const;
    void setIsPlanValue(bool isPlanValue);

    // What a paint of the current state draws, in the box's coordinates.
    // Whether anything is drawn at all.
    [[nodiscard]] bool drawsContent() const;
    // Empty when the bar is not drawn (single-amount form, value of 0 or less, nothing drawn).
    [[nodiscard]] QRectF factBarRect() const;
    [[nodiscard]] QRectF planBarRect() const;
    // The fill colours of the bars (outlines are the same colour, opaque for the item's own).
    [[nodiscard]] QColor factBarColor() const;
    [[nodiscard]] QColor planBarColor() const;
    // The teal or dark red of the item, at alpha 0.8.
    [[nodiscard]] QColor verdictColor() const;
    // The texts a paint writes, in order: the name, then the plan amount alone or the plan and
    // fact lines.
    [[nodiscard]] QStringList texts() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The scale: the plan when strictly larger, else the fact; 0 or less means nothing drawn.
    [[nodiscard]] double scaleValue() const;

    std::shared_ptr<DiagramReportItem> m_item;
    bool m_showFact = true;
    bool m_isPlanValue = false;
};

} // namespace dorvask
