#include "sync/MessageSync.h"

#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/Log.h"
#include "foundation/PlistXmlText.h"

#include <QByteArrayView>

#include <charconv>
#include <new>

namespace dorvask {

namespace {

// A sealed frame holds at most 64 KiB; no message of ours comes near it.
constexpr qsizetype kMaxMessageBytes = 64 * 1024;
constexpr qsizetype kMaxNameLength = 300;

// The record's values as archiverData lays them out, three tabs in.
constexpr QByteArrayView kOwnCountKey = "\t\t\t<key>count</key>\n\t\t\t<integer>";
constexpr QByteArrayView kOwnNumberKey = "\t\t\t<key>number</key>\n\t\t\t<integer>";
constexpr QByteArrayView kOwnTypeKey = "\t\t\t<key>type</key>\n\t\t\t<integer>";
constexpr QByteArrayView kOwnDataOpen = "\t\t<data>\n";
constexpr QByteArrayView kOwnDataClose = "\t\t</data>\n";
constexpr QByteArrayView kOwnNameOpen = "\t\t<string>";
constexpr QByteArrayView kOwnNameClose = "</string>\n\t</array>\n\t<key>$top</key>\n";

std::optional<qint32> ownLayoutInteger(QByteArrayView text, QByteArrayView key)
{
    const qsizetype at = text.indexOf(key);
    if (at < 0)
        return std::nullopt;
    const char* begin = text.data() + at + key.size();
    const char* end = text.data() + text.size();
    qint32 value = 0;
    const auto parsed = std::from_chars(begin, end, value);
    if (parsed.ec != std::errc() || parsed.ptr == end || *parsed.ptr != '<')
        return std::nullopt;
    return value;
}

// The text between the tags as the writer escaped it; whatever else it holds makes the bytes
// differ when written again.
QString ownLayoutText(QByteArrayView escaped)
{
    QByteArray text = escaped.toByteArray();
    if (text.contains('&')) {
        text.replace("&lt;", "<");
        text.replace("&gt;", ">");
        text.replace("&#13;", "\r");
        text.replace("&amp;", "&");
    }
    // An empty name is still a name, never the null that archives as nil.
    const QString value = QString::fromUtf8(text);
    return value.isNull() ? QString(QLatin1String("")) : value;
}

std::optional<QByteArray> ownLayoutData(QByteArrayView lines)
{
    QByteArray base64;
    base64.reserve(lines.size());
    for (const char c : lines) {
        if (c != '\t' && c != '\n')
            base64.append(c);
    }
    auto decoded = QByteArray::fromBase64Encoding(
        base64, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded.isNull() ? QByteArray("") : std::move(decoded.decoded);
}

// The archive of a message without a record, written straight into one buffer: the bytes the
// keyed archiver makes of it (a test holds the two side by side), without its bookkeeping. Nullopt
// for a message it does not lay out (a record, a nil name) or a name the archive cannot carry.
std::optional<QByteArray> ownLayoutBytes(const MessageSync& message)
{
    namespace xmltext = propertylist::xmltext;
    if (message.deviceSync || message.name.isNull())
        return std::nullopt;
    const bool carriesData = message.carriesBytes();
    const QByteArray& bytes = message.fileData;
    QByteArray out;
    out.reserve(1024 + bytes.size() * 4 / 3 + bytes.size() / 20);
    out.append(xmltext::header());
    out.append("<dict>\n"
               "\t<key>$archiver</key>\n"
               "\t<string>NSKeyedArchiver</string>\n"
               "\t<key>$objects</key>\n"
               "\t<array>\n"
               "\t\t<string>$null</string>\n"
               "\t\t<dict>\n"
               "\t\t\t<key>$class</key>\n");
    // Objects: 1 the message, 2 its class, then its data (file messages only) and its name.
    xmltext::appendUid(out, 3, 2);
    out.append("\t\t\t<key>count</key>\n");
    xmltext::appendInteger(out, 3, message.count);
    out.append("\t\t\t<key>data</key>\n");
    xmltext::appendUid(out, 3, carriesData ? 3 : 0);
    out.append("\t\t\t<key>name</key>\n");
    xmltext::appendUid(out, 3, carriesData ? 4 : 3);
    out.append("\t\t\t<key>number</key>\n");
    xmltext::appendInteger(out, 3, message.number);
    out.append("\t\t\t<key>type</key>\n");
    xmltext::appendInteger(out, 3, message.type);
    out.append("\t\t</dict>\n"
               "\t\t<dict>\n"
               "\t\t\t<key>$classes</key>\n"
               "\t\t\t<array>\n"
               "\t\t\t\t<string>MessageSync</string>\n"
               "\t\t\t\t<string>NSObject</string>\n"
               "\t\t\t</array>\n"
               "\t\t\t<key>$classname</key>\n"
               "\t\t\t<string>MessageSync</string>\n"
               "\t\t</dict>\n");
    if (carriesData && !xmltext::appendData(out, 2, bytes.isNull() ? QByteArray("") : bytes))
        return std::nullopt;
    if (!xmltext::appendString(out, 2, message.name))
        return std::nullopt;
    out.append("\t</array>\n"
               "\t<key>$top</key>\n"
               "\t<dict>\n"
               "\t\t<key>Data</key>\n");
    xmltext::appendUid(out, 2, 1);
    out.append("\t</dict>\n"
               "\t<key>$version</key>\n"
               "\t<integer>100000</integer>\n"
               "</dict>\n");
    out.append(xmltext::footer());
    return out;
}

AllowedClasses messageClasses()
{
    AllowedClasses allowed = AllowedClasses::foundation();
    allowed.allow<MessageSync>();
    allowed.allow<DeviceSync>();
    return allowed;
}

} // namespace

QString MessageSync::staticClassName()
{
    return QStringLiteral("MessageSync");
}

QString MessageSync::archiveClassName() const
{
    return staticClassName();
}

bool MessageSync::carriesBytes() const
{
    if (type == MessageTypeFile)
        return true;
    return (type == MessageTypeEndOfData || type == MessageTypeMerged) && !fileData.isEmpty();
}

std::optional<QByteArray> MessageSync::archiverData() const
{
    // The messages of a transfer are written thousands of times a minute.
    if (auto bytes = ownLayoutBytes(*this))
        return bytes;
    auto self = std::make_shared<MessageSync>(*this);
    return KeyedArchiver::archivedData(archivable::toVariant(self), propertylist::Format::Xml);
}

std::shared_ptr<MessageSync> MessageSync::fromData(const QByteArray& data)
{
    if (data.isEmpty() || data.size() > kMaxMessageBytes)
        return nullptr;
    // The messages of a transfer are read thousands of times a minute; those laid out exactly
    // as we write them are read without the general reader.
    if (auto message = fromOwnLayout(data))
        return message;
    return fromDataThroughUnarchiver(data);
}

bool MessageSync::isWithinBounds() const
{
    return name.size() <= kMaxNameLength && number >= 0 && count >= 0;
}

std::shared_ptr<MessageSync> MessageSync::fromDataThroughUnarchiver(const QByteArray& data)
{
    if (data.isEmpty() || data.size() > kMaxMessageBytes)
        return nullptr;
    static const AllowedClasses allowed = messageClasses();
    try {
        return archivable::fromVariant<MessageSync>(KeyedUnarchiver::unarchive(data, allowed));
    } catch (const std::bad_alloc&) {
        logCrash(QStringLiteral("MessageSync::fromData"), QStringLiteral("out of memory"));
    }
    return nullptr;
}

void MessageSync::encodeWithCoder(KeyedArchiver& coder) const
{
    coder.encodeInt32(type, QStringLiteral("type"));
    if (deviceSync)
        coder.encodeObject(archivable::toVariant(deviceSync), QStringLiteral("data"));
    else if (carriesBytes())
        coder.encodeObject(fileData.isNull() ? QByteArray("") : fileData, QStringLiteral("data"));
    else
        coder.encodeObject(QVariant(), QStringLiteral("data"));
    coder.encodeInt32(number, QStringLiteral("number"));
    coder.encodeInt32(count, QStringLiteral("count"));
    coder.encodeObject(name, QStringLiteral("name"));
}

void MessageSync::initWithCoder(KeyedUnarchiver& coder)
{
    type = coder.decodeInt32(QStringLiteral("type"));
    const QVariant data = coder.decodeObject(QStringLiteral("data"));
    number = coder.decodeInt32(QStringLiteral("number"));
    count = coder.decodeInt32(QStringLiteral("count"));
    name = coder.decodeString(QStringLiteral("name"));
    if (name.isNull())
        name = QStringLiteral("");
    if (coder.hasFailed())
        return;
    // Each kind carries exactly the payload it is made with; anything else is not ours.
    const bool carriesRecord = type == MessageTypeDeviceInfo || type == MessageTypeDeviceInfoReply;
    if (carriesRecord) {
        deviceSync = archivable::fromVariant<DeviceSync>(data);
        if (!deviceSync)
            coder.failWithError(QStringLiteral("a device message without its record"));
    } else if (type == MessageTypeFile) {
        if (data.metaType() != QMetaType::fromType<QByteArray>())
            coder.failWithError(QStringLiteral("a file message without bytes"));
        else
            fileData = data.toByteArray();
    } else if ((type == MessageTypeEndOfData || type == MessageTypeMerged) && data.isValid() &&
               !data.isNull()) {
        // A summary is bytes, and never empty.
        if (data.metaType() != QMetaType::fromType<QByteArray>() || data.toByteArray().isEmpty())
            coder.failWithError(QStringLiteral("a summary that is no bytes"));
        else
            fileData = data.toByteArray();
    } else if (data.isValid() && !data.isNull()) {
        coder.failWithError(QStringLiteral("a payload on a message kind without one"));
    }
    if (!isWithinBounds())
        coder.failWithError(QStringLiteral("message fields out of bounds"));
}

// The fields are picked out loosely, then written again: only bytes identical to what
// archiverData makes of those fields are taken, so this answers exactly what the general reader
// would, and anything else goes to that reader.
std::shared_ptr<MessageSync> MessageSync::fromOwnLayout(const QByteArray& data)
{
    const QByteArrayView text(data);
    const auto type = ownLayoutInteger(text, kOwnTypeKey);
    const auto number = ownLayoutInteger(text, kOwnNumberKey);
    const auto count = ownLayoutInteger(text, kOwnCountKey);
    // Kinds 2 and 8 carry a record, which only the general reader takes apart.
    if (!type || !number || !count || *type == MessageTypeDeviceInfo ||
        *type == MessageTypeDeviceInfoReply)
        return nullptr;
    auto message = std::make_shared<MessageSync>();
    message->type = *type;
    message->number = *number;
    message->count = *count;

    const qsizetype nameEnd = text.lastIndexOf(kOwnNameClose);
    if (nameEnd < 0)
        return nullptr;
    const qsizetype nameStart = text.first(nameEnd).lastIndexOf(kOwnNameOpen);
    if (nameStart < 0)
        return nullptr;
    message->name = ownLayoutText(
        text.sliced(nameStart + kOwnNameOpen.size(), nameEnd - nameStart - kOwnNameOpen.size()));
    const bool mayCarrySummary = *type == MessageTypeEndOfData || *type == MessageTypeMerged;
    if (*type == MessageTypeFile ||
        (mayCarrySummary && text.first(nameStart).contains(kOwnDataOpen))) {
        const qsizetype dataStart = text.first(nameStart).indexOf(kOwnDataOpen);
        const qsizetype dataEnd = text.first(nameStart).lastIndexOf(kOwnDataClose);
        if (dataStart < 0 || dataEnd < dataStart + kOwnDataOpen.size())
            return nullptr;
        auto bytes = ownLayoutData(text.sliced(dataStart + kOwnDataOpen.size(),
                                               dataEnd - dataStart - kOwnDataOpen.size()));
        if (!bytes)
            return nullptr;
        message->fileData = std::move(*bytes);
    }
    if (!message->isWithinBounds())
        return nullptr;
    const auto again = ownLayoutBytes(*message);
    if (!again || *again != data)
        return nullptr;
    return message;
}

} // namespace dorvask
