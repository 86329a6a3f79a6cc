/*
 * Checks what the balance, asset cash-flow and transaction reports return for small hand-made
 * books. Most tests open their own AssetFixture, add accounts, categories and transactions, set a
 * period or filter, and compare what f.report returns with figures worked out by hand. An expected
 * report tree is written as one compact string, which describe builds from the real tree. The
 * condition text and the export currency rule are tested on bare model objects, with no profile
 * behind them. In the fixture tests accounts and links come before the transactions that rely on
 * them, and settle runs before sums are set by hand or rows are read back.
 */
#include "ReportTestFixture.h"
#include "foundation/ReportColors.h"
#include "reports/ReportTransaction.h"
#include "schema/ReportProvider.h"
#include "support/ScopedTimeZone.h"

#include <QObject>
#include <QtTest>

#include <memory>

using namespace dorvask;
using test::midnight;
using T = TransactionType::Identifier;
using Logic = DiagramReportItemLogic;

namespace {

// Account kind, name and sum of an account the balance report is built from.
struct Account
{
    qint32 kind = Balance::kCash;
    // Also what the filter column matches on, so two accounts of one table row that share a name
    // would both be chosen.
    QString name;
    double sum = 0;
};

// Compares against the first eight palette entries and returns the lowest index that matches, or
// -1 for a colour found in none of them.
int colorIndex(const QColor& color)
{
    for (unsigned int i = 0; i < 8; ++i) {
        if (reportcolors::reportItemColorAtIndex(i) == color)
            return int(i);
    }
    return -1;
}

// Turns the fixed keys of roots and groups into the short words of the expected strings. An empty
// result tells describe that the node is an account, to be shown by its name.
QString shortKey(const QString& key)
{
    if (key == Logic::kAssetsRootKey)
        return QStringLiteral("A");
    if (key == Logic::kLiabilitiesRootKey)
        return QStringLiteral("L");
    if (key == Logic::kCashGroupKey)
        return QStringLiteral("cash");
    if (key == Logic::kOtherAssetsGroupKey)
        return QStringLiteral("other");
    if (key == Logic::kCreditCardGroupKey)
        return QStringLiteral("card");
    if (key == Logic::kOtherLiabilitiesGroupKey)
        return QStringLiteral("debt");
    return QString();
}

// "A550[other400#0[House400#0] cash150#1[...]]": each node's short key or name, its value and,
// below the roots, its palette position.
QString describe(const ReportItem& item, bool root)
{
    // Roots and groups are recognised by key, so the expected strings do not depend on how their
    // names are worded or translated.
    QString text = shortKey(item.primaryKey());
    if (text.isEmpty())
        text = item.name();
    // QString::number writes a double with up to six significant digits and no trailing zeros:
    // 550.0 becomes "550".
    text += QString::number(item.value());
    // A colour outside the searched entries shows up as "#-1" and so fails the comparison visibly.
    if (!root)
        text += QLatin1Char('#') + QString::number(colorIndex(item.color()));
    QStringList children;
    // Children are taken in the report's own order and not sorted, so the string pins the order of
    // groups and accounts as well as their figures.
    for (const auto& child : item.items())
        children.append(describe(*child, false));
    if (!children.isEmpty())
        text += QLatin1Char('[') + children.join(QLatin1Char(' ')) + QLatin1Char(']');
    return text;
}

// Adds to the common fixture the two steps these tests repeat: an account with a given sum, and
// debts linked to an asset.
struct AssetFixture : test::ReportFixture
{
    // A failed creation is handed on as null, so callers check the pointer before using the
    // account.
    std::shared_ptr<Balance> account(qint32 kind, const QString& name, double sum)
    {
        auto created = addAccount(kind, name);
        if (created)
            created->setSum(sum);
        return created;
    }

    // The debts are put on the asset first because editLinksArray receives the asset alone,
    // without a list. Its result is passed on for the caller to verify.
    bool link(const std::shared_ptr<Balance>& asset, const BalanceLogic::BalanceList& debts)
    {
        asset->setLinksArray(debts);
        return balances->editLinksArray(asset);
    }
};

} // namespace

// addColumn and QFETCH carry the list through Qt's meta-type system. The macro specialises a Qt
// template, so it has to stand outside the anonymous namespace, after Account is complete.
Q_DECLARE_METATYPE(QList<Account>)

class AssetsReportTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls a slot ending in _data first and then runs the slot without that ending once
    // for each row added. Renaming one of a pair means renaming the other.
    void balanceReportGroupsAccounts_data();
    void balanceReportGroupsAccounts();
    void assetCashFlowSplitsDebtAndEquity();
    void assetCashFlowCountsTheReportRecordsClass_data();
    void assetCashFlowCountsTheReportRecordsClass();
    void assetsKeepListOrderWithinOneWholeUnit();
    void conditionParts_data();
    void conditionParts();
    void transactionListFollowsFilter();
    void transactionListReadsStoredRows();
    void periodEndCoversLongLastDay();
    void exportRowsCurrency_data();
    void exportRowsCurrency();
};

// Each row holds the accounts to create, the names to filter by (an empty list sets no filter) and
// the tree as describe writes it.
void AssetsReportTest::balanceReportGroupsAccounts_data()
{
    QTest::addColumn<QList<Account>>("accounts");
    QTest::addColumn<QStringList>("filter");
    QTest::addColumn<QString>("report");

    const Account cash1{Balance::kCash, QStringLiteral("C1"), 100};
    const Account cash2{Balance::kCash, QStringLiteral("C2"), 50};
    const Account house{Balance::kOtherAsset, QStringLiteral("House"), 400};
    const Account card{Balance::kCreditCard, QStringLiteral("Visa"), 30};
    // Name and value are joined without a gap: "C1100#0" is account C1 with 100 at palette
    // position 0. With a single account the group and the root show the same 100.
    QTest::newRow("only cash") << QList<Account>{cash1} << QStringList{}
                               << QStringLiteral("A100[cash100#0[C1100#0]]");
    // Cash adds up to 100 + 50 = 150, less than the 400 of the house, so the other assets come
    // first and take position 0. Positions start again at 0 inside each group, and the root shows
    // 550.
    QTest::newRow("larger group first")
        << QList<Account>{cash1, cash2, house} << QStringList{}
        << QStringLiteral("A550[other400#0[House400#0] cash150#1[C1100#0 C250#1]]");
    // Choosing the card leaves out cash and house, and the assets root disappears with them
    // instead of staying with a zero. The debt of 30 is shown as a positive value.
    QTest::newRow("filter names one card")
        << QList<Account>{cash1, house, card} << QStringList{QStringLiteral("Visa")}
        << QStringLiteral("L30[card30#0[Visa30#0]]");
    // Without accounts the report returns no root at all, so the joined text is empty.
    QTest::newRow("no account") << QList<Account>{} << QStringList{} << QString();
}

void AssetsReportTest::balanceReportGroupsAccounts()
{
    QFETCH(QList<Account>, accounts);
    QFETCH(QStringList, filter);
    QFETCH(QString, report);

    AssetFixture f;
    QVERIFY(f.isValid());
    // Accounts already in the profile would add to the totals, so they go before the row's own are
    // created.
    QVERIFY(f.dropSeededAccounts());
    QList<std::shared_ptr<Balance>> chosen;
    for (const Account& a : accounts) {
        const auto made = f.account(a.kind, a.name, a.sum);
        QVERIFY(made);
        if (filter.contains(a.name))
            chosen.append(made);
    }
    // With nothing to filter by, the setting is left untouched rather than overwritten with an
    // empty list.
    if (!chosen.isEmpty())
        f.settings->setReportsCashFlow(chosen);

    QStringList roots;
    for (const auto& root : f.report->dataAssetsLiabilities())
        roots.append(describe(*root, true));
    QCOMPARE(roots.join(QLatin1Char(' ')), report);
}

