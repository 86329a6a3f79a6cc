// The two series the budget detail page computes itself: the histogram of plan and fact per
// period across a year, and the running cash flow over the list's period.

#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "foundation/Dispatch.h"
#include "foundation/Formatters.h"
#include "foundation/PeriodMethods.h"
#include "foundation/SerialQueue.h"
#include "logic/CategoryLogic.h"
#include "logic/PlanItemLogic.h"
#include "model/BudgetInfo.h"
#include "model/Categories.h"
#include "model/Currency.h"
#include "model/Periodicity.h"
#include "model/PlanItem.h"
#include "storage/BaseProvider.h"
#include "storage/OpenProfile.h"
#include "storage/SettingsHandler.h"
#include "ui/budget/BudgetCashFlowView.h"
#include "ui/budget/BudgetDetailViewController.h"
#include "ui/kit/LoadIndicatorView.h"
#include "ui/reports/UIChartView.h"

#include <cmath>

namespace dorvask {

namespace {

// True when the rule's type maps to a calendar unit. histogramColumns needs one to step from a
// column to the next, so histogramRule puts both the plan items' rules and the settings rule
// through this check.
bool histogramRuleHasUnit(const Periodicity& rule)
{
    return Periodicity::convertPeriodicityType(rule.periodicityType()) !=
           periodmethods::kCalendarUnitNone;
}

// Two rules match when type, custom flag and count are all equal. A monthly rule with count 1 and
// one with count 2 therefore differ, which sends histogramRule on to the settings rule.
bool histogramRulesDiffer(const Periodicity& a, const Periodicity& b)
{
    return a.periodicityType() != b.periodicityType() || a.isCustom() != b.isCustom() ||
           a.count() != b.count();
}

// Sums from old files or other devices may be anything; a column shows 0 for one it cannot draw.
double histogramFinite(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

} // namespace

// Picks the period length of the columns: the rule the categories' plan items share, else the
// settings rule if it has a unit, else a default-constructed one. The result is never null, so
// histogramColumns dereferences it unchecked. The agree flag carries the first mismatch out
// through the three nested loops.
std::shared_ptr<Periodicity>
BudgetDetailViewController::histogramRule(const CategoryList& categories,
                                          const std::shared_ptr<Periodicity>& settingsRule)
{
    std::shared_ptr<Periodicity> candidate;
    bool agree = true;
    for (const CategoryPtr& category : categories) {
        if (!category)
            continue;
        for (const auto& info : category->budgetInfoArray()) {
            if (!info)
                continue;
            for (const auto& planItem : info->planItems()) {
                if (!planItem)
                    continue;
                const std::shared_ptr<Periodicity> rule = planItem->periodicity();
                // A rule without a calendar unit would give columns that never advance, so it
                // counts as one the others do not share.
                if (!rule || !histogramRuleHasUnit(*rule)) {
                    agree = false;
                    break;
                }
                if (!candidate)
                    candidate = rule;
                else if (histogramRulesDiffer(*candidate, *rule))
                    agree = false;
                if (!agree)
                    break;
            }
            if (!agree)
                break;
        }
        if (!agree)
            break;
    }
    // With no plan items at all agree is still true while candidate is null, so both are tested
    // before the shared rule is used.
    if (agree && candidate)
        return candidate;
    if (settingsRule && histogramRuleHasUnit(*settingsRule))
        return settingsRule;
    return std::make_shared<Periodicity>();
}

// Builds the columns from the request alone, reading no controller state, because
// configureChartView runs it on the loading queue. The periods are listed first and their sums are
// filled in afterwards by index. An invalid begin or end date gives an empty list.
BudgetDetailViewController::ColumnList
BudgetDetailViewController::histogramColumns(const HistogramRequest& request)
{
    ColumnList columns;
    if (!request.beginDate.isValid() || !request.endDate.isValid())
        return columns;
    // Over no category the plan logic would count the whole profile.
    if (request.contentType == kContentCategory && request.categories.isEmpty())
        return columns;
    const std::shared_ptr<Periodicity> rule =
        histogramRule(request.categories, request.settingsRule);
    const periodmethods::CalendarUnit unit =
        Periodicity::convertPeriodicityType(rule->periodicityType());
    const int filtrPeriod = rule->convertPeriodicityTypeToFiltr();
    const double last = datewithstring::timeInterval(request.endDate);
    QList<PlanItemLogic::Window> windows;
    QDateTime date = periodmethods::beginPeriodDate(request.beginDate, unit);
    // A column belongs to the list when it starts at or before the end date, even if it ends
    // later. Over a calendar year with monthly columns, the one starting on 1 December is the
    // twelfth and last, as the next start lies past the end.
    while (date.isValid() && datewithstring::timeInterval(date) <= last) {
        BudgetReportItem column(date, periodmethods::endPeriodDateFor(date, unit));
        // Without formatters the columns keep their default title and still get their sums.
        if (request.formatters)
            column.setTitleString(request.formatters->stringFromBeginDate(
                column.date(), column.endDate(), filtrPeriod, request.labelWidth, true));
        // Windows and columns grow together, so entry i of the sums returned below belongs to
        // column i.
        windows.append({column.date(), column.endDate()});
        columns.append(column);
        const QDateTime next = periodmethods::nextPeriodDate(date, unit);
        // The period algebra answers its date unchanged at the calendar's end.
        if (!next.isValid() ||
            datewithstring::timeInterval(next) <= datewithstring::timeInterval(date))
            break;
        date = next;
    }
    // All columns' sums in one pass: a daily year would otherwise cost two queries a column.
    if (request.planItemLogic) {
        const QList<PlanItemLogic::WindowSums> sums = request.planItemLogic->sumsForCategoryArray(
            request.categories, windows, request.currency, request.contentType);
        // Bounded by both sizes: were fewer sums returned than there are columns, the remaining
        // columns would keep the values they were built with.
        for (qsizetype i = 0; i < columns.size() && i < sums.size(); ++i) {
            columns[i].setPlanSum(histogramFinite(sums.at(i).plan));
            const double fact = histogramFinite(sums.at(i).fact);
            columns[i].setFactIncomeSum(fact);
            columns[i].setFactSum(fact);
        }
    }
    return columns;
}

// Linear search with both ends of a period inclusive; the first match wins if two periods share a
// moment. An invalid date, or one outside the listed periods, gives kNotFound. With twelve monthly
// columns from January, a date in March gives 2.
int BudgetDetailViewController::columnContaining(const ColumnList& columns, const QDateTime& date)
{
    if (!date.isValid())
        return kNotFound;
    const double at = datewithstring::timeInterval(date);
    for (int i = 0; i < columns.size(); ++i) {
        if (datewithstring::timeInterval(columns.at(i).date()) <= at &&
            datewithstring::timeInterval(columns.at(i).endDate()) >= at)
            return i;
    }
    return kNotFound;
}

// Looks the date up only while no column is chosen; once m_selectedChartIndex holds an index the
// answer is kNotFound.
int BudgetDetailViewController::selectedIndex(const QDateTime& date) const
{
    if (m_selectedChartIndex != kNotFound)
        return kNotFound;
    return columnContaining(m_chartItems, date);
}

// Widens the master's begin date to the calendar year around it, which becomes the histogram's
// range. Without a valid date the former range stays. setDiagramType is called in both cases, with
// the type already held.
void BudgetDetailViewController::setupDateInterval()
{
    const QDateTime begin = masterBeginDate();
    if (begin.isValid()) {
        m_chartBeginDate = periodmethods::beginPeriodDate(begin, periodmethods::kCalendarUnitYear);
        m_chartEndDate =
            periodmethods::endPeriodDateFor(m_chartBeginDate, periodmethods::kCalendarUnitYear);
    }
    setDiagramType(m_diagramType);
}

// Gathers the histogram's input into a HistogramRequest on the calling thread, computes the
// columns on the indicator's loading queue and returns to the main thread to show them through
// installGistogram. Widgets and members are read before the queue is entered, since Qt widgets
// belong to the GUI thread and the controller may be gone by the time the work runs.
void BudgetDetailViewController::configureChartView()
{
    // Set even when there is no indicator, and so no queue, to run the load.
    m_isGistogramConfigured = true;
    if (!m_loadIndicatorView)
        return;
    HistogramRequest request;
    request.contentType = m_contentType;
    if (m_contentType == kContentCategory) {
        if (m_category)
            request.categories = {m_category};
    } else if (m_contentType == kContentIncome || m_contentType == kContentExpense) {
        request.categories = m_categoryArray;
    }
    request.currency = m_currency ? m_currency : defaultCurrency();
    request.beginDate = m_chartBeginDate;
    request.endDate = m_chartEndDate;
    request.labelWidth = m_chartView ? m_chartView->widthPeriodLabel() : 0;
    request.planItemLogic = m_planItemLogic;
    if (const auto provider = OpenProfile::dataProvider()) {
        if (const auto settings = provider->settingsHandler())
            request.settingsRule = settings->periodicityType();
        request.formatters = provider->formatters();
    }
    const double captionWidth = m_chartView ? m_chartView->width() : 0;
    const QDateTime masterBegin = masterBeginDate();
    // A guarded pointer, since the controller can be destroyed while the work is queued or
    // running. It is tested on the main thread, just before use.
    QPointer<BudgetDetailViewController> self(this);
    m_loadIndicatorView->q_loadData().async([self, request, captionWidth, masterBegin] {
        // Before any content there is no year: nothing is built and the indicator stays.
        if (!request.beginDate.isValid() || !request.endDate.isValid())
            return;
        ColumnList columns = histogramColumns(request);
        const QDateTime now = Clock::now();
        const bool nowInYear =
            periodmethods::periodContainDate(now, request.beginDate, request.endDate);
        // The fallback for the selection: now if the shown year holds it, else the year's begin,
        // which leads to the first column.
        const QDateTime focus = nowInYear ? now : request.beginDate;
        const QString caption = request.formatters
                                    ? request.formatters->stringFromBeginDate(
                                          request.beginDate, request.endDate, captionWidth)
                                    : QString();
        onMain([self, columns = std::move(columns), focus, caption, masterBegin] {
            if (!self)
                return;
            if (self->m_chartView)
                self->m_chartView->setText(caption);
            self->installGistogram(columns, masterBegin, focus);
        });
    });
}

// Shows a finished list and settles which column is selected. The old index is checked against the
// new size first: an index of 30 kept from a longer list is reset by a list of twelve columns, and
// a new one is then chosen below.
void BudgetDetailViewController::installGistogram(const ColumnList& columns,
                                                  const QDateTime& masterBegin,
                                                  const QDateTime& focusDate)
{
    // A chosen column survives a new list only while the list still has it.
    if (m_selectedChartIndex != kNotFound &&
        (m_selectedChartIndex < 0 || m_selectedChartIndex >= columns.size()))
        m_selectedChartIndex = kNotFound;
    if (m_loadIndicatorView)
        m_loadIndicatorView->hideLoadIndicator();
    m_chartItems = columns;
    if (m_chartView) {
        const std::shared_ptr<Currency> shown = m_currency ? m_currency : defaultCurrency();
        m_chartView->setCurrencySymbol(shown ? shown->symbol() : QString());
        m_chartView->setItems(columns);
    }
    // The column holding the master's begin date has priority over the one holding the focus date.
    // An index that is still in range is left alone, so the same position stays selected when the
    // list is rebuilt.
    if (m_selectedChartIndex == kNotFound) {
        int index = columnContaining(columns, masterBegin);
        if (index == kNotFound)
            index = columnContaining(columns, focusDate);
        m_selectedChartIndex = index;
    }
    // Comes after setItems, so that the index refers to the new list. It is kNotFound when no
    // column holds either date.
    if (m_chartView)
        m_chartView->setSelectedIndex(m_selectedChartIndex);
}

// Copies the view's choice into the controller, where installGistogram keeps it across reloads.
void BudgetDetailViewController::chartViewValueChanged()
{
    if (m_chartView)
        m_selectedChartIndex = m_chartView->selectedIndex();
}

// Moves the range one year back and reloads. The end is derived from the new begin, so begin must
// be set first, and both must be set before configureChartView copies them into its request.
void BudgetDetailViewController::chartViewLeftButtonClick()
{
    if (!m_chartBeginDate.isValid())
        return;
    m_chartBeginDate =
        periodmethods::previuosPeriodDate(m_chartBeginDate, periodmethods::kCalendarUnitYear);
    m_chartEndDate =
        periodmethods::endPeriodDateFor(m_chartBeginDate, periodmethods::kCalendarUnitYear);
    // installGistogram hides the indicator again once the columns arrive.
    if (m_loadIndicatorView)
        m_loadIndicatorView->showLoadIndicator();
    configureChartView();
    // Stepping back enters the earlier year from its end, so the last column is selected, counted
    // on the items the view holds at this moment.
    if (m_chartView)
        m_chartView->setSelectedIndex(int(m_chartView->items().size()) - 1);
}

// Mirror of the left button: the range moves one year forward, and the later year is entered at
// its first column.
void BudgetDetailViewController::chartViewRightButtonClick()
{
    if (!m_chartBeginDate.isValid())
        return;
    m_chartBeginDate =
        periodmethods::nextPeriodDate(m_chartBeginDate, periodmethods::kCalendarUnitYear);
    m_chartEndDate =
        periodmethods::endPeriodDateFor(m_chartBeginDate, periodmethods::kCalendarUnitYear);
    if (m_loadIndicatorView)
        m_loadIndicatorView->showLoadIndicator();
    configureChartView();
    if (m_chartView)
        m_chartView->setSelectedIndex(0);
}

// Settles which categories the cash flow counts for the current content type, then loads the
// points on the queue and shows them through installCashFlow. Filter, dates and currency are fixed
// here, on the calling thread, and captured by value.
void BudgetDetailViewController::configureCashFlowReportView()
{
    m_isCashFlowConfigured = true;
    if (!m_loadIndicatorView)
        return;
    CategoryLogic::CashFlowFilter filter;
    bool hasContent = true;
    switch (m_contentType) {
    case kContentIncome:
    case kContentExpense:
        for (const CategoryPtr& category : std::as_const(m_categoryArray)) {
            if (!category)
                continue;
            filter.categories += category->categoryArrayWithOutDeleteCategory();
            filter.categories.append(category);
        }
        break;
    case kContentAll:
        // The category list stays empty here while hasContent stays true, unlike for an income or
        // expense section with no categories.
        filter.allowEmptyCategory = true;
        break;
    default:
        // For a single category, a child is counted together with its parent, a parent through its
        // children without itself, and one with neither on its own. With no category set there is
        // no content to load.
        if (!m_category) {
            hasContent = false;
        } else if (const CategoryPtr parent = m_category->parentCategory()) {
            filter.categories = {m_category, parent};
        } else if (const CategoryList children = m_category->categoryArray(); !children.isEmpty()) {
            filter.categories = children;
        } else {
            filter.categories = {m_category};
        }
        break;
    }
    // A section whose categories all went away counts nothing rather than every category.
    if ((m_contentType == kContentIncome || m_contentType == kContentExpense) &&
        filter.categories.isEmpty())
        hasContent = false;
    filter.clearedTransaction = 0;
    filter.forBudget = true;
    const std::shared_ptr<Currency> currency = m_currency ? m_currency : defaultCurrency();
    const QString symbol = currency ? currency->symbol() : QString();
    const QDateTime begin = masterBeginDate();
    const QDateTime end = masterEndDate();
    // The shared pointer keeps the logic alive for the queued work even if the controller goes
    // away.
    std::shared_ptr<CategoryLogic> logic = m_categoryLogic;
    QPointer<BudgetDetailViewController> self(this);
    m_loadIndicatorView->q_loadData().async(
        [self, logic, filter, currency, symbol, begin, end, hasContent] {
            // Without content the empty list is still delivered, so that installCashFlow replaces
            // the former points and hides the indicator.
            ColumnList points;
            if (hasContent && logic)
                points = logic->getArrayForCashFlowGraphFrom(begin, end, filter, currency);
            onMain([self, points = std::move(points), symbol] {
                if (self)
                    self->installCashFlow(points, symbol);
            });
        });
}

// Ends a cash flow load on the main thread. The indicator is hidden even when there is no view to
// fill, and the view is repainted only after that.
void BudgetDetailViewController::installCashFlow(const ColumnList& points,
                                                 const QString& currencySymbol)
{
    if (m_cashFlowView) {
        m_cashFlowView->setCurrencySymbol(currencySymbol);
        m_cashFlowView->setItems(points);
    }
    if (m_loadIndicatorView)
        m_loadIndicatorView->hideLoadIndicator();
    if (m_cashFlowView)
        m_cashFlowView->update();
}

} // namespace dorvask
