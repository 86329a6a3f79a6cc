/*
 * Tests the lock that covers a profile with a PIN once the program goes to the background. The
 * tests report minimising, a locked screen or inactivity to AppLifeCycle by hand; the delegate
 * answers with a login screen over the interface, which stays alive beneath it. Refreshes and
 * handed-over statement files wait until Fixture::unlock types the PIN. Further tests cover
 * statements given at the start, the stored inactivity limit and a backup that holds the lock off.
 * Time is moved with a fixed clock where the limit matters, while delays of the delegate are
 * waited out for real.
 */
#include "app/AdditionalViewController.h"
#include "app/AppDelegate.h"
#include "app/AppLifeCycle.h"
#include "app/AppModalPresenter.h"
#include "app/AuthenticationViewController.h"
#include "app/ForgotPasswordViewController.h"
#include "app/TabBarViewController.h"
#include "foundation/Clock.h"
#include "foundation/KeyedObject.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/PropertyList.h"
#include "foundation/UserDefaults.h"
#include "import/OfxFileLogic.h"
#include "logic/LogicRegistry.h"
#include "logic/UserAccountSyncLogic.h"
#include "model/OfxFile.h"
#include "model/UserAccount.h"
#include "schema/DatabaseProvider.h"
#include "storage/AccountDataProvider.h"
#include "storage/Backuper.h"
#include "storage/OpenProfile.h"
#include "storage/SettingsHandler.h"
#include "storage/SettingsKeys.h"
#include "support/TestDocuments.h"
#include "support/WaitForIdle.h"
#include "ui/import/OfxFileViewController.h"
#include "ui/import/OfxMainViewController.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseViewController.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UITextEditTableViewCell.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIThemeButton.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>

using namespace dorvask;

// Allows such functions as columns of test data. The macro specialises a Qt template, so it stands
// outside the anonymous namespace.
Q_DECLARE_METATYPE(std::function<void(AppLifeCycle&)>)

namespace {

// Used both to protect the profile and to unlock it, so the two cannot drift apart.
const QString kPin = QStringLiteral("2468");
// A readable statement of one line, so the import screen it opens stays on screen.
const QByteArray
    kStatement("OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nENCODING:USASCII\nCHARSET:1252\n\n<OFX>\n"
               "<SIGNONMSGSRSV1>\n<SONRS>\n<STATUS>\n<CODE>0\n<SEVERITY>INFO\n</STATUS>\n</SONRS>\n"
               "</SIGNONMSGSRSV1>\n<BANKMSGSRSV1>\n<STMTTRNRS>\n<TRNUID>1\n<STATUS>\n<CODE>0\n"
               "<SEVERITY>INFO\n</STATUS>\n<STMTRS>\n<CURDEF>USD\n<BANKACCTFROM>\n<ACCTID>77\n"
               "</BANKACCTFROM>\n<BANKTRANLIST>\n<DTSTART>20240301\n<DTEND>20240315\n<STMTTRN>\n"
               "<TRNTYPE>DEBIT\n<DTPOSTED>20240305120000\n<TRNAMT>-12.50\n<FITID>A1\n</STMTTRN>\n"
               "</BANKTRANLIST>\n</STMTRS>\n</STMTTRNRS>\n</BANKMSGSRSV1>\n</OFX>\n");

using Report = std::function<void(AppLifeCycle&)>;

// Whether the magenta page of the interface shows anywhere, dimmed or not.
bool showsMagenta(const QImage& image)
{
    // Looks at every fourth pixel in both directions, which is quick and still meets an uncovered
    // patch of 200 by 200 about 2500 times.
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            const QColor colour = image.pixelColor(x, y);
            // Judges by proportion, not by the exact colour. Full magenta is 255, 0, 255, and
            // dimmed to half it is 128, 0, 128; both pass. A grey such as 120, 120, 120 fails on
            // green and black fails on red.
            if (colour.green() < 30 && colour.red() > 50 && qAbs(colour.red() - colour.blue()) < 20)
                return true;
        }
    }
    return false;
}

// The default profile opened in the interface; with `protect` it gets a PIN after the gate
// let it in, as after a login.
struct Fixture
{
    test::TestDocuments docs;
    // Stands for the place where the user keeps statement files, apart from the documents folder
    // into which the program copies them.
    QTemporaryDir downloads;
    std::shared_ptr<AccountDataProvider> list;
    std::unique_ptr<AppDelegate> delegate;

