/*
 * Lists a budget category's transactions for a chosen period or, when built with an
 * OfxTransaction, the stored transactions offered as candidates for it. Loads pass through the
 * table's queue and are applied on the main thread, where the controller's state is kept. The
 * table draws from d->array; for a statement line, d->candidates runs parallel to it, row for row.
 * A row's check button conducts or rolls back its transaction, during which the list stops
 * listening to TransactionLogic. Two counters track unfinished work, and the list is idle when
 * both are zero.
 */
#include "ui/budget/TransactionListViewController.h"

#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/KeyedObject.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/PeriodMethods.h"
#include "foundation/SerialQueue.h"
#include "foundation/Strings.h"
#include "import/OfxFileParser.h"
#include "logic/TransactionLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "model/Categories.h"
#include "model/OfxTransaction.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "platform/Analytics.h"
#include "storage/SettingsHandler.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/TransactionEditorOpener.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/transactions/BillMainderCheckButton.h"
#include "ui/transactions/BillTableViewCell.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace dorvask {

namespace {

using TransactionPtr = std::shared_ptr<Transaction>;
using TransactionList = QList<TransactionPtr>;

constexpr int kListPeriodWeek = 0;
constexpr int kListPeriodMonth = 1;
constexpr int kListPeriodYear = 2;
constexpr int kListPeriodCustom = PeriodView::kCustomPeriodIndex;
// "Loading transactions" over the rows while they load.
constexpr int kListIndicatorType = 2;
const QRectF kListPeriodViewFrame(0, 0, 240, 44);
const QSize kListContentSize(320, 600);

std::shared_ptr<SettingsHandler> listSettings()
{
    // Null while no data provider is open, so callers check the result before reading or storing a
    // setting.
    const auto provider = OpenProfile::dataProvider();
    return provider ? provider->settingsHandler() : nullptr;
}

// One category the list asks the logic about, read on the main thread so the load queue never
// touches the category objects.
struct CategoryQuery
{
    QString key;
    bool income = false;
};

// The day a new transaction of the shown period falls on. A month or a year takes today's day
// number in the period's first month (its last day when that month is shorter); a single day
// takes that day; any other span takes today while today lies in it, else its first day. The
// last day of a span counts whole, up to the start of the next day.
QDate dayForNewTransaction(int index, const QDateTime& begin, const QDateTime& end,
                           const QDateTime& now)
{
    // Only a custom period can be a single day, and that day wins even when today lies elsewhere.
    if (index == kListPeriodCustom && begin.date() == end.date())
        return begin.date();
    if (index == kListPeriodMonth || index == kListPeriodYear) {
        const QDate first(begin.date().year(), begin.date().month(), 1);
        // On 31 May with a 28-day February shown, min(31, 28) gives 28 February. Without the limit
        // the date would be invalid.
        return QDate(first.year(), first.month(), std::min(now.date().day(), first.daysInMonth()));
    }
    // For a span from the 3rd to the 9th, afterEnd is the start of the 10th: at 18:00 on the 9th
    // the answer is today, while on the 10th it is the 3rd.
    const QDateTime afterEnd = periodmethods::dateByAddingDays(periodmethods::calendarDate(end), 1);
    const bool wholeBefore = !(now < afterEnd);
    const bool wholeAfter = now < begin;
    return wholeBefore || wholeAfter ? begin.date() : now.date();
}

} // namespace

