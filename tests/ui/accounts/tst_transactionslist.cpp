/*
 * Drives the transaction register from stored data to what the screen shows: transactions go in
 * through the fixture's logic, a register is opened on a content and a period, and its rows,
 * running balances, column widths, colours and saved period are compared. Loads run on a worker
 * queue, so a test settles the register before it reads the rows. Tests that open a screen open
 * the profile first, and a time zone, fixed clock or gated import log comes before the profile.
 * The import tests use a log that waits at a shared gate, which lets a test act in the middle of a
 * load.
 */
#include "../../logic/ImportLogicFakes.h"
#include "RegisterScreenFixture.h"
#include "foundation/Clock.h"
#include "foundation/RoundingMethods.h"
#include "model/Balance.h"
#include "model/Currency.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "storage/LogicFactory.h"
#include "storage/SettingsHandler.h"
#include "support/ScopedTimeZone.h"
#include "support/WaitForIdle.h"
#include "ui/accounts/BalanceTransactionTableViewCell.h"
#include "ui/accounts/TransactionsListHeader.h"
#include "ui/accounts/TransactionsListViewController.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UICheckButton.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"

#include <QTabWidget>
#include <QTest>

#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>

using namespace dorvask;

namespace {

using BalancePtr = std::shared_ptr<Balance>;
using TransactionPtr = std::shared_ptr<Transaction>;
using Register = TransactionsListViewController;

// Adds free choice of type, accounts and date to the shared screen fixture, and finds rows by
// primary key. Keys are compared instead of pointers, so a lookup does not depend on the register
// holding the same object.
struct RegisterFixture : test::RegisterScreenFixture
{
    // Builds a registered, non-repeating transaction and stores it. The second account is for
    // transfers, the asset for purchases and sales. Null comes back when storage refuses it, so
    // callers verify the result before use.
    TransactionPtr store(qint32 identifier, const BalancePtr& cashFlow, double sum,
                         const QDateTime& date, const BalancePtr& second = nullptr,
                         const BalancePtr& asset = nullptr)
    {
        auto t = std::make_shared<Transaction>();
        t->setTransactionType(types->getTransactionTypeByIdentifier(identifier));
        t->setTransactionClassType(Transaction::Registered);
        t->setCashFlow(cashFlow);
        t->setSecondCashFlow(second);
        // Both sides of a transfer get the same sum, so the tests involve no exchange rate.
        // Without a second account the second sum is left alone.
        if (second)
            t->setSecondSum(sum);
        t->setAssets(asset);
        t->setSum(sum);
        t->setDate(date);
        t->setPeriodicity(nullptr);
        return logic->addObject(t, true, SyncPtr(), false, false) ? t : nullptr;
    }

    // The place in the register's list is also the row number in section 0 of the table. The
    // result is null when the transaction is not listed, and also when its cell is of another
    // class.
    static BalanceTransactionTableViewCell* rowOf(Register& screen, const TransactionPtr& t)
    {
        const auto rows = screen.transactions();
        for (int row = 0; row < rows.size(); ++row) {
            if (rows.at(row) && t && rows.at(row)->primaryKey() == t->primaryKey())
                return qobject_cast<BalanceTransactionTableViewCell*>(
                    screen.tableView()->cellForRowAtIndexPath(IndexPath{0, row}));
        }
        return nullptr;
    }

    // Answers from the list alone and needs no cell, which suits tests that expect a transaction
    // to be absent.
    static bool lists(Register& screen, const TransactionPtr& t)
    {
        for (const auto& row : screen.transactions())
            if (row && t && row->primaryKey() == t->primaryKey())
                return true;
        return false;
    }
};

// Holds a worker at a point of the test's choosing until the test lets it go on.
struct Gate
{
    // Guards both flags, which the test and the worker read and write from different threads.
    std::mutex mutex;
    // Serves two waits, the worker's for open and the test's for entered. For that reason every
    // change notifies all waiters.
    std::condition_variable changed;
    // Open from the start, so code that passes the gate is held only after a test has called shut.
    bool open = true;
    bool entered = false;

