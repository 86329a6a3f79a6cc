// Incoming transactions: whether a record applies, what it refers to locally, and which local
// transaction it stands for. The store itself is TransactionLogic::writeSyncObject().

#include "foundation/DateWithString.h"
#include "foundation/Log.h"
#include "foundation/ShellHooks.h"
#include "logic/BalanceLogic.h"
#include "logic/CategoryLogic.h"
#include "logic/LogicHelpers.h"
#include "logic/SyncLogic.h"
#include "logic/SyncTransport.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Payee.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "storage/BaseProvider.h"
#include "storage/EntityLogic.h"

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace {

using logichelpers::keyOf;
using logichelpers::wholeSeconds;

using TransactionPtr = std::shared_ptr<Transaction>;

// Keeps the shell's sync mark up while merge work runs, on every way out.
class SyncIndicatorScope
{
public:
    SyncIndicatorScope() { ShellHooks::current()->showSyncIndicator(); }
    ~SyncIndicatorScope() { ShellHooks::current()->hideSyncIndicator(); }
    SyncIndicatorScope(const SyncIndicatorScope&) = delete;
    SyncIndicatorScope& operator=(const SyncIndicatorScope&) = delete;
};

// Whole seconds since 1970; no date is 0.
qint32 typeIdentifier(const Transaction& t)
{
    const auto type = t.transactionType();
    return type ? type->identifier() : -1;
}

// Every key the incoming transaction brings may later name a change file or an attachment
// folder here, so each must have a form this program makes.
bool hasAcceptedKeys(const Transaction& t, const QString& itemId)
{
    const QString transactions = QStringLiteral("transactions");
    if (t.primaryKey() != itemId || !SyncLogic::isAcceptedItemId(transactions, itemId))
        return false;
    if (!t.planPrimaryKey().isEmpty() &&
        !SyncLogic::isAcceptedItemId(transactions, t.planPrimaryKey()))
        return false;
    if (const auto category = t.category();
        category && !category->primaryKey().isEmpty() &&
        (!SyncLogic::isAcceptedItemId(QStringLiteral("category"), category->primaryKey()) ||
         (!category->parentCategoryPrimaryKey().isEmpty() &&
          !SyncLogic::isAcceptedItemId(QStringLiteral("category"),
                                       category->parentCategoryPrimaryKey()))))
        return false;
    for (const auto& account : {t.cashFlow(), t.secondCashFlow(), t.assets(), t.liabilities()}) {
        if (account &&
            !SyncLogic::isAcceptedItemId(QStringLiteral("balance"), account->primaryKey()))
            return false;
    }
    return true;
}

// The local entity with the key, through the logic registered for the class; null when there
// is none or no such logic.
template <class Entity>
std::shared_ptr<Entity> localEntity(BaseProvider& store, const QString& key)
{
    if (key.isEmpty())
        return nullptr;
    auto* logic = dynamic_cast<EntityLogic*>(
        store.getLogicForType(Entity::staticClassName(), Entity::staticGetClassLogic()));
    return logic != nullptr ? std::dynamic_pointer_cast<Entity>(logic->getObject(key)) : nullptr;
}

} // namespace