// The controller's whole state, touched on the main thread. Work sent to a queue gets copies of
// what it needs instead of reading this from another thread.
struct TransactionListViewController::Private
{
    std::shared_ptr<Categories> category;
    // The rows the table shows. For a statement line an entry may be null, where a candidate has
    // no transaction.
    TransactionList array;
    QList<std::shared_ptr<OfxTransaction>> candidates;
    std::shared_ptr<OfxTransaction> ofxTransaction;
    // Borrowed, not owned: applyCandidates() calls it whenever it is set, so it must stay alive as
    // long as loads can still come back.
    OfxFileParser* ofxParser = nullptr;
    // Becomes null by itself when the delegate is deleted; showTransactionController() then opens
    // nothing for a statement line.
    QPointer<UIBaseViewController> delegate;
    bool forOfx = false;
    std::shared_ptr<TransactionLogic> transactionLogic;
    QPointer<PeriodView> periodView;
    QPointer<UIThemeButton> addButton;
    // Conducts and roll-backs under way; the list does not listen to the logic meanwhile.
    int countRemoveTransactionTarget = 0;
    // Loads handed to the queue whose result has not come back yet.
    int pendingLoads = 0;
};

TransactionListViewController::TransactionListViewController(QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Plain, parent)
    , d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("TransactionListViewController"));
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
    // A category's transactions, not the bill minder's bills that the tab is named after.
    setTitleText(Strings::text("TransactionsListTitle"));
    // May be null, in which case nothing is observed and loads come back without rows.
    d->transactionLogic = openProfileLogic<TransactionLogic, Transaction>();
    observeTransactionLogic();
}

// The delegated constructor has already fetched the logic and registered with it. forOfx has to be
// set before the view loads, because loadView() decides by it whether to build the period bar and
// add button.
TransactionListViewController::TransactionListViewController(
    const std::shared_ptr<OfxTransaction>& ofxTransaction, OfxFileParser* parser, QWidget* parent)
    : TransactionListViewController(parent)
{
    setObjectName(QStringLiteral("TransactionListViewController"));
    d->ofxTransaction = ofxTransaction;
    d->ofxParser = parser;
    d->forOfx = true;
    if (ofxTransaction)
        d->candidates = ofxTransaction->confirmationTransactions();
    // The first rows are taken directly from the candidates, without going through the queue.
    d->array = candidateTransactions();
}

TransactionListViewController::~TransactionListViewController()
{
    // The registered callbacks capture this, so they must be gone before the object is.
    if (d->transactionLogic)
        d->transactionLogic->removeTarget(this);
}

// ---- Accessors ------------------------------------------------------------------------------

bool TransactionListViewController::forOfx() const
{
    return d->forOfx;
}

std::shared_ptr<OfxTransaction> TransactionListViewController::ofxTransaction() const
{
    return d->ofxTransaction;
}

OfxFileParser* TransactionListViewController::ofxParser() const
{
    return d->ofxParser;
}

UIBaseViewController* TransactionListViewController::delegate() const
{
    return d->delegate;
}

void TransactionListViewController::setDelegate(UIBaseViewController* delegate)
{
    d->delegate = delegate;
}

std::shared_ptr<OfxTransaction>
TransactionListViewController::candidateFromItem(const QVariant& item)
{
    // An item of another type gives null instead of a converted value.
    if (!item.canConvert<std::shared_ptr<OfxTransaction>>())
        return nullptr;
    return item.value<std::shared_ptr<OfxTransaction>>();
}

QVariant
TransactionListViewController::itemForCandidate(const std::shared_ptr<OfxTransaction>& candidate)
{
    return QVariant::fromValue(candidate);
}

std::shared_ptr<Categories> TransactionListViewController::category() const
{
    return d->category;
}

void TransactionListViewController::setCategory(const std::shared_ptr<Categories>& category)
{
    // Only stores the category; the rows follow at the next loadArrays().
    d->category = category;
}

QList<std::shared_ptr<Transaction>> TransactionListViewController::array() const
{
    return d->array;
}

void TransactionListViewController::setArray(const QList<std::shared_ptr<Transaction>>& array)
{
    // Neither redraws nor touches the candidates, and the next load replaces these rows.
    d->array = array;
}

QList<std::shared_ptr<OfxTransaction>> TransactionListViewController::candidates() const
{
    return d->candidates;
}

