#include "../../logic/ImportLogicFakes.h"
#include "RegisterScreenFixture.h"
#include "foundation/Clock.h"
#include "foundation/KeyedObject.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "logic/CategoryLogic.h"
#include "logic/PayeeLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/Currency.h"
#include "model/Payee.h"
#include "model/Periodicity.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "platform/Analytics.h"
#include "storage/LogicFactory.h"
#include "support/ScopedTimeZone.h"
#include "ui/accounts/BalanceListViewController.h"
#include "ui/accounts/BalanceTransactionTableViewCell.h"
#include "ui/accounts/CategoryListViewController.h"
#include "ui/accounts/TransactionsListViewController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/TransactionEditorOpener.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UICheckButton.h"
#include "ui/kit/UILabel.h"

#include <QMenu>
#include <QTest>

#include <memory>

using namespace dorvask;

namespace {

using BalancePtr = std::shared_ptr<Balance>;
using TransactionPtr = std::shared_ptr<Transaction>;
using Register = TransactionsListViewController;

// An import log whose last import (and duplicates) are the rows the test puts in.
class ListedImportLog : public test::FakeImportTransactionLogLogic
{
public:
    using FakeImportTransactionLogLogic::FakeImportTransactionLogLogic;

    // A function-local static, so the test can fill the list without reaching the instance that
    // the provider builds for itself through the factory.
    static QList<TransactionPtr>& rows()
    {
        static QList<TransactionPtr> shared;
        return shared;
    }
    // The balance is ignored: whatever account the register shows, it gets the same rows, in the
    // order the test listed them.
    QList<TransactionPtr> lastImportedTransactionsArray(const BalancePtr& /*balance*/) override
    {
        return rows();
    }
    // Shares its list with the last import, so one assignment to rows() feeds both kinds of
    // content.
    QList<TransactionPtr> duplicateTransactionArray(const BalancePtr& /*balance*/) override
    {
        return rows();
    }
};

// Make before the profile opens.
struct ScopedListedImportLog
{
    // Declare it above the fixture in a test. Locals are destroyed in reverse order, so the
    // fixture then goes first and the registration outlives the profile that uses it.
    ScopedListedImportLog()
    {
        // Registers under the class that the plain fake reports, so a request for the import log
        // yields the listed variant. The result is wrapped as a pointer to LogicObject because
        // that fixes the lambda's return type to the base.
        LogicFactory::registerLogic(
            test::FakeImportTransactionLog::staticGetClassLogic(), [](BaseProvider& provider) {
                return std::unique_ptr<LogicObject>(std::make_unique<ListedImportLog>(provider));
            });
    }
    ~ScopedListedImportLog()
    {
        // The list is static and would otherwise carry its shared transactions into the next test.
        ListedImportLog::rows().clear();
        LogicFactory::unregisterLogic(test::FakeImportTransactionLog::staticGetClassLogic());
    }
    // A copy would unregister the class and empty the rows when it died, while the first object
    // was still in use.
    ScopedListedImportLog(const ScopedListedImportLog&) = delete;
    ScopedListedImportLog& operator=(const ScopedListedImportLog&) = delete;
};

// Records what the register asks the transaction editor for, and takes itself away after.
struct RecordingEditorOpener
{
    // Requests in the order they were made; tests read both the count and the contents, so a
    // second unwanted opening shows up as a larger size.
    QList<TransactionEditorRequest> requests;

    RecordingEditorOpener()
    {
        // The lambda captures this, so the recorder must stay at one address for as long as it is
        // installed. That is also why copying is deleted.
        setTransactionEditorOpener([this](const TransactionEditorRequest& request) {
            requests.append(request);
            // Any screen stands for the editor; the register only asks whether one opened.
            static UIBaseViewController editor;
            return &editor;
        });
    }
    // Installs an empty opener, which drops the lambda before its captured pointer dangles.
    ~RecordingEditorOpener() { setTransactionEditorOpener({}); }
    RecordingEditorOpener(const RecordingEditorOpener&) = delete;
    RecordingEditorOpener& operator=(const RecordingEditorOpener&) = delete;
};

// Adds to the shared screen fixture the storing and lookup helpers that the tests below have in
// common. Lookups go by primary key or straight to the database, so they do not depend on which
// instance the register holds.
struct RegisterFixture : test::RegisterScreenFixture
{
    // Builds a registered, uncleared, non-repeating transaction and adds it through the logic. A
    // failed add gives null, so callers verify the pointer before using it. With perform left
    // false, a row can be stored while a register is open without that register listing it, which
    // several tests rely on.
    TransactionPtr store(qint32 identifier, const BalancePtr& cashFlow, double sum,
                         const QDateTime& date, bool perform = false)
    {
        auto t = std::make_shared<Transaction>();
        t->setTransactionType(types->getTransactionTypeByIdentifier(identifier));
        t->setTransactionClassType(Transaction::Registered);
        t->setCashFlow(cashFlow);
        t->setSum(sum);
        t->setDate(date);
        t->setPeriodicity(nullptr);
        t->setIsCleared(false);
        return logic->addObject(t, true, SyncPtr(), perform, false) ? t : nullptr;
    }

