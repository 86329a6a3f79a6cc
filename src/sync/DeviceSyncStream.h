#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <variant>

namespace dorvask {

class Sha256;

// What a device sync's changes travel as from protocol 2 on: packets of records, each packet one
// sealed session frame, compressed when that pays.
//
// A packet: the magic "DSY2", its type, a sequence number counted from 0 per stream, a flag byte
// (bit 0: the body is compressed, with zlib behind a 4-byte big-endian size) and the body. A
// body of change records holds whole records only: a column list per table first, then each
// change as the item's row with the rows that go with it (its repetition rule, its account's
// links and currency), and the files that go with it cut into pieces ahead of it.
//
// Everything here reads outside input: a packet or record that breaks a bound or the form is
// refused whole, and nothing reads more than its bounds allow.
namespace devicesyncstream {

enum class PacketType : quint8
{
    // Change records.
    Rows = 'R',
    // Whole change archives of the first protocol's form, for items the receiver holds already.
    Objects = 'O',
    // The items the receiver needs whole: table and key, one after the other.
    Wanted = 'W',
    // The bytes of a backup file, in order.
    Backup = 'B',
};

// The tables a record names: the nine journal tables in the journal's order, then the rows
// that travel with their items.
enum Table : quint8
{
    TablePayee = 0,
    TableClassType,
    TableCategory,
    TableBalance,
    TablePlanItem,
    TableTransactions,
    TableOfx,
    TableImportedTransactionLog,
    TableOfxBalance,
    TablePeriodicity,
    TableBalanceIncomeCategory,
    TableBalanceOutcomeCategory,
    TableAssetsLiabilities,
    TableCurrency,
    TableCount,
};
inline constexpr int kJournalTables = 9;

// Only transactions and plan lines travel as deletes; the other tables keep a deleted flag.
[[nodiscard]] inline constexpr bool tableCarriesDeletes(int table)
{
    return table == TableTransactions || table == TablePlanItem;
}

// The database name of a table; empty outside the list.
[[nodiscard]] QString tableName(int table);
// The table of a database name; -1 outside the list.
[[nodiscard]] int tableOf(const QString& name);

// The largest body, compressed or not: a packet and its header fit one session frame.
inline constexpr qsizetype kMaxBodyBytes = 1024 * 1024 - 4096;
// Bodies are sent once they hold this much.
inline constexpr qsizetype kTargetBodyBytes = 256 * 1024;
// The most bytes of one file piece; larger files go in several.
inline constexpr qsizetype kFilePieceBytes = 192 * 1024;
// The most bytes of any text or blob value.
inline constexpr qsizetype kMaxValueBytes = 512 * 1024;
// The most columns of a row; the widest table has 29.
inline constexpr int kMaxColumns = 64;

struct Packet
{
    PacketType type = PacketType::Rows;
    quint32 sequence = 0;
    QByteArray body;
};

// The packet of the body, compressed when that makes it smaller.
[[nodiscard]] QByteArray encodePacket(PacketType type, quint32 sequence, const QByteArray& body);
// Whether the bytes start like a packet of ours (the session's other messages are archives).
[[nodiscard]] bool looksLikePacket(const QByteArray& data);
// The packet with its body as it was written; nullopt for anything else, a body beyond
// kMaxBodyBytes once uncompressed included.
[[nodiscard]] std::optional<Packet> decodePacket(const QByteArray& data);

// One SQLite value.
struct Value
{
    enum Type : quint8
    {
        Null = 0,
        Integer = 1,
        Real = 2,
        Text = 3,
        Blob = 4,
    };
    Type type = Null;
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes;

    // Reals compare by their bits, so a NaN equals itself.
    bool operator==(const Value& other) const;
};
using Row = QList<Value>;

// The column names of a table as the sender's database has them, in order.
struct Columns
{
    quint8 table = 0;
    QStringList names;

    bool operator==(const Columns& other) const = default;
};

// A row that goes with an item: its rule, a link of its account, its currency.
struct DependentRow
{
    quint8 table = 0;
    Row row;

    bool operator==(const DependentRow& other) const = default;
};

// One journal record and what the item holds: its row (none for a delete, or an item that is
// gone) and the rows that go with it.
struct Change
{
    quint8 table = 0;
    qint32 action = 0;
    // Whole seconds since 1970.
    qint64 systemDate = 0;
    QString itemId;
    std::optional<Row> row;
    QList<DependentRow> dependents;

    bool operator==(const Change& other) const = default;
};

// A piece of a file that goes with the next change of its owner: an attachment (its path below
// the owner's attachment folder) or an account's, category's, payee's or class's own icon (its
// file name).
struct FilePiece
{
    enum Kind : quint8
    {
        Attachment = 1,
        Icon = 2,
    };
    Kind kind = Attachment;
    quint8 table = 0;
    QString owner;
    QString name;
    qint64 offset = 0;
    qint64 total = 0;
    QByteArray bytes;