PeriodView* TransactionListViewController::periodView() const
{
    return d->periodView;
}

int TransactionListViewController::selectedPeriod() const
{
    // Without a period view, as before loading or for a statement line, the answer is month.
    return d->periodView ? d->periodView->selectedIndex() : kListPeriodMonth;
}

void TransactionListViewController::setSelectedPeriod(int index)
{
    if (d->periodView)
        d->periodView->setSelectedIndex(index);
}

QDateTime TransactionListViewController::beginDate() const
{
    // An invalid date stands for "no period view", and loadArrays() asks the logic for nothing
    // when either date is invalid.
    return d->periodView ? d->periodView->beginDate() : QDateTime();
}

QDateTime TransactionListViewController::endDate() const
{
    return d->periodView ? d->periodView->endDate() : QDateTime();
}

bool TransactionListViewController::isIdle() const
{
    // A conduct or roll-back raises both counters and finishCheck() lowers both, so idle also
    // means that no check is waiting for its answer.
    return d->pendingLoads == 0 && d->countRemoveTransactionTarget == 0;
}

QSize TransactionListViewController::contentSizeForViewInPopoverView() const
{
    return kListContentSize;
}

void TransactionListViewController::hideAllPopover()
{
    UIBaseTableViewController::hideAllPopover();
    if (d->periodView)
        d->periodView->hideAllPopover();
}

// ---- View -----------------------------------------------------------------------------------

void TransactionListViewController::loadView()
{
    UIBaseTableViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    if (UIBaseTableView* table = tableView())
        table->setIndicatorType(kListIndicatorType);
    // A statement line's candidates do not depend on a period and cannot be added to, so the bar
    // stays without these controls.
    if (d->forOfx)
        return;

    UIBaseNavigationItem* bar = topNavigationItemView();
    d->addButton = UIConfiguration::addButtonItem();
    d->addButton->setObjectName(QStringLiteral("addButton"));
    connect(d->addButton, &QAbstractButton::clicked, this,
            &TransactionListViewController::addButtonClick);

    d->periodView = new PeriodView(kListPeriodViewFrame);
    d->periodView->setObjectName(QStringLiteral("periodView"));
    d->periodView->setForBudget(true);
    d->periodView->setNavController(navigationController());
    d->periodView->setItems(
        QStringList{Strings::text("FiltrTypeWeekTitle"), Strings::text("FiltrTypeMonthTitle"),
                    Strings::text("FiltrTypeYearTitle"), Strings::text("CustomPeriodTitle")});
    d->periodView->setDelegate(this);
    const auto settings = listSettings();
    // A stored value that is none of the four kinds falls back to month, as does a missing
    // settings handler.
    const int stored = settings ? settings->budgetFiltrPeriod() : kListPeriodMonth;
    d->periodView->setSelectedIndex(stored == kListPeriodWeek || stored == kListPeriodYear ||
                                            stored == kListPeriodCustom
                                        ? stored
                                        : kListPeriodMonth);
    if (bar) {
        bar->setRightView(d->addButton);
        bar->setTitleView(d->periodView);
    } else {
        // With no bar to hold them, the two controls become children of this page and need show(),
        // since a widget given a new parent stays hidden until shown.
        d->addButton->setParent(this);
        d->periodView->setParent(this);
        d->addButton->show();
        d->periodView->show();
    }
}

// ---- Period ---------------------------------------------------------------------------------

