#pragma once

#include "foundation/KeyedObject.h"

#include <QDateTime>
#include <QString>

#include <memory>

namespace dorvask {

// One record of the change journal: the last change of one journaled item. While it travels
// (a change file, a device message) it carries the changed entity itself; the table keeps only
// the five stored fields.
//
// Made by the journal logic and owned by whoever asked for it; records are never shared
// between threads.
class Sync : public Archivable
{
public:
    enum Action : qint32
    {
        NoAction = 0,
        Add = 1,
        Edit = 2,
        Delete = 3,
    };

    struct Blank
    {};
    static constexpr Blank blank{};

    // Dated now (whole seconds), counters 0: the journal logic's fillSyncNow() stamps the
    // profile's synchronisation counter and schema version.
    Sync();
    // Everything empty and 0: what an archive reader fills.
    explicit Sync(Blank);

    static QString staticClassName();
    static QString staticGetClassLogic();

    QString itemId() const;
    void setItemId(const QString& itemId);
    QString tableName() const;
    void setTableName(const QString& tableName);
    // Invalid for none. Stored as whole seconds since 1970.
    QDateTime systemDate() const;
    void setSystemDate(const QDateTime& systemDate);
    qint32 syncCount() const;
    void setSyncCount(qint32 syncCount);
    qint32 versionDatabase() const;
    void setVersionDatabase(qint32 versionDatabase);
    // The changed entity while the record travels; null in a record read from the table.
    KeyedObjectPtr object() const;
    void setObject(KeyedObjectPtr object);
    qint32 action() const;
    void setAction(qint32 action);
    // The installation that made the change (its device identifier); empty for a record of a
    // version that did not say. Two records of one item dated in the same second are told
    // apart by it the same way on every machine.
    QString device() const;
    void setDevice(const QString& device);

    QString description() const;

    QString archiveClassName() const override;
    // "itemId", "tableName", "syncCount", "systemDate", "versionDatabase", "object", "action",
    // and "device" when the record has one.
    void encodeWithCoder(KeyedArchiver& coder) const override;
    // A key of the wrong type, or an object that is no journaled entity, fails the decoding; so
    // do an item key outside [A-Za-z0-9-]{1,64}, a table outside the journal, an action outside
    // 0-3, an object of another table than the record names and a device outside the item key
    // forms.
    void initWithCoder(KeyedUnarchiver& coder) override;

private:
    QString m_itemId;
    QString m_tableName;
    QDateTime m_systemDate;
    qint32 m_syncCount = 0;
    qint32 m_versionDatabase = 0;
    KeyedObjectPtr m_object;
    qint32 m_action = NoAction;
    QString m_device;
};

using SyncPtr = std::shared_ptr<Sync>;

} // namespace dorvask
