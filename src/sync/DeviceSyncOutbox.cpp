/*
 * Turns a profile's changes, its whole objects or a backup file into numbered packets and queues
 * them for whoever sends them. A run starts with begin(); one maker then fills the queue through
 * push() and closes it through finish(), which records success, failure and the summary. The taker
 * polls takePacket() and learns from isDrained() and hasFailed() how the run ended. The queue and
 * its flags are shared between maker and taker under `m_mutex`, and the ready callback is called
 * with the mutex released. A failed or cancelled run drops the packets still queued.
 */
#include "sync/DeviceSyncOutbox.h"

#include "foundation/Log.h"
#include "foundation/Sha256.h"
#include "logic/SyncLogic.h"
#include "schema/DatabaseProvider.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"
#include "sync/BluetoothSyncLogic.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <sqlite3.h>

#include <cmath>
#include <new>

namespace dorvask {

namespace {

using namespace devicesyncstream;

// Icon names shorter than this are the program's own pictures, which every copy has.
constexpr qsizetype kMinCustomIconNameLength = 11;
// The subfolders of an item's attachment folder that travel.
const QStringList kAttachmentKinds = {QStringLiteral("images"), QStringLiteral("sounds")};

// Copies a column with the storage type SQLite holds for that value, not the column's declared
// type, so a real in an integer column stays a real. NULL falls to the default case and leaves the
// value as constructed.
Value valueAt(sqlite3_stmt* statement, int column)
{
    Value value;
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        value.type = Value::Integer;
        value.integer = sqlite3_column_int64(statement, column);
        break;
    case SQLITE_FLOAT:
        value.type = Value::Real;
        value.real = sqlite3_column_double(statement, column);
        break;
    case SQLITE_TEXT: {
        value.type = Value::Text;
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        // The length is asked for after the text, since sqlite3_column_text() may convert the
        // value and change its size. Passing it explicitly keeps text with embedded zero bytes
        // whole.
        value.bytes = QByteArray(text, sqlite3_column_bytes(statement, column));
        break;
    }
    case SQLITE_BLOB: {
        value.type = Value::Blob;
        const auto* blob = static_cast<const char*>(sqlite3_column_blob(statement, column));
        // SQLite returns a null pointer for a blob of length zero; the result is then an empty
        // array that still has the Blob type.
        value.bytes = QByteArray(blob, sqlite3_column_bytes(statement, column));
        break;
    }
    default:
        break;
    }
    return value;
}

// A NULL column gives a null string, which the callers treat like an empty key.
QString textAt(sqlite3_stmt* statement, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text != nullptr ? QString::fromUtf8(text, sqlite3_column_bytes(statement, column))
                           : QString();
}

// The table's columns in the order `SELECT *` gives them; empty when the table is missing.
QStringList columnNames(DatabaseProvider& provider, const QString& table)
{
    QStringList names;
    // The table name is formatted into the text because SQLite cannot bind an identifier as a
    // parameter. Column 1 of each result row is the column's name.
    Statement info =
        provider.prepareStatement(QStringLiteral("PRAGMA table_info(`%1`)").arg(table).toUtf8());
    while (info && provider.sqlite3_step(info) == SQLITE_ROW)
        names.append(textAt(info.get(), 1));
    return names;
}

// Rows of a dependent table found by one key, through a statement prepared once.
class DependentReader
{
public:
    // `keyBindings` is the number of placeholders in the SQL, all of which receive the same key.
    // Preparing can fail, so isValid() has to be checked before the first read().
    DependentReader(DatabaseProvider& provider, quint8 table, const char* sql, int keyBindings)
        : m_provider(provider)
        , m_table(table)
        , m_statement(provider.prepareStatement(sql))
        , m_bindings(keyBindings)
    {}
    [[nodiscard]] bool isValid() const { return bool(m_statement); }

    // Appends the rows of the key; false when they could not be read.
    bool read(const QString& key, QList<DependentRow>& into)
    {
        // An item without a key has no dependents, which is not an error.
        if (key.isEmpty())
            return true;
        // SQLite refuses new bindings on a statement that is still being stepped, so it is reset
        // first.
        sqlite3_reset(m_statement.get());
        for (int i = 1; i <= m_bindings; ++i)
            sqliteBindString(m_statement.get(), i, key);
        int step = SQLITE_ROW;
        while ((step = m_provider.sqlite3_step(m_statement)) == SQLITE_ROW) {
            DependentRow row;
            row.table = m_table;
            const int columns = sqlite3_column_count(m_statement.get());
            for (int c = 0; c < columns; ++c)
                row.row.append(valueAt(m_statement.get(), c));
            into.append(std::move(row));
        }
        sqlite3_reset(m_statement.get());
        // Only SQLITE_DONE means that all rows were seen. On any other code the rows appended so
        // far stay in the list, and the caller has to give up on it.
        return step == SQLITE_DONE;
    }

private:
    DatabaseProvider& m_provider;
    quint8 m_table;
    Statement m_statement;
    int m_bindings;
};

} // namespace

