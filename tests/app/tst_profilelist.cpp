/*
 * Drives the profile list screen through real mouse clicks and checks what a choice leaves in
 * three places: the screen's own state, the profile list in memory and its database. Fixture
 * builds a fresh list with three profiles, installs it and a recording set of shell hooks as the
 * current ones, and undoes both when it goes. Tests either show the screen on a navigation stack
 * of their own or start the program at its login screen and reach the list or the recovery sheet
 * from there. Failing writes are produced by SQL triggers that abort updates of the account table.
 * The helpers find rows by index path, so the list has to be shown before they are used.
 */
#include "ProfileTestHelpers.h"
#include "app/AccountTableViewCell.h"
#include "app/AppDelegate.h"
#include "app/AuthenticationViewController.h"
#include "app/ForgotPasswordViewController.h"
#include "app/PINSettingsViewController.h"
#include "app/ProfileListViewController.h"
#include "app/TabBarViewController.h"
#include "foundation/Archivable.h"
#include "foundation/KeyedObject.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "logic/LogicRegistry.h"
#include "logic/UserAccountSyncLogic.h"
#include "model/UserAccount.h"
#include "platform/KeychainBackend.h"
#include "schema/DatabaseProvider.h"
#include "storage/AccountDataProvider.h"
#include "storage/OpenProfile.h"
#include "storage/SettingsKeys.h"
#include "support/TestDocuments.h"
#include "support/WaitForIdle.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIActivityIndicatorView.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIPopover.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIThemeButton.h"

#include <QMainWindow>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace dorvask;
using apptest::storedLastNames;

namespace {

// Clicks the middle of a row's name, where neither accessory lies.
void tapRow(ProfileListViewController* screen, int row)
{
    // All rows lie in section 0. A failed check returns from this helper alone, so the calling
    // test goes on and then fails on its own expectations.
    UIBaseTableViewCell* cell = screen->tableView()->cellForRowAtIndexPath({0, row});
    QVERIFY(cell);
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(30, cell->height() / 2));
}

// Gives null when the row has no cell or the cell is of another class, so a caller that is not
// sure of the row has to check the result.
AccountTableViewCell* rowCell(ProfileListViewController* screen, int row)
{
    return qobject_cast<AccountTableViewCell*>(
        screen->tableView()->cellForRowAtIndexPath({0, row}));
}

// The names shown in bold, in row order: the chosen profile's row alone should be.
QStringList boldNames(ProfileListViewController* screen)
{
    QStringList names;
    for (int row = 0; row < screen->accountArray().size(); ++row) {
        const AccountTableViewCell* cell = rowCell(screen, row);
        // A row without a cell is skipped, not reported; its name is then missing from the result,
        // which the comparison in the test shows.
        if (cell && cell->nameLabel()->font().bold())
            names.append(cell->nameLabel()->text());
    }
    return names;
}

// The profile list with "User" (the default, chosen, no PIN), "Anna" and "Bob", open as the
// shell would have it, and with alerts recorded instead of shown.
struct Fixture
{
    // Declared first and therefore destroyed last: the documents outlast the list and the program
    // that work in them.
    test::TestDocuments docs;
    std::shared_ptr<AccountDataProvider> list;
    std::shared_ptr<RecordingShellHooks> shell = std::make_shared<RecordingShellHooks>();
    // Stays empty unless startAtLogin() fills it; resetting it in the destructor does nothing for
    // tests that show the list alone.
    std::unique_ptr<AppDelegate> delegate;

    Fixture()
    {
        // The setting goes off before the list or the program exists, so whatever reads it at
        // their start finds it off.
        UserDefaults::standard().setBool(false, settingskeys::kAutoUpdateCurrency);
        // The list is made once the test documents are in place, and installed as the current one
        // before profiles are added to it.
        list = std::make_shared<AccountDataProvider>();
        OpenProfile::setAccountProvider(list);
        ShellHooks::setCurrent(shell);
        QVERIFY(addProfile(QStringLiteral("Anna"), QStringLiteral("1111")));
        QVERIFY(addProfile(QStringLiteral("Bob"), QString()));
    }

