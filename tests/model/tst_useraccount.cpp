/*
 * Tests UserAccount from the outside: how a typed PIN turns into a digest, how that digest travels
 * to the keychain and back, what an archived record carries, and which keys are accepted as
 * profile keys. Tests that touch the keychain or a folder create a TestDocuments first and then
 * check the account against its keychain and file paths. Archive tests run either a real account
 * or a hand-written record through the same decoder, so both are held to the same rules.
 */
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/PropertyList.h"
#include "model/ModelArchive.h"
#include "model/UserAccount.h"
#include "platform/KeychainBackend.h"
#include "platform/KeychainItem.h"
#include "platform/KeychainItemWrapper.h"
#include "support/ArchiveForger.h"
#include "support/ArchiveRoundTrip.h"
#include "support/TestDocuments.h"

#include <QDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace dorvask;
using test::archived;

namespace {

// Holds letters as well as digits, which the lower-case row of the decoding test needs; keyB is
// digits only and toLower() would leave it unchanged.
const QString keyA = QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
const QString keyB = QStringLiteral("11111111-2222-3333-4444-555555555555");
// Written in lower case, the form hashPassword() must return. Tests that need the other spelling
// derive it with toUpper().
const QString noPinDigest = QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");

// The result is null when the record is refused, so callers check the pointer before they use it.
// Unarchiving is limited to the classes that modelarchive lists.
std::shared_ptr<UserAccount> decoded(const QByteArray& data)
{
    return archivable::fromVariant<UserAccount>(
        KeyedUnarchiver::unarchive(data, modelarchive::allowedClasses()));
}

// The callback writes the fields itself under the class name "UserAccount". That lets a test leave
// a field out or store a value in another type, which encoding a real account would not allow.
QByteArray forgedRecord(const std::function<void(KeyedArchiver&)>& write)
{
    return archived(std::make_shared<test::ArchiveForger>(QStringLiteral("UserAccount"), write));
}

// Starts from the blank form rather than the default constructor, which makes up a key and
// switches several flags on. Tests also pass keys that are not profile keys, such as "../x".
std::shared_ptr<UserAccount> accountWithKey(const QString& key)
{
    auto account = std::make_shared<UserAccount>(UserAccount::blank);
    account->setPrimaryKey(key);
    return account;
}

// Reads what the keychain holds, the way another launch would.
QString storedValue(const QString& account)
{
    // A new wrapper for each call keeps the answer independent of the wrapper an account already
    // holds, whose own copy may differ from the stored item.
    return KeychainItemWrapper(account).password();
}

// A keychain that answers no read, the way a secret store that is not running does.
class UnreadableKeychain final : public KeychainBackend
{
public:
    KeychainReadResult read(const QString&, const QString&) override { return failed(); }
    KeychainResult write(const QString&, const QString&, const QString&) override
    {
        // Changes succeed here, so a test that uses this backend sees the effect of failed reads
        // alone.
        return {KeychainStatus::Ok, {}};
    }
    KeychainResult remove(const QString&, const QString&) override
    {
        return {KeychainStatus::Ok, {}};
    }
    KeychainReadResult readFirst(const QString&) override { return failed(); }

private:
    static KeychainReadResult failed()
    {
        KeychainReadResult result;
        // Failed means that the content is unknown, while NotFound means that there is no item.
        // The distinction matters because a missing PIN lets an empty entry through.
        result.status = KeychainStatus::Failed;
        result.error = "no secret service";
        return result;
    }
};

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data fills the
// table for the slot with the same name, which then runs once per row. A new test has to be
// declared here as well as defined, or it will not run.
class UserAccountTest : public QObject
{
    Q_OBJECT

private slots:
    void newProfileStartsAsTheListExpects();

    void typedPinIsComparedByItsDigest_data();
    void typedPinIsComparedByItsDigest();
    void bothFormsOfNoPinMeanNoPin();
    void storedDigestIsMatchedWithoutItsProfile();

