/*
 * Drives the reports tab as a user would, opening detail pages, changing the filter, flipping the
 * chart, picking future-balance accounts and exporting, and checks pages, popovers, alerts, stored
 * filters and analytics. The report figures come from a canned store: a test fills it under a
 * mutex, shows the tab through the fixture, and the tab's loading queue reads it through a
 * substitute logic object. The fixture registers that logic and other process-wide hooks and
 * undoes them when it is destroyed. Canned data must therefore be in place before the tab is shown
 * or its filter changed, and the mutex released by then.
 */
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/BudgetTestFixture.h"
#include "platform/Analytics.h"
#include "platform/MailComposer.h"
#include "reports/DiagramReportItem.h"
#include "reports/DiagramReportItemLogic.h"
#include "reports/FutureBalanceReportItem.h"
#include "reports/FutureBalanceValueReportItem.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/LogicFactory.h"
#include "storage/SettingsHandler.h"
#include "storage/SharedKeyValueStore.h"
#include "support/FakeMailComposer.h"
#include "support/WaitForIdle.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/kit/LoadIndicatorView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UICustomAlertView.h"
#include "ui/reports/AssetsCashFlowReportView.h"
#include "ui/reports/BalanceReportSimpleAssetsView.h"
#include "ui/reports/CashFlowReportView.h"
#include "ui/reports/DetailReportViewController.h"
#include "ui/reports/FutureBalanceFiltrViewController.h"
#include "ui/reports/FutureBalanceReportView.h"
#include "ui/reports/PlanActualDetailReportViewController.h"
#include "ui/reports/ReportFilterViewController.h"
#include "ui/reports/ReportIconButton.h"
#include "ui/reports/ReportMasterViewController.h"
#include "ui/reports/ReportTypeExportViewController.h"
#include "ui/reports/ReportsListViewController.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <mutex>

using namespace dorvask;

namespace {

// Upper bound in milliseconds for the polling checks. They return as soon as their condition
// holds, so only a failing check takes this long.
constexpr int kWaitMs = 60000;

using SeriesPtr = std::shared_ptr<FutureBalanceReportItem>;
using SeriesList = QList<SeriesPtr>;
using PlanNode = std::shared_ptr<DiagramReportItem>;

// A plan-versus-fact item with a fixed key, as the computation gives an item the key of the
// category it stands for.
PlanNode planItem(const QString& key, bool income = true, const QList<PlanNode>& children = {})
{
    auto item = std::make_shared<DiagramReportItem>(key, QColor(Qt::darkGreen));
    // The same text serves as name and key, so tests can compare names while the tab matches items
    // by key.
    item->setPrimaryKey(key);
    // Only this flag separates an income item from an expense item here; the amounts are positive
    // on both sides.
    item->setIsIncome(income);
    item->setPlanValue(100);
    item->setFactValue(80);
    ReportItem::ItemList items;
    // The list type holds base-class pointers, so the children are added one at a time. The nodes
    // themselves are shared, not copied, which lets a test compare them by pointer later.
    for (const PlanNode& child : children)
        items.append(child);
    item->setItems(items);
    return item;
}

// Two overloads are needed because a list of derived pointers does not convert to a list of base
// pointers, although both are read in the same way.
QStringList namesOf(const ReportItem::ItemList& items)
{
    QStringList names;
    for (const auto& item : items)
        names.append(item->name());
    return names;
}

QStringList namesOf(const QList<PlanNode>& items)
{
    QStringList names;
    for (const auto& item : items)
        names.append(item->name());
    return names;
}

// Builds one account's line with a point a day from 1 January 2026. The values {10, 20} give 10 on
// 1 January and 20 on 2 January. The account may be null where a test needs only the figures. More
// than 31 values would run past the end of January and produce invalid dates.
SeriesPtr seriesOf(std::shared_ptr<Balance> account, const QList<double>& values)
{
    auto series = std::make_shared<FutureBalanceReportItem>();
    series->setItem(std::move(account));
    series->setColor(QColor(20, 90, 160));
    series->setLightColor(QColor(150, 190, 230));
    // A series without values starts unchecked, like an account the user has not chosen to show.
    series->setIsChecked(!values.isEmpty());
    // Returning here leaves the value array unset rather than empty.
    // newlyShownAccountGetsItsPointsOnTheMainThread() relies on that difference to see when the
    // points arrive.
    if (values.isEmpty())
        return series;
    FutureBalanceReportItem::PointList points;
    for (int i = 0; i < values.size(); ++i) {
        auto point = std::make_shared<FutureBalanceValueReportItem>();
        const QDateTime begin(QDate(2026, 1, 1 + i), QTime(0, 0));
        point->setDate(begin);
        // 86399 seconds is one less than a day, so a point covers 00:00:00 to 23:59:59 and does
        // not touch the next one.
        point->setEndDate(begin.addSecs(86399));
        point->setValue(values.at(i));
        // The point refers back to its series, so this has to be set on each point as well as
        // adding the point to the series.
        point->setBalanceReportItem(series);
        points.append(point);
    }
    series->setValueArray(points);
    return series;
}

// Searches the widgets of the whole process, because an alert need not be a child of the tab. An
// alert left on screen by one test would therefore be counted in the next, which is why the
// fixture's destructor clears them away.
QList<UICustomAlertView*> shownAlerts()
{
    QList<UICustomAlertView*> alerts;
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* alert = qobject_cast<UICustomAlertView*>(widget);
        if (alert && alert->isVisible())
            alerts.append(alert);
    }
    return alerts;
}

