#pragma once

#include "ui/kit/ModalAmountEditTableViewCell.h"

namespace dorvask {

// The modal amount row for money: two fraction digits, no negative values unless allowed.
class UIModalNumberEditTableViewCell : public ModalAmountEditTableViewCell
{
    Q_OBJECT

public:
    explicit UIModalNumberEditTableViewCell(const QString& reuseIdentifier = {},
                                            QWidget* parent = nullptr);
    ~UIModalNumberEditTableViewCell() override;

    // Formats other numbers the way the field shows its amount.
    [[nodiscard]] const NumberInputControll& numberFormatter() const;
};

} // namespace dorvask
