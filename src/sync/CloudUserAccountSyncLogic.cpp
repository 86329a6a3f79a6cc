#include "sync/CloudUserAccountSyncLogic.h"

#include "foundation/Dispatch.h"
#include "foundation/SerialQueue.h"
#include "logic/UserAccountSyncLogic.h"
#include "model/UserAccount.h"

#include <QMutexLocker>
#include <QSysInfo>

#include <utility>

namespace dorvask {

namespace {

struct FolderChooserSlot
{
    QMutex mutex;
    CloudUserAccountSyncLogic::FolderChooser chooser;
};

FolderChooserSlot& folderChooserSlot()
{
    static FolderChooserSlot slot;
    return slot;
}

} // namespace

CloudUserAccountSyncLogic::CloudUserAccountSyncLogic()
    : m_queueCloud(std::make_unique<SerialQueue>())
    , m_guard(std::make_shared<Guard>())
{
    m_guard->owner = this;
}

CloudUserAccountSyncLogic::~CloudUserAccountSyncLogic()
{
    {
        QMutexLocker lock(&m_guard->mutex);
        m_guard->owner = nullptr;
    }
    stopiCloud();
    m_queueCloud->waitUntilIdle();
}

void CloudUserAccountSyncLogic::registerMaker()
{
    CloudUserAccountSync::setMaker([] { return std::make_unique<CloudUserAccountSyncLogic>(); });
}

void CloudUserAccountSyncLogic::setFolderChooser(FolderChooser chooser)
{
    QMutexLocker lock(&folderChooserSlot().mutex);
    folderChooserSlot().chooser = std::move(chooser);
}

// ---- Addresses

QString CloudUserAccountSyncLogic::accountFolder()
{
    return {};
}

QString CloudUserAccountSyncLogic::accountiCloudUrl(const std::shared_ptr<UserAccount>&)
{
    return {};
}

QString CloudUserAccountSyncLogic::accountDataiCloudUrl(const std::shared_ptr<UserAccount>&)
{
    return {};
}

QString CloudUserAccountSyncLogic::accountDataLocalUrl(const std::shared_ptr<UserAccount>&)
{
    return {};
}

QString CloudUserAccountSyncLogic::localiCloudDatabase(const std::shared_ptr<UserAccount>&)
{
    return {};
}

QString CloudUserAccountSyncLogic::accountDatabasePath(const std::shared_ptr<UserAccount>&)
{
    return {};
}

QString CloudUserAccountSyncLogic::iCloudUrl(const QString&, const std::shared_ptr<UserAccount>&)
{
    return {};
}

QString CloudUserAccountSyncLogic::localUrl(const QString&, const std::shared_ptr<UserAccount>&)
{
    return {};
}

QString CloudUserAccountSyncLogic::dateWriteProfileDataToiCloudKey()
{
    return QStringLiteral("DateWriteToiCloud");
}

// ---- Writing to the cloud

void CloudUserAccountSyncLogic::sendFile(const QString&, const std::shared_ptr<UserAccount>&) {}

void CloudUserAccountSyncLogic::sendOneFile(const QString&, const std::shared_ptr<UserAccount>&) {}

void CloudUserAccountSyncLogic::firstSendAccountToiCloud(const std::shared_ptr<UserAccount>&) {}

void CloudUserAccountSyncLogic::saveAccountToiCloud(const std::shared_ptr<UserAccount>&) {}

void CloudUserAccountSyncLogic::sendAccountToiCloud(const std::shared_ptr<UserAccount>&) {}

void CloudUserAccountSyncLogic::deleteAccountFromiCloud(const std::shared_ptr<UserAccount>&) {}

void CloudUserAccountSyncLogic::removeAccountFromiCloud(const std::shared_ptr<UserAccount>&) {}

void CloudUserAccountSyncLogic::rewriteAccountFromiCloud(const std::shared_ptr<UserAccount>&) {}

void CloudUserAccountSyncLogic::sendDateWriteProfileDataToiCloud(
    const std::shared_ptr<UserAccount>&)
{}

void CloudUserAccountSyncLogic::checkDateWriteCurrentProfile() {}

QByteArray CloudUserAccountSyncLogic::recordBytes(const UserAccount&)
{
    return {};
}

// ---- The switch

void CloudUserAccountSyncLogic::startiCloudIfNeed() {}

void CloudUserAccountSyncLogic::startDataiCloudIfNeed() {}

void CloudUserAccountSyncLogic::iCloudOff() {}

// ---- Alerts

void CloudUserAccountSyncLogic::showAlert(AlertOffer) {}

void CloudUserAccountSyncLogic::alertViewClickedButtonAtIndex(int, int) {}

void CloudUserAccountSyncLogic::answerSettingsOff(int) {}

void CloudUserAccountSyncLogic::refreshSyncIndicatorOnMain() const {}

// ---- Status word

int CloudUserAccountSyncLogic::statusiCloudSync() const
{
    return m_statusiCloudSync.load();
}

void CloudUserAccountSyncLogic::setStatusiCloudSync(int status)
{
    m_statusiCloudSync.store(status);
}

void CloudUserAccountSyncLogic::increaseStatusiCloudSync(int) {}

void CloudUserAccountSyncLogic::decreaseStatusiCloudSync(int) {}

QString CloudUserAccountSyncLogic::iCloudStatusText() const
{
    return {};
}

// ---- For tests and benchmarks

void CloudUserAccountSyncLogic::waitForIdle()
{
    m_queueCloud->waitUntilIdle();
}

SerialQueue& CloudUserAccountSyncLogic::queueCloud()
{
    return *m_queueCloud;
}

QString CloudUserAccountSyncLogic::iCloudContainerUrl() const
{
    QMutexLocker lock(&m_addressMutex);
    return m_iCloudContainerUrl;
}

void CloudUserAccountSyncLogic::setiCloudContainerUrl(const QString& address)
{
    QMutexLocker lock(&m_addressMutex);
    m_iCloudContainerUrl = address;
}

QString CloudUserAccountSyncLogic::modelName()
{
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QSysInfo::prettyProductName() : host;
}

std::shared_ptr<UserAccountSyncLogic> CloudUserAccountSyncLogic::accountLogic() const
{
    return {};
}

QString CloudUserAccountSyncLogic::containerAddress() const
{
    return {};
}

} // namespace dorvask