    // Fixes the period to March 2024, so a transaction must be dated in that month for a test to
    // find it in the list.
    void show(Register& screen, int content, const BalancePtr& object = nullptr)
    {
        showCustom(screen, QDate(2024, 3, 1), QDate(2024, 3, 31), content, object);
    }

    // Compares primary keys instead of pointers, so a transaction read anew from the database
    // still matches. Gives -1 for a null transaction or one not listed, and skips null rows.
    static int rowOf(Register& screen, const TransactionPtr& t)
    {
        const auto rows = screen.transactions();
        for (int row = 0; row < rows.size(); ++row)
            if (rows.at(row) && t && rows.at(row)->primaryKey() == t->primaryKey())
                return row;
        return -1;
    }

    // Null when the transaction is not listed or the table has no cell of this type at its row.
    // Tests fetch the cell again after work that may rebuild the table, because an older pointer
    // may no longer belong to that row.
    static BalanceTransactionTableViewCell* cellOf(Register& screen, const TransactionPtr& t)
    {
        const int row = rowOf(screen, t);
        return row < 0 ? nullptr
                       : qobject_cast<BalanceTransactionTableViewCell*>(
                             screen.tableView()->cellForRowAtIndexPath(IndexPath{0, row}));
    }

    // Reads the column itself, so a flag that changed only in memory is not mistaken for a saved
    // one.
    QString storedCleared(const TransactionPtr& t) const
    {
        return profile->firstText(
            QStringLiteral("SELECT `isCleared` FROM `transactions` WHERE `primaryKey` = '%1'")
                .arg(t->primaryKey()));
    }

    // Counts alerts by their localised text, so other error alerts do not add to the number.
    int databaseAlerts() const
    {
        return int(shell->errorAlerts().count(Strings::text("ErrorWorkDatabaseMessage")));
    }
};

// Formats an expected amount with the account's own currency symbol; without an account or a
// currency the symbol is empty.
QString amount(double value, const BalancePtr& account)
{
    const auto currency = account ? account->currency() : nullptr;
    return RoundingMethods::bankingRoundingString(value, currency ? currency->symbol() : QString());
}

// Keeps just the names, so a test can ask whether an event was sent without depending on its other
// contents or on what else was recorded.
QStringList eventNames(const RecordingAnalyticsSink& sink)
{
    QStringList names;
    for (const AnalyticsEvent& event : sink.events())
        names.append(event.name);
    return names;
}

} // namespace

// Qt Test runs the private slots as tests and uses a slot ending in _data to supply rows to the
// test of the same name. Each test builds its own fixture, so none needs another to have run
// before it.
class RegisterActionsTest : public QObject
{
    Q_OBJECT

private slots:
    void newTransactionDate_data();
    void newTransactionDate();
    void addUsesTheChosenAccountAndLeavesImportViews();
    void openingARowWaitsForTheEditorToClose();
    void clearedTicksAreStoredWithoutAReload();
    void failedClearedSaveShowsTheStoredFlag();
    void openingBalanceOffersNoDelete();
    void deleteRecomputesRunningBalances_data();
    void deleteRecomputesRunningBalances();
    void deletedSeriesOccurrenceIsMarkedAndNotListed();
    void failedDeleteBringsTheRowBack();
    void quickCategorySpreadsToMatchingExpenses();
    void closedCategoryPopoverChangesNothing();
    void failedQuickCategoryKeepsTheOldCategory();

    void payeeWithMarkupReadsAsTyped();
};

