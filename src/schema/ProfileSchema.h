#pragma once

#include <QString>

struct sqlite3;

namespace dorvask {

// How a profile database's tables compare with those of the profile template (the schema every
// current profile has).
namespace profileschema {

// The template resource new and rebuilt profiles start from.
[[nodiscard]] QString templatePath();

enum class ServiceState
{
    Present,
    MissingTable,
    MissingRow,
    Unreadable,
};

// Whether the file has its service table and row.
[[nodiscard]] ServiceState serviceState(sqlite3* database);

// True when every table the file shares with the template has at least the template's
// columns: the file is of the current version, whatever else it lacks.
[[nodiscard]] bool sharedTablesAreCurrent(sqlite3* database);

// True when the file has exactly the template's tables (internal tables aside). False too
// when the catalogue cannot be read.
[[nodiscard]] bool tablesMatch(sqlite3* database);

// Writes the template's service row (at the template's version) into an empty service table.
[[nodiscard]] bool restoreServiceRow(sqlite3* database);

} // namespace profileschema

} // namespace dorvask
