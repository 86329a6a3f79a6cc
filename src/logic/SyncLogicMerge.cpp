#include "foundation/DateWithString.h"
#include "foundation/Log.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "logic/BaseSyncLogic.h"
#include "logic/CategoryLogic.h"
#include "logic/ChangeFile.h"
#include "logic/CurrencyLogic.h"
#include "logic/LogicHelpers.h"
#include "logic/PlanItemLogic.h"
#include "logic/SyncLogic.h"
#include "model/Balance.h"
#include "model/BaseGuideObject.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Currency.h"
#include "model/ImportTransactionLog.h"
#include "model/Ofx.h"
#include "model/OfxBalance.h"
#include "model/Payee.h"
#include "model/PlanItem.h"
#include "model/Transaction.h"
#include "platform/KeychainItemWrapper.h"
#include "schema/DatabaseProvider.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace dorvask {

namespace {

using logichelpers::wholeSeconds;

// Shorter names are the program's own pictures, which every copy has already.
constexpr qsizetype kMinCustomImageNameLength = 11;

bool isCurrencyCode(const QString& code)
{
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Z]{3}\\z"));
    return pattern.match(code).hasMatch();
}

// The logic class that stores the entities of a journal table.
QString logicNameForTable(const QString& tableName)
{
    if (tableName == QLatin1String("payee"))
        return Payee::staticGetClassLogic();
    if (tableName == QLatin1String("classType"))
        return ClassType::staticGetClassLogic();
    if (tableName == QLatin1String("category"))
        return Categories::staticGetClassLogic();
    if (tableName == QLatin1String("balance"))
        return Balance::staticGetClassLogic();
    if (tableName == QLatin1String("planItem"))
        return PlanItem::staticGetClassLogic();
    if (tableName == QLatin1String("transactions"))
        return Transaction::staticGetClassLogic();
    if (tableName == QLatin1String("ofx"))
        return Ofx::staticGetClassLogic();
    if (tableName == QLatin1String("importedTransactionLog"))
        return QStringLiteral("ImportTransactionLogLogic");
    if (tableName == QLatin1String("ofxBalance"))
        return OfxBalance::staticGetClassLogic();
    return {};
}

bool hasAcceptedImageName(const KeyedObjectPtr& object)
{
    const auto guide = std::dynamic_pointer_cast<BaseGuideObject>(object);
    return !guide || SyncLogic::isAcceptedImageName(guide->imageName());
}

// A change of where or as whom the account logs in to its bank: the password stored for the
// old bank must not go to the new one.
bool bankLoginChanged(const Balance& local, const Balance& incoming)
{
    return local.ofxFIUrl() != incoming.ofxFIUrl() || local.ofxFIId() != incoming.ofxFIId() ||
           local.ofxFIOrganization() != incoming.ofxFIOrganization() ||
           local.ofxUser() != incoming.ofxUser();
}

// False when a password stays that the keychain would not let go of; the user is told, as the
// account now names another bank that the old password must never reach.
bool clearBankPassword(Balance& balance)
{
    // Nothing stored is nothing to clear, so a locked keychain stops nothing then; an unreadable
    // one may still hold a password.
    if (balance.ofxPassword().isEmpty() &&
        KeychainItemWrapper(balance.keychainKey()).loadStatus() != KeychainStatus::Failed)
        return true;
    if (balance.setOfxPassword(QStringLiteral("")))
        return true;
    logMessage(QStringLiteral("The bank password of the account %1 could not be cleared")
                   .arg(balance.primaryKey()));
    ShellHooks::current()->showErrorAlertWihMessage(
        Strings::text("ErrorBankPasswordKeychainMessage"));
    return false;
}

} // namespace

SyncLogic::SyncIndicatorScope::SyncIndicatorScope()
    : m_hooks(ShellHooks::current())
{
    m_hooks->showSyncIndicator();
}

SyncLogic::SyncIndicatorScope::~SyncIndicatorScope()
{
    m_hooks->hideSyncIndicator();
}

