#include "ui/accounts/TransactionTypeViewController.h"

#include "logic/TransactionTypeLogic.h"
#include "model/TransactionType.h"
#include "ui/accounts/OpenProfileLogic.h"

namespace dorvask {

// Every type the editor is opened for is stored: the list offers only the built-in ones.
TransactionTypeViewController::TransactionTypeViewController(std::shared_ptr<TransactionType> item,
                                                             QWidget* parent)
    : GuideItemViewController(item ? std::move(item) : std::make_shared<TransactionType>(), true,
                              openProfileLogic<TransactionTypeLogic, TransactionType>(),
                              NameKind::Fixed, QStringLiteral("TransactionTypeCell"), parent)
{}

TransactionTypeViewController::~TransactionTypeViewController() = default;

std::shared_ptr<TransactionType> TransactionTypeViewController::item() const
{
    return std::static_pointer_cast<TransactionType>(guideItem());
}

} // namespace dorvask
