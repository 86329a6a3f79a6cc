#include "Journey.h"
#include "app/AppDelegate.h"
#include "app/TabBarViewController.h"
#include "foundation/Strings.h"
#include "logic/UserAccountSyncLogic.h"
#include "model/UserAccount.h"
#include "schema/DatabaseProvider.h"
#include "storage/AccountDataProvider.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTabBar>
#include <QtTest>

using namespace dorvask;
using dorvask::journey::Journey;
using dorvask::journey::Target;

namespace {

const QString kSecondProfile = QStringLiteral("Household");
const QString kPin = QStringLiteral("4711");

} // namespace

// Profiles as a user keeps them: the settings of the open one, a second profile to switch to
// and back, and a PIN that the program asks for on its next start.
class ProfileJourney : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void opensTheProfileSettingsAndCancelsThem();
    void addsASecondProfileAndSwitchesToItAndBack();
    void setsAPinAndTypesItAfterARestart();
    void choosesTheOtherProfileOnTheLoginScreen();

private:
    // The first button showing the text: screens often show it as a title too, where a click
    // does nothing.
    [[nodiscard]] bool clickButton(const QString& text);
    [[nodiscard]] bool clickTab(const QString& title);
    // Clicks into the field that shows the placeholder (not a caption of the same text) and
    // types the text there.
    [[nodiscard]] bool fillField(const QString& placeholder, const QString& text);
    [[nodiscard]] bool openProfileSheet();
    [[nodiscard]] bool waitForOpenProfile(const QString& name);
    // Chooses the profile in the sheet's profile list and leaves the sheet with it.
    [[nodiscard]] bool switchTo(const QString& shown, const QString& wanted);
    [[nodiscard]] std::shared_ptr<UserAccount> profileNamed(const QString& name) const;

    Journey m_journey;
};

void ProfileJourney::initTestCase()
{
    STEP(m_journey, m_journey.start());
    STEP(m_journey,
         m_journey.waitUntil([this] { return m_journey.program()->tabBarController() != nullptr; },
                             QStringLiteral("the tab bar")));
}

void ProfileJourney::cleanupTestCase()
{
    m_journey.quit();
}

void ProfileJourney::cleanup()
{
    if (QTest::currentTestFailed())
        m_journey.recover();
}

bool ProfileJourney::clickButton(const QString& text)
{
    for (const Target& target : m_journey.findAll(text)) {
        if (target.part.isEmpty() && qobject_cast<QAbstractButton*>(target.widget.data()))
            return m_journey.click(target);
    }
    return m_journey.click(text);
}

bool ProfileJourney::clickTab(const QString& title)
{
    for (const Target& target : m_journey.findAll(title)) {
        if (qobject_cast<QTabBar*>(target.widget.data()) != nullptr)
            return m_journey.click(target);
    }
    return m_journey.click(title);
}

bool ProfileJourney::fillField(const QString& placeholder, const QString& text)
{
    for (const Target& target : m_journey.findAll(placeholder)) {
        if (qobject_cast<QLineEdit*>(target.widget.data()) != nullptr) {
            return m_journey.click(target) && m_journey.press(Qt::Key_A, Qt::ControlModifier) &&
                   m_journey.press(Qt::Key_Backspace) && m_journey.type(text);
        }
    }
    return m_journey.fill(placeholder, text);
}

bool ProfileJourney::openProfileSheet()
{
    return clickTab(Strings::text("AdditionalPageTitle")) &&
           m_journey.click(Strings::text("AccountTitle")) &&
           m_journey.waitForText(Strings::text("SyncLabelTitle"));
}

std::shared_ptr<UserAccount> ProfileJourney::profileNamed(const QString& name) const
{
    const std::shared_ptr<AccountDataProvider> list = m_journey.program()->accountProvider();
    ProfileListLogic* logic = list ? list->accountLogic() : nullptr;
    if (logic == nullptr)
        return nullptr;
    for (const std::shared_ptr<UserAccount>& account : logic->arrayObject()) {
        if (account->name() == name)
            return account;
    }
    return nullptr;
}

bool ProfileJourney::waitForOpenProfile(const QString& name)
{
    return m_journey.waitUntil(
        [this, name] {
            const std::shared_ptr<UserAccount> wanted = profileNamed(name);
            const std::shared_ptr<DatabaseProvider> open = m_journey.program()->dataProvider();
            // The start-up picture covers the window while the interface is built.
            const QLabel* picture = m_journey.program()->backgroundImageView();
            return wanted && open && open->accountPrimaryKey() == wanted->primaryKey() &&
                   m_journey.program()->tabBarController() != nullptr &&
                   (picture == nullptr || !picture->isVisible());
        },
        QStringLiteral("the profile \"%1\" to open").arg(name));
}