    void profileAndBankItemsNeverCollide();
    void samePinSavedTwiceWritesTheKeychainOnce();
    void refusedKeychainWriteKeepsTheOldDigest();
    void unreadableKeychainIsNotTakenForNoPin();
    void newKeyGetsItsOwnItemAndTheOldItemStays();

    void recordRoundTripCarriesTheDigestOnly();
    void recordsWithoutAProfileKeyDecodeToNothing_data();
    void recordsWithoutAProfileKeyDecodeToNothing();
    void recoveryIsAllowedOnlyWhenTheRecordSaysSo_data();
    void recoveryIsAllowedOnlyWhenTheRecordSaysSo();

    void leavingTheInStepStateRecordsIt_data();
    void leavingTheInStepStateRecordsIt();
    void folderIsHiddenAndOnlyForProfileKeys();
};

void UserAccountTest::newProfileStartsAsTheListExpects()
{
    // The two constructors are checked against each other: the default one yields a usable key
    // with recovery, sending and downloading switched on, while the blank one leaves the key empty
    // and those three flags off.
    test::TestDocuments documents;
    UserAccount account;
    QVERIFY(UserAccount::isProfileKey(account.primaryKey()));
    QCOMPARE(account.name(), QString(""));
    QVERIFY(!account.hasPassword());
    QVERIFY(account.enableResetPassword());
    QVERIFY(account.allDataSendToiCloud());
    QVERIFY(account.allFilesDownload());
    QVERIFY(!account.isLast());
    QVERIFY(!account.loading());
    QCOMPARE(account.typeDownloadDatabase(), 0);
    QVERIFY(account.dateLastChangeAccount().isNull());
    QVERIFY(account.arrayFileAccount().isEmpty());
    QCOMPARE(account.getClassLogic(), QString("UserAccountSyncLogic"));

    // The reader's object: nothing a row or record lacks may look like a user's choice.
    UserAccount blank(UserAccount::blank);
    QVERIFY(blank.primaryKey().isEmpty());
    QVERIFY(!blank.enableResetPassword());
    QVERIFY(!blank.allDataSendToiCloud());
    QVERIFY(!blank.allFilesDownload());
    QCOMPARE(blank.name(), QString(""));
    QCOMPARE(blank.email(), QString(""));
}

// The digests are literals rather than results of the code under test, so a change of the hashing
// method fails here instead of agreeing with itself. Digests already stored would stop matching
// after such a change.
void UserAccountTest::typedPinIsComparedByItsDigest_data()
{
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("digest");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("the PIN") << "2468"
                             << "e82c4b19b8151ddc25d4d93baf7b908f"
                             << "2468" << true;
    QTest::newRow("one digit off") << "2468"
                                   << "e82c4b19b8151ddc25d4d93baf7b908f"
                                   << "2469" << false;
    // Case matters in what is typed, although it does not matter in the hex digits of a stored
    // digest.
    QTest::newRow("letter case counts") << "abc"
                                        << "900150983cd24fb0d6963f7d28e17f72"
                                        << "ABC" << false;
    QTest::newRow("nothing typed for a PIN") << "2468"
                                             << "e82c4b19b8151ddc25d4d93baf7b908f"
                                             << "" << false;
    // What is typed has to be hashed before it is compared. A direct comparison with the stored
    // text would let anyone who has read the digest open the profile with it.
    QTest::newRow("the digest typed as a PIN") << "2468"
                                               << "e82c4b19b8151ddc25d4d93baf7b908f"
                                               << "e82c4b19b8151ddc25d4d93baf7b908f" << false;
    QTest::newRow("no PIN, nothing typed") << "" << noPinDigest << "" << true;
    QTest::newRow("no PIN, something typed") << "" << noPinDigest << "1" << false;
}

void UserAccountTest::typedPinIsComparedByItsDigest()
{
    QFETCH(QString, pin);
    QFETCH(QString, digest);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);

