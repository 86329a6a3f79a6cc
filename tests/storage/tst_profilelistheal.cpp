/*
 * Opening AccountDataProvider on a damaged, missing or half-replaced profile list has to leave a
 * usable list behind. The tests let a first provider create the list, close it, break or remove
 * the file, and then open a second provider and compare the rows, the recorded alerts and the
 * stored PIN. Expected rows are text with the columns joined by a bar, such as key, name and last
 * flag. The PIN is saved by profile key outside the list, which is why it can outlive the list's
 * rows.
 */
#include "ProfileListTestSupport.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "model/UserAccount.h"
#include "storage/AccountDataProvider.h"
#include "storage/Backuper.h"
#include "support/TestDocuments.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

using namespace dorvask;

namespace {

// The keys differ in their first character and sort as A, B, C, D. The expected rows rely on this,
// as the queries order by primaryKey.
const QString kKeyA = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
const QString kKeyB = QStringLiteral("7A9619FF-8B86-D011-B42D-00C04FC964FF");
const QString kKeyC = QStringLiteral("8B9619FF-8B86-D011-B42D-00C04FC964FF");
// A folder of the profile form without a database: not a profile.
const QString kKeyD = QStringLiteral("9C9619FF-8B86-D011-B42D-00C04FC964FF");

// The first five kinds make the account rows unreadable; the last one harms the file but leaves
// those rows intact.
enum class Damage
{
    Garbage,
    ZeroLength,
    Header,
    TableDropped,
    AccountPage,
    OtherTable
};

// Creates the parent folders as needed and replaces an existing file, since WriteOnly truncates.
// Empty content therefore leaves a file of zero length and counts as success, because 0 bytes
// written equals size 0.
bool writeFile(const QString& path, const QByteArray& content)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A file that cannot be opened gives a marker text, so it does not compare equal to the empty
// content of a zero-length one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Fills the root page of a table with 0xff: every row on it is gone, the rest of the file whole.
bool overwriteRootPage(const QString& path, const char* table)
{
    int rootPage = 0;
    int pageSize = 0;
    {
        // The scope closes the database before its bytes are changed directly below.
        test::SqlFile file(path);
        const QByteArray sql =
            QByteArray("SELECT rootpage FROM sqlite_master WHERE name = '") + table + "'";
        rootPage = file.rows(sql.constData()).value(0).toInt();
        pageSize = file.rows("PRAGMA page_size").value(0).toInt();
    }
    // SQLite numbers pages from 1, so page 3 of 4096 bytes starts at 2 * 4096 = 8192. Requiring
    // page 2 or higher protects page 1, which holds the file header and the schema, and also
    // rejects the 0 that results when the table is not found. ReadWrite keeps the rest of the
    // file, where WriteOnly would empty it.
    QFile file(path);
    return rootPage >= 2 && pageSize > 0 && file.open(QIODevice::ReadWrite) &&
           file.seek(qint64(rootPage - 1) * pageSize) &&
           file.write(QByteArray(pageSize, '\xff')) == pageSize;
}

bool damage(const QString& path, Damage kind)
{
    switch (kind) {
    case Damage::Garbage:
        return writeFile(path, QByteArray(8192, 'g'));
    case Damage::ZeroLength:
        return writeFile(path, {});
    case Damage::Header: {
        // Just the first 16 bytes change, where SQLite keeps the text that marks a file as a
        // database.
        QFile file(path);
        return file.open(QIODevice::ReadWrite) && file.write(QByteArray(16, '\x01')) == 16;
    }
    case Damage::TableDropped:
        // The file stays a well-formed database here, so an integrity check alone would not notice
        // this damage.
        return test::SqlFile(path).exec("DROP TABLE account");
    case Damage::AccountPage:
        return overwriteRootPage(path, "account");
    case Damage::OtherTable: {
        // The 200 rows of 300 random bytes come to 60000 bytes, so with 4096-byte pages the table
        // spreads over many of them and its root page merely points to the others. The scope
        // closes the file before that page is overwritten.
        test::SqlFile file(path);
        if (!file.exec("CREATE TABLE t(x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                       "FROM n WHERE i < 200) INSERT INTO t SELECT randomblob(300) FROM n;"))
            return false;
    }
        return overwriteRootPage(path, "t");
    }
    // Reached only by a number outside the enum, which is possible because the test data carries
    // the kind as an int.
    return false;
}

test::FakeAccountLogic* fakeLogic(AccountDataProvider& provider)
{
    // Null unless the fake logic was registered before the provider was made.
    return dynamic_cast<test::FakeAccountLogic*>(provider.accountLogic());
}

} // namespace

class ProfileListHealTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void brokenListIsRebuiltFromTheProfileFolders_data();
    void brokenListIsRebuiltFromTheProfileFolders();
    void rebuildCutShortIsFinishedAtTheNextStart();
    void missingListIsRebuiltFromTheProfileFolders_data();
    void missingListIsRebuiltFromTheProfileFolders();

private:
    [[nodiscard]] QString listPath() const
    {
        return m_documents->filePath(QStringLiteral(".accounts.sql"));
    }
    [[nodiscard]] QStringList keptLists() const
    {
        // The names start with a dot, so without QDir::Hidden the filter would skip them on Unix.
        return QDir(m_documents->path())
            .entryList({QStringLiteral(".accounts.sql.damaged-*")}, QDir::Files | QDir::Hidden);
    }

