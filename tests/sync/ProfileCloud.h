#pragma once

// One installation with its profile open and the profile list's cloud object in reach: the
// container folder, the profiles folder in it and the queues the cloud work runs on.

#include "CloudInstallation.h"
#include "foundation/SerialQueue.h"
#include "foundation/ShellHooks.h"
#include "logic/UserAccountSyncLogic.h"
#include "storage/CloudUserAccountSync.h"
#include "support/TestDocuments.h"
#include "support/WaitForIdle.h"
#include "sync/CloudUserAccountSyncLogic.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace dorvask::test {

// Counts the redraws of the sync indicator as well.
class CountingShellHooks : public RecordingShellHooks
{
public:
    void refreshSyncIndicator() override
    {
        ++m_refreshes;
        RecordingShellHooks::refreshSyncIndicator();
    }
    [[nodiscard]] int refreshes() const { return m_refreshes.load(); }

private:
    std::atomic<int> m_refreshes{0};
};

struct ProfileCloud
{
    static constexpr int kSettleTimeoutMs = 120000;
    static constexpr int kSettlePollMs = 10;

    TestDocuments docs;
    QTemporaryDir container;
    std::shared_ptr<CountingShellHooks> shell = std::make_shared<CountingShellHooks>();
    std::unique_ptr<CloudInstallation> installation;

    ProfileCloud()
    {
        ShellHooks::setCurrent(shell);
        installation = std::make_unique<CloudInstallation>(container.path());
    }
    ~ProfileCloud()
    {
        if (installation) {
            (void)settle();
            installation->closeAll();
        }
        installation.reset();
        SyncTransport::setMaker(nullptr);
        CloudUserAccountSync::setMaker(nullptr);
        CloudUserAccountSyncLogic::setFolderChooser(nullptr);
        BaseSettingsHandler::setUseiCloud(false);
        ShellHooks::setCurrent(nullptr);
    }
    ProfileCloud(const ProfileCloud&) = delete;
    ProfileCloud& operator=(const ProfileCloud&) = delete;

    [[nodiscard]] CloudUserAccountSyncLogic& logic() const
    {
        return *dynamic_cast<CloudUserAccountSyncLogic*>(installation->list->syncAccountLogic());
    }
    [[nodiscard]] UserAccountSyncLogic& accounts() const
    {
        return *dynamic_cast<UserAccountSyncLogic*>(installation->list->accountLogic());
    }
    [[nodiscard]] std::shared_ptr<UserAccount> account() const { return installation->account(); }

    [[nodiscard]] QString accountsFolder() const
    {
        return QDir(container.path()).filePath(CloudUserAccountSyncLogic::accountFolder());
    }
    [[nodiscard]] QString cloudFile(const QString& relative) const
    {
        return QDir(accountsFolder()).filePath(relative);
    }

    // Waits until the profile queue, the open profile's loading queue and the pool are quiet,
    // handling the main thread's events meanwhile: work on those queues may wait for the main
    // thread (the profile list tells its observers there).
    [[nodiscard]] bool settle() const
    {
        QDeadlineTimer deadline(kSettleTimeoutMs);
        int quietRounds = 0;
        while (!deadline.hasExpired()) {
            QTest::qWait(kSettlePollMs);
            const bool quiet = logic().queueCloud().operationCount() == 0 &&
                               (!installation->provider ||
                                installation->provider->q_loadData().operationCount() == 0) &&
                               QThreadPool::globalInstance()->activeThreadCount() == 0;
            quietRounds = quiet ? quietRounds + 1 : 0;
            if (quietRounds >= 3)
                return true;
        }
        return false;
    }

    // Every file below the container, relative to it, with its size.
    [[nodiscard]] QStringList containerListing() const
    {
        QStringList files;
        QDirIterator it(container.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files.append(QDir(container.path()).relativeFilePath(path) + QLatin1Char(' ') +
                         QString::number(QFileInfo(path).size()));
        }
        files.sort();
        return files;
    }
};

} // namespace dorvask::test
