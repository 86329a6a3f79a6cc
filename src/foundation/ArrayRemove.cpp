/*
 * Searches, extends, filters and sorts QVariantLists, working on copies. Lookup and removal go
 * through isEqualElement(), which compares types before it lets QVariant compare values, and a
 * miss travels as kNotFound. The sorts share one path: sortEntries() turns the elements into
 * entities and reads their keys, a stable sort orders those entries, and listOf() puts the
 * original elements back into a list. An element that yields no key ends this path before any
 * ordering starts.
 */
#include "foundation/ArrayRemove.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace dorvask::arrayremove {

namespace {

// The key is read once per element and kept beside it, so comparisons during the sort neither
// convert the QVariant nor ask the entity again.
template <class Key>
struct SortEntry
{
    Key key;
    QString primaryKey;
    QVariant element;
};

// Reads every element's sort value first, so that one element without it leaves the whole list
// as it was rather than half sorted.
template <class Key, class Read>
std::optional<std::vector<SortEntry<Key>>> sortEntries(const QVariantList& list, Read read)
{
    std::vector<SortEntry<Key>> entries;
    entries.reserve(static_cast<size_t>(list.size()));
    for (const QVariant& element : list) {
        const KeyedObjectPtr object = keyedobject::fromVariant(element);
        if (!object)
            return std::nullopt;
        std::optional<Key> key = read(*object);
        if (!key)
            return std::nullopt;
        entries.push_back({std::move(*key), object->primaryKey(), element});
    }
    return entries;
}

template <class Key>
QVariantList listOf(const std::vector<SortEntry<Key>>& entries)
{
    QVariantList sorted;
    sorted.reserve(static_cast<qsizetype>(entries.size()));
    for (const SortEntry<Key>& entry : entries)
        sorted.append(entry.element);
    return sorted;
}

template <class Key, class Read>
QVariantList sortedBy(const QVariantList& list, bool ascending, Read read)
{
    auto entries = sortEntries<Key>(list, read);
    if (!entries)
        return list;
    std::stable_sort(entries->begin(), entries->end(),
                     [ascending](const SortEntry<Key>& a, const SortEntry<Key>& b) {
                         // Descending swaps the operands instead of reversing the result, so ties
                         // keep their list order both ways: keys 2a, 1, 2b give 1, 2a, 2b
                         // ascending and 2a, 2b, 1 descending. Negating the comparison instead
                         // would make equal keys count as less than each other, which
                         // std::stable_sort does not allow.
                         return ascending ? a.key < b.key : b.key < a.key;
                     });
    return listOf(*entries);
}

// Bool counts as a number here, so true and 1 get past the type check in isEqualElement().
bool isNumber(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

} // namespace

bool isEqualElement(const QVariant& a, const QVariant& b)
{
    if (a.metaType() != b.metaType() && !(isNumber(a) && isNumber(b)))
        return false;
    return a == b;
}

bool isNone(const QVariant& object)
{
    if (!object.isValid())
        return true;
    // A QVariant wrapping a null pointer is still valid, so the pointer itself has to be looked
    // at.
    if (object.metaType() == QMetaType::fromType<std::shared_ptr<Archivable>>())
        return !object.value<std::shared_ptr<Archivable>>();
    return false;
}

qsizetype arrayIndexOfObject(const QVariantList& list, const QVariant& object)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (isEqualElement(list.at(i), object))
            return i;
    }
    return kNotFound;
}

QVariant arrayObjectAtIndex(const QVariantList& list, qsizetype index)
{
    // Also turns kNotFound from arrayIndexOfObject() into an invalid QVariant, as long as the list
    // is shorter than that value.
    if (index < 0 || index >= list.size())
        return {};
    return list.at(index);
}

QVariantList addArrayObject(const QVariantList& list, const QVariant& object)
{
    if (isNone(object))
        return list;
    QVariantList added = list;
    added.append(object);
    return added;
}

QVariantList addArrayObjectsFromArray(const QVariantList& list,
                                      const std::optional<QVariantList>& other)
{
    if (!other)
        return list;
    QVariantList added = list;
    // Appending a list splices in its elements, so [a] and [b, c] give [a, b, c]; none values
    // among them are kept, unlike in addArrayObject().
    added.append(*other);
    return added;
}

QVariantList removeObject(const QVariantList& list, const QVariant& object)
{
    const qsizetype index = arrayIndexOfObject(list, object);
    if (index == kNotFound)
        return list;
    QVariantList removed = list;
    removed.removeAt(index);
    return removed;
}

QVariantList sortedByDate(const QVariantList& list, bool ascending)
{
    auto entries =
        sortEntries<QDateTime>(list, [](const KeyedObject& object) { return object.sortDate(); });
    if (!entries)
        return list;
    // Every element is an entity here, so equal dates always fall back to the key, and that
    // order does not follow the flag: two transactions of one day keep one order both ways.
    std::stable_sort(entries->begin(), entries->end(),
                     [ascending](const SortEntry<QDateTime>& a, const SortEntry<QDateTime>& b) {
                         if (a.key != b.key)
                             return ascending ? a.key < b.key : b.key < a.key;
                         return a.primaryKey < b.primaryKey;
                     });
    return listOf(*entries);
}

QVariantList sortedByName(const QVariantList& list, bool ascending)
{
    return sortedBy<QString>(list, ascending,
                             [](const KeyedObject& object) { return object.sortName(); });
}

QVariantList sortedByIndex(const QVariantList& list, bool ascending)
{
    return sortedBy<qint64>(list, ascending,
                            [](const KeyedObject& object) { return object.sortIndex(); });
}

bool containsObjectByPrimaryKey(const QVariantList& list, const QString& primaryKey)
{
    return objectByPrimaryKey(list, primaryKey) != nullptr;
}

KeyedObjectPtr objectByPrimaryKey(const QVariantList& list, const QString& primaryKey)
{
    for (const QVariant& element : list) {
        KeyedObjectPtr object = keyedobject::fromVariant(element);
        // An element that is no entity is passed over here, whereas in the sorts it ends the work.
        if (object && object->primaryKey() == primaryKey)
            return object;
    }
    return nullptr;
}

QVariantList arrayWithOutZeroArray(const QVariantList& list)
{
    QVariantList lists;
    for (const QVariant& element : list) {
        // The type must be exactly QVariantList, and only the outer level is checked: [[], [1], 5,
        // [[]]] becomes [[1], [[]]].
        if (element.metaType() == QMetaType::fromType<QVariantList>() &&
            !element.toList().isEmpty())
            lists.append(element);
    }
    return lists;
}

} // namespace dorvask::arrayremove
