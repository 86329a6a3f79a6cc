#include "DeviceSyncFixture.h"
#include "FakeSyncUi.h"
#include "LineDrivenProcess.h"
#include "ProfileRows.h"
#include "SmallProfile.h"
#include "logic/LogicRegistry.h"
#include "make-profile/ProfileMaker.h"
#include "model/UserAccount.h"
#include "sync/DeviceSyncStream.h"
#include "sync/MessageSync.h"
#include "sync/SyncPicker.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>

#include <csignal>
#include <memory>
#include <optional>

using namespace dorvask;

namespace {

constexpr int kTimeout = 300000;
// The generated profile of the other machine: every kind the generator writes, the household's
// plan included, at a size whose transfer takes several packets.
constexpr int kGeneratedTransactions = 10000;

// Installation identifiers: the helper runs on the lesser one, so it sends first.
const QString kGreater = QStringLiteral("FFFFFFFF-0000-4000-8000-000000000000");
const QString kLesser = QStringLiteral("00000000-0000-4000-8000-000000000000");

QStringList payeeNames(PayeeLogic* payees)
{
    QStringList names;
    for (const auto& object : payees->arrayObject()) {
        if (const auto payee = std::dynamic_pointer_cast<Payee>(object))
            names.append(payee->name());
    }
    names.sort();
    return names;
}

// What the session brings this side from the other machine: packets of its changes, in order,
// and the kinds of its messages.
struct Arrivals
{
    int rowPackets = 0;
    QList<qint32> kinds;

    void take(const QByteArray& packet)
    {
        if (const auto decoded = devicesyncstream::decodePacket(packet)) {
            if (decoded->type == devicesyncstream::PacketType::Rows)
                ++rowPackets;
        } else if (const MessageSyncPtr message = MessageSync::fromData(packet)) {
            kinds.append(message->type);
        }
    }
};

// This machine's small profile and the other machine's copy of the generated one, with the rows
// of both before any sync.
struct GeneratedPeer
{
    GeneratedPeer(const QString& generated)
        : small(test::openSmallProfile())
        , other(QStringLiteral(DEVICE_SYNC_HELPER), {otherDocuments.path()})
    {
        if (!small || !test::copyFolderTree(generated, otherDocuments.path()))
            return;
        otherProfile =
            QDir(otherDocuments.path()).filePath(QLatin1Char('.') + ProfileMaker::profileKey());
        smallBefore = test::ProfileRows::read(small->accountPath());
        otherBefore = test::ProfileRows::read(otherProfile);
        SyncPickerContext context;
        context.provider = small;
        context.installationId = kGreater;
        context.deviceName = QStringLiteral("mine");
        picker = std::make_unique<SyncPicker>(&ui, context);
        done = std::make_unique<QSignalSpy>(picker.get(), &SyncPicker::finished);
        valid = other.launch();
    }
    ~GeneratedPeer()
    {
        other.stop();
        picker.reset();
    }

    // Starts this side's picker and has the other machine connect to it.
    bool connect(Arrivals& arrivals, const std::function<void(const Arrivals&)>& watch)
    {
        picker->startPicker();
        if (!ui.session)
            return false;
        QObject::connect(ui.session, &PeerSession::dataReceived, ui.session,
                         [&arrivals, watch](const QByteArray& packet) {
                             arrivals.take(packet);
                             watch(arrivals);
                         });
        const qsizetype ended = done->size();
        if (other.one(QStringLiteral("connect %1").arg(ui.session->serverPort())) !=
            QLatin1String("1"))
            return false;
        // Two profiles that never met are asked how to meet: this user merges them.
        (void)QTest::qWaitFor(
            [&] { return ui.questionOpen || arrivals.rowPackets > 0 || done->size() > ended; },
            kTimeout);
        if (ui.questionOpen)
            ui.choose(0);
        return true;
    }

    [[nodiscard]] test::ProfileRows smallRows() const
    {
        return test::ProfileRows::read(small->accountPath());
    }
    [[nodiscard]] test::ProfileRows otherRows() const
    {
        return test::ProfileRows::read(otherProfile);
    }

    test::TestDocuments documents;
    QTemporaryDir otherDocuments;
    std::shared_ptr<DatabaseProvider> small;
    test::LineDrivenProcess other;
    QString otherProfile;
    test::ProfileRows smallBefore;
    test::ProfileRows otherBefore;
    test::FakeSyncUi ui;
    std::unique_ptr<SyncPicker> picker;
    std::unique_ptr<QSignalSpy> done;
    bool valid = false;
};

} // namespace

class DeviceSyncProcessTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void killedPeerMergesNothingAndTheNextSyncConverges();
    void killedSenderLeavesBothWholeOrAsTheyWere_data();
    void killedSenderLeavesBothWholeOrAsTheyWere();
    void stoppedPeerIsToldWhileTheWindowGoesOn();

private:
    std::unique_ptr<test::TestDocuments> m_generated;
};

void DeviceSyncProcessTest::initTestCase()
{
    registerLogics();
    registerDeviceSyncLogics();
    // The other machine's profile, written once and copied for every case.
    m_generated = std::make_unique<test::TestDocuments>();
    const ProfileMaker::Result made = ProfileMaker::make(kGeneratedTransactions, 20);
    QVERIFY2(made.ok, qPrintable(made.error));
}

void DeviceSyncProcessTest::cleanupTestCase()
{
    m_generated.reset();
}

void DeviceSyncProcessTest::killedPeerMergesNothingAndTheNextSyncConverges()
{
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    QTemporaryDir otherDocuments;
    QVERIFY(otherDocuments.isValid());
    // The other machine: a helper process with its own documents folder.
    test::LineDrivenProcess other(QStringLiteral(DEVICE_SYNC_HELPER), {otherDocuments.path()});
    QVERIFY(other.launch());
    const QString otherKey = other.one("key");
    QVERIFY(UserAccount::isProfileKey(otherKey));
    // Paired before at count 3; since then each made changes, the other one many.
    DeviceSync pair;
    pair.deviceId = kLesser + otherKey;
    pair.syncCount = 3;
    QVERIFY(f.peers->storePairCount(pair, 3));
    QCOMPARE(other.one(QStringLiteral("pair %1%2 3").arg(kGreater, f.profile->key())), "1");
    QCOMPARE(other.one("add 300 From there"), "1");
    QVERIFY(f.addPayee("From here"));

    test::FakeSyncUi ui;
    SyncPickerContext context;
    context.provider = f.profile->sharedProvider();
    context.installationId = kGreater;
    context.deviceName = "mine";
    SyncPicker picker(&ui, context);
    QSignalSpy done(&picker, &SyncPicker::finished);
    picker.startPicker();
    QVERIFY(ui.session);

    // The other machine dies the moment its first packet of changes is here.
    Arrivals arrivals;
    QObject::connect(ui.session, &PeerSession::dataReceived, ui.session,
                     [&](const QByteArray& packet) {
                         arrivals.take(packet);
                         if (arrivals.rowPackets == 1)
                             other.kill();
                     });
    QCOMPARE(other.one(QStringLiteral("connect %1").arg(ui.session->serverPort())), "1");
    QTRY_COMPARE_WITH_TIMEOUT(ui.pickers, 2, kTimeout);
    QVERIFY(other.wasKilled());
    // The user is told the line was lost; nothing of the half transfer stays.
    QCOMPARE(done.size(), 1);
    QCOMPARE(picker.lastFailure(), SyncFailure::ConnectionLost);
    picker.waitForWork();
    QVERIFY(!payeeNames(f.payees).contains("From there 0"));
    QCOMPARE(f.peers->getDeviceSync(kLesser + otherKey)->syncCount, 3);

    // The machine starts again; the next sync brings everything both ways.
    QVERIFY(other.launch());
    QVERIFY(ui.session);
    QCOMPARE(other.one(QStringLiteral("connect %1").arg(ui.session->serverPort())), "1");
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 2, kTimeout);
    QCOMPARE(done.last().first().toBool(), true);
    QCOMPARE(other.one("wait"), "1");
    const auto theirs = other.ask("payees");
    QVERIFY(theirs);
    QCOMPARE(payeeNames(f.payees), *theirs);
    QVERIFY(theirs->contains("From here"));
    QVERIFY(theirs->contains("From there 299"));
    other.stop();
}

void DeviceSyncProcessTest::killedSenderLeavesBothWholeOrAsTheyWere_data()
{
    QTest::addColumn<int>("packets");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("afterMs");
    // The other machine sends first. It is killed once this side has so many of its packets, or
    // once one of its messages arrived (and a while after).
    QTest::newRow("at its first packet") << 1 << 0 << 0;
    QTest::newRow("half way through its packets") << 4 << 0 << 0;
    QTest::newRow("at its end of data") << 0 << int(MessageSync::MessageTypeEndOfData) << 0;
    QTest::newRow("as it begins to merge") << 0 << int(MessageSync::MessageTypeSuccess) << 0;
    QTest::newRow("while both merge") << 0 << int(MessageSync::MessageTypeSuccess) << 400;
}