// Sets out the date a new transaction should get. A custom period that holds today gives the
// current moment, and otherwise midnight on its first day. A month or day period takes today's day
// of the month at midnight, placed in the period's month.
void RegisterActionsTest::newTransactionDate_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QDate>("begin");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("expected");

    const QDateTime may15(QDate(2024, 5, 15), QTime(10, 0));
    // The year is fixed at 2024, a leap year, which is why the February row can end on the 29th.
    const auto midnight = [](int month, int day) {
        return QDateTime(QDate(2024, month, day), QTime(0, 0));
    };
    // 15 May lies before the period, so the date falls back to 1 June at midnight.
    QTest::newRow("custom, later") << int(Register::kPeriodCustom) << QDate(2024, 6, 1)
                                   << QDate(2024, 6, 10) << may15 << midnight(6, 1);
    QTest::newRow("custom, holds now") << int(Register::kPeriodCustom) << QDate(2024, 5, 1)
                                       << QDate(2024, 5, 31) << may15 << may15;
    // The end is passed as midnight on 15 May, which is earlier than 10:00 that day. Expecting the
    // current moment therefore means the last day counts as a whole.
    QTest::newRow("custom, ends today") << int(Register::kPeriodCustom) << QDate(2024, 5, 1)
                                        << QDate(2024, 5, 15) << may15 << may15;
    // One day shorter than the row above: the period ends on 14 May, today is outside it, and the
    // first day is expected.
    QTest::newRow("custom, ended yesterday") << int(Register::kPeriodCustom) << QDate(2024, 5, 1)
                                             << QDate(2024, 5, 14) << may15 << midnight(5, 1);
    QTest::newRow("custom, one day") << int(Register::kPeriodCustom) << QDate(2024, 3, 7)
                                     << QDate(2024, 3, 7) << may15 << midnight(3, 7);
    // Here the period's first day is not used: the 15th comes from the clock and February from the
    // period, with the time of day dropped.
    QTest::newRow("month stepped back") << int(Register::kPeriodMonth) << QDate(2024, 2, 1)
                                        << QDate(2024, 2, 29) << may15 << midnight(2, 15);
    // A one-day period follows the same rule as a month: 3 April supplies only the month, and the
    // clock's 15 gives 15 April.
    QTest::newRow("day in another month") << int(Register::kPeriodDay) << QDate(2024, 4, 3)
                                          << QDate(2024, 4, 3) << may15 << midnight(4, 15);
    // April has 30 days, so day 31 counted on from its start runs over by one and lands on 1 May.
    QTest::newRow("31st into a 30-day month")
        << int(Register::kPeriodMonth) << QDate(2024, 4, 1) << QDate(2024, 4, 30)
        << QDateTime(QDate(2024, 5, 31), QTime(10, 0)) << midnight(5, 1);
}

void RegisterActionsTest::newTransactionDate()
{
    QFETCH(int, kind);
    QFETCH(QDate, begin);
    QFETCH(QDate, end);
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, expected);

    // Zone and clock are set before the fixture, so the profile and screen are created under them,
    // and they are restored only after the fixture has gone.
    test::ScopedTimeZone berlin("Europe/Berlin");
    ScopedFixedClock clock(now);
    RegisterFixture f;
    QVERIFY(f.isValid());
    auto screen = f.shownRegister();
    RecordingEditorOpener opener;

    // The kind is chosen in the navigator, then the period is stepped to the dates.
    PeriodView* period = screen->periodView();
    // A null QTime with a valid date makes QDateTime use midnight, so both bounds are the starts
    // of their days.
    period->didSelectPeriod(kind, QDateTime(begin, QTime()), QDateTime(end, QTime()));
    period->setBeginDate(QDateTime(begin, QTime()));
    period->setEndDate(QDateTime(end, QTime()));
    // Tells the register about the period directly, and it has to come before the tap, which works
    // out the new transaction's date from it.
    screen->selectionChange(period);
    screen->addButtonTap();

    QCOMPARE(opener.requests.size(), 1);
    const TransactionEditorRequest& request = opener.requests.constFirst();
    QVERIFY(request.item);
    QVERIFY(!request.isEditing);
    QVERIFY(request.showClassTypeSegment);
    // The cast gives both sides one type, which QCOMPARE needs to compare an enumerator with a
    // qint32.
    QCOMPARE(request.item->transactionClassType(), qint32(Transaction::Registered));
    QCOMPARE(request.item->date(), expected);
}

// Covers both answers the account list can give: a chosen account is copied into the new
// transaction, while a chosen grouping leaves it without one. Adding from the last import also has
// to bring the register back to the account.
void RegisterActionsTest::addUsesTheChosenAccountAndLeavesImportViews()
{
    ScopedListedImportLog importLog;
    RegisterFixture f;
    QVERIFY(f.isValid());
    auto analytics = std::make_shared<RecordingAnalyticsSink>();
    Analytics::instance().setSink(analytics);
    const BalancePtr cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    QVERIFY(cash);

    // Declared before the screen, which is given a pointer to it, so the screen is destroyed first
    // and the pointer stays good for the screen's whole life.
    BalanceListViewController list;
    list.resize(320, 700);
    list.show();
    list.loadViewIfNeeded();
    f.settle();
    auto screen = f.shownRegister();
    screen->setBalanceListViewController(&list);
    RecordingEditorOpener opener;

    list.setCurrentBalance(cash);
    QCOMPARE(list.getCurrentBalance(), cash);
    screen->setObject(cash);
    // Starts from an import view on purpose; from the account view, the later check of the content
    // type would pass with no switch at all.
    screen->setContentType(Register::kContentLastImported);
    f.settleRegister(*screen);
    screen->addButtonTap();
    QCOMPARE(opener.requests.size(), 1);
    QCOMPARE(opener.requests.at(0).item->cashFlow(), cash);
    // Polled because the switch need not have happened when the tap returns. The 60000 ms is a
    // limit, and the wait ends as soon as the value matches.
    QTRY_COMPARE_WITH_TIMEOUT(screen->contentType(), int(Register::kContentAccount), 60000);
    QCOMPARE(screen->object(), cash);
    QVERIFY(eventNames(*analytics).contains(QStringLiteral("AddTransactionFromBalance")));

    // The list's top row chooses a whole grouping, not an account.
    list.sectionCashFlowAssetsTap();
    QVERIFY(!list.getCurrentBalance());
    screen->addButtonTap();
    QCOMPARE(opener.requests.size(), 2);
    QVERIFY(!opener.requests.at(1).item->cashFlow());
    // The analytics object is shared by the whole process, so the test's sink is taken out again
    // before the next test.
    Analytics::instance().setSink(nullptr);
}