void TransactionListViewController::selectPeriod(int index, const QDateTime& beginDate,
                                                 const QDateTime& endDate)
{
    if (d->forOfx)
        return;
    // The period view is made in loadView(), so a caller may choose a period before the page was
    // ever shown.
    loadViewIfNeeded();
    PeriodView* period = d->periodView;
    if (!period)
        return;
    // An index out of range leaves the current kind in place, and the switch below works from the
    // view's own index, not from the argument.
    if (index >= kListPeriodWeek && index <= kListPeriodCustom && period->selectedIndex() != index)
        period->setSelectedIndex(index);
    const auto settings = listSettings();
    // Each date is judged separately: a valid begin with an invalid end keeps the begin and takes
    // the default end.
    const auto apply = [&](const QDateTime& fallbackBegin, const QDateTime& fallbackEnd) {
        period->setBeginDate(beginDate.isValid() ? beginDate : fallbackBegin);
        period->setEndDate(endDate.isValid() ? endDate : fallbackEnd);
    };
    switch (period->selectedIndex()) {
    case kListPeriodWeek:
        apply(periodmethods::defaultWeekBeginDate(), periodmethods::defaultWeekEndDate());
        break;
    case kListPeriodMonth:
        apply(periodmethods::defaultMonthBeginDate(), periodmethods::defaultMonthEndDate());
        break;
    case kListPeriodYear:
        apply(periodmethods::defaultYearBeginDate(), periodmethods::defaultYearEndDate());
        break;
    case kListPeriodCustom:
        // The fallback is the span the view already has, so invalid dates leave a custom period
        // unchanged. Both dates are read before either is set.
        apply(period->beginDate(), period->endDate());
        period->setSelectedIndex(kListPeriodCustom);
        // A custom span cannot be worked out again from today's date, so its two dates are stored
        // along with the kind.
        if (settings) {
            settings->setBudgetPeriodBeginDate(period->beginDate());
            settings->setBudgetPeriodEndDate(period->endDate());
        }
        break;
    default:
        break;
    }
    // The budget tab shows the same kind of period next time.
    if (settings)
        settings->setBudgetFiltrPeriod(period->selectedIndex());
    period->reloadText();
    // Before there is a table there is no queue to load on, so just the choice is kept.
    if (tableView()) {
        clearArrayAndShowLoadIndicator();
        loadArrays();
    }
}

void TransactionListViewController::didSelectPeriod(int index, const QDateTime& beginDate,
                                                    const QDateTime& endDate)
{
    // Dates that come with a week, month or year are dropped on purpose: invalid ones make
    // selectPeriod() fill in the defaults for that kind.
    const bool custom = index == kListPeriodCustom;
    selectPeriod(index, custom ? beginDate : QDateTime(), custom ? endDate : QDateTime());
}

// Reloads for the dates the view now holds. Unlike selectPeriod(), it changes neither the dates
// nor the settings.
void TransactionListViewController::selectionChange(PeriodView* periodView)
{
    Q_UNUSED(periodView)
    clearArrayAndShowLoadIndicator();
    loadArrays();
}

// ---- Loading --------------------------------------------------------------------------------

void TransactionListViewController::observeTransactionLogic()
{
    if (!d->transactionLogic)
        return;
    // Never twice: every registration is told, and one change must load once.
    d->transactionLogic->removeTarget(this);
    // The first callback reloads after a change and the last one clears the page. Both capture
    // this, which is why the destructor removes the target.
    d->transactionLogic->addTarget(
        this, [this] { reloadArrays(); }, {}, [this] { clearLogic(); });
}

// With the logic dropped, checkButtonClick() returns at once and later loads find nothing to ask.
void TransactionListViewController::clearLogic()
{
    // The profile closes: nothing shown may outlive it.
    d->transactionLogic.reset();
    d->array.clear();
    d->candidates.clear();
    if (UIBaseTableView* table = tableView())
        table->reloadData();
}

// The answer to a change in the logic: the rows are emptied and fetched again for the same period
// or statement line.
void TransactionListViewController::reloadArrays()
{
    UIBaseTableView* table = tableView();
    if (!table)
        return;
    if (!d->forOfx)
        NotificationCenter::defaultCenter().post(notifications::kTransactionsUpdate);
    // Forgets which period was loaded last; applyLoad() sets it again once rows have arrived.
    table->setLastLoadPeriodBeginDate(QDateTime());
    clearArrayAndShowLoadIndicator();
    loadArrays();
}

