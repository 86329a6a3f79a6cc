/*
 * Turns values and archivable objects into a keyed archive, in which they get numbered places in
 * one object table and refer to each other by number. Two forms share the walk that starts in
 * uidFor: one builds a property-list tree for any format, the other appends finished XML to
 * m_text. Containers take their number before their contents and get their record afterwards, and
 * both forms must number in the same order to give equal output. Objects call back into the encode
 * methods, which write to the innermost open record. The first failure sticks and leaves the
 * archive without data.
 */
#include "foundation/KeyedArchiver.h"

#include "foundation/KeyedUnarchiver.h"
#include "foundation/PlistXmlText.h"

#include <QDateTime>

#include <algorithm>
#include <limits>

namespace dorvask {
namespace {

namespace xmltext = propertylist::xmltext;

// Wraps the number in its own type, so that a reference cannot be mistaken for a plain integer;
// the unarchiver tests for exactly this type.
QVariant uidValue(quint64 uid)
{
    return QVariant::fromValue(PlistUid{uid});
}

// Archives number their objects in 32 bits, and the property-list writers keep no more.
constexpr quint64 kMaxArchiveUid = 0xffff'ffff;
// Objects sit in "$objects" two tabs in, the values of their records three.
constexpr int kObjectLevel = 2;

// Goes into the records as it is, without the escaping that store and storeEntry apply to the keys
// an object passes.
const QString& classKey()
{
    static const QString key = QStringLiteral("$class");
    return key;
}

// The first name becomes the record's "$classname", by which the unarchiver picks how to decode
// it, and is also the key in m_classUids.
const QStringList& arrayClasses()
{
    static const QStringList names{QStringLiteral("NSArray"), QStringLiteral("NSObject")};
    return names;
}

const QStringList& dictionaryClasses()
{
    static const QStringList names{QStringLiteral("NSDictionary"), QStringLiteral("NSObject")};
    return names;
}

const QStringList& dateClasses()
{
    static const QStringList names{QStringLiteral("NSDate"), QStringLiteral("NSObject")};
    return names;
}

// Writes the references one level below the array's own tags. An empty collection still gives a
// tag, as the key written before it needs a value.
void appendUidArray(QByteArray& out, int level, const std::vector<quint64>& uids)
{
    xmltext::indent(out, level);
    if (uids.empty()) {
        out.append("<array/>\n");
        return;
    }
    out.append("<array>\n");
    for (const quint64 uid : uids)
        xmltext::appendUid(out, level + 1, uid);
    xmltext::indent(out, level);
    out.append("</array>\n");
}

} // namespace

// Puts "$null" at index 0, so that UID 0 means nil throughout, and opens the record that becomes
// "$top". That record stays at the bottom of m_records until encodedData reads it.
KeyedArchiver::KeyedArchiver()
{
    m_objects.append(QStringLiteral("$null"));
    m_records.emplace_back();
}

KeyedArchiver::KeyedArchiver(DirectXml)
    : m_direct(true)
{
    m_text.reserve(16 * 1024);
    m_entries.emplace_back();
    // "$null" is the first object.
    (void)xmltext::appendString(m_text, kObjectLevel, QStringLiteral("$null"));
    // Keeps m_count equal to the number of objects written or reserved, so the next one gets UID
    // 1.
    m_count = 1;
}

// Adds to the innermost open record. Inserting into a map means that a key stored again replaces
// its earlier value.
void KeyedArchiver::store(const QString& key, QVariant value)
{
    m_records.back().insert(keyedarchive::escapedKey(key), std::move(value));
}

// The text form's store. Entries are collected in call order, repeats included; appendRecordText
// later sorts them and drops the earlier repeats, which gives the same result as the map in store.
void KeyedArchiver::storeEntry(const QString& key, TextEntry::Kind kind, qint64 integer,
                               double real)
{
    m_entries.back().push_back(TextEntry{keyedarchive::escapedKey(key), kind, integer, real});
}

// uidFor may open and close records of its own, but the innermost one is again the same when the
// reference is stored. A nil value still stores its key, with UID 0.
void KeyedArchiver::encodeObject(const QVariant& value, const QString& key)
{
    const quint64 uid = uidFor(value);
    if (m_direct)
        storeEntry(key, TextEntry::Uid, qint64(uid), 0);
    else
        store(key, uidValue(uid));
}

// Scalars given to this and the next encode methods sit in the record itself and take no place in
// the object table, unlike a bool passed to encodeObject.
void KeyedArchiver::encodeBool(bool value, const QString& key)
{
    if (m_direct)
        storeEntry(key, TextEntry::Bool, value ? 1 : 0, 0);
    else
        store(key, value);
}

void KeyedArchiver::encodeInt32(qint32 value, const QString& key)
{
    encodeInt64(value, key);
}

void KeyedArchiver::encodeInt64(qint64 value, const QString& key)
{
    if (m_direct)
        storeEntry(key, TextEntry::Integer, value, 0);
    else
        store(key, value);
}

void KeyedArchiver::encodeDouble(double value, const QString& key)
{
    if (m_direct)
        storeEntry(key, TextEntry::Real, 0, value);
    else
        store(key, value);
}

// Keeps the first message. A null one is replaced, because hasFailed recognises a failure by the
// error string not being null.
void KeyedArchiver::failWithError(const QString& message)
{
    if (m_error.isNull())
        m_error = message.isNull() ? QStringLiteral("archive failed") : message;
}

// The UID is the index in m_objects, so entries may be added at the end or replaced, but not
// removed or moved.
quint64 KeyedArchiver::append(QVariant object)
{
    m_objects.append(std::move(object));
    return quint64(m_objects.size() - 1);
}

// ---- Text form ------------------------------------------------------------------------------

quint64 KeyedArchiver::leafUid()
{
    // The caller must have appended one complete object just before, since an object's position in
    // the table is its UID.
    return m_count++;
}

// Closes the span written so far and adds an empty one as a placeholder for the record to come.
// With the list ["a", ["b"]] as root, the outer record reserves UID 1, "a" takes 2, the inner
// record reserves 3, "b" takes 4 and the array class 5.
std::pair<quint64, qsizetype> KeyedArchiver::reserveUid()
{
    if (m_cut < m_text.size())
        m_spans.push_back({m_cut, m_text.size()});
    m_cut = m_text.size();
    m_spans.push_back({});
    return {m_count++, qsizetype(m_spans.size() - 1)};
}

void KeyedArchiver::fillReserved(qsizetype span, qsizetype begin)
{
    // What was written since the last cut, before this record, are the objects it holds.
    if (m_cut < begin)
        m_spans.push_back({m_cut, begin});
    // The text stays where it was written and just its span goes to the reserved place. In the
    // example of reserveUid the inner record is written after "b" and the class, yet comes out
    // before them as object 3.
    m_spans[size_t(span)] = {begin, m_text.size()};
    // Text up to here now belongs to spans; without this step the record would be output a second
    // time.
    m_cut = m_text.size();
}

// Takes no UID itself; classUid does so right after. A name that cannot be written fails the
// archive, but the layout runs on to its end, as the text is then not handed out.
void KeyedArchiver::appendClassText(const QString& name, const QStringList& hierarchy)
{
    // In key order: "$classes" before "$classname".
    xmltext::indent(m_text, kObjectLevel);
    m_text.append("<dict>\n");
    xmltext::indent(m_text, kObjectLevel + 1);
    m_text.append("<key>$classes</key>\n");
    xmltext::indent(m_text, kObjectLevel + 1);
    m_text.append("<array>\n");
    for (const QString& className : hierarchy) {
        if (!xmltext::appendString(m_text, kObjectLevel + 2, className))
            failWithError(QStringLiteral("a class name the archive cannot carry"));
    }
    xmltext::indent(m_text, kObjectLevel + 1);
    m_text.append("</array>\n");
    xmltext::indent(m_text, kObjectLevel + 1);
    m_text.append("<key>$classname</key>\n");
    if (!xmltext::appendString(m_text, kObjectLevel + 1, name))
        failWithError(QStringLiteral("a class name the archive cannot carry"));
    xmltext::indent(m_text, kObjectLevel);
    m_text.append("</dict>\n");
}

// The record as the dictionary it is: keys in order, a key stored twice holding its last value.
bool KeyedArchiver::appendRecordText(QByteArray& out, std::vector<TextEntry>& entries, int level)
{
    // Has to be stable, so that entries with equal keys keep their call order. Entries a=1, b=2,
    // a=3 become a=1, a=3, b=2, and the loop skips a=1 because the next key is the same.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TextEntry& a, const TextEntry& b) { return a.key < b.key; });
    xmltext::indent(out, level);
    if (entries.empty()) {
        out.append("<dict/>\n");
        return true;
    }
    out.append("<dict>\n");
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i + 1 < entries.size() && entries[i + 1].key == entries[i].key)
            continue;
        const TextEntry& entry = entries[i];
        // On false, part of a record is left in out. Both callers then give up the archive, so it
        // is not used.
        if (!xmltext::appendKey(out, level + 1, entry.key))
            return false;
        switch (entry.kind) {
        case TextEntry::Uid:
            // Refused rather than cut to 32 bits, where it would point to a different object.
            if (quint64(entry.integer) > kMaxArchiveUid)
                return false;
            xmltext::appendUid(out, level + 1, quint64(entry.integer));
            break;
        case TextEntry::Bool:
            xmltext::appendBool(out, level + 1, entry.integer != 0);
            break;
        case TextEntry::Integer:
            xmltext::appendInteger(out, level + 1, entry.integer);
            break;
        case TextEntry::Real:
            xmltext::appendReal(out, level + 1, entry.real);
            break;
        }
    }
    xmltext::indent(out, level);
    out.append("</dict>\n");
    return true;
}