bool SyncLogic::syncTransaction(const SyncPtr& sync,
                                const std::shared_ptr<Transaction>& existingTransaction,
                                bool sendiCloud, QList<SyncPtr>* arrayForPartlyObject)
{
    if (!sync)
        return false;
    return guarded(
        "syncTransaction:withExistingTransaction:sendiCloud:arrayForPartlyObject:", false, [&] {
            BaseProvider* store = provider();
            auto* transactions =
                store != nullptr ? store->logicFor<TransactionLogic, Transaction>() : nullptr;
            if (transactions == nullptr)
                return false;
            const auto park = [&] {
                if (arrayForPartlyObject != nullptr)
                    arrayForPartlyObject->append(sync);
            };

            const KeyedObjectPtr object = sync->object();
            const auto incoming = std::dynamic_pointer_cast<Transaction>(object);
            if (object && !incoming)
                return false;
            if (!incoming && sync->action() != Sync::Delete)
                return false;
            if (!isAcceptedItemId(QStringLiteral("transactions"), sync->itemId()))
                return false;

            TransactionPtr exist = existingTransaction;
            // The caller may not have looked; a row under the record's own key is
            // what it stands for first.
            if (!exist)
                exist =
                    std::dynamic_pointer_cast<Transaction>(transactions->getObject(sync->itemId()));

            if (incoming) {
                // Refused, not parked: a later attempt would not change the keys.
                if (!hasAcceptedKeys(*incoming, sync->itemId()))
                    return false;
                TransactionPtr plan;
                if (!checkCompletePartTransaction(incoming, plan,
                                                  arrayForPartlyObject == nullptr)) {
                    park();
                    return false;
                }
                if (!getExistTransaction(incoming, exist, plan)) {
                    park();
                    return false;
                }
            }
            if (provider() == nullptr)
                return false;

            const SyncPtr local = exist ? getSync(exist->primaryKey()) : nullptr;
            const QDateTime localDate = local ? local->systemDate() : QDateTime();
            const qint64 incomingSeconds = wholeSeconds(sync->systemDate());
            const qint64 localSeconds = wholeSeconds(localDate);
            const bool otherKey =
                exist && incoming && exist->primaryKey() != incoming->primaryKey();
            // Two stores that each made the item (an account's opening balance) in the same
            // second hold it under two keys; both keep the greater key, so both end alike.
            const bool tieWonByKey = otherKey && localDate.isValid() &&
                                     incomingSeconds == localSeconds &&
                                     incoming->primaryKey() > exist->primaryKey();
            // The same item changed here and there in one second: the rule every machine
            // applies alike decides, so both end on one of the two.
            const bool tieWonByRecord =
                !otherKey && exist && local && localDate.isValid() &&
                incomingSeconds == localSeconds &&
                (sync->device() != local->device()
                     ? isPreferredRecord(sync, local)
                     : isPreferredRecord(sync, localRecordWithObject(exist->primaryKey())));
            const bool newer = incomingSeconds > localSeconds || tieWonByKey || tieWonByRecord;
            if (exist && !newer) {
                // The other store's copy of an item we hold under another key is
                // older (or lost the tie): its change file would only come back again.
                if (otherKey && localDate.isValid() && sync->systemDate().isValid() &&
                    (sync->systemDate() < localDate || incomingSeconds == localSeconds)) {
                    const SyncIndicatorScope indicator;
                    if (SyncTransport* cloud = cloudLogic())
                        cloud->removeFromiCloudByPrimaryKey(incoming->primaryKey());
                }
                return false;
            }

            const SyncIndicatorScope indicator;
            if (exist && incoming && typeIdentifier(*exist) == TransactionType::OpeningBalance) {
                // An account's opening balance stays its earliest transaction.
                const qint64 earliest =
                    std::min(wholeSeconds(exist->date()), wholeSeconds(incoming->date()));
                incoming->setDate(datewithstring::dateWithTimeInterval(double(earliest)));
            }
            return transactions->writeSyncObject(incoming, exist, sync, this, sendiCloud);
        });
}

