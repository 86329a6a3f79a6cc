/*
 * Keeps the accounts of one open profile: turns rows of table `balance` into shared objects, files
 * them in lists by kind and deleted state, and writes changes back together with links, default
 * categories and journal records. A read goes from a kind list through getObjectWithStatement()
 * and fillFromRow(), and the sums follow later from a queue. A change goes through
 * runStoreChange(), which ties the rows to a transaction and memory to an undo; notifications and
 * sync sends wait for the commit. The kind lists share one mutex and stay unmade until first asked
 * for, and store reads are kept outside that lock.
 */
#include "logic/BalanceLogic.h"

#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "foundation/SerialQueue.h"
#include "foundation/Strings.h"
#include "logic/CategoryLogic.h"
#include "logic/GroupedAccountSums.h"
#include "logic/LogicHelpers.h"
#include "logic/RequesPasswordBalance.h"
#include "logic/Sync.h"
#include "logic/SyncLogic.h"
#include "logic/TransactionLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/Currency.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "schema/DatabaseProvider.h"
#include "schema/SystemInfo.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/LogicFactory.h"
#include "storage/SettingsHandler.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QObject>
#include <QTimeZone>

#include <sqlite3.h>

#include <algorithm>
#include <utility>

namespace dorvask {

// The context is moved to the main thread from the thread that made it, as Qt requires of
// moveToThread(). The queues are separate, so waiting work in one does not hold up another.
BalanceLogic::BalanceLogic(BaseProvider& provider)
    : BaseSyncLogic(provider)
    , m_mainContext(std::make_unique<QObject>())
    , m_getSumQueue(std::make_unique<SerialQueue>())
    , m_groupedSums(std::make_shared<GroupedAccountSums>())
    , m_statusQueue(std::make_unique<SerialQueue>(QStringLiteral("StatusQueue")))
    , m_directConnectQueue(std::make_unique<SerialQueue>(QStringLiteral("DirectConnectQueue")))
{
    // The logic may be made on the loading queue; what it posts runs on the main thread.
    if (QCoreApplication* app = QCoreApplication::instance())
        m_mainContext->moveToThread(app->thread());
}

BalanceLogic::~BalanceLogic()
{
    // Work not started is dropped; the operation that runs finishes before the queue goes, and
    // what it posts to the main thread goes with the context.
    for (SerialQueue* queue :
         {m_getSumQueue.get(), m_statusQueue.get(), m_directConnectQueue.get()})
        queue->cancelPending();
    // The queues go before the context, since an operation still finishing may post to it.
    // Resetting the context first would leave that operation with a null receiver.
    m_directConnectQueue.reset();
    m_statusQueue.reset();
    m_getSumQueue.reset();
    m_mainContext.reset();
    dropPasswordRequest();
    // Comes after the queues are gone, so no queued operation can fill the links again once they
    // are emptied.
    releaseLinks();
}

// The maker is filed under the account class's logic name, the same registry findRowLogics() asks
// about currencies. Registering it creates no logic; each call of the maker builds one for the
// given provider.
void BalanceLogic::registerLogic()
{
    LogicFactory::registerLogic(Balance::staticGetClassLogic(), [](BaseProvider& provider) {
        return std::unique_ptr<LogicObject>(std::make_unique<BalanceLogic>(provider));
    });
}

void BalanceLogic::setProvider(BaseProvider* provider)
{
    if (provider == nullptr) {
        // The queues' operations read through the provider: none may run once it has gone.
        for (SerialQueue* queue :
             {m_getSumQueue.get(), m_statusQueue.get(), m_directConnectQueue.get()}) {
            // The destructor resets these pointers one after another, so a queue is checked before
            // use.
            if (queue != nullptr) {
                queue->cancelPending();
                // An operation that waited for its own queue to become idle would wait for itself
                // and hang, so on the queue's own thread the pending work is dropped without
                // waiting.
                if (!queue->isCurrentThread())
                    queue->waitUntilIdle();
            }
        }
    }
    // The base gets the null provider after the wait, so an operation that was still running could
    // finish its reads with the old one.
    BaseSyncLogic::setProvider(provider);
}

// Looked up on each call and not kept, so it follows a change of provider. Null without a
// provider, and the callers here test for that before they use it.
TransactionLogic* BalanceLogic::transactionLogic() const
{
    BaseProvider* store = provider();
    return store != nullptr ? store->logicFor<TransactionLogic, Transaction>() : nullptr;
}

// -- store

namespace {

using logichelpers::wholeSeconds;

// Columns of table `balance` as `SELECT *` returns them.
enum Column
{
    // These numbers are positions in the table, 0 to 27 for 28 columns. A column added to or moved
    // in the table must be matched here, or every later field is read from its neighbour.
    PrimaryKeyColumn = 0,
    SumColumn,
    DescriptionColumn,
    IsDeletedColumn,
    CurrencyKeyColumn,
    IndexNumberColumn,
    BalanceTypeColumn,
    LimitSumColumn,
    NameColumn,
    ImageNameColumn,
    UseReconcileColumn,
    UseDirectConnectColumn,
    OfxAccountIdColumn,
    OfxAccountTypeColumn,
    OfxAppIdColumn,
    OfxAppVersionColumn,
    OfxBankIdColumn,
    OfxBankNameColumn,
    OfxBrokerIdColumn,
    OfxDescriptionColumn,
    OfxFIBrokerIdColumn,
    OfxFIIdColumn,
    OfxFIOrganizationColumn,
    OfxFIUrlColumn,
    OfxLastUpdateDateColumn,
    OfxServiceTypeColumn,
    OfxUpdateFromDateColumn,
    OfxUserColumn,
};

// A kind doubles as an index into m_arrays and m_deletedArrays, so the kinds run from 0 to 3 and
// isKind() has to pass before either array is indexed with a value from a row or a caller.
constexpr qint32 kKindCount = 4;

// The key comes first in an insert and last, after the fields, in an update.
constexpr const char* kInsertRowSql =
    "INSERT INTO `balance` (`primaryKey`, `sum`, `description`, `isDeleted`, `currencyKey`, "
    "`indexNumber`, `balanceType`, `limitSum`, `name`, `imageName`, `useReconcile`, "
    "`useDirectConnect`, `ofxAccountId`, `ofxAccountType`, `ofxAppId`, `ofxAppVersion`, "
    "`ofxBankId`, `ofxBankName`, `ofxBrokerId`, `ofxDescription`, `ofxFIBrokerId`, `ofxFIId`, "
    "`ofxFIOrganization`, `ofxFIUrl`, `ofxLastUpdateDate`, `ofxServiceType`, "
    "`ofxUpdateFromDate`, `ofxUser`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// The 27 fields stand in the order bindValues() binds them, and the key in the WHERE clause is
// parameter 28. A new column has to be added to both statements and to bindValues() at the same
// place.
constexpr const char* kUpdateRowSql =
    "UPDATE `balance` SET `sum` = ?, `description` = ?, `isDeleted` = ?, `currencyKey` = ?, "
    "`indexNumber` = ?, `balanceType` = ?, `limitSum` = ?, `name` = ?, `imageName` = ?, "
    "`useReconcile` = ?, `useDirectConnect` = ?, `ofxAccountId` = ?, `ofxAccountType` = ?, "
    "`ofxAppId` = ?, `ofxAppVersion` = ?, `ofxBankId` = ?, `ofxBankName` = ?, "
    "`ofxBrokerId` = ?, `ofxDescription` = ?, `ofxFIBrokerId` = ?, `ofxFIId` = ?, "
    "`ofxFIOrganization` = ?, `ofxFIUrl` = ?, `ofxLastUpdateDate` = ?, `ofxServiceType` = ?, "
    "`ofxUpdateFromDate` = ?, `ofxUser` = ? WHERE `primaryKey` = ?";

// Gives null for a null object and for one of another class, so one test of the result covers both
// cases in the callers.
std::shared_ptr<Balance> asBalance(const KeyedObjectPtr& object)
{
    return std::dynamic_pointer_cast<Balance>(object);
}

bool isKind(qint32 balanceType)
{
    return balanceType >= 0 && balanceType < kKindCount;
}

// Dates are stored as whole seconds, 0 for none.
// Binds every column after the key, in the order the insert and the update share, from `first`
// on. Returns the index after the last one bound.
int bindValues(sqlite3_stmt* statement, int first, const Balance& balance)
{
    // An insert starts at 2, because the key is parameter 1, and fills 2 to 28. An update starts
    // at 1, fills 1 to 27 and gets 28 back, which is where its key belongs.
    int i = first;
    const auto currency = balance.currency();
    sqliteBindDouble(statement, i++, balance.sum());
    sqliteBindString(statement, i++, balance.description());
    sqliteBindInt(statement, i++, balance.isDeleted() ? 1 : 0);
    // An account without a currency is stored with an empty code; fillFromRow() gives such a row
    // the provider's default currency when it is read.
    sqliteBindString(statement, i++, currency ? currency->key() : QStringLiteral(""));
    sqliteBindInt(statement, i++, balance.indexNumber());
    sqliteBindInt(statement, i++, balance.balanceType());
    sqliteBindDouble(statement, i++, balance.limit());
    sqliteBindString(statement, i++, balance.name());
    sqliteBindString(statement, i++, balance.imageName());
    sqliteBindInt(statement, i++, balance.useReconcile() ? 1 : 0);
    sqliteBindInt(statement, i++, balance.useDirectConnect() ? 1 : 0);
    sqliteBindString(statement, i++, balance.ofxAccountId());
    sqliteBindInt(statement, i++, balance.ofxAccountType());
    sqliteBindString(statement, i++, balance.ofxAppId());
    sqliteBindString(statement, i++, balance.ofxAppVersion());
    sqliteBindString(statement, i++, balance.ofxBankId());
    sqliteBindString(statement, i++, balance.ofxBankName());
    sqliteBindString(statement, i++, balance.ofxBrokerId());
    sqliteBindString(statement, i++, balance.ofxDescription());
    sqliteBindString(statement, i++, balance.ofxFIBrokerId());
    sqliteBindString(statement, i++, balance.ofxFIId());
    sqliteBindString(statement, i++, balance.ofxFIOrganization());
    sqliteBindString(statement, i++, balance.ofxFIUrl());
    sqliteBindInt64(statement, i++, wholeSeconds(balance.ofxLastUpdateDate()));
    sqliteBindInt(statement, i++, balance.ofxServiceType());
    sqliteBindInt64(statement, i++, wholeSeconds(balance.ofxUpdateFromDate()));
    sqliteBindString(statement, i++, balance.ofxUser());
    return i;
}

// Appends unless this very object is there, after removing every other entry with its key.
void addBalanceIfNeed(BalanceLogic::BalanceList& list, const std::shared_ptr<Balance>& balance)
{
    // The test compares pointers, not keys: the same object keeps its place, while a different
    // object with the same key replaces the old entry and moves to the end. The position does not
    // matter, as the getters sort their copy.
    if (!balance || list.contains(balance))
        return;
    const QString key = balance->primaryKey();
    list.removeIf(
        [&key](const std::shared_ptr<Balance>& b) { return b && b->primaryKey() == key; });
    list.append(balance);
}

void removeBalanceByKey(BalanceLogic::BalanceList& list, const QString& key)
{
    // An empty key would match every entry that has no key yet and remove them all together.
    if (key.isEmpty())
        return;
    list.removeIf(
        [&key](const std::shared_ptr<Balance>& b) { return b && b->primaryKey() == key; });
}

BalanceLogic::BalanceList sortedByIndex(BalanceLogic::BalanceList list)
{
    // The comparison below dereferences both sides, so null entries have to go first.
    list.removeAll(nullptr);
    // Stable, so accounts that share an index number keep the order they had and a list does not
    // change order from one call to the next.
    std::stable_sort(list.begin(), list.end(),
                     [](const std::shared_ptr<Balance>& a, const std::shared_ptr<Balance>& b) {
                         return a->indexNumber() < b->indexNumber();
                     });
    return list;
}

// Opening balances and adjustments: they belong to the account and follow its deleted state.
QString openingTypeKey()
{
    // checkForUse() leaves out transactions of this type and of the adjustment type, and
    // switchSystemTransactions() changes just these two, so both must use the same keys.
    return TransactionType::primaryKeyForIndentifier(TransactionType::OpeningBalance);
}

QString adjustmentTypeKey()
{
    return TransactionType::primaryKeyForIndentifier(TransactionType::BalanceAdjustment);
}

// The journal record of a system transaction that follows an account change from another
// store: the transaction's own record, dated as that change so it never wins over a newer one.
SyncPtr followingRecord(const KeyedObjectPtr& t, const SyncPtr& syncFromICloud)
{
    // Null stands for a change made here and not received from another store; there is then no
    // foreign date for the journal record to take over.
    if (!syncFromICloud)
        return nullptr;
    auto record = std::make_shared<Sync>();
    record->setTableName(SyncLogic::tableNameByObject(t));
    record->setItemId(t->primaryKey());
    record->setAction(Sync::Edit);
    record->setSystemDate(syncFromICloud->systemDate());
    record->setVersionDatabase(syncFromICloud->versionDatabase());
    return record;
}

} // namespace

// Row logics

void BalanceLogic::findRowLogics()
{
    // The pointer is kept once found, so reading many rows costs one lookup. As long as nothing is
    // found it stays null, and the next call looks again.
    BaseProvider* store = provider();
    if (store == nullptr || m_currencyLogic.load() != nullptr)
        return;
    // Asking without a logic name only looks; a maker that is not registered would only log its
    // absence on every row.
    LogicObject* logic = store->getLogicForType(Currency::staticClassName(), QString());
    // The logic is made here just when the first look found none and a maker exists.
    if (logic == nullptr && LogicFactory::isRegistered(Currency::staticGetClassLogic()))
        logic = store->getLogicForType<Currency>();
    m_currencyLogic.store(dynamic_cast<EntityLogic*>(logic));
}

// Reading

void BalanceLogic::fillFromRow(Balance& balance, Statement& statement)
{
    // Overwrites the fields of an existing object in place, so whoever holds the account sees the
    // new values. The key is left to the caller, and a missing provider or an empty statement
    // leaves the object as it was.
    BaseProvider* store = provider();
    if (store == nullptr || !statement)
        return;
    sqlite3_stmt* row = statement.get();
    sqlite3* db = store->database();
    const auto text = [&](int column) { return sqliteColumnString(row, column, db); };
    const auto number = [&](int column) { return sqliteColumnInt(row, column, db); };
    const auto date = [&](int column) {
        return datewithstring::dateWithTimeInterval(sqliteColumnDouble(row, column, db));
    };

    // The stored sum is passed over on purpose: a reloaded account goes on showing the sum it has
    // until calcSum() delivers a new one.
    balance.setDescription(text(DescriptionColumn));
    balance.setIsDeleted(number(IsDeletedColumn) != 0);
    std::shared_ptr<Currency> currency;
    const QString code = text(CurrencyKeyColumn);
    if (EntityLogic* currencies = m_currencyLogic.load(); currencies != nullptr && !code.isEmpty())
        currency = std::dynamic_pointer_cast<Currency>(currencies->getObject(code));
    // An empty code, an unknown code and a currency logic not yet found all end here, so the
    // account takes the default currency in each of these cases.
    balance.setCurrency(currency ? currency : store->defaultCurrency());
    balance.setIndexNumber(number(IndexNumberColumn));
    balance.setBalanceType(number(BalanceTypeColumn));
    balance.setLimit(sqliteColumnDouble(row, LimitSumColumn, db));
    balance.setName(text(NameColumn));
    balance.setImageName(text(ImageNameColumn));
    balance.setUseReconcile(number(UseReconcileColumn) != 0);
    balance.setUseDirectConnect(number(UseDirectConnectColumn) != 0);
    balance.setOfxAccountId(text(OfxAccountIdColumn));
    balance.setOfxAccountType(number(OfxAccountTypeColumn));
    balance.setOfxAppId(text(OfxAppIdColumn));
    balance.setOfxAppVersion(text(OfxAppVersionColumn));
    balance.setOfxBankId(text(OfxBankIdColumn));
    balance.setOfxBankName(text(OfxBankNameColumn));
    balance.setOfxBrokerId(text(OfxBrokerIdColumn));
    balance.setOfxDescription(text(OfxDescriptionColumn));
    balance.setOfxFIBrokerId(text(OfxFIBrokerIdColumn));
    balance.setOfxFIId(text(OfxFIIdColumn));
    balance.setOfxFIOrganization(text(OfxFIOrganizationColumn));
    balance.setOfxFIUrl(text(OfxFIUrlColumn));
    balance.setOfxLastUpdateDate(date(OfxLastUpdateDateColumn));
    balance.setOfxServiceType(number(OfxServiceTypeColumn));
    balance.setOfxUpdateFromDate(date(OfxUpdateFromDateColumn));
    balance.setOfxUser(text(OfxUserColumn));
}

// Answers with the object already known for the row's key, or builds a new one. With `cash` the
// new object enters the identity map; without it the caller gets an object that is filed nowhere.
KeyedObjectPtr BalanceLogic::getObjectWithStatement(Statement& statement, bool cash)
{
    BaseProvider* store = provider();
    if (store == nullptr || !statement)
        return nullptr;
    BalancePtr made;
    const KeyedObjectPtr answer =
        guarded("getObjectWithStatement:cash:", KeyedObjectPtr(), [&]() -> KeyedObjectPtr {
            const QString key =
                sqliteColumnString(statement.get(), PrimaryKeyColumn, store->database());
            // A row without a key could not be told from others in the identity map, so it yields
            // no object.
            if (key.isEmpty())
                return nullptr;
            // A known account is returned as it stands, without taking over the row's values;
            // refreshing it is the work of reloadObject().
            if (const auto known = asBalance(mappedObject(key)))
                return known;
            findRowLogics();
            // Built outside the list lock: the currency is asked of another logic.
            auto fresh = std::make_shared<Balance>(Balance::blank);
            fresh->setPrimaryKey(key);
            fillFromRow(*fresh, statement);
            // Marks the links and default categories as not read yet. writeRow() tests this flag
            // before it stores those lists, so an early save cannot replace the stored ones with
            // empty lists.
            fresh->setCalculateSum(false);
            if (cash) {
                // Another thread may have filed the same key while this object was being built.
                // The entry already filed then wins and the fresh object is dropped, so one key
                // keeps one object.
                const KeyedObjectPtr entered = enterBuiltObject(
                    fresh, [](const KeyedObjectPtr& known) { return asBalance(known) != nullptr; });
                if (entered != fresh)
                    return entered;
            }
            // Set for a newly built object alone. The earlier returns leave it null, so a known
            // account does not have its sums queued again each time one of its rows is read.
            made = fresh;
            return fresh;
        });
    // Queued outside the lock; the sums arrive on the main thread later.
    if (made)
        calcSum(made);
    return answer;
}

// Reads the account's row again into the same object. It also serves the undo steps below, where
// it brings memory back to what the table holds after a rollback.
void BalanceLogic::reloadObject(const KeyedObjectPtr& object)
{
    const auto balance = asBalance(object);
    BaseProvider* store = provider();
    if (!balance || balance->primaryKey().isEmpty() || store == nullptr)
        return;
    const bool read = guarded("reloadObject:", false, [&] {
        findRowLogics();
        Statement row = selectRow(QStringLiteral("balance"), QStringLiteral("primaryKey"),
                                  balance->primaryKey());
        // Without a row the object keeps its values, and no new sum is asked for.
        if (!row)
            return false;
        fillFromRow(*balance, row);
        return true;
    });
    if (!read)
        return;
    // The sum shown so far stays valid until the new one arrives. An account whose first sums
    // have not come in keeps calculateSum off: its links and default categories are not read
    // yet either, and a save would store them empty.
    calcSum(balance);
}

void BalanceLogic::reloadObjectOnMain(const KeyedObjectPtr& object)
{
    if (isMainThread()) {
        reloadObject(object);
        return;
    }
    // The lambda holds the object by shared pointer, so it lives until the call runs. It is tied
    // to the context, which the destructor destroys, so it does not run on a logic that has gone.
    onMain(m_mainContext.get(), [this, object] { reloadObject(object); });
}

// Links are lists of shared pointers, so an asset and a liability that name each other could keep
// each other alive after the lists let them go. Emptying the links breaks such a ring.
void BalanceLogic::releaseLinks()
{
    BalanceList held;
    {
        QMutexLocker lock(&listMutex());
        for (const KeyedObjectPtr& object : std::as_const(allList())) {
            if (auto balance = asBalance(object))
                held.append(std::move(balance));
        }
        // The kind lists are gathered as well as the identity map, so an account held by just one
        // of them is reached too. One that is in both is collected twice, which does no harm, as
        // emptying its links again changes nothing.
        for (qint32 kind = 0; kind < kKindCount; ++kind) {
            for (const auto* list : {&m_arrays[kind], &m_deletedArrays[kind]}) {
                if (*list)
                    held.append(**list);
            }
        }
    }
    // Runs after the lock is released: emptying a list can destroy accounts, and `held` keeps
    // those being walked alive until the loop is done.
    for (const auto& balance : std::as_const(held)) {
        if (balance)
            balance->setLinksArray({});
    }
}

void BalanceLogic::clearArrays()
{
    // Called when the profile's file was replaced: the accounts held so far are let go.
    releaseLinks();
    // Has to follow releaseLinks(), which finds the accounts through the very lists that are
    // emptied from here on.
    m_groupedSums->clear();
    BaseSyncLogic::clearArrays();
    // Eight slots take the lists over: active kinds go to 0 to 3, deleted ones to 4 to 7, so the
    // deleted list of kind 2 lands in slot 6. The swap leaves the members without a value, which
    // makes loadKindList() read the table again at the next request.
    std::optional<BalanceList> released[2 * kKindCount];
    {
        QMutexLocker lock(&listMutex());
        for (qint32 kind = 0; kind < kKindCount; ++kind) {
            released[kind].swap(m_arrays[kind]);
            released[kKindCount + kind].swap(m_deletedArrays[kind]);
        }
    }
    // The accounts let go here are destroyed outside the lock.
}

// Makes one kind list if it does not exist yet. An optional without a value means the table has
// not been asked; an empty list means it was asked and has no such accounts, so it is not asked
// again.
void BalanceLogic::loadKindList(qint32 balanceType, bool deleted)
{
    if (!isKind(balanceType) || provider() == nullptr)
        return;
    {
        QMutexLocker lock(&listMutex());
        if ((deleted ? m_deletedArrays : m_arrays)[balanceType])
            return;
    }
    // The rows are read without the list lock (reading resolves currencies through another
    // logic); each account read is filed among this logic's entities on the way.
    const QByteArray sql =
        deleted ? "SELECT * FROM `balance` WHERE balanceType=? AND isDeleted = 1 ORDER BY "
                  "`indexNumber`"
                : "SELECT * FROM `balance` WHERE balanceType=? ORDER BY `indexNumber`";
    // Holds the accounts until they are filed, after the statement has been walked to its end.
    QList<KeyedObjectPtr> read;
    if (!forEachRow(sql, {QString::number(balanceType)},
                    [&](Statement& row) { read.append(getObjectWithStatement(row, true)); }))
        logMessage(QStringLiteral("The accounts of kind %1 were not all read").arg(balanceType));
    // An account already in the identity map comes back unfiled.
    for (const KeyedObjectPtr& object : std::as_const(read))
        checkContainsObject(object);

    // This lock covers the second test and the building together, so no account can be filed or
    // removed between the two.
    QMutexLocker lock(&listMutex());
    std::optional<BalanceList>& list = (deleted ? m_deletedArrays : m_arrays)[balanceType];
    // Another thread may have made the list while this one was reading. That list has been kept up
    // to date since, so it stays.
    if (list)
        return;
    // Built from everything filed, so an account added or removed while the rows were read is
    // counted as it stands now.
    list.emplace();
    // Kind and deleted state are tested on the objects, not taken from the query. The query for
    // active accounts returns deleted rows too, and an object may have changed in memory since its
    // row was read.
    for (const KeyedObjectPtr& object : std::as_const(allList())) {
        const auto balance = asBalance(object);
        if (balance && balance->balanceType() == balanceType && balance->isDeleted() == deleted)
            list->append(balance);
    }
}

// Returns a sorted copy, so the caller can walk it without the lock while other threads change the
// list. Sorting happens on each call because editIndex() changes an account's number without
// touching the lists.
BalanceLogic::BalanceList BalanceLogic::sortedKindList(qint32 balanceType, bool deleted)
{
    if (!isKind(balanceType))
        return {};
    // The currency logic is found before any lock; the rows resolve through it.
    findRowLogics();
    loadKindList(balanceType, deleted);
    BalanceList copy;
    {
        QMutexLocker lock(&listMutex());
        if (const auto& list = (deleted ? m_deletedArrays : m_arrays)[balanceType])
            copy = *list;
    }
    return sortedByIndex(std::move(copy));
}

// The eight getters from here on pair a fixed kind with a deleted state: cash liabilities are the
// credit card kind, the other assets and liabilities have kinds of their own.
BalanceLogic::BalanceList BalanceLogic::arrayCashAssets()
{
    return sortedKindList(Balance::kCash, false);
}
BalanceLogic::BalanceList BalanceLogic::arrayCashLiabilities()
{
    return sortedKindList(Balance::kCreditCard, false);
}
BalanceLogic::BalanceList BalanceLogic::arrayAssets()
{
    return sortedKindList(Balance::kOtherAsset, false);
}
BalanceLogic::BalanceList BalanceLogic::arrayLiabilities()
{
    return sortedKindList(Balance::kOtherLiability, false);
}
BalanceLogic::BalanceList BalanceLogic::arrayDeletedCashAssets()
{
    return sortedKindList(Balance::kCash, true);
}
BalanceLogic::BalanceList BalanceLogic::arrayDeletedCashLiabilities()
{
    return sortedKindList(Balance::kCreditCard, true);
}
BalanceLogic::BalanceList BalanceLogic::arrayDeletedAssets()
{
    return sortedKindList(Balance::kOtherAsset, true);
}
BalanceLogic::BalanceList BalanceLogic::arrayDeletedLiabilities()
{
    return sortedKindList(Balance::kOtherLiability, true);
}
// The four "All" getters ask for deleted accounts whatever the profile's setting says.
BalanceLogic::BalanceList BalanceLogic::arrayAllCashAssets()
{
    return getArrayByBalanceType(Balance::kCash, true);
}
BalanceLogic::BalanceList BalanceLogic::arrayAllCashLiabilities()
{
    return getArrayByBalanceType(Balance::kCreditCard, true);
}
BalanceLogic::BalanceList BalanceLogic::arrayAllAssets()
{
    return getArrayByBalanceType(Balance::kOtherAsset, true);
}
BalanceLogic::BalanceList BalanceLogic::arrayAllLiabilities()
{
    return getArrayByBalanceType(Balance::kOtherLiability, true);
}

// The deleted accounts follow the active ones, each part sorted by itself. Active accounts with
// index 1 and 3 and a deleted one with index 2 therefore come out as 1, 3, 2.
BalanceLogic::BalanceList BalanceLogic::getArrayByBalanceType(qint32 balanceType,
                                                              bool showDeletedRecords)
{
    if (!isKind(balanceType))
        return {};
    BalanceList list = sortedKindList(balanceType, false);
    if (showDeletedRecords)
        list.append(sortedKindList(balanceType, true));
    return list;
}

// With `isList` the deleted accounts are left out whatever the setting is. Otherwise the profile's
// setting decides, and without a provider or settings they stay hidden.
BalanceLogic::BalanceList BalanceLogic::getArrayByBalanceTypeIsList(qint32 balanceType, bool isList)
{
    bool showDeleted = false;
    if (!isList) {
        if (BaseProvider* store = provider()) {
            if (const auto settings = store->settingsHandler())
                showDeleted = settings->showDeletedRecords();
        }
    }
    return getArrayByBalanceType(balanceType, showDeleted);
}

// Tells whether a transaction other than an opening balance or an adjustment names this account in
// one of its four account columns. Transactions marked as deleted count too, since their rows
// still refer to the account.
bool BalanceLogic::checkForUse(const KeyedObjectPtr& object)
{
    const auto balance = asBalance(object);
    BaseProvider* store = provider();
    if (!balance)
        return false;
    // Not knowing counts as used: the answer guards a delete for good.
    if (store == nullptr)
        return true;
    // IFNULL matters in this query: in SQL a NULL type compared with NOT IN gives NULL, not true,
    // and such a transaction would be passed over.
    return guarded("checkForUse:", true, [&] {
        Statement statement = store->prepareStatement(
            "SELECT 1 FROM `transactions` WHERE (`liabilitiesPrimaryKey` = ?1 OR "
            "`assetsPrimaryKey` = ?1 OR `cashFlowPrimaryKey` = ?1 OR "
            "`secondCashFlowPrimaryKey` = ?1) AND IFNULL(`transactionTypePrimaryKey`, '') NOT "
            "IN (?2, ?3) LIMIT 1");
        if (!statement)
            return true;
        sqliteBindString(statement.get(), 1, balance->primaryKey());
        sqliteBindString(statement.get(), 2, openingTypeKey());
        sqliteBindString(statement.get(), 3, adjustmentTypeKey());
        // SQLITE_DONE without a row is the one answer that means unused. A row means used, and an
        // error is treated the same way, so a failed read cannot lead to a delete for good.
        return store->sqlite3_step(statement) != SQLITE_DONE;
    });
}

namespace {

// The single number the query answers; 0 when it could not be read.
int countOf(BaseProvider* store, const char* sql, const QList<qint32>& values)
{
    // The values go to the placeholders in list order. SQLite numbers parameters from 1, hence the
    // shift by one in the loop.
    if (store == nullptr)
        return 0;
    return guarded("count", 0, [&] {
        Statement statement = store->prepareStatement(sql);
        if (!statement)
            return 0;
        for (qsizetype i = 0; i < values.size(); ++i)
            sqliteBindInt(statement.get(), int(i + 1), values.at(i));
        // COUNT(*) yields one row even for an empty table, so any other result is a failed read,
        // not a count of zero.
        if (store->sqlite3_step(statement) != SQLITE_ROW)
            return 0;
        return sqliteColumnInt(statement.get(), 0, store->database());
    });
}

} // namespace

// Counts the accounts of every kind, deleted ones included.
int BalanceLogic::reportsCount()
{
    return countOf(provider(), "SELECT COUNT(*) FROM `balance`", {});
}

int BalanceLogic::balanceItemCountType(qint32 balanceType, bool isList)
{
    // Without `isList` the deleted accounts are counted whatever the profile's setting is, so the
    // number can be larger than the list getArrayByBalanceTypeIsList() returns for the same
    // arguments.
    return isList ? countOf(provider(),
                            "SELECT COUNT(*) FROM `balance` WHERE balanceType=? AND isDeleted=0",
                            {balanceType})
                  : countOf(provider(), "SELECT COUNT(*) FROM `balance` WHERE balanceType=?",
                            {balanceType});
}

int BalanceLogic::getStatisticBalanceCount(qint32 balanceType)
{
    return balanceItemCountType(balanceType, true);
}

int BalanceLogic::getStatisticDirectConnectBalanceCount(qint32 balanceType)
{
    return countOf(provider(),
                   "SELECT COUNT(*) FROM `balance` WHERE balanceType=? AND isDeleted=0 AND "
                   "useDirectConnect=1",
                   {balanceType});
}

// Writing

bool BalanceLogic::runStoreChange(const char* operation, const std::function<bool()>& writes,
                                  const std::function<void()>& undo)
{
    // Every store change here that can be nested goes through this method: editObject() called
    // from deleteObject() opens its own level inside the other's. `undo` may run after this call
    // has returned, so it must capture by value what it needs.
    BaseProvider* store = provider();
    if (store == nullptr || !beginTransaction())
        return false;
    // `writes` reports failure by returning false, and false is also the fallback given to
    // guarded(), so both lead to the rollback.
    bool stored = guarded(operation, false, writes);
    if (stored)
        stored = commitTransaction();
    else
        rollbackTransaction();
    // Asked after this level has ended: a transaction still open now belongs to a caller. If that
    // caller fails later, rows written here go back although this call succeeded, and memory has
    // to follow.
    if (BaseProvider* still = provider(); still != nullptr && undo) {
        // Inside a caller's transaction the rows go back only when it ends.
        if (still->inTransaction())
            still->onRollback(undo);
    }
    // A failed change inside a caller's transaction runs its undo now and again at the rollback,
    // when the rows are back. An undo must therefore be fit to run twice, which setting saved
    // values and reloading the row is.
    if (!stored && undo)
        guardedCall(operation, undo);
    return stored;
}

// The transaction logic is looked up when the commit comes, not now, so the callback does not keep
// a pointer to it.
void BalanceLogic::performTransactionsAfterCommit()
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return;
    store->afterCommit([this] {
        if (TransactionLogic* transactions = transactionLogic())
            transactions->perform();
    });
}

