/*
 * Tests the look-ups that a statement import relies on, and the update of an account's opening
 * balance. Most tests write rows with SQL through Fixture::insert, which gives each row a new key
 * and remembers its label. They then query the logic and turn the answers back into labels, so
 * that expected results read as lists of names. A row and its statement record belong together
 * when the row's ofxId equals the record's primary key. The opening balance test goes through the
 * logic's own store instead, because it also compares the sums held in memory.
 */
#include "BudgetTestFixture.h"
#include "foundation/DateWithString.h"
#include "foundation/Strings.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/Ofx.h"
#include "model/OfxTransaction.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"

#include <QHash>
#include <QtTest>

#include <memory>

using namespace dorvask;

namespace {

using TransactionPtr = TransactionLogic::TransactionPtr;
using OfxTransactionList = TransactionLogic::OfxTransactionList;
using CategoryList = TransactionLogic::CategoryList;
using Condition = TransactionLogic::ConfirmationCondition;
using test::day;

// One row written straight to the table, so what is tested is the look-up, not the store.
struct Row
{
    // Not a column: it only names the row in the expected results.
    QString label;
    double sum = 10;
    // Rows that set no date share this one, so a test that depends on order has to set its own.
    QDateTime date = day(2024, 3, 1);
    // The type's identifier, which insert() turns into the primary key stored in the table.
    qint32 type = TransactionType::Expense;
    QString category;
    // Also the primary key of the row's record in `ofx`, if the test adds one.
    QString ofxId;
    QString cashFlow;
    QString secondCashFlow;
    // Independent of ofxId: a row without an id still counts as imported unless the test changes
    // this.
    qint32 classType = Transaction::Imported;
    int deleted = 0;
    QString checkNumber;
};

// Whatever is not passed keeps its default: a sum of 10, 1 March 2024, imported, not deleted, and
// no category or account.
Row row(const QString& label, qint32 type = TransactionType::Expense, const QString& ofxId = {})
{
    Row r;
    r.label = label;
    r.type = type;
    r.ofxId = ofxId;
    return r;
}

struct Fixture : test::BudgetFixture
{
    // Answers false when the statement fails, so callers wrap it in QVERIFY and a broken setup
    // does not pass for an empty result.
    bool insert(const Row& r)
    {
        // A new key per call lets a test insert changed copies of one Row without a clash.
        const QString key = BaseObject::generateNewPrimaryKey();
        // Each arg call fills the lowest markers still open, so the chain has to follow the order
        // of the columns; the call with five texts fills %4 to %8. Seventeen digits keep a double
        // exact, which matters where a sum is matched later, and the date is stored in whole
        // seconds.
        const bool written = profile->exec(
            QStringLiteral("INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, "
                           "`transactionTypePrimaryKey`, `categoryPrimaryKey`, `ofxId`, "
                           "`cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`, "
                           "`transactionClassType`, `isDeleted`, `checkNumber`) VALUES ('%1', %2, "
                           "%3, '%4', '%5', '%6', '%7', '%8', %9, %10, '%11')")
                .arg(key)
                .arg(r.sum, 0, 'g', 17)
                .arg(r.date.toSecsSinceEpoch())
                .arg(TransactionType::primaryKeyForIndentifier(r.type), r.category, r.ofxId,
                     r.cashFlow, r.secondCashFlow)
                .arg(r.classType)
                .arg(r.deleted)
                .arg(r.checkNumber));
        if (written)
            labelOf.insert(key, r.label);
        return written;
    }

    // The id has to be the ofxId of the row the record belongs to. Leaving the call out gives a
    // row whose record is missing.
    bool insertRecord(const QString& id, const QString& sic, const QString& payee)
    {
        return profile->exec(
            QStringLiteral("INSERT INTO `ofx` (`primaryKey`, `SIC`, `PAYEE`) VALUES "
                           "('%1', '%2', '%3')")
                .arg(id, sic, payee));
    }