    ~Fixture()
    {
        // The program goes first, while the hooks and the list it works with are still installed.
        // Then the two global registrations are cleared, so the next Fixture does not meet them.
        // The wait comes last but still ahead of the members' own destruction, so background work
        // can finish while the list and the documents exist.
        delegate.reset();
        ShellHooks::setCurrent(nullptr);
        OpenProfile::setAccountProvider(nullptr);
        if (!test::waitForBackgroundIdle())
            qWarning("the background pool did not go idle");
    }

    UserAccountSyncLogic& logic() const { return apptest::profileLogic(*list); }

    std::shared_ptr<UserAccount> profile(const QString& name) const
    {
        return apptest::profileNamed(*list, name);
    }

    bool addProfile(const QString& name, const QString& pin) const
    {
        // Reduces the result to a yes or no that QVERIFY can take; a null profile means that
        // adding failed.
        return apptest::addProfile(*list, name, pin) != nullptr;
    }

    // The list on its own navigation stack, shown, with "User" as the chosen profile.
    ProfileListViewController* showList(NavigationController& stack, int role) const
    {
        auto* screen = new ProfileListViewController(profile(QStringLiteral("User")));
        // The role is set before the screen joins the stack and is shown, because the place of its
        // buttons depends on it.
        screen->setControllerType(role);
        stack.setViewControllers({screen});
        stack.resize(540, 620);
        stack.show();
        // Rows are found and clicked by position, so the window has to be on screen first. Null
        // tells the caller that it did not get there; each caller checks for it.
        if (!QTest::qWaitForWindowExposed(&stack))
            return nullptr;
        return screen;
    }

    // The login screen of a program started on this list, "User" given a PIN.
    AuthenticationViewController* startAtLogin()
    {
        // The PIN has to be stored before the program starts, since the start opens a default
        // profile without a PIN directly and would not stop at the login screen.
        if (!apptest::setPin(*list, QStringLiteral("User"), QStringLiteral("2468")))
            return nullptr;
        return apptest::startAtLogin(delegate, shell, list);
    }
};

} // namespace

// QTest runs each private slot as a test. A slot ending in _data runs before its namesake and
// supplies the rows, and the namesake then runs once per row with a new Fixture.
class ProfileListTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void cloudOnlyProfileIsListedLastSpinningAndTapsAreIgnored();
    void tappingAProfileMakesItTheOnlyChosenOneAndReportsIt_data();
    void tappingAProfileMakesItTheOnlyChosenOneAndReportsIt();
    void choiceThatCannotBeStoredKeepsTheChosenOne();
    void chosenProfileBecomesTheListsLastUnlessItIsOpen_data();
    void chosenProfileBecomesTheListsLastUnlessItIsOpen();
    void addAndDetailButtonsOpenTheSettingsPage();
    void formSheetRoleCarriesItsOwnCloseAndAddButtons_data();
    void formSheetRoleCarriesItsOwnCloseAndAddButtons();

    void loginPickerChoosesThroughTheProfileList();
    void loginScreenHandsOverToTheRecoverySheet_data();
    void loginScreenHandsOverToTheRecoverySheet();
};

void ProfileListTest::initTestCase()
{
    // Runs once ahead of all tests, so the logics are registered before the first Fixture asks the
    // list for its own.
    registerLogics();
}

