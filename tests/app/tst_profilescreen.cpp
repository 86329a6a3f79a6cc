/*
 * Runs the program on its default profile, opens the profile sheet from the tools tab and checks
 * what each row and the close button do for the open profile and for another one. Fixture does the
 * start-up and holds the sheet and the tab bar in QPointers, so tests can see them deleted or
 * replaced. Cloud work goes to a counting class that Fixture installs before the list exists, and
 * its counter and status text are shared by all instances. Much of the screen's reaction comes
 * through the event loop, so tests poll for expected changes and wait briefly where nothing should
 * change.
 */
#include "ProfileTestHelpers.h"
#include "app/AdditionalViewController.h"
#include "app/AppDelegate.h"
#include "app/AuthenticationViewController.h"
#include "app/ProfileViewController.h"
#include "app/TabBarViewController.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "logic/LogicRegistry.h"
#include "logic/UserAccountSyncLogic.h"
#include "model/UserAccount.h"
#include "platform/CloudContainer.h"
#include "schema/DatabaseProvider.h"
#include "storage/AccountDataProvider.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/CloudUserAccountSync.h"
#include "storage/SettingsKeys.h"
#include "support/TestDocuments.h"
#include "support/WaitForIdle.h"
#include "ui/export/BackupListViewController.h"
#include "ui/kit/ItemTableViewCell.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseViewController.h"
#include "ui/kit/UICheckButton.h"
#include "ui/kit/UICustomAlertView.h"
#include "ui/kit/UIImageTableViewCell.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/sync/SyncViewController.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <memory>

using namespace dorvask;
using apptest::shownAlert;
using apptest::storedLastNames;

namespace {

// Kept outside the class because the maker creates instances that the tests cannot reach. Being
// atomic, it may be raised from any thread.
std::atomic<int> g_startiCloudCalls{0};

// The profile list's cloud work, reduced to counting what the screen asks of it.
class CountingCloudSync : public CloudUserAccountSync
{
public:
    void stopiCloud() override {}
    void sendAccountToiCloud(const std::shared_ptr<UserAccount>&) override {}
    void deleteAccountFromiCloud(const std::shared_ptr<UserAccount>&) override {}
    // Counts the request and not its outcome, so a call made after the cloud was turned off counts
    // too.
    void startiCloudIfNeed() override { ++g_startiCloudCalls; }
    QString iCloudStatusText() const override { return statusText(); }

    // What every instance answers as its status line.
    static QString& statusText()
    {
        // Lives for the whole run, so a test that sets it has to clear it for the next one.
        static QString text;
        return text;
    }
};

// From now on every change of a profile row fails, as a full or damaged disk would.
bool refuseProfileWrites(const QString& listPath)
{
    // The trigger has no condition and so stops updates of all profiles; reading and inserting
    // still work. An empty result from runOnList() is taken as success.
    return apptest::runOnList(listPath, "CREATE TRIGGER refuse BEFORE UPDATE ON account "
                                        "BEGIN SELECT RAISE(ABORT, 'refused'); END")
        .isEmpty();
}

QStringList visibleAlertTitles()
{
    QStringList titles;
    for (const UICustomAlertView* alert : apptest::shownAlerts())
        titles.append(alert->title());
    return titles;
}

// Presses the first button of each visible alert. In the PIN question that is the cancel button,
// so nothing is confirmed by this.
void answerAll()
{
    for (UICustomAlertView* alert : apptest::shownAlerts())
        alert->buttonAtIndex(0)->click();
}

// A program running on the default profile "User" (open, no PIN), with "Anna" (PIN "1111") and
// "Bob" (no PIN) in the list, the profile sheet opened from the tools tab.
struct Fixture
{
    test::TestDocuments docs;
    std::shared_ptr<AccountDataProvider> list;
    std::unique_ptr<AppDelegate> delegate;
    std::shared_ptr<RecordingShellHooks> shell = std::make_shared<RecordingShellHooks>();
    // Turns null when the sheet is deleted; tests wait for that to know that it has closed.
    QPointer<ProfileViewController> screen;
    // Remembers the tab bar of the first start. If the program later has another one or none, the
    // interface was rebuilt.
    QPointer<TabBarViewController> tabs;