    test::TestDocuments documents;
    UserAccount account;
    account.setPassword(pin);
    // After setPassword() the account gives back the digest, not the PIN that was passed in.
    QCOMPARE(account.password(), digest);
    QCOMPARE(account.hashPassword(), digest);
    QCOMPARE(account.hasPassword(), !pin.isEmpty());
    QCOMPARE(account.accountPasswordEqual(typed), accepted);
}

void UserAccountTest::bothFormsOfNoPinMeanNoPin()
{
    test::TestDocuments documents;
    for (const QString& held : {QString(""), noPinDigest, noPinDigest.toUpper()}) {
        UserAccount account;
        // setPasswordDigest() takes a finished digest, whereas setPassword() hashes its argument.
        // The loop covers an empty digest, the digest of an empty PIN, and that same digest in
        // capitals.
        account.setPasswordDigest(held);
        QVERIFY2(!account.hasPassword(), qPrintable(held));
        QVERIFY(account.accountPasswordEqual(""));
        // A single space counts as something typed, so input must not be trimmed before it is
        // hashed.
        QVERIFY(!account.accountPasswordEqual(" "));
        // All three held forms come out as one lower-case digest, so code that stores or sends it
        // sees a single spelling.
        QCOMPARE(account.hashPassword(), noPinDigest);
    }

    // A digest written in capitals elsewhere still opens its profile.
    UserAccount account;
    account.setPasswordDigest("E816FA6BF4618AF937F50996EBD24074");
    QVERIFY(account.hasPassword());
    QVERIFY(account.accountPasswordEqual("2468"));
}

void UserAccountTest::storedDigestIsMatchedWithoutItsProfile()
{
    // The static form takes the stored digest first and the typed PIN second, and needs no account
    // object or keychain. An empty stored digest follows the no-PIN rule: it accepts an empty
    // entry and refuses "1234".
    QVERIFY(UserAccount::accountHashPassword("81aaec388138a8a2b5d0e79943c660c6", "1234"));
    QVERIFY(!UserAccount::accountHashPassword("81aaec388138a8a2b5d0e79943c660c6", "12345"));
    QVERIFY(UserAccount::accountHashPassword("", ""));
    QVERIFY(!UserAccount::accountHashPassword("", "1234"));
    // A PIN kept as typed by some old file is not a digest and opens nothing.
    QVERIFY(!UserAccount::accountHashPassword("1234", "1234"));
}

void UserAccountTest::profileAndBankItemsNeverCollide()
{
    test::TestDocuments documents;
    // The bank item's account name ends with the profile's whole key, so a lookup that matched on
    // part of the name would confuse the two items.
    const QString bankAccount = QStringLiteral("ACCOUNT0-0000-0000-0000-000000000000-") + keyA;
    auto profile = accountWithKey(keyA);
    profile->setPassword("2468");
    QVERIFY(profile->savePasswordToKeychain());
    KeychainItemWrapper bank(bankAccount);
    // The profile's item is already stored at this point, so NotFound shows that the longer name
    // does not find it.
    QCOMPARE(bank.loadStatus(), KeychainStatus::NotFound);
    QVERIFY(bank.setPassword("bank secret"));

    QCOMPARE(documents.keychain().itemCount(), 2);
    QCOMPARE(storedValue(keyA), QString("e82c4b19b8151ddc25d4d93baf7b908f"));
    QCOMPARE(storedValue(bankAccount), QString("bank secret"));

    // A second object with the same key has not been given a PIN, so the digest that it accepts
    // can only have come from the keychain.
    auto reread = accountWithKey(keyA);
    QVERIFY(reread->loadPasswordFromKeychain());
    QVERIFY(reread->accountPasswordEqual("2468"));
    QCOMPARE(reread->passwordWrapper()->identifier(), QString("ZembrikiPadPassword"));
}