    // Call it before starting the work to be caught. Clearing entered as well keeps
    // waitUntilEntered from answering for an earlier passage.
    void shut()
    {
        const std::lock_guard lock(mutex);
        open = false;
        entered = false;
    }
    // The inner block gives up the lock before the notification, so a woken worker can take it at
    // once.
    void release()
    {
        {
            const std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
    // Reports the arrival before waiting, so a test can know that the worker stands here. The wait
    // checks open first: with an open gate it returns at once, and a release that came early is
    // not lost.
    void pass()
    {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
    }
    // Gives up after ten seconds and returns false, so a load that never arrives fails the test
    // and does not hang it.
    [[nodiscard]] bool waitUntilEntered()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [this] { return entered; });
    }
};

// An import log whose last import is the given rows, answered only once its gate opens, so a
// register's load can be caught half-way.
class GatedImportLog : public test::FakeImportTransactionLogLogic
{
public:
    using FakeImportTransactionLogLogic::FakeImportTransactionLogLogic;

    // Gate and rows are static because the factory creates the log object inside the profile, and
    // the test has no pointer to it. They outlive a single test, so ScopedGatedImportLog puts them
    // back in order.
    static Gate& gate()
    {
        static Gate shared;
        return shared;
    }
    // Fill this list before the load starts: the worker reads it without a lock.
    static QList<TransactionPtr>& rows()
    {
        static QList<TransactionPtr> shared;
        return shared;
    }

    // Ignores which account is asked about. The rows are copied only after the gate has been
    // passed, so a held load has no answer yet.
    QList<TransactionPtr> lastImportedTransactionsArray(const BalancePtr& /*balance*/) override
    {
        gate().pass();
        return rows();
    }
    // Goes through the same gate and gives the same rows, so one setup serves both import
    // contents.
    QList<TransactionPtr> duplicateTransactionArray(const BalancePtr& /*balance*/) override
    {
        gate().pass();
        return rows();
    }
};

// Registers the gated import log for its lifetime; make it before the profile opens.
struct ScopedGatedImportLog
{
    ScopedGatedImportLog()
    {
        // The factory keeps this function and calls it with the provider that needs the logic.
        // Registered too late, the gated log would not be the one an open profile uses.
        LogicFactory::registerLogic(
            test::FakeImportTransactionLog::staticGetClassLogic(), [](BaseProvider& provider) {
                return std::unique_ptr<LogicObject>(std::make_unique<GatedImportLog>(provider));
            });
    }
    // Leaves the shared gate open for the next test and drops the shared rows, which would
    // otherwise keep transactions of a closed profile alive.
    ~ScopedGatedImportLog()
    {
        GatedImportLog::gate().release();
        GatedImportLog::rows().clear();
        LogicFactory::unregisterLogic(test::FakeImportTransactionLog::staticGetClassLogic());
    }
    // A copy would unregister the log and clear the rows when it is destroyed, while the first
    // object still counts on them.
    ScopedGatedImportLog(const ScopedGatedImportLog&) = delete;
    ScopedGatedImportLog& operator=(const ScopedGatedImportLog&) = delete;
};

// Formats with the account's own currency, the way a balance cell is expected to show it. No
// account or no currency means an empty symbol.
QString amount(double value, const BalancePtr& account)
{
    const auto currency = account ? account->currency() : nullptr;
    return RoundingMethods::bankingRoundingString(value, currency ? currency->symbol() : QString());
}

} // namespace

class TransactionsListTest : public QObject
{
    Q_OBJECT

private slots:
    void runningBalancesStartBeforeThePeriod();
    void assetSaleEndsTheRunningValue();
    void columnsFollowTheContent_data();
    void columnsFollowTheContent();
    void transferColoursFollowTheGroup_data();
    void transferColoursFollowTheGroup();
    void transferWithinOneAccountIsRed();
    void amountColoursByType_data();
    void amountColoursByType();
    void openingBalanceHasNoCheckBox();
    void customDaysAreWholeAcrossClockChanges_data();
    void customDaysAreWholeAcrossClockChanges();
    void lastSecondOfAMonthPeriodIsListed();
    void newRegisterRestoresTheSavedPeriod();
    void unknownSavedPeriodKindFallsBackToMonth_data();
    void unknownSavedPeriodKindFallsBackToMonth();
    void importedRowsGetTheirOwnBalances_data();
    void importedRowsGetTheirOwnBalances();
    void loadOutlivedByItsQuestionChangesNothing_data();
    void loadOutlivedByItsQuestionChangesNothing();
    void tabSwitchLoadsOnce();
};