// Told after the commit, so listeners that read the store do not see rows that a rollback would
// take back.
void BalanceLogic::sendDelegateAfterCommit()
{
    if (BaseProvider* store = provider())
        store->afterCommit([this] { sendDelegate(); });
}

// True for a count of 0, false from 1 on. When the count cannot be known the answer is false,
// which makes deleteObject() keep the row and just mark it.
bool BalanceLogic::isNeverSynchronised() const
{
    const DatabaseProvider* open = databaseProvider();
    if (open == nullptr)
        return false;
    const std::optional<SystemInfo> info = open->systemInfoSnapshot();
    return info && info->syncCount() < 1;
}

// Stores the row first, then its default categories and links. A false from any step is passed up,
// so the transaction around it can take all of them back.
bool BalanceLogic::writeRow(const BalancePtr& balance, bool insert)
{
    BaseProvider* store = provider();
    if (!balance || store == nullptr)
        return false;
    Statement statement = store->prepareStatement(insert ? kInsertRowSql : kUpdateRowSql);
    if (!statement)
        return false;
    if (insert) {
        sqliteBindString(statement.get(), 1, balance->primaryKey());
        bindValues(statement.get(), 2, *balance);
    } else {
        // bindValues() returns 28 here, the place of the key in the update, so the index follows
        // if a field is added.
        const int keyIndex = bindValues(statement.get(), 1, *balance);
        sqliteBindString(statement.get(), keyIndex, balance->primaryKey());
    }
    if (!store->stepDone(statement, insert ? BaseProvider::WriteKind::Insert
                                           : BaseProvider::WriteKind::Update))
        return false;
    // A new account has no stored lists that could be lost, so an insert writes them whatever the
    // flag says.
    if (insert || balance->calculateSum())
        return editCategoryLinks(balance) && editLinksArray(balance);
    // An account read from its row has not had its links read until its first sums are in;
    // writing its (still empty) lists then would wipe the stored ones. A deleted account loses
    // its account links either way.
    return !balance->isDeleted() || editLinksArray(balance);
}

