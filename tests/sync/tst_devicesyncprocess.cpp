#include "DeviceSyncFixture.h"
#include "FakeSyncUi.h"
#include "LineDrivenProcess.h"
#include "model/UserAccount.h"
#include "sync/MessageSync.h"
#include "sync/SyncPicker.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

using namespace dorvask;

namespace {

constexpr int kTimeout = 120000;

// Installation identifiers: the helper runs on the lesser one.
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

} // namespace

class DeviceSyncProcessTest : public QObject
{
    Q_OBJECT

private slots:
    void killedPeerMergesNothingAndTheNextSyncConverges();
};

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

    // The other machine dies the moment its first file is here.
    int files = 0;
    QObject::connect(
        ui.session, &PeerSession::dataReceived, ui.session, [&](const QByteArray& packet) {
            const MessageSyncPtr message = MessageSync::fromData(packet);
            if (message && message->type == MessageSync::MessageTypeFile && ++files == 1)
                other.kill();
        });
    QCOMPARE(other.one(QStringLiteral("connect %1").arg(ui.session->serverPort())), "1");
    QTRY_COMPARE_WITH_TIMEOUT(ui.pickers, 2, kTimeout);
    QVERIFY(other.wasKilled());
    // The user is told the line was lost; nothing of the half transfer stays.
    QCOMPARE(done.size(), 1);
    QCOMPARE(picker.lastFailure(), SyncFailure::ConnectionLost);
    QVERIFY(QDir(f.payload->receivePath()).isEmpty());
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

QTEST_MAIN(DeviceSyncProcessTest)
#include "tst_devicesyncprocess.moc"
