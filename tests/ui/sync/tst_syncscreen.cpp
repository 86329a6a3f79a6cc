/*
 * Drives the device sync screen with simulated clicks and keys and checks its widgets, sessions
 * and finish signals. The single-screen tests give a profile's provider to a SyncViewController
 * through a SyncPickerContext and wait for the picker to come up. The two-screen tests share
 * TwoScreens, which pairs two controllers in one process and stops at the first-sync question, so
 * each test only has to answer it. The last two tests need no screen: one feeds peer announcements
 * into a bare session, the other reads the listening port from the settings.
 */
#include "../../sync/DeviceSyncFixture.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "platform/PeerSession.h"
#include "storage/Backuper.h"
#include "support/RecordingSyncTransport.h"
#include "support/Screenshots.h"
#include "support/TestDocuments.h"
#include "support/WaitForIdle.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/sync/PeerPickerView.h"
#include "ui/sync/SyncViewController.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTextEdit>
#include <QUuid>
#include <QtTest>

using namespace dorvask;

namespace {

// In milliseconds. The QTRY macros return as soon as their condition holds, so a long limit costs
// time only in a run that is going to fail.
constexpr int kTimeout = 60000;

} // namespace

class SyncScreenTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void layoutFollowsTheForm();
    void openingShowsPickerAndCancelKeepsScreen();
    void closingRestartsCloudSyncInTheBackground();
    void typedAddressAcceptedPeerAndConfirmedCodeSync();
    void escapeOnTheQuestionEndsBothScreensAndTheButtonStartsAgain();
    void peersShowTheirNameAndAddress();
    void portComesFromTheSettings_data();
    void portComesFromTheSettings();
};

// Qt Test calls this after each test function and data row, failed ones included. The backup hook
// is static and one test's hook captures a local counter by reference, so it must not stay
// installed for the next test.
void SyncScreenTest::cleanup()
{
    Backuper::setCreateBackupForTesting({});
}

// Pins the layout at 540 by 620. The numbers are symmetric: the text leaves 20 on each side (20 +
// 500 + 20) and the button 75 (75 + 390 + 75).
void SyncScreenTest::layoutFollowsTheForm()
{
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    SyncPickerContext context;
    context.provider = f.profile->sharedProvider();
    SyncViewController screen(nullptr, context);
    screen.resize(540, 620);
    screen.show();
    QTRY_VERIFY_WITH_TIMEOUT(screen.syncButton() != nullptr, kTimeout);
    // Only the size is compared: the button lives inside the navigation item's view, which the
    // next check covers.
    QCOMPARE(screen.closeButton()->size(), QSize(80, 26));
    QVERIFY(screen.topNavigationItemView()->isAncestorOf(screen.closeButton()));
    QCOMPARE(screen.infoTextView()->geometry(), QRect(20, 100, 500, 250));
    QCOMPARE(screen.syncButton()->geometry(), QRect(75, 400, 390, 28));
    QVERIFY(screen.infoTextView()->isReadOnly());
    QTRY_VERIFY_WITH_TIMEOUT(screen.peerPicker() != nullptr, kTimeout);
    test::saveScreenshot(&screen, QStringLiteral("sync_screen_picker"));
}

