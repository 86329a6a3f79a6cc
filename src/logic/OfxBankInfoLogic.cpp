/*
 * Reads and writes the bank list of a profile and merges the shipped presets into it. The
 * institution number tells the kinds apart: -1 is a bank the user entered, 0 and above are
 * presets. Queries go through readRows, which keeps a failed read distinct from an empty result,
 * and inserts and updates share write after checkPrefix has completed the address. updateDatabase
 * reads the whole presets database into memory first, then removes unused presets and walks the
 * remaining ones and the shipped ones side by side, all in one transaction. The path of the
 * presets database is shared by the whole process behind a mutex.
 */
#include "logic/OfxBankInfoLogic.h"

#include "foundation/Log.h"
#include "storage/BaseProvider.h"
#include "storage/LogicFactory.h"
#include "storage/ProviderTransaction.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace dorvask {

namespace {

constexpr char kResourcePath[] = ":/templates/bankinfos.sql";
// A presets database is a few hundred kilobytes; a file far beyond that is not one.
constexpr qint64 kMaximumPresetsSize = 64 * 1024 * 1024;

// Guards the path below. As a local static it is built on first use, so it does not depend on the
// order in which globals are set up.
std::mutex& pathMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Hands out a reference to the shared string, so the caller must hold pathMutex() for as long as
// it uses it.
QString& presetsPath()
{
    static QString path;
    return path;
}

// Returns a copy made under the lock, so a path set meanwhile does not disturb a merge that has
// already begun.
QString currentPresetsPath()
{
    std::lock_guard lock(pathMutex());
    return presetsPath().isEmpty() ? QString::fromLatin1(kResourcePath) : presetsPath();
}

// Columns of `ofxBankInfo` as `SELECT *` gives them.
enum Column
{
    // The broker id comes before the FI id here, whereas the presets table has it last; the two
    // sets of positions cannot be exchanged.
    PrimaryKeyColumn = 0,
    BankNameColumn = 1,
    BrokerIdColumn = 2,
    FiIdColumn = 3,
    FiOrgColumn = 4,
    FiUrlColumn = 5,
    InstitutionIdColumn = 6,
};

// Columns of the presets database's `bankinfo`.
enum PresetColumn
{
    // Read by position from `SELECT *`, so the shipped table must keep this column order.
    // readPresetsDatabase checks only that there are at least six columns.
    PresetNumberColumn = 0,
    PresetBankNameColumn = 1,
    PresetFiIdColumn = 2,
    PresetFiOrgColumn = 3,
    PresetFiUrlColumn = 4,
    PresetBrokerIdColumn = 5,
};

// SQLite gives a null pointer for a NULL column, which becomes an empty text here. The text
// belongs to the statement and lasts only until the next step, so it is copied at once.
QString presetText(sqlite3_stmt* statement, int column)
{
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text != nullptr ? QString::fromUtf8(reinterpret_cast<const char*>(text))
                           : QString(u""_qs);
}

// The sort is stable, so banks with equal names keep the order they came in; the demo bank, first
// in its list, stays ahead of a preset of the same name.
void sortByName(QList<OfxBankInfo>& list)
{
    // The plain comparison of the texts' code units: capitals before small letters.
    std::stable_sort(list.begin(), list.end(), [](const OfxBankInfo& a, const OfxBankInfo& b) {
        return QStringView(a.bankName).compare(QStringView(b.bankName), Qt::CaseSensitive) < 0;
    });
}

} // namespace

OfxBankInfoLogic::OfxBankInfoLogic(BaseProvider& provider)
    : m_provider(&provider)
{}

void OfxBankInfoLogic::registerLogic()
{
    LogicFactory::registerLogic(OfxBankInfo::staticGetClassLogic(), [](BaseProvider& provider) {
        return std::unique_ptr<LogicObject>(std::make_unique<OfxBankInfoLogic>(provider));
    });
}

void OfxBankInfoLogic::setPresetsDatabasePath(const QString& path)
{
    std::lock_guard lock(pathMutex());
    presetsPath() = path;
}

void OfxBankInfoLogic::setProvider(BaseProvider* provider)
{
    m_provider = provider;
}

// Only the comparison uses small letters; an address that already has a prefix keeps its spelling.
// A second pass changes nothing, so editing a stored bank again does not add another prefix. An
// empty address ends up as the bare prefix.
void OfxBankInfoLogic::checkPrefix(OfxBankInfo& bankInfo)
{
    const QString lower = bankInfo.fiUrl.toLower();
    if (!lower.startsWith(u"http://") && !lower.startsWith(u"https://"))
        bankInfo.fiUrl = QStringLiteral("https://%1").arg(bankInfo.fiUrl);
}