// The report filter, the export filter and the future-balance selection as stored, one text a
// value: an export may exchange them only for its own duration.
QString keysOf(const std::optional<QList<std::shared_ptr<Balance>>>& accounts)
{
    // An unset filter and an empty one must read differently: unset gives "none", an empty list
    // gives an empty text.
    if (!accounts)
        return QStringLiteral("none");
    QStringList keys;
    // A null entry gets a visible mark, so that it cannot be mistaken for an account with an empty
    // key.
    for (const auto& account : *accounts)
        keys.append(account ? account->primaryKey() : QStringLiteral("null"));
    return keys.join(QLatin1Char(','));
}

// Takes any optional container. Unset gives "none" and an empty one gives "0"; beyond that only
// the number of entries is told, not which ones they are.
template <class List>
QString countOf(const List& items)
{
    return items ? QString::number(items->size()) : QStringLiteral("none");
}

// Takes a snapshot that can be compared as a whole before and after an export. Each text begins
// with the name of its value, so a failed comparison shows which setting differs.
QStringList filterValues(const SettingsHandler& settings)
{
    return {
        QStringLiteral("ReportsBeginDate ") + settings.reportsBeginDate().toString(Qt::ISODate),
        QStringLiteral("ReportsEndDate ") + settings.reportsEndDate().toString(Qt::ISODate),
        QStringLiteral("ReportsCashFlow ") + keysOf(settings.reportsCashFlow()),
        QStringLiteral("ReportsClassType ") + countOf(settings.reportsClassType()),
        QStringLiteral("ReportsCategory ") + countOf(settings.reportsCategory()),
        QStringLiteral("ReportsPayee ") + countOf(settings.reportsPayee()),
        QStringLiteral("ReportsTransactionType ") + countOf(settings.reportsTransactionType()),
        QStringLiteral("ReportsClearedType ") + QString::number(settings.reportsClearedType()),
        QStringLiteral("ExportBeginDate ") + settings.exportBeginDate().toString(Qt::ISODate),
        QStringLiteral("ExportEndDate ") + settings.exportEndDate().toString(Qt::ISODate),
        QStringLiteral("ExportCashFlow ") + keysOf(settings.exportCashFlow()),
        QStringLiteral("ExportClassType ") + countOf(settings.exportClassType()),
        QStringLiteral("ExportCategory ") + countOf(settings.exportCategory()),
        QStringLiteral("ExportPayee ") + countOf(settings.exportPayee()),
        QStringLiteral("ExportTransactionType ") + countOf(settings.exportTransactionType()),
        QStringLiteral("ExportClearedType ") + QString::number(settings.exportClearedType()),
        QStringLiteral("FutureBalanceArray ") + keysOf(settings.futureBalanceArray()),
    };
}

// A file that is missing, unreadable or shorter than the expected head gives false, since the
// bytes read then cannot equal it.
bool fileStartsWith(const QString& path, const QByteArray& head)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(head.size()) == head;
}

// Whether the text reached the user, through the shell's alerts or an alert on screen.
bool userWasTold(const RecordingShellHooks& shell, const QString& text)
{
    // The text must match a recorded alert exactly; a longer message that merely contains it does
    // not count.
    if (shell.alerts().contains(text) || shell.errorAlerts().contains(text))
        return true;
    // An alert on screen may carry the text as its title or as its message, so both are compared.
    for (UICustomAlertView* alert : shownAlerts()) {
        if (alert->title() == text || alert->message() == text)
            return true;
    }
    return false;
}

// The report computations with what the test hands in.
class CannedActionsLogic : public DiagramReportItemLogic
{
public:
    using DiagramReportItemLogic::DiagramReportItemLogic;

    // One field for each report the tab can load. Fields a test leaves alone stay empty, and the
    // matching report then has no rows.
    struct Canned
    {
        DiagramList planFact;
        ItemList balance;
        QList<AssetsReportItem> assets;
        SeriesList future;
    };

    // The store is static because the logic factory creates the logic object, so a test has no
    // instance to fill. Every instance reads this one store.
    static Canned& canned()
    {
        static Canned data;
        return data;
    }
    // Guards canned(), which the test's thread writes and the loading queue reads. The mutex is
    // not recursive: a test that held it while waiting for a load would block that load until the
    // wait ran out.
    static std::mutex& mutex()
    {
        static std::mutex lock;
        return lock;
    }
    // Takes the lock itself, so it must not be called with the mutex already held. Tests that set
    // the other fields lock in a small block of their own, which ends before the tab is shown.
    static void setPlanFact(const DiagramList& items)
    {
        std::lock_guard lock(mutex());
        canned().planFact = items;
    }

    // The period is ignored, so a filter change alone does not alter the rows; a test puts in new
    // ones first. The list is copied under the lock, but its items are the test's own objects.
    DiagramList dataPlanActual(const QDateTime&, const QDateTime&) override
    {
        std::lock_guard lock(mutex());
        return canned().planFact;
    }
    ItemList dataAssetsLiabilities() override
    {
        std::lock_guard lock(mutex());
        return canned().balance;
    }
    QList<AssetsReportItem> dataAssetCashFlow() override
    {
        std::lock_guard lock(mutex());
        return canned().assets;
    }
    SeriesList dataFutureBalance() override
    {
        std::lock_guard lock(mutex());
        return canned().future;
    }
    // Needs no lock, as it does not touch the shared store.
    TransactionList dataTransactions() override { return {}; }
};