// A house worth 500 carries two linked debts. The test checks how its value and its cash flow
// divide between debt and equity, and which transactions count as cash flow.
void AssetsReportTest::assetCashFlowSplitsDebtAndEquity()
{
    AssetFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.account(Balance::kCash, QStringLiteral("Cash"), 0);
    const auto house = f.account(Balance::kOtherAsset, QStringLiteral("House"), 0);
    const auto loan = f.account(Balance::kOtherLiability, QStringLiteral("Loan"), 0);
    const auto mortgage = f.account(Balance::kOtherLiability, QStringLiteral("Mortgage"), 0);
    const auto bank = f.addCategory(QStringLiteral("Bank"), Categories::kExpense);
    QVERIFY(cash && house && loan && mortgage && bank);
    // The repayment below names the loan and not the house; this link is what brings its 50 into
    // the house's cash flow.
    QVERIFY(f.link(house, {loan, mortgage}));
    f.period(midnight(2024, 3, 1), midnight(2024, 3, 31));
    QVERIFY(f.add({.type = T::Repayment,
                   .account = cash,
                   .sum = 50,
                   .date = midnight(2024, 3, 5),
                   .category = bank,
                   .liability = loan}));
    // Borrowing 1000 on the other linked debt changes none of the expected figures: the cash flow
    // stays at -50, with a single outgoing entry.
    QVERIFY(f.add({.type = T::Borrowing,
                   .account = cash,
                   .sum = 1000,
                   .date = midnight(2024, 3, 6),
                   .liability = mortgage}));
    // The sums are assigned after settling, since sums still being worked out for the two new
    // transactions could replace the hand-set ones.
    f.settle();
    house->setSum(500);
    loan->setSum(120);
    mortgage->setSum(80);

    const auto items = f.report->dataAssetCashFlow();
    QCOMPARE(items.size(), 1);
    const AssetsReportItem& item = items.first();
    QCOMPARE(item.name(), QStringLiteral("House"));
    QCOMPARE(item.detail().itemName, QStringLiteral("House"));
    QCOMPARE(item.currentValue(), 500.0);
    // The debts add up to 120 + 80 = 200, which leaves 500 - 200 = 300 as equity.
    QCOMPARE(item.detail().currentValueDebt, 200.0);
    QCOMPARE(item.detail().currentValueEquity, 300.0);
    // Money going out is negative, and a repayment falls wholly on the debt side.
    QCOMPARE(item.cashFlow(), -50.0);
    QCOMPARE(item.detail().cashFlowDebt, -50.0);
    QCOMPARE(item.detail().outcomeArray.size(), 1);
    // The entry is named after the category, with the debt in brackets to tell repayments of
    // different debts apart.
    QCOMPARE(item.detail().outcomeArray.first().name, QStringLiteral("Bank (Loan)"));
    QCOMPARE(item.detail().outcomeArray.first().sum, -50.0);

    // Freshly opened, before the background sums publish links on the accounts.
    QVERIFY(f.reopen());
    // What is compared again follows from the stored rows and links. The sums set by hand above
    // are not part of it.
    const auto reopened = f.report->dataAssetCashFlow();
    QCOMPARE(reopened.size(), 1);
    QCOMPARE(reopened.first().detail().outcomeArray.size(), 1);
    QCOMPARE(reopened.first().detail().cashFlowDebt, -50.0);
}

void AssetsReportTest::assetCashFlowCountsTheReportRecordsClass_data()
{
    QTest::addColumn<QString>("classFilter");
    QTest::addColumn<double>("cashFlow");

    // The null name is not in the test's class map, so a null class is set and both repayments
    // count: -50 - 30 = -80.
    QTest::newRow("no class: every repayment") << QString() << -80.0;
    QTest::newRow("Home") << QStringLiteral("Home") << -50.0;
    QTest::newRow("Car") << QStringLiteral("Car") << -30.0;
    // The house still appears in the list, with a cash flow of 0, when no row carries the chosen
    // class.
    QTest::newRow("a class without rows") << QStringLiteral("Garden") << 0.0;
}

// Two repayments of the same loan differ in class, so the class chosen for the reports decides
// which of them reach the house's cash flow.
void AssetsReportTest::assetCashFlowCountsTheReportRecordsClass()
{
    QFETCH(QString, classFilter);
    QFETCH(double, cashFlow);

    AssetFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.account(Balance::kCash, QStringLiteral("Cash"), 0);
    const auto house = f.account(Balance::kOtherAsset, QStringLiteral("House"), 0);
    const auto loan = f.account(Balance::kOtherLiability, QStringLiteral("Loan"), 0);
    QVERIFY(cash && house && loan);
    QVERIFY(f.link(house, {loan}));
    QMap<QString, std::shared_ptr<ClassType>> classes;
    for (const char* name : {"Home", "Car", "Garden"}) {
        classes.insert(name, f.addClass(name));
        QVERIFY(classes.value(name));
    }
    f.period(midnight(2024, 3, 1), midnight(2024, 3, 31));
    QVERIFY(f.add({.type = T::Repayment,
                   .account = cash,
                   .sum = 50,
                   .date = midnight(2024, 3, 5),
                   .classType = classes.value("Home"),
                   .liability = loan}));
    QVERIFY(f.add({.type = T::Repayment,
                   .account = cash,
                   .sum = 30,
                   .date = midnight(2024, 3, 6),
                   .classType = classes.value("Car"),
                   .liability = loan}));
    f.settle();
    // The class is set on the report provider, whereas the payee and account filters of the other
    // tests go through f.settings.
    f.profile->provider().reportProvider()->setClassType(classes.value(classFilter));

    const auto items = f.report->dataAssetCashFlow();
    QCOMPARE(items.size(), 1);
    // QCOMPARE allows doubles a relative tolerance, which shrinks to nothing at zero: the "Garden"
    // row has to give exactly 0.
    QCOMPARE(items.first().cashFlow(), cashFlow);
}

