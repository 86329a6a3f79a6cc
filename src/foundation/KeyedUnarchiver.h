#pragma once

#include "foundation/Archivable.h"
#include "foundation/PropertyList.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace dorvask {

namespace keyedarchive {
// Objects inside objects (arrays, dictionaries and our own classes each count), the same bound
// for writing and reading so that whatever we write reads back.
inline constexpr int kMaxDepth = 128;
inline constexpr qsizetype kMaxObjects = 500'000;
// Values handed to readers, each element of an array or dictionary counting, and a shared array
// or dictionary counting again wherever it is read (our own objects count once per reference):
// a few shared references must not turn into a tree that no caller can walk or write back.
inline constexpr qint64 kMaxValues = 1'000'000;

// Keys of the archive's own ("$class", "$classname" …) start with "$"; the platform doubles
// that sign on other keys that start with it, and so do we.
inline QString escapedKey(const QString& key)
{
    return key.startsWith(QLatin1Char('$')) ? QLatin1Char('$') + key : key;
}
} // namespace keyedarchive

// The classes an archive may contain. Strings, numbers, booleans and data stored inline are
// always allowed; everything else by its class name.
struct AllowedClasses
{
    using Factory = std::function<std::shared_ptr<Archivable>()>;

    QSet<QString> names;
    // Our own classes: the factory makes the empty object that initWithCoder fills.
    QHash<QString, Factory> factories;

    // Arrays, dictionaries, dates, strings and data under all their platform names.
    static AllowedClasses foundation();

    AllowedClasses& allow(const QString& className, Factory factory);
    template <class T>
    AllowedClasses& allow()
    {
        return allow(T().archiveClassName(), [] { return std::make_shared<T>(); });
    }
};

// Reads keyed archives written by KeyedArchiver or the platform. Archives come from other
// machines, so anything unexpected fails the whole archive: a class outside the allow-list, a bad
// or out-of-range UID, an object that contains itself, a key of the wrong type for its reader,
// more objects or deeper nesting than keyedarchive's bounds. An object used from several places
// is decoded once and shared.
//
// Inside initWithCoder, a reader of an absent key answers empty (null QString or QDateTime,
// 0, false, nullptr); a key present with the wrong type fails the archive and answers empty.
class KeyedUnarchiver
{
public:
    // Reads the archive's frame; hasFailed() tells whether the data is a keyed archive at all.
    KeyedUnarchiver(const QByteArray& data, AllowedClasses allowed);

    // The object under rootKey, or a null QVariant on any failure (or when the root is nil).
    static QVariant unarchive(const QByteArray& data, const AllowedClasses& allowed,
                              const QString& rootKey = QStringLiteral("Data"));

    bool containsValue(const QString& key) const;
    QVariant decodeObject(const QString& key);
    QString decodeString(const QString& key);
    QDateTime decodeDate(const QString& key);
    QByteArray decodeData(const QString& key);
    QVariantList decodeArray(const QString& key);
    QVariantMap decodeDictionary(const QString& key);
    bool decodeBool(const QString& key);
    qint32 decodeInt32(const QString& key);
    qint64 decodeInt64(const QString& key);
    // Integers are read as reals too.
    double decodeDouble(const QString& key);

    template <class T>
    std::shared_ptr<T> decodeObjectOfClass(const QString& key)
    {
        const QVariant value = decodeObject(key);
        if (!value.isValid())
            return nullptr;
        auto object = archivable::fromVariant<T>(value);
        if (!object)
            failWithError(QStringLiteral("\"%1\" holds an object of another class").arg(key));
        return object;
    }

    void failWithError(const QString& message);
    bool hasFailed() const { return !m_error.isNull(); }
    QString errorString() const { return m_error; }

private:
    enum class State : quint8
    {
        Unseen,
        Decoding,
        Done
    };

    std::optional<QVariant> rawValue(const QString& key) const;
    QVariant decodeTyped(const QString& key, QMetaType type, const char* typeName);
    // `weight` is the number of values the answer holds, as kMaxValues counts them.
    QVariant decodeUid(const QVariant& reference, qint64& weight);
    QVariant decodeRecord(const QVariant& entry, qint64& weight);
    QString className(const QVariantMap& record);
    std::optional<QVariantList> decodeUidList(const QVariantMap& record, const QString& key,
                                              qint64& weight);
    QVariant decodeClassRecord(const QString& name, const QVariantMap& record, qint64& weight);
    void addWeight(qint64& total, qint64 weight);

    AllowedClasses m_allowed;
    QVariantList m_objects;
    // The records being read, innermost last; the first is "$top".
    std::vector<QVariantMap> m_records;
    std::vector<State> m_states;
    std::vector<QVariant> m_decoded;
    std::vector<qint64> m_weights;
    qint64 m_valuesHandedOut = 0;
    int m_depth = 0;
    QString m_error;
};

} // namespace dorvask
