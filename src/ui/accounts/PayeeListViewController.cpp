/*
 * Fills the shared reference list with payees: the base class drives clicks, the detail button and
 * the plus button, and asks here whether a row is a payee and which editor to open.
 */
#include "ui/accounts/PayeeListViewController.h"

#include "foundation/KeyedObject.h"
#include "foundation/Strings.h"
#include "logic/PayeeLogic.h"
#include "model/Payee.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/accounts/PayeeViewController.h"

namespace dorvask {

PayeeListViewController::PayeeListViewController(QWidget* parent)
    : ReferenceListViewController(openProfileLogic<PayeeLogic, Payee>(),
                                  Strings::text("PayeeTitle"), true, parent)
{}

PayeeListViewController::~PayeeListViewController() = default;

bool PayeeListViewController::listsItem(const QVariant& item) const
{
    return std::dynamic_pointer_cast<Payee>(keyedobject::fromVariant(item)) != nullptr;
}

UIBaseViewController* PayeeListViewController::makeEditor(const QVariant& item) const
{
    // A variant that holds no payee casts to null, which the editor takes as a new payee.
    return new PayeeViewController(
        std::dynamic_pointer_cast<Payee>(keyedobject::fromVariant(item)));
}

} // namespace dorvask