void UserAccountTest::samePinSavedTwiceWritesTheKeychainOnce()
{
    test::TestDocuments documents;
    auto account = accountWithKey(keyA);
    account->setPassword("2468");
    QVERIFY(account->savePasswordToKeychain());
    account->setPassword("2468");
    QVERIFY(account->savePasswordToKeychain());
    // Two saves, one change: the second save finds the same digest in place and still reports
    // success without writing.
    QCOMPARE(documents.keychain().changeCount(), 1);

    // A profile without PIN stores the digest of "", once as well.
    auto noPin = accountWithKey(keyB);
    // No PIN was ever set on this account, yet saving it creates an item. The count goes from 1 to
    // 2 over two saves.
    QVERIFY(noPin->savePasswordToKeychain());
    QVERIFY(noPin->savePasswordToKeychain());
    QCOMPARE(documents.keychain().changeCount(), 2);
    QCOMPARE(storedValue(keyB), noPinDigest);
}

void UserAccountTest::refusedKeychainWriteKeepsTheOldDigest()
{
    test::TestDocuments documents;
    auto account = accountWithKey(keyA);
    account->setPassword("1111");
    QVERIFY(account->savePasswordToKeychain());

    // Refusal starts only after "1111" is stored, so there is an old digest that the failed save
    // could damage.
    documents.keychain().setRefusingChanges(true);
    account->setPassword("2222");
    QVERIFY(!account->savePasswordToKeychain());
    QVERIFY(!account->passwordWrapper()->lastError().isEmpty());
    // The account now holds the digest of "2222" in memory, while its wrapper and the keychain
    // both still hold that of "1111". The wrapper must not take over a value that the keychain
    // refused.
    QCOMPARE(account->passwordWrapper()->password(), QString("b5aac561971e001cf5fc9bf6e531be17"));
    QCOMPARE(storedValue(keyA), QString("b5aac561971e001cf5fc9bf6e531be17"));

    // Reading the item back undoes the change in memory.
    QVERIFY(account->loadPasswordFromKeychain());
    QVERIFY(account->accountPasswordEqual("1111"));
    QVERIFY(!account->accountPasswordEqual("2222"));
}

void UserAccountTest::unreadableKeychainIsNotTakenForNoPin()
{
    test::TestDocuments documents;
    auto account = accountWithKey(keyA);
    account->setPassword("2468");

    // The backend is set through a static function, so it is replaced for all keychain items and
    // not just this account's. It has to come after TestDocuments, whose keychain the account
    // would otherwise read.
    KeychainItem::setBackend(std::make_shared<UnreadableKeychain>());
    QVERIFY(!account->loadPasswordFromKeychain());
    QCOMPARE(account->passwordWrapper()->loadStatus(), KeychainStatus::Failed);
    // A failed read leaves the digest in memory alone. If it were cleared, the account would count
    // as having no PIN and an empty entry would open it.
    QVERIFY(account->hasPassword());
    QVERIFY(!account->accountPasswordEqual(""));
}

void UserAccountTest::newKeyGetsItsOwnItemAndTheOldItemStays()
{
    test::TestDocuments documents;
    auto account = accountWithKey(keyA);
    account->setPassword("1234");
    QVERIFY(account->savePasswordToKeychain());
    // Keeping the old wrapper across the key change shows that the account switches to another
    // wrapper object rather than pointing the shared one at the new key.
    const auto oldItem = account->passwordWrapper();

    account->setPrimaryKey(keyB);
    const auto newItem = account->passwordWrapper();
    QVERIFY(newItem != oldItem);
    QCOMPARE(newItem->accountPrimaryKey(), keyB);
    QCOMPARE(newItem->loadStatus(), KeychainStatus::NotFound);
    QCOMPARE(oldItem->accountPrimaryKey(), keyA);
    QCOMPARE(storedValue(keyA), QString("81aaec388138a8a2b5d0e79943c660c6"));

    // The digest stays in the account when the key changes, so saving writes a copy under keyB.
    // The item under keyA is left in place, which makes two items.
    QVERIFY(account->savePasswordToKeychain());
    QCOMPARE(storedValue(keyB), QString("81aaec388138a8a2b5d0e79943c660c6"));
    QCOMPARE(documents.keychain().itemCount(), 2);

    // A profile that never asked for its item gets one for the key it has when it asks.
    auto late = accountWithKey(keyA);
    late->setPrimaryKey(keyB);
    QCOMPARE(late->passwordWrapper()->accountPrimaryKey(), keyB);
}

