/*
 * Reads a keyed archive back into values and objects, checking the types and references it meets.
 * The constructor validates the outer dictionary and opens "$top" as the current record; the
 * decode methods look up keys in the innermost record. References go through decodeUid, which
 * caches results and catches cycles, then through decodeRecord and decodeClassRecord, which may
 * run an object's initWithCoder and so come back to the decode methods. The first error sticks and
 * later lookups find nothing, so a default value means something only while hasFailed is false.
 */
#include "foundation/KeyedUnarchiver.h"

#include <algorithm>
#include <limits>

namespace dorvask {
namespace {

// Compile-time constants, so that allow-lists made during static initialisation see them.
constexpr QLatin1String kArrayClasses[] = {QLatin1String("NSArray"),
                                           QLatin1String("NSMutableArray")};
constexpr QLatin1String kDictionaryClasses[] = {QLatin1String("NSDictionary"),
                                                QLatin1String("NSMutableDictionary")};
constexpr QLatin1String kStringClasses[] = {QLatin1String("NSString"),
                                            QLatin1String("NSMutableString")};
constexpr QLatin1String kDataClasses[] = {QLatin1String("NSData"), QLatin1String("NSMutableData")};
constexpr QLatin1String kDateClass("NSDate");

template <size_t N>
bool isOneOf(const QString& name, const QLatin1String (&names)[N])
{
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Tests the exact type, so an integer found where a reference belongs is not taken for one.
bool isUid(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<PlistUid>();
}

} // namespace

AllowedClasses AllowedClasses::foundation()
{
    AllowedClasses result;
    // The braced list needs pointers of one type, so the four tables must have the same length,
    // two names each. The date has a single name and is added apart.
    for (const auto* names : {&kArrayClasses, &kDictionaryClasses, &kStringClasses, &kDataClasses})
        for (const QLatin1String name : *names)
            result.names.insert(QString(name));
    result.names.insert(QString(kDateClass));
    return result;
}

// Allowing a name again replaces its factory. The foundation names are matched earlier in
// decodeClassRecord, so a factory given for one of them is not called.
AllowedClasses& AllowedClasses::allow(const QString& className, Factory factory)
{
    names.insert(className);
    factories.insert(className, std::move(factory));
    return *this;
}

// After a failure here m_records stays empty and the error is set, so rawValue finds nothing.
KeyedUnarchiver::KeyedUnarchiver(const QByteArray& data, AllowedClasses allowed)
    : m_allowed(std::move(allowed))
{
    const auto plist = propertylist::read(data);
    if (!plist || plist->typeId() != QMetaType::QVariantMap) {
        failWithError(QStringLiteral("not a property list dictionary"));
        return;
    }
    const QVariantMap archive = plist->toMap();
    const QVariant archiver = archive.value(QStringLiteral("$archiver"));
    const QVariant version = archive.value(QStringLiteral("$version"));
    const QVariant top = archive.value(QStringLiteral("$top"));
    const QVariant objects = archive.value(QStringLiteral("$objects"));
    // A missing key gives an invalid variant, which fails these type tests as well, so absence
    // needs no check of its own.
    if (archiver.typeId() != QMetaType::QString ||
        archiver.toString() != QLatin1String("NSKeyedArchiver") ||
        version.typeId() != QMetaType::LongLong || top.typeId() != QMetaType::QVariantMap ||
        objects.typeId() != QMetaType::QVariantList) {
        failWithError(QStringLiteral("not a keyed archive"));
        return;
    }
    m_objects = objects.toList();
    // Emptiness has to be tested before front() is called. The first entry must be "$null" because
    // UID 0 is read as nil without looking at the table.
    if (m_objects.isEmpty() || m_objects.size() > keyedarchive::kMaxObjects ||
        m_objects.front() != QVariant(QStringLiteral("$null"))) {
        failWithError(QStringLiteral("bad object table"));
        return;
    }
    m_records.push_back(top.toMap());
    // These three vectors run parallel to m_objects, which does not change after this, so one
    // index serves them all.
    m_states.assign(size_t(m_objects.size()), State::Unseen);
    m_decoded.resize(size_t(m_objects.size()));
    m_weights.assign(size_t(m_objects.size()), 0);
}

// An invalid variant can mean a failure, a missing root key or a stored nil; the caller cannot
// tell which.
QVariant KeyedUnarchiver::unarchive(const QByteArray& data, const AllowedClasses& allowed,
                                    const QString& rootKey)
{
    KeyedUnarchiver unarchiver(data, allowed);
    if (unarchiver.hasFailed() || !unarchiver.containsValue(rootKey))
        return {};
    QVariant root = unarchiver.decodeObject(rootKey);
    return unarchiver.hasFailed() ? QVariant() : root;
}

void KeyedUnarchiver::failWithError(const QString& message)
{
    if (m_error.isNull())
        m_error = message.isNull() ? QStringLiteral("archive failed") : message;
}

std::optional<QVariant> KeyedUnarchiver::rawValue(const QString& key) const
{
    if (hasFailed() || m_records.empty())
        return std::nullopt;
    // Inside an initWithCoder this is the object's own record, so its keys do not mix with those
    // of the object around it.
    const QVariantMap& record = m_records.back();
    const auto found = record.constFind(keyedarchive::escapedKey(key));
    if (found == record.cend())
        return std::nullopt;
    return *found;
}

// Also true for a key that holds a nil reference, for which decodeObject gives an invalid variant.
bool KeyedUnarchiver::containsValue(const QString& key) const
{
    return rawValue(key).has_value();
}

// A missing key and nil both give an invalid variant without an error, but a scalar stored in the
// record itself is an error. The weight is added per call, so decoding a key twice counts its
// value twice.
QVariant KeyedUnarchiver::decodeObject(const QString& key)
{
    const auto raw = rawValue(key);
    if (!raw)
        return {};
    if (!isUid(*raw)) {
        failWithError(QStringLiteral("\"%1\" is not an object reference").arg(key));
        return {};
    }
    qint64 weight = 0;
    QVariant value = decodeUid(*raw, weight);
    addWeight(m_valuesHandedOut, weight);
    return hasFailed() ? QVariant() : value;
}

// Counts values as if shared ones were written out in full. A list of ten references to one list
// of ten strings weighs 1 + 10 * 11 = 111, however few records the table has. Capping the sum one
// past the limit keeps it from overflowing while it still tests as too large.
void KeyedUnarchiver::addWeight(qint64& total, qint64 weight)
{
    total = std::min(total + weight, keyedarchive::kMaxValues + 1);
    if (total > keyedarchive::kMaxValues)
        failWithError(QStringLiteral("more than %1 values").arg(keyedarchive::kMaxValues));
}

QVariant KeyedUnarchiver::decodeTyped(const QString& key, QMetaType type, const char* typeName)
{
    QVariant value = decodeObject(key);
    // Nil passes through, and the conversion in the callers turns it into a null text, date or
    // data, or an empty collection.
    if (!value.isValid() || value.metaType() == type)
        return value;
    failWithError(QStringLiteral("\"%1\" is not a %2").arg(key, QLatin1String(typeName)));
    return {};
}

QString KeyedUnarchiver::decodeString(const QString& key)
{
    return decodeTyped(key, QMetaType::fromType<QString>(), "string").toString();
}

QDateTime KeyedUnarchiver::decodeDate(const QString& key)
{
    return decodeTyped(key, QMetaType::fromType<QDateTime>(), "date").toDateTime();
}

QByteArray KeyedUnarchiver::decodeData(const QString& key)
{
    return decodeTyped(key, QMetaType::fromType<QByteArray>(), "data").toByteArray();
}

QVariantList KeyedUnarchiver::decodeArray(const QString& key)
{
    return decodeTyped(key, QMetaType::fromType<QVariantList>(), "array").toList();
}

QVariantMap KeyedUnarchiver::decodeDictionary(const QString& key)
{
    return decodeTyped(key, QMetaType::fromType<QVariantMap>(), "dictionary").toMap();
}

// A missing key reads as false without an error, and an integer other than 0 as true.
bool KeyedUnarchiver::decodeBool(const QString& key)
{
    const auto raw = rawValue(key);
    if (!raw)
        return false;
    if (raw->typeId() == QMetaType::Bool)
        return raw->toBool();
    if (raw->typeId() == QMetaType::LongLong)
        return raw->toLongLong() != 0;
    failWithError(QStringLiteral("\"%1\" is not a boolean").arg(key));
    return false;
}

// Accepts a bool as 1 or 0 but refuses a double, so no fraction is dropped unnoticed.
qint64 KeyedUnarchiver::decodeInt64(const QString& key)
{
    const auto raw = rawValue(key);
    if (!raw)
        return 0;
    if (raw->typeId() == QMetaType::LongLong || raw->typeId() == QMetaType::Bool)
        return raw->toLongLong();
    failWithError(QStringLiteral("\"%1\" is not an integer").arg(key));
    return 0;
}

// Reads the full width first, so 4294967296 is reported as an error rather than cut to 0. When
// decodeInt64 itself fails, its 0 passes the range test and its message stays.
qint32 KeyedUnarchiver::decodeInt32(const QString& key)
{
    const qint64 value = decodeInt64(key);
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max()) {
        failWithError(QStringLiteral("\"%1\" does not fit 32 bits").arg(key));
        return 0;
    }
    return qint32(value);
}

double KeyedUnarchiver::decodeDouble(const QString& key)
{
    const auto raw = rawValue(key);
    if (!raw)
        return 0;
    switch (raw->typeId()) {
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::Bool:
        return raw->toDouble();
    default:
        failWithError(QStringLiteral("\"%1\" is not a number").arg(key));
        return 0;
    }
}

// The weight is set to 0 first, so nil counts as nothing.
QVariant KeyedUnarchiver::decodeUid(const QVariant& reference, qint64& weight)
{
    weight = 0;
    if (hasFailed())
        return {};
    const quint64 uid = reference.value<PlistUid>().value;
    if (uid == 0)
        return {}; // the platform's nil
    if (uid >= quint64(m_objects.size())) {
        failWithError(QStringLiteral("UID %1 out of range").arg(uid));
        return {};
    }
    const size_t index = size_t(uid);
    switch (m_states[index]) {
    // A second reference gets the cached value, so an object shared in the archive is one shared
    // instance here too. Its weight is reported again, as it is now reachable in one more place.
    case State::Done:
        weight = m_weights[index];
        return m_decoded[index];
    // The object is still being decoded further up the call stack, so there is no finished value
    // to give.
    case State::Decoding:
        failWithError(QStringLiteral("object %1 contains itself").arg(uid));
        return {};
    case State::Unseen:
        break;
    }
    // Comes after the cache lookup, since a finished object needs no further recursion.
    if (m_depth >= keyedarchive::kMaxDepth) {
        failWithError(QStringLiteral("objects nest deeper than %1").arg(keyedarchive::kMaxDepth));
        return {};
    }

    // Has to be set before the recursion, or a cycle would run on until the depth limit.
    m_states[index] = State::Decoding;
    ++m_depth;
    QVariant value = decodeRecord(m_objects.at(qsizetype(index)), weight);
    --m_depth;
    if (hasFailed())
        return {};
    m_states[index] = State::Done;
    m_decoded[index] = value;
    m_weights[index] = weight;
    return value;
}

// Plain values stand in the table as themselves and weigh one. A dictionary is a record with a
// class, and other types, a bare reference among them, are errors.
QVariant KeyedUnarchiver::decodeRecord(const QVariant& entry, qint64& weight)
{
    weight = 1;
    switch (entry.typeId()) {
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::Bool:
    case QMetaType::Double:
    case QMetaType::QByteArray:
        return entry;
    case QMetaType::QVariantMap:
        break;
    default:
        failWithError(QStringLiteral("unexpected %1 in the object table")
                          .arg(QString::fromLatin1(entry.typeName())));
        return {};
    }
    const QVariantMap record = entry.toMap();
    const QString name = className(record);
    if (hasFailed())
        return {};
    // Tested before the contents are decoded, so a class outside the list has neither its factory
    // called nor its references followed.
    if (!m_allowed.names.contains(name)) {
        failWithError(QStringLiteral("class %1 is not allowed here").arg(name));
        return {};
    }
    return decodeClassRecord(name, record, weight);
}

// Reads the class record straight from the table and not through decodeUid, where it would fail
// for having no "$class" of its own.
QString KeyedUnarchiver::className(const QVariantMap& record)
{
    const QVariant classRef = record.value(QStringLiteral("$class"));
    if (!isUid(classRef)) {
        failWithError(QStringLiteral("object without a class"));
        return {};
    }
    const quint64 uid = classRef.value<PlistUid>().value;
    if (uid == 0 || uid >= quint64(m_objects.size())) {
        failWithError(QStringLiteral("class UID %1 out of range").arg(uid));
        return {};
    }
    const QVariant& classRecord = m_objects.at(qsizetype(uid));
    // toMap on another type gives an empty map, so the lookup can come before the type test.
    const QVariant name = classRecord.toMap().value(QStringLiteral("$classname"));
    if (classRecord.typeId() != QMetaType::QVariantMap || name.typeId() != QMetaType::QString) {
        failWithError(QStringLiteral("bad class record %1").arg(uid));
        return {};
    }
    return name.toString();
}

// Adds the items' weights to the one already counted for the collection. A nil item stays in the
// list as an invalid variant, which keeps the positions that dictionaries pair by.
std::optional<QVariantList> KeyedUnarchiver::decodeUidList(const QVariantMap& record,
                                                           const QString& key, qint64& weight)
{
    const QVariant refs = record.value(key);
    if (refs.typeId() != QMetaType::QVariantList) {
        failWithError(QStringLiteral("collection without %1").arg(key));
        return std::nullopt;
    }
    QVariantList values;
    const QVariantList list = refs.toList();
    values.reserve(list.size());
    for (const QVariant& ref : list) {
        if (!isUid(ref)) {
            failWithError(QStringLiteral("%1 holds a value that is not a reference").arg(key));
            return std::nullopt;
        }
        qint64 itemWeight = 0;
        values.append(decodeUid(ref, itemWeight));
        addWeight(weight, itemWeight);
        // Checked after each item, so a long list stops at the first failure, including one from
        // passing the value limit.
        if (hasFailed())
            return std::nullopt;
    }
    return values;
}

QVariant KeyedUnarchiver::decodeClassRecord(const QString& name, const QVariantMap& record,
                                            qint64& weight)
{
    if (isOneOf(name, kArrayClasses)) {
        const auto items = decodeUidList(record, QStringLiteral("NS.objects"), weight);
        return items ? QVariant(*items) : QVariant();
    }
    if (isOneOf(name, kDictionaryClasses)) {
        const auto keys = decodeUidList(record, QStringLiteral("NS.keys"), weight);
        // The values are decoded only if the keys succeeded. Both add to the same weight, so {"a":
        // 1} weighs 1 + 1 + 1 = 3.
        const auto values =
            keys ? decodeUidList(record, QStringLiteral("NS.objects"), weight) : std::nullopt;
        if (!values)
            return {};
        if (keys->size() != values->size()) {
            failWithError(QStringLiteral("dictionary keys and values differ in number"));
            return {};
        }
        QVariantMap map;
        for (qsizetype i = 0; i < keys->size(); ++i) {
            // A nil key is an invalid variant and fails here too. Where a key occurs twice, the
            // later pair replaces the earlier.
            if (keys->at(i).typeId() != QMetaType::QString) {
                failWithError(QStringLiteral("dictionary key that is not a string"));
                return {};
            }
            map.insert(keys->at(i).toString(), values->at(i));
        }
        return map;
    }
    if (name == kDateClass) {
        const QVariant time = record.value(QStringLiteral("NS.time"));
        // Whole seconds may be stored as an integer. A missing "NS.time" has neither type and ends
        // as a bad date.
        const auto date = time.typeId() == QMetaType::Double || time.typeId() == QMetaType::LongLong
                              ? propertylist::dateFromReferenceSeconds(time.toDouble())
                              : std::nullopt;
        if (!date) {
            failWithError(QStringLiteral("bad date"));
            return {};
        }
        return *date;
    }
    // KeyedArchiver writes strings and data as plain entries, which decodeRecord returns itself;
    // this branch reads those wrapped in a class record.
    if (isOneOf(name, kStringClasses) || isOneOf(name, kDataClasses)) {
        const bool isString = isOneOf(name, kStringClasses);
        const QVariant value =
            record.value(isString ? QStringLiteral("NS.string") : QStringLiteral("NS.data"));
        if (value.typeId() != (isString ? QMetaType::QString : QMetaType::QByteArray)) {
            failWithError(QStringLiteral("bad %1").arg(name));
            return {};
        }
        return value;
    }

    // One of ours. It weighs one wherever it is used; what it holds is counted as its reader
    // decodes it.
    const AllowedClasses::Factory factory = m_allowed.factories.value(name);
    // Null when the name has no factory or the factory makes nothing; both end in the error below.
    std::shared_ptr<Archivable> object = factory ? factory() : nullptr;
    if (!object) {
        failWithError(QStringLiteral("no way to make a %1").arg(name));
        return {};
    }
    // Makes this the innermost record, so the decode calls inside initWithCoder read this object's
    // keys. It is closed again before the failure test, so the object outside finds its own record
    // on top.
    m_records.push_back(record);
    object->initWithCoder(*this);
    m_records.pop_back();
    if (hasFailed())
        return {};
    // Stored as a pointer to Archivable whatever class the factory made, which is the type
    // KeyedArchiver::uidFor recognises.
    return QVariant::fromValue(std::move(object));
}

} // namespace dorvask
