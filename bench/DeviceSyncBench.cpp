/*
 * Measures how long two copies of the program take to sync with each other, each running in a
 * process of its own and steered over its standard input and output. The benchmark half starts
 * both processes, sends one command per line and reads one line back. The other half is the loop
 * those processes run, which turns each command into calls on a sync picker that answers its own
 * questions. For a sync, one side must listen first because its port goes to the side that
 * connects, and then both are asked to wait. Times are stamped inside the side processes and
 * subtracted here.
 */
#include "DeviceSyncBench.h"

#include "BenchProfile.h"
#include "foundation/DocumentsFolder.h"
#include "foundation/ShellHooks.h"
#include "foundation/UserDefaults.h"
#include "foundation/Version.h"
#include "logic/BalanceLogic.h"
#include "logic/LogicRegistry.h"
#include "logic/TransactionLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "model/Balance.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "model/UserAccount.h"
#include "platform/KeychainBackend.h"
#include "platform/KeychainItem.h"
#include "platform/PeerSession.h"
#include "schema/DatabaseProvider.h"
#include "storage/AccountDataProvider.h"
#include "storage/OpenProfile.h"
#include "sync/DeviceSyncRegistry.h"
#include "sync/DeviceSyncStream.h"
#include "sync/SyncPicker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace dorvask::bench {

namespace {

// The two machines: the side with the profile, whose installation identifier is the greater,
// and the other one.
const QString kGreater = QStringLiteral("FFFFFFFF-0000-4000-8000-000000000000");
const QString kLesser = QStringLiteral("00000000-0000-4000-8000-000000000000");
// Thirty minutes, 1,800,000 ms. The limit is this long because the answer to "wait" comes only
// when a whole sync has ended.
constexpr int kAnswerLimitMs = 30 * 60 * 1000;

// One clock for both processes: the system's monotonic clock.
qint64 monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The picker as a user who accepts the peer, confirms the code at once and merges on a first
// sync; it notes when the code was confirmed.
class HeadlessSyncUi : public SyncPickerUi
{
public:
    // Both connections use the session as their context object, so they end with it. The session
    // is also kept in a QPointer, which turns null when the session is destroyed; the command loop
    // tests it before asking for a port or connecting.
    void showPeerPicker(PeerSession& session) override
    {
        QObject::connect(&session, &PeerSession::peerRequest, &session,
                         [&session] { session.acceptPeer(); });
        QObject::connect(&session, &PeerSession::codeReady, &session, [this, &session] {
            codeConfirmedMs = monotonicMs();
            session.confirmCode(true);
        });
        this->session = &session;
    }
    void dismissPeerPicker() override {}
    // The answer is given before this call returns, so the sync never stops for a user and no
    // thinking time enters the measurement.
    void showFirstSyncQuestion(const FirstSyncQuestion&, std::function<void(int)> answer) override
    {
        answer(0);
    }
    void hideFirstSyncQuestion() override {}
    void closeSyncScreen() override {}

