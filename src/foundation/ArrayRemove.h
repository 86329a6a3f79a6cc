#pragma once

#include "foundation/KeyedObject.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

// Read-only helpers shared by every list of the program: nil-safe access, the three sorts and
// lookups by primary key. None of them changes the list it is given; each answers a new one.
//
// Elements are QVariants: texts, numbers, lists (QVariantList) or entities (keyed objects held
// as std::shared_ptr<Archivable>). See isEqualElement() for when two elements are equal.
namespace dorvask::arrayremove {

// The index answered when an element is not there, the largest 32-bit signed value.
constexpr qsizetype kNotFound = 2147483647;

// True for the "no object" value: an invalid QVariant or one holding a null entity.
[[nodiscard]] bool isNone(const QVariant& object);

// Entities are equal only when they are the same object; texts are equal by characters and
// numbers by value, but a text never equals a number ("1" is not 1), although QVariant's own
// comparison would convert one to the other.
[[nodiscard]] bool isEqualElement(const QVariant& a, const QVariant& b);

[[nodiscard]] qsizetype arrayIndexOfObject(const QVariantList& list, const QVariant& object);

// An invalid QVariant when the index is out of range.
[[nodiscard]] QVariant arrayObjectAtIndex(const QVariantList& list, qsizetype index);

// The list itself when the object is none.
[[nodiscard]] QVariantList addArrayObject(const QVariantList& list, const QVariant& object);

// std::nullopt stands for "no list" and answers the list itself.
[[nodiscard]] QVariantList addArrayObjectsFromArray(const QVariantList& list,
                                                    const std::optional<QVariantList>& other);

// Drops only the first element equal to the object.
[[nodiscard]] QVariantList removeObject(const QVariantList& list, const QVariant& object);

// Sorts read the entities' sortDate(), sortName() and sortIndex(). A list holding any element
// without that value (a text, a number, an entity answering nullopt) comes back unchanged.
// The sorts are stable.
//
// Equal dates are ordered by primary key, always ascending, even when descending is asked.
[[nodiscard]] QVariantList sortedByDate(const QVariantList& list, bool ascending);
[[nodiscard]] QVariantList sortedByName(const QVariantList& list, bool ascending);
[[nodiscard]] QVariantList sortedByIndex(const QVariantList& list, bool ascending);

// Only entity elements take part; a text equal to the key is not a match.
[[nodiscard]] bool containsObjectByPrimaryKey(const QVariantList& list, const QString& primaryKey);
// The first entity with the key, or null.
[[nodiscard]] KeyedObjectPtr objectByPrimaryKey(const QVariantList& list,
                                                const QString& primaryKey);

// The elements that are non-empty lists, in order; everything else is dropped.
[[nodiscard]] QVariantList arrayWithOutZeroArray(const QVariantList& list);

} // namespace dorvask::arrayremove
