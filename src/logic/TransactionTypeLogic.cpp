/*
 * Serves the transaction types held in table `transactionType`, keeping one shared object per key.
 * Rows become objects in a single step that reuses what the identity map holds, builds a new
 * object otherwise, and files the result in the lists. Filing also corrects the live list: system
 * types are taken out and the rest are put in identifier order. A lookup by key or identifier
 * tries memory before the table, while the list queries read the table and pass each row through
 * the same step. An edit goes the other way: fields are bound, the row is updated, then the type
 * is filed again and the observers are told.
 */
#include "logic/TransactionTypeLogic.h"

#include "model/TransactionType.h"
#include "storage/BaseProvider.h"
#include "storage/LogicFactory.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <QMutexLocker>

#include <sqlite3.h>

#include <algorithm>
#include <array>

namespace dorvask {

namespace {

// Columns of table `transactionType` as `SELECT *` returns them. The stored name is not read:
// a type shows the name of its identifier in the current interface language.
enum Column
{
    // Positions count from 0 in the table's own column order, so a schema that inserts or moves a
    // column ahead of these shifts them without a compile error.
    ImageNameColumn = 2,
    IdentifierColumn = 3,
};

// Fills a new object as well as one being read back, so the key is left alone: it must already be
// set by the caller.
void applyRow(TransactionType& type, sqlite3_stmt* statement, sqlite3* database)
{
    type.setImageName(sqliteColumnString(statement, ImageNameColumn, database));
    type.setIdentifier(sqliteColumnInt(statement, IdentifierColumn, database));
}

constexpr QLatin1String kTable("transactionType");
constexpr QLatin1String kPrimaryKey("primaryKey");

// By identifier, each a picture of what the type does: a purchase of an asset shows the
// shopping cart, a transfer its arrows, a sale the price tag, the opening balance the wallet.
constexpr std::array<QLatin1String, TransactionType::kIdentifierCount> kImageNames = {
    QLatin1String("134"), QLatin1String("135"), QLatin1String("136"),
    QLatin1String("106"), QLatin1String("137"), QLatin1String("135"),
    QLatin1String("134"), QLatin1String("111"), QLatin1String("111"),
};

// Gives null both for a null pointer and for an object of another class, which lets callers filter
// mixed lists with a single test.
std::shared_ptr<TransactionType> asType(const KeyedObjectPtr& object)
{
    return std::dynamic_pointer_cast<TransactionType>(object);
}

// An object that is not a transaction type counts as identifier 0 instead of failing. The
// comparison stays a consistent ordering that way, as std::stable_sort requires.
bool identifierLess(const KeyedObjectPtr& a, const KeyedObjectPtr& b)
{
    const auto typeA = asType(a);
    const auto typeB = asType(b);
    return (typeA ? typeA->identifier() : 0) < (typeB ? typeB->identifier() : 0);
}

} // namespace

TransactionTypeLogic::TransactionTypeLogic(BaseProvider& provider)
    : BaseLogic(provider)
{}

void TransactionTypeLogic::registerLogic()
{
    // Nothing is built at registration. The lambda captures nothing and makes a new logic on each
    // call, bound to the provider it is handed.
    LogicFactory::registerLogic(TransactionType::staticGetClassLogic(), [](BaseProvider& provider) {
        return std::unique_ptr<LogicObject>(std::make_unique<TransactionTypeLogic>(provider));
    });
}

KeyedObjectPtr TransactionTypeLogic::getObject(const QString& key)
{
    // Filing is repeated on a hit, so a type that the map still holds but the lists have lost is
    // put back. An object of another class under this key casts to null and falls through to the
    // table.
    if (const auto known = asType(mappedObject(key))) {
        checkContainsObject(known);
        return known;
    }
    // The statement comes back standing on the row, so its columns are read without another step.
    Statement row = selectRow(kTable, kPrimaryKey, key);
    return row ? getObjectWithStatement(row) : nullptr;
}

KeyedObjectPtr TransactionTypeLogic::getObjectWithStatement(Statement& statement)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return nullptr;
    // The first lambda decides whether an object already known under the row's key may be reused;
    // the second builds one from the current row. Column values are applied only in the second, so
    // a reused object keeps what it has in memory.
    const RowObject row = rowObject(
        statement, [](const KeyedObjectPtr& known) { return asType(known) != nullptr; },
        [&](const QString& key) -> KeyedObjectPtr {
            auto type = std::make_shared<TransactionType>(BaseObject::blank);
            type->setPrimaryKey(key);
            applyRow(*type, statement.get(), store->database());
            return type;
        },
        true);
    // Another kind of object under the key keeps its place; this one is only answered.
    if (row.mapped || row.registered)
        checkContainsObject(row.object);
    return row.object;
}