// The opening 100 lies before the shown period but must still count. Within the period 100 - 30 =
// 70 after the expense and 70 + 50 = 120 after the income.
void TransactionsListTest::runningBalancesStartBeforeThePeriod()
{
    RegisterFixture f;
    QVERIFY(f.isValid());
    const BalancePtr cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    QVERIFY(cash);
    QVERIFY(f.store(TransactionType::OpeningBalance, cash, 100, test::day(2024, 3, 1)));
    const auto expense = f.store(TransactionType::Expense, cash, 30, test::day(2024, 3, 5));
    const auto income = f.store(TransactionType::Income, cash, 50, test::day(2024, 3, 10));
    QVERIFY(expense && income);

    auto screen = f.shownRegister();
    // Starting on 4 March leaves out the opening balance of 1 March, hence two rows and not three.
    f.showCustom(*screen, QDate(2024, 3, 4), QDate(2024, 3, 12), Register::kContentAccount, cash);

    QCOMPARE(screen->transactions().size(), 2);
    // The newest transaction is listed first, although balances build up from the oldest.
    QCOMPARE(screen->transactions().at(0)->primaryKey(), income->primaryKey());
    // The balances are read from the objects the test stored, so the register has to write its
    // running balance to the profile's own objects and not to copies.
    QCOMPARE(income->balance(), 120.0);
    QCOMPARE(expense->balance(), 70.0);
    auto* incomeRow = RegisterFixture::rowOf(*screen, income);
    auto* expenseRow = RegisterFixture::rowOf(*screen, expense);
    QVERIFY(incomeRow && expenseRow);
    QCOMPARE(incomeRow->balanceLabel()->text(), amount(120, cash));
    QCOMPARE(expenseRow->balanceLabel()->text(), amount(70, cash));
}

// A sale ends the asset's value whatever the price was. The house starts at 500 and is sold for
// 450, and its register must end at 0 and not at 500 - 450 = 50.
void TransactionsListTest::assetSaleEndsTheRunningValue()
{
    RegisterFixture f;
    QVERIFY(f.isValid());
    const BalancePtr cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    const BalancePtr house = f.addAccount(Balance::kOtherAsset, QStringLiteral("House"));
    QVERIFY(cash && house);
    QVERIFY(f.store(TransactionType::OpeningBalance, house, 500, test::day(2024, 3, 1)));
    // The 450 goes to the cash account while the house is named as the asset, so the sale is
    // listed in the house's register too.
    const auto sale =
        f.store(TransactionType::AssetSale, cash, 450, test::day(2024, 3, 8), nullptr, house);
    QVERIFY(sale);

    auto screen = f.shownRegister();
    f.showCustom(*screen, QDate(2024, 3, 1), QDate(2024, 3, 31), Register::kContentAccount, house);

    QCOMPARE(screen->transactions().size(), 2);
    auto* saleRow = RegisterFixture::rowOf(*screen, sale);
    QVERIFY(saleRow);
    QCOMPARE(sale->balance(), 0.0);
    QCOMPARE(saleRow->balanceLabel()->text(), amount(0, house));
}

void TransactionsListTest::columnsFollowTheContent_data()
{
    QTest::addColumn<int>("content");
    QTest::addColumn<bool>("useReconcile");
    // The shares of each row add up to 1. Showing the reconcile column takes its 0.09 from the
    // object column, which shrinks from 0.42 to 0.33. A share of 0 stands for a hidden column.
    QTest::addColumn<QList<double>>("shares"); // reconcile, object, date, amount, balance

    QTest::newRow("account without reconciliation")
        << int(Register::kContentAccount) << false << QList<double>{0, 0.42, 0.15, 0.18, 0.25};
    QTest::newRow("reconciling account")
        << int(Register::kContentAccount) << true << QList<double>{0.09, 0.33, 0.15, 0.18, 0.25};
    // Covers every content number from all assets to all accounts. The account does reconcile
    // here, yet groups show neither the check column nor a balance, and the freed width goes to
    // the other three.
    for (int content = Register::kContentAllAssets; content <= Register::kContentAllAccounts;
         ++content)
        QTest::addRow("group %d", content)
            << content << true << QList<double>{0, 0.60, 0.18, 0.22, 0};
}