std::optional<QByteArray> KeyedArchiver::assembledText() const
{
    if (hasFailed() || m_entries.size() != 1)
        return std::nullopt;
    // "$top" goes last but one; its one record is short, so it is laid out apart.
    QByteArray top;
    // Copied because appendRecordText sorts in place and this method is const.
    std::vector<TextEntry> topEntries = m_entries.front();
    if (!appendRecordText(top, topEntries, 1))
        return std::nullopt;

    QByteArray out;
    out.reserve(m_text.size() + top.size() + 512);
    out.append(xmltext::header());
    // Laid out by hand in sorted key order, as the map in encodedData holds the same keys.
    out.append("<dict>\n"
               "\t<key>$archiver</key>\n"
               "\t<string>NSKeyedArchiver</string>\n"
               "\t<key>$objects</key>\n"
               "\t<array>\n");
    // The spans are in UID order, which differs from the order the text was written in.
    for (const TextSpan& span : m_spans)
        out.append(m_text.constData() + span.begin, span.end - span.begin);
    // Objects written after the last cut have no span yet. When the root is a plain string there
    // are no spans at all, and this outputs the whole of m_text.
    out.append(m_text.constData() + m_cut, m_text.size() - m_cut);
    out.append("\t</array>\n"
               "\t<key>$top</key>\n");
    out.append(top);
    out.append("\t<key>$version</key>\n"
               "\t<integer>100000</integer>\n"
               "</dict>\n");
    out.append(xmltext::footer());
    return out;
}

