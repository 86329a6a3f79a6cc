#include "logic/ImportTransactionLogLogic.h"

#include "foundation/DateWithString.h"
#include "foundation/Log.h"
#include "model/ImportTransactionLog.h"
#include "storage/BaseProvider.h"
#include "storage/LogicFactory.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <sqlite3.h>

namespace dorvask {

namespace {

// Columns of table `importedTransactionLog` as `SELECT *` returns them.
enum ImportLogColumn
{
    ImportLogPrimaryKeyColumn = 0,
    ImportLogTransactionColumn = 1,
    ImportLogBalanceColumn = 2,
    ImportLogDateColumn = 3,
};

// Well below SQLite's limit of bound values in one statement.
constexpr qsizetype kImportLogKeysPerQuery = 500;

std::shared_ptr<ImportTransactionLog> asImportLog(const KeyedObjectPtr& object)
{
    return std::dynamic_pointer_cast<ImportTransactionLog>(object);
}

} // namespace

ImportTransactionLogLogic::ImportTransactionLogLogic(BaseProvider& provider)
    : BaseSyncLogic(provider)
{}

void ImportTransactionLogLogic::registerLogic()
{
    if (LogicFactory::isRegistered(ImportTransactionLog::staticGetClassLogic()))
        return;
    LogicFactory::registerLogic(ImportTransactionLog::staticGetClassLogic(),
                                [](BaseProvider& provider) {
                                    return std::unique_ptr<LogicObject>(
                                        std::make_unique<ImportTransactionLogLogic>(provider));
                                });
}

// ---- Reading ------------------------------------------------------------------------------

ImportTransactionLogLogic::LogPtr ImportTransactionLogLogic::entryOfRow(Statement& statement,
                                                                        sqlite3* database)
{
    sqlite3_stmt* row = statement.get();
    auto entry = std::make_shared<ImportTransactionLog>(BaseObject::blank);
    entry->setPrimaryKey(sqliteColumnString(row, ImportLogPrimaryKeyColumn, database));
    entry->setTransactionPrimaryKey(sqliteColumnString(row, ImportLogTransactionColumn, database));
    entry->setBalancePrimaryKey(sqliteColumnString(row, ImportLogBalanceColumn, database));
    // Stored as whole seconds; 0 is an entry without a date.
    entry->setImportedDate(datewithstring::dateWithTimeInterval(
        sqliteColumnDouble(row, ImportLogDateColumn, database)));
    return entry;
}

KeyedObjectPtr ImportTransactionLogLogic::getObjectWithStatement(Statement& statement,
                                                                 bool /*cash*/)
{
    BaseProvider* store = provider();
    if (store == nullptr || !statement)
        return nullptr;
    return entryOfRow(statement, store->database());
}

KeyedObjectPtr ImportTransactionLogLogic::getObject(const QString& key)
{
    if (key.isEmpty())
        return nullptr;
    return guarded("getObject:cash:", KeyedObjectPtr(), [&]() -> KeyedObjectPtr {
        Statement row =
            selectRow(QStringLiteral("importedTransactionLog"), QStringLiteral("primaryKey"), key);
        return row ? getObjectWithStatement(row, false) : nullptr;
    });
}

void ImportTransactionLogLogic::reloadObject(const KeyedObjectPtr& object)
{
    const auto entry = asImportLog(object);
    if (!entry || entry->primaryKey().isEmpty())
        return;
    guardedCall("reloadObject:", [&] {
        if (const auto stored = asImportLog(getObject(entry->primaryKey()))) {
            entry->setTransactionPrimaryKey(stored->transactionPrimaryKey());
            entry->setBalancePrimaryKey(stored->balancePrimaryKey());
            entry->setImportedDate(stored->importedDate());
        }
    });
}

void ImportTransactionLogLogic::checkContainsObject(const KeyedObjectPtr& /*object*/) {}

KeyedObjectPtr ImportTransactionLogLogic::getObjectByTransactionPrimaryKey(const QString& key)
{
    if (key.isEmpty())
        return nullptr;
    return guarded("getObjectByTransactionPrimaryKey:", KeyedObjectPtr(), [&]() -> KeyedObjectPtr {
        BaseProvider* store = provider();
        KeyedObjectPtr found;
        if (store == nullptr ||
            !forEachRow("SELECT * FROM `importedTransactionLog` WHERE `transactionPrimaryKey` = ? "
                        "ORDER BY rowid LIMIT 1",
                        {key}, [&](Statement& row) { found = entryOfRow(row, store->database()); }))
            return nullptr;
        return found;
    });
}

std::optional<QHash<QString, ImportTransactionLogLogic::LogPtr>>
ImportTransactionLogLogic::getObjectsByTransactionPrimaryKeys(const QStringList& keys)
{
    using Answer = std::optional<QHash<QString, LogPtr>>;
    return guarded("getObjectsByTransactionPrimaryKeys:", Answer(), [&]() -> Answer {
        BaseProvider* store = provider();
        if (store == nullptr)
            return std::nullopt;
        QStringList wanted = keys;
        wanted.removeAll(QString());
        wanted.removeDuplicates();
        QHash<QString, LogPtr> found;
        for (qsizetype from = 0; from < wanted.size(); from += kImportLogKeysPerQuery) {
            const QStringList part = wanted.mid(from, kImportLogKeysPerQuery);
            QByteArray sql("SELECT * FROM `importedTransactionLog` WHERE "
                           "`transactionPrimaryKey` IN (");
            for (qsizetype i = 0; i < part.size(); ++i)
                sql += i == 0 ? "?" : ", ?";
            // The first entry of a transaction counts, as for a single look-up.
            sql += ") ORDER BY rowid";
            if (!forEachRow(sql, part, [&](Statement& row) {
                    LogPtr entry = entryOfRow(row, store->database());
                    if (!found.contains(entry->transactionPrimaryKey()))
                        found.insert(entry->transactionPrimaryKey(), entry);
                }))
                return std::nullopt;
        }
        return found;
    });
}

// ---- Rows ---------------------------------------------------------------------------------

bool ImportTransactionLogLogic::writeRow(const KeyedObjectPtr& object, bool insert)
{
    const auto entry = asImportLog(object);
    BaseProvider* store = provider();
    if (!entry || store == nullptr)
        return false;
    CachedStatement::Use use =
        insert ? m_insertRow.use(
                     *store, QByteArrayLiteral("INSERT INTO `importedTransactionLog` "
                                               "(`transactionPrimaryKey`, `balancePrimaryKey`, "
                                               "`importedDate`, `primaryKey`) VALUES (?, ?, ?, ?)"))
               : m_updateRow.use(
                     *store, QByteArrayLiteral("UPDATE `importedTransactionLog` SET "
                                               "`transactionPrimaryKey` = ?, `balancePrimaryKey` = "
                                               "?, `importedDate` = ? WHERE `primaryKey` = ?"));
    if (!use)
        return false;
    Statement& statement = use.statement();
    sqliteBindString(statement.get(), 1, entry->transactionPrimaryKey());
    sqliteBindString(statement.get(), 2, entry->balancePrimaryKey());
    sqliteBindDouble(statement.get(), 3, datewithstring::timeInterval(entry->importedDate()));
    sqliteBindString(statement.get(), 4, entry->primaryKey());
    if (!store->stepDone(statement, insert ? BaseProvider::WriteKind::Insert
                                           : BaseProvider::WriteKind::Update))
        return false;
    // An update that met no row stored nothing.
    return insert || sqlite3_changes(store->database()) > 0;
}

bool ImportTransactionLogLogic::insertRow(const KeyedObjectPtr& object)
{
    return writeRow(object, true);
}

bool ImportTransactionLogLogic::updateRow(const KeyedObjectPtr& object)
{
    return writeRow(object, false);
}

bool ImportTransactionLogLogic::deleteRow(const KeyedObjectPtr& object)
{
    return object && execute("DELETE FROM `importedTransactionLog` WHERE `primaryKey` = ?",
                             {object->primaryKey()}, BaseProvider::WriteKind::Delete);
}

} // namespace dorvask