void OfxBankInfoLogic::reloadFromDataBase(OfxBankInfo& bankInfo, Statement& statement,
                                          BaseProvider& provider)
{
    sqlite3_stmt* row = statement.get();
    sqlite3* database = provider.database();
    bankInfo.primaryKey = sqliteColumnString(row, PrimaryKeyColumn, database);
    bankInfo.bankName = sqliteColumnString(row, BankNameColumn, database);
    bankInfo.fiBrokerId = sqliteColumnString(row, BrokerIdColumn, database);
    bankInfo.fiId = sqliteColumnString(row, FiIdColumn, database);
    bankInfo.fiOrg = sqliteColumnString(row, FiOrgColumn, database);
    bankInfo.fiUrl = sqliteColumnString(row, FiUrlColumn, database);
    bankInfo.institutionId = sqliteColumnInt(row, InstitutionIdColumn, database);
}

// No value means the read failed, an empty list means nothing matched. updateDatabase and
// isExistBankInfoWithBankName depend on the difference; the list getters turn both into an empty
// list.
std::optional<QList<OfxBankInfo>> OfxBankInfoLogic::readRows(const char* sql,
                                                             const QStringList& values)
{
    // The pointer is atomic and is loaded once, so the null test and the later uses see the same
    // value even if setProvider runs in between.
    BaseProvider* provider = m_provider;
    if (provider == nullptr)
        return std::nullopt;
    Statement statement = provider->prepareStatement(sql);
    if (!statement)
        return std::nullopt;
    // SQLite counts parameters from 1, the list from 0: the first value goes to ?1.
    for (int i = 0; i < values.size(); ++i)
        sqliteBindString(statement.get(), i + 1, values.at(i));
    QList<OfxBankInfo> rows;
    for (;;) {
        const int result = provider->sqlite3_step(statement);
        if (result == SQLITE_DONE)
            return rows;
        // Rows gathered so far are dropped, because a shortened list would look complete to the
        // caller.
        if (result != SQLITE_ROW) {
            logMessage(QStringLiteral("The bank list could not be read (%1)").arg(result));
            return std::nullopt;
        }
        OfxBankInfo bankInfo;
        reloadFromDataBase(bankInfo, statement, *provider);
        rows.append(bankInfo);
    }
}

// Both statements number their parameters ?1 to ?7 with the same meaning, the primary key being
// ?7, so these binds fit the insert and the update alike. A new column needs a number in both.
bool OfxBankInfoLogic::write(const char* sql, const OfxBankInfo& bankInfo, bool insert)
{
    BaseProvider* provider = m_provider;
    if (provider == nullptr)
        return false;
    Statement statement = provider->prepareStatement(sql);
    if (!statement)
        return false;
    sqlite3_stmt* s = statement.get();
    sqliteBindString(s, 1, bankInfo.bankName);
    sqliteBindString(s, 2, bankInfo.fiBrokerId);
    sqliteBindString(s, 3, bankInfo.fiId);
    sqliteBindString(s, 4, bankInfo.fiOrg);
    sqliteBindString(s, 5, bankInfo.fiUrl);
    sqliteBindInt(s, 6, bankInfo.institutionId);
    sqliteBindString(s, 7, bankInfo.primaryKey);
    return provider->stepDone(statement, insert ? BaseProvider::WriteKind::Insert
                                                : BaseProvider::WriteKind::Update);
}

bool OfxBankInfoLogic::addObject(OfxBankInfo& bankInfo)
{
    if (bankInfo.primaryKey.isEmpty())
        return false;
    // The address is completed on a copy, and the caller's value takes it over only once the write
    // succeeded; after a failure the caller still holds what it passed in. editObject works the
    // same way.
    OfxBankInfo stored = bankInfo;
    checkPrefix(stored);
    if (!write("INSERT INTO `ofxBankInfo` (`bankName`, `fiBrokerId`, `fiId`, `fiOrg`, `fiUrl`, "
               "`institutionId`, `primaryKey`) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
               stored, true))
        return false;
    bankInfo = stored;
    return true;
}

bool OfxBankInfoLogic::editObject(OfxBankInfo& bankInfo)
{
    if (bankInfo.primaryKey.isEmpty())
        return false;
    OfxBankInfo stored = bankInfo;
    checkPrefix(stored);
    if (!write("UPDATE `ofxBankInfo` SET `bankName` = ?1, `fiBrokerId` = ?2, `fiId` = ?3, "
               "`fiOrg` = ?4, `fiUrl` = ?5, `institutionId` = ?6 WHERE `primaryKey` = ?7",
               stored, false))
        return false;
    bankInfo = stored;
    return true;
}

