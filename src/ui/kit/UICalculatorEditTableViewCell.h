#pragma once

#include "ui/kit/AmountEditTableViewCell.h"

namespace dorvask {

// An amount for calculations (the currency converter): four fraction digits, negative values
// allowed, and the field takes the keyboard as soon as its row is selected.
class UICalculatorEditTableViewCell : public AmountEditTableViewCell
{
    Q_OBJECT

public:
    explicit UICalculatorEditTableViewCell(const QString& reuseIdentifier = {},
                                           QWidget* parent = nullptr);
    ~UICalculatorEditTableViewCell() override;

    // A selected row hands the keyboard to its field. A field that is disabled or takes no
    // touches turns grey and the row shows no selection.
    void setSelected(bool selected, bool animated = false) override;

    bool becomeFirstResponder();
    bool resignFirstResponder() override;

protected:
    void layoutSubviews() override;

private:
    [[nodiscard]] bool fieldTakesTouches() const;
};

} // namespace dorvask
