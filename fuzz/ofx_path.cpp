// Aggregates are read again on their own, with a path: the first line of the input is the
// path, the rest the aggregate. Neither may crash the reader.

#include "platform/OfxReader.h"

#include <cstddef>
#include <cstdint>

using namespace dorvask;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype newline = input.indexOf(u'\n');
    const QString path = newline < 0 ? input : input.left(newline);
    const QString aggregate = newline < 0 ? QString() : input.mid(newline + 1);
    (void)OfxReader::valueAtPath(aggregate, path);
    QString error;
    if (const std::optional<OfxTree> tree = OfxReader::readAggregate(aggregate, error)) {
        for (const int child : tree->children(tree->root()))
            (void)tree->value(child, path);
        (void)tree->find(tree->root(), path);
    }
    return 0;
}
