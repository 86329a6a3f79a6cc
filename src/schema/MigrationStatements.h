#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace dorvask {

class DatabaseUpdater;

// The statement helpers of the upgrade steps. Every one goes through the runner's prepare and
// step, so damage and the test fault reach the runner, and every one answers false when the
// statement did not do its whole work; the step then fails and is rolled back as a whole.
namespace migration {

// A value bound to a statement parameter.
class SqlValue
{
public:
    // NULL.
    SqlValue() = default;
    SqlValue(const QString& text);
    SqlValue(const char* text);
    SqlValue(int value);
    SqlValue(qint64 value);
    SqlValue(double value);
    // NULL for a null text, the text otherwise.
    static SqlValue orNull(const QString& text);

    void bind(sqlite3_stmt* statement, int index) const;

private:
    enum class Kind
    {
        Null,
        Text,
        Integer,
        Real,
    };
    Kind m_kind = Kind::Null;
    QString m_text;
    qint64 m_integer = 0;
    double m_real = 0;
};

using Values = std::vector<SqlValue>;

// Which failure text a write logs.
enum class Write
{
    Update,
    Insert,
};

// Prepares, binds, steps once; true when the statement ended done.
[[nodiscard]] bool run(DatabaseUpdater& updater, const char* sql, const Values& values = {},
                       Write kind = Write::Update);

// A read row: the statement and the connection to pass to the column readers.
struct Row
{
    sqlite3_stmt* statement = nullptr;
    sqlite3* database = nullptr;

    [[nodiscard]] QString text(int column) const;
    // A null text for NULL.
    [[nodiscard]] QString nullableText(int column) const;
    [[nodiscard]] int integer(int column) const;
    [[nodiscard]] qint64 integer64(int column) const;
    [[nodiscard]] double real(int column) const;
};

// Runs the query and hands every row to rowFn, which answers false to fail the walk. True when
// every row was read and handled. Rows that write the walked tables should be collected first.
[[nodiscard]] bool forEachRow(DatabaseUpdater& updater, const char* sql, const Values& values,
                              const std::function<bool(const Row&)>& rowFn);

// Whether the query yields a row; nullopt when it could not be run.
[[nodiscard]] std::optional<bool> hasRow(DatabaseUpdater& updater, const char* sql,
                                         const Values& values = {});

// A table this file has; nullopt when the catalogue could not be read.
[[nodiscard]] std::optional<bool> hasTable(DatabaseUpdater& updater, const char* table);

// Runs work only when the legacy table is there. A file that never had it is no fault of the
// upgrade: the statements on it are skipped and the skip logged.
[[nodiscard]] bool onTable(DatabaseUpdater& updater, const char* table,
                           const std::function<bool()>& work);

// "ALTER TABLE `table` ADD COLUMN `column` declaration", skipped when the column is already
// there or the table is not.
[[nodiscard]] bool addColumn(DatabaseUpdater& updater, const char* table, const char* column,
                             const char* declaration);

// Runs the CREATE statement unless a table of that name is already there.
[[nodiscard]] bool createTable(DatabaseUpdater& updater, const char* table, const char* sql);

// "DROP TABLE `table`" when it is there.
[[nodiscard]] bool dropTable(DatabaseUpdater& updater, const char* table);

} // namespace migration
} // namespace dorvask