// An open profile whose report data are canned, a review store on this machine, analytics
// recorded, and the reports tab at the root of a stack as the tab bar builds it.
struct ActionsFixture : test::BudgetFixture
{
    // The base fixture and the members below are complete by the time this body runs, so the sink
    // and the store passed on here already exist.
    ActionsFixture()
    {
        // The factory now builds the canned logic wherever the program asks for the diagram logic.
        // This has to happen before the tab is created, or its first load would use the real
        // computation.
        LogicFactory::registerLogic(
            DiagramReportItem::staticGetClassLogic(), [](BaseProvider& provider) {
                return std::unique_ptr<LogicObject>(std::make_unique<CannedActionsLogic>(provider));
            });
        Analytics::instance().setSink(events);
        SharedKeyValueStore::setCurrent(reviewStore);
    }
    // Takes things down in dependency order: first the window that starts loads, then the
    // background work, then the alerts, and last the process-wide hooks that work may still use.
    ~ActionsFixture()
    {
        stack.reset();
        (void)test::waitForBackgroundIdle();
        // Lets results already posted to the main thread run now, while the canned logic and the
        // sinks are still registered.
        QCoreApplication::processEvents();
        // Runs after the pending events, since handling them may itself bring up an alert.
        for (UICustomAlertView* alert : shownAlerts())
            alert->deleteLater();
        QCoreApplication::processEvents();
        // These settings belong to the process, not to the fixture, so each one is taken back for
        // the next test.
        SharedKeyValueStore::setCurrent(nullptr);
        Analytics::instance().setSink(nullptr);
        LogicFactory::unregisterLogic(DiagramReportItem::staticGetClassLogic());
        // Emptying the store keeps one test's items from showing up in the next, and releases the
        // shared items.
        std::lock_guard lock(CannedActionsLogic::mutex());
        CannedActionsLogic::canned() = {};
    }
    // The destructor undoes process-wide registrations, so a copy would undo them while the first
    // fixture still needs them.
    ActionsFixture(const ActionsFixture&) = delete;
    ActionsFixture& operator=(const ActionsFixture&) = delete;

    // Shows the tab, waits for its first load, then switches to the wanted kind and waits again.
    // It returns false when the window does not appear or a load does not finish, so callers wrap
    // it in QVERIFY.
    [[nodiscard]] bool showTab(int kind = ReportMasterViewController::kReportPlanFact)
    {
        tab = new ReportMasterViewController;
        stack = std::make_unique<NavigationController>(tab);
        stack->setNavigationBarHidden(true);
        stack->resize(1024, 768);
        stack->show();
        if (!QTest::qWaitForWindowExposed(stack.get()) || !settle())
            return false;
        // Choosing the kind already on display is skipped. Otherwise the choice goes through the
        // callback the report list uses, with a list object as the sender.
        if (kind != tab->showReportType()) {
            ReportsListViewController list;
            tab->baseViewControllerItemSelected(&list, kind);
        }
        return settle();
    }
    // Waits until the loading queue is idle and then handles pending events, because results reach
    // the pages on the main thread. An idle queue alone does not mean that the pages have their
    // rows. Gives false when the tab is gone or the wait fails.
    [[nodiscard]] bool settle()
    {
        if (!tab || !tab->loadIndicatorView() ||
            !test::waitForIdle(tab->loadIndicatorView()->q_loadData()))
            return false;
        QCoreApplication::processEvents();
        return true;
    }
    // Reports a filter choice through the same callback as showTab(), this time with the filter
    // page as sender and no value. The tab then reloads, so the canned data must be replaced
    // before the call.
    [[nodiscard]] bool changeFilter()
    {
        ReportFilterViewController filter;
        tab->baseViewControllerItemSelected(&filter, QVariant());
        return settle();
    }
    // Fetches the logic of the open profile, so a value set on it is the one the tab sees. It
    // needs no fixture state and is therefore static.
    [[nodiscard]] static std::shared_ptr<DiagramReportItemLogic> diagramLogic()
    {
        return openProfileLogic<DiagramReportItemLogic, DiagramReportItem>();
    }
    // Keeps the order and the repeats of the recorded events; callers only ask whether a name
    // occurs.
    [[nodiscard]] QStringList eventNames() const
    {
        QStringList names;
        for (const AnalyticsEvent& event : events->events())
            names.append(event.name);
        return names;
    }

    std::shared_ptr<RecordingAnalyticsSink> events = std::make_shared<RecordingAnalyticsSink>();
    std::shared_ptr<InMemorySharedKeyValueStore> reviewStore =
        std::make_shared<InMemorySharedKeyValueStore>();
    // Held by pointer so that the destructor can close the window early, before the hooks are
    // removed.
    std::unique_ptr<NavigationController> stack;
    // A guarded pointer: it turns null once the tab is destroyed, which settle() checks before
    // using it.
    QPointer<ReportMasterViewController> tab;
};

} // namespace

// A test with a matching _data function runs once for each row of its table. Each run builds its
// own fixture, so rows do not share a profile or a tab.
class ReportsTabActionsTest : public QObject
{
    Q_OBJECT

private slots:
    void planItemAsksForThePromptWhenItsSideQualifies_data();
    void planItemAsksForThePromptWhenItsSideQualifies();
    void drillDownOpensOnlyItemsWithChildren_data();
    void drillDownOpensOnlyItemsWithChildren();
    void assetRowOpensItsDetailPage();
    void filterChangeGivesOpenPagesTheChildrenOfTheirParents();
    void filterChangeLeavesThePagesPopoverOpenAndLaysOutAfterIt();

    void toggleFlipsTheCashFlowPageAndTakesClicksDuringTheTurn();
    void toggleDoesNothingInAnotherKind();

    void futureBalanceFilterOpensInAPopover();
    void newlyShownAccountGetsItsPointsOnTheMainThread();
    void accountWithPointsIsShownAtOnce();

    void exportListChoicesRunTheExport_data();
    void exportListChoicesRunTheExport();
    void failedMailIsTold_data();
    void failedMailIsTold();
};

// ---- Drill-downs -------------------------------------------------------------------------

