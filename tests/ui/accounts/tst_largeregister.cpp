#include "RegisterScreenFixture.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RoundingMethods.h"
#include "model/Balance.h"
#include "model/Currency.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "storage/ProviderTransaction.h"
#include "support/WaitForIdle.h"
#include "ui/accounts/BalanceTransactionTableViewCell.h"
#include "ui/accounts/TransactionsListViewController.h"
#include "ui/kit/TransactionEditorOpener.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UICheckButton.h"
#include "ui/kit/UILabel.h"

#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSemaphore>
#include <QTest>

#include <memory>

using namespace dorvask;

namespace {

using BalancePtr = std::shared_ptr<Balance>;
using TransactionPtr = std::shared_ptr<Transaction>;
using Register = TransactionsListViewController;

// Records what the register asks the transaction editor for, and takes itself away after.
struct RecordingEditorOpener
{
    QList<TransactionEditorRequest> requests;

    RecordingEditorOpener()
    {
        setTransactionEditorOpener([this](const TransactionEditorRequest& request) {
            requests.append(request);
            static UIBaseViewController editor;
            return &editor;
        });
    }
    ~RecordingEditorOpener() { setTransactionEditorOpener({}); }
    RecordingEditorOpener(const RecordingEditorOpener&) = delete;
    RecordingEditorOpener& operator=(const RecordingEditorOpener&) = delete;
};

// A register of two years of expenses, 5,000 of them: far more rows than any screen holds.
struct RegisterFixture : test::RegisterScreenFixture
{
    // Expenses of 1 spread evenly over 2023 and 2024, oldest first, each with its number as
    // its memo.
    QList<TransactionPtr> storeTwoYears(const BalancePtr& account, int count)
    {
        QList<TransactionPtr> stored;
        // One database transaction for all of them, or the fixture alone takes minutes.
        ProviderTransaction batch(profile->provider());
        const QDateTime first = test::day(2023, 1, 1, 0, 30);
        const qint64 step = qint64(730) * 24 * 3600 / count;
        for (int i = 0; i < count; ++i) {
            auto t = std::make_shared<Transaction>();
            t->setTransactionType(types->getTransactionTypeByIdentifier(TransactionType::Expense));
            t->setTransactionClassType(Transaction::Registered);
            t->setCashFlow(account);
            t->setSum(1);
            t->setDate(first.addSecs(i * step));
            t->setDescription(QString::number(i));
            t->setPeriodicity(nullptr);
            if (!logic->addObject(t, true, SyncPtr(), false, false))
                return {};
            stored.append(t);
        }
        return batch.commit() ? stored : QList<TransactionPtr>();
    }

    void showTwoYears(Register& screen, const BalancePtr& account)
    {
        showCustom(screen, QDate(2023, 1, 1), QDate(2024, 12, 31), Register::kContentAccount,
                   account);
    }

    // The row of the transaction in the whole register the screen shows a page at a time.
    int rowOf(Register& screen, const TransactionPtr& t) const
    {
        const auto rows = logic->getTransactionArrayByBalance(screen.object(), screen.beginDate(),
                                                              screen.endDate());
        for (int row = 0; row < rows.size(); ++row)
            if (rows.at(row) && t && rows.at(row)->primaryKey() == t->primaryKey())
                return row;
        return -1;
    }

    BalanceTransactionTableViewCell* cellOf(Register& screen, const TransactionPtr& t) const
    {
        const int row = rowOf(screen, t);
        return row < 0 ? nullptr
                       : qobject_cast<BalanceTransactionTableViewCell*>(
                             screen.tableView()->cellForRowAtIndexPath(IndexPath{0, row}));
    }

    QString storedCleared(const TransactionPtr& t) const
    {
        return profile->firstText(
            QStringLiteral("SELECT `isCleared` FROM `transactions` WHERE `primaryKey` = '%1'")
                .arg(t->primaryKey()));
    }
};

QString amount(double value, const BalancePtr& account)
{
    const auto currency = account ? account->currency() : nullptr;
    return RoundingMethods::bankingRoundingString(value, currency ? currency->symbol() : QString());
}

} // namespace

class LargeRegisterTest : public QObject
{
    Q_OBJECT

private slots:
    void actingOnARowNearTheEndOfALongRegister();
    void pagedRegisterReadsItsRowsAsTheyComeIntoView_data();
    void pagedRegisterReadsItsRowsAsTheyComeIntoView();
    void closingDuringALargeLoadLetsTheProfileGoOnTheMainThread();
};

