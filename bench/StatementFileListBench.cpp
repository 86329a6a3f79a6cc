/*
 * Fills a documents folder with small statement files, lets the list load them once, and then
 * times loading and grouping the same list again. The first load has to finish before the
 * measuring starts, since it does the hashing that the later loads are meant to do without. A
 * recorder installed between the two counts hashes during the measured loads, and a callback
 * counter shows whether the list reported files late. The floor only reads the folder and the size
 * and time of its files.
 */
#include "StatementFileListBench.h"

#include "BenchProfile.h"
#include "foundation/Dispatch.h"
#include "import/OfxFileLogic.h"
#include "import/OfxFileParser.h"
#include "model/OfxFile.h"
#include "schema/DatabaseProvider.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <atomic>

namespace dorvask::bench {

namespace {

// A small bank statement of its own content: ten rows whose ids carry the number.
QByteArray listBenchStatement(int number)
{
    // The day is one digit, row % 9 + 1, so rows 0 to 8 fall on 1 to 9 March and row 9 on 1 March
    // again. File 12 gives its row 3 the id L12-3, and such ids make the content of each file
    // different from the others.
    QByteArray rows;
    for (int row = 0; row < 10; ++row) {
        rows += "<STMTTRN>\n<TRNTYPE>DEBIT\n<DTPOSTED>2024030" + QByteArray::number(row % 9 + 1) +
                "\n<TRNAMT>-" + QByteArray::number(10 + row) + ".25\n<FITID>L" +
                QByteArray::number(number) + "-" + QByteArray::number(row) +
                "\n<NAME>SHOP\n</STMTTRN>\n";
    }
    // The last digit of the account is number % 7, which spreads the files over seven accounts:
    // files 0 to 6 name 90 to 96, file 7 names 90 again.
    return "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\n\n<OFX>\n<SIGNONMSGSRSV1>\n<SONRS>\n"
           "<STATUS>\n<CODE>0\n</STATUS>\n</SONRS>\n</SIGNONMSGSRSV1>\n<BANKMSGSRSV1>\n"
           "<STMTTRNRS>\n<STMTRS>\n<CURDEF>USD\n<BANKACCTFROM>\n<ACCTID>9" +
           QByteArray::number(number % 7) +
           "\n</BANKACCTFROM>\n<BANKTRANLIST>\n<DTSTART>20240301\n<DTEND>20240315\n" + rows +
           "</BANKTRANLIST>\n</STMTRS>\n</STMTTRNRS>\n</BANKMSGSRSV1>\n</OFX>\n";
}

// The first load: every file hashed and remembered on the list's queue.
bool loadStatementFilesOnce(OfxFileLogic& files)
{
    // The callback holds references to the loop and the flag, so both must live until the last
    // call. A null file marks the end of the list.
    QEventLoop loop;
    bool ended = false;
    (void)files.getArray([&](const OfxFileLogic::OfxFilePtr& file) {
        if (!file) {
            ended = true;
            loop.quit();
        }
    });
    // Every file known already answers without a call; there is nothing to wait for then.
    QCoreApplication::processEvents();
    // The flag matters here: a quit that came during processEvents has no effect on a loop started
    // afterwards, which would then wait for an end already reported.
    if (!ended && files.changedListOfOFXFiles())
        loop.exec();
    return !files.changedListOfOFXFiles();
}

double listFolderFloor(const QString& folder)
{
    Stopwatch watch;
    // The sum has no meaning of its own; it makes sure that size and time are really read for each
    // file.
    qint64 total = 0;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& entry : entries)
        total += entry.size() + entry.lastModified().toMSecsSinceEpoch();
    benchmark::DoNotOptimize(total);
    return watch.seconds();
}

} // namespace

void statementFileList(benchmark::State& state, const QString& documents, int fileCount)
{
    registerImportLogics();
    BenchProfile profile(documents);
    auto provider = profile.isValid() ? profile.open() : nullptr;
    if (!provider) {
        state.SkipWithError("the profile did not open");
        return;
    }
    for (int number = 0; number < fileCount; ++number) {
        QFile file(
            QDir(profile.documents()).filePath(QStringLiteral("statement %1.ofx").arg(number)));
        const QByteArray bytes = listBenchStatement(number);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            state.SkipWithError("the statement files could not be written");
            return;
        }
    }
    auto* files = dynamic_cast<OfxFileLogic*>(
        provider->getLogicForType(OfxFile::staticClassName(), OfxFile::staticGetClassLogic()));
    // An empty cache makes the first load hash the files itself instead of finding digests left in
    // memory by an earlier run.
    OfxFileParser::clearDigestCache();
    if (files == nullptr || !loadStatementFilesOnce(*files)) {
        state.SkipWithError("the statement files were not listed");
        BenchProfile::close(provider);
        return;
    }
    // Atomic because the hashing runs on the list's queue and not on the thread that reads the
    // count.
    std::atomic<int> hashed = 0;
    OfxFileParser::setDigestRecorder([&hashed](const QString&) { ++hashed; });

    double path = 0;
    double floor = 0;
    qsizetype listed = 0;
    int calledBack = 0;
    for (auto _ : state) {
        Stopwatch watch;
        const OfxFileLogic::OfxFileList list =
            files->getArray([&calledBack](const OfxFileLogic::OfxFilePtr&) { ++calledBack; });
        const QList<OfxFileLogic::OfxFileList> groups = OfxFileLogic::sortedCurrentMonthArray(list);
        const double took = watch.seconds();
        benchmark::DoNotOptimize(groups.size());
        listed = list.size();
        path += took;
        state.SetIterationTime(took);
        floor += listFolderFloor(profile.documents());
    }
    // Lets callbacks still waiting in the event queue arrive before the counters are read.
    QCoreApplication::processEvents();
    // The recorder refers to the local count, so it is taken out before the function returns.
    OfxFileParser::setDigestRecorder({});
    state.counters["files"] = static_cast<double>(listed);
    // Both stay 0 when nothing unchanged is read again.
    state.counters["hashed"] = hashed.load();
    state.counters["called_back"] = calledBack;
    reportFloor(state, path, floor);
    BenchProfile::close(provider);
}

} // namespace dorvask::bench