    // Nothing found gives an empty text, and a transaction that insert() did not write gives "?",
    // so the two cannot be confused in a comparison.
    QString label(const TransactionPtr& t) const
    {
        return t ? labelOf.value(t->primaryKey(), QStringLiteral("?")) : QString();
    }
    // Keeps order and repeats, and shows a null line as "null", so a stray entry fails the
    // comparison instead of being dereferenced.
    QStringList labels(const OfxTransactionList& lines) const
    {
        QStringList names;
        for (const auto& line : lines)
            names.append(line ? label(line->transaction()) : QStringLiteral("null"));
        return names;
    }

    // Label by primary key, filled by insert() for rows that were really written.
    QHash<QString, QString> labelOf;
};

QStringList names(const CategoryList& categories)
{
    QStringList list;
    for (const auto& category : categories)
        list.append(category ? category->name() : QStringLiteral("null"));
    return list;
}

// A statement line of the flow with its record.
OfxTransaction line(Fixture& f, bool income, const QString& sic, const QString& payee)
{
    // Built in memory and not stored here, so the line under test does not add a match of its own
    // to the table.
    auto t = std::make_shared<Transaction>();
    t->setTransactionType(f.types->getTransactionTypeByIdentifier(
        income ? TransactionType::Income : TransactionType::Expense));
    auto record = std::make_shared<Ofx>();
    record->setSIC(sic);
    record->setPAYEE(payee);
    OfxTransaction statementLine;
    statementLine.setTransaction(t);
    statementLine.setOfx(record);
    return statementLine;
}

} // namespace

// Qt Test runs each slot as a test, except that a slot ending in _data supplies the rows for the
// slot of the same name. That slot runs once per row and builds a new Fixture each time.
class TransactionImportTest : public QObject
{
    Q_OBJECT

private slots:
    void statementIdLookups_data();
    void statementIdLookups();
    void importedRowsComeWithTheirRecords();
    void categoryGuessesKeepTheLinesFlow_data();
    void categoryGuessesKeepTheLinesFlow();
    void lastCategoryLooksOnlyAtTheNewestMatch();
    void duplicateCandidatesRunInStatementsOf330_data();
    void duplicateCandidatesRunInStatementsOf330();
    void accountFactsForTheImport();
    void openingUpdateAddsToTheCurrentOpening_data();
    void openingUpdateAddsToTheCurrentOpening();
};

void TransactionImportTest::statementIdLookups_data()
{
    QTest::addColumn<QString>("ofxId");
    // An empty text means that no transaction may be found.
    QTest::addColumn<QString>("found");
    // Tells whether the look-up limited to the first account finds the row too. For "id-b" the
    // general look-up succeeds and the limited one does not.
    QTest::addColumn<bool>("onFirstAccount");

    QTest::newRow("imported here") << QStringLiteral("id-a") << QStringLiteral("a") << true;
    QTest::newRow("imported into another account")
        << QStringLiteral("id-b") << QStringLiteral("b") << false;
    QTest::newRow("deleted and registered rows still count")
        << QStringLiteral("id-deleted") << QStringLiteral("deleted") << true;
    QTest::newRow("system rows never") << QStringLiteral("id-opening") << QString() << false;
    QTest::newRow("unknown") << QStringLiteral("id-none") << QString() << false;
}

void TransactionImportTest::statementIdLookups()
{
    QFETCH(QString, ofxId);
    QFETCH(QString, found);
    QFETCH(bool, onFirstAccount);

    Fixture f;
    QVERIFY(f.isValid());
    // No account is created for these two keys; the rows merely carry them, and that is enough for
    // the look-ups to tell the accounts apart.
    const QString first = BaseObject::generateNewPrimaryKey();
    const QString second = BaseObject::generateNewPrimaryKey();
    Row a = row(QStringLiteral("a"), TransactionType::Expense, QStringLiteral("id-a"));
    a.cashFlow = first;
    Row b = row(QStringLiteral("b"), TransactionType::Income, QStringLiteral("id-b"));
    b.cashFlow = second;
    Row deleted =
        row(QStringLiteral("deleted"), TransactionType::Expense, QStringLiteral("id-deleted"));
    deleted.cashFlow = first;
    // Deleted and registered at once, yet expected to be found: neither mark hides an id that has
    // been used before.
    deleted.deleted = 1;
    deleted.classType = Transaction::Registered;
    // It has an id and the first account like the row "a", so its type is what must keep it out.
    Row opening = row(QStringLiteral("opening"), TransactionType::OpeningBalance,
                      QStringLiteral("id-opening"));
    opening.cashFlow = first;
    // All four rows are present for every id, so each look-up has to pick the right one among the
    // others.
    for (const Row& r : {a, b, deleted, opening})
        QVERIFY(f.insert(r));

    QCOMPARE(f.label(f.logic->getTransactionByOfxId(ofxId)), found);
    QCOMPARE(f.logic->existTransactionByOfxId(ofxId, first), onFirstAccount);
    // The look-up limited to an account has to agree with the yes or no answer above: the same
    // row, or null.
    QCOMPARE(f.label(f.logic->getTransactionByOfxId(ofxId, first)),
             onFirstAccount ? found : QString());
}