// The cash flows 7.3 and 7.9 lie less than one unit apart. First must stay ahead of Second
// although it earned less, so sorting by the exact amount would fail here.
void AssetsReportTest::assetsKeepListOrderWithinOneWholeUnit()
{
    AssetFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.account(Balance::kCash, QStringLiteral("Cash"), 0);
    const auto first = f.account(Balance::kOtherAsset, QStringLiteral("First"), 0);
    const auto second = f.account(Balance::kOtherAsset, QStringLiteral("Second"), 0);
    const auto rentA = f.addCategory(QStringLiteral("Rent A"), Categories::kIncome);
    const auto rentB = f.addCategory(QStringLiteral("Rent B"), Categories::kIncome);
    QVERIFY(cash && first && second && rentA && rentB);
    // Tying a rent category to an asset is what credits the asset: the transactions below are
    // booked on the cash account and name no asset.
    QVERIFY(f.categories->editIncomeCategoryArrayForBalance(first->primaryKey(), {rentA}));
    QVERIFY(f.categories->editIncomeCategoryArrayForBalance(second->primaryKey(), {rentB}));
    f.period(midnight(2024, 3, 1), midnight(2024, 3, 31));
    QVERIFY(f.add({T::Income, cash, 7.3, midnight(2024, 3, 5), rentA}));
    QVERIFY(f.add({T::Income, cash, 7.9, midnight(2024, 3, 5), rentB}));

    const auto items = f.report->dataAssetCashFlow();
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.at(0).name(), QStringLiteral("First"));
    QCOMPARE(items.at(0).cashFlow(), 7.3);
    QCOMPARE(items.at(0).detail().cashFlowEquity, 7.3);
    QCOMPARE(items.at(0).detail().incomeArray.size(), 1);
    QCOMPARE(items.at(1).name(), QStringLiteral("Second"));
    QCOMPARE(items.at(1).cashFlow(), 7.9);
}

// The first four columns are arguments of reportCondition, text is the exact SQL expected, and
// keys is the number of values to bind to it.
void AssetsReportTest::conditionParts_data()
{
    QTest::addColumn<bool>("onlyRegister");
    QTest::addColumn<bool>("allowEmpty");
    QTest::addColumn<bool>("withLists");
    QTest::addColumn<int>("cleared");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("keys");

    // A cleared value of 0 and allowed empty categories add no clause, which leaves the register
    // clause alone.
    QTest::newRow("registered only")
        << true << true << false << 0 << QStringLiteral("`transactionClassType` IN (0, 3)") << 0;
    QTest::newRow("nothing") << false << true << false << 0 << QString() << 0;
    // A cleared value of 2 asks for uncleared rows and 1 for cleared ones. IFNULL treats a NULL
    // category like an empty one, so both are refused when empty is not allowed.
    QTest::newRow("categorised only")
        << false << false << false << 2
        << QStringLiteral("`isCleared` = 0 AND IFNULL(`categoryPrimaryKey`, '') <> ''") << 0;
    // An account may stand on either side of a transfer, so its key is bound twice: 1 payee + 2
    // account + 1 category makes 4 keys. Allowing empty categories widens the category clause with
    // OR instead of dropping it.
    QTest::newRow("lists")
        << false << true << true << 1
        << QStringLiteral("`payeePrimaryKey` IN (?) AND `isCleared` = 1 AND "
                          "(`cashFlowPrimaryKey` IN (?) OR `secondCashFlowPrimaryKey` IN (?)) AND "
                          "(`categoryPrimaryKey` IN (?) OR IFNULL(`categoryPrimaryKey`, '') = '')")
        << 4;
}