void DeviceSyncOutbox::setPacketReady(std::function<void()> ready)
{
    std::lock_guard lock(m_mutex);
    m_ready = std::move(ready);
}

// Setting `m_making` here, before the first packet exists, keeps isDrained() false while the maker
// is still getting started.
void DeviceSyncOutbox::begin()
{
    std::lock_guard lock(m_mutex);
    m_packets.clear();
    m_summary.clear();
    m_making = true;
    m_failed = false;
    m_made = 0;
    m_sequence = 0;
}

void DeviceSyncOutbox::push(PacketType type, const QByteArray& body)
{
    // The number is taken outside the lock, so only one thread may push at a time; two could queue
    // their packets out of order.
    const QByteArray packet = encodePacket(type, m_sequence++, body);
    std::function<void()> ready;
    {
        std::lock_guard lock(m_mutex);
        m_packets.push_back(packet);
        ++m_made;
        // The callback is copied under the lock and called after it is released, because a
        // callback that calls takePacket() needs the same mutex.
        ready = m_ready;
    }
    if (ready)
        ready();
}

void DeviceSyncOutbox::finish(bool ok, QByteArray summary)
{
    std::function<void()> ready;
    {
        std::lock_guard lock(m_mutex);
        m_making = false;
        // A cancel arriving after the maker's own last check still makes the run a failure.
        m_failed = !ok || m_cancelled;
        m_summary = ok ? std::move(summary) : QByteArray();
        // Packets not yet taken are discarded, so the taker stops at once instead of sending the
        // rest of an incomplete run. The callback below is called in this case too, as the taker
        // would otherwise not hear of the end.
        if (m_failed)
            m_packets.clear();
        ready = m_ready;
    }
    if (ready)
        ready();
}

std::optional<QByteArray> DeviceSyncOutbox::takePacket()
{
    std::lock_guard lock(m_mutex);
    // An empty queue only means that nothing is ready now; isDrained() tells whether more can
    // come.
    if (m_packets.empty())
        return std::nullopt;
    QByteArray packet = std::move(m_packets.front());
    m_packets.pop_front();
    return packet;
}

bool DeviceSyncOutbox::isDrained() const
{
    std::lock_guard lock(m_mutex);
    // Both conditions are read under one lock, so no packet can slip in between them. A failed run
    // counts as drained as well, so hasFailed() has to be asked before treating this as success.
    return !m_making && m_packets.empty();
}

bool DeviceSyncOutbox::isMaking() const
{
    std::lock_guard lock(m_mutex);
    return m_making;
}

bool DeviceSyncOutbox::hasFailed() const
{
    std::lock_guard lock(m_mutex);
    return m_failed;
}

QByteArray DeviceSyncOutbox::summary() const
{
    std::lock_guard lock(m_mutex);
    return m_summary;
}

qint64 DeviceSyncOutbox::packetsMade() const
{
    // Counts packets pushed, not taken, and keeps its value after a failure until the next
    // begin().
    std::lock_guard lock(m_mutex);
    return m_made;
}

