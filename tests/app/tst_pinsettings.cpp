#include "ProfileTestHelpers.h"
#include "app/ChangePasswordViewController.h"
#include "app/PINSettingsViewController.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/LogicRegistry.h"
#include "logic/UserAccountSyncLogic.h"
#include "model/UserAccount.h"
#include "storage/AccountDataProvider.h"
#include "storage/OpenProfile.h"
#include "support/Screenshots.h"
#include "support/TestDocuments.h"
#include "support/TestProfile.h"
#include "support/WaitForIdle.h"
#include "ui/kit/ItemTableViewCell.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UICheckButton.h"
#include "ui/kit/UICustomAlertView.h"
#include "ui/kit/UIImageTableViewCell.h"
#include "ui/kit/UITextEditTableViewCell.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIThemeButton.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

#include <memory>

using namespace dorvask;
using apptest::runOnList;
using apptest::shownAlerts;

namespace {

constexpr int kSaveToBaseWaitType = 11;
constexpr int kCancel = PINSettingsViewController::kCancelButtonIndex;
constexpr int kOk = PINSettingsViewController::kOkButtonIndex;

// The tags of the alerts on screen.
QList<int> shownTags()
{
    QList<int> tags;
    for (const UICustomAlertView* alert : shownAlerts())
        tags.append(alert->tag());
    return tags;
}

// Types into the alert's masked line, when it has one, and chooses the button.
bool answer(int tag, int buttonIndex, const QString& typed = QString())
{
    for (UICustomAlertView* alert : shownAlerts()) {
        if (alert->tag() != tag)
            continue;
        if (auto* field = alert->findChild<QLineEdit*>()) {
            if (field->echoMode() != QLineEdit::Password)
                return false;
            field->setText(typed);
        }
        QAbstractButton* button = alert->buttonAtIndex(buttonIndex);
        if (!button)
            return false;
        button->click();
        return true;
    }
    return false;
}

void closeAlerts()
{
    for (UICustomAlertView* alert : shownAlerts())
        alert->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The open profile, as far as the page asks: which profile's database is in use.
class OpenTestProfile : public test::TestProfile
{
public:
    OpenTestProfile(const QString& folder, QString key)
        : TestProfile(folder)
        , m_key(std::move(key))
    {}
    QString accountPrimaryKey() const override { return m_key; }

private:
    QString m_key;
};

// A profile list with the default profile "User" (the last one, no PIN) and "Anna" (no PIN,
// recovery off), made the shell's list, and a stack on screen whose root stands for the opener.
struct Fixture
{
    test::TestDocuments docs;
    std::shared_ptr<RecordingShellHooks> shell = std::make_shared<RecordingShellHooks>();
    std::shared_ptr<AccountDataProvider> list;
    std::shared_ptr<UserAccount> anna;
    std::unique_ptr<NavigationController> stack;
    QList<QVariant> reports;
    QObject reportContext;

    Fixture()
    {
        ShellHooks::setCurrent(shell);
        list = std::make_shared<AccountDataProvider>();
        OpenProfile::setAccountProvider(list);
        anna = add(QStringLiteral("Anna"), QString());
        anna->setEnableResetPassword(false);
        if (!logic().editAccount(anna, false))
            qWarning("Anna was not stored");
        stack = std::make_unique<NavigationController>(new UIBaseViewController);
        stack->resize(540, 620);
    }

    ~Fixture()
    {
        closeAlerts();
        stack.reset();
        if (!test::waitForBackgroundIdle())
            qWarning("the background pool did not go idle");
        OpenProfile::setAccountProvider(nullptr);
        list.reset();
        ShellHooks::setCurrent(nullptr);
    }

    UserAccountSyncLogic& logic() const { return apptest::profileLogic(*list); }

    std::shared_ptr<UserAccount> add(const QString& name, const QString& pin) const
    {
        std::shared_ptr<UserAccount> account = apptest::addProfile(*list, name, pin);
        if (!account || !QDir().mkpath(account->accountPath()))
            return nullptr;
        return account;
    }

    PINSettingsViewController* open(std::shared_ptr<UserAccount> account, bool isLast)
    {
        auto* page = new PINSettingsViewController(std::move(account), isLast);
        QObject::connect(
            page, &UIBaseViewController::itemSelected, &reportContext,
            [this](UIBaseViewController*, const QVariant& item) { reports.append(item); });
        stack->pushViewController(page, false);
        stack->show();
        if (!QTest::qWaitForWindowExposed(stack.get()))
            return nullptr;
        return page;
    }

    QStringList storedNames() const
    {
        return runOnList(list->databasePath(), "SELECT name FROM account ORDER BY name");
    }

    bool pageIsUp(const PINSettingsViewController* page) const
    {
        return stack->topViewController() == page;
    }

    // The page left its stack and told its opener once, with nothing.
    bool pageLeftAndReportedNothing() const
    {
        return stack->viewControllers().size() == 1 && reports.size() == 1 &&
               reports.first().isNull();
    }
};

} // namespace

class PINSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void pageOffersDeleteOnlyForAnotherStoredProfile_data();
    void pageOffersDeleteOnlyForAnotherStoredProfile();
    void changePinRowOpensThePinChange();
    void saveStoresBehindTheWaitWindowBeforeLeaving_data();
    void saveStoresBehindTheWaitWindowBeforeLeaving();
    void failedSaveKeepsThePageWithWhatWasTyped_data();
    void failedSaveKeepsThePageWithWhatWasTyped();
    void protectedSaveAsksThePinUntilRightOrCancelled();
    void pinSetFromThePageIsNotAskedAgainOnSave();
    void protectedDeleteAsksThePinUntilRightOrCancelled();
    void unprotectedDeleteAsksForConfirmation_data();
    void unprotectedDeleteAsksForConfirmation();
};

