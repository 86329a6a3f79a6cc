#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

namespace dorvask {

// The 50-point box under the cash-flow page: on the line face the chosen period's actual income
// alone, on the histogram face its planned and actual income and expense, each line in the
// colour of its bar. Setting a value or the face repaints the box only, never its owner, so a
// page may fill it while laying itself out.
class CashFlowGraphReportInfoView : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kHeight = 50;

    // One line of the box as a paint writes it: the text, its colour, the top-left of the text
    // and the width it is cut to.
    struct InfoLine
    {
        QString text;
        QColor color;
        QPointF origin;
        double width = 0;
    };

    explicit CashFlowGraphReportInfoView(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~CashFlowGraphReportInfoView() override;

    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    // Planned and actual income.
    [[nodiscard]] double planValue() const;
    void setPlanValue(double value);
    [[nodiscard]] double factValue() const;
    void setFactValue(double value);
    // Planned and actual expense.
    [[nodiscard]] double planOutcomeValue() const;
    void setPlanOutcomeValue(double value);
    [[nodiscard]] double factOutcomeValue() const;
    void setFactOutcomeValue(double value);
    // The four figures of one period at once, with one repaint.
    void setValues(double planIncome, double factIncome, double planOutcome, double factOutcome);

    // True (as made) for the line face's single line, false for the histogram's four.
    [[nodiscard]] bool isGraph() const;
    void setIsGraph(bool isGraph);

    // What a paint of the current state writes, for the box's current width.
    [[nodiscard]] QList<InfoLine> lines() const;

    // The colours of the histogram's bars, which the box's lines share.
    [[nodiscard]] static QColor planIncomeColor();
    [[nodiscard]] static QColor factIncomeColor();
    [[nodiscard]] static QColor planOutcomeColor();
    [[nodiscard]] static QColor factOutcomeColor();
    // The line face's actual-income red.
    [[nodiscard]] static QColor graphFactColor();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setValue(double& field, double value);

    double m_planValue = 0;
    double m_factValue = 0;
    double m_planOutcomeValue = 0;
    double m_factOutcomeValue = 0;
    bool m_isGraph = true;
};

} // namespace dorvask