    explicit Fixture(bool protect)
    {
        UserDefaults::standard().setBool(false, settingskeys::kAutoUpdateCurrency);
        list = std::make_shared<AccountDataProvider>();
        delegate = std::make_unique<AppDelegate>();
        delegate->setAccountProvider(list);
        // The interface has to be loaded before the PIN is stored. In the other order the gate
        // would show the login screen, and there would be no tab bar to lock.
        delegate->loadPinOrInterface(false);
        if (protect) {
            const std::shared_ptr<UserAccount> account = list->lastAccount();
            account->setPassword(kPin);
            if (!dynamic_cast<UserAccountSyncLogic*>(list->accountLogic())
                     ->editAccount(account, false))
                qWarning("the PIN was not stored");
        }
    }

    ~Fixture()
    {
        // Same order as the members depend on each other: the delegate first, then the end of the
        // background work, then the list. The folders follow as members.
        delegate.reset();
        if (!test::waitForBackgroundIdle())
            qWarning("the background pool did not go idle");
        list.reset();
    }

    // Counts the login screens among the presented ones instead of only looking for one, so that a
    // second lock stacked on the first shows up as 2.
    [[nodiscard]] int lockScreens() const
    {
        int count = 0;
        for (QWidget* screen : delegate->modalPresenter()->presentedScreens())
            count += qobject_cast<AuthenticationViewController*>(screen) != nullptr;
        return count;
    }

    // Needs a tab bar, so it must not be called during a rebuild or before the interface has
    // loaded.
    AdditionalViewController* tools() const { return delegate->tabBarController()->toolsTab(); }
    // The statement files whose import screens lie on the tools tab's import sheet.
    QStringList shownStatements() const
    {
        // The import sheet and its navigation stack appear only when a statement is opened. While
        // either is missing the list is empty, so tests can poll this from the start.
        OfxMainViewController* import = tools()->ofxMainViewController();
        NavigationController* stack = import ? import->navigationController() : nullptr;
        QStringList names;
        for (UIBaseViewController* screen :
             stack ? stack->viewControllers() : QList<UIBaseViewController*>()) {
            if (auto* file = qobject_cast<OfxFileViewController*>(screen))
                names << file->ofxFile()->fileName();
        }
        return names;
    }

    QString statement(const QString& name) const
    {
        // Writes the statement under the given name and returns its path. Calling it again with
        // the same name writes the same file anew and gives the same path.
        const QString path = QDir(downloads.path()).filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(kStatement);
        return path;
    }

    // Goes the way of the user, through field and button, and needs a login screen to be up. The
    // field is cleared first, so text left from an earlier try cannot spoil the PIN.
    void unlock() const
    {
        AuthenticationViewController* screen = delegate->authViewController();
        screen->loadViewIfNeeded();
        screen->passwordTextField()->clear();
        QTest::keyClicks(screen->passwordTextField(), kPin);
        screen->loginButtonClick();
    }
};

} // namespace

class LockTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void unprotectedProfilePutsNothingUp();
    void goingToTheBackgroundWritesTheSettings();
    void eachBackgroundReportLocksOnce_data();
    void eachBackgroundReportLocksOnce();
    void unlockKeepsTheInterfaceAndRefreshesOnlyThen();
    void pendingRefreshWaitsForTheUnlock_data();
    void pendingRefreshWaitsForTheUnlock();
    void lockCoversEveryOtherScreen_data();
    void lockCoversEveryOtherScreen();
    void recoverySheetOfTheLockSitsAboveIt_data();
    void recoverySheetOfTheLockSitsAboveIt();
    void statementHandedOverWhileLockedOpensAfterTheUnlock();
    void statementHandedOverWhileRunningOpensInTheToolsTab();
    void statementGivenAtStartOpensItsImportScreen_data();
    void statementGivenAtStartOpensItsImportScreen();
    void everyActivationPostsTheUpdateNotification();
    void inactivityCountsAgainstTheUserLimit_data();
    void inactivityCountsAgainstTheUserLimit();
    void backupOnAnotherThreadHoldsTheInactivityLock();
};

void LockTest::initTestCase()
{
    registerLogics();
    // The statement import screens work with the profile's statement logic, as in the program.
    registerImportLogics();
}

