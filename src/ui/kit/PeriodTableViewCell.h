#pragma once

#include "ui/kit/UIBaseTableViewCell.h"

namespace dorvask {

class UILabel;

// A filter row: a bold caption on the left and the period's date text in orange on the right.
// The owner formats the date; the row only shows it.
class PeriodTableViewCell : public UIBaseTableViewCell
{
    Q_OBJECT

public:
    explicit PeriodTableViewCell(const QString& reuseIdentifier = {}, QWidget* parent = nullptr);
    ~PeriodTableViewCell() override;

    [[nodiscard]] UILabel* labell() const;
    [[nodiscard]] UILabel* dateLabell() const;

    void setLabel(const QString& text);
    void setDate(const QString& text);

    // The date turns white on the lit row and orange again after.
    void setSelected(bool selected, bool animated = false) override;

protected:
    void layoutSubviews() override;

private:
    UILabel* m_labell = nullptr;
    UILabel* m_dateLabell = nullptr;
};

} // namespace dorvask
