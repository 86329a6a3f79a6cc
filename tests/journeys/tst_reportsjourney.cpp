#include "Journey.h"
#include "foundation/Strings.h"
#include "make-profile/ProfileMaker.h"
#include "model/Balance.h"
#include "model/BaseGuideObject.h"
#include "ui/kit/LoadIndicatorView.h"
#include "ui/kit/UILabel.h"
#include "ui/reports/CashFlowReportListViewController.h"
#include "ui/reports/ReportIconButton.h"
#include "ui/reports/ReportMasterViewController.h"
#include "ui/reports/ReportsListViewController.h"
#include "ui/reports/SelectGuidesListViewController.h"

#include <QDateEdit>
#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>

using namespace dorvask;
using dorvask::journey::Journey;

namespace {

const char* const kReportNames[] = {
    "ReportTypeBalanceName",         "ReportTypePlanFactInOutcomeName", "ReportTypeBudgetName",
    "ReportTypeCashFlowHTMLName",    "BalanceReportTypeAssetCashFlow",  "FutureBalanceReportTitle",
    "ReportTypeAllTransactionsName",
};

// A filter row's caption as the filter shows it, with its colon.
QString caption(const char* key)
{
    return Strings::text(key) + QLatin1Char(':');
}

} // namespace

// The reports tab as a new user meets it: choosing reports and narrowing what they count.
class ReportsJourney : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void opensEveryReportFromTheReportsList_data();
    void opensEveryReportFromTheReportsList();
    void picksTwoReportsInQuickSuccessionAndGetsTheSecond_data();
    void picksTwoReportsInQuickSuccessionAndGetsTheSecond();
    void picksTheBalanceRightAfterTheFutureBalanceAndGetsItInItsOwnTime();
    void opensThePrintAndExportListOfTheTransactionsReport();
    void changesTheReportFilterAndTheOpenReportFollows();

private:
    // The tab's screen, once the tab was shown.
    [[nodiscard]] ReportMasterViewController* reportsTab() const;
    // The title over the report (its name and period), as the user reads it.
    [[nodiscard]] QString reportTitle() const;
    // The report of that name is up and no longer loading.
    [[nodiscard]] bool waitForReport(const QString& name);
    [[nodiscard]] bool openReportsTab();
    [[nodiscard]] bool chooseReport(const QString& name);
    // Opens the report list, then clicks the report and waits until it shows, within `ms` of the
    // click; answers the milliseconds it took, or -1 (with the reason) when it did not show.
    [[nodiscard]] qint64 timeToShow(const QString& name, int ms = 15000);

    Journey m_journey;
};

void ReportsJourney::initTestCase()
{
    // Reports are read on books with years in them: the profile a long use leaves.
    const ProfileMaker::Result made =
        ProfileMaker::make(ProfileMaker::kSmallTransactionCount, ProfileMaker::kDefaultSeed);
    QVERIFY2(made.ok, qPrintable(made.error));
    STEP(m_journey, m_journey.start());
}

void ReportsJourney::cleanupTestCase()
{
    m_journey.quit();
}

void ReportsJourney::cleanup()
{
    if (QTest::currentTestFailed())
        m_journey.recover();
}

ReportMasterViewController* ReportsJourney::reportsTab() const
{
    const QList<ReportMasterViewController*> tabs = m_journey.visible<ReportMasterViewController>();
    return tabs.isEmpty() ? nullptr : tabs.first();
}

QString ReportsJourney::reportTitle() const
{
    ReportMasterViewController* tab = reportsTab();
    return tab != nullptr && tab->theTitleLabel() != nullptr && tab->theTitleLabel()->isVisible()
               ? tab->theTitleLabel()->text()
               : QString();
}

