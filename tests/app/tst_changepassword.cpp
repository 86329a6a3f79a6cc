/*
 * Tests the screen that changes a profile's PIN by typing into its fields and clicking its
 * buttons. Each test builds a Fixture, which makes a profile list the open one and installs a
 * recording shell, then pushes the screen on a navigation stack so that leaving it can be
 * observed. The outcome is read from the digest in the keychain and from the account object, and
 * for saving also from the recorded alerts. The save test runs over a table whose errorKey column
 * decides between the success and the failure checks.
 */
#include "app/ChangePasswordViewController.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/LogicRegistry.h"
#include "logic/UserAccountSyncLogic.h"
#include "model/UserAccount.h"
#include "platform/KeychainBackend.h"
#include "platform/KeychainItemWrapper.h"
#include "storage/AccountDataProvider.h"
#include "storage/OpenProfile.h"
#include "support/TestDocuments.h"
#include "support/WaitForIdle.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UITextEditTableViewCell.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIThemeButton.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace dorvask;

namespace {

// Has to match the service name the PIN is stored under, or storedDigest finds no item.
const QString kKeychainService = QStringLiteral("ZembrikiPadPassword");

// The form in which the keychain is expected to hold a PIN: the MD5 of its UTF-8 bytes as 32 hex
// digits. toHex writes lower case and the comparisons are case sensitive.
QString digestOf(const QString& pin)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(pin.toUtf8(), QCryptographicHash::Md5).toHex());
}

// A profile list with the default profile "User", open as the shell would have it, alerts
// recorded instead of shown.
struct Fixture
{
    // Declared first, so the documents are in place before the list is made and are destroyed
    // after it.
    test::TestDocuments docs;
    std::shared_ptr<AccountDataProvider> list = std::make_shared<AccountDataProvider>();
    std::shared_ptr<RecordingShellHooks> shell = std::make_shared<RecordingShellHooks>();

    Fixture()
    {
        OpenProfile::setAccountProvider(list);
        ShellHooks::setCurrent(shell);
    }

    // Takes back the two globals the constructor set, then waits for background work while the
    // members, the documents among them, still exist.
    ~Fixture()
    {
        ShellHooks::setCurrent(nullptr);
        OpenProfile::setAccountProvider(nullptr);
        if (!test::waitForBackgroundIdle())
            qWarning("the background pool did not go idle");
    }

    UserAccountSyncLogic& logic() const
    {
        return *dynamic_cast<UserAccountSyncLogic*>(list->accountLogic());
    }

    // Needs a list that is not empty; the default profile provides the first entry.
    std::shared_ptr<UserAccount> user() const { return logic().arrayObject().constFirst(); }

    QString storedDigest(const QString& key) const
    {
        const KeychainReadResult item =
            docs.keychain().read(kKeychainService, KeychainItemWrapper::profilePinAccount(key));
        // A failed read gives a text that cannot be mistaken for the digest of a PIN.
        return item.ok() ? item.password : QStringLiteral("<unreadable>");
    }
};

} // namespace

class ChangePasswordTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void savingChecksTheTypedPinsAndStoresBeforeLeaving_data();
    void savingChecksTheTypedPinsAndStoresBeforeLeaving();
    void cancelLeavesWithoutStoring();
};

void ChangePasswordTest::initTestCase()
{
    // Done once for the whole program, before the first Fixture builds a profile list.
    registerLogics();
}

void ChangePasswordTest::savingChecksTheTypedPinsAndStoresBeforeLeaving_data()
{
    QTest::addColumn<QString>("oldPin");
    QTest::addColumn<QString>("typedNew");
    QTest::addColumn<QString>("typedConfirm");
    QTest::addColumn<QString>("typedOld");
    QTest::addColumn<bool>("keychainRefuses");
    // Key of the expected error text; an empty key stands for a save that succeeds.
    QTest::addColumn<QString>("errorKey");

    // The current PIN is right here, so the one differing digit of the confirmation is the sole
    // reason to refuse.
    QTest::newRow("confirmation differs")
        << "1357"
        << "2468"
        << "2469"
        << "1357" << false << "ErrorAccountPasswordConfirmationMessage";
    // 1375 is 1357 with two digits swapped. The new PIN is confirmed properly, so the current one
    // alone can cause the error.
    QTest::newRow("wrong old PIN") << "1357"
                                   << "2468"
                                   << "2468"
                                   << "1375" << false << "ErrorLoginMessage";
    QTest::newRow("right old PIN") << "1357"
                                   << "2468"
                                   << "2468"
                                   << "1357" << false << "";
    // Without a PIN the screen has no field for the current one, so typedOld is not typed at all.
    QTest::newRow("no PIN before: no current PIN asked") << ""
                                                         << "2468"
                                                         << "2468"
                                                         << "" << false << "";
    // Same input as "right old PIN"; the refusing keychain is the one difference, which ties the
    // error to storing.
    QTest::newRow("store fails") << "1357"
                                 << "2468"
                                 << "2468"
                                 << "1357" << true << "ErrorWorkDatabaseMessage";
}

