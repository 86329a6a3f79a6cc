#include "sync/MessageSync.h"

#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/Log.h"

#include <new>

namespace dorvask {

namespace {

// A sealed frame holds at most 64 KiB; no message of ours comes near it.
constexpr qsizetype kMaxMessageBytes = 64 * 1024;
constexpr qsizetype kMaxNameLength = 300;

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

std::optional<QByteArray> MessageSync::archiverData() const
{
    auto self = std::make_shared<MessageSync>(*this);
    return KeyedArchiver::archivedData(archivable::toVariant(self), propertylist::Format::Xml);
}

std::shared_ptr<MessageSync> MessageSync::fromData(const QByteArray& data)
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
    else if (type == MessageTypeFile)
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
    } else if (data.isValid() && !data.isNull()) {
        coder.failWithError(QStringLiteral("a payload on a message kind without one"));
    }
    if (name.size() > kMaxNameLength || number < 0 || count < 0)
        coder.failWithError(QStringLiteral("message fields out of bounds"));
}

} // namespace dorvask