// The cloud-only profile is called "Aaron" on purpose of the check: by name alone it would come
// first, so finding it at index 3 shows that it is placed after the stored ones.
void ProfileListTest::cloudOnlyProfileIsListedLastSpinningAndTapsAreIgnored()
{
    Fixture f;
    auto arriving = std::make_shared<UserAccount>();
    arriving->setName(QStringLiteral("Aaron"));
    arriving->setLoading(true);
    // Set before the screen is made, so the screen finds the profile when it first builds its
    // rows.
    f.logic().setArrayOnlyCloudAccount({arriving});

    NavigationController stack;
    ProfileListViewController* screen =
        f.showList(stack, UIBaseViewController::kControllerTypePopoverContent);
    QVERIFY(screen);
    QStringList names;
    for (const std::shared_ptr<UserAccount>& account : screen->accountArray())
        names.append(account->name());
    // The stored profiles come in name order, although "User" was in the list before "Anna" and
    // "Bob" were added.
    QCOMPARE(names, QStringList({"Anna", "Bob", "User", "Aaron"}));

    AccountTableViewCell* cloud = rowCell(screen, 3);
    QVERIFY(cloud);
    QVERIFY(cloud->activityView()->isAnimating());
    QVERIFY(!cloud->accessoryButton());
    // Row 0 is the counterpart: a stored profile has the detail button and does not spin.
    QVERIFY(rowCell(screen, 0)->accessoryButton());
    QVERIFY(!rowCell(screen, 0)->activityView()->isAnimating());

    QSignalSpy reported(screen, &UIBaseViewController::itemSelected);
    tapRow(screen, 3);
    // The tap must leave no trace in three respects: no signal, no new mark in the database, and
    // no settings page pushed onto the stack.
    QVERIFY(reported.isEmpty());
    QCOMPARE(storedLastNames(f.list->databasePath()), QStringList{"User"});
    QCOMPARE(stack.viewControllers().size(), 1);
}

void ProfileListTest::tappingAProfileMakesItTheOnlyChosenOneAndReportsIt_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("writes");

    QTest::newRow("another profile") << 0 << "Anna" << true;
    // Rows are in name order (Anna 0, Bob 1, User 2), so row 2 is the profile already chosen.
    // Tapping it is still reported, but nothing is stored.
    QTest::newRow("the chosen profile") << 2 << "User" << false;
}

// Follows one tap through all its effects: the signal, the stored mark, the notice to observers
// and the bold name.
void ProfileListTest::tappingAProfileMakesItTheOnlyChosenOneAndReportsIt()
{
    QFETCH(int, row);
    QFETCH(QString, chosen);
    QFETCH(bool, writes);

    Fixture f;
    NavigationController stack;
    ProfileListViewController* screen =
        f.showList(stack, UIBaseViewController::kControllerTypePopoverContent);
    QVERIFY(screen);
    QSignalSpy reported(screen, &UIBaseViewController::itemSelected);
    // Every stored change of the list is told to its observers.
    QObject observer;
    int changes = 0;
    // Registered after the screen is shown, so changes made while setting up are not counted.
    f.logic().addTarget(&observer, [&changes] { ++changes; });

    tapRow(screen, row);

    QCOMPARE(reported.size(), 1);
    // The signal carries the sender first and the profile second, the latter packed in a variant.
    // It is unpacked here and compared by name, not by pointer.
    const auto account = archivable::fromVariant<UserAccount>(reported.at(0).at(1));
    QVERIFY(account);
    QCOMPARE(account->name(), chosen);
    QCOMPARE(storedLastNames(f.list->databasePath()), QStringList{chosen});
    // Just whether there was a notice matters, not how many: one choice may touch more than one
    // row.
    QCOMPARE(changes > 0, writes);
    QCOMPARE(boldNames(screen), QStringList{chosen});
    // Choosing changes what the list holds, never the profile the list opens with.
    QVERIFY(!f.list->lastAccount() || f.list->lastAccount()->name() == QLatin1String("User"));
}