void TransactionListViewController::clearArrayAndShowLoadIndicator()
{
    // Rows and candidates are emptied together, because a row number is used as an index into
    // both.
    d->array.clear();
    if (d->forOfx)
        d->candidates.clear();
    if (UIBaseTableView* table = tableView())
        table->showLoadIndicator();
}

TransactionList TransactionListViewController::candidateTransactions() const
{
    TransactionList rows;
    rows.reserve(d->candidates.size());
    // A null candidate still adds a null row. Skipping it would shift the later rows, and a tap
    // would pick the wrong candidate.
    for (const auto& candidate : std::as_const(d->candidates))
        rows.append(candidate ? candidate->transaction() : nullptr);
    return rows;
}

// Queues one load and returns at once. The result comes back through applyCandidates() for a
// statement line and through applyLoad() for a category.
void TransactionListViewController::loadArrays()
{
    UIBaseTableView* table = tableView();
    if (!table)
        return;
    const QPointer<TransactionListViewController> self(this);
    // Raised before the work is queued and lowered first thing in both apply methods, ahead of
    // their early returns, so that isIdle() does not stick.
    ++d->pendingLoads;

    if (d->forOfx) {
        // The statement's lines belong to the import screen and are read and changed on the
        // main thread only; the queue only keeps this load in order behind earlier work.
        table->q_loadTransactionData().async([self] {
            // self is tested on the main thread, just before use, since the page may have been
            // deleted while the work waited.
            onMain([self] {
                if (self)
                    self->applyCandidates();
            });
        });
        return;
    }

    PeriodView* period = d->periodView;
    // The dates are copied now, so the load answers for the period shown at this moment even if
    // the user changes it meanwhile.
    const QDateTime begin = period ? period->beginDate() : QDateTime();
    const QDateTime end = period ? period->endDate() : QDateTime();
    QList<CategoryQuery> queries;
    if (d->category) {
        // A category with children is asked for through the children alone: with three of them
        // there are three queries and none for the parent's own key. A category without children
        // gives one query for itself.
        const Categories::CategoryList children = d->category->categoryArray();
        if (children.isEmpty()) {
            queries.append(
                {d->category->primaryKey(), d->category->flowType() == Categories::kIncome});
        } else {
            for (const auto& child : children) {
                if (child)
                    queries.append({child->primaryKey(), child->flowType() == Categories::kIncome});
            }
        }
    }
    // This copy keeps the logic alive for the queued work even if clearLogic() drops the page's
    // own pointer first.
    const std::shared_ptr<TransactionLogic> logic = d->transactionLogic;
    table->q_loadTransactionData().async([self, logic, queries, begin, end] {
        TransactionList rows;
        // Without logic or with an invalid date the rows stay empty, but the result still travels
        // back so that the pending count falls.
        if (logic && begin.isValid() && end.isValid()) {
            // Rows are joined query by query, so they stand grouped by sub-category in the order
            // of the children.
            for (const CategoryQuery& query : queries)
                rows.append(
                    logic->getTransactionArrayByCategory(query.key, query.income, begin, end));
        }
        onMain([self, rows = std::move(rows), begin] {
            if (self)
                self->applyLoad(rows, begin);
        });
    });
}

void TransactionListViewController::applyLoad(const TransactionList& rows, const QDateTime& begin)
{
    --d->pendingLoads;
    UIBaseTableView* table = tableView();
    if (!table)
        return;
    // The begin date identifies the load. If June's rows arrive after the user moved to July, the
    // dates differ and June's rows are dropped.
    if (!d->periodView || d->periodView->beginDate() != begin) {
        // The user has moved on; the newer load hides the indicator.
        table->reloadData();
        return;
    }
    table->setLastLoadPeriodBeginDate(begin);
    // The rows go in before the indicator is hidden, so anything the table draws from here on
    // already finds them.
    d->array = rows;
    table->hideLoadIndicator();
    emit arrayApplied();
}