void TransactionsListTest::columnsFollowTheContent()
{
    QFETCH(int, content);
    QFETCH(bool, useReconcile);
    QFETCH(QList<double>, shares);

    RegisterFixture f;
    QVERIFY(f.isValid());
    const BalancePtr cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"), useReconcile);
    QVERIFY(cash);
    const auto expense = f.store(TransactionType::Expense, cash, 30, test::day(2024, 3, 5));
    QVERIFY(expense);
    auto screen = f.shownRegister();
    // An account is handed over only for contents that need one; a group gets null.
    f.showCustom(*screen, QDate(2024, 3, 1), QDate(2024, 3, 31), content,
                 content >= Register::kContentAccount ? cash : nullptr);

    TransactionsListHeader* header = screen->headerView();
    QCOMPARE(header->showReconcile(), shares.at(0) > 0);
    QCOMPARE(header->showBalance(), shares.at(4) > 0);
    // The header width is rounded down before the shares are applied, and 10 is taken off each
    // column. At a width of 800 a share of 0.25 gives 800 * 0.25 - 10 = 190.
    const double w = std::floor(header->headerWidth());
    auto columnWidth = [w](double share) { return std::round(w * share - 10); };
    QCOMPARE(header->objectLabel()->width(), int(columnWidth(shares.at(1))));
    QCOMPARE(header->dateLabel()->width(), int(columnWidth(shares.at(2))));
    QCOMPARE(header->sumLabel()->width(), int(columnWidth(shares.at(3))));
    // A hidden label keeps no meaningful width, so the width is compared only when the balance is
    // shown.
    QCOMPARE(header->balanceLabel()->isHidden(), shares.at(4) == 0);
    if (shares.at(4) > 0)
        QCOMPARE(header->balanceLabel()->width(), int(columnWidth(shares.at(4))));

    // Only the groups holding cash list the expense.
    auto* row = RegisterFixture::rowOf(*screen, expense);
    const bool listsCash = content == Register::kContentAllAssets ||
                           content == Register::kContentCash ||
                           content >= Register::kContentAllAccounts;
    QCOMPARE(row != nullptr, listsCash);
    // Contents without cash have no row for the expense. Their header has been checked, and there
    // is nothing more to compare.
    if (row == nullptr)
        return;
    QCOMPARE(row->showReconcile(), shares.at(0) > 0);
    QCOMPARE(row->isClearButton()->isHidden(), shares.at(0) == 0);
    QCOMPARE(row->balanceLabel()->isHidden(), shares.at(4) == 0);
    // The row applies the same shares to its own background width, which need not equal the
    // header's. A width of 800 and a share of 0.15 give a date label of 110.
    const double rowWidth = std::floor(row->backgroundView()->width());
    QCOMPARE(row->dateLabel()->width(), int(std::round(rowWidth * shares.at(2) - 10)));
}

// The colour depends on which side of the transfer the shown group holds: red when money leaves
// the group, green when it comes in, blue when both accounts belong to it.
void TransactionsListTest::transferColoursFollowTheGroup_data()
{
    QTest::addColumn<int>("content");
    QTest::addColumn<bool>("toCard");
    QTest::addColumn<QColor>("colour");

    const QColor red = BalanceTransactionTableViewCell::redColor();
    const QColor green = BalanceTransactionTableViewCell::greenColor();
    const QColor blue = BalanceTransactionTableViewCell::blueColor();
    QTest::newRow("cash to card, all assets") << int(Register::kContentAllAssets) << true << red;
    QTest::newRow("cash to card, cash") << int(Register::kContentCash) << true << red;
    QTest::newRow("cash to card, all liabilities")
        << int(Register::kContentAllLiabilities) << true << green;
    QTest::newRow("cash to card, credit cards")
        << int(Register::kContentCreditCards) << true << green;
    QTest::newRow("cash to card, all accounts")
        << int(Register::kContentAllAccounts) << true << blue;
    // Both accounts are cash, so the group as a whole neither gains nor loses. The same content is
    // red when the money goes to a card.
    QTest::newRow("cash to cash, cash") << int(Register::kContentCash) << false << blue;
}

void TransactionsListTest::transferColoursFollowTheGroup()
{
    QFETCH(int, content);
    QFETCH(bool, toCard);
    QFETCH(QColor, colour);

    RegisterFixture f;
    QVERIFY(f.isValid());
    const BalancePtr cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    const BalancePtr wallet = f.addAccount(Balance::kCash, QStringLiteral("Wallet"));
    const BalancePtr card = f.addAccount(Balance::kCreditCard, QStringLiteral("Card"));
    QVERIFY(cash && wallet && card);
    // The second account decides the case: the card lies outside the cash and asset groups, while
    // the wallet is cash like the first account.
    const auto transfer =
        f.store(TransactionType::Transfer, cash, 40, test::day(2024, 3, 5), toCard ? card : wallet);
    QVERIFY(transfer);

    auto screen = f.shownRegister();
    f.showCustom(*screen, QDate(2024, 3, 1), QDate(2024, 3, 31), content);
    auto* row = RegisterFixture::rowOf(*screen, transfer);
    QVERIFY(row);
    QCOMPARE(row->sumColor(), colour);
}

