#include "../../sync/DeviceSyncFixture.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "platform/PeerSession.h"
#include "storage/Backuper.h"
#include "support/RecordingSyncTransport.h"
#include "support/Screenshots.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/sync/PeerPickerView.h"
#include "ui/sync/SyncViewController.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTextEdit>
#include <QUuid>
#include <QtTest>

using namespace dorvask;

namespace {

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
};

void SyncScreenTest::cleanup()
{
    Backuper::setCreateBackupForTesting({});
}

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
    // No tap: the picker comes up by itself, after a backup.
    QTRY_VERIFY_WITH_TIMEOUT(screen.peerPicker() != nullptr, kTimeout);
    QCOMPARE(backups, 1);
    QVERIFY(screen.syncPicker()->session()->serverPort() != 0);

    QTest::mouseClick(screen.peerPicker()->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(screen.peerPicker() == nullptr, kTimeout);
    QVERIFY(screen.isVisible());
    QVERIFY(!screen.syncPicker()->session());

    QTest::mouseClick(screen.syncButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(screen.peerPicker() != nullptr, kTimeout);
    QCOMPARE(backups, 2);
}

void SyncScreenTest::closingRestartsCloudSyncInTheBackground()
{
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
    QVERIFY(cloud.log->stopCalls >= 1);
    QCOMPARE(cloud.log->startCalls, 0);

    QTest::mouseClick(screen.closeButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(cloud.log->startCalls, 1, kTimeout);
}

void SyncScreenTest::typedAddressAcceptedPeerAndConfirmedCodeSync()
{
    test::DeviceSyncFixture f;
    QVERIFY(f.isValid());
    const QString otherKey = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    std::shared_ptr<DatabaseProvider> other = DatabaseProvider::open(otherKey);
    QVERIFY(other);
    // Two profiles that never met: the question comes up and the user merges.
    SyncPickerContext here;
    here.provider = f.profile->sharedProvider();
    here.installationId = QStringLiteral("FFFFFFFF-0000-4000-8000-000000000000");
    SyncPickerContext there;
    there.provider = other;
    there.installationId = QStringLiteral("00000000-0000-4000-8000-000000000000");
    SyncViewController first(nullptr, here);
    SyncViewController second(nullptr, there);
    for (SyncViewController* screen : {&first, &second}) {
        screen->resize(540, 620);
        screen->show();
    }
    QTRY_VERIFY_WITH_TIMEOUT(first.peerPicker() && second.peerPicker(), kTimeout);
    QSignalSpy firstDone(first.syncPicker(), &SyncPicker::finished);
    QSignalSpy secondDone(second.syncPicker(), &SyncPicker::finished);

    QTest::keyClicks(
        second.peerPicker()->addressField(),
        QStringLiteral("127.0.0.1:%1").arg(first.syncPicker()->session()->serverPort()));
    QTest::mouseClick(second.peerPicker()->connectButton(), Qt::LeftButton);
    // The listening side is asked whether to take the peer.
    QTRY_VERIFY_WITH_TIMEOUT(first.peerPicker()->yesButton()->isVisible(), kTimeout);
    QVERIFY(first.peerPicker()->questionLabel()->text().contains(QSysInfo::machineHostName()));
    QTest::mouseClick(first.peerPicker()->yesButton(), Qt::LeftButton);
    // Both show the code; both users confirm it.
    QTRY_VERIFY_WITH_TIMEOUT(first.peerPicker()->yesButton()->isVisible() &&
                                 second.peerPicker()->yesButton()->isVisible(),
                             kTimeout);
    const QString code = first.syncPicker()->session()->code();
    QVERIFY(first.peerPicker()->questionLabel()->text().contains(code));
    QVERIFY(second.peerPicker()->questionLabel()->text().contains(code));
    QTest::mouseClick(first.peerPicker()->yesButton(), Qt::LeftButton);
    QTest::mouseClick(second.peerPicker()->yesButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(second.firstSyncQuestion() != nullptr, kTimeout);
    QCOMPARE(second.firstSyncQuestion()->property("tag").toInt(), SyncPicker::kFirstQuestionTag);
    QAction* merge = nullptr;
    for (QAction* action : second.firstSyncQuestion()->actions()) {
        if (action->text() == Strings::text("SyncMerge"))
            merge = action;
    }
    QVERIFY(merge);
    merge->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(firstDone.size(), 1, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(secondDone.size(), 1, 60000);
    QCOMPARE(firstDone.first().first().toBool(), true);
    QCOMPARE(secondDone.first().first().toBool(), true);
    QVERIFY(!first.peerPicker() && !second.peerPicker());
    (void)test::waitForBackgroundIdle();
}

QTEST_MAIN(SyncScreenTest)
#include "tst_syncscreen.moc"
