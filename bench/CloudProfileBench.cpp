#include "CloudProfileBench.h"

#include "BenchProfile.h"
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

// The files of a folder at any depth, hidden ones included.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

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
    const std::shared_ptr<UserAccount> account = list->lastAccount();
    if (!provider || logic == nullptr || !account) {
        state.SkipWithError("the profile did not open with its cloud object");
        BenchProfile::close(provider);
        OpenProfile::setAccountProvider(nullptr);
        return;
    }
    const QString local = account->accountPath();
    const QString cloudFolder = logic->accountDataiCloudUrl(account);
    const QStringList files = filesBelow(local);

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
    state.counters["MiB"] = double(bytesOf(files)) / (1024.0 * 1024.0);
    state.counters["uploaded_files"] = double(filesBelow(cloudFolder).size());
    reportFloor(state, path, floor);

    logic->waitForIdle();
    BenchProfile::close(provider);
    BaseSettingsHandler::setUseiCloud(false);
    OpenProfile::setAccountProvider(nullptr);
    list.reset();
    SyncTransport::setMaker(nullptr);
    CloudUserAccountSync::setMaker(nullptr);
    UserDefaults::standard().setObject(QString(), CloudContainer::folderKey());
}

} // namespace dorvask::bench