void AssetsReportTest::conditionParts()
{
    QFETCH(bool, onlyRegister);
    QFETCH(bool, allowEmpty);
    QFETCH(bool, withLists);
    QFETCH(int, cleared);
    QFETCH(QString, text);
    QFETCH(int, keys);

    auto payee = std::make_shared<Payee>();
    auto account = std::make_shared<Balance>();
    auto category = std::make_shared<Categories>();
    QList<std::shared_ptr<Payee>> payees;
    QList<std::shared_ptr<Balance>> accounts;
    QList<std::shared_ptr<Categories>> categories;
    if (withLists) {
        payees = {payee};
        accounts = {account};
        categories = {category};
    }
    const auto condition = Logic::reportCondition(categories, allowEmpty, payees, {}, accounts, {},
                                                  cleared, onlyRegister);
    QCOMPARE(condition.text, text);
    QCOMPARE(condition.keys.size(), keys);
    // The placeholders are filled by position, so the keys must follow the order of the question
    // marks in the text, which differs from the order of the arguments, where categories come
    // first.
    if (withLists)
        QCOMPARE(condition.keys, (QStringList{payee->primaryKey(), account->primaryKey(),
                                              account->primaryKey(), category->primaryKey()}));
}

// Of five expenses, the planned 8 and the 9 dated after the period never show. The payee filter
// then removes the 7, and the cleared filter the 5.
void AssetsReportTest::transactionListFollowsFilter()
{
    AssetFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.account(Balance::kCash, QStringLiteral("Cash"), 0);
    // The apostrophe in the key would end an SQL text literal early if the key were pasted into
    // the statement, so filtering by this payee fails unless the key is handed over properly.
    const auto quoted = f.addPayee(QStringLiteral("O'Brien"), QStringLiteral("PAYEE-O'BRIEN"));
    const auto other = f.addPayee(QStringLiteral("Other"));
    QVERIFY(cash && quoted && other);
    f.period(midnight(2024, 3, 1), midnight(2024, 3, 31));
    const auto cleared = f.add({.type = T::Expense,
                                .account = cash,
                                .sum = 5,
                                .date = midnight(2024, 3, 2),
                                .payee = quoted});
    const auto open = f.add({.type = T::Expense,
                             .account = cash,
                             .sum = 6,
                             .date = midnight(2024, 3, 3),
                             .payee = quoted,
                             .cleared = false});
    QVERIFY(f.add({.type = T::Expense,
                   .account = cash,
                   .sum = 7,
                   .date = midnight(2024, 3, 4),
                   .payee = other}));
    QVERIFY(f.add({.type = T::Expense,
                   .account = cash,
                   .sum = 8,
                   .date = midnight(2024, 3, 4),
                   .payee = quoted,
                   .rowClass = Transaction::Planned}));
    QVERIFY(f.add({.type = T::Expense,
                   .account = cash,
                   .sum = 9,
                   .date = midnight(2024, 4, 1),
                   .payee = quoted}));
    QVERIFY(cleared && open);

    QCOMPARE(f.report->dataTransactions().size(), 3);
    f.settings->setReportsPayee({quoted});
    const auto both = f.report->dataTransactions();
    QCOMPARE(both.size(), 2);
    // Newest first: the open row of 3 March stands before the cleared one of 2 March.
    QCOMPARE(both.at(0)->primaryKey(), open->primaryKey());
    QCOMPARE(both.at(1)->primaryKey(), cleared->primaryKey());
    // The payee filter is still set, so both conditions apply together.
    f.settings->setReportsClearedType(2);
    const auto uncleared = f.report->dataTransactions();
    QCOMPARE(uncleared.size(), 1);
    QCOMPARE(uncleared.at(0)->primaryKey(), open->primaryKey());
}

