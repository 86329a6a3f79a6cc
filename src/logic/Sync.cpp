/*
 * Holds one change-journal record in memory and moves it to and from a keyed archive. SyncLogic
 * makes blank records and fills them from table rows through the plain setters, which check
 * nothing. encodeWithCoder writes the fields, with the changed entity nested inside, and
 * initWithCoder reads them back under the same key names. Only that reading path validates: it
 * tests the fields against the journal's tables, key forms and action range, and reports a misfit
 * through the coder.
 */
#include "logic/Sync.h"

#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "logic/ChangeFile.h"
#include "logic/LogicHelpers.h"

#include <cmath>
#include <utility>

namespace dorvask {

namespace {

using logichelpers::nowWholeSeconds;

} // namespace

// The strings start empty but not null, unlike those of a blank record; the fields not listed take
// their defaults from the class.
Sync::Sync()
    : m_itemId(QStringLiteral(""))
    , m_tableName(QStringLiteral(""))
    , m_systemDate(nowWholeSeconds())
{}

// Never asks the clock, so the date stays invalid until a reader or setter supplies one.
Sync::Sync(Blank) {}

QString Sync::staticClassName()
{
    return QStringLiteral("Sync");
}

QString Sync::staticGetClassLogic()
{
    return QStringLiteral("SyncLogic");
}

QString Sync::itemId() const
{
    return m_itemId;
}

void Sync::setItemId(const QString& itemId)
{
    m_itemId = itemId;
}

QString Sync::tableName() const
{
    return m_tableName;
}

void Sync::setTableName(const QString& tableName)
{
    m_tableName = tableName;
}

QDateTime Sync::systemDate() const
{
    return m_systemDate;
}

void Sync::setSystemDate(const QDateTime& systemDate)
{
    m_systemDate = systemDate;
}

qint32 Sync::syncCount() const
{
    return m_syncCount;
}

void Sync::setSyncCount(qint32 syncCount)
{
    m_syncCount = syncCount;
}

qint32 Sync::versionDatabase() const
{
    return m_versionDatabase;
}

void Sync::setVersionDatabase(qint32 versionDatabase)
{
    m_versionDatabase = versionDatabase;
}

KeyedObjectPtr Sync::object() const
{
    return m_object;
}

void Sync::setObject(KeyedObjectPtr object)
{
    m_object = std::move(object);
}

qint32 Sync::action() const
{
    return m_action;
}

void Sync::setAction(qint32 action)
{
    m_action = action;
}

QString Sync::device() const
{
    return m_device;
}

void Sync::setDevice(const QString& device)
{
    m_device = device;
}

QString Sync::description() const
{
    const QString object = m_object ? QStringLiteral("<%1 %2>").arg(m_object->archiveClassName(),
                                                                    m_object->primaryKey())
                                    : QStringLiteral("(null)");
    // The multi-argument arg() replaces all markers in one pass, so a key or table name that
    // itself contains "%1" is printed as it stands.
    return QStringLiteral("<Sync: %1> %2 %3 %4 %5 %6 %7")
        .arg(QString::number(quintptr(this), 16), m_itemId, m_tableName,
             datewithstring::description(m_systemDate),
             QString::number(datewithstring::timeInterval(m_systemDate), 'f', 6), object,
             QString::number(m_action));
}

QString Sync::archiveClassName() const
{
    return staticClassName();
}

void Sync::encodeWithCoder(KeyedArchiver& coder) const
{
    coder.encodeObject(m_itemId, QStringLiteral("itemId"));
    coder.encodeObject(m_tableName, QStringLiteral("tableName"));
    coder.encodeInt32(m_syncCount, QStringLiteral("syncCount"));
    // An invalid date goes out as an empty value under its key, so "no date" is not archived as a
    // moment in time.
    coder.encodeObject(m_systemDate.isValid() ? QVariant(m_systemDate) : QVariant(),
                       QStringLiteral("systemDate"));
    coder.encodeInt32(m_versionDatabase, QStringLiteral("versionDatabase"));
    coder.encodeObject(m_object ? keyedobject::toVariant(m_object) : QVariant(),
                       QStringLiteral("object"));
    coder.encodeInt32(m_action, QStringLiteral("action"));
    // Older versions read the seven keys above and pass over this one.
    if (!m_device.isEmpty())
        coder.encodeObject(m_device, QStringLiteral("device"));
}

// Fields are assigned before they are checked, so after a failure the record still holds the
// refused values; the coder's failure state decides whether it may be used.
void Sync::initWithCoder(KeyedUnarchiver& coder)
{
    m_itemId = coder.decodeString(QStringLiteral("itemId"));
    m_tableName = coder.decodeString(QStringLiteral("tableName"));
    m_syncCount = coder.decodeInt32(QStringLiteral("syncCount"));
    m_systemDate = coder.decodeDate(QStringLiteral("systemDate"));
    m_versionDatabase = coder.decodeInt32(QStringLiteral("versionDatabase"));
    // Asks only for the common base class; the class hierarchy test further down narrows it to
    // journaled entities.
    m_object = coder.decodeObjectOfClass<KeyedObject>(QStringLiteral("object"));
    m_action = coder.decodeInt32(QStringLiteral("action"));
    m_device = coder.decodeString(QStringLiteral("device"));
    // Stops here so that the checks below judge only values that were really decoded.
    if (coder.hasFailed())
        return;
    // An empty device passes, because encodeWithCoder leaves the key out when there is none.
    if (!m_device.isEmpty() && !ChangeFile::isItemKey(m_device)) {
        coder.failWithError(QStringLiteral("\"device\" is no device identifier"));
        return;
    }

    // The transports name files after the key and hand the object to the logic of the table,
    // so a record is taken only in the forms this program writes.
    // A statement record's key holds the statement's own ids, so it has a form of its own.
    const bool acceptedKey = m_tableName == QLatin1String("ofx")
                                 ? ChangeFile::isAcceptedItemId(m_tableName, m_itemId)
                                 : ChangeFile::isItemKey(m_itemId);
    if (!m_itemId.isEmpty() && !acceptedKey) {
        coder.failWithError(QStringLiteral("\"itemId\" is not an item key"));
        return;
    }
    // An empty table name passes, here and in the object check below.
    if (!m_tableName.isEmpty() && ChangeFile::classByTableName(m_tableName).isEmpty()) {
        coder.failWithError(QStringLiteral("\"tableName\" names no journal table"));
        return;
    }
    // Both ends are included: 0 and 3 pass, -1 and 4 fail.
    if (m_action < NoAction || m_action > Delete) {
        coder.failWithError(QStringLiteral("\"action\" is no journal action"));
        return;
    }
    // A record without an object is accepted, whatever its action.
    if (m_object) {
        const QString table =
            ChangeFile::tableNameByClassHierarchy(m_object->archiveClassHierarchy());
        if (table.isEmpty()) {
            coder.failWithError(QStringLiteral("\"object\" is no journaled entity"));
            return;
        }
        // A record naming "payee" whose object resolves to "category" fails here; with no table
        // named, an object of any journal table is accepted.
        if (!m_tableName.isEmpty() && table != m_tableName)
            coder.failWithError(QStringLiteral("\"object\" belongs to another table"));
    }
}

} // namespace dorvask
