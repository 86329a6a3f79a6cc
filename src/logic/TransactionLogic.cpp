// The transaction store: rows of table `transactions`, their side records, look-ups by key and
// the store-and-balance operations.

#include "logic/TransactionLogic.h"

#include "foundation/DateWithString.h"
#include "foundation/Log.h"
#include "foundation/SerialQueue.h"
#include "logic/ClassTypeLogic.h"
#include "logic/LocalNotification.h"
#include "logic/LocalNotificationLogic.h"
#include "logic/LogicHelpers.h"
#include "logic/PeriodicityLogic.h"
#include "logic/StoredRowFiling.h"
#include "model/AudioAttachment.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/ImageAttachment.h"
#include "model/Payee.h"
#include "model/Periodicity.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "schema/DatabaseProvider.h"
#include "storage/BaseProvider.h"
#include "storage/ImportTransactionLogLookup.h"
#include "storage/LogicFactory.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <QDir>
#include <QHash>
#include <QMutexLocker>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace dorvask {

namespace {

using logichelpers::asTransaction;
using logichelpers::keyOf;
using logichelpers::wholeSeconds;

// Columns of table `transactions` as `SELECT *` returns them.
enum Column
{
    PrimaryKeyColumn = 0,
    SumColumn,
    CountColumn,
    DescriptionColumn,
    DateColumn,
    TransactionTypeColumn,
    CashFlowColumn,
    SecondCashFlowColumn,
    AssetsColumn,
    LiabilitiesColumn,
    SecondSumColumn,
    CategoryColumn,
    ClassTypeColumn,
    IndexNumberColumn,
    InterestColumn,
    PrincipalColumn,
    ExtraPaymentColumn,
    IsQuantitativeColumn,
    OfxIdColumn,
    PayeeColumn,
    TransactionClassTypeColumn,
    IsBalanceChangeColumn,
    PeriodicityColumn,
    PlanPrimaryKeyColumn,
    PlanDateColumn,
    IsDeletedColumn,
    BalanceAdjasmentColumn,
    IsClearedColumn,
    CheckNumberColumn,
};

struct RowLogicName
{
    QString className;
    QString logicName;
};

// In the order of the logic's row-logic slots: type, account, category, class, payee, rule.
RowLogicName rowLogicName(int index)
{
    static const RowLogicName kNames[] = {
        {TransactionType::staticClassName(), TransactionType::staticGetClassLogic()},
        {QStringLiteral("Balance"), QStringLiteral("BalanceLogic")},
        {Categories::staticClassName(), Categories::staticGetClassLogic()},
        {ClassType::staticClassName(), ClassType::staticGetClassLogic()},
        {Payee::staticClassName(), Payee::staticGetClassLogic()},
        {Periodicity::staticClassName(), Periodicity::staticGetClassLogic()},
    };
    return index >= 0 && index < int(std::size(kNames)) ? kNames[index] : RowLogicName();
}

// Dates are stored as whole seconds.
// An account column holds NULL for "no account".
void bindAccount(sqlite3_stmt* statement, int index, const std::shared_ptr<Balance>& account)
{
    if (account && !account->primaryKey().isEmpty())
        sqliteBindString(statement, index, account->primaryKey());
    else
        sqliteBindText(statement, index, nullptr, -1);
}

// The key comes first in an insert and last, after the fields, in an update.
constexpr const char* kInsertRowSql =
    "INSERT INTO `transactions` (`primaryKey`, `sum`, `count`, `description`, `date`, "
    "`transactionTypePrimaryKey`, `cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`, "
    "`assetsPrimaryKey`, `liabilitiesPrimaryKey`, `secondSum`, `categoryPrimaryKey`, "
    "`classTypePrimaryKey`, `indexNumber`, `interest`, `principal`, `extraPayment`, "
    "`isQuantitative`, `ofxId`, `payeePrimaryKey`, `transactionClassType`, "
    "`isBalanceChange`, `periodicityPrimaryKey`, `planPrimaryKey`, `planDate`, `isDeleted`, "
    "`isCleared`, `checkNumber`, `balanceAdjasmentPK`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* kUpdateRowSql =
    "UPDATE `transactions` SET `sum` = ?, `count` = ?, `description` = ?, `date` = ?, "
    "`transactionTypePrimaryKey` = ?, `cashFlowPrimaryKey` = ?, "
    "`secondCashFlowPrimaryKey` = ?, `assetsPrimaryKey` = ?, `liabilitiesPrimaryKey` = ?, "
    "`secondSum` = ?, `categoryPrimaryKey` = ?, `classTypePrimaryKey` = ?, "
    "`indexNumber` = ?, `interest` = ?, `principal` = ?, `extraPayment` = ?, "
    "`isQuantitative` = ?, `ofxId` = ?, `payeePrimaryKey` = ?, `transactionClassType` = ?, "
    "`isBalanceChange` = ?, `periodicityPrimaryKey` = ?, `planPrimaryKey` = ?, "
    "`planDate` = ?, `isDeleted` = ?, `balanceAdjasmentPK` = ?, `isCleared` = ?, "
    "`checkNumber` = ? WHERE `primaryKey` = ?";

// Binds the columns after the key in the order the insert and the update share, from `first`
// on. The insert writes `balanceAdjasmentPK` after `checkNumber`; the update before
// `isCleared`, as the columns stand. Returns the index after the last one bound.
int bindValues(sqlite3_stmt* statement, int first, const Transaction& t, bool adjustmentLast)
{
    int i = first;
    sqliteBindDouble(statement, i++, t.sum());
    // The column holds whole units; the count is cut toward zero.
    sqliteBindInt(statement, i++, BaseModelObject::archivedCount(t.count()));
    sqliteBindString(statement, i++, t.description());
    sqliteBindInt64(statement, i++, wholeSeconds(t.date()));
    sqliteBindString(statement, i++, keyOf(t.transactionType()));
    bindAccount(statement, i++, t.cashFlow());
    bindAccount(statement, i++, t.secondCashFlow());
    bindAccount(statement, i++, t.assets());
    bindAccount(statement, i++, t.liabilities());
    sqliteBindDouble(statement, i++, t.secondSum());
    sqliteBindString(statement, i++, keyOf(t.category()));
    sqliteBindString(statement, i++, keyOf(t.classType()));
    sqliteBindInt(statement, i++, t.indexNumber());
    sqliteBindDouble(statement, i++, t.interest());
    sqliteBindDouble(statement, i++, t.principal());
    sqliteBindDouble(statement, i++, t.extraPayment());
    sqliteBindInt(statement, i++, t.isQuantitative() ? 1 : 0);
    sqliteBindString(statement, i++, t.ofxId());
    sqliteBindString(statement, i++, keyOf(t.payee()));
    sqliteBindInt(statement, i++, t.transactionClassType());
    sqliteBindInt(statement, i++, t.isBalanceChange() ? 1 : 0);
    // '' is "no rule".
    sqliteBindString(statement, i++, keyOf(t.periodicity()));
    sqliteBindString(statement, i++, t.planPrimaryKey());
    sqliteBindInt64(statement, i++, wholeSeconds(t.planDate()));
    sqliteBindInt(statement, i++, t.isDeleted() ? 1 : 0);
    if (!adjustmentLast)
        sqliteBindString(statement, i++, t.balanceAdjasmentPK());
    sqliteBindInt(statement, i++, t.isCleared() ? 1 : 0);
    sqliteBindString(statement, i++, t.checkNumber());
    if (adjustmentLast)
        sqliteBindString(statement, i++, t.balanceAdjasmentPK());
    return i;
}

// The repetition rule goes into its table with the row that names it; no rule is nothing to
// write.
bool saveRule(const Transaction& t, EntityLogic* logic)
{
    const auto rule = t.periodicity();
    if (!rule)
        return true;
    auto* rules = dynamic_cast<PeriodicityLogic*>(logic);
    return rules != nullptr && rules->saveObject(rule);
}

// Copies the stored fields of `from` into `to`, so an object the caller changed shows what is
// stored again.
void assignStoredFields(Transaction& to, const Transaction& from)
{
    to.setSum(from.sum());
    to.setCount(from.count());
    to.setDescription(from.description());
    to.setDate(from.date());
    to.setTransactionType(from.transactionType());
    to.setCashFlow(from.cashFlow());
    to.setSecondCashFlow(from.secondCashFlow());
    to.setAssets(from.assets());
    to.setLiabilities(from.liabilities());
    to.setSecondSum(from.secondSum());
    to.setCategory(from.category());
    to.setClassType(from.classType());
    to.setIndexNumber(from.indexNumber());
    to.setInterest(from.interest());
    to.setPrincipal(from.principal());
    to.setExtraPayment(from.extraPayment());
    to.setIsQuantitative(from.isQuantitative());
    to.setOfxId(from.ofxId());
    to.setPayee(from.payee());
    to.setTransactionClassType(from.transactionClassType());
    to.setIsBalanceChange(from.isBalanceChange());
    if (from.periodicity())
        to.setPeriodicity(from.periodicity());
    to.setPlanPrimaryKey(from.planPrimaryKey());
    to.setPlanDate(from.planDate());
    to.setIsDeleted(from.isDeleted());
    to.setBalanceAdjasmentPK(from.balanceAdjasmentPK());
    to.setIsCleared(from.isCleared());
    to.setCheckNumber(from.checkNumber());
}

// The change of one logic this thread has open, with what to undo when it fails.
struct ChangeScope
{
    const TransactionLogic* owner = nullptr;
    QList<std::function<void()>>* undos = nullptr;
};
thread_local ChangeScope t_changeScope;

} // namespace

