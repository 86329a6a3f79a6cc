#pragma once

#include "app/ProfilePageViewController.h"

namespace dorvask {

// The backups of one profile. Backups are not listed yet: the page names itself and the profile
// it was opened for, and its back button leaves it.
class BackupListViewController : public ProfilePageViewController
{
    Q_OBJECT

public:
    explicit BackupListViewController(std::shared_ptr<UserAccount> account,
                                      QWidget* parent = nullptr);
    ~BackupListViewController() override;
};

} // namespace dorvask