bool BalanceLogic::insertRow(const KeyedObjectPtr& object)
{
    return writeRow(asBalance(object), true);
}

bool BalanceLogic::updateRow(const KeyedObjectPtr& object)
{
    return writeRow(asBalance(object), false);
}

// Removes the account's row and its link rows. The caller has to keep the links if it may need
// them again, as deleteObject() does for its undo.
bool BalanceLogic::deleteRow(const KeyedObjectPtr& object)
{
    const auto balance = asBalance(object);
    if (!balance)
        return false;
    // With an empty list editLinksArray() deletes the stored links and inserts none.
    balance->setLinksArray({});
    return execute("DELETE FROM `balance` WHERE `primaryKey`=?", {balance->primaryKey()},
                   BaseProvider::WriteKind::Delete) &&
           editLinksArray(balance);
}

// Refuses an account without a key, since the row, its links and the journal record are all found
// by it.
bool BalanceLogic::addObject(const KeyedObjectPtr& object, bool editSync,
                             const SyncPtr& syncFromICloud, bool perform, bool sendICloud)
{
    const auto balance = asBalance(object);
    if (!balance || balance->primaryKey().isEmpty() || provider() == nullptr)
        return false;
    // The row, its links and default categories and the journal record are one change; the base
    // puts memory back when it fails.
    if (!BaseSyncLogic::addObject(balance, editSync, syncFromICloud, perform, sendICloud))
        return false;
    // Reached after the base has succeeded. Inside a caller's transaction the message waits for
    // that commit.
    sendDelegateAfterCommit();
    return true;
}