TransactionLogic::TransactionLogic(BaseProvider& provider)
    : BaseSyncLogic(provider)
    , m_qReloadNotification(std::make_unique<SerialQueue>(kQueueLabel))
{
    for (auto& logic : m_rowLogics)
        logic.store(nullptr);
}

TransactionLogic::~TransactionLogic()
{
    // Reminder work and a search still queued read this logic; they end first.
    stopSearch();
    m_qReloadNotification.reset();
    TransactionLogic::clearArrays();
}

void TransactionLogic::registerLogic()
{
    LogicFactory::registerLogic(Transaction::staticGetClassLogic(), [](BaseProvider& provider) {
        return std::unique_ptr<LogicObject>(std::make_unique<TransactionLogic>(provider));
    });
}

void TransactionLogic::clearArrays()
{
    BaseSyncLogic::clearArrays();
    std::optional<TransactionList> lists[6];
    {
        QMutexLocker lock(&periodMutex());
        lists[0].swap(m_arrayAllOverdue);
        lists[1].swap(m_arrayPlannedOfPeriod);
        lists[2].swap(m_arrayRegisteredOfPeriod);
        lists[3].swap(m_arrayOverdueOfLeftPanelPeriod);
        lists[4].swap(m_arrayPlannedOfLeftPanelPeriod);
        lists[5].swap(m_arrayRegisteredOfLeftPanelPeriod);
    }
    // The transactions let go here are destroyed outside the lock.
}

// Row logics

void TransactionLogic::findRowLogics()
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return;
    for (int index = 0; index < kRowLogicCount; ++index) {
        if (m_rowLogics[index].load() != nullptr)
            continue;
        const RowLogicName name = rowLogicName(index);
        // Asking without a logic name only looks; a maker that is not registered would only
        // log its absence on every row.
        LogicObject* logic = store->getLogicForType(name.className, QString());
        if (logic == nullptr && LogicFactory::isRegistered(name.logicName))
            logic = store->getLogicForType(name.className, name.logicName);
        m_rowLogics[index].store(dynamic_cast<EntityLogic*>(logic));
    }
}

EntityLogic* TransactionLogic::rowLogic(int index) const
{
    if (index < 0 || index >= kRowLogicCount || provider() == nullptr)
        return nullptr;
    return m_rowLogics[index].load();
}

namespace {

template <class Entity>
std::shared_ptr<Entity> resolveKey(EntityLogic* logic, const QString& key)
{
    if (logic == nullptr || key.isEmpty())
        return nullptr;
    return std::dynamic_pointer_cast<Entity>(logic->getObject(key));
}

// Names the kind of entity a key resolves to.
template <class Entity>
struct As
{};

// Where fillFromRow() leaves the row's rule key instead of reading the rule, while a reader of
// many rows on this thread reads all their rules at once.
thread_local QString* t_deferredRuleKey = nullptr;

// Defers the rule of the one row filled within its lifetime.
class DeferredRule
{
public:
    explicit DeferredRule(QString& key) { t_deferredRuleKey = &key; }
    ~DeferredRule() { t_deferredRuleKey = nullptr; }
    DeferredRule(const DeferredRule&) = delete;
    DeferredRule& operator=(const DeferredRule&) = delete;
};

} // namespace

// A register of one account names a handful of types, accounts and categories thousands of
// times: each key's text is resolved once, without decoding it or asking its logic again.
class TransactionLogic::RowReferences
{
public:
    template <class Entity>
    std::shared_ptr<Entity> resolve(EntityLogic* logic, int logicIndex, sqlite3_stmt* row,
                                    int column, sqlite3* database)
    {
        const char* text = sqliteColumnCString(row, column, database);
        if (logic == nullptr || text == nullptr || *text == '\0')
            return nullptr;
        const QByteArray stored = QByteArray::fromRawData(text, sqlite3_column_bytes(row, column));
        QHash<QByteArray, KeyedObjectPtr>& seen = m_seen[logicIndex];
        if (const auto it = seen.constFind(stored); it != seen.cend())
            return std::static_pointer_cast<Entity>(*it);
        auto entity = resolveKey<Entity>(logic, sqliteColumnString(row, column, database));
        // A deep copy: the row's text is gone after the next step.
        seen.insert(QByteArray(stored.constData(), stored.size()), entity);
        return entity;
    }

private:
    QHash<QByteArray, KeyedObjectPtr> m_seen[kRowLogicCount];
};

