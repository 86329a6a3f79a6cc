#pragma once

// What the generator's steps share: the seeded random source, the open profile's logics and
// the entities made so far. Internal to the generator.

#include "logic/TransactionEditorValues.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace dorvask {

class Balance;
class BalanceLogic;
class Categories;
class CategoryLogic;
class ClassType;
class ClassTypeLogic;
class CurrencyLogic;
class DatabaseProvider;
class Payee;
class PayeeLogic;
class PlanItemLogic;
class Transaction;
class TransactionLogic;
class TransactionTypeLogic;

namespace profilemaker {

using TransactionPtr = std::shared_ptr<Transaction>;
using BalancePtr = std::shared_ptr<Balance>;
using CategoryPtr = std::shared_ptr<Categories>;

// One step of splitmix64: a fixed, portable mixer, so a seed means the same profile on every
// machine and compiler.
quint64 mix(quint64 value);

class Random
{
public:
    explicit Random(quint64 seed)
        : m_state(seed)
    {}
    quint64 next() { return mix(m_state++); }
    // 0 … bound-1; bound > 0.
    int below(int bound) { return static_cast<int>(next() % static_cast<quint64>(bound)); }
    bool chance(int percent) { return below(100) < percent; }
    // Whole cents from low to high.
    double amount(double low, double high);

private:
    quint64 m_state;
};

// One bank account whose statements the household imports.
struct StatementAccount
{
    BalancePtr account;
    // The bank's own number of the account.
    QString ofxAccountId;
    // The last statement was read in at this moment; later rows were typed in by hand.
    QDateTime lastStatement;
    // The earliest imported row and the last import's stamp, once there is one.
    QDateTime firstImported;
    QDateTime lastImport;
    int fitidCount = 0;
};

// The memo words the household's imports have taught so far, per category, and the keywords
// learned from them, as the program's own learning leaves them.
struct KeywordLearning
{
    QHash<QString, QSet<QString>> wordsByCategory;
    // word → category key
    QHash<QString, QString> keywords;
};

struct Profile
{
    DatabaseProvider* provider = nullptr;
    BalanceLogic* balances = nullptr;
    CategoryLogic* categories = nullptr;
    ClassTypeLogic* classes = nullptr;
    CurrencyLogic* currencies = nullptr;
    PayeeLogic* payees = nullptr;
    PlanItemLogic* planItems = nullptr;
    TransactionLogic* transactions = nullptr;
    TransactionTypeLogic* types = nullptr;

    QList<BalancePtr> accounts;
    // The accounts money moves through every day: cash and credit cards.
    QList<BalancePtr> everyday;
    QList<CategoryPtr> incomeLeaves;
    QList<CategoryPtr> expenseLeaves;
    QList<std::shared_ptr<Payee>> payeeList;
    QList<std::shared_ptr<ClassType>> classList;

    // The household's checking account and the credit card paid from it.
    BalancePtr bank;
    BalancePtr card;
    // Accounts of the household plan by name.
    QHash<QString, BalancePtr> planAccounts;
    QList<StatementAccount> statementAccounts;
    KeywordLearning learning;
    int importedCount = 0;

    // Everyday rows go past the editor's save once their accounts have met it (see BulkRows).
    bool bulkRows = true;
    // The earliest saved row of each account as its first account (the save gave the account
    // its opening balance, dated before that row), and in any role (the save moved an opening
    // balance it had before that row). A row dated from then on leaves the opening balance
    // where it is, so needs nothing of the save but its rows.
    QHash<QString, QDateTime> openedFrom;
    QHash<QString, QDateTime> seenFrom;
};

// Lets the queues of the logics and what they hand to the main thread run dry, so the next
// write meets the same state on every run.
void settle(Profile& p);

// Runs fill inside one transaction of the provider: the logics' own transactions join it, so the
// rows are the ones they write, with one journal sync instead of one per row.
bool inOneTransaction(Profile& p, const std::function<bool()>& fill);

// A new key in the program's own form (from the seeded key source while the profile is made).
QString newKey();

// The editor's values of one everyday transaction of the type on the date.
TransactionEditorValues entry(Profile& p, Random& random, qint32 type, const QDateTime& date);

// Saves the editor's values as a new registered transaction; null when the save failed.
TransactionPtr save(Profile& p, const TransactionEditorValues& values);

// The household's accounts beyond the everyday ones, their links, and their twenty years of
// purchases, sales, loans, repayments and card payments, with a few receipts attached.
bool addHouseholdAccounts(Profile& p);
bool addHouseholdRows(Profile& p, Random& random);
int householdRowCount();

// Budget lines of every leaf category over the twenty years.
bool addBudget(Profile& p, Random& random);

// Statement imports of the bank accounts.
void prepareStatementAccounts(Profile& p);
// The statement account of the row's account when this row is one of the ~20 % the household
// imports; null otherwise.
StatementAccount* importedInto(Profile& p, Random& random, const TransactionEditorValues& values);
// Stores the row as an imported one with its statement details and import log entry; now and
// then a hand-typed copy entered earlier gives way to it.
bool addImported(Profile& p, Random& random, StatementAccount& statement,
                 TransactionEditorValues values);
// The bank fields, the reported balance of every statement account and the learned keywords.
bool finishStatements(Profile& p);
// The checking account's statement file (ProfileMaker::statementFileName()) in the documents
// folder.
bool writeStatementFile(Profile& p);

} // namespace profilemaker
} // namespace dorvask