// ---- Both forms -----------------------------------------------------------------------------

quint64 KeyedArchiver::classUid(const QStringList& hierarchy)
{
    // Classes are shared by name alone: the hierarchy first seen with a name is written, and a
    // later one under that name is not looked at.
    const QString name = hierarchy.value(0);
    if (const auto found = m_classUids.constFind(name); found != m_classUids.cend())
        return *found;
    quint64 uid = 0;
    if (m_direct) {
        appendClassText(name, hierarchy);
        uid = leafUid();
    } else {
        uid = append(QVariantMap{{QStringLiteral("$classname"), name},
                                 {QStringLiteral("$classes"), hierarchy}});
    }
    m_classUids.insert(name, uid);
    return uid;
}

// Picks the writer by the variant's exact type and answers the UID of the object. 0 stands for nil
// and for failure alike, so callers can store it unchecked; the error string tells the two apart.
quint64 KeyedArchiver::uidFor(const QVariant& value)
{
    if (hasFailed() || !value.isValid())
        return 0;
    // Counted here so that every value, leaves included, sits at the depth the reader sees.
    if (m_depth >= keyedarchive::kMaxDepth) {
        failWithError(QStringLiteral("objects nest deeper than %1").arg(keyedarchive::kMaxDepth));
        return 0;
    }
    // Lowers the depth again on whichever of the many returns below is taken.
    struct DepthGuard
    {
        int& depth;
        explicit DepthGuard(int& d)
            : depth(++d)
        {}
        ~DepthGuard() { --depth; }
    } guard(m_depth);

    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString text = value.toString();
        if (text.isNull())
            return 0;
        if (!m_direct)
            return append(text);
        if (!xmltext::appendString(m_text, kObjectLevel, text)) {
            failWithError(QStringLiteral("a text the archive cannot carry"));
            return 0;
        }
        return leafUid();
    }
    case QMetaType::QByteArray: {
        const QByteArray data = value.toByteArray();
        if (data.isNull())
            return 0;
        if (!m_direct)
            return append(data);
        (void)xmltext::appendData(m_text, kObjectLevel, data);
        return leafUid();
    }
    case QMetaType::Bool:
        if (!m_direct)
            return append(value.toBool());
        xmltext::appendBool(m_text, kObjectLevel, value.toBool());
        return leafUid();
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        if (!m_direct)
            return append(value.toLongLong());
        xmltext::appendInteger(m_text, kObjectLevel, value.toLongLong());
        return leafUid();
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Integers are stored as signed 64 bits. A value above 9223372036854775807 leaves the
        // switch and fails the archive instead of turning negative.
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            break;
        if (!m_direct)
            return append(value.toLongLong());
        xmltext::appendInteger(m_text, kObjectLevel, value.toLongLong());
        return leafUid();
    case QMetaType::Double:
    case QMetaType::Float:
        if (!m_direct)
            return append(value.toDouble());
        xmltext::appendReal(m_text, kObjectLevel, value.toDouble());
        return leafUid();
    case QMetaType::QDateTime:
        return uidForDate(value.toDateTime());
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return uidForArray(value.toList());
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return uidForDictionary(propertylist::dictionaryEntries(value));
    default:
        // This type's ID is not a compile-time constant, so it cannot be a case label. The variant
        // must hold exactly this pointer type, not a pointer to a derived class.
        if (value.metaType() == QMetaType::fromType<std::shared_ptr<Archivable>>())
            return uidForObject(value.value<std::shared_ptr<Archivable>>());
        break;
    }
    failWithError(QStringLiteral("cannot archive a value of type %1")
                      .arg(QString::fromLatin1(value.typeName())));
    return 0;
}

