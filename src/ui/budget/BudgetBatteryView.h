#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>

class QParallelAnimationGroup;

namespace dorvask {

class UIImageView;
class UILabel;

// The budget's "battery": a body whose fill rises with the actual sum against the plan, with a
// level mark, a title and an amount at the plan's and at the actual's height. One column (one
// category or one flow) or two side by side (all income against all expense).
//
// The sum and flag setters only store; the owner calls reloadDataWithAnimated() afterwards.
// Every frame is computed first (columnFrames() reads them) and then given to the widgets, at
// once or in one 0.2 s linear move; a new reload or layout stops a move still running, so the
// widgets always end on the latest frames.
class BudgetBatteryView : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kIndentY = 30;
    static constexpr int kAnimationMs = 200;

    // Where each part of one column goes, in the view's coordinates.
    struct ColumnFrames
    {
        QRectF body;
        QRectF fill;
        QRectF planTitle;
        QRectF factTitle;
        QRectF planMark;
        QRectF factMark;
        QRectF planAmount;
        QRectF factAmount;
        // Two-column mode only; empty otherwise.
        QRectF caption;
    };

    explicit BudgetBatteryView(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~BudgetBatteryView() override;

    // Sets the frame, lays out for the column count and reloads without a move.
    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    [[nodiscard]] double planSum() const;
    void setPlanSum(double sum);
    [[nodiscard]] double factSum() const;
    void setFactSum(double sum);
    [[nodiscard]] double planSum_2() const;
    void setPlanSum_2(double sum);
    [[nodiscard]] double factSum_2() const;
    void setFactSum_2(double sum);
    // Column 1 is an income budget: its fill is never red.
    [[nodiscard]] bool isIncome() const;
    void setIsIncome(bool isIncome);

    // 0 at creation (nothing laid out), 1 or 2. A new count adds or removes the second column
    // and its captions, lays out again and reloads with a move; the same count does nothing.
    [[nodiscard]] int numberColumn() const;
    void setNumberColumn(int numberColumn);

    // Places fills, marks, titles and amounts for the current sums and writes the amounts.
    void reloadDataWithAnimated(bool animated);
    void setLocalizedText();

    // Whether the 0.2 s move is still running.
    [[nodiscard]] bool isAnimating() const;
    // The frames of column 1 or 2 as last computed.
    [[nodiscard]] ColumnFrames columnFrames(int column) const;

    [[nodiscard]] UIImageView* barBackground() const;
    [[nodiscard]] UIImageView* barBackground_2() const;
    [[nodiscard]] UIImageView* bar() const;
    [[nodiscard]] UIImageView* bar_2() const;
    [[nodiscard]] UIImageView* separatorPlan() const;
    [[nodiscard]] UIImageView* separatorPlan_2() const;
    [[nodiscard]] UIImageView* separatorFact() const;
    [[nodiscard]] UIImageView* separatorFact_2() const;
    [[nodiscard]] UILabel* planTitleLabel() const;
    [[nodiscard]] UILabel* factTitleLabel() const;
    [[nodiscard]] UILabel* planTitleLabel_2() const;
    [[nodiscard]] UILabel* factTitleLabel_2() const;
    [[nodiscard]] UILabel* planLabel() const;
    [[nodiscard]] UILabel* factLabel() const;
    [[nodiscard]] UILabel* planLabel_2() const;
    [[nodiscard]] UILabel* factLabel_2() const;
    [[nodiscard]] UILabel* titleLabel() const;
    [[nodiscard]] UILabel* titleLabel_2() const;

private:
    struct Column
    {
        UIImageView* barBackground = nullptr;
        UIImageView* bar = nullptr;
        UIImageView* separatorPlan = nullptr;
        UIImageView* separatorFact = nullptr;
        UILabel* planTitleLabel = nullptr;
        UILabel* factTitleLabel = nullptr;
        UILabel* planLabel = nullptr;
        UILabel* factLabel = nullptr;
        ColumnFrames frames;
        // Whether the column's widgets stand on frames of a layout; until then a move would
        // fly them in from wherever they were made.
        bool placed = false;
    };

    void makeColumn(Column& column);
    void setSecondColumnShown(bool shown);
    void layoutColumns();
    void placeLevels(Column& column, double plan, double fact, bool isFirst);
    void applyFrames(bool animated);

    Column m_columns[2];
    UILabel* m_titleLabel = nullptr;
    UILabel* m_titleLabel_2 = nullptr;
    double m_planSum = 0;
    double m_factSum = 0;
    double m_planSum_2 = 0;
    double m_factSum_2 = 0;
    bool m_isIncome = false;
    int m_numberColumn = 0;
    QPointer<QParallelAnimationGroup> m_animation;
};

} // namespace dorvask
