#include "ui/reports/CashFlowTextReportView.h"

#include "foundation/Dispatch.h"
#include "foundation/Formatters.h"
#include "foundation/RoundingMethods.h"
#include "foundation/SerialQueue.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "model/Currency.h"
#include "storage/BaseProvider.h"
#include "storage/OpenProfile.h"
#include "storage/SettingsHandler.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/kit/LoadIndicatorView.h"
#include "ui/kit/UICheckButton.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/kit/UIReportPerionFiltrView.h"

#include <QPointer>
#include <QStringList>
#include <QTextBrowser>

#include <utility>

namespace dorvask {

namespace {

// The table's markup, word for word; each "%@" takes the next text in turn, "%%" is a percent.
constexpr const char* kCashFlowTableHeader =
    "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width = 100%%><tr style=\"color: "
    "white;background-color: grey;\"><th>%@</th><th>%@<br/>%@</th><th>%@<br/>%@</th><th>%@<br/>"
    "%@</th><th>%@<br/>%@</th></tr>";
constexpr const char* kCashFlowTablePlanRow =
    "<tr><td>%@</td><td align=\"right\"><span style=\"color: %@;\">%@</span><br/><span "
    "style=\"color: %@;\">%@</span></td><td align=\"right\"><span style=\"color: "
    "%@;\">%@</span><br/><span style=\"color: %@;\">%@</span></td><td align=\"right\"><span "
    "style=\"color: %@;\">%@</span><br/><span style=\"color: %@;\">%@</span></td><td "
    "align=\"right\"><span style=\"color: %@;\">%@</span><br/><span style=\"color: "
    "%@;\">%@</span></td></tr>";
constexpr const char* kCashFlowTableFactRow =
    "<tr><td>%@</td><td align=\"right\"><span style=\"color: %@;\">%@</span></td><td "
    "align=\"right\"><span style=\"color: %@;\">%@</span></td><td align=\"right\"><span "
    "style=\"color: %@;\">%@</span></td><td align=\"right\"><span style=\"color: "
    "%@;\">%@</span></td></tr>";
constexpr const char* kCashFlowTablePlanFooter =
    "<tr style=\"color: white;background-color: grey;\"><th align=\"right\">%@:</th><th "
    "align=\"right\">%@<br/>%@</th><th align=\"right\">%@<br/>%@</th><th "
    "align=\"right\">%@<br/>%@</th><th>&nbsp;</th></tr></table>";
constexpr const char* kCashFlowTableFactFooter =
    "<tr style=\"color: white;background-color: grey;\"><th align=\"right\">%@:</th><th "
    "align=\"right\">%@</th><th align=\"right\">%@</th><th "
    "align=\"right\">%@</th><th>&nbsp;</th></tr></table>";

constexpr const char* kCashFlowFactPositive = "green";
constexpr const char* kCashFlowFactNegative = "#ff2222";
constexpr const char* kCashFlowZero = "black";
constexpr const char* kCashFlowPlanNegative = "#ee0000";
constexpr const char* kCashFlowNotShown = "-";

// Fills the "%@" places of a format in order with the texts, each escaped. A text is never read
// as a format itself, so a "%1" or "%@" inside one stays as written.
QString fillCashFlowFormat(const char* format, const QStringList& texts)
{
    const QString pattern = QString::fromLatin1(format);
    QString out;
    out.reserve(pattern.size() + texts.size() * 16);
    qsizetype next = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == u'%' && i + 1 < pattern.size()) {
            const QChar d = pattern.at(i + 1);
            if (d == u'%') {
                out.append(u'%');
                ++i;
                continue;
            }
            if (d == u'@') {
                if (next < texts.size())
                    out.append(texts.at(next).toHtmlEscaped());
                ++next;
                ++i;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

// Sums are compared at the cents they are shown with, so a running balance that is zero but
// for the last bits of a double reads as zero, never as a red "-0.00".
double cashFlowCents(double value)
{
    return RoundingMethods::bankingRounding(value);
}

QString cashFlowFactColor(double value)
{
    const double cents = cashFlowCents(value);
    return QString::fromLatin1(cents > 0   ? kCashFlowFactPositive
                               : cents < 0 ? kCashFlowFactNegative
                                           : kCashFlowZero);
}

QString cashFlowPlanColor(double value)
{
    return QString::fromLatin1(cashFlowCents(value) < 0 ? kCashFlowPlanNegative : kCashFlowZero);
}

// One cell of the table: its colour and its text.
struct CashFlowCell
{
    QString color;
    QString text;
};

class CashFlowTableWriter
{
public:
    CashFlowTableWriter(const Formatters& formatters, const QString& symbol)
        : m_formatters(formatters)
        , m_symbol(symbol)
    {}

    [[nodiscard]] QString amount(double value, bool shown) const
    {
        return shown ? m_formatters.currencyRoundingString(cashFlowCents(value), m_symbol)
                     : QString::fromLatin1(kCashFlowNotShown);
    }

    // A single sum: "-" at zero.
    [[nodiscard]] CashFlowCell single(double value, bool plan) const
    {
        return {plan ? cashFlowPlanColor(value) : cashFlowFactColor(value),
                amount(value, cashFlowCents(value) != 0)};
    }
    // A difference: "-" when both of its terms are zero.
    [[nodiscard]] CashFlowCell difference(double income, double outcome, bool plan) const
    {
        const double value = income - outcome;
        return {plan ? cashFlowPlanColor(value) : cashFlowFactColor(value),
                amount(value, cashFlowCents(income) != 0 || cashFlowCents(outcome) != 0)};
    }
    // A running balance: "-" when the row's two terms and the balance itself are zero.
    [[nodiscard]] CashFlowCell balance(double income, double outcome, double balance,
                                       bool plan) const
    {
        return {plan ? cashFlowPlanColor(balance) : cashFlowFactColor(balance),
                amount(balance, cashFlowCents(income) != 0 || cashFlowCents(outcome) != 0 ||
                                    cashFlowCents(balance) != 0)};
    }

private:
    const Formatters& m_formatters;
    QString m_symbol;
};

QString cashFlowRowLabel(const CategoryLogic::ReportItemList& rows, qsizetype index,
                         qint32 filtrPeriod, const QDateTime& endDate, const Formatters& formatters)
{
    const BudgetReportItem& row = rows.at(index);
    if (filtrPeriod == CategoryLogic::kCashFlowDay)
        return formatters.mediumDateNoTimeString(row.date());
    const QDateTime last =
        index + 1 < rows.size() ? rows.at(index + 1).date().addDays(-1) : endDate;
    return formatters.stringFromBeginDate(row.date(), last, CashFlowTextReportView::kCaptionWidth);
}

} // namespace

// ---- The table ----------------------------------------------------------------------------

CashFlowTextReportView::TableResult CashFlowTextReportView::loadTable(const TableRequest& request)
{
    TableResult result;
    if (request.categoryLogic) {
        const ReportItemList accumulative = request.categoryLogic->getArrayForCashFlowGraphFrom(
            request.beginDate, request.endDate, request.filtrPeriod);
        result.reportItems =
            request.categoryLogic->getArrayForCashFlowGraphFromAccumulativeFromArray(
                accumulative, request.beginDate, request.endDate);
    }
    if (request.formatters)
        result.HTMLString =
            createHTMLString(result.reportItems, request.showPlan, request.filtrPeriod,
                             request.endDate, *request.formatters, request.currencySymbol);
    return result;
}

QString CashFlowTextReportView::createHTMLString(const ReportItemList& reportItems, bool showPlan,
                                                 qint32 filtrPeriod, const QDateTime& endDate,
                                                 const Formatters& formatters,
                                                 const QString& currencySymbol)
{
    const QString fact = Strings::text("FactTitle");
    const QString suffix = showPlan
                               ? QStringLiteral("(%1/%2)").arg(Strings::text("PlanTitle"), fact)
                               : QStringLiteral("(%1)").arg(fact);
    QString html = fillCashFlowFormat(
        kCashFlowTableHeader,
        {Strings::text("DateItem"), Strings::text("CashFlowSubItemIncome"), suffix,
         Strings::text("CashFlowSubItemOutcome"), suffix, Strings::text("InOutcomeTotalTitle"),
         suffix, Strings::text("CashFlowSubItemCompoundedTotal"), suffix});

    const CashFlowTableWriter writer(formatters, currencySymbol);
    double planIncomeTotal = 0;
    double factIncomeTotal = 0;
    double planOutcomeTotal = 0;
    double factOutcomeTotal = 0;
    double planBalance = 0;
    double factBalance = 0;
    for (qsizetype i = 0; i < reportItems.size(); ++i) {
        const BudgetReportItem& row = reportItems.at(i);
        const double planIncome = row.planIncomeSum();
        const double factIncome = row.factIncomeSum();
        const double planOutcome = row.planOutcomeSum();
        const double factOutcome = row.factOutcomeSum();
        planIncomeTotal += planIncome;
        factIncomeTotal += factIncome;
        planOutcomeTotal += planOutcome;
        factOutcomeTotal += factOutcome;
        planBalance += planIncome - planOutcome;
        factBalance += factIncome - factOutcome;

        const bool factEmpty = cashFlowCents(factIncome) == 0 && cashFlowCents(factOutcome) == 0;
        const bool planEmpty = cashFlowCents(planIncome) == 0 && cashFlowCents(planOutcome) == 0;
        if (factEmpty && (!showPlan || planEmpty))
            continue;

        const QString label = cashFlowRowLabel(reportItems, i, filtrPeriod, endDate, formatters);
        const CashFlowCell factIn = writer.single(factIncome, false);
        const CashFlowCell factOut = writer.single(factOutcome, false);
        const CashFlowCell factDiff = writer.difference(factIncome, factOutcome, false);
        const CashFlowCell factRun = writer.balance(factIncome, factOutcome, factBalance, false);
        if (showPlan) {
            const CashFlowCell planIn = writer.single(planIncome, true);
            const CashFlowCell planOut = writer.single(planOutcome, true);
            const CashFlowCell planDiff = writer.difference(planIncome, planOutcome, true);
            const CashFlowCell planRun = writer.balance(planIncome, planOutcome, planBalance, true);
            html +=
                fillCashFlowFormat(kCashFlowTablePlanRow,
                                   {label, planIn.color, planIn.text, factIn.color, factIn.text,
                                    planOut.color, planOut.text, factOut.color, factOut.text,
                                    planDiff.color, planDiff.text, factDiff.color, factDiff.text,
                                    planRun.color, planRun.text, factRun.color, factRun.text});
        } else {
            html +=
                fillCashFlowFormat(kCashFlowTableFactRow,
                                   {label, factIn.color, factIn.text, factOut.color, factOut.text,
                                    factDiff.color, factDiff.text, factRun.color, factRun.text});
        }
    }

    if (reportItems.isEmpty())
        return html + QStringLiteral("</table>");

    const auto total = [&writer](double value) {
        return writer.amount(value, cashFlowCents(value) != 0);
    };
    const auto finalBalance = [&writer](double income, double outcome, double balance) {
        return writer.amount(balance, cashFlowCents(income) != 0 || cashFlowCents(outcome) != 0);
    };
    const QString title = Strings::text("InOutcomeTotalTitle");
    if (showPlan)
        return html +
               fillCashFlowFormat(kCashFlowTablePlanFooter,
                                  {title, total(planIncomeTotal), total(factIncomeTotal),
                                   total(planOutcomeTotal), total(factOutcomeTotal),
                                   finalBalance(planIncomeTotal, planOutcomeTotal, planBalance),
                                   finalBalance(factIncomeTotal, factOutcomeTotal, factBalance)});
    return html +
           fillCashFlowFormat(kCashFlowTableFactFooter,
                              {title, total(factIncomeTotal), total(factOutcomeTotal),
                               finalBalance(factIncomeTotal, factOutcomeTotal, factBalance)});
}

// ---- The page -----------------------------------------------------------------------------

CashFlowTextReportView::CashFlowTextReportView(const QRectF& frame,
                                               const QList<std::shared_ptr<Categories>>& items,
                                               QWidget* parent)
    : QWidget(parent)
    , m_items(items)
{
    setGeometry(frame.toRect());
    const QRectF bounds(0, 0, frame.width(), frame.height());

    m_webView = new QTextBrowser(this);
    m_webView->setObjectName(QStringLiteral("webView"));
    m_webView->setOpenLinks(false);
    m_webView->setGeometry(bounds.toRect());

    m_loadIndicatorView = new LoadIndicatorView(bounds, this);
    m_loadIndicatorView->setIndicatorType(kIndicatorType);
    m_loadIndicatorView->setLoadIndicatorColor(UIConfiguration::systemBraunColor());
    m_loadIndicatorView->showLoadIndicator();

    m_filtrView = new UIReportPerionFiltrView(QRectF(0, 0, frame.width(), kFiltrHeight), this);
    m_filtrView->localSwitch()->setChecked(m_showPlan);
    connect(m_filtrView->filtrSegmentControl(), &UICustomSegmentedControl::valueChanged, this,
            &CashFlowTextReportView::filtrSegmentControlValueChanged);
    connect(m_filtrView->localSwitch(), &UICheckButton::clicked, this,
            &CashFlowTextReportView::checkButtonClick);
    layoutParts();
    // Choosing the month announces itself, which starts the first load.
    m_filtrView->setSelectedPeriod(CategoryLogic::kCashFlowMonth);
}

CashFlowTextReportView::~CashFlowTextReportView() = default;

void CashFlowTextReportView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

void CashFlowTextReportView::layoutParts()
{
    const QRectF table(0, kFiltrHeight, width(), std::max(0.0, height() - kFiltrHeight));
    m_webView->setGeometry(table.toRect());
    m_loadIndicatorView->setFrame(table);
    m_filtrView->setFrame(QRectF(0, 0, width(), kFiltrHeight));
}

void CashFlowTextReportView::filtrSegmentControlValueChanged()
{
    loadCellArray();
}

void CashFlowTextReportView::checkButtonClick()
{
    m_showPlan = !m_showPlan;
    // The box flips itself on a click; this keeps it on what the table shows in any case.
    m_filtrView->localSwitch()->setChecked(m_showPlan);
    loadCellArray();
}

CashFlowTextReportView::TableRequest CashFlowTextReportView::tableRequest() const
{
    TableRequest request;
    request.filtrPeriod = m_filtrView->getSelectedPeriod();
    request.showPlan = m_showPlan;
    const std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
    if (!provider)
        return request;
    request.categoryLogic = openProfileLogic<CategoryLogic, Categories>();
    request.formatters = provider->formatters();
    if (const std::shared_ptr<Currency> currency = provider->defaultCurrency())
        request.currencySymbol = currency->symbol();
    if (const std::shared_ptr<SettingsHandler> settings = provider->settingsHandler()) {
        request.beginDate = settings->reportsBeginDate();
        request.endDate = settings->reportsEndDate();
    }
    return request;
}

void CashFlowTextReportView::loadCellArray()
{
    m_loadIndicatorView->showLoadIndicator();
    m_loadIndicatorView->q_loadData().async(
        [request = tableRequest(), self = QPointer<CashFlowTextReportView>(this)]() {
            TableResult result = loadTable(request);
            onMain([self, result = std::move(result)]() mutable {
                if (self)
                    self->loadFinished(std::move(result));
            });
        });
}

void CashFlowTextReportView::loadFinished(TableResult result)
{
    m_reportItems = std::move(result.reportItems);
    m_HTMLString = std::move(result.HTMLString);
    m_loadIndicatorView->hideLoadIndicator();
    m_webView->setHtml(m_HTMLString);
    ShellHooks::current()->hideWaitWindow();
    emit HTMLStringLoaded();
}

} // namespace dorvask
