/*
 * Builds a synthetic bank statement as SGML and as XML and times `OfxReader` on both. One
 * generator makes the two, so they carry identical rows and differ only in header and closing
 * tags. Each iteration reads both forms and then runs the bare tokeniser over the XML. A read must
 * find every row's amount by its path, so a quick but failed parse is reported as an error.
 */
#pragma once

// Reading a bank's statement answer: a generated statement of 10,000 rows in each OFX form,
// read into the tree with one path read per row. Its floor is the XML form merely tokenised by
// QXmlStreamReader, timed in the same run. Needs no profile.

#include "platform/OfxReader.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace dorvask::bench {

inline QByteArray ofxStatementAnswer(int rows, bool xml)
{
    // A leaf comes out as `<CODE>0` in SGML and `<CODE>0</CODE>` in XML. Values go in as they
    // stand, so callers escape markup characters themselves.
    const auto leaf = [xml](const char* name, const QByteArray& value) {
        QByteArray text = QByteArray("<") + name + '>' + value;
        if (xml)
            text += QByteArray("</") + name + '>';
        return text + '\n';
    };
    QByteArray answer = xml ? QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                         "<?OFX OFXHEADER=\"200\" VERSION=\"211\"?>\n")
                            : QByteArray("OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\n"
                                         "ENCODING:USASCII\r\nCHARSET:1252\r\n\r\n");
    answer += "<OFX>\n<SIGNONMSGSRSV1>\n<SONRS>\n<STATUS>\n" + leaf("CODE", "0") +
              leaf("SEVERITY", "INFO") + "</STATUS>\n</SONRS>\n</SIGNONMSGSRSV1>\n";
    answer += "<BANKMSGSRSV1>\n<STMTTRNRS>\n<STMTRS>\n<BANKTRANLIST>\n";
    for (int i = 0; i < rows; ++i) {
        // Amounts run from -0.25 to -976.25 and start over at row 977, so none is empty; `FITID`
        // differs in every row. The escaped ampersand puts an entity into each memo.
        answer += "<STMTTRN>\n" + leaf("TRNTYPE", i % 3 == 0 ? "CREDIT" : "DEBIT") +
                  leaf("DTPOSTED", "20261102120000.000[-5:EST]") +
                  leaf("TRNAMT", QByteArray::number(-(i % 977) - 0.25, 'f', 2)) +
                  leaf("FITID", "F" + QByteArray::number(i)) +
                  leaf("NAME", "Payee number " + QByteArray::number(i % 311)) +
                  leaf("MEMO", "Card purchase &amp; fee " + QByteArray::number(i)) + "</STMTTRN>\n";
    }
    answer += "</BANKTRANLIST>\n</STMTRS>\n</STMTTRNRS>\n</BANKMSGSRSV1>\n</OFX>\n";
    return answer;
}

// Seconds to read the answer into the tree and read each row's amount; aborts the benchmark
// when the answer does not read.
inline double readStatementSeconds(benchmark::State& state, const QByteArray& answer, int rows)
{
    QElapsedTimer timer;
    timer.start();
    QString error;
    const std::optional<OfxTree> tree = OfxReader().read(answer, error);
    qsizetype found = 0;
    // Without a tree `found` stays 0, so the one comparison below covers both a failed read and a
    // row lacking its amount.
    if (tree) {
        for (const int row : tree->findAll(tree->root(), u"STMTTRN"))
            found += tree->value(row, u"/STMTTRN/TRNAMT").isEmpty() ? 0 : 1;
    }
    // Taken before the tree is destroyed, so releasing it is not timed.
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    if (found != rows)
        state.SkipWithError("the statement did not read");
    return seconds;
}

inline void ofxStatementRead(benchmark::State& state)
{
    constexpr int kRows = 10000;
    const QByteArray sgml = ofxStatementAnswer(kRows, false);
    const QByteArray xml = ofxStatementAnswer(kRows, true);
    double sgmlSeconds = 0;
    double xmlSeconds = 0;
    double floorSeconds = 0;
    for (auto _ : state) {
        const double sgmlPass = readStatementSeconds(state, sgml, kRows);
        const double xmlPass = readStatementSeconds(state, xml, kRows);

        QElapsedTimer timer;
        timer.start();
        QXmlStreamReader reader(xml);
        qsizetype tokens = 0;
        // `atEnd` also turns true on a parse error, so the loop ends on malformed input too.
        while (!reader.atEnd()) {
            reader.readNext();
            ++tokens;
        }
        floorSeconds += static_cast<double>(timer.nsecsElapsed()) / 1e9;
        benchmark::DoNotOptimize(tokens);
        sgmlSeconds += sgmlPass;
        xmlSeconds += xmlPass;
        // The slower form stands for the iteration: 30 ms and 20 ms count as 30.
        state.SetIterationTime(std::max(sgmlPass, xmlPass));
    }
    // Times are totals divided by the iteration count. The ratios divide total by total, so the
    // count cancels, and both forms are held against the XML tokeniser.
    const auto perIteration = benchmark::Counter::kAvgIterations;
    state.counters["sgml_ms"] = benchmark::Counter(sgmlSeconds * 1000.0, perIteration);
    state.counters["xml_ms"] = benchmark::Counter(xmlSeconds * 1000.0, perIteration);
    state.counters["floor_ms"] = benchmark::Counter(floorSeconds * 1000.0, perIteration);
    state.counters["ratio_sgml"] = floorSeconds > 0 ? sgmlSeconds / floorSeconds : 0;
    state.counters["ratio_xml"] = floorSeconds > 0 ? xmlSeconds / floorSeconds : 0;
    state.counters["ratio"] =
        floorSeconds > 0 ? std::max(sgmlSeconds, xmlSeconds) / floorSeconds : 0;
}

} // namespace dorvask::bench