void PINSettingsTest::initTestCase()
{
    registerLogics();
}

void PINSettingsTest::cleanup()
{
    closeAlerts();
}

void PINSettingsTest::pageOffersDeleteOnlyForAnotherStoredProfile_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<bool>("isLast");
    QTest::addColumn<bool>("openInTheShell");
    QTest::addColumn<bool>("deletable");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("recovery");

    QTest::newRow("new profile") << "" << false << false << false << "" << true;
    QTest::newRow("another profile") << "Anna" << false << false << true << "Anna" << false;
    QTest::newRow("open profile by the opener's word")
        << "Anna" << true << false << false << "Anna" << false;
    QTest::newRow("open profile from the profile list")
        << "Anna" << false << true << false << "Anna" << false;
    QTest::newRow("profile marked last") << "User" << false << false << false << "User" << true;
}

void PINSettingsTest::pageOffersDeleteOnlyForAnotherStoredProfile()
{
    QFETCH(QString, profile);
    QFETCH(bool, isLast);
    QFETCH(bool, openInTheShell);
    QFETCH(bool, deletable);
    QFETCH(QString, name);
    QFETCH(bool, recovery);

    Fixture f;
    std::shared_ptr<UserAccount> account;
    if (profile == QLatin1String("Anna"))
        account = f.anna;
    else if (profile == QLatin1String("User"))
        account = f.list->lastAccount();
    std::unique_ptr<test::ScopedOpenProfile> open;
    if (openInTheShell) {
        open = std::make_unique<test::ScopedOpenProfile>(
            std::make_shared<OpenTestProfile>(account->accountPath(), account->primaryKey()));
    }

    PINSettingsViewController* page = f.open(account, isLast);
    QVERIFY(page);
    QCOMPARE(page->isNewItem(), profile.isEmpty());
    QCOMPARE(page->deleteButton() != nullptr, deletable);
    QCOMPARE(page->itemCell()->textField()->text(), name);
    QCOMPARE(page->enableResetPasswordCell()->checkButton()->isChecked(), recovery);
    QCOMPARE(page->titleText(), Strings::text("AccountTitle"));
    test::saveScreenshot(f.stack.get(),
                         QStringLiteral("pinsettings-") + QLatin1String(QTest::currentDataTag()));
}

