/*
 * Drives the balance status popover against a real accounts list, transactions register and
 * fixture profile, and checks its controls, its layout and the effects of its buttons. A test
 * builds a TabFixture, may have report() store a bank figure of 130 against a sum of 100, then
 * opens the popover alone or inside a PopoverController. Loads run on the tables' queues, so
 * results are read after settleAll() or with a QTRY macro. The popover, the list and the balance
 * logic share one delegate slot, which the download test follows from click to dismissal.
 */
#include "../../logic/BalanceTestFixture.h"
#include "foundation/Clock.h"
#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "logic/OfxBalanceLogic.h"
#include "logic/OfxTransactionLoader.h"
#include "model/BankError.h"
#include "model/OfxBalance.h"
#include "platform/Analytics.h"
#include "storage/SettingsHandler.h"
#include "support/FakeNetworkReachability.h"
#include "ui/accounts/BalanceListViewController.h"
#include "ui/accounts/BalanceStatusViewController.h"
#include "ui/accounts/TransactionsListViewController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UISyncButton.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTextEdit>

#include <memory>

using namespace dorvask;

namespace {

using Popover = BalanceStatusViewController;

// One past the last column, so a widget at x 10 with width 50 gives 60. QRect::right() would give
// 59, and the gap sums in the layout checks would be one pixel off.
int right(const QWidget* w)
{
    return w->x() + w->width();
}

int bottom(const QWidget* w)
{
    return w->y() + w->height();
}

// A statement download that brings nothing; how many ran.
class EmptyLoader : public OfxTransactionLoader
{
public:
    // Reports success and leaves the error unset, so the sync runs to its normal end with zero
    // imported transactions.
    bool loadTransactionsFromBankForCashFlow(const std::shared_ptr<Balance>&,
                                             std::optional<BankError>&) override
    {
        return true;
    }
    qint32 countImportedTransaction() const override { return 0; }
};

// The accounts tab: the list and its register, and a cash account of 100 whose bank reported
// 130 on 1 March.
struct TabFixture : test::BalanceFixture
{
    // If the base fixture failed, the constructor returns with bank and account still null, and
    // isValid() then tells the test to stop. The list must know the register before
    // viewDidAppear(), and the closing settleAll() lets the first loads finish before a test acts.
    TabFixture()
    {
        if (!BalanceFixture::isValid())
            return;
        bank = dynamic_cast<OfxBalanceLogic*>(profile->provider().getLogicForType(
            OfxBalance::staticClassName(), OfxBalance::staticGetClassLogic()));
        account = addAccount(Balance::kCash, QStringLiteral("Checking"));
        // The opening balance transaction and the stored sum agree on 100, so a calculated sum
        // matches too and the only difference is the one report() brings in.
        addTransaction(TransactionType::OpeningBalance, account, 100, test::day(2024, 3, 1));
        account->setSum(100);
        account->setCalculateSum(true);

        list = std::make_unique<BalanceListViewController>();
        list->resize(BalanceListViewController::kContentSize);
        list->show();
        list->loadViewIfNeeded();
        registerView = std::make_unique<TransactionsListViewController>();
        registerView->resize(900, 700);
        registerView->show();
        registerView->loadViewIfNeeded();
        list->setTransactionListViewController(registerView.get());
        list->viewDidAppear();
        settleAll();
    }
    // Runs before the members are destroyed, so popovers are cleared and pending events delivered
    // while the list, the register and the account still exist.
    ~TabFixture()
    {
        PopoverController::clear();
        settle();
    }

    // Hides the base check and extends it. A test must ask this before using account or bank,
    // which are null after a failed setup.
    [[nodiscard]] bool isValid() const { return BalanceFixture::isValid() && bank && account; }

    // Stores the bank's figure for the account; with 130 against the sum of 100 the difference is
    // 30. A failing QVERIFY here leaves only this helper, marks the test as failed and lets the
    // caller run on.
    void report(double reported)
    {
        auto record = std::make_shared<OfxBalance>();
        record->setBalancePrimaryKey(account->primaryKey());
        record->setOfxBalance(reported);
        record->setOfxBalanceDate(test::day(2024, 3, 1, 8));
        QVERIFY(bank->addObject(record, true, SyncPtr(), false, false));
        // As a statement import does.
        account->refreshStatus();
        settle();
    }

