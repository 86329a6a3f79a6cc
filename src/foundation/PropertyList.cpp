#include "foundation/PropertyList.h"

#include "foundation/PlistXmlText.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QTimeZone>
#include <QXmlStreamReader>
#include <QtEndian>

#include <plist/plist.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <vector>

// Reading is ours, writing goes through libplist. The library's readers are old, not built with
// the sanitizers and lenient in ways that hurt here: its binary reader follows shared references
// by copying (a small file can expand without bound) and recurses as deep as the file nests, and
// its XML reader silently turns a malformed integer or date into 0 or 1970 and overflows on far
// dates. Validating the bytes well enough to hand them over would take a complete parser anyway,
// so the parser builds the Qt values itself: the binary one with an explicit stack, the XML one
// on QXmlStreamReader. What we write is our own data, so the library's writers are fine; XML is
// written straight as text in the library's exact layout, which is faster (see XmlTextWriter).

namespace dorvask::propertylist {
namespace {

constexpr qint64 kReferenceMSecs = 978'307'200'000; // 2001-01-01 00:00:00 UTC
// Far beyond any real date, near enough that the milliseconds fit a qint64 comfortably.
constexpr double kMaxDateSeconds = 1e12;

// An empty string or data read from a file is a value, never the null that callers take for
// "absent" (keyed archives write a null text as nil).
QString present(QString text)
{
    return text.isNull() ? QString(QLatin1String("")) : text;
}

QByteArray present(QByteArray data)
{
    return data.isNull() ? QByteArray("") : data;
}

// Archives number their objects in 32 bits, and the writing library keeps no more.
constexpr quint64 kMaxUid = 0xffff'ffff;

QVariant integerValue(qint64 value)
{
    return QVariant::fromValue(value);
}

// ---------------------------------------------------------------------------------------------
// Binary form: "bplist00", the objects, an offset table and a 32-byte trailer.

constexpr char kBinaryMagic[] = "bplist00";
constexpr qsizetype kMagicSize = 8;
constexpr qsizetype kTrailerSize = 32;

class BinaryReader
{
public:
    explicit BinaryReader(const QByteArray& data)
        : m_data(reinterpret_cast<const uchar*>(data.constData()))
        , m_size(data.size())
    {}

    std::optional<QVariant> read();

private:
    enum class Kind : quint8
    {
        Scalar,
        Array,
        Dict
    };
    enum class State : quint8
    {
        Unseen,
        Open,
        Done
    };

    struct Object
    {
        quint8 marker = 0;
        quint64 count = 0;     // bytes, characters or entries, as the marker says
        qsizetype payload = 0; // where the object's content starts
        Kind kind = Kind::Scalar;
    };

    struct Frame
    {
        quint64 index = 0;
        Object object;
        std::vector<quint64> refs; // arrays: the items; dictionaries: the keys, then the values
        size_t next = 0;
    };

    bool readTrailer();
    quint64 bigEndian(qsizetype pos, int width) const;
    std::optional<Object> object(quint64 index) const;
    std::optional<QVariant> scalar(const Object& object) const;
    bool open(quint64 index, std::vector<Frame>& stack);
    bool close(const Frame& frame);

    const uchar* m_data;
    qsizetype m_size;
    int m_offsetSize = 0;
    int m_refSize = 0;
    quint64 m_objectCount = 0;
    quint64 m_top = 0;
    qsizetype m_tableOffset = 0;

