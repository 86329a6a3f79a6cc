/*
 * Opens a database under a fresh key and fills it with one payee, one cash account and five
 * registered expenses that refer to both. A failed open or add ends in a null result, so callers
 * test the pointer before using it.
 */
#pragma once

// A small profile as a new user makes one: an account, a payee and a few rows, beside whatever
// else the documents folder holds.

#include "logic/BalanceLogic.h"
#include "logic/PayeeLogic.h"
#include "logic/TransactionLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "model/Balance.h"
#include "model/Payee.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "schema/DatabaseProvider.h"

#include <QUuid>

#include <memory>

namespace dorvask::test {

inline std::shared_ptr<DatabaseProvider> openSmallProfile()
{
    // A new UUID for each call keeps two profiles opened in one test apart.
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    auto provider = DatabaseProvider::open(key);
    if (!provider)
        return nullptr;
    auto* payees = provider->logicFor<PayeeLogic, Payee>();
    auto* balances = provider->logicFor<BalanceLogic, Balance>();
    auto* transactions = provider->logicFor<TransactionLogic, Transaction>();
    auto* types = provider->logicFor<TransactionTypeLogic, TransactionType>();
    auto payee = std::make_shared<Payee>();
    payee->setName(QStringLiteral("Corner shop"));
    auto account = std::make_shared<Balance>();
    account->setName(QStringLiteral("Purse"));
    account->setBalanceType(Balance::kCash);
    // The payee goes first, and if it is refused the account isn't tried. Both are added before
    // the transactions that point at them.
    if (!payees->addObject(payee) || !balances->addObject(account, true, SyncPtr(), false, false))
        return nullptr;
    for (int i = 0; i < 5; ++i) {
        auto t = std::make_shared<Transaction>();
        t->setTransactionType(types->getTransactionTypeByIdentifier(TransactionType::Expense));
        t->setTransactionClassType(Transaction::Registered);
        t->setCashFlow(account);
        t->setPayee(payee);
        // The sums run 3.5, 4.5, 5.5, 6.5 and 7.5, 27.5 in total.
        t->setSum(3.5 + i);
        t->setPeriodicity(nullptr);
        // Nothing here removes earlier rows on failure: a refusal at i = 2 comes after two
        // transactions were added.
        if (!transactions->addObject(t, true, SyncPtr(), false, false))
            return nullptr;
    }
    return provider;
}

} // namespace dorvask::test
