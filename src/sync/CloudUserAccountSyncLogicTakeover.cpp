#include "model/UserAccount.h"
#include "sync/CloudUserAccountSyncLogic.h"

namespace dorvask {

bool CloudUserAccountSyncLogic::needReplaceDownloadDatabase(const std::shared_ptr<UserAccount>&)
{
    return false;
}

bool CloudUserAccountSyncLogic::needRestoreBackupDownloadDatabase(
    const std::shared_ptr<UserAccount>&)
{
    return false;
}

void CloudUserAccountSyncLogic::replaceDatabaseAccount(const std::shared_ptr<UserAccount>&) {}

void CloudUserAccountSyncLogic::restoreBackupOniCloud(const std::shared_ptr<UserAccount>&) {}

bool CloudUserAccountSyncLogic::onlyReplaceDatabaseAccount(const std::shared_ptr<UserAccount>&)
{
    return false;
}

void CloudUserAccountSyncLogic::showAlertDelete() {}

void CloudUserAccountSyncLogic::showAlertReWrite(const QString&) {}

void CloudUserAccountSyncLogic::closeLastAccount() {}

} // namespace dorvask