bool SyncLogic::isAcceptedRecord(const SyncPtr& sync)
{
    if (!sync || !isAcceptedItemId(sync->tableName(), sync->itemId()))
        return false;
    const KeyedObjectPtr object = sync->object();
    if (!object)
        return true;
    // Another key than the record's would let a record overwrite an item it does not name.
    if (!object->primaryKey().isEmpty() && object->primaryKey() != sync->itemId())
        return false;
    if (tableNameByObject(object) != sync->tableName())
        return false;
    if (!hasAcceptedImageName(object))
        return false;
    // A category brings its children and names its parent; they are stored and looked up by
    // key like the category itself.
    if (const auto category = std::dynamic_pointer_cast<Categories>(object)) {
        const QString parentKey = category->parentCategoryPrimaryKey();
        if (!parentKey.isEmpty() && !ChangeFile::isItemKey(parentKey))
            return false;
        if (category->isCategoryArrayLoaded()) {
            for (const auto& child : category->categoryArray()) {
                if (child && (!ChangeFile::isItemKey(child->primaryKey()) ||
                              !isAcceptedImageName(child->imageName())))
                    return false;
            }
        }
    }
    return true;
}

bool SyncLogic::isNewerThanJournal(const SyncPtr& sync)
{
    const SyncPtr local = getSync(sync->itemId());
    if (!local)
        return wholeSeconds(sync->systemDate()) > 0;
    if (wholeSeconds(sync->systemDate()) != wholeSeconds(local->systemDate()))
        return wholeSeconds(sync->systemDate()) > wholeSeconds(local->systemDate());
    // The archives are compared only between records of one device, which only records of
    // older versions are: the local one is read with its object for that.
    if (sync->device() != local->device())
        return isPreferredRecord(sync, local);
    return isPreferredRecord(sync, localRecordWithObject(sync->itemId()));
}

namespace {

// The record's archive as every machine would read it: the counter and the schema version are
// each machine's own stamps (the journal keeps neither, so a stored record has none), and the
// record goes through one write and read first, so a local object and the same object read back
// from a change file give the same bytes.
QByteArray tieBreakArchive(const SyncPtr& sync)
{
    auto copy = std::make_shared<Sync>(*sync);
    copy->setSyncCount(0);
    copy->setVersionDatabase(0);
    const QByteArray written = ChangeFile::encode(copy).value_or(QByteArray());
    const auto readBack = std::dynamic_pointer_cast<Sync>(ChangeFile::decode(written));
    if (!readBack)
        return written;
    readBack->setSyncCount(0);
    readBack->setVersionDatabase(0);
    return ChangeFile::encode(readBack).value_or(written);
}

} // namespace

QString SyncLogic::logicNameByTableName(const QString& tableName)
{
    return logicNameForTable(tableName);
}

bool SyncLogic::isPreferredRecord(const SyncPtr& first, const SyncPtr& second)
{
    if (!first)
        return false;
    if (!second)
        return true;
    const qint64 a = wholeSeconds(first->systemDate());
    const qint64 b = wholeSeconds(second->systemDate());
    if (a != b)
        return a > b;
    // One device never dates two changes of an item in one second, so the device settles a tie
    // alike on every machine; a record of an older version, which names none, loses it.
    if (first->device() != second->device())
        return first->device() > second->device();
    return tieBreakArchive(first) > tieBreakArchive(second);
}

SyncPtr SyncLogic::localRecordWithObject(const QString& itemId)
{
    SyncPtr local = getSync(itemId);
    BaseProvider* store = provider();
    if (!local || store == nullptr)
        return local;
    if (auto* logic = dynamic_cast<BaseSyncLogic*>(store->getLogicForType(
            classByTableName(local->tableName()), logicNameForTable(local->tableName()))))
        local->setObject(logic->getObject(itemId));
    return local;
}

