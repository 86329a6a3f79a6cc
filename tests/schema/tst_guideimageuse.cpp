/*
 * Checks how a database provider answers whether an image name is still in use. Each test gets its
 * own documents folder and an open provider; a data row writes one item straight into the database
 * file through a second SQLite connection, and the provider is then asked about a name. The folder
 * must outlive the provider and its background work, which fixes the order of set-up and clean-up.
 */
#include "model/UserAccount.h"
#include "schema/DatabaseProvider.h"
#include "support/TestDocuments.h"
#include "support/WaitForIdle.h"

#include <QTest>

#include <sqlite3.h>

#include <memory>

using namespace dorvask;

namespace {

const QString kIcon = QStringLiteral("5B7E2C10-3F4A-4D8B-9E61-0A2C4F6B8D13");

// Uses a connection of its own, opened without the create flag, so a wrong path fails here instead
// of leaving an empty new database. The handle is closed on failure too, since SQLite can hand one
// out even when opening fails.
bool execute(const QString& path, const QString& sql)
{
    sqlite3* db = nullptr;
    const bool done =
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
            SQLITE_OK &&
        sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

} // namespace

class GuideImageUseTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void iconShownByAnyNamedItemIsUsed_data();
    void iconShownByAnyNamedItemIsUsed();
    void unreadableDatabaseCountsAsUsed();

private:
    std::unique_ptr<test::TestDocuments> m_documents;
    std::shared_ptr<DatabaseProvider> m_provider;
};

void GuideImageUseTest::init()
{
    m_documents = std::make_unique<test::TestDocuments>();
    QVERIFY(m_documents->isValid());
    m_provider = DatabaseProvider::createForDatabase(UserAccount().primaryKey());
    QVERIFY(m_provider);
    QVERIFY(m_provider->isOpen());
}

void GuideImageUseTest::cleanup()
{
    // The provider goes first, then background work must come to rest, and only then is the folder
    // dropped that holds the database.
    m_provider.reset();
    QVERIFY(test::waitForBackgroundIdle());
    m_documents.reset();
}

void GuideImageUseTest::iconShownByAnyNamedItemIsUsed_data()
{
    QTest::addColumn<QString>("insert");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("used");

    const QString icon = kIcon;
    QTest::newRow("category")
        << QStringLiteral(
               "INSERT INTO category (primaryKey, name, imageName) VALUES ('c1', 'Food', '%1')")
        << icon << true;
    // isDeleted = 1 does not free the icon, because the row still names it.
    QTest::newRow("deleted category still holds it")
        << QStringLiteral("INSERT INTO category (primaryKey, name, imageName, isDeleted) "
                          "VALUES ('c1', 'Food', '%1', 1)")
        << icon << true;
    QTest::newRow("account")
        << QStringLiteral(
               "INSERT INTO balance (primaryKey, name, imageName) VALUES ('b1', 'Cash', '%1')")
        << icon << true;
    QTest::newRow("payee")
        << QStringLiteral(
               "INSERT INTO payee (primaryKey, name, imageName) VALUES ('p1', 'Shop', '%1')")
        << icon << true;
    QTest::newRow("class")
        << QStringLiteral(
               "INSERT INTO classType (primaryKey, name, imageName) VALUES ('k1', 'Home', '%1')")
        << icon << true;
    QTest::newRow("transaction type")
        << QStringLiteral("INSERT INTO transactionType (primaryKey, name, imageName) VALUES ('t1', "
                          "'Out', '%1')")
        << icon << true;
    // The category holds kIcon while another name is asked for, so a filled imageName alone is not
    // enough.
    QTest::newRow("another icon is used")
        << QStringLiteral(
               "INSERT INTO category (primaryKey, name, imageName) VALUES ('c1', 'Food', '%1')")
        << QStringLiteral("7D0F55A2-1B3C-4E5D-8F90-123456789ABC") << false;
    QTest::newRow("nothing shows it") << QString() << icon << false;
    // The name is a value, never part of the statement.
    QTest::newRow("quote in the name")
        << QStringLiteral(
               "INSERT INTO category (primaryKey, name, imageName) VALUES ('c1', 'Food', '%1')")
        << QStringLiteral("x' OR '1'='1") << false;
}

void GuideImageUseTest::iconShownByAnyNamedItemIsUsed()
{
    QFETCH(QString, insert);
    QFETCH(QString, asked);
    QFETCH(bool, used);
    // An empty insert leaves the database untouched. Otherwise %1 becomes kIcon, whatever name is
    // asked for afterwards.
    if (!insert.isEmpty())
        QVERIFY(execute(m_provider->databasePath(), insert.arg(kIcon)));
    QCOMPARE(m_provider->checkGuideImageForUse(asked), used);
}

void GuideImageUseTest::unreadableDatabaseCountsAsUsed()
{
    // A closed database cannot show that nothing uses the icon, so the answer must be true.
    m_provider->closeDatabase();
    QVERIFY(m_provider->checkGuideImageForUse(kIcon));
}

QTEST_GUILESS_MAIN(GuideImageUseTest)
#include "tst_guideimageuse.moc"