    Fixture()
    {
        g_startiCloudCalls = 0;
        UserDefaults::standard().setBool(false, settingskeys::kAutoUpdateCurrency);
        // Has to be in place before the list and the program are made, so that cloud objects they
        // create are already the counting ones.
        CloudUserAccountSync::setMaker([] { return std::make_unique<CountingCloudSync>(); });
        list = std::make_shared<AccountDataProvider>();
        QVERIFY(addProfile(QStringLiteral("Anna"), QStringLiteral("1111")));
        QVERIFY(addProfile(QStringLiteral("Bob"), QString()));

        delegate = std::make_unique<AppDelegate>();
        // Set after the delegate is constructed and before the start, so alerts of the running
        // program go to the recorder.
        ShellHooks::setCurrent(shell);
        delegate->setAccountProvider(list);
        // The spy has to exist before the start, or it could miss the one refresh signal that is
        // waited for below.
        QSignalSpy refreshed(delegate.get(), &AppDelegate::dataRefreshRequested);
        // "User" has no PIN, so this leads straight to the tabs, without a login screen.
        delegate->loadPinOrInterface(false);
        QVERIFY(QTest::qWaitForWindowExposed(delegate->window()));
        // The start-up refresh asks the cloud to start on its own; only what the screen asks
        // afterwards is counted.
        QTRY_COMPARE_WITH_TIMEOUT(refreshed.count(), 1, 60000);
        g_startiCloudCalls = 0;
        tabs = delegate->tabBarController();
        QVERIFY(tabs);
        // Opens the sheet in the way the user does, by the button on the tools tab, which then
        // hands out the screen it made.
        tabs->toolsTab()->profileButtonClick();
        screen = tabs->toolsTab()->profileViewController();
        QVERIFY(screen);
        screen->loadViewIfNeeded();
        QVERIFY(screen->isVisible());
    }

    ~Fixture()
    {
        // Open alerts are answered while the program still exists, then the program is destroyed.
        // The two cloud overrides are global and go back to none for the next test. The list is
        // released after the wait, so background work does not lose it halfway.
        answerAll();
        delegate.reset();
        CloudUserAccountSync::setMaker(nullptr);
        CloudUserAccountSync::setDeviceAvailability(nullptr);
        if (!test::waitForBackgroundIdle())
            qWarning("the background pool did not go idle");
        list.reset();
    }

    UserAccountSyncLogic& logic() const { return apptest::profileLogic(*list); }

    std::shared_ptr<UserAccount> profile(const QString& name) const
    {
        return apptest::profileNamed(*list, name);
    }

    bool addProfile(const QString& name, const QString& pin) const
    {
        return apptest::addProfile(*list, name, pin) != nullptr;
    }

    // Calls the row handler directly instead of clicking. The rows used here are each the first of
    // their section, so the section alone names them.
    void tap(int section) const
    {
        screen->didSelectRowAtIndexPath(screen->tableView(), {section, 0});
    }

    // Null once the sheet is gone or has no navigation stack, so a test can compare the result
    // without checking first.
    [[nodiscard]] UIBaseViewController* topOfSheet() const
    {
        return screen && screen->navigationController()
                   ? screen->navigationController()->topViewController()
                   : nullptr;
    }
};

} // namespace

// Each test builds a Fixture of its own, which means a full program start per data row.
class ProfileScreenTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void leavingWithAnotherProfileStoresItBeforeTheRebuild_data();
    void leavingWithAnotherProfileStoresItBeforeTheRebuild();
    void deviceSyncRowRunsHereOrAfterTheSwitch_data();
    void deviceSyncRowRunsHereOrAfterTheSwitch();
    void toolsTabOpensTheSheetAndStartsDeviceSyncInIt();
    void backupsOfAnotherProtectedProfileNeedItsPin_data();
    void backupsOfAnotherProtectedProfileNeedItsPin();
    void cloudNeedsACloudFolderAndOnlyTheBoxTurnsItOff();
    void cloudStatusShowsOnlyWhileTheCloudIsOn();
};

void ProfileScreenTest::initTestCase()
{
    registerLogics();
}

// With "User" the shown profile is the open one and leaving changes nothing. With "Anna" leaving
// has to store the choice and rebuild, unless the store fails.
void ProfileScreenTest::leavingWithAnotherProfileStoresItBeforeTheRebuild_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("storeFails");

    QTest::newRow("open profile") << "User" << false;
    QTest::newRow("another profile") << "Anna" << false;
    QTest::newRow("another profile, store fails") << "Anna" << true;
}