    QPointer<PeerSession> session;
    qint64 codeConfirmedMs = 0;
};

// The flush is needed because stdout is a pipe here and would be buffered in blocks: the benchmark
// process would wait for a line still held in this process.
void reply(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// A side process of the benchmark, driven line by line from the benchmark process.
class SideProcess
{
public:
    SideProcess(const QString& documents, const QString& installation)
    {
        // Only the error channel is forwarded to the benchmark's own. Standard output stays
        // readable through QProcess, since the answers come back on it.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--device-sync-side"), documents, installation});
    }
    ~SideProcess()
    {
        // Asks the side to leave by itself, so that it can close its profile, and kills it only
        // when it is still there 60 seconds after the answer.
        if (m_process.state() == QProcess::Running) {
            (void)ask(QStringLiteral("quit"));
            if (!m_process.waitForFinished(60000))
                m_process.kill();
        }
    }
    SideProcess(const SideProcess&) = delete;
    SideProcess& operator=(const SideProcess&) = delete;

    // The answer line; empty when the side ended first.
    QString ask(const QString& command)
    {
        // A process still starting is given up to 60 seconds. One that has already ended fails the
        // wait as well, so the caller gets an empty answer, which matches none of the expected
        // replies.
        if (m_process.state() != QProcess::Running && !m_process.waitForStarted(60000))
            return {};
        m_process.write(command.toUtf8() + '\n');
        // One read may bring only part of a line, so the loop goes on until a full line is there.
        // The time limit applies to each wait for output and not to the sum of them.
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(kAnswerLimitMs))
                return {};
        }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

private:
    QProcess m_process;
};

// What one side said of its sync: whether it completed, when its code was confirmed, when it
// ended, and its peak resident set since the last reset.
struct SideOutcome
{
    bool ok = false;
    qint64 codeMs = 0;
    qint64 endMs = 0;
    double peakMiB = 0;
};

// Reads the line that the side's report step writes: "done 1 5000 9200 310.5" gives ok, a code
// confirmed at 5000 ms, an end at 9200 ms and a peak of 310.5 MiB. The word count and order must
// match that step. An empty answer splits into one empty word and so gives nullopt.
std::optional<SideOutcome> outcomeOf(const QString& line)
{
    const QStringList words = line.split(QLatin1Char(' '));
    if (words.size() != 5 || words.at(0) != QLatin1String("done"))
        return std::nullopt;
    SideOutcome outcome;
    outcome.ok = words.at(1) == QLatin1String("1");
    outcome.codeMs = words.at(2).toLongLong();
    outcome.endMs = words.at(3).toLongLong();
    outcome.peakMiB = words.at(4).toDouble();
    return outcome;
}

// One sync of the two sides; the path from the first confirmed code to the last side's end.
std::optional<double> syncOnce(SideProcess& profile, SideProcess& other, SideOutcome& profileSide,
                               SideOutcome& otherSide)
{
    // The answer looks like "port 41234"; the text after its first five characters goes to the
    // other side as the port to connect to.
    const QString listening = profile.ask(QStringLiteral("listen"));
    if (!listening.startsWith(QLatin1String("port ")))
        return std::nullopt;
    if (other.ask(QStringLiteral("connect ") + listening.mid(5)) != QLatin1String("1"))
        return std::nullopt;
    // Asking one side after the other does not distort the result: a side that finishes before it
    // is asked keeps its outcome, and the end time was stamped when it finished.
    const auto first = outcomeOf(profile.ask(QStringLiteral("wait")));
    const auto second = outcomeOf(other.ask(QStringLiteral("wait")));
    if (!first || !second || !first->ok || !second->ok)
        return std::nullopt;
    profileSide = *first;
    otherSide = *second;
    // With codes confirmed at 1000 and 1040 ms and ends at 5000 and 5200 ms, the path is 5200 -
    // 1000 = 4200 ms, returned as 4.2 seconds. Subtracting across processes works only because
    // both stamps come from the same clock.
    const qint64 from = std::min(first->codeMs, second->codeMs);
    const qint64 to = std::max(first->endMs, second->endMs);
    return double(to - from) / 1000.0;
}

// The floor: the profile's database file copied, and its rows put into an empty profile with
// plain statements, one transaction.
double floorOf(const QString& databasePath, const QString& emptyDatabase)
{
    // The empty target is put in place before the watch starts, so the time covers the copy of the
    // profile's database, the attach, the inserts, the commit and the close. The scratch folder is
    // removed after the time has been read. A failed copy returns 0 and adds nothing to the floor.
    QTemporaryDir scratch;
    const QString copy = scratch.filePath(QStringLiteral("copy.sql"));
    const QString target = scratch.filePath(QStringLiteral("target.sql"));
    if (!QFile::copy(emptyDatabase, target))
        return 0;
    Stopwatch watch;
    if (!QFile::copy(databasePath, copy))
        return 0;
    sqlite3* db = openRaw(target, true);
    const QByteArray attach = "ATTACH DATABASE '" + copy.toUtf8() + "' AS src";
    benchmark::DoNotOptimize(stepAll(db, attach.constData()));
    benchmark::DoNotOptimize(stepAll(db, "BEGIN"));
    // SELECT * relies on both databases having the same columns in the same order. OR IGNORE
    // passes over rows that would break a unique key, such as rows the new profile already holds.
    for (int table = 0; table < devicesyncstream::TableCount; ++table) {
        const QByteArray name = devicesyncstream::tableName(table).toUtf8();
        const QByteArray sql =
            "INSERT OR IGNORE INTO main.`" + name + "` SELECT * FROM src.`" + name + "`";
        benchmark::DoNotOptimize(stepAll(db, sql.constData()));
    }
    // The `sync` table is copied by a statement of its own, next to the tables the device sync
    // stream lists, and inside the same transaction.
    benchmark::DoNotOptimize(
        stepAll(db, "INSERT OR IGNORE INTO main.`sync` SELECT * FROM src.`sync`"));
    benchmark::DoNotOptimize(stepAll(db, "COMMIT"));
    sqlite3_close(db);
    return watch.seconds();
}

// Takes the first hidden folder with a dash in its name that holds a database.sql. Without the
// Hidden filter, names starting with a dot would not be listed. The result is empty when no folder
// fits, and copying from it then fails.
QString databaseOf(const QString& documents)
{
    const QStringList profiles =
        QDir(documents).entryList({QStringLiteral(".*-*")}, QDir::Dirs | QDir::Hidden);
    for (const QString& folder : profiles) {
        const QString path =
            QDir(QDir(documents).filePath(folder)).filePath(QStringLiteral("database.sql"));
        if (QFile::exists(path))
            return path;
    }
    return {};
}

// Both sides ready: the copy of the generated profile on one, a new profile on the other (its
// database copied aside for the floor).
struct Sides
{
    explicit Sides(const QString& documents)
        : profile(documents)
    {
        if (!profile.isValid() || !otherDocuments.isValid())
            return;
        big = std::make_unique<SideProcess>(profile.documents(), kGreater);
        small = std::make_unique<SideProcess>(otherDocuments.path(), kLesser);
        // A side answers "ready" only once its profile is open and its event loop runs; one that
        // could not open a profile exits and gives an empty answer. The empty database is copied
        // after that, because the other folder starts out with nothing in it.
        valid = big->ask(QStringLiteral("ready")) == QLatin1String("1") &&
                small->ask(QStringLiteral("ready")) == QLatin1String("1");
        emptyDatabase = scratch.filePath(QStringLiteral("empty.sql"));
        valid = valid && QFile::copy(databaseOf(otherDocuments.path()), emptyDatabase);
    }

