#pragma once

#include "app/ProfilePageViewController.h"

namespace dorvask {

// Synchronising a profile with another device face to face. The peer session is not offered
// yet: the page names itself and the profile it was opened for, and its back button leaves it.
class SyncViewController : public ProfilePageViewController
{
    Q_OBJECT

public:
    explicit SyncViewController(std::shared_ptr<UserAccount> account, QWidget* parent = nullptr);
    ~SyncViewController() override;
};

} // namespace dorvask
