/*
 * Unpacks a received keyed archive into a list and returns it only if every element passes its
 * check. Both public functions share decodeReceivedList, whose flag picks the allowed classes and
 * the element check.
 */
#include "sync/ReceivedArchive.h"

#include "foundation/KeyedUnarchiver.h"
#include "foundation/PropertyList.h"
#include "logic/ChangeFile.h"
#include "logic/Sync.h"
#include "model/Categories.h"
#include "model/ModelArchive.h"

#include <new>

namespace dorvask {

namespace {

std::optional<QVariantList> decodeReceivedList(const QByteArray& data, const QString& tableName,
                                               bool categoryList)
{
    static const AllowedClasses journalClasses = ChangeFile::allowedClasses();
    static const AllowedClasses categoryClasses = modelarchive::allowedClasses();
    // Tested before any unarchiving; data of exactly kMaxInputSize bytes still goes through.
    if (data.size() > propertylist::kMaxInputSize)
        return std::nullopt;
    QVariant root;
    try {
        root = KeyedUnarchiver::unarchive(data, categoryList ? categoryClasses : journalClasses);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    // An empty list passes here and skips the loop, so the caller gets an empty list, not nullopt.
    if (root.metaType() != QMetaType::fromType<QVariantList>())
        return std::nullopt;
    QVariantList array = root.toList();
    for (const QVariant& element : array) {
        if (categoryList) {
            if (!archivable::fromVariant<Categories>(element))
                return std::nullopt;
            continue;
        }
        const auto sync = archivable::fromVariant<Sync>(element);
        // One mismatch drops the elements already checked too, so no caller sees part of an
        // archive.
        if (!sync || sync->tableName() != tableName)
            return std::nullopt;
    }
    return array;
}

} // namespace

std::optional<QVariantList> decodeReceivedArchive(const QByteArray& data, const QString& tableName)
{
    return decodeReceivedList(data, tableName, false);
}

std::optional<QVariantList> decodeReceivedCategoryList(const QByteArray& data)
{
    // With the flag true the table name is never compared; only the element type counts.
    return decodeReceivedList(data, QStringLiteral("category"), true);
}

} // namespace dorvask