    // Waits for both tables' queues and then handles events, three times over. Handling the events
    // of one round can start a load in either table, and the next round waits for that one. The
    // number of rounds is fixed, so it cannot spin for ever.
    void settleAll()
    {
        for (int i = 0; i < 3; ++i) {
            if (UIBaseTableView* table = list->tableView())
                table->q_loadTransactionData().waitUntilIdle();
            if (UIBaseTableView* table = registerView->tableView())
                table->q_loadTransactionData().waitUntilIdle();
            settle();
        }
    }

    // A popover for the account, loaded, not shown.
    std::unique_ptr<Popover> popover()
    {
        // The caller owns the result and should declare it after the fixture: it is then destroyed
        // first, while the list it was given still exists. The list is set before the view loads,
        // the account after it.
        auto screen = std::make_unique<Popover>();
        screen->setBalanceListViewController(list.get());
        screen->loadViewIfNeeded();
        screen->setItem(account);
        settleAll();
        return screen;
    }

    // Counts through the type's identifier, not its primary key. This 8 is a value in the
    // transactionType table and has nothing to do with status bit 8 or the register's content type
    // 8.
    int adjustments() const
    {
        return profile
            ->firstText(QStringLiteral(
                "SELECT COUNT(*) FROM `transactions` t JOIN `transactionType` tt ON "
                "tt.`primaryKey` = t.`transactionTypePrimaryKey` WHERE tt.`identifier` = 8"))
            .toInt();
    }

    // Counts every type, the fixture's opening balance included, so tests compare it with an
    // earlier count and not with a fixed number.
    int transactionCount() const
    {
        return profile->firstText(QStringLiteral("SELECT COUNT(*) FROM `transactions`")).toInt();
    }

    // Holds the time at 5 March, after the bank record of 1 March and the update date of 2 March.
    // As the first member it is set before the views are built and released after they are gone.
    ScopedFixedClock clock{test::day(2024, 3, 5, 9)};
    OfxBalanceLogic* bank = nullptr;
    std::shared_ptr<Balance> account;
    std::unique_ptr<BalanceListViewController> list;
    std::unique_ptr<TransactionsListViewController> registerView;
};

} // namespace

class BalanceStatusPopoverTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs a _data slot first and then calls the slot of the same name once for each row,
    // so the two names must stay in step.
    void controlsFollowTheStatus_data();
    void controlsFollowTheStatus();
    void bankDifferenceIsBookedOrIgnored_data();
    void bankDifferenceIsBookedOrIgnored();
    void showButtonsSwitchTheRegister_data();
    void showButtonsSwitchTheRegister();
    void popoverClosedDuringDownloadIsNeverCalled();
    void downloadMessageFadesOnTheNextTurn();
    void bankTextWithMarkupReadsAsTyped();
};

// The status is a set of bits: by the rows, 2 stands for a difference, 16 for duplicates and 8 for
// a failed download. The failure outranks the rest: 8 | 2 | 16 = 26 expects the same letters as a
// failure alone.
void BalanceStatusPopoverTest::controlsFollowTheStatus_data()
{
    QTest::addColumn<qint32>("status");
    QTest::addColumn<bool>("updated");
    // Shown controls, in the order: show transactions, last update, adjustment label, ignore,
    // create, duplicates, error.
    QTest::addColumn<QString>("shown");

    QTest::newRow("never updated") << 0 << false << QStringLiteral("-L-----");
    QTest::newRow("updated") << 1 << true << QStringLiteral("SL-----");
    QTest::newRow("failed download") << (8 | 4) << true << QStringLiteral("------E");
    QTest::newRow("failed download hides a difference")
        << (8 | 2 | 16) << true << QStringLiteral("------E");
    QTest::newRow("difference") << 2 << true << QStringLiteral("SLAIC--");
    QTest::newRow("difference with duplicates") << (2 | 16) << true << QStringLiteral("SLAICD-");
}