bool ProfileJourney::switchTo(const QString& shown, const QString& wanted)
{
    // The profile row of the sheet opens the list of profiles; a row there chooses one, and
    // closing the sheet opens it.
    return m_journey.click(shown) &&
           m_journey.waitForText(Strings::text("SelectAccountButtonTitle")) &&
           m_journey.click(wanted) &&
           m_journey.waitForNoText(Strings::text("SelectAccountButtonTitle")) &&
           clickButton(Strings::text("CloseButtonTitle")) && waitForOpenProfile(wanted);
}

void ProfileJourney::opensTheProfileSettingsAndCancelsThem()
{
    STEP(m_journey, openProfileSheet());
    const QString settings =
        Strings::text("ProfileSettingsButtonTitle").arg(QStringLiteral("User"));
    STEP(m_journey, m_journey.click(settings));
    STEP(m_journey, m_journey.waitForText(Strings::text("ProfileChangePIN")));
    STEP(m_journey, m_journey.audit(QStringLiteral("profile settings")));
    m_journey.screenshot(QStringLiteral("look-profile-settings"));
    STEP(m_journey, clickButton(Strings::text("CancelButtonTitle")));
    STEP(m_journey, m_journey.waitForNoText(Strings::text("ProfileChangePIN")));
    STEP(m_journey, clickButton(Strings::text("CloseButtonTitle")));
    STEP(m_journey, m_journey.waitForNoText(Strings::text("SyncLabelTitle")));
}

void ProfileJourney::addsASecondProfileAndSwitchesToItAndBack()
{
    STEP(m_journey, openProfileSheet());
    STEP(m_journey, m_journey.click(QStringLiteral("User")));
    STEP(m_journey, m_journey.waitForText(Strings::text("SelectAccountButtonTitle")));
    STEP(m_journey, m_journey.audit(QStringLiteral("profile list")));
    m_journey.screenshot(QStringLiteral("look-profile-list"));
    STEP(m_journey, m_journey.click(Strings::text("AddButtonTitle")));
    STEP(m_journey, fillField(Strings::text("AccountNamePlaceholder"), kSecondProfile));
    STEP(m_journey, m_journey.audit(QStringLiteral("new profile")));
    m_journey.screenshot(QStringLiteral("look-new-profile"));
    STEP(m_journey, clickButton(Strings::text("SaveButtonTitle")));
    // Back in the list, which now holds the new profile.
    STEP(m_journey, m_journey.waitForText(kSecondProfile));
    QVERIFY(profileNamed(kSecondProfile) != nullptr);
    STEP(m_journey, m_journey.click(kSecondProfile));
    STEP(m_journey, m_journey.waitForNoText(Strings::text("SelectAccountButtonTitle")));
    // The title follows the choice at once, before the sheet is left.
    QVERIFY2(m_journey.window()->windowTitle().contains(kSecondProfile),
             qPrintable(m_journey.window()->windowTitle()));
    STEP(m_journey, clickButton(Strings::text("CloseButtonTitle")));
    STEP(m_journey, waitForOpenProfile(kSecondProfile));

    // The interface is the new profile's: the window and the profile sheet name it.
    QVERIFY2(m_journey.window()->windowTitle().contains(kSecondProfile),
             qPrintable(m_journey.window()->windowTitle()));
    STEP(m_journey, openProfileSheet());
    STEP(m_journey, m_journey.waitForText(kSecondProfile));
    STEP(m_journey, switchTo(kSecondProfile, QStringLiteral("User")));
    QVERIFY2(!m_journey.window()->windowTitle().contains(kSecondProfile),
             qPrintable(m_journey.window()->windowTitle()));
    STEP(m_journey, openProfileSheet());
    STEP(m_journey, m_journey.waitForText(QStringLiteral("User")));
    STEP(m_journey, clickButton(Strings::text("CloseButtonTitle")));
    STEP(m_journey, m_journey.waitForNoText(Strings::text("SyncLabelTitle")));
}