void SyncScreenTest::openingShowsPickerAndCancelKeepsScreen()
{
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    int backups = 0;
    Backuper::setCreateBackupForTesting([&backups](const QString&, bool) {
        ++backups;
        return true;
    });
    SyncPickerContext context;
    context.provider = f.profile->sharedProvider();
    SyncViewController screen(nullptr, context);
    screen.resize(540, 620);
    screen.show();
    // No tap: the picker comes up by itself. Opening writes nothing, so it backs nothing up.
    QTRY_VERIFY_WITH_TIMEOUT(screen.peerPicker() != nullptr, kTimeout);
    QCOMPARE(backups, 0);
    // A port other than 0 shows that the session is already listening while the picker is up.
    QVERIFY(screen.syncPicker()->session()->serverPort() != 0);

    QTest::mouseClick(screen.peerPicker()->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(screen.peerPicker() == nullptr, kTimeout);
    QVERIFY(screen.isVisible());
    // Cancelling drops the session along with the picker, so the button below has to start a new
    // one.
    QVERIFY(!screen.syncPicker()->session());

    QTest::mouseClick(screen.syncButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(screen.peerPicker() != nullptr, kTimeout);
    QCOMPARE(backups, 0);
}

void SyncScreenTest::closingRestartsCloudSyncInTheBackground()
{
    // Declared ahead of the fixture: it is in place before the profile opens and, as locals are
    // destroyed in reverse, it outlives the profile.
    test::ScopedRecordingSyncTransport cloud;
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    Backuper::setCreateBackupForTesting([](const QString&, bool) { return true; });
    SyncPickerContext context;
    context.provider = f.profile->sharedProvider();
    SyncViewController screen(nullptr, context);
    screen.resize(540, 620);
    screen.show();
    // While the screen is open the cloud sync stands still.
    QTRY_VERIFY_WITH_TIMEOUT(screen.peerPicker() != nullptr, kTimeout);
    // Stopping may be asked for more than once, so this is a lower bound. Starts must be exactly 0
    // here, or the one counted below could not be put down to closing the screen.
    QVERIFY(cloud.log->stopCalls >= 1);
    QCOMPARE(cloud.log->startCalls, 0);

    QTest::mouseClick(screen.closeButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(cloud.log->startCalls, 1, kTimeout);
}

namespace {

// Two sync screens, one for each of two profiles that never met, brought to the first-sync
// question as two users would: the second types the address the first one shows, the first
// accepts the peer, and both confirm the code.
struct TwoScreens
{
    // The fixture is the first member, so it is built before the second profile is opened under a
    // fresh random key. Distinct ids and names let one process play two devices; the names come
    // back in the question's title and its replace button.
    TwoScreens()
        : otherKey(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
        , other(DatabaseProvider::open(otherKey))
    {
        SyncPickerContext here;
        here.provider = f.profile->sharedProvider();
        here.installationId = QStringLiteral("FFFFFFFF-0000-4000-8000-000000000000");
        here.profileName = QStringLiteral("Second");
        SyncPickerContext there;
        there.provider = other;
        there.installationId = QStringLiteral("00000000-0000-4000-8000-000000000000");
        there.profileName = QStringLiteral("User");
        first = std::make_unique<SyncViewController>(nullptr, here);
        second = std::make_unique<SyncViewController>(nullptr, there);
        for (SyncViewController* screen : {first.get(), second.get()}) {
            screen->resize(540, 620);
            screen->show();
        }
    }
    // Runs before the members are destroyed, so background work settles while both screens and
    // both profiles still exist.
    ~TwoScreens() { (void)test::waitForBackgroundIdle(); }

    // A failed QVERIFY returns from this function only, not from the test that called it. Callers
    // must therefore look at currentTestFailed() before they touch the questions.
    void reachQuestion()
    {
        QVERIFY(f.isValid() && other);
        QTRY_VERIFY_WITH_TIMEOUT(first->peerPicker() && second->peerPicker(), kTimeout);
        // The spies are attached before the pairing starts, so a finish at any later step is
        // counted.
        firstDone = std::make_unique<QSignalSpy>(first->syncPicker(), &SyncPicker::finished);
        secondDone = std::make_unique<QSignalSpy>(second->syncPicker(), &SyncPicker::finished);
        // The address and port the first screen shows are what the second user types.
        const QRegularExpressionMatch shown =
            QRegularExpression(QStringLiteral("(\\d+\\.\\d+\\.\\d+\\.\\d+:\\d+)"))
                .match(first->peerPicker()->ownAddressLabel()->text());
        QVERIFY2(shown.hasMatch(), qPrintable(first->peerPicker()->ownAddressLabel()->text()));
        QVERIFY(shown.captured(1).endsWith(
            QStringLiteral(":%1").arg(first->syncPicker()->session()->serverPort())));
        QTest::keyClicks(second->peerPicker()->addressField(), shown.captured(1));
        QTest::mouseClick(second->peerPicker()->connectButton(), Qt::LeftButton);
        // The listening side is asked whether to take the peer.
        QTRY_VERIFY_WITH_TIMEOUT(first->peerPicker()->yesButton()->isVisible(), kTimeout);
        // Both ends run on this machine, so the peer introduces itself with this host's own name.
        QVERIFY(first->peerPicker()->questionLabel()->text().contains(QSysInfo::machineHostName()));
        QTest::mouseClick(first->peerPicker()->yesButton(), Qt::LeftButton);
        // Both show the code; both users confirm it.
        QTRY_VERIFY_WITH_TIMEOUT(first->peerPicker()->yesButton()->isVisible() &&
                                     second->peerPicker()->yesButton()->isVisible(),
                                 kTimeout);
        // Read from one session and looked for on both screens, which shows that the two sides
        // hold the same code.
        const QString code = first->syncPicker()->session()->code();
        QVERIFY(first->peerPicker()->questionLabel()->text().contains(code));
        QVERIFY(second->peerPicker()->questionLabel()->text().contains(code));
        QTest::mouseClick(first->peerPicker()->yesButton(), Qt::LeftButton);
        QTest::mouseClick(second->peerPicker()->yesButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(first->firstSyncQuestion() && second->firstSyncQuestion(),
                                 kTimeout);
    }

    // Order matters: members are destroyed from the bottom up, so the spies go first, then the
    // screens, and the fixture last.
    test::DeviceSyncFixture f;
    QString otherKey;
    std::shared_ptr<DatabaseProvider> other;
    std::unique_ptr<SyncViewController> first;
    std::unique_ptr<SyncViewController> second;
    // Null until reachQuestion() has seen both pickers.
    std::unique_ptr<QSignalSpy> firstDone;
    std::unique_ptr<QSignalSpy> secondDone;
};

} // namespace

void SyncScreenTest::typedAddressAcceptedPeerAndConfirmedCodeSync()
{
    TwoScreens screens;
    screens.reachQuestion();
    // Without this return a failed pairing would go on to dereference a question that never came
    // up.
    if (QTest::currentTestFailed())
        return;
    UICustomAlertView* question = screens.second->firstSyncQuestion();
    QCOMPARE(question->tag(), SyncPicker::kFirstQuestionTag);
    // The whole question, naming both profiles, and what each choice does.
    QVERIFY(question->title().contains("User") && question->title().contains("Second"));
    QCOMPARE(question->buttonTitleAtIndex(0), Strings::text("CancelButtonTitle"));
    QCOMPARE(question->buttonTitleAtIndex(1), Strings::text("SyncMerge"));
    // The question is read on the second screen, whose own profile is "User", so that name fills
    // the first placeholder and the peer's "Second" the next.
    QCOMPARE(question->buttonTitleAtIndex(2), Strings::text("SyncReplace").arg("User", "Second"));
    test::saveScreenshot(screens.second.get(), QStringLiteral("sync_screen_first_question"));
    // Merge is chosen on one screen only; both must then finish.
    QTest::mouseClick(question->buttonAtIndex(1), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(screens.firstDone->size(), 1, kTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(screens.secondDone->size(), 1, kTimeout);
    // The first argument of the first emission: true for a completed sync, false for a cancelled
    // one.
    QCOMPARE(screens.firstDone->first().first().toBool(), true);
    QCOMPARE(screens.secondDone->first().first().toBool(), true);
    QVERIFY(!screens.first->peerPicker() && !screens.second->peerPicker());
    QVERIFY(!screens.first->firstSyncQuestion());
}

void SyncScreenTest::escapeOnTheQuestionEndsBothScreensAndTheButtonStartsAgain()
{
    TwoScreens screens;
    screens.reachQuestion();
    if (QTest::currentTestFailed())
        return;
    // The user presses Escape: the sync is cancelled, here and on the other screen.
    QTest::keyClick(screens.first->firstSyncQuestion(), Qt::Key_Escape);
    QTRY_COMPARE_WITH_TIMEOUT(screens.firstDone->size(), 1, kTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(screens.secondDone->size(), 1, kTimeout);
    QCOMPARE(screens.firstDone->first().first().toBool(), false);
    QCOMPARE(screens.secondDone->first().first().toBool(), false);
    // Polled, since the other screen's question may close a little after its finish signal.
    QTRY_VERIFY_WITH_TIMEOUT(!screens.second->firstSyncQuestion(), kTimeout);
    QVERIFY(screens.first->outcomeLabel()->isVisible());
    QCOMPARE(screens.first->outcomeLabel()->text(), Strings::text("SyncCancelledMessage"));
    QVERIFY(screens.second->outcomeLabel()->isVisible());
    // The two messages differ: the side that pressed Escape reads that the sync was cancelled, the
    // other that its peer did it.
    QCOMPARE(screens.second->outcomeLabel()->text(), Strings::text("SyncCancelledByPeerMessage"));
    const auto hooks = std::dynamic_pointer_cast<RecordingShellHooks>(ShellHooks::current());
    // The cast gives null when other hooks are installed, and the check then fails instead of
    // crashing.
    QVERIFY(hooks && !hooks->isWaitWindowShown());
    QVERIFY(!screens.first->syncPicker()->session() && !screens.second->syncPicker()->session());
    // Each screen can start again.
    QTest::mouseClick(screens.first->syncButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(screens.first->peerPicker() != nullptr, kTimeout);
    QVERIFY(screens.first->syncPicker()->session()->serverPort() != 0);
}

// Emits the discovery signal by hand, so no network announcement is needed. The first address is
// IPv4 mapped into IPv6, and the row must show it as plain 192.168.1.7.
void SyncScreenTest::peersShowTheirNameAndAddress()
{
    PeerSession session("here");
    QVERIFY(session.listen(QHostAddress::LocalHost));
    PeerPickerView picker(session, [] {});
    // Two machines of one name, told apart by the address they announced from.
    emit session.peerFound("office", "::ffff:192.168.1.7", 47311);
    emit session.peerFound("office", "192.168.1.9", 47311);
    QCOMPARE(picker.peerList()->count(), 2);
    QCOMPARE(picker.peerList()->item(0)->text(), QString("office (192.168.1.7)"));
    QCOMPARE(picker.peerList()->item(1)->text(), QString("office (192.168.1.9)"));
    QVERIFY(
        picker.ownAddressLabel()->text().contains(QStringLiteral(":%1").arg(session.serverPort())));
}

// An invalid QVariant stands for a setting that is not stored. The expected port 0 leaves the
// choice of a free port to the system.
void SyncScreenTest::portComesFromTheSettings_data()
{
    QTest::addColumn<QVariant>("syncPort");
    QTest::addColumn<QVariant>("discoveryPort");
    QTest::addColumn<int>("listenPort");
    QTest::newRow("the discovery port's number by default")
        << QVariant() << QVariant(47311) << 47311;
    QTest::newRow("a port of its own") << QVariant(50123) << QVariant(47311) << 50123;
    QTest::newRow("no setting at all: any free port") << QVariant() << QVariant() << 0;
    // Ports end at 65535. Cut to 16 bits, 70000 would become 4464, so expecting 0 shows that the
    // value is rejected, not wrapped.
    QTest::newRow("out of range") << QVariant(70000) << QVariant() << 0;
}

void SyncScreenTest::portComesFromTheSettings()
{
    QFETCH(QVariant, syncPort);
    QFETCH(QVariant, discoveryPort);
    QFETCH(int, listenPort);
    test::TestDocuments documents;
    // Unset columns are not written at all, so the key stays absent instead of holding an empty
    // value.
    if (syncPort.isValid())
        UserDefaults::standard().setObject(syncPort, SyncViewController::syncPortKey());
    if (discoveryPort.isValid())
        UserDefaults::standard().setObject(discoveryPort, SyncViewController::discoveryPortKey());
    // Converted to int because QCOMPARE wants both sides of one type.
    QCOMPARE(int(SyncViewController::defaultContext().listenPort), listenPort);
}

// The test class is declared in a .cpp file, so its generated moc code has to be included here at
// the end.
QTEST_MAIN(SyncScreenTest)
#include "tst_syncscreen.moc"