bool SyncLogic::checkCompletePartTransaction(const std::shared_ptr<Transaction>& transaction,
                                             std::shared_ptr<Transaction>& existPlanObject,
                                             bool lastIteration)
{
    existPlanObject = nullptr;
    BaseProvider* store = provider();
    if (!transaction || store == nullptr)
        return false;
    return guarded("checkCompletePartTransaction:existPlanObject:lastIteration:", false, [&] {
        auto* categories = store->logicFor<CategoryLogic, Categories>();
        auto* balances = store->logicFor<BalanceLogic, Balance>();
        auto* transactions = store->logicFor<TransactionLogic, Transaction>();
        if (categories == nullptr || balances == nullptr || transactions == nullptr)
            return false;

        if (const auto category = transaction->category()) {
            if (category->primaryKey().isEmpty()) {
                transaction->setCategory(nullptr);
            } else {
                auto local = std::dynamic_pointer_cast<Categories>(
                    categories->getObject(category->primaryKey()));
                if (!local) {
                    if (!lastIteration)
                        return false;
                    // The category never came: the copy inside the transaction stands in for it,
                    // journaled at the very beginning so that any real version of it wins.
                    auto record = std::make_shared<Sync>();
                    record->setAction(Sync::Edit);
                    record->setTableName(QStringLiteral("category"));
                    record->setItemId(category->primaryKey());
                    fillSyncNow(record);
                    record->setSystemDate(QDateTime());
                    record->setObject(category);
                    // Its family resolves from the keys against what is here, not against the
                    // other store's objects that came along.
                    category->setParentCategoryPrimaryKey(category->parentCategoryPrimaryKey());
                    category->setCategoryArray(std::nullopt);
                    // Its currency may be one this profile has never seen.
                    checkCurrency(category);
                    if (!categories->addObject(category, true, record, false, false))
                        return false;
                    local = category;
                }
                if (local != category) {
                    category->clearCategory();
                    transaction->setCategory(local);
                    categories->reloadObject(local);
                }
            }
        }

        using AccountGetter = std::shared_ptr<Balance> (Transaction::*)() const;
        using AccountSetter = void (Transaction::*)(std::shared_ptr<Balance>);
        const std::pair<AccountGetter, AccountSetter> accounts[] = {
            {&Transaction::cashFlow, &Transaction::setCashFlow},
            {&Transaction::secondCashFlow, &Transaction::setSecondCashFlow},
            {&Transaction::assets, &Transaction::setAssets},
            {&Transaction::liabilities, &Transaction::setLiabilities},
        };
        for (const auto& [get, set] : accounts) {
            const auto account = ((*transaction).*get)();
            if (!account)
                continue;
            auto local =
                std::dynamic_pointer_cast<Balance>(balances->getObject(account->primaryKey()));
            if (!local)
                return false;
            ((*transaction).*set)(local);
        }

        // The rows keep only keys, but the live object keeps these references: the local ones
        // where they exist.
        if (auto type = localEntity<TransactionType>(*store, keyOf(transaction->transactionType())))
            transaction->setTransactionType(std::move(type));
        if (auto classType = localEntity<ClassType>(*store, keyOf(transaction->classType())))
            transaction->setClassType(std::move(classType));
        if (auto payee = localEntity<Payee>(*store, keyOf(transaction->payee())))
            transaction->setPayee(std::move(payee));

        if (transaction->hasPlanTransaction()) {
            existPlanObject = std::dynamic_pointer_cast<Transaction>(
                transactions->getObject(transaction->planPrimaryKey()));
            if (!existPlanObject && transaction->transactionClassType() != Transaction::Registered)
                return false;
        }
        return true;
    });
}

bool SyncLogic::getExistTransaction(const std::shared_ptr<Transaction>& transaction,
                                    std::shared_ptr<Transaction>& existTransaction,
                                    const std::shared_ptr<Transaction>& existPlanObject)
{
    BaseProvider* store = provider();
    auto* transactions =
        store != nullptr ? store->logicFor<TransactionLogic, Transaction>() : nullptr;
    if (transactions == nullptr)
        return false;
    if (!transaction || existTransaction)
        return true;
    return guarded("getExistTransaction:existTransaction:existPlanObject:", false, [&] {
        const qint32 identifier = typeIdentifier(*transaction);
        if (transaction->hasPlanTransaction()) {
            // Both stores may have stored the same date of the series under their own keys.
            const qint32 kind = !existPlanObject || existPlanObject->transactionClassType() ==
                                                        Transaction::Registered
                                    ? Transaction::Planned
                                    : Transaction::Registered;
            existTransaction = transactions->planTransactionsByPlanPrimaryKey(
                transaction->planPrimaryKey(), transaction->planDate(), kind);
        }
        if (!existTransaction && identifier == TransactionType::BalanceAdjustment &&
            !transaction->balanceAdjasmentPK().isEmpty()) {
            existTransaction = transactions->getObjectByBalanceAdjasmentPK(
                transaction->balanceAdjasmentPK(), keyOf(transaction->cashFlow()));
        }
        if (!existTransaction && identifier == TransactionType::OpeningBalance &&
            transaction->cashFlow())
            existTransaction = transactions->openingTransaction(transaction->cashFlow());
        if (!existTransaction && transaction->transactionClassType() == Transaction::Imported &&
            !transaction->ofxId().isEmpty())
            existTransaction = transactions->getTransactionByOfxId(transaction->ofxId());
        return provider() != nullptr;
    });
}

} // namespace dorvask
