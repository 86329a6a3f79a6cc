#pragma once

#include "foundation/Clock.h"
#include "model/BaseObject.h"
#include "schema/DatabaseProvider.h"
#include "storage/OpenProfile.h"
#include "support/TestDocuments.h"
#include "support/WaitForIdle.h"

#include <QString>
#include <QUuid>

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <utility>

namespace dorvask::test {

// A new profile with a real database in a temporary documents folder, made the open profile
// for the fixture's lifetime. registerLogics runs before the open, so the logics it registers
// seed the new database.
class LogicTestProfile
{
public:
    explicit LogicTestProfile(const std::function<void()>& registerLogics = {})
        : m_key(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
    {
        if (registerLogics)
            registerLogics();
        m_provider = DatabaseProvider::open(m_key);
        if (m_provider)
            OpenProfile::setDataProvider(m_provider);
    }
    ~LogicTestProfile()
    {
        // Screens closed by the test may still be finishing loads in the background, each
        // holding the profile; they end while it is open, so it goes here, not on a worker.
        (void)waitForBackgroundIdle();
        OpenProfile::setDataProvider(nullptr);
        m_provider.reset();
    }
    LogicTestProfile(const LogicTestProfile&) = delete;
    LogicTestProfile& operator=(const LogicTestProfile&) = delete;

    // Closes the profile, letting its provider go as the program does, and opens it again in
    // the same documents folder; true when open again.
    bool reopen()
    {
        OpenProfile::setDataProvider(nullptr);
        m_provider.reset();
        m_provider = DatabaseProvider::open(m_key);
        if (m_provider)
            OpenProfile::setDataProvider(m_provider);
        return m_provider != nullptr;
    }

    // Hands the only references the fixture and the program keep over to the caller, so the
    // caller's last one decides where the profile ends.
    [[nodiscard]] std::shared_ptr<DatabaseProvider> takeProvider()
    {
        OpenProfile::setDataProvider(nullptr);
        return std::exchange(m_provider, nullptr);
    }

    [[nodiscard]] bool isValid() const { return m_documents.isValid() && m_provider != nullptr; }
    [[nodiscard]] DatabaseProvider& provider() const { return *m_provider; }
    [[nodiscard]] std::shared_ptr<DatabaseProvider> sharedProvider() const { return m_provider; }
    [[nodiscard]] const TestDocuments& documents() const { return m_documents; }
    [[nodiscard]] QString key() const { return m_key; }

    // Runs SQL text straight on the profile's connection, for fixtures; true when it worked.
    bool exec(const QString& sql) const
    {
        char* error = nullptr;
        const int rc = sqlite3_exec(m_provider->database(), sql.toUtf8().constData(), nullptr,
                                    nullptr, &error);
        sqlite3_free(error);
        return rc == SQLITE_OK;
    }
    // The first column of the first row as text; empty without a row.
    [[nodiscard]] QString firstText(const QString& sql) const
    {
        sqlite3_stmt* statement = nullptr;
        QString answer;
        if (sqlite3_prepare_v2(m_provider->database(), sql.toUtf8().constData(), -1, &statement,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(statement, 0);
            answer = text != nullptr ? QString::fromUtf8(reinterpret_cast<const char*>(text))
                                     : QString();
        }
        sqlite3_finalize(statement);
        return answer;
    }

private:
    TestDocuments m_documents;
    QString m_key;
    std::shared_ptr<DatabaseProvider> m_provider;
};

} // namespace dorvask::test