void TransactionImportTest::importedRowsComeWithTheirRecords()
{
    Fixture f;
    QVERIFY(f.isValid());
    const auto food = f.addCategory(QStringLiteral("Food"), 2);
    QVERIFY(food);
    Row older = row(QStringLiteral("older"), TransactionType::Expense, QStringLiteral("r1"));
    older.category = food->primaryKey();
    older.date = day(2024, 3, 1);
    // A repayment, not an expense, to show that the listing for "not income" takes in more than
    // one type.
    Row newer = row(QStringLiteral("newer"), TransactionType::Repayment, QStringLiteral("r2"));
    newer.category = food->primaryKey();
    newer.date = day(2024, 3, 5);
    // Its statement record is gone: counted, never listed.
    Row bare = row(QStringLiteral("bare"), TransactionType::Expense, QStringLiteral("r3"));
    bare.category = food->primaryKey();
    // Has no category, so it can appear in the income listing but not among the food rows.
    Row salary = row(QStringLiteral("salary"), TransactionType::Income, QStringLiteral("r4"));
    // Has the food category and the default imported class but no ofxId, so the missing id is what
    // keeps it out of the listings and the count.
    Row typed = row(QStringLiteral("typed"), TransactionType::Expense);
    typed.category = food->primaryKey();
    for (const Row& r : {older, newer, bare, salary, typed})
        QVERIFY(f.insert(r));
    for (const QString& id : {QStringLiteral("r1"), QStringLiteral("r2"), QStringLiteral("r4")})
        QVERIFY(f.insertRecord(id, QStringLiteral("5411"), QStringLiteral("Shop")));

    // The listing by flow puts the row of 1 March before that of 5 March; the listing by category
    // below runs the other way.
    QCOMPARE(f.labels(f.logic->getOfxTransactionsArray(false)),
             (QStringList{QStringLiteral("older"), QStringLiteral("newer")}));
    const OfxTransactionList income = f.logic->getOfxTransactionsArray(true);
    QCOMPARE(f.labels(income), QStringList{QStringLiteral("salary")});
    // Checked first because the lines below dereference the record.
    QVERIFY(income.first()->ofx());
    QCOMPARE(income.first()->ofx()->primaryKey(), QStringLiteral("r4"));
    QCOMPARE(income.first()->ofx()->SIC(), QStringLiteral("5411"));
    QCOMPARE(income.first()->ofx()->PAYEE(), QStringLiteral("Shop"));
    QCOMPARE(f.labels(f.logic->getOfxTransactionsArrayByCategory(food->primaryKey())),
             (QStringList{QStringLiteral("newer"), QStringLiteral("older")}));
    // The three are older, newer and bare. The listing above has two, because bare has an id but
    // no record.
    QCOMPARE(f.logic->ofxTransactionsArrayCountByCategory(food->primaryKey()), qint64(3));
}