// Walks the journal table by table and writes one change record for each entry that is due, with
// the item's row and the rows that hang on it. Files go as records of their own ahead of the
// change they belong to. Every failure ends the whole run, so the peer does not take a partial set
// for a complete one.
bool DeviceSyncOutbox::makeChanges(DatabaseProvider& provider, qint32 pairCount)
{
    bool ok = false;
    try {
        ManifestCounter counter;
        BodyWriter body;
        const auto flush = [&] {
            if (!body.isEmpty())
                push(PacketType::Rows, body.take());
        };
        // Called after each finished record. The counting comes first because `bytes` is a view
        // that may point into the body flush() is about to empty. Flushing only between records
        // keeps a record within one packet, and lets a body exceed the target by up to its last
        // record.
        const auto record = [&](int table, QByteArrayView bytes, bool isChange) {
            counter.add(table, bytes, isChange);
            if (body.size() >= kTargetBodyBytes)
                flush();
        };

        // The receiver lays each row on its own columns by these names.
        QList<QStringList> columns;
        // Covers the dependent tables too, not only those with journal entries. A missing table
        // still gets an empty entry, so that `columns` can be indexed by table number. These
        // records are not counted in the manifest.
        for (int table = 0; table < TableCount; ++table) {
            columns.append(columnNames(provider, tableName(table)));
            if (!columns.last().isEmpty())
                (void)body.add(Columns{quint8(table), columns.last()});
        }

        const QString attachmentRoot = provider.getObjectsDataPath();
        // The folders are listed once, so that a transaction without attachments costs a set
        // lookup instead of a disk access.
        const QSet<QString> withAttachments = [&] {
            const QStringList folders =
                QDir(attachmentRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            return QSet<QString>(folders.cbegin(), folders.cend());
        }();
        const QString iconRoot = provider.getGuideImagesPath();
        // Both sets live across all tables: an icon or currency goes out once per run, with the
        // first item that uses it.
        QSet<QString> iconsSent;
        QSet<QString> currenciesSent;

        DependentReader rule(provider, TablePeriodicity,
                             "SELECT * FROM `periodicity` WHERE `primaryKey` = ?", 1);
        DependentReader incomeLinks(
            provider, TableBalanceIncomeCategory,
            "SELECT * FROM `balanceIncomeCategory` WHERE `balanceItemPrimaryKey` = ?", 1);
        DependentReader outcomeLinks(
            provider, TableBalanceOutcomeCategory,
            "SELECT * FROM `balanceOutcomeCategory` WHERE `balanceItemPrimaryKey` = ?", 1);
        // The item's key may stand on either side of the link, so it is bound to both
        // placeholders.
        DependentReader accountLinks(provider, TableAssetsLiabilities,
                                     "SELECT * FROM `assetsLiabilities` WHERE "
                                     "`assetsPrimaryKey` = ? OR `liabilitiesPrimaryKey` = ?",
                                     2);
        DependentReader currency(provider, TableCurrency,
                                 "SELECT * FROM `currency` WHERE `key` = ?", 1);
        if (!rule.isValid() || !incomeLinks.isValid() || !outcomeLinks.isValid() ||
            !accountLinks.isValid() || !currency.isValid()) {
            finish(false, {});
            return false;
        }

        const auto sendFile = [&](FilePiece::Kind kind, int table, const QString& owner,
                                  const QString& name, const QString& path) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            FilePiece piece;
            piece.kind = kind;
            piece.table = quint8(table);
            piece.owner = owner;
            piece.name = name;
            piece.total = file.size();
            // The body runs at least once, so an empty file still sends one piece with offset 0
            // and total 0. With pieces of 4 bytes, a file of 10 goes as offsets 0, 4 and 8,
            // holding 4, 4 and 2 bytes.
            do {
                piece.bytes = file.read(kFilePieceBytes);
                if (file.error() != QFileDevice::NoError)
                    return false;
                record(table, body.add(piece), false);
                // Advanced only after the piece is written, since the offset tells where that
                // piece starts. The loop also ends on an empty read, or a file that shrank
                // meanwhile would keep it running forever.
                piece.offset += piece.bytes.size();
            } while (piece.offset < piece.total && !piece.bytes.isEmpty());
            return true;
        };

        for (int table = 0; table < kJournalTables && !m_cancelled; ++table) {
            const QStringList& names = columns.at(table);
            if (names.isEmpty())
                continue;
            const int columnCount = int(names.size());
            // indexOf() gives -1 for a table without the column, which the `>= 0` checks below
            // rely on.
            const int ruleColumn = int(names.indexOf(QStringLiteral("periodicityPrimaryKey")));
            const int iconColumn = int(names.indexOf(QStringLiteral("imageName")));
            const int currencyColumn = int(names.indexOf(QStringLiteral("currencyKey")));
            // One statement for the whole table, the journal and its items side by side.
            Statement rows = provider.prepareStatement(
                QStringLiteral("SELECT s.`itemId`, s.`action`, s.`systemDate`, t.* FROM `sync` s "
                               "LEFT JOIN `%1` t ON t.`primaryKey` = s.`itemId` WHERE "
                               "s.`tableName` = ? AND s.`syncCount` >= ?")
                    .arg(names.isEmpty() ? QString() : tableName(table))
                    .toUtf8());
            if (!rows) {
                finish(false, {});
                return false;
            }
            sqliteBindString(rows.get(), 1, tableName(table));
            // The comparison includes the pair count itself: with a pair count of 5, entries
            // counted 5 and 6 go out and those counted 4 do not.
            sqliteBindInt(rows.get(), 2, pairCount);
            int step = SQLITE_ROW;
            while (!m_cancelled && (step = provider.sqlite3_step(rows)) == SQLITE_ROW) {
                sqlite3_stmt* row = rows.get();
                const QString itemId = textAt(row, 0);
                const qint32 action = sqlite3_column_int(row, 1);
                const qint64 date = qint64(std::floor(sqlite3_column_double(row, 2)));
                // The journal fills columns 0 to 2 and the item starts at 3, hence the `3 +`
                // further down. The LEFT JOIN gives NULLs when the item is missing, so this test
                // needs the first column of every stored item to be non-NULL.
                const bool hasRow = sqlite3_column_type(row, 3) != SQLITE_NULL;
                const bool isDelete = action == 3;
                // Actions run from 0 to 3, with 3 the delete; an entry outside that range or
                // without an item is skipped and does not fail the run.
                if (itemId.isEmpty() || action < 0 || action > 3)
                    continue;
                if (isDelete && !tableCarriesDeletes(table))
                    continue;
                // An item gone since its change has nothing left to send.
                if (!isDelete && !hasRow)
                    continue;
                // A delete travels without a row even if the item is still in its table.
                const bool sendRow = hasRow && !isDelete;

                // Collected before the change is begun, because their number is written ahead of
                // their values.
                QList<DependentRow> dependents;
                if (sendRow) {
                    if (ruleColumn >= 0 && !rule.read(textAt(row, 3 + ruleColumn), dependents)) {
                        finish(false, {});
                        return false;
                    }
                    if (table == TableBalance && (!incomeLinks.read(itemId, dependents) ||
                                                  !outcomeLinks.read(itemId, dependents) ||
                                                  !accountLinks.read(itemId, dependents))) {
                        finish(false, {});
                        return false;
                    }
                    if (currencyColumn >= 0) {
                        const QString code = textAt(row, 3 + currencyColumn);
                        // If three items use the same currency, only the first carries its row and
                        // the other two rely on it having gone before.
                        if (!code.isEmpty() && !currenciesSent.contains(code)) {
                            currenciesSent.insert(code);
                            if (!currency.read(code, dependents)) {
                                finish(false, {});
                                return false;
                            }
                        }
                    }
                    if (table == TableTransactions && withAttachments.contains(itemId)) {
                        const QDir folder(QDir(attachmentRoot).filePath(itemId));
                        for (const QString& kind : kAttachmentKinds) {
                            const QDir files(folder.filePath(kind));
                            for (const QString& name : files.entryList(QDir::Files, QDir::Name)) {
                                // The name keeps its subfolder, as in `images/a.png`, so files
                                // with the same name in both folders stay apart.
                                if (!sendFile(FilePiece::Attachment, table, itemId,
                                              kind + QLatin1Char('/') + name,
                                              files.filePath(name))) {
                                    finish(false, {});
                                    return false;
                                }
                            }
                        }
                    }
                    if (iconColumn >= 0) {
                        const QString icon = textAt(row, 3 + iconColumn);
                        const QString path = QDir(iconRoot).filePath(icon + QStringLiteral(".png"));
                        // The length test comes first and the disk check last, so most built-in
                        // names never reach the disk: `car`, with 3 characters, is dropped at
                        // once. A custom icon whose file is missing is passed over without an
                        // error.
                        if (icon.size() >= kMinCustomIconNameLength && !iconsSent.contains(icon) &&
                            QFileInfo(path).isFile()) {
                            iconsSent.insert(icon);
                            if (!sendFile(FilePiece::Icon, table, itemId,
                                          icon + QStringLiteral(".png"), path)) {
                                finish(false, {});
                                return false;
                            }
                        }
                    }
                }

                // From here to endRecord() the body holds an open record, so no file piece or
                // other record may be added in between. The counts given to addRowStart(),
                // beginDependents() and addDependentStart() must match the values that follow
                // them.
                body.beginChange(quint8(table), action, date, itemId, sendRow);
                if (sendRow) {
                    body.addRowStart(columnCount);
                    for (int c = 0; c < columnCount; ++c)
                        body.addValue(valueAt(row, 3 + c));
                }
                body.beginDependents(int(dependents.size()));
                for (const DependentRow& dependent : std::as_const(dependents)) {
                    body.addDependentStart(dependent.table, int(dependent.row.size()));
                    for (const Value& value : dependent.row)
                        body.addValue(value);
                }
                // This record alone is counted as a change; file pieces pass false.
                record(table, body.endRecord(), true);
            }
            // The loop also stops on a read error, which must not pass for the end of the table. A
            // cancel leaves `step` at SQLITE_ROW, so it is excluded here and handled after the
            // loop.
            if (step != SQLITE_DONE && !m_cancelled) {
                finish(false, {});
                return false;
            }
        }
        // Sends the last, partly filled body; it has to come before finish(), after which the run
        // counts as complete.
        flush();
        ok = !m_cancelled;
        finish(ok, ok ? counter.result().encode() : QByteArray());
    } catch (const std::bad_alloc&) {
        // Running out of memory still ends in finish(), or `m_making` would stay true and the
        // taker would wait for packets that never come.
        logCrash(QStringLiteral("DeviceSyncOutbox::makeChanges"), QStringLiteral("out of memory"));
        finish(false, {});
        return false;
    }
    return ok;
}

