/*
 * Checks the account list's totals, sections, row heights, grouping chooser and reloads, and how a
 * choice in it reaches the transactions register. Most expected figures come from one small set of
 * accounts, with the amounts formatted by the same rounding code the list's texts are compared
 * against. Loading runs in the background, so the tests settle the list or poll before they read
 * it. Each test declares its fixture first, so the profile outlives the widgets showing it.
 */
#include "../../logic/BalanceTestFixture.h"
#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "logic/CurrencyLogic.h"
#include "model/Balance.h"
#include "model/Currency.h"
#include "ui/accounts/BalanceListViewController.h"
#include "ui/accounts/BalanceSectionHeaderView.h"
#include "ui/accounts/BalanceSplitViewController.h"
#include "ui/accounts/TransactionsListViewController.h"
#include "ui/kit/UICustomSegmentedControl.h"

#include <QAbstractButton>
#include <QTabWidget>
#include <QTest>

#include <array>
#include <memory>
#include <utility>

using namespace dorvask;

namespace {

using BalancePtr = std::shared_ptr<Balance>;

// The accounts of acceptance: cash 200, an other asset of 34 GBP, a credit card of 60 and an
// other liability of 25, each in the profile's default currency unless said otherwise.
struct ListFixture : test::BalanceFixture
{
    BalancePtr cash;
    BalancePtr asset;
    BalancePtr card;
    BalancePtr loan;
    std::shared_ptr<Currency> gbp = std::make_shared<Currency>();

    BalancePtr account(qint32 kind, const QString& name, double sum)
    {
        BalancePtr balance = addAccount(kind, name);
        if (balance) {
            // The sum is written straight onto the object instead of coming from transactions. The
            // flag marks it as computed; without it the list shows a dash in place of totals that
            // include the account.
            balance->setSum(sum);
            balance->setCalculateSum(true);
        }
        return balance;
    }

    void addAll(double gbpRate = 0.85)
    {
        // The rate is units of this currency for one of the default currency, so amounts are
        // divided by it: 34 at 0.85 counts as 40.
        gbp->setKey(QStringLiteral("GBP"));
        gbp->setSymbol(QStringLiteral("£"));
        // A rate of 0 is what a damaged row gives; the setter would refuse it.
        if (gbpRate > 0)
            QVERIFY(gbp->setRate(gbpRate));
        cash = account(Balance::kCash, QStringLiteral("Cash"), 200);
        asset = account(Balance::kOtherAsset, QStringLiteral("Car"), 34);
        asset->setCurrency(gbp);
        card = account(Balance::kCreditCard, QStringLiteral("Card"), 60);
        loan = account(Balance::kOtherLiability, QStringLiteral("Loan"), 25);
    }