void ReportsTabActionsTest::planItemAsksForThePromptWhenItsSideQualifies_data()
{
    // As the rows show, 1 accepts both sides, 3 only income, 2 only expense and 0 neither. An
    // expense item with 3 thus gets no prompt, while with 2 it does.
    QTest::addColumn<int>("sides");
    QTest::addColumn<bool>("income");
    QTest::addColumn<bool>("storeAnswers");
    QTest::addColumn<bool>("prompt");

    QTest::newRow("both sides, income") << 1 << true << true << true;
    QTest::newRow("both sides, expense") << 1 << false << true << true;
    QTest::newRow("income side, income") << 3 << true << true << true;
    QTest::newRow("income side, expense") << 3 << false << true << false;
    QTest::newRow("expense side, income") << 2 << true << true << false;
    QTest::newRow("expense side, expense") << 2 << false << true << true;
    QTest::newRow("no side, income") << 0 << true << true << false;
    QTest::newRow("no side, expense") << 0 << false << true << false;
    // The store's answer decides: without its review state it is never time to ask.
    QTest::newRow("both sides, store says no") << 1 << true << false << false;
}

void ReportsTabActionsTest::planItemAsksForThePromptWhenItsSideQualifies()
{
    QFETCH(int, sides);
    QFETCH(bool, income);
    QFETCH(bool, storeAnswers);
    QFETCH(bool, prompt);

    ActionsFixture f;
    QVERIFY(f.isValid());
    // More than one account: the store then answers by the report's data alone.
    QVERIFY(f.addAccount(Balance::kCash, QStringLiteral("Wallet")));
    QVERIFY(f.addAccount(Balance::kCash, QStringLiteral("Savings")));
    // An unavailable store gives no review state, which must suppress the prompt even where the
    // side qualifies.
    f.reviewStore->setAvailable(storeAnswers);
    // The child is necessary: an item without children opens no page, and there would be nothing
    // to ask for the prompt.
    const PlanNode root = planItem(income ? QStringLiteral("Income") : QStringLiteral("Expense"),
                                   income, {planItem(QStringLiteral("Child"), income)});
    CannedActionsLogic::setPlanFact({root});
    QVERIFY(f.showTab());
    // Set once showTab() has finished loading, so that the click below is judged by this value and
    // not by anything the load left behind.
    f.diagramLogic()->setNeedReviewAppear(sides);

    // Clicks the item as the tab holds it after loading, which also proves that the canned data
    // arrived.
    f.tab->onItemClick(f.tab->reportPlanFactItems().first());
    auto* page = qobject_cast<PlanActualDetailReportViewController*>(f.stack->topViewController());
    QVERIFY(page);
    QCOMPARE(page->needReviewAppear(), prompt);
    // A page the user was offered the prompt from leaves the store expecting it.
    QCOMPARE(BaseSettingsHandler::defaultBaseSettingHandler()->needReviewAppear(), prompt);
}

void ReportsTabActionsTest::drillDownOpensOnlyItemsWithChildren_data()
{
    // The child counts of the two reports differ (2 and 3) so that the page's rows are checked
    // against more than one size.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("children");

    QTest::newRow("plan-versus-fact item with children")
        << ReportMasterViewController::kReportPlanFact << 2;
    QTest::newRow("plan-versus-fact item without children")
        << ReportMasterViewController::kReportPlanFact << 0;
    QTest::newRow("balance bar with children") << ReportMasterViewController::kReportBalance << 3;
    QTest::newRow("balance bar without children")
        << ReportMasterViewController::kReportBalance << 0;
}

void ReportsTabActionsTest::drillDownOpensOnlyItemsWithChildren()
{
    QFETCH(int, kind);
    QFETCH(int, children);

    ActionsFixture f;
    QVERIFY(f.isValid());
    QList<PlanNode> kids;
    for (int i = 0; i < children; ++i)
        kids.append(planItem(QStringLiteral("Child %1").arg(i)));
    const PlanNode root = planItem(QStringLiteral("Root"), true, kids);
    // One and the same tree goes into both reports, so either kind can be clicked with the same
    // root.
    CannedActionsLogic::setPlanFact({root});
    {
        std::lock_guard lock(CannedActionsLogic::mutex());
        CannedActionsLogic::canned().balance = {std::static_pointer_cast<ReportItem>(root)};
    }
    QVERIFY(f.showTab(kind));

    if (kind == ReportMasterViewController::kReportPlanFact)
        f.tab->onItemClick(root);
    else
        f.tab->onAssetsLiabilitiesItemClick(root);
    // The tab is the bottom page of the stack. A drill-down makes the count 2, and a click on an
    // item without children must leave it at 1.
    QCOMPARE(f.stack->viewControllers().size(), children > 0 ? 2 : 1);
    if (children == 0)
        return;
    UIBaseViewController* top = f.stack->topViewController();
    // Only the start of the title is fixed here; what follows the bracket is left open.
    QVERIFY(top->titleText().startsWith(QStringLiteral("Root (")));
    if (kind == ReportMasterViewController::kReportPlanFact) {
        auto* page = qobject_cast<PlanActualDetailReportViewController*>(top);
        QVERIFY(page);
        // Compares pointers: the page must keep the clicked item itself as its parent, not an
        // equal copy.
        QCOMPARE(page->parentItem(), root);
        QCOMPARE(namesOf(page->items()), namesOf(kids));
    } else {
        auto* page = qobject_cast<DetailReportViewController*>(top);
        QVERIFY(page);
        QCOMPARE(page->parentItem(), std::static_pointer_cast<ReportItem>(root));
        QCOMPARE(namesOf(page->items()), namesOf(kids));
    }
}