void TransactionLogic::fillFromRow(Transaction& t, Statement& statement, RowReferences* references)
{
    BaseProvider* store = provider();
    if (store == nullptr || !statement)
        return;
    // Taken at once, so that rows other logics read while filling this one are not deferred.
    QString* const deferredRuleKey = std::exchange(t_deferredRuleKey, nullptr);
    sqlite3_stmt* row = statement.get();
    sqlite3* db = store->database();
    const auto text = [&](int column) { return sqliteColumnString(row, column, db); };
    const auto flag = [&](int column) { return sqliteColumnInt(row, column, db) != 0; };
    const auto date = [&](int column) {
        return datewithstring::dateWithTimeInterval(sqliteColumnDouble(row, column, db));
    };

    t.setSum(sqliteColumnDouble(row, SumColumn, db));
    t.setCount(sqliteColumnDouble(row, CountColumn, db));
    t.setDescription(text(DescriptionColumn));
    t.setDate(date(DateColumn));
    const auto reference = [&]<class Entity>(As<Entity>, int logicIndex,
                                             int column) -> std::shared_ptr<Entity> {
        EntityLogic* logic = rowLogic(logicIndex);
        if (references != nullptr)
            return references->resolve<Entity>(logic, logicIndex, row, column, db);
        return resolveKey<Entity>(logic, text(column));
    };

    t.setTransactionType(reference(As<TransactionType>(), TypeRowLogic, TransactionTypeColumn));
    t.setCashFlow(reference(As<Balance>(), AccountRowLogic, CashFlowColumn));
    t.setSecondCashFlow(reference(As<Balance>(), AccountRowLogic, SecondCashFlowColumn));
    t.setAssets(reference(As<Balance>(), AccountRowLogic, AssetsColumn));
    t.setLiabilities(reference(As<Balance>(), AccountRowLogic, LiabilitiesColumn));
    t.setSecondSum(sqliteColumnDouble(row, SecondSumColumn, db));
    t.setCategory(reference(As<Categories>(), CategoryRowLogic, CategoryColumn));
    t.setClassType(reference(As<ClassType>(), ClassRowLogic, ClassTypeColumn));
    t.setIndexNumber(sqliteColumnInt(row, IndexNumberColumn, db));
    t.setInterest(sqliteColumnDouble(row, InterestColumn, db));
    t.setPrincipal(sqliteColumnDouble(row, PrincipalColumn, db));
    t.setExtraPayment(sqliteColumnDouble(row, ExtraPaymentColumn, db));
    t.setIsQuantitative(flag(IsQuantitativeColumn));
    t.setOfxId(text(OfxIdColumn));
    t.setPayee(reference(As<Payee>(), PayeeRowLogic, PayeeColumn));
    t.setTransactionClassType(sqliteColumnInt(row, TransactionClassTypeColumn, db));
    t.setIsBalanceChange(flag(IsBalanceChangeColumn));
    // No stored rule leaves the object's own: a reloaded occurrence keeps the rule it was made
    // with. A row read into a new object starts without one (Transaction::initForStoredRow).
    const QString ruleKey = text(PeriodicityColumn);
    if (deferredRuleKey != nullptr)
        *deferredRuleKey = ruleKey;
    else if (!ruleKey.isEmpty())
        t.setPeriodicity(resolveKey<Periodicity>(rowLogic(RuleRowLogic), ruleKey));
    const char* planKey = sqliteColumnCString(row, PlanPrimaryKeyColumn, db);
    t.setPlanPrimaryKey(planKey != nullptr ? QString::fromUtf8(planKey) : QString());
    t.setPlanDate(date(PlanDateColumn));
    t.setIsDeleted(flag(IsDeletedColumn));
    t.setBalanceAdjasmentPK(text(BalanceAdjasmentColumn));
    t.setIsCleared(flag(IsClearedColumn));
    t.setCheckNumber(text(CheckNumberColumn));
}

bool TransactionLogic::readTransactions(Statement& statement, bool cash, TransactionList& rows,
                                        const std::function<bool()>& stop)
{
    BaseProvider* store = provider();
    if (store == nullptr || !statement)
        return false;
    findRowLogics();
    // Rows not in memory yet are built first and filed once their rules are read in a few
    // statements: a register of thousands of rows would otherwise read each row's rule alone.
    struct BuiltRow
    {
        qsizetype index = 0;
        TransactionPtr t;
        QString ruleKey;
    };
    QList<BuiltRow> built;
    RowReferences references;
    int result = SQLITE_ROW;
    while (true) {
        if (stop && stop()) {
            statement.finalize();
            return false;
        }
        if ((result = store->sqlite3_step(statement)) != SQLITE_ROW)
            break;
        guardedCall("readTransactions:", [&] {
            const QString key =
                sqliteColumnString(statement.get(), PrimaryKeyColumn, store->database());
            if (key.isEmpty())
                return;
            if (auto known = asTransaction(mappedObject(key))) {
                rows.append(std::move(known));
                return;
            }
            BuiltRow row{rows.size(), Transaction::initForStoredRow(), QString()};
            row.t->setPrimaryKey(key);
            {
                const DeferredRule defer(row.ruleKey);
                fillFromRow(*row.t, statement, &references);
            }
            rows.append(row.t);
            built.append(std::move(row));
        });
    }
    statement.finalize();
    if (built.isEmpty())
        return result == SQLITE_DONE;

    guardedCall("readTransactions:rules:", [&] {
        EntityLogic* ruleLogic = rowLogic(RuleRowLogic);
        auto* rules = dynamic_cast<PeriodicityLogic*>(ruleLogic);
        QHash<QString, std::shared_ptr<Periodicity>> read;
        if (rules != nullptr) {
            QStringList keys;
            for (const BuiltRow& row : std::as_const(built)) {
                if (!row.ruleKey.isEmpty())
                    keys.append(row.ruleKey);
            }
            read = rules->getObjects(keys);
        }
        for (const BuiltRow& row : std::as_const(built)) {
            // No stored rule leaves the new object without one, as filling a single row does.
            if (row.ruleKey.isEmpty())
                continue;
            row.t->setPeriodicity(rules != nullptr
                                      ? read.value(row.ruleKey)
                                      : resolveKey<Periodicity>(ruleLogic, row.ruleKey));
        }
    });
    if (cash) {
        const StoredRowFiling stored;
        for (const BuiltRow& row : std::as_const(built)) {
            // Another reader may have filed the key meanwhile; one key stays one object.
            if (auto filed = asTransaction(enterBuiltObject(row.t, [](const KeyedObjectPtr& known) {
                    return asTransaction(known) != nullptr;
                })))
                rows[row.index] = std::move(filed);
        }
    }
    return result == SQLITE_DONE;
}