void UserAccountTest::recordRoundTripCarriesTheDigestOnly()
{
    test::TestDocuments documents;
    auto account = accountWithKey(keyA);
    account->setName("Household");
    account->setPassword("2468");
    account->setEmail("me@example.org");
    account->setAction(2);
    account->setIsLast(true);
    account->setEnableResetPassword(true);
    account->setTypeDownloadDatabase(2);
    // Whole seconds in UTC, so the comparison after decoding does not depend on fractions or on
    // the local time zone.
    const QDateTime changed = QDateTime::fromSecsSinceEpoch(1368500000, Qt::UTC);
    const QDateTime downloaded = QDateTime::fromSecsSinceEpoch(1368600000, Qt::UTC);
    account->setDateLastChangeAccount(changed);
    account->setDateDownloadFile(downloaded);

    const QByteArray data = archived(account);
    const auto back = decoded(data);
    QVERIFY(back);
    QCOMPARE(back->primaryKey(), keyA);
    QCOMPARE(back->name(), QString("Household"));
    QCOMPARE(back->action(), 2);
    QCOMPARE(back->dateLastChangeAccount(), changed);
    QCOMPARE(back->dateDownloadFile(), downloaded);
    QVERIFY(back->enableResetPassword());
    QVERIFY(back->accountPasswordEqual("2468"));
    // Decoding gives a profile known from a record, not the sender's local state.
    QVERIFY(back->loading());
    // This flag was off in the blank account that was encoded and was not set since, so the
    // decoder itself turns it on. The last-used mark, e-mail and download type were set before
    // encoding and must come back at their defaults.
    QVERIFY(back->allDataSendToiCloud());
    QVERIFY(!back->allFilesDownload());
    QVERIFY(!back->isLast());
    QCOMPARE(back->email(), QString(""));
    QCOMPARE(back->typeDownloadDatabase(), 0);
    QVERIFY(back->dateLastSendiCloud().isNull());

    // The record holds the profile's keys and nothing else; its "password" is the digest.
    const QVariantList objects =
        propertylist::read(data).value_or(QVariant()).toMap().value("$objects").toList();
    QVariantMap record;
    for (const QVariant& object : objects) {
        if (object.toMap().contains("primaryKey"))
            record = object.toMap();
    }
    QStringList keys = record.keys();
    keys.sort();
    // The list is in sorted order and must match exactly, so encoding one more field fails here
    // until the field is added on purpose.
    QCOMPARE(keys, QStringList({"$class", "action", "dateDownloadFile", "dateLastChangeAccount",
                                "enableResetPassword", "name", "password", "primaryKey"}));
    // The record holds an index into the object list instead of the text, so the digest has to be
    // looked up there.
    const quint64 passwordUid = record.value("password").value<PlistUid>().value;
    QCOMPARE(objects.value(qsizetype(passwordUid)).toString(),
             QString("e82c4b19b8151ddc25d4d93baf7b908f"));

    // A profile without PIN sends the digest of "", which reads back as no PIN.
    const auto noPin = decoded(archived(accountWithKey(keyB)));
    QVERIFY(noPin);
    QVERIFY(!noPin->hasPassword());
    QCOMPARE(noPin->hashPassword(), noPinDigest);
}

void UserAccountTest::recordsWithoutAProfileKeyDecodeToNothing_data()
{
    QTest::addColumn<QVariant>("key");
    QTest::addColumn<bool>("decodes");
    QTest::newRow("profile key") << QVariant(keyA) << true;
    QTest::newRow("lower-case profile key") << QVariant(keyA.toLower()) << true;
    QTest::newRow("parent folder") << QVariant("../x") << false;
    // This key has the length and dashes of a real one, with only its last character replaced by a
    // slash. Checking length and dashes alone would let it through into a folder path.
    QTest::newRow("path inside a profile key")
        << QVariant("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F/") << false;
    // QUuid parses a key with braces, so successful parsing is not enough to accept it.
    QTest::newRow("with braces") << QVariant("{" + keyA + "}") << false;
    QTest::newRow("plain key") << QVariant("ACCOUNT-1") << false;
    QTest::newRow("empty") << QVariant("") << false;
    QTest::newRow("absent") << QVariant() << false;
}

