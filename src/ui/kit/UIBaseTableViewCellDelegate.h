#pragma once

class QAbstractButton;

namespace dorvask {

// Told of the accessory-button clicks of every cell a table makes (UIBaseTableView::
// setCellDelegate).
class UIBaseTableViewCellDelegate
{
public:
    virtual ~UIBaseTableViewCellDelegate() = default;

    virtual void accessoryButtonClick(QAbstractButton* button) = 0;

protected:
    UIBaseTableViewCellDelegate() = default;
    UIBaseTableViewCellDelegate(const UIBaseTableViewCellDelegate&) = default;
    UIBaseTableViewCellDelegate& operator=(const UIBaseTableViewCellDelegate&) = default;
};

} // namespace dorvask