    // The order of these members matters. They are destroyed from last to first, so both processes
    // have ended before the temporary folders they work in are removed.
    BenchProfile profile;
    QTemporaryDir otherDocuments;
    QTemporaryDir scratch;
    QString emptyDatabase;
    std::unique_ptr<SideProcess> big;
    std::unique_ptr<SideProcess> small;
    bool valid = false;
};

} // namespace

// Each iteration needs new sides, since one sync fills the empty profile. The time is handed over
// by SetIterationTime, which counts only for a benchmark registered with manual time; starting the
// processes and running the floor then stay out of it.
void deviceSyncFirst(benchmark::State& state, const QString& documents)
{
    double path = 0;
    double floor = 0;
    double peakSender = 0;
    double peakReceiver = 0;
    for (auto _ : state) {
        Sides sides(documents);
        if (!sides.valid) {
            state.SkipWithError("the two sides did not start");
            return;
        }
        SideOutcome sender;
        SideOutcome receiver;
        const auto took = syncOnce(*sides.big, *sides.small, sender, receiver);
        if (!took) {
            state.SkipWithError("the sync did not complete on both sides");
            return;
        }
        state.SetIterationTime(*took);
        path += *took;
        peakSender = std::max(peakSender, sender.peakMiB);
        peakReceiver = std::max(peakReceiver, receiver.peakMiB);
        floor += floorOf(sides.profile.databasePath(), sides.emptyDatabase);
    }
    reportFloor(state, path, floor);
    state.counters["peak_profile_side_MiB"] = peakSender;
    state.counters["peak_new_side_MiB"] = peakReceiver;
}

