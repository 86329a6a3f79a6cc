#pragma once

#include "BalanceTestFixture.h"
#include "logic/CategoryLogic.h"
#include "logic/CurrencyLogic.h"
#include "logic/PlanItemLogic.h"
#include "model/Categories.h"
#include "model/Currency.h"
#include "model/Periodicity.h"
#include "model/PlanItem.h"

#include <QDateTime>
#include <QString>

#include <memory>

namespace dorvask::test {

// An open profile with the account, transaction, category, currency and plan-line logics at
// hand. Plan lines can be written straight into their table, so the sums and rows built on them
// can be checked apart from the logic that saves lines.
struct BudgetFixture : BalanceFixture
{
    BudgetFixture()
    {
        if (profile->isValid()) {
            categories = profile->provider().logicFor<CategoryLogic, Categories>();
            currencies = profile->provider().logicFor<CurrencyLogic, Currency>();
            planItems = profile->provider().logicFor<PlanItemLogic, PlanItem>();
        }
    }

    [[nodiscard]] bool isValid() const
    {
        return BalanceFixture::isValid() && categories && currencies && planItems;
    }

    // A stored category of the flow (1 income, 2 expense), under the parent when one is given;
    // null when it was not stored.
    std::shared_ptr<Categories> addCategory(const QString& name, qint32 flowType,
                                            const std::shared_ptr<Categories>& parent = nullptr)
    {
        auto category = std::make_shared<Categories>();
        category->setName(name);
        category->setFlowType(flowType);
        if (parent)
            category->setParentCategory(parent);
        if (!categories->addObject(category))
            return nullptr;
        if (parent)
            parent->addCategory(category);
        return category;
    }

    // Sets the stored rate of the currency and of its loaded object.
    bool setRate(const QString& code, double rate)
    {
        if (!profile->exec(QStringLiteral("UPDATE `currency` SET `rate` = %1 WHERE `key` = '%2'")
                               .arg(rate, 0, 'g', 17)
                               .arg(code)))
            return false;
        if (auto currency = currencies->getCurrency(code))
            currencies->reloadObject(currency);
        return true;
    }

    // A plan line written straight into its table with its own rule row: `sum` per `count`
    // units of the rule type (Periodicity type: 1 day, 2 week, 4 month, 5 year), from begin to
    // end (null: open-ended). Answers the line's key, empty when a write failed.
    QString insertPlanLine(const QString& categoryKey, double sum, const QDateTime& begin,
                           const QDateTime& end, qint32 periodicityType, qint32 count = 1,
                           bool isIncome = false, const QString& currencyKey = QString(),
                           bool isCustom = false)
    {
        const QString key = newKey();
        const QString ruleKey = newKey();
        const auto seconds = [](const QDateTime& date) {
            return date.isValid() ? date.toSecsSinceEpoch() : 0;
        };
        const bool rule = profile->exec(
            QStringLiteral("INSERT INTO `periodicity` (`primaryKey`, `periodicityType`, "
                           "`isCustom`, `count`, `endDate`) VALUES ('%1', %2, %3, %4, 0)")
                .arg(ruleKey)
                .arg(periodicityType)
                .arg(isCustom ? 1 : 0)
                .arg(count));
        const bool line =
            rule &&
            profile->exec(
                QStringLiteral("INSERT INTO `planItem` (`primaryKey`, `parentPrimaryKey`, `sum`, "
                               "`beginDate`, `endDate`, `periodicityPrimaryKey`, `isIncome`, "
                               "`currencyKey`) VALUES ('%1', '%2', %3, %4, %5, '%6', %7, '%8')")
                    .arg(key, categoryKey)
                    .arg(sum, 0, 'g', 17)
                    .arg(seconds(begin))
                    .arg(seconds(end))
                    .arg(ruleKey)
                    .arg(isIncome ? 1 : 0)
                    .arg(currencyKey));
        // The logic's own save forgets the category's cached currency; a list loading on its
        // queue may have cached it before this line existed.
        if (line) {
            if (auto category =
                    std::dynamic_pointer_cast<Categories>(categories->getObject(categoryKey)))
                category->clearActualCurrency();
        }
        return line ? key : QString();
    }

    // A registered transaction of the type on the account in the category, stored through the
    // transaction logic; null when it was not stored.
    TransactionPtr addFact(qint32 identifier, const std::shared_ptr<Balance>& account, double sum,
                           const QDateTime& date, const std::shared_ptr<Categories>& category)
    {
        auto t = std::make_shared<Transaction>();
        t->setTransactionType(types->getTransactionTypeByIdentifier(identifier));
        t->setTransactionClassType(Transaction::Registered);
        t->setCashFlow(account);
        t->setCategory(category);
        t->setSum(sum);
        t->setDate(date);
        t->setPeriodicity(nullptr);
        if (!logic->addObject(t, true, SyncPtr(), false, false))
            return nullptr;
        return t;
    }

    static QString newKey() { return BaseObject::generateNewPrimaryKey(); }

    CategoryLogic* categories = nullptr;
    CurrencyLogic* currencies = nullptr;
    PlanItemLogic* planItems = nullptr;
};

} // namespace dorvask::test
