#include "foundation/ShellHooks.h"
#include "storage/BaseProvider.h"
#include "storage/ProviderTransaction.h"
#include "support/FileProvider.h"
#include "support/TestDocuments.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QTest>
#include <QThread>

#include <sqlite3.h>

#include <memory>
#include <semaphore>
#include <thread>

using namespace dorvask;

namespace {

bool execute(BaseProvider& provider, const char* sql)
{
    Statement statement = provider.prepareStatement(sql);
    return statement && provider.stepDone(statement);
}

// What another connection sees: committed rows only.
QStringList committedRows(const QString& path)
{
    sqlite3* database = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &database, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database, "SELECT who FROM t ORDER BY who", -1, &statement, nullptr);
    QStringList rows;
    while (sqlite3_step(statement) == SQLITE_ROW)
        rows.append(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
    sqlite3_finalize(statement);
    sqlite3_close(database);
    return rows;
}

bool anotherConnectionCanWrite(const QString& path)
{
    sqlite3* database = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &database, SQLITE_OPEN_READWRITE, nullptr);
    const bool wrote = sqlite3_exec(database, "BEGIN IMMEDIATE; ROLLBACK;", nullptr, nullptr,
                                    nullptr) == SQLITE_OK;
    sqlite3_close(database);
    return wrote;
}

} // namespace

class ProviderTransactionsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void writeOfAnotherThreadWaitsForTheTransaction_data();
    void writeOfAnotherThreadWaitsForTheTransaction();
    void groupKeepsAllOrNothing_data();
    void groupKeepsAllOrNothing();
    void failedBeginLeavesOthersFreeToWrite();

private:
    QString databaseFile() const { return m_documents->filePath(QStringLiteral("database.sql")); }

    std::unique_ptr<test::TestDocuments> m_documents;
    std::unique_ptr<test::FileProvider> m_provider;
};

void ProviderTransactionsTest::init()
{
    ShellHooks::setCurrent(std::make_shared<RecordingShellHooks>());
    m_documents = std::make_unique<test::TestDocuments>();
    m_provider = std::make_unique<test::FileProvider>(databaseFile());
    QVERIFY(m_provider->initializeDatabase());
    QVERIFY(execute(*m_provider, "CREATE TABLE t(who TEXT)"));
}

void ProviderTransactionsTest::cleanup()
{
    m_provider.reset();
    m_documents.reset();
    ShellHooks::setCurrent(nullptr);
}

void ProviderTransactionsTest::writeOfAnotherThreadWaitsForTheTransaction_data()
{
    QTest::addColumn<bool>("commit");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("commit") << true << QStringList{QStringLiteral("A"), QStringLiteral("B")};
    // B's row stays: it never joined A's transaction.
    QTest::newRow("rollback") << false << QStringList{QStringLiteral("B")};
}

void ProviderTransactionsTest::writeOfAnotherThreadWaitsForTheTransaction()
{
    QFETCH(bool, commit);
    QFETCH(QStringList, kept);
    BaseProvider& provider = *m_provider;
    QMutex orderMutex;
    QStringList order;
    const auto note = [&](const QString& event) {
        QMutexLocker lock(&orderMutex);
        order.append(event);
    };

    QVERIFY(provider.beginTransaction());
    QVERIFY(execute(provider, "INSERT INTO t VALUES ('A')"));
    std::binary_semaphore started(0);
    std::thread b([&] {
        started.release();
        note(execute(provider, "INSERT INTO t VALUES ('B')") ? QStringLiteral("B wrote")
                                                             : QStringLiteral("B failed"));
    });
    started.acquire();
    // Gives B every chance to reach its write while the transaction is open.
    QThread::msleep(50);
    note(QStringLiteral("A ends"));
    if (commit)
        QVERIFY(provider.commitTransaction());
    else
        provider.rollbackTransaction();
    b.join();

    QCOMPARE(order, (QStringList{QStringLiteral("A ends"), QStringLiteral("B wrote")}));
    QCOMPARE(committedRows(databaseFile()), kept);
}

void ProviderTransactionsTest::groupKeepsAllOrNothing_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("commitAnswer");
    QTest::addColumn<int>("rowsKept");
    QTest::newRow("commit") << "commit" << true << 2;
    QTest::newRow("guard committed") << "guard commit" << true << 2;
    QTest::newRow("nested commits") << "nested commits" << true << 2;
    QTest::newRow("rollback") << "rollback" << false << 0;
    QTest::newRow("guard left without commit") << "guard" << false << 0;
    QTest::newRow("inner rollback fails the outer commit") << "inner rollback" << false << 0;
}

void ProviderTransactionsTest::groupKeepsAllOrNothing()
{
    QFETCH(QString, ending);
    QFETCH(bool, commitAnswer);
    QFETCH(int, rowsKept);
    BaseProvider& provider = *m_provider;
    const auto insert = [&provider] { return execute(provider, "INSERT INTO t VALUES ('x')"); };

    if (ending == QLatin1String("commit") || ending == QLatin1String("rollback")) {
        QVERIFY(provider.beginTransaction());
        QVERIFY(insert() && insert());
        if (ending == QLatin1String("commit"))
            QCOMPARE(provider.commitTransaction(), commitAnswer);
        else
            provider.rollbackTransaction();
    } else if (ending.startsWith(QLatin1String("guard"))) {
        ProviderTransaction transaction(provider);
        QVERIFY(transaction);
        QVERIFY(insert() && insert());
        if (ending == QLatin1String("guard commit"))
            QCOMPARE(transaction.commit(), commitAnswer);
    } else {
        QVERIFY(provider.beginTransaction());
        QVERIFY(insert());
        QVERIFY(provider.beginTransaction());
        QVERIFY(insert());
        if (ending == QLatin1String("nested commits"))
            QVERIFY(provider.commitTransaction());
        else
            provider.rollbackTransaction();
        QCOMPARE(provider.commitTransaction(), commitAnswer);
    }

    QCOMPARE(committedRows(databaseFile()).size(), rowsKept);
    // Nothing was left open on the file.
    QVERIFY(anotherConnectionCanWrite(databaseFile()));
}

void ProviderTransactionsTest::failedBeginLeavesOthersFreeToWrite()
{
    BaseProvider& provider = *m_provider;
    provider.setBusyTimeout(20);
    sqlite3* other = nullptr;
    sqlite3_open_v2(databaseFile().toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr);
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    QVERIFY(!provider.beginTransaction());
    QVERIFY(!provider.commitTransaction());

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // A write lock left behind by the failed begin would hold this thread up for good.
    bool wrote = false;
    std::thread writer([&] { wrote = execute(provider, "INSERT INTO t VALUES ('w')"); });
    writer.join();
    QVERIFY(wrote);
}

QTEST_GUILESS_MAIN(ProviderTransactionsTest)
#include "tst_providertransactions.moc"