// The form without the last argument notifies the listeners.
bool BalanceLogic::editObject(const KeyedObjectPtr& object, bool editSync,
                              const SyncPtr& syncFromICloud, bool perform, bool sendICloud)
{
    return editObject(object, editSync, syncFromICloud, perform, sendICloud, true);
}

bool BalanceLogic::editObject(const KeyedObjectPtr& object, bool editSync,
                              const SyncPtr& syncFromICloud, bool perform, bool sendICloud,
                              bool sendDelegate)
{
    const auto balance = asBalance(object);
    if (!balance || balance->primaryKey().isEmpty() || provider() == nullptr)
        return false;
    // Asked before the row changes: the stored flag tells whether this edit switches it off.
    const bool switchOffReconcile = needOffRecincile(balance);
    // Kept before anything changes, because the branch for a deleted account empties the links in
    // memory.
    const BalanceList links = balance->linksArray();
    // The order counts: the reload restores the deleted flag from the row, and
    // checkContainsObject() then uses that flag to choose between the active and the deleted list.
    const auto undo = [this, balance, links] {
        balance->setLinksArray(links);
        reloadObject(balance);
        checkContainsObject(balance);
    };
    const bool stored = runStoreChange(
        "editObject:withEditSync:withSyncFromICloud:withPerform:withSendICloud:withSendDelegate:",
        [&] {
            // The links are emptied before the base writes the row, so the stored links go in the
            // same change. The opening and adjustment transactions follow the account in either
            // direction; when they already have the right state, none are found and nothing is
            // written.
            if (balance->isDeleted()) {
                balance->setLinksArray({});
                if (!deleteSystemTransactions(balance, editSync, syncFromICloud, sendICloud))
                    return false;
            } else if (!restoreSystemTransactions(balance, editSync, syncFromICloud, sendICloud)) {
                return false;
            }
            if (!BaseSyncLogic::editObject(balance, editSync, syncFromICloud, perform, sendICloud))
                return false;
            // Open transactions are cleared after the row is stored and just when this edit
            // switches reconciling off. The follow-up work is asked for once, however many were
            // cleared.
            int cleared = 0;
            if (switchOffReconcile && !clearOpenTransactions(balance, cleared))
                return false;
            if (cleared > 0)
                performTransactionsAfterCommit();
            return true;
        },
        undo);
    // deleteObject() and restoreObject() also come through here, so the message is sent once their
    // outer transaction has been committed.
    if (stored && sendDelegate)
        sendDelegateAfterCommit();
    return stored;
}