void TransactionImportTest::categoryGuessesKeepTheLinesFlow_data()
{
    QTest::addColumn<bool>("byPayee");
    QTest::addColumn<bool>("income");
    // The code or the payee to search for, depending on byPayee.
    QTest::addColumn<QString>("value");
    // Used by the payee look-up alone; an empty list there means no restriction.
    QTest::addColumn<QStringList>("candidates");
    QTest::addColumn<QStringList>("expected");

    const QString code = QStringLiteral("5411");
    const QString shop = QStringLiteral("Shop");
    // Two matching rows have category A, and the code look-up lists it for both, while the payee
    // look-up below reduces the same rows to A and B.
    QTest::newRow("code: one entry per row")
        << false << false << code << QStringList()
        << QStringList{QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("B")};
    QTest::newRow("payee: each category once")
        << true << false << shop << QStringList()
        << QStringList{QStringLiteral("A"), QStringLiteral("B")};
    // A matches the payee but is not a candidate, and Salary is a candidate but belongs to income
    // rows, so B is left.
    QTest::newRow("payee among the candidates")
        << true << false << shop << QStringList{QStringLiteral("B"), QStringLiteral("Salary")}
        << QStringList{QStringLiteral("B")};
    QTest::newRow("income line, code")
        << false << true << code << QStringList() << QStringList{QStringLiteral("Salary")};
    QTest::newRow("income line, payee")
        << true << true << shop << QStringList() << QStringList{QStringLiteral("Salary")};
    // An empty code or payee gives no guess, although matching expense rows are stored.
    QTest::newRow("no code") << false << false << QString() << QStringList() << QStringList();
    QTest::newRow("no payee") << true << false << QString() << QStringList() << QStringList();
}

void TransactionImportTest::categoryGuessesKeepTheLinesFlow()
{
    QFETCH(bool, byPayee);
    QFETCH(bool, income);
    QFETCH(QString, value);
    QFETCH(QStringList, candidates);
    QFETCH(QStringList, expected);

    Fixture f;
    QVERIFY(f.isValid());
    QHash<QString, std::shared_ptr<Categories>> categories;
    for (const QString& name : {QStringLiteral("A"), QStringLiteral("B")})
        categories.insert(name, f.addCategory(name, 2));
    categories.insert(QStringLiteral("Salary"), f.addCategory(QStringLiteral("Salary"), 1));
    // Checked up front, as the rows below dereference the categories without asking again.
    for (const auto& category : std::as_const(categories))
        QVERIFY(category);

    // Stored in this order: A, A, B, then an income row and a row of another merchant.
    const QList<std::pair<QString, qint32>> rows{
        {QStringLiteral("A"), TransactionType::Expense},
        {QStringLiteral("A"), TransactionType::Expense},
        {QStringLiteral("B"), TransactionType::Expense},
        {QStringLiteral("Salary"), TransactionType::Income}};
    int index = 0;
    // The four rows get the same code and payee, so the type alone separates the income row from
    // the expenses.
    for (const auto& [name, type] : rows) {
        const QString id = QStringLiteral("id-%1").arg(index++);
        Row r = row(name, type, id);
        r.category = categories.value(name)->primaryKey();
        QVERIFY(f.insert(r));
        QVERIFY(f.insertRecord(id, QStringLiteral("5411"), QStringLiteral("Shop")));
    }
    // Shares category B but has another code and payee. Were the code ignored, the first case
    // would give A, A, B, B instead of A, A, B.
    Row other = row(QStringLiteral("other"), TransactionType::Expense, QStringLiteral("id-x"));
    other.category = categories.value(QStringLiteral("B"))->primaryKey();
    QVERIFY(f.insert(other));
    QVERIFY(f.insertRecord(QStringLiteral("id-x"), QStringLiteral("5812"), QStringLiteral("Cafe")));

    // Only the field under test is filled; the other stays empty.
    const OfxTransaction statementLine =
        line(f, income, byPayee ? QString() : value, byPayee ? value : QString());
    CategoryList candidateList;
    for (const QString& name : candidates)
        candidateList.append(categories.value(name));
    const CategoryList guessed =
        byPayee ? f.logic->getCategoryArrayByOfxTransactionPAYEE(statementLine, candidateList)
                : f.logic->getCategoryArrayByOfxTransactionSIC(statementLine);
    QCOMPARE(names(guessed), expected);
}