    // Builds the expected text with the open profile's own currency symbol, so the tests do not
    // depend on which default currency the profile has. Without a provider or currency the symbol
    // is empty.
    static QString amount(double value)
    {
        const auto provider = OpenProfile::dataProvider();
        const auto currency = provider ? provider->defaultCurrency() : nullptr;
        return RoundingMethods::bankingRoundingString(value,
                                                      currency ? currency->symbol() : QString());
    }
};

// Lets the list's load run and land on the main thread.
void settleList(BalanceListViewController& list)
{
    for (int i = 0; i < 3; ++i) {
        // First the loading queue runs dry, then the posted events bring its result to the main
        // thread. The passes repeat because handling a result can start another load. Without a
        // table only the events are handled.
        if (UIBaseTableView* table = list.tableView())
            table->q_loadTransactionData().waitUntilIdle();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Gives a list that is shown, loaded and settled, owned by the caller. The appearance call is made
// by hand because the list stands alone here, with no split view around it.
std::unique_ptr<BalanceListViewController> shownList()
{
    auto list = std::make_unique<BalanceListViewController>();
    list->resize(BalanceListViewController::kContentSize);
    list->show();
    list->loadViewIfNeeded();
    list->viewDidAppear();
    settleList(*list);
    return list;
}

// The values come in the chooser's order: assets, liabilities, total.
QStringList chooserValues(const BalanceListViewController& list)
{
    QStringList values;
    for (const UICustomSegmentedControl::Item& item : list.segmentControll()->items())
        values.append(item.value);
    return values;
}

} // namespace

class BalanceListTest : public QObject
{
    Q_OBJECT

private slots:
    void totalsInTheDefaultCurrency_data();
    void totalsInTheDefaultCurrency();
    void sumStillComputedReadsDashUpTheChain();
    void deletedAccountsListedInEditModeCountNothing();
    void sectionsFollowTheGroupingsKinds_data();
    void sectionsFollowTheGroupingsKinds();
    void chosenCreditCardWithBankLineIsTaller();
    void choosingTellsTheRegister();
    void setCurrentBalanceSwitchesGroupingOnlyForKnownAccounts();
    void chooserFollowsEveryGroupingSwitchSilently();
    void otherTabOnlyMarksReloadButRatesRecomputeAtOnce();
    void firstHeaderLetsTheListsBackgroundShowThrough();
};

void BalanceListTest::totalsInTheDefaultCurrency_data()
{
    QTest::addColumn<double>("gbpRate");
    QTest::addColumn<double>("assets");
    QTest::addColumn<double>("total");

    QTest::newRow("stored rate") << 0.85 << 240.0 << 155.0;
    // A rate of 0 must not divide: the 34 counts as 34, giving 234 in assets and 234 - 85 = 149 in
    // total.
    QTest::newRow("rate 0 counts as 1") << 0.0 << 234.0 << 149.0;
}

void BalanceListTest::totalsInTheDefaultCurrency()
{
    QFETCH(double, gbpRate);
    QFETCH(double, assets);
    QFETCH(double, total);

    ListFixture f;
    QVERIFY(f.isValid());
    f.addAll(gbpRate);
    auto list = shownList();

    QCOMPARE(chooserValues(*list), QStringList({f.amount(assets), f.amount(85), f.amount(total)}));
    QCOMPARE(list->sectionHeaderTotal()->totalText(), f.amount(total));
    // Dividing by a zero rate would give infinity, so the raw sum is checked as well as the text.
    QVERIFY(std::isfinite(list->sectionHeaderAssets()->sum()));
}

void BalanceListTest::sumStillComputedReadsDashUpTheChain()
{
    ListFixture f;
    QVERIFY(f.isValid());
    f.addAll();
    auto list = shownList();
    // Only the loan loses its computed flag. The headers are then recomputed directly, without a
    // reload of the accounts.
    f.loan->setCalculateSum(false);
    list->loadSectionHeaders();

    const QString dash = QStringLiteral("-");
    // The unknown sum passes from the loan's section to all liabilities and on to the total.
    // Credit cards (60) and assets (240) do not include the loan and keep their figures.
    QCOMPARE(list->sectionHeaderLiabilities()->totalText(), dash);
    QCOMPARE(list->sectionHeaderAllLiabilities()->totalText(), dash);
    QCOMPARE(list->sectionHeaderTotal()->totalText(), dash);
    QCOMPARE(list->sectionHeaderCashFlowLiabilities()->totalText(), f.amount(60));
    QCOMPARE(chooserValues(*list), QStringList({f.amount(240), dash, dash}));
}

void BalanceListTest::deletedAccountsListedInEditModeCountNothing()
{
    ListFixture f;
    QVERIFY(f.isValid());
    f.addAll();
    BalancePtr gone = f.account(Balance::kCash, QStringLiteral("Old"), 1000);
    gone->setIsDeleted(true);
    QVERIFY(f.balances->editObject(gone, true, SyncPtr(), false, false));
    f.settle();
    // Sum and flag are set again after the edit has settled, so there surely is an amount to leave
    // out. If the deleted account counted, assets would read 1240 instead of 240.
    gone->setSum(1000);
    gone->setCalculateSum(true);

    auto list = shownList();
    list->setEditing(true);
    settleList(*list);
    // The account must really be listed, or the unchanged totals would prove nothing.
    QVERIFY(list->cashFlowAssetsArray().contains(gone));
    QCOMPARE(chooserValues(*list), QStringList({f.amount(240), f.amount(85), f.amount(155)}));
}

void BalanceListTest::sectionsFollowTheGroupingsKinds_data()
{
    QTest::addColumn<QList<int>>("kinds");
    QTest::addColumn<int>("grouping");
    QTest::addColumn<int>("sections");
    QTest::addColumn<QString>("firstKindTitle");

    // The 3 sections are the leading one for the grouping plus one for each kind that has
    // accounts. Grouping 2 is the total and 1 the liabilities; with no account in the grouping
    // even the leading section goes.
    QTest::newRow("all without cash: credit cards first")
        << QList<int>{Balance::kCreditCard, Balance::kOtherAsset} << 2 << 3
        << Strings::text("BalanceCategoryCreditCard");
    QTest::newRow("all without cash or cards: other assets first")
        << QList<int>{Balance::kOtherAsset, Balance::kOtherLiability} << 2 << 3
        << Strings::text("BalanceCategoryOtherTotalAssets");
    QTest::newRow("liabilities without accounts: nothing at all")
        << QList<int>{Balance::kOtherAsset} << 1 << 0 << QString();
}

void BalanceListTest::sectionsFollowTheGroupingsKinds()
{
    QFETCH(QList<int>, kinds);
    QFETCH(int, grouping);
    QFETCH(int, sections);
    QFETCH(QString, firstKindTitle);

    ListFixture f;
    QVERIFY(f.isValid());
    // The new profile's seed account is cash; these groupings must start without one.
    for (const BalancePtr& seed : f.balances->getArrayByBalanceType(Balance::kCash, false))
        QVERIFY(f.balances->deleteObject(seed, true, SyncPtr(), false, false));
    for (int kind : kinds)
        f.account(kind, QStringLiteral("Acc"), 10);
    auto list = shownList();
    if (grouping == BalanceListViewController::kGroupingLiabilities)
        list->showLiabilities();
    else
        list->showTotal();

    UIBaseTableView* table = list->tableView();
    QCOMPARE(table->numberOfSections(), sections);
    // Section 0 belongs to the grouping as a whole, so the first kind is section 1.
    if (sections > 0) {
        // The list's own header, the one its table shows.
        auto* header =
            qobject_cast<BalanceSectionHeaderView*>(list->viewForHeaderInSection(table, 1));
        QVERIFY(header);
        // The header sits in a holder widget inside the viewport. The check makes sure that the
        // view handed out is the placed one and not a loose copy.
        QCOMPARE(header->parentWidget()->parentWidget(), table->viewport());
        QCOMPARE(header->text(), firstKindTitle);
        QCOMPARE(list->heightForRowAtIndexPath(table, {1, 0}),
                 BalanceListViewController::kRowHeight);
    }
}

void BalanceListTest::chosenCreditCardWithBankLineIsTaller()
{
    ListFixture f;
    QVERIFY(f.isValid());
    f.addAll();
    // Both flags are set and the card is made current before the height is read; the taller row is
    // expected under these conditions together.
    f.card->setUseReconcile(true);
    f.card->setUseDirectConnect(true);
    auto list = shownList();
    list->showLiabilities();
    list->setCurrentBalance(f.card);

    UIBaseTableView* table = list->tableView();
    QCOMPARE(list->heightForRowAtIndexPath(table, {1, 0}),
             BalanceListViewController::kTallRowHeight);
    // With the sum no longer computed the same chosen row falls back to the normal height, so the
    // height has to be asked for again when the flag changes.
    f.card->setCalculateSum(false);
    QCOMPARE(list->heightForRowAtIndexPath(table, {1, 0}), BalanceListViewController::kRowHeight);
}

void BalanceListTest::choosingTellsTheRegister()
{
    ListFixture f;
    QVERIFY(f.isValid());
    f.addAll();
    BalanceSplitViewController split;
    split.resize(1024, 768);
    split.show();
    // The click further down is a real mouse event, so the window has to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&split));
    BalanceListViewController* list = split.balanceListViewController();
    TransactionsListViewController* reg = split.transactionsListViewController();
    QVERIFY(list && reg);
    // The split view loads its list by itself in the background, so the test polls instead of
    // settling. The long limit only matters on a slow machine, since polling ends as soon as the
    // condition holds.
    QTRY_VERIFY_WITH_TIMEOUT(!list->cashFlowAssetsArray().isEmpty(), 60000);

    // The first appearance opens the register on the cash accounts.
    QTRY_VERIFY_WITH_TIMEOUT(list->sectionHeaderCashFlowAssets()->isSelected(), 60000);
    QCOMPARE(reg->contentType(), TransactionsListViewController::kContentCash);

    list->showLiabilities();
    // The header's button opens all accounts of the kind in the register, while selecting a row
    // opens one account.
    QTest::mouseClick(list->sectionHeaderCashFlowLiabilities()->allViewButton(), Qt::LeftButton);
    QCOMPARE(reg->contentType(), TransactionsListViewController::kContentCreditCards);

    list->didSelectRowAtIndexPath(list->tableView(), {1, 0});
    // The register follows a chosen row with some delay, so this is polled; its object is read
    // only after the content type has changed.
    QTRY_COMPARE_WITH_TIMEOUT(reg->contentType(), TransactionsListViewController::kContentAccount,
                              60000);
    QCOMPARE(reg->object(), f.card);
    QCOMPARE(list->getCurrentBalance(), f.card);
}

void BalanceListTest::setCurrentBalanceSwitchesGroupingOnlyForKnownAccounts()
{
    ListFixture f;
    QVERIFY(f.isValid());
    f.addAll();
    auto list = shownList();
    QCOMPARE(list->cashflow_selection(), BalanceListViewController::kGroupingAssets);

    // A fresh account is in none of the list's sections, so the grouping stays and no row is
    // selected (-1).
    list->setCurrentBalance(std::make_shared<Balance>());
    QCOMPARE(list->cashflow_selection(), BalanceListViewController::kGroupingAssets);
    QCOMPARE(list->selectedRowIndex(), -1);

    int chooserActions = 0;
    // Counts the chooser's own change signal. Setting the account from code must move the chooser
    // without sending it, as if no user had acted.
    connect(list->segmentControll(), &UICustomSegmentedControl::valueChanged, list.get(),
            [&chooserActions] { ++chooserActions; });
    list->setCurrentBalance(f.loan);
    QCOMPARE(list->cashflow_selection(), BalanceListViewController::kGroupingLiabilities);
    QCOMPARE(list->segmentControll()->selectedIndex(),
             BalanceListViewController::kGroupingLiabilities);
    QCOMPARE(chooserActions, 0);
    // Among the liabilities section 0 is the grouping's, 1 the credit cards and 2 the other
    // liabilities, where the loan is the only row.
    QCOMPARE(list->selectedSectionForRow(), 2);
    QCOMPARE(list->selectedRowIndex(), 0);
    QCOMPARE(list->getCurrentBalance(), f.loan);
}

void BalanceListTest::chooserFollowsEveryGroupingSwitchSilently()
{
    ListFixture f;
    QVERIFY(f.isValid());
    f.addAll();
    auto list = shownList();
    int chooserActions = 0;
    connect(list->segmentControll(), &UICustomSegmentedControl::valueChanged, list.get(),
            [&chooserActions] { ++chooserActions; });

    // A new list starts on assets, so beginning with the total makes every step a real change. The
    // grouping numbers double as the chooser's indexes.
    const std::array<std::pair<void (BalanceListViewController::*)(), int>, 3> switches = {{
        {&BalanceListViewController::showTotal, BalanceListViewController::kGroupingTotal},
        {&BalanceListViewController::showLiabilities,
         BalanceListViewController::kGroupingLiabilities},
        {&BalanceListViewController::showAssets, BalanceListViewController::kGroupingAssets},
    }};
    for (const auto& [show, grouping] : switches) {
        (list.get()->*show)();
        QCOMPARE(list->cashflow_selection(), grouping);
        QCOMPARE(list->segmentControll()->selectedIndex(), grouping);
    }
    QCOMPARE(chooserActions, 0);
}

void BalanceListTest::otherTabOnlyMarksReloadButRatesRecomputeAtOnce()
{
    ListFixture f;
    QVERIFY(f.isValid());
    f.addAll();
    QTabWidget tabs;
    auto* other = new QWidget;
    tabs.addTab(other, QStringLiteral("other"));
    auto* page = new QWidget;
    tabs.addTab(page, QStringLiteral("accounts"));
    // The list has the page as its parent but is also owned here. Declared after the tabs, it is
    // destroyed first and leaves its parent; the other way round the page would delete it and the
    // pointer would delete it again.
    auto list = std::make_unique<BalanceListViewController>(page);
    list->setTabPage(page);
    list->resize(BalanceListViewController::kContentSize);
    tabs.resize(1024, 1000);
    tabs.show();
    tabs.setCurrentIndex(1);
    list->viewDidAppear();
    settleList(*list);
    // Starting with nothing pending makes sure that the mark seen later comes from the change made
    // on the other tab.
    QVERIFY(!list->needReload());
    const qsizetype cashShown = list->cashFlowAssetsArray().size();

    // With the accounts tab hidden, the logic's notice about the new cash account may only mark
    // the list. The number of cash accounts shown must stay as it was.
    tabs.setCurrentIndex(0);
    f.account(Balance::kCash, QStringLiteral("New"), 5);
    f.balances->perform();
    settleList(*list);
    QVERIFY(list->needReload());
    QCOMPARE(list->cashFlowAssetsArray().size(), cashShown);

    // A new rate is applied even while the tab is hidden: 200 + 34 / 0.5 = 268. The new account's
    // 5 is not in it, since the accounts themselves have not been reloaded; otherwise it would
    // read 273.
    QVERIFY(f.gbp->setRate(0.5));
    f.profile->provider().logicFor<CurrencyLogic, Currency>()->perform();
    QCOMPARE(chooserValues(*list).first(), f.amount(268));
}

void BalanceListTest::firstHeaderLetsTheListsBackgroundShowThrough()
{
    ListFixture f;
    QVERIFY(f.isValid());
    f.addAll();
    auto list = shownList();
    BalanceSectionHeaderView* header = list->sectionHeaderAllAssets();
    QVERIFY(header && header->isVisible());
    QCOMPARE(header->parentWidget()->parentWidget(), list->tableView()->viewport());

    // Where the header draws nothing of its own, the list beneath shows: no pixel is left
    // see-through, which a window shows as black.
    const QImage picture = list->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRect area =
        QRect(header->mapTo(list.get(), QPoint()), header->size()).intersected(picture.rect());
    // An empty area would leave the count at 0 and let the test pass without looking at a single
    // pixel.
    QVERIFY(!area.isEmpty());
    int holes = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            holes += qAlpha(picture.pixel(x, y)) < 255 ? 1 : 0;
    }
    QCOMPARE(holes, 0);
}

QTEST_MAIN(BalanceListTest)
#include "tst_balancelist.moc"