void PINSettingsTest::changePinRowOpensThePinChange()
{
    Fixture f;
    PINSettingsViewController* page = f.open(f.anna, false);
    QVERIFY(page);
    QTest::mouseClick(page->pinCell(), Qt::LeftButton);
    QVERIFY(qobject_cast<ChangePasswordViewController*>(f.stack->topViewController()));
    QVERIFY(f.reports.isEmpty());
}

void PINSettingsTest::saveStoresBehindTheWaitWindowBeforeLeaving_data()
{
    QTest::addColumn<bool>("newProfile");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("storedNames");

    QTest::newRow("blanks make a new profile")
        << true << "   " << QStringList{"   ", "Anna", "User"};
    QTest::newRow("new profile") << true << "Bert" << QStringList{"Anna", "Bert", "User"};
    QTest::newRow("renamed profile") << false << "Carla" << QStringList{"Carla", "User"};
}

void PINSettingsTest::saveStoresBehindTheWaitWindowBeforeLeaving()
{
    QFETCH(bool, newProfile);
    QFETCH(QString, typed);
    QFETCH(QStringList, storedNames);

    Fixture f;
    PINSettingsViewController* page = f.open(newProfile ? nullptr : f.anna, false);
    QVERIFY(page);
    // What the profile's own open showed (its checking window) is not the screen's.
    f.shell->forgetCalls();
    page->itemCell()->textField()->setText(typed);
    page->enableResetPasswordCell()->checkButton()->click();
    const bool recovery = page->enableResetPasswordCell()->checkButton()->isChecked();

    page->saveButton()->click();
    // Nothing is stored, and the page stays, until the wait window had a turn to show.
    QVERIFY(f.shell->isWaitWindowShown());
    QCOMPARE(f.shell->waitWindowTypes(), QList<int>{kSaveToBaseWaitType});
    QCOMPARE(f.storedNames(), QStringList({"Anna", "User"}));
    QVERIFY(f.pageIsUp(page));

    QTRY_VERIFY_WITH_TIMEOUT(!f.shell->isWaitWindowShown(), 60000);
    QCOMPARE(f.storedNames(), storedNames);
    QVERIFY(f.pageLeftAndReportedNothing());
    QVERIFY(shownAlerts().isEmpty());
    for (const std::shared_ptr<UserAccount>& account : f.logic().arrayObject()) {
        if (account->name() == typed)
            QCOMPARE(account->enableResetPassword(), recovery);
    }
}

void PINSettingsTest::failedSaveKeepsThePageWithWhatWasTyped_data()
{
    QTest::addColumn<bool>("newProfile");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("alert");

    QTest::newRow("empty name") << false << ""
                                << "ErrorEmptyAccountNameMessage";
    QTest::newRow("new profile not stored") << true << "Bert"
                                            << "ErrorWorkDatabaseMessage";
    QTest::newRow("rename not stored") << false << "Carla"
                                       << "ErrorWorkDatabaseMessage";
}