// A tap whose write is refused has to leave the previous choice standing everywhere: in the
// database, in the screen's state and in the bold row.
void ProfileListTest::choiceThatCannotBeStoredKeepsTheChosenOne()
{
    Fixture f;
    NavigationController stack;
    ProfileListViewController* screen =
        f.showList(stack, UIBaseViewController::kControllerTypePopoverContent);
    QVERIFY(screen);
    QSignalSpy reported(screen, &UIBaseViewController::itemSelected);
    // The row of the tapped profile cannot be written; the others can.
    QCOMPARE(apptest::runOnList(f.list->databasePath(),
                                "CREATE TRIGGER refuseAnna BEFORE UPDATE ON account WHEN "
                                "OLD.name = 'Anna' BEGIN SELECT RAISE(ABORT, 'refused'); END"),
             QStringList());

    // Row 0 is "Anna", the row that the trigger guards.
    tapRow(screen, 0);

    QVERIFY(reported.isEmpty());
    QCOMPARE(f.shell->errorAlerts(), QStringList{Strings::text("ErrorWorkDatabaseMessage")});
    // Updating the row of "User" is still allowed, so clearing its mark could succeed by itself.
    // Finding "User" here shows that no such half of the change has stayed behind.
    QCOMPARE(storedLastNames(f.list->databasePath()), QStringList{"User"});
    QCOMPARE(screen->lastAccountChange()->name(), QStringLiteral("User"));
    QCOMPARE(boldNames(screen), QStringList{"User"});
}

// The column "saved" is the value expected from saveLastAccountIfNeed(). It is false both when
// there is nothing to save, as the chosen profile is the open one, and when the write fails.
void ProfileListTest::chosenProfileBecomesTheListsLastUnlessItIsOpen_data()
{
    QTest::addColumn<QString>("open");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("saved");

    QTest::newRow("another profile than the open one") << "User" << false << true;
    QTest::newRow("the open profile") << "Anna" << false << false;
    QTest::newRow("a store that fails") << "User" << true << false;
}

// Choosing a row and making it the list's last are two steps. The test taps "Anna", then asks the
// screen to save, with a different profile open or the same one.
void ProfileListTest::chosenProfileBecomesTheListsLastUnlessItIsOpen()
{
    QFETCH(QString, open);
    QFETCH(bool, refused);
    QFETCH(bool, saved);

    Fixture f;
    NavigationController stack;
    ProfileListViewController* screen =
        f.showList(stack, UIBaseViewController::kControllerTypePopoverContent);
    QVERIFY(screen);
    // A profile counts as open through the data provider installed in OpenProfile, so the test
    // opens the database of the named one and installs it.
    const std::shared_ptr<DatabaseProvider> provider =
        DatabaseProvider::open(f.profile(open)->primaryKey());
    QVERIFY(provider);
    OpenProfile::setDataProvider(provider);
    // Kept to compare by pointer afterwards; when nothing is saved, the list must still give this
    // very object, or null if it gave null.
    const std::shared_ptr<UserAccount> before = f.list->lastAccount();

    tapRow(screen, 0);
    QCOMPARE(screen->lastAccountChange()->name(), QStringLiteral("Anna"));
    // The trigger comes after the tap, so the choice itself is stored and just the later save runs
    // into the refusal. Added earlier, it would stop the tap and "Anna" would not be chosen at
    // all.
    if (refused) {
        QCOMPARE(apptest::runOnList(f.list->databasePath(),
                                    "CREATE TRIGGER refuseAll BEFORE UPDATE ON account BEGIN "
                                    "SELECT RAISE(ABORT, 'refused'); END"),
                 QStringList());
    }

    QCOMPARE(screen->saveLastAccountIfNeed(), saved);
    // The provider is installed globally, so it is taken out again before the Fixture goes.
    OpenProfile::setDataProvider(nullptr);
    if (saved) {
        // The result is checked at three levels: the list's last profile, the flag on the profile
        // object and the mark in the database.
        QCOMPARE(f.list->lastAccount()->name(), QStringLiteral("Anna"));
        QVERIFY(f.profile(QStringLiteral("Anna"))->isLast());
        QCOMPARE(storedLastNames(f.list->databasePath()), QStringList{"Anna"});
    } else {
        // Nothing changes: the list opens with the profile it did before.
        QCOMPARE(f.list->lastAccount(), before);
    }
}