// The newest row that matches decides alone: if its category cannot be found, the look-ups by code
// and by payee answer null and do not fall back to an older row.
void TransactionImportTest::lastCategoryLooksOnlyAtTheNewestMatch()
{
    Fixture f;
    QVERIFY(f.isValid());
    const auto kept = f.addCategory(QStringLiteral("Kept"), 2);
    QVERIFY(kept);
    // The key of a category that is never stored, as if it had been removed while its transactions
    // stayed.
    const QString gone = BaseObject::generateNewPrimaryKey();
    Row older = row(QStringLiteral("older"), TransactionType::Expense, QStringLiteral("o1"));
    older.category = kept->primaryKey();
    older.date = day(2024, 3, 1);
    Row newer = row(QStringLiteral("newer"), TransactionType::Expense, QStringLiteral("o2"));
    newer.category = gone;
    newer.date = day(2024, 3, 5);
    QVERIFY(f.insert(older) && f.insert(newer));
    QVERIFY(f.insertRecord(QStringLiteral("o1"), QStringLiteral("5411"), QStringLiteral("Shop")));
    QVERIFY(f.insertRecord(QStringLiteral("o2"), QStringLiteral("5411"), QStringLiteral("Shop")));

    // Both rows match the code and both keys, so the row of 5 March wins. Its category does not
    // exist, and the older row's category is not used in its place.
    QVERIFY(!f.logic->getLastCategoryByOfxTransactionsSIC(kept->primaryKey(), gone,
                                                          QStringLiteral("5411")));
    QVERIFY(!f.logic->getLastCategoryByOfxTransactionsPAYEE(kept->primaryKey(), gone,
                                                            QStringLiteral("Shop")));
    // The look-up without a code or payee behaves differently: with the same two keys it does
    // reach the stored category.
    QCOMPARE(f.logic->getLastCategoryByOfxTransactions(kept->primaryKey(), gone), kept);
    const QString absent = BaseObject::generateNewPrimaryKey();
    // With an unused key in place of the missing category's, the newer row no longer matches. The
    // row of 1 March is then the newest match and gives its category.
    QCOMPARE(f.logic->getLastCategoryByOfxTransactionsSIC(kept->primaryKey(), absent,
                                                          QStringLiteral("5411")),
             kept);
}

void TransactionImportTest::duplicateCandidatesRunInStatementsOf330_data()
{
    QTest::addColumn<int>("count");
    // Positions of the conditions that fit the stored payment; the others are made to miss.
    QTest::addColumn<QList<int>>("matchingAt");
    QTest::addColumn<QStringList>("expected");

    // No conditions must give no rows, not all of them.
    QTest::newRow("no conditions") << 0 << QList<int>() << QStringList();
    // Both matches fall into one statement: the row comes once.
    QTest::newRow("330 in one statement")
        << 330 << QList<int>{0, 329} << QStringList{QStringLiteral("payment")};
    // 331 take a second statement; a row matching in both runs is listed for each.
    QTest::newRow("331 in two statements")
        << 331 << QList<int>{0, 330}
        << QStringList{QStringLiteral("payment"), QStringLiteral("payment")};
}

// Builds the given number of conditions and compares the rows found, so the expected repeats show
// where the list of conditions is split: positions 0 to 329 run together and position 330 starts
// the next statement.
void TransactionImportTest::duplicateCandidatesRunInStatementsOf330()
{
    QFETCH(int, count);
    QFETCH(QList<int>, matchingAt);
    QFETCH(QStringList, expected);

    Fixture f;
    QVERIFY(f.isValid());
    const auto account = f.addAccount(0, QStringLiteral("Checking"));
    QVERIFY(account);
    Row payment = row(QStringLiteral("payment"));
    payment.sum = 25;
    payment.date = day(2024, 3, 5, 12);
    payment.cashFlow = account->primaryKey();
    // This copy and the next differ from the payment in one point each, the deleted mark and the
    // account, so either would be listed if that point were not checked.
    Row deleted = payment;
    deleted.label = QStringLiteral("deleted");
    deleted.deleted = 1;
    Row elsewhere = payment;
    elsewhere.label = QStringLiteral("elsewhere");
    elsewhere.cashFlow = BaseObject::generateNewPrimaryKey();
    for (const Row& r : {payment, deleted, elsewhere})
        QVERIFY(f.insert(r));

    QList<Condition> conditions;
    for (int index = 0; index < count; ++index) {
        Condition condition;
        // The other amounts start at 1000, so they cannot equal 25. All conditions share the same
        // dates, which leaves the amount to decide.
        condition.amount = matchingAt.contains(index) ? 25 : 1000 + index;
        condition.begin = day(2024, 3, 1, 0);
        // Both ends are included.
        condition.end = payment.date;
        conditions.append(condition);
    }
    QCOMPARE(f.labels(f.logic->getConfirmationTransactionsArrayForConditions(conditions, account)),
             expected);
}

