/*
 * Adds only an object name to the profile page; the base class receives the account and the title
 * key.
 */
#include "app/SyncViewController.h"

namespace dorvask {

SyncViewController::SyncViewController(std::shared_ptr<UserAccount> account, QWidget* parent)
    : ProfilePageViewController(std::move(account), "SyncLabelTitle", parent)
{
    setObjectName(QStringLiteral("SyncViewController"));
}

SyncViewController::~SyncViewController() = default;

} // namespace dorvask