bool ReportsJourney::waitForReport(const QString& name)
{
    return m_journey.waitUntil(
        [this, name] {
            ReportMasterViewController* tab = reportsTab();
            return tab != nullptr && reportTitle().startsWith(name) &&
                   tab->reportView() != nullptr && tab->reportView()->isVisible() &&
                   !tab->loadIndicatorView()->isShown();
        },
        QStringLiteral("the report \"%1\" to show").arg(name),
        // The first report after the start may wait for the accounts' sums, which the start-up's
        // registration of due rows moves.
        60000);
}

bool ReportsJourney::openReportsTab()
{
    if (reportsTab() == nullptr && !m_journey.click(Strings::text("ReportsPageTitle")))
        return false;
    return m_journey.waitUntil([this] { return reportsTab() != nullptr; },
                               QStringLiteral("the reports tab"));
}

bool ReportsJourney::chooseReport(const QString& name)
{
    // The button over the report opens the list; the tab of the same name lies below it.
    return m_journey.click(Strings::text("ReportsPageTitle")) && m_journey.waitForText(name) &&
           m_journey.click(name);
}

void ReportsJourney::opensEveryReportFromTheReportsList_data()
{
    QTest::addColumn<QString>("report");
    for (const char* key : kReportNames)
        QTest::newRow(key) << Strings::text(key);
}

void ReportsJourney::opensEveryReportFromTheReportsList()
{
    QFETCH(QString, report);
    STEP(m_journey, openReportsTab());
    STEP(m_journey, m_journey.click(Strings::text("ReportsPageTitle")));
    STEP(m_journey, m_journey.waitForText(report));
    STEP(m_journey, m_journey.audit(QStringLiteral("reports list")));
    STEP(m_journey, m_journey.click(report));
    STEP(m_journey, waitForReport(report));
    STEP(m_journey, m_journey.audit(QTest::currentDataTag()));
}

void ReportsJourney::picksTwoReportsInQuickSuccessionAndGetsTheSecond_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    const QString future = Strings::text("FutureBalanceReportTitle");
    const QString transactions = Strings::text("ReportTypeAllTransactionsName");
    const QString balance = Strings::text("ReportTypeBalanceName");
    const QString assets = Strings::text("BalanceReportTypeAssetCashFlow");
    // The future balance takes longest to compute: the second pick comes while it loads. Each
    // row starts from the report the row before left, never from its own first choice.
    QTest::newRow("future balance, then transactions") << future << transactions;
    QTest::newRow("future balance, then asset cash flow") << future << assets;
    QTest::newRow("future balance, then balance") << future << balance;
    QTest::newRow("transactions, then future balance") << transactions << future;
}

void ReportsJourney::picksTwoReportsInQuickSuccessionAndGetsTheSecond()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    STEP(m_journey, openReportsTab());
    // The second choice comes while the first report still loads; the first click counts too:
    // its report is named over the page at once, before its data are in.
    STEP(m_journey, chooseReport(first));
    STEP(m_journey, m_journey.waitUntil([&] { return reportTitle().startsWith(first); },
                                        QStringLiteral("the first choice to take")));
    STEP(m_journey, chooseReport(second));
    STEP(m_journey, waitForReport(second));
    m_journey.settle(500);
    QVERIFY2(reportTitle().startsWith(second), qPrintable(reportTitle()));
}

qint64 ReportsJourney::timeToShow(const QString& name, int ms)
{
    if (!m_journey.click(Strings::text("ReportsPageTitle")) || !m_journey.waitForText(name))
        return -1;
    QElapsedTimer clock;
    clock.start();
    if (!m_journey.click(name))
        return -1;
    if (!m_journey.waitUntil(
            [this, name] {
                ReportMasterViewController* tab = reportsTab();
                return tab != nullptr && reportTitle().startsWith(name) &&
                       tab->reportView() != nullptr && tab->reportView()->isVisible() &&
                       !tab->loadIndicatorView()->isShown();
            },
            QStringLiteral("the report \"%1\" to show").arg(name), ms))
        return -1;
    return clock.elapsed();
}

