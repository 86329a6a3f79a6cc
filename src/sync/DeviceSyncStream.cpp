/*
 * Turns change records, file pieces and small lists into bytes and back. On the way out BodyWriter
 * strings records together, take() hands over the body and encodePacket() puts the header before
 * it; on the way in decodePacket() checks and unpacks the body and BodyReader walks its records.
 * Both ends can feed the raw bytes of each record to a ManifestCounter, so equal manifests mean
 * the same records in the same order. Numbers are mostly varints, and a length or count read from
 * outside is held against a bound before it is used.
 */
#include "sync/DeviceSyncStream.h"

#include "foundation/Sha256.h"

#include <QtEndian>

#include <cstring>
#include <limits>

namespace dorvask::devicesyncstream {

namespace {

constexpr char kMagic[] = "DSY2";
constexpr qsizetype kMagicBytes = 4;
// Magic, type, sequence and flags: 4 + 1 + 4 + 1 = 10 bytes ahead of the body.
constexpr qsizetype kHeaderBytes = kMagicBytes + 1 + 4 + 1;
constexpr quint8 kCompressed = 0x01;
// Fast rather than small: the line is rarely what a sync waits for.
constexpr int kCompressionLevel = 1;

// The first byte of a record tells its kind. Records carry no overall length, so a reader cannot
// step over a kind it does not know.
constexpr quint8 kRecordColumns = 1;
constexpr quint8 kRecordChange = 2;
constexpr quint8 kRecordFilePiece = 3;

// Keys, column and file names.
constexpr qsizetype kMaxStreamNameBytes = 2048;
constexpr quint64 kMaxDependents = 4096;
// Bounds the whole file a piece claims to belong to, not the piece; a piece has kFilePieceBytes
// for that.
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

constexpr char kManifestMagic[] = "DSM2";
constexpr char kBackupMagic[] = "DSB2";

// Indexed by the Table enum, so the order must match it exactly. A name missing at the end would
// still compile and leave a null pointer that tableOf() then reads.
const char* const kTableNames[TableCount] = {
    "payee",
    "classType",
    "category",
    "balance",
    "planItem",
    "transactions",
    "ofx",
    "importedTransactionLog",
    "ofxBalance",
    "periodicity",
    "balanceIncomeCategory",
    "balanceOutcomeCategory",
    "assetsLiabilities",
    "currency",
};

// Folds the sign into the lowest bit so that small negative numbers stay short as varints: 0, -1,
// 1, -2 become 0, 1, 2, 3. Without it -1 would take ten bytes.
quint64 zigzag(qint64 value)
{
    return (quint64(value) << 1) ^ quint64(value >> 63);
}

// The lowest bit picks the mask: 3 gives 1 ^ -1 = -2, and 2 gives 1 ^ 0 = 1.
qint64 unzigzag(quint64 value)
{
    return qint64(value >> 1) ^ -qint64(value & 1);
}

// Must pass before a received byte is cast to PacketType; a new packet type is refused on arrival
// until it is listed here.
bool isKnownType(quint8 type)
{
    return type == quint8(PacketType::Rows) || type == quint8(PacketType::Objects) ||
           type == quint8(PacketType::Wanted) || type == quint8(PacketType::Backup);
}

// The varint helpers of the small lists (wanted items, manifests).
void appendVarint(QByteArray& out, quint64 value)
{
    // Seven bits go out at a time, lowest first, and the high bit says that more follow: 300
    // becomes AC 02. Zero still writes one byte.
    while (value >= 0x80) {
        out.append(char(quint8(value) | 0x80));
        value >>= 7;
    }
    out.append(char(quint8(value)));
}

bool takeVarint(QByteArrayView data, qsizetype& at, quint64& value)
{
    value = 0;
    // Shifts run from 0 to 63, so at most ten bytes are read; a tenth that still asks for more is
    // refused. On failure the position has moved already, so callers must give up rather than try
    // again.
    for (int shift = 0; shift < 64; shift += 7) {
        if (at >= data.size())
            return false;
        const quint8 byte = quint8(data.at(at++));
        value |= quint64(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0)
            return true;
    }
    return false;
}

} // namespace

QString tableName(int table)
{
    return table >= 0 && table < TableCount ? QString::fromLatin1(kTableNames[table]) : QString();
}

// The match is exact, case included.
int tableOf(const QString& name)
{
    for (int i = 0; i < TableCount; ++i) {
        if (name == QLatin1String(kTableNames[i]))
            return i;
    }
    return -1;
}

// Every field is compared whatever the type, so a value must leave the fields it does not use at
// their defaults. Comparing bits also makes 0.0 and -0.0 differ.
bool Value::operator==(const Value& other) const
{
    return type == other.type && integer == other.integer &&
           std::memcmp(&real, &other.real, sizeof real) == 0 && bytes == other.bytes;
}

// ---- Packets --------------------------------------------------------------------------------

QByteArray encodePacket(PacketType type, quint32 sequence, const QByteArray& body)
{
    QByteArray packet;
    QByteArray compressed;
    // Small bodies and incompressible ones (pictures) go as they are.
    if (body.size() > 512)
        compressed = qCompress(body, kCompressionLevel);
    // qCompress() puts the 4-byte size ahead itself, and that prefix counts in this comparison. An
    // empty result, from a small body or a failed compression, falls back to the plain body.
    const bool useCompressed = !compressed.isEmpty() && compressed.size() < body.size();
    const QByteArray& payload = useCompressed ? compressed : body;
    packet.reserve(kHeaderBytes + payload.size());
    packet.append(kMagic, kMagicBytes);
    packet.append(char(type));
    char number[4];
    qToBigEndian(sequence, number);
    packet.append(number, 4);
    packet.append(char(useCompressed ? kCompressed : 0));
    packet.append(payload);
    return packet;
}

bool looksLikePacket(const QByteArray& data)
{
    // The length is tested first, which keeps the comparison, and the header reads in
    // decodePacket(), inside the data.
    return data.size() >= kHeaderBytes && std::memcmp(data.constData(), kMagic, kMagicBytes) == 0;
}

// Checks form and size only. The sequence number is handed on as it came; its order is for the
// caller to judge.
std::optional<Packet> decodePacket(const QByteArray& data)
{
    // A first cut before anything is copied. The 64 spare bytes only let the packet through to the
    // closer checks below.
    if (!looksLikePacket(data) || data.size() > kHeaderBytes + kMaxBodyBytes + 64)
        return std::nullopt;
    const quint8 type = quint8(data.at(kMagicBytes));
    if (!isKnownType(type))
        return std::nullopt;
    Packet packet;
    packet.type = PacketType(type);
    packet.sequence = qFromBigEndian<quint32>(data.constData() + kMagicBytes + 1);
    const quint8 flags = quint8(data.at(kMagicBytes + 5));
    // Unknown flag bits refuse the packet, since the body could not be read rightly without
    // knowing what they mean.
    if ((flags & ~kCompressed) != 0)
        return std::nullopt;
    const QByteArray payload = data.mid(kHeaderBytes);
    if ((flags & kCompressed) == 0) {
        if (payload.size() > kMaxBodyBytes)
            return std::nullopt;
        packet.body = payload;
        return packet;
    }
    // The size ahead of the compressed bytes is the peer's word: it must fit before anything
    // is made of that size, and the bytes must give exactly it.
    if (payload.size() < 5)
        return std::nullopt;
    const quint32 expected = qFromBigEndian<quint32>(payload.constData());
    // Zero has to be refused here: qUncompress() answers an empty array on failure, and an
    // expected size of 0 would make that look like success.
    if (expected == 0 || expected > quint32(kMaxBodyBytes))
        return std::nullopt;
    packet.body = qUncompress(payload);
    if (packet.body.size() != qsizetype(expected))
        return std::nullopt;
    return packet;
}

// ---- Writing records --------------------------------------------------------------------------

void BodyWriter::putVarint(quint64 value)
{
    appendVarint(m_body, value);
}

void BodyWriter::putText(QByteArrayView text)
{
    putVarint(quint64(text.size()));
    m_body.append(text.data(), text.size());
}

// Remembers where the record begins, so that endRecord() can cut out exactly its bytes.
void BodyWriter::startRecord()
{
    m_recordStart = m_body.size();
}

// The view points into the body under construction. Use it before the next write, which may move
// the buffer.
QByteArrayView BodyWriter::endRecord()
{
    return QByteArrayView(m_body).sliced(m_recordStart);
}

// The number of names goes first, and the reader takes 1 to kMaxColumns of them.
QByteArrayView BodyWriter::add(const Columns& columns)
{
    startRecord();
    m_body.append(char(kRecordColumns));
    m_body.append(char(columns.table));
    putVarint(quint64(columns.names.size()));
    for (const QString& name : columns.names)
        putText(name.toUtf8());
    return endRecord();
}

// Opens a change that the caller completes in a fixed order: with hasRow, addRowStart() and that
// many addValue() calls; then beginDependents(), even for 0; then each dependent's start and
// values; last endRecord(). The counts are not checked against what follows, and a wrong one makes
// the reader take later bytes for something else.
void BodyWriter::beginChange(quint8 table, qint32 action, qint64 systemDate, const QString& itemId,
                             bool hasRow)
{
    startRecord();
    m_body.append(char(kRecordChange));
    m_body.append(char(table));
    m_body.append(char(quint8(action)));
    putVarint(zigzag(systemDate));
    putText(itemId.toUtf8());
    m_body.append(char(hasRow ? 1 : 0));
}

void BodyWriter::addRowStart(int columns)
{
    putVarint(quint64(columns));
}

// The type byte decides what follows: nothing for Null, a zigzag varint for Integer, 8 bytes for
// Real, and a length with the bytes for Text and Blob.
void BodyWriter::addValue(const Value& value)
{
    m_body.append(char(value.type));
    switch (value.type) {
    case Value::Null:
        break;
    case Value::Integer:
        putVarint(zigzag(value.integer));
        break;
    case Value::Real: {
        char bytes[8];
        // Little-endian here, unlike the big-endian numbers of the packet header; readValue()
        // relies on it.
        qToLittleEndian(value.real, bytes);
        m_body.append(bytes, 8);
        break;
    }
    case Value::Text:
    case Value::Blob:
        putText(value.bytes);
        break;
    }
}

void BodyWriter::beginDependents(int count)
{
    putVarint(quint64(count));
}

void BodyWriter::addDependentStart(quint8 table, int columns)
{
    m_body.append(char(table));
    putVarint(quint64(columns));
}

// Goes through the same raw calls as a writer that reads from a statement, so both give the same
// bytes, and thus the same digest, for the same change.
QByteArrayView BodyWriter::add(const Change& change)
{
    beginChange(change.table, change.action, change.systemDate, change.itemId,
                change.row.has_value());
    if (change.row) {
        addRowStart(int(change.row->size()));
        for (const Value& value : *change.row)
            addValue(value);
    }
    beginDependents(int(change.dependents.size()));
    for (const DependentRow& dependent : change.dependents) {
        addDependentStart(dependent.table, int(dependent.row.size()));
        for (const Value& value : dependent.row)
            addValue(value);
    }
    return endRecord();
}

QByteArrayView BodyWriter::add(const FilePiece& piece)
{
    startRecord();
    m_body.append(char(kRecordFilePiece));
    m_body.append(char(piece.kind));
    m_body.append(char(piece.table));
    putText(piece.owner.toUtf8());
    putText(piece.name.toUtf8());
    putVarint(quint64(piece.offset));
    putVarint(quint64(piece.total));
    putText(piece.bytes);
    return endRecord();
}

// The record start goes back to 0 with the body; an old offset would lie beyond the end of the
// new, empty one.
QByteArray BodyWriter::take()
{
    QByteArray body = std::move(m_body);
    m_body = QByteArray();
    m_recordStart = 0;
    return body;
}

// ---- Reading records --------------------------------------------------------------------------

BodyReader::BodyReader(QByteArrayView body)
    : m_body(body)
{}

// The failure sticks: next() answers false from then on, because after a broken record there is no
// telling where another begins.
bool BodyReader::fail()
{
    m_failed = true;
    return false;
}

// From the kind byte to the read position, the same bytes endRecord() gave the sender. Meaningful
// after next() has answered true; after a failure it covers only the part that was read.
QByteArrayView BodyReader::lastRecordBytes() const
{
    return m_body.sliced(m_recordStart, m_at - m_recordStart);
}

bool BodyReader::readVarint(quint64& value)
{
    return takeVarint(m_body, m_at, value) || fail();
}

bool BodyReader::readByte(quint8& value)
{
    if (m_at >= m_body.size())
        return fail();
    value = quint8(m_body.at(m_at++));
    return true;
}

bool BodyReader::readBytes(QByteArray& value, qsizetype limit)
{
    quint64 length = 0;
    if (!readVarint(length))
        return false;
    // The length is compared with what is left instead of being added to the position, so a huge
    // one cannot overflow. Both tests come before the cast and the copy.
    if (length > quint64(limit) || length > quint64(m_body.size() - m_at))
        return fail();
    value = m_body.sliced(m_at, qsizetype(length)).toByteArray();
    m_at += qsizetype(length);
    return true;
}

// The limit counts UTF-8 bytes, not characters. Malformed UTF-8 is replaced rather than refused,
// so digests should use lastRecordBytes() and not the decoded text.
bool BodyReader::readText(QString& value, qsizetype limit)
{
    QByteArray bytes;
    if (!readBytes(bytes, limit))
        return false;
    value = QString::fromUtf8(bytes);
    return true;
}

bool BodyReader::readValue(Value& value)
{
    quint8 type = 0;
    if (!readByte(type))
        return false;
    // Starts from a fresh value so that fields of other types hold their defaults, as the
    // comparison of values needs.
    value = Value();
    switch (type) {
    case Value::Null:
        value.type = Value::Null;
        return true;
    case Value::Integer: {
        quint64 raw = 0;
        if (!readVarint(raw))
            return false;
        value.type = Value::Integer;
        value.integer = unzigzag(raw);
        return true;
    }
    case Value::Real:
        if (m_body.size() - m_at < 8)
            return fail();
        value.type = Value::Real;
        value.real = qFromLittleEndian<double>(m_body.data() + m_at);
        m_at += 8;
        return true;
    case Value::Text:
    case Value::Blob:
        value.type = Value::Type(type);
        return readBytes(value.bytes, kMaxValueBytes);
    default:
        return fail();
    }
}

bool BodyReader::readRow(Row& row)
{
    quint64 columns = 0;
    if (!readVarint(columns))
        return false;
    // Tested before reserve(), so a false count cannot ask for a large block of memory.
    if (columns == 0 || columns > quint64(kMaxColumns))
        return fail();
    row.clear();
    row.reserve(qsizetype(columns));
    for (quint64 i = 0; i < columns; ++i) {
        Value value;
        if (!readValue(value))
            return false;
        row.append(std::move(value));
    }
    return true;
}

// The record is assigned only once it was read and checked whole; on false the caller's record
// keeps what it held.
bool BodyReader::next(Record& record)
{
    if (m_failed || m_at >= m_body.size())
        return false;
    m_recordStart = m_at;
    quint8 kind = 0;
    if (!readByte(kind))
        return false;
    if (kind == kRecordColumns) {
        Columns columns;
        quint64 count = 0;
        if (!readByte(columns.table) || !readVarint(count))
            return false;
        // A column list may name any table, dependent ones included, while a change below must
        // name one of the first nine.
        if (columns.table >= TableCount || count == 0 || count > quint64(kMaxColumns))
            return fail();
        for (quint64 i = 0; i < count; ++i) {
            QString name;
            if (!readText(name, kMaxStreamNameBytes))
                return false;
            columns.names.append(name);
        }
        record = std::move(columns);
        return true;
    }
    if (kind == kRecordChange) {
        Change change;
        quint8 action = 0;
        quint64 date = 0;
        quint8 hasRow = 0;
        if (!readByte(change.table) || !readByte(action) || !readVarint(date) ||
            !readText(change.itemId, kMaxStreamNameBytes) || !readByte(hasRow))
            return false;
        // The presence byte must be exactly 0 or 1, and the action 0 to 3.
        if (change.table >= kJournalTables || action > 3 || hasRow > 1)
            return fail();
        change.action = action;
        change.systemDate = unzigzag(date);
        if (hasRow == 1) {
            Row row;
            if (!readRow(row))
                return false;
            change.row = std::move(row);
        }
        quint64 dependents = 0;
        if (!readVarint(dependents))
            return false;
        if (dependents > kMaxDependents)
            return fail();
        for (quint64 i = 0; i < dependents; ++i) {
            DependentRow dependent;
            if (!readByte(dependent.table))
                return false;
            // Dependent rows are limited to tables 9 to 13, those after the journal's, so an item
            // of the journal cannot travel hidden inside another.
            if (dependent.table < kJournalTables || dependent.table >= TableCount)
                return fail();
            if (!readRow(dependent.row))
                return false;
            change.dependents.append(std::move(dependent));
        }
        record = std::move(change);
        return true;
    }
    if (kind == kRecordFilePiece) {
        FilePiece piece;
        quint8 pieceKind = 0;
        quint64 offset = 0;
        quint64 total = 0;
        if (!readByte(pieceKind) || !readByte(piece.table) ||
            !readText(piece.owner, kMaxStreamNameBytes) ||
            !readText(piece.name, kMaxStreamNameBytes) || !readVarint(offset) ||
            !readVarint(total) || !readBytes(piece.bytes, kFilePieceBytes))
            return false;
        // The offset is tested against the total before the subtraction, which would wrap
        // otherwise. With a total of 200 and an offset of 150, 50 bytes pass and 51 are refused;
        // an empty file passes with 0, 0 and no bytes.
        if ((pieceKind != FilePiece::Attachment && pieceKind != FilePiece::Icon) ||
            piece.table >= kJournalTables || total > quint64(kMaxFileBytes) || offset > total ||
            quint64(piece.bytes.size()) > total - offset)
            return fail();
        piece.kind = FilePiece::Kind(pieceKind);
        piece.offset = qint64(offset);
        piece.total = qint64(total);
        record = std::move(piece);
        return true;
    }
    return fail();
}

// ---- Manifests --------------------------------------------------------------------------------

QByteArray Manifest::encode() const
{
    QByteArray out(kManifestMagic, 4);
    // The number of tables is written so that a side with another number of them refuses the
    // manifest instead of misreading it.
    out.append(char(kJournalTables));
    for (const Entry& entry : entries) {
        appendVarint(out, quint64(entry.count));
        appendVarint(out, quint64(entry.held));
        // The digest has no length of its own, so it must fill 32 bytes; one of any other size
        // goes out as zeros.
        const QByteArray digest = entry.digest.size() == 32 ? entry.digest : QByteArray(32, '\0');
        out.append(digest);
    }
    return out;
}

std::optional<Manifest> Manifest::decode(const QByteArray& data)
{
    if (data.size() < 5 || std::memcmp(data.constData(), kManifestMagic, 4) != 0 ||
        quint8(data.at(4)) != kJournalTables)
        return std::nullopt;
    Manifest manifest;
    qsizetype at = 5;
    for (Entry& entry : manifest.entries) {
        quint64 count = 0;
        quint64 held = 0;
        // The bound on the count also keeps totalCount() far from overflow: nine times 2147483647
        // fits easily in 64 bits.
        if (!takeVarint(data, at, count) || !takeVarint(data, at, held) ||
            count > quint64(std::numeric_limits<qint32>::max()) || held > count ||
            data.size() - at < 32)
            return std::nullopt;
        entry.count = qint64(count);
        entry.held = qint64(held);
        entry.digest = data.mid(at, 32);
        at += 32;
    }
    // Bytes left over mean another form, so the manifest is refused whole.
    if (at != data.size())
        return std::nullopt;
    return manifest;
}

bool Manifest::sameChangesAs(const Manifest& other) const
{
    for (int i = 0; i < kJournalTables; ++i) {
        const Entry& a = entries[size_t(i)];
        const Entry& b = other.entries[size_t(i)];
        // An unset digest equals 32 zero bytes because encode() writes it so; a manifest then
        // still matches itself after the trip.
        const QByteArray empty(32, '\0');
        if (a.count != b.count ||
            (a.digest.isEmpty() ? empty : a.digest) != (b.digest.isEmpty() ? empty : b.digest))
            return false;
    }
    return true;
}

qint64 Manifest::totalCount() const
{
    qint64 total = 0;
    for (const Entry& entry : entries)
        total += entry.count;
    return total;
}

// add() and result() use the hashes without a null test, so each table gets one here.
ManifestCounter::ManifestCounter()
{
    for (auto& hash : m_hashes)
        hash = std::make_unique<Sha256>();
}

// Defined here because the header only declares Sha256, and unique_ptr needs the full type to
// delete it.
ManifestCounter::~ManifestCounter() = default;

// Records must come in the order they were sent, as the digest depends on it. Tables outside the
// journal's nine are passed over without a trace.
void ManifestCounter::add(int table, QByteArrayView recordBytes, bool isChange)
{
    if (table < 0 || table >= kJournalTables)
        return;
    char length[4];
    // The length goes in ahead of the bytes so that record borders count: "ab", "c" and "a", "bc"
    // would otherwise give one digest.
    qToBigEndian(quint32(recordBytes.size()), length);
    m_hashes[size_t(table)]->addData(QByteArrayView(length, 4));
    m_hashes[size_t(table)]->addData(recordBytes);
    if (isChange)
        ++m_counts[size_t(table)];
}

// The held counts stay 0, as the counter sees only what passes and not what is stored.
Manifest ManifestCounter::result() const
{
    Manifest manifest;
    for (int i = 0; i < kJournalTables; ++i) {
        manifest.entries[size_t(i)].count = m_counts[size_t(i)];
        manifest.entries[size_t(i)].digest = m_hashes[size_t(i)]->result();
    }
    return manifest;
}

QByteArray BackupSummary::encode() const
{
    QByteArray out(kBackupMagic, 4);
    appendVarint(out, quint64(size));
    out.append(digest.size() == 32 ? digest : QByteArray(32, '\0'));
    return out;
}

std::optional<BackupSummary> BackupSummary::decode(const QByteArray& data)
{
    if (data.size() < 5 || std::memcmp(data.constData(), kBackupMagic, 4) != 0)
        return std::nullopt;
    qsizetype at = 4;
    quint64 size = 0;
    // The size must fit a signed number, or the cast below would make it negative. Exactly 32
    // bytes must remain: a size of 300 takes 2 bytes, which makes 38 in all.
    if (!takeVarint(data, at, size) || size > quint64(std::numeric_limits<qint64>::max()) ||
        data.size() - at != 32)
        return std::nullopt;
    BackupSummary summary;
    summary.size = qint64(size);
    summary.digest = data.mid(at);
    return summary;
}

// ---- Wanted items and whole archives ----------------------------------------------------------

QByteArray encodeWanted(const QList<std::pair<quint8, QString>>& items)
{
    // There is no count ahead; the list ends with the body, and an empty list is an empty body.
    // Table 2 with key "abc" becomes 02 03 61 62 63.
    QByteArray out;
    for (const auto& [table, key] : items) {
        out.append(char(table));
        const QByteArray bytes = key.toUtf8();
        appendVarint(out, quint64(bytes.size()));
        out.append(bytes);
    }
    return out;
}

// One bad entry refuses the whole list. Order and duplicates are kept as they came.
std::optional<QList<std::pair<quint8, QString>>> decodeWanted(const QByteArray& body)
{
    QList<std::pair<quint8, QString>> items;
    qsizetype at = 0;
    while (at < body.size()) {
        const quint8 table = quint8(body.at(at++));
        quint64 length = 0;
        if (table >= kJournalTables || !takeVarint(body, at, length) ||
            length > quint64(kMaxStreamNameBytes) || length > quint64(body.size() - at))
            return std::nullopt;
        items.append({table, QString::fromUtf8(body.mid(at, qsizetype(length)))});
        at += qsizetype(length);
    }
    return items;
}

// The two leading bytes count towards the body, so the archive bytes may be at most kMaxBodyBytes
// - 2 for decodePacket() to accept the packet.
QByteArray encodeObjects(const ObjectsPiece& piece)
{
    QByteArray out;
    out.reserve(piece.bytes.size() + 2);
    out.append(char(piece.table));
    out.append(char(piece.last ? 1 : 0));
    out.append(piece.bytes);
    return out;
}

std::optional<ObjectsPiece> decodeObjects(const QByteArray& body)
{
    // Three bytes is the least: table, last flag and one byte of archive. A piece without bytes is
    // therefore refused, even as the last one.
    if (body.size() < 3 || quint8(body.at(0)) >= kJournalTables || quint8(body.at(1)) > 1)
        return std::nullopt;
    ObjectsPiece piece;
    piece.table = quint8(body.at(0));
    piece.last = body.at(1) == 1;
    piece.bytes = body.mid(2);
    return piece;
}

} // namespace dorvask::devicesyncstream
