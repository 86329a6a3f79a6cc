#pragma once

namespace dorvask {

// What code below the screens needs of the profile list.
class ProfileListAccess
{
public:
    virtual ~ProfileListAccess() = default;

    // Sets the last-used profile to none and saves that, so the next start does not open it.
    virtual void clearLastAccount() = 0;

protected:
    ProfileListAccess() = default;
    ProfileListAccess(const ProfileListAccess&) = default;
    ProfileListAccess& operator=(const ProfileListAccess&) = default;
};

} // namespace dorvask