namespace {

// Reads a rule by key for rows built now and asked for their rule later; null when the provider
// is not one a row can hold on to.
std::shared_ptr<const Transaction::RuleReader> storedRuleReader(const BaseProvider* store)
{
    const auto* database = dynamic_cast<const DatabaseProvider*>(store);
    std::weak_ptr<const DatabaseProvider> weak =
        database != nullptr ? database->weak_from_this() : std::weak_ptr<const DatabaseProvider>();
    if (weak.expired())
        return nullptr;
    // Held weakly: a row kept after its profile closed must not keep the profile open.
    return std::make_shared<const Transaction::RuleReader>(
        [weak](const QString& key) -> std::shared_ptr<Periodicity> {
            const auto store = std::const_pointer_cast<DatabaseProvider>(weak.lock());
            if (!store || key.isEmpty())
                return nullptr;
            auto* rules = dynamic_cast<EntityLogic*>(store->getLogicForType(
                Periodicity::staticClassName(), Periodicity::staticGetClassLogic()));
            return rules != nullptr ? std::dynamic_pointer_cast<Periodicity>(rules->getObject(key))
                                    : nullptr;
        });
}

// A row not held in memory, built by `fill` from its statement, its rule read when first asked
// for: a reader of years of rows would otherwise look each row's own one-off rule up by its key.
// No stored rule leaves the new object without one, as filling a single row does. `reader` is
// asked only for a row that names a rule.
template <class Fill, class Reader>
std::shared_ptr<Transaction> builtStoredRow(const QString& key, Fill&& fill, Reader&& reader,
                                            EntityLogic* ruleLogic)
{
    auto fresh = Transaction::initForStoredRow();
    fresh->setPrimaryKey(key);
    QString ruleKey;
    {
        const DeferredRule defer(ruleKey);
        fill(*fresh);
    }
    if (!ruleKey.isEmpty()) {
        if (const std::shared_ptr<const Transaction::RuleReader> readRule = reader())
            fresh->setStoredPeriodicity(ruleKey, readRule);
        else
            fresh->setPeriodicity(resolveKey<Periodicity>(ruleLogic, ruleKey));
    }
    return fresh;
}

} // namespace

bool TransactionLogic::readRegisterRows(Statement& statement, QList<RegisterRow>& rows,
                                        const std::function<bool()>& stop)
{
    BaseProvider* store = provider();
    if (store == nullptr || !statement)
        return false;
    findRowLogics();
    EntityLogic* ruleLogic = rowLogic(RuleRowLogic);
    // Nearly every row has a plain one-off rule of its own, which a register never shows: rules
    // are read when asked for, sparing a look-up by key per row.
    const std::shared_ptr<const Transaction::RuleReader> readRule = storedRuleReader(store);
    // After the table's own columns: the rowid.
    constexpr int kJoinedColumns = 1;
    const int saveOrderColumn = sqlite3_column_count(statement.get()) - kJoinedColumns;
    if (saveOrderColumn <= CheckNumberColumn)
        return false;
    QList<qsizetype> built;
    RowReferences references;
    int result = SQLITE_ROW;
    while (true) {
        if (stop && stop()) {
            statement.finalize();
            return false;
        }
        if ((result = store->sqlite3_step(statement)) != SQLITE_ROW)
            break;
        guardedCall("readRegisterRows:", [&] {
            sqlite3_stmt* row = statement.get();
            const QString key = sqliteColumnString(row, PrimaryKeyColumn, store->database());
            if (key.isEmpty())
                return;
            const qint64 saved = sqlite3_column_int64(row, saveOrderColumn);
            if (auto known = asTransaction(mappedObject(key))) {
                rows.append({std::move(known), saved});
                return;
            }
            auto fresh = builtStoredRow(
                key, [&](Transaction& t) { fillFromRow(t, statement, &references); },
                [&] { return readRule; }, ruleLogic);
            built.append(rows.size());
            rows.append({std::move(fresh), saved});
        });
    }
    statement.finalize();
    const StoredRowFiling stored;
    for (qsizetype index : std::as_const(built)) {
        // Another reader may have filed the key meanwhile; one key stays one object.
        if (auto filed =
                asTransaction(enterBuiltObject(rows.at(index).t, [](const KeyedObjectPtr& known) {
                    return asTransaction(known) != nullptr;
                })))
            rows[index].t = std::move(filed);
    }
    return result == SQLITE_DONE;
}

bool TransactionLogic::readReportRows(Statement& statement, TransactionList& rows,
                                      const std::function<bool()>& stop)
{
    BaseProvider* store = provider();
    if (store == nullptr || !statement)
        return false;
    findRowLogics();
    EntityLogic* ruleLogic = rowLogic(RuleRowLogic);
    const std::shared_ptr<const Transaction::RuleReader> readRule = storedRuleReader(store);
    RowReferences references;
    int result = SQLITE_ROW;
    for (qint64 read = 0;; ++read) {
        if (read % 256 == 0 && stop && stop()) {
            statement.finalize();
            return false;
        }
        if ((result = store->sqlite3_step(statement)) != SQLITE_ROW)
            break;
        guardedCall("readReportRows:", [&] {
            const QString key =
                sqliteColumnString(statement.get(), PrimaryKeyColumn, store->database());
            if (key.isEmpty())
                return;
            if (auto known = asTransaction(mappedObject(key))) {
                rows.append(std::move(known));
                return;
            }
            rows.append(builtStoredRow(
                key, [&](Transaction& t) { fillFromRow(t, statement, &references); },
                [&] { return readRule; }, ruleLogic));
        });
    }
    statement.finalize();
    return result == SQLITE_DONE;
}

KeyedObjectPtr TransactionLogic::getObjectWithStatement(Statement& statement, bool cash)
{
    BaseProvider* store = provider();
    if (store == nullptr || !statement)
        return nullptr;
    return guarded("getObjectWithStatement:cash:", KeyedObjectPtr(), [&]() -> KeyedObjectPtr {
        const QString key =
            sqliteColumnString(statement.get(), PrimaryKeyColumn, store->database());
        if (key.isEmpty())
            return nullptr;
        if (const auto known = asTransaction(mappedObject(key)))
            return known;
        findRowLogics();
        // Built outside the list lock: a new transaction and its references ask other logics,
        // which must not wait for the registry while this logic's lists are held.
        auto fresh = builtStoredRow(
            key, [&](Transaction& t) { fillFromRow(t, statement); },
            [store] { return storedRuleReader(store); }, rowLogic(RuleRowLogic));
        if (!cash)
            return fresh;
        const StoredRowFiling stored;
        return enterBuiltObject(
            fresh, [](const KeyedObjectPtr& known) { return asTransaction(known) != nullptr; });
    });
}

