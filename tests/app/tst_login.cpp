/*
 * Exercises the login gate end to end: the panel's geometry, a wrong and a right PIN, the choice
 * of a profile when none is marked last, and the automatic login after a PIN reset. Except for the
 * layout test, which shows a bare screen, each test builds a Fixture, prepares profiles and PINs
 * on its list, and only then calls start(), which brings up the delegate and hands back the login
 * screen. Input goes through real widget events, and results are read from the delegate, the
 * recording shell and the stored profile list.
 */
#include "ProfileTestHelpers.h"
#include "app/AdditionalViewController.h"
#include "app/AppDelegate.h"
#include "app/AuthenticationViewController.h"
#include "app/TabBarViewController.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "logic/LogicRegistry.h"
#include "logic/UserAccountSyncLogic.h"
#include "model/UserAccount.h"
#include "schema/DatabaseProvider.h"
#include "storage/AccountDataProvider.h"
#include "storage/SettingsKeys.h"
#include "support/Screenshots.h"
#include "support/TestDocuments.h"
#include "support/WaitForIdle.h"
#include "ui/accounts/BalanceSplitViewController.h"
#include "ui/budget/BudgetSplitViewController.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIPopover.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/reports/ReportMasterViewController.h"
#include "ui/transactions/BillMinderViewController.h"

#include <QMainWindow>
#include <QTest>

#include <memory>

using namespace dorvask;
using apptest::storedLastNames;

namespace {

// Has to differ from the "1357" typed as the wrong PIN, or the rejection half of that test would
// log in.
const QString kPin = QStringLiteral("2468");

// A documents folder with its profile list, a delegate on it and a shell that records alerts.
// The list starts with its default profile "User", marked last and without a PIN.
struct Fixture
{
    // Declared first, so it is built before the list and destroyed after the other members.
    test::TestDocuments docs;
    std::shared_ptr<AccountDataProvider> list;
    // Empty until start() fills it; tests must not dereference it earlier.
    std::unique_ptr<AppDelegate> delegate;
    std::shared_ptr<RecordingShellHooks> shell = std::make_shared<RecordingShellHooks>();

    Fixture()
    {
        // Opening a profile must not go to the network for rates.
        UserDefaults::standard().setBool(false, settingskeys::kAutoUpdateCurrency);
        list = std::make_shared<AccountDataProvider>();
    }

    ~Fixture()
    {
        // Teardown order matters: the delegate goes first so that it starts no further work, then
        // the background pool drains, and only then is the fixture's hold on the list dropped. A
        // timeout is merely logged, because a destructor has no test result to return.
        delegate.reset();
        if (!test::waitForBackgroundIdle())
            qWarning("the background pool did not go idle");
        list.reset();
    }

    UserAccountSyncLogic& logic() const { return apptest::profileLogic(*list); }

    std::shared_ptr<UserAccount> profile(const QString& name) const
    {
        return apptest::profileNamed(*list, name);
    }

    bool setPin(const QString& name, const QString& pin) const
    {
        return apptest::setPin(*list, name, pin);
    }

    bool addProfile(const QString& name, const QString& pin) const
    {
        return apptest::addProfile(*list, name, pin) != nullptr;
    }

    // No profile is marked last, in memory or stored.
    bool clearLast() const
    {
        // Clearing the pointer changes memory only; the save that follows carries it to storage,
        // and its result is what the caller verifies.
        list->setLastAccount(nullptr);
        return logic().saveLastAccount();
    }

    // Starts the program on this list and takes the gate decision at once.
    AuthenticationViewController* start() { return apptest::startAtLogin(delegate, shell, list); }

    void type(AuthenticationViewController* screen, const QString& text) const
    {
        // Key clicks add to what the field already holds. Without the clear, a second attempt
        // after "1357" would submit "13572468".
        screen->passwordTextField()->clear();
        QTest::keyClicks(screen->passwordTextField(), text);
    }
};

} // namespace

// QTest finds the private slots through the meta-object and pairs a test with its rows by name, so
// a function and its _data partner must be renamed together.
class LoginTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void panelFramesFollowTheOrientation_data();
    void panelFramesFollowTheOrientation();
    void wrongPinKeepsTheScreenRightPinOpensTheTabs_data();
    void wrongPinKeepsTheScreenRightPinOpensTheTabs();
    void withNoLastProfileTheListsLastIsChosenInMemoryOnly();
    void resetPinLogsInByItself();
};

void LoginTest::initTestCase()
{
    registerLogics();
}