// Follows a row from being opened to the editor's closing notice: the row stays selected in
// between and is released by the notice. Afterwards it checks that a row whose transaction has
// gone does not reach the editor.
void RegisterActionsTest::openingARowWaitsForTheEditorToClose()
{
    RegisterFixture f;
    QVERIFY(f.isValid());
    const BalancePtr cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    const auto expense = f.store(TransactionType::Expense, cash, 30, test::day(2024, 3, 5));
    QVERIFY(expense);
    auto screen = f.shownRegister();
    f.show(*screen, Register::kContentAccount, cash);
    RecordingEditorOpener opener;

    const int row = RegisterFixture::rowOf(*screen, expense);
    QVERIFY(row >= 0);
    // Selection and the selection callback are two separate calls here, so the test makes both to
    // match what a tap on the row would do.
    screen->tableView()->selectRowAtIndexPath(IndexPath{0, row});
    screen->didSelectRowAtIndexPath(screen->tableView(), IndexPath{0, row});
    QCOMPARE(opener.requests.size(), 1);
    QVERIFY(opener.requests.at(0).isEditing);
    QVERIFY(!opener.requests.at(0).showClassTypeSegment);
    // Cast to QWidget so that both sides of the comparison have the same pointer type.
    QCOMPARE(opener.requests.at(0).presenting.data(), static_cast<QWidget*>(screen.get()));
    QCOMPARE(opener.requests.at(0).item->primaryKey(), expense->primaryKey());
    QVERIFY(!f.balances->showLastImportedMode());
    auto* cell = RegisterFixture::cellOf(*screen, expense);
    QVERIFY(cell && cell->isSelected());

    // The selection is checked right after posting, with no settling between, so the register must
    // react within the post itself.
    NotificationCenter::defaultCenter().post(QStringLiteral("TransactionViewModalControllerClose"));
    QVERIFY(!cell->isSelected());

    // A row whose transaction went while a change was still to be told is not opened.
    QVERIFY(f.profile->exec(QStringLiteral("DELETE FROM `transactions` WHERE `primaryKey` = '%1'")
                                .arg(expense->primaryKey())));
    // The row was removed with plain SQL, so the register still lists it. With a change marked as
    // pending, the tap has to deal with that first: the flag ends up false, and the request count
    // stays at 1 because nothing is left to open.
    f.logic->setWaitPerform(true);
    screen->didSelectRowAtIndexPath(screen->tableView(), IndexPath{0, row});
    QCOMPARE(opener.requests.size(), 1);
    QVERIFY(!f.logic->waitPerform());
}

// Three quick taps on one row take the flag from off to on, off and on again. The object follows
// each tap at once, while the saves are still outstanding and are finished by settling.
void RegisterActionsTest::clearedTicksAreStoredWithoutAReload()
{
    ScopedFixedClock clock(QDateTime(QDate(2024, 3, 20), QTime(9, 0)));
    RegisterFixture f;
    QVERIFY(f.isValid());
    const BalancePtr cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"), true);
    const auto expense = f.store(TransactionType::Expense, cash, 30, test::day(2024, 3, 5));
    QVERIFY(expense);
    auto screen = f.shownRegister();
    f.show(*screen, Register::kContentAccount, cash);
    // Stored behind the register's back: a reload of the register would list it.
    const auto unseen = f.store(TransactionType::Expense, cash, 5, test::day(2024, 3, 6));
    QVERIFY(unseen);

    auto* cell = RegisterFixture::cellOf(*screen, expense);
    QVERIFY(cell && !cell->isClearButton()->isHidden());
    const QString journal = QStringLiteral("SELECT `systemDate` FROM `sync` WHERE `itemId` = '%1'")
                                .arg(expense->primaryKey());
    const QString journalBefore = f.profile->firstText(journal);
    // The clock is fixed, so without this step a new journal time could equal the old one and the
    // save would leave no visible trace.
    Clock::advance(60);

    QTest::mouseClick(cell->isClearButton(), Qt::LeftButton);
    QVERIFY(expense->isCleared());
    QTest::mouseClick(cell->isClearButton(), Qt::LeftButton);
    QTest::mouseClick(cell->isClearButton(), Qt::LeftButton);
    // One count for each tap whose save is still outstanding; it has to be back at 0 once the
    // register has settled, or later change notices would go on being held off.
    QCOMPARE(screen->countRemoveTarget(), 3);
    f.settleRegister(*screen);

    QCOMPARE(screen->countRemoveTarget(), 0);
    QVERIFY(expense->isCleared());
    QVERIFY(cell->isClearButton()->isChecked());
    QCOMPARE(f.storedCleared(expense), QStringLiteral("1"));
    QVERIFY(f.profile->firstText(journal) != journalBefore);
    // This row is in the database but still not listed, which shows that saving the ticks did not
    // reload the register.
    QCOMPARE(RegisterFixture::rowOf(*screen, unseen), -1);

    // Heard again after the last save: the next change notice reloads.
    f.logic->perform();
    f.settleRegister(*screen);
    QVERIFY(RegisterFixture::rowOf(*screen, unseen) >= 0);
}