void LockTest::unprotectedProfilePutsNothingUp()
{
    Fixture f(false);
    QSignalSpy refreshed(f.delegate.get(), &AppDelegate::dataRefreshRequested);
    // The refresh asked for by the start has to be over first, so that the second one can be put
    // down to the return of the window.
    QTRY_COMPARE_WITH_TIMEOUT(refreshed.size(), 1, 60000);

    f.delegate->lifeCycle()->setWindowMinimised(true);

    QVERIFY(!f.delegate->authViewController());
    QCOMPARE(f.lockScreens(), 0);

    // Without a gate the return refreshes at once.
    f.delegate->lifeCycle()->setWindowMinimised(false);
    QTRY_COMPARE_WITH_TIMEOUT(refreshed.size(), 2, 60000);
}

void LockTest::goingToTheBackgroundWritesTheSettings()
{
    Fixture f(false);
    const std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
    QVERIFY(provider);
    const std::shared_ptr<SettingsHandler> settings = provider->settingsHandler();
    QVERIFY(settings);
    // Held, so that only the way to the background can write it.
    const BaseSettingsHandler::WriteHold hold(settings.get());
    // Changes only the value in memory, as the hold keeps the handler from writing it by itself.
    settings->setQifAccountType(5);

    f.delegate->lifeCycle()->setWindowMinimised(true);

    // Reads the file and not the handler, which knows the new value anyway. A file that is missing
    // or unreadable yields an empty map and so 0 instead of 5.
    const QVariantMap file = propertylist::readFile(settings->path()).value_or(QVariant()).toMap();
    QCOMPARE(file.value(QStringLiteral("QifAccountType")).toInt(), 5);
    f.delegate->lifeCycle()->setWindowMinimised(false);
}

void LockTest::eachBackgroundReportLocksOnce_data()
{
    // Each row is a pair of functions, one that sends the program away and one that brings it
    // back, so a single test body serves all three causes.
    QTest::addColumn<Report>("goAway");
    QTest::addColumn<Report>("comeBack");

    QTest::newRow("minimised") << Report([](AppLifeCycle& c) { c.setWindowMinimised(true); })
                               << Report([](AppLifeCycle& c) { c.setWindowMinimised(false); });
    QTest::newRow("screen locked") << Report([](AppLifeCycle& c) { c.setScreenLocked(true); })
                                   << Report([](AppLifeCycle& c) { c.setScreenLocked(false); });
    // Moves the clock forward by exactly the limit and asks for the check by hand. This works only
    // because the test has fixed the clock beforehand.
    QTest::newRow("inactive past the limit") << Report([](AppLifeCycle& c) {
        c.setApplicationState(Qt::ApplicationInactive);
        Clock::advance(AppLifeCycle::lockAfterInactiveSeconds());
        c.checkInactivity();
    }) << Report([](AppLifeCycle& c) { c.setApplicationState(Qt::ApplicationActive); });
}

