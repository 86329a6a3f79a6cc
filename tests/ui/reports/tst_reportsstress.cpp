/*
 * Clicks through the reports tab 200 times in a seeded, mostly impatient order and checks that
 * every set of figures it recorded equals the same report computed alone. pick() chooses a kind
 * through the popover list, the event loop then runs for a short gap, and the record lambda turns
 * what is shown into text lines with shownData() and figuresOf(). Meanwhile a timer keeps
 * recomputing the account sums. Once the timer is stopped and the queues are idle,
 * Tab::loadDataForReport() supplies the reference, which figuresOf() writes in the same form, so
 * comparing string lists is enough. initTestCase() has to open the profile first, because logics
 * and settings come from m_provider.
 */
#include "foundation/Clock.h"
#include "foundation/SerialQueue.h"
#include "logic/BalanceLogic.h"
#include "logic/CategoryLogic.h"
#include "logic/LogicRegistry.h"
#include "make-profile/ProfileMaker.h"
#include "model/Balance.h"
#include "model/BudgetReportItem.h"
#include "model/Categories.h"
#include "model/Transaction.h"
#include "reports/DiagramReportItem.h"
#include "reports/DiagramReportItemLogic.h"
#include "reports/FutureBalanceReportItem.h"
#include "reports/FutureBalanceValueReportItem.h"
#include "reports/ReportLogicRegistry.h"
#include "schema/DatabaseProvider.h"
#include "storage/OpenProfile.h"
#include "storage/SettingsHandler.h"
#include "support/TestDocuments.h"
#include "support/WaitForIdle.h"
#include "ui/kit/LoadIndicatorView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIBaseTableViewCell.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/reports/ReportMasterViewController.h"
#include "ui/reports/ReportsListViewController.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace dorvask;
using Tab = ReportMasterViewController;

