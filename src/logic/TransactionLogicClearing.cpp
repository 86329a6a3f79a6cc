// Marking the open rows of accounts without reconciliation cleared, many rows at once.

#include "foundation/DateWithString.h"
#include "logic/GroupedAccountSums.h"
#include "logic/Sync.h"
#include "logic/SyncLogic.h"
#include "logic/TransactionLogic.h"
#include "model/ClassType.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "storage/BaseProvider.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <QHash>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <tuple>
#include <vector>

namespace dorvask {

namespace {

enum OpenRowColumn
{
    KeyColumn = 0,
    ClassTypeColumn,
    RuleColumn,
    ClassColumn,
    TypeColumn,
    DateColumn,
    FirstAccountColumn,
};

// The open rows of the accounts, in one pass over the table: looked up account by account
// through their indexes they would cost a random read of most of the file's pages.
QByteArray openRowsOfAccounts(qsizetype accounts)
{
    QByteArray keys;
    for (qsizetype i = 0; i < accounts; ++i)
        keys += i > 0 ? ", ?" : "?";
    return "SELECT `primaryKey`, `transactionClassType`, IFNULL(`periodicityPrimaryKey`, ''), "
           "IFNULL(`classTypePrimaryKey`, ''), IFNULL(`transactionTypePrimaryKey`, ''), "
           "IFNULL(`date`, 0), `cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`, "
           "`assetsPrimaryKey`, `liabilitiesPrimaryKey`, `rowid` FROM `transactions` NOT INDEXED "
           "WHERE `isCleared` = 0 AND `isDeleted` = 0 AND (`cashFlowPrimaryKey` IN (" +
           keys + ") OR `secondCashFlowPrimaryKey` IN (" + keys + "))";
}

constexpr int kRowIdColumn = 10;

// The rows in the editor's order (this table's own rowid), each with its row's rowid.
constexpr const char* kCreateKeys =
    "CREATE TEMP TABLE IF NOT EXISTS `openRowsToClear` (`primaryKey` TEXT PRIMARY KEY NOT NULL, "
    "`saved` INTEGER NOT NULL)";

struct OpenRow
{
    QString key;
    QString classKey;
    // The accounts it names, by column (cash flow, second, assets, liabilities).
    QString accounts[4];
    qint64 date = 0;
    qint64 saved = 0;
    // A series or an opening balance: its edit does more than flip the flag.
    bool series = false;
    // Whether the edit of this row does more than flip its flag and date its journal record.
    bool alone = false;
};

// Lets the connection write its changed pages out once its cache is full, for as long as it
// lives, and then puts the connection's own limit back.
class SpillAtCacheSize
{
public:
    explicit SpillAtCacheSize(sqlite3* database)
        : m_database(database)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(database, "PRAGMA cache_spill", -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            m_pages = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        if (m_pages > 1)
            sqlite3_exec(database, "PRAGMA cache_spill = 1", nullptr, nullptr, nullptr);
    }
    ~SpillAtCacheSize()
    {
        if (m_pages <= 1)
            return;
        const QByteArray back = "PRAGMA cache_spill = " + QByteArray::number(m_pages);
        sqlite3_exec(m_database, back.constData(), nullptr, nullptr, nullptr);
    }
    SpillAtCacheSize(const SpillAtCacheSize&) = delete;
    SpillAtCacheSize& operator=(const SpillAtCacheSize&) = delete;

private:
    sqlite3* m_database;
    qint64 m_pages = 0;
};

// One copy of each text many rows repeat (account and class keys).
class SharedTexts
{
public:
    QString operator()(const QString& text)
    {
        if (text.isEmpty())
            return {};
        const auto known = m_texts.constFind(text);
        if (known != m_texts.constEnd())
            return *known;
        m_texts.insert(text);
        return text;
    }

private:
    QSet<QString> m_texts;
};

} // namespace

bool TransactionLogic::clearOpenRowsOfAccounts(const QStringList& accounts, int& changed)
{
    BaseProvider* store = provider();
    SyncLogic* journal = syncLogic();
    if (store == nullptr || journal == nullptr)
        return false;
    // A cloud copy hears of every row edit by its own change file, which needs the row's object:
    // that stays the one-by-one path.
    if (BaseSettingsHandler::useiCloud())
        return clearOpenRowsOneByOne(accounts, changed);
    findRowLogics();
    sqlite3* database = store->database();
    // Tens of thousands of rows spread over most of the table's pages: held until the commit,
    // as a save holds its pages, they would grow the process by hundreds of MiB. Spilled once
    // the cache is full they cost a journal sync now and then instead.
    const SpillAtCacheSize spill(database);
    const QString openingType =
        TransactionType::primaryKeyForIndentifier(TransactionType::OpeningBalance);

    // The first date of each account's opening balance, in stored seconds; 0 for none.
    QHash<QString, qint64> openings;
    const auto openingOf = [&](const QString& account) -> std::optional<qint64> {
        if (const auto known = openings.constFind(account); known != openings.constEnd())
            return *known;
        Statement statement = store->prepareStatement(
            "SELECT IFNULL(MIN(`date`), 0) FROM `transactions` WHERE "
            "`transactionTypePrimaryKey` = ?1 AND (`cashFlowPrimaryKey` = ?2 OR "
            "`assetsPrimaryKey` = ?2 OR `liabilitiesPrimaryKey` = ?2)");
        if (!statement)
            return std::nullopt;
        sqliteBindString(statement.get(), 1, openingType);
        sqliteBindString(statement.get(), 2, account);
        if (store->sqlite3_step(statement) != SQLITE_ROW)
            return std::nullopt;
        const auto seconds = qint64(sqliteColumnDouble(statement.get(), 0, database));
        openings.insert(account, seconds);
        return seconds;
    };

    // The order the editor's path meets the rows in: account by account in the list's order,
    // a row with the first account that names it; in each account the rows naming it first,
    // then those naming it second, each by date and save order as their indexes hold them. The
    // last of them that names a class makes that class the default.
    QHash<QString, qsizetype> place;
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        if (!place.contains(accounts.at(i)))
            place.insert(accounts.at(i), i);
    }
    struct Found
    {
        OpenRow row;
        qsizetype account = 0;
        int side = 0;
        double date = 0;
        qint64 saved = 0;
    };
    std::vector<Found> found;
    SharedTexts shared;
    const bool read = forEachRow(
        openRowsOfAccounts(accounts.size()), accounts + accounts, [&](Statement& statement) {
            sqlite3_stmt* row = statement.get();
            Found next;
            OpenRow& open = next.row;
            open.key = sqliteColumnString(row, KeyColumn, database);
            if (open.key.isEmpty())
                return;
            const qsizetype first =
                place.value(sqliteColumnString(row, FirstAccountColumn, database), accounts.size());
            const qsizetype second = place.value(
                sqliteColumnString(row, FirstAccountColumn + 1, database), accounts.size());
            next.account = std::min(first, second);
            next.side = first <= second ? 0 : 1;
            next.date = sqliteColumnDouble(row, DateColumn, database);
            next.saved = sqlite3_column_int64(row, kRowIdColumn);
            open.classKey = shared(sqliteColumnString(row, ClassColumn, database));
            const int classType = sqliteColumnInt(row, ClassTypeColumn, database);
            const auto date = qint64(next.date);
            // Series and opening balances have edits of their own. The rule a registered row
            // carries is only written back as it stands.
            open.series =
                (classType != Transaction::Registered && classType != Transaction::Imported) ||
                sqliteColumnString(row, TypeColumn, database) == openingType;
            open.date = date;
            open.saved = next.saved;
            for (int column = 0; column < 4; ++column)
                open.accounts[column] =
                    shared(sqliteColumnString(row, FirstAccountColumn + column, database));
            found.push_back(std::move(next));
        });
    if (!read)
        return false;
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return std::tie(a.account, a.side, a.date, a.saved) <
               std::tie(b.account, b.side, b.date, b.saved);
    });
    QList<OpenRow> rows;
    rows.reserve(qsizetype(found.size()));
    for (Found& each : found)
        rows.append(std::move(each.row));
    found = {};
    if (rows.isEmpty())
        return true;

    // The rows whose edit does more go through the editor's path, in the editor's order: an
    // edit that makes or moves an opening balance changes what the rows after it need.
    for (OpenRow& row : rows) {
        row.alone = row.series;
        // An edit makes a first account without an opening balance one, and moves an opening
        // balance dated after the row.
        for (int column = 0; column < 4 && !row.alone; ++column) {
            if (row.accounts[column].isEmpty())
                continue;
            const std::optional<qint64> opening = openingOf(row.accounts[column]);
            if (!opening)
                return false;
            if (*opening == 0)
                row.alone = column == 0;
            else
                row.alone = row.date != 0 && row.date < *opening;
        }
        if (!row.alone)
            continue;
        const auto t = std::dynamic_pointer_cast<Transaction>(getObject(row.key));
        if (!t)
            return false;
        t->setIsCleared(true);
        if (!editObject(t, true, SyncPtr(), false, true))
            return false;
        ++changed;
        for (const QString& account : row.accounts)
            openings.remove(account);
    }

    if (!execute(kCreateKeys, {}, BaseProvider::WriteKind::Update) ||
        !execute("DELETE FROM temp.`openRowsToClear`", {}, BaseProvider::WriteKind::Delete))
        return false;
    int plain = 0;
    {
        Statement insert =
            store->prepareStatement("INSERT OR IGNORE INTO temp.`openRowsToClear` VALUES (?, ?)");
        if (!insert)
            return false;
        for (const OpenRow& row : std::as_const(rows)) {
            if (row.alone)
                continue;
            insert.reset();
            sqliteBindString(insert.get(), 1, row.key);
            sqliteBindInt64(insert.get(), 2, row.saved);
            if (!store->stepDone(insert, BaseProvider::WriteKind::Insert))
                return false;
            ++plain;
        }
    }
    if (plain > 0) {
        if (!GroupedAccountSums::markRowsCleared(*store, "openRowsToClear"))
            return false;
        // Each row's journal record as the editor dates it: now, or a second after the record it
        // replaces when that one is not older.
        auto stamp = std::make_shared<Sync>();
        journal->fillSyncNow(stamp);
        const auto now = qint64(datewithstring::timeInterval(stamp->systemDate()));
        const std::optional<bool> withDevice =
            askExists("SELECT COUNT(*) FROM pragma_table_info('sync') WHERE `name` = ?1",
                      QStringLiteral("device"));
        if (!withDevice)
            return false;
        Statement records = store->prepareStatement(
            *withDevice
                ? "INSERT INTO `sync` (`tableName`, `systemDate`, `action`, `syncCount`, "
                  "`itemId`, `device`) SELECT ?1, ?2, ?3, ?4, `primaryKey`, ?5 FROM "
                  "temp.`openRowsToClear` WHERE 1 ON CONFLICT (`itemId`) DO UPDATE SET "
                  "`systemDate` = CASE WHEN `systemDate` >= ?2 THEN CAST(`systemDate` + 1 AS "
                  "INTEGER) ELSE ?2 END, `action` = ?3, `syncCount` = ?4, `device` = ?5"
                : "INSERT INTO `sync` (`tableName`, `systemDate`, `action`, `syncCount`, "
                  "`itemId`) SELECT ?1, ?2, ?3, ?4, `primaryKey` FROM temp.`openRowsToClear` WHERE "
                  "1 "
                  "ON CONFLICT (`itemId`) DO UPDATE SET `systemDate` = CASE WHEN `systemDate` >= "
                  "?2 THEN CAST(`systemDate` + 1 AS INTEGER) ELSE ?2 END, `action` = ?3, "
                  "`syncCount` = ?4");
        if (!records)
            return false;
        sqliteBindString(records.get(), 1,
                         SyncLogic::tableNameByObject(std::make_shared<Transaction>()));
        sqliteBindInt64(records.get(), 2, now);
        sqliteBindInt(records.get(), 3, Sync::Edit);
        sqliteBindInt(records.get(), 4, stamp->syncCount());
        if (*withDevice)
            sqliteBindString(records.get(), 5, stamp->device());
        if (!store->stepDone(records, BaseProvider::WriteKind::Update))
            return false;
        if (!execute("DELETE FROM temp.`openRowsToClear`", {}, BaseProvider::WriteKind::Delete))
            return false;
        changed += plain;
        journal->perform();

        // Rows a screen holds show the flag once it is stored.
        QList<TransactionPtr> held;
        for (const OpenRow& row : std::as_const(rows)) {
            if (row.alone)
                continue;
            if (auto t = std::dynamic_pointer_cast<Transaction>(mappedObject(row.key)))
                held.append(std::move(t));
        }
        if (!held.isEmpty()) {
            store->afterCommit([this, held] {
                restoreOnMain([this, held] {
                    for (const TransactionPtr& t : held) {
                        t->setIsCleared(true);
                        checkContainsObject(t);
                    }
                });
            });
        }
    }

    // The default class is the one of the last row edited that names a class with a row.
    QHash<QString, bool> classExists;
    for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
        if (row->classKey.isEmpty())
            continue;
        auto known = classExists.constFind(row->classKey);
        if (known == classExists.constEnd()) {
            const std::optional<bool> exists = askExists(
                "SELECT COUNT(*) FROM `classType` WHERE `primaryKey` = ?1", row->classKey);
            if (!exists)
                return false;
            known = classExists.insert(row->classKey, *exists);
        }
        if (!*known)
            continue;
        const TransactionPtr last = storedCopy(row->key);
        return last && updateDefaultClassIfNeed(last);
    }
    return true;
}

bool TransactionLogic::clearOpenRowsOneByOne(const QStringList& accounts, int& changed)
{
    for (const QString& account : accounts) {
        // The edit files each transaction, so it is read as the identity map's object.
        TransactionList open;
        const bool read =
            forEachRow("SELECT * FROM `transactions` WHERE `isCleared` = 0 AND `isDeleted` = 0 AND "
                       "(`cashFlowPrimaryKey` = ?1 OR `secondCashFlowPrimaryKey` = ?1)",
                       {account}, [&](Statement& row) {
                           if (auto t = std::dynamic_pointer_cast<Transaction>(
                                   getObjectWithStatement(row, true)))
                               open.append(std::move(t));
                       });
        if (!read)
            return false;
        for (const auto& t : std::as_const(open)) {
            t->setIsCleared(true);
            if (!editObject(t, true, SyncPtr(), false, true))
                return false;
            ++changed;
        }
    }
    return true;
}

} // namespace dorvask