void LockTest::eachBackgroundReportLocksOnce()
{
    QFETCH(Report, goAway);
    QFETCH(Report, comeBack);
    // Made before the fixture, so that the life cycle sees the fixed time from its beginning.
    ScopedFixedClock clock(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    Fixture f(true);
    AppLifeCycle& lifeCycle = *f.delegate->lifeCycle();
    TabBarViewController* tabs = f.delegate->tabBarController();

    goAway(lifeCycle);
    QVERIFY(lifeCycle.isInBackground());
    QCOMPARE(f.lockScreens(), 1);
    // The lock lies over the interface and does not replace it: the tab bar is still the same
    // object.
    QCOMPARE(f.delegate->tabBarController(), tabs);

    // Away again, and back and away: still the one lock screen.
    lifeCycle.setScreenLocked(true);
    // A second cause comes on top of the first, and then both go and one returns. Nobody has
    // entered the PIN in between, so no report may add another lock screen.
    comeBack(lifeCycle);
    lifeCycle.setScreenLocked(false);
    goAway(lifeCycle);
    QCOMPARE(f.lockScreens(), 1);
}

void LockTest::unlockKeepsTheInterfaceAndRefreshesOnlyThen()
{
    Fixture f(true);
    QSignalSpy refreshed(f.delegate.get(), &AppDelegate::dataRefreshRequested);
    // Waits for the refresh of the start, so that the counting below begins at 1.
    QTRY_COMPARE_WITH_TIMEOUT(refreshed.size(), 1, 60000);
    TabBarViewController* tabs = f.delegate->tabBarController();
    const std::shared_ptr<DatabaseProvider> provider = f.delegate->dataProvider();
    AppLifeCycle& lifeCycle = *f.delegate->lifeCycle();

    lifeCycle.setWindowMinimised(true);
    lifeCycle.setWindowMinimised(false);
    // Gives a refresh caused by the mere return of the window a chance to appear. The lock is
    // still up, so the count has to stay at 1.
    QTest::qWait(50);
    QCOMPARE(refreshed.size(), 1);

    f.unlock();

    QTRY_COMPARE_WITH_TIMEOUT(refreshed.size(), 2, 60000);
    QVERIFY(!f.delegate->authViewController());
    QCOMPARE(f.lockScreens(), 0);
    // Unlocking only removes the lock. The same tab bar and the same provider prove that nothing
    // was rebuilt or opened again.
    QCOMPARE(f.delegate->tabBarController(), tabs);
    QCOMPARE(f.delegate->dataProvider(), provider);
}

void LockTest::pendingRefreshWaitsForTheUnlock_data()
{
    QTest::addColumn<bool>("afterAnUnlock");

    // In the first row the refresh still pending is the one the fixture's start asked for, in the
    // second the one asked for by an unlock.
    QTest::newRow("the start's refresh") << false;
    QTest::newRow("the unlock's refresh") << true;
}

void LockTest::pendingRefreshWaitsForTheUnlock()
{
    QFETCH(bool, afterAnUnlock);
    Fixture f(true);
    QSignalSpy refreshed(f.delegate.get(), &AppDelegate::dataRefreshRequested);
    AppLifeCycle& lifeCycle = *f.delegate->lifeCycle();
    // Number of refreshes already delivered when the program goes away: 0 while that of the start
    // is pending, 1 once it has come and that of the unlock is pending.
    int before = 0;
    if (afterAnUnlock) {
        QTRY_COMPARE_WITH_TIMEOUT(refreshed.size(), 1, 60000);
        lifeCycle.setWindowMinimised(true);
        lifeCycle.setWindowMinimised(false);
        f.unlock();
        before = 1;
    }

    // Away again before the refresh asked for a moment ago ran: it waits for the next unlock.
    lifeCycle.setWindowMinimised(true);
    // Longer than the delay of the refresh, so one that was not held back would have come by now.
    QTest::qWait(AppDelegate::kUpdateDataDelayMs + 100);
    QCOMPARE(refreshed.size(), before);

    lifeCycle.setWindowMinimised(false);
    f.unlock();
    // Exactly the held refresh follows the unlock, taking the count from 0 to 1 or from 1 to 2.
    QTRY_COMPARE_WITH_TIMEOUT(refreshed.size(), before + 1, 60000);
}

void LockTest::lockCoversEveryOtherScreen_data()
{
    // The three flags say when a sheet is presented and whether it is closed under the lock. With
    // all of them false only the interface itself is tested.
    QTest::addColumn<bool>("sheetBeforeTheLock");
    QTest::addColumn<bool>("sheetWhileLocked");
    QTest::addColumn<bool>("closeTheSheetWhileLocked");

    QTest::newRow("the interface") << false << false << false;
    QTest::newRow("a form sheet open before the lock") << true << false << false;
    QTest::newRow("a form sheet closed while locked") << true << false << true;
    QTest::newRow("a screen presented while locked") << false << true << false;
}

void LockTest::lockCoversEveryOtherScreen()
{
    QFETCH(bool, sheetBeforeTheLock);
    QFETCH(bool, sheetWhileLocked);
    QFETCH(bool, closeTheSheetWhileLocked);
    Fixture f(true);
    QMainWindow* window = f.delegate->window();
    QWidget* page = f.delegate->tabBarController()->currentWidget();
    // A patch of the interface in a colour no lock picture has; the page's own background is
    // hidden under screens that fill the window.
    auto* patch = new QWidget(page);
    QPalette colours = patch->palette();
    colours.setColor(QPalette::Window, Qt::magenta);
    patch->setPalette(colours);
    patch->setAutoFillBackground(true);
    patch->setGeometry(0, 0, 200, 200);
    patch->show();
    patch->raise();
    // Larger than the lock's picture, as the user may make it.
    window->resize(1400, 1000);
    // The start-up picture goes after a short delay, later on a loaded machine.
    QTRY_VERIFY_WITH_TIMEOUT(showsMagenta(window->grab().toImage()), 60000);
    // A field on the tab page takes the keys in the row that has no sheet.
    auto* pageField = new QLineEdit(page);
    pageField->show();
    // Both are guarded pointers, because dismissing the sheet may destroy it together with its
    // field.
    QPointer<QWidget> sheet;
    QPointer<QLineEdit> sheetField;
    // Kept as a function because the sheet is presented before the lock in some rows and while it
    // is up in another.
    const auto presentSheet = [&] {
        sheet = new QWidget;
        sheet->resize(400, 300);
        sheetField = new QLineEdit(sheet);
        f.delegate->showModalViewController(sheet);
    };

    if (sheetBeforeTheLock)
        presentSheet();
    f.delegate->lifeCycle()->setWindowMinimised(true);
    if (sheetWhileLocked)
        presentSheet();
    if (closeTheSheetWhileLocked)
        QVERIFY(f.delegate->modalPresenter()->dismissModal(sheet, false));
    // The keys go to the field of the sheet if there is one, and otherwise to the field on the
    // page.
    QLineEdit* field = sheet ? sheetField.data() : pageField;

    // The lock stays, in front of everything, and no key reaches what lies under it.
    QCOMPARE(f.lockScreens(), 1);
    QPointer<AuthenticationViewController> lock = f.delegate->authViewController();
    QVERIFY(lock);
    // childAt returns the topmost child at the centre of the window. It has to be the lock or
    // something inside it, even with a sheet presented later.
    QWidget* hit = window->childAt(window->rect().center());
    QVERIFY(hit == lock || lock->isAncestorOf(hit));
    // QTest sends the keys straight to this field, whatever has the focus, so the lock has to stop
    // them and not merely take the focus.
    QTest::keyClicks(field, QStringLiteral("42"));
    QVERIFY(field->text().isEmpty());
    // Nor does anything of the interface show.
    QVERIFY(!showsMagenta(window->grab().toImage()));

    f.delegate->lifeCycle()->setWindowMinimised(false);
    f.unlock();
    QCOMPARE(f.lockScreens(), 0);
    // The same field takes the same keys after the unlock, which shows that it was the lock that
    // kept them away before.
    QTest::keyClicks(field, QStringLiteral("42"));
    QCOMPARE(field->text(), QStringLiteral("42"));
}

void LockTest::recoverySheetOfTheLockSitsAboveIt_data()
{
    // The first flag adds another screen while the recovery sheet is open, and the second chooses
    // between closing the sheet and finishing with an emptied PIN.
    QTest::addColumn<bool>("screenPresentedMeanwhile");
    QTest::addColumn<bool>("reset");

    QTest::newRow("closed") << false << false;
    QTest::newRow("closed, a screen presented meanwhile") << true << false;
    QTest::newRow("PIN reset, a screen presented meanwhile") << true << true;
}

void LockTest::recoverySheetOfTheLockSitsAboveIt()
{
    QFETCH(bool, screenPresentedMeanwhile);
    QFETCH(bool, reset);
    Fixture f(true);
    QMainWindow* window = f.delegate->window();
    window->resize(1024, 768);
    QPointer<TabBarViewController> tabs = f.delegate->tabBarController();
    // Going away puts the lock up and coming back leaves it there, the state in which a user asks
    // for the recovery.
    f.delegate->lifeCycle()->setWindowMinimised(true);
    f.delegate->lifeCycle()->setWindowMinimised(false);
    QPointer<AuthenticationViewController> lock = f.delegate->authViewController();
    QVERIFY(lock);
    lock->loadViewIfNeeded();

    // The way the failure alert's recovery button gets there.
    f.delegate->showForgotPassword();
    QPointer<ForgotPasswordViewController> sheet;
    // The delegate does not return the sheet it opened, so it is looked up among the presented
    // screens.
    for (QWidget* screen : f.delegate->modalPresenter()->presentedScreens()) {
        if (auto* found = qobject_cast<ForgotPasswordViewController*>(screen))
            sheet = found;
    }
    QVERIFY(sheet);
    QVERIFY(sheet->isVisible());
    if (screenPresentedMeanwhile) {
        // A plain screen presented after the sheet must not come in front of it, which the hit
        // test below checks.
        auto* other = new QWidget;
        other->resize(300, 200);
        f.delegate->showModalViewController(other);
    }

    // The sheet is what the user sees and types into, in front of the lock.
    const QPoint middle = sheet->mapTo(window, sheet->rect().center());
    QWidget* hit = window->childAt(middle);
    QVERIFY(hit == sheet || sheet->isAncestorOf(hit));
    // The lock keeps keys from the screens beneath it but has to let them through to its own
    // recovery sheet.
    UITextField* account = sheet->accountCell()->textField();
    QTest::keyClicks(account, QStringLiteral("card"));
    QCOMPARE(account->text(), QStringLiteral("card"));

    if (!reset) {
        // Closing the sheet without a proof brings the user back to the very same lock, with its
        // picture still visible.
        sheet->closeButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, 60000);
        QCOMPARE(f.delegate->authViewController(), lock.data());
        QCOMPARE(f.lockScreens(), 1);
        QVERIFY(lock->centerImageView()->isVisible());
        // The rest applies only to the row in which the PIN is reset.
        return;
    }
    // What a successful proof leaves behind: the PIN is empty, the sheet reports the profile.
    const std::shared_ptr<UserAccount> profile = f.list->lastAccount();
    profile->setPassword(QString());
    QVERIFY(
        dynamic_cast<UserAccountSyncLogic*>(f.list->accountLogic())->editAccount(profile, false));
    // The test sends the signal of the sheet itself, so the proof need not be played through. The
    // profile travels wrapped in a variant.
    emit sheet->itemSelected(sheet, keyedobject::toVariant(profile));
    QTRY_COMPARE_WITH_TIMEOUT(f.lockScreens(), 0, 60000);
    // The lock went without a PIN being typed, and the interface beneath it is still the same
    // object.
    QCOMPARE(f.delegate->tabBarController(), tabs.data());
}