void ReportsJourney::picksTheBalanceRightAfterTheFutureBalanceAndGetsItInItsOwnTime()
{
    const QString future = Strings::text("FutureBalanceReportTitle");
    const QString balance = Strings::text("ReportTypeBalanceName");
    const QString transactions = Strings::text("ReportTypeAllTransactionsName");
    STEP(m_journey, openReportsTab());
    // The balance's own time, picked from another report, the longer of two tries.
    qint64 own = 0;
    for (int round = 0; round < 2; ++round) {
        STEP(m_journey, chooseReport(transactions));
        STEP(m_journey, waitForReport(transactions));
        const qint64 took = timeToShow(balance);
        STEP(m_journey, took >= 0);
        own = std::max(own, took);
    }
    STEP(m_journey, chooseReport(transactions));
    STEP(m_journey, waitForReport(transactions));

    // The future balance picked, and the balance at once while it prepares: the balance does
    // not wait for the future balance's work, which is left off.
    STEP(m_journey, chooseReport(future));
    STEP(m_journey, m_journey.waitUntil([&] { return reportTitle().startsWith(future); },
                                        QStringLiteral("the future balance to be picked")));
    const int allowed = int(2 * own + 1000);
    const qint64 took = timeToShow(balance, allowed);
    STEP(m_journey,
         m_journey.expect(took >= 0, QStringLiteral("the balance within its own time (%1 ms "
                                                    "alone, %2 ms allowed)")
                                         .arg(own)
                                         .arg(allowed)));
    m_journey.settle(500);
    QVERIFY2(reportTitle().startsWith(balance), qPrintable(reportTitle()));
    STEP(m_journey, m_journey.audit(QStringLiteral("balance after the future balance")));
}

void ReportsJourney::opensThePrintAndExportListOfTheTransactionsReport()
{
    STEP(m_journey, openReportsTab());
    const QString transactions = Strings::text("ReportTypeAllTransactionsName");
    STEP(m_journey, chooseReport(transactions));
    STEP(m_journey, waitForReport(transactions));
    STEP(m_journey, m_journey.click(reportsTab()->emailButton()));
    STEP(m_journey, m_journey.waitForText(Strings::text("PrintPieChartReportTitle")));
    STEP(m_journey, m_journey.audit(QStringLiteral("print and export list")));
    STEP(m_journey, m_journey.press(Qt::Key_Escape));
    STEP(m_journey, m_journey.waitForNoText(Strings::text("PrintPieChartReportTitle")));
}