// Closing the sheet must store the new profile before the interface is rebuilt, since the rebuild
// opens whichever profile the list holds as last.
void ProfileScreenTest::leavingWithAnotherProfileStoresItBeforeTheRebuild()
{
    QFETCH(QString, shown);
    QFETCH(bool, storeFails);

    Fixture f;
    QCOMPARE(f.screen->currentAccount()->name(), QStringLiteral("User"));
    f.screen->setCurrentAccount(f.profile(shown));
    // The row shows the new name right away, although nothing has been stored yet.
    QCOMPARE(f.screen->profileCell()->textString(), shown);
    if (storeFails)
        QVERIFY(refuseProfileWrites(f.list->databasePath()));

    QTest::mouseClick(f.screen->closeButton(), Qt::LeftButton);

    // On failure the sheet stays open with an alert, and "User" remains the last profile both in
    // memory and in the database.
    if (storeFails) {
        QVERIFY(f.shell->errorAlerts().contains(Strings::text("ErrorWorkDatabaseMessage")));
        QVERIFY(f.screen && f.screen->isVisible());
        QCOMPARE(f.list->lastAccount()->name(), QStringLiteral("User"));
        QCOMPARE(storedLastNames(f.list->databasePath()), QStringList{"User"});
        // A rebuild would come through the event loop, so it gets 100 ms to show itself before the
        // tab bar is compared.
        QTest::qWait(100);
        QCOMPARE(f.delegate->tabBarController(), f.tabs.data());
        return;
    }
    // The sheet is deleted some time after the click, so this polls and goes on as soon as the
    // pointer is null.
    QTRY_VERIFY_WITH_TIMEOUT(!f.screen, 60000);
    QCOMPARE(storedLastNames(f.list->databasePath()), QStringList{shown});
    QCOMPARE(f.list->lastAccount()->name(), shown);
    if (shown == QLatin1String("User")) {
        QTest::qWait(100);
        // The same tab bar and no login screen: leaving with the open profile does not rebuild the
        // interface.
        QCOMPARE(f.delegate->tabBarController(), f.tabs.data());
        QVERIFY(!f.delegate->authViewController());
        return;
    }
    // The rebuild goes through the gate, which asks the chosen profile's PIN.
    QTRY_VERIFY_WITH_TIMEOUT(f.delegate->authViewController(), 60000);
    // The old tabs are gone while the PIN of "Anna" is awaited, so the former profile is no longer
    // on screen.
    QVERIFY(!f.delegate->tabBarController());
}

void ProfileScreenTest::deviceSyncRowRunsHereOrAfterTheSwitch_data()
{
    QTest::addColumn<QString>("shown");
    QTest::newRow("open profile") << "User";
    QTest::newRow("another profile") << "Anna";
}

// Device sync works on the open profile. For that one the sync page opens in the sheet; for
// another the request is kept as a flag in the delegate while the program switches profiles.
void ProfileScreenTest::deviceSyncRowRunsHereOrAfterTheSwitch()
{
    QFETCH(QString, shown);

    Fixture f;
    f.screen->setCurrentAccount(f.profile(shown));
    f.tap(ProfileViewController::kSectionSync);

    if (shown == QLatin1String("User")) {
        QVERIFY(qobject_cast<SyncViewController*>(f.topOfSheet()));
        QVERIFY(!f.delegate->needRunBluetootchSync());
        return;
    }
    // Read straight after the tap, before the event loop runs again: the flag and the stored
    // profile must both be there before the rebuild starts.
    QVERIFY(f.delegate->needRunBluetootchSync());
    QCOMPARE(storedLastNames(f.list->databasePath()), QStringList{shown});
    QTRY_VERIFY_WITH_TIMEOUT(!f.screen, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(f.delegate->authViewController(), 60000);
}

// Opens a second sheet by the button that also asks for sync. The sheet comes first with its
// normal page, and the sync page follows by itself.
void ProfileScreenTest::toolsTabOpensTheSheetAndStartsDeviceSyncInIt()
{
    Fixture f;
    AdditionalViewController* tools = f.tabs->toolsTab();
    tools->PINButtonClickAndRunSync();
    QPointer<ProfileViewController> second = tools->profileViewController();
    QVERIFY(second);
    QVERIFY(second != f.screen);
    QVERIFY(second->navigationController());
    // No events have been handled since the call, so the sync page must not be on top yet; the
    // polling below lets it arrive.
    QVERIFY(
        !qobject_cast<SyncViewController*>(second->navigationController()->topViewController()));
    QTRY_VERIFY_WITH_TIMEOUT(
        qobject_cast<SyncViewController*>(second->navigationController()->topViewController()),
        60000);
}

// A PIN is asked under two conditions together: the shown profile is not the open one and it has a
// PIN. "Bob" meets the first alone.
void ProfileScreenTest::backupsOfAnotherProtectedProfileNeedItsPin_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("asks");

    QTest::newRow("open profile") << "User" << false;
    QTest::newRow("another profile without PIN") << "Bob" << false;
    QTest::newRow("another profile with PIN") << "Anna" << true;
}

