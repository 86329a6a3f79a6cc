#pragma once

#include "LogicTestProfile.h"
#include "foundation/SerialQueue.h"
#include "foundation/ShellHooks.h"
#include "logic/LogicRegistry.h"
#include "logic/TransactionLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "model/Balance.h"
#include "model/Periodicity.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "support/FakeLocalNotificationCenter.h"

#include <QDateTime>

#include <memory>

namespace dorvask::test {

// A moment of the device's time zone.
inline QDateTime day(int year, int month, int dayOfMonth, int hour = 10, int minute = 0)
{
    return QDateTime(QDate(year, month, dayOfMonth), QTime(hour, minute));
}

// An open profile with the transaction logic at hand, alerts recorded and the reminder
// scheduler faked.
struct TransactionFixture
{
    using TransactionPtr = TransactionLogic::TransactionPtr;
    // The rule type make() reads as "no rule".
    static constexpr qint32 kNoRule = -2;

    TransactionFixture()
        : shell(std::make_shared<RecordingShellHooks>())
    {
        ShellHooks::setCurrent(shell);
        profile = std::make_unique<LogicTestProfile>(registerLogics);
        if (profile->isValid()) {
            logic = profile->provider().logicFor<TransactionLogic, Transaction>();
            types = profile->provider().logicFor<TransactionTypeLogic, TransactionType>();
        }
        shell->forgetCalls();
    }
    ~TransactionFixture()
    {
        if (logic != nullptr)
            logic->qReloadNotification().waitUntilIdle();
        profile.reset();
        ShellHooks::setCurrent(nullptr);
    }
    TransactionFixture(const TransactionFixture&) = delete;
    TransactionFixture& operator=(const TransactionFixture&) = delete;

    [[nodiscard]] bool isValid() const { return logic != nullptr && types != nullptr; }

    // An account row, its object in the identity map; null when the row was not written.
    std::shared_ptr<Balance> account()
    {
        auto balance = std::make_shared<Balance>();
        balance->setName(QStringLiteral("Cash"));
        if (!profile->exec(QStringLiteral("INSERT INTO `balance` (`primaryKey`, `name`) VALUES "
                                          "('%1', 'Cash')")
                               .arg(balance->primaryKey())))
            return nullptr;
        profile->provider().setObject(balance, balance->primaryKey());
        return balance;
    }

    // An expense of the class on the account, repeating by the rule (no rule for a one-off row).
    TransactionPtr make(qint32 classType, const QDateTime& date, qint32 periodicityType = kNoRule,
                        qint32 count = 1, const std::shared_ptr<Balance>& cashFlow = nullptr)
    {
        auto t = std::make_shared<Transaction>();
        t->setTransactionType(types->getTransactionTypeByIdentifier(TransactionType::Expense));
        t->setTransactionClassType(classType);
        if (cashFlow)
            t->setCashFlow(cashFlow);
        t->setDate(date);
        t->setSum(10);
        if (periodicityType == kNoRule) {
            t->setPeriodicity(nullptr);
        } else {
            auto rule = std::make_shared<Periodicity>();
            rule->setPeriodicityType(periodicityType);
            rule->setCount(count);
            t->setPeriodicity(rule);
        }
        return t;
    }

    FakeLocalNotificationCenter center;
    std::shared_ptr<RecordingShellHooks> shell;
    std::unique_ptr<LogicTestProfile> profile;
    TransactionLogic* logic = nullptr;
    TransactionTypeLogic* types = nullptr;
};

} // namespace dorvask::test