void LockTest::statementHandedOverWhileLockedOpensAfterTheUnlock()
{
    Fixture f(true);
    f.delegate->lifeCycle()->setWindowMinimised(true);
    const QString original = f.statement(QStringLiteral("march.ofx"));

    QVERIFY(f.delegate->openURL(original));

    // Filed at once, as a copy; the user's file is untouched.
    QCOMPARE(QFile(f.docs.filePath(QStringLiteral("march.ofx"))).size(), kStatement.size());
    QVERIFY(QFile::exists(original));
    // The delegate remembers the file name until the import screen may open.
    QCOMPARE(f.delegate->needOpenImportedOfx(), QStringLiteral("march.ofx"));
    // Longer than the delay before a loaded statement is shown, so an import screen that ignored
    // the lock would be there by now.
    QTest::qWait(AppDelegate::kShowLoadedOfxDelayMs + 100);
    QVERIFY(f.shownStatements().isEmpty());

    f.delegate->lifeCycle()->setWindowMinimised(false);
    f.unlock();

    QTRY_COMPARE_WITH_TIMEOUT(f.shownStatements(), QStringList{QStringLiteral("march.ofx")}, 60000);
    QCOMPARE(f.delegate->tabBarController()->currentIndex(), TabBarViewController::kToolsTab);
    // The remembered name is used up, so a later unlock does not open the statement again.
    QVERIFY(f.delegate->needOpenImportedOfx().isEmpty());
}