// The bank record, the update error and the status are all set by hand, so each row has both the
// figures and the error text at hand, and the status alone decides which of them is used.
void BalanceStatusPopoverTest::controlsFollowTheStatus()
{
    QFETCH(qint32, status);
    QFETCH(bool, updated);
    QFETCH(QString, shown);

    TabFixture f;
    QVERIFY(f.isValid());
    f.report(130);
    if (updated)
        f.account->setOfxLastUpdateDate(test::day(2024, 3, 2));
    f.account->setUpdateError(BankError(QStringLiteral("The bank refused the sign-on")));
    auto screen = f.popover();
    screen->loadData();
    // Set after loadData(), so that the row's value replaces whatever status the load arrived at.
    screen->setStatusValue(status);

    const QList<QWidget*> controls{screen->showTransactionsButton(), screen->lastUpdateLabel(),
                                   screen->adjustmentLabel(),        screen->ignoreButton(),
                                   screen->createAdjustmentButton(), screen->duplicateButton(),
                                   screen->errorTextView()};
    QString seen;
    for (int i = 0; i < controls.size(); ++i)
        seen.append(controls.at(i)->isHidden() ? QLatin1Char('-') : shown.at(i));
    QCOMPARE(seen, shown);

    if (!updated)
        QCOMPARE(screen->lastUpdateLabel()->text(), Strings::text("NoUpdatesButtonTitle"));
    else
        QVERIFY(screen->lastUpdateLabel()->text().startsWith(
            Strings::text("AccountLastUpdateTitle") + QStringLiteral(": ")));

    // Both size getters must agree, as the checks below look at one of them only.
    const QSize size = screen->contentSizeForViewInPopoverView();
    QCOMPARE(screen->contentSizeForViewInPopover(), size);
    // Bit 8 is tested before bit 2, the same precedence the popover follows, so the row with 26 is
    // measured as an error. The margin at the far side repeats the near one: text at x 10 and 280
    // wide asks for a width of 300.
    if (status & 8) {
        QCOMPARE(screen->errorTextView()->toPlainText(),
                 QStringLiteral("The bank refused the sign-on"));
        const QWidget* error = screen->errorTextView();
        QCOMPARE(size, QSize(right(error) + error->x(), bottom(error) + error->y()));
    } else if (status & 2) {
        // The bank's 130 comes first and the account's own 100 second. The four strings go into
        // one arg() call, which fills the places in a single pass, so a percent sign inside a text
        // is not taken for another place.
        const QString symbol = f.account->currencySymbol();
        QCOMPARE(screen->adjustmentLabel()->text(),
                 QStringLiteral("%1: %2\n%3: %4")
                     .arg(Strings::text("LoadedBalanceTitle"),
                          RoundingMethods::bankingRoundingString(130, symbol),
                          Strings::text("CurrentBalalnceTitle"),
                          RoundingMethods::bankingRoundingString(100, symbol)));
        // The buttons follow the label, one left margin apart.
        const QWidget* label = screen->adjustmentLabel();
        const int gap = label->x();
        QCOMPARE(screen->ignoreButton()->x(), right(label) + gap);
        QCOMPARE(screen->createAdjustmentButton()->x(), right(screen->ignoreButton()) + gap);
        if (status & 16)
            QCOMPARE(screen->duplicateButton()->x(), right(screen->createAdjustmentButton()) + gap);
        // The width ends at the last button in use: the duplicates button when bit 16 is set, the
        // create button otherwise.
        const QWidget* last =
            (status & 16) ? screen->duplicateButton() : screen->createAdjustmentButton();
        QCOMPARE(size.width(), right(last) + gap);
        QCOMPARE(size.height(), bottom(screen->ignoreButton()) + screen->lastUpdateLabel()->y());
    } else {
        // Without a difference or an error the height comes from the show button plus its top
        // margin. This holds for the never updated row as well, where the button's geometry still
        // counts although the row expects it hidden.
        const QWidget* show = screen->showTransactionsButton();
        QCOMPARE(size.height(), bottom(show) + show->y());
    }
}

void BalanceStatusPopoverTest::bankDifferenceIsBookedOrIgnored_data()
{
    QTest::addColumn<bool>("create");
    QTest::addColumn<int>("adjustments");
    QTest::addColumn<double>("sum");

    // Booking adds one adjustment of 130 - 100 = 30 and lifts the sum to 130. Ignoring adds no
    // transaction and leaves the sum at 100.
    QTest::newRow("create") << true << 1 << 130.0;
    QTest::newRow("ignore") << false << 0 << 100.0;
}

