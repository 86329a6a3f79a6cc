#pragma once

#include <QString>

namespace benchmark {
class State;
}

namespace dorvask::bench {

// A saved bank statement of 1,000 rows (the last rows of the generator's statement file, read
// by the bank client) through the bank download's statement step and import into its account,
// then that account's duplicate list of the import. Two floors in the same run: the same new
// rows (transaction, statement record and log entry, each with its journal row) inserted as
// bound plain SQL in one transaction, and the duplicate-candidate query run once per imported
// row in plain SQL. A row limit above 0 replaces the 1,000 (the smoke run only checks that the
// path still works).
void directConnectImport(benchmark::State& state, const QString& documents, int rowLimit = 0);

} // namespace dorvask::bench
