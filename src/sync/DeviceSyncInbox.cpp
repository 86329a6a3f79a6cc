/*
 * Takes in what a peer sends during a device sync and brings it into the open profile. Row packets
 * are kept raw by keepRows; read decodes them, checks them against the local schema and plans each
 * change without writing it. wanted lists the items whose whole objects are needed, and
 * keepObjects joins the arriving archives. merge walks the same packets again in step with
 * m_planned, writes in one transaction and counts what the profile then holds; placeFiles moves
 * the staged files last. m_mutex guards packets, archives and counts, so packets can arrive while
 * read works.
 */
#include "sync/DeviceSyncInbox.h"

#include "foundation/DateWithString.h"
#include "foundation/Log.h"
#include "logic/ChangeFile.h"
#include "logic/SyncLogic.h"
#include "model/Categories.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "schema/DatabaseProvider.h"
#include "storage/ProviderTransaction.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"
#include "sync/DeviceSyncLogic.h"
#include "sync/ReceivedArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSet>

#include <sqlite3.h>

#include <cmath>
#include <new>

namespace dorvask {

namespace {

using namespace devicesyncstream;

// A sync brings at most this much, as it came over the line.
constexpr qint64 kMaxKeptBytes = qint64(2) * 1024 * 1024 * 1024;
// The whole archives of the items merged through the journal, joined.
constexpr qint64 kMaxArchiveBytes = 64 * 1024 * 1024;

// A value that is not text gives an empty string, so a null, a number or a blob where a key
// belongs cannot equal a real key.
QString textOf(const Value& value)
{
    return value.type == Value::Text ? QString::fromUtf8(value.bytes) : QString();
}

// The pattern ends in \z because $ would also let a trailing newline pass: "USD" matches, while
// "usd", "USDT" and "USD" with a newline do not.
bool isCurrencyCode(const QString& code)
{
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Z]{3}\\z"));
    return pattern.match(code).hasMatch();
}

// An attachment's place below its item's folder: "images/" or "sounds/" and a plain file name
// of the kinds the program writes there.
bool isAttachmentName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral(
        "\\A(?:images/[A-Za-z0-9 ._:+-]{1,200}\\.(?:png|pdf|ppng)|sounds/[A-Za-z0-9 ._:+-]{1,200}"
        "\\.caf)\\z"));
    // The character class has no slash, so a name cannot hold a further folder, and the "/." test
    // turns away a name that begins with a dot: "images/1.png" passes, "images/.a.png" and
    // "images/a/b.png" do not.
    return pattern.match(name).hasMatch() && !name.contains(QLatin1String("/."));
}

// The 4 characters cut off are ".png", so "KEY.png" stands or falls with isItemKey("KEY").
bool isIconFileName(const QString& name)
{
    return name.endsWith(QLatin1String(".png")) &&
           ChangeFile::isItemKey(name.left(name.size() - 4));
}

// Text and blobs are bound with SQLITE_STATIC, so SQLite keeps the pointer and makes no copy. The
// value must stay alive and unchanged until the statement has been stepped, and a later step needs
// fresh bindings.
void bindValue(sqlite3_stmt* statement, int index, const Value& value)
{
    switch (value.type) {
    case Value::Null:
        sqlite3_bind_null(statement, index);
        break;
    case Value::Integer:
        sqlite3_bind_int64(statement, index, value.integer);
        break;
    case Value::Real:
        sqlite3_bind_double(statement, index, value.real);
        break;
    case Value::Text:
        sqlite3_bind_text(statement, index, value.bytes.constData(), int(value.bytes.size()),
                          SQLITE_STATIC);
        break;
    case Value::Blob:
        sqlite3_bind_blob(statement, index, value.bytes.constData(), int(value.bytes.size()),
                          SQLITE_STATIC);
        break;
    }
}

QStringList localColumns(DatabaseProvider& provider, const QString& table)
{
    QStringList names;
    Statement info =
        provider.prepareStatement(QStringLiteral("PRAGMA table_info(`%1`)").arg(table).toUtf8());
    while (info && provider.sqlite3_step(info) == SQLITE_ROW)
        names.append(sqliteColumnString(info.get(), 1, provider.database()));
    return names;
}

// The names key and rate become `key`,`rate`, ready for the column list of an INSERT.
QString quotedList(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted.append(QLatin1Char('`') + name + QLatin1Char('`'));
    return quoted.join(QLatin1Char(','));
}

// A statement that answers whether a key has a row.
bool hasRow(DatabaseProvider& provider, Statement& statement, const QStringList& values)
{
    // SQLite refuses to bind on a statement that is still stepping, hence the reset first; the one
    // after the step ends the read. A step that fails also counts as no row.
    sqlite3_reset(statement.get());
    for (int i = 0; i < values.size(); ++i)
        sqliteBindString(statement.get(), i + 1, values.at(i));
    const int step = provider.sqlite3_step(statement);
    sqlite3_reset(statement.get());
    return step == SQLITE_ROW;
}

} // namespace

