#include "logic/TransactionTypeLogic.h"

#include "foundation/Log.h"
#include "model/TransactionType.h"
#include "storage/BaseProvider.h"
#include "storage/LogicFactory.h"
#include "storage/ProviderTransaction.h"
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
    PrimaryKeyColumn = 0,
    ImageNameColumn = 2,
    IdentifierColumn = 3,
};

void applyRow(TransactionType& type, sqlite3_stmt* statement, sqlite3* database)
{
    type.setImageName(sqliteColumnString(statement, ImageNameColumn, database));
    type.setIdentifier(sqliteColumnInt(statement, IdentifierColumn, database));
}

constexpr std::array<QLatin1String, TransactionType::kIdentifierCount> kImageNames = {
    QLatin1String("134"), QLatin1String("135"), QLatin1String("136"),
    QLatin1String("102"), QLatin1String("137"), QLatin1String("135"),
    QLatin1String("134"), QLatin1String("111"), QLatin1String("111"),
};

std::shared_ptr<TransactionType> asType(const KeyedObjectPtr& object)
{
    return std::dynamic_pointer_cast<TransactionType>(object);
}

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
    LogicFactory::registerLogic(TransactionType::staticGetClassLogic(), [](BaseProvider& provider) {
        return std::unique_ptr<LogicObject>(std::make_unique<TransactionTypeLogic>(provider));
    });
}

KeyedObjectPtr TransactionTypeLogic::getObject(const QString& key)
{
    BaseProvider* store = provider();
    if (store == nullptr || key.isEmpty())
        return nullptr;
    if (const auto known = asType(store->getObject(key)); known && known->primaryKey() == key) {
        checkContainsObject(known);
        return known;
    }
    Statement statement =
        store->prepareStatement("SELECT * FROM `transactionType` WHERE `primaryKey` = ?");
    if (!statement)
        return nullptr;
    sqliteBindString(statement.get(), 1, key);
    if (store->sqlite3_step(statement) != SQLITE_ROW)
        return nullptr;
    return getObjectWithStatement(statement);
}

KeyedObjectPtr TransactionTypeLogic::getObjectWithStatement(Statement& statement)
{
    BaseProvider* store = provider();
    if (store == nullptr || !statement)
        return nullptr;
    sqlite3* database = store->database();
    const QString key = sqliteColumnString(statement.get(), PrimaryKeyColumn, database);
    if (key.isEmpty())
        return nullptr;
    std::shared_ptr<TransactionType> type;
    {
        // Held across the look-up and the registration, so two readers of one row on different
        // threads end up sharing one object.
        QMutexLocker lock(&listMutex());
        const KeyedObjectPtr known = store->getObject(key);
        type = asType(known);
        if (!type || type->primaryKey() != key) {
            type = std::make_shared<TransactionType>(BaseObject::blank);
            type->setPrimaryKey(key);
            applyRow(*type, statement.get(), database);
            if (known)
                return type;
            store->setObject(type, key);
        }
    }
    checkContainsObject(type);
    return type;
}

void TransactionTypeLogic::checkContainsObject(const KeyedObjectPtr& object)
{
    BaseLogic::checkContainsObject(object);
    QMutexLocker lock(&listMutex());
    QList<KeyedObjectPtr>& live = liveList();
    live.removeIf([](const KeyedObjectPtr& o) {
        const auto type = asType(o);
        return type && type->isSystemTransactionType();
    });
    const auto outOfOrder = std::adjacent_find(
        live.cbegin(), live.cend(),
        [](const KeyedObjectPtr& a, const KeyedObjectPtr& b) { return !identifierLess(a, b); });
    if (outOfOrder != live.cend())
        std::stable_sort(live.begin(), live.end(), identifierLess);
}

std::shared_ptr<TransactionType>
TransactionTypeLogic::getTransactionTypeByIdentifier(qint32 identifier)
{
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
    return asType(getObjectWithStatement(statement));
}

QList<std::shared_ptr<TransactionType>> TransactionTypeLogic::typesOfQuery(const char* sql,
                                                                           bool bindSystemKeys)
{
    QList<std::shared_ptr<TransactionType>> types;
    BaseProvider* store = provider();
    if (store == nullptr)
        return types;
    Statement statement = store->prepareStatement(sql);
    if (!statement)
        return types;
    if (bindSystemKeys) {
        sqliteBindString(
            statement.get(), 1,
            TransactionType::primaryKeyForIndentifier(TransactionType::OpeningBalance));
        sqliteBindString(
            statement.get(), 2,
            TransactionType::primaryKeyForIndentifier(TransactionType::BalanceAdjustment));
    }
    while (store->sqlite3_step(statement) == SQLITE_ROW) {
        if (const auto type = asType(getObjectWithStatement(statement)))
            types.append(type);
    }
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
    Statement statement =
        store->prepareStatement("SELECT * FROM `transactionType` WHERE `primaryKey` = ?");
    if (!statement)
        return;
    sqliteBindString(statement.get(), 1, type->primaryKey());
    if (store->sqlite3_step(statement) != SQLITE_ROW)
        return;
    applyRow(*type, statement.get(), store->database());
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
    return 7;
}

void TransactionTypeLogic::fillNewDatabase()
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return;
    const auto seed = [store] {
        ProviderTransaction tx(*store);
        if (!tx)
            return false;
        Statement clear = store->prepareStatement("DELETE FROM `transactionType`");
        if (!clear || !store->stepDone(clear, BaseProvider::WriteKind::Delete))
            return false;
        for (qint32 identifier = 0; identifier < TransactionType::kIdentifierCount; ++identifier) {
            Statement insert = store->prepareStatement(
                "INSERT INTO `transactionType` (`primaryKey`, `name`, `imageName`, `identifier`) "
                "VALUES (?, ?, ?, ?)");
            if (!insert)
                return false;
            sqliteBindString(insert.get(), 1,
                             TransactionType::primaryKeyForIndentifier(identifier));
            sqliteBindString(insert.get(), 2, TransactionType::nameForIdentifier(identifier));
            sqliteBindString(insert.get(), 3, QString(kImageNames[size_t(identifier)]));
            sqliteBindInt(insert.get(), 4, identifier);
            if (!store->stepDone(insert, BaseProvider::WriteKind::Insert))
                return false;
        }
        return tx.commit();
    };
    if (!seed())
        logMessage(QStringLiteral("The transaction types of the new profile were not written"));
    clearArrays();
}

void TransactionTypeLogic::fillArrayFromDatabase()
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return;
    Statement statement =
        store->prepareStatement("SELECT * FROM `transactionType` ORDER BY `identifier`");
    if (!statement)
        return;
    while (store->sqlite3_step(statement) == SQLITE_ROW)
        (void)getObjectWithStatement(statement);
}

} // namespace dorvask
