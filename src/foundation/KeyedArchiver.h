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

    // An XML archive is written straight as text: the bytes encodedData gives, without the
    // values of the tree in between.
    static std::optional<QByteArray> archivedData(const QVariant& root, propertylist::Format format,
                                                  const QString& rootKey = QStringLiteral("Data"));

private:
    // A value stored under a key of a record: a UID from encodeObject, or the scalar of
    // encodeBool, encodeInt32/64 or encodeDouble.
    struct TextEntry
    {
        enum Kind : quint8
        {
            Uid,
            Bool,
            Integer,
            Real
        };
        QString key;
        Kind kind = Uid;
        qint64 integer = 0;
        double real = 0;
    };
    // A stretch of m_text in archive order. An object's record is finished only after the
    // objects it holds were numbered and written, so it is written after them and put back in
    // its place when the archive is assembled.
    struct TextSpan
    {
        qsizetype begin = 0;
        qsizetype end = 0;
    };
    struct DirectXml
    {};

    explicit KeyedArchiver(DirectXml);
    void storeEntry(const QString& key, TextEntry::Kind kind, qint64 integer, double real);
    // The next UID, its text written at once at the end of m_text.
    quint64 leafUid();
    // The next UID, its text to follow once finished; the answer's second is its span.
    std::pair<quint64, qsizetype> reserveUid();
    // The reserved object's text is m_text from `begin` to the end.
    void fillReserved(qsizetype span, qsizetype begin);
    void appendClassText(const QString& name, const QStringList& hierarchy);
    // False for a key the archive cannot carry.
    [[nodiscard]] static bool appendRecordText(QByteArray& out, std::vector<TextEntry>& entries,
                                               int level);
    std::optional<QByteArray> assembledText() const;

    quint64 uidFor(const QVariant& value);
    quint64 uidForObject(const std::shared_ptr<Archivable>& object);
    quint64 uidForArray(const QVariantList& items);
    quint64 uidForDictionary(const QList<std::pair<QString, QVariant>>& entries);
    quint64 uidForDate(const QDateTime& date);
    quint64 classUid(const QStringList& hierarchy);
    quint64 append(QVariant object);
    void store(const QString& key, QVariant value);

    // Tree form: every object as a property-list value, written out by encodedData.
    QVariantList m_objects;
    // The records being written, innermost last; the first is "$top".
    std::vector<QVariantMap> m_records;
    QHash<const Archivable*, quint64> m_objectUids;
    QHash<QString, quint64> m_classUids;
    int m_depth = 0;
    QString m_error;

    // Text form (archivedData in XML).
    bool m_direct = false;
    quint64 m_count = 0;
    QByteArray m_text;
    std::vector<TextSpan> m_spans;
    // Where the text not yet in a span starts.
    qsizetype m_cut = 0;
    // The records being written, innermost last; the first is "$top".
    std::vector<std::vector<TextEntry>> m_entries;
};

} // namespace dorvask
