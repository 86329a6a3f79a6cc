/*
 * Measures change-file sync in three situations: a pass over a folder this profile has just
 * filled, a pass over a folder topped up with foreign deletions, and editor saves with sync
 * switched on. CloudProfile holds the working copy, the cloud folder and the process-wide settings
 * for one benchmark, and startAndSettle() brings both sides into step before a watch is started.
 * The two pass benchmarks compare the count of opened files before and after the loop and fail if
 * it grew. The save benchmark calls timedSaves() twice per iteration, with sync on and then off
 * for the floor.
 */
#include "CloudSyncBench.h"

#include "BenchProfile.h"
#include "SaveInputs.h"
#include "foundation/DocumentsFolder.h"
#include "foundation/SerialQueue.h"
#include "foundation/UserDefaults.h"
#include "logic/BalanceLogic.h"
#include "logic/CategoryLogic.h"
#include "logic/ChangeFile.h"
#include "logic/PayeeLogic.h"
#include "logic/SyncLogic.h"
#include "logic/TransactionEditorValues.h"
#include "logic/TransactionLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "make-profile/ProfileMaker.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Payee.h"
#include "model/Periodicity.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "model/UserAccount.h"
#include "platform/CloudContainer.h"
#include "schema/DatabaseProvider.h"
#include "storage/AccountDataProvider.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/OpenProfile.h"
#include "sync/CloudSyncLogic.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace dorvask::bench {

namespace {

// QDir takes an empty path as the working directory, so that case is answered with 0 instead of a
// count of unrelated files. Files in subfolders are not counted.
qint64 filesIn(const QString& folder)
{
    return folder.isEmpty() ? 0 : QDir(folder).entryList(QDir::Files | QDir::Hidden).size();
}

// A working copy of the profile opened with cloud synchronisation on, in step with a cloud
// folder beside it.
class CloudProfile
{
public:
    explicit CloudProfile(const QString& documents)
        : m_profile(documents)
        , m_container(QDir(QFileInfo(QDir(documents).absolutePath()).absolutePath())
                          .filePath(QStringLiteral("cloud-XXXXXX")))
    {
        // Returning here leaves provider null, which isValid() reports as false, before a setting
        // has been touched.
        if (!m_profile.isValid() || !m_container.isValid())
            return;
        DocumentsFolder::setPath(m_profile.documents());
        CloudSyncLogic::registerTransport();
        UserDefaults::standard().setObject(m_container.path(), CloudContainer::folderKey());
        m_list = std::make_shared<AccountDataProvider>();
        OpenProfile::setAccountProvider(m_list);
        // Kept with the profile list, so set once the list is there.
        BaseSettingsHandler::setUseiCloud(true);
        if (const auto account = m_list->lastAccount())
            account->setTypeDownloadDatabase(2);
        provider = m_profile.open();
    }
    ~CloudProfile()
    {
        // The sync is stopped and drained first, while the provider it is reached through is still
        // open; the settings and the list go after it.
        if (provider) {
            cloud().stopiCloud();
            cloud().waitForIdle();
        }
        BenchProfile::close(provider);
        BaseSettingsHandler::setUseiCloud(false);
        OpenProfile::setAccountProvider(nullptr);
        m_list.reset();
        SyncTransport::setMaker(nullptr);
        UserDefaults::standard().setObject(QString(), CloudContainer::folderKey());
    }
    CloudProfile(const CloudProfile&) = delete;
    CloudProfile& operator=(const CloudProfile&) = delete;

    // Tests the lookups that journal() and cloud() dereference unchecked, so benchmarks call it
    // before either. The order from left to right matters: journal() is reached only when its
    // result is known to exist.
    [[nodiscard]] bool isValid() const
    {
        return provider && provider->logicFor<SyncLogic, Sync>() != nullptr &&
               dynamic_cast<CloudSyncLogic*>(journal().cloudLogic()) != nullptr;
    }
    [[nodiscard]] SyncLogic& journal() const { return *provider->logicFor<SyncLogic, Sync>(); }
    [[nodiscard]] CloudSyncLogic& cloud() const
    {
        return *dynamic_cast<CloudSyncLogic*>(journal().cloudLogic());
    }
    [[nodiscard]] std::shared_ptr<UserAccount> account() const { return m_list->lastAccount(); }
    [[nodiscard]] QString databasePath() const { return m_profile.databasePath(); }
    [[nodiscard]] QString profileFolder() const
    {
        return QDir(m_container.path()).filePath(cloud().commonPathForiCloudURL());
    }

