#pragma once

#include <QString>
#include <QtGlobal>

struct sqlite3;
struct sqlite3_stmt;

namespace dorvask {

// Binding and reading for every statement of the program. Parameter indexes are 1-based and
// column indexes 0-based, as in SQLite. Texts are copied by SQLite, so temporaries may go at
// once. A null statement binds nothing (SQLITE_MISUSE) and a null statement or connection reads
// as the neutral value (0, 0.0, empty text, null). The connection argument of the readers is
// the preparing provider's `database()`, used only as that guard: once the provider closed, its
// statements are gone and must not be read.
//
// These functions belong to no provider. When one meets a failure of SQLite itself (memory),
// it shows the database error alert of the open profile's provider, once for that provider.

// A null or empty value binds the empty text, never NULL: the stored columns hold '' for "none".
void sqliteBindString(sqlite3_stmt* statement, int index, const QString& value);
// `bytes` -1 binds up to the terminating NUL. A null text binds NULL.
int sqliteBindText(sqlite3_stmt* statement, int index, const char* text, int bytes);
int sqliteBindInt(sqlite3_stmt* statement, int index, int value);
// Dates are stored as whole seconds since 1970, which outgrow 32 bits in 2038.
int sqliteBindInt64(sqlite3_stmt* statement, int index, qint64 value);
int sqliteBindDouble(sqlite3_stmt* statement, int index, double value);

// A NULL column and text that is not valid UTF-8 both read as the empty text.
QString sqliteColumnString(sqlite3_stmt* statement, int column, sqlite3* database);
// Borrowed UTF-8, valid until the next step or finalize; null for a NULL column.
const char* sqliteColumnCString(sqlite3_stmt* statement, int column, sqlite3* database);
int sqliteColumnInt(sqlite3_stmt* statement, int column, sqlite3* database);
qint64 sqliteColumnInt64(sqlite3_stmt* statement, int column, sqlite3* database);
double sqliteColumnDouble(sqlite3_stmt* statement, int column, sqlite3* database);

// sqlite3_finalize; a null statement answers SQLITE_OK.
int finalizeStatementSafely(sqlite3_stmt* statement);

} // namespace dorvask