namespace {

// Every fiftieth pick is waited for, so 200 picks give four long waits, at indexes 49, 99, 149 and
// 199.
constexpr int kPicks = 200;
constexpr int kEverydayRows = 400;
// Kinds run from 0 to 6. The number serves as the row in the list, the key in the hash of recorded
// figures and the modulus for wrapping, so a new kind needs this raised and a case in figuresOf().
constexpr int kKinds = 7;

// Rounds to whole hundredths, so tiny differences from summing doubles in another order do not
// count: 12.339999 and 12.340001 both become "1234".
QString amount(double value)
{
    return QString::number(std::llround(value * 100.0));
}

// The figures a report shows, one line each: its totals and the amounts they are made of.
QStringList figuresOf(const Tab::ReportData& data)
{
    QStringList lines;
    // The lambda receives itself as its first argument because it cannot call itself by name. The
    // path grows on the way down, so a child "Rent" under "Home" is listed as "Home/Rent", and an
    // amount that moved to another parent shows up as a difference. Items that are not a
    // DiagramReportItem get 0 for plan and fact.
    const auto node = [&lines](const auto& self, const ReportItem& item,
                               const QString& path) -> void {
        const auto* diagram = dynamic_cast<const DiagramReportItem*>(&item);
        lines.append(QStringLiteral("%1 %2 plan %3 fact %4")
                         .arg(path, amount(item.value()),
                              amount(diagram != nullptr ? diagram->planValue() : 0),
                              amount(diagram != nullptr ? diagram->factValue() : 0)));
        for (const auto& child : item.items()) {
            if (child)
                self(self, *child, path + QLatin1Char('/') + child->name());
        }
    };
    switch (data.kind) {
    case Tab::kReportBalance:
        for (const auto& root : data.assetsLiabilities)
            node(node, *root, root->name());
        break;
    case Tab::kReportPlanFact:
        for (const auto& root : data.planFact)
            node(node, *root, root->name());
        break;
    case Tab::kReportCashFlowGraph: {
        // The steps are folded into one line of totals. The number of steps is part of it, so a
        // lost step is noticed even if its sums were zero, and the running lines below keep the
        // detail of each step.
        double income = 0;
        double outcome = 0;
        double plan = 0;
        for (const BudgetReportItem& step : data.cashFlowGraph) {
            income += step.factIncomeSum();
            outcome += step.factOutcomeSum();
            plan += step.planSum();
        }
        lines.append(QStringLiteral("%1 steps in %2 out %3 plan %4")
                         .arg(data.cashFlowGraph.size())
                         .arg(amount(income), amount(outcome), amount(plan)));
        for (const BudgetReportItem& step : data.cashFlowGraphAccumulative)
            lines.append(QStringLiteral("running %1").arg(amount(step.value())));
        break;
    }
    case Tab::kReportCashFlowText:
        // A null category still adds an empty line, which keeps the count and the positions of the
        // others comparable.
        for (const auto& category : data.cashFlowText)
            lines.append(category ? category->primaryKey() : QString());
        break;
    case Tab::kReportAssetCashFlow:
        for (const AssetsReportItem& row : data.assetsCashFlow)
            lines.append(QStringLiteral("%1 %2 %3")
                             .arg(row.name(), amount(row.currentValue()), amount(row.cashFlow())));
        break;
    case Tab::kReportFutureBalance:
        // A series without a value array still gets its line, with the name and no amounts, so it
        // cannot drop out unnoticed.
        for (const auto& series : data.futureBalance) {
            QStringList values;
            for (const auto& point :
                 series->valueArray().value_or(DiagramReportItemLogic::PointList()))
                values.append(amount(point->value()));
            lines.append(series->item()->name() + QLatin1Char(' ') + values.join(QLatin1Char(' ')));
        }
        break;
    // Only the count and the total are compared, so the order of the transactions does not matter
    // here.
    case Tab::kReportAllTransactions: {
        double total = 0;
        for (const auto& t : data.transactions)
            total += t->defaultCurrencySum();
        lines.append(QStringLiteral("%1 rows %2").arg(data.transactions.size()).arg(amount(total)));
        break;
    }
    // An unlisted kind yields no lines, which the test then reports through its check that the
    // reference is not empty.
    default:
        break;
    }
    return lines;
}

// What the tab installed for the kind it shows.
Tab::ReportData shownData(const Tab& tab)
{
    Tab::ReportData data;
    // The kind selects the branch in figuresOf(), so lists belonging to other kinds may be copied
    // along without affecting the result.
    data.kind = tab.showReportType();
    data.assetsLiabilities = tab.reportAssetsLiabilitiesItems();
    data.planFact = tab.reportPlanFactItems();
    data.cashFlowGraph = tab.reportCashFlowGraphItems();
    data.cashFlowGraphAccumulative = tab.reportCashFlowGraphAccumulativeItems();
    data.cashFlowText = tab.reportCashFlowTextItems();
    data.assetsCashFlow = tab.reportAssetsCashFlowItems();
    data.futureBalance = tab.reportFutureBalanceItems();
    data.transactions = tab.reportAllTransactionItems();
    return data;
}

// A visible page alone is not enough: as long as the load indicator is up, the figures on the page
// may still be replaced.
bool reportIsShown(const Tab& tab)
{
    return tab.reportView() != nullptr && tab.reportView()->isVisible() &&
           !tab.loadIndicatorView()->isShown();
}

} // namespace

// The reports tab picked from in quick succession, as an impatient user does, while the
// accounts' totals are computed again and again: whatever shows is a report's final figures.
class ReportsStressTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyShownReportHasTheFiguresItHasAlone();

private:
    // Clicks the report's row in the report list the filter button opens.
    [[nodiscard]] bool pick(int kind);
    BalanceLogic* balances() const { return m_provider->logicFor<BalanceLogic, Balance>(); }

    // Built in the order clock, documents, provider, stack, and released by cleanupTestCase() in
    // the reverse order, because the later ones work on top of the earlier ones.
    std::unique_ptr<ScopedFixedClock> m_clock;
    std::unique_ptr<test::TestDocuments> m_documents;
    std::shared_ptr<DatabaseProvider> m_provider;
    std::unique_ptr<NavigationController> m_stack;
    // Not an owner: the tab is handed to m_stack, and this pointer turns null by itself once the
    // tab is destroyed.
    QPointer<Tab> m_tab;
};