void TransactionImportTest::accountFactsForTheImport()
{
    Fixture f;
    QVERIFY(f.isValid());
    const auto account = f.addAccount(0, QStringLiteral("Checking"));
    QVERIFY(account);
    const QString key = account->primaryKey();
    // Makes an expense on the account under test; rows that need another type or direction are
    // changed after the call.
    const auto onAccount = [&](const QString& label, const QDateTime& date, const QString& ofxId,
                               qint32 classType) {
        Row r = row(label, TransactionType::Expense, ofxId);
        r.date = date;
        r.cashFlow = key;
        r.classType = classType;
        return r;
    };
    // The earliest row of all, so it would show up in the first import date if its type and class
    // were ignored.
    Row opening =
        onAccount(QStringLiteral("opening"), day(2024, 1, 1), QString(), Transaction::Registered);
    opening.type = TransactionType::OpeningBalance;
    Row typedEarlier =
        onAccount(QStringLiteral("typed"), day(2024, 3, 1), QString(), Transaction::Registered);
    typedEarlier.checkNumber = QStringLiteral("101");
    typedEarlier.sum = 42.5;
    // Dated before every other import. If deleted rows counted, the expected date would be 1
    // February instead of 20 February.
    Row deletedImport = onAccount(QStringLiteral("deleted"), day(2024, 2, 1), QStringLiteral("d1"),
                                  Transaction::Imported);
    deletedImport.deleted = 1;
    // A transfer that names the account as its second cash flow only, so it is found only if both
    // columns are searched.
    Row incoming =
        onAccount(QStringLiteral("incoming"), day(2024, 3, 20), QString(), Transaction::Registered);
    incoming.type = TransactionType::Transfer;
    incoming.cashFlow = BaseObject::generateNewPrimaryKey();
    incoming.secondCashFlow = key;
    // The earliest import reached the account as a transfer's target.
    Row incomingImport = incoming;
    incomingImport.label = QStringLiteral("incomingImport");
    incomingImport.date = day(2024, 2, 20);
    incomingImport.classType = Transaction::Imported;
    for (const Row& r :
         {opening, typedEarlier, deletedImport, incoming, incomingImport,
          onAccount(QStringLiteral("march10"), day(2024, 3, 10), QStringLiteral("i2"),
                    Transaction::Imported),
          onAccount(QStringLiteral("march3"), day(2024, 3, 3), QString(), Transaction::Imported)})
        QVERIFY(f.insert(r));

    // Despite the method's name the earliest date is expected: the imports that are not deleted
    // date from 20 February, 3 March and 10 March. The first of them has no ofxId, so the class
    // marks it as an import.
    QCOMPARE(f.logic->getLastDateDCTransactionForCashFlow(account), day(2024, 2, 20));
    // Typed, the two incoming and the two imports; not the opening balance or the deleted row.
    QCOMPARE(f.logic->transactionsCountForBalance(account), qint64(5));
    QVERIFY(f.logic->hasTransactionsForBalance(account));
    // A second account whose only rows are of the two kinds that do not count, which must look the
    // same as having no transactions.
    const auto onlyOpening = f.addAccount(0, QStringLiteral("Only an opening"));
    QVERIFY(onlyOpening);
    Row itsOpening = opening;
    itsOpening.cashFlow = onlyOpening->primaryKey();
    Row itsDeleted = deletedImport;
    itsDeleted.cashFlow = onlyOpening->primaryKey();
    QVERIFY(f.insert(itsOpening) && f.insert(itsDeleted));
    QCOMPARE(f.logic->transactionsCountForBalance(onlyOpening), qint64(0));
    QVERIFY(!f.logic->hasTransactionsForBalance(onlyOpening));
    // Number and sum have to match together: 101 with 42.5 finds the row, and 101 with 42 finds
    // nothing.
    QCOMPARE(f.label(f.logic->getTransactionByCheckNumber(QStringLiteral("101"), 42.5, account)),
             QStringLiteral("typed"));
    QVERIFY(!f.logic->getTransactionByCheckNumber(QStringLiteral("101"), 42, account));
    // An account without imports has no such date, which is reported as an invalid QDateTime.
    QVERIFY(!f.logic->getLastDateDCTransactionForCashFlow(f.addAccount(0, QStringLiteral("New")))
                 .isValid());
}

