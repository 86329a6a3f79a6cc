/*
 * Renumbers accounts by their place in a list, in memory and in the `balance` table, and sends the
 * matching sync entries after the commit.
 */
#include "foundation/Log.h"
#include "logic/BalanceLogic.h"
#include "logic/Sync.h"
#include "model/Balance.h"
#include "storage/BaseProvider.h"

#include <QSet>

namespace dorvask {

// With A at 5 and B at 2, the list A, B leaves A at 0 and B at 1. Accounts not in the list keep
// their numbers here, even if one then equals a listed account's.
bool BalanceLogic::editIndexes(const BalanceList& balances)
{
    if (provider() == nullptr)
        return false;
    // The whole list is checked before anything changes, so a refusal has nothing to undo. A
    // repeated key would give one row two positions.
    QSet<QString> keys;
    for (const BalancePtr& balance : balances) {
        if (!balance || balance->primaryKey().isEmpty() || keys.contains(balance->primaryKey())) {
            logMessage(QStringLiteral("editIndexes: refused a list with a null, keyless or "
                                      "repeated account"));
            return false;
        }
        keys.insert(balance->primaryKey());
    }
    if (balances.isEmpty())
        return true;

    // Only the positions are put back on failure: anything else an editor holds on a shared
    // account is not this change's to undo.
    QList<qint32> before;
    before.reserve(balances.size());
    for (const BalancePtr& balance : balances)
        before.append(balance->indexNumber());
    // Old numbers are matched to accounts by place, so both lists must keep the same order.
    const auto putBack = [balances, before] {
        for (qsizetype i = 0; i < balances.size(); ++i)
            balances.at(i)->setIndexNumber(before.at(i));
    };
    for (qsizetype i = 0; i < balances.size(); ++i)
        balances.at(i)->setIndexNumber(qint32(i));

    QList<SyncPtr> toSend;
    const bool stored = runStoreChange(
        "editIndexes:",
        [&] {
            // The first failed write or sync entry ends the loop.
            for (const BalancePtr& balance : balances) {
                if (!execute("UPDATE `balance` SET indexNumber=? WHERE primaryKey=?",
                             {QString::number(balance->indexNumber()), balance->primaryKey()},
                             BaseProvider::WriteKind::Update) ||
                    !editSyncForObject(balance, Sync::Edit, SyncPtr(), true, toSend))
                    return false;
            }
            return true;
        },
        putBack);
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

} // namespace dorvask
