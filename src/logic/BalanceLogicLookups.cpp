#include "foundation/LikeEscape.h"
#include "logic/BalanceLogic.h"
#include "logic/LogicHelpers.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "storage/BaseProvider.h"
#include "storage/SettingsHandler.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <sqlite3.h>

#include <algorithm>
#include <optional>

namespace dorvask {

namespace {

using logichelpers::bindSystemTypes;

// SQLite builds of the past refuse more than 999 parameters in one statement; staying well
// below keeps the name search working whatever library the system brings.
constexpr qsizetype kMaxBoundValuesPerStatement = 990;

// Opening balances and adjustments are the program's own rows: they say nothing about which
// account the user works with, nor whom money went to.
const QByteArray kNotSystemRow = QByteArrayLiteral(
    "COALESCE(t.`transactionTypePrimaryKey`, '') NOT IN (?, ?) AND t.`isDeleted` = 0 ");

} // namespace

BalanceLogic::BalancePtr
BalanceLogic::firstBalanceOfQuery(const QByteArray& sql,
                                  const std::function<void(sqlite3_stmt*)>& bind)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return nullptr;
    Statement statement = store->prepareStatement(sql);
    if (!statement)
        return nullptr;
    bind(statement.get());
    if (store->sqlite3_step(statement) != SQLITE_ROW)
        return nullptr;
    return std::dynamic_pointer_cast<Balance>(getObjectWithStatement(statement, true));
}

BalanceLogic::BalancePtr BalanceLogic::lastCashAccountOfClass(qint32 classType)
{
    static const QByteArray sql =
        QByteArrayLiteral("SELECT b.* FROM `transactions` t JOIN `balance` b "
                          "ON b.`primaryKey` = t.`cashFlowPrimaryKey` "
                          "WHERE t.`transactionClassType` = ? AND ") +
        kNotSystemRow +
        QByteArrayLiteral("AND b.`isDeleted` = 0 AND b.`balanceType` IN (0, 1) "
                          "ORDER BY t.`date` DESC, t.`rowid` DESC LIMIT 1");
    return firstBalanceOfQuery(sql, [classType](sqlite3_stmt* statement) {
        sqliteBindInt(statement, 1, classType);
        bindSystemTypes(statement, 2);
    });
}

BalanceLogic::BalancePtr BalanceLogic::getLastObject()
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return nullptr;

    // The editor's last account may since have been deleted or turned into another kind; the
    // row says what it is now.
    if (const auto settings = store->settingsHandler()) {
        if (const auto lastUsed = settings->balance()) {
            const QString key = lastUsed->primaryKey();
            auto found = firstBalanceOfQuery(
                "SELECT * FROM `balance` WHERE `primaryKey` = ? AND `isDeleted` = 0 "
                "AND `balanceType` IN (0, 1) LIMIT 1",
                [&key](sqlite3_stmt* statement) { sqliteBindString(statement, 1, key); });
            if (found)
                return found;
        }
    }
    if (auto found = lastCashAccountOfClass(Transaction::Registered))
        return found;
    return getAnyObject();
}

BalanceLogic::BalancePtr
BalanceLogic::substituteObjectForCategory(const std::shared_ptr<Categories>& category)
{
    const auto defaultCashFlow = category ? category->defaultCashFlow() : nullptr;
    if (defaultCashFlow && !defaultCashFlow->primaryKey().isEmpty()) {
        // The category may hold an account object of its own; callers need the shared one.
        const QString key = defaultCashFlow->primaryKey();
        auto found = firstBalanceOfQuery(
            "SELECT * FROM `balance` WHERE `primaryKey` = ? AND `isDeleted` = 0 LIMIT 1",
            [&key](sqlite3_stmt* statement) { sqliteBindString(statement, 1, key); });
        if (found)
            return found;
    }
    return getLastObject();
}

BalanceLogic::BalancePtr BalanceLogic::getAnyObject()
{
    return firstBalanceOfQuery("SELECT * FROM `balance` WHERE `isDeleted` = 0 "
                               "AND `balanceType` IN (0, 1) ORDER BY `rowid` LIMIT 1",
                               [](sqlite3_stmt*) {});
}

BalanceLogic::BalancePtr BalanceLogic::getAnyObjectExeptObjct(const BalancePtr& balance)
{
    if (!balance)
        return nullptr;
    const QString key = balance->primaryKey();
    auto found = firstBalanceOfQuery(
        "SELECT * FROM `balance` WHERE `isDeleted` = 0 AND `balanceType` IN (0, 1) "
        "AND `primaryKey` <> ? ORDER BY `rowid` LIMIT 1",
        [&key](sqlite3_stmt* statement) { sqliteBindString(statement, 1, key); });
    // The editor must propose something even when the account is the only one there is.
    return found ? found : balance;
}

BalanceLogic::BalancePtr BalanceLogic::getLastImportObject()
{
    return lastCashAccountOfClass(Transaction::Imported);
}

