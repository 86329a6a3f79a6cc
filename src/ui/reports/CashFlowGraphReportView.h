#pragma once

#include "ui/reports/ChartLineGraphView.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

namespace dorvask {

// The cash-flow line: one point per period joined in the report red, ranged over the points'
// values, with the draggable marker of the line chart. It draws no today mark; the symbol in
// the corner is its own currency's when one is set.
//
// The range starts from the smallest positive amount at the top and the largest float at the
// bottom, so an all-negative series reaches up to zero while an all-positive one keeps its own
// bottom. Without points there is no range, no scale and no value label. The first and the last
// point carry the month and year, or their short dates when the whole chart spans 60 days or less;
// the others their period; besides those, four captions at fifths of the count (or every fifth or
// tenth point of a daily series) are drawn where they do not crowd the chosen date.
class CashFlowGraphReportView : public ChartLineGraphView
{
    Q_OBJECT

public:
    // The chart's first and last captions are short dates up to this span.
    static constexpr qint64 kShortCaptionSpan = 5184000;

    explicit CashFlowGraphReportView(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~CashFlowGraphReportView() override;

    // Kept for the owner (weakly); the view tells it nothing.
    [[nodiscard]] QObject* delegate() const;
    void setDelegate(QObject* delegate);

    // The point under the marker; 0 when the marker lies outside the points.
    [[nodiscard]] int selectedIndex() const override;
    // The first and last points' captions come from their dates alone.
    [[nodiscard]] QString signStringForIndex(int index) const override;
    // Whether the first and last captions are the short ones.
    [[nodiscard]] bool usesShortEndCaptions() const;

protected:
    void calcInitialPeakValue() override;
    void drawRect(QPainter& painter) override;
    [[nodiscard]] QString axisCurrencySymbol() const override;
    [[nodiscard]] QList<int> middleSignIndexes() const override;

private:
    QPointer<QObject> m_delegate;
};

} // namespace dorvask
