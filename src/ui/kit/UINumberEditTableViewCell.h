#pragma once

#include "ui/kit/AmountEditTableViewCell.h"

namespace dorvask {

// An amount in money: two fraction digits, no negative values unless allowed.
class UINumberEditTableViewCell : public AmountEditTableViewCell
{
    Q_OBJECT

public:
    explicit UINumberEditTableViewCell(const QString& reuseIdentifier = {},
                                       QWidget* parent = nullptr);
    ~UINumberEditTableViewCell() override;

    // Formats other numbers the way the field shows its amount.
    [[nodiscard]] const NumberInputControll& numberFormatter() const;
};

} // namespace dorvask