void TransactionLogic::reloadObject(const KeyedObjectPtr& object)
{
    const auto t = asTransaction(object);
    if (!t || t->primaryKey().isEmpty() || provider() == nullptr)
        return;
    guardedCall("reloadObject:", [&] {
        findRowLogics();
        Statement row = selectRow(QStringLiteral("transactions"), QStringLiteral("primaryKey"),
                                  t->primaryKey());
        if (!row)
            return;
        t->setPrimaryKey(sqliteColumnString(row.get(), PrimaryKeyColumn, provider()->database()));
        fillFromRow(*t, row);
        t->loadImageArray();
        t->loadSoundArray();
    });
}

TransactionLogic::TransactionPtr TransactionLogic::storedCopy(const QString& key)
{
    if (key.isEmpty() || provider() == nullptr)
        return nullptr;
    findRowLogics();
    Statement row = selectRow(QStringLiteral("transactions"), QStringLiteral("primaryKey"), key);
    if (!row)
        return nullptr;
    auto copy = Transaction::initForStoredRow();
    copy->setPrimaryKey(key);
    fillFromRow(*copy, row);
    return copy;
}

// Look-ups

namespace {

// Steps the statement over every row and hands each to eachRow; false when a step failed.
bool stepRows(BaseProvider& store, Statement& statement,
              const std::function<void(Statement&)>& eachRow)
{
    if (!statement)
        return false;
    int result = SQLITE_ROW;
    while ((result = store.sqlite3_step(statement)) == SQLITE_ROW)
        eachRow(statement);
    return result == SQLITE_DONE;
}

} // namespace

TransactionLogic::TransactionPtr TransactionLogic::getObjectFromBase(const QString& key)
{
    if (key.isEmpty() || provider() == nullptr)
        return nullptr;
    return guarded("getObjectFromBase:", TransactionPtr(), [&] {
        Statement row =
            selectRow(QStringLiteral("transactions"), QStringLiteral("primaryKey"), key);
        return row ? asTransaction(getObjectWithStatement(row, false)) : TransactionPtr();
    });
}

namespace {

// The occurrences of the template stored within the tolerance of the plan date, of the class.
Statement planOccurrenceStatement(BaseProvider& store, const QString& planKey,
                                  const QDateTime& planDate, qint32 transactionClassType)
{
    Statement statement = store.prepareStatement(
        "SELECT * FROM `transactions` WHERE `planPrimaryKey` = ? AND `planDate` BETWEEN ? AND ? "
        "AND `transactionClassType` = ?");
    if (!statement)
        return statement;
    // Plan dates drift by up to six hours across a summer-time change, so match within that
    // window, both ends included.
    const qint64 seconds = wholeSeconds(planDate);
    sqliteBindString(statement.get(), 1, planKey);
    sqliteBindInt64(statement.get(), 2, seconds - TransactionLogic::kPlanDateTolerance);
    sqliteBindInt64(statement.get(), 3, seconds + TransactionLogic::kPlanDateTolerance);
    sqliteBindInt(statement.get(), 4, transactionClassType);
    return statement;
}

} // namespace

TransactionLogic::TransactionPtr
TransactionLogic::getRegisteredPlanObject(const QString& planPrimaryKey, const QDateTime& date)
{
    BaseProvider* store = provider();
    if (store == nullptr || planPrimaryKey.isEmpty() || !date.isValid())
        return nullptr;
    return guarded("getRegisteredPlanObject:date:", TransactionPtr(), [&] {
        Statement statement =
            planOccurrenceStatement(*store, planPrimaryKey, date, Transaction::Registered);
        if (!statement || store->sqlite3_step(statement) != SQLITE_ROW)
            return TransactionPtr();
        return asTransaction(getObjectWithStatement(statement, false));
    });
}

TransactionLogic::TransactionPtr TransactionLogic::planTransactionsByPlanPrimaryKey(
    const QString& planPrimaryKey, const QDateTime& planDate, qint32 transactionClassType)
{
    BaseProvider* store = provider();
    if (store == nullptr || planPrimaryKey.isEmpty() || !planDate.isValid())
        return nullptr;
    return guarded(
        "planTransactionsByPlanPrimaryKey:planDate:transactionClassType:", TransactionPtr(), [&] {
            Statement statement =
                planOccurrenceStatement(*store, planPrimaryKey, planDate, transactionClassType);
            if (!statement || store->sqlite3_step(statement) != SQLITE_ROW)
                return TransactionPtr();
            return asTransaction(getObjectWithStatement(statement, true));
        });
}

bool TransactionLogic::becomeStoredRow(const TransactionPtr& t, const TransactionPtr& found)
{
    if (!found || found->primaryKey().isEmpty())
        return false;
    // The identity map's object stands for its own row everywhere it is shown: turning it into
    // another row would leave two objects for one key and none for its own.
    if (provider()->getObject(t->primaryKey()) == t)
        return false;
    t->setPrimaryKey(found->primaryKey());
    reloadObject(t);
    return true;
}

bool TransactionLogic::registeredPlanObject(const TransactionPtr& t)
{
    if (!t || provider() == nullptr)
        return false;
    return becomeStoredRow(t, getRegisteredPlanObject(t->primaryKey(), t->date()));
}

TransactionLogic::TransactionPtr
TransactionLogic::getObjectByBalanceAdjasmentPK(const QString& balanceAdjasmentPK,
                                                const QString& balancePrimaryKey)
{
    BaseProvider* store = provider();
    // Rows that are no adjustment store an empty key: an empty key names none of them.
    if (store == nullptr || balanceAdjasmentPK.isEmpty() || balancePrimaryKey.isEmpty())
        return nullptr;
    return guarded("getObjectByBalanceAdjasmentPK:balancePrimaryKey:", TransactionPtr(), [&] {
        Statement statement =
            store->prepareStatement("SELECT * FROM `transactions` WHERE `balanceAdjasmentPK` = ? "
                                    "AND `cashFlowPrimaryKey` = ?");
        if (!statement)
            return TransactionPtr();
        sqliteBindString(statement.get(), 1, balanceAdjasmentPK);
        sqliteBindString(statement.get(), 2, balancePrimaryKey);
        if (store->sqlite3_step(statement) != SQLITE_ROW)
            return TransactionPtr();
        return asTransaction(getObjectWithStatement(statement, false));
    });
}

bool TransactionLogic::objectByBalanceAdjasmentPK(const TransactionPtr& t)
{
    if (!t || provider() == nullptr)
        return false;
    return becomeStoredRow(
        t, getObjectByBalanceAdjasmentPK(t->balanceAdjasmentPK(), keyOf(t->cashFlow())));
}

