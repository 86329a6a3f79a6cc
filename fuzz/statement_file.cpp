// Statement files come from banks and from other programs. Reading one must never crash; a file
// that is read keeps every value within its bounds (finite amounts, dated rows, no control
// characters, texts no longer than a value may be), and splitting a file of several statements
// gives files that read the same way.

#include "import/OfxStatementScanner.h"

#include <QByteArray>
#include <QChar>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace dorvask;

namespace {

void checkText(const QString& text)
{
    if (text.size() > OfxStatementScanner::kMaximumValueBytes || text != text.trimmed())
        std::abort();
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            std::abort();
    }
}

void checkRead(const QByteArray& bytes)
{
    const OfxStatementScanner::Result result = OfxStatementScanner::scan(bytes);
    if (!result.statement) {
        if (result.refusal.kind == StatementRefusal::Damaged &&
            result.refusal.damage == StatementRefusal::NoDamage)
            std::abort();
        return;
    }
    const ScannedStatement& statement = *result.statement;
    if (!std::isfinite(statement.availableBalanceSum))
        std::abort();
    checkText(statement.accountId);
    checkText(statement.currencyKey);
    for (const ScannedStatementRow& row : statement.rows) {
        if (!std::isfinite(row.amount) || !row.date.isValid())
            std::abort();
        for (const QString* text : {&row.TRNTYPE, &row.FITID, &row.SIC, &row.PAYEEID, &row.NAME,
                                    &row.MEMO, &row.CHECKNUM, &row.REFNUM})
            checkText(*text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    checkRead(bytes);

    const auto files = OfxStatementScanner::splitStatements(bytes);
    if (files && files->size() > 1) {
        for (const QByteArray& file : *files) {
            if (file.size() > 2 * bytes.size())
                std::abort();
            checkRead(file);
        }
    }
    return 0;
}