void TransactionListViewController::applyCandidates()
{
    --d->pendingLoads;
    // The parser reloads first and the candidates are read afterwards; the other order would copy
    // the list as it was before the reload.
    if (d->ofxParser)
        d->ofxParser->reloadConfirmationTransactionsArray();
    d->candidates = d->ofxTransaction ? d->ofxTransaction->confirmationTransactions()
                                      : decltype(d->candidates)();
    // Rebuilt straight after the candidates, to keep the two lists parallel.
    d->array = candidateTransactions();
    if (UIBaseTableView* table = tableView())
        table->hideLoadIndicator();
    emit arrayApplied();
}

// ---- Adding ---------------------------------------------------------------------------------

void TransactionListViewController::addButtonClick()
{
    if (d->forOfx)
        return;
    Analytics::instance().logEvent(QStringLiteral("AddTransactionFromBudget"));
    PeriodView* period = d->periodView;
    if (!period)
        return;
    // The clock is read once, so the whole choice of day rests on a single instant.
    const QDateTime now = Clock::now();
    const QDate day =
        dayForNewTransaction(period->selectedIndex(), period->beginDate(), period->endDate(), now);

    auto transaction = std::make_shared<Transaction>();
    transaction->setDate(periodmethods::dateFromCalendarDate(QDateTime(day, QTime(0, 0))));
    transaction->setTransactionClassType(Transaction::Registered);
    transaction->setCategory(d->category);
    // Without a category the new transaction counts as an expense.
    const bool income = d->category && d->category->flowType() == Categories::kIncome;
    // If the type logic is not available, the transaction goes to the editor with no type set
    // here.
    if (const auto types = openProfileLogic<TransactionTypeLogic, TransactionType>())
        transaction->setTransactionType(types->getTransactionTypeByIdentifier(
            income ? TransactionType::Income : TransactionType::Expense));

    // The transaction exists only in memory at this point; it is handed to the editor and not
    // stored here.
    TransactionEditorRequest request;
    request.item = transaction;
    request.isEditing = false;
    request.showClassTypeSegment = true;
    request.animated = true;
    (void)openTransactionEditor(request);
}

// ---- Conduct and roll-back ------------------------------------------------------------------