// Deletes for good or just marks as deleted. The row goes when no ordinary transaction uses the
// account and the profile has not been synchronised; otherwise it stays with its flag set, because
// transactions or other stores may still refer to it.
bool BalanceLogic::deleteObject(const KeyedObjectPtr& object, bool editSync,
                                const SyncPtr& syncFromICloud, bool perform, bool sendICloud)
{
    const auto balance = asBalance(object);
    if (!balance || balance->primaryKey().isEmpty() || provider() == nullptr)
        return false;
    const BalanceList links = balance->linksArray();
    // Kept because the account may already be marked as deleted when it is removed for good; the
    // undo must not turn it into an active one.
    const bool wasDeleted = balance->isDeleted();
    bool hard = false;
    const bool stored = runStoreChange(
        "deleteObject:withEditSync:withSyncFromICloud:withPerform:withSendICloud:",
        [&] {
            // Decided inside the transaction, before the system transactions are switched, so the
            // answer and the writes that rest on it belong together.
            hard = !checkForUse(balance) && isNeverSynchronised();
            if (hard) {
                if (!deleteSystemTransactions(balance, editSync, syncFromICloud, sendICloud) ||
                    !BaseSyncLogic::deleteObject(balance, editSync, syncFromICloud, perform,
                                                 sendICloud))
                    return false;
                if (perform)
                    performTransactionsAfterCommit();
                sendDelegateAfterCommit();
                return true;
            }
            // The flag has to be set before editObject() is called, since that method reads it to
            // choose between dropping the links and system transactions and restoring them.
            balance->setIsDeleted(true);
            if (!editObject(balance, editSync, syncFromICloud, perform, sendICloud, true))
                return false;
            performTransactionsAfterCommit();
            return true;
        },
        [this, balance, links, wasDeleted] {
            // The base re-files a deleted account itself; this puts back what it does not keep.
            balance->setLinksArray(links);
            balance->setIsDeleted(wasDeleted);
            reloadObject(balance);
        });
    return stored;
}