// With saving blocked, the object, the tick and the column must all end at the stored value,
// although three taps would have left the row ticked.
void RegisterActionsTest::failedClearedSaveShowsTheStoredFlag()
{
    RegisterFixture f;
    QVERIFY(f.isValid());
    const BalancePtr cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"), true);
    const auto expense = f.store(TransactionType::Expense, cash, 30, test::day(2024, 3, 5));
    QVERIFY(expense);
    auto screen = f.shownRegister();
    f.show(*screen, Register::kContentAccount, cash);
    // RAISE(ABORT) in a BEFORE UPDATE trigger makes the statement fail and undoes its changes. It
    // is created after the expense is stored and the register shown, so only the ticks run into
    // it.
    QVERIFY(f.profile->exec(QStringLiteral(
        "CREATE TRIGGER f BEFORE UPDATE ON `transactions` BEGIN SELECT RAISE(ABORT, 'x'); END")));

    auto* cell = RegisterFixture::cellOf(*screen, expense);
    QVERIFY(cell);
    QTest::mouseClick(cell->isClearButton(), Qt::LeftButton);
    QTest::mouseClick(cell->isClearButton(), Qt::LeftButton);
    QTest::mouseClick(cell->isClearButton(), Qt::LeftButton);
    f.settleRegister(*screen);

    QCOMPARE(screen->countRemoveTarget(), 0);
    QVERIFY(!expense->isCleared());
    // Fetched again because showing the stored flag may have rebuilt the row, leaving the earlier
    // pointer out of date.
    cell = RegisterFixture::cellOf(*screen, expense);
    QVERIFY(cell && !cell->isClearButton()->isChecked());
    QCOMPARE(f.storedCleared(expense), QStringLiteral("0"));
    // Three taps, one alert: the user is not told about the same failure once per tap.
    QCOMPARE(f.databaseAlerts(), 1);
}

// Sets an opening balance, which can't be deleted, beside a balance adjustment, which can, so the
// refusal is shown to depend on the type and not on the account or the screen.
void RegisterActionsTest::openingBalanceOffersNoDelete()
{
    RegisterFixture f;
    QVERIFY(f.isValid());
    const BalancePtr cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    const auto opening = f.store(TransactionType::OpeningBalance, cash, 100, test::day(2024, 3, 1));
    const auto adjustment =
        f.store(TransactionType::BalanceAdjustment, cash, 5, test::day(2024, 3, 2));
    QVERIFY(opening && adjustment);
    auto screen = f.shownRegister();
    f.show(*screen, Register::kContentAccount, cash);

    const int openingRow = RegisterFixture::rowOf(*screen, opening);
    QVERIFY(!screen->canDeleteRowAtIndexPath(IndexPath{0, openingRow}));
    QVERIFY(!screen->showDeleteMenuForRow(openingRow));
    // Goes past the menu and commits directly, so the refusal must hold in the commit step too and
    // not just in what is offered.
    screen->commitDeleteRowAtIndexPath(IndexPath{0, openingRow});
    QVERIFY(RegisterFixture::rowOf(*screen, opening) >= 0);

    // The Delete key on the selected row opens the same one-item menu; the amount gives way.
    const int row = RegisterFixture::rowOf(*screen, adjustment);
    // The key acts on the selected row, so the row is selected before the key is sent.
    screen->tableView()->selectRowAtIndexPath(IndexPath{0, row});
    auto* cell = RegisterFixture::cellOf(*screen, adjustment);
    QTest::keyClick(screen->tableView(), Qt::Key_Delete);
    QMenu* menu = screen->deleteMenu();
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 1);
    // Either label may be the one that gives way, so the check accepts the first to be hidden; it
    // is polled because the change can follow the menu's opening.
    QTRY_VERIFY_WITH_TIMEOUT(cell->sumLabel()->isHidden() || cell->balanceLabel()->isHidden(),
                             60000);
    menu->actions().constFirst()->trigger();
    f.settleRegister(*screen);
    QCOMPARE(RegisterFixture::rowOf(*screen, adjustment), -1);
    // The stored row itself is gone, unlike an occurrence of a series, which is only marked as
    // deleted.
    QVERIFY(f.profile->firstText(QStringLiteral("SELECT count(*) FROM `transactions` WHERE "
                                                "`primaryKey` = '%1'")
                                     .arg(adjustment->primaryKey())) == QStringLiteral("0"));
}