// Both kinds of button push a settings page onto the screen's own stack. The page is told whether
// it is for a new profile and whether that profile is the chosen one.
void ProfileListTest::addAndDetailButtonsOpenTheSettingsPage()
{
    Fixture f;
    NavigationController stack;
    ProfileListViewController* screen =
        f.showList(stack, UIBaseViewController::kControllerTypePopoverContent);
    QVERIFY(screen);

    QTest::mouseClick(screen->addButton(), Qt::LeftButton);
    auto* page = qobject_cast<PINSettingsViewController*>(stack.topViewController());
    QVERIFY(page);
    QVERIFY(page->isNewItem());
    QVERIFY(!page->isLast());
    QCOMPARE(page->controllerType(), screen->controllerType());
    // Popped without animation, so the list is on top again at once and the next click can reach
    // its rows.
    stack.popViewController(false);

    // Rows: Anna, Bob, User; only the chosen one's page says it is the open one.
    const QList<std::pair<int, bool>> rows = {{0, false}, {2, true}};
    for (const auto& [row, isLast] : rows) {
        QTest::mouseClick(rowCell(screen, row)->accessoryButton(), Qt::LeftButton);
        page = qobject_cast<PINSettingsViewController*>(stack.topViewController());
        QVERIFY(page);
        // Compares pointers: the page edits the very object that the list shows, not a copy with
        // the same name.
        QCOMPARE(page->currentAccount(), screen->accountArray().at(row));
        QCOMPARE(page->isLast(), isLast);
        stack.popViewController(false);
    }
}

void ProfileListTest::formSheetRoleCarriesItsOwnCloseAndAddButtons_data()
{
    QTest::addColumn<int>("role");
    // The cast gives the value the type of the column, since QFETCH needs exactly the type that
    // was declared.
    QTest::newRow("form sheet") << int(UIBaseViewController::kControllerTypeFormSheet);
    QTest::newRow("popover content") << int(UIBaseViewController::kControllerTypePopoverContent);
}

// In a form sheet the screen is itself the parent of the add button and has a close button. As
// popover content it puts the add button at the right of its navigation item and has no close
// button.
void ProfileListTest::formSheetRoleCarriesItsOwnCloseAndAddButtons()
{
    QFETCH(int, role);

    Fixture f;
    NavigationController stack;
    ProfileListViewController* screen = f.showList(stack, role);
    QVERIFY(screen);
    const bool formSheet = role == UIBaseViewController::kControllerTypeFormSheet;

    QVERIFY(screen->addButton());
    QCOMPARE(screen->addButton()->parentWidget() == screen, formSheet);
    QCOMPARE(screen->topNavigationItemView()->rightView() == screen->addButton(), !formSheet);
    QCOMPARE(screen->closeButton() != nullptr, formSheet);
    if (!formSheet)
        return;

    // Closing hands the popover back to its opener as a dismissal by the user would.
    UIPopover popover(new QWidget);
    // The close button works through the popover that the screen knows, so it has to be set before
    // the click.
    screen->setPopoverController(&popover);
    QSignalSpy dismissed(&popover, &UIPopover::popoverDidDismiss);
    QTest::mouseClick(screen->closeButton(), Qt::LeftButton);
    QCOMPARE(dismissed.size(), 1);
}