// Makes a deleted account active again along with its opening and adjustment transactions. The
// change is journaled as a local edit, as no foreign record is passed.
bool BalanceLogic::restoreObject(const BalancePtr& balance)
{
    if (!balance || provider() == nullptr)
        return false;
    const bool wasDeleted = balance->isDeleted();
    // Cleared first, so that editObject() takes its restoring branch.
    balance->setIsDeleted(false);
    const bool stored =
        runStoreChange("restoreObject:",
                       [&] {
                           if (!editObject(balance, true, SyncPtr(), true, true, true))
                               return false;
                           performTransactionsAfterCommit();
                           return true;
                       },
                       {});
    // The flag is set back before the reload, so the account is filed as deleted again even if its
    // row cannot be read.
    if (!stored) {
        balance->setIsDeleted(wasDeleted);
        reloadObject(balance);
        checkContainsObject(balance);
    }
    return stored;
}

// Writes the one column and the journal record. The other fields in memory, links and default
// categories included, are not stored, so this can be called before the first sums are in.
bool BalanceLogic::editIndex(const BalancePtr& balance)
{
    if (!balance || balance->primaryKey().isEmpty() || provider() == nullptr)
        return false;
    QList<SyncPtr> toSend;
    const bool stored = runStoreChange(
        "editIndex:",
        [&] {
            return execute("UPDATE `balance` SET indexNumber=? WHERE primaryKey=?",
                           {QString::number(balance->indexNumber()), balance->primaryKey()},
                           BaseProvider::WriteKind::Update) &&
                   editSyncForObject(balance, Sync::Edit, SyncPtr(), true, toSend);
        },
        [this, balance] { reloadObject(balance); });
    // The records gathered by editSyncForObject() are sent after the commit, so no other device
    // hears of a change that was taken back. The list is captured by value, because the callback
    // can run after this method has returned.
    if (stored) {
        if (BaseProvider* store = provider()) {
            store->afterCommit([this, toSend] {
                for (const SyncPtr& sync : toSend)
                    sendSync(sync);
            });
        }
    }
    return stored;
}

// System transactions

bool BalanceLogic::switchSystemTransactions(const BalancePtr& balance, bool deleted,
                                            const SyncPtr& syncFromICloud, bool sendICloud)
{
    // Switches the account's opening and adjustment transactions to the wanted deleted state, with
    // row, journal and lists in step. It opens no transaction itself, so it relies on
    // runStoreChange() in its two callers.
    BaseProvider* store = provider();
    TransactionLogic* transactions = transactionLogic();
    if (!balance || store == nullptr || transactions == nullptr)
        return false;
    // Those in the other state are switched; read first, written after the statement is done.
    // A restored transaction goes back into the lists, so it is read as the identity map's.
    QList<std::shared_ptr<Transaction>> found;
    // The state searched for is the opposite of the one wanted: deleting looks for `isDeleted` 0
    // and writes 1, restoring looks for 1 and writes 0. Transactions already in the wanted state
    // get no new journal record.
    const bool read =
        forEachRow("SELECT * FROM `transactions` WHERE (`liabilitiesPrimaryKey` = ?1 OR "
                   "`assetsPrimaryKey` = ?1 OR `cashFlowPrimaryKey` = ?1) AND "
                   "`transactionTypePrimaryKey` IN (?2, ?3) AND `isDeleted` = ?4",
                   {balance->primaryKey(), openingTypeKey(), adjustmentTypeKey(),
                    QString::number(deleted ? 0 : 1)},
                   [&](Statement& row) {
                       // The second argument is true when restoring, so the object is filed in the
                       // identity map; when deleting, a transaction not yet in memory is read
                       // without being filed.
                       if (auto t = std::dynamic_pointer_cast<Transaction>(
                               transactions->getObjectWithStatement(row, !deleted)))
                           found.append(std::move(t));
                   });
    if (!read)
        return false;

    QList<SyncPtr> toSend;
    for (const auto& t : std::as_const(found)) {
        if (!execute("UPDATE `transactions` SET `isDeleted` = ? WHERE `primaryKey` = ?",
                     {QString::number(deleted ? 1 : 0), t->primaryKey()},
                     BaseProvider::WriteKind::Update))
            return false;
        // Registered before memory changes: a journal write failing below rolls the row back,
        // and the object must follow it. Only the identity map's object is filed again; one
        // read just for this change was in no list before.
        store->onRollback([store, transactions, t, deleted] {
            // The row is back to its old state when this runs. The flag is set by hand first, then
            // the reload brings back the other fields.
            t->setIsDeleted(!deleted);
            transactions->reloadObject(t);
            if (store->getObject(t->primaryKey()).get() == t.get())
                transactions->checkContainsObject(t);
        });
        // The row has already been updated at this point. The flag is set after the reload, so it
        // holds the new state whatever the reload could read.
        transactions->reloadObject(t);
        t->setIsDeleted(deleted);
        // Journaled whatever the account's own switch says: other devices must see the state.
        if (!transactions->editSyncForObject(t, Sync::Edit, followingRecord(t, syncFromICloud),
                                             sendICloud, toSend))
            return false;
        // Lists change after the journal record is written, so a failure there leaves them
        // untouched for this transaction.
        if (deleted)
            transactions->checkRemoveObject(t);
        else
            transactions->checkContainsObject(t);
    }
    // One callback sends the records of all switched transactions together after the commit.
    if (!toSend.isEmpty()) {
        store->afterCommit([transactions, toSend] {
            for (const SyncPtr& sync : toSend)
                transactions->sendSync(sync);
        });
    }
    return true;
}

