/*
 * Clicks through the backup list screen as a user would and checks what the shell hooks recorded,
 * what the list shows and what lies on disk. A Fixture sets up a profile list with one profile,
 * opens the screen and can write a backup of a second profile by hand. PIN and delete questions
 * are real alert windows, so answer() finds them by tag, types and clicks, while the restore
 * confirmation and error messages arrive as recorded offers. Backing up, restoring and deleting
 * may finish later, so their results are polled. The logic class has to be registered before the
 * first Fixture is made.
 */
#include "foundation/HashFunctions.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/UserAccountSyncLogic.h"
#include "model/UserAccount.h"
#include "storage/AccountDataProvider.h"
#include "storage/BackupFile.h"
#include "storage/BackupFileInfo.h"
#include "storage/Backuper.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/LogicFactory.h"
#include "storage/OpenProfile.h"
#include "support/TestDocuments.h"
#include "support/WaitForIdle.h"
#include "ui/export/BackupListViewController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UICustomAlertView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QSysInfo>
#include <QTest>
#include <QTimeZone>

using namespace dorvask;

namespace {

// Key of a profile that the Fixture never adds to its list. The handmade backup carries it in its
// description and in its entry path, so a restored profile can be looked up by it.
const QString kOtherKey = QStringLiteral("11111111-2222-3333-4444-555555555555");

// Looks through the application's top-level windows, because the screen hands out no pointer to
// its alerts. Hidden alerts are skipped, so one that was answered but not yet deleted is not taken
// for a new question. Gives null when none matches.
UICustomAlertView* shownAlert(int tag)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* alert = qobject_cast<UICustomAlertView*>(widget);
        if (alert && alert->isVisible() && alert->tag() == tag)
            return alert;
    }
    return nullptr;
}

// Waits for the alert, types into its PIN field when given text and presses the button.
bool answer(int tag, int button, const QString& typed = QString())
{
    UICustomAlertView* alert = nullptr;
    // The lambda stores the alert it finds, so the pointer is set once the wait succeeds. The
    // 60000 ms are a limit, not a delay.
    if (!QTest::qWaitFor([&] { return (alert = shownAlert(tag)) != nullptr; }, 60000))
        return false;
    // Null means that there is nothing to type. An alert without a text field can then be answered
    // too.
    if (!typed.isNull()) {
        QLineEdit* field = alert->textField();
        // A missing field, or one that would show the PIN in clear, makes the answer fail.
        if (!field || field->echoMode() != QLineEdit::Password)
            return false;
        QTest::keyClicks(field, typed);
    }
    alert->buttonAtIndex(button)->click();
    return true;
}

// Builds one record of a backup: path, byte count and content. For example, path "a.txt" with
// content "kept" gives "a.txt", newline, "4", newline, "kept". Records can be joined without a
// separator because the count tells where the next one begins, so it must be in bytes, not
// characters.
QByteArray entry(const QByteArray& path, const QByteArray& content)
{
    return path + '\n' + QByteArray::number(content.size()) + '\n' + content;
}

// A profile list with one profile, protected by "2468", and the screen opened for it.
struct Fixture
{
    // Members are destroyed in reverse order, so the documents helper, declared first, goes last.
    test::TestDocuments docs;
    std::shared_ptr<RecordingShellHooks> shell = std::make_shared<RecordingShellHooks>();
    std::shared_ptr<AccountDataProvider> list;
    std::shared_ptr<UserAccount> account = std::make_shared<UserAccount>();
    // Turns null if the screen is destroyed elsewhere, which keeps the delete in the destructor
    // valid.
    QPointer<BackupListViewController> screen;