// What reading the rows needs of the profile, prepared once.
struct DeviceSyncInbox::ReadState
{
    ManifestCounter counter;
    std::array<QStringList, TableCount> local;
    // Lives as long as the sync, not the packet: a table's column list comes once, before its
    // first row, and a second list is refused.
    std::array<bool, TableCount> columnsSeen{};
    // Left empty for a table this profile does not have.
    std::array<Statement, kJournalTables> rowOf;
    Statement journalOf;
    Statement samePlanDate;
    Statement sameAdjustment;
    Statement openingOf;
    Statement sameStatementRow;
    // Keys of this profile's own type rows, found by their identifier. One whose row is missing
    // stays empty, and planOf then skips that comparison.
    QString openingType;
    QString adjustmentType;
    // Columns of a transaction's row the matching reads.
    int planColumn = -1;
    int planDateColumn = -1;
    int adjustmentColumn = -1;
    int accountColumn = -1;
    int typeColumn = -1;
    int classColumn = -1;
    int statementIdColumn = -1;
    int ruleColumn = -1;
    // The same column name in the plan item table, where it may stand at another position than in
    // transactions.
    int ruleOfPlanItemColumn = -1;
    bool prepared = false;
};

// Constructor and destructor stand below ReadState because destroying m_state needs the complete
// type.
DeviceSyncInbox::DeviceSyncInbox() = default;

DeviceSyncInbox::~DeviceSyncInbox() = default;

// Starts over for a new sync: both sequences at 0 and the byte budget unused. Dropping m_state
// makes the next read look up columns and prepare statements anew, so those of an earlier profile
// are not carried over. The staging folder stays set.
void DeviceSyncInbox::clear()
{
    std::lock_guard lock(m_mutex);
    m_rowPackets.clear();
    m_read = 0;
    m_nextRowsSequence = 0;
    m_nextObjectsSequence = 0;
    m_keptBytes = 0;
    m_archives.clear();
    m_partialArchive.clear();
    m_partialTable = -1;
    m_state.reset();
    m_planned.clear();
    m_wanted.clear();
    m_staged.clear();
}

// Taken without the mutex, so it has to be set before merge runs. With an empty folder merge
// stages no files.
void DeviceSyncInbox::setStagingFolder(const QString& folder)
{
    m_staging = folder;
}

// Accepts just the packet next in line, counted from 0: after 0 and 1, a repeated 1 or an early 3
// is refused and changes nothing. The packet is stored undecoded because it is gone through twice,
// by read and by merge.
bool DeviceSyncInbox::keepRows(const Packet& packet, const QByteArray& raw)
{
    std::lock_guard lock(m_mutex);
    if (packet.type != PacketType::Rows || packet.sequence != m_nextRowsSequence ||
        m_keptBytes + raw.size() > kMaxKeptBytes)
        return false;
    ++m_nextRowsSequence;
    m_keptBytes += raw.size();
    m_rowPackets.append(raw);
    return true;
}

// Joins pieces into archives. The pieces of one archive must follow each other: while one is open,
// a piece of another table is refused. The 64 MiB limit holds for one joined archive, while the
// total is charged to m_keptBytes, the same budget the row packets draw on.
bool DeviceSyncInbox::keepObjects(const Packet& packet)
{
    std::lock_guard lock(m_mutex);
    if (packet.type != PacketType::Objects || packet.sequence != m_nextObjectsSequence)
        return false;
    ++m_nextObjectsSequence;
    const auto piece = decodeObjects(packet.body);
    if (!piece || (m_partialTable >= 0 && m_partialTable != piece->table) ||
        m_partialArchive.size() + piece->bytes.size() > kMaxArchiveBytes ||
        m_keptBytes + packet.body.size() > kMaxKeptBytes)
        return false;
    m_keptBytes += packet.body.size();
    m_partialTable = piece->table;
    m_partialArchive.append(piece->bytes);
    if (piece->last) {
        m_archives.append({piece->table, std::move(m_partialArchive)});
        // A moved-from array has no promised content, so it is replaced before the next archive
        // begins; -1 says that none is open.
        m_partialArchive = QByteArray();
        m_partialTable = -1;
    }
    return true;
}

int DeviceSyncInbox::unreadPackets() const
{
    std::lock_guard lock(m_mutex);
    return int(m_rowPackets.size()) - m_read;
}

int DeviceSyncInbox::objectArchives() const
{
    std::lock_guard lock(m_mutex);
    return int(m_archives.size());
}

// Before the first body is read there is no counter yet, and the manifest of an empty one is
// returned.
Manifest DeviceSyncInbox::arrived() const
{
    std::lock_guard lock(m_mutex);
    return m_state ? m_state->counter.result() : ManifestCounter().result();
}

QList<std::pair<quint8, QString>> DeviceSyncInbox::wanted() const
{
    std::lock_guard lock(m_mutex);
    return m_wanted;
}

// Works through the packets until none is unread, and can be called again as more arrive. The
// mutex is held to fetch a packet and to move m_read on, not while decoding or looking up rows, so
// keepRows does not wait for the database. m_read moves on only after a body was read whole. False
// means that a packet was refused, a database step failed or memory ran out.
bool DeviceSyncInbox::read(DatabaseProvider& provider)
{
    try {
        while (true) {
            QByteArray raw;
            {
                std::lock_guard lock(m_mutex);
                if (m_read >= m_rowPackets.size())
                    return true;
                raw = m_rowPackets.at(m_read);
            }
            const auto packet = decodePacket(raw);
            if (!packet)
                return false;
            bool planned = false;
            provider.readBetweenWrites([&] {
                // One read transaction a packet: the profile's file is locked and looked at
                // once for its few hundred look-ups, not once for each of them.
                const bool open = provider.inTransaction() || provider.database() == nullptr ||
                                  sqlite3_get_autocommit(provider.database()) == 0;
                // SQLite has no nested BEGIN, so none is issued while a transaction is open; an
                // autocommit of 0 says that one is, even if the provider did not start it. Only a
                // BEGIN that succeeded here is committed here, which leaves a surrounding
                // transaction to its owner.
                Statement begin = open ? Statement() : provider.prepareStatement("BEGIN");
                const bool own = begin && provider.sqlite3_step(begin) == SQLITE_DONE;
                planned = readBody(provider, packet->body);
                if (own) {
                    Statement end = provider.prepareStatement("COMMIT");
                    if (!end || provider.sqlite3_step(end) != SQLITE_DONE)
                        planned = false;
                }
            });
            if (!planned)
                return false;
            std::lock_guard lock(m_mutex);
            ++m_read;
        }
    } catch (const std::bad_alloc&) {
        logCrash(QStringLiteral("DeviceSyncInbox::read"), QStringLiteral("out of memory"));
    }
    return false;
}