// Both syncs run in the same two processes, and the second one overwrites the outcomes of the
// first. Each side adds its own rows, so with `newRows` at 100 there are 100 to bring across in
// each direction. No floor is reported.
void deviceSyncAgain(benchmark::State& state, const QString& documents, int newRows)
{
    double peakSender = 0;
    double peakReceiver = 0;
    for (auto _ : state) {
        Sides sides(documents);
        SideOutcome sender;
        SideOutcome receiver;
        // The first sync is the setting, untimed.
        if (!sides.valid || !syncOnce(*sides.big, *sides.small, sender, receiver)) {
            state.SkipWithError("the first sync did not complete");
            return;
        }
        const QString add = QStringLiteral("add %1").arg(newRows);
        // The peaks are reset after the rows are saved, so that neither the first sync nor the
        // saving counts in the peak reported for the second sync.
        if (sides.big->ask(add) != QLatin1String("1") ||
            sides.small->ask(add) != QLatin1String("1") ||
            sides.big->ask(QStringLiteral("reset-peak")) != QLatin1String("1") ||
            sides.small->ask(QStringLiteral("reset-peak")) != QLatin1String("1")) {
            state.SkipWithError("the new rows were not saved");
            return;
        }
        const auto took = syncOnce(*sides.big, *sides.small, sender, receiver);
        if (!took) {
            state.SkipWithError("the second sync did not complete on both sides");
            return;
        }
        state.SetIterationTime(*took);
        peakSender = std::max(peakSender, sender.peakMiB);
        peakReceiver = std::max(peakReceiver, receiver.peakMiB);
    }
    state.counters["peak_profile_side_MiB"] = peakSender;
    state.counters["peak_new_side_MiB"] = peakReceiver;
}