TransactionLogic::TransactionPtr
TransactionLogic::getObjectByPeriodicity(const KeyedObjectPtr& periodicity)
{
    BaseProvider* store = provider();
    if (store == nullptr || !periodicity || periodicity->primaryKey().isEmpty())
        return nullptr;
    return guarded("getObjectByPeriodicity:", TransactionPtr(), [&] {
        // The last in table order; only that one is read.
        Statement statement = store->prepareStatement(
            "SELECT * FROM `transactions` WHERE `periodicityPrimaryKey` = ? ORDER BY `rowid` DESC "
            "LIMIT 1");
        if (!statement)
            return TransactionPtr();
        sqliteBindString(statement.get(), 1, periodicity->primaryKey());
        if (store->sqlite3_step(statement) != SQLITE_ROW)
            return TransactionPtr();
        return asTransaction(getObjectWithStatement(statement, false));
    });
}

TransactionLogic::TransactionList TransactionLogic::getArrayOfType(qint32 transactionClassType)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return {};
    return guarded("getArrayOfType:", TransactionList(), [&] {
        Statement statement = store->prepareStatement(
            "SELECT * FROM `transactions` WHERE `transactionClassType` = ? AND `isDeleted` = 0");
        if (!statement)
            return TransactionList();
        sqliteBindInt(statement.get(), 1, transactionClassType);
        TransactionList list;
        (void)stepRows(*store, statement, [&](Statement& row) {
            if (auto t = asTransaction(getObjectWithStatement(row, true)))
                list.append(std::move(t));
        });
        return sortTransactionsByDateDesc(list);
    });
}

TransactionLogic::TransactionList
TransactionLogic::sortTransactionsByDateDesc(const TransactionList& list)
{
    TransactionList sorted = list;
    sorted.removeAll(nullptr);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a->date() > b->date(); });
    return sorted;
}

TransactionLogic::TransactionList TransactionLogic::getPlannedArray(const TransactionPtr& plan,
                                                                    const QDateTime& from,
                                                                    const QDateTime& to)
{
    return arrayChildPlanTransaction(plan, from, to, false);
}

TransactionLogic::TransactionPtr
TransactionLogic::existTransactionByTransaction(const TransactionPtr& t)
{
    if (!t || provider() == nullptr)
        return nullptr;
    return guarded("existTransactionByTransaction:", TransactionPtr(), [&]() -> TransactionPtr {
        if (auto stored = getObjectFromBase(t->primaryKey()))
            return stored;
        if (t->hasPlanTransaction()) {
            const auto plan = asTransaction(getObject(t->planPrimaryKey()));
            if (t->isRegistered()) {
                const qint32 kind = plan && plan->transactionClassType() == Transaction::Registered
                                        ? Transaction::Planned
                                        : Transaction::Registered;
                return planTransactionsByPlanPrimaryKey(t->planPrimaryKey(), t->planDate(), kind);
            }
            if (!plan)
                return nullptr;
            auto made = plan->copyTransaction();
            made->setPrimaryKey(t->primaryKey());
            made->setPlanPrimaryKey(t->planPrimaryKey());
            made->setPlanDate(t->planDate());
            made->setDate(t->date());
            return made;
        }
        const auto type = t->transactionType();
        const qint32 identifier = type ? type->identifier() : -1;
        if (identifier == TransactionType::BalanceAdjustment &&
            !t->balanceAdjasmentPK().isEmpty()) {
            if (auto found =
                    getObjectByBalanceAdjasmentPK(t->balanceAdjasmentPK(), keyOf(t->cashFlow())))
                return found;
        }
        if (identifier == TransactionType::OpeningBalance && t->cashFlow()) {
            if (auto found = openingTransaction(t->cashFlow()))
                return found;
        }
        if (t->transactionClassType() == Transaction::Imported)
            return getTransactionByOfxId(t->ofxId());
        return nullptr;
    });
}

// Row writes

bool TransactionLogic::insertRow(const KeyedObjectPtr& object)
{
    return writeRow(object, kInsertRowSql, BaseProvider::WriteKind::Insert);
}

bool TransactionLogic::updateRow(const KeyedObjectPtr& object)
{
    return writeRow(object, kUpdateRowSql, BaseProvider::WriteKind::Update);
}

bool TransactionLogic::writeRow(const KeyedObjectPtr& object, const char* sql,
                                BaseProvider::WriteKind kind)
{
    const auto t = asTransaction(object);
    BaseProvider* store = provider();
    if (!t || store == nullptr)
        return false;
    if (!saveRule(*t, rowLogic(RuleRowLogic)))
        return false;
    // A version that brings a rule of another key (another store's copy of the same row, say)
    // leaves the rule the row named before to no one: it goes with the update.
    QString formerRule;
    if (kind == BaseProvider::WriteKind::Update) {
        Statement former = store->prepareStatement(
            "SELECT `periodicityPrimaryKey` FROM `transactions` WHERE `primaryKey` = ?");
        if (!former)
            return false;
        sqliteBindString(former.get(), 1, t->primaryKey());
        if (store->sqlite3_step(former) == SQLITE_ROW)
            formerRule = sqliteColumnString(former.get(), 0, store->database());
        if (formerRule == keyOf(t->periodicity()))
            formerRule.clear();
    }
    // Inserts come one per add, many in a row: their statement is kept prepared.
    std::optional<CachedStatement::Use> kept;
    Statement own;
    if (kind == BaseProvider::WriteKind::Insert)
        kept.emplace(m_insertRow.use(*store, QByteArray::fromRawData(sql, qsizetype(strlen(sql)))));
    else
        own = store->prepareStatement(sql);
    Statement& statement = kept ? kept->statement() : own;
    if (!statement)
        return false;
    if (kind == BaseProvider::WriteKind::Insert) {
        sqliteBindString(statement.get(), 1, t->primaryKey());
        bindValues(statement.get(), 2, *t, true);
    } else {
        const int keyIndex = bindValues(statement.get(), 1, *t, false);
        sqliteBindString(statement.get(), keyIndex, t->primaryKey());
    }
    if (!store->stepDone(statement, kind))
        return false;
    if (formerRule.isEmpty())
        return true;
    Statement unused = store->prepareStatement(
        "DELETE FROM `periodicity` WHERE `primaryKey` = ?1 AND NOT EXISTS (SELECT 1 FROM "
        "`transactions` WHERE `periodicityPrimaryKey` = ?1) AND NOT EXISTS (SELECT 1 FROM "
        "`planItem` WHERE `periodicityPrimaryKey` = ?1)");
    if (!unused)
        return false;
    sqliteBindString(unused.get(), 1, formerRule);
    return store->stepDone(unused, BaseProvider::WriteKind::Delete);
}

bool TransactionLogic::deleteRow(const KeyedObjectPtr& object)
{
    BaseProvider* store = provider();
    if (!object || store == nullptr)
        return false;
    Statement statement =
        store->prepareStatement("DELETE FROM `transactions` WHERE `primaryKey` = ?");
    if (!statement)
        return false;
    sqliteBindString(statement.get(), 1, object->primaryKey());
    return store->stepDone(statement, BaseProvider::WriteKind::Delete);
}