bool SyncLogic::syncObject(const SyncPtr& sync, QList<SyncPtr>* arrayForPartlyObject,
                           bool sendiCloud)
{
    if (provider() == nullptr)
        return false;
    // A record in a form this program never writes is refused for good: parking it would only
    // bring it back.
    if (!isAcceptedRecord(sync))
        return false;
    return guarded("syncObject", false, [&] {
        BaseProvider* store = provider();
        if (store == nullptr)
            return false;
        const KeyedObjectPtr object = sync->object();
        const QString tableName = sync->tableName();

        // A table whose logic this program does not have yet (the statement import's) is no
        // failure of the other store; the record simply cannot be applied here.
        auto* logic = dynamic_cast<BaseSyncLogic*>(
            store->getLogicForType(classByTableName(tableName), logicNameForTable(tableName)));
        if (logic == nullptr)
            return false;
        const KeyedObjectPtr existing = logic->getObject(sync->itemId());

        // Currencies arrive even with a record that is then skipped, so the next record that
        // needs one finds it.
        if (const auto category = std::dynamic_pointer_cast<Categories>(object)) {
            checkCurrency(category);
            if (category->isCategoryArrayLoaded()) {
                for (const auto& child : category->categoryArray())
                    checkCurrency(child);
            }
            if (!category->parentCategoryPrimaryKey().isEmpty())
                checkCurrency(category->parentCategory());
        } else if (std::dynamic_pointer_cast<PlanItem>(object) ||
                   std::dynamic_pointer_cast<Balance>(object)) {
            checkCurrency(object);
        }

        if (std::dynamic_pointer_cast<Transaction>(object) ||
            tableName == QLatin1String("transactions"))
            return syncTransaction(sync, std::dynamic_pointer_cast<Transaction>(existing),
                                   sendiCloud, arrayForPartlyObject);
        if (std::dynamic_pointer_cast<PlanItem>(object))
            return syncPlanItem(sync, sendiCloud, arrayForPartlyObject);

        if (!isNewerThanJournal(sync))
            return false;

        const SyncIndicatorScope indicator;
        if (std::dynamic_pointer_cast<Balance>(object))
            return syncBalance(sync, existing, sendiCloud);
        if (std::dynamic_pointer_cast<Categories>(object) || tableName == QLatin1String("category"))
            return syncCategory(sync, false);
        return syncReference(sync, *logic, existing, sendiCloud);
    });
}

bool SyncLogic::syncBalance(const SyncPtr& sync, const KeyedObjectPtr& existing, bool sendiCloud)
{
    const auto balance = std::dynamic_pointer_cast<Balance>(sync->object());
    BaseProvider* store = provider();
    auto* balances = store != nullptr ? store->logicFor<BalanceLogic, Balance>() : nullptr;
    if (balances == nullptr || !balance)
        return false;
    const auto local = std::dynamic_pointer_cast<Balance>(existing);
    const bool clearPassword =
        local && sync->action() != Sync::Delete && bankLoginChanged(*local, *balance);

    if (local)
        balances->checkRemoveObject(local);
    bool stored = true;
    if (sync->action() == Sync::Delete) {
        if (local)
            stored = balances->deleteObject(local, true, sync, false, sendiCloud);
    } else if (local) {
        stored = balances->editObject(balance, true, sync, false, sendiCloud, false);
    } else {
        stored = balances->addObject(balance, true, sync, false, sendiCloud);
    }

    const auto kept =
        std::dynamic_pointer_cast<Balance>(refileAfterMerge(*balances, local, balance));
    if (!stored)
        return false;
    if (!local && sync->action() == Sync::Add)
        balances->reloadObject(balance);
    // The row is committed by now; inside a caller's transaction it is only once that ends.
    bool passwordCleared = true;
    if (clearPassword && kept) {
        if (store->inTransaction())
            store->afterCommit([kept] { (void)clearBankPassword(*kept); });
        else
            passwordCleared = clearBankPassword(*kept);
    }
    if (kept && sync->action() != Sync::Delete) {
        kept->setCalculateSum(false);
        balances->calcSum(kept);
    }
    if (!sendiCloud && balances->delegate() != nullptr)
        balances->sendDelegate();
    return passwordCleared;
}