void TransactionsListTest::transferWithinOneAccountIsRed()
{
    // Storage refuses such a transfer, so it is only met in damaged or incoming data.
    auto cash = std::make_shared<Balance>();
    cash->setBalanceType(Balance::kCash);
    Transaction transfer;
    transfer.setCashFlow(cash);
    transfer.setSecondCashFlow(cash);
    // Passed in as the caller's own colour. It is blue so that a red result cannot simply be this
    // argument handed back.
    const QColor own = BalanceTransactionTableViewCell::blueColor();
    // The rule must hold for one group, for all accounts and for a single account, where the same
    // transfer is both outgoing and incoming.
    for (int content : {int(Register::kContentCash), int(Register::kContentAllAccounts),
                        int(Register::kContentAccount)})
        QCOMPARE(Register::transferColor(content, transfer, cash, own),
                 BalanceTransactionTableViewCell::redColor());
}

void TransactionsListTest::amountColoursByType_data()
{
    QTest::addColumn<qint32>("identifier");
    QTest::addColumn<double>("sum");
    QTest::addColumn<qint32>("classKind");
    QTest::addColumn<QColor>("colour");

    const QColor red = BalanceTransactionTableViewCell::redColor();
    const QColor green = BalanceTransactionTableViewCell::greenColor();
    // An adjustment has no direction of its own, so the sign of the sum decides: -5 is red and 5
    // is green. The remaining cases use 5, which leaves the type or the class to decide.
    QTest::newRow("adjustment down") << qint32(TransactionType::BalanceAdjustment) << -5.0
                                     << qint32(Transaction::Registered) << red;
    QTest::newRow("adjustment up") << qint32(TransactionType::BalanceAdjustment) << 5.0
                                   << qint32(Transaction::Registered) << green;
    // Being planned outweighs the type: the expense gets the modal colour, not one of the three
    // colours used for registered amounts.
    QTest::newRow("planned expense")
        << qint32(TransactionType::Expense) << 5.0 << qint32(Transaction::Planned)
        << UIConfiguration::modalDarkBraunColor();
    QTest::newRow("asset purchase")
        << qint32(TransactionType::AssetPurchase) << 5.0 << qint32(Transaction::Registered) << red;
    QTest::newRow("borrowing") << qint32(TransactionType::Borrowing) << 5.0
                               << qint32(Transaction::Registered) << green;
    QTest::newRow("opening balance")
        << qint32(TransactionType::OpeningBalance) << 5.0 << qint32(Transaction::Registered)
        << BalanceTransactionTableViewCell::blueColor();
}

void TransactionsListTest::amountColoursByType()
{
    QFETCH(qint32, identifier);
    QFETCH(double, sum);
    QFETCH(qint32, classKind);
    QFETCH(QColor, colour);

    RegisterFixture f;
    QVERIFY(f.isValid());
    const BalancePtr cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    QVERIFY(cash);
    // This transaction is never stored. The cell gets it directly, so the colours are checked
    // without a register or a load.
    auto t = std::make_shared<Transaction>();
    t->setTransactionType(f.types->getTransactionTypeByIdentifier(identifier));
    t->setTransactionClassType(classKind);
    t->setCashFlow(cash);
    t->setSum(sum);
    t->setDate(test::day(2024, 3, 5));

    BalanceTransactionTableViewCell row;
    row.setItem(t, cash, Register::kContentAccount);
    QCOMPARE(row.sumColor(), colour);
    // No register has worked out a running balance for this transaction, so the cell shows a dash
    // and not a zero.
    QCOMPARE(row.balanceLabel()->text(), QStringLiteral("-"));
}

void TransactionsListTest::openingBalanceHasNoCheckBox()
{
    RegisterFixture f;
    QVERIFY(f.isValid());
    // The third argument turns on reconciling. Without it no row would have a check box and the
    // opening row would prove nothing.
    const BalancePtr cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"), true);
    QVERIFY(cash);
    const auto opening = f.store(TransactionType::OpeningBalance, cash, 100, test::day(2024, 3, 1));
    const auto expense = f.store(TransactionType::Expense, cash, 30, test::day(2024, 3, 5));
    QVERIFY(opening && expense);

    auto screen = f.shownRegister();
    f.showCustom(*screen, QDate(2024, 3, 1), QDate(2024, 3, 31), Register::kContentAccount, cash);
    auto* openingRow = RegisterFixture::rowOf(*screen, opening);
    auto* expenseRow = RegisterFixture::rowOf(*screen, expense);
    QVERIFY(openingRow && expenseRow);
    QVERIFY(openingRow->isClearButton()->isHidden());
    // The expense is the counter-check: the box is missing on the opening row because of its type,
    // not because of the account.
    QVERIFY(!expenseRow->isClearButton()->isHidden());
}

