#include "model/UserAccount.h"
#include "sync/CloudUserAccountSyncLogic.h"

// Replacing a profile's database by its copy from the cloud folder is not built yet: until it
// is, no takeover is ever due and the local database is never touched.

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