// Qt Test runs this once before the test slot and skips that slot if a check here fails, so the
// picks never start on a half-opened profile.
void ReportsStressTest::initTestCase()
{
    // The profile's own today, so nothing falls due while the reports are read.
    m_clock = std::make_unique<ScopedFixedClock>(ProfileMaker::moment());
    registerLogics();
    registerReportLogics();
    m_documents = std::make_unique<test::TestDocuments>();
    // Few everyday rows beside the household's plan: enough for every report to have figures,
    // few enough that two hundred picks stay quick under the sanitizers.
    const ProfileMaker::Result made = ProfileMaker::make(kEverydayRows, ProfileMaker::kDefaultSeed);
    QVERIFY2(made.ok, qPrintable(made.error));
    // Opened as the program opens it: no account has been read, so the reports read them first.
    m_provider = DatabaseProvider::open(ProfileMaker::profileKey());
    QVERIFY(m_provider);
    OpenProfile::setDataProvider(m_provider);
    const auto settings = m_provider->settingsHandler();
    QVERIFY(settings);
    // A year and a half up to half a year ahead of today: history and plans in every report.
    const QDate today = ProfileMaker::moment().date();
    // The period follows the year of the fixed today: for a day in 2024 it runs from 1 January
    // 2023 to 31 December 2024, whatever the month.
    settings->setReportsBeginDate(QDateTime(QDate(today.year() - 1, 1, 1), QTime(0, 0)));
    settings->setReportsEndDate(QDateTime(QDate(today.year(), 12, 31), QTime(0, 0)));
    settings->setFutureBalanceArray({});
}

void ReportsStressTest::cleanupTestCase()
{
    // The tab is null if the test slot never got to create it. Otherwise its loads must end before
    // the stack goes, and background work must end before the provider and the documents go.
    if (m_tab)
        (void)test::waitForIdle(m_tab->loadIndicatorView()->q_loadData());
    m_stack.reset();
    (void)test::waitForBackgroundIdle();
    // Results already posted to this thread are delivered while the provider still exists.
    QCoreApplication::processEvents();
    OpenProfile::setDataProvider(nullptr);
    m_provider.reset();
    m_documents.reset();
    m_clock.reset();
}

// Returns false as soon as a step cannot be done as a user would do it, such as a hidden button or
// a list that does not open. True means the tab has taken the kind by the time the click returns,
// not that its report has been loaded.
bool ReportsStressTest::pick(int kind)
{
    UIThemeButton* button = m_tab->filtrButton();
    if (button == nullptr || !button->isVisible())
        return false;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    ReportsListViewController* list = nullptr;
    // The predicate also leaves the list it found in the outer variable, for use after the wait.
    // It looks everything up anew each time, because the popover and its contents may appear only
    // after some events have run.
    const bool opened = QTest::qWaitFor(
        [&] {
            PopoverController* popover = m_tab->myPopoverController();
            auto* stack =
                popover != nullptr && popover->isPopoverVisible()
                    ? qobject_cast<NavigationController*>(popover->contentViewController())
                    : nullptr;
            list = stack != nullptr
                       ? qobject_cast<ReportsListViewController*>(stack->topViewController())
                       : nullptr;
            return list != nullptr && list->tableView() != nullptr &&
                   list->tableView()->isVisible();
        },
        10000);
    if (!opened)
        return false;
    // The kinds are the rows of the list's second section, in order.
    UIBaseTableView* table = list->tableView();
    // The row may lie outside the visible part of the table, and a cell that is missing or hidden
    // cannot be clicked.
    table->scrollToRowAtIndexPath({1, kind});
    UIBaseTableViewCell* cell = table->cellForRowAtIndexPath({1, kind});
    if (cell == nullptr || !cell->isVisible())
        return false;
    // QTest sends the click straight to the given widget, without looking for a child under the
    // point, so the child is found here as the window system would find it. The point is then
    // converted: in a cell of 300 by 44 the middle is (150, 22), and a child placed at (10, 5)
    // gets (140, 17).
    const QPoint point(cell->width() / 2, cell->height() / 2);
    QWidget* target = cell->childAt(point);
    if (target == nullptr)
        target = cell;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(cell, point));
    return m_tab->showReportType() == kind;
}

