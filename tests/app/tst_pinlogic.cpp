#include "app/PINLogic.h"
#include "foundation/Clock.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/LogicRegistry.h"
#include "logic/UserAccountSyncLogic.h"
#include "model/UserAccount.h"
#include "platform/KeychainBackend.h"
#include "platform/KeychainItem.h"
#include "platform/KeychainItemWrapper.h"
#include "storage/AccountDataProvider.h"
#include "storage/OpenProfile.h"
#include "support/TestDocuments.h"
#include "support/WaitForIdle.h"

#include <QTest>

#include <sqlite3.h>

#include <memory>

using namespace dorvask;

namespace {

const QString kDigestOf2468 = QStringLiteral("e82c4b19b8151ddc25d4d93baf7b908f");
const QString kDigestOf1357 = QStringLiteral("c26820b8a4c1b3c2aa868d6d57e14a79");
const QString kDigestOfNothing = QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
const QDateTime kNow(QDate(2024, 3, 20), QTime(12, 0));

// Makes every later write of profile rows fail, as a full or broken disk would.
bool refuseRowWrites(const QString& listPath)
{
    sqlite3* db = nullptr;
    const bool done = sqlite3_open_v2(listPath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE,
                                      nullptr) == SQLITE_OK &&
                      sqlite3_exec(db,
                                   "CREATE TRIGGER refuseInsert BEFORE INSERT ON account "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                                   "CREATE TRIGGER refuseUpdate BEFORE UPDATE ON account "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                                   nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

// A profile list of its own with the default profile "User" (no PIN, the last one), a
// protected profile "Anna" (PIN 1357), and a shell that records the alerts.
struct Fixture
{
    test::TestDocuments docs;
    std::shared_ptr<RecordingShellHooks> shell = std::make_shared<RecordingShellHooks>();
    std::shared_ptr<AccountDataProvider> list;
    std::shared_ptr<UserAccount> anna;

    Fixture()
    {
        ShellHooks::setCurrent(shell);
        Clock::fix(kNow);
        list = std::make_shared<AccountDataProvider>();
        anna = std::make_shared<UserAccount>();
        anna->setName(QStringLiteral("Anna"));
        anna->setPassword(QStringLiteral("1357"));
        if (!logic().addAccount(anna, false))
            qWarning("Anna was not stored");
    }

    ~Fixture()
    {
        if (!test::waitForBackgroundIdle())
            qWarning("the background pool did not go idle");
        list.reset();
        Clock::reset();
        ShellHooks::setCurrent(nullptr);
    }

    UserAccountSyncLogic& logic() const
    {
        return *dynamic_cast<UserAccountSyncLogic*>(list->accountLogic());
    }

    std::shared_ptr<UserAccount> user() const { return list->lastAccount(); }

    // What the keychain item of the profile holds, read past the profile.
    static QString storedDigest(const UserAccount& account)
    {
        return KeychainItem(KeychainItemWrapper::profilePinAccount(account.primaryKey()))
            .password();
    }

    QStringList storedNames() const
    {
        QStringList names;
        for (const std::shared_ptr<UserAccount>& account : logic().arrayObject())
            names.append(account->name());
        names.sort();
        return names;
    }
};

} // namespace

class PINLogicTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void onlyTheEmptyNameIsRefused_data();
    void onlyTheEmptyNameIsRefused();
    void pinChangeNeedsConfirmationAndOldPin_data();
    void pinChangeNeedsConfirmationAndOldPin();
    void pinOfAProfileNotStoredStaysInMemory();
    void nameAndPinTogetherGoToTheLastProfileByDefault();
    void failedStoreKeepsTheProfileAsStored_data();
    void failedStoreKeepsTheProfileAsStored();
};

void PINLogicTest::initTestCase()
{
    registerLogics();
}

void PINLogicTest::onlyTheEmptyNameIsRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("newProfile");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QStringList>("storedNames");