// Decides one change from the local journal and the local row. With a usable journal record the
// dates decide; without one, an existing row goes through the journal's merge; with neither, the
// item is inserted or its delete recorded. False means only that the journal look-up failed.
bool DeviceSyncInbox::planOf(DatabaseProvider& provider, const Change& change, Planned& planned)
{
    ReadState& s = *m_state;
    const bool isDelete = change.action == Sync::Delete;
    // A later or equal change here wins; the peer's is not needed.
    sqlite3_reset(s.journalOf.get());
    sqliteBindString(s.journalOf.get(), 1, change.itemId);
    const int found = provider.sqlite3_step(s.journalOf);
    if (found != SQLITE_ROW && found != SQLITE_DONE)
        return false;
    // The columns are read before the reset below, which ends the row they come from.
    const bool localDelete =
        found == SQLITE_ROW && sqlite3_column_int(s.journalOf.get(), 1) == Sync::Delete;
    // The stored real is cut to a whole number, since the peer's date is one: 700.9 counts as 700.
    const qint64 localDate =
        found == SQLITE_ROW ? qint64(sqlite3_column_double(s.journalOf.get(), 0)) : 0;
    sqlite3_reset(s.journalOf.get());
    // A journal record is only as good as the row it speaks of: one whose row is missing (left
    // by work that was cut short) must not keep the peer's row away.
    if (found == SQLITE_ROW &&
        (localDelete || hasRow(provider, s.rowOf[change.table], {change.itemId}))) {
        // A local date of 700 gives Keep for a peer's change dated 700, and Merge or MergeDelete
        // for one dated 701.
        planned.plan = localDate >= change.systemDate ? Plan::Keep
                       : isDelete                     ? Plan::MergeDelete
                                                      : Plan::Merge;
        return true;
    }
    // The row is here but no journal record gives a date to compare, so the change is left to the
    // journal's merge instead of being inserted over the row.
    if (hasRow(provider, s.rowOf[change.table], {change.itemId})) {
        planned.plan = isDelete ? Plan::MergeDelete : Plan::Merge;
        return true;
    }
    planned.plan = isDelete ? Plan::RecordDelete : Plan::Insert;
    if (change.table != TableTransactions || !change.row)
        return true;

    // A transaction may stand for one this profile made itself under another key: a date of the
    // same series, the same account's opening balance, the same adjustment or the same
    // statement row. The journal's merge decides those.
    const Row& row = *change.row;
    // A column this schema lacks has index -1 and reads as empty, which switches off the
    // comparison that needs it.
    const auto text = [&row](int column) {
        return column >= 0 && column < row.size() ? textOf(row.at(column)) : QString();
    };
    // Gives the first matching key, or an empty string. The list of values lives until after the
    // step, as bindValue requires.
    const auto firstKey = [&](Statement& statement, const QList<Value>& values) {
        sqlite3_reset(statement.get());
        for (int i = 0; i < values.size(); ++i)
            bindValue(statement.get(), i + 1, values.at(i));
        QString key;
        if (provider.sqlite3_step(statement) == SQLITE_ROW)
            key = sqliteColumnString(statement.get(), 0, provider.database());
        sqlite3_reset(statement.get());
        return key;
    };
    const auto textValue = [](const QString& value) {
        Value bound;
        bound.type = Value::Text;
        bound.bytes = value.toUtf8();
        return bound;
    };
    const QString plan = text(s.planColumn);
    const QString type = text(s.typeColumn);
    const QString account = text(s.accountColumn);
    const QString adjustment = text(s.adjustmentColumn);
    const QString statementId = text(s.statementIdColumn);
    QString local;
    // Each look-up runs only while those before it found nothing, so the first match decides. The
    // date is bound with the type it arrived in, not turned into text.
    if (!plan.isEmpty() && s.planDateColumn >= 0)
        local = firstKey(s.samePlanDate, {textValue(plan), row.at(s.planDateColumn)});
    // The peer's type key is compared with this profile's own, so the match needs both profiles to
    // use the same key for that type.
    if (local.isEmpty() && !type.isEmpty() && type == s.openingType)
        local = firstKey(s.openingOf, {textValue(account), textValue(s.openingType)});
    if (local.isEmpty() && !type.isEmpty() && type == s.adjustmentType && !adjustment.isEmpty())
        local = firstKey(s.sameAdjustment, {textValue(adjustment), textValue(account)});
    if (local.isEmpty() && !statementId.isEmpty() && s.classColumn >= 0 &&
        row.at(s.classColumn).type == Value::Integer &&
        row.at(s.classColumn).integer == Transaction::Imported)
        local = firstKey(s.sameStatementRow, {textValue(statementId)});
    // Merge puts the item on the wanted list, and standsFor remembers the local key, because after
    // the merge the transaction may exist under that key alone. If the peer's T9 stands for the
    // local T4, a row T4 later counts as holding T9.
    if (!local.isEmpty()) {
        planned.plan = Plan::Merge;
        planned.standsFor = local;
    }
    return true;
}