void LargeRegisterTest::actingOnARowNearTheEndOfALongRegister()
{
    constexpr int kRows = 5000;
    RegisterFixture f;
    QVERIFY(f.isValid());
    const BalancePtr cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"), true);
    const QList<TransactionPtr> stored = f.storeTwoYears(cash, kRows);
    QCOMPARE(stored.size(), kRows);
    auto screen = f.shownRegister();
    f.showTwoYears(*screen, cash);
    RecordingEditorOpener opener;
    UIBaseTableView* table = screen->tableView();
    QVERIFY(screen->transactions().size() >= kRows);
    // Each expense's running balance counts it and every older one.
    const auto balanceOf = [&](int index) { return amount(-(index + 1), cash); };
    const int newest = f.rowOf(*screen, stored.last());
    QVERIFY(newest >= 0 && newest < 5);
    QCOMPARE(f.cellOf(*screen, stored.last())->balanceLabel()->text(), balanceOf(kRows - 1));

    // Near the end, far out of view.
    const int index = 9;
    const TransactionPtr target = stored.at(index);
    const int row = f.rowOf(*screen, target);
    QVERIFY(row > kRows - 20);
    QVERIFY(!f.cellOf(*screen, target));
    table->scrollToRowAtIndexPath(IndexPath{0, row});
    auto* cell = f.cellOf(*screen, target);
    QVERIFY(cell && cell->isVisible());
    QVERIFY(table->findChildren<BalanceTransactionTableViewCell*>().size() < 100);
    QCOMPARE(cell->balanceLabel()->text(), balanceOf(index));
    QCOMPARE(f.cellOf(*screen, stored.at(index + 1))->balanceLabel()->text(), balanceOf(index + 1));
    QVERIFY(cell->descriptionLabel()->text().contains(target->description()));

    // Chosen with the mouse: the row is selected and opens in the editor.
    QTest::mouseClick(cell->descriptionLabel(), Qt::LeftButton);
    QCOMPARE(table->indexPathForSelectedRow(), std::optional<IndexPath>(IndexPath{0, row}));
    QCOMPARE(opener.requests.size(), 1);
    QCOMPARE(opener.requests.at(0).item->primaryKey(), target->primaryKey());

    NotificationCenter::defaultCenter().post(QStringLiteral("TransactionViewModalControllerClose"));
    cell = f.cellOf(*screen, target);
    QVERIFY(cell && !cell->isClearButton()->isHidden());
    cell->isClearButton()->click();
    QVERIFY(target->isCleared());
    f.settleRegister(*screen);
    QCOMPARE(f.storedCleared(target), QStringLiteral("1"));

    // From the top again, the row's menu brings it back into view and deletes it.
    table->scrollToRowAtIndexPath(IndexPath{0, 0});
    QMenu* menu = screen->showDeleteMenuForRow(row);
    QVERIFY(menu);
    QVERIFY(f.cellOf(*screen, target));
    menu->actions().constFirst()->trigger();
    f.settleRegister(*screen);
    QCOMPARE(f.rowOf(*screen, target), -1);
    QCOMPARE(f.profile->firstText(
                 QStringLiteral("SELECT count(*) FROM `transactions` WHERE `primaryKey` = '%1'")
                     .arg(target->primaryKey())),
             QStringLiteral("0"));
    // The newer rows count one expense less, the older keep theirs.
    QTRY_COMPARE_WITH_TIMEOUT(f.cellOf(*screen, stored.at(index + 1))->balanceLabel()->text(),
                              balanceOf(index), 60000);
    QCOMPARE(f.cellOf(*screen, stored.at(index - 1))->balanceLabel()->text(), balanceOf(index - 1));
}

void LargeRegisterTest::pagedRegisterReadsItsRowsAsTheyComeIntoView_data()
{
    QTest::addColumn<bool>("oneAccount");
    QTest::newRow("cash accounts") << false;
    QTest::newRow("one account") << true;
}

