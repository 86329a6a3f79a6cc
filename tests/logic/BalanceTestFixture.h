#pragma once

#include "TransactionTestFixture.h"
#include "foundation/SerialQueue.h"
#include "logic/BalanceLogic.h"
#include "model/Balance.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <QThread>

#include <memory>

namespace dorvask::test {

// An open profile with the account and transaction logics at hand, alerts recorded and the
// reminder scheduler faked. Accounts and transactions are stored through the logics.
struct BalanceFixture : TransactionFixture
{
    BalanceFixture()
    {
        if (profile->isValid())
            balances = profile->provider().logicFor<BalanceLogic, Balance>();
    }
    ~BalanceFixture()
    {
        if (balances != nullptr)
            settle();
    }
    BalanceFixture(const BalanceFixture&) = delete;
    BalanceFixture& operator=(const BalanceFixture&) = delete;

    [[nodiscard]] bool isValid() const { return TransactionFixture::isValid() && balances; }

    // Waits until the account logic's queues ran dry and what they posted to the main thread
    // ran too.
    void settle()
    {
        QElapsedTimer timer;
        timer.start();
        do {
            balances->getSumQueue().waitUntilIdle();
            balances->statusQueue().waitUntilIdle();
            balances->directConnectQueue().waitUntilIdle();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        } while ((balances->getSumQueue().operationCount() > 0 ||
                  balances->statusQueue().operationCount() > 0 ||
                  balances->directConnectQueue().operationCount() > 0) &&
                 timer.elapsed() < 120000);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // A new account of the kind, stored through the logic with its journal record (no opening
    // transaction); null when it was not stored.
    std::shared_ptr<Balance> addAccount(qint32 kind, const QString& name = QStringLiteral("Acc"),
                                        bool useReconcile = false)
    {
        auto balance = std::make_shared<Balance>();
        balance->setName(name);
        balance->setBalanceType(kind);
        balance->setUseReconcile(useReconcile);
        if (!balances->addObject(balance, true, SyncPtr(), false, false))
            return nullptr;
        settle();
        return balance;
    }

    // A transaction of the type on the account, of the class (registered by default), stored
    // through the transaction logic; null when it was not stored.
    TransactionPtr addTransaction(qint32 identifier, const std::shared_ptr<Balance>& cashFlow,
                                  double sum, const QDateTime& date,
                                  qint32 classType = Transaction::Registered)
    {
        auto t = std::make_shared<Transaction>();
        t->setTransactionType(types->getTransactionTypeByIdentifier(identifier));
        t->setTransactionClassType(classType);
        t->setCashFlow(cashFlow);
        t->setSum(sum);
        t->setDate(date);
        t->setPeriodicity(nullptr);
        if (!logic->addObject(t, true, SyncPtr(), false, false))
            return nullptr;
        return t;
    }

    BalanceLogic* balances = nullptr;
};

} // namespace dorvask::test