void ProfileJourney::setsAPinAndTypesItAfterARestart()
{
    STEP(m_journey, openProfileSheet());
    STEP(m_journey,
         m_journey.click(Strings::text("ProfileSettingsButtonTitle").arg(QStringLiteral("User"))));
    STEP(m_journey, m_journey.click(Strings::text("ProfileChangePIN")));
    STEP(m_journey, m_journey.waitForText(Strings::text("AccountConfirmPasswordPlaceholder")));
    STEP(m_journey, m_journey.audit(QStringLiteral("change PIN")));
    m_journey.screenshot(QStringLiteral("look-change-PIN"));
    // A profile without a PIN has no current one to type.
    QVERIFY(!m_journey.isShown(Strings::text("AccountOldPasswordPlaceholder")));
    STEP(m_journey, fillField(Strings::text("AccountPasswordPlaceholder"), kPin));
    STEP(m_journey, fillField(Strings::text("AccountConfirmPasswordPlaceholder"), kPin));
    STEP(m_journey, clickButton(Strings::text("SaveButtonTitle")));
    STEP(m_journey, m_journey.waitForText(Strings::text("ProfileChangePIN")));
    QVERIFY(profileNamed(QStringLiteral("User"))->hasPassword());
    // The PIN was just typed twice: saving the settings does not ask for it again.
    STEP(m_journey, clickButton(Strings::text("SaveButtonTitle")));
    STEP(m_journey, m_journey.waitForNoText(Strings::text("ProfileChangePIN")));
    QVERIFY(!m_journey.isShown(Strings::text("ChangesAlertMessage")));
    STEP(m_journey, clickButton(Strings::text("CloseButtonTitle")));
    STEP(m_journey, m_journey.waitForNoText(Strings::text("SyncLabelTitle")));

    STEP(m_journey, m_journey.restart());
    STEP(m_journey, m_journey.waitForText(Strings::text("AccountPasswordPlaceholder")));
    QVERIFY(m_journey.program()->tabBarController() == nullptr);
    STEP(m_journey, m_journey.audit(QStringLiteral("login")));
    m_journey.screenshot(QStringLiteral("look-login"));
    // The PIN field has the keyboard: the PIN is typed and sent without a click.
    STEP(m_journey,
         m_journey.waitUntil(
             [] {
                 const auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
                 return field != nullptr &&
                        field->placeholderText() == Strings::text("AccountPasswordPlaceholder");
             },
             QStringLiteral("the keyboard in the PIN field")));
    STEP(m_journey, m_journey.type(kPin));
    STEP(m_journey, m_journey.press(Qt::Key_Return));
    STEP(m_journey, waitForOpenProfile(QStringLiteral("User")));
    STEP(m_journey, m_journey.waitForText(Strings::text("AdditionalPageTitle")));
}

void ProfileJourney::choosesTheOtherProfileOnTheLoginScreen()
{
    STEP(m_journey, m_journey.restart());
    STEP(m_journey, m_journey.waitForText(Strings::text("AccountPasswordPlaceholder")));
    // The login names the profile it opens; a click there lists the others.
    STEP(m_journey, clickButton(QStringLiteral("User")));
    STEP(m_journey, m_journey.waitForText(kSecondProfile));
    STEP(m_journey, m_journey.audit(QStringLiteral("login profile list")));
    m_journey.screenshot(QStringLiteral("look-login-profile-list"));
    STEP(m_journey, m_journey.click(kSecondProfile));
    STEP(m_journey, m_journey.waitForNoText(QStringLiteral("User")));
    // A profile without a PIN opens with an empty field.
    STEP(m_journey, clickButton(Strings::text("LoginButtonTitle")));
    STEP(m_journey, waitForOpenProfile(kSecondProfile));

    // Back to the profile with the PIN: its login screen names no profile in the title, though
    // the other one was open until then.
    STEP(m_journey, openProfileSheet());
    STEP(m_journey, m_journey.click(kSecondProfile));
    STEP(m_journey, m_journey.waitForText(Strings::text("SelectAccountButtonTitle")));
    STEP(m_journey, m_journey.click(QStringLiteral("User")));
    STEP(m_journey, m_journey.waitForNoText(Strings::text("SelectAccountButtonTitle")));
    STEP(m_journey, clickButton(Strings::text("CloseButtonTitle")));
    STEP(m_journey, m_journey.waitForText(Strings::text("AccountPasswordPlaceholder")));
    QCOMPARE(m_journey.window()->windowTitle(), Strings::text("AppTitle"));
    STEP(m_journey, fillField(Strings::text("AccountPasswordPlaceholder"), kPin));
    STEP(m_journey, clickButton(Strings::text("LoginButtonTitle")));
    STEP(m_journey, waitForOpenProfile(QStringLiteral("User")));
    QVERIFY2(m_journey.window()->windowTitle().contains(QStringLiteral("User")),
             qPrintable(m_journey.window()->windowTitle()));
}

QTEST_MAIN(ProfileJourney)
#include "tst_profilejourney.moc"