void TransactionImportTest::openingUpdateAddsToTheCurrentOpening_data()
{
    QTest::addColumn<bool>("failing");
    QTest::newRow("stored") << false;
    QTest::newRow("edit fails") << true;
}

// Adds 30 to an opening balance of 20, once with a working table and once with one that refuses
// updates, and checks that the objects in memory and the database agree in both cases.
void TransactionImportTest::openingUpdateAddsToTheCurrentOpening()
{
    QFETCH(bool, failing);

    Fixture f;
    QVERIFY(f.isValid());
    const auto account = f.addAccount(0, QStringLiteral("Checking"), true);
    QVERIFY(account);
    const TransactionPtr opening =
        f.addTransaction(TransactionType::OpeningBalance, account, 20, day(2024, 1, 1));
    QVERIFY(opening);
    const TransactionPtr expense =
        f.addTransaction(TransactionType::Expense, account, 5, day(2024, 2, 1));
    QVERIFY(expense);
    // An expense that is not cleared makes the two sums of the account differ, so each can be
    // checked on its own.
    expense->setIsCleared(false);
    QVERIFY(f.logic->editObject(expense, true, SyncPtr(), false, false));
    // Makes every update of the table abort. It is created after the setup, whose own edits have
    // to succeed.
    if (failing)
        QVERIFY(f.profile->exec(QStringLiteral(
            "CREATE TRIGGER f BEFORE UPDATE ON `transactions` BEGIN SELECT RAISE(ABORT, 'x'); "
            "END")));
    // Taken after the setup and right before the call, so that a failed update can be compared
    // with the state it started from.
    const QString syncRows = f.profile->firstText(QStringLiteral("SELECT COUNT(*) FROM `sync`"));
    const double sumBefore = account->sum();
    const double clearedBefore = account->clearedSum();

    QCOMPARE(f.logic->updateOpenningTransactionForBalance(account, 30), !failing);
    f.settle();

    // The amount is added and does not replace the old one: 20 + 30 = 50. After a failure the
    // opening balance is still 20.
    const double expected = failing ? 20 : 50;
    // This is the object the test has held since the setup, so a failed edit must not leave the
    // new sum in memory either.
    QCOMPARE(opening->sum(), expected);
    QCOMPARE(f.profile
                 ->firstText(QStringLiteral("SELECT `sum` FROM `transactions` WHERE "
                                            "`primaryKey` = '%1'")
                                 .arg(opening->primaryKey()))
                 .toDouble(),
             expected);
    if (!failing) {
        // The new opening balance less the expense is 50 - 5 = 45, while the cleared sum leaves
        // the expense out and stays at 50.
        QCOMPARE(account->sum(), 45.0);
        QCOMPARE(account->clearedSum(), 50.0);
    } else {
        QCOMPARE(account->sum(), sumBefore);
        QCOMPARE(account->clearedSum(), clearedBefore);
        // A failed update must leave no entry in `sync` for a change that did not happen.
        QCOMPARE(f.profile->firstText(QStringLiteral("SELECT COUNT(*) FROM `sync`")), syncRows);
        // The failure is reported to the user exactly once.
        QCOMPARE(f.shell->errorAlerts().count(Strings::text("ErrorWorkDatabaseMessage")), 1);
    }
}

QTEST_GUILESS_MAIN(TransactionImportTest)
#include "tst_transactionimport.moc"