    std::unique_ptr<test::TestDocuments> m_documents;
    std::shared_ptr<RecordingShellHooks> m_hooks;
};

void ProfileListHealTest::initTestCase()
{
    BaseProvider::tuneSqlite();
}

void ProfileListHealTest::init()
{
    m_documents = std::make_unique<test::TestDocuments>();
    QVERIFY(m_documents->isValid());
    // A new recorder for each test, so the alert counts start at zero.
    m_hooks = std::make_shared<RecordingShellHooks>();
    ShellHooks::setCurrent(m_hooks);
    test::FakeAccountLogic::registerForTests();
}

void ProfileListHealTest::cleanup()
{
    test::FakeAccountLogic::unregisterForTests();
    ShellHooks::setCurrent(nullptr);
    m_hooks.reset();
    m_documents.reset();
}

void ProfileListHealTest::brokenListIsRebuiltFromTheProfileFolders_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("last");

    // Nothing of the old rows can be read: every profile folder comes back under a new name.
    const QStringList fromFolders{kKeyA + QStringLiteral("|User 1|0"),
                                  kKeyB + QStringLiteral("|User 2|0"),
                                  kKeyC + QStringLiteral("|User 3|0")};
    QTest::newRow("garbage") << int(Damage::Garbage) << fromFolders << QString();
    QTest::newRow("zero length") << int(Damage::ZeroLength) << fromFolders << QString();
    QTest::newRow("damaged header") << int(Damage::Header) << fromFolders << QString();
    QTest::newRow("account table dropped") << int(Damage::TableDropped) << fromFolders << QString();
    QTest::newRow("account page overwritten")
        << int(Damage::AccountPage) << fromFolders << QString();
    // The rows are still readable: names and the last profile survive, the unlisted folder
    // joins them.
    QTest::newRow("another table damaged")
        << int(Damage::OtherTable)
        << QStringList{kKeyA + QStringLiteral("|Home|1"), kKeyB + QStringLiteral("|Work|0"),
                       kKeyC + QStringLiteral("|User 1|0")}
        << kKeyA;
}

// The list names A and B, while A, B and C have folders with a database. With unreadable rows all
// three are numbered in key order and none is the last profile. With readable rows A and B keep
// their names, and C becomes "User 1" because no such name is taken yet.
void ProfileListHealTest::brokenListIsRebuiltFromTheProfileFolders()
{
    QFETCH(int, kind);
    QFETCH(QStringList, rows);
    QFETCH(QString, last);

    {
        AccountDataProvider first;
    }
    {
        test::SqlFile list(listPath());
        QVERIFY(list.exec("INSERT INTO account (primaryKey, name, isLast) VALUES ('" +
                          kKeyA.toUtf8() + "', 'Home', 1), ('" + kKeyB.toUtf8() +
                          "', 'Work', 0);"));
    }
    // The content is not a real database: the file's presence is enough for the folder to count as
    // a profile.
    for (const QString& key : {kKeyA, kKeyB, kKeyC})
        QVERIFY(writeFile(m_documents->filePath(QLatin1Char('.') + key + "/database.sql"), "db"));
    QVERIFY(QDir().mkpath(m_documents->filePath(QLatin1Char('.') + kKeyD + "/ObjectsData")));
    // Saved through a separate object before the damage, so the PIN is in the keychain under key A
    // whatever happens to the list.
    auto protectedProfile = std::make_shared<UserAccount>(BaseObject::blank);
    protectedProfile->setPrimaryKey(kKeyA);
    protectedProfile->setPassword(QStringLiteral("2468"));
    QVERIFY(protectedProfile->savePasswordToKeychain());
    QVERIFY(damage(listPath(), Damage(kind)));
    // Taken after the damage and before the next open, to compare byte for byte with the copy that
    // is set aside.
    const QByteArray damaged = readFile(listPath());

    {
        AccountDataProvider provider;

        QVERIFY(provider.isOpen());
        QVERIFY(Backuper::testIntegritye(listPath()));
        test::SqlFile file(listPath());
        QCOMPARE(file.rows("SELECT primaryKey, name, isLast FROM account ORDER BY primaryKey"),
                 rows);
        QCOMPARE(file.rows("SELECT versionNumber FROM service"), QStringList{"15"});
        // With no row marked as last there is no last account, and the empty text stands for that.
        QCOMPARE(provider.lastAccount() ? provider.lastAccount()->primaryKey() : QString(), last);
        // The PIN lives by key, so the rebuilt row finds it again.
        bool pinFound = false;
        for (const auto& account : fakeLogic(provider)->arrayObject())
            pinFound = pinFound || (account->primaryKey() == kKeyA && account->hasPassword());
        QVERIFY(pinFound);

        const QStringList kept = keptLists();
        QCOMPARE(kept.size(), 1);
        // Holds only if the damaged file was put aside without being written to first.
        QCOMPARE(readFile(m_documents->filePath(kept.first())), damaged);
        QCOMPARE(m_hooks->alerts(),
                 QStringList{Strings::text("ProfileListRebuiltMessage").arg(kept.first())});
    }

    // Told once: the rebuilt list is sound and opens quietly.
    AccountDataProvider again;
    // The recorder has seen both opens, so a count of 1 means the second one added no alert.
    QCOMPARE(m_hooks->alerts().size(), 1);
    QCOMPARE(keptLists().size(), 1);
    // The same rows again: a second open must not renumber the "User" names or add profiles.
    QCOMPARE(test::SqlFile(listPath())
                 .rows("SELECT primaryKey, name, isLast FROM account ORDER BY primaryKey"),
             rows);
}