// A day must end at the next midnight and not 24 hours after it began. On the long day 23:30 is
// 24.5 hours after midnight, so a fixed 24 hours would end at 23:00 and lose the transaction.
void TransactionsListTest::customDaysAreWholeAcrossClockChanges_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<bool>("listed");

    // 27 October 2024 has 25 hours in Berlin, 31 March 2024 has 23.
    QTest::newRow("late on a long day")
        << QDate(2024, 10, 27) << QDateTime(QDate(2024, 10, 27), QTime(23, 30)) << true;
    // The short day has 23 hours. Adding 24 hours to its midnight would reach 01:00 on 1 April and
    // wrongly take in this transaction at 00:30.
    QTest::newRow("early the day after a short day")
        << QDate(2024, 3, 31) << QDateTime(QDate(2024, 4, 1), QTime(0, 30)) << false;
    // The other edge of the short day: its very last second still belongs to it.
    QTest::newRow("last second of a short day")
        << QDate(2024, 3, 31) << QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59)) << true;
}

void TransactionsListTest::customDaysAreWholeAcrossClockChanges()
{
    QFETCH(QDate, day);
    QFETCH(QDateTime, moment);
    QFETCH(bool, listed);

    // The zone is set before the profile opens, so every date made, stored and compared in this
    // test follows the Berlin clock.
    test::ScopedTimeZone berlin("Europe/Berlin");
    RegisterFixture f;
    QVERIFY(f.isValid());
    const BalancePtr cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    QVERIFY(cash);
    // The data function ran before the Berlin zone was set. Building the moment again from its
    // plain date and time gives the same wall clock reading in Berlin.
    const QDateTime local(moment.date(), moment.time());
    const auto t = f.store(TransactionType::Expense, cash, 10, local);
    QVERIFY(t);

    auto screen = f.shownRegister();
    // Begin and end are the same day, which makes a period of exactly one calendar day.
    f.showCustom(*screen, day, day, Register::kContentCash);
    QCOMPARE(RegisterFixture::lists(*screen, t), listed);
}

void TransactionsListTest::lastSecondOfAMonthPeriodIsListed()
{
    test::ScopedTimeZone berlin("Europe/Berlin");
    // The month kind counts from today, so the clock is fixed in the middle of March to make March
    // the period.
    ScopedFixedClock clock(QDateTime(QDate(2024, 3, 15), QTime(12, 0)));
    RegisterFixture f;
    QVERIFY(f.isValid());
    const BalancePtr cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    QVERIFY(cash);
    const auto last = f.store(TransactionType::Expense, cash, 10,
                              QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59)));
    const auto next =
        f.store(TransactionType::Expense, cash, 10, QDateTime(QDate(2024, 4, 1), QTime(0, 0)));
    QVERIFY(last && next);

    auto screen = f.shownRegister();
    // Empty dates are enough here, because a month is worked out from the clock and only the
    // custom kind brings its own days.
    screen->periodView()->didSelectPeriod(Register::kPeriodMonth, QDateTime(), QDateTime());
    screen->setContentType(Register::kContentCash);
    f.settleRegister(*screen);
    QCOMPARE(screen->beginDate().date(), QDate(2024, 3, 1));
    QVERIFY(RegisterFixture::lists(*screen, last));
    // Midnight of 1 April is one second after the last listed moment and already belongs to the
    // next month.
    QVERIFY(!RegisterFixture::lists(*screen, next));
}

