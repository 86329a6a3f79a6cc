#pragma once

// A connection of the test's own beside the program's, for writing fixtures the program's own
// code would refuse and for reading rows back exactly as stored.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

namespace dorvask::test {

class RawDatabase
{
public:
    explicit RawDatabase(const QString& path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &m_database,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    }
    ~RawDatabase() { sqlite3_close_v2(m_database); }
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    // Empty when every statement ran, else SQLite's message.
    QString exec(const QByteArray& sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(m_database, sql.constData(), nullptr, nullptr, &error) == SQLITE_OK)
            return {};
        const QString text = QString::fromUtf8(error);
        sqlite3_free(error);
        return text;
    }
    // Every row, its columns joined by '|', NULL written as "NULL".
    QStringList rows(const QByteArray& sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_database, sql.constData(), -1, &statement, nullptr) != SQLITE_OK)
            return {QStringLiteral("<%1>").arg(QString::fromUtf8(sqlite3_errmsg(m_database)))};
        QStringList result;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList columns;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto* text = sqlite3_column_text(statement, i);
                columns.append(text == nullptr
                                   ? QStringLiteral("NULL")
                                   : QString::fromUtf8(reinterpret_cast<const char*>(text)));
            }
            result.append(columns.join(QLatin1Char('|')));
        }
        sqlite3_finalize(statement);
        return result;
    }
    QString value(const QByteArray& sql)
    {
        const QStringList found = rows(sql);
        return found.isEmpty() ? QString() : found.first();
    }

private:
    sqlite3* m_database = nullptr;
};

} // namespace dorvask::test