void ProfileListHealTest::rebuildCutShortIsFinishedAtTheNextStart()
{
    // A start stopped after the damaged list went aside, before the new one was renamed in.
    {
        AccountDataProvider first;
        QVERIFY(test::SqlFile(listPath())
                    .exec("INSERT INTO account (primaryKey, name, isLast) VALUES ('" +
                          kKeyA.toUtf8() + "', 'Home', 1);"));
    }
    // Leaves the state in between: no file at the list's own path and a complete one under the
    // temporary name. The provider above is closed by now.
    QVERIFY(QFile::rename(listPath(), listPath() + QStringLiteral(".rebuild")));

    AccountDataProvider provider;

    QVERIFY(!QFileInfo::exists(listPath() + QStringLiteral(".rebuild")));
    // The name "Home" proves that the waiting file was used. This test makes no profile folders,
    // and a rebuild from folders would have given a "User" name.
    QCOMPARE(test::SqlFile(listPath()).rows("SELECT primaryKey, name FROM account"),
             QStringList{kKeyA + QStringLiteral("|Home")});
    QVERIFY(provider.lastAccount());
}

void ProfileListHealTest::missingListIsRebuiltFromTheProfileFolders_data()
{
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("two profile folders")
        << QStringList{kKeyA, kKeyB}
        << QStringList{kKeyA + QStringLiteral("|User 1|0"), kKeyB + QStringLiteral("|User 2|0")};
    // Without any, the list starts as on the very first start.
    QTest::newRow("no profile folder") << QStringList() << QStringList();
}

// With the file gone there is nothing to read names from, so "Home" and "Work" come back as "User
// 1" and "User 2" and neither is marked as last. With no profile folders the provider starts an
// empty list and shows no alert.
void ProfileListHealTest::missingListIsRebuiltFromTheProfileFolders()
{
    QFETCH(QStringList, folders);
    QFETCH(QStringList, rows);

    {
        AccountDataProvider first;
        QVERIFY(test::SqlFile(listPath())
                    .exec("INSERT INTO account (primaryKey, name, isLast) VALUES ('" +
                          kKeyA.toUtf8() + "', 'Home', 1), ('" + kKeyB.toUtf8() +
                          "', 'Work', 0);"));
    }
    for (const QString& key : std::as_const(folders))
        QVERIFY(writeFile(m_documents->filePath(QLatin1Char('.') + key + "/database.sql"), "db"));
    auto protectedProfile = std::make_shared<UserAccount>(BaseObject::blank);
    protectedProfile->setPrimaryKey(kKeyA);
    protectedProfile->setPassword(QStringLiteral("2468"));
    QVERIFY(protectedProfile->savePasswordToKeychain());
    // Removing a file that does not exist fails, so this also confirms that the first open had
    // created the list.
    QVERIFY(QFile::remove(listPath()));

    {
        AccountDataProvider provider;

        QVERIFY(provider.isOpen());
        QCOMPARE(test::SqlFile(listPath())
                     .rows("SELECT primaryKey, name, isLast FROM account ORDER BY primaryKey"),
                 rows);
        // Expected in both cases, so the account check runs once whether or not rows were rebuilt.
        QCOMPARE(fakeLogic(provider)->checkForAccountCount, 1);
        // The return also skips the second open at the end, which expects exactly one alert.
        if (folders.isEmpty()) {
            QVERIFY(m_hooks->alerts().isEmpty());
            return;
        }
        // This message carries the number of profiles found, here 2, as there is no damaged file
        // to name.
        QCOMPARE(m_hooks->alerts(),
                 QStringList{Strings::text("ProfileListRecreatedMessage").arg(folders.size())});
        // The profile's PIN is found again under its rebuilt row.
        const std::shared_ptr<UserAccount> home = fakeLogic(provider)->getAccount(kKeyA);
        QVERIFY(home && home->accountPasswordEqual(QStringLiteral("2468")));
    }

    // The rebuilt list is now an ordinary one, so opening it again adds no second alert.
    AccountDataProvider again;
    QCOMPARE(m_hooks->alerts().size(), 1);
}

QTEST_GUILESS_MAIN(ProfileListHealTest)
#include "tst_profilelistheal.moc"