// Reads the records of one packet in order and stops at the first that does not hold up. The first
// call also builds m_state, which then serves the packets that follow, so columns seen in one
// packet stay valid in the next.
bool DeviceSyncInbox::readBody(DatabaseProvider& provider, const QByteArray& body)
{
    if (!m_state) {
        // Built aside and moved into m_state only when complete, under the lock, so that arrived()
        // cannot see it half filled.
        auto state = std::make_unique<ReadState>();
        for (int table = 0; table < TableCount; ++table)
            state->local[size_t(table)] = localColumns(provider, tableName(table));
        for (int table = 0; table < kJournalTables; ++table) {
            if (!state->local[size_t(table)].isEmpty())
                state->rowOf[size_t(table)] = provider.prepareStatement(
                    QStringLiteral("SELECT 1 FROM `%1` WHERE `primaryKey` = ?")
                        .arg(tableName(table))
                        .toUtf8());
        }
        state->journalOf = provider.prepareStatement(
            "SELECT `systemDate`, `action` FROM `sync` WHERE `itemId` = ?");
        state->samePlanDate = provider.prepareStatement(
            "SELECT `primaryKey` FROM `transactions` WHERE `planPrimaryKey` = ? AND "
            "`planDate` = ?");
        state->sameAdjustment = provider.prepareStatement(
            "SELECT `primaryKey` FROM `transactions` WHERE `balanceAdjasmentPK` = ? AND "
            "`cashFlowPrimaryKey` = ?");
        state->openingOf = provider.prepareStatement(
            "SELECT `primaryKey` FROM `transactions` WHERE `cashFlowPrimaryKey` = ? AND "
            "`transactionTypePrimaryKey` = ?");
        state->sameStatementRow =
            provider.prepareStatement("SELECT `primaryKey` FROM `transactions` WHERE `ofxId` = ?");
        Statement types =
            provider.prepareStatement("SELECT `primaryKey`, `identifier` FROM `transactionType`");
        while (types && provider.sqlite3_step(types) == SQLITE_ROW) {
            const int identifier = sqlite3_column_int(types.get(), 1);
            const QString key = sqliteColumnString(types.get(), 0, provider.database());
            if (identifier == TransactionType::OpeningBalance)
                state->openingType = key;
            else if (identifier == TransactionType::BalanceAdjustment)
                state->adjustmentType = key;
        }
        const QStringList& t = state->local[TableTransactions];
        state->planColumn = int(t.indexOf(QStringLiteral("planPrimaryKey")));
        state->planDateColumn = int(t.indexOf(QStringLiteral("planDate")));
        state->adjustmentColumn = int(t.indexOf(QStringLiteral("balanceAdjasmentPK")));
        state->accountColumn = int(t.indexOf(QStringLiteral("cashFlowPrimaryKey")));
        state->typeColumn = int(t.indexOf(QStringLiteral("transactionTypePrimaryKey")));
        state->classColumn = int(t.indexOf(QStringLiteral("transactionClassType")));
        state->statementIdColumn = int(t.indexOf(QStringLiteral("ofxId")));
        state->ruleColumn = int(t.indexOf(QStringLiteral("periodicityPrimaryKey")));
        state->ruleOfPlanItemColumn =
            int(state->local[TablePlanItem].indexOf(QStringLiteral("periodicityPrimaryKey")));
        if (!state->journalOf || !state->samePlanDate || !state->sameAdjustment ||
            !state->openingOf || !state->sameStatementRow)
            return false;
        std::lock_guard lock(m_mutex);
        m_state = std::move(state);
    }
    ReadState& s = *m_state;

    const auto refuse = [](const QString& why) {
        logMessage(QStringLiteral("Device sync: a change of the peer is refused: %1").arg(why));
        return false;
    };
    BodyReader reader(body);
    Record record;
    while (reader.next(record)) {
        if (const auto* columns = std::get_if<Columns>(&record)) {
            // The rows lie on the same columns here, or the two do not speak the same schema.
            if (columns->names != s.local[columns->table] || s.columnsSeen[columns->table])
                return refuse(
                    QStringLiteral("the columns of %1 differ").arg(tableName(columns->table)));
            s.columnsSeen[columns->table] = true;
            continue;
        }
        if (const auto* piece = std::get_if<FilePiece>(&record)) {
            // The name becomes part of a file path in merge and placeFiles, so its form is checked
            // here. An attachment must also belong to a transaction with a well-formed key.
            const bool named = piece->kind == FilePiece::Attachment
                                   ? piece->table == TableTransactions &&
                                         ChangeFile::isItemKey(piece->owner) &&
                                         isAttachmentName(piece->name)
                                   : isIconFileName(piece->name);
            if (!named)
                return refuse(QStringLiteral("a file named %1").arg(piece->name));
            std::lock_guard lock(m_mutex);
            // Counted for the manifest but not planned: a file shares the fate of the change it
            // comes ahead of, and merge pairs the two.
            s.counter.add(piece->table, reader.lastRecordBytes(), false);
            continue;
        }
        const Change& change = std::get<Change>(record);
        const QString table = tableName(change.table);
        // A row has to come after its table's column list. A delete carries no row and other
        // actions must carry one, which is why merge can use the row of an Insert without asking
        // again.
        if (!s.columnsSeen[change.table] || !ChangeFile::isAcceptedItemId(table, change.itemId) ||
            change.action < Sync::Add || (change.action == Sync::Delete && change.row) ||
            (change.action != Sync::Delete && !change.row) ||
            (change.action == Sync::Delete && !tableCarriesDeletes(change.table)))
            return refuse(QStringLiteral("%1 of %2").arg(change.itemId, table));
        if (change.row) {
            const QStringList& names = s.local[change.table];
            // The size is tested first, so that an index taken from the local names also exists in
            // the row. The row's own key has to be the item's, or the plan, the journal and the
            // stored row would speak of different items.
            if (change.row->size() != names.size() ||
                textOf(change.row->at(names.indexOf(QStringLiteral("primaryKey")))) !=
                    change.itemId)
                return refuse(QStringLiteral("the row of %1").arg(change.itemId));
        }
        for (const DependentRow& dependent : change.dependents) {
            const QStringList& names = s.local[dependent.table];
            if (!s.columnsSeen[dependent.table] || dependent.row.size() != names.size())
                return refuse(QStringLiteral("a row with %1").arg(change.itemId));
            const auto column = [&](const char* name) {
                const qsizetype at = names.indexOf(QLatin1String(name));
                return at >= 0 ? textOf(dependent.row.at(at)) : QString();
            };
            // A dependent row is let in only for a table listed here, and except for currencies
            // only with a tie to the change that brings it. Periodicity rows are later inserted
            // with OR REPLACE, so one without that tie could overwrite a rule that another item
            // uses.
            bool belongs = false;
            switch (dependent.table) {
            case TablePeriodicity: {
                const int ruleColumn = change.table == TableTransactions ? s.ruleColumn
                                       : change.table == TablePlanItem   ? s.ruleOfPlanItemColumn
                                                                         : -1;
                belongs = ruleColumn >= 0 && change.row &&
                          ChangeFile::isItemKey(column("primaryKey")) &&
                          textOf(change.row->at(ruleColumn)) == column("primaryKey");
                break;
            }
            case TableBalanceIncomeCategory:
            case TableBalanceOutcomeCategory:
                belongs = change.table == TableBalance &&
                          column("balanceItemPrimaryKey") == change.itemId &&
                          ChangeFile::isItemKey(column("categoryPrimaryKey"));
                break;
            // The link may come with either of its two ends, so the change's key may stand on
            // either side, but both keys must be well formed.
            case TableAssetsLiabilities:
                belongs = change.table == TableBalance &&
                          (column("assetsPrimaryKey") == change.itemId ||
                           column("liabilitiesPrimaryKey") == change.itemId) &&
                          ChangeFile::isItemKey(column("assetsPrimaryKey")) &&
                          ChangeFile::isItemKey(column("liabilitiesPrimaryKey"));
                break;
            case TableCurrency:
                // A currency row names no item, so only the form of its code can be checked; its
                // INSERT OR IGNORE lets a row already here stand.
                belongs = isCurrencyCode(column("key"));
                break;
            default:
                break;
            }
            if (!belongs)
                return refuse(QStringLiteral("a row with %1").arg(change.itemId));
        }
        Planned planned;
        planned.table = change.table;
        planned.action = change.action;
        planned.systemDate = change.systemDate;
        planned.itemId = change.itemId;
        if (!planOf(provider, change, planned))
            return false;
        // Taken after planOf, so the look-ups run without the lock. m_planned keeps the order of
        // arrival, which merge depends on.
        std::lock_guard lock(m_mutex);
        s.counter.add(change.table, reader.lastRecordBytes(), true);
        // Only Merge asks for the whole object; a MergeDelete is described in full by its plan.
        if (planned.plan == Plan::Merge)
            m_wanted.append({change.table, change.itemId});
        m_planned.push_back(std::move(planned));
    }
    if (reader.failed())
        return refuse(QStringLiteral("a record that cannot be read"));
    return true;
}

