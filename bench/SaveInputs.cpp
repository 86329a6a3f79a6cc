/*
 * Picks one transaction type, account, category, class type and payee from an open profile and
 * builds editor values from them. saveInputsOf reads the profile and gives either a full set or
 * nothing, so saveValues can copy its pointers without checking them. The number n alone then sets
 * one save's sum, date and description apart from another's.
 */
#include "SaveInputs.h"

#include "logic/BalanceLogic.h"
#include "logic/CategoryLogic.h"
#include "logic/PayeeLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "make-profile/ProfileMaker.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Payee.h"
#include "model/Periodicity.h"
#include "model/TransactionType.h"
#include "schema/DatabaseProvider.h"

namespace dorvask::bench {

std::optional<SaveInputs> saveInputsOf(DatabaseProvider& provider)
{
    auto* types = provider.logicFor<TransactionTypeLogic, TransactionType>();
    auto* balances = provider.logicFor<BalanceLogic, Balance>();
    auto* categories = provider.logicFor<CategoryLogic, Categories>();
    auto* payees = provider.logicFor<PayeeLogic, Payee>();
    if (!types || !balances || !categories || !payees)
        return std::nullopt;
    SaveInputs in;
    in.expense = types->getTransactionTypeByIdentifier(TransactionType::Expense);
    // value(1) is the second cash asset; with fewer than two it is a null pointer, which the check
    // below turns into no result.
    in.account = balances->arrayAllCashAssets().value(1);
    // A leaf: the editor refuses a category that has subcategories.
    for (const auto& top : categories->arrayOutcomeCategory()) {
        // The first top category settles the choice: its first child, or itself when it has none.
        const auto children = categories->arrayChildCategory(top);
        if (!in.category)
            in.category = children.isEmpty() ? top : children.first();
    }
    in.classType = provider.defaultClassType();
    in.payee = payees->getArray().value(0);
    if (!in.expense || !in.account || !in.category || !in.classType || !in.payee)
        return std::nullopt;
    return in;
}

TransactionEditorValues saveValues(const SaveInputs& in, int n)
{
    TransactionEditorValues values;
    values.transactionType = in.expense;
    values.cashFlow = in.account;
    values.category = in.category;
    values.classType = in.classType;
    values.payee = in.payee;
    // Sums run from 1 to 500 and repeat: n = 499 gives 500, n = 500 gives 1 again.
    values.sum = 1 + n % 500;
    values.date = ProfileMaker::moment().addSecs(-60 * (n + 1));
    values.description = QStringLiteral("bench %1").arg(n);
    values.periodicity = std::make_shared<Periodicity>();
    values.periodicity->setPeriodicityType(Periodicity::TypeOnce);
    values.periodicity->setCount(1);
    return values;
}

} // namespace dorvask::bench
