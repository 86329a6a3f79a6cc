#include "ui/kit/UIModalNumberEditTableViewCell.h"

namespace dorvask {

UIModalNumberEditTableViewCell::UIModalNumberEditTableViewCell(const QString& reuseIdentifier,
                                                               QWidget* parent)
    : ModalAmountEditTableViewCell(reuseIdentifier, 2, false, parent)
{}

UIModalNumberEditTableViewCell::~UIModalNumberEditTableViewCell() = default;

} // namespace dorvask
