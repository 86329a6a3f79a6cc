#pragma once

#include "foundation/Archivable.h"
#include "sync/DeviceSync.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace dorvask {

// One packet of a device synchronisation: a kind, two counters, a name and one payload. It
// travels as a keyed archive in XML form under the root key "Data".
class MessageSync : public Archivable
{
public:
    enum Type : qint32
    {
        MessageTypeEndOfData = 1,
        MessageTypeDeviceInfo = 2,
        MessageTypeFile = 3,
        MessageTypeSuccess = 4,
        MessageTypeError = 5,
        MessageTypeBackup = 6,
        MessageTypeMerge = 7,
        MessageTypeDeviceInfoReply = 8,
        MessageTypeCategory = 9,
        MessageTypeFileReceived = 10,
        // The sender merged everything the other side sent and holds it: its data is the
        // manifest of what it holds.
        MessageTypeMerged = 11,
        // The wanted items' packets are all sent.
        MessageTypeWantedEnd = 12,
        // The whole archives of the wanted items are all sent.
        MessageTypeObjectsEnd = 13,
    };

    // Kind 0, no data, counters 0, an empty name.
    MessageSync() = default;

    static QString staticClassName();

    qint32 type = 0;
    // Kinds 2 and 8 carry a record, kind 3 the file's bytes, kinds 1 and 11 a summary of what
    // went (or nothing); the others nothing.
    DeviceSyncPtr deviceSync;
    QByteArray fileData;
    qint32 number = 0;
    qint32 count = 0;
    QString name = QStringLiteral("");

    // The archive bytes; nullopt when the message cannot be written.
    [[nodiscard]] std::optional<QByteArray> archiverData() const;
    // The message in the bytes, or null for anything that is not a message we could have sent:
    // another class, a key of the wrong type, a payload that does not fit its kind, or more
    // than one frame's worth of bytes.
    [[nodiscard]] static std::shared_ptr<MessageSync> fromData(const QByteArray& data);
    // fromData through the general archive reader only, without the quick reading of the
    // messages we write ourselves; the two must always agree (tests and the fuzzer hold them
    // side by side).
    [[nodiscard]] static std::shared_ptr<MessageSync>
    fromDataThroughUnarchiver(const QByteArray& data);

    QString archiveClassName() const override;
    // "type", "data", "number", "count", "name".
    void encodeWithCoder(KeyedArchiver& coder) const override;
    void initWithCoder(KeyedUnarchiver& coder) override;

    // Whether the kind carries bytes in `data`: a file always, a summary when there is one.
    [[nodiscard]] bool carriesBytes() const;

private:
    // A message without a record, read straight from bytes laid out exactly as archiverData
    // writes them; null for anything else, which then takes the general reader.
    static std::shared_ptr<MessageSync> fromOwnLayout(const QByteArray& data);
    // What initWithCoder refuses besides the archive's form.
    [[nodiscard]] bool isWithinBounds() const;
};

using MessageSyncPtr = std::shared_ptr<MessageSync>;

} // namespace dorvask
