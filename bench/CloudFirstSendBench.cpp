#include "CloudFirstSendBench.h"

#include "BenchProfile.h"
#include "foundation/DocumentsFolder.h"
#include "foundation/UserDefaults.h"
#include "logic/SyncLogic.h"
#include "logic/UserAccountSyncLogic.h"
#include "model/UserAccount.h"
#include "platform/CloudContainer.h"
#include "schema/DatabaseProvider.h"
#include "storage/AccountDataProvider.h"
#include "storage/BaseProvider.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/CloudUserAccountSync.h"
#include "storage/OpenProfile.h"
#include "sync/CloudSyncLogic.h"
#include "sync/CloudUserAccountSyncLogic.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace dorvask::bench {

namespace {

QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

void emptyFolder(const QString& folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

// The profile as one the cloud never had: not matched yet, nothing of it sent.
bool makeNeverSent(UserAccountSyncLogic& profiles, const std::shared_ptr<UserAccount>& account)
{
    account->setTypeDownloadDatabase(0);
    account->setAllDataSendToiCloud(false);
    account->setDateLastSendiCloud(QDateTime());
    return profiles.editAccountFromiCloud(account);
}

} // namespace

void cloudFirstSend(benchmark::State& state, const QString& documents)
{
    BenchProfile profile(documents);
    const QString parent = QFileInfo(QDir(documents).absolutePath()).absolutePath();
    QTemporaryDir container(QDir(parent).filePath(QStringLiteral("cloud-XXXXXX")));
    QTemporaryDir scratch(QDir(parent).filePath(QStringLiteral("copies-XXXXXX")));
    if (!profile.isValid() || !container.isValid() || !scratch.isValid()) {
        state.SkipWithError("the profile could not be copied");
        return;
    }
    DocumentsFolder::setPath(profile.documents());
    CloudSyncLogic::registerTransport();
    UserDefaults::standard().setObject(container.path(), CloudContainer::folderKey());
    auto list = std::make_shared<AccountDataProvider>();
    OpenProfile::setAccountProvider(list);
    BaseSettingsHandler::setUseiCloud(true);
    std::shared_ptr<DatabaseProvider> provider = profile.open();
    auto* logic = dynamic_cast<CloudUserAccountSyncLogic*>(list->syncAccountLogic());
    auto* profiles = dynamic_cast<UserAccountSyncLogic*>(list->accountLogic());
    const std::shared_ptr<UserAccount> account = list->lastAccount();
    auto* journal = provider ? provider->logicFor<SyncLogic, Sync>() : nullptr;
    auto* changes = journal ? dynamic_cast<CloudSyncLogic*>(journal->cloudLogic()) : nullptr;
    if (!provider || logic == nullptr || profiles == nullptr || !account || changes == nullptr) {
        state.SkipWithError("the profile did not open with its cloud objects");
        BenchProfile::close(provider);
        OpenProfile::setAccountProvider(nullptr);
        return;
    }
    const QString local = account->accountPath();
    const QStringList files = filesBelow(local);
    settle(*provider);

    double path = 0;
    double floor = 0;
    qint64 changeFiles = 0;
    for (auto _ : state) {
        logic->stopiCloud();
        changes->stopiCloud();
        logic->waitForPasses();
        changes->waitForIdle();
        emptyFolder(container.path());
        emptyFolder(BaseProvider::tmpiCloudPath());
        emptyFolder(BaseProvider::firstiCloudPath());
        if (!makeNeverSent(*profiles, account)) {
            state.SkipWithError("the profile could not be marked as never sent");
            break;
        }
        settle(*provider);

        Stopwatch watch;
        logic->startiCloud();
        logic->waitForPasses();
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::processEvents();
            changes->waitForIdle();
        }
        const double took = watch.seconds();
        path += took;
        state.SetIterationTime(took);
        if (!changes->isRunning() || account->typeDownloadDatabase() != 2) {
            state.SkipWithError("the profile's change files did not start");
            break;
        }
        changeFiles = filesBelow(QDir(container.path())
                                     .filePath(CloudSyncLogic::appFolderName() +
                                               QStringLiteral("/.") + account->primaryKey()))
                          .size() +
                      filesBelow(BaseProvider::tmpiCloudPath()).size();

        // The floor: every file of the profile's folder copied as it is.
        QDir(scratch.path()).removeRecursively();
        Stopwatch raw;
        for (const QString& file : files) {
            const QString target =
                QDir(scratch.path()).filePath(QDir(local).relativeFilePath(file));
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile::copy(file, target);
        }
        floor += raw.seconds();
        settle(*provider);
    }
    state.counters["files"] = double(files.size());
    state.counters["uploaded_files"] =
        double(filesBelow(logic->accountDataiCloudUrl(account)).size());
    // Change files the first send left in the cloud folder or waiting to go: its history goes
    // inside the database, not as files.
    state.counters["change_files"] = double(changeFiles);
    reportFloor(state, path, floor);

    logic->stopiCloud();
    changes->stopiCloud();
    logic->waitForPasses();
    changes->waitForIdle();
    BenchProfile::close(provider);
    BaseSettingsHandler::setUseiCloud(false);
    OpenProfile::setAccountProvider(nullptr);
    list.reset();
    SyncTransport::setMaker(nullptr);
    CloudUserAccountSync::setMaker(nullptr);
    UserDefaults::standard().setObject(QString(), CloudContainer::folderKey());
}

} // namespace dorvask::bench