void ReportsJourney::changesTheReportFilterAndTheOpenReportFollows()
{
    STEP(m_journey, openReportsTab());
    const QString transactions = Strings::text("ReportTypeAllTransactionsName");
    STEP(m_journey, chooseReport(transactions));
    STEP(m_journey, waitForReport(transactions));
    ReportMasterViewController* tab = reportsTab();
    const QString everyAccount = reportTitle();

    // The list's first row names the period and opens the filter in the same popover.
    STEP(m_journey, m_journey.click(Strings::text("ReportsPageTitle")));
    STEP(m_journey,
         m_journey.waitUntil(
             [this] { return !m_journey.visible<ReportsListViewController>().isEmpty(); },
             QStringLiteral("the reports list")));
    const QString periodRow =
        m_journey.visible<ReportsListViewController>().first()->periodRowText();
    STEP(m_journey, m_journey.click(periodRow));
    STEP(m_journey, m_journey.waitForText(caption("CashFlowCellName")));
    STEP(m_journey, m_journey.audit(QStringLiteral("report filter")));

    // An earlier begin: the wheel's field takes the arrow keys.
    STEP(m_journey, m_journey.click(Strings::text("BeginPeriodTitle")));
    STEP(m_journey,
         m_journey.waitUntil([this] { return !m_journey.visible<QDateEdit>().isEmpty(); },
                             QStringLiteral("the date wheel")));
    STEP(m_journey, m_journey.audit(QStringLiteral("report period picker")));
    QDateEdit* wheel = m_journey.visible<QDateEdit>().first();
    const QDate begin = wheel->date();
    STEP(m_journey, m_journey.click(wheel));
    STEP(m_journey, m_journey.press(Qt::Key_Down));
    STEP(m_journey, m_journey.waitUntil([wheel, begin] { return wheel->date() < begin; },
                                        QStringLiteral("an earlier begin on the wheel")));
    STEP(m_journey,
         m_journey.waitUntil(
             [&] { return reportTitle() != everyAccount && !tab->loadIndicatorView()->isShown(); },
             QStringLiteral("the report to take the new period")));
    STEP(m_journey, m_journey.click(Strings::text("BackButtonTitle")));
    STEP(m_journey, m_journey.waitForText(caption("CashFlowCellName")));

    // One account only: the report keeps to its rows.
    const int allRows = int(tab->reportAllTransactionItems().size());
    STEP(m_journey, m_journey.click(caption("CashFlowCellName")));
    // The first account the list offers.
    QString checking;
    STEP(m_journey, m_journey.waitUntil(
                        [&] {
                            const auto lists =
                                m_journey.visible<CashFlowReportListViewController>();
                            if (lists.isEmpty() || lists.first()->cashFlowAssetsArray().isEmpty())
                                return false;
                            checking = lists.first()->cashFlowAssetsArray().first()->name();
                            return m_journey.isShown(checking);
                        },
                        QStringLiteral("the accounts")));
    STEP(m_journey, m_journey.audit(QStringLiteral("account tick list")));
    STEP(m_journey, m_journey.click(checking));
    STEP(m_journey, m_journey.click(Strings::text("BackButtonTitle")));
    STEP(m_journey, m_journey.waitForText(caption("CashFlowCellName")));
    STEP(m_journey, m_journey.waitForText(checking));
    STEP(m_journey, m_journey.waitUntil(
                        [&] {
                            return !tab->loadIndicatorView()->isShown() &&
                                   tab->reportAllTransactionItems().size() < allRows;
                        },
                        QStringLiteral("the report to keep to one account")));

    // One class only, from a tick list.
    const int accountRows = int(tab->reportAllTransactionItems().size());
    STEP(m_journey, m_journey.click(caption("ClassTypeName")));
    STEP(m_journey,
         m_journey.waitUntil(
             [this] { return !m_journey.visible<SelectGuidesListViewController>().isEmpty(); },
             QStringLiteral("the class tick list")));
    STEP(m_journey, m_journey.audit(QStringLiteral("class tick list")));
    QString className;
    STEP(m_journey, m_journey.waitUntil(
                        [&] {
                            const auto lists = m_journey.visible<SelectGuidesListViewController>();
                            if (lists.isEmpty() || lists.first()->items().size() < 2)
                                return false;
                            const auto guide = std::dynamic_pointer_cast<BaseGuideObject>(
                                lists.first()->items().at(1));
                            className = guide ? guide->name() : QString();
                            return m_journey.isShown(className);
                        },
                        QStringLiteral("the classes")));
    STEP(m_journey, m_journey.click(className));
    STEP(m_journey, m_journey.click(Strings::text("BackButtonTitle")));
    STEP(m_journey, m_journey.waitForText(className));
    STEP(m_journey, m_journey.waitUntil(
                        [&] {
                            return !tab->loadIndicatorView()->isShown() &&
                                   tab->reportAllTransactionItems().size() < accountRows;
                        },
                        QStringLiteral("the report to keep to one class")));
    STEP(m_journey, m_journey.audit(QStringLiteral("report filter with its choices")));
    STEP(m_journey, m_journey.press(Qt::Key_Escape));
    STEP(m_journey, m_journey.waitForNoText(caption("CashFlowCellName")));
}

QTEST_MAIN(ReportsJourney)
#include "tst_reportsjourney.moc"