// The account's journal switch is left unnamed because it is not used: the transactions get their
// own records either way. Finding nothing to switch counts as success.
bool BalanceLogic::deleteSystemTransactions(const BalancePtr& balance, bool /*editSync*/,
                                            const SyncPtr& syncFromICloud, bool sendICloud)
{
    if (!balance || provider() == nullptr)
        return false;
    return runStoreChange(
        "deleteSystemTransactions:withEditSync:withSyncFromICloud:withSendICloud:",
        [&] { return switchSystemTransactions(balance, true, syncFromICloud, sendICloud); }, {});
}

// The reverse of deleteSystemTransactions(). editObject() calls it for each active account it
// stores, so for most edits it is expected to find no rows.
bool BalanceLogic::restoreSystemTransactions(const BalancePtr& balance, bool /*editSync*/,
                                             const SyncPtr& syncFromICloud, bool sendICloud)
{
    if (!balance || provider() == nullptr)
        return false;
    return runStoreChange(
        "restoreSystemTransactions:withEditSync:withSyncFromICloud:withSendICloud:",
        [&] { return switchSystemTransactions(balance, false, syncFromICloud, sendICloud); }, {});
}

// Links

BalanceLogic::BalanceList BalanceLogic::readLinksArray(const BalancePtr& balance)
{
    // An asset looks up the liabilities tied to it and a liability the assets, both in the same
    // table; isAsset() picks which column is searched and which is returned.
    BaseProvider* store = provider();
    if (!balance || balance->primaryKey().isEmpty() || store == nullptr)
        return {};
    return guarded("loadLinksArray:", BalanceList(), [&] {
        const QByteArray sql = balance->isAsset()
                                   ? "SELECT `liabilitiesPrimaryKey` FROM `assetsLiabilities` "
                                     "WHERE `assetsPrimaryKey` = ?"
                                   : "SELECT `assetsPrimaryKey` FROM `assetsLiabilities` "
                                     "WHERE `liabilitiesPrimaryKey` = ?";
        // The keys are gathered first and the accounts fetched afterwards, so no account is loaded
        // while this statement is still being walked.
        QStringList keys;
        (void)forEachRow(sql, {balance->primaryKey()}, [&](Statement& row) {
            keys.append(sqliteColumnString(row.get(), 0, store->database()));
        });
        bool showDeleted = false;
        if (const auto settings = store->settingsHandler())
            showDeleted = settings->showDeletedRecords();
        BalanceList links;
        // Keys that lead to no account are skipped, repeated ones give one entry, and deleted
        // accounts appear when the profile's setting shows them.
        for (const QString& key : std::as_const(keys)) {
            const auto linked = asBalance(getObject(key));
            if (linked && (!linked->isDeleted() || showDeleted) && !links.contains(linked))
                links.append(linked);
        }
        return sortedByIndex(std::move(links));
    });
}

void BalanceLogic::loadLinksArray(const BalancePtr& balance)
{
    if (balance)
        balance->setLinksArray(readLinksArray(balance));
}

// Replaces the stored links of one account by its list in memory: the old rows go, then one row is
// written for each linked account. An empty list just removes them.
bool BalanceLogic::editLinksArray(const BalancePtr& balance)
{
    if (!balance || balance->primaryKey().isEmpty() || provider() == nullptr)
        return false;
    const bool asset = balance->isAsset();
    const BalanceList links = balance->linksArray();
    return runStoreChange(
        "editLinksArray:",
        [&] {
            if (!execute(asset
                             ? "DELETE FROM `assetsLiabilities` WHERE `assetsPrimaryKey` = ?"
                             : "DELETE FROM `assetsLiabilities` WHERE `liabilitiesPrimaryKey` = ?",
                         {balance->primaryKey()}, BaseProvider::WriteKind::Delete))
                return false;
            // Remembers the keys already written. An asset A with the list L1, L1, L2 gives the
            // two rows (A, L1) and (A, L2).
            QStringList written;
            for (const auto& linked : links) {
                if (!linked || linked->primaryKey().isEmpty() ||
                    written.contains(linked->primaryKey()))
                    continue;
                written.append(linked->primaryKey());
                const QString own = balance->primaryKey();
                const QString other = linked->primaryKey();
                // The asset's key goes into the first column from either side: liability L linked
                // to asset A writes (A, L), the same row that A would write for L.
                if (!execute("INSERT INTO `assetsLiabilities` (`assetsPrimaryKey`, "
                             "`liabilitiesPrimaryKey`) VALUES (?, ?)",
                             asset ? QStringList{own, other} : QStringList{other, own},
                             BaseProvider::WriteKind::Insert))
                    return false;
            }
            return true;
        },
        {});
}

// The first of the pair holds the income categories, the second the outcome ones;
// loadCategoryLinks() relies on this order. Both are empty when the account has no key or there is
// no category logic.
BalanceLogic::CategoryLinks BalanceLogic::readCategoryLinks(const BalancePtr& balance)
{
    BaseProvider* store = provider();
    if (!balance || balance->primaryKey().isEmpty() || store == nullptr)
        return {};
    auto* categories = store->logicFor<CategoryLogic, Categories>();
    if (categories == nullptr)
        return {};
    return {categories->getIncomeCategoryArrayForBalance(balance->primaryKey()),
            categories->getOutcomeCategoryArrayForBalance(balance->primaryKey())};
}

// Replaces both lists even when nothing could be read, in which case they become empty.
void BalanceLogic::loadCategoryLinks(const BalancePtr& balance)
{
    if (!balance)
        return;
    CategoryLinks links = readCategoryLinks(balance);
    balance->setIncomeCategoryArray(std::move(links.first));
    balance->setOutcomeCategoryArray(std::move(links.second));
}

// Both lists are stored as one change. Without a category logic the answer is false, which makes
// writeRow() fail and takes the whole save back.
bool BalanceLogic::editCategoryLinks(const BalancePtr& balance)
{
    BaseProvider* store = provider();
    if (!balance || balance->primaryKey().isEmpty() || store == nullptr)
        return false;
    auto* categories = store->logicFor<CategoryLogic, Categories>();
    if (categories == nullptr)
        return false;
    return runStoreChange("editCategoryLinks:",
                          [&] {
                              return categories->editIncomeCategoryArrayForBalance(
                                         balance->primaryKey(), balance->incomeCategoryArray()) &&
                                     categories->editOutcomeCategoryArrayForBalance(
                                         balance->primaryKey(), balance->outcomeCategoryArray());
                          },
                          {});
}

// Reconciliation

bool BalanceLogic::needOffRecincile(const BalancePtr& balance)
{
    // Compares the account in memory with its stored row: true when reconciling is off now but on
    // in the table. An account that uses reconciling is answered without a query.
    BaseProvider* store = provider();
    if (!balance || balance->useReconcile() || store == nullptr)
        return false;
    // Unreadable: nothing is cleared, which can be done later, never undone.
    return guarded("needOffRecincile:", false, [&] {
        Statement statement =
            store->prepareStatement("SELECT `useReconcile` FROM `balance` WHERE `primaryKey` = ?");
        if (!statement)
            return false;
        sqliteBindString(statement.get(), 1, balance->primaryKey());
        const int result = store->sqlite3_step(statement);
        // No stored row means there is no earlier state to compare with, so an account without
        // reconciling is treated as just switched off and its open transactions are cleared.
        if (result == SQLITE_DONE)
            return true;
        if (result != SQLITE_ROW)
            return false;
        return sqliteColumnInt(statement.get(), 0, store->database()) != 0;
    });
}