void DeviceSyncProcessTest::killedSenderLeavesBothWholeOrAsTheyWere()
{
    QFETCH(int, packets);
    QFETCH(int, kind);
    QFETCH(int, afterMs);
    GeneratedPeer p(m_generated->path());
    QVERIFY(p.valid);

    Arrivals arrivals;
    bool killed = false;
    QVERIFY(p.connect(arrivals, [&](const Arrivals& seen) {
        const bool now = (packets > 0 && seen.rowPackets == packets) ||
                         (kind > 0 && !seen.kinds.isEmpty() && seen.kinds.last() == kind);
        if (!now || killed)
            return;
        killed = true;
        if (afterMs == 0)
            p.other.kill();
        else
            QTimer::singleShot(afterMs, [&p] { p.other.kill(); });
    }));
    QTRY_COMPARE_WITH_TIMEOUT(p.done->size(), 1, kTimeout);
    QVERIFY(killed);
    QVERIFY(p.other.hasCrashed());
    QCOMPARE(p.done->first().first().toBool(), false);
    p.picker->waitForWork();

    // Each profile is as it was, or holds every item the other one brought.
    const test::ProfileRows smallAfter = p.smallRows();
    const test::ProfileRows otherAfter = p.otherRows();
    const QStringList smallLacks = smallAfter.missingNewOf(p.otherBefore, p.smallBefore);
    const QStringList otherLacks = otherAfter.missingNewOf(p.smallBefore, p.otherBefore);
    QVERIFY2(smallAfter == p.smallBefore || smallLacks.isEmpty(),
             qPrintable(smallLacks.mid(0, 10).join('\n')));
    QVERIFY2(otherAfter == p.otherBefore || otherLacks.isEmpty(),
             qPrintable(otherLacks.mid(0, 10).join('\n')));

    // The machine starts again; the next sync completes and both hold the same rows.
    QVERIFY(p.other.launch());
    Arrivals again;
    QVERIFY(p.connect(again, [](const Arrivals&) {}));
    QTRY_COMPARE_WITH_TIMEOUT(p.done->size(), 2, kTimeout);
    QCOMPARE(p.done->last().first().toBool(), true);
    QCOMPARE(p.other.one("wait"), "1");
    p.picker->waitForWork();
    p.other.stop();
    const QStringList differences = p.smallRows().differencesFrom(p.otherRows());
    QVERIFY2(differences.isEmpty(), qPrintable(differences.mid(0, 20).join('\n')));
    QVERIFY(p.smallRows().holdsAllOf(p.otherBefore));
}

void DeviceSyncProcessTest::stoppedPeerIsToldWhileTheWindowGoesOn()
{
    GeneratedPeer p(m_generated->path());
    QVERIFY(p.valid);

    // The event loop's pace while the other machine hangs: the longest pause between ticks.
    QElapsedTimer sinceTick;
    qint64 longestPause = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, &ticks, [&] {
        if (sinceTick.isValid())
            longestPause = std::max(longestPause, sinceTick.elapsed());
        sinceTick.restart();
    });
    QElapsedTimer sinceStop;
    Arrivals arrivals;
    QVERIFY(p.connect(arrivals, [&](const Arrivals& seen) {
        if (seen.rowPackets != 1 || sinceStop.isValid())
            return;
        // The other machine's process hangs where it is: its connection stays open.
        QVERIFY(::kill(pid_t(p.other.processId()), SIGSTOP) == 0);
        sinceStop.start();
        ticks.start(20);
    }));
    QTRY_COMPARE_WITH_TIMEOUT(p.done->size(), 1, kTimeout);
    const qint64 toldAfter = sinceStop.elapsed();
    ticks.stop();
    QVERIFY(sinceStop.isValid());
    QCOMPARE(p.done->first().first().toBool(), false);
    QCOMPARE(p.picker->lastFailure(), SyncFailure::PeerSilent);
    // Told within the heartbeat's limit, and the window went on meanwhile.
    QVERIFY2(toldAfter <= 10000, qPrintable(QString::number(toldAfter)));
    QVERIFY2(longestPause < 2000, qPrintable(QString::number(longestPause)));
    p.picker->waitForWork();
    QVERIFY(p.smallRows() == p.smallBefore);
    (void)::kill(pid_t(p.other.processId()), SIGCONT);
    p.other.kill();
}

QTEST_MAIN(DeviceSyncProcessTest)
#include "tst_devicesyncprocess.moc"
