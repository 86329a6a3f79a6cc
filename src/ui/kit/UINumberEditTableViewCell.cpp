/*
 * Sets up the base amount row with two fraction digits and no negative values, and passes on its
 * input control as the number formatter.
 */
#include "ui/kit/UINumberEditTableViewCell.h"

namespace dorvask {

UINumberEditTableViewCell::UINumberEditTableViewCell(const QString& reuseIdentifier,
                                                     QWidget* parent)
    : AmountEditTableViewCell(reuseIdentifier, 2, false, parent)
{}

UINumberEditTableViewCell::~UINumberEditTableViewCell() = default;

const NumberInputControll& UINumberEditTableViewCell::numberFormatter() const
{
    return inputControll();
}

} // namespace dorvask
