#pragma once

#include "storage/LogicObject.h"

#include <QList>
#include <QString>

#include <memory>

namespace dorvask {

class UserAccount;

// What the profile-list provider asks of the logic of its profiles. The logic lives above
// storage; the provider finds it through its registry and reaches it only through here.
class ProfileListLogic : public LogicObject
{
public:
    // The local profiles, read from the table on first use.
    virtual QList<std::shared_ptr<UserAccount>> arrayObject() = 0;
    // Adds the default profile when the list is empty.
    virtual void checkForAccount() = 0;
    // The profile whose row is marked last used; null when none is.
    virtual std::shared_ptr<UserAccount> getLastAccount() = 0;
    // Marks the provider's last profile (or none) as the last used one in memory and rows.
    [[nodiscard]] virtual bool saveLastAccount() = 0;
    // Writes the profile's row and its PIN item; false changes nothing.
    [[nodiscard]] virtual bool editAccount(const std::shared_ptr<UserAccount>& account,
                                           bool sendToiCloud) = 0;
    // Adds the profile's row and its PIN item; false changes nothing. None in the base.
    [[nodiscard]] virtual bool addAccount(const std::shared_ptr<UserAccount>& /*account*/,
                                          bool /*sendToiCloud*/)
    {
        return false;
    }
    // The profile with that key; null when the list has none.
    [[nodiscard]] virtual std::shared_ptr<UserAccount> getAccount(const QString& key);

protected:
    ProfileListLogic() = default;
    ProfileListLogic(const ProfileListLogic&) = default;
    ProfileListLogic& operator=(const ProfileListLogic&) = default;
};

} // namespace dorvask
