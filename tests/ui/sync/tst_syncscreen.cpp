#include "../../sync/DeviceSyncFixture.h"
#include "foundation/ShellHooks.h"
#include "platform/PeerSession.h"
#include "storage/Backuper.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/sync/PeerPickerView.h"
#include "ui/sync/SyncViewController.h"

#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

using namespace dorvask;

namespace {

constexpr int kTimeout = 20000;

} // namespace

class SyncScreenTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void layoutFollowsTheForm();
    void openingShowsPickerAndCancelKeepsScreen();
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

QTEST_MAIN(SyncScreenTest)
#include "tst_syncscreen.moc"