// Objects are told apart by address: two references to one object share a record, while two equal
// objects get one each. Lists, dictionaries and strings have no such check and are written again
// each time they are met.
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
    if (m_direct) {
        const auto [uid, span] = reserveUid();
        m_objectUids.insert(object.get(), uid);
        const quint64 classRef = classUid(hierarchy);
        m_entries.emplace_back();
        m_entries.back().reserve(32);
        m_entries.back().push_back(TextEntry{classKey(), TextEntry::Uid, qint64(classRef), 0});
        object->encodeWithCoder(*this);
        std::vector<TextEntry> entries = std::move(m_entries.back());
        m_entries.pop_back();
        // What the object holds is in m_text by now, so its record can follow in one piece.
        // Started earlier, it would be interrupted by the text of its contents.
        const qsizetype begin = m_text.size();
        if (!appendRecordText(m_text, entries, kObjectLevel))
            failWithError(QStringLiteral("a key the archive cannot carry"));
        fillReserved(span, begin);
        return uid;
    }
    // An invalid variant holds the index while the contents are appended behind it.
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

// Numbers the list first, then its items, then the class if it is new. Both branches keep this
// order, or the two forms would differ. A nil item stays as UID 0, so the positions do not shift.
quint64 KeyedArchiver::uidForArray(const QVariantList& items)
{
    if (m_direct) {
        const auto [uid, span] = reserveUid();
        std::vector<quint64> refs;
        refs.reserve(size_t(items.size()));
        for (const QVariant& item : items)
            refs.push_back(uidFor(item));
        // Must come before begin is taken: on first use the class writes its own text, which would
        // otherwise land inside this record.
        const quint64 classRef = classUid(arrayClasses());
        // In key order: "$class", "NS.objects".
        const qsizetype begin = m_text.size();
        xmltext::indent(m_text, kObjectLevel);
        m_text.append("<dict>\n");
        xmltext::indent(m_text, kObjectLevel + 1);
        m_text.append("<key>$class</key>\n");
        xmltext::appendUid(m_text, kObjectLevel + 1, classRef);
        xmltext::indent(m_text, kObjectLevel + 1);
        m_text.append("<key>NS.objects</key>\n");
        appendUidArray(m_text, kObjectLevel + 1, refs);
        xmltext::indent(m_text, kObjectLevel);
        m_text.append("</dict>\n");
        fillReserved(span, begin);
        return uid;
    }
    const quint64 uid = append(QVariant());
    QVariantList refs;
    refs.reserve(items.size());
    for (const QVariant& item : items)
        refs.append(uidValue(uidFor(item)));
    const quint64 classRef = classUid(arrayClasses());
    m_objects[qsizetype(uid)] = QVariantMap{{QStringLiteral("NS.objects"), refs},
                                            {QStringLiteral("$class"), uidValue(classRef)}};
    return uid;
}