// One change, one transaction

bool TransactionLogic::runChange(const char* operation, const std::function<bool()>& writes)
{
    if (t_changeScope.owner == this) {
        // Part of a change already open on this thread: the outermost one commits or undoes.
        if (!beginTransaction())
            return false;
        if (!guarded(operation, false, writes)) {
            rollbackTransaction();
            return false;
        }
        return commitTransaction();
    }

    QList<std::function<void()>> undos;
    const ChangeScope outer = t_changeScope;
    t_changeScope = ChangeScope{this, &undos};
    bool stored = beginTransaction();
    if (stored) {
        stored = guarded(operation, false, writes);
        if (stored)
            stored = commitTransaction();
        else
            rollbackTransaction();
    }
    t_changeScope = outer;
    const auto undoAll = [operation, undos] {
        // Memory goes back to what the rows hold again.
        for (auto it = undos.crbegin(); it != undos.crend(); ++it)
            guardedCall(operation, *it);
    };
    // A caller's transaction may still roll back this change, or the rows written before a
    // failure, which stay until it ends: memory goes back again then.
    if (BaseProvider* store = provider(); store != nullptr && !undos.isEmpty())
        store->onRollback(undoAll);
    if (!stored)
        undoAll();
    return stored;
}

void TransactionLogic::addUndo(std::function<void()> undo)
{
    if (t_changeScope.owner == this && t_changeScope.undos != nullptr && undo)
        t_changeScope.undos->append(std::move(undo));
}

namespace {

// The class this thread marked as the default inside the transaction it has open. The profile's
// default follows only after the commit, so without this every row of a long run (an automatic
// registration, an import) would mark the same class again, two statements each time. Only the
// owning thread reads it, and the transaction's end forgets it either way.
struct DefaultClassMarkedInTransaction
{
    const BaseProvider* store = nullptr;
    QString classKey;
};

thread_local DefaultClassMarkedInTransaction t_defaultClassMarked;

} // namespace

bool TransactionLogic::updateDefaultClassIfNeed(const TransactionPtr& t)
{
    BaseProvider* store = provider();
    const auto classType = t ? t->classType() : nullptr;
    if (store == nullptr || !classType || classType->primaryKey().isEmpty())
        return true;
    if (const DatabaseProvider* open = databaseProvider()) {
        if (const auto current = open->defaultClassType();
            current && current->primaryKey() == classType->primaryKey())
            return true;
    }
    const bool inTransaction = store->inTransaction();
    if (inTransaction && t_defaultClassMarked.store == store &&
        t_defaultClassMarked.classKey == classType->primaryKey())
        return true;
    // A class without a row (not stored yet, or gone) cannot become the default; that is no
    // reason to refuse the transaction.
    Statement exists = store->prepareStatement("SELECT 1 FROM `classType` WHERE `primaryKey` = ?");
    if (!exists)
        return false;
    sqliteBindString(exists.get(), 1, classType->primaryKey());
    const int found = store->sqlite3_step(exists);
    if (found == SQLITE_DONE)
        return true;
    if (found != SQLITE_ROW)
        return false;
    auto* classes = dynamic_cast<ClassTypeLogic*>(rowLogic(ClassRowLogic));
    if (classes == nullptr)
        return true;
    if (!classes->updateDefaultClassType(classType))
        return false;
    if (inTransaction) {
        // Forgotten at the end of this store's transaction; a forget of another store's only
        // costs the two statements again.
        const bool first = t_defaultClassMarked.store != store;
        t_defaultClassMarked = {store, classType->primaryKey()};
        if (first) {
            const auto forget = [] { t_defaultClassMarked = {}; };
            store->afterCommit(forget);
            store->onRollback(forget);
        }
    }
    return true;
}

LocalNotificationLogic* TransactionLogic::localNotificationLogic() const
{
    BaseProvider* store = provider();
    if (store == nullptr || !LogicFactory::isRegistered(LocalNotification::staticGetClassLogic()))
        return nullptr;
    return store->logicFor<LocalNotificationLogic, LocalNotification>();
}

bool TransactionLogic::addObject(const KeyedObjectPtr& object, bool editSync,
                                 const SyncPtr& syncFromICloud, bool withPerform, bool sendICloud)
{
    const auto t = asTransaction(object);
    BaseProvider* store = provider();
    if (!t || t->primaryKey().isEmpty() || store == nullptr)
        return false;
    findRowLogics();
    const QString key = t->primaryKey();
    const KeyedObjectPtr previous = store->getObject(key);
    LocalNotificationLogic* reminders = localNotificationLogic();
    return runChange("addObject:withEditSync:withSyncFromICloud:withPerform:withSendICloud:", [&] {
        addUndo([this, t, key, previous] {
            if (BaseProvider* p = provider()) {
                if (previous && previous != t)
                    p->setObject(previous, key);
                else
                    p->removeObjectForKey(key);
            }
            checkRemoveObject(t);
            if (previous && previous != t)
                checkContainsObject(previous);
        });
        // The row, its rule and its journal record; observers hear of it after the commit.
        if (!BaseSyncLogic::addObject(t, editSync, syncFromICloud, withPerform, sendICloud))
            return false;
        if (!updateDefaultClassIfNeed(t))
            return false;
        if (reminders != nullptr)
            reminders->addObjectByTransaction(t);
        return checkOpeningTransaction(t);
    });
}

bool TransactionLogic::editObject(const KeyedObjectPtr& object, bool editSync,
                                  const SyncPtr& syncFromICloud, bool withPerform, bool sendICloud)
{
    const auto t = asTransaction(object);
    if (!t || t->primaryKey().isEmpty() || provider() == nullptr)
        return false;
    findRowLogics();
    // The caller changed the object before asking; on failure it shows the stored row again.
    const TransactionPtr stored = storedCopy(t->primaryKey());
    LocalNotificationLogic* reminders = localNotificationLogic();
    return runChange("editObject:withEditSync:withSyncFromICloud:withPerform:withSendICloud:", [&] {
        addUndo([this, t, stored] {
            // The transaction is shared with the screens: a save on a worker must not write it
            // under their feet, so its stored values go back on the main thread.
            restoreOnMain([this, t, stored] {
                if (stored)
                    assignStoredFields(*t, *stored);
                checkContainsObject(t);
            });
        });
        if (!BaseSyncLogic::editObject(t, editSync, syncFromICloud, withPerform, sendICloud))
            return false;
        if (!updateDefaultClassIfNeed(t) || !deleteRegisteredAutoTransactionAfterEndDate(t) ||
            !checkOpeningTransaction(t))
            return false;
        if (reminders != nullptr)
            reminders->editObjectByTransaction(t);
        return true;
    });
}