void TransactionListViewController::checkButtonClick(BillMainderCheckButton* button)
{
    // A disabled button means that its earlier click is still being worked on, so a second one is
    // ignored.
    if (!button || !button->isEnabled() || !d->transactionLogic)
        return;
    const TransactionPtr transaction = button->item();
    if (!transaction)
        return;
    // Kept from before the prepare step, because a failed roll-back has to put this kind back.
    const qint32 kind = transaction->transactionClassType();
    // Planned and automatic transactions are conducted; any other kind is rolled back.
    const bool conduct = kind == Transaction::Planned || kind == Transaction::Automatic;
    Analytics::instance().logEvent(conduct ? QStringLiteral("ConductTransactionFromBudgetForm")
                                           : QStringLiteral("RollbackTransactionFromBudgetForm"));

    // The list files the answer itself; the logic's own notice of the change would only load
    // the list again in the middle of it.
    ++d->countRemoveTransactionTarget;
    d->transactionLogic->removeTarget(this);
    // Stays disabled until finishCheck(), so one tap cannot start the same change twice.
    button->setEnabled(false);

    const std::shared_ptr<TransactionLogic> logic = d->transactionLogic;
    // The prepare step runs here on the main thread and its result is shown right away; the step
    // that stores it runs on the queue further down.
    const TransactionPtr prepared = conduct ? logic->prepareConductTransaction(transaction)
                                            : logic->prepareRollbackTransaction(transaction);
    UIBaseTableView* table = tableView();
    // Found by pointer: the row is matched only if the list holds the very object that prepare
    // returned. Otherwise the whole table is redrawn instead of one cell.
    const qsizetype row = d->array.indexOf(prepared);
    if (table) {
        auto* cell = row >= 0 ? qobject_cast<BillTableViewCell*>(
                                    table->cellForRowAtIndexPath(IndexPath{0, int(row)}))
                              : nullptr;
        if (cell)
            cell->setItem(keyedobject::toVariant(prepared));
        else
            table->reloadData();
    }

    ++d->pendingLoads;
    const QPointer<TransactionListViewController> self(this);
    const QPointer<BillMainderCheckButton> sender(button);
    // Runs on the queue with its own copies. The page and the button are not touched until the
    // step back on the main thread.
    const auto work = [self, sender, logic, prepared, conduct, kind] {
        TransactionPtr answer;
        bool stored = false;
        if (conduct) {
            // The two ways report differently: a conduct answers true or false and keeps the same
            // object, while a roll-back answers another transaction, or null on failure.
            stored = logic->conductTransactionAfterPrepare(prepared);
            answer = prepared;
        } else {
            answer = logic->rollbackTransactionAfterPrepare(prepared);
            stored = answer != nullptr;
        }
        onMain([self, sender, prepared, answer, stored, conduct, kind] {
            if (!stored && !conduct) {
                // The payment is still stored as it was: the row shows it paid again.
                prepared->setTransactionClassType(kind);
            }
            // Restoring the kind above happens even when the page is gone, since others may hold
            // the same transaction; only the page's own update depends on self.
            if (self)
                self->finishCheck(sender, prepared, stored ? answer : prepared);
        });
    };
    // The table's queue keeps this in order with the page's loads. Without a table, the logic's
    // own queue does the work.
    if (table)
        table->q_loadTransactionData().async(work);
    else
        logic->qReloadNotification().async(work);
}

void TransactionListViewController::finishCheck(BillMainderCheckButton* button,
                                                const TransactionPtr& prepared,
                                                const TransactionPtr& shown)
{
    --d->pendingLoads;
    // A failed conduct or roll-back leaves the transaction where it was, so its row stays and
    // shows what is stored; a roll-back answers the occurrence that now stands in its place.
    if (shown && shown != prepared) {
        // Looked up again by pointer, because rows may have been replaced since the click; if it
        // is gone, nothing is swapped.
        const qsizetype row = d->array.indexOf(prepared);
        if (row >= 0)
            d->array[row] = shown;
    }
    if (UIBaseTableView* table = tableView())
        table->reloadData();
    // The button may have been deleted during the work, in which case the weak pointer arrives
    // here as null.
    if (button)
        button->setEnabled(true);
    // Listening resumes with the last of several overlapping checks: after two taps the count is
    // 2, the first answer lowers it to 1 and the page stays silent, and the second brings it to 0.
    if (--d->countRemoveTransactionTarget <= 0) {
        d->countRemoveTransactionTarget = 0;
        // Does nothing if the logic was dropped while the check was under way.
        observeTransactionLogic();
        // The candidates of a statement line are stored transactions: one that was paid or
        // taken back may be a candidate no more.
        if (d->forOfx)
            reloadArrays();
    }
    emit arrayApplied();
}

// ---- Opening --------------------------------------------------------------------------------

void TransactionListViewController::showTransaction(const std::shared_ptr<Transaction>& transaction)
{
    TransactionPtr shown = transaction;
    if (!shown)
        return;
    if (d->transactionLogic && d->transactionLogic->waitPerform()) {
        // The row may be stale; the store's own version is the one to edit.
        shown = d->transactionLogic->existTransactionByTransaction(shown);
        // When the logic finds no matching transaction, perform() is run and no editor opens for
        // the stale row.
        if (!shown) {
            d->transactionLogic->perform();
            return;
        }
    }
    showTransactionController(shown);
}