// Runs one deletion through two kinds of content that differ in what they list afterwards but must
// agree on the balances.
void RegisterActionsTest::deleteRecomputesRunningBalances_data()
{
    QTest::addColumn<int>("content");
    QTest::newRow("account") << int(Register::kContentAccount);
    QTest::newRow("duplicates") << int(Register::kContentDuplicates);
}

// Traces one running balance: 100 opening, less 30, plus 50 makes 120 at the income. Without the
// expense it is 100 plus 50, so 150, and both the object and its cell must show it.
void RegisterActionsTest::deleteRecomputesRunningBalances()
{
    QFETCH(int, content);

    ScopedListedImportLog importLog;
    RegisterFixture f;
    QVERIFY(f.isValid());
    const BalancePtr cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    QVERIFY(f.store(TransactionType::OpeningBalance, cash, 100, test::day(2024, 3, 1)));
    const auto expense = f.store(TransactionType::Expense, cash, 30, test::day(2024, 3, 5));
    const auto income = f.store(TransactionType::Income, cash, 50, test::day(2024, 3, 10));
    QVERIFY(expense && income);
    // The opening balance is left out of this list, yet 120 is still expected at the income, so
    // the duplicates view can't get its balances by adding up the listed rows alone.
    ListedImportLog::rows() = {income, expense};

    auto screen = f.shownRegister();
    f.show(*screen, content, cash);
    QTRY_COMPARE_WITH_TIMEOUT(income->balance(), 120.0, 60000);
    // Stored behind the register's back: only a reload would list it.
    const auto unseen = f.store(TransactionType::Expense, cash, 1, test::day(2024, 3, 12));
    // Dated 12 March, after the income, so its amount does not alter the income's balance whether
    // the row is listed or not.
    QVERIFY(unseen);

    screen->commitDeleteRowAtIndexPath(IndexPath{0, RegisterFixture::rowOf(*screen, expense)});
    f.settleRegister(*screen);
    QCOMPARE(RegisterFixture::rowOf(*screen, expense), -1);
    // An account's register reads its order again to place its pages' balances, and so lists
    // what is stored now; the duplicates keep their rows.
    QCOMPARE(RegisterFixture::rowOf(*screen, unseen) >= 0, content == Register::kContentAccount);
    QTRY_COMPARE_WITH_TIMEOUT(income->balance(), 150.0, 60000);
    auto* row = RegisterFixture::cellOf(*screen, income);
    QVERIFY(row);
    // Looks the cell up anew on each try, since a reload can replace it while the test waits. The
    // null check above matters because this expression dereferences the result.
    QTRY_COMPARE_WITH_TIMEOUT(RegisterFixture::cellOf(*screen, income)->balanceLabel()->text(),
                              amount(150, cash), 60000);
}

// Deleting an occurrence made from a plan takes another path than deleting a plain row: the record
// is kept with its deleted flag set, and the register leaves it out.
void RegisterActionsTest::deletedSeriesOccurrenceIsMarkedAndNotListed()
{
    RegisterFixture f;
    QVERIFY(f.isValid());
    const BalancePtr cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    QVERIFY(cash);
    // A monthly plan starting on 15 January falls on 15 March, so the occurrence made below has a
    // date that belongs to the series and lies in the period shown.
    const auto plan =
        f.make(Transaction::Planned, test::day(2024, 1, 15), Periodicity::TypeMonthly, 1, cash);
    QVERIFY(f.logic->addObject(plan, true, SyncPtr(), false, false));
    const auto occurrence = TransactionLogic::childTransaction(plan, test::day(2024, 3, 15));
    QVERIFY(occurrence && f.logic->conductTransaction(occurrence));
    f.settle();
    // The link to the plan is the precondition of the whole test; without it this would be a plain
    // transaction, with nothing to mark.
    QVERIFY(occurrence->hasPlanTransaction());
    auto screen = f.shownRegister();
    f.show(*screen, Register::kContentAccount, cash);
    const int row = RegisterFixture::rowOf(*screen, occurrence);
    QVERIFY(row >= 0);

    QMenu* menu = screen->showDeleteMenuForRow(row);
    QVERIFY(menu);
    menu->actions().constFirst()->trigger();
    f.settleRegister(*screen);
    QCOMPARE(RegisterFixture::rowOf(*screen, occurrence), -1);
    // The occurrence stays stored, so its date in the series remains taken.
    QVERIFY(occurrence->isDeleted());
    QCOMPARE(f.profile->firstText(
                 QStringLiteral("SELECT `isDeleted` FROM `transactions` WHERE `primaryKey` = '%1'")
                     .arg(occurrence->primaryKey())),
             QStringLiteral("1"));

    // The first check could pass merely because the row was taken out of the list. Reading
    // everything again shows that marked transactions are left out when loading as well.
    screen->reloadTransactions();
    f.settleRegister(*screen);
    QCOMPARE(RegisterFixture::rowOf(*screen, occurrence), -1);
}

