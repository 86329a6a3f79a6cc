// Entities arrive from other devices as keyed archives. Decoding one against the list of classes
// we exchange must never crash, and an entity that decodes must archive again and read back.

#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/PropertyList.h"
#include "model/ModelArchive.h"

#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace dorvask;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const AllowedClasses allowed = modelarchive::allowedClasses();
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QVariant root = KeyedUnarchiver::unarchive(bytes, allowed);
    if (!archivable::fromVariant<Archivable>(root))
        return 0;

    // The reader takes texts the writer cannot carry (NUL, lone surrogates); an archive holding
    // one cannot be written back whatever the entity does with it.
    const auto plist = propertylist::read(bytes);
    if (!plist || !propertylist::write(*plist, propertylist::Format::Binary))
        return 0;

    const auto written = KeyedArchiver::archivedData(root, propertylist::Format::Binary);
    if (!written || !KeyedUnarchiver::unarchive(*written, allowed).isValid())
        std::abort();
    return 0;
}
