/*
 * Two documents folders can hold a profile with the same key, and these tests check that a PIN
 * saved in one does not open the profile of the other. Lookups go through userOf, which switches
 * the process-wide folder path, opens that folder's profile list with AccountDataProvider and
 * returns the user the fake logic loaded. The second test covers a PIN item stored under the bare
 * profile key, which is moved to its new name for a list without an identifier and left alone for
 * a new folder.
 */
#include "ProfileListTestSupport.h"
#include "foundation/DocumentsFolder.h"
#include "foundation/ShellHooks.h"
#include "model/UserAccount.h"
#include "platform/KeychainBackend.h"
#include "platform/KeychainItem.h"
#include "platform/KeychainItemWrapper.h"
#include "storage/AccountDataProvider.h"
#include "support/TestDocuments.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace dorvask;

namespace {

// The first profile of every documents folder has this one key.
const QString kUserKey = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
const QString kDigestOf1234 = QStringLiteral("81dc9bdb52d04dc20036dbd8313ed055");

QString listPathIn(const QString& folder)
{
    return QDir(folder).filePath(AccountDataProvider::databaseFileName());
}

test::FakeAccountLogic* fakeLogic(AccountDataProvider& provider)
{
    // Null if the provider's logic is not the fake one, so registerForTests has to run before a
    // provider is made.
    return dynamic_cast<test::FakeAccountLogic*>(provider.accountLogic());
}

} // namespace

class DocumentsFolderPinsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pinOfOneFolderNeverOpensAnother();
    void olderPinItemIsTakenOnlyByAFolderThatHadIt_data();
    void olderPinItemIsTakenOnlyByAFolderThatHadIt();

private:
    // The "User" profile of the folder as its profile list loads it. Its row is added after the
    // list's first open, as a new folder's first start adds its default profile.
    std::shared_ptr<UserAccount> userOf(const QString& folder);

    std::unique_ptr<test::TestDocuments> m_documents;
    std::unique_ptr<QTemporaryDir> m_other;
    std::shared_ptr<RecordingShellHooks> m_hooks;
};

void DocumentsFolderPinsTest::initTestCase()
{
    BaseProvider::tuneSqlite();
}

void DocumentsFolderPinsTest::init()
{
    m_documents = std::make_unique<test::TestDocuments>();
    QVERIFY(m_documents->isValid());
    m_other = std::make_unique<QTemporaryDir>();
    QVERIFY(m_other->isValid());
    m_hooks = std::make_shared<RecordingShellHooks>();
    ShellHooks::setCurrent(m_hooks);
    test::FakeAccountLogic::registerForTests();
}

void DocumentsFolderPinsTest::cleanup()
{
    // The last userOf call may have left the path on m_other, whose folder is deleted below, so
    // the path goes back first.
    DocumentsFolder::setPath(m_documents->path());
    test::FakeAccountLogic::unregisterForTests();
    ShellHooks::setCurrent(nullptr);
    m_other.reset();
    m_documents.reset();
}

// The inner scope closes the first provider before the second opens, so the second loads a list
// that already has the row. INSERT OR IGNORE leaves an existing row alone, which lets a test call
// this again for the same folder. The result is null if the insert fails, and the shared pointer
// keeps the user alive after the local provider is gone.
std::shared_ptr<UserAccount> DocumentsFolderPinsTest::userOf(const QString& folder)
{
    DocumentsFolder::setPath(folder);
    {
        AccountDataProvider first;
        if (!test::SqlFile(listPathIn(folder))
                 .exec("INSERT OR IGNORE INTO account (primaryKey, name, isLast) VALUES "
                       "('6F9619FF-8B86-D011-B42D-00C04FC964FF', 'User', 1)"))
            return nullptr;
    }
    AccountDataProvider provider;
    return fakeLogic(provider)->getAccount(kUserKey);
}