BalanceLogic::BalancePtr BalanceLogic::getLastTransferObjectWithObject(const BalancePtr& balance,
                                                                       bool income)
{
    if (!balance)
        return nullptr;
    // Money that came in names the sender in `cashFlowPrimaryKey`, money that went out names
    // the receiver in `secondCashFlowPrimaryKey`.
    const char* otherSide = income ? "`cashFlowPrimaryKey`" : "`secondCashFlowPrimaryKey`";
    const char* ownSide = income ? "`secondCashFlowPrimaryKey`" : "`cashFlowPrimaryKey`";
    const QString key = balance->primaryKey();
    const QString transferKey =
        TransactionType::primaryKeyForIndentifier(TransactionType::Transfer);

    // What earlier statements of the bank said wins over what the user entered by hand.
    for (const char* classComparison : {"=", "<>"}) {
        QByteArray sql("SELECT b.* FROM `transactions` t JOIN `balance` b ON b.`primaryKey` = t.");
        sql += otherSide;
        sql += " WHERE t.";
        sql += ownSide;
        sql += " = ? AND t.`transactionTypePrimaryKey` = ? AND t.`isDeleted` = 0 "
               "AND t.`transactionClassType` ";
        sql += classComparison;
        sql += " ? AND b.`isDeleted` = 0 ORDER BY t.`date` DESC, t.`rowid` DESC LIMIT 1";
        auto found = firstBalanceOfQuery(sql, [&](sqlite3_stmt* statement) {
            sqliteBindString(statement, 1, key);
            sqliteBindString(statement, 2, transferKey);
            sqliteBindInt(statement, 3, Transaction::Imported);
        });
        if (found)
            return found;
    }
    return nullptr;
}

BalanceLogic::BalancePtr BalanceLogic::searchBalanceLikeMEMO(const QStringList& words,
                                                             const BalancePtr& balance)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return nullptr;
    // Without an account to leave out, none is: no row has an empty key.
    const QString excludedKey = balance ? balance->primaryKey() : QString();

    if (words.isEmpty()) {
        return firstBalanceOfQuery(
            "SELECT * FROM `balance` WHERE `isDeleted` = 0 AND `primaryKey` <> ? "
            "ORDER BY `rowid` LIMIT 1",
            [&excludedKey](sqlite3_stmt* statement) {
                sqliteBindString(statement, 1, excludedKey);
            });
    }

    QStringList patterns;
    patterns.reserve(words.size());
    for (const QString& word : words)
        patterns.append(escapedForLike(word));
    patterns.removeDuplicates();

    // A long memo is searched in several statements; the answer is still the first matching
    // account in table order, so each statement reports where its match stands.
    const qsizetype perStatement = kMaxBoundValuesPerStatement - 1;
    std::optional<qint64> bestRow;
    QString bestKey;
    for (qsizetype from = 0; from < patterns.size(); from += perStatement) {
        const qsizetype count = std::min(perStatement, patterns.size() - from);
        QByteArray sql = QByteArrayLiteral("SELECT `rowid`, `primaryKey` FROM `balance` "
                                           "WHERE `isDeleted` = 0 AND `primaryKey` <> ? AND (");
        for (qsizetype i = 0; i < count; ++i) {
            if (i > 0)
                sql += QByteArrayLiteral(" OR ");
            sql += QByteArrayLiteral("`name` LIKE ? ESCAPE '\\'");
        }
        sql += QByteArrayLiteral(") ORDER BY `rowid` LIMIT 1");

        Statement statement = store->prepareStatement(sql);
        if (!statement)
            return nullptr;
        sqliteBindString(statement.get(), 1, excludedKey);
        for (qsizetype i = 0; i < count; ++i)
            sqliteBindString(statement.get(), int(i + 2), patterns.at(from + i));
        if (store->sqlite3_step(statement) != SQLITE_ROW)
            continue;
        const qint64 row = sqliteColumnInt64(statement.get(), 0, store->database());
        if (!bestRow || row < *bestRow) {
            bestRow = row;
            bestKey = sqliteColumnString(statement.get(), 1, store->database());
        }
    }
    if (!bestRow)
        return nullptr;
    return std::dynamic_pointer_cast<Balance>(getObject(bestKey));
}

BalanceLogic::BalancePtr BalanceLogic::getCashFlowByOfxAccountId(const QString& ofxAccountId,
                                                                 const QString& ofxBankId)
{
    // Accounts without a bank connection store an empty id; a statement that names no account
    // must not land in the first of them.
    if (ofxAccountId.isEmpty())
        return nullptr;
    if (ofxBankId.isEmpty()) {
        return firstBalanceOfQuery(
            "SELECT * FROM `balance` WHERE `isDeleted` = 0 AND `ofxAccountId` = ? "
            "ORDER BY `rowid` LIMIT 1",
            [&ofxAccountId](sqlite3_stmt* statement) {
                sqliteBindString(statement, 1, ofxAccountId);
            });
    }
    return firstBalanceOfQuery(
        "SELECT * FROM `balance` WHERE `isDeleted` = 0 AND `ofxAccountId` = ? "
        "AND `ofxBankId` = ? ORDER BY `rowid` LIMIT 1",
        [&](sqlite3_stmt* statement) {
            sqliteBindString(statement, 1, ofxAccountId);
            sqliteBindString(statement, 2, ofxBankId);
        });
}

} // namespace dorvask