    // Starts synchronisation and lets the first passes of both queries run to their end.
    bool startAndSettle()
    {
        if (!cloud().startiCloud())
            return false;
        // The start goes on in events and queued work after startiCloud() has returned, so both
        // are drained, up to 200 times, until oldQuery() exists. If it is still null then, the
        // start has failed.
        for (int round = 0; round < 200 && cloud().oldQuery() == nullptr; ++round) {
            QCoreApplication::processEvents();
            cloud().waitForIdle();
        }
        if (cloud().oldQuery() == nullptr)
            return false;
        // Until nothing waits to be sent and a pass over the folder changes nothing.
        qint64 listed = -1;
        // The folder must hold the same number of files in two rounds running, with nothing
        // waiting in the second. The count to compare with starts at -1, so one round is never
        // enough: counts of 120, 300 and 300 end in the third round. After 1000 rounds without
        // this the result is false.
        for (int round = 0; round < 1000; ++round) {
            // Waiting files are written out first, so that the rescans after it can see them, and
            // the folder is counted only once the queues have been drained.
            cloud().writeToiCloud();
            cloud().waitForIdle();
            QCoreApplication::processEvents();
            cloud().newQuery()->rescan();
            cloud().oldQuery()->rescan();
            QCoreApplication::processEvents();
            cloud().waitForIdle();
            settle(*provider);
            const qint64 now = filesIn(profileFolder());
            const bool waiting = filesIn(cloud().baseTmpPathForiCloudURL()) > 0 ||
                                 filesIn(cloud().firstiCloudBaseUrl()) > 0;
            if (!waiting && now == listed)
                return true;
            listed = now;
        }
        return false;
    }

    std::shared_ptr<DatabaseProvider> provider;

private:
    BenchProfile m_profile;
    QTemporaryDir m_container;
    std::shared_ptr<AccountDataProvider> m_list;
};

} // namespace

void cloudPassUnchanged(benchmark::State& state, const QString& documents)
{
    CloudProfile profile(documents);
    if (!profile.isValid()) {
        state.SkipWithError("the profile did not open with cloud synchronisation");
        return;
    }
    // Nothing sent yet: the start stages every journaled item, the write pass puts each one's
    // change file into the cloud folder and the first passes read the folder once.
    profile.account()->setDateLastSendiCloud({});
    profile.account()->setAllDataSendToiCloud(false);
    if (!profile.startAndSettle()) {
        state.SkipWithError("cloud synchronisation did not start");
        return;
    }
    const qint64 files = filesIn(profile.profileFolder());
    CloudSyncLogic& cloud = profile.cloud();
    // Settling may have opened files already, so only the difference from this count is judged.
    const int openedBefore = cloud.filesOpened();
    double path = 0;
    double floor = 0;
    for (auto _ : state) {
        Stopwatch watch;
        // Rescans, passes and the loading queue's work all lie inside the watch; stopping it
        // before waitUntilIdle would leave out what the passes had put on that queue.
        cloud.newQuery()->rescan();
        cloud.oldQuery()->rescan();
        cloud.runPassesNow();
        cloud.q_loadData().waitUntilIdle();
        const double took = watch.seconds();
        path += took;
        state.SetIterationTime(took);

        // The floor: the folder listed with every file's date and size, and every journal date.
        Stopwatch raw;
        qint64 listed = 0;
        for (const QFileInfo& info :
             QDir(profile.profileFolder()).entryInfoList(QDir::Files | QDir::Hidden)) {
            benchmark::DoNotOptimize(info.lastModified());
            benchmark::DoNotOptimize(info.size());
            ++listed;
        }
        // The floor pays for opening and closing its own connection too, as both calls lie inside
        // its watch.
        sqlite3* db = openRaw(profile.databasePath());
        benchmark::DoNotOptimize(stepAll(db, "SELECT `itemId`, `systemDate` FROM `sync`"));
        sqlite3_close(db);
        floor += raw.seconds();
        benchmark::DoNotOptimize(listed);
        QCoreApplication::processEvents();
    }
    const int opened = cloud.filesOpened() - openedBefore;
    state.counters["files"] = double(files);
    state.counters["files_opened"] = opened;
    reportFloor(state, path, floor);
    if (opened != 0)
        state.SkipWithError("a pass over merged files opened one");
}