void LockTest::statementHandedOverWhileRunningOpensInTheToolsTab()
{
    Fixture f(false);
    // Puts a file of that name into the documents folder first, so the one handed over meets a
    // name already taken.
    QVERIFY(QFile::copy(f.statement(QStringLiteral("april.qfx")),
                        f.docs.filePath(QStringLiteral("april.qfx"))));

    QVERIFY(f.delegate->openURL(f.statement(QStringLiteral("april.qfx"))));

    // The new copy gets a number before the suffix, april-0.qfx for april.qfx, and the earlier
    // file keeps its name.
    QTRY_COMPARE_WITH_TIMEOUT(f.shownStatements(), QStringList{QStringLiteral("april-0.qfx")},
                              60000);
    QVERIFY(QFile::exists(f.docs.filePath(QStringLiteral("april.qfx"))));
    // Anything but a statement is accepted and ignored.
    QVERIFY(f.delegate->openURL(QStringLiteral("/no/such/file.ofx")));
}

void LockTest::statementGivenAtStartOpensItsImportScreen_data()
{
    // Without a PIN the import screen opens by itself; with one it has to wait for the login.
    QTest::addColumn<bool>("protect");
    QTest::newRow("profile without a PIN") << false;
    QTest::newRow("profile with a PIN") << true;
}

