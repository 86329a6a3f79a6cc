#include "model/UserAccount.h"
#include "sync/CloudUserAccountSyncLogic.h"

// Finding other installations' profiles in the cloud folder and fetching them is not built
// yet: until it is, nothing is listed or fetched, and the local profiles stay as they are.

namespace dorvask {

void CloudUserAccountSyncLogic::startiCloud() {}

void CloudUserAccountSyncLogic::stopiCloud() {}

void CloudUserAccountSyncLogic::metadataQuerySearchAllQueryFinish() {}

void CloudUserAccountSyncLogic::metadataQuerySearchAllQuery() {}

void CloudUserAccountSyncLogic::parseAllAccountQuery(const std::shared_ptr<CloudMetadataQuery>&) {}

void CloudUserAccountSyncLogic::parseAccounts(const QList<CloudMetadataItem>&) {}

void CloudUserAccountSyncLogic::parseAccountsData(const QList<CloudMetadataItem>&) {}

void CloudUserAccountSyncLogic::checkLastAccount(const QList<CloudMetadataItem>&) {}

bool CloudUserAccountSyncLogic::existsAccounts(const std::shared_ptr<UserAccount>&,
                                               const QList<CloudMetadataItem>&) const
{
    return false;
}

bool CloudUserAccountSyncLogic::accountRestoreBackupOniCloud(const std::shared_ptr<UserAccount>&,
                                                             const std::shared_ptr<UserAccount>&)
{
    return false;
}

void CloudUserAccountSyncLogic::findiCloudAccount(const std::shared_ptr<UserAccount>&) {}

bool CloudUserAccountSyncLogic::isLastAccount(const std::shared_ptr<UserAccount>&) const
{
    return false;
}

bool CloudUserAccountSyncLogic::downloadItemIfNotAvailable(const CloudMetadataItem&)
{
    return false;
}

bool CloudUserAccountSyncLogic::databaseInCloud(const std::shared_ptr<UserAccount>&) const
{
    return false;
}

std::optional<CloudMetadataItem>
CloudUserAccountSyncLogic::itemiCloudDatabase(const std::shared_ptr<UserAccount>&) const
{
    return std::nullopt;
}

bool CloudUserAccountSyncLogic::allAccountDataDownload(const std::shared_ptr<UserAccount>&)
{
    return false;
}

void CloudUserAccountSyncLogic::downloadAccountFromiCloud(const std::shared_ptr<UserAccount>&) {}

void CloudUserAccountSyncLogic::checkDownloadDatabase(const QString&,
                                                      const std::shared_ptr<UserAccount>&)
{}

bool CloudUserAccountSyncLogic::checkSizeAndInterityDatabaseTo(const QString&)
{
    return false;
}

void CloudUserAccountSyncLogic::checkGuideImage(const std::shared_ptr<UserAccount>&) {}

bool CloudUserAccountSyncLogic::urlIsAccountData(const QString&) const
{
    return false;
}

QString CloudUserAccountSyncLogic::accountPrimaryKey(const QString&) const
{
    return {};
}

std::shared_ptr<UserAccount> CloudUserAccountSyncLogic::readRecord(const QString&, const QString&)
{
    return {};
}

void CloudUserAccountSyncLogic::mergeRecord(const std::shared_ptr<UserAccount>&,
                                            const std::shared_ptr<UserAccount>&)
{}

void CloudUserAccountSyncLogic::fetchForTakeover(const std::shared_ptr<UserAccount>&,
                                                 const CloudMetadataItem&)
{}

void CloudUserAccountSyncLogic::checkZeroBytesDatabase(const std::shared_ptr<UserAccount>&,
                                                       const CloudMetadataItem&)
{}

} // namespace dorvask