// Returns 2 for a wrong number of arguments and 3 when no profile could be opened; otherwise it
// returns the event loop's result. The defaults file lies in the side's own documents folder, so
// the two processes do not share settings.
int runDeviceSyncSide(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QLatin1String(kApplicationVersion));
    const QString documents = QString::fromLocal8Bit(argv[2]);
    const QString installation = QString::fromLocal8Bit(argv[3]);
    DocumentsFolder::setPath(documents);
    UserDefaults::useFileForTesting(QDir(documents).filePath(QStringLiteral("SideDefaults.ini")));
    KeychainItem::setBackend(std::make_shared<InMemoryKeychainBackend>());
    ShellHooks::setCurrent(std::make_shared<RecordingShellHooks>());
    registerLogics();
    registerDeviceSyncLogics();
    auto list = std::make_shared<AccountDataProvider>();
    OpenProfile::setAccountProvider(list);
    const auto account = list->lastAccount();
    std::shared_ptr<DatabaseProvider> provider =
        account ? DatabaseProvider::open(account->primaryKey()) : nullptr;
    if (!provider)
        return 3;
    OpenProfile::setDataProvider(provider);

    // The interface object is declared before the picker, which gets a plain pointer to it, and so
    // outlives it. The variables below are shared by the lambdas without a lock, because all of
    // those run on the main thread.
    HeadlessSyncUi ui;
    std::unique_ptr<SyncPicker> picker;
    std::optional<bool> outcome;
    qint64 endMs = 0;
    bool waiting = false;
    // Sends the delayed answer to "wait". It runs at whichever comes second, the command or the
    // end of the sync, and `outcome` must be set by then.
    const auto report = [&] {
        waiting = false;
        reply(QStringLiteral("done %1 %2 %3 %4")
                  .arg(*outcome ? 1 : 0)
                  .arg(ui.codeConfirmedMs)
                  .arg(endMs)
                  .arg(peakResidentMiB()));
    };
    // Clears what the last sync left before starting the next. The finished signal is connected
    // before startPicker, so even an immediate end is noted. The device name is the identifier's
    // first four characters, "FFFF" or "0000".
    const auto newPicker = [&] {
        picker.reset();
        outcome.reset();
        SyncPickerContext context;
        context.provider = provider;
        context.installationId = installation;
        context.deviceName = installation.left(4);
        picker = std::make_unique<SyncPicker>(&ui, context);
        QObject::connect(picker.get(), &SyncPicker::finished, &app, [&](bool success) {
            endMs = monotonicMs();
            outcome = success;
            if (waiting)
                report();
        });
        picker->startPicker();
    };
    // Each command gets exactly one answer line, which the asking process counts on. Only "wait"
    // may answer later, from the finished signal. A missing argument reads as an empty word and
    // becomes 0 as a number.
    const auto handle = [&](const QString& line) {
        const QStringList words = line.split(QLatin1Char(' '));
        const QString command = words.value(0);
        if (command == QLatin1String("ready")) {
            reply(QStringLiteral("1"));
        } else if (command == QLatin1String("listen")) {
            newPicker();
            reply(QStringLiteral("port %1").arg(ui.session ? ui.session->serverPort() : 0));
        } else if (command == QLatin1String("connect")) {
            newPicker();
            if (ui.session)
                ui.session->connectToPeer(QStringLiteral("127.0.0.1"),
                                          quint16(words.value(1).toUInt()));
            reply(ui.session ? QStringLiteral("1") : QStringLiteral("0"));
        } else if (command == QLatin1String("wait")) {
            waiting = true;
            if (outcome)
                report();
        } else if (command == QLatin1String("add")) {
            // New everyday rows, each saved as the editor saves one.
            auto* transactions = provider->logicFor<TransactionLogic, Transaction>();
            auto* balances = provider->logicFor<BalanceLogic, Balance>();
            auto* types = provider->logicFor<TransactionTypeLogic, TransactionType>();
            const auto cash = balances != nullptr ? balances->arrayAllCashAssets()
                                                  : QList<std::shared_ptr<Balance>>();
            bool added = transactions != nullptr && types != nullptr && !cash.isEmpty();
            // "add 3" saves sums of 10, 11 and 12 on the first cash asset. The first row that
            // fails ends the loop and the answer is 0; rows saved before it stay.
            for (int i = 0; added && i < words.value(1).toInt(); ++i) {
                auto t = std::make_shared<Transaction>();
                t->setTransactionType(
                    types->getTransactionTypeByIdentifier(TransactionType::Expense));
                t->setTransactionClassType(Transaction::Registered);
                t->setCashFlow(cash.first());
                t->setSum(10 + i);
                t->setDescription(QStringLiteral("new row %1").arg(i));
                t->setPeriodicity(nullptr);
                added = transactions->addObject(t, true, SyncPtr(), false, false) &&
                        transactions->registerTransaction(t, false);
            }
            reply(added ? QStringLiteral("1") : QStringLiteral("0"));
        } else if (command == QLatin1String("reset-peak")) {
            // Writing 5 to clear_refs starts the peak resident set afresh.
            QFile refs(QStringLiteral("/proc/self/clear_refs"));
            reply(refs.open(QIODevice::WriteOnly) && refs.write("5") == 1 ? QStringLiteral("1")
                                                                          : QStringLiteral("0"));
        } else if (command == QLatin1String("quit")) {
            // The picker goes first because its context holds the provider too. The answer is
            // flushed before the loop is told to quit, so the asking process can still read it.
            picker.reset();
            OpenProfile::setDataProvider(nullptr);
            provider.reset();
            reply(QStringLiteral("1"));
            app.quit();
        } else {
            reply(QStringLiteral("unknown"));
        }
    };
    // Commands arrive on their own thread and are carried out on the main one, so the sync's
    // event loop runs between them.
    std::thread reader([&app, &handle] {
        // Queued calls keep the commands in the order they were read, and those sent before the
        // event loop starts wait for it. The thread must return after "quit": another blocking
        // read would hold up the join below. When the input closes without that command, the loop
        // is told to quit as well.
        std::string line;
        while (std::getline(std::cin, line)) {
            const QString command = QString::fromStdString(line).trimmed();
            QMetaObject::invokeMethod(
                &app, [&handle, command] { handle(command); }, Qt::QueuedConnection);
            if (command == QLatin1String("quit"))
                return;
        }
        QMetaObject::invokeMethod(
            &app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    const int result = app.exec();
    // The thread uses local variables of this function by reference, so it has to end before they
    // go.
    reader.join();
    OpenProfile::setAccountProvider(nullptr);
    return result;
}

} // namespace dorvask::bench