void PINSettingsTest::failedSaveKeepsThePageWithWhatWasTyped()
{
    QFETCH(bool, newProfile);
    QFETCH(QString, typed);
    QFETCH(QString, alert);

    Fixture f;
    PINSettingsViewController* page = f.open(newProfile ? nullptr : f.anna, false);
    QVERIFY(page);
    const bool storeFails = alert == QLatin1String("ErrorWorkDatabaseMessage");
    const QString listPath = f.list->databasePath();
    if (storeFails) {
        QCOMPARE(runOnList(listPath, "CREATE TRIGGER refuseInsert BEFORE INSERT ON account "
                                     "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
                 QStringList());
        QCOMPARE(runOnList(listPath, "CREATE TRIGGER refuseUpdate BEFORE UPDATE ON account "
                                     "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
                 QStringList());
    }
    page->itemCell()->textField()->setText(typed);

    page->saveButton()->click();
    // An empty name is refused before the wait window would come up.
    QCOMPARE(f.shell->isWaitWindowShown(), storeFails);
    QTRY_COMPARE_WITH_TIMEOUT(f.shell->errorAlerts(),
                              QStringList{Strings::text(alert.toLatin1().constData())}, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!f.shell->isWaitWindowShown(), 60000);

    QVERIFY(f.pageIsUp(page));
    QVERIFY(f.reports.isEmpty());
    QCOMPARE(page->itemCell()->textField()->text(), typed);
    QCOMPARE(f.storedNames(), QStringList({"Anna", "User"}));
    QCOMPARE(f.anna->name(), QStringLiteral("Anna"));

    // Once the store works again the same page saves what it kept.
    if (storeFails) {
        QCOMPARE(runOnList(listPath, "DROP TRIGGER refuseInsert"), QStringList());
        QCOMPARE(runOnList(listPath, "DROP TRIGGER refuseUpdate"), QStringList());
        page->saveButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(f.pageLeftAndReportedNothing(), 60000);
        QVERIFY(f.storedNames().contains(typed));
    }
}

void PINSettingsTest::protectedSaveAsksThePinUntilRightOrCancelled()
{
    Fixture f;
    const std::shared_ptr<UserAccount> bert = f.add(QStringLiteral("Bert"), QStringLiteral("1357"));
    QVERIFY(bert);
    PINSettingsViewController* page = f.open(bert, false);
    QVERIFY(page);
    page->itemCell()->textField()->setText(QStringLiteral("Bertha"));

    page->saveButton()->click();
    QCOMPARE(shownTags(), QList<int>{PINSettingsViewController::kSavePinAlertTag});
    test::saveScreenshot(shownAlerts().first(), QStringLiteral("pinsettings-pin-prompt"));
    QVERIFY(answer(PINSettingsViewController::kSavePinAlertTag, kOk, QStringLiteral("1358")));
    QCOMPARE(shownTags(), QList<int>{PINSettingsViewController::kWrongSavePinAlertTag});
    QCOMPARE(shownAlerts().first()->message(), Strings::text("ErrorLoginMessage"));
    QVERIFY(answer(PINSettingsViewController::kWrongSavePinAlertTag, 0));
    QCOMPARE(shownTags(), QList<int>{PINSettingsViewController::kSavePinAlertTag});

    // Cancel ends the round; nothing was stored and nothing waits.
    QVERIFY(answer(PINSettingsViewController::kSavePinAlertTag, kCancel, QStringLiteral("1357")));
    QTest::qWait(10);
    QVERIFY(shownAlerts().isEmpty());
    QVERIFY(!f.shell->isWaitWindowShown());
    QVERIFY(f.pageIsUp(page));
    QVERIFY(f.storedNames().contains(QStringLiteral("Bert")));

    page->saveButton()->click();
    QVERIFY(answer(PINSettingsViewController::kSavePinAlertTag, kOk, QStringLiteral("1357")));
    QTRY_VERIFY_WITH_TIMEOUT(f.pageLeftAndReportedNothing(), 60000);
    QCOMPARE(f.storedNames(), QStringList({"Anna", "Bertha", "User"}));
}

void PINSettingsTest::pinSetFromThePageIsNotAskedAgainOnSave()
{
    Fixture f;
    PINSettingsViewController* page = f.open(f.anna, false);
    QVERIFY(page);
    QVERIFY(!f.anna->hasPassword());
    QTest::mouseClick(page->pinCell(), Qt::LeftButton);
    auto* change = qobject_cast<ChangePasswordViewController*>(f.stack->topViewController());
    QVERIFY(change);
    QTest::keyClicks(change->passwordCell()->textField(), QStringLiteral("2468"));
    QTest::keyClicks(change->confirmCell()->textField(), QStringLiteral("2468"));
    QTest::mouseClick(change->saveButton(), Qt::LeftButton);
    QTRY_COMPARE(f.stack->topViewController(), page);
    QVERIFY(f.anna->accountPasswordEqual(QStringLiteral("2468")));

    // The PIN was just typed twice; Save does not ask for it a third time.
    page->itemCell()->textField()->setText(QStringLiteral("Annika"));
    page->saveButton()->click();
    QVERIFY(shownTags().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(f.pageLeftAndReportedNothing(), 60000);
    QCOMPARE(f.storedNames(), QStringList({"Annika", "User"}));
}

void PINSettingsTest::protectedDeleteAsksThePinUntilRightOrCancelled()
{
    Fixture f;
    const std::shared_ptr<UserAccount> bert = f.add(QStringLiteral("Bert"), QStringLiteral("1357"));
    QVERIFY(bert);
    const QString folder = bert->accountPath();
    PINSettingsViewController* page = f.open(bert, false);
    QVERIFY(page);
    QVERIFY(page->deleteButton());

    page->deleteButton()->click();
    QCOMPARE(shownTags(), QList<int>{PINSettingsViewController::kDeletePinAlertTag});
    QCOMPARE(shownAlerts().first()->title(), Strings::text("DeleteAccountAlertMessage"));
    QVERIFY(answer(PINSettingsViewController::kDeletePinAlertTag, kOk, QStringLiteral("2468")));
    QCOMPARE(shownTags(), QList<int>{PINSettingsViewController::kWrongDeletePinAlertTag});
    QVERIFY(answer(PINSettingsViewController::kWrongDeletePinAlertTag, 0));
    QCOMPARE(shownTags(), QList<int>{PINSettingsViewController::kDeletePinAlertTag});
    QVERIFY(answer(PINSettingsViewController::kDeletePinAlertTag, kCancel));
    QVERIFY(shownAlerts().isEmpty());
    QVERIFY(f.pageIsUp(page));
    QVERIFY(f.storedNames().contains(QStringLiteral("Bert")));

    page->deleteButton()->click();
    QVERIFY(answer(PINSettingsViewController::kDeletePinAlertTag, kOk, QStringLiteral("1357")));
    QVERIFY(f.pageLeftAndReportedNothing());
    QCOMPARE(f.storedNames(), QStringList({"Anna", "User"}));
    QVERIFY(!QFileInfo::exists(folder));
}

void PINSettingsTest::unprotectedDeleteAsksForConfirmation_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("storeFails");
    QTest::addColumn<bool>("deleted");

    QTest::newRow("cancelled") << kCancel << false << false;
    QTest::newRow("confirmed") << kOk << false << true;
    QTest::newRow("confirmed but not stored") << kOk << true << false;
}

void PINSettingsTest::unprotectedDeleteAsksForConfirmation()
{
    QFETCH(int, button);
    QFETCH(bool, storeFails);
    QFETCH(bool, deleted);

    Fixture f;
    const QString folder = f.anna->accountPath();
    QVERIFY(QFileInfo(folder).isDir());
    if (storeFails) {
        QCOMPARE(runOnList(f.list->databasePath(),
                           "CREATE TRIGGER keepProfiles BEFORE DELETE ON account "
                           "BEGIN SELECT RAISE(ABORT, 'kept'); END"),
                 QStringList());
    }
    PINSettingsViewController* page = f.open(f.anna, false);
    QVERIFY(page);

    page->deleteButton()->click();
    QCOMPARE(shownTags(), QList<int>{PINSettingsViewController::kDeleteAlertTag});
    UICustomAlertView* confirmation = shownAlerts().first();
    QCOMPARE(confirmation->title(), Strings::text("DeleteAccountButtonTitle"));
    QCOMPARE(confirmation->accessibleName(), QStringLiteral("Delete profile"));
    QCOMPARE(confirmation->numberOfButtons(), 2);
    QVERIFY(answer(PINSettingsViewController::kDeleteAlertTag, button));

    QCOMPARE(f.storedNames(), deleted ? QStringList{"User"} : QStringList({"Anna", "User"}));
    QCOMPARE(QFileInfo(folder).isDir(), !deleted);
    QCOMPARE(f.pageLeftAndReportedNothing(), deleted);
    QCOMPARE(f.pageIsUp(page), !deleted);
    if (storeFails)
        QTRY_COMPARE_WITH_TIMEOUT(f.shell->errorAlerts(),
                                  QStringList{Strings::text("ErrorWorkDatabaseMessage")}, 60000);
}

QTEST_MAIN(PINSettingsTest)
#include "tst_pinsettings.moc"