void UserAccountTest::recordsWithoutAProfileKeyDecodeToNothing()
{
    QFETCH(QVariant, key);
    QFETCH(bool, decodes);
    const auto back = decoded(forgedRecord([&](KeyedArchiver& coder) {
        // An invalid QVariant leaves the field out altogether, which is a different case from the
        // row that writes an empty string. Name and password are present in every row, so the key
        // alone decides the result.
        if (key.isValid())
            coder.encodeObject(key, "primaryKey");
        coder.encodeObject(QString("Forged"), "name");
        coder.encodeObject(noPinDigest, "password");
    }));
    QCOMPARE(back != nullptr, decodes);
}

void UserAccountTest::recoveryIsAllowedOnlyWhenTheRecordSaysSo_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("absent") << QVariant() << false;
    QTest::newRow("1") << QVariant(1) << true;
    QTest::newRow("0") << QVariant(0) << false;
    QTest::newRow("written as a boolean") << QVariant(true) << true;
}

void UserAccountTest::recoveryIsAllowedOnlyWhenTheRecordSaysSo()
{
    QFETCH(QVariant, value);
    QFETCH(bool, allowed);
    const auto back = decoded(forgedRecord([&](KeyedArchiver& coder) {
        coder.encodeObject(keyA, "primaryKey");
        // The archiver has separate calls for booleans and integers, and the type of the row's
        // value chooses between them. The decoder must read 1 and true alike.
        if (value.typeId() == QMetaType::Bool)
            coder.encodeBool(value.toBool(), "enableResetPassword");
        else if (value.isValid())
            coder.encodeInt32(value.toInt(), "enableResetPassword");
    }));
    QVERIFY(back);
    QCOMPARE(back->enableResetPassword(), allowed);
    // The forged record has neither name nor password, and it must still decode, with an empty
    // name and no PIN.
    QCOMPARE(back->name(), QString(""));
    QVERIFY(!back->hasPassword());
}

void UserAccountTest::leavingTheInStepStateRecordsIt_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("previous");
    // Each row starts with a previous state of 4, so a row that must not touch it shows 4.
    QTest::newRow("2 to 1") << 2 << 1 << 2;
    QTest::newRow("2 to 0") << 2 << 0 << 2;
    QTest::newRow("1 to 3") << 1 << 3 << 4;
    // Setting the same value again does not count as leaving state 2, so the planted 4 survives.
    QTest::newRow("2 to 2") << 2 << 2 << 4;
    QTest::newRow("3 to 2") << 3 << 2 << 4;
}

void UserAccountTest::leavingTheInStepStateRecordsIt()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, previous);
    UserAccount account(UserAccount::blank);
    account.setTypeDownloadDatabase(from);
    // The 4 is planted after the starting state is set, so that only the next call can change it.
    // For "2 to 1" the previous state goes from 4 to 2; for "1 to 3" it stays 4.
    account.setPreviousMainTypeDownloadDatabase(4);
    account.setTypeDownloadDatabase(to);
    QCOMPARE(account.typeDownloadDatabase(), to);
    QCOMPARE(account.previousMainTypeDownloadDatabase(), previous);
}

void UserAccountTest::folderIsHiddenAndOnlyForProfileKeys()
{
    test::TestDocuments documents;
    QCOMPARE(accountWithKey(keyA)->accountPath(), documents.filePath("." + keyA));
    QCOMPARE(accountWithKey("../x")->accountPath(), QString());
    // Joining the dot to an empty key would name the documents folder itself, so a blank account
    // gets an empty path. Callers have to check for that before they use the path.
    QCOMPARE(UserAccount(UserAccount::blank).accountPath(), QString());
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(UserAccountTest)
#include "tst_useraccount.moc"