    std::vector<State> m_state;
    std::vector<QVariant> m_values;
    std::vector<qint64> m_nodes; // values reachable from the object, references counted apart
    std::vector<int> m_heights;  // longest chain of containers from the object down
};

quint64 BinaryReader::bigEndian(qsizetype pos, int width) const
{
    quint64 value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | m_data[pos + i];
    return value;
}

bool BinaryReader::readTrailer()
{
    if (m_size < kMagicSize + 1 + kTrailerSize || m_size > kMaxInputSize)
        return false;
    const qsizetype trailer = m_size - kTrailerSize;
    m_offsetSize = m_data[trailer + 6];
    m_refSize = m_data[trailer + 7];
    m_objectCount = bigEndian(trailer + 8, 8);
    m_top = bigEndian(trailer + 16, 8);
    const quint64 tableOffset = bigEndian(trailer + 24, 8);

    if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
        return false;
    if (m_objectCount == 0 || m_objectCount > quint64(kMaxNodes) || m_top >= m_objectCount)
        return false;
    // The objects lie between the magic and the table, the table between the objects and the
    // trailer; every size below is at most 64 MiB, so none of the sums overflow.
    if (tableOffset <= quint64(kMagicSize) || tableOffset >= quint64(trailer))
        return false;
    if (m_objectCount * quint64(m_offsetSize) > quint64(trailer) - tableOffset)
        return false;
    m_tableOffset = qsizetype(tableOffset);
    return true;
}

std::optional<BinaryReader::Object> BinaryReader::object(quint64 index) const
{
    const quint64 offset = bigEndian(m_tableOffset + qsizetype(index) * m_offsetSize, m_offsetSize);
    if (offset < quint64(kMagicSize) || offset >= quint64(m_tableOffset))
        return std::nullopt;

    Object result;
    qsizetype pos = qsizetype(offset);
    result.marker = m_data[pos++];
    const quint8 type = result.marker >> 4;
    const quint8 info = result.marker & 0x0f;
    const qsizetype end = m_tableOffset;

    quint64 unit = 0; // bytes per counted element, for the kinds that carry a count
    switch (type) {
    case 0x4: // data
    case 0x5: // ASCII string
        unit = 1;
        break;
    case 0x6: // UTF-16 string
        unit = 2;
        break;
    case 0xa:
        unit = quint64(m_refSize);
        result.kind = Kind::Array;
        break;
    case 0xd:
        unit = 2 * quint64(m_refSize);
        result.kind = Kind::Dict;
        break;
    default:
        break;
    }

    if (unit != 0) {
        result.count = info;
        if (info == 0x0f) {
            // The count does not fit the marker: an integer object follows with it.
            if (pos >= end)
                return std::nullopt;
            const quint8 intMarker = m_data[pos++];
            const int width = 1 << (intMarker & 0x0f);
            if ((intMarker >> 4) != 0x1 || width > 8 || end - pos < width)
                return std::nullopt;
            result.count = bigEndian(pos, width);
            pos += width;
        }
        if (result.count > quint64(end - pos) / unit)
            return std::nullopt;
    }
    result.payload = pos;
    return result;
}

std::optional<QVariant> BinaryReader::scalar(const Object& object) const
{
    const quint8 type = object.marker >> 4;
    const quint8 info = object.marker & 0x0f;
    const qsizetype pos = object.payload;
    const qsizetype available = m_tableOffset - pos;

    switch (type) {
    case 0x0:
        if (info == 0x8 || info == 0x9)
            return QVariant(info == 0x9);
        return std::nullopt; // null and fill have no Qt value
    case 0x1: {
        if (info > 4 || available < (qsizetype(1) << info))
            return std::nullopt;
        if (info < 3) // one, two and four bytes are unsigned
            return integerValue(qint64(bigEndian(pos, 1 << info)));
        if (info == 3)
            return integerValue(qint64(bigEndian(pos, 8)));
        // Sixteen bytes: taken when the value fits a qint64.
        const quint64 high = bigEndian(pos, 8);
        const quint64 low = bigEndian(pos + 8, 8);
        const bool fitsPositive = high == 0 && low <= quint64(std::numeric_limits<qint64>::max());
        const bool fitsNegative =
            high == ~quint64(0) && low > quint64(std::numeric_limits<qint64>::max());
        if (!fitsPositive && !fitsNegative)
            return std::nullopt;
        return integerValue(qint64(low));
    }
    case 0x2:
    case 0x3: {
        const bool isDate = type == 0x3;
        if ((isDate && info != 3) || (!isDate && info != 2 && info != 3))
            return std::nullopt;
        const int width = 1 << info;
        if (available < width)
            return std::nullopt;
        double value = 0;
        if (width == 4) {
            const quint32 bits = quint32(bigEndian(pos, 4));
            float single = 0;
            std::memcpy(&single, &bits, sizeof single);
            value = single;
        } else {
            const quint64 bits = bigEndian(pos, 8);
            std::memcpy(&value, &bits, sizeof value);
        }
        if (!isDate)
            return QVariant(value);
        if (auto date = dateFromReferenceSeconds(value))
            return QVariant(*date);
        return std::nullopt;
    }
    case 0x4:
        return QVariant(present(
            QByteArray(reinterpret_cast<const char*>(m_data + pos), qsizetype(object.count))));
    case 0x5:
        return QVariant(present(QString::fromLatin1(reinterpret_cast<const char*>(m_data + pos),
                                                    qsizetype(object.count))));
    case 0x6: {
        QString text(qsizetype(object.count), Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i)
            text[i] = QChar(char16_t(bigEndian(pos + 2 * i, 2)));
        return QVariant(present(text));
    }
    case 0x8: {
        const int width = info + 1;
        if (width > 8 || available < width || bigEndian(pos, width) > kMaxUid)
            return std::nullopt;
        return QVariant::fromValue(PlistUid{bigEndian(pos, width)});
    }
    default:
        return std::nullopt; // sets, ordered sets and unknown markers
    }
}

bool BinaryReader::open(quint64 index, std::vector<Frame>& stack)
{
    const auto found = object(index);
    if (!found)
        return false;
    if (found->kind == Kind::Scalar) {
        auto value = scalar(*found);
        if (!value)
            return false;
        m_values[index] = std::move(*value);
        m_nodes[index] = 1;
        m_heights[index] = 0;
        m_state[index] = State::Done;
        return true;
    }
    if (stack.size() >= size_t(kMaxDepth))
        return false;
    Frame frame;
    frame.index = index;
    frame.object = *found;
    const quint64 refCount = found->kind == Kind::Dict ? 2 * found->count : found->count;
    frame.refs.reserve(refCount);
    for (quint64 i = 0; i < refCount; ++i) {
        const quint64 ref = bigEndian(found->payload + qsizetype(i) * m_refSize, m_refSize);
        if (ref >= m_objectCount)
            return false;
        frame.refs.push_back(ref);
    }
    m_state[index] = State::Open;
    stack.push_back(std::move(frame));
    return true;
}

bool BinaryReader::close(const Frame& frame)
{
    qint64 nodes = 1;
    int height = 0;
    for (const quint64 ref : frame.refs) {
        nodes = std::min(nodes + m_nodes[ref], kMaxNodes + 1);
        height = std::max(height, m_heights[ref]);
    }
    ++height;
    if (nodes > kMaxNodes || height > kMaxDepth)
        return false;

    if (frame.object.kind == Kind::Array) {
        QVariantList list;
        list.reserve(qsizetype(frame.refs.size()));
        for (const quint64 ref : frame.refs)
            list.append(m_values[ref]);
        m_values[frame.index] = std::move(list);
    } else {
        QVariantMap map;
        const size_t count = frame.refs.size() / 2;
        for (size_t i = 0; i < count; ++i) {
            const QVariant& key = m_values[frame.refs[i]];
            if (key.typeId() != QMetaType::QString)
                return false;
            map.insert(key.toString(), m_values[frame.refs[count + i]]);
        }
        m_values[frame.index] = std::move(map);
    }
    m_nodes[frame.index] = nodes;
    m_heights[frame.index] = height;
    m_state[frame.index] = State::Done;
    return true;
}

std::optional<QVariant> BinaryReader::read()
{
    if (!readTrailer())
        return std::nullopt;
    m_state.assign(m_objectCount, State::Unseen);
    m_values.resize(m_objectCount);
    m_nodes.assign(m_objectCount, 0);
    m_heights.assign(m_objectCount, 0);

    // Depth first with a stack of our own; each object is decoded once and shared by every
    // reference to it (Qt's containers share their data on copy), while the node count and
    // height still count every path, so a tower of shared references is refused rather than
    // handed to a caller that walks it.
    std::vector<Frame> stack;
    if (!open(m_top, stack))
        return std::nullopt;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.refs.size()) {
            if (!close(frame))
                return std::nullopt;
            stack.pop_back();
            continue;
        }
        const quint64 ref = frame.refs[frame.next];
        switch (m_state[ref]) {
        case State::Done:
            ++frame.next;
            break;
        case State::Open: // a container inside itself
            return std::nullopt;
        case State::Unseen:
            if (!open(ref, stack)) // may reallocate the stack; `frame` is not used after this
                return std::nullopt;
            break;
        }
    }
    return std::move(m_values[m_top]);
}

