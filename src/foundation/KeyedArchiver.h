#pragma once

#include "foundation/Archivable.h"
#include "foundation/PropertyList.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace dorvask {

// Writes keyed archives in the platform's layout: a property list with "$archiver", "$version",
// "$top" (the root keys) and "$objects" (every archived value, "$null" first), where objects
// point to each other by UID.
//
// encodeObject takes a null QVariant, QString, bool, the integer types, double, QByteArray,
// QDateTime, QVariantList, QStringList, QVariantMap, QVariantHash and std::shared_ptr<Archivable>
// (see archivable::toVariant). A null QString, QByteArray or QDateTime and a null object pointer
// are written as the platform's nil, so they come back null, not empty. Any other type makes the
// whole archive fail.
class KeyedArchiver
{
public:
    // Values encoded on the archiver itself are the archive's root keys ("$top"); those encoded
    // inside an encodeWithCoder belong to the object being written.
    KeyedArchiver();

    void encodeObject(const QVariant& value, const QString& key);
    void encodeBool(bool value, const QString& key);
    void encodeInt32(qint32 value, const QString& key);
    void encodeInt64(qint64 value, const QString& key);
    void encodeDouble(double value, const QString& key);

    // For an encodeWithCoder that cannot write its object: the archive answers no data.
    void failWithError(const QString& message);
    bool hasFailed() const { return !m_error.isNull(); }
    QString errorString() const { return m_error; }

    // Nullopt after a failure or while an object is still being encoded.
    std::optional<QByteArray> encodedData(propertylist::Format format) const;

    static std::optional<QByteArray> archivedData(const QVariant& root, propertylist::Format format,
                                                  const QString& rootKey = QStringLiteral("Data"));

private:
    quint64 uidFor(const QVariant& value);
    quint64 uidForObject(const std::shared_ptr<Archivable>& object);
    quint64 uidForArray(const QVariantList& items);
    quint64 uidForDictionary(const QList<std::pair<QString, QVariant>>& entries);
    quint64 uidForDate(const QDateTime& date);
    quint64 classUid(const QStringList& hierarchy);
    quint64 append(QVariant object);
    void store(const QString& key, QVariant value);

    QVariantList m_objects;
    // The records being written, innermost last; the first is "$top".
    std::vector<QVariantMap> m_records;
    QHash<const Archivable*, quint64> m_objectUids;
    QHash<QString, quint64> m_classUids;
    int m_depth = 0;
    QString m_error;
};

} // namespace dorvask
