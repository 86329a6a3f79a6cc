/*
 * Connects settings that are stored as primary keys with the entity objects the rest of the
 * program uses. Getters read a key or key list from the settings dictionary and look the entities
 * up through the open profile's logic. Setters reduce entities to keys and write those back, so no
 * object is stored. The result of an entity getter therefore depends on which profile is open and
 * what still exists in it. The report, export and chart filters go through the list helpers, while
 * the default categories, account and transaction type go through the single-key helpers.
 */
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Payee.h"
#include "model/TransactionType.h"
#include "storage/BaseProvider.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/CashAccountLists.h"
#include "storage/EntityLogic.h"
#include "storage/OpenProfile.h"
#include "storage/SettingsKeys.h"

namespace dorvask {

namespace keys = settingskeys;

namespace {

template <class Entity>
using EntityList = QList<std::shared_ptr<Entity>>;

// Null when the provider has no logic for the type or when that logic does not implement
// EntityLogic; both callers test for it before asking for objects.
template <class Entity>
EntityLogic* entityLogic(BaseProvider& provider)
{
    return dynamic_cast<EntityLogic*>(provider.getLogicForType<Entity>());
}

// The live entity of the open profile with that key; null when there is none, no profile is
// open, or the logic answers an object of another class.
template <class Entity>
std::shared_ptr<Entity> resolve(const QString& key)
{
    if (key.isEmpty())
        return nullptr;
    // Holding the shared pointer in a local keeps the provider alive while the raw logic pointer
    // taken from it is in use.
    const std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
    if (!provider)
        return nullptr;
    EntityLogic* logic = entityLogic<Entity>(*provider);
    return logic != nullptr ? std::dynamic_pointer_cast<Entity>(logic->getObject(key)) : nullptr;
}

// Keys that resolve to nothing are skipped, keeping the stored order.
template <class Entity>
EntityList<Entity> resolveAll(const QStringList& primaryKeys)
{
    EntityList<Entity> entities;
    const std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
    // The logic is fetched once for the whole list, so only getObject runs per key.
    EntityLogic* logic = provider ? entityLogic<Entity>(*provider) : nullptr;
    if (logic == nullptr)
        return entities;
    for (const QString& key : primaryKeys) {
        if (key.isEmpty())
            continue;
        if (auto entity = std::dynamic_pointer_cast<Entity>(logic->getObject(key)))
            entities.append(std::move(entity));
    }
    return entities;
}

// Null entities and entities without a primary key are left out, so the result can be shorter than
// the input: an entity with key "a", a null and one with key "b" give "a", "b".
template <class Entity>
QStringList keysOf(const EntityList<Entity>& entities)
{
    QStringList primaryKeys;
    for (const auto& entity : entities) {
        if (entity && !entity->primaryKey().isEmpty())
            primaryKeys.append(entity->primaryKey());
    }
    return primaryKeys;
}

// A null entity becomes an empty string, which setStoredKey takes as the request to remove the
// entry. That is how passing null to a category setter clears it.
template <class Entity>
QString keyOf(const std::shared_ptr<Entity>& entity)
{
    return entity ? entity->primaryKey() : QString();
}

// The report and export account filters and the chart's selection read as nothing when none of
// their accounts is left: "no filter" rather than "filter out everything".
constexpr bool kNilWhenEmpty = true;
// For the type, category, class and payee filters, a stored list whose entities are all gone stays
// an empty list, distinct from nothing being stored.
constexpr bool kEmptyList = false;

} // namespace

// The type is tested first because QVariant::toString would also turn a number into text. A stored
// 5 reads as no key here, not as "5".
QString BaseSettingsHandler::storedKey(const QString& key) const
{
    const QVariant stored = value(key);
    return stored.typeId() == QMetaType::QString ? stored.toString() : QString();
}

// An empty key removes the entry instead of storing an empty string, so the dictionary holds
// either a usable key or nothing.
void BaseSettingsHandler::setStoredKey(const QString& key, const QString& primaryKey)
{
    change(
        [&](QVariantMap& dictionary) {
            if (primaryKey.isEmpty())
                dictionary.remove(key);
            else
                dictionary.insert(key, primaryKey);
        },
        false);
}

// Keeps two cases apart that callers treat differently: nullopt means no list is stored, an empty
// list means one is stored but holds no strings. Items of another type are dropped one by one, so
// "a", 5, "b" reads as "a", "b".
std::optional<QStringList> BaseSettingsHandler::storedKeys(const QString& key) const
{
    const QVariant stored = value(key);
    // Anything but a list reads as nothing stored.
    if (stored.typeId() != QMetaType::QVariantList && stored.typeId() != QMetaType::QStringList)
        return std::nullopt;
    QStringList primaryKeys;
    // toList also converts a QStringList, so both accepted types go through the same loop.
    for (const QVariant& item : stored.toList()) {
        if (item.typeId() == QMetaType::QString)
            primaryKeys.append(item.toString());
    }
    return primaryKeys;
}

// Combines the stored state with what still resolves. Suppose the stored list holds one key and
// its entity was deleted: with kEmptyList the caller gets an empty list, with kNilWhenEmpty it
// gets nullopt. A setting that was never stored gives nullopt in both modes. The stored keys
// themselves are not changed by reading.
template <class Entity>
std::optional<QList<std::shared_ptr<Entity>>>
BaseSettingsHandler::entityList(const QString& key, bool nilWhenEmpty) const
{
    const std::optional<QStringList> stored = storedKeys(key);
    if (!stored)
        return std::nullopt;
    EntityList<Entity> entities = resolveAll<Entity>(*stored);
    if (nilWhenEmpty && entities.isEmpty())
        return std::nullopt;
    return entities;
}

// The keys are written as a QVariantList of strings, one of the two forms storedKeys accepts. An
// empty list is passed on as a list and does not remove the entry, unlike an empty key in
// setStoredKey.
void BaseSettingsHandler::setStoredKeys(const QString& key, const QStringList& primaryKeys,
                                        bool notify)
{
    setValue(key, QVariant(QVariantList(primaryKeys.cbegin(), primaryKeys.cend())), notify);
}

std::optional<EntityList<TransactionType>> BaseSettingsHandler::reportsTransactionType() const
{
    return entityList<TransactionType>(keys::kReportsTransactionType, kEmptyList);
}

// The report filter setters pass true for notify, while the matching export setters pass false.
// Keep that difference when adding a filter to either group.
void BaseSettingsHandler::setReportsTransactionType(const EntityList<TransactionType>& types)
{
    setStoredKeys(keys::kReportsTransactionType, keysOf(types), true);
}

std::optional<EntityList<Categories>> BaseSettingsHandler::reportsCategory() const
{
    return entityList<Categories>(keys::kReportsCategory, kEmptyList);
}

void BaseSettingsHandler::setReportsCategory(const EntityList<Categories>& categories)
{
    setStoredKeys(keys::kReportsCategory, keysOf(categories), true);
}

// A nullopt here means no filter was stored; an empty list means one was stored but none of its
// classes resolves in the open profile.
std::optional<EntityList<ClassType>> BaseSettingsHandler::reportsClassType() const
{
    return entityList<ClassType>(keys::kReportsClassType, kEmptyList);
}

void BaseSettingsHandler::setReportsClassType(const EntityList<ClassType>& classes)
{
    setStoredKeys(keys::kReportsClassType, keysOf(classes), true);
}

std::optional<EntityList<Payee>> BaseSettingsHandler::reportsPayee() const
{
    return entityList<Payee>(keys::kReportsPayee, kEmptyList);
}

void BaseSettingsHandler::setReportsPayee(const EntityList<Payee>& payees)
{
    setStoredKeys(keys::kReportsPayee, keysOf(payees), true);
}

std::optional<EntityList<Balance>> BaseSettingsHandler::futureBalanceArray() const
{
    return entityList<Balance>(keys::kFutureBalanceArray, kNilWhenEmpty);
}

// Saving an empty list reads back as no selection, because futureBalanceArray uses kNilWhenEmpty;
// futureBalanceStart then begins from the cash accounts again.
void BaseSettingsHandler::setFutureBalanceArray(const EntityList<Balance>& accounts)
{
    setStoredKeys(keys::kFutureBalanceArray, keysOf(accounts), true);
}

std::optional<EntityList<Balance>> BaseSettingsHandler::exportCashFlow() const
{
    return entityList<Balance>(keys::kExportCashFlow, kNilWhenEmpty);
}

// Stores the export's own account filter. Unlike setReportsCashFlow it leaves the chart's
// selection alone.
void BaseSettingsHandler::setExportCashFlow(const EntityList<Balance>& accounts)
{
    setStoredKeys(keys::kExportCashFlow, keysOf(accounts), false);
}

std::optional<EntityList<TransactionType>> BaseSettingsHandler::exportTransactionType() const
{
    return entityList<TransactionType>(keys::kExportTransactionType, kEmptyList);
}

void BaseSettingsHandler::setExportTransactionType(const EntityList<TransactionType>& types)
{
    setStoredKeys(keys::kExportTransactionType, keysOf(types), false);
}

std::optional<EntityList<Categories>> BaseSettingsHandler::exportCategory() const
{
    return entityList<Categories>(keys::kExportCategory, kEmptyList);
}

void BaseSettingsHandler::setExportCategory(const EntityList<Categories>& categories)
{
    setStoredKeys(keys::kExportCategory, keysOf(categories), false);
}

std::optional<EntityList<ClassType>> BaseSettingsHandler::exportClassType() const
{
    return entityList<ClassType>(keys::kExportClassType, kEmptyList);
}

void BaseSettingsHandler::setExportClassType(const EntityList<ClassType>& classes)
{
    setStoredKeys(keys::kExportClassType, keysOf(classes), false);
}

std::optional<EntityList<Payee>> BaseSettingsHandler::exportPayee() const
{
    return entityList<Payee>(keys::kExportPayee, kEmptyList);
}

void BaseSettingsHandler::setExportPayee(const EntityList<Payee>& payees)
{
    setStoredKeys(keys::kExportPayee, keysOf(payees), false);
}

std::optional<EntityList<Balance>> BaseSettingsHandler::reportsCashFlow() const
{
    return entityList<Balance>(keys::kReportsCashFlow, kNilWhenEmpty);
}

// Replaces the chart's selection along with the report's. The link runs one way:
// setFutureBalanceArray changes the chart without touching the report filter.
void BaseSettingsHandler::setReportsCashFlow(const EntityList<Balance>& accounts)
{
    // The chart follows the report's accounts; both land in the file in one write.
    const QStringList accountKeys = keysOf(accounts);
    const QVariant stored(QVariantList(accountKeys.cbegin(), accountKeys.cend()));
    // Both inserts sit in one change call; two setStoredKeys calls would be two separate changes,
    // with a state in between where the chart and the report disagree.
    change(
        [&](QVariantMap& dictionary) {
            dictionary.insert(keys::kReportsCashFlow, stored);
            dictionary.insert(keys::kFutureBalanceArray, stored);
        },
        true);
}

// Gives the selection that editing starts from: the stored one if any of its accounts still
// resolves, otherwise the profile's cash and credit-card accounts. Returns nullopt when no profile
// is open or the account logic does not offer those lists.
std::optional<EntityList<Balance>> BaseSettingsHandler::futureBalanceStart() const
{
    if (auto selection = futureBalanceArray())
        return selection;
    const std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
    auto* lists =
        provider ? dynamic_cast<CashAccountLists*>(provider->getLogicForType<Balance>()) : nullptr;
    if (lists == nullptr)
        return std::nullopt;
    // Cash accounts come first and credit cards after them, each group in the order its list has.
    return lists->arrayCashAssets() + lists->arrayCashLiabilities();
}

// Adding to a selection that was never stored first turns the implicit default into an explicit
// one. With cash accounts A and B and nothing stored, adding C stores A, B, C and not just C. A
// null account changes nothing.
void BaseSettingsHandler::futureBalanceArrayAddItem(const std::shared_ptr<Balance>& account)
{
    if (!account)
        return;
    EntityList<Balance> accounts = futureBalanceStart().value_or(EntityList<Balance>());
    accounts.append(account);
    setFutureBalanceArray(accounts);
}

// Works from the same starting list as adding. With cash accounts A, B and C and nothing stored,
// removing B stores A and C, and from then on the selection is explicit.
void BaseSettingsHandler::futureBalanceArrayRemoveItem(const std::shared_ptr<Balance>& account)
{
    EntityList<Balance> accounts = futureBalanceStart().value_or(EntityList<Balance>());
    // The identity map keeps one object per account, so the same object is the same account.
    accounts.removeOne(account);
    setFutureBalanceArray(accounts);
}

// One entity by key.

std::shared_ptr<Categories> BaseSettingsHandler::incomeCategory() const
{
    // A stored key whose category is gone gives null here, but the entry stays, so
    // incomeCategoryPrimaryKey still returns the key.
    return resolve<Categories>(storedKey(keys::kIncomeCategoryPrimaryKey));
}

// Null, or a category without a primary key, removes the stored entry; the other category setters
// and setBalance behave the same way.
void BaseSettingsHandler::setIncomeCategory(const std::shared_ptr<Categories>& category)
{
    setStoredKey(keys::kIncomeCategoryPrimaryKey, keyOf(category));
}

std::shared_ptr<Categories> BaseSettingsHandler::outcomeCategory() const
{
    return resolve<Categories>(storedKey(keys::kOutcomeCategoryPrimaryKey));
}

void BaseSettingsHandler::setOutcomeCategory(const std::shared_ptr<Categories>& category)
{
    setStoredKey(keys::kOutcomeCategoryPrimaryKey, keyOf(category));
}

std::shared_ptr<Categories> BaseSettingsHandler::saleAssetsCategory() const
{
    return resolve<Categories>(storedKey(keys::kSaleAssetsCategoryPrimaryKey));
}

void BaseSettingsHandler::setSaleAssetsCategory(const std::shared_ptr<Categories>& category)
{
    setStoredKey(keys::kSaleAssetsCategoryPrimaryKey, keyOf(category));
}

std::shared_ptr<Categories> BaseSettingsHandler::paidAssetsCategory() const
{
    return resolve<Categories>(storedKey(keys::kPaidAssetsCategoryPrimaryKey));
}

void BaseSettingsHandler::setPaidAssetsCategory(const std::shared_ptr<Categories>& category)
{
    setStoredKey(keys::kPaidAssetsCategoryPrimaryKey, keyOf(category));
}

std::shared_ptr<Categories> BaseSettingsHandler::saleLiabilitiesCategory() const
{
    return resolve<Categories>(storedKey(keys::kSaleLiabilitiesCategoryPrimaryKey));
}

void BaseSettingsHandler::setSaleLiabilitiesCategory(const std::shared_ptr<Categories>& category)
{
    setStoredKey(keys::kSaleLiabilitiesCategoryPrimaryKey, keyOf(category));
}

std::shared_ptr<Categories> BaseSettingsHandler::paidLiabilitiesCategory() const
{
    return resolve<Categories>(storedKey(keys::kPaidLiabilitiesCategoryPrimaryKey));
}

void BaseSettingsHandler::setPaidLiabilitiesCategory(const std::shared_ptr<Categories>& category)
{
    setStoredKey(keys::kPaidLiabilitiesCategoryPrimaryKey, keyOf(category));
}

// The default account is kept under the cash-flow key, a separate entry from the report and export
// account lists.
std::shared_ptr<Balance> BaseSettingsHandler::balance() const
{
    return resolve<Balance>(storedKey(keys::kCashFlowPrimaryKey));
}

void BaseSettingsHandler::setBalance(const std::shared_ptr<Balance>& account)
{
    setStoredKey(keys::kCashFlowPrimaryKey, keyOf(account));
}

// Reads the same entry as incomeCategory but without looking the entity up, so it needs no open
// profile and does not tell whether the category still exists.
QString BaseSettingsHandler::incomeCategoryPrimaryKey() const
{
    return storedKey(keys::kIncomeCategoryPrimaryKey);
}

// The key is stored without checking that such a category exists; an empty key clears the setting
// for the entity getter too.
void BaseSettingsHandler::setIncomeCategoryPrimaryKey(const QString& primaryKey)
{
    setStoredKey(keys::kIncomeCategoryPrimaryKey, primaryKey);
}

QString BaseSettingsHandler::outcomeCategoryPrimaryKey() const
{
    return storedKey(keys::kOutcomeCategoryPrimaryKey);
}

void BaseSettingsHandler::setOutcomeCategoryPrimaryKey(const QString& primaryKey)
{
    setStoredKey(keys::kOutcomeCategoryPrimaryKey, primaryKey);
}

// Falls back to the type with identifier 0 when nothing is stored or the stored type no longer
// resolves. The fallback also goes through the open profile, so callers can still get null.
std::shared_ptr<TransactionType> BaseSettingsHandler::transactionType() const
{
    if (auto stored = resolve<TransactionType>(storedKey(keys::kTransactionType)))
        return stored;
    // A new transaction is an expense.
    return resolve<TransactionType>(TransactionType::primaryKeyForIndentifier(0));
}

// Accepts the base class and ignores null, objects of another class and types without a key.
// Unlike the category setters, passing null keeps the previous choice instead of clearing it.
void BaseSettingsHandler::setTransactionType(const std::shared_ptr<BaseObject>& transactionType)
{
    const auto type = std::dynamic_pointer_cast<TransactionType>(transactionType);
    if (!type || type->primaryKey().isEmpty())
        return;
    setStoredKey(keys::kTransactionType, type->primaryKey());
}

} // namespace dorvask