    const QString anna = QStringLiteral("Anna");
    const QString user = QStringLiteral("User");
    QTest::newRow("empty name") << QString() << true << false << QStringList{anna, user};
    QTest::newRow("blanks are a name")
        << QStringLiteral("   ") << true << true << QStringList{QStringLiteral("   "), anna, user};
    QTest::newRow("new profile is added") << QStringLiteral("Bert") << true << true
                                          << QStringList{anna, QStringLiteral("Bert"), user};
    QTest::newRow("stored profile is renamed")
        << QStringLiteral("Carla") << false << true << QStringList{QStringLiteral("Carla"), user};
    QTest::newRow("stored profile keeps its name when the new one is empty")
        << QString() << false << false << QStringList{anna, user};
}

void PINLogicTest::onlyTheEmptyNameIsRefused()
{
    QFETCH(QString, name);
    QFETCH(bool, newProfile);
    QFETCH(bool, saved);
    QFETCH(QStringList, storedNames);

    Fixture f;
    const PINLogic logic(&f.logic());
    const std::shared_ptr<UserAccount> account =
        newProfile ? std::make_shared<UserAccount>() : f.anna;
    const QString nameBefore = account->name();

    QCOMPARE(logic.checkName(name), saved);
    QCOMPARE(logic.saveName(name, false, account), saved);
    QCOMPARE(f.storedNames(), storedNames);
    const QStringList refusal{Strings::text("ErrorEmptyAccountNameMessage")};
    // checkName and saveName each tell the user.
    QCOMPARE(f.shell->errorAlerts(), saved ? QStringList() : refusal + refusal);
    if (saved) {
        QCOMPARE(account->name(), name);
        QVERIFY(!account->enableResetPassword());
        QCOMPARE(account->dateLastChangeAccount(), kNow);
        // The PIN is not touched by a rename.
        QCOMPARE(Fixture::storedDigest(*account), newProfile ? kDigestOfNothing : kDigestOf1357);
    } else {
        QCOMPARE(account->name(), nameBefore);
        QVERIFY(f.shell->calls().contains(QStringLiteral("hide")));
    }
}

void PINLogicTest::pinChangeNeedsConfirmationAndOldPin_data()
{
    QTest::addColumn<bool>("protectedProfile");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("oldPin");
    QTest::addColumn<QString>("alert");
    QTest::addColumn<QString>("storedDigest");

    QTest::newRow("confirmation differs")
        << true << "2468"
        << "2469"
        << "1357"
        << "ErrorAccountPasswordConfirmationMessage" << kDigestOf1357;
    QTest::newRow("wrong old PIN") << true << "2468"
                                   << "2468"
                                   << "1358"
                                   << "ErrorLoginMessage" << kDigestOf1357;
    QTest::newRow("old PIN with a trailing blank is wrong") << true << "2468"
                                                            << "2468"
                                                            << "1357 "
                                                            << "ErrorLoginMessage" << kDigestOf1357;
    QTest::newRow("right old PIN") << true << "2468"
                                   << "2468"
                                   << "1357"
                                   << "" << kDigestOf2468;
    QTest::newRow("PIN taken away") << true << ""
                                    << ""
                                    << "1357"
                                    << "" << kDigestOfNothing;
    QTest::newRow("no PIN takes the empty old PIN") << false << "2468"
                                                    << "2468"
                                                    << ""
                                                    << "" << kDigestOf2468;
    QTest::newRow("no PIN refuses any other old PIN") << false << "2468"
                                                      << "2468"
                                                      << "0000"
                                                      << "ErrorLoginMessage" << kDigestOfNothing;
}

void PINLogicTest::pinChangeNeedsConfirmationAndOldPin()
{
    QFETCH(bool, protectedProfile);
    QFETCH(QString, pin);
    QFETCH(QString, confirm);
    QFETCH(QString, oldPin);
    QFETCH(QString, alert);
    QFETCH(QString, storedDigest);

    Fixture f;
    const PINLogic logic(&f.logic());
    const std::shared_ptr<UserAccount> account = protectedProfile ? f.anna : f.user();
    const bool accepted = alert.isEmpty();

    QCOMPARE(logic.savePinWithPassword(pin, confirm, oldPin, account), accepted);
    QCOMPARE(f.shell->errorAlerts(),
             accepted ? QStringList() : QStringList{Strings::text(alert.toLatin1().constData())});
    QCOMPARE(Fixture::storedDigest(*account), storedDigest);
    // Memory agrees with what is stored, also after a refusal.
    QCOMPARE(account->hashPassword(), storedDigest);
}