void DocumentsFolderPinsTest::pinOfOneFolderNeverOpensAnother()
{
    const QString folderA = m_documents->path();
    const QString folderB = m_other->path();

    const std::shared_ptr<UserAccount> userA = userOf(folderA);
    QVERIFY(userA && !userA->hasPassword());
    userA->setPassword(QStringLiteral("1234"));
    QVERIFY(userA->savePasswordToKeychain());

    // A new folder's "User" has no PIN of its own, and A's does not reach it.
    const std::shared_ptr<UserAccount> userB = userOf(folderB);
    QVERIFY(userB && !userB->hasPassword());
    userB->setPassword(QStringLiteral("5678"));
    QVERIFY(userB->savePasswordToKeychain());

    // Both PINs are saved by now. Had they shared one keychain item, 5678 would have replaced 1234
    // and the first check on A would fail.
    const std::shared_ptr<UserAccount> againA = userOf(folderA);
    QVERIFY(againA->accountPasswordEqual(QStringLiteral("1234")));
    QVERIFY(!againA->accountPasswordEqual(QStringLiteral("5678")));
    const std::shared_ptr<UserAccount> againB = userOf(folderB);
    QVERIFY(againB->accountPasswordEqual(QStringLiteral("5678")));
    QVERIFY(!againB->accountPasswordEqual(QStringLiteral("1234")));
}

void DocumentsFolderPinsTest::olderPinItemIsTakenOnlyByAFolderThatHadIt_data()
{
    // The flag picks the setup and is also the expected outcome: whether the user has a PIN after
    // loading.
    QTest::addColumn<bool>("listOfAnOlderVersion");

    QTest::newRow("folder an older version used") << true;
    QTest::newRow("folder new to this version") << false;
}

void DocumentsFolderPinsTest::olderPinItemIsTakenOnlyByAFolderThatHadIt()
{
    QFETCH(bool, listOfAnOlderVersion);

    const QString folder = m_documents->path();
    if (listOfAnOlderVersion) {
        // The list as an older version left it: its profile, no identifier anywhere.
        {
            AccountDataProvider made;
        }
        test::SqlFile list(listPathIn(folder));
        // DROP TABLE without IF EXISTS fails on a missing table, so this also shows that the open
        // above created both.
        QVERIFY(list.exec("DROP TABLE documentsFolder; DROP TABLE pinEntryToMove; INSERT INTO "
                          "account (primaryKey, name, isLast) VALUES "
                          "('6F9619FF-8B86-D011-B42D-00C04FC964FF', 'User', 1)"));
        QVERIFY(QFile::remove(QDir(folder).filePath(QStringLiteral(".documentsFolderIdentifier"))));
        KeychainItemWrapper::setDocumentsFolderIdentifier(folder, QString());
    }
    // The PIN item under the bare profile key, as older versions named it.
    QVERIFY(KeychainItem(kUserKey).setPassword(kDigestOf1234));

    // The old item has to be in the keychain before this call, which is where it gets moved. In
    // the new-folder case this is also the list's first open.
    const std::shared_ptr<UserAccount> user = userOf(folder);

    QVERIFY(user);
    QCOMPARE(user->hasPassword(), listOfAnOlderVersion);
    // NotFound shows that the item was moved, not copied; Ok shows that a new folder left it where
    // it was.
    QCOMPARE(KeychainItem(kUserKey).loadStatus(),
             listOfAnOlderVersion ? KeychainStatus::NotFound : KeychainStatus::Ok);
    if (listOfAnOlderVersion) {
        QVERIFY(user->accountPasswordEqual(QStringLiteral("1234")));
        // Moved once: later starts find it under its new name.
        QCOMPARE(KeychainItem(KeychainItemWrapper::profilePinAccount(kUserKey)).password(),
                 kDigestOf1234);
        QVERIFY(userOf(folder)->accountPasswordEqual(QStringLiteral("1234")));
    }
}

QTEST_GUILESS_MAIN(DocumentsFolderPinsTest)
#include "tst_documentsfolderpins.moc"