// Goes by the primary key alone, so the other fields may be out of date. An empty key is refused
// before a statement is prepared.
bool OfxBankInfoLogic::deleteObject(const OfxBankInfo& bankInfo)
{
    BaseProvider* provider = m_provider;
    if (provider == nullptr || bankInfo.primaryKey.isEmpty())
        return false;
    Statement statement =
        provider->prepareStatement("DELETE FROM `ofxBankInfo` WHERE `primaryKey` = ?1");
    if (!statement)
        return false;
    sqliteBindString(statement.get(), 1, bankInfo.primaryKey);
    return provider->stepDone(statement, BaseProvider::WriteKind::Delete);
}

// A failed read and a missing row are treated alike: the value keeps what it had, and the caller
// is not told.
void OfxBankInfoLogic::reloadObject(OfxBankInfo& bankInfo)
{
    const std::optional<QList<OfxBankInfo>> rows = readRows(
        "SELECT * FROM `ofxBankInfo` WHERE `primaryKey` = ?1 LIMIT 1", {bankInfo.primaryKey});
    if (!rows || rows->isEmpty())
        return;
    const OfxBankInfo& row = rows->first();
    bankInfo.primaryKey = row.primaryKey;
    bankInfo.bankName = row.bankName;
    bankInfo.fiBrokerId = row.fiBrokerId;
    bankInfo.fiId = row.fiId;
    bankInfo.fiOrg = row.fiOrg;
    bankInfo.fiUrl = row.fiUrl;
    bankInfo.institutionId = row.institutionId;
}

QList<OfxBankInfo> OfxBankInfoLogic::getBankInfoArray()
{
    // The demo bank is built in code, not read from the table, so the list holds it even when the
    // read fails.
    QList<OfxBankInfo> list{OfxBankInfo::demoBankInfo()};
    list += readRows("SELECT * FROM `ofxBankInfo` WHERE `institutionId` >= 0", {})
                .value_or(QList<OfxBankInfo>());
    sortByName(list);
    return list;
}

// Takes every number except -1, while getBankInfoArray asks for 0 and above; the two differ only
// for numbers below -1.
QList<OfxBankInfo> OfxBankInfoLogic::getPresetBankInfoArray()
{
    return readRows("SELECT * FROM `ofxBankInfo` WHERE `institutionId` != -1 "
                    "ORDER BY `institutionId` ASC",
                    {})
        .value_or(QList<OfxBankInfo>());
}

QList<OfxBankInfo> OfxBankInfoLogic::getUserBankInfoArray()
{
    QList<OfxBankInfo> list = readRows("SELECT * FROM `ofxBankInfo` WHERE `institutionId` = -1", {})
                                  .value_or(QList<OfxBankInfo>());
    sortByName(list);
    return list;
}

QList<OfxBankInfo> OfxBankInfoLogic::getDisplayArray()
{
    return getUserBankInfoArray() + getBankInfoArray();
}

bool OfxBankInfoLogic::isExistBankInfoWithBankName(const QString& bankName)
{
    const std::optional<QList<OfxBankInfo>> rows =
        readRows("SELECT * FROM `ofxBankInfo` WHERE `bankName` = ?1 LIMIT 1", {bankName});
    return !rows || !rows->isEmpty();
}

bool OfxBankInfoLogic::deleteAllPresetAndUnUsedBank()
{
    BaseProvider* provider = m_provider;
    if (provider == nullptr)
        return false;
    // The NULL filter is needed: in SQL, NOT IN against a list holding a NULL is never true, so a
    // single account without an FI id would keep every preset from being removed.
    Statement statement = provider->prepareStatement(
        "DELETE FROM `ofxBankInfo` WHERE `institutionId` >= 0 AND `fiId` NOT IN "
        "(SELECT `ofxFIId` FROM `balance` WHERE `ofxFIId` IS NOT NULL)");
    return statement && provider->stepDone(statement, BaseProvider::WriteKind::Delete);
}