void PINLogicTest::pinOfAProfileNotStoredStaysInMemory()
{
    Fixture f;
    const PINLogic logic(&f.logic());
    auto account = std::make_shared<UserAccount>();
    account->setName(QStringLiteral("Draft"));

    QVERIFY(logic.savePinWithPassword(QStringLiteral("2468"), QStringLiteral("2468"), QString(),
                                      account));
    QVERIFY(account->accountPasswordEqual(QStringLiteral("2468")));
    QVERIFY(!f.logic().accountExistsByPrimaryKey(account->primaryKey()));
    QCOMPARE(KeychainItem(KeychainItemWrapper::profilePinAccount(account->primaryKey())).password(),
             QString());
}

void PINLogicTest::nameAndPinTogetherGoToTheLastProfileByDefault()
{
    Fixture f;
    // Without a logic of its own it works on the profile list the shell has open.
    OpenProfile::setAccountProvider(f.list);
    const PINLogic logic;

    QVERIFY(!logic.savePinWithPassword(QStringLiteral("2468"), QStringLiteral("2468"), QString(),
                                       QString(), nullptr));
    QCOMPARE(f.shell->errorAlerts(), QStringList{Strings::text("ErrorEmptyAccountNameMessage")});

    QVERIFY(logic.savePinWithPassword(QStringLiteral("2468"), QStringLiteral("2468"), QString(),
                                      QStringLiteral("Home"), nullptr));
    OpenProfile::setAccountProvider(nullptr);
    QCOMPARE(f.user()->name(), QStringLiteral("Home"));
    QCOMPARE(Fixture::storedDigest(*f.user()), kDigestOf2468);
    QCOMPARE(f.storedNames(), QStringList({QStringLiteral("Anna"), QStringLiteral("Home")}));
}

void PINLogicTest::failedStoreKeepsTheProfileAsStored_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<bool>("keychainRefuses");
    QTest::newRow("rename, row refused") << 0 << false;
    QTest::newRow("PIN change, keychain refused") << 1 << true;
    QTest::newRow("PIN change, row refused") << 1 << false;
    QTest::newRow("name and PIN, keychain refused") << 2 << true;
    QTest::newRow("new profile, row refused") << 3 << false;
}

void PINLogicTest::failedStoreKeepsTheProfileAsStored()
{
    QFETCH(int, operation);
    QFETCH(bool, keychainRefuses);

    Fixture f;
    const PINLogic logic(&f.logic());
    const std::shared_ptr<UserAccount> account =
        operation == 3 ? std::make_shared<UserAccount>() : f.anna;
    const QString nameBefore = account->name();
    const QString digestBefore = account->password();
    const QDateTime changedBefore = account->dateLastChangeAccount();
    if (keychainRefuses)
        f.docs.keychain().setRefusingChanges(true);
    else
        QVERIFY(refuseRowWrites(f.list->databasePath()));

    const QString pin = QStringLiteral("2468");
    const QString name = QStringLiteral("Renamed");
    bool saved = true;
    switch (operation) {
    case 0:
    case 3:
        saved = logic.saveName(name, account);
        break;
    case 1:
        saved = logic.savePinWithPassword(pin, pin, QStringLiteral("1357"), account);
        break;
    default:
        saved = logic.savePinWithPassword(pin, pin, QStringLiteral("1357"), name, account);
        break;
    }

    QVERIFY(!saved);
    QTRY_COMPARE_WITH_TIMEOUT(f.shell->errorAlerts(),
                              QStringList{Strings::text("ErrorWorkDatabaseMessage")}, 60000);
    QCOMPARE(account->name(), nameBefore);
    QCOMPARE(account->password(), digestBefore);
    QCOMPARE(account->dateLastChangeAccount(), changedBefore);
    QCOMPARE(f.storedNames(), QStringList({QStringLiteral("Anna"), QStringLiteral("User")}));
    if (operation != 3)
        QCOMPARE(Fixture::storedDigest(*account), kDigestOf1357);
}

QTEST_GUILESS_MAIN(PINLogicTest)
#include "tst_pinlogic.moc"