void LockTest::statementGivenAtStartOpensItsImportScreen()
{
    QFETCH(bool, protect);
    // The Fixture does not fit here: it opens the interface before the PIN is stored, while this
    // test needs the PIN in place when the launch begins.
    test::TestDocuments docs;
    UserDefaults::standard().setBool(false, settingskeys::kAutoUpdateCurrency);
    QTemporaryDir downloads;
    const QString original = QDir(downloads.path()).filePath(QStringLiteral("may.ofx"));
    {
        // The inner scope closes the file, so the whole statement is on disk before the program
        // reads it.
        QFile file(original);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kStatement);
    }
    auto list = std::make_shared<AccountDataProvider>();
    if (protect) {
        const std::shared_ptr<UserAccount> account = list->lastAccount();
        QVERIFY(account);
        account->setPassword(kPin);
        QVERIFY(
            dynamic_cast<UserAccountSyncLogic*>(list->accountLogic())->editAccount(account, false));
    }
    {
        // The delegate lives in a scope of its own, so it is gone before the wait for the
        // background work and before the list is released.
        AppDelegate delegate;
        delegate.setAccountProvider(list);
        QVERIFY(delegate.didFinishLaunching());
        delegate.fileStatementAtLaunch(original);
        // Filed at once, as a copy; the user's file stays where it was.
        QVERIFY(QFile::exists(docs.filePath(QStringLiteral("may.ofx"))));
        QVERIFY(QFile::exists(original));
        if (protect) {
            QTRY_VERIFY_WITH_TIMEOUT(delegate.authViewController(), 60000);
            // Waits longer than the delay for showing a statement. The statement must not get the
            // interface loaded past the login screen.
            QTest::qWait(AppDelegate::kShowLoadedOfxDelayMs + 100);
            QVERIFY(!delegate.tabBarController());
            AuthenticationViewController* screen = delegate.authViewController();
            screen->loadViewIfNeeded();
            QTest::keyClicks(screen->passwordTextField(), kPin);
            screen->loginButtonClick();
        }
        QTRY_VERIFY_WITH_TIMEOUT(delegate.tabBarController(), 60000);
        // Tab bar, import sheet and the screen of the file may appear in different turns of the
        // event loop, so each is awaited before the next one is reached through it.
        QTRY_VERIFY_WITH_TIMEOUT(delegate.tabBarController()->toolsTab()->ofxMainViewController(),
                                 60000);
        OfxMainViewController* import =
            delegate.tabBarController()->toolsTab()->ofxMainViewController();
        QTRY_VERIFY_WITH_TIMEOUT(import->navigationController() &&
                                     qobject_cast<OfxFileViewController*>(
                                         import->navigationController()->topViewController()),
                                 60000);
        auto* file = qobject_cast<OfxFileViewController*>(
            import->navigationController()->topViewController());
        QCOMPARE(file->ofxFile()->fileName(), QStringLiteral("may.ofx"));
        QCOMPARE(delegate.tabBarController()->currentIndex(), TabBarViewController::kToolsTab);
        QVERIFY(delegate.needOpenImportedOfx().isEmpty());
    }
    QVERIFY(test::waitForBackgroundIdle());
    list.reset();
}

void LockTest::everyActivationPostsTheUpdateNotification()
{
    Fixture f(false);
    // The observer is registered with this object as its context and counts into a local variable,
    // so both belong to this test alone.
    QObject context;
    int posted = 0;
    (void)NotificationCenter::defaultCenter().addObserver(
        notifications::kITunesUpdateDataNotification, &context,
        [&](const Notification&) { ++posted; });

    AppLifeCycle& lifeCycle = *f.delegate->lifeCycle();
    lifeCycle.setApplicationState(Qt::ApplicationActive);
    lifeCycle.setApplicationState(Qt::ApplicationInactive);
    // The first activation counts although nothing came before it, the inactive state posts
    // nothing, and this one makes 2.
    lifeCycle.setApplicationState(Qt::ApplicationActive);

    QCOMPARE(posted, 2);
}

