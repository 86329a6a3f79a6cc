/*
 * Extends BudgetFixture for tests of reports: it registers the report logics, looks up the logics
 * of the open profile and offers short helpers that store payees, classes and transactions. A test
 * checks isValid() first, sets the period and adds its rows, then asks the report logic. The logic
 * pointers belong to the profile as it is open now, so reopen() fetches them again and copies
 * taken earlier must not be used after it.
 */
#pragma once

#include "logic/BudgetTestFixture.h"
#include "logic/ClassTypeLogic.h"
#include "logic/PayeeLogic.h"
#include "model/ClassType.h"
#include "model/Payee.h"
#include "reports/DiagramReportItem.h"
#include "reports/DiagramReportItemLogic.h"
#include "reports/ReportLogicRegistry.h"
#include "storage/SettingsHandler.h"

#include <QDateTime>
#include <QString>

#include <memory>

namespace dorvask::test {

// Midnight in local time. A day that does not exist, such as 30 February, gives an invalid
// QDateTime.
inline QDateTime midnight(int year, int month, int dayOfMonth)
{
    return QDateTime(QDate(year, month, dayOfMonth), QTime(0, 0));
}

// An open profile with the report logic, the payee and class logics and the settings at hand.
struct ReportFixture : BudgetFixture
{
    ReportFixture()
    {
        // Registered before the lookup, so that findLogics() can ask the provider for the report
        // logic. If the profile is not valid, the pointers stay null and isValid() returns false.
        registerReportLogics();
        if (profile->isValid())
            findLogics();
    }

    // Closes and opens the profile again, the logics at hand made anew; false when it did not
    // open.
    bool reopen()
    {
        // Pending work and reload notices are finished first, so that none of them runs into the
        // closing of the profile. After a failed reopen the pointers are not renewed and must not
        // be used.
        settle();
        logic->qReloadNotification().waitUntilIdle();
        if (!profile->reopen())
            return false;
        findLogics();
        return isValid();
    }

    [[nodiscard]] bool isValid() const
    {
        return BudgetFixture::isValid() && report && payees && classes && settings;
    }

    void period(const QDateTime& begin, const QDateTime& end)
    {
        settings->setReportsBeginDate(begin);
        settings->setReportsEndDate(end);
    }

    // A new profile starts with an account; reports that list accounts start without it.
    bool dropSeededAccounts()
    {
        if (!profile->exec(QStringLiteral("DELETE FROM `balance`")))
            return false;
        // The statement goes past BalanceLogic, which would still hold the deleted accounts in its
        // arrays.
        balances->clearArrays();
        return true;
    }

    // A stored payee; the key is taken as given when one is.
    std::shared_ptr<Payee> addPayee(const QString& name, const QString& key = QString())
    {
        auto payee = std::make_shared<Payee>();
        payee->setName(name);
        if (!key.isEmpty())
            payee->setPrimaryKey(key);
        return payees->addObject(payee) ? payee : nullptr;
    }

    std::shared_ptr<ClassType> addClass(const QString& name)
    {
        auto classType = std::make_shared<ClassType>();
        classType->setName(name);
        return classes->addObject(classType) ? classType : nullptr;
    }

    // The defaults describe a cleared, registered expense of zero without an account, so a test
    // names only the fields it is about.
    struct Row
    {
        qint32 type = TransactionType::Expense;
        std::shared_ptr<Balance> account{};
        double sum = 0;
        QDateTime date{};
        std::shared_ptr<Categories> category{};
        std::shared_ptr<Payee> payee{};
        std::shared_ptr<ClassType> classType{};
        qint32 rowClass = Transaction::Registered;
        std::shared_ptr<Balance> second{};
        std::shared_ptr<Balance> liability{};
        bool cleared = true;
        std::shared_ptr<Periodicity> rule{};
    };

    // Returns null when the logic does not take the transaction, so callers should check the
    // result.
    TransactionPtr add(const Row& row)
    {
        auto t = std::make_shared<Transaction>();
        t->setTransactionType(types->getTransactionTypeByIdentifier(row.type));
        t->setTransactionClassType(row.rowClass);
        t->setCashFlow(row.account);
        t->setSecondCashFlow(row.second);
        t->setLiabilities(row.liability);
        t->setSum(row.sum);
        // With a second account both sums are the same, so 50 leaves one side and 50 reaches the
        // other; without one the second sum is 0.
        t->setSecondSum(row.second ? row.sum : 0);
        t->setCategory(row.category);
        t->setPayee(row.payee);
        t->setClassType(row.classType);
        t->setIsCleared(row.cleared);
        t->setDate(row.date);
        t->setPeriodicity(row.rule);
        if (!logic->addObject(t, true, SyncPtr(), false, false))
            return nullptr;
        return t;
    }

    // Also sets the pointers inherited from BudgetFixture, so that after a reopen none of them is
    // left from the earlier provider state.
    void findLogics()
    {
        DatabaseProvider& provider = profile->provider();
        logic = provider.logicFor<TransactionLogic, Transaction>();
        types = provider.logicFor<TransactionTypeLogic, TransactionType>();
        balances = provider.logicFor<BalanceLogic, Balance>();
        categories = provider.logicFor<CategoryLogic, Categories>();
        currencies = provider.logicFor<CurrencyLogic, Currency>();
        planItems = provider.logicFor<PlanItemLogic, PlanItem>();
        report = provider.logicFor<DiagramReportItemLogic, DiagramReportItem>();
        payees = provider.logicFor<PayeeLogic, Payee>();
        classes = provider.logicFor<ClassTypeLogic, ClassType>();
        settings = provider.settingsHandler();
    }

    // Not owned here: these are filled by findLogics() and never deleted by the fixture.
    DiagramReportItemLogic* report = nullptr;
    PayeeLogic* payees = nullptr;
    ClassTypeLogic* classes = nullptr;
    std::shared_ptr<SettingsHandler> settings;
};

} // namespace dorvask::test