// ---------------------------------------------------------------------------------------------
// XML form.

class XmlReader
{
public:
    explicit XmlReader(const QByteArray& data)
        : m_xml(data)
    {}

    std::optional<QVariant> read();

private:
    struct Frame
    {
        bool isDict = false;
        QVariantList list;
        QVariantMap map;
        QString key;
        bool hasKey = false;
    };

    bool startElement();
    bool endElement();
    bool addValue(QVariant value);
    bool countNode() { return ++m_nodes <= kMaxNodes; }
    std::optional<QVariant> scalar(QStringView name);

    QXmlStreamReader m_xml;
    std::vector<Frame> m_stack;
    std::optional<QVariant> m_result;
    qint64 m_nodes = 0;
    bool m_inPlist = false;
    bool m_plistSeen = false;
};

std::optional<QVariant> XmlReader::read()
{
    while (!m_xml.atEnd()) {
        switch (m_xml.readNext()) {
        case QXmlStreamReader::StartDocument:
        case QXmlStreamReader::EndDocument:
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            break;
        case QXmlStreamReader::DTD:
            // The usual doctype names an external file we never fetch; declared entities
            // would only be a way to make a small file expand.
            if (!m_xml.entityDeclarations().isEmpty())
                return std::nullopt;
            break;
        case QXmlStreamReader::Characters:
            if (!m_xml.isWhitespace())
                return std::nullopt;
            break;
        case QXmlStreamReader::StartElement:
            if (!startElement())
                return std::nullopt;
            break;
        case QXmlStreamReader::EndElement:
            if (!endElement())
                return std::nullopt;
            break;
        case QXmlStreamReader::EntityReference:
        case QXmlStreamReader::Invalid:
        case QXmlStreamReader::NoToken:
            return std::nullopt;
        }
    }
    if (m_xml.hasError() || !m_plistSeen || m_inPlist)
        return std::nullopt;
    return m_result;
}