void TransactionsListTest::newRegisterRestoresTheSavedPeriod()
{
    ScopedFixedClock clock(QDateTime(QDate(2024, 6, 15), QTime(12, 0)));
    RegisterFixture f;
    QVERIFY(f.isValid());
    {
        // The first register is closed before the second opens, so the second can know the period
        // only from the saved settings.
        auto first = f.shownRegister();
        f.showCustom(*first, QDate(2024, 2, 3), QDate(2024, 2, 20), Register::kContentCash);
        // A fixed kind chosen afterwards is saved, the custom dates stay.
        first->periodView()->didSelectPeriod(Register::kPeriodWeek, QDateTime(), QDateTime());
        // QDateTime replaces an invalid time by midnight when the date is valid, so only the days
        // are given here. Choosing custom again makes it the last saved kind.
        first->periodView()->didSelectPeriod(Register::kPeriodCustom,
                                             QDateTime(QDate(2024, 2, 3), QTime()),
                                             QDateTime(QDate(2024, 2, 20), QTime()));
        f.settleRegister(*first);
    }
    auto second = f.shownRegister();
    QCOMPARE(second->periodView()->selectedIndex(), int(Register::kPeriodCustom));
    // The clock stands in June, so February dates can only come from the settings.
    QCOMPARE(second->beginDate().date(), QDate(2024, 2, 3));
    QCOMPARE(second->endDate().date(), QDate(2024, 2, 20));

    // Day, week and month start from today whatever was shown before.
    second->periodView()->didSelectPeriod(Register::kPeriodWeek, QDateTime(), QDateTime());
    f.settleRegister(*second);
    // Opened while the second register still exists, so the week must have been saved when it was
    // chosen and not when a screen closes.
    auto third = f.shownRegister();
    QCOMPARE(third->periodView()->selectedIndex(), int(Register::kPeriodWeek));
    // The week has to contain today, whichever weekday it starts on. For Saturday 15 June a Monday
    // start gives 10 June, 5 days back, and a Sunday start gives 9 June, 6 days back.
    QVERIFY(third->beginDate().date() <= QDate(2024, 6, 15));
    QVERIFY(third->beginDate().date().daysTo(QDate(2024, 6, 15)) < 7);
}

void TransactionsListTest::unknownSavedPeriodKindFallsBackToMonth_data()
{
    QTest::addColumn<qint32>("kind");
    // One number below the known kinds and one above them, so both ends of the range check are
    // tried.
    QTest::newRow("negative") << qint32(-1);
    QTest::newRow("past custom") << qint32(4);
}

void TransactionsListTest::unknownSavedPeriodKindFallsBackToMonth()
{
    QFETCH(qint32, kind);

    ScopedFixedClock clock(QDateTime(QDate(2024, 6, 15), QTime(12, 0)));
    RegisterFixture f;
    QVERIFY(f.isValid());
    // Fetched after the profile has opened, and changed before the register is shown, because the
    // register takes over the saved kind when it opens.
    const std::shared_ptr<SettingsHandler> settings =
        BaseSettingsHandler::defaultBaseSettingHandler();
    QVERIFY(settings);
    // A settings store written by another version or damaged may hold any number.
    settings->setBalancePeriodType(kind);

    auto screen = f.shownRegister();
    QCOMPARE(screen->periodView()->selectedIndex(), int(Register::kPeriodMonth));
    // The fallback has to be a whole month worked out from the fixed clock, with matching dates
    // and not just the right tab.
    QCOMPARE(screen->beginDate().date(), QDate(2024, 6, 1));
    QCOMPARE(screen->endDate().date(), QDate(2024, 6, 30));
}

void TransactionsListTest::importedRowsGetTheirOwnBalances_data()
{
    QTest::addColumn<int>("content");
    QTest::newRow("last import") << int(Register::kContentLastImported);
    QTest::newRow("duplicates") << int(Register::kContentDuplicates);
}

void TransactionsListTest::importedRowsGetTheirOwnBalances()
{
    QFETCH(int, content);

    // The gate is never shut in this test, so the log answers at once with the rows set below.
    ScopedGatedImportLog importLog;
    RegisterFixture f;
    QVERIFY(f.isValid());
    const BalancePtr cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    QVERIFY(cash);
    // This opening balance is not among the imported rows but has to count: 100 - 30 = 70 and 70 +
    // 50 = 120. Balances added up from the imported rows alone would give -30 and 20.
    QVERIFY(f.store(TransactionType::OpeningBalance, cash, 100, test::day(2024, 3, 1)));
    const auto expense = f.store(TransactionType::Expense, cash, 30, test::day(2024, 3, 5));
    const auto income = f.store(TransactionType::Income, cash, 50, test::day(2024, 3, 10));
    QVERIFY(expense && income);
    GatedImportLog::rows() = {income, expense};

    auto screen = f.shownRegister();
    // The account is set before the content, so the import load already knows whose rows to ask
    // for.
    screen->setObject(cash);
    screen->setContentType(content);
    f.settleRegister(*screen);

    QCOMPARE(screen->transactions().size(), 2);
    // The flag marks a balance as worked out. It is checked with the value for both contents, even
    // though the last import does not display it.
    QVERIFY(income->calculateBalance() && expense->calculateBalance());
    QCOMPARE(income->balance(), 120.0);
    QCOMPARE(expense->balance(), 70.0);
    // The last import keeps its balances out of sight.
    auto* incomeRow = RegisterFixture::rowOf(*screen, income);
    QVERIFY(incomeRow);
    // The two contents differ only in display: duplicates show the balance, the last import works
    // it out but hides the label.
    QCOMPARE(incomeRow->balanceLabel()->isHidden(), content == Register::kContentLastImported);
    if (content == Register::kContentDuplicates)
        QCOMPARE(incomeRow->balanceLabel()->text(), amount(120, cash));
}

