/*
 * Times how long a profile takes to reach an empty cloud folder, set against plain copies of its
 * files. Each iteration stops both sync parts, empties the cloud folder and two local ones, resets
 * the account's sent marks and only then starts the watch. The loop starts the profile sync alone;
 * the change-file sync has to be running by the end of the timed part. The order of stopping,
 * waiting and emptying matters, as a pass still at work could write into a folder just emptied.
 */
#include "CloudFirstSendBench.h"

#include "BenchProfile.h"
#include "CloudBenchProfile.h"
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

// The folder itself is made again at once, so the sync finds it present but empty.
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
    CloudBenchProfile cloud(documents);
    if (!cloud.failure().isEmpty()) {
        state.SkipWithError(qPrintable(cloud.failure()));
        return;
    }
    std::shared_ptr<DatabaseProvider> provider = cloud.provider();
    CloudUserAccountSyncLogic* logic = cloud.logic();
    const std::shared_ptr<UserAccount> account = cloud.account();
    auto* profiles = dynamic_cast<UserAccountSyncLogic*>(cloud.list().accountLogic());
    // Each lookup hangs on the one before it: no provider gives no journal, and no journal gives
    // no change sync, so the single check below covers the whole chain.
    auto* journal = provider ? provider->logicFor<SyncLogic, Sync>() : nullptr;
    auto* changes = journal ? dynamic_cast<CloudSyncLogic*>(journal->cloudLogic()) : nullptr;
    if (profiles == nullptr || changes == nullptr) {
        state.SkipWithError("the profile did not open with its cloud objects");
        return;
    }
    const QString local = account->accountPath();
    const QStringList files = CloudBenchProfile::filesBelow(local);
    settle(*provider);

    double path = 0;
    double floor = 0;
    qint64 changeFiles = 0;
    for (auto _ : state) {
        logic->stopiCloud();
        changes->stopiCloud();
        logic->waitForPasses();
        changes->waitForIdle();
        emptyFolder(cloud.containerPath());
        emptyFolder(BaseProvider::tmpiCloudPath());
        emptyFolder(BaseProvider::firstiCloudPath());
        if (!makeNeverSent(*profiles, account)) {
            state.SkipWithError("the profile could not be marked as never sent");
            // SkipWithError does not leave a range-for loop by itself, hence the break.
            break;
        }
        settle(*provider);

        Stopwatch watch;
        logic->startiCloud();
        logic->waitForPasses();
        // Handled events can queue new work and finished work can post new events, so the two are
        // drained in turn for three rounds, which count towards the measured time.
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::processEvents();
            changes->waitForIdle();
        }
        const double took = watch.seconds();
        path += took;
        state.SetIterationTime(took);
        // A short time means nothing unless the work was done, so the run fails when the
        // change-file sync is not running or the account has not come to state 2.
        if (!changes->isRunning() || account->typeDownloadDatabase() != 2) {
            state.SkipWithError("the profile's change files did not start");
            break;
        }
        // Overwritten on each round, so the counter below shows the last send alone and not a sum.
        changeFiles = CloudBenchProfile::filesBelow(QDir(cloud.containerPath())
                                                        .filePath(CloudSyncLogic::appFolderName() +
                                                                  QStringLiteral("/.") +
                                                                  account->primaryKey()))
                          .size() +
                      CloudBenchProfile::filesBelow(BaseProvider::tmpiCloudPath()).size();

        // The floor: every file of the profile's folder copied as it is.
        floor += cloud.copyAsTheyAre(files, local);
        settle(*provider);
    }
    state.counters["files"] = double(files.size());
    state.counters["uploaded_files"] =
        double(CloudBenchProfile::filesBelow(logic->accountDataiCloudUrl(account)).size());
    // Change files the first send left in the cloud folder or waiting to go: its history goes
    // inside the database, not as files.
    state.counters["change_files"] = double(changeFiles);
    reportFloor(state, path, floor);

    // Both parts are stopped and waited for while the provider is still held here; its last use in
    // this function is over when the share is dropped.
    logic->stopiCloud();
    changes->stopiCloud();
    logic->waitForPasses();
    changes->waitForIdle();
    provider.reset();
}

} // namespace dorvask::bench