void TransactionListViewController::showTransactionController(const TransactionPtr& transaction)
{
    TransactionEditorRequest request;
    request.item = transaction;
    request.isEditing = true;
    request.animated = true;
    if (d->forOfx) {
        // Over the statement line's editor, which closes this list's popover itself.
        if (!d->delegate)
            return;
        // Presented over the delegate's navigation stack if it has one, else over the delegate
        // itself.
        NavigationController* stack = d->delegate->navigationController();
        request.presenting = stack ? static_cast<QWidget*>(stack) : d->delegate.data();
    }
    (void)openTransactionEditor(request);
}

// ---- Table ----------------------------------------------------------------------------------

int TransactionListViewController::numberOfSectionsInTableView(UIBaseTableView* tableView)
{
    Q_UNUSED(tableView)
    return 1;
}

int TransactionListViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    return section == 0 ? int(d->array.size()) : 0;
}

UIBaseTableViewCell*
TransactionListViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                     const IndexPath& indexPath)
{
    // Answers null for a row outside the list, which may have been emptied after the table asked
    // for its count.
    if (!tableView || indexPath.section != 0 || indexPath.row < 0 ||
        indexPath.row >= d->array.size())
        return nullptr;
    const QString identifier(BillTableViewCell::kReuseIdentifier);
    auto* cell =
        qobject_cast<BillTableViewCell*>(tableView->dequeueReusableCellWithIdentifier(identifier));
    if (!cell) {
        cell = new BillTableViewCell(identifier);
        if (BillMainderCheckButton* check = cell->registerCheckButton()) {
            // Connected once, when the cell is made. A reused cell keeps its connection, and
            // connecting again on each reuse would run checkButtonClick() several times for one
            // tap; the transaction is read from the button at click time.
            connect(check, &QAbstractButton::clicked, this,
                    [this, button = QPointer<BillMainderCheckButton>(check)] {
                        if (button)
                            checkButtonClick(button);
                    });
        }
    }
    // Switched off while a conduct or roll-back is under way, and on again for cells filled after
    // the last one ends.
    cell->setRecalculateOverdueTransactionsIfNeed(d->countRemoveTransactionTarget == 0);
    // For a statement line a tap on the row picks the candidate, so the accessory button is the
    // way to open the transaction.
    cell->setAccessoryButtonShow(d->forOfx);
    cell->setItem(keyedobject::toVariant(d->array.at(indexPath.row)));
    return cell;
}

double TransactionListViewController::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                              const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    Q_UNUSED(indexPath)
    return kRowHeight;
}

void TransactionListViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                            const IndexPath& indexPath)
{
    if (indexPath.section != 0 || indexPath.row < 0 || indexPath.row >= d->array.size())
        return;
    if (d->forOfx) {
        // The line's editor takes the candidate and closes the popover; the row stays chosen
        // until then.
        if (indexPath.row < d->candidates.size())
            emit itemSelected(this, itemForCandidate(d->candidates.at(indexPath.row)));
        return;
    }
    // In category use the tap opens an editor, so the row does not stay highlighted behind it.
    if (UIBaseTableViewCell* cell =
            tableView ? tableView->cellForRowAtIndexPath(indexPath) : nullptr)
        cell->setSelected(false, true);
    showTransaction(d->array.at(indexPath.row));
}

void TransactionListViewController::accessoryButtonClick(QAbstractButton* button)
{
    if (!button)
        return;
    // The remainder of the tag is the row number; the section part can be ignored because the list
    // has a single section.
    const int row = BaseTableView::viewTag(button) % BaseTableView::kTagRowsPerSection;
    if (row < 0 || row >= d->array.size())
        return;
    // Taken out of the list before the table reloads, so the shared pointer keeps it alive
    // whatever the reload does to the rows.
    const TransactionPtr transaction = d->array.at(row);
    if (UIBaseTableView* table = tableView())
        table->reloadData();
    showTransaction(transaction);
}

} // namespace dorvask
