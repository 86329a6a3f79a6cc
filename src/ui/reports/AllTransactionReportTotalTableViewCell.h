#pragma once

#include "ui/kit/UIBaseTableViewCell.h"

namespace dorvask {

class UILabel;

// The total under a group of the all-transactions table: "Total" across the first four columns
// and the group's sum, in the full amount form, under the amount column.
class AllTransactionReportTotalTableViewCell : public UIBaseTableViewCell
{
    Q_OBJECT

public:
    explicit AllTransactionReportTotalTableViewCell(const QString& reuseIdentifier,
                                                    QWidget* parent = nullptr);
    ~AllTransactionReportTotalTableViewCell() override;

    // A group holding a transfer shows the received total after the paid one.
    void setSum(double sum, double secondSum, bool existTransfer);

    [[nodiscard]] UILabel* totalLabel() const { return m_totalLabel; }
    [[nodiscard]] UILabel* amountLabel() const { return m_amountLabel; }
    [[nodiscard]] QWidget* separatorView() const { return m_separatorView; }
    [[nodiscard]] QWidget* separatorViewHorizontal() const { return m_separatorViewHorizontal; }

    // The text the amount label takes for those totals.
    [[nodiscard]] static QString totalText(double sum, double secondSum, bool existTransfer);

protected:
    void layoutSubviews() override;

private:
    UILabel* m_totalLabel = nullptr;
    UILabel* m_amountLabel = nullptr;
    QWidget* m_separatorView = nullptr;
    QWidget* m_separatorViewHorizontal = nullptr;
};

} // namespace dorvask