// Writes the plan in two passes, new items straight from their rows and then items already here
// through the journal, and afterwards checks the database against the plan. A return before the
// commit leaves merged false and gives a reason. read must have worked through the kept packets
// first, or the walk below ends on the difference.
DeviceSyncInbox::MergeResult DeviceSyncInbox::merge(DatabaseProvider& provider,
                                                    const DeviceSync& pair, qint32 syncCount,
                                                    const std::atomic<bool>& cancelled)
{
    MergeResult result;
    auto* journal = provider.logicFor<SyncLogic, Sync>();
    auto* peers = provider.logicFor<DeviceSyncLogic, DeviceSync>();
    if (journal == nullptr || peers == nullptr) {
        result.reason = QStringLiteral("the profile has no journal");
        return result;
    }
    if (!m_state) {
        // Nothing arrived: only the pair record and counter are stored.
        result.held = arrived();
        result.merged = peers->storePairCount(pair, syncCount);
        if (!result.merged)
            result.reason = QStringLiteral("the pair count was not stored");
        return result;
    }
    ReadState& s = *m_state;
    // Taken before storePairCount, so new journal records and merged ones alike carry the counter
    // from before this sync.
    const qint32 stamp = peers->currentSyncCount();
    m_staged.clear();

    try {
        ProviderTransaction transaction(provider);
        if (!transaction) {
            result.reason = QStringLiteral("no transaction");
            return result;
        }

        // One insert per table, laid on the local columns (which are the peer's, checked).
        std::array<Statement, TableCount> insert;
        for (int table = 0; table < TableCount; ++table) {
            const QStringList& names = s.local[size_t(table)];
            if (names.isEmpty())
                continue;
            // A periodicity row replaces the one with the same key, and a currency already here
            // keeps its own rate. Elsewhere a row that breaks a constraint fails its step, and
            // with it the merge.
            const char* verb = table == TablePeriodicity ? "INSERT OR REPLACE"
                               : table == TableCurrency  ? "INSERT OR IGNORE"
                                                         : "INSERT";
            QStringList marks;
            for (qsizetype i = 0; i < names.size(); ++i)
                marks.append(QStringLiteral("?"));
            insert[size_t(table)] =
                provider.prepareStatement(QStringLiteral("%1 INTO `%2` (%3) VALUES (%4)")
                                              .arg(QLatin1String(verb), tableName(table),
                                                   quotedList(names), marks.join(QLatin1Char(',')))
                                              .toUtf8());
        }
        Statement record = provider.prepareStatement(
            "INSERT OR REPLACE INTO `sync` (`itemId`, `tableName`, `action`, `systemDate`, "
            "`syncCount`) VALUES (?, ?, ?, ?, ?)");
        // The parameters are numbered because each is used twice. When asset A and liability L
        // both arrive and each brings the link between them, the second insert adds no row and
        // still ends with SQLITE_DONE.
        Statement link = provider.prepareStatement(
            "INSERT INTO `assetsLiabilities` (`assetsPrimaryKey`, `liabilitiesPrimaryKey`) SELECT "
            "?1, ?2 WHERE NOT EXISTS (SELECT 1 FROM `assetsLiabilities` WHERE "
            "`assetsPrimaryKey` = ?1 AND `liabilitiesPrimaryKey` = ?2)");
        if (!record || !link) {
            result.reason = QStringLiteral("statements");
            return result;
        }
        // The bindings are cleared after each step because they may point into values that go away
        // when the caller returns.
        const auto step = [&](Statement& statement) {
            const int done = provider.sqlite3_step(statement);
            sqlite3_reset(statement.get());
            sqlite3_clear_bindings(statement.get());
            return done == SQLITE_DONE;
        };
        // Works on a copy of the row, since some columns are overridden; the copy also keeps the
        // bound bytes alive until the step is done. A table without local columns has no statement
        // and gives false.
        const auto insertRow = [&](int table, const Row& row) {
            Statement& statement = insert[size_t(table)];
            if (!statement)
                return false;
            const QStringList& names = s.local[size_t(table)];
            Row values = row;
            if (table == TableCurrency) {
                // Another profile's rate must be a usable number, and its default is not ours.
                const qsizetype rate = names.indexOf(QStringLiteral("rate"));
                const qsizetype isDefault = names.indexOf(QStringLiteral("isDefault"));
                if (rate >= 0) {
                    Value& value = values[rate];
                    const double number = value.type == Value::Real      ? value.real
                                          : value.type == Value::Integer ? double(value.integer)
                                                                         : 0;
                    // A rate of 0 or -2, an infinite one or one that is not a number becomes 1,
                    // while an integer 2 stays as it came.
                    if (!(std::isfinite(number) && number > 0)) {
                        value.type = Value::Real;
                        value.real = 1;
                    }
                }
                if (isDefault >= 0) {
                    values[isDefault].type = Value::Integer;
                    values[isDefault].integer = 0;
                }
            }
            if (table == TableClassType) {
                // Which class new rows take is this profile's own choice.
                const qsizetype isDefault = names.indexOf(QStringLiteral("isDefault"));
                if (isDefault >= 0) {
                    values[isDefault].type = Value::Integer;
                    values[isDefault].integer = 0;
                }
            }
            for (qsizetype i = 0; i < values.size(); ++i)
                bindValue(statement.get(), int(i + 1), values.at(i));
            return step(statement);
        };
        // The record takes the peer's date, not the present time, so the same change offered again
        // compares as equal and planOf answers Keep.
        const auto journalRecord = [&](const Planned& planned) {
            sqliteBindString(record.get(), 1, planned.itemId);
            sqliteBindString(record.get(), 2, tableName(planned.table));
            sqliteBindInt(record.get(), 3, planned.action);
            sqliteBindDouble(record.get(), 4, double(planned.systemDate));
            sqliteBindInt(record.get(), 5, stamp);
            return step(record);
        };

        // The rows of new items, in the order they came.
        std::size_t next = 0;
        // Indexes into m_planned, worked through after the new rows are in, so that a merged
        // object can refer to an item that came in the same sync.
        QList<std::size_t> throughJournal;
        QList<QByteArray> packets;
        {
            std::lock_guard lock(m_mutex);
            // Copying the list shares the packets' bytes and costs little; the walk then runs
            // without the lock.
            packets = m_rowPackets;
        }
        for (const QByteArray& raw : std::as_const(packets)) {
            if (cancelled) {
                result.reason = QStringLiteral("cancelled");
                return result;
            }
            // Decoded a second time, because read keeps only the plans and not the decoded rows.
            const auto packet = decodePacket(raw);
            if (!packet) {
                result.reason = QStringLiteral("a packet changed");
                return result;
            }
            BodyReader reader(packet->body);
            Record item;
            while (reader.next(item)) {
                if (const auto* piece = std::get_if<FilePiece>(&item)) {
                    // A file goes ahead of its item's change: kept only when that item is new.
                    const bool forNext = next < m_planned.size() &&
                                         m_planned[next].itemId == piece->owner &&
                                         m_planned[next].plan == Plan::Insert;
                    if (forNext && !m_staging.isEmpty()) {
                        const QString staged = QDir(m_staging).filePath(
                            (piece->kind == FilePiece::Attachment ? QStringLiteral("a/")
                                                                  : QStringLiteral("i/")) +
                            piece->owner + QLatin1Char('/') + piece->name);
                        QDir().mkpath(QFileInfo(staged).absolutePath());
                        QFile file(staged);
                        // Offset 0 starts the file anew and later offsets append, and the size
                        // test demands that no piece is missing or repeated. For a total of 1800,
                        // a piece of 1000 at offset 0 and one of 800 at offset 1000 pass.
                        if (!file.open(piece->offset == 0 ? QIODevice::WriteOnly
                                                          : QIODevice::Append) ||
                            file.size() != piece->offset ||
                            file.write(piece->bytes) != piece->bytes.size()) {
                            result.reason = QStringLiteral("a file could not be staged");
                            return result;
                        }
                        // Only the piece that reaches the total enters the file in m_staged (1000
                        // + 800 = 1800 above), so a file that stays incomplete is not placed.
                        if (piece->offset + piece->bytes.size() == piece->total)
                            m_staged.append({piece->kind, piece->owner, piece->name, staged});
                    }
                    continue;
                }
                const Change* change = std::get_if<Change>(&item);
                if (change == nullptr)
                    continue;
                // next counts the changes in the order read planned them, so that plan and row
                // stay paired. Another key at this position means the pairing is lost, and the
                // merge ends.
                if (next >= m_planned.size() || m_planned[next].itemId != change->itemId) {
                    result.reason = QStringLiteral("the changes are not those read");
                    return result;
                }
                const Planned& planned = m_planned[next];
                switch (planned.plan) {
                case Plan::Keep:
                    break;
                case Plan::Insert: {
                    // The item's own row goes first and its dependents follow. The first failure
                    // skips the rest and the journal record too, so the journal does not name an
                    // item that was not stored in full.
                    bool stored = insertRow(change->table, *change->row);
                    for (const DependentRow& dependent : change->dependents) {
                        if (!stored)
                            break;
                        if (dependent.table == TableAssetsLiabilities) {
                            const QStringList& names = s.local[TableAssetsLiabilities];
                            bindValue(link.get(), 1,
                                      dependent.row.at(
                                          names.indexOf(QStringLiteral("assetsPrimaryKey"))));
                            bindValue(link.get(), 2,
                                      dependent.row.at(
                                          names.indexOf(QStringLiteral("liabilitiesPrimaryKey"))));
                            stored = step(link);
                        } else {
                            stored = insertRow(dependent.table, dependent.row);
                        }
                    }
                    if (!stored || !journalRecord(planned)) {
                        result.reason =
                            QStringLiteral("%1 of %2 was not stored: %3")
                                .arg(planned.itemId, tableName(planned.table),
                                     QString::fromUtf8(sqlite3_errmsg(provider.database())));
                        return result;
                    }
                    break;
                }
                case Plan::RecordDelete:
                    // Nothing to delete here, but the journal learns of it, so an older copy
                    // arriving later does not bring the item back.
                    if (!journalRecord(planned)) {
                        result.reason = QStringLiteral("a delete was not recorded");
                        return result;
                    }
                    break;
                case Plan::Merge:
                case Plan::MergeDelete:
                    // Put off until the whole objects are decoded below.
                    throughJournal.append(next);
                    break;
                }
                ++next;
            }
            if (reader.failed()) {
                result.reason = QStringLiteral("a packet changed");
                return result;
            }
        }
        // The test inside the loop sees only changes that came; this one notices when fewer came
        // than were planned.
        if (next != m_planned.size()) {
            result.reason = QStringLiteral("the changes are not those read");
            return result;
        }

        // Items held here already: through the journal's merge, from their whole objects.
        QHash<QString, SyncPtr> objects;
        {
            std::lock_guard lock(m_mutex);
            for (const auto& [table, archive] : std::as_const(m_archives)) {
                const auto array = decodeReceivedArchive(archive, tableName(table));
                if (!array) {
                    result.reason =
                        QStringLiteral("an archive of %1 is not ours").arg(tableName(table));
                    return result;
                }
                for (const QVariant& element : *array) {
                    // Keyed by item, so when an item comes twice the later object counts.
                    if (const SyncPtr sync = archivable::fromVariant<Sync>(element))
                        objects.insert(sync->itemId(), sync);
                }
            }
        }
        QList<SyncPtr> parked;
        QSet<QString> appliedFamilies;
        for (const std::size_t index : std::as_const(throughJournal)) {
            if (cancelled) {
                result.reason = QStringLiteral("cancelled");
                return result;
            }
            const Planned& planned = m_planned[index];
            SyncPtr sync;
            if (planned.plan == Plan::MergeDelete) {
                sync = std::make_shared<Sync>(Sync::blank);
                sync->setItemId(planned.itemId);
                sync->setTableName(tableName(planned.table));
                sync->setAction(Sync::Delete);
                sync->setSystemDate(
                    datewithstring::dateWithTimeInterval(double(planned.systemDate)));
            } else if (planned.table == TableCategory && !objects.contains(planned.itemId)) {
                // A subcategory came inside its family: it is merged as a record of its own,
                // so that a family whose top did not change still brings it.
                for (const SyncPtr& family : std::as_const(objects)) {
                    const auto top = std::dynamic_pointer_cast<Categories>(family->object());
                    if (!top || !top->isCategoryArrayLoaded())
                        continue;
                    for (const auto& child : top->categoryArray()) {
                        if (!child || child->primaryKey() != planned.itemId)
                            continue;
                        // The child takes its parent's key from the family it was found in, and is
                        // then wrapped with the action and date of its own planned change, not the
                        // family's.
                        child->setParentCategoryPrimaryKey(top->primaryKey());
                        sync = std::make_shared<Sync>(Sync::blank);
                        sync->setItemId(planned.itemId);
                        sync->setTableName(tableName(planned.table));
                        sync->setAction(planned.action);
                        sync->setSystemDate(
                            datewithstring::dateWithTimeInterval(double(planned.systemDate)));
                        sync->setObject(child);
                    }
                }
            } else {
                sync = objects.value(planned.itemId);
            }
            // No object came for this item. It is passed over here, and the check below counts it
            // as missing unless the profile holds it after all.
            if (!sync)
                continue;
            // Merged changes carry the counter from before the sync, so they never travel back.
            sync->setSyncCount(stamp);
            (void)journal->syncObject(sync, &parked, true);
        }
        // Records that ended up in parked are run once more when the others are in, this time
        // without a list that could take them again.
        for (const SyncPtr& sync : std::as_const(parked))
            (void)journal->syncObject(sync, nullptr, true);

        // Every change of the peer is here now (a delete: its item gone), with the journal at
        // its date or later, or this profile's own transaction stands in its place.
        Statement journalDate =
            provider.prepareStatement("SELECT `systemDate` FROM `sync` WHERE `itemId` = ?");
        if (!journalDate) {
            result.reason = QStringLiteral("statements");
            return result;
        }
        // Cuts the stored date to a whole number just as planOf does, so the two compare alike.
        const auto recordedAtOrAfter = [&](const QString& key, qint64 date) {
            sqlite3_reset(journalDate.get());
            sqliteBindString(journalDate.get(), 1, key);
            const bool later = provider.sqlite3_step(journalDate) == SQLITE_ROW &&
                               qint64(sqlite3_column_double(journalDate.get(), 0)) >= date;
            sqlite3_reset(journalDate.get());
            return later;
        };
        // Starts from the manifest of what arrived and sets the held counts to 0, so that they are
        // counted anew from the rows and the journal as they are now.
        result.held = arrived();
        for (auto& entry : result.held.entries)
            entry.held = 0;
        for (const Planned& planned : m_planned) {
            bool held = planned.plan == Plan::Keep;
            if (!held) {
                const bool present = hasRow(provider, s.rowOf[planned.table], {planned.itemId});
                // A delete is held when the row is gone, another change when the row is there and
                // the journal is at its date or later. For a change dated 700 a journal date of
                // 699 is not enough.
                if (planned.action == Sync::Delete)
                    held = !present;
                else
                    held = present && recordedAtOrAfter(planned.itemId, planned.systemDate);
                // The local transaction found by planOf may hold the peer's change under its own
                // key; its presence is enough, with no look at the date.
                if (!held && !planned.standsFor.isEmpty())
                    held = hasRow(provider, s.rowOf[planned.table], {planned.standsFor});
            }
            if (held)
                ++result.held.entries[planned.table].held;
            else
                ++result.missing[planned.table];
        }
        qint64 missing = 0;
        for (const qint64 count : result.missing)
            missing += count;
        // One missing change gives up the whole merge, since the pair count would otherwise vouch
        // for a sync that did not bring everything. The reason lists the tables, as in "2 of
        // transactions".
        if (missing > 0) {
            QStringList what;
            for (int table = 0; table < kJournalTables; ++table) {
                if (result.missing[size_t(table)] > 0)
                    what.append(QStringLiteral("%1 of %2")
                                    .arg(result.missing[size_t(table)])
                                    .arg(tableName(table)));
            }
            result.reason =
                QStringLiteral("not held after the merge: %1").arg(what.join(QStringLiteral(", ")));
            return result;
        }
        // Stored before the commit, so that the counter and the changes it stands for are
        // committed together.
        if (!peers->storePairCount(pair, syncCount)) {
            result.reason = QStringLiteral("the pair count was not stored");
            return result;
        }
        if (!transaction.commit()) {
            result.reason = QStringLiteral("the merge was not committed");
            return result;
        }
        result.merged = true;
    } catch (const std::bad_alloc&) {
        result.reason = QStringLiteral("out of memory");
    }
    return result;
}