void ReportsStressTest::everyShownReportHasTheFiguresItHasAlone()
{
    m_tab = new Tab;
    m_stack = std::make_unique<NavigationController>(m_tab);
    m_stack->setNavigationBarHidden(true);
    m_stack->resize(1024, 768);
    m_stack->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_stack.get()));

    // The totals refresh: every account read so far has its sums computed anew, over and over.
    QTimer refresh;
    refresh.setInterval(40);
    connect(&refresh, &QTimer::timeout, this, [this] {
        for (const auto& account :
             balances()->arrayAllCashAssets() + balances()->arrayAllCashLiabilities())
            balances()->calcSum(account);
    });
    refresh.start();

    // What each kind showed, every time it showed.
    QHash<int, QList<QStringList>> shown;
    // No pick has the index -1, so the first one can be recorded. Afterwards this allows one
    // record per pick, however often the loop polls.
    int lastRecordedPick = -1;
    const auto record = [&](int pickIndex) {
        if (pickIndex == lastRecordedPick || !reportIsShown(*m_tab))
            return;
        lastRecordedPick = pickIndex;
        const Tab::ReportData data = shownData(*m_tab);
        shown[data.kind].append(figuresOf(data));
    };
    // The fixed seed repeats the same kinds and gaps in every run; only the timing of the loads
    // against them varies.
    QRandomGenerator random(20);
    for (int i = 0; i < kPicks; ++i) {
        int kind = int(random.bounded(kKinds));
        // Choosing the kind already selected would start no load, so the next one is taken. If 6
        // is selected and drawn again, (6 + 1) % 7 gives 0.
        if (kind == m_tab->showReportType())
            kind = (kind + 1) % kKinds;
        QVERIFY2(pick(kind), qPrintable(QStringLiteral("pick %1 of report %2").arg(i).arg(kind)));
        // Mostly the next pick comes before the report is ready; now and then the user waits.
        QElapsedTimer gap;
        gap.start();
        // Short gaps last 0 to 29 ms; the long ones have a limit of a minute.
        const int wait = i % 50 == 49 ? 60000 : int(random.bounded(30));
        while (gap.elapsed() < wait) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            record(i);
            // A long wait ends as soon as its report has been recorded, while a short gap runs its
            // full length.
            if (lastRecordedPick == i && wait > 1000)
                break;
        }
    }
    // Every kind shows at least once more, waited for.
    for (int kind = 0; kind < kKinds; ++kind) {
        // The click is left out only if the last random pick was already kind 0; from then on each
        // kind differs from the one before it.
        if (kind != m_tab->showReportType())
            QVERIFY(pick(kind));
        QVERIFY(QTest::qWaitFor([&] { return reportIsShown(*m_tab); }, 120000));
        // Indexes 200 to 206 cannot equal that of an earlier pick, so the guard in record() does
        // not drop these.
        record(kPicks + kind);
    }
    // The order matters: first stop the source of new sums, then let the tab's loads end, then the
    // queued sums, and last deliver what they posted. Otherwise a late sum could still change the
    // accounts while the reference is computed.
    refresh.stop();
    QVERIFY(test::waitForIdle(m_tab->loadIndicatorView()->q_loadData()));
    balances()->getSumQueue().waitUntilIdle();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    // Each report computed alone, with nothing else going on.
    auto* diagram = m_provider->logicFor<DiagramReportItemLogic, DiagramReportItem>();
    auto* categories = m_provider->logicFor<CategoryLogic, Categories>();
    const auto settings = m_provider->settingsHandler();
    int compared = 0;
    for (int kind = 0; kind < kKinds; ++kind) {
        // value() returns an empty list for a kind that was never recorded and does not insert it.
        QVERIFY2(!shown.value(kind).isEmpty(), qPrintable(QStringLiteral("report %1").arg(kind)));
        Tab::ReportData data;
        // A result marked sumsUnsettled is thrown away and computed again, with events running in
        // between, until the sums have settled or a minute has passed.
        QVERIFY(QTest::qWaitFor(
            [&] {
                data =
                    Tab::loadDataForReport(kind, diagram, categories, settings->reportsBeginDate(),
                                           settings->reportsEndDate());
                return !data.sumsUnsettled;
            },
            60000));
        const QStringList alone = figuresOf(data);
        QVERIFY2(!alone.isEmpty(), qPrintable(QStringLiteral("report %1 alone").arg(kind)));
        for (const QStringList& figures : shown.value(kind)) {
            QCOMPARE(figures, alone);
            ++compared;
        }
    }
    // The closing round alone gives exactly seven comparisons, so more than seven proves that at
    // least one report was also recorded during the quick picks.
    QVERIFY(compared > kKinds);
}

// The moc file is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_MAIN(ReportsStressTest)
#include "tst_reportsstress.moc"