void AssetsReportTest::transactionListReadsStoredRows()
{
    AssetFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.account(Balance::kCash, QStringLiteral("Cash"), 0);
    const auto bank = f.account(Balance::kCash, QStringLiteral("Bank"), 0);
    const auto food = f.addCategory(QStringLiteral("Food"), Categories::kExpense);
    const auto shop = f.addPayee(QStringLiteral("Shop"));
    QVERIFY(cash && bank && food && shop);
    f.period(midnight(2024, 1, 1), midnight(2024, 12, 31));
    const auto held = f.add({T::Expense, cash, 12.5, midnight(2024, 2, 1), food, shop});
    QVERIFY(held);
    // The key alone outlives the block. The test lets go of the transfer itself there, while held
    // keeps the expense in memory.
    QString movedKey;
    {
        const auto moved = f.add({.type = T::Transfer,
                                  .account = cash,
                                  .sum = 30,
                                  .date = midnight(2024, 3, 1),
                                  .second = bank});
        QVERIFY(moved);
        movedKey = moved->primaryKey();
    }
    f.settle();

    const auto rows = f.report->dataTransactions();
    QCOMPARE(rows.size(), 2);
    // A row the program holds is shown as that very object.
    QCOMPARE(rows.at(1).get(), held.get());
    // The transfer of 1 March is newer than the expense of 1 February, hence its place at the top.
    const auto& read = rows.at(0);
    QCOMPARE(read->primaryKey(), movedKey);
    QCOMPARE(read->sum(), 30.0);
    // One sum was given for the transfer; with both accounts in one currency the receiving side
    // shows the same 30.
    QCOMPARE(read->secondSum(), 30.0);
    QCOMPARE(read->date(), midnight(2024, 3, 1));
    QVERIFY(read->transactionType());
    QCOMPARE(read->transactionType()->identifier(), qint32(T::Transfer));
    QVERIFY(read->cashFlow() && read->secondCashFlow());
    QCOMPARE(read->cashFlow()->primaryKey(), cash->primaryKey());
    QCOMPARE(read->secondCashFlow()->primaryKey(), bank->primaryKey());
    // Both amounts are positive whatever their type: 30 + 12.5 = 42.5.
    QCOMPARE(read->defaultCurrencySum() + rows.at(1)->defaultCurrencySum(), 42.5);
}

void AssetsReportTest::periodEndCoversLongLastDay()
{
    // Declared before the fixture, so the zone holds from before the profile opens until after it
    // is destroyed.
    test::ScopedTimeZone berlin("Europe/Berlin");
    AssetFixture f;
    QVERIFY(f.isValid());
    const auto cash = f.account(Balance::kCash, QStringLiteral("Cash"), 0);
    const auto house = f.account(Balance::kOtherAsset, QStringLiteral("House"), 0);
    const auto rent = f.addCategory(QStringLiteral("Rent"), Categories::kIncome);
    QVERIFY(cash && house && rent);
    QVERIFY(f.categories->editIncomeCategoryArrayForBalance(house->primaryKey(), {rent}));
    // 27 October 2024 has 25 hours there.
    f.period(midnight(2024, 10, 1), midnight(2024, 10, 27));
    // Clocks go back an hour that night, so 23:30 lies 24.5 hours after midnight. A period end
    // reckoned as the last day's start plus 24 hours would fall at 23:00 and lose this row.
    QVERIFY(f.add({T::Income, cash, 40, QDateTime(QDate(2024, 10, 27), QTime(23, 30)), rent}));

    const auto items = f.report->dataAssetCashFlow();
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().cashFlow(), 40.0);
    QCOMPARE(f.report->dataTransactions().size(), 1);
}

void AssetsReportTest::exportRowsCurrency_data()
{
    // One letter per row: the account it is seen from, "-" for none.
    QTest::addColumn<QString>("accounts");
    QTest::addColumn<bool>("defaultCurrency");

    // No row means no account whose currency could be used, so the default currency applies.
    QTest::newRow("no rows") << QString() << true;
    QTest::newRow("one account") << QStringLiteral("AA") << false;
    QTest::newRow("two accounts") << QStringLiteral("AB") << true;
    // A row without an account does not count as a second account, and the answer stays that of a
    // single one.
    QTest::newRow("row without account") << QStringLiteral("A-") << false;
    // Two accounts occur here as in "AB", but the answer differs because the first row has none.
    QTest::newRow("first without account") << QStringLiteral("-AB") << false;
}

void AssetsReportTest::exportRowsCurrency()
{
    QFETCH(QString, accounts);
    QFETCH(bool, defaultCurrency);

    const auto a = std::make_shared<Balance>();
    const auto b = std::make_shared<Balance>();
    QList<std::shared_ptr<ReportTransaction>> rows;
    // Equal letters share one Balance object, so "AA" means two rows of the same account and not
    // two similar accounts.
    for (const QChar letter : accounts) {
        auto row = std::make_shared<ReportTransaction>();
        if (letter != QLatin1Char('-'))
            row->setCashFlow(letter == QLatin1Char('A') ? a : b);
        rows.append(row);
    }
    QCOMPARE(Logic::isDefaultCurrency(rows), defaultCurrency);
}

// Supplies main. The include that follows brings in the moc output, needed here because the
// Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(AssetsReportTest)
#include "tst_assetsreport.moc"
