/*
 * Reads and writes the parts of a backup: entry heads, entry contents, the description and the
 * manifest. Reading goes through Reader, which takes a head and then its content in turn. Only the
 * size in the head tells where content ends, so content left unread makes the next head come out
 * of the wrong bytes. The description and the manifest pass through variant maps, and their
 * parsers check a value's type instead of converting it. Failures come back as nullopt, false or a
 * short byte count.
 */
#include "storage/BackupFile.h"

#include "foundation/PropertyList.h"
#include "foundation/Sha256.h"
#include "model/UserAccount.h"

#include <QIODevice>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>

namespace dorvask::backupfile {

namespace {

// The empty check is needed because all_of is true for no characters. Signs and spaces fail as
// well, so a size that passes is not negative and toLongLong cannot overflow: eighteen nines stay
// below the 64-bit limit of about 9.2 quintillion.
bool isPlainDigits(const QByteArray& text)
{
    if (text.isEmpty() || text.size() > kMaxSizeDigits)
        return false;
    return std::all_of(text.cbegin(), text.cend(), [](char c) { return c >= '0' && c <= '9'; });
}

// A number or a date under the key gives a null string, not its text form.
QString textValue(const QVariantMap& map, const char* key)
{
    const QVariant value = map.value(QLatin1String(key));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

// The device is held by reference and must outlive the reader. The reader keeps no bytes between
// calls, so the position lives in the device alone; readHead relies on this when it drops its
// reader and leaves the caller at the next entry.
Reader::Reader(QIODevice& device)
    : m_device(device)
{}

std::optional<QByteArray> Reader::readLine(qint64 maxLength)
{
    QByteArray line;
    char c = 0;
    while (m_device.getChar(&c)) {
        if (c == '\n')
            return line;
        // Tested after the line feed, so a line of exactly maxLength bytes still passes: 18 digits
        // and a line feed are accepted, a 19th digit ends the reading.
        if (line.size() >= maxLength)
            return std::nullopt;
        line.append(c);
    }
    return std::nullopt;
}

std::optional<EntryHead> Reader::nextEntry()
{
    const std::optional<QByteArray> path = readLine(kMaxPathLineSize);
    if (!path)
        return std::nullopt;
    const std::optional<QByteArray> size = readLine(kMaxSizeDigits);
    if (!size || !isPlainDigits(*size))
        return std::nullopt;
    return EntryHead{QString::fromUtf8(*path), size->toLongLong()};
}

qint64 Reader::readContent(qint64 size, const std::function<bool(const QByteArray&)>& sink)
{
    // One buffer for every piece rather than an allocation and a release for each 64 KiB read.
    // A sink that keeps a piece shares the buffer, and the next read then detaches it.
    QByteArray piece;
    qint64 done = 0;
    while (done < size) {
        // Grown back on each pass, because a short read shrinks the buffer below. For 150000 bytes
        // the requests are 65536, 65536 and 18928 when each is met in full.
        piece.resize(std::min(kPieceSize, size - done));
        const qint64 read = m_device.read(piece.data(), piece.size());
        if (read <= 0)
            break;
        piece.resize(read);
        // Counted before the sink is asked: the device has moved past the piece even if the sink
        // then refuses it.
        done += read;
        if (!sink(piece))
            break;
    }
    return done;
}

qint64 Reader::skipContent(qint64 size)
{
    return readContent(size, [](const QByteArray&) { return true; });
}

std::optional<BackupDescription> parseDescription(const QByteArray& bytes)
{
    if (bytes.size() > kMaxDescriptionSize)
        return std::nullopt;
    const std::optional<QVariant> root = propertylist::read(bytes);
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = root->toMap();
    BackupDescription description;
    description.accountPrimaryKey = textValue(map, "accountPrimaryKey");
    // The key is the one value a description cannot do without; the others fall back to null, an
    // invalid date or false.
    if (!UserAccount::isProfileKey(description.accountPrimaryKey))
        return std::nullopt;
    const QVariant date = map.value(QStringLiteral("creationDate"));
    if (date.typeId() == QMetaType::QDateTime)
        description.creationDate = date.toDateTime();
    description.accountName = textValue(map, "accountName");
    description.accountPassword = textValue(map, "accountPassword");
    description.accountEmail = textValue(map, "accountEmail");
    description.accountHashPassword = textValue(map, "accountHashPassword");
    const QVariant autoCreated = map.value(QStringLiteral("autoCreated"));
    description.autoCreated = autoCreated.typeId() == QMetaType::Bool && autoCreated.toBool();
    const QVariant manifest = map.value(QStringLiteral("hasManifest"));
    description.hasManifest = manifest.typeId() == QMetaType::Bool && manifest.toBool();
    return description;
}

std::optional<BackupDescription> readHead(QIODevice& device, QByteArray* rawDescription)
{
    Reader reader(device);
    const std::optional<EntryHead> head = reader.nextEntry();
    // The size is checked before any content is read, so a wrong size line cannot make the buffer
    // grow past 1 MiB.
    if (!head || head->path != QLatin1String(kDescriptionPath) || head->size > kMaxDescriptionSize)
        return std::nullopt;
    QByteArray bytes;
    reader.readContent(head->size, [&bytes](const QByteArray& piece) {
        bytes.append(piece);
        return true;
    });
    // Handed out before parsing, so the caller gets the bytes even when the parser then answers
    // nullopt. A bad head returns earlier and leaves the argument untouched.
    if (rawDescription != nullptr)
        *rawDescription = bytes;
    return parseDescription(bytes);
}

std::optional<QByteArray> writeDescription(const BackupDescription& description)
{
    QVariantMap map;
    map.insert(QStringLiteral("creationDate"), description.creationDate.toUTC());
    map.insert(QStringLiteral("accountPrimaryKey"), description.accountPrimaryKey);
    map.insert(QStringLiteral("accountName"), description.accountName);
    map.insert(QStringLiteral("accountHashPassword"), description.accountHashPassword);
    map.insert(QStringLiteral("accountEmail"), description.accountEmail);
    map.insert(QStringLiteral("autoCreated"), description.autoCreated);
    // Left out when false; parseDescription takes a missing key as false.
    if (description.hasManifest)
        map.insert(QStringLiteral("hasManifest"), true);
    return propertylist::write(map, propertylist::Format::Xml);
}

// For "info.plist" and 312 the output is "info.plist", a line feed, "312" and a line feed. The
// path must hold no line feed itself, since the reader ends it at the first one.
bool writeEntryHead(QIODevice& out, const QString& path, qint64 size)
{
    const QByteArray head = path.toUtf8() + '\n' + QByteArray::number(size) + '\n';
    return out.write(head) == head.size();
}

// A size of 0 succeeds without touching either device. After false, out may already hold part of
// the content.
bool copyContent(QIODevice& in, QIODevice& out, qint64 size, Sha256* hash)
{
    qint64 done = 0;
    while (done < size) {
        const QByteArray piece = in.read(std::min(kPieceSize, size - done));
        if (piece.isEmpty())
            return false;
        if (out.write(piece) != piece.size())
            return false;
        if (hash != nullptr)
            hash->addData(piece);
        done += piece.size();
    }
    return true;
}

std::optional<QByteArray> writeManifest(const QList<ManifestEntry>& entries)
{
    QVariantList list;
    list.reserve(entries.size());
    for (const ManifestEntry& entry : entries) {
        list.append(
            QVariantMap{{QStringLiteral("path"), entry.path},
                        {QStringLiteral("size"), entry.size},
                        {QStringLiteral("sha256"), QString::fromLatin1(entry.sha256.toHex())}});
    }
    return propertylist::write(QVariantMap{{QStringLiteral("entries"), list}},
                               propertylist::Format::Xml);
}

// One bad entry rejects the whole manifest, while an empty array gives an empty list and not
// nullopt.
std::optional<QList<ManifestEntry>> parseManifest(const QByteArray& bytes)
{
    if (bytes.size() > kMaxManifestSize)
        return std::nullopt;
    const std::optional<QVariant> root = propertylist::read(bytes);
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant entries = root->toMap().value(QStringLiteral("entries"));
    if (entries.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    constexpr qsizetype kDigestHexDigits = 64;
    QList<ManifestEntry> list;
    for (const QVariant& item : entries.toList()) {
        if (item.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        const QVariantMap map = item.toMap();
        const QVariant path = map.value(QStringLiteral("path"));
        const QVariant size = map.value(QStringLiteral("size"));
        const QVariant digest = map.value(QStringLiteral("sha256"));
        if (path.typeId() != QMetaType::QString || size.typeId() != QMetaType::LongLong ||
            digest.typeId() != QMetaType::QString)
            return std::nullopt;
        const QString hex = digest.toString();
        // QByteArray::fromHex skips characters that are not hex digits, so they have to be refused
        // before it runs. Upper case is refused too; writeManifest produces lower case.
        const bool isHex = std::all_of(hex.cbegin(), hex.cend(), [](QChar c) {
            return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                   (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
        });
        if (size.toLongLong() < 0 || hex.size() != kDigestHexDigits || !isHex)
            return std::nullopt;
        list.append({path.toString(), size.toLongLong(), QByteArray::fromHex(hex.toLatin1())});
    }
    return list;
}

} // namespace dorvask::backupfile
