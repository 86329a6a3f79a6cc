#pragma once

#include <QString>

namespace benchmark {
class State;
}

namespace dorvask::bench {

// The generator's statement file of 2,000 rows imported into its account as the import screen
// does it, every new row ticked: transactions, statement records, keywords, the import log, the
// reported balance and the account's bank fields, in one database transaction. The floor is the
// same rows (transaction, statement record and log entry, each with its journal row) inserted
// as bound plain SQL in one transaction. A row limit above 0 imports only that many of the
// file's rows (the smoke run only checks that the path still works).
void statementImport(benchmark::State& state, const QString& documents, int rowLimit = 0);

} // namespace dorvask::bench
