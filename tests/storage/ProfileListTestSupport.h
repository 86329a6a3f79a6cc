/*
 * Helps tests see what the profile-list provider did, both through its calls and in its file.
 * FakeAccountLogic is registered with LogicFactory under the logic name of UserAccount, reads the
 * account table on first use and counts the calls it gets. SqlFile works beside the provider over
 * a raw SQLite connection, to build a file or look at its rows.
 */
#pragma once

// Shared by the tests of the profile-list provider: a fake of the profile logic, which
// lives above storage, and a connection of the test's own for building and reading files.

#include "model/UserAccount.h"
#include "storage/BaseProvider.h"
#include "storage/LogicFactory.h"
#include "storage/ProfileListLogic.h"
#include "storage/SqliteFunctions.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <memory>

namespace dorvask::test {

// Reads the profiles straight from the provider's table and keeps only the calls the provider
// makes; whatever a test needs to see of it is public.
class FakeAccountLogic : public ProfileListLogic
{
public:
    explicit FakeAccountLogic(BaseProvider& provider)
        : m_provider(&provider)
    {}

    // The provider isn't owned and may be null; the list is then empty.
    void setProvider(BaseProvider* provider) override { m_provider = provider; }
    void removeAllTarget() override {}
    // Also marks the list as unread, so the next arrayObject() goes back to the table.
    void clearArrays() override
    {
        ++clearCount;
        m_loaded = false;
        m_list.clear();
    }

    QList<std::shared_ptr<UserAccount>> arrayObject() override
    {
        if (!m_loaded)
            load();
        return m_list;
    }
    void checkForAccount() override { ++checkForAccountCount; }
    // The first account marked as last wins, in the order the table returned them; null when none
    // is marked. Reads the table if that hasn't happened yet.
    std::shared_ptr<UserAccount> getLastAccount() override
    {
        for (const auto& account : arrayObject()) {
            if (account->isLast())
                return account;
        }
        return nullptr;
    }
    // Only counted: nothing is written, so the table keeps its marks.
    bool saveLastAccount() override
    {
        ++saveLastAccountCount;
        return true;
    }
    // Notes the sending flag and saves the password to the keychain, whose result is the answer.
    // The account's row isn't updated.
    bool editAccount(const std::shared_ptr<UserAccount>& account, bool sendToiCloud) override
    {
        editedWithSending.append(sendToiCloud);
        return account->savePasswordToKeychain();
    }

    // The columns of `account` when the list was first read.
    QStringList columnsAtFirstLoad;
    int loadCount = 0;
    int clearCount = 0;
    int checkForAccountCount = 0;
    int saveLastAccountCount = 0;
    QList<bool> editedWithSending;

    // Replaces the factory entry for the whole process, so each call needs a matching
    // unregisterForTests().
    static void registerForTests()
    {
        LogicFactory::registerLogic(UserAccount::staticGetClassLogic(), [](BaseProvider& p) {
            return std::make_unique<FakeAccountLogic>(p);
        });
    }
    static void unregisterForTests()
    {
        LogicFactory::unregisterLogic(UserAccount::staticGetClassLogic());
    }

private:
    void load()
    {
        ++loadCount;
        // Set before the queries, so a missing provider or a failed read counts as loaded with an
        // empty list and isn't tried again until clearArrays().
        m_loaded = true;
        if (m_provider == nullptr)
            return;
        // Taken once and kept through later loads, so a test can tell which columns the table
        // already had when the logic first read it.
        if (columnsAtFirstLoad.isEmpty()) {
            Statement columns =
                m_provider->prepareStatement("SELECT name FROM pragma_table_info('account')");
            while (m_provider->sqlite3_step(columns) == SQLITE_ROW)
                columnsAtFirstLoad.append(
                    sqliteColumnString(columns.get(), 0, m_provider->database()));
        }
        Statement rows = m_provider->prepareStatement(
            "SELECT primaryKey, name, isLast, enableResetPassword FROM account");
        while (m_provider->sqlite3_step(rows) == SQLITE_ROW) {
            auto account = std::make_shared<UserAccount>(BaseObject::blank);
            sqlite3* db = m_provider->database();
            account->setPrimaryKey(sqliteColumnString(rows.get(), 0, db));
            account->setName(sqliteColumnString(rows.get(), 1, db));
            account->setIsLast(sqliteColumnInt(rows.get(), 2, db) != 0);
            account->setEnableResetPassword(sqliteColumnInt(rows.get(), 3, db) != 0);
            (void)account->loadPasswordFromKeychain();
            m_list.append(account);
        }
    }

    BaseProvider* m_provider;
    bool m_loaded = false;
    QList<std::shared_ptr<UserAccount>> m_list;
};

// A connection of the test's own on a database file.
class SqlFile
{
public:
    // By default a missing file is created; pass other flags to only look at an existing one.
    // After a failed open the handle is closed and set to null, so isOpen() is false, exec() fails
    // and rows() gives "ERROR".
    explicit SqlFile(const QString& path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_database, flags, nullptr) != SQLITE_OK) {
            sqlite3_close(m_database);
            m_database = nullptr;
        }
    }
    // Accepts null, and with statements still open on handle() it puts off the real closing until
    // they are finalized.
    ~SqlFile() { sqlite3_close_v2(m_database); }
    // A copy would close the same connection twice.
    SqlFile(const SqlFile&) = delete;
    SqlFile& operator=(const SqlFile&) = delete;

    [[nodiscard]] bool isOpen() const { return m_database != nullptr; }

    [[nodiscard]] bool exec(const char* sql)
    {
        return m_database != nullptr &&
               sqlite3_exec(m_database, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    // Every row of the query, each as its columns joined with "|"; NULL reads as "NULL".
    [[nodiscard]] QStringList rows(const char* sql)
    {
        QStringList answer;
        sqlite3_stmt* statement = nullptr;
        if (m_database == nullptr ||
            sqlite3_prepare_v2(m_database, sql, -1, &statement, nullptr) != SQLITE_OK) {
            sqlite3_finalize(statement);
            return {QStringLiteral("ERROR")};
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList columns;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                columns.append(text != nullptr ? QString::fromUtf8(text) : QStringLiteral("NULL"));
            }
            answer.append(columns.join(QLatin1Char('|')));
        }
        sqlite3_finalize(statement);
        return answer;
    }

    // Still owned by this object, so the caller must not close it.
    [[nodiscard]] sqlite3* handle() const { return m_database; }

private:
    sqlite3* m_database = nullptr;
};

} // namespace dorvask::test