void TransactionsListTest::loadOutlivedByItsQuestionChangesNothing_data()
{
    QTest::addColumn<bool>("closeScreen");
    QTest::newRow("register closed meanwhile") << true;
    QTest::newRow("other content chosen meanwhile") << false;
}

// Catches a load inside the import log, makes its question obsolete and lets it finish. A late
// answer must then reach neither the screen nor the account logic.
void TransactionsListTest::loadOutlivedByItsQuestionChangesNothing()
{
    QFETCH(bool, closeScreen);

    ScopedGatedImportLog importLog;
    RegisterFixture f;
    QVERIFY(f.isValid());
    const BalancePtr cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    QVERIFY(cash);
    const auto imported = f.store(TransactionType::Expense, cash, 30, test::day(2024, 3, 5));
    QVERIFY(imported);
    GatedImportLog::rows() = {imported};

    auto screen = f.shownRegister();
    // Shut only after the register has opened and settled, so the entry waited for below belongs
    // to the load that is asked for next.
    GatedImportLog::gate().shut();
    screen->setObject(cash);
    screen->setContentType(Register::kContentLastImported);
    // Proves that the worker is inside the log. Without this wait the screen could be closed or
    // changed before the load had begun, and the test would pass without trying anything.
    QVERIFY(GatedImportLog::gate().waitUntilEntered());
    if (closeScreen)
        screen.reset();
    else
        screen->setContentType(Register::kContentAllLiabilities);
    GatedImportLog::gate().release();

    // A closed register's loading queue ends on the background pool.
    QVERIFY(test::waitForBackgroundIdle());
    // A register that is still open has its load for the new content to finish before its rows can
    // be judged.
    if (screen)
        f.settleRegister(*screen);
    f.settle();
    // The account logic holds a list of last imported rows of its own. It must stay empty, because
    // the load was no longer wanted when its answer came.
    QVERIFY(f.balances->lastImportedArray().isEmpty());
    if (screen) {
        QCOMPARE(screen->contentType(), int(Register::kContentAllLiabilities));
        QVERIFY(!RegisterFixture::lists(*screen, imported));
    }
}

void TransactionsListTest::tabSwitchLoadsOnce()
{
    RegisterFixture f;
    QVERIFY(f.isValid());
    QTabWidget tabs;
    tabs.resize(900, 700);
    tabs.addTab(new QWidget, QStringLiteral("Other"));
    auto* screen = new Register;
    screen->loadViewIfNeeded();
    tabs.addTab(screen, QStringLiteral("Accounts"));
    tabs.show();
    // Shows the screen once and leaves it again, so that the work of its first appearance is over
    // before loads are counted.
    tabs.setCurrentIndex(1);
    f.settleRegister(*screen);
    tabs.setCurrentIndex(0);
    f.settleRegister(*screen);

    // The queue is held so that every load asked for still waits there to be counted.
    Gate hold;
    hold.shut();
    SerialQueue& loads = screen->tableView()->q_loadTransactionData();
    // Occupies the serial queue with a task that waits at the gate, so later loads line up behind
    // it and do not run.
    loads.async([&hold] { hold.pass(); });
    // The blocker has to be running before the tab changes, otherwise it would still be waiting in
    // the queue itself.
    QVERIFY(hold.waitUntilEntered());
    // The tab bar shows the page, then tells the shown screens that they appeared.
    tabs.setCurrentIndex(1);
    screen->viewDidAppear();
    // Gives requests that travel through posted events the chance to reach the held queue before
    // it is counted.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    // The count is taken while the queue is held but compared only at the end. A failed comparison
    // returns at once, which would leave the worker waiting on a gate that is a local of this
    // test.
    const int queued = loads.pendingCount();
    hold.release();
    f.settleRegister(*screen);
    // Showing the page and the appearance call both give reason to load, and together they may
    // queue just one.
    QCOMPARE(queued, 1);
}

QTEST_MAIN(TransactionsListTest)
#include "tst_transactionslist.moc"
