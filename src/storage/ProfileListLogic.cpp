/*
 * Finds a profile by scanning arrayObject() in order, so a lookup may trigger the first table
 * read.
 */
#include "storage/ProfileListLogic.h"

#include "model/UserAccount.h"

namespace dorvask {

std::shared_ptr<UserAccount> ProfileListLogic::getAccount(const QString& key)
{
    for (const auto& account : arrayObject()) {
        if (account->primaryKey() == key)
            return account;
    }
    return nullptr;
}

} // namespace dorvask