    explicit Fixture(const QString& pin = QStringLiteral("2468"))
    {
        // The recorder goes in before the profile is added, since opening a profile already shows
        // a window through these hooks.
        ShellHooks::setCurrent(shell);
        PopoverController::clear();
        list = std::make_shared<AccountDataProvider>();
        OpenProfile::setAccountProvider(list);
        account->setName(QStringLiteral("Home"));
        account->setPassword(pin);
        // A failed add prints a warning and the test carries on with a list that lacks the
        // profile.
        if (!logic().addAccount(account, false))
            qWarning("the profile was not added");
    }
    // Tears down from the outside in: the screen and its alerts first, then a wait for background
    // work, and only then the provider, the list and the hooks. Work still running would otherwise
    // lose them midway.
    ~Fixture()
    {
        delete screen.data();
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<UICustomAlertView*>(widget))
                widget->deleteLater();
        }
        (void)test::waitForBackgroundIdle();
        OpenProfile::setAccountProvider(nullptr);
        list.reset();
        ShellHooks::setCurrent(nullptr);
        // The interval is static and would carry over into the next test.
        BackupListViewController::setReloadIntervalForTesting(0);
    }

    UserAccountSyncLogic& logic()
    {
        return *dynamic_cast<UserAccountSyncLogic*>(list->accountLogic());
    }

    // Loads the view and announces it by hand, as no navigation controller does it here. A backup
    // written before this call is in the first listing; a later one shows after a reload or a
    // timer tick.
    BackupListViewController& open()
    {
        screen = new BackupListViewController(account);
        screen->resize(540, 620);
        screen->loadViewIfNeeded();
        screen->viewWillAppear();
        screen->show();
        return *screen;
    }

    // A backup of a profile the list does not hold, protected by "1357", taken before that
    // profile had a database.
    QString foreignBackup(const QString& name = QStringLiteral("foreign.back"))
    {
        BackupDescription description;
        description.creationDate = QDateTime(QDate(2021, 5, 1), QTime(10, 0), Qt::UTC);
        description.accountPrimaryKey = kOtherKey;
        description.accountName = QStringLiteral("Travel");
        // The description holds the MD5 hash of the PIN, not the PIN itself.
        description.accountHashPassword = HashFunctions::md5(QStringLiteral("1357"));
        const QString path = docs.filePath(name);
        QFile file(path);
        (void)file.open(QIODevice::WriteOnly);
        // The description record comes first, then one file in the profile's dot folder. The QFile
        // closes as the function returns, so the caller finds the bytes on disk.
        file.write(entry("info.plist", backupfile::writeDescription(description).value_or("")) +
                   entry("/." + kOtherKey.toUtf8() + "/notes.txt", "kept"));
        return path;
    }
};

} // namespace

class BackupListTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void protectedProfileIsBackedUpAfterItsPin();
    void protectedBackupIsRestoredAfterItsPinAndConfirmation();
    void restoreIsAskedOnceWhateverIsClickedMeanwhile();
    void confirmationNamesTheCase_data();
    void confirmationNamesTheCase();
    void deleteAsksAndCancelKeepsTheFile_data();
    void deleteAsksAndCancelKeepsTheFile();
    void droppedFileIsListedAtTheNextTick();
    void emptyListExplainsWhereBackupsComeFrom();
    void failedBackupShowsItsNameAndReason();
};

void BackupListTest::initTestCase()
{
    UserAccountSyncLogic::registerLogic();
}

void BackupListTest::cleanupTestCase()
{
    LogicFactory::unregisterLogic(UserAccount::staticGetClassLogic());
}

// A wrong PIN brings a notice and then the same question again, so the create alert is answered
// twice. No wait window may appear before the right PIN, and exactly one after it.
void BackupListTest::protectedProfileIsBackedUpAfterItsPin()
{
    Fixture f;
    BackupListViewController& screen = f.open();
    // What the profile's own open showed (its checking window) is not the screen's.
    f.shell->forgetCalls();
    QVERIFY(screen.backupFileInfoList().isEmpty());
    screen.addButton()->click();
    QVERIFY(answer(BackupListViewController::kCreateAlertTag, 1, QStringLiteral("1111")));
    QVERIFY(answer(BackupListViewController::kWrongCreatePasswordTag, 0));
    QVERIFY(f.shell->waitWindowTypes().isEmpty());
    QVERIFY(answer(BackupListViewController::kCreateAlertTag, 1, QStringLiteral("2468")));
    QTRY_COMPARE_WITH_TIMEOUT(screen.backupFileInfoList().size(), 1, 60000);
    QCOMPARE(f.shell->waitWindowTypes(),
             QList<int>({BackupListViewController::kCreateBackupWaitType}));
    QCOMPARE(f.shell->alerts(), QStringList({Strings::text("BackupCreationSuccess")}));
    QCOMPARE(screen.backupFileInfoList().first()->accountName, QStringLiteral("Home"));
    QVERIFY(!screen.backupFileInfoList().first()->autoCreated);
}