void ReportsTabActionsTest::assetRowOpensItsDetailPage()
{
    ActionsFixture f;
    QVERIFY(f.isValid());
    AssetsReportItem row;
    // The name holds markup and an ampersand on purpose. The page must hand it back unchanged,
    // neither escaped nor with its tags dropped.
    row.setName(QStringLiteral("<b>House & garden</b>"));
    row.setCurrentValue(250000);
    {
        std::lock_guard lock(CannedActionsLogic::mutex());
        CannedActionsLogic::canned().assets = {row};
    }
    QVERIFY(f.showTab(ReportMasterViewController::kReportAssetCashFlow));
    // This report's view is a scroll area, and the table is the widget inside it.
    auto* scroll = qobject_cast<QScrollArea*>(f.tab->reportView());
    QVERIFY(scroll);
    auto* table = qobject_cast<AssetsCashFlowReportView*>(scroll->widget());
    QVERIFY(table);
    // The table tells whoever it was given, when that one listens for rows.
    auto* listener = dynamic_cast<AssetsCashFlowReportViewDelegate*>(table->delegate());
    // The cast gives null if the table's delegate does not implement the row interface, which
    // would leave row clicks without a receiver.
    QVERIFY(listener);

    // Tells the listener directly instead of clicking at a position, so the test does not depend
    // on the table's layout.
    listener->onAssetsCashFlowItemClick(table->items().first());
    auto* page = qobject_cast<BalanceReportSimpleAssetsView*>(f.stack->topViewController());
    QVERIFY(page);
    QCOMPARE(page->title(), row.name());
    QCOMPARE(page->itemName(), row.name());
}

void ReportsTabActionsTest::filterChangeGivesOpenPagesTheChildrenOfTheirParents()
{
    ActionsFixture f;
    QVERIFY(f.isValid());
    CannedActionsLogic::setPlanFact(
        {planItem(QStringLiteral("INCOME"), true,
                  {planItem(QStringLiteral("SALARY"), true,
                            {planItem(QStringLiteral("BASE")), planItem(QStringLiteral("BONUS"))}),
                   planItem(QStringLiteral("GIFTS"))}),
         planItem(QStringLiteral("EXPENSE"), false, {planItem(QStringLiteral("FOOD"), false)})});
    QVERIFY(f.showTab());
    const PlanNode income = f.tab->reportPlanFactItems().first();
    f.tab->onItemClick(income);
    auto* first = qobject_cast<PlanActualDetailReportViewController*>(f.stack->topViewController());
    QVERIFY(first);
    // Clicks SALARY within the first page, so the second page's parent lies one level deeper in
    // the tree.
    first->onItemClick(first->items().first());
    auto* second =
        qobject_cast<PlanActualDetailReportViewController*>(f.stack->topViewController());
    QVERIFY(second && second != first);
    QCOMPARE(namesOf(second->items()), QStringList({"BASE", "BONUS"}));
    // A balance page in between belongs to another report and stays as it is.
    auto* other = new DetailReportViewController(
        {std::make_shared<ReportItem>(QStringLiteral("Cash"), 10, QColor(Qt::darkBlue))});
    // Pushed without animation, so the stack is settled before the filter changes.
    f.stack->pushViewController(other, false);

    // New data under the same keys: each page follows the item with its parent's key, the
    // deeper one within what the page below it got.
    CannedActionsLogic::setPlanFact(
        {planItem(QStringLiteral("EXPENSE"), false, {planItem(QStringLiteral("RENT"), false)}),
         planItem(
             QStringLiteral("INCOME"), true,
             {planItem(QStringLiteral("INTEREST")),
              planItem(QStringLiteral("SALARY"), true, {planItem(QStringLiteral("OVERTIME"))})})});
    // The new data also change the order, which rules out matching by position: by position the
    // first page would follow EXPENSE and show RENT, and the second would follow INTEREST and show
    // nothing.
    QVERIFY(f.changeFilter());
    // The tab, the two plan pages and the balance page: a filter change must not close a page.
    QCOMPARE(f.stack->viewControllers().size(), 4);
    QCOMPARE(namesOf(first->items()), QStringList({"INTEREST", "SALARY"}));
    QCOMPARE(namesOf(second->items()), QStringList({"OVERTIME"}));
    QCOMPARE(namesOf(other->items()), QStringList({"Cash"}));

    // The salary line is gone: its page shows nothing rather than stale figures.
    CannedActionsLogic::setPlanFact(
        {planItem(QStringLiteral("INCOME"), true, {planItem(QStringLiteral("INTEREST"))})});
    // INCOME is still there, so the first page gets its new child, while the key SALARY is found
    // nowhere beneath it.
    QVERIFY(f.changeFilter());
    QCOMPARE(namesOf(first->items()), QStringList({"INTEREST"}));
    QVERIFY(second->items().isEmpty());
}

void ReportsTabActionsTest::filterChangeLeavesThePagesPopoverOpenAndLaysOutAfterIt()
{
    ActionsFixture f;
    QVERIFY(f.isValid());
    CannedActionsLogic::setPlanFact(
        {planItem(QStringLiteral("INCOME"), true, {planItem(QStringLiteral("SALARY"))})});
    QVERIFY(f.showTab());
    f.tab->onItemClick(f.tab->reportPlanFactItems().first());
    auto* page = qobject_cast<PlanActualDetailReportViewController*>(f.stack->topViewController());
    QVERIFY(page);
    // The popover is opened only after the page has appeared, so that the layout count taken below
    // is not disturbed by the first showing.
    QTRY_VERIFY_WITH_TIMEOUT(page->appearanceCount() > 0, kWaitMs);
    page->filterButtonClick();
    PopoverController* popover = page->myPopoverController();
    QVERIFY(popover);
    QTRY_VERIFY_WITH_TIMEOUT(popover->isPopoverVisible(), kWaitMs);
    // The count is the reference for both later checks: equal while the popover is open, larger
    // once it has closed.
    const int layouts = page->relayoutCount();

    // The user is still choosing in the popover: the page takes the new rows but stays put.
    CannedActionsLogic::setPlanFact(
        {planItem(QStringLiteral("INCOME"), true,
                  {planItem(QStringLiteral("SALARY")), planItem(QStringLiteral("GIFTS"))})});
    QVERIFY(f.changeFilter());
    QCOMPARE(namesOf(page->items()), QStringList({"SALARY", "GIFTS"}));
    QVERIFY(popover->isPopoverVisible());
    // The rows have changed but the count has not, so the layout is put off and not merely
    // unnoticed.
    QCOMPARE(page->relayoutCount(), layouts);

    // Closing the popover is what sets off the postponed layout. It may come a little later, hence
    // the polling.
    popover->dismiss(false);
    QTRY_VERIFY_WITH_TIMEOUT(page->relayoutCount() > layouts, kWaitMs);
}