// Lets the popover find the difference by itself, unlike the test above, then clicks one of the
// two buttons and follows the result through the database, the account, the register and the list.
void BalanceStatusPopoverTest::bankDifferenceIsBookedOrIgnored()
{
    QFETCH(bool, create);
    QFETCH(int, adjustments);
    QFETCH(double, sum);

    TabFixture f;
    QVERIFY(f.isValid());
    f.report(130);
    f.account->setOfxLastUpdateDate(test::day(2024, 3, 2));
    auto screen = f.popover();
    screen->loadData();
    f.settleAll();
    QTRY_VERIFY_WITH_TIMEOUT(screen->status() & Popover::kStatusDifference, 60000);
    // isHidden() and not isVisible(): this popover is never shown on screen, so isVisible() would
    // be false for its controls whatever the status.
    QVERIFY(!screen->ignoreButton()->isHidden());

    // Taken before the click, so that the later count must have grown by exactly the row's
    // adjustments, 1 or 0.
    const int transactions = f.transactionCount();
    (create ? screen->createAdjustmentButton() : screen->ignoreButton())->click();
    // The popover's own status drops the handled difference at once, not only the account's.
    QCOMPARE(screen->status() & Popover::kStatusDifference, 0);
    QVERIFY(screen->ignoreButton()->isHidden());
    f.settleAll();

    QCOMPARE(f.adjustments(), adjustments);
    QCOMPARE(f.transactionCount(), transactions + adjustments);
    QCOMPARE(f.account->sum(), sum);
    // Either button also turns the register to this account and selects it in the list.
    QCOMPARE(f.registerView->contentType(), 8);
    QCOMPARE(f.registerView->object(), f.account);
    QCOMPARE(f.list->getCurrentBalance(), f.account);
    // The account's own status may follow later, hence the wait. The popover is then asked again,
    // so that a late refresh cannot bring the bit back unnoticed.
    QTRY_COMPARE_WITH_TIMEOUT(f.account->lastStatus() & Popover::kStatusDifference, 0, 60000);
    QCOMPARE(screen->status() & Popover::kStatusDifference, 0);
    if (create) {
        // One listed transaction with an adjustment key is enough; null entries are passed over.
        bool listed = false;
        for (const auto& t : f.registerView->transactions())
            listed = listed || (t && !t->balanceAdjasmentPK().isEmpty());
        QVERIFY(listed);
    }
}

void BalanceStatusPopoverTest::showButtonsSwitchTheRegister_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("content");

    QTest::newRow("last import") << 1 << 9;
    QTest::newRow("duplicates") << 2 << 10;
}

// No bank figure is reported here. click() needs a button that is enabled, not one that is
// visible, so the test reaches either button whatever the status shows.
void BalanceStatusPopoverTest::showButtonsSwitchTheRegister()
{
    QFETCH(int, kind);
    QFETCH(int, content);

    TabFixture f;
    QVERIFY(f.isValid());
    f.account->setOfxLastUpdateDate(test::day(2024, 3, 2));
    auto screen = f.popover();
    // release() hands the screen to the controller, which destroys it along with itself. From here
    // on it is reached through a QPointer, which turns null when the screen goes.
    auto* popover = new PopoverController(screen.release(), f.list.get());
    QPointer<Popover> shown = qobject_cast<Popover*>(popover->contentViewController());
    shown->setPopoverController(popover);
    popover->presentPopoverFromRect(QRect(10, 10, 20, 20), f.list.get());
    QTRY_VERIFY_WITH_TIMEOUT(popover->isPopoverVisible(), 60000);

    (kind == 1 ? shown->showTransactionsButton() : shown->duplicateButton())->click();
    f.settleAll();

    QCOMPARE(f.registerView->contentType(), content);
    QCOMPARE(f.registerView->object(), f.account);
    // The click itself must close the popover, as the test does not dismiss it.
    QVERIFY(!popover->isPopoverVisible());
    delete popover;
}