// A deletion that the database refuses must leave the register as it was, with the row at its old
// index and a single alert.
void RegisterActionsTest::failedDeleteBringsTheRowBack()
{
    RegisterFixture f;
    QVERIFY(f.isValid());
    const BalancePtr cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    const auto expense = f.store(TransactionType::Expense, cash, 30, test::day(2024, 3, 5));
    QVERIFY(expense);
    auto screen = f.shownRegister();
    f.show(*screen, Register::kContentAccount, cash);
    // Blocks deletions only; inserts and updates still work, so the failure can come from nothing
    // but the delete.
    QVERIFY(f.profile->exec(QStringLiteral(
        "CREATE TRIGGER f BEFORE DELETE ON `transactions` BEGIN SELECT RAISE(ABORT, 'x'); END")));

    const int row = RegisterFixture::rowOf(*screen, expense);
    screen->commitDeleteRowAtIndexPath(IndexPath{0, row});
    f.settleRegister(*screen);
    QCOMPARE(RegisterFixture::rowOf(*screen, expense), row);
    QVERIFY(RegisterFixture::cellOf(*screen, expense));
    QCOMPARE(f.databaseAlerts(), 1);
}

// Picks a category for one imported expense and checks how far it spreads. All four rows share a
// description and have no payee, so they differ in type: the other expense takes the category,
// while the income and the transfer stay without one.
void RegisterActionsTest::quickCategorySpreadsToMatchingExpenses()
{
    ScopedListedImportLog importLog;
    RegisterFixture f;
    QVERIFY(f.isValid());
    auto analytics = std::make_shared<RecordingAnalyticsSink>();
    Analytics::instance().setSink(analytics);
    const BalancePtr cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    const BalancePtr wallet = f.addAccount(Balance::kCash, QStringLiteral("Wallet"));
    QVERIFY(cash && wallet);
    QList<TransactionPtr> rows;
    for (qint32 identifier : {TransactionType::Expense, TransactionType::Expense,
                              TransactionType::Income, TransactionType::Transfer}) {
        // Built by hand instead of with store(), because the description and the empty category
        // and payee have to be set before the transaction is added.
        auto t = std::make_shared<Transaction>();
        t->setTransactionType(f.types->getTransactionTypeByIdentifier(identifier));
        t->setTransactionClassType(Transaction::Registered);
        t->setCashFlow(cash);
        if (identifier == TransactionType::Transfer)
            t->setSecondCashFlow(wallet);
        t->setSum(4);
        // The list's size serves as a counter, giving dates from 5 to 8 March.
        t->setDate(test::day(2024, 3, 5 + int(rows.size())));
        t->setPeriodicity(nullptr);
        t->setCategory(nullptr);
        t->setPayee(nullptr);
        t->setDescription(QStringLiteral("Coffee"));
        QVERIFY(f.logic->addObject(t, true, SyncPtr(), false, false));
        rows.append(t);
    }
    auto* categories = f.profile->provider().logicFor<CategoryLogic, Categories>();
    QVERIFY(categories);
    auto food = std::make_shared<Categories>();
    food->setName(QStringLiteral("Food"));
    food->setFlowType(Categories::kExpense);
    QVERIFY(categories->addObject(food, true, SyncPtr(), false, false));
    ListedImportLog::rows() = rows;

    auto screen = f.shownRegister();
    f.show(*screen, Register::kContentLastImported, cash);
    auto* cell = RegisterFixture::cellOf(*screen, rows.at(0));
    QVERIFY(cell);
    screen->categoryCellTap(cell);
    QVERIFY(screen->categoryPopover());
    // The register remembers which transaction the popover was opened for, since the grid's answer
    // carries only a category. The memory is cleared once the answer is handled.
    QCOMPARE(screen->currentTransactionForCategory(), rows.at(0));
    auto* grid = screen->categoryPopover()->findChild<CategoryListViewController*>();
    QVERIFY(grid);
    // The tapped row is an expense, so the grid is limited to expense categories.
    QCOMPARE(grid->flowType(), qint32(Categories::kExpense));
    QVERIFY(!grid->canSelectParentCategory());

    // Calls the register's handler directly with the category wrapped in a QVariant, in place of a
    // choice made in the grid.
    screen->baseViewControllerItemSelected(grid, keyedobject::toVariant(food));
    f.settleRegister(*screen);
    QVERIFY(!screen->currentTransactionForCategory());
    QCOMPARE(rows.at(0)->category(), food);
    QCOMPARE(rows.at(1)->category(), food);
    QVERIFY(!rows.at(2)->category());
    QVERIFY(!rows.at(3)->category());
    // Looks at the second expense, not the tapped one, to show that the spread is saved and not
    // just set in memory.
    QCOMPARE(
        f.profile->firstText(QStringLiteral("SELECT `categoryPrimaryKey` FROM `transactions` WHERE "
                                            "`primaryKey` = '%1'")
                                 .arg(rows.at(1)->primaryKey())),
        food->primaryKey());
    QVERIFY(eventNames(*analytics).contains(QStringLiteral("Quick Select Category Last Import")));
    Analytics::instance().setSink(nullptr);
}