// ---- Chart toggle ------------------------------------------------------------------------

void ReportsTabActionsTest::toggleFlipsTheCashFlowPageAndTakesClicksDuringTheTurn()
{
    ActionsFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.showTab(ReportMasterViewController::kReportCashFlowGraph));
    auto* page = qobject_cast<CashFlowReportView*>(f.tab->reportView());
    QVERIFY(page);
    ReportIconButton* button = f.tab->toggleButton();
    QVERIFY(button->isVisible());
    // True stands for the graph. The button shows line_graphN.png in that state and
    // chartButtonN.png in the other.
    QVERIFY(f.tab->toggle());
    QCOMPARE(button->pictureName(), QStringLiteral("line_graphN.png"));

    QTest::mouseClick(button, Qt::LeftButton);
    // The tab changes its state and the button's picture at the click, while the page itself
    // follows during the turn. The checks up to the enabled button are therefore immediate and the
    // one on the page polls.
    QVERIFY(f.tab->isToggleFlipping());
    QVERIFY(!f.tab->toggle());
    QCOMPARE(button->pictureName(), QStringLiteral("chartButtonN.png"));
    QVERIFY(button->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!page->isGraph(), kWaitMs);

    // Clicked again before the turn has ended: the turn ends and the reverse one starts.
    QTest::mouseClick(button, Qt::LeftButton);
    // The state must be back at once although the page may still be turning, so two quick clicks
    // end where they began.
    QVERIFY(f.tab->toggle());
    QCOMPARE(button->pictureName(), QStringLiteral("line_graphN.png"));
    QTRY_VERIFY_WITH_TIMEOUT(!f.tab->isToggleFlipping(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(page->isGraph(), kWaitMs);
    QVERIFY(button->isVisible());
    // No graphics effect may stay on the button after the turn, or it would go on altering how the
    // button is drawn.
    QVERIFY(button->graphicsEffect() == nullptr);

    // A period chosen on the histogram has no page of its own; the tab names it.
    auto* listener = dynamic_cast<CashFlowReportViewDelegate*>(page->delegate());
    QVERIFY(listener);
    // The spy has to be connected before the period is reported, as it records only later signals.
    QSignalSpy touched(f.tab, &ReportMasterViewController::reportItemTouched);
    BudgetReportItem period;
    period.setDate(QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
    period.setEndDate(QDateTime(QDate(2026, 3, 31), QTime(0, 0)));
    listener->cashFlowReportPeriodSelected(page, 0, period);
    QCOMPARE(touched.size(), 1);
    QCOMPARE(touched.first().at(0).toInt(), ReportMasterViewController::kReportCashFlowGraph);
    // The second argument is the text for the period. It is only required to be non-empty, which
    // keeps the check free of date formats.
    QVERIFY(!touched.first().at(1).toString().isEmpty());
}

void ReportsTabActionsTest::toggleDoesNothingInAnotherKind()
{
    ActionsFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.showTab(ReportMasterViewController::kReportPlanFact));
    QWidget* page = f.tab->reportView();
    // Calls the handler directly, so that the tab's own check of the report kind is tested whether
    // or not the button can be clicked.
    f.tab->toggleButtonClick();
    QVERIFY(f.tab->toggle());
    QVERIFY(!f.tab->isToggleFlipping());
    QCOMPARE(f.tab->toggleButton()->pictureName(), QStringLiteral("line_graphN.png"));
    // The same pointer means that the view was not rebuilt either.
    QCOMPARE(f.tab->reportView(), page);
}

// ---- Account filter of the future balance --------------------------------------------------

void ReportsTabActionsTest::futureBalanceFilterOpensInAPopover()
{
    ActionsFixture f;
    QVERIFY(f.isValid());
    {
        std::lock_guard lock(CannedActionsLogic::mutex());
        CannedActionsLogic::canned().future = {seriesOf(nullptr, {10, 20}),
                                               seriesOf(nullptr, {5, 5})};
    }
    QVERIFY(f.showTab(ReportMasterViewController::kReportFutureBalance));
    QVERIFY(f.tab->futureBalanceFiltrButton()->isVisible());

    QTest::mouseClick(f.tab->futureBalanceFiltrButton(), Qt::LeftButton);
    PopoverController* popover = f.tab->myPopoverController();
    QVERIFY(popover);
    QTRY_VERIFY_WITH_TIMEOUT(popover->isPopoverVisible(), kWaitMs);
    QCOMPARE(popover->popoverContentSize(), QSize(320, 480));
    QCOMPARE(popover->arrowDirection(), UIPopover::ArrowDirection::Up);
    auto* filter =
        qobject_cast<FutureBalanceFiltrViewController*>(popover->contentViewController());
    QVERIFY(filter);
    // The series are compared as shared pointers, so the filter works on the very objects the tab
    // shows and a check mark set there reaches the tab.
    QCOMPARE(filter->itemsArray(), f.tab->reportFutureBalanceItems());
    QCOMPARE(filter->delegate(), f.tab.data());
}

void ReportsTabActionsTest::newlyShownAccountGetsItsPointsOnTheMainThread()
{
    ActionsFixture f;
    QVERIFY(f.isValid());
    const auto wallet = f.addAccount(Balance::kCash, QStringLiteral("Wallet"));
    QVERIFY(wallet);
    // Without values this series is unchecked and has no points, so checking it must start a
    // computation.
    const SeriesPtr later = seriesOf(wallet, {});
    {
        std::lock_guard lock(CannedActionsLogic::mutex());
        CannedActionsLogic::canned().future = {seriesOf(nullptr, {10, 20, 30}), later};
    }
    const auto settings = BaseSettingsHandler::defaultBaseSettingHandler();
    // The period runs from 1 to 3 January, which is where the three points expected at the end
    // come from: one a day.
    settings->setReportsBeginDate(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
    settings->setReportsEndDate(QDateTime(QDate(2026, 1, 3), QTime(0, 0)));
    QVERIFY(f.showTab(ReportMasterViewController::kReportFutureBalance));
    auto* page = qobject_cast<FutureBalanceReportView*>(f.tab->reportView());
    QVERIFY(page);
    // Two series are loaded but only the checked one is drawn.
    QCOMPARE(page->arrayItemsArray().size(), 1);

    f.tab->futureBalanceFilterTap();
    auto* filter = qobject_cast<FutureBalanceFiltrViewController*>(
        f.tab->myPopoverController()->contentViewController());
    QVERIFY(filter);
    // Section 0, row 1 is the second series, the one without points. Selecting its row checks it.
    filter->didSelectRowAtIndexPath(filter->tableView(), {0, 1});
    QVERIFY(later->isChecked());
    QVERIFY(f.tab->loadIndicatorView()->isShown());
    // The loading queue computed the points, but only the main thread gives them to the series
    // the page and the filter read.
    f.tab->loadIndicatorView()->q_loadData().waitUntilIdle();
    // Waiting on the queue blocks this thread without handling events, so a result posted to it
    // cannot have been delivered yet. settle() would be wrong here, because it handles events and
    // the points would arrive before this check.
    QVERIFY(!later->valueArray().has_value());
    QCOMPARE(page->arrayItemsArray().size(), 1);

    // Polling handles events, and that is when the points reach the series and the page draws it.
    QTRY_VERIFY_WITH_TIMEOUT(later->valueArray().has_value(), kWaitMs);
    QCOMPARE(later->valueArray()->size(), 3);
    QCOMPARE(page->arrayItemsArray().size(), 2);
    QVERIFY(!f.tab->loadIndicatorView()->isShown());
}

void ReportsTabActionsTest::accountWithPointsIsShownAtOnce()
{
    ActionsFixture f;
    QVERIFY(f.isValid());
    const SeriesPtr hidden = seriesOf(nullptr, {1, 2});
    // seriesOf() checks a series that has values, so the mark is removed afterwards to get one
    // that is hidden yet already has its points.
    hidden->setIsChecked(false);
    {
        std::lock_guard lock(CannedActionsLogic::mutex());
        CannedActionsLogic::canned().future = {seriesOf(nullptr, {10, 20}), hidden};
    }
    QVERIFY(f.showTab(ReportMasterViewController::kReportFutureBalance));
    auto* page = qobject_cast<FutureBalanceReportView*>(f.tab->reportView());
    QVERIFY(page);
    QCOMPARE(page->arrayItemsArray().size(), 1);

    FutureBalanceFiltrViewController filter;
    filter.setItemsArray(f.tab->reportFutureBalanceItems());
    filter.setDelegate(f.tab);
    filter.didSelectRowAtIndexPath(filter.tableView(), {0, 1});
    // Checked directly after the selection, with no wait and no event handling in between: points
    // that already exist need no load, and the indicator must not appear.
    QCOMPARE(page->arrayItemsArray().size(), 2);
    QVERIFY(!f.tab->loadIndicatorView()->isShown());
}

// ---- Export ------------------------------------------------------------------------------

void ReportsTabActionsTest::exportListChoicesRunTheExport_data()
{
    // The logged column tells whether the export must leave a ReportSendByEmail event; sharing a
    // file must not.
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("logged");

    QTest::newRow("e-mail") << int(ReportTypeExportViewController::kMailRow) << true;
    QTest::newRow("file sharing") << int(ReportTypeExportViewController::kFileSharingRow) << false;
}

void ReportsTabActionsTest::exportListChoicesRunTheExport()
{
    QFETCH(int, row);
    QFETCH(bool, logged);

    // The display name becomes part of the file name and the mail subject, so it has to be set
    // before the export starts.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Dorvask"));
    // Declared before the fixture and so destroyed after it: background work that the fixture's
    // destructor waits for still finds the fake composer in place.
    test::ScopedFakeMailComposer mail;
    ActionsFixture f;
    QVERIFY(f.isValid());
    // Report and export filters apart, and a future-balance selection of its own, so that a
    // value left exchanged shows.
    const std::shared_ptr<Balance> reportAccount = f.addAccount(0, QStringLiteral("Report"));
    const std::shared_ptr<Balance> exportAccount = f.addAccount(0, QStringLiteral("Export"));
    const std::shared_ptr<Balance> futureAccount = f.addAccount(1, QStringLiteral("Card"));
    QVERIFY(reportAccount && exportAccount && futureAccount);
    const std::shared_ptr<SettingsHandler> settings = f.profile->provider().settingsHandler();
    QVERIFY(settings);
    // Period, account and cleared type each differ between the report side and the export side. If
    // the export left the two exchanged, the begin date alone would read 2023 instead of 2024.
    settings->setReportsBeginDate(QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    settings->setReportsEndDate(QDateTime(QDate(2024, 12, 31), QTime(0, 0)));
    settings->setReportsCashFlow({reportAccount});
    settings->setReportsClearedType(1);
    settings->setExportBeginDate(QDateTime(QDate(2023, 3, 1), QTime(0, 0)));
    settings->setExportEndDate(QDateTime(QDate(2023, 3, 31), QTime(0, 0)));
    settings->setExportCashFlow({exportAccount});
    settings->setExportClearedType(2);
    settings->setFutureBalanceArray({futureAccount});
    // Taken after the last setting and before the tab exists, so the comparison at the end covers
    // both loading and exporting.
    const QStringList filtersBefore = filterValues(*settings);

    QVERIFY(f.showTab(ReportMasterViewController::kReportAllTransactions));
    QVERIFY(f.tab->emailButton()->isVisible());
    QTest::mouseClick(f.tab->emailButton(), Qt::LeftButton);
    // Guarded because the popover may be deleted when it closes. The wait after the selection
    // accepts a deleted popover as well as a hidden one.
    QPointer<PopoverController> popover = f.tab->myPopoverController();
    QVERIFY(popover);
    QTRY_VERIFY_WITH_TIMEOUT(popover->isPopoverVisible(), kWaitMs);
    QCOMPARE(popover->popoverContentSize(), QSize(320, 120));
    auto* listStack = qobject_cast<NavigationController*>(popover->contentViewController());
    QVERIFY(listStack);
    QVERIFY(listStack->isNavigationBarHidden());
    auto* list = qobject_cast<ReportTypeExportViewController*>(listStack->topViewController());
    QVERIFY(list);
    QCOMPARE(list->popoverController(), popover.data());

    // The row decides between mail and file. The export goes on after this call, so its results
    // below are polled for.
    list->didSelectRowAtIndexPath(list->tableView(), {0, row});
    QTRY_VERIFY_WITH_TIMEOUT(!popover || !popover->isPopoverVisible(), kWaitMs);
    // Stamped with the moment, as every export file is.
    const QRegularExpression pdfName(QRegularExpression::anchoredPattern(
        QStringLiteral("Dorvask export [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}-[0-9]{2}\\.pdf")));
    if (row == ReportTypeExportViewController::kMailRow) {
        QTRY_COMPARE_WITH_TIMEOUT(mail.composer->mails().size(), 1, kWaitMs);
        const MailMessage sent = mail.composer->mails().first();
        QString subject = Strings::text("EMailReportText");
        // The wording may lack the placeholder, and QString::arg() warns when there is nothing to
        // replace.
        if (subject.contains(QLatin1String("%1")))
            subject = subject.arg(QGuiApplication::applicationDisplayName());
        QCOMPARE(sent.subject, subject);
        QVERIFY(sent.subject.contains(QStringLiteral("Dorvask")));
        QCOMPARE(sent.attachments.size(), 1);
        QVERIFY2(pdfName.match(sent.attachments.first().fileName).hasMatch(),
                 qPrintable(sent.attachments.first().fileName));
        QCOMPARE(sent.attachments.first().mimeType, QStringLiteral("application/pdf"));
        // A PDF file begins with these bytes, so this tells a real document from an empty or wrong
        // attachment.
        QVERIFY(sent.attachments.first().data.startsWith("%PDF-"));
    } else {
        const QDir documents(f.profile->documents().path());
        // Lists the folder anew at each call, which lets the polling below notice the file when it
        // appears.
        const auto sharedFiles = [&documents] {
            return documents.entryList({QStringLiteral("Dorvask export*.pdf")}, QDir::Files);
        };
        QTRY_COMPARE_WITH_TIMEOUT(sharedFiles().size(), 1, kWaitMs);
        QVERIFY2(pdfName.match(sharedFiles().first()).hasMatch(),
                 qPrintable(sharedFiles().first()));
        const QString shared = documents.filePath(sharedFiles().first());
        QVERIFY(fileStartsWith(shared, "%PDF-"));
        // The message may come later than the file, so it is waited for separately.
        QTRY_VERIFY_WITH_TIMEOUT(userWasTold(*f.shell, Strings::text("iTunesExportSuccessfull")),
                                 kWaitMs);
        QVERIFY(mail.composer->mails().isEmpty());
    }
    // The export tells its success through the alert titled by its text; nothing else may show.
    QStringList problems = f.shell->errorAlerts();
    // The success text may be recorded among the error alerts. It is taken out before the rest is
    // required to be empty.
    problems.removeAll(Strings::text("iTunesExportSuccessfull"));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    // Compared only once the mail or the file has arrived, because the filters may be exchanged
    // while the export runs.
    QCOMPARE(filterValues(*settings), filtersBefore);
    QCOMPARE(f.eventNames().contains(QStringLiteral("ReportSendByEmail")), logged);
}

void ReportsTabActionsTest::failedMailIsTold_data()
{
    // The status travels as an int column and is turned back into the enum by the test.
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("told");

    QTest::newRow("handed to the mail program") << int(MailResult::Status::Sent) << false;
    QTest::newRow("saved as a file") << int(MailResult::Status::Saved) << false;
    QTest::newRow("failed") << int(MailResult::Status::Failed) << true;
}

void ReportsTabActionsTest::failedMailIsTold()
{
    QFETCH(int, status);
    QFETCH(bool, told);

    ActionsFixture f;
    QVERIFY(f.isValid());
    QVERIFY(f.showTab(ReportMasterViewController::kReportAllTransactions));
    MailResult result;
    result.status = MailResult::Status(status);
    result.errorDescription = QStringLiteral("The mail program could not be started");
    // Hands the tab a made-up result as the composer would on finishing, so no mail program or
    // export is involved.
    f.tab->mailComposeControllerDidFinish(result);
    QCoreApplication::processEvents();
    const QList<UICustomAlertView*> alerts = shownAlerts();
    // Counts the visible alerts, so success must stay silent and a failure must be told exactly
    // once.
    QCOMPARE(alerts.size(), told ? 1 : 0);
    if (told)
        QCOMPARE(alerts.first()->title(), result.errorDescription);
}

// Creates the widget application and runs the slots. The include that follows brings in the
// meta-object code, which a Q_OBJECT class defined in a source file needs in order to link.
QTEST_MAIN(ReportsTabActionsTest)

#include "tst_reportstabactions.moc"