// Writes keys and values in turn: for a root {"a": 1} the record is object 1, "a" is 2, the number
// 3 and the class 4. The two reference lists stay parallel, as the reader pairs them by position.
quint64 KeyedArchiver::uidForDictionary(const QList<std::pair<QString, QVariant>>& entries)
{
    if (m_direct) {
        const auto [uid, span] = reserveUid();
        std::vector<quint64> keys;
        std::vector<quint64> objects;
        for (const auto& [key, item] : entries) {
            if (!xmltext::appendString(m_text, kObjectLevel, key)) {
                failWithError(QStringLiteral("a key the archive cannot carry"));
                // The reserved span stays empty, but the error just set keeps the text from being
                // assembled.
                return 0;
            }
            keys.push_back(leafUid());
            objects.push_back(uidFor(item));
        }
        const quint64 classRef = classUid(dictionaryClasses());
        // In key order: "$class", "NS.keys", "NS.objects".
        const qsizetype begin = m_text.size();
        xmltext::indent(m_text, kObjectLevel);
        m_text.append("<dict>\n");
        xmltext::indent(m_text, kObjectLevel + 1);
        m_text.append("<key>$class</key>\n");
        xmltext::appendUid(m_text, kObjectLevel + 1, classRef);
        xmltext::indent(m_text, kObjectLevel + 1);
        m_text.append("<key>NS.keys</key>\n");
        appendUidArray(m_text, kObjectLevel + 1, keys);
        xmltext::indent(m_text, kObjectLevel + 1);
        m_text.append("<key>NS.objects</key>\n");
        appendUidArray(m_text, kObjectLevel + 1, objects);
        xmltext::indent(m_text, kObjectLevel);
        m_text.append("</dict>\n");
        fillReserved(span, begin);
        return uid;
    }
    const quint64 uid = append(QVariant());
    QVariantList keys;
    QVariantList objects;
    for (const auto& [key, item] : entries) {
        // Keys bypass uidFor, so even a null key gets an object of its own and not UID 0.
        keys.append(uidValue(append(key)));
        objects.append(uidValue(uidFor(item)));
    }
    const quint64 classRef = classUid(dictionaryClasses());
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
    // Comes first because a new class writes its text at once, which must not fall inside the
    // date's record. A date holds nothing else, so no UID has to be reserved.
    const quint64 classRef = classUid(dateClasses());
    if (!m_direct) {
        return append(QVariantMap{{QStringLiteral("NS.time"), seconds},
                                  {QStringLiteral("$class"), uidValue(classRef)}});
    }
    // In key order: "$class", "NS.time".
    xmltext::indent(m_text, kObjectLevel);
    m_text.append("<dict>\n");
    xmltext::indent(m_text, kObjectLevel + 1);
    m_text.append("<key>$class</key>\n");
    xmltext::appendUid(m_text, kObjectLevel + 1, classRef);
    xmltext::indent(m_text, kObjectLevel + 1);
    m_text.append("<key>NS.time</key>\n");
    xmltext::appendReal(m_text, kObjectLevel + 1, seconds);
    xmltext::indent(m_text, kObjectLevel);
    m_text.append("</dict>\n");
    return leafUid();
}

std::optional<QByteArray> KeyedArchiver::encodedData(propertylist::Format format) const
{
    // The text form holds finished XML and no tree from which another format could be written.
    if (m_direct)
        return format == propertylist::Format::Xml ? assembledText() : std::nullopt;
    if (hasFailed() || m_records.size() != 1)
        return std::nullopt;
    // The version is given as qint64 because the unarchiver accepts no other type for it.
    const QVariantMap archive{
        {QStringLiteral("$archiver"), QStringLiteral("NSKeyedArchiver")},
        {QStringLiteral("$version"), qint64(100000)},
        {QStringLiteral("$top"), m_records.front()},
        {QStringLiteral("$objects"), m_objects},
    };
    return propertylist::write(archive, format);
}

// Failures need no check here, since encodedData answers nullopt for them.
std::optional<QByteArray> KeyedArchiver::archivedData(const QVariant& root,
                                                      propertylist::Format format,
                                                      const QString& rootKey)
{
    if (format == propertylist::Format::Xml) {
        KeyedArchiver archiver{DirectXml{}};
        archiver.encodeObject(root, rootKey);
        return archiver.encodedData(format);
    }
    KeyedArchiver archiver;
    archiver.encodeObject(root, rootKey);
    return archiver.encodedData(format);
}

} // namespace dorvask