// The presets database's rows by number; nullopt when it cannot be read in full.
std::optional<QList<OfxBankInfo>> OfxBankInfoLogic::readPresetsDatabase()
{
    const QString path = currentPresetsPath();
    QFile file(path);
    // The size is checked before readAll, so an oversized file is turned away without being
    // loaded.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaximumPresetsSize) {
        logMessage(QStringLiteral("The bank presets database %1 cannot be read").arg(path));
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();

    // Read from memory, read-only: the resource has no file SQLite could open, and nothing of
    // it is ever written.
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // SQLite may hand back a handle even when opening fails, and it has to be closed as well;
        // closing a null one does nothing.
        sqlite3_close(raw);
        return std::nullopt;
    }
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> database(raw, sqlite3_close);
    // The buffer must come from SQLite's own allocator, because the connection frees it on
    // closing. An empty file asks for 0 bytes, gets a null pointer and ends in the failure below.
    auto* copy =
        static_cast<unsigned char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(bytes.size())));
    if (copy == nullptr)
        return std::nullopt;
    std::copy(bytes.cbegin(), bytes.cend(), copy);
    // From here the buffer belongs to SQLite, which frees it even when this call fails, so no path
    // below may free it. Both sizes are the same because the database has no room to grow.
    if (sqlite3_deserialize(raw, "main", copy, bytes.size(), bytes.size(),
                            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY) !=
        SQLITE_OK) {
        logMessage(QStringLiteral("The bank presets database %1 cannot be opened").arg(path));
        return std::nullopt;
    }
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(raw, "SELECT * FROM `bankinfo` ORDER BY institutionId ASC", -1, &query,
                           nullptr) != SQLITE_OK ||
        sqlite3_column_count(query) < 6) {
        // The message is read before the statement is finalized and the connection closed, while
        // it still describes this failure.
        logMessage(QStringLiteral("The bank presets database %1 has no readable preset table: %2")
                       .arg(path, QString::fromUtf8(sqlite3_errmsg(raw))));
        sqlite3_finalize(query);
        return std::nullopt;
    }
    // Declared after the connection, so it is destroyed before it; sqlite3_close refuses to close
    // a connection that still has an open statement.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(query, sqlite3_finalize);
    QList<OfxBankInfo> presets;
    for (;;) {
        const int result = sqlite3_step(query);
        if (result == SQLITE_DONE)
            return presets;
        // A damaged file gives no list at all rather than the rows read so far, so updateDatabase
        // does not start merging from part of the presets.
        if (result != SQLITE_ROW) {
            logMessage(QStringLiteral("The bank presets database %1 is damaged: %2")
                           .arg(path, QString::fromUtf8(sqlite3_errmsg(raw))));
            return std::nullopt;
        }
        OfxBankInfo preset;
        preset.institutionId = sqlite3_column_int(query, PresetNumberColumn);
        preset.bankName = presetText(query, PresetBankNameColumn);
        preset.fiId = presetText(query, PresetFiIdColumn);
        preset.fiOrg = presetText(query, PresetFiOrgColumn);
        preset.fiUrl = presetText(query, PresetFiUrlColumn);
        preset.fiBrokerId = presetText(query, PresetBrokerIdColumn);
        presets.append(preset);
    }
}

bool OfxBankInfoLogic::updateDatabase()
{
    BaseProvider* provider = m_provider;
    if (provider == nullptr)
        return false;
    // Done before the transaction opens: an unreadable presets database ends the merge before
    // anything is deleted, and no transaction is held open during the file read.
    const std::optional<QList<OfxBankInfo>> rows = readPresetsDatabase();
    if (!rows)
        return false;

    ProviderTransaction transaction(*provider);
    if (!transaction || !deleteAllPresetAndUnUsedBank())
        return false;
    // Read after the removal, so it holds only the presets that were kept, in the same ascending
    // order as the shipped rows; the walk below relies on both orders.
    std::optional<QList<OfxBankInfo>> stored =
        readRows("SELECT * FROM `ofxBankInfo` WHERE `institutionId` != -1 "
                 "ORDER BY `institutionId` ASC",
                 {});
    if (!stored)
        return false;

    // One pass over two sorted lists. With 3 and 7 stored and 1, 3, 5, 7 shipped, 1 and 5 are
    // added while 3 and 7 are updated. A stored number that is no longer shipped is stepped over
    // and stays unchanged.
    qsizetype cursor = 0;
    for (const OfxBankInfo& row : *rows) {
        const qint32 number = row.institutionId;
        while (cursor < stored->size() && stored->at(cursor).institutionId < number)
            ++cursor;
        if (cursor < stored->size() && stored->at(cursor).institutionId == number) {
            // Starts from the stored value, so the primary key and the number stay the same and
            // the update meets the existing row.
            OfxBankInfo preset = stored->at(cursor);
            preset.bankName = row.bankName;
            preset.fiId = row.fiId;
            preset.fiOrg = row.fiOrg;
            preset.fiUrl = row.fiUrl;
            preset.fiBrokerId = row.fiBrokerId;
            if (!editObject(preset))
                return false;
            // Moves past the row just updated, so a repeated number among the shipped rows cannot
            // overwrite it.
            ++cursor;
        } else {
            // The presets database supplies no primary key and addObject refuses an empty one, so
            // the new bank starts from make() and takes over only the preset's fields.
            OfxBankInfo preset = OfxBankInfo::make();
            preset.institutionId = number;
            preset.bankName = row.bankName;
            preset.fiId = row.fiId;
            preset.fiOrg = row.fiOrg;
            preset.fiUrl = row.fiUrl;
            preset.fiBrokerId = row.fiBrokerId;
            if (!addObject(preset))
                return false;
        }
    }
    // The returns above leave without reaching this commit, so the removal and the merged rows are
    // stored together or not at all.
    return transaction.commit();
}

} // namespace dorvask
