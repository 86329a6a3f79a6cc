/*
 * Times the import of a parsed statement file into its account, each round on a freshly restored
 * profile, because an import changes the database. Parsing, settling the provider and ticking the
 * rows come before the watch starts, so only importArray is measured. Afterwards the ticked rows
 * are turned into plain rows, the provider is closed and the profile is restored once more, so
 * that the floor writes the same rows into a database that does not hold them yet.
 */
#include "StatementImportBench.h"

#include "BenchProfile.h"
#include "ImportFloor.h"
#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "import/OfxFileLogic.h"
#include "import/OfxFileParser.h"
#include "make-profile/ProfileMaker.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Ofx.h"
#include "model/OfxFile.h"
#include "model/OfxTransaction.h"
#include "model/Payee.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "schema/DatabaseProvider.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace dorvask::bench {

namespace {

// The statement with only its first rows, written beside the original.
QString shortenedImportFile(const QString& file, int rowLimit)
{
    // The copy ends before the row that follows the last one wanted. A limit of 3 makes the loop
    // run four times, to the start of the fourth row, and removes all from there to the end of the
    // list. When the file has no such row the cut is -1 and nothing is removed.
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = in.readAll();
    qsizetype cut = 0;
    for (int i = 0; i <= rowLimit && cut >= 0; ++i)
        cut = bytes.indexOf("<STMTTRN>", cut + 1);
    const qsizetype listEnd = bytes.indexOf("</BANKTRANLIST>");
    if (cut > 0 && listEnd > cut)
        bytes.remove(cut, listEnd - cut);
    // The suffix differs from the one the reading benchmark uses, so the two copies cannot
    // overwrite each other.
    const QString shortened = file + QStringLiteral(".import.ofx");
    QFile out(shortened);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        return {};
    return shortened;
}

} // namespace

void statementImport(benchmark::State& state, const QString& documents, int rowLimit)
{
    registerImportLogics();
    BenchProfile profile(documents);
    QString file = QDir(profile.documents()).filePath(ProfileMaker::statementFileName());
    if (rowLimit > 0 && profile.isValid() && QFile::exists(file))
        file = shortenedImportFile(file, rowLimit);
    if (!profile.isValid() || file.isEmpty() || !QFile::exists(file)) {
        state.SkipWithError("the profile or its statement file is missing");
        return;
    }

    double path = 0;
    double floor = 0;
    qsizetype rows = 0;
    qsizetype imported = 0;
    for (auto _ : state) {
        if (!profile.restore()) {
            state.SkipWithError("the profile could not be put back");
            break;
        }
        // Opened anew after each restore, so the provider does not carry over what an earlier
        // import left in memory.
        auto provider = profile.open();
        auto* statements = provider
                               ? dynamic_cast<OfxFileLogic*>(provider->getLogicForType(
                                     OfxFile::staticClassName(), OfxFile::staticGetClassLogic()))
                               : nullptr;
        if (statements == nullptr) {
            state.SkipWithError("the profile did not open");
            break;
        }
        loadAccountSums(*provider);
        settle(*provider);
        OfxFileParser parser(file);
        parser.setFileName(ProfileMaker::statementFileName());
        // A refused file and a file without an account both end up as null here and stop the run.
        const auto account = parser.parse() ? parser.balance() : nullptr;
        if (!account) {
            state.SkipWithError("the statement file was refused or has no account");
            BenchProfile::close(provider);
            break;
        }
        statements->fillCashForTransfers(parser, account, true);
        rows = parser.transactions().size();
        imported = 0;
        for (const auto& line : parser.transactions()) {
            // Ticks what is neither stored already nor flagged as repeated: of 10 rows with 5
            // imported and 1 other repeated, 4 are ticked. The variable called imported counts
            // these ticked rows and is shown as new_rows.
            line->setSelected(!line->imported() && !line->repeated());
            imported += line->selected() ? 1 : 0;
        }

        // From here to the reading of the watch only the import itself runs; a failed one is not
        // added to the total.
        Stopwatch watch;
        const bool stored = statements->importArray(
            parser.transactions(), false, Clock::now(), account, parser.statementAccount(),
            parser.availableBalanceDate(), parser.availableBalanceSum());
        const double took = watch.seconds();
        if (!stored) {
            state.SkipWithError("the import failed");
            BenchProfile::close(provider);
            break;
        }
        path += took;
        state.SetIterationTime(took);

        // Taken while the provider is still open, and only from ticked rows, so the floor inserts
        // as many transactions as were chosen for the import.
        QList<ImportFloorRow> written;
        for (const auto& line : parser.transactions()) {
            if (line->selected())
                written.append(importFloorRowOf(*line));
        }
        const QByteArray accountKey = account->primaryKey().toUtf8();
        // One time stamp serves the whole floor, taken outside its timing.
        const double stamp = datewithstring::timeInterval(Clock::now());
        BenchProfile::close(provider);
        // Undoes the import; without this the floor would insert rows next to the ones just
        // stored.
        if (!profile.restore()) {
            state.SkipWithError("the profile could not be put back");
            break;
        }
        floor += statementImportFloor(profile.databasePath(), written, accountKey, stamp);
    }
    // Both counts are those of the last round that got as far as ticking; they are not summed over
    // the rounds.
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["new_rows"] = static_cast<double>(imported);
    reportFloor(state, path, floor);
}

} // namespace dorvask::bench
