#pragma once

#include <QString>

namespace benchmark {
class State;
}

namespace dorvask::bench {

// The generator's statement file of 2,000 rows (half of them imported before) read as the import
// screen reads it: the file normalised and scanned, every row matched against the register, the
// duplicate candidates looked for and a category proposed for each new row. The floor is the
// file read once plus, per row, the key look-up and the merchant-code and payee evidence as
// bound plain statements. A row limit above 0 reads only that many of the file's rows (the smoke
// run only checks that the path still works).
void statementFileRead(benchmark::State& state, const QString& documents, int rowLimit = 0);

} // namespace dorvask::bench