    bool operator==(const FilePiece& other) const = default;
};

using Record = std::variant<Columns, Change, FilePiece>;

// Records written one after the other into a body.
class BodyWriter
{
public:
    // Each answers the bytes of the record just written (for the digests).
    QByteArrayView add(const Columns& columns);
    QByteArrayView add(const Change& change);
    QByteArrayView add(const FilePiece& piece);
    // Raw forms for a writer that reads its rows straight from a statement.
    void beginChange(quint8 table, qint32 action, qint64 systemDate, const QString& itemId,
                     bool hasRow);
    void addValue(const Value& value);
    void addRowStart(int columns);
    void beginDependents(int count);
    void addDependentStart(quint8 table, int columns);
    QByteArrayView endRecord();

    [[nodiscard]] qsizetype size() const { return m_body.size(); }
    [[nodiscard]] bool isEmpty() const { return m_body.isEmpty(); }
    // The body so far; the writer starts again empty.
    [[nodiscard]] QByteArray take();

private:
    void putVarint(quint64 value);
    void putText(QByteArrayView text);
    void startRecord();

    QByteArray m_body;
    qsizetype m_recordStart = 0;
};

// Reads the records of a body in order.
class BodyReader
{
public:
    explicit BodyReader(QByteArrayView body);
    // False at the end of the body, or with failed() after a broken record.
    [[nodiscard]] bool next(Record& record);
    [[nodiscard]] bool failed() const { return m_failed; }
    // The bytes of the record last read.
    [[nodiscard]] QByteArrayView lastRecordBytes() const;

private:
    [[nodiscard]] bool readVarint(quint64& value);
    [[nodiscard]] bool readByte(quint8& value);
    [[nodiscard]] bool readBytes(QByteArray& value, qsizetype limit);
    [[nodiscard]] bool readText(QString& value, qsizetype limit);
    [[nodiscard]] bool readValue(Value& value);
    [[nodiscard]] bool readRow(Row& row);
    [[nodiscard]] bool fail();

    QByteArrayView m_body;
    qsizetype m_at = 0;
    qsizetype m_recordStart = 0;
    bool m_failed = false;
};

// What one side sent of each journal table, or what the other side holds of it: how many
// changes, and a digest of their records in the order they went (file pieces included).
struct Manifest
{
    struct Entry
    {
        qint64 count = 0;
        // Of the changes received, how many the receiver holds now.
        qint64 held = 0;
        QByteArray digest;
    };
    std::array<Entry, kJournalTables> entries;

    [[nodiscard]] QByteArray encode() const;
    [[nodiscard]] static std::optional<Manifest> decode(const QByteArray& data);
    // Counts and digests equal (what was held is not compared).
    [[nodiscard]] bool sameChangesAs(const Manifest& other) const;
    [[nodiscard]] qint64 totalCount() const;
};

// Adds up a manifest while records pass.
class ManifestCounter
{
public:
    ManifestCounter();
    ~ManifestCounter();
    ManifestCounter(const ManifestCounter&) = delete;
    ManifestCounter& operator=(const ManifestCounter&) = delete;

    // The record's bytes, for its table; a change also counts.
    void add(int table, QByteArrayView recordBytes, bool isChange);
    [[nodiscard]] Manifest result() const;

private:
    std::array<std::unique_ptr<Sha256>, kJournalTables> m_hashes;
    std::array<qint64, kJournalTables> m_counts{};
};

// What ends a backup's bytes: how many there were and their SHA-256 digest.
struct BackupSummary
{
    qint64 size = 0;
    QByteArray digest;

    [[nodiscard]] QByteArray encode() const;
    [[nodiscard]] static std::optional<BackupSummary> decode(const QByteArray& data);
};

// A list of wanted items: table and key, one after the other.
[[nodiscard]] QByteArray encodeWanted(const QList<std::pair<quint8, QString>>& items);
[[nodiscard]] std::optional<QList<std::pair<quint8, QString>>> decodeWanted(const QByteArray& body);

// A piece of a whole change archive of one table: the table, whether the archive ends with it,
// then its bytes. An archive larger than a body goes in several pieces.
struct ObjectsPiece
{
    quint8 table = 0;
    bool last = false;
    QByteArray bytes;
};
[[nodiscard]] QByteArray encodeObjects(const ObjectsPiece& piece);
[[nodiscard]] std::optional<ObjectsPiece> decodeObjects(const QByteArray& body);

} // namespace devicesyncstream
} // namespace dorvask