bool SyncLogic::syncReference(const SyncPtr& sync, BaseLogic& baseLogic,
                              const KeyedObjectPtr& existing, bool sendiCloud)
{
    auto* syncing = dynamic_cast<BaseSyncLogic*>(&baseLogic);
    if (syncing == nullptr)
        return false;
    BaseSyncLogic& logic = *syncing;
    const KeyedObjectPtr object = sync->object();
    if (existing)
        logic.checkRemoveObject(existing);
    bool stored = false;
    if (sync->action() == Sync::Delete)
        stored = !existing || logic.deleteObject(existing, true, sync, false, sendiCloud);
    else if (!object)
        stored = false;
    else if (existing)
        stored = logic.editObject(object, true, sync, false, sendiCloud);
    else
        stored = logic.addObject(object, true, sync, false, sendiCloud);
    refileAfterMerge(logic, existing, object);
    if (!stored)
        return false;

    // The account shows whether its bank's last balance matches and whether its last import
    // may hold duplicates, so the account the record names looks again (both accounts, should
    // the record have moved; the local one for a delete that came without its record).
    QStringList accounts;
    for (const KeyedObjectPtr& side : {existing, object}) {
        QString account;
        if (const auto bankBalance = std::dynamic_pointer_cast<OfxBalance>(side))
            account = bankBalance->balancePrimaryKey();
        else if (const auto logEntry = std::dynamic_pointer_cast<ImportTransactionLog>(side))
            account = logEntry->balancePrimaryKey();
        if (!account.isEmpty() && !accounts.contains(account))
            accounts.append(account);
    }
    for (const QString& account : std::as_const(accounts))
        refreshBalanceStatus(account);
    return true;
}

KeyedObjectPtr SyncLogic::refileAfterMerge(BaseLogic& logic, const KeyedObjectPtr& existing,
                                           const KeyedObjectPtr& incoming)
{
    if (!existing)
        return incoming;
    BaseProvider* store = provider();
    // A delete for good has taken the local object out of memory; it must not come back.
    if (store == nullptr || store->getObject(existing->primaryKey()) != existing)
        return nullptr;
    if (incoming && incoming != existing)
        logic.checkRemoveObject(incoming);
    logic.reloadObject(existing);
    logic.checkContainsObject(existing);
    return existing;
}

void SyncLogic::refreshBalanceStatus(const QString& balancePrimaryKey)
{
    BaseProvider* store = provider();
    if (store == nullptr || balancePrimaryKey.isEmpty())
        return;
    auto* balances = store->logicFor<BalanceLogic, Balance>();
    if (balances == nullptr)
        return;
    if (const auto balance =
            std::dynamic_pointer_cast<Balance>(balances->getObject(balancePrimaryKey)))
        balance->refreshStatus();
}

bool SyncLogic::syncPlanItem(const SyncPtr& sync, bool sendiCloud,
                             QList<SyncPtr>* arrayForPartlyObject)
{
    if (!sync || provider() == nullptr)
        return false;
    return guarded("syncPlanItem", false, [&] {
        BaseProvider* store = provider();
        if (store == nullptr)
            return false;
        const auto planItem = std::dynamic_pointer_cast<PlanItem>(sync->object());
        if (!planItem && sync->action() != Sync::Delete)
            return false;
        auto* planItems = store->logicFor<PlanItemLogic, PlanItem>();
        auto* categories = store->logicFor<CategoryLogic, Categories>();
        if (planItems == nullptr || categories == nullptr)
            return false;

        std::shared_ptr<Categories> category;
        if (planItem && !planItem->parentPrimaryKey().isEmpty()) {
            category = std::dynamic_pointer_cast<Categories>(
                categories->getObject(planItem->parentPrimaryKey()));
            if (!category) {
                if (arrayForPartlyObject != nullptr)
                    arrayForPartlyObject->append(sync);
                return false;
            }
        }

        const QString key = planItem ? planItem->primaryKey() : sync->itemId();
        const auto existing = std::dynamic_pointer_cast<PlanItem>(planItems->getObject(key));
        const SyncIndicatorScope indicator;

        if (sync->action() == Sync::Delete) {
            if (existing)
                return planItems->deleteObject(existing, true, sync, false, sendiCloud);
            // Nothing to delete here, but the journal learns of the delete, so an older copy
            // of the line arriving later does not bring it back.
            if (planItem && planItems->beginTransaction()) {
                QList<SyncPtr> toSend;
                if (planItems->editSyncForObject(planItem, sync->action(), sync, false, toSend))
                    (void)planItems->commitTransaction();
                else
                    planItems->rollbackTransaction();
            }
            return false;
        }

        const bool saved = planItems->savePlanItem(
            planItem, category, planItem->sum(), planItem->classType(), planItem->payee(),
            planItem->currency(), planItem->beginDate(), planItem->endDate(),
            planItem->periodicity(), true, sync, false, sendiCloud);
        // The local line, when there was one, shows what is stored now.
        if (saved && existing && existing != planItem) {
            planItems->reloadObject(existing);
            planItems->checkContainsObject(existing);
        }
        return saved;
    });
}

