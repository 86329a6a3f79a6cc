#include "ui/kit/UINumberEditTableViewCell.h"

namespace dorvask {

UINumberEditTableViewCell::UINumberEditTableViewCell(const QString& reuseIdentifier,
                                                     QWidget* parent)
    : AmountEditTableViewCell(reuseIdentifier, 2, false, parent)
{}

UINumberEditTableViewCell::~UINumberEditTableViewCell() = default;

} // namespace dorvask