bool XmlReader::startElement()
{
    const QStringView name = m_xml.qualifiedName();
    if (!m_inPlist) {
        if (m_plistSeen || name != QLatin1String("plist"))
            return false;
        m_inPlist = m_plistSeen = true;
        return true;
    }
    if (!countNode())
        return false;

    if (!m_stack.empty() && m_stack.back().isDict && !m_stack.back().hasKey) {
        if (name != QLatin1String("key"))
            return false;
        Frame& frame = m_stack.back();
        frame.key = present(m_xml.readElementText());
        frame.hasKey = !m_xml.hasError();
        return frame.hasKey;
    }
    if (name == QLatin1String("dict") || name == QLatin1String("array")) {
        if (m_stack.size() >= size_t(kMaxDepth))
            return false;
        Frame frame;
        frame.isDict = name == QLatin1String("dict");
        m_stack.push_back(std::move(frame));
        return true;
    }
    auto value = scalar(name);
    return value && addValue(std::move(*value));
}

bool XmlReader::endElement()
{
    if (m_stack.empty()) {
        // Scalars consume their own end tags, so this can only close the plist element.
        m_inPlist = false;
        return m_result.has_value();
    }
    Frame frame = std::move(m_stack.back());
    m_stack.pop_back();
    if (!frame.isDict)
        return addValue(std::move(frame.list));
    if (frame.hasKey)
        return false; // a key without its value
    // Keyed archives written as XML carry their references as {CF$UID: n}.
    const auto uidKey = QStringLiteral("CF$UID");
    if (frame.map.size() == 1 && frame.map.contains(uidKey)) {
        const QVariant uid = frame.map.value(uidKey);
        if (uid.typeId() == QMetaType::LongLong && uid.toLongLong() >= 0 &&
            quint64(uid.toLongLong()) <= kMaxUid)
            return addValue(QVariant::fromValue(PlistUid{quint64(uid.toLongLong())}));
    }
    return addValue(std::move(frame.map));
}

bool XmlReader::addValue(QVariant value)
{
    if (m_stack.empty()) {
        if (m_result)
            return false; // a plist holds one root value
        m_result = std::move(value);
        return true;
    }
    Frame& frame = m_stack.back();
    if (frame.isDict) {
        frame.map.insert(frame.key, std::move(value));
        frame.hasKey = false;
    } else {
        frame.list.append(std::move(value));
    }
    return true;
}