// Sends the items the peer asked for as whole archives, grouped by table, since the archiver takes
// one table and a list of keys at a time.
bool DeviceSyncOutbox::makeObjects(DatabaseProvider& provider,
                                   const QList<std::pair<quint8, QString>>& wanted)
{
    auto* journal = provider.logicFor<SyncLogic, Sync>();
    auto* payload =
        journal != nullptr ? dynamic_cast<BluetoothSyncLogic*>(journal->bluetoothLogic()) : nullptr;
    if (payload == nullptr) {
        finish(false, {});
        return false;
    }
    QHash<int, QStringList> byTable;
    for (const auto& [table, key] : wanted)
        byTable[table].append(key);
    // Tables go out in ascending order whatever the order of the request, and a table number
    // outside this range is never looked up.
    for (int table = 0; table < kJournalTables && !m_cancelled; ++table) {
        const QStringList keys = byTable.value(table);
        if (keys.isEmpty())
            continue;
        const bool made =
            payload->archiveObjects(tableName(table), keys, [&](const QByteArray& archive) {
                // An archive larger than a body goes in pieces; the last one says so.
                constexpr qsizetype kPiece = kMaxBodyBytes - 16;
                for (qsizetype at = 0; at < archive.size(); at += kPiece) {
                    ObjectsPiece piece;
                    piece.table = quint8(table);
                    piece.bytes = archive.mid(at, kPiece);
                    // With pieces of 100 bytes, an archive of 250 is cut at 0, 100 and 200, and
                    // the third is last because 300 >= 250. One of exactly 200 ends with its
                    // second piece, with no empty piece after it.
                    piece.last = at + kPiece >= archive.size();
                    push(PacketType::Objects, encodeObjects(piece));
                }
                return !m_cancelled;
            });
        if (!made) {
            finish(false, {});
            return false;
        }
    }
    // No summary goes with the objects; success alone is reported.
    finish(!m_cancelled, {});
    return !m_cancelled;
}

void DeviceSyncOutbox::makeEmpty(const QByteArray& summary)
{
    // Closes a run without packets, so the taker finds it drained at once and reads only the
    // summary.
    finish(true, summary);
}

void DeviceSyncOutbox::makeFailed()
{
    finish(false, {});
}

// Streams the backup file in pieces and computes size and digest along the way, so the file is
// never held in memory whole.
bool DeviceSyncOutbox::makeBackup(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        finish(false, {});
        return false;
    }
    Sha256 digest;
    BackupSummary summary;
    constexpr qsizetype kPiece = kMaxBodyBytes - 16;
    while (!m_cancelled) {
        const QByteArray part = file.read(kPiece);
        // Checked before the empty test, because a failed read also returns no bytes and would
        // look like the end of the file.
        if (file.error() != QFileDevice::NoError) {
            finish(false, {});
            return false;
        }
        if (part.isEmpty())
            break;
        // Size and digest are taken from the very bytes being pushed, so the summary describes
        // what was sent even if the file changes during the run.
        digest.addData(part);
        summary.size += part.size();
        push(PacketType::Backup, part);
    }
    summary.digest = digest.result();
    finish(!m_cancelled, summary.encode());
    return !m_cancelled;
}

} // namespace dorvask