void LoginTest::panelFramesFollowTheOrientation_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QRectF>("background");
    QTest::addColumn<QRectF>("panel");
    QTest::addColumn<double>("offset");
    QTest::addColumn<QList<double>>("controlYs");

    // appIcon, appName, appSubName, appVersion, profileButton, passwordTextField, loginButton.
    QTest::newRow("landscape") << QSize(1024, 768) << QRectF(0, 0, 1024, 768)
                               << QRectF(242, 74, 540, 620) << 0.0
                               << QList<double>({60, 105, 130, 165, 240, 297, 348});
    // The panel keeps its 540 by 620 size and is centred: (768 - 540) / 2 = 114 and (1024 - 620) /
    // 2 = 202. Within it the logo and texts sit 50 lower than in landscape, while the profile
    // button, field and login button sit the full offset of 95 lower, for example 240 + 95 = 335.
    QTest::newRow("portrait") << QSize(768, 1024) << QRectF(0, 0, 768, 1024)
                              << QRectF(114, 202, 540, 620) << 95.0
                              << QList<double>({110, 155, 180, 215, 335, 392, 443});
    // A large window is filled, the panel in its middle.
    QTest::newRow("large window") << QSize(1600, 1000) << QRectF(0, 0, 1600, 1000)
                                  << QRectF(530, 190, 540, 620) << 0.0
                                  << QList<double>({60, 105, 130, 165, 240, 297, 348});
}

void LoginTest::panelFramesFollowTheOrientation()
{
    QFETCH(QSize, window);
    QFETCH(QRectF, background);
    QFETCH(QRectF, panel);
    QFETCH(double, offset);
    QFETCH(QList<double>, controlYs);

    test::TestDocuments docs;
    // Drawn from the other orientation first, so the layout has to move everything.
    AuthenticationViewController screen;
    // For the portrait row this shows 1024 by 768 first and then resizes to 768 by 1024.
    screen.resize(window.transposed());
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    screen.resize(window);
    QCoreApplication::processEvents();

    QCOMPARE(screen.backgroundImageView()->frame(), background);
    QCOMPARE(screen.centerImageView()->frame(), panel);
    QCOMPARE(screen.otstupYForPortret(), offset);
    QCOMPARE(screen.label()->frame(), QRectF(0, 14, 540, 26));
    // The order must match sizes, xs and the controlYs column, since the loop pairs them by index.
    // In portrait, index 4 is the profile button and is expected at (135, 335) with size 270 by
    // 37.
    const QList<QRectF> frames = {screen.appIcon()->frame(),
                                  screen.appName()->frame(),
                                  screen.appSubName()->frame(),
                                  screen.appVersion()->frame(),
                                  QRectF(screen.profileButton()->geometry()),
                                  screen.passwordTextField()->frame(),
                                  QRectF(screen.loginButton()->geometry())};
    // The texts beside the logo end inside the panel.
    const QList<QSizeF> sizes = {{170, 170}, {217, 40}, {217, 40}, {217, 15},
                                 {270, 37},  {270, 31}, {270, 37}};
    // The inputs are centred in the panel, (540 - 270) / 2 = 135, and the texts end at 313 + 217 =
    // 530, short of its width of 540.
    const QList<double> xs = {135, 313, 313, 313, 135, 135, 135};
    for (int i = 0; i < frames.size(); ++i)
        QCOMPARE(frames.at(i), QRectF(QPointF(xs.at(i), controlYs.at(i)), sizes.at(i)));

    // Without a profile list there is nobody to name.
    QCOMPARE(screen.profileButton()->text(), Strings::text("SelectAccountButtonTitle"));
    QCOMPARE(screen.loginButton()->text(), Strings::text("LoginButtonTitle"));
    QCOMPARE(screen.passwordTextField()->echoMode(), QLineEdit::Password);
    // The row's tag is part of the name, so the rows do not overwrite each other's picture.
    test::saveScreenshot(&screen,
                         QStringLiteral("login-") + QLatin1String(QTest::currentDataTag()));
}

void LoginTest::wrongPinKeepsTheScreenRightPinOpensTheTabs_data()
{
    QTest::addColumn<bool>("byReturnKey");
    QTest::newRow("login button") << false;
    QTest::newRow("return key in the field") << true;
}

