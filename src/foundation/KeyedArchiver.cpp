#include "foundation/KeyedArchiver.h"

#include "foundation/KeyedUnarchiver.h"

#include <QDateTime>

#include <limits>

namespace dorvask {
namespace {

QVariant uidValue(quint64 uid)
{
    return QVariant::fromValue(PlistUid{uid});
}

} // namespace

KeyedArchiver::KeyedArchiver()
{
    m_objects.append(QStringLiteral("$null"));
    m_records.emplace_back();
}

void KeyedArchiver::store(const QString& key, QVariant value)
{
    m_records.back().insert(keyedarchive::escapedKey(key), std::move(value));
}

void KeyedArchiver::encodeObject(const QVariant& value, const QString& key)
{
    store(key, uidValue(uidFor(value)));
}

void KeyedArchiver::encodeBool(bool value, const QString& key)
{
    store(key, value);
}

void KeyedArchiver::encodeInt32(qint32 value, const QString& key)
{
    store(key, qint64(value));
}

void KeyedArchiver::encodeInt64(qint64 value, const QString& key)
{
    store(key, value);
}

void KeyedArchiver::encodeDouble(double value, const QString& key)
{
    store(key, value);
}

void KeyedArchiver::failWithError(const QString& message)
{
    if (m_error.isNull())
        m_error = message.isNull() ? QStringLiteral("archive failed") : message;
}

quint64 KeyedArchiver::append(QVariant object)
{
    m_objects.append(std::move(object));
    return quint64(m_objects.size() - 1);
}

quint64 KeyedArchiver::classUid(const QStringList& hierarchy)
{
    const QString name = hierarchy.value(0);
    if (const auto found = m_classUids.constFind(name); found != m_classUids.cend())
        return *found;
    const quint64 uid = append(
        QVariantMap{{QStringLiteral("$classname"), name}, {QStringLiteral("$classes"), hierarchy}});
    m_classUids.insert(name, uid);
    return uid;
}

quint64 KeyedArchiver::uidFor(const QVariant& value)
{
    if (hasFailed() || !value.isValid())
        return 0;
    // Counted here so that every value, leaves included, sits at the depth the reader sees.
    if (m_depth >= keyedarchive::kMaxDepth) {
        failWithError(QStringLiteral("objects nest deeper than %1").arg(keyedarchive::kMaxDepth));
        return 0;
    }
    struct DepthGuard
    {
        int& depth;
        explicit DepthGuard(int& d)
            : depth(++d)
        {}
        ~DepthGuard() { --depth; }
    } guard(m_depth);

    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().isNull() ? 0 : append(value.toString());
    case QMetaType::QByteArray:
        return value.toByteArray().isNull() ? 0 : append(value.toByteArray());
    case QMetaType::Bool:
        return append(value.toBool());
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return append(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            break;
        return append(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return append(value.toDouble());
    case QMetaType::QDateTime:
        return uidForDate(value.toDateTime());
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return uidForArray(value.toList());
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return uidForDictionary(propertylist::dictionaryEntries(value));
    default:
        if (value.metaType() == QMetaType::fromType<std::shared_ptr<Archivable>>())
            return uidForObject(value.value<std::shared_ptr<Archivable>>());
        break;
    }
    failWithError(QStringLiteral("cannot archive a value of type %1")
                      .arg(QString::fromLatin1(value.typeName())));
    return 0;
}

quint64 KeyedArchiver::uidForObject(const std::shared_ptr<Archivable>& object)
{
    if (!object)
        return 0;
    if (const auto found = m_objectUids.constFind(object.get()); found != m_objectUids.cend())
        return *found;

    const QStringList hierarchy = object->archiveClassHierarchy();
    if (hierarchy.isEmpty() || hierarchy.front().isEmpty()) {
        failWithError(QStringLiteral("object without a class name"));
        return 0;
    }
    // The UID is taken before the object's own keys are written, so an object that is reached
    // again from inside itself is referenced rather than written forever.
    const quint64 uid = append(QVariant());
    m_objectUids.insert(object.get(), uid);
    const quint64 classRef = classUid(hierarchy);

    m_records.emplace_back();
    m_records.back().insert(QStringLiteral("$class"), uidValue(classRef));
    object->encodeWithCoder(*this);
    m_objects[qsizetype(uid)] = std::move(m_records.back());
    m_records.pop_back();
    return uid;
}

quint64 KeyedArchiver::uidForArray(const QVariantList& items)
{
    const quint64 uid = append(QVariant());
    QVariantList refs;
    refs.reserve(items.size());
    for (const QVariant& item : items)
        refs.append(uidValue(uidFor(item)));
    const quint64 classRef = classUid({QStringLiteral("NSArray"), QStringLiteral("NSObject")});
    m_objects[qsizetype(uid)] = QVariantMap{{QStringLiteral("NS.objects"), refs},
                                            {QStringLiteral("$class"), uidValue(classRef)}};
    return uid;
}

quint64 KeyedArchiver::uidForDictionary(const QList<std::pair<QString, QVariant>>& entries)
{
    const quint64 uid = append(QVariant());
    QVariantList keys;
    QVariantList objects;
    for (const auto& [key, item] : entries) {
        keys.append(uidValue(append(key)));
        objects.append(uidValue(uidFor(item)));
    }
    const quint64 classRef = classUid({QStringLiteral("NSDictionary"), QStringLiteral("NSObject")});
    m_objects[qsizetype(uid)] = QVariantMap{{QStringLiteral("NS.keys"), keys},
                                            {QStringLiteral("NS.objects"), objects},
                                            {QStringLiteral("$class"), uidValue(classRef)}};
    return uid;
}

quint64 KeyedArchiver::uidForDate(const QDateTime& date)
{
    if (!date.isValid())
        return 0;
    const double seconds = propertylist::referenceSeconds(date);
    const quint64 classRef = classUid({QStringLiteral("NSDate"), QStringLiteral("NSObject")});
    return append(QVariantMap{{QStringLiteral("NS.time"), seconds},
                              {QStringLiteral("$class"), uidValue(classRef)}});
}

std::optional<QByteArray> KeyedArchiver::encodedData(propertylist::Format format) const
{
    if (hasFailed() || m_records.size() != 1)
        return std::nullopt;
    const QVariantMap archive{
        {QStringLiteral("$archiver"), QStringLiteral("NSKeyedArchiver")},
        {QStringLiteral("$version"), qint64(100000)},
        {QStringLiteral("$top"), m_records.front()},
        {QStringLiteral("$objects"), m_objects},
    };
    return propertylist::write(archive, format);
}

std::optional<QByteArray> KeyedArchiver::archivedData(const QVariant& root,
                                                      propertylist::Format format,
                                                      const QString& rootKey)
{
    KeyedArchiver archiver;
    archiver.encodeObject(root, rootKey);
    return archiver.encodedData(format);
}

} // namespace dorvask
