// Storing a transaction that came from another store: the local version's balance effect taken
// back, its row re-keyed when the other store knows it under another key, the incoming version
// stored with its effect, then its attachments and the lists.

#include "foundation/Log.h"
#include "logic/BalanceLogic.h"
#include "logic/CategoryLogic.h"
#include "logic/LogicHelpers.h"
#include "logic/SyncLogic.h"
#include "logic/SyncTransport.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "storage/BaseProvider.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <sqlite3.h>

#include <algorithm>

namespace dorvask {

namespace {

using logichelpers::asTransaction;

bool isSystemType(const Transaction& t)
{
    const auto type = t.transactionType();
    return type && type->isSystemTransactionType();
}

// Whether the transaction's effect is in the account sums: it happened and is not deleted (a
// deleted opening balance or adjustment still counts).
bool carriesEffect(const Transaction& t)
{
    return t.isRegistered() && (!t.isDeleted() || isSystemType(t));
}

} // namespace

bool TransactionLogic::writeSyncObject(const TransactionPtr& transaction,
                                       const TransactionPtr& exist, const SyncPtr& sync,
                                       SyncLogic* syncLogic, bool sendiCloud)
{
    BaseProvider* store = provider();
    if (!sync || store == nullptr || (!transaction && !exist))
        return false;
    if (transaction && transaction->primaryKey().isEmpty())
        return false;
    findRowLogics();

    const bool deleting = sync->action() == Sync::Delete;
    // One key, one object: the live object stands for the local version.
    TransactionPtr local = exist;
    if (local) {
        if (const auto mapped = asTransaction(store->getObject(local->primaryKey())))
            local = mapped;
    }
    const QString oldKey = local ? local->primaryKey() : QString();
    const bool rekey = transaction && local && oldKey != transaction->primaryKey();
    // The other store's change file of the old key must go, so without a transport the local
    // row cannot take the new key.
    if (rekey && (syncLogic == nullptr || syncLogic->cloudLogic() == nullptr))
        return false;

    // What the incoming version brings; an object built here without lists brings nothing,
    // rather than whatever lies in the folder of its key.
    BaseModelObject::AttachmentList images;
    BaseModelObject::AttachmentList sounds;
    if (transaction && transaction->isImageArrayLoaded())
        images = transaction->imageArray();
    if (transaction && transaction->isSoundArrayLoaded())
        sounds = transaction->soundArray();

    return runChange("writeSyncObject:exist:sync:syncLogic:sendiCloud:", [&] {
        BaseProvider* current = provider();
        if (current == nullptr)
            return false;
        if (local) {
            // Registered first, so it runs last when the change fails: the rows are as before
            // again by then, and the lists show the local version rather than the incoming one.
            addUndo([this, local, transaction] {
                if (transaction)
                    checkRemoveObject(transaction);
                // The local version is the one the screens show: it reads its row again on the
                // main thread, whichever thread the merge failed on.
                restoreOnMain([this, local] {
                    reloadObject(local);
                    checkContainsObject(local);
                });
            });
            reloadObject(local);
        }

        const bool registerIncoming = transaction && !deleting && carriesEffect(*transaction);
        if (local && carriesEffect(*local) &&
            !unregisterTransaction(local, sendiCloud, !registerIncoming))
            return false;
        if (local)
            checkRemoveObject(local);

        if (rekey) {
            if (!current->getObject(oldKey)) {
                current->setObject(local, oldKey);
                addUndo([this, local, oldKey] {
                    if (BaseProvider* p = provider(); p != nullptr && p->getObject(oldKey) == local)
                        p->removeObjectForKey(oldKey);
                });
            }
            if (!replaceTransaction(oldKey, transaction->primaryKey()))
                return false;
        }
        if (provider() == nullptr)
            return false;

        if (registerIncoming && !registerTransaction(transaction, sendiCloud, true))
            return false;

        if (deleting) {
            if (local) {
                if (!deleteObject(local, true, sync, false, sendiCloud))
                    return false;
            } else {
                // Nothing to delete, but the journal keeps the delete, so an older add that
                // arrives later does not bring the transaction back.
                QList<SyncPtr> toSend;
                if (!editSyncForObject(transaction, Sync::Delete, sync, sendiCloud, toSend))
                    return false;
                announce(toSend, false);
            }
        } else if (local) {
            if (!editObject(transaction, true, sync, false, sendiCloud))
                return false;
            reloadObject(local);
            // The edit filed the other store's copy; a change passed on is not listed afresh,
            // so the live object, now holding what came, takes that copy's places right away.
            listLiveInsteadOf(transaction, local);
        } else if (!addObject(transaction, true, sync, false, sendiCloud)) {
            return false;
        }

        // Files and the other store's change file cannot be rolled back: they follow the
        // commit, so a failure leaves the local version's attachments where they are.
        current->afterCommit([this, syncLogic, rekey, oldKey, local, transaction, images, sounds,
                              deleting, sendiCloud] {
            if (provider() == nullptr)
                return;
            if (rekey) {
                if (SyncTransport* cloud = syncLogic->cloudLogic())
                    guardedCall("removeFromiCloudByPrimaryKey:",
                                [&] { cloud->removeFromiCloudByPrimaryKey(oldKey); });
            }
            if (local) {
                // The incoming version brings its own attachments.
                auto oldFiles = std::make_shared<Transaction>(Transaction::blank);
                oldFiles->setPrimaryKey(oldKey);
                if (!oldFiles->clearImageAndSoundArray())
                    logMessage(
                        QStringLiteral("Error: attachments of %1 stay on disk.").arg(oldKey));
            }
            if (transaction && !deleting) {
                transaction->setImageArray(images);
                transaction->setSoundArray(sounds);
                if (!writeAttachment(transaction))
                    logMessage(QStringLiteral("Error: attachments of %1 were not all written.")
                                   .arg(transaction->primaryKey()));
                if (local) {
                    local->loadImageArray();
                    local->loadSoundArray();
                }
            }
            // A change passed on to the other stores leaves the lists, the category and the
            // accounts to whoever applies it on a screen's behalf.
            if (sendiCloud || !transaction)
                return;
            refreshAfterIncoming(transaction, local, deleting);
        });
        return true;
    });
}

void TransactionLogic::refreshAfterIncoming(const TransactionPtr& transaction,
                                            const TransactionPtr& local, bool deleting)
{
    BaseProvider* store = provider();
    if (store == nullptr || !transaction)
        return;
    guardedCall("writeSyncObject:exist:sync:syncLogic:sendiCloud:", [&] {
        checkRemoveObject(transaction);
        if (transaction->hasPlanTransaction()) {
            // The template's open dates are listed afresh: the incoming occurrence may close one.
            if (const auto plan = asTransaction(getObject(transaction->planPrimaryKey()))) {
                reloadObject(plan);
                if (!plan->isDeleted()) {
                    checkRemoveObject(plan);
                    checkAddChildTransaction(plan);
                }
            }
        }
        if (!transaction->isDeleted() && !deleting) {
            if (local)
                reloadObject(local);
            const TransactionPtr filed = local ? local : transaction;
            if (transaction->isRegistered())
                checkContainsObject(filed);
            else
                checkAddChildTransaction(filed);
        }
        if (const auto category = transaction->category()) {
            if (auto* categories = store->logicFor<CategoryLogic, Categories>()) {
                categories->reloadObject(category);
                if (!categories->checkForGeneralCategory(category))
                    logMessage(QStringLiteral("Error: the category %1 was not split.")
                                   .arg(category->primaryKey()));
            }
        }
        if (auto* balances = store->logicFor<BalanceLogic, Balance>()) {
            for (const auto& account : {transaction->cashFlow(), transaction->secondCashFlow(),
                                        transaction->assets(), transaction->liabilities()}) {
                if (account)
                    balances->reloadObject(account);
            }
        }
    });
}

void TransactionLogic::listLiveInsteadOf(const TransactionPtr& incoming, const TransactionPtr& live)
{
    if (!incoming || !live || incoming == live)
        return;
    guardedCall("writeSyncObject:exist:sync:syncLogic:sendiCloud:", [&] {
        QMutexLocker lock(&periodMutex());
        for (auto* list : {&m_arrayAllOverdue, &m_arrayPlannedOfPeriod, &m_arrayRegisteredOfPeriod,
                           &m_arrayOverdueOfLeftPanelPeriod, &m_arrayPlannedOfLeftPanelPeriod,
                           &m_arrayRegisteredOfLeftPanelPeriod}) {
            if (*list)
                std::replace((*list)->begin(), (*list)->end(), incoming, live);
        }
        // Opening balances and adjustments are kept in the plain lists as well, by key.
        if (isSystemType(*incoming))
            BaseLogic::checkContainsObject(live);
    });
}

bool TransactionLogic::replaceTransaction(const QString& oldKey, const QString& newKey)
{
    BaseProvider* store = provider();
    if (store == nullptr || oldKey.isEmpty() || newKey.isEmpty())
        return false;
    if (oldKey == newKey)
        return true;
    return guarded("replaceTransaction:", false, [&] {
        // Occurrences already in memory follow their rows to the new key.
        QList<TransactionPtr> occurrences;
        if (!forEachRow("SELECT `primaryKey` FROM `transactions` WHERE `planPrimaryKey` = ?",
                        {oldKey}, [&](Statement& row) {
                            const QString key = sqliteColumnString(row.get(), 0, store->database());
                            if (const auto mapped = asTransaction(mappedObject(key)))
                                occurrences.append(mapped);
                        }))
            return false;

        static const char* const kStatements[] = {
            "UPDATE `transactions` SET `planPrimaryKey`=? WHERE `planPrimaryKey`=?",
            "UPDATE `transactions` SET `primaryKey`=? WHERE `primaryKey`=?",
        };
        for (const char* sql : kStatements) {
            Statement statement = store->prepareStatement(sql);
            if (!statement)
                return false;
            sqliteBindString(statement.get(), 1, newKey);
            sqliteBindString(statement.get(), 2, oldKey);
            if (store->sqlite3_step(statement) != SQLITE_DONE) {
                const char* message =
                    store->database() != nullptr ? sqlite3_errmsg(store->database()) : nullptr;
                logMessage(QStringLiteral("Error: failed to replase transaction with message '%1'.")
                               .arg(QString::fromUtf8(message != nullptr ? message : "")));
                store->showDatabaseErrorAlertOnce();
                return false;
            }
        }

        for (const auto& occurrence : std::as_const(occurrences))
            occurrence->setPlanPrimaryKey(newKey);
        const auto moved = asTransaction(mappedObject(oldKey));
        if (moved) {
            store->removeObjectForKey(oldKey);
            moved->setPrimaryKey(newKey);
            if (!store->getObject(newKey))
                store->setObject(moved, newKey);
        }
        // Should the caller's transaction roll back, memory names the old key again.
        addUndo([this, occurrences, moved, oldKey, newKey] {
            for (const auto& occurrence : occurrences)
                occurrence->setPlanPrimaryKey(oldKey);
            BaseProvider* p = provider();
            if (!moved || p == nullptr)
                return;
            if (p->getObject(newKey) == moved)
                p->removeObjectForKey(newKey);
            moved->setPrimaryKey(oldKey);
            p->setObject(moved, oldKey);
        });
        return true;
    });
}

void TransactionLogic::reloadObjectData(const QString& primaryKey)
{
    if (primaryKey.isEmpty() || provider() == nullptr)
        return;
    guardedCall("reloadObjectData:", [&] {
        if (const auto t = asTransaction(getObject(primaryKey))) {
            t->loadImageArray();
            t->loadSoundArray();
        }
    });
}

} // namespace dorvask
