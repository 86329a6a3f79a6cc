/*
 * Hands the profile and the title key to the shared profile page, whose behaviour it takes over
 * unchanged, and sets an object name.
 */
#include "app/BackupListViewController.h"

namespace dorvask {

BackupListViewController::BackupListViewController(std::shared_ptr<UserAccount> account,
                                                   QWidget* parent)
    : ProfilePageViewController(std::move(account), "BackupDialogTitle", parent)
{
    setObjectName(QStringLiteral("BackupListViewController"));
}

BackupListViewController::~BackupListViewController() = default;

} // namespace dorvask