void TransactionTypeLogic::checkContainsObject(const KeyedObjectPtr& object)
{
    // The base files the object first, and the live list is corrected afterwards. A system type
    // just added is dropped from that list only.
    BaseLogic::checkContainsObject(object);
    QMutexLocker lock(&listMutex());
    QList<KeyedObjectPtr>& live = liveList();
    live.removeIf([](const KeyedObjectPtr& o) {
        const auto type = asType(o);
        return type && type->isSystemTransactionType();
    });
    // Looks for a neighbouring pair that does not strictly rise: 0, 1, 3, 2 stops at (3, 2), and
    // 0, 1, 2 finds nothing. Reading through cbegin() does not detach the list, so one already in
    // order costs neither a sort nor a copy.
    const auto outOfOrder = std::adjacent_find(
        live.cbegin(), live.cend(),
        [](const KeyedObjectPtr& a, const KeyedObjectPtr& b) { return !identifierLess(a, b); });
    if (outOfOrder != live.cend())
        std::stable_sort(live.begin(), live.end(), identifierLess);
}

std::shared_ptr<TransactionType>
TransactionTypeLogic::getTransactionTypeByIdentifier(qint32 identifier)
{
    // Live types come first, so a live one wins over a deleted one with the same identifier.
    for (const QList<KeyedObjectPtr>& list : {arrayObject(), arrayDeletedObject()}) {
        for (const KeyedObjectPtr& object : list) {
            if (const auto type = asType(object); type && type->identifier() == identifier)
                return type;
        }
    }
    // The system types never join the live list.
    BaseProvider* store = provider();
    if (store == nullptr)
        return nullptr;
    Statement statement =
        store->prepareStatement("SELECT * FROM `transactionType` WHERE `identifier` = ? LIMIT 1");
    if (!statement)
        return nullptr;
    sqliteBindInt(statement.get(), 1, identifier);
    if (store->sqlite3_step(statement) != SQLITE_ROW)
        return nullptr;
    // Filing takes a system type out of the live list again, so looking one up by identifier
    // normally comes back to this query.
    return asType(getObjectWithStatement(statement));
}

QList<std::shared_ptr<TransactionType>> TransactionTypeLogic::typesOfQuery(const char* sql,
                                                                           bool bindSystemKeys)
{
    QList<std::shared_ptr<TransactionType>> types;
    // The order matches the two placeholders in getArray(). Without bindSystemKeys the SQL must
    // have no placeholders, as nothing is bound.
    const QStringList systemKeys = {
        TransactionType::primaryKeyForIndentifier(TransactionType::OpeningBalance),
        TransactionType::primaryKeyForIndentifier(TransactionType::BalanceAdjustment)};
    (void)forEachRow(sql, bindSystemKeys ? systemKeys : QStringList(), [&](Statement& statement) {
        if (const auto type = asType(getObjectWithStatement(statement)))
            types.append(type);
    });
    return types;
}

QList<std::shared_ptr<TransactionType>> TransactionTypeLogic::getArray()
{
    return typesOfQuery("SELECT * FROM `transactionType` WHERE `primaryKey` NOT IN (?, ?) "
                        "ORDER BY `identifier`",
                        true);
}

QList<std::shared_ptr<TransactionType>> TransactionTypeLogic::getArrayWithSystemTransaction()
{
    return typesOfQuery("SELECT * FROM `transactionType` ORDER BY `identifier`", false);
}

QList<std::shared_ptr<TransactionType>> TransactionTypeLogic::arrayWithoutSystem()
{
    QList<std::shared_ptr<TransactionType>> types;
    // The list of all objects may hold system types, since filing removes them from the live list
    // alone; hence the test.
    for (const KeyedObjectPtr& object : arrayAllObject()) {
        if (const auto type = asType(object); type && !type->isSystemTransactionType())
            types.append(type);
    }
    return types;
}

