/*
 * Times one call that sends a whole profile to the cloud folder, and in the same loop a plain copy
 * of the profile's files. The list of files is taken once before the loop, so the floor and the
 * counters speak of the same set. The account's cloud folder is deleted ahead of the watch on each
 * round, which keeps a later round from finding files already there.
 */
#include "CloudProfileBench.h"

#include "BenchProfile.h"
#include "CloudBenchProfile.h"
#include "foundation/DocumentsFolder.h"
#include "foundation/UserDefaults.h"
#include "model/UserAccount.h"
#include "platform/CloudContainer.h"
#include "schema/DatabaseProvider.h"
#include "storage/AccountDataProvider.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/CloudUserAccountSync.h"
#include "storage/OpenProfile.h"
#include "sync/CloudSyncLogic.h"
#include "sync/CloudUserAccountSyncLogic.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace dorvask::bench {

namespace {

qint64 bytesOf(const QStringList& files)
{
    qint64 bytes = 0;
    for (const QString& file : files)
        bytes += QFileInfo(file).size();
    return bytes;
}

} // namespace

void cloudProfileUpload(benchmark::State& state, const QString& documents)
{
    CloudBenchProfile cloud(documents);
    if (!cloud.failure().isEmpty()) {
        state.SkipWithError(qPrintable(cloud.failure()));
        return;
    }
    std::shared_ptr<DatabaseProvider> provider = cloud.provider();
    CloudUserAccountSyncLogic* logic = cloud.logic();
    const std::shared_ptr<UserAccount> account = cloud.account();
    const QString local = account->accountPath();
    const QString cloudFolder = logic->accountDataiCloudUrl(account);
    const QStringList files = CloudBenchProfile::filesBelow(local);

    // What the open started on its queues is over before anything is timed.
    settle(*provider);
    double path = 0;
    double floor = 0;
    for (auto _ : state) {
        QDir(cloudFolder).removeRecursively();
        Stopwatch watch;
        logic->firstSendAccountToiCloud(account);
        const double took = watch.seconds();
        path += took;
        state.SetIterationTime(took);

        // The floor: every file of the profile's folder copied as it is.
        floor += cloud.copyAsTheyAre(files, local);
        // Work the upload left on the provider's queues ends here, so it does not run into the
        // next round's time.
        settle(*provider);
    }
    state.counters["files"] = double(files.size());
    // A total of 5242880 bytes is shown as 5.0.
    state.counters["MiB"] = double(bytesOf(files)) / (1024.0 * 1024.0);
    // The cloud folder is cleared at the start of a round, not at its end, so the last upload is
    // still there to be counted.
    state.counters["uploaded_files"] = double(CloudBenchProfile::filesBelow(cloudFolder).size());
    reportFloor(state, path, floor);

    logic->waitForIdle();
    provider.reset();
}

} // namespace dorvask::bench