// Takes the PIN question through cancel, a wrong entry and the right one, and checks after each
// whether the backup page has opened.
void ProfileScreenTest::backupsOfAnotherProtectedProfileNeedItsPin()
{
    QFETCH(QString, shown);
    QFETCH(bool, asks);

    Fixture f;
    f.screen->setCurrentAccount(f.profile(shown));
    f.tap(ProfileViewController::kSectionBackup);
    if (!asks) {
        QVERIFY(!shownAlert(ProfileViewController::kPasswordAlertTag));
        auto* backups = qobject_cast<BackupListViewController*>(f.topOfSheet());
        QVERIFY(backups);
        QCOMPARE(backups->account()->name(), shown);
        return;
    }

    // Types into the question and presses a button by index, 0 to cancel and 1 to confirm. Its
    // checks return from the lambda alone, so a missing prompt is recorded as a failure but the
    // test body goes on.
    const auto answerPin = [](const QString& pin, int button) {
        UICustomAlertView* prompt = shownAlert(ProfileViewController::kPasswordAlertTag);
        QVERIFY(prompt);
        auto* field = prompt->findChild<QLineEdit*>();
        QVERIFY(field);
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        QTest::keyClicks(field, pin);
        prompt->buttonAtIndex(button)->click();
    };

    // Cancel ends the question and opens nothing.
    answerPin(QStringLiteral("1111"), 0);
    // The PIN typed was the right one, so it is the cancel button alone that keeps the backup page
    // closed.
    QTRY_VERIFY_WITH_TIMEOUT(!shownAlert(ProfileViewController::kPasswordAlertTag), 60000);
    QCOMPARE(f.topOfSheet(), f.screen.data());

    f.tap(ProfileViewController::kSectionBackup);
    answerPin(QStringLiteral("2222"), 1);
    UICustomAlertView* wrong = nullptr;
    // The assignment sits inside the polled condition: it is repeated until the alert is there and
    // leaves the pointer set for the lines below.
    QTRY_VERIFY_WITH_TIMEOUT((wrong = shownAlert(ProfileViewController::kErrorPasswordAlertTag)),
                             60000);
    QCOMPARE(wrong->message(), Strings::text("ErrorLoginMessage"));
    QCOMPARE(f.topOfSheet(), f.screen.data());
    // Closing the error alert is what brings the question back, so it has to be answered before
    // the next wait.
    wrong->buttonAtIndex(0)->click();

    // The question comes back until the PIN is right.
    QTRY_VERIFY_WITH_TIMEOUT(shownAlert(ProfileViewController::kPasswordAlertTag), 60000);
    answerPin(QStringLiteral("1111"), 1);
    // Checked without waiting: the page is pushed while the button click is still being handled.
    auto* backups = qobject_cast<BackupListViewController*>(f.topOfSheet());
    QVERIFY(backups);
    QCOMPARE(backups->account()->name(), shown);
    // Only the login screen counts wrong entries; this question is not a login.
    QCOMPARE(f.list->countInvalidPasswordEntry(), 0);
}