// Dismissing the popover must make the register forget the transaction, so that an answer arriving
// late has nothing to act on.
void RegisterActionsTest::closedCategoryPopoverChangesNothing()
{
    ScopedListedImportLog importLog;
    RegisterFixture f;
    QVERIFY(f.isValid());
    const BalancePtr cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    const auto expense = f.store(TransactionType::Expense, cash, 4, test::day(2024, 3, 5));
    QVERIFY(expense);
    // Clears the category on the object alone, so that the last check starts from a known empty
    // value.
    expense->setCategory(nullptr);
    ListedImportLog::rows() = {expense};
    auto screen = f.shownRegister();
    f.show(*screen, Register::kContentLastImported, cash);

    screen->categoryCellTap(RegisterFixture::cellOf(*screen, expense));
    QVERIFY(screen->categoryPopover());
    emit screen->categoryPopover()->popoverDidDismiss();
    QVERIFY(!screen->currentTransactionForCategory());
    // A grid answering afterwards, or with no category, changes nothing either.
    auto* grid = screen->categoryPopover()->findChild<CategoryListViewController*>();
    // The invalid QVariant stands for an answer without a category, and by now there is also no
    // remembered transaction.
    screen->baseViewControllerItemSelected(grid, QVariant());
    f.settleRegister(*screen);
    QVERIFY(!expense->category());
}

// The category is set back on the object when its save fails, so memory and database do not drift
// apart.
void RegisterActionsTest::failedQuickCategoryKeepsTheOldCategory()
{
    ScopedListedImportLog importLog;
    RegisterFixture f;
    QVERIFY(f.isValid());
    const BalancePtr cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    const auto expense = f.store(TransactionType::Expense, cash, 4, test::day(2024, 3, 5));
    QVERIFY(expense);
    auto* categories = f.profile->provider().logicFor<CategoryLogic, Categories>();
    auto food = std::make_shared<Categories>();
    food->setName(QStringLiteral("Food"));
    food->setFlowType(Categories::kExpense);
    QVERIFY(categories && categories->addObject(food, true, SyncPtr(), false, false));
    // Taken before the tap instead of assuming null, as store() leaves the category unset and a
    // default may apply.
    const auto before = expense->category();
    ListedImportLog::rows() = {expense};
    auto screen = f.shownRegister();
    f.show(*screen, Register::kContentLastImported, cash);
    // Comes after the category and the expense are stored, and touches only the transactions
    // table, so the quick change is the first thing to fail.
    QVERIFY(f.profile->exec(QStringLiteral(
        "CREATE TRIGGER f BEFORE UPDATE ON `transactions` BEGIN SELECT RAISE(ABORT, 'x'); END")));

    screen->categoryCellTap(RegisterFixture::cellOf(*screen, expense));
    auto* grid = screen->categoryPopover()->findChild<CategoryListViewController*>();
    screen->baseViewControllerItemSelected(grid, keyedobject::toVariant(food));
    f.settleRegister(*screen);
    QCOMPARE(expense->category(), before);
    QCOMPARE(f.databaseAlerts(), 1);
}

// Names are user text and must be shown literally. A QLabel left on its default automatic format
// renders text that looks like HTML, which would turn this name bold and drop its tags.
void RegisterActionsTest::payeeWithMarkupReadsAsTyped()
{
    RegisterFixture f;
    QVERIFY(f.isValid());
    const BalancePtr cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    const QString name = QStringLiteral("<b>Bob</b> & <img src=x>");
    auto payee = std::make_shared<Payee>();
    payee->setName(name);
    auto* payees = f.profile->provider().logicFor<PayeeLogic, Payee>();
    QVERIFY(payees && payees->addObject(payee));
    auto expense = std::make_shared<Transaction>();
    expense->setTransactionType(f.types->getTransactionTypeByIdentifier(TransactionType::Expense));
    expense->setTransactionClassType(Transaction::Registered);
    expense->setCashFlow(cash);
    expense->setSum(30);
    expense->setDate(test::day(2024, 3, 5));
    expense->setPeriodicity(nullptr);
    expense->setPayee(payee);
    QVERIFY(f.logic->addObject(expense, true, SyncPtr(), false, false));
    auto screen = f.shownRegister();
    f.show(*screen, Register::kContentAccount, cash);

    auto* cell = RegisterFixture::cellOf(*screen, expense);
    QVERIFY(cell);
    // text() returns the string as set, even when the label would render it as markup, so this
    // check alone proves little; the loop over the formats settles how it is drawn.
    QVERIFY(cell->descriptionLabel()->text().contains(name));
    for (const QLabel* label : cell->findChildren<QLabel*>())
        QCOMPARE(label->textFormat(), Qt::PlainText);
}

// Supplies main() with an application object and runs the slots. The moc output is included below
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(RegisterActionsTest)
#include "tst_registeractions.moc"