// The first PIN typed, "2468", belongs to the open profile and must be refused; the backup's own
// "1357" is what counts.
void BackupListTest::protectedBackupIsRestoredAfterItsPinAndConfirmation()
{
    Fixture f;
    f.foreignBackup();
    BackupListViewController& screen = f.open();
    QCOMPARE(screen.backupFileInfoList().size(), 1);
    screen.didSelectRowAtIndexPath(screen.tableView(), {0, 0});
    QVERIFY(answer(BackupListViewController::kRestoreAlertTag, 1, QStringLiteral("2468")));
    QVERIFY(answer(BackupListViewController::kWrongRestorePasswordTag, 0));
    QVERIFY(f.shell->offers().isEmpty());
    QVERIFY(answer(BackupListViewController::kRestoreAlertTag, 1, QStringLiteral("1357")));
    QCOMPARE(f.shell->offers().size(), 1);
    QCOMPARE(f.shell->offers().first().tag, BackupListViewController::kConfirmRestoreTag);
    QCOMPARE(f.shell->offers().first().message,
             Strings::text("ReplaceSelectProfileWithProfile").arg(QStringLiteral("Travel")));
    // Answers the first offer with button 1, which starts the restore. The recorded "restore
    // backup" call is awaited before the profile list is read.
    QVERIFY(f.shell->answerOffer(0, 1));
    QTRY_VERIFY_WITH_TIMEOUT(f.shell->calls().contains(QStringLiteral("restore backup")), 60000);
    QVERIFY(f.shell->waitWindowTypes().contains(BackupListViewController::kRestoreBackupWaitType));
    const auto restored = f.logic().getAccount(kOtherKey);
    QVERIFY(restored);
    QVERIFY(restored->accountPasswordEqual(QStringLiteral("1357")));
    QCOMPARE(f.list->lastAccount()->primaryKey(), kOtherKey);
}

void BackupListTest::restoreIsAskedOnceWhateverIsClickedMeanwhile()
{
    Fixture f;
    f.foreignBackup();
    BackupListViewController& screen = f.open();
    QCOMPARE(screen.backupFileInfoList().size(), 1);
    // A second click on the row while the PIN is asked, and another after it, ask nothing more.
    screen.didSelectRowAtIndexPath(screen.tableView(), {0, 0});
    screen.didSelectRowAtIndexPath(screen.tableView(), {0, 0});
    QVERIFY(answer(BackupListViewController::kRestoreAlertTag, 1, QStringLiteral("1357")));
    // Had the second click opened another alert, it would still be visible now that the first is
    // answered.
    QVERIFY(!shownAlert(BackupListViewController::kRestoreAlertTag));
    screen.didSelectRowAtIndexPath(screen.tableView(), {0, 0});
    QVERIFY(!shownAlert(BackupListViewController::kRestoreAlertTag));
    QCOMPARE(f.shell->offers().size(), 1);

    // Answered No, the row asks again from the start.
    QVERIFY(f.shell->answerOffer(0, 0));
    screen.didSelectRowAtIndexPath(screen.tableView(), {0, 0});
    // Cancelling the PIN question must free the row as well, or the next click would ask nothing.
    QVERIFY(answer(BackupListViewController::kRestoreAlertTag, 0, QStringLiteral("")));
    screen.didSelectRowAtIndexPath(screen.tableView(), {0, 0});
    QVERIFY(answer(BackupListViewController::kRestoreAlertTag, 1, QStringLiteral("1357")));
    // One offer from before the No and one from the last PIN; the cancelled question added none.
    // Neither was accepted, so the profile must not be in the list.
    QCOMPARE(f.shell->offers().size(), 2);
    QVERIFY(f.logic().getAccount(kOtherKey) == nullptr);
}

void BackupListTest::confirmationNamesTheCase_data()
{
    QTest::addColumn<bool>("listed");
    QTest::addColumn<bool>("cloud");
    // Cloud is on here to show that it does not change the text for an unlisted profile.
    QTest::newRow("profile not in the list") << false << true;
    QTest::newRow("profile listed, cloud off") << true << false;
    QTest::newRow("profile listed, cloud on") << true << true;
}

void BackupListTest::confirmationNamesTheCase()
{
    QFETCH(bool, listed);
    QFETCH(bool, cloud);
    Fixture f;
    BaseSettingsHandler::setUseiCloud(cloud);
    BackupFileInfo info;
    info.accountName = QStringLiteral("Travel");
    info.accountPrimaryKey = listed ? f.account->primaryKey() : kOtherKey;
    // A machine may report no host name; the product name then stands in.
    const QString model = QSysInfo::machineHostName().isEmpty() ? QSysInfo::prettyProductName()
                                                                : QSysInfo::machineHostName();
    const QString expected =
        !listed ? Strings::text("ReplaceSelectProfileWithProfile").arg(QStringLiteral("Travel"))
        : cloud
            ? Strings::text("ReplaceAccountMessageWithProfilesNameiCloudOn")
                  .arg(QStringLiteral("Travel"), model)
            : Strings::text("ReplaceAccountMessageWithProfilesName").arg(QStringLiteral("Travel"));
    QCOMPARE(Backuper::restoreBackupMessageWithBackup(info), expected);
    BaseSettingsHandler::setUseiCloud(false);
}