// Starts a download from the popover, closes and deletes the popover while the download is held
// back, and then lets it finish. The delegate slot of the balance logic has to go from the list to
// the popover and back before the deletion.
void BalanceStatusPopoverTest::popoverClosedDuringDownloadIsNeverCalled()
{
    // The network fake, the loader maker and the sink are in place before the fixture is built,
    // and the local network object outlives it.
    test::FakeNetworkReachability network;
    OfxTransactionLoader::setMaker([] { return std::make_unique<EmptyLoader>(); });
    auto events = std::make_shared<RecordingAnalyticsSink>();
    Analytics::instance().setSink(events);

    TabFixture f;
    QVERIFY(f.isValid());
    f.account->setUseDirectConnect(true);
    const auto settings = f.profile->provider().settingsHandler();
    QVERIFY(settings);
    const qint32 taps = settings->countDirectConnectButtonTap();
    // Cast to the interface, since the delegate is stored as that type and a base part can sit at
    // another address than the whole object.
    auto* listRole = static_cast<BalanceLogicDelegate*>(f.list.get());
    QCOMPARE(f.balances->delegate(), listRole);

    auto* popover = new PopoverController(new Popover, f.list.get());
    QPointer<Popover> screen = qobject_cast<Popover*>(popover->contentViewController());
    screen->setPopoverController(popover);
    screen->setBalanceListViewController(f.list.get());
    screen->setShowSyncButton(true);
    screen->setItem(f.account);
    popover->presentPopoverFromRect(QRect(10, 10, 20, 20), f.list.get());
    QTRY_VERIFY_WITH_TIMEOUT(popover->isPopoverVisible(), 60000);
    QVERIFY(!screen->syncButton()->isHidden());

    // Hold the download until the popover is gone.
    f.balances->directConnectQueue().async([] { QThread::msleep(200); });
    // No events are handled between this click and the checks below, so the delegate swap, the
    // remembered old delegate, the sync count, the tap count and the analytics event must all
    // happen inside the click.
    screen->syncButton()->click();
    QCOMPARE(screen->syncCount(), 1);
    QCOMPARE(f.balances->delegate(), static_cast<BalanceLogicDelegate*>(screen.data()));
    QCOMPARE(screen->oldBalanceDelegate(), listRole);
    QCOMPARE(settings->countDirectConnectButtonTap(), taps + 1);
    bool sent = false;
    for (const AnalyticsEvent& event : events->events())
        sent = sent || event.name == QStringLiteral("Use Direct Connect From Balance Form");
    QVERIFY(sent);

    // Dismissal alone must give the slot back to the list and bring the sync count from 1 to 0,
    // while the screen still exists. Were this left to a later moment, the finishing download
    // would call a deleted delegate.
    popover->dismiss(false);
    QCOMPARE(f.balances->delegate(), listRole);
    QCOMPARE(screen->syncCount(), 0);
    delete popover;
    QVERIFY(screen.isNull());

    // The download ends after the popover went: the list hears it, nothing reaches freed memory.
    f.balances->directConnectQueue().waitUntilIdle();
    f.settleAll();
    QCOMPARE(f.balances->delegate(), listRole);

    // The sink and the maker are process-wide, so they are cleared for the tests that follow.
    Analytics::instance().setSink(nullptr);
    OfxTransactionLoader::setMaker({});
}

// The account has no update date, so the label rests at the "no updates" title. The expected
// course is title, message, fading message, title again.
void BalanceStatusPopoverTest::downloadMessageFadesOnTheNextTurn()
{
    TabFixture f;
    QVERIFY(f.isValid());
    auto screen = f.popover();
    const QString message = QStringLiteral("No new transactions");

    screen->directConnectSyncCompleteAndShowText(message);
    // A refresh in the same turn still shows the title: the message is set only once the event
    // loop runs, which the QTRY below makes happen.
    screen->loadData();
    QCOMPARE(screen->lastUpdateLabel()->text(), Strings::text("NoUpdatesButtonTitle"));
    QTRY_COMPARE_WITH_TIMEOUT(screen->lastUpdateLabel()->text(), message, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(screen->lastUpdateLabelAlpha() < 1.0, 60000);
    // While it fades a refresh leaves the message alone.
    screen->loadData();
    QCOMPARE(screen->lastUpdateLabel()->text(), message);
    QTRY_COMPARE_WITH_TIMEOUT(screen->lastUpdateLabel()->text(),
                              Strings::text("NoUpdatesButtonTitle"), 60000);
    // Compared without waiting: when the title is back the label must already be fully opaque.
    QCOMPARE(screen->lastUpdateLabelAlpha(), 1.0);
}

void BalanceStatusPopoverTest::bankTextWithMarkupReadsAsTyped()
{
    TabFixture f;
    QVERIFY(f.isValid());
    f.report(130);
    auto screen = f.popover();
    const QString text = QStringLiteral("Paid <b>Bob</b> & <img src=x>");

    screen->directConnectSyncCompleteAndShowText(text);
    QTRY_COMPARE_WITH_TIMEOUT(screen->lastUpdateLabel()->text(), text, 60000);
    // text() returns the raw string in every format, so the comparison above would pass even if
    // the tags were rendered. QLabel's default, AutoText, may treat such a string as rich text,
    // hence the check of the format itself.
    QCOMPARE(screen->lastUpdateLabel()->textFormat(), Qt::PlainText);
    QVERIFY(!screen->adjustmentLabel()->text().isEmpty());
    QCOMPARE(screen->adjustmentLabel()->textFormat(), Qt::PlainText);
}

// The class is declared in a .cpp file, so its moc output has to be included at the end for
// Q_OBJECT to link.
QTEST_MAIN(BalanceStatusPopoverTest)
#include "tst_balancestatuspopover.moc"