void ChangePasswordTest::savingChecksTheTypedPinsAndStoresBeforeLeaving()
{
    QFETCH(QString, oldPin);
    QFETCH(QString, typedNew);
    QFETCH(QString, typedConfirm);
    QFETCH(QString, typedOld);
    QFETCH(bool, keychainRefuses);
    QFETCH(QString, errorKey);

    Fixture f;
    const std::shared_ptr<UserAccount> user = f.user();
    user->setPassword(oldPin);
    QVERIFY(f.logic().editAccount(user, false));
    // Taken after the setup has stored oldPin, so it is the value a refused save must leave
    // behind.
    const QString digestBefore = f.storedDigest(user->primaryKey());

    // Pushed over a page of its own, so that leaving shows as a pop.
    NavigationController stack(new UIBaseViewController);
    QPointer<ChangePasswordViewController> screen = new ChangePasswordViewController(user);
    stack.pushViewController(screen, false);
    stack.resize(540, 620);
    stack.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stack));

    // Only a profile with a PIN asks for the current one.
    QCOMPARE(screen->oldPasswordCell() != nullptr, !oldPin.isEmpty());
    QCOMPARE(screen->tableView()->numberOfRowsInSection(0), oldPin.isEmpty() ? 2 : 3);
    // Set up before the click, so that a signal sent from within the click handler is counted.
    QSignalSpy saved(screen.data(), &ChangePasswordViewController::pinSaved);
    QTest::keyClicks(screen->passwordCell()->textField(), typedNew);
    QTest::keyClicks(screen->confirmCell()->textField(), typedConfirm);
    if (screen->oldPasswordCell())
        QTest::keyClicks(screen->oldPasswordCell()->textField(), typedOld);
    // Switched on as late as this because the setup above had to store the old PIN through the
    // same keychain.
    f.docs.keychain().setRefusingChanges(keychainRefuses);
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    QCOMPARE(saved.count(), errorKey.isEmpty() ? 1 : 0);

    // After a save the stack is back on its root page, and the new PIN is found both in the
    // keychain and in the account object.
    if (errorKey.isEmpty()) {
        QVERIFY(f.shell->errorAlerts().isEmpty());
        QCOMPARE(stack.topViewController(), stack.viewControllers().constFirst());
        QCOMPARE(f.storedDigest(user->primaryKey()), digestOf(typedNew));
        QVERIFY(user->accountPasswordEqual(typedNew));
        return;
    }
    // After a refusal there is exactly one alert, the screen is still on top and the typed text is
    // kept. Neither the keychain nor the object may have changed: in the row "store fails" the
    // object must still accept 1357, although 2468 passed the checks on the typed PINs.
    QCOMPARE(f.shell->errorAlerts(), QStringList{Strings::text(errorKey.toLatin1().constData())});
    QCOMPARE(stack.topViewController(), screen.data());
    QCOMPARE(screen->passwordCell()->textField()->text(), typedNew);
    QCOMPARE(screen->confirmCell()->textField()->text(), typedConfirm);
    if (screen->oldPasswordCell())
        QCOMPARE(screen->oldPasswordCell()->textField()->text(), typedOld);
    QCOMPARE(f.storedDigest(user->primaryKey()), digestBefore);
    QVERIFY(user->accountPasswordEqual(oldPin));
}

void ChangePasswordTest::cancelLeavesWithoutStoring()
{
    Fixture f;
    const std::shared_ptr<UserAccount> user = f.user();
    const QString digestBefore = f.storedDigest(user->primaryKey());
    NavigationController stack(new UIBaseViewController);
    auto* screen = new ChangePasswordViewController(user);
    stack.pushViewController(screen, false);

    QTest::keyClicks(screen->passwordCell()->textField(), QStringLiteral("2468"));
    QTest::keyClicks(screen->confirmCell()->textField(), QStringLiteral("2468"));
    QTest::mouseClick(screen->cancelButton(), Qt::LeftButton);

    QCOMPARE(stack.viewControllers().size(), 1);
    QCOMPARE(f.storedDigest(user->primaryKey()), digestBefore);
    // The default profile starts without a PIN, so typing one and cancelling must leave it that
    // way.
    QVERIFY(!user->hasPassword());
}

QTEST_MAIN(ChangePasswordTest)
#include "tst_changepassword.moc"
