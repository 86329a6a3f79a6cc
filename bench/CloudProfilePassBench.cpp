/*
 * Times a single pass of the profile sync when there should be nothing for it to do. The profile's
 * folder and record are first mirrored into a temporary cloud folder, then the profile is opened,
 * the sync started and three untimed passes run. The loop measures runPassNow() against a bare
 * listing of the mirrored tree, and the growth of the read and copy counts decides whether the
 * result stands. The settings touched are process-wide, so each way out after they are set goes
 * through finish().
 */
#include "CloudProfilePassBench.h"

#include "BenchProfile.h"
#include "foundation/DocumentsFolder.h"
#include "foundation/SerialQueue.h"
#include "foundation/UserDefaults.h"
#include "logic/SyncLogic.h"
#include "model/UserAccount.h"
#include "platform/CloudContainer.h"
#include "schema/DatabaseProvider.h"
#include "storage/AccountDataProvider.h"
#include "storage/BaseSettingsHandler.h"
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

// The profile's folder and record as another installation's whole upload leaves them.
bool mirrorProfile(const QString& documents, const QString& profilesFolder,
                   const std::shared_ptr<UserAccount>& account)
{
    const QString key = account->primaryKey();
    // The local folder has a leading dot and the cloud one has none: for a key K, .K in the
    // documents folder becomes K in the profiles folder, with K.data beside it as the record.
    const QString from = QDir(documents).filePath(QLatin1Char('.') + key);
    const QString to = QDir(profilesFolder).filePath(key);
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(source, target))
            return false;
    }
    const QString record = QDir(profilesFolder).filePath(key + QStringLiteral(".data"));
    if (!SyncLogic::writeObject(account, record))
        return false;
    // setFileTime needs an open file, and ReadWrite opens it without cutting off the record just
    // written. The date is set last because writing the record gives it the present time in place
    // of the account's last change.
    QFile file(record);
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(account->dateLastChangeAccount(), QFileDevice::FileModificationTime);
}

qint64 listTree(const QString& folder)
{
    qint64 listed = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // DoNotOptimize keeps the compiler from dropping the date and size, whose values are not
        // used otherwise.
        benchmark::DoNotOptimize(info.lastModified());
        benchmark::DoNotOptimize(info.size());
        ++listed;
    }
    return listed;
}

} // namespace

void cloudProfilePass(benchmark::State& state, const QString& documents)
{
    BenchProfile profile(documents);
    QTemporaryDir container(QDir(QFileInfo(QDir(documents).absolutePath()).absolutePath())
                                .filePath(QStringLiteral("cloud-XXXXXX")));
    if (!profile.isValid() || !container.isValid()) {
        state.SkipWithError("no working copy of the profile");
        return;
    }
    DocumentsFolder::setPath(profile.documents());
    CloudSyncLogic::registerTransport();
    UserDefaults::standard().setObject(container.path(), CloudContainer::folderKey());
    auto list = std::make_shared<AccountDataProvider>();
    OpenProfile::setAccountProvider(list);
    BaseSettingsHandler::setUseiCloud(true);
    const auto account = list->lastAccount();
    auto* logic = dynamic_cast<CloudUserAccountSyncLogic*>(list->syncAccountLogic());
    std::shared_ptr<DatabaseProvider> provider;
    const QString profiles =
        QDir(container.path()).filePath(CloudUserAccountSyncLogic::accountFolder());
    // Captures by reference, so it closes the provider assigned further down, which is still null
    // when the mirror fails. The sync is stopped and idle before the list it was taken from is let
    // go.
    const auto finish = [&] {
        if (logic != nullptr) {
            logic->stopiCloud();
            logic->waitForIdle();
        }
        BenchProfile::close(provider);
        BaseSettingsHandler::setUseiCloud(false);
        OpenProfile::setAccountProvider(nullptr);
        list.reset();
        SyncTransport::setMaker(nullptr);
        UserDefaults::standard().setObject(QString(), CloudContainer::folderKey());
    };
    // The mirror is made before the profile is opened, so its database is copied before this
    // benchmark's provider can write to it.
    if (!account || logic == nullptr || !mirrorProfile(profile.documents(), profiles, account)) {
        finish();
        state.SkipWithError("the profile could not be mirrored into the cloud folder");
        return;
    }
    account->setTypeDownloadDatabase(2);
    account->setAllFilesDownload(true);
    provider = profile.open();
    logic->startiCloud();
    // The first passes make the checks that run once per start.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents();
        logic->runPassNow();
    }
    if (!provider || !logic->isProfileQueryRunning()) {
        finish();
        state.SkipWithError("the profile query did not start");
        return;
    }

    // The untimed passes may have read or copied files, so only growth from here on counts: 3
    // before and 3 after gives 0.
    const int readBefore = logic->recordsRead();
    const int copiedBefore = logic->filesCopied();
    double path = 0;
    double floor = 0;
    qint64 files = 0;
    for (auto _ : state) {
        Stopwatch watch;
        logic->runPassNow();
        const double took = watch.seconds();
        path += took;
        state.SetIterationTime(took);

        Stopwatch raw;
        files = listTree(profiles);
        floor += raw.seconds();
    }
    const int read = logic->recordsRead() - readBefore;
    const int copied = logic->filesCopied() - copiedBefore;
    state.counters["files"] = double(files);
    state.counters["records_read"] = read;
    state.counters["files_copied"] = copied;
    reportFloor(state, path, floor);
    // The counts were taken above, since logic is not to be used once finish() has let the list
    // go.
    finish();
    if (read != 0 || copied != 0)
        state.SkipWithError("a pass over a profile present locally read or copied a file");
}

} // namespace dorvask::bench