void cloudIdlePass(benchmark::State& state, const QString& documents, int files)
{
    CloudProfile profile(documents);
    if (!profile.isValid()) {
        state.SkipWithError("the profile did not open with cloud synchronisation");
        return;
    }
    if (!profile.startAndSettle()) {
        state.SkipWithError("cloud synchronisation did not start");
        return;
    }
    // Deletions of items this profile never held: merged without a row to touch, and read once
    // like any file another machine left.
    const QString folder = profile.profileFolder();
    auto deletion = std::make_shared<Sync>();
    deletion->setTableName(QStringLiteral("payee"));
    deletion->setAction(Sync::Delete);
    deletion->setSystemDate(QDateTime::fromSecsSinceEpoch(1000000000));
    // Numbering starts at the count already there: with 40 files present and 1000 wanted, 960 are
    // added. If the folder holds as many or more, nothing is written.
    for (qint64 n = filesIn(folder); n < files; ++n) {
        // The number is padded to twelve digits, so 42 gives an id ending in 000000000042 and each
        // round has an id of its own.
        deletion->setItemId(
            QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
        const std::optional<QByteArray> bytes = ChangeFile::encode(deletion);
        QFile file(QDir(folder).filePath(CloudSyncLogic::changeFileName(deletion->itemId())));
        // A short write counts as a failure too. The file is closed at the end of each round, so
        // its bytes are on disk before a pass looks at the folder.
        if (!bytes || !file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size()) {
            state.SkipWithError("the cloud folder could not be filled");
            return;
        }
    }
    CloudSyncLogic& cloud = profile.cloud();
    // One untimed pass takes in the files just added. The opened count is read after it, so those
    // reads do not fail the check at the end.
    cloud.newQuery()->rescan();
    cloud.oldQuery()->rescan();
    cloud.runPassesNow();
    cloud.q_loadData().waitUntilIdle();
    settle(*profile.provider);
    const int openedBefore = cloud.filesOpened();
    double path = 0;
    double floor = 0;
    for (auto _ : state) {
        Stopwatch watch;
        cloud.newQuery()->rescan();
        cloud.oldQuery()->rescan();
        cloud.runPassesNow();
        cloud.q_loadData().waitUntilIdle();
        const double took = watch.seconds();
        path += took;
        state.SetIterationTime(took);

        // The floor: the folder listed with every file's date and size.
        Stopwatch raw;
        qint64 listed = 0;
        for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files)) {
            benchmark::DoNotOptimize(info.lastModified());
            benchmark::DoNotOptimize(info.size());
            ++listed;
        }
        floor += raw.seconds();
        benchmark::DoNotOptimize(listed);
        QCoreApplication::processEvents();
    }
    const int opened = cloud.filesOpened() - openedBefore;
    state.counters["files"] = double(filesIn(folder));
    state.counters["files_opened"] = opened;
    reportFloor(state, path, floor);
    if (opened != 0)
        state.SkipWithError("a pass over files read before opened one");
}

namespace {

// Seconds until every one of `count` editor saves completed; negative when one failed.
double timedSaves(DatabaseProvider& provider, const SaveInputs& in, int count)
{
    auto* logic = provider.logicFor<TransactionLogic, Transaction>();
    // The completions write to these locals by reference, so the function must not return before
    // all the saves are accounted for.
    int stored = 0;
    int failed = 0;
    QObject context;
    Stopwatch watch;
    for (int n = 0; n < count; ++n) {
        // A save refused on the spot is entered as failed here, so the wait below still reaches
        // count: 100 saves with one refused end as 99 stored and 1 failed, and the result is -1. A
        // null transaction in the completion counts as a failure as well.
        if (!logic->saveTransaction(
                std::make_shared<Transaction>(), saveValues(in, n), nullptr, &context,
                [&](const TransactionLogic::TransactionPtr& t) { (t ? stored : failed) += 1; }))
            ++failed;
    }
    // The editor's saves run on the loading queue; done is when every completion arrived.
    while (stored + failed < count) {
        // An idle queue is not enough: completions posted to this thread run only when its events
        // are handled.
        provider.q_loadData().waitUntilIdle();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    const double took = watch.seconds();
    return failed > 0 ? -1 : took;
}

} // namespace

void saveTransactionsCloudOn(benchmark::State& state, const QString& documents, int saves)
{
    CloudProfile profile(documents);
    if (!profile.isValid()) {
        state.SkipWithError("the profile did not open with cloud synchronisation");
        return;
    }
    DatabaseProvider& provider = *profile.provider;
    const std::optional<SaveInputs> inputs = saveInputsOf(provider);
    if (!inputs) {
        state.SkipWithError("the profile lacks what a save needs");
        return;
    }
    const SaveInputs& in = *inputs;
    if (!profile.startAndSettle()) {
        state.SkipWithError("cloud synchronisation did not start");
        return;
    }
    CloudSyncLogic& cloud = profile.cloud();
    double path = 0;
    double floor = 0;
    double sent = 0;
    for (auto _ : state) {
        const double took = timedSaves(provider, in, saves);
        if (took < 0) {
            state.SkipWithError("a save failed");
            break;
        }
        path += took;
        state.SetIterationTime(took);
        // Sending is timed apart from the saves and shown as sent_ms; it enters neither the path
        // nor the floor.
        Stopwatch sending;
        cloud.writeToiCloud();
        cloud.waitForIdle();
        sent += sending.seconds();
        // Settling between the two runs keeps work left by the first out of the floor.
        settle(provider);

        // The floor: the same saves with synchronisation switched off.
        BaseSettingsHandler::setUseiCloud(false);
        const double plain = timedSaves(provider, in, saves);
        // Switched on again before the result is looked at, so a failed run does not leave it off.
        BaseSettingsHandler::setUseiCloud(true);
        if (plain < 0) {
            state.SkipWithError("a save failed");
            break;
        }
        floor += plain;
        settle(provider);
    }
    // 100 saves an iteration over 5 iterations in 2.5 seconds give 200 per second. A path of 0 is
    // replaced by 1 to avoid dividing by zero.
    state.counters["saves_per_s"] =
        benchmark::Counter(double(saves) * double(state.iterations()) / (path > 0 ? path : 1));
    // The flag makes the library divide by the number of iterations: 0.6 seconds over 3 iterations
    // is shown as 200.
    state.counters["sent_ms"] =
        benchmark::Counter(sent * 1000.0, benchmark::Counter::kAvgIterations);
    reportFloor(state, path, floor);
}

} // namespace dorvask::bench