// Meant for after a merge that was committed, since m_staged fills up while merge is still
// running. Failures are only logged: the rows are in by then, and a file that cannot be placed
// does not undo them.
void DeviceSyncInbox::placeFiles(DatabaseProvider& provider)
{
    const QString attachments = provider.getObjectsDataPath();
    const QString icons = provider.getGuideImagesPath();
    for (const StagedFile& file : std::as_const(m_staged)) {
        if (file.kind == FilePiece::Attachment) {
            const QString target = QDir(QDir(attachments).filePath(file.owner)).filePath(file.name);
            // A file that is already there is left as it is, so the local one wins over the
            // peer's.
            if (attachments.isEmpty() || QFileInfo::exists(target))
                continue;
            QDir().mkpath(QFileInfo(target).absolutePath());
            // A copy is tried when the rename fails; what it leaves in the staging folder goes
            // with that folder below.
            if (!QFile::rename(file.stagedPath, target) && !QFile::copy(file.stagedPath, target))
                logMessage(QStringLiteral("Device sync: the attachment %1 of %2 was not placed")
                               .arg(file.name, file.owner));
        } else {
            const QString target = QDir(icons).filePath(file.name);
            if (icons.isEmpty() || QFileInfo::exists(target))
                continue;
            // Only a picture is kept, written anew as the program writes icons.
            const QImage image(file.stagedPath, "PNG");
            if (image.isNull() || !image.save(target, "PNG"))
                logMessage(
                    QStringLiteral("Device sync: the icon %1 was not placed").arg(file.name));
        }
    }
    m_staged.clear();
    // Takes leftovers along as well, such as files that were staged only in part.
    if (!m_staging.isEmpty())
        QDir(m_staging).removeRecursively();
}

} // namespace dorvask