void LoginTest::wrongPinKeepsTheScreenRightPinOpensTheTabs()
{
    QFETCH(bool, byReturnKey);

    Fixture f;
    QVERIFY(f.setPin(QStringLiteral("User"), kPin));
    AuthenticationViewController* screen = f.start();
    QVERIFY(screen);
    QCOMPARE(screen->profileButton()->text(), QStringLiteral("User"));
    test::saveScreenshot(f.delegate->window(), QStringLiteral("login-window"));
    // Both rows run the same checks, so the button and the Return key must lead to the same
    // outcome.
    const auto submit = [&] {
        if (byReturnKey)
            QTest::keyClick(screen->passwordTextField(), Qt::Key_Return);
        else
            QTest::mouseClick(screen->loginButton(), Qt::LeftButton);
    };

    f.type(screen, QStringLiteral("1357"));
    submit();
    // Comparing the whole list proves that exactly one alert was raised, not just that the
    // expected one is among them.
    QCOMPARE(f.shell->errorAlerts(), QStringList{Strings::text("ErrorLoginMessage")});
    QCOMPARE(f.delegate->authViewController(), screen);
    QCOMPARE(screen->passwordTextField()->text(), QStringLiteral("1357"));
    QVERIFY(!f.delegate->tabBarController());

    f.type(screen, kPin);
    submit();
    // The recorder accumulates, so a count still at 1 means the right PIN raised no alert of its
    // own. From here on screen is left alone, as the delegate has let go of it.
    QCOMPARE(f.shell->errorAlerts().size(), 1);
    QVERIFY(!f.delegate->authViewController());
    TabBarViewController* tabs = f.delegate->tabBarController();
    QVERIFY(tabs);
    QCOMPARE(f.delegate->window()->centralWidget(), tabs);
    QVERIFY(qobject_cast<BillMinderViewController*>(tabs->firstScreenOfTab(0)));
    QVERIFY(qobject_cast<BalanceSplitViewController*>(tabs->firstScreenOfTab(1)));
    QVERIFY(qobject_cast<BudgetSplitViewController*>(tabs->firstScreenOfTab(2)));
    QVERIFY(qobject_cast<ReportMasterViewController*>(tabs->firstScreenOfTab(3)));
    QVERIFY(qobject_cast<AdditionalViewController*>(tabs->firstScreenOfTab(4)));
    QVERIFY(f.delegate->dataProvider());
    // The opened data must belong to the profile that logged in, which the matching primary keys
    // show.
    QCOMPARE(f.delegate->dataProvider()->accountPrimaryKey(), f.profile("User")->primaryKey());
}

void LoginTest::withNoLastProfileTheListsLastIsChosenInMemoryOnly()
{
    Fixture f;
    QVERIFY(f.addProfile(QStringLiteral("Zed"), kPin));
    QVERIFY(f.clearLast());
    const QList<std::shared_ptr<UserAccount>> accounts = f.logic().arrayObject();
    QCOMPARE(accounts.size(), 2);
    // Taken from the list itself, so the test does not depend on where "Zed" lands in its order.
    const std::shared_ptr<UserAccount> expected = accounts.last();

    AuthenticationViewController* screen = f.start();
    QVERIFY(screen);
    QCOMPARE(screen->profileButton()->text(), expected->name());
    QCOMPARE(f.list->lastAccount(), expected);
    // Read through the database path rather than from the list object, which already has a last
    // profile in memory. An empty result shows that merely displaying the choice wrote nothing.
    QCOMPARE(storedLastNames(f.list->databasePath()), QStringList());

    // Getting in with it is what stores the choice.
    f.type(screen, kPin);
    QTest::mouseClick(screen->loginButton(), Qt::LeftButton);
    QVERIFY(f.delegate->tabBarController());
    QCOMPARE(storedLastNames(f.list->databasePath()), QStringList{expected->name()});
}

void LoginTest::resetPinLogsInByItself()
{
    Fixture f;
    QVERIFY(f.setPin(QStringLiteral("User"), kPin));
    AuthenticationViewController* screen = f.start();
    QVERIFY(screen);
    // Leftover text that does not match the PIN; the automatic login must succeed in spite of it.
    f.type(screen, QStringLiteral("typed before"));

    // What the recovery leaves behind: the PIN is empty now.
    QVERIFY(f.setPin(QStringLiteral("User"), QString()));
    // Called directly to stand for a recovery that ended well, with no button pressed afterwards.
    screen->forgotPasswordFinished(true);
    // The panel is still up right after the call, so the login completes later, from the event
    // loop. The next check therefore polls for up to 60 seconds, handling events meanwhile, and
    // moves on as soon as the tabs exist.
    QVERIFY(screen->centerImageView()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(f.delegate->tabBarController(), 60000);
    QVERIFY(f.shell->errorAlerts().isEmpty());
}

// Supplies main() with the application object that widgets need. The moc output is included below
// it because the Q_OBJECT class is defined in a source file rather than a header.
QTEST_MAIN(LoginTest)
#include "tst_login.moc"
