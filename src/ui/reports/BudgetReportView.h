#pragma once

#include "model/BudgetReportItem.h"

#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QStringList>
#include <QWidget>

namespace dorvask {

// Plan against fact over a run of periods: per period the planned and actual income as bars
// rising from a middle axis and the planned and actual expense as bars hanging from it, and below
// them the running balance of plan and of fact as two lines with a point per period. A touch on
// a bar or a point shows its amount for three seconds.
//
// Each pass writes the drawn bars, the balance points' touch areas and the running balances back
// into the items, and keeps what it drew for whoever needs to check it.
class BudgetReportView : public QWidget
{
    Q_OBJECT

public:
    using ItemList = QList<BudgetReportItem>;

    static constexpr int kAmountDisplayMs = 3000;
    static constexpr double kPeriodWidth = 24;
    static constexpr double kScaleLabelWidth = 62;

    static const QColor kPlanIncomeColor;
    static const QColor kFactIncomeColor;
    static const QColor kPlanOutcomeColor;
    static const QColor kFactOutcomeColor;

    // A scale line and the amount it is labelled with.
    struct ScaleLine
    {
        double y = 0;
        double left = 0;
        double right = 0;
        double value = 0;
    };
    // What the last pass drew.
    struct Pass
    {
        QRectF upperPane;
        QRectF lowerPane;
        double middle = 0;
        QList<ScaleLine> upperLines;
        QList<ScaleLine> lowerLines;
        bool hasZeroLine = false;
        double zeroLine = 0;
        QList<QPointF> planPoints;
        QList<QPointF> factPoints;
        QList<QLineF> planLines;
        QList<QLineF> factLines;
        QStringList dates;
        // Every number the pass wrote, as written.
        QStringList labels;
    };

    BudgetReportView(const QRectF& frame, const ItemList& items, QWidget* parent = nullptr);
    ~BudgetReportView() override;

    [[nodiscard]] ItemList items() const { return m_items; }
    // Takes new periods and works their scales out again; a shown amount stays until it ends.
    void setItems(const ItemList& items);

    [[nodiscard]] double maxIncome() const { return m_maxIncome; }
    [[nodiscard]] double maxOutcome() const { return m_maxOutcome; }
    [[nodiscard]] double maxPlan() const { return m_maxPlan; }
    [[nodiscard]] double maxFact() const { return m_maxFact; }
    [[nodiscard]] double total() const { return m_total; }

    [[nodiscard]] double sum() const { return m_sum; }
    [[nodiscard]] QPointF drawPoint() const { return m_drawPoint; }
    [[nodiscard]] bool needToDraw() const { return m_needToDraw; }

    // The amount under a point of the view, as a touch there shows it.
    void touchesBegan(const QPointF& point);
    // Ends the display of a touched amount.
    void refresh();

    // Lays the chart out for the current size, as painting does, without drawing.
    void layOut();
    [[nodiscard]] const Pass& lastPass() const { return m_pass; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void computeScales();
    void runPass(QPainter* painter);

    ItemList m_items;
    double m_sum = 0;
    QPointF m_drawPoint;
    bool m_needToDraw = false;
    double m_maxIncome = 0;
    double m_maxOutcome = 0;
    double m_maxPlan = 0;
    double m_maxFact = 0;
    double m_total = 0;
    Pass m_pass;
};

} // namespace dorvask