// Marks the account's open, not deleted transactions as cleared, including transfers that name it
// as the second account. `changed` is raised by one for each, so the caller knows whether
// follow-up work is needed.
bool BalanceLogic::clearOpenTransactions(const BalancePtr& balance, int& changed)
{
    TransactionLogic* transactions = transactionLogic();
    if (!balance || transactions == nullptr)
        return false;
    // The edit files each transaction, so it is read as the identity map's object.
    QList<std::shared_ptr<Transaction>> open;
    const bool read =
        forEachRow("SELECT * FROM `transactions` WHERE `isCleared` = 0 AND `isDeleted` = 0 AND "
                   "(`cashFlowPrimaryKey` = ?1 OR `secondCashFlowPrimaryKey` = ?1)",
                   {balance->primaryKey()}, [&](Statement& row) {
                       if (auto t = std::dynamic_pointer_cast<Transaction>(
                               transactions->getObjectWithStatement(row, true)))
                           open.append(std::move(t));
                   });
    if (!read)
        return false;
    // The edits start after the query has ended, because they write to the table it reads.
    for (const auto& t : std::as_const(open)) {
        t->setIsCleared(true);
        // The fourth argument is false, so the follow-up work is not started for each transaction;
        // callers ask for it once after the commit.
        if (!transactions->editObject(t, true, SyncPtr(), false, true))
            return false;
        ++changed;
    }
    return true;
}

bool BalanceLogic::offReconcilation(const BalancePtr& balance)
{
    if (!balance || provider() == nullptr)
        return false;
    int changed = 0;
    const bool stored = runStoreChange(
        "offReconcilation:", [&] { return clearOpenTransactions(balance, changed); }, {});
    // Skipped when nothing was open, as the transactions are then unchanged.
    if (stored && changed > 0)
        performTransactionsAfterCommit();
    return stored;
}

// Clears the open transactions of all accounts without reconciling in one change, deleted accounts
// included, since the query does not test for them.
bool BalanceLogic::offReconcilationForAllBalanceNotUseReconcilation()
{
    BaseProvider* store = provider();
    if (store == nullptr)
        return false;
    findRowLogics();
    int changed = 0;
    const bool stored = runStoreChange(
        "offReconcilationForAllBalanceNotUseReconcilation",
        [&] {
            TransactionLogic* transactions = transactionLogic();
            QStringList accounts;
            // The account keys are read completely before any transaction is changed. A missing
            // transaction logic or a failed read ends the change with nothing written.
            if (transactions == nullptr ||
                !forEachRow("SELECT `primaryKey` FROM `balance` WHERE `useReconcile` = 0", {},
                            [&](Statement& row) {
                                const QString key =
                                    sqliteColumnString(row.get(), 0, store->database());
                                if (!key.isEmpty())
                                    accounts.append(key);
                            }))
                return false;
            // Tens of thousands of rows on a first start: one edit each would take minutes and
            // file every row in memory.
            return transactions->clearOpenRowsOfAccounts(accounts, changed);
        },
        {});
    if (stored && changed > 0)
        performTransactionsAfterCommit();
    return stored;
}

// List placement

void BalanceLogic::checkContainsObject(const KeyedObjectPtr& object)
{
    const auto balance = asBalance(object);
    if (!balance) {
        BaseSyncLogic::checkContainsObject(object);
        return;
    }
    // The base and checkContainsDeletedObject() are called with the lock held, and the latter
    // takes the same mutex again, so listMutex() has to stay recursive. One lock over all steps
    // keeps other threads from seeing the account in both lists or in neither.
    QMutexLocker lock(&listMutex());
    BaseSyncLogic::checkContainsObject(balance);
    if (balance->isDeleted()) {
        checkContainsDeletedObject(balance);
        return;
    }
    const qint32 kind = balance->balanceType();
    // An account of a kind outside 0 to 3 is filed by the base but has no kind list.
    if (!isKind(kind))
        return;
    // Lists not made yet are left alone: they read the table when first asked for.
    if (m_arrays[kind])
        addBalanceIfNeed(*m_arrays[kind], balance);
    // Completes the move after a restore: the account is added to the active list and leaves the
    // deleted one.
    if (m_deletedArrays[kind])
        removeBalanceByKey(*m_deletedArrays[kind], balance->primaryKey());
}

// The mirror of the active case: out of the active list, into the deleted one, each just when that
// list has been made.
void BalanceLogic::checkContainsDeletedObject(const BalancePtr& balance)
{
    if (!balance || !isKind(balance->balanceType()))
        return;
    const qint32 kind = balance->balanceType();
    QMutexLocker lock(&listMutex());
    if (m_arrays[kind])
        removeBalanceByKey(*m_arrays[kind], balance->primaryKey());
    if (m_deletedArrays[kind])
        addBalanceIfNeed(*m_deletedArrays[kind], balance);
}

void BalanceLogic::checkRemoveObject(const KeyedObjectPtr& object)
{
    if (!object)
        return;
    QMutexLocker lock(&listMutex());
    BaseSyncLogic::checkRemoveObject(object);
    const QString key = object->primaryKey();
    // Every kind is searched by key, not just the one the object has now, so an entry filed under
    // an earlier kind or belonging to another object with the same key goes too.
    for (qint32 kind = 0; kind < kKindCount; ++kind) {
        if (m_arrays[kind])
            removeBalanceByKey(*m_arrays[kind], key);
        if (m_deletedArrays[kind])
            removeBalanceByKey(*m_deletedArrays[kind], key);
    }
}

// Seed

bool BalanceLogic::fillNewDatabase()
{
    // Gives a new profile its first cash account with an opening transaction of zero. It needs the
    // opening balance type, so the transaction types have to be available before this is called.
    BaseProvider* store = provider();
    TransactionLogic* transactions = transactionLogic();
    if (store == nullptr || transactions == nullptr)
        return false;
    auto* types = store->logicFor<TransactionTypeLogic, TransactionType>();
    const auto openingType = types != nullptr ? types->transactionTypeOpeningBalance() : nullptr;
    if (!openingType)
        return false;

    auto balance = std::make_shared<Balance>(Balance::blank);
    // The account and its opening transaction have fixed keys, so every new profile starts with
    // the same two keys and a synchronised version meets the seed row instead of adding a second
    // account.
    balance->setPrimaryKey(QString::fromLatin1(kSeedBalanceKey));
    balance->setName(Strings::text("Wallet"));
    balance->setDescription(QStringLiteral(""));
    balance->setBalanceType(Balance::kCash);
    balance->setImageName(QString::fromLatin1(kSeedBalanceImage));
    balance->setCurrency(store->defaultCurrency());
    // Nothing to compute yet: its only transaction is zero.
    balance->setCalculateSum(true);

    // The opening transaction points to the account object itself, so the account is built first,
    // even though its row is written second.
    auto opening = Transaction::initClear();
    opening->setPrimaryKey(QString::fromLatin1(kSeedOpeningTransactionKey));
    opening->setTransactionType(openingType);
    opening->setCashFlow(balance);
    opening->setDate(Clock::now());
    opening->setSum(0);
    opening->setSecondSum(0);

    // Journaled as made at the earliest moment, so any synchronised version of either row wins.
    const auto seedRecord = [](const KeyedObjectPtr& object) {
        auto sync = std::make_shared<Sync>();
        sync->setTableName(SyncLogic::tableNameByObject(object));
        sync->setItemId(object->primaryKey());
        sync->setAction(Sync::Add);
        // One second after the start of 1970 in UTC, so the date does not depend on the time zone
        // of the device.
        sync->setSystemDate(QDateTime::fromSecsSinceEpoch(1, QTimeZone::utc()));
        return sync;
    };
    const SyncPtr openingRecord = seedRecord(opening);
    const SyncPtr balanceRecord = seedRecord(balance);
    // Both rows and both journal records are stored together or not at all, so a failed start
    // leaves no opening transaction without its account.
    return runStoreChange("fillNewDatabase",
                          [&] {
                              return transactions->addObject(opening, true, openingRecord, false,
                                                             true) &&
                                     addObject(balance, true, balanceRecord, false, true);
                          },
                          {});
}

} // namespace dorvask
