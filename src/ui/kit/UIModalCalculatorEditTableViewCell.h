#pragma once

#include "ui/kit/ModalAmountEditTableViewCell.h"

namespace dorvask {

// The modal amount row for calculations: four fraction digits, negative values allowed, and
// the field takes the keyboard as soon as its row is selected.
class UIModalCalculatorEditTableViewCell : public ModalAmountEditTableViewCell
{
    Q_OBJECT

public:
    explicit UIModalCalculatorEditTableViewCell(const QString& reuseIdentifier = {},
                                                QWidget* parent = nullptr);
    ~UIModalCalculatorEditTableViewCell() override;

    // Also shows the value again at the new precision.
    void setDecimalPlaces(int decimalPlaces) override;
    void setSelected(bool selected, bool animated = false) override;

    bool becomeFirstResponder();
    bool resignFirstResponder() override;
};

} // namespace dorvask
