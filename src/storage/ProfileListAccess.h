#pragma once

#include <memory>

namespace dorvask {

class AccountSystemInfo;
class CloudUserAccountSync;
class UserAccount;

// What code below the screens needs of the profile list.
class ProfileListAccess
{
public:
    virtual ~ProfileListAccess() = default;

    // Sets the last-used profile to none and saves that, so the next start does not open it.
    virtual void clearLastAccount() = 0;
    // The last-used profile; null when none is marked.
    [[nodiscard]] virtual std::shared_ptr<UserAccount> lastAccount() const = 0;
    // Reads the last-used profile again from the list.
    virtual void reloadLastAccount() = 0;
    // The list's cloud work; null when there is none.
    [[nodiscard]] virtual CloudUserAccountSync* syncAccountLogic() = 0;

    // The list's service row as last read or changed; change it and call updateSystemInfo() to
    // keep the change.
    virtual std::shared_ptr<AccountSystemInfo> systemInfo() = 0;
    // Writes systemInfo() back into the service row.
    virtual void updateSystemInfo() = 0;

protected:
    ProfileListAccess() = default;
    ProfileListAccess(const ProfileListAccess&) = default;
    ProfileListAccess& operator=(const ProfileListAccess&) = default;
};

} // namespace dorvask
