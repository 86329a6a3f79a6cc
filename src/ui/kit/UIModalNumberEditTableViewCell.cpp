/*
 * Presets the shared amount row for money and lends out its input control as a read-only
 * formatter; entering the amount is left to the base.
 */
#include "ui/kit/UIModalNumberEditTableViewCell.h"

namespace dorvask {

UIModalNumberEditTableViewCell::UIModalNumberEditTableViewCell(const QString& reuseIdentifier,
                                                               QWidget* parent)
    : ModalAmountEditTableViewCell(reuseIdentifier, 2, false, parent)
{}

UIModalNumberEditTableViewCell::~UIModalNumberEditTableViewCell() = default;

const NumberInputControll& UIModalNumberEditTableViewCell::numberFormatter() const
{
    return inputControll();
}

} // namespace dorvask
