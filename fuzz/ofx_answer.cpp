// A bank's answer and a statement file come from outside. Whatever the bytes, reading them must
// end without a crash, within the bounds, and what the readers hand on must come from a tree
// that read whole.

#include "platform/OfxClient.h"
#include "platform/OfxReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace dorvask;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const bool windows1252 : {false, true}) {
        OfxReader reader;
        reader.setWindows1252ByDefault(windows1252);
        QString error;
        const std::optional<OfxTree> tree = reader.read(bytes, error);
        if (!tree && error.isEmpty())
            std::abort();
        if (tree) {
            for (const int node : tree->findAll(tree->root(), u"STMTTRN"))
                (void)OfxReader::valueAtPath(tree->rawText(node), u"/STMTTRN/SIC");
        }
    }

    OfxClient client;
    if (const auto entries = client.readAccountsInfo(bytes)) {
        for (const OfxAccountInfoEntry& entry : *entries)
            (void)OfxReader::valueAtPath(entry.rawAggregate,
                                         u"/ACCTINFO/INVACCTINFO/INVACCTFROM/BROKERID");
    }
    for (const OfxStatementKind kind :
         {OfxStatementKind::Bank, OfxStatementKind::CreditCard, OfxStatementKind::Investment}) {
        if (const auto statement = client.readStatement(kind, bytes)) {
            for (const OfxStatementRow& row : statement->rows) {
                QString error;
                (void)OfxReader::readAggregate(row.rawAggregate, error);
            }
        }
    }
    return 0;
}
