#pragma once

#include "foundation/Archivable.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/PropertyList.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace dorvask {

// The bytes of a change file: one keyed archive in binary property-list form whose root "Data"
// holds a journal record with the changed entity, or a profile record. Change files come from
// other machines through a shared folder, so reading accepts only the classes we exchange,
// checks every key's type and refuses oversized input; anything else is an unreadable file.
//
// Pure functions of their arguments, safe on any thread; they touch no database and no file.
class ChangeFile
{
public:
    ChangeFile() = delete;

    // Nothing larger is written or read: far above any record with its entity, small enough
    // that a hostile file cannot take the memory, and no more than the property-list reader
    // takes, so whatever is written reads back.
    static constexpr qint64 kMaxFileBytes = propertylist::kMaxInputSize;

    // One journaled table and the entity class stored in it.
    struct JournalTable
    {
        QString tableName;
        QString className;
    };
    // The nine journal tables in the order the back-fill and the device synchronisation walk
    // them: referenced items come before the items that refer to them.
    [[nodiscard]] static const QList<JournalTable>& journalTables();
    // The journal table of an object whose class, or one of whose base classes, is stored in
    // it; the last matching table in journal order wins. "" for a class outside the journal.
    [[nodiscard]] static QString tableNameByClassHierarchy(const QStringList& hierarchy);
    // The entity class of the table; empty for a name outside the journal.
    [[nodiscard]] static QString classByTableName(const QString& tableName);
    // The forms an item key from another machine may take, because the transports name files
    // after it: letters, digits and "-", 1 to 64 characters.
    [[nodiscard]] static bool isItemKey(const QString& key);
    // The key forms of a journal table: item keys, and for the statement records of table "ofx"
    // their own ids (any text up to 512 characters without a path separator or control
    // character, and not "." or "..").
    [[nodiscard]] static bool isAcceptedItemId(const QString& tableName, const QString& key);

    // The model's exchanged classes plus the journal record.
    [[nodiscard]] static AllowedClasses allowedClasses();

    // Nullopt when the object cannot be archived or its archive would be too large to read back.
    [[nodiscard]] static std::optional<QByteArray>
    encode(const std::shared_ptr<Archivable>& object);
    // The root object, or null for anything that is not a change file we could have written.
    [[nodiscard]] static std::shared_ptr<Archivable> decode(const QByteArray& data);
};

} // namespace dorvask