void LargeRegisterTest::pagedRegisterReadsItsRowsAsTheyComeIntoView()
{
    QFETCH(bool, oneAccount);
    constexpr int kRows = 5000;
    RegisterFixture f;
    QVERIFY(f.isValid());
    const BalancePtr cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"), true);
    QCOMPARE(f.storeTwoYears(cash, kRows).size(), kRows);
    // The whole register as one list with its running balances, to hold the shown one against.
    // Read before the screen reads its pages: reading a whole register marks its rows' balances
    // as not computed.
    QList<TransactionPtr> whole;
    QList<double> running;
    const auto readWhole = [&] {
        const QDateTime from(QDate(2023, 1, 1), QTime());
        const QDateTime to(QDate(2024, 12, 31), QTime());
        whole = oneAccount ? f.logic->getTransactionArrayByBalance(cash, from, to)
                           : f.logic->getAllTransactionArrayByBalanceType(Balance::kCash, from, to);
        running = oneAccount ? f.balances->runningBalancesForTransactionsInArray(whole, cash)
                             : QList<double>();
    };
    readWhole();
    auto screen = f.shownRegister();
    if (oneAccount)
        f.showTwoYears(*screen, cash);
    else
        f.showCustom(*screen, QDate(2023, 1, 1), QDate(2024, 12, 31), Register::kContentCash,
                     nullptr);
    UIBaseTableView* table = screen->tableView();
    QVERIFY(whole.size() >= kRows);
    QCOMPARE(screen->transactions().size(), whole.size());
    const auto heldRows = [&] {
        int held = 0;
        for (const auto& row : screen->transactions())
            held += row ? 1 : 0;
        return held;
    };
    QVERIFY(heldRows() < kRows / 10);
    // Whether the row's cell shows the whole register's row of that place.
    const auto shows = [&](int row) {
        auto* cell = qobject_cast<BalanceTransactionTableViewCell*>(
            table->cellForRowAtIndexPath(IndexPath{0, row}));
        const auto shown = screen->transactions().value(row);
        const QString expected = whole.at(row)->description();
        const QRegularExpression memo(
            QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(expected)));
        return cell != nullptr && shown && shown->primaryKey() == whole.at(row)->primaryKey() &&
               (expected.isEmpty() || memo.match(cell->descriptionLabel()->text()).hasMatch()) &&
               (!oneAccount || cell->balanceLabel()->text() == amount(running.at(row), cash));
    };
    QVERIFY(shows(0));
    // A row near a page's edge has the page beyond it read on the register's queue, not while
    // the row is made.
    constexpr int kPage = 100;
    QVERIFY(!screen->transactions().at(kPage));
    UIBaseTableViewCell* made = screen->cellForRowAtIndexPath(table, IndexPath{0, kPage - 10});
    QVERIFY(made);
    // A cell made outside the table's pool belongs to no one else.
    const std::unique_ptr<UIBaseTableViewCell> unplaced(made->parentWidget() ? nullptr : made);
    QVERIFY(!screen->transactions().at(kPage));
    f.settleRegister(*screen);
    QVERIFY(screen->transactions().at(kPage));
    QCOMPARE(screen->transactions().at(kPage)->primaryKey(), whole.at(kPage)->primaryKey());
    if (oneAccount)
        QCOMPARE(screen->transactions().at(kPage)->balance(), running.at(kPage));

    // Through to the end a screen at a time, as the scroll bar goes: every row shows in its
    // place and the register never holds more than a few pages.
    QScrollBar* bar = table->verticalScrollBar();
    int mostHeld = 0;
    for (int value = 0; value < bar->maximum() + bar->pageStep(); value += bar->pageStep()) {
        bar->setValue(std::min(value, bar->maximum()));
        QCoreApplication::processEvents();
        const auto visible = table->indexPathsForVisibleRows();
        QVERIFY(!visible.isEmpty());
        for (const IndexPath& place : visible)
            QVERIFY2(shows(place.row),
                     qPrintable(QString::number(place.row) + QStringLiteral(" ") +
                                qobject_cast<BalanceTransactionTableViewCell*>(
                                    table->cellForRowAtIndexPath(IndexPath{0, place.row}))
                                    ->balanceLabel()
                                    ->text() +
                                QStringLiteral(" ") + amount(running.value(place.row), cash)));
        mostHeld = std::max(mostHeld, heldRows());
    }
    QVERIFY(shows(int(whole.size()) - 1));
    QVERIFY2(mostHeld < kRows / 3, qPrintable(QString::number(mostHeld)));

    // A row deleted far down leaves the rows after it in their order, and the balances of
    // those above it one expense less.
    const int row = int(whole.size()) - 10;
    QVERIFY(screen->canDeleteRowAtIndexPath(IndexPath{0, row}));
    QMenu* menu = screen->showDeleteMenuForRow(row);
    QVERIFY(menu);
    menu->actions().constFirst()->trigger();
    readWhole();
    f.settleRegister(*screen);
    QCOMPARE(screen->transactions().size(), whole.size());
    table->scrollToRowAtIndexPath(IndexPath{0, 0});
    QVERIFY(shows(0));
    table->scrollToRowAtIndexPath(IndexPath{0, int(whole.size()) - 1});
    QVERIFY(shows(int(whole.size()) - 1));
    table->scrollToRowAtIndexPath(IndexPath{0, row});
    QVERIFY(shows(row));
}

void LargeRegisterTest::closingDuringALargeLoadLetsTheProfileGoOnTheMainThread()
{
    ScopedLogCapture log;
    RegisterFixture f;
    QVERIFY(f.isValid());
    const BalancePtr cash = f.addAccount(Balance::kCash, QStringLiteral("Cash"));
    QCOMPARE(f.storeTwoYears(cash, 5000).size(), 5000);
    auto screen = f.shownRegister();
    f.showTwoYears(*screen, cash);

    // The next load waits behind a gate on the register's own queue.
    auto gate = std::make_shared<QSemaphore>();
    screen->tableView()->q_loadTransactionData().async([gate] { gate->acquire(); });
    screen->loadTransactionArrayTarget();

    std::weak_ptr<DatabaseProvider> watched = f.profile->sharedProvider();
    {
        // Everything on the main thread lets go: the screen and the profile's own holders.
        std::shared_ptr<DatabaseProvider> last = f.profile->takeProvider();
        f.logic = nullptr;
        f.balances = nullptr;
        f.types = nullptr;
        screen.reset();
        last.reset();
    }
    // The load that still holds the profile ends now, after everything else let go.
    gate->release();
    QTRY_VERIFY_WITH_TIMEOUT(watched.expired(), 60000);
    QVERIFY(test::waitForBackgroundIdle());
    QVERIFY2(!log.messages().contains(QStringLiteral("Profile released off the main thread")),
             qPrintable(log.messages().join(QLatin1Char('\n'))));
}

QTEST_MAIN(LargeRegisterTest)
#include "tst_largeregister.moc"