// Goes the whole way a user takes: start at the login screen, open the picker, choose another
// profile, then log in with the PIN of that one.
void ProfileListTest::loginPickerChoosesThroughTheProfileList()
{
    Fixture f;
    AuthenticationViewController* login = f.startAtLogin();
    QVERIFY(login);

    QTest::mouseClick(login->profileButton(), Qt::LeftButton);
    UIPopover* picker = login->profilePickerPopover();
    QVERIFY(picker);
    QVERIFY(picker->isPopoverVisible());
    auto* stack = qobject_cast<NavigationController*>(picker->contentViewController());
    QVERIFY(stack);
    auto* screen = qobject_cast<ProfileListViewController*>(stack->topViewController());
    QVERIFY(screen);
    QCOMPARE(screen->controllerType(), UIBaseViewController::kControllerTypePopoverContent);
    // The list opens in the picker with the profile that the login screen is showing.
    QCOMPARE(screen->lastAccountChange()->name(), QStringLiteral("User"));

    tapRow(screen, 0);

    // In the picker one tap both chooses and saves. The popover closes, the button takes the new
    // name and the list's last profile changes at once, while on a list shown by itself the tap
    // leaves the last profile alone.
    QVERIFY(!picker->isPopoverVisible());
    QCOMPARE(login->profileButton()->text(), QStringLiteral("Anna"));
    QCOMPARE(f.list->lastAccount()->name(), QStringLiteral("Anna"));
    QCOMPARE(storedLastNames(f.list->databasePath()), QStringList{"Anna"});

    // The empty PIN of the profile that was last before does not open the chosen one.
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);
    // No tab bar means that the program is still at the login screen. The same field then takes
    // the right PIN for "Anna".
    QVERIFY(!f.delegate->tabBarController());
    QTest::keyClicks(login->passwordTextField(), QStringLiteral("1111"));
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);
    QVERIFY(f.delegate->tabBarController());
    // The open database has to belong to the chosen profile, which the tab bar alone would not
    // show.
    QCOMPARE(f.delegate->dataProvider()->accountPrimaryKey(), f.profile("Anna")->primaryKey());
}

void ProfileListTest::loginScreenHandsOverToTheRecoverySheet_data()
{
    QTest::addColumn<bool>("reset");
    QTest::newRow("PIN reset") << true;
    QTest::newRow("sheet closed") << false;
}

// The recovery sheet takes the place of the login fields. After a reset the program goes on into
// the profile; after a plain close the same login screen returns as it was left.
void ProfileListTest::loginScreenHandsOverToTheRecoverySheet()
{
    QFETCH(bool, reset);

    Fixture f;
    AuthenticationViewController* login = f.startAtLogin();
    QVERIFY(login);
    // Text typed beforehand shows later whether the login screen was kept or built anew.
    QTest::keyClicks(login->passwordTextField(), QStringLiteral("typed before"));

    // The way the failure alert's recovery button gets there.
    f.delegate->showForgotPassword();
    QVERIFY(!login->centerImageView()->isVisible());
    QPointer<ForgotPasswordViewController> sheet;
    // The sheet is looked up among the window's child widgets. The QPointer turns null when the
    // sheet is deleted, which the closing case waits for.
    for (QWidget* widget : f.delegate->window()->findChildren<QWidget*>()) {
        if (auto* found = qobject_cast<ForgotPasswordViewController*>(widget))
            sheet = found;
    }
    QVERIFY(sheet);
    QVERIFY(sheet->isVisible());

    if (reset) {
        // What a successful proof leaves behind: the PIN is empty, the sheet reports the profile.
        const std::shared_ptr<UserAccount> user = f.profile(QStringLiteral("User"));
        user->setPassword(QString());
        // The empty PIN is stored before the signal goes out, because the program reacts to the
        // signal by opening the profile.
        QVERIFY(f.logic().editAccount(user, false));
        emit sheet->itemSelected(sheet, keyedobject::toVariant(user));
        QVERIFY(login->centerImageView()->isVisible());
        // The login screen is back at once, but the tabs come later through the event loop, so
        // this polls for up to 60 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(f.delegate->tabBarController(), 60000);
        QVERIFY(f.shell->errorAlerts().isEmpty());
        return;
    }
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!sheet, 60000);
    QVERIFY(login->centerImageView()->isVisible());
    // Leaves time for a start that should not happen; after it the login screen must still be the
    // same object with its text.
    QTest::qWait(50);
    QCOMPARE(f.delegate->authViewController(), login);
    QCOMPARE(login->passwordTextField()->text(), QStringLiteral("typed before"));
}

// Supplies main() with a QApplication. The moc output is included below because the Q_OBJECT class
// is declared in this source.
QTEST_MAIN(ProfileListTest)
#include "tst_profilelist.moc"
