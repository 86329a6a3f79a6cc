#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

namespace dorvask {

// The three-by-three plan/fact table under the whole budget's battery: income, expense and
// their difference, planned and actual, in the default currency. It holds only the four sums it
// was last given.
class BudgetStatisticView : public QWidget
{
    Q_OBJECT

public:
    static const QColor kLineColor;
    static const QColor kTextColor;
    static const QColor kGoodColor;
    static const QColor kBadColor;

    // One text of the table as a paint writes it: centred in its cell, wrapping at words.
    struct Cell
    {
        QRectF rect;
        QString text;
        QColor color;
        bool isTitle = false;
    };

    explicit BudgetStatisticView(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~BudgetStatisticView() override;

    // Every new frame redraws.
    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    [[nodiscard]] double planIncomeSum() const;
    void setPlanIncomeSum(double sum);
    [[nodiscard]] double factIncomeSum() const;
    void setFactIncomeSum(double sum);
    [[nodiscard]] double planOutcomeSum() const;
    void setPlanOutcomeSum(double sum);
    [[nodiscard]] double factOutcomeSum() const;
    void setFactOutcomeSum(double sum);

    void reloadData();

    // The column width (a quarter of the width) and row height (a third), in whole points.
    [[nodiscard]] double columnWidth() const;
    [[nodiscard]] double rowHeight() const;
    // The header, the row titles and the six amounts, in that order.
    [[nodiscard]] QList<Cell> cells() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_planIncomeSum = 0;
    double m_factIncomeSum = 0;
    double m_planOutcomeSum = 0;
    double m_factOutcomeSum = 0;
};

} // namespace dorvask