QList<std::shared_ptr<TransactionType>> TransactionTypeLogic::getArrayByFlowType(qint32 flowType)
{
    static constexpr std::array<qint32, 4> kIncome = {
        TransactionType::Income, TransactionType::Transfer, TransactionType::AssetSale,
        TransactionType::Borrowing};
    static constexpr std::array<qint32, 4> kExpense = {
        TransactionType::Expense, TransactionType::Transfer, TransactionType::AssetPurchase,
        TransactionType::Repayment};
    QList<std::shared_ptr<TransactionType>> types;
    if (flowType != 1 && flowType != 2)
        return types;
    // The result follows the order of the array, not that of the table. A type that cannot be
    // found is skipped, so fewer than four may come back.
    for (const qint32 identifier : flowType == 1 ? kIncome : kExpense) {
        if (const auto type = getTransactionTypeByIdentifier(identifier))
            types.append(type);
    }
    return types;
}

bool TransactionTypeLogic::editObject(const KeyedObjectPtr& object)
{
    const auto type = asType(object);
    BaseProvider* store = provider();
    if (!type || store == nullptr)
        return false;
    Statement statement = store->prepareStatement("UPDATE `transactionType` SET `name` = ?, "
                                                  "`imageName` = ?, `identifier` = ? "
                                                  "WHERE `primaryKey` = ?");
    if (!statement)
        return false;
    sqliteBindString(statement.get(), 1, type->name());
    sqliteBindString(statement.get(), 2, type->imageName());
    sqliteBindInt(statement.get(), 3, type->identifier());
    sqliteBindString(statement.get(), 4, type->primaryKey());
    if (!store->stepDone(statement)) {
        reloadObject(type);
        return false;
    }
    // The identifier may have changed, so the type is filed again before the observers run: one
    // moved from 5 to 1 already stands in its new place when they read the list.
    checkContainsObject(type);
    perform();
    return true;
}

void TransactionTypeLogic::reloadObject(const KeyedObjectPtr& object)
{
    const auto type = asType(object);
    BaseProvider* store = provider();
    if (!type || store == nullptr)
        return;
    Statement row = selectRow(kTable, kPrimaryKey, type->primaryKey());
    if (!row)
        return;
    applyRow(*type, row.get(), store->database());
    // Only the object registered under the key is filed. A separate copy is refreshed in place but
    // must not enter the lists beside the registered one.
    if (store->getObject(type->primaryKey()) == object)
        checkContainsObject(object);
}

QString TransactionTypeLogic::getTransactionTypePrimaryKeyByIndentifier(qint32 identifier)
{
    return TransactionType::primaryKeyForIndentifier(identifier);
}

std::shared_ptr<TransactionType> TransactionTypeLogic::transactionTypeOpeningBalance()
{
    return asType(
        getObject(getTransactionTypePrimaryKeyByIndentifier(TransactionType::OpeningBalance)));
}

std::shared_ptr<TransactionType> TransactionTypeLogic::transactionTypeBalanceAdjasment()
{
    return asType(
        getObject(getTransactionTypePrimaryKeyByIndentifier(TransactionType::BalanceAdjustment)));
}

int TransactionTypeLogic::reportsCount()
{
    // The nine types less the two system ones. It has to follow the number getArray() gives for a
    // full table.
    return 7;
}

bool TransactionTypeLogic::fillNewDatabase()
{
    return replaceRows(
        kTable,
        "INSERT INTO `transactionType` (`primaryKey`, `name`, `imageName`, `identifier`) "
        "VALUES (?, ?, ?, ?)",
        TransactionType::kIdentifierCount,
        [](sqlite3_stmt* insert, int identifier) {
            // The key is computed from the identifier, which is how
            // transactionTypeOpeningBalance() and its counterpart find their rows later by
            // computing it again.
            sqliteBindString(insert, 1, TransactionType::primaryKeyForIndentifier(identifier));
            sqliteBindString(insert, 2, TransactionType::nameForIdentifier(identifier));
            // The identifier doubles as the index into kImageNames, so the order of that array
            // must follow the identifiers: identifier 3 gets "106".
            sqliteBindString(insert, 3, QString(kImageNames[size_t(identifier)]));
            sqliteBindInt(insert, 4, identifier);
        },
        QStringLiteral("The transaction types of the new profile were not written"));
}

void TransactionTypeLogic::fillArrayFromDatabase()
{
    // Reading a row files its type.
    (void)getArrayWithSystemTransaction();
}

} // namespace dorvask