void SyncLogic::checkCurrency(const KeyedObjectPtr& object)
{
    std::shared_ptr<Currency> incoming;
    const auto category = std::dynamic_pointer_cast<Categories>(object);
    const auto planItem = std::dynamic_pointer_cast<PlanItem>(object);
    const auto balance = std::dynamic_pointer_cast<Balance>(object);
    if (category)
        incoming = category->storedCurrency();
    else if (planItem)
        incoming = planItem->currency();
    else if (balance)
        incoming = balance->currency();
    if (!incoming)
        return;
    BaseProvider* store = provider();
    if (store == nullptr || store->database() == nullptr)
        return;
    auto* currencies = store->logicFor<CurrencyLogic, Currency>();
    if (currencies == nullptr)
        return;

    guardedCall("checkCurrency", [&] {
        std::shared_ptr<Currency> local = currencies->getCurrency(incoming->key());
        if (!local) {
            // The code names a flag picture and is shown everywhere; a rate that is no usable
            // number would spread infinities through every total.
            if (!isCurrencyCode(incoming->key()))
                return;
            const double rate = incoming->rate();
            if (!(std::isfinite(rate) && rate > 0 && incoming->setRate(rate)) &&
                !incoming->setRate(1))
                return;
            incoming->setIsDefault(false);
            // Stored and filed without telling the currency screens: the merge's caller
            // refreshes observers once it is done.
            if (!currencies->addDirectObject(incoming))
                return;
            (void)currencies->BaseLogic::addObject(incoming);
            local = incoming;
        }
        if (category)
            category->setCurrency(local);
        else if (planItem)
            planItem->setCurrency(local);
        else if (balance)
            balance->setCurrency(local);
    });
}

bool SyncLogic::checkExistImage(const QImage& image, const QString& imageName)
{
    if (image.isNull() || imageName.size() < kMinCustomImageNameLength ||
        !isAcceptedImageName(imageName))
        return false;
    DatabaseProvider* profile = databaseProvider();
    if (profile == nullptr)
        return false;
    return guarded("checkExistImage", false, [&] {
        const QString fileName = imageName + QStringLiteral(".png");
        const QString path = profile->getFullGuideImagePath(fileName);
        // The folder check lives in the provider; the name must also come back unchanged.
        if (path.isEmpty() || QFileInfo(path).fileName() != fileName)
            return false;
        QFile file(path);
        // NewOnly: an icon that is already here stays as it is, even when two merges race.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return false;
        if (!image.save(&file, "PNG")) {
            file.close();
            file.remove();
            logMessage(QStringLiteral("The icon %1 could not be written").arg(fileName));
            return false;
        }
        file.close();
        return true;
    });
}

void SyncLogic::replaceObjectProvider(const KeyedObjectPtr& object)
{
    BaseProvider* store = provider();
    if (!object || object->primaryKey().isEmpty() || store == nullptr)
        return;
    guardedCall("replaceObjectProvider", [&] {
        const KeyedObjectPtr mapped = store->getObject(object->primaryKey());
        if (!mapped) {
            store->setObject(object, object->primaryKey());
            return;
        }
        if (auto* logic = dynamic_cast<BaseLogic*>(
                store->getLogicForType(mapped->archiveClassName(), mapped->getClassLogic())))
            logic->reloadObject(mapped);
    });
}

bool SyncLogic::firstObjectEarlySecond(const QDateTime& first, const QDateTime& second)
{
    return wholeSeconds(first) < wholeSeconds(second);
}

bool SyncLogic::isAcceptedItemId(const QString& tableName, const QString& key)
{
    return ChangeFile::isAcceptedItemId(tableName, key);
}

bool SyncLogic::isAcceptedImageName(const QString& imageName)
{
    // No icon at all, or a name this program made for a picture.
    return imageName.isEmpty() || ChangeFile::isItemKey(imageName);
}

} // namespace dorvask