void LockTest::inactivityCountsAgainstTheUserLimit_data()
{
    // The stored value may be of any type, so the column holds a variant, next to the limit in
    // seconds that should come of it.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("limit");

    // The limit is 60 seconds when nothing is stored. Zero and text that is not a number fall back
    // to it as well, while the text 90 is read as the number 90.
    QTest::newRow("unset") << QVariant() << 60;
    QTest::newRow("two minutes") << QVariant(120) << 120;
    QTest::newRow("written as text") << QVariant(QStringLiteral("90")) << 90;
    QTest::newRow("zero") << QVariant(0) << 60;
    QTest::newRow("not a number") << QVariant(QStringLiteral("soon")) << 60;
}

void LockTest::inactivityCountsAgainstTheUserLimit()
{
    QFETCH(QVariant, stored);
    QFETCH(int, limit);
    test::TestDocuments docs;
    UserDefaults::standard().setObject(stored,
                                       QLatin1String(AppLifeCycle::kLockAfterInactiveSecondsKey));
    ScopedFixedClock clock(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    // Works on the life cycle alone, without a delegate, so the signals can be counted with no
    // lock in play.
    AppLifeCycle lifeCycle;
    QSignalSpy background(&lifeCycle, &AppLifeCycle::didEnterBackground);
    QSignalSpy foreground(&lifeCycle, &AppLifeCycle::willEnterForeground);
    QSignalSpy active(&lifeCycle, &AppLifeCycle::didBecomeActive);

    lifeCycle.setApplicationState(Qt::ApplicationInactive);
    // One second short of the limit must do nothing, and reaching it exactly must be enough. With
    // 120 stored, the check at 119 seconds stays quiet and the one at 120 reports the background.
    Clock::advance(limit - 1);
    lifeCycle.checkInactivity();
    QCOMPARE(background.size(), 0);

    Clock::advance(1);
    lifeCycle.checkInactivity();
    QCOMPARE(background.size(), 1);

    // The return is told before the activation.
    QObject::connect(&lifeCycle, &AppLifeCycle::didBecomeActive, &lifeCycle,
                     [&] { QCOMPARE(foreground.size(), 1); });
    lifeCycle.setApplicationState(Qt::ApplicationActive);
    QCOMPARE(foreground.size(), 1);
    QCOMPARE(active.size(), 1);
    // The activation ends the background state as well, after one signal for the return and one
    // for the activation.
    QVERIFY(!lifeCycle.isInBackground());
}

void LockTest::backupOnAnotherThreadHoldsTheInactivityLock()
{
    ScopedFixedClock clock(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    Fixture f(true);
    AppLifeCycle& lifeCycle = *f.delegate->lifeCycle();
    // Read here on the main thread; the worker gets its own copy of the key and does not touch the
    // list.
    const QString key = f.list->lastAccount()->primaryKey();
    // The backup stops inside, after it switched the lock off, until the test lets it go on.
    std::atomic<bool> inside = false;
    std::promise<void> release;
    // A shared future can be copied into the callback and may be waited on more than once, should
    // the backup ask for the free space again.
    std::shared_future<void> released = release.get_future().share();
    // The question for the free space serves as a stopping point in the middle of the backup. It
    // reports its arrival, waits for the release and then answers with 1099511627776, that is 1
    // shifted left by 40, so that space is not what ends the backup.
    Backuper::setFreeSpaceForTesting([&inside, released](const QString&) {
        inside = true;
        released.wait();
        return qint64(1) << 40;
    });
    // Written by the worker and read only after the join, so it needs no protection of its own.
    bool made = false;
    std::thread worker([&made, key] { made = bool(Backuper::createBackup(key, true)); });
    QTRY_VERIFY_WITH_TIMEOUT(inside, 60000);

    lifeCycle.setApplicationState(Qt::ApplicationInactive);
    Clock::advance(AppLifeCycle::lockAfterInactiveSeconds());
    lifeCycle.checkInactivity();
    // The limit has been reached, yet no lock appears while the backup is under way.
    QCOMPARE(f.lockScreens(), 0);

    // Must come before the join, as the worker is waiting for it and the join would otherwise not
    // return.
    release.set_value();
    worker.join();
    // The replacement is removed once the worker has ended and can no longer be inside it.
    Backuper::setFreeSpaceForTesting({});
    QVERIFY(made);
    // The clock has not moved since the last check. The same inactivity now leads to the lock, so
    // the backup only put it off.
    lifeCycle.checkInactivity();
    QCOMPARE(f.lockScreens(), 1);
}

QTEST_MAIN(LockTest)
#include "tst_lock.moc"