std::optional<QDateTime> parseXmlDate(QStringView text)
{
    // Exactly the form the platform writes: 2001-01-01T00:00:00Z.
    static const QString shape = QStringLiteral("dddd-dd-ddTdd:dd:ddZ");
    if (text.size() != shape.size())
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool digit = shape[i] == QLatin1Char('d');
        if (digit ? !text[i].isDigit() || text[i].unicode() > '9' : text[i] != shape[i])
            return std::nullopt;
    }
    const auto number = [&](qsizetype from, qsizetype length) {
        return text.mid(from, length).toInt();
    };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc());
}

std::optional<double> parseXmlReal(const QString& text)
{
    const QString lower = text.toLower();
    if (lower == QLatin1String("nan"))
        return std::numeric_limits<double>::quiet_NaN();
    for (const char* name : {"inf", "+inf", "infinity", "+infinity"}) {
        if (lower == QLatin1String(name))
            return std::numeric_limits<double>::infinity();
    }
    if (lower == QLatin1String("-inf") || lower == QLatin1String("-infinity"))
        return -std::numeric_limits<double>::infinity();
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<QVariant> XmlReader::scalar(QStringView name)
{
    const QString text = m_xml.readElementText();
    if (m_xml.hasError())
        return std::nullopt;
    const QString trimmed = text.trimmed();

    if (name == QLatin1String("string"))
        return QVariant(present(text));
    if (name == QLatin1String("integer")) {
        bool ok = false;
        const qint64 value = trimmed.toLongLong(&ok, 10);
        return ok ? std::optional(integerValue(value)) : std::nullopt;
    }
    if (name == QLatin1String("real")) {
        const auto value = parseXmlReal(trimmed);
        return value ? std::optional(QVariant(*value)) : std::nullopt;
    }
    if (name == QLatin1String("true") || name == QLatin1String("false")) {
        if (!trimmed.isEmpty())
            return std::nullopt;
        return QVariant(name == QLatin1String("true"));
    }
    if (name == QLatin1String("date")) {
        const auto date = parseXmlDate(trimmed);
        return date ? std::optional(QVariant(*date)) : std::nullopt;
    }
    if (name == QLatin1String("data")) {
        QByteArray base64;
        base64.reserve(text.size());
        for (const QChar c : text) {
            if (c.isSpace())
                continue;
            if (c.unicode() > 0x7f)
                return std::nullopt;
            base64.append(char(c.unicode()));
        }
        auto decoded =
            QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return QVariant(present(*decoded));
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Writing through libplist.

struct PlistDeleter
{
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistNode = std::unique_ptr<void, PlistDeleter>;

// Whether the library can write the text: no NUL, no lone surrogate, and in XML none of the
// control characters XML forbids.
class Writer
{
public:
    explicit Writer(Format format)
        : m_format(format)
    {}

    PlistNode node(const QVariant& value, int depth) const;

private:
    bool writable(const QString& text) const;
    PlistNode date(const QDateTime& value) const;
    PlistNode dict(const QList<std::pair<QString, QVariant>>& entries, int depth) const;

    Format m_format;
};

bool Writer::writable(const QString& text) const
{
    return xmltext::isWritableText(text, m_format == Format::Xml);
}

PlistNode Writer::date(const QDateTime& value) const
{
    if (!value.isValid())
        return nullptr;
    const qint64 msecs = value.toMSecsSinceEpoch() - kReferenceMSecs;
    const qint64 seconds = msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
    const qint64 millis = msecs - seconds * 1000;
    if (seconds < std::numeric_limits<int32_t>::min() ||
        seconds > std::numeric_limits<int32_t>::max())
        return nullptr;
    return PlistNode(plist_new_date(int32_t(seconds), int32_t(millis * 1000)));
}

PlistNode Writer::dict(const QList<std::pair<QString, QVariant>>& entries, int depth) const
{
    PlistNode result(plist_new_dict());
    for (const auto& [key, item] : entries) {
        PlistNode child = node(item, depth + 1);
        if (!child || !writable(key))
            return nullptr;
        plist_dict_set_item(result.get(), key.toUtf8().constData(), child.release());
    }
    return result;
}

PlistNode Writer::node(const QVariant& value, int depth) const
{
    if (depth > kMaxDepth)
        return nullptr;

    switch (value.typeId()) {
    case QMetaType::Bool:
        return PlistNode(plist_new_bool(value.toBool() ? 1 : 0));
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        // The library keeps integers unsigned and writes them back as signed 64-bit values.
        return PlistNode(plist_new_uint(quint64(value.toLongLong())));
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return nullptr;
        return PlistNode(plist_new_uint(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return PlistNode(plist_new_real(value.toDouble()));
    case QMetaType::QString: {
        const QString text = value.toString();
        if (!writable(text))
            return nullptr;
        return PlistNode(plist_new_string(text.toUtf8().constData()));
    }
    case QMetaType::QByteArray: {
        const QByteArray data = value.toByteArray();
        return PlistNode(plist_new_data(data.constData(), quint64(data.size())));
    }
    case QMetaType::QDateTime:
        return date(value.toDateTime());
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        PlistNode result(plist_new_array());
        for (const QVariant& item : value.toList()) {
            PlistNode child = node(item, depth + 1);
            if (!child)
                return nullptr;
            plist_array_append_item(result.get(), child.release());
        }
        return result;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return dict(dictionaryEntries(value), depth);
    default:
        if (value.typeId() == qMetaTypeId<PlistUid>() && value.value<PlistUid>().value <= kMaxUid)
            return PlistNode(plist_new_uid(value.value<PlistUid>().value));
        return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// XML written straight into one buffer. Device synchronisation writes many megabytes of XML
// archives, and building the library's node tree first, letting it print that, and copying its
// text once more cost more than the text itself. The bytes are the library's to the letter (peers
// read what it writes; a test holds the two side by side); the layout lives in PlistXmlText.

class XmlTextWriter
{
public:
    // Nullopt for a value the library's writer refuses too, or one it lays out differently.
    std::optional<QByteArray> write(const QVariant& value)
    {
        m_out.reserve(4096);
        m_out.append(xmltext::header());
        if (!node(value, 1, 0))
            return std::nullopt;
        m_out.append(xmltext::footer());
        return std::move(m_out);
    }

private:
    void indent(int level) { xmltext::indent(m_out, level); }

    bool date(int level, const QDateTime& value)
    {
        if (!value.isValid())
            return false;
        const qint64 msecs = value.toMSecsSinceEpoch() - kReferenceMSecs;
        const qint64 seconds = msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
        if (seconds < std::numeric_limits<int32_t>::min() ||
            seconds > std::numeric_limits<int32_t>::max())
            return false;
        // The library keeps the moment as fractional seconds and prints the whole seconds
        // towards zero.
        const time_t since1970 = time_t(msecs / 1000 + kReferenceMSecs / 1000);
        struct tm parts = {};
        if (gmtime_r(&since1970, &parts) == nullptr)
            return false;
        char buffer[32];
        const size_t length = strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &parts);
        if (length == 0)
            return false;
        indent(level);
        m_out.append("<date>");
        m_out.append(buffer, qsizetype(length));
        m_out.append("</date>\n");
        return true;
    }

    bool entry(const QString& key, const QVariant& item, int depth, int level)
    {
        return xmltext::appendKey(m_out, level + 1, key) && node(item, depth + 1, level + 1);
    }

    bool dictionary(const QVariant& value, int depth, int level)
    {
        const bool isMap = value.typeId() == QMetaType::QVariantMap;
        const QVariantMap map = isMap ? value.toMap() : QVariantMap();
        const auto entries =
            isMap ? QList<std::pair<QString, QVariant>>() : dictionaryEntries(value);
        if (isMap ? map.isEmpty() : entries.isEmpty()) {
            indent(level);
            m_out.append("<dict/>\n");
            return true;
        }
        indent(level);
        m_out.append("<dict>\n");
        // A map is already in key order; a hash is ordered by dictionaryEntries.
        if (isMap) {
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                if (!entry(it.key(), it.value(), depth, level))
                    return false;
            }
        } else {
            for (const auto& [key, item] : entries) {
                if (!entry(key, item, depth, level))
                    return false;
            }
        }
        indent(level);
        m_out.append("</dict>\n");
        return true;
    }

    bool array(const QVariantList& items, int depth, int level)
    {
        indent(level);
        if (items.isEmpty()) {
            m_out.append("<array/>\n");
            return true;
        }
        m_out.append("<array>\n");
        for (const QVariant& item : items) {
            if (!node(item, depth + 1, level + 1))
                return false;
        }
        indent(level);
        m_out.append("</array>\n");
        return true;
    }

    bool node(const QVariant& value, int depth, int level)
    {
        if (depth > kMaxDepth)
            return false;
        switch (value.typeId()) {
        case QMetaType::Bool:
            xmltext::appendBool(m_out, level, value.toBool());
            return true;
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
            xmltext::appendInteger(m_out, level, value.toLongLong());
            return true;
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
                return false;
            xmltext::appendInteger(m_out, level, qint64(value.toULongLong()));
            return true;
        case QMetaType::Double:
        case QMetaType::Float:
            xmltext::appendReal(m_out, level, value.toDouble());
            return true;
        case QMetaType::QString:
            return xmltext::appendString(m_out, level, value.toString());
        case QMetaType::QByteArray:
            // Deeper data the library lays out otherwise; such a list goes through it.
            return xmltext::appendData(m_out, level, value.toByteArray());
        case QMetaType::QDateTime:
            return date(level, value.toDateTime());
        case QMetaType::QVariantList:
        case QMetaType::QStringList:
            return array(value.toList(), depth, level);
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash:
            return dictionary(value, depth, level);
        default:
            if (value.typeId() == qMetaTypeId<PlistUid>() &&
                value.value<PlistUid>().value <= kMaxUid) {
                xmltext::appendUid(m_out, level, value.value<PlistUid>().value);
                return true;
            }
            return false;
        }
    }

    QByteArray m_out;
};

} // namespace

std::optional<QDateTime> dateFromReferenceSeconds(double seconds)
{
    if (!std::isfinite(seconds) || std::abs(seconds) > kMaxDateSeconds)
        return std::nullopt;
    const auto msecs = static_cast<qint64>(std::llround(seconds * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(kReferenceMSecs + msecs, QTimeZone::utc());
}

double referenceSeconds(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch() - kReferenceMSecs) / 1000.0;
}

std::optional<QVariant> read(const QByteArray& data)
{
    if (data.size() > kMaxInputSize)
        return std::nullopt;
    if (data.startsWith(QByteArray::fromRawData(kBinaryMagic, kMagicSize)))
        return BinaryReader(data).read();
    return XmlReader(data).read();
}

std::optional<QByteArray> write(const QVariant& value, Format format)
{
    if (format == Format::Xml) {
        if (auto text = XmlTextWriter().write(value))
            return text;
    }
    return writeThroughLibrary(value, format);
}

std::optional<QByteArray> writeThroughLibrary(const QVariant& value, Format format)
{
    const PlistNode root = Writer(format).node(value, 1);
    if (!root)
        return std::nullopt;

    // The library leaves the output alone unless the pointer starts out null.
    char* bytes = nullptr;
    uint32_t length = 0;
    if (format == Format::Binary)
        plist_to_bin(root.get(), &bytes, &length);
    else
        plist_to_xml(root.get(), &bytes, &length);
    if (!bytes)
        return std::nullopt;
    QByteArray result(bytes, qsizetype(length));
    if (format == Format::Binary) {
        plist_to_bin_free(bytes);
    } else {
        plist_to_xml_free(bytes);
        // A raw carriage return would come back as a line feed (XML normalises line ends); the
        // library puts none of its own in, so every one belongs to a string.
        result.replace('\r', QByteArrayLiteral("&#13;"));
    }
    return result;
}

QList<std::pair<QString, QVariant>> dictionaryEntries(const QVariant& dictionary)
{
    QList<std::pair<QString, QVariant>> entries;
    if (dictionary.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = dictionary.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            entries.append({it.key(), it.value()});
    } else if (dictionary.typeId() == QMetaType::QVariantHash) {
        const QVariantHash hash = dictionary.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            entries.append({it.key(), it.value()});
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    return entries;
}

std::optional<QVariant> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxInputSize)
        return std::nullopt;
    const QByteArray data = file.read(kMaxInputSize + 1);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return read(data);
}

bool writeFile(const QString& path, const QVariant& value, Format format)
{
    const auto data = write(value, format);
    if (!data)
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*data) != data->size())
        return false;
    return file.commit();
}

} // namespace dorvask::propertylist