void BackupListTest::deleteAsksAndCancelKeepsTheFile_data()
{
    QTest::addColumn<bool>("protectedBackup");
    QTest::newRow("unprotected asks plainly") << false;
    QTest::newRow("protected asks its PIN") << true;
}

void BackupListTest::deleteAsksAndCancelKeepsTheFile()
{
    QFETCH(bool, protectedBackup);
    Fixture f(protectedBackup ? QStringLiteral("2468") : QString());
    BackupListViewController& screen = f.open();
    QVERIFY(Backuper::createBackup(f.account->primaryKey(), true));
    // The backup was made without the screen, which has to reload to list it.
    screen.loadData();
    QCOMPARE(screen.backupFileInfoList().size(), 1);
    // Copied now, because the list entry is gone after the deletion.
    const QString path = screen.backupFileInfoList().first()->filePath;
    const int tag = protectedBackup ? BackupListViewController::kDeletePasswordAlertTag
                                    : BackupListViewController::kDeleteAlertTag;
    const QString typed = protectedBackup ? QStringLiteral("2468") : QString();

    screen.deleteRowAtIndex(0);
    QVERIFY(answer(tag, 0));
    QVERIFY(QFile::exists(path));
    QCOMPARE(screen.backupFileInfoList().size(), 1);
    if (protectedBackup) {
        screen.deleteRowAtIndex(0);
        QVERIFY(answer(tag, 1, QStringLiteral("0000")));
        QVERIFY(answer(BackupListViewController::kWrongDeletePasswordTag, 0));
        // Dismissing the wrong PIN notice brings the question back, and this time it is cancelled.
        QVERIFY(answer(tag, 0));
        QVERIFY(QFile::exists(path));
    }
    screen.deleteRowAtIndex(0);
    QVERIFY(answer(tag, 1, typed));
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(path), 60000);
    QVERIFY(screen.backupFileInfoList().isEmpty());
    QVERIFY(!screen.deleteInfo());
}

void BackupListTest::droppedFileIsListedAtTheNextTick()
{
    // Set before the screen opens, since its timer starts then.
    BackupListViewController::setReloadIntervalForTesting(50);
    Fixture f;
    BackupListViewController& screen = f.open();
    QVERIFY(screen.timer());
    QVERIFY(screen.backupFileInfoList().isEmpty());
    f.foreignBackup(QStringLiteral("copied in.bak"));
    QTRY_COMPARE_WITH_TIMEOUT(screen.backupFileInfoList().size(), 1, 60000);
    screen.hide();
    QVERIFY(!screen.timer());
}

void BackupListTest::emptyListExplainsWhereBackupsComeFrom()
{
    Fixture f;
    BackupListViewController& screen = f.open();
    QVERIFY(screen.emptyHelpLabel()->isVisible());
    QCOMPARE(screen.emptyHelpLabel()->text(), Strings::text("iTunesImportHelpText"));
    // Said in the list itself: no popup opens by itself to take the user's next click.
    QTest::qWait(50);
    QVERIFY(!screen.currentPopoverController());
    // The first backup, written beside the window, takes the explanation away.
    screen.createBackup();
    QTRY_COMPARE_WITH_TIMEOUT(screen.backupFileInfoList().size(), 1, 60000);
    QVERIFY(!screen.emptyHelpLabel()->isVisible());
}

void BackupListTest::failedBackupShowsItsNameAndReason()
{
    // Braces are needed: with parentheses this line would declare a function.
    Fixture f{QString()};
    BackupListViewController& screen = f.open();
    QVERIFY(QDir().mkpath(f.docs.filePath("." + f.account->primaryKey())));
    // Plain text takes the place of the profile's database, so backing it up has to fail.
    QFile database(f.docs.filePath("." + f.account->primaryKey() + "/database.sql"));
    QVERIFY(database.open(QIODevice::WriteOnly | QIODevice::Truncate));
    database.write("this is a text file\n");
    database.close();
    screen.addButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(f.shell->offers().size(), 1, 60000);
    QCOMPARE(f.shell->offers().first().title,
             QStringLiteral("CreateBackupException. Can't backup database"));
    QCOMPARE(f.shell->offers().first().message, QString());
    QCOMPARE(f.shell->offers().first().cancelButtonTitle, Strings::text("OkButtonTitle"));
    QVERIFY(screen.backupFileInfoList().isEmpty());
}

QTEST_MAIN(BackupListTest)
#include "tst_backuplist.moc"
