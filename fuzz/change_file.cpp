// Change files arrive through a folder other machines write into. Decoding one must never crash,
// and a file that decodes must write again and read back to an equal record.

#include "foundation/PropertyList.h"
#include "logic/ChangeFile.h"
#include "logic/Sync.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace dorvask;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::shared_ptr<Archivable> root = ChangeFile::decode(bytes);
    if (!root)
        return 0;

    // The reader takes texts the writer cannot carry (NUL, lone surrogates); such a file cannot
    // be written back whatever the record does with it.
    const auto plist = propertylist::read(bytes);
    if (!plist || !propertylist::write(*plist, propertylist::Format::Binary))
        return 0;

    const auto written = ChangeFile::encode(root);
    if (!written)
        return 0;
    const std::shared_ptr<Archivable> again = ChangeFile::decode(*written);
    if (!again || again->archiveClassName() != root->archiveClassName())
        std::abort();

    const auto sync = std::dynamic_pointer_cast<Sync>(root);
    if (!sync)
        return 0;
    const auto syncAgain = std::dynamic_pointer_cast<Sync>(again);
    if (syncAgain->itemId() != sync->itemId() || syncAgain->tableName() != sync->tableName() ||
        syncAgain->syncCount() != sync->syncCount() ||
        syncAgain->versionDatabase() != sync->versionDatabase() ||
        syncAgain->action() != sync->action() || !syncAgain->object() != !sync->object())
        std::abort();
    return 0;
}