bool TransactionLogic::deleteImportRecords(const TransactionPtr& t)
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return false;
    if (!t->ofxId().isEmpty() && t->transactionClassType() == Transaction::Imported &&
        LogicFactory::isRegistered(QStringLiteral("OfxLogic"))) {
        auto* statements = dynamic_cast<BaseLogic*>(
            store->getLogicForType(QStringLiteral("Ofx"), QStringLiteral("OfxLogic")));
        if (statements != nullptr) {
            const KeyedObjectPtr record = statements->getObject(t->ofxId());
            if (record && !statements->deleteObject(record))
                return false;
        }
    }
    if (LogicFactory::isRegistered(QStringLiteral("ImportTransactionLogLogic"))) {
        LogicObject* log = store->getLogicForType(QStringLiteral("ImportTransactionLog"),
                                                  QStringLiteral("ImportTransactionLogLogic"));
        auto* lookup = dynamic_cast<ImportTransactionLogLookup*>(log);
        auto* records = dynamic_cast<BaseLogic*>(log);
        if (lookup != nullptr && records != nullptr) {
            const KeyedObjectPtr record = lookup->getObjectByTransactionPrimaryKey(t->primaryKey());
            if (record && !records->deleteObject(record))
                return false;
        }
    }
    return true;
}

bool TransactionLogic::deleteObject(const KeyedObjectPtr& object, bool editSync,
                                    const SyncPtr& syncFromICloud, bool withPerform,
                                    bool sendICloud)
{
    const auto t = asTransaction(object);
    BaseProvider* store = provider();
    if (!t || t->primaryKey().isEmpty() || store == nullptr)
        return false;
    findRowLogics();
    // The lists and the identity map may hold the last other references.
    const TransactionPtr keep = t;
    const QString key = keep->primaryKey();
    const bool wasMapped = store->getObject(key) == keep;
    LocalNotificationLogic* reminders = localNotificationLogic();
    return runChange("deleteObject:withEditSync:withSyncFromICloud:withPerform:withSendICloud:",
                     [&] {
                         addUndo([this, keep, key, wasMapped] {
                             if (!wasMapped)
                                 return;
                             if (BaseProvider* p = provider())
                                 p->setObject(keep, key);
                             checkContainsObject(keep);
                         });
                         if (!deleteRegisteredAutoTransactionAfterEndDate(keep))
                             return false;
                         if (const auto rule = keep->periodicity()) {
                             auto* rules = dynamic_cast<PeriodicityLogic*>(rowLogic(RuleRowLogic));
                             if (rules == nullptr || !rules->deleteObject(rule))
                                 return false;
                         }
                         if (!deleteImportRecords(keep))
                             return false;
                         if (reminders != nullptr && !reminders->deleteObjectByTransaction(keep))
                             return false;
                         if (!BaseSyncLogic::deleteObject(keep, editSync, syncFromICloud,
                                                          withPerform, sendICloud))
                             return false;
                         // Files cannot be rolled back, so they go only once the row is gone for
                         // good.
                         store->afterCommit([keep] {
                             if (!keep->clearImageAndSoundArray())
                                 logMessage(QStringLiteral("Error: attachments of %1 stay on disk.")
                                                .arg(keep->primaryKey()));
                         });
                         return true;
                     });
}

// Store and balance effect

bool TransactionLogic::addWithRegisteredObject(const TransactionPtr& t, bool withPerform)
{
    if (!t)
        return false;
    const bool stored = runChange("addWithRegisteredObject:cash:", [&] {
        return addObject(t, false) && registerTransaction(t, true);
    });
    if (!stored)
        return false;
    saveTransactionSettings(t);
    if (withPerform)
        perform();
    return true;
}

bool TransactionLogic::editWithRegisteredObject(const TransactionPtr& t, bool wasRegistered,
                                                bool withPerform)
{
    BaseProvider* store = provider();
    if (!t || t->primaryKey().isEmpty() || store == nullptr)
        return false;
    const bool stored = runChange("editWithRegisteredObject:unregisteredBefore:cash:", [&] {
        if (wasRegistered && !unregisterTransaction(t, true))
            return false;
        {
            QMutexLocker lock(&periodMutex());
            if (m_arrayRegisteredOfPeriod)
                m_arrayRegisteredOfPeriod->removeIf([&](const TransactionPtr& other) {
                    return other && other->primaryKey() == t->primaryKey();
                });
        }
        const KeyedObjectPtr previous = store->getObject(t->primaryKey());
        addUndo([this, t, previous] {
            BaseProvider* p = provider();
            if (p == nullptr)
                return;
            if (previous)
                p->setObject(previous, t->primaryKey());
            else
                p->removeObjectForKey(t->primaryKey());
        });
        store->setObject(t, t->primaryKey());
        return editObject(t, false) && registerTransaction(t, true);
    });
    if (!stored)
        return false;
    saveTransactionSettings(t);
    if (withPerform)
        perform();
    return true;
}

bool TransactionLogic::deleteWithUnregisteredObject(const TransactionPtr& t, bool withPerform)
{
    BaseProvider* store = provider();
    if (!t || store == nullptr)
        return false;
    const bool stored = runChange("deleteWithUnregisteredObject:cash:", [&] {
        return unregisterTransaction(t, true) &&
               deleteObject(t, true, SyncPtr(), withPerform, true);
    });
    // Account sums are recomputed from the rows whatever happened.
    if (LogicObject* accounts = store->getLogicForType(QStringLiteral("Balance"), QString()))
        accounts->perform();
    return stored;
}

// Attachments that came with a change from another store

bool TransactionLogic::writeAttachment(const TransactionPtr& t)
{
    if (!t)
        return false;
    return guarded("writeAttachment:", false, [&] {
        const BaseModelObject::AttachmentList images = t->imageArray();
        const BaseModelObject::AttachmentList sounds = t->soundArray();
        t->setImageArray({});
        t->setSoundArray({});

        bool written = true;
        for (const auto& item : images) {
            if (const auto image = std::dynamic_pointer_cast<ImageAttachment>(item))
                written = t->writeImageAttachmentData(image) && written;
        }

        const DatabaseProvider* open = databaseProvider();
        const QString folder = open != nullptr ? open->accountPath() : QString();
        for (const auto& item : sounds) {
            const auto sound = std::dynamic_pointer_cast<AudioAttachment>(item);
            if (!sound)
                continue;
            const QByteArray data = sound->soundData();
            if (data.isEmpty() || folder.isEmpty()) {
                written = false;
                continue;
            }
            // A file of its own in the profile's folder: another transaction may be writing
            // its sounds at the same moment, and nothing of the profile belongs elsewhere.
            QTemporaryFile file(QDir(folder).filePath(QStringLiteral("sound-XXXXXX.caf")));
            if (!file.open() || file.write(data) != data.size() || !file.flush()) {
                written = false;
                continue;
            }
            file.close();
            // The note moves the file in; whatever stays behind goes with `file`.
            written = t->addSound(file.fileName()) && written;
        }

        t->loadImageArray();
        t->loadSoundArray();
        return written;
    });
}

} // namespace dorvask