// The row and the check box differ: tapping the row can turn the cloud on but not off, while the
// box does both. Turning it on needs an available cloud folder.
void ProfileScreenTest::cloudNeedsACloudFolderAndOnlyTheBoxTurnsItOff()
{
    Fixture f;
    UICheckButton* box = f.screen->iCloudCell()->checkButton();
    QVERIFY(!box->isChecked());

    // No cloud folder on this machine: the box will not stay checked.
    QTest::mouseClick(box, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(visibleAlertTitles(), QStringList{Strings::text("iCloudTuneTitle")},
                              60000);
    // The refusal has to show in all three places: the box is clear again, the setting is off and
    // the cloud was not asked to start.
    QVERIFY(!box->isChecked());
    QVERIFY(!BaseSettingsHandler::useiCloudFromUserDefaults());
    QCOMPARE(g_startiCloudCalls.load(), 0);
    // Clears the alert, so the last check of this test sees just alerts that came later.
    answerAll();

    CloudUserAccountSync::setDeviceAvailability([] { return true; });
    // The row only turns the cloud on.
    f.tap(ProfileViewController::kSectionICloud);
    QVERIFY(box->isChecked());
    QVERIFY(BaseSettingsHandler::useiCloudFromUserDefaults());
    QCOMPARE(g_startiCloudCalls.load(), 1);
    f.tap(ProfileViewController::kSectionICloud);
    QVERIFY(box->isChecked());
    // The second tap on the row finds the cloud already on, so the count stays at 1.
    QCOMPARE(g_startiCloudCalls.load(), 1);

    // The box turns it off, without a word even where there is no cloud folder.
    CloudUserAccountSync::setDeviceAvailability(nullptr);
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(!box->isChecked());
    QVERIFY(!BaseSettingsHandler::useiCloudFromUserDefaults());
    // The count rises from 1 to 2 here because the screen calls the same start method after
    // switching off as well.
    QCOMPARE(g_startiCloudCalls.load(), 2);
    // The refusal alert above arrived through the event loop, so an unwanted one gets 50 ms to
    // appear before its absence is checked.
    QTest::qWait(50);
    QVERIFY(visibleAlertTitles().isEmpty());
}

// Takes the status line through three states: empty while the cloud is off, the sync object's text
// while it is on, and a notice about the folder when that is not available.
void ProfileScreenTest::cloudStatusShowsOnlyWhileTheCloudIsOn()
{
    Fixture f;
    CountingCloudSync::statusText() = QStringLiteral("Downloading");
    UILabel* status = f.screen->iCloudCell()->detailTextLabel();
    QVERIFY(status);

    BaseSettingsHandler::setUseiCloud(false);
    f.screen->reloadSyncIndicator();
    QVERIFY(!f.screen->iCloudCell()->checkButton()->isChecked());
    // The sync object already answers "Downloading", so the empty text comes from the setting
    // being off.
    QCOMPARE(status->text(), QString());

    CloudUserAccountSync::setDeviceAvailability([] { return true; });
    BaseSettingsHandler::setUseiCloud(true);
    f.screen->reloadSyncIndicator();
    QVERIFY(f.screen->iCloudCell()->checkButton()->isChecked());
    QCOMPARE(status->text(), QStringLiteral("Downloading"));

    // A folder gone (unmounted, its sync program stopped) shows in place of the status.
    const QString folder = f.docs.filePath(QStringLiteral("Cloud"));
    UserDefaults::standard().setObject(folder, CloudContainer::folderKey());
    // Returning false states that the folder is not available, whereas a null function just
    // removes the override.
    CloudUserAccountSync::setDeviceAvailability([] { return false; });
    f.screen->reloadSyncIndicator();
    // A missing folder does not switch the cloud off; the setting stays, and the row reports the
    // trouble instead.
    QVERIFY(f.screen->iCloudCell()->checkButton()->isChecked());
    // The path gives way where the row is short; its whole shows on hover.
    QVERIFY2(status->text().endsWith(QStringLiteral(" · ") +
                                     Strings::text("CloudFolderNotAvailableText")),
             qPrintable(status->text()));
    // The visible text may be shortened, so the full path is compared in the tool tip, written
    // with the separators of the platform.
    QCOMPARE(status->toolTip(), QDir::toNativeSeparators(folder));
    QVERIFY(f.screen->changeCloudFolderButton()->isVisibleTo(f.screen));

    // Switching the cloud off hides the folder button again, even though a folder is still stored
    // in the settings.
    CloudUserAccountSync::setDeviceAvailability(nullptr);
    BaseSettingsHandler::setUseiCloud(false);
    f.screen->reloadSyncIndicator();
    QVERIFY(!f.screen->changeCloudFolderButton()->isVisibleTo(f.screen));
    // The text is static and would otherwise be carried into tests that run after this one.
    CountingCloudSync::statusText().clear();
}

QTEST_MAIN(ProfileScreenTest)
#include "tst_profilescreen.moc"
