#pragma once

#include <memory>

namespace dorvask {

class BaseProvider;
class ProfileListAccess;

// What code below the screens reaches of the open profile and of the profile list. The shell
// fills the slots as it opens and closes profiles; tests set them and reset them afterwards.
// Every slot is safe to read and set from any thread.
class OpenProfile
{
public:
    OpenProfile() = delete;

    // The open profile's provider; null while no profile is open.
    static std::shared_ptr<BaseProvider> dataProvider();
    // Also makes the provider the profile services of the entities and its formatters the open
    // profile's formatters; null clears all three.
    static void setDataProvider(std::shared_ptr<BaseProvider> provider);

    // The profile list; null before the shell made it.
    static std::shared_ptr<ProfileListAccess> accountProvider();
    static void setAccountProvider(std::shared_ptr<ProfileListAccess> provider);
};

} // namespace dorvask
