#pragma once

#include "foundation/Archivable.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "model/ModelArchive.h"

#include <QByteArray>

#include <memory>

namespace dorvask::test {

// The binary archive of an object as another device would send it; empty when it cannot be
// written.
inline QByteArray archived(std::shared_ptr<Archivable> object)
{
    return KeyedArchiver::archivedData(archivable::toVariant(std::move(object)),
                                       propertylist::Format::Binary)
        .value_or(QByteArray());
}

// The object read back from such an archive through the program's allow-list, or another
// list; null when the reader refuses the data or the top object is not a T.
template <class T>
std::shared_ptr<T> decoded(const QByteArray& data,
                           const AllowedClasses& allowed = modelarchive::allowedClasses())
{
    return archivable::fromVariant<T>(KeyedUnarchiver::unarchive(data, allowed));
}

} // namespace dorvask::test
