/*
 * Runs the bills screen: a calendar with day marks, a panel of totals and a list of overdue,
 * planned and paid bills. A load copies the screen's state on the main thread, reads the bills and
 * filters them on the table's queue, and installs the result back on the main thread if the
 * calendar still shows the same page. Two sets of arrays carry the data: the calendar arrays hold
 * what was loaded for the whole page, and the shown arrays hold the part that fits the selected
 * days or the month. A click on a row's check takes its own path: the screen stops listening to
 * the logic, stores the change on the queue, files the answer into the arrays and listens again
 * once the last such change is done. Widgets and arrays are touched on the main thread only; the
 * queue works on copies.
 */
#include "ui/transactions/BillMinderViewController.h"

#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/KeyedObject.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/SerialQueue.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/CategoryLogic.h"
#include "logic/CurrencyLogic.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/Currency.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "platform/Analytics.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/kit/KitImages.h"
#include "ui/kit/NavigationItem.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UICalendar.h"
#include "ui/kit/UICalendarBar.h"
#include "ui/kit/UICalendarGrid.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/transactions/BillMainderCheckButton.h"
#include "ui/transactions/BillTableViewCell.h"
#include "ui/transactions/SearchTransactionViewController.h"
#include "ui/transactions/TodayButtonView.h"
#include "ui/transactions/TransactionEditorPresenter.h"
#include "ui/transactions/TransactionViewModalController.h"

#include <QHash>
#include <QIcon>
#include <QSet>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>

namespace dorvask {

namespace {

using TransactionPtr = BillMinderViewController::TransactionPtr;
using TransactionList = BillMinderViewController::TransactionList;

// Marker bits of a calendar day.
constexpr quint8 kMarkPaid = 1;
// Each mark has its own bit so one day can carry several: a day with a paid and an overdue bill
// holds 1 | 4 = 5.
constexpr quint8 kMarkPlanned = 2;
constexpr quint8 kMarkOverdue = 4;

// Placement of the views per orientation.
struct Layout
{
    QRectF calendar;
    QRectF titleBar;
    QRectF list;
    QRectF todayView;
    QRectF bottomImage;
    // Points at a string literal, so a Layout can be copied and returned without owning anything.
    const char* bottomImageName;
    QRectF searchButton;
};

// The screen was drawn for 1024 x 698 lying and 768 x 954 standing; a larger window gives the
// calendar, the panel and the list its room instead of leaving it empty around them. Lying, the
// list keeps the right edge and takes some of the extra width; standing, the views run across
// the width and the list takes the extra height.
Layout layoutFor(bool landscape, const QSizeF& size)
{
    if (landscape) {
        // Below three quarters of the drawn size the layout stops shrinking, which keeps the
        // differences below positive: lying, the height is at least 523.5, so the calendar keeps h
        // - 345 = 178.5.
        const double w = std::max(size.width(), 1024.0 * 0.75);
        const double h = std::max(size.height(), 698.0 * 0.75);
        // The list column takes 30 percent of the width beyond 1024. At 1224 it grows from 306 to
        // 366 and starts at 844 instead of 704; the calendar grows from 636 to 776 and so takes
        // the other 140.
        const double column = 306 + std::round(std::max(0.0, w - 1024) * 0.3);
        const double columnX = w - column - 14;
        return Layout{QRectF(40, 23, columnX - 68, h - 345),
                      QRectF(columnX, 11, column, 44),
                      QRectF(columnX, 58, column, h - 113),
                      QRectF(13, h - 310, columnX - 16, 301),
                      QRectF(columnX, h - 55, column + 14, 55),
                      "Minder_niz_karman.png",
                      QRectF(columnX, 11, 40, 40)};
    }
    const double w = std::max(size.width(), 768.0 * 0.75);
    const double h = std::max(size.height(), 954.0 * 0.75);
    return Layout{QRectF(44, 29, w - 89, 377),      QRectF(12, 537, w - 24, 44),
                  QRectF(12, 581, w - 23, h - 636), QRectF(12, 427, w - 24, 110),
                  QRectF(0, h - 57, w, 57),         "IPad_Vuze-Dado-portret_niz.jpeg",
                  QRectF(12, 531, 40, 50)};
}

// Any value other than 3 and 4 is laid out as standing.
bool isLandscape(int orientation)
{
    return orientation == 3 || orientation == 4;
}

qint32 typeIdentifier(const Transaction& t)
{
    const auto type = t.transactionType();
    return type ? type->identifier() : -1;
}

bool isIncomeType(qint32 identifier)
{
    return identifier == TransactionType::Income || identifier == TransactionType::AssetSale ||
           identifier == TransactionType::Borrowing;
}

bool isExpenseType(qint32 identifier)
{
    return identifier == TransactionType::Expense || identifier == TransactionType::AssetPurchase ||
           identifier == TransactionType::Repayment;
}

// Opening balances and adjustments are book-keeping, not payments the user made.
bool marksPaid(const Transaction& t)
{
    const qint32 identifier = typeIdentifier(t);
    return identifier != TransactionType::OpeningBalance &&
           identifier != TransactionType::BalanceAdjustment;
}

// Descending order swaps the comparison instead of reversing the result, and the sort is stable,
// so bills with equal dates keep the order they came in either way.
void sortByDate(TransactionList& list, bool ascending)
{
    std::stable_sort(list.begin(), list.end(),
                     [ascending](const TransactionPtr& a, const TransactionPtr& b) {
                         return ascending ? a->date() < b->date() : b->date() < a->date();
                     });
}

TransactionList sortedByDate(TransactionList list, bool ascending)
{
    sortByDate(list, ascending);
    return list;
}

// The marker bits of every day of the page, in page order.
QList<quint8> marksForPage(const QList<QDate>& tileDates, const TransactionList& overdue,
                           const TransactionList& planned, const TransactionList& paid,
                           const QDateTime& now)
{
    QList<quint8> marks(tileDates.size(), 0);
    // Maps each day to its place on the page, so a bill finds its day without a search through the
    // tiles.
    QHash<QDate, qsizetype> index;
    for (qsizetype i = 0; i < tileDates.size(); ++i)
        index.insert(tileDates.at(i), i);
    // Bills off the page have no day to mark.
    const auto mark = [&](const TransactionPtr& t, quint8 bit) {
        const auto found = index.constFind(t->date().date());
        if (found != index.constEnd())
            marks[*found] |= bit;
    };
    for (const TransactionPtr& t : paid) {
        if (marksPaid(*t))
            mark(t, kMarkPaid);
    }
    // The planned array can still hold bills whose time has passed since it was read. A Planned
    // bill set for 09:00 is marked overdue at 10:00, while one of another class, such as
    // Automatic, keeps the planned mark.
    for (const TransactionPtr& t : planned) {
        const bool due = t->transactionClassType() == Transaction::Planned && t->date() < now;
        mark(t, due ? kMarkOverdue : kMarkPlanned);
    }
    for (const TransactionPtr& t : overdue)
        mark(t, kMarkOverdue);
    return marks;
}

} // namespace

// What a load or a filter needs of the screen, taken on the main thread when it is queued.
struct BillMinderViewController::Snapshot
{
    // Shared ownership keeps the logic alive while the queue works, even if clearLogic() drops the
    // screen's own pointer meanwhile.
    std::shared_ptr<TransactionLogic> logic;
    QDateTime firstCalendarDate;
    QDateTime lastCalendarDate;
    QDateTime firstMonthDate;
    QDateTime lastMonthDate;
    // Invalid while no day is selected.
    QDateTime selectedFirst;
    QDateTime selectedLast;
    // With -1, which also stands for a panel that does not exist yet, buildList() takes its
    // default branch and lists all three kinds.
    int selectedIndex = -1;
    // The days are copied out of the tiles so the queue never reads a widget.
    QList<QDate> tileDates;
    // The calendar arrays as the main thread had them, for a filter without a new load.
    TransactionList calendarOverdue;
    TransactionList calendarPlanned;
    TransactionList calendarPaid;
    // The number of the array copies above; installShown() compares it with the screen's current
    // number to see whether a filter worked on old data.
    quint64 arraysVersion = 0;

    // Tells whether a result was filtered for the page, month, selection and kind the screen has
    // now. The arrays' version is left out because installShown() weighs it separately: straight
    // after a load it is expected to differ.
    [[nodiscard]] bool sameFilter(const Snapshot& other) const
    {
        return firstCalendarDate == other.firstCalendarDate &&
               firstMonthDate == other.firstMonthDate && lastMonthDate == other.lastMonthDate &&
               selectedFirst == other.selectedFirst && selectedLast == other.selectedLast &&
               selectedIndex == other.selectedIndex;
    }
};

// What the loading queue built, handed whole to the main thread.
struct BillMinderViewController::Built
{
    Snapshot state;
    // False when a newer period was set on the logic while this load ran.
    bool periodCurrent = true;
    // The shown arrays for the snapshot's selection or month, in the order getTransactionsFrom()
    // returns them, except overdue, which keeps its calendar order while no day is selected.
    TransactionList overdue;
    TransactionList planned;
    TransactionList paid;
    TransactionList list;
    // One entry per day of state.tileDates; stays empty when only the filter ran or the period was
    // no longer current.
    QList<quint8> marks;

    // The shown arrays and the list from the snapshot's calendar arrays.
    void filter()
    {
        // The first and last selected day are the ends of one range, and all three kinds are cut
        // to it, overdue included.
        if (state.selectedFirst.isValid()) {
            overdue =
                getTransactionsFrom(state.selectedFirst, state.selectedLast, state.calendarOverdue);
            planned =
                getTransactionsFrom(state.selectedFirst, state.selectedLast, state.calendarPlanned);
            paid = getTransactionsFrom(state.selectedFirst, state.selectedLast, state.calendarPaid);
        } else {
            // Overdue bills stay in view whatever month is shown.
            overdue = state.calendarOverdue;
            planned = getTransactionsFrom(state.firstMonthDate, state.lastMonthDate,
                                          state.calendarPlanned);
            paid =
                getTransactionsFrom(state.firstMonthDate, state.lastMonthDate, state.calendarPaid);
        }
        list = buildList(state.selectedIndex, overdue, planned, paid);
    }

    // Puts the shown arrays into row order. It is static and reads only its arguments, so both the
    // queue and loadCurrentTransactionArray() can use it.
    static TransactionList buildList(int selectedIndex, const TransactionList& overdue,
                                     const TransactionList& planned, const TransactionList& paid)
    {
        switch (selectedIndex) {
        case TodayButtonView::kOverdue:
            return sortedByDate(overdue, true);
        case TodayButtonView::kDueSoon:
            return sortedByDate(planned, true);
        case TodayButtonView::kPaid:
            return sortedByDate(paid, false);
        default:
            // The filter returns planned bills newest first, so they are sorted again to show the
            // nearest one first; paid bills stay newest first. Planned on the 5th and 20th and
            // paid on the 1st and 3rd give the rows 5, 20, 3, 1 below the overdue ones.
            return overdue + sortedByDate(planned, true) + paid;
        }
    }
};

struct BillMinderViewController::Private
{
    std::shared_ptr<TransactionLogic> transactionLogic;
    std::shared_ptr<CategoryLogic> categoryLogic;
    std::shared_ptr<CurrencyLogic> currencyLogic;

    // The views are children of the screen and Qt deletes them; a QPointer turns null when that
    // happens, which is why the methods test these before use.
    QPointer<UICalendar> calendar;
    QPointer<UIBaseTableView> transactionTable;
    QPointer<UIImageView> bottomTransactionImageView;
    QPointer<UIBaseNavigationItem> titleBar;
    QPointer<UIThemeButton> addButton;
    QPointer<TodayButtonView> todayView;
    QPointer<UIThemeButton> searchButton;

    // The calendar arrays cover the whole page and must stay oldest first: getTransactionsFrom()
    // and reloadOverdue() stop at the first bill that lies too late.
    TransactionList calendarOverdue;
    TransactionList calendarPlanned;
    TransactionList calendarPaid;
    // The shown arrays are cut from the calendar arrays and feed the totals in the panel.
    TransactionList overdue;
    TransactionList planned;
    TransactionList paid;
    // The rows of the table, index for index. Any change to it has to be followed by a table
    // reload or by an update of the row in question.
    TransactionList list;
    // Raised by every change the main thread makes to the calendar arrays, so a filter built
    // from an older copy is built again.
    quint64 arraysVersion = 0;

    // Raised when the logic tells of a change or refuses one, and cleared when a load is queued.
    // It stays up while the screen cannot load, so the change is not forgotten.
    bool needReloadData = false;
    // How many checks are being stored. While it is above zero the screen does not listen to the
    // transaction logic.
    int countRemoveTransactionTarget = 0;
    // The transactions whose check is in flight: their rows keep the check disabled.
    QSet<const Transaction*> checksInFlight;
    // Queued work that has not come back to the main thread: loads, filters and checks. Each
    // raises it when queued and lowers it on return.
    std::shared_ptr<std::atomic<int>> pending = std::make_shared<std::atomic<int>>(0);

    ObserverToken editorCloseToken;
    QTimer* reloadOverdueTimer = nullptr;
};

// Sets up only what must exist before the view does: titles, the timer for bills that fall due and
// the notification observers. The child views are made in loadView(), so the handlers connected
// here must cope with null views.
BillMinderViewController::BillMinderViewController(QWidget* parent)
    : UIBaseViewController(parent)
    , d(std::make_unique<Private>())
{
    setTitleText(Strings::text("TransactionsPageTitle"));
    setWindowIcon(QIcon(KitImages::imageNamed(QStringLiteral("transactions.png"))));
    setControllerType(kControllerTypeFullScreen);

    d->reloadOverdueTimer = new QTimer(this);
    d->reloadOverdueTimer->setSingleShot(true);
    d->reloadOverdueTimer->setInterval(kReloadDelayMs);
    connect(d->reloadOverdueTimer, &QTimer::timeout, this,
            &BillMinderViewController::reloadOverdue);

    // The data notice alone loads nothing; checkReload() acts only if needReloadData was raised
    // before.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    (void)center.addObserver(notifications::kDataUpdate, this,
                             [this](const Notification&) { checkReload(); });
    (void)center.addObserver(notifications::kChangeLanguage, this,
                             [this](const Notification&) { setLocalizedText(); });
}

// The logics are shared and can outlive the screen, and their callbacks hold a bare this, so each
// registration has to go before the screen does.
BillMinderViewController::~BillMinderViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    if (d->transactionLogic)
        d->transactionLogic->removeTarget(this);
    if (d->categoryLogic)
        d->categoryLogic->removeTarget(this);
    if (d->currencyLogic)
        d->currencyLogic->removeTarget(this);
}

// ---- Accessors ----------------------------------------------------------------------------

UICalendar* BillMinderViewController::calendar() const
{
    return d->calendar;
}

UIBaseTableView* BillMinderViewController::transactionTable() const
{
    return d->transactionTable;
}

TodayButtonView* BillMinderViewController::todayView() const
{
    return d->todayView;
}

UIBaseNavigationItem* BillMinderViewController::titleBar() const
{
    return d->titleBar;
}

UIThemeButton* BillMinderViewController::addButton() const
{
    return d->addButton;
}

UIThemeButton* BillMinderViewController::searchButton() const
{
    return d->searchButton;
}

UIImageView* BillMinderViewController::bottomTransactionImageView() const
{
    return d->bottomTransactionImageView;
}

TransactionList BillMinderViewController::calendarOverdueTransactionArray() const
{
    return d->calendarOverdue;
}

TransactionList BillMinderViewController::calendarPlannedTransactionArray() const
{
    return d->calendarPlanned;
}

TransactionList BillMinderViewController::calendarPaidTransactionArray() const
{
    return d->calendarPaid;
}

TransactionList BillMinderViewController::overdueTransactionArray() const
{
    return d->overdue;
}

TransactionList BillMinderViewController::plannedTransactionArray() const
{
    return d->planned;
}

TransactionList BillMinderViewController::paidTransactionArray() const
{
    return d->paid;
}

TransactionList BillMinderViewController::transactionArray() const
{
    return d->list;
}

bool BillMinderViewController::needReloadData() const
{
    return d->needReloadData;
}

int BillMinderViewController::countRemoveTransactionTarget() const
{
    return d->countRemoveTransactionTarget;
}

int BillMinderViewController::pendingLoadCount() const
{
    return d->pending->load();
}

// ---- Dates --------------------------------------------------------------------------------

TransactionList BillMinderViewController::getTransactionsFrom(const QDateTime& begin,
                                                              const QDateTime& end,
                                                              const TransactionList& array)
{
    // Keeps the bills from begin up to the last second of end's day and returns them newest first.
    // The array must be oldest first, because the loop stops at the first bill past the end. With
    // end on 31 March the limit is 31 March 23:59:59, so a bill at 18:00 that day is kept and one
    // on 1 April ends the loop.
    TransactionList kept;
    if (!begin.isValid() || !end.isValid())
        return kept;
    // The last second of end's day by the calendar, not 86399 s after its midnight, which on
    // the day the clocks go back ends an hour early.
    const QDate next = end.date().addDays(1);
    // The next day starts in end's own time zone. The offset is passed only for a fixed offset
    // from UTC, the one kind of time it belongs to.
    const QDateTime nextStart =
        end.timeSpec() == Qt::TimeZone
            ? next.startOfDay(end.timeZone())
            : next.startOfDay(end.timeSpec(),
                              end.timeSpec() == Qt::OffsetFromUTC ? end.offsetFromUtc() : 0);
    const QDateTime last = nextStart.addSecs(-1);
    for (const TransactionPtr& t : array) {
        if (!t)
            continue;
        if (last < t->date())
            break;
        if (!(t->date() < begin))
            kept.append(t);
    }
    sortByDate(kept, false);
    return kept;
}

// A calendar day carries no useful time, so the current time of day is put on it.
QDateTime BillMinderViewController::dateFromCalendarDate(const QDateTime& calendarDate)
{
    return QDateTime(calendarDate.date(), Clock::now().time());
}

// Picks the date for a new bill: a selected day other than today wins, then the month shown, then
// now. Except for plain now, the day is joined with the current time of day.
QDateTime BillMinderViewController::newTransactionDate() const
{
    const QDateTime now = Clock::now();
    UICalendarGrid* grid = d->calendar ? d->calendar->calendarGrid() : nullptr;
    if (grid == nullptr)
        return now;
    const QList<QDateTime> selected = grid->selectedDateArray();
    // A selected day that is today does not return here but goes on to the month test, which gives
    // now as long as the current month is shown.
    if (!selected.isEmpty() && selected.first().date() != now.date())
        return dateFromCalendarDate(selected.first());
    const QDate month = grid->firstMonthDate().date();
    if (!month.isValid() ||
        (month.year() == now.date().year() && month.month() == now.date().month()))
        return now;
    // Now's day, but never past the shown month's last day: the new transaction must land in
    // the month the user is looking at.
    const int day = std::min(now.date().day(), month.daysInMonth());
    return QDateTime(QDate(month.year(), month.month(), day), now.time());
}

// ---- Loading ------------------------------------------------------------------------------

BillMinderViewController::Snapshot BillMinderViewController::snapshot() const
{
    // Reads widgets and must run on the main thread. Without a calendar the dates stay invalid,
    // and a load then yields empty arrays. It serves twice: as the input of queued work, and
    // afterwards in installShown() to see what has changed since.
    Snapshot s;
    s.logic = d->transactionLogic;
    if (UICalendarGrid* grid = d->calendar ? d->calendar->calendarGrid() : nullptr) {
        s.firstCalendarDate = grid->firstCalendarDate();
        s.lastCalendarDate = grid->lastCalendarDate();
        s.firstMonthDate = grid->firstMonthDate();
        s.lastMonthDate = grid->lastMonthDate();
        const QList<QDateTime> selected = grid->selectedDateArray();
        if (!selected.isEmpty()) {
            s.selectedFirst = selected.first();
            s.selectedLast = selected.last();
        }
        for (const UICalendarTile& tile : grid->tileArray())
            s.tileDates.append(tile.date().date());
    }
    s.selectedIndex = d->todayView ? d->todayView->selectedIndex() : -1;
    s.calendarOverdue = d->calendarOverdue;
    s.calendarPlanned = d->calendarPlanned;
    s.calendarPaid = d->calendarPaid;
    s.arraysVersion = d->arraysVersion;
    return s;
}

// Takes only the logics that are missing, so it can run before every load. That is how the screen
// gets new ones after clearLogic() has dropped the old.
void BillMinderViewController::observeLogics()
{
    if (!d->transactionLogic) {
        d->transactionLogic = openProfileLogic<TransactionLogic, Transaction>();
        // While a check is being stored the screen must stay unregistered, even with a new logic;
        // finishCheck() registers it when the last check is done.
        if (d->countRemoveTransactionTarget == 0)
            observeTransactionLogic();
    }
    if (!d->categoryLogic) {
        d->categoryLogic = openProfileLogic<CategoryLogic, Categories>();
        if (d->categoryLogic)
            d->categoryLogic->addTarget(
                this, [this] { reloadData(); }, {}, [this] { clearLogic(); });
    }
    // A change of currency alters only the sums, so the totals are counted again without reading
    // the bills.
    if (!d->currencyLogic) {
        d->currencyLogic = openProfileLogic<CurrencyLogic, Currency>();
        if (d->currencyLogic)
            d->currencyLogic->addTarget(
                this, [this] { reloadTodayView(); }, {}, [this] { clearLogic(); });
    }
}

void BillMinderViewController::observeTransactionLogic()
{
    if (!d->transactionLogic)
        return;
    // Never twice: every registration is told, and one change must load once.
    d->transactionLogic->removeTarget(this);
    d->transactionLogic->addTarget(
        this, [this] { reloadData(); }, {}, [this] { clearLogic(); });
}

// Reads the page's bills anew and rebuilds everything shown. The state is copied before the job is
// queued, so a caller must change the calendar or the selection first and call this afterwards.
void BillMinderViewController::loadTransactionData()
{
    UIBaseTableView* table = d->transactionTable;
    if (table == nullptr)
        return;
    observeLogics();
    // Cleared here rather than when the load ends: a change told while this load runs may
    // have missed it, and must load again.
    d->needReloadData = false;
    Snapshot state = snapshot();
    d->pending->fetch_add(1);
    // The queue only carries the pointer back; whether the screen still lives is asked on the
    // main thread, where it is destroyed.
    const QPointer<BillMinderViewController> screen(this);
    table->q_loadTransactionData().async([screen, state = std::move(state)]() mutable {
        Built built;
        // Copied out because state is moved into the result further down.
        const std::shared_ptr<TransactionLogic> logic = state.logic;
        if (logic && state.firstCalendarDate.isValid()) {
            (void)logic->setBillsPeriod(state.firstCalendarDate, state.lastCalendarDate);
            // The arrays follow the period just set on the logic, so the period comes first, then
            // the reads, then the comparison. Comparing before the reads would miss a period that
            // changed between them and mix two pages in one result.
            TransactionList overdue = logic->arrayAllOverdue();
            TransactionList paid = logic->arrayRegisteredTransactionOfPeriod();
            TransactionList planned = logic->arrayPlannedTransactionOfPeriod();
            built.periodCurrent = logic->beginBillsDate() == state.firstCalendarDate;
            state.calendarOverdue = std::move(overdue);
            state.calendarPaid = std::move(paid);
            state.calendarPlanned = std::move(planned);
        } else {
            state.calendarOverdue.clear();
            state.calendarPaid.clear();
            state.calendarPlanned.clear();
        }
        // The state moves only after the fresh arrays are in it, since the marks and the filter
        // below read them from built.state.
        built.state = std::move(state);
        if (built.periodCurrent) {
            built.marks =
                marksForPage(built.state.tileDates, built.state.calendarOverdue,
                             built.state.calendarPlanned, built.state.calendarPaid, Clock::now());
            built.filter();
        }
        onMain([screen, built = std::move(built)] {
            if (screen)
                screen->installLoad(built);
        });
    });
}

void BillMinderViewController::installLoad(const Built& built)
{
    // Lowered before any return, so a result that is thrown away is counted as finished too.
    d->pending->fetch_sub(1);
    UIBaseTableView* table = d->transactionTable;
    UICalendarGrid* grid = d->calendar ? d->calendar->calendarGrid() : nullptr;
    if (table == nullptr || grid == nullptr)
        return;
    // A newer load for another page is on its way; it hides the indicator.
    if (!built.periodCurrent || built.state.firstCalendarDate != grid->firstCalendarDate()) {
        table->reloadData();
        return;
    }
    d->calendarOverdue = built.state.calendarOverdue;
    d->calendarPlanned = built.state.calendarPlanned;
    d->calendarPaid = built.state.calendarPaid;
    // The snapshot still carries the number from before this load, so installShown() below is told
    // that the arrays are already in place; otherwise it would filter every load a second time.
    // Filters still under way see a new number and are redone.
    ++d->arraysVersion;
    applyMarks(built);
    ShellHooks::current()->hideWaitWindow();
    installShown(built, true);
    redrawGrid();
    table->hideLoadIndicator();
}

void BillMinderViewController::applyMarks(const Built& built)
{
    UICalendarGrid* grid = d->calendar ? d->calendar->calendarGrid() : nullptr;
    if (grid == nullptr)
        return;
    const QList<quint8> marks = built.marks;
    for (int i = 0; i < UICalendarGrid::kTileCount; ++i) {
        UICalendarTile* tile = grid->tileAt(i);
        // A mark is used only if the tile still shows the day it was worked out for. Tiles without
        // a match get 0, which also removes marks left from before.
        const quint8 bits = i < marks.size() && i < built.state.tileDates.size() &&
                                    built.state.tileDates.at(i) == tile->date().date()
                                ? marks.at(i)
                                : 0;
        tile->setShowImagePaid((bits & kMarkPaid) != 0);
        tile->setShowImagePlanned((bits & kMarkPlanned) != 0);
        tile->setShowImageOverdue((bits & kMarkOverdue) != 0);
    }
}

// Puts a filtered result on the screen, for a full load as well as for a filter alone. If the user
// picks another kind while the queue works, selectedIndex no longer matches, and the filter runs
// again here with the current state, so an outdated list is not shown.
void BillMinderViewController::installShown(const Built& built, bool arraysInstalled)
{
    const Snapshot now = snapshot();
    if ((arraysInstalled || built.state.arraysVersion == now.arraysVersion) &&
        built.state.sameFilter(now)) {
        d->overdue = built.overdue;
        d->planned = built.planned;
        d->paid = built.paid;
        d->list = built.list;
    } else {
        // The selection, the chosen kind or the arrays moved on while the queue worked: the
        // filter is cheap, so it is made again from what the screen holds now.
        Built again;
        again.state = now;
        again.filter();
        d->overdue = again.overdue;
        d->planned = again.planned;
        d->paid = again.paid;
        d->list = again.list;
    }
    ShellHooks::current()->hideWaitWindow();
    reloadTodayView();
    if (d->transactionTable)
        d->transactionTable->reloadData();
}

// Filters the calendar arrays again without asking the logic for data. It suits a changed
// selection on the same page. It goes through the same queue as the loads, and installShown()
// repeats the filter if the arrays changed meanwhile.
void BillMinderViewController::loadTransactionsArray()
{
    UIBaseTableView* table = d->transactionTable;
    if (table == nullptr)
        return;
    Snapshot state = snapshot();
    d->pending->fetch_add(1);
    const QPointer<BillMinderViewController> screen(this);
    table->q_loadTransactionData().async([screen, state = std::move(state)]() mutable {
        Built built;
        built.state = std::move(state);
        built.filter();
        onMain([screen, built = std::move(built)] {
            if (!screen)
                return;
            screen->d->pending->fetch_sub(1);
            screen->installShown(built, false);
        });
    });
}

// Changing the kind only rearranges the shown arrays, so this needs neither the logic nor the
// queue and works at once.
void BillMinderViewController::loadCurrentTransactionArray()
{
    const int index = d->todayView ? d->todayView->selectedIndex() : -1;
    d->list = Built::buildList(index, d->overdue, d->planned, d->paid);
    ShellHooks::current()->hideWaitWindow();
    reloadTodayView();
    if (d->transactionTable)
        d->transactionTable->reloadData();
}

// Counts and sums all three shown arrays, not the list, so the panel's figures stay the same when
// the user picks one kind. Call it after each change to those arrays.
void BillMinderViewController::reloadTodayView()
{
    TodayButtonView* panel = d->todayView;
    if (panel == nullptr)
        return;
    struct Figures
    {
        int incomeCount = 0;
        double incomeSum = 0;
        int outcomeCount = 0;
        double outcomeSum = 0;
    };
    const auto figures = [](const TransactionList& list) {
        Figures f;
        for (const TransactionPtr& t : list) {
            const qint32 identifier = typeIdentifier(*t);
            // Types in neither group, such as opening balances and adjustments, are not counted.
            // The amounts are taken in the default currency so that bills in different currencies
            // add up.
            if (isIncomeType(identifier)) {
                ++f.incomeCount;
                f.incomeSum += t->defaultCurrencySum();
            } else if (isExpenseType(identifier)) {
                ++f.outcomeCount;
                f.outcomeSum += t->defaultCurrencySum();
            }
        }
        return f;
    };
    const Figures overdue = figures(d->overdue);
    const Figures dueSoon = figures(d->planned);
    const Figures paid = figures(d->paid);
    panel->setOverdueIncomeCount(overdue.incomeCount, overdue.incomeSum, overdue.outcomeCount,
                                 overdue.outcomeSum);
    panel->setDueSoonIncomeCount(dueSoon.incomeCount, dueSoon.incomeSum, dueSoon.outcomeCount,
                                 dueSoon.outcomeSum);
    panel->setPaidIncomeCount(paid.incomeCount, paid.incomeSum, paid.outcomeCount, paid.outcomeSum);
}

void BillMinderViewController::reloadOverdue()
{
    const QDateTime now = Clock::now();
    // Collected first and moved afterwards, because taking bills out of the planned array while
    // looping over it would break the loop.
    TransactionList due;
    // The array is oldest first, so the first bill still ahead of now ends the search.
    for (const TransactionPtr& t : std::as_const(d->calendarPlanned)) {
        if (now < t->date())
            break;
        // Automatic bills are paid by the program when they fall due; they are never overdue.
        if (t->transactionClassType() != Transaction::Automatic)
            due.append(t);
    }
    // This return also ends a cycle: reloading the table builds rows, and each row built starts
    // the timer that leads back here. Moved bills are no longer planned, so the next run finds
    // nothing and stops.
    if (due.isEmpty())
        return;
    for (const TransactionPtr& t : std::as_const(due)) {
        d->calendarOverdue.append(t);
        d->calendarPlanned.removeOne(t);
    }
    sortByDate(d->calendarOverdue, true);
    sortByDate(d->calendarPlanned, true);
    // Raised before the snapshot is taken below, and it makes a filter still on the queue start
    // over instead of bringing the moved bills back as planned.
    ++d->arraysVersion;
    for (const TransactionPtr& t : std::as_const(due))
        updateDayMarks(t->date());
    // Filters directly on the main thread, so the list, the totals and the marks change together.
    Built again;
    again.state = snapshot();
    again.filter();
    d->overdue = again.overdue;
    d->planned = again.planned;
    d->paid = again.paid;
    d->list = again.list;
    reloadTodayView();
    if (d->transactionTable)
        d->transactionTable->reloadData();
    redrawGrid();
}

// Works out one day's marks again from the calendar arrays, so those must be up to date before the
// call. A date that has no tile on the page is ignored.
void BillMinderViewController::updateDayMarks(const QDateTime& date)
{
    UICalendarGrid* grid = d->calendar ? d->calendar->calendarGrid() : nullptr;
    UICalendarTile* tile = grid ? grid->tileByDate(date) : nullptr;
    if (tile == nullptr)
        return;
    const QDate day = date.date();
    const auto onDay = [day](const TransactionPtr& t) { return t->date().date() == day; };
    TransactionList overdue;
    TransactionList planned;
    TransactionList paid;
    std::copy_if(d->calendarOverdue.cbegin(), d->calendarOverdue.cend(),
                 std::back_inserter(overdue), onDay);
    std::copy_if(d->calendarPlanned.cbegin(), d->calendarPlanned.cend(),
                 std::back_inserter(planned), onDay);
    std::copy_if(d->calendarPaid.cbegin(), d->calendarPaid.cend(), std::back_inserter(paid), onDay);
    // Treats the day as a page of one tile, so the rules are the same as for a full load.
    const quint8 bits = marksForPage({day}, overdue, planned, paid, Clock::now()).value(0);
    tile->setShowImagePaid((bits & kMarkPaid) != 0);
    tile->setShowImagePlanned((bits & kMarkPlanned) != 0);
    tile->setShowImageOverdue((bits & kMarkOverdue) != 0);
}

void BillMinderViewController::redrawGrid()
{
    if (UICalendarGrid* grid = d->calendar ? d->calendar->calendarGrid() : nullptr)
        grid->update();
}

// ---- Check on a row -----------------------------------------------------------------------

void BillMinderViewController::checkButtonClick(BillMainderCheckButton* button)
{
    if (button == nullptr || !button->isEnabled() || !d->transactionLogic)
        return;
    // The button usually carries its transaction; if not, the nearest enclosing row supplies it.
    TransactionPtr t = button->item();
    if (!t) {
        for (QWidget* w = button->parentWidget(); w != nullptr; w = w->parentWidget()) {
            if (auto* cell = qobject_cast<BillTableViewCell*>(w)) {
                t = cell->transaction();
                break;
            }
        }
    }
    // One bill can have only one check under way; a second click before the answer is dropped.
    if (!t || d->checksInFlight.contains(t.get()))
        return;
    const qint32 kind = t->transactionClassType();
    // Planned and Automatic bills are paid; every other class is taken back. The class decides,
    // not the picture on the button.
    const bool conduct = kind == Transaction::Planned || kind == Transaction::Automatic;
    Analytics::instance().logEvent(conduct ? QStringLiteral("ConductTransactionFromBillsForm")
                                           : QStringLiteral("RollbackTransactionFromBillsForm"));

    // The screen files the answer itself; the logic's own notice of the change would only
    // load the page again in the middle of it.
    ++d->countRemoveTransactionTarget;
    d->transactionLogic->removeTarget(this);
    button->setEnabled(false);
    // Kept by address. finishCheck() removes the entry by the address of the prepared transaction,
    // so this relies on the prepare step handing back the same object, as does the row search
    // below.
    d->checksInFlight.insert(t.get());

    const std::shared_ptr<TransactionLogic> logic = d->transactionLogic;
    const TransactionPtr prepared =
        conduct ? logic->prepareConductTransaction(t) : logic->prepareRollbackTransaction(t);
    // The row shows its new state at once and keeps its place.
    const qsizetype row = d->list.indexOf(prepared);
    UIBaseTableView* table = d->transactionTable;
    if (table != nullptr) {
        // Updating just this cell leaves the rest of the table alone. A full reload is the
        // fallback when the bill is not in the list or its row has no cell.
        auto* cell = row >= 0 ? qobject_cast<BillTableViewCell*>(
                                    table->cellForRowAtIndexPath(IndexPath{0, int(row)}))
                              : nullptr;
        if (cell != nullptr)
            cell->setItem(keyedobject::toVariant(prepared));
        else
            table->reloadData();
    }

    d->pending->fetch_add(1);
    const QPointer<BillMinderViewController> screen(this);
    // Without a table the logic's own queue does the storing, so the work stays off the main
    // thread in both cases.
    SerialQueue& queue = table ? table->q_loadTransactionData() : logic->qReloadNotification();
    queue.async([screen, logic, prepared, conduct] {
        TransactionPtr answer;
        bool stored = false;
        // The two calls report failure differently: paying returns a flag and the answer is the
        // prepared object, taking back returns the transaction or null.
        if (conduct) {
            stored = logic->conductTransactionAfterPrepare(prepared);
            answer = prepared;
        } else {
            answer = logic->rollbackTransactionAfterPrepare(prepared);
            stored = answer != nullptr;
        }
        onMain([screen, prepared, answer, stored] {
            if (screen)
                screen->finishCheck(prepared, answer, stored);
        });
    });
}

// Ends one check on the main thread. A stored change moves the bill into the array of its new
// kind; a refused one asks for a reload. Either way the counters go down, so the screen gets back
// to listening.
void BillMinderViewController::finishCheck(const TransactionPtr& prepared,
                                           const TransactionPtr& answer, bool stored)
{
    d->pending->fetch_sub(1);
    d->checksInFlight.remove(prepared.get());
    if (stored && answer) {
        // The bill may sit in a calendar array and a shown array at once, so it leaves all six
        // before it is added again; otherwise it would be listed and summed twice.
        for (TransactionList* list : {&d->calendarOverdue, &d->calendarPlanned, &d->calendarPaid,
                                      &d->overdue, &d->planned, &d->paid})
            list->removeAll(prepared);
        const qint32 kind = answer->transactionClassType();
        const bool paid = kind == Transaction::Registered || kind == Transaction::Imported;
        // An unpaid bill counts as planned if its date is ahead, or if its class is not Planned.
        // Dated yesterday, a Planned bill becomes overdue, while an Automatic one stays planned.
        const bool planned =
            !paid && (Clock::now() < answer->date() || kind != Transaction::Planned);
        const bool selection =
            d->calendar && !d->calendar->calendarGrid()->selectedDateArray().isEmpty();
        // Calendar arrays stay oldest first; the shown ones keep the order the list reads them
        // in (overdue oldest first only while no day is selected, the others newest first).
        if (paid) {
            d->calendarPaid.append(answer);
            d->paid.append(answer);
            sortByDate(d->calendarPaid, true);
            sortByDate(d->paid, false);
        } else if (planned) {
            d->calendarPlanned.append(answer);
            d->planned.append(answer);
            sortByDate(d->calendarPlanned, true);
            sortByDate(d->planned, false);
        } else {
            d->calendarOverdue.append(answer);
            d->overdue.append(answer);
            sortByDate(d->calendarOverdue, true);
            sortByDate(d->overdue, !selection);
        }
        // The answer takes over the old row and the list is not sorted again, so the row does not
        // jump away under the user; the next load or filter puts it in order.
        const qsizetype row = d->list.indexOf(prepared);
        if (row >= 0)
            d->list[row] = answer;
        ++d->arraysVersion;
        UICalendarGrid* grid = d->calendar ? d->calendar->calendarGrid() : nullptr;
        if (grid != nullptr && !(prepared->date() < grid->firstCalendarDate()) &&
            prepared->date().date() <= grid->lastCalendarDate().date())
            updateDayMarks(prepared->date());
    } else {
        // The logic refused: what the row shows may no longer be what is stored, so the page
        // is read again once the screen listens to the logic again.
        d->needReloadData = true;
    }
    reloadTodayView();
    if (d->transactionTable)
        d->transactionTable->reloadData();
    redrawGrid();
    // Several checks can overlap, and only the last to finish registers the screen again.
    // Registration comes before checkReload(), so a change made during that load is reported too.
    if (--d->countRemoveTransactionTarget <= 0) {
        d->countRemoveTransactionTarget = 0;
        observeTransactionLogic();
        checkReload();
    }
}

// ---- Opening and adding -------------------------------------------------------------------

void BillMinderViewController::showTransaction(const TransactionPtr& transaction)
{
    TransactionPtr t = transaction;
    if (!t)
        return;
    if (d->transactionLogic && d->transactionLogic->waitPerform()) {
        // The shown object may be stale; the store's own version is the one to edit.
        t = d->transactionLogic->existTransactionByTransaction(t);
        // The bill is gone from the store, so there is nothing to edit; the logic gets to do its
        // waiting work instead and no editor opens.
        if (!t) {
            d->transactionLogic->perform();
            return;
        }
    }
    TransactionEditorRequest request;
    request.item = t;
    request.isEditing = true;
    request.showClassTypeSegment = true;
    request.presenting = this;
    request.animated = false;
    presentTransactionEditor(request);
}

void BillMinderViewController::addButtonTap()
{
    Analytics::instance().logEvent(QStringLiteral("AddTransactionFromBills"));
    auto t = std::make_shared<Transaction>();
    t->setDate(newTransactionDate());
    t->setTransactionClassType(Transaction::Registered);
    // A transaction without an account takes its category's default one, unless that account is
    // missing or deleted; then it stays unset for the editor.
    if (!t->cashFlow()) {
        const std::shared_ptr<Categories> category = t->category();
        const std::shared_ptr<Balance> account = category ? category->defaultCashFlow() : nullptr;
        if (account && !account->isDeleted())
            t->setCashFlow(account);
    }
    TransactionEditorRequest request;
    request.item = t;
    request.isEditing = false;
    request.showClassTypeSegment = true;
    request.presenting = this;
    request.animated = true;
    // The editor keeps this callback, so it must not rely on the screen still being there when it
    // is called.
    const QPointer<BillMinderViewController> screen(this);
    request.onItemSelected = [screen](UIBaseViewController* editor, const QVariant& item) {
        if (screen)
            screen->baseViewControllerItemSelected(editor, item);
    };
    presentTransactionEditor(request);
}

// Called when the editor reports the date of a new transaction, so the calendar can move to it.
// Other senders and items that hold no valid date are ignored.
void BillMinderViewController::baseViewControllerItemSelected(UIBaseViewController* sender,
                                                              const QVariant& item)
{
    if (qobject_cast<TransactionViewModalController*>(sender) == nullptr || d->calendar == nullptr)
        return;
    const QDateTime date = item.toDateTime();
    if (!date.isValid())
        return;
    UICalendarGrid* grid = d->calendar->calendarGrid();
    const QDate first = grid->firstMonthDate().date();
    const QDate last = grid->lastMonthDate().date();
    // The shown month counts, not the whole page: with April on view, a bill dated 31 March moves
    // the calendar even if that day has a tile on the page.
    if (first <= date.date() && date.date() <= last)
        return;
    d->calendar->setDate(date);
    // The old page's markers and rows must not stand on the new page's days.
    calendarValueChanged();
}

void BillMinderViewController::searchButtonTap()
{
    Analytics::instance().logEvent(QStringLiteral("SearchButtonTap"));
    // In its own navigation stack, so the sheet has the bar with its close button.
    SearchTransactionViewController::present(this);
}

// ---- Calendar and panel events ------------------------------------------------------------

void BillMinderViewController::calendarValueChanged()
{
    // Empties rows, totals and marks at once, because the new page appears before its bills are
    // read. The calendar arrays keep the old page until installLoad() replaces them.
    d->overdue.clear();
    d->planned.clear();
    d->paid.clear();
    d->list.clear();
    if (UICalendarGrid* grid = d->calendar ? d->calendar->calendarGrid() : nullptr) {
        for (int i = 0; i < UICalendarGrid::kTileCount; ++i) {
            UICalendarTile* tile = grid->tileAt(i);
            tile->setShowImagePaid(false);
            tile->setShowImagePlanned(false);
            tile->setShowImageOverdue(false);
        }
        grid->update();
    }
    reloadTodayView();
    if (UIBaseTableView* table = d->transactionTable) {
        table->reloadData();
        table->showLoadIndicator();
    }
    loadTransactionData();
}

void BillMinderViewController::calendarGridValueChanged()
{
    // Nothing is cleared first, so the old rows stay until the bills of the tapped day arrive.
    loadTransactionData();
}

void BillMinderViewController::calendarClearPeriod()
{
    if (d->calendar == nullptr)
        return;
    UICalendarGrid* grid = d->calendar->calendarGrid();
    // The selection has to go before the load, which copies it when queued; without one the filter
    // falls back to the whole month.
    grid->clearSelectedTileArray();
    d->calendar->calendarBar()->setDate(grid->firstMonthDate());
    loadTransactionData();
}

void BillMinderViewController::loadTodayOverdue()
{
    if (d->calendar && d->todayView)
        d->calendar->setTodayType(d->todayView->selectedIndex());
    // The kind is read when the timer fires, not now, so after two quick taps both runs build the
    // list for the last one. With the screen as context, the call is dropped if the screen is
    // destroyed first.
    QTimer::singleShot(kReloadDelayMs, this,
                       &BillMinderViewController::loadCurrentTransactionArray);
}

void BillMinderViewController::loadTodayDuesoon()
{
    // The panel's selected index says which kind to show, so all three buttons can share one path.
    loadTodayOverdue();
}

void BillMinderViewController::loadTodayPaid()
{
    loadTodayOverdue();
}

void BillMinderViewController::loadToday()
{
    if (d->calendar == nullptr)
        return;
    if (d->todayView)
        d->calendar->setTodayType(d->todayView->selectedIndex());
    UICalendarGrid* grid = d->calendar->calendarGrid();
    // Remembered before setDate(), to tell afterwards whether the calendar turned to another page.
    const QDateTime page = grid->firstCalendarDate();
    d->calendar->setDate(Clock::now());
    // On the same page the loaded arrays still fit, so dropping the selection and filtering again
    // is enough. Another page needs its own bills and goes the way of any page change.
    if (grid->firstCalendarDate() == page) {
        grid->clearSelectedTileArray();
        d->calendar->calendarBar()->setDate(grid->firstMonthDate());
        loadTransactionsArray();
    } else {
        calendarValueChanged();
    }
}

// ---- Change notices -----------------------------------------------------------------------

bool BillMinderViewController::isTabInFront() const
{
    for (QWidget* ancestor = parentWidget(); ancestor != nullptr;
         ancestor = ancestor->parentWidget()) {
        // The nearest tab widget decides: the screen is in front if it is the current page or lies
        // somewhere inside it.
        if (auto* tabs = qobject_cast<QTabWidget*>(ancestor)) {
            QWidget* page = tabs->currentWidget();
            return page != nullptr && (page == this || page->isAncestorOf(this));
        }
    }
    // Shown on its own, the screen is its own front.
    return true;
}

void BillMinderViewController::reloadData()
{
    // Raised even when the screen is behind another tab. The load then waits for viewDidAppear(),
    // and several changes in between cost a single load.
    d->needReloadData = true;
    if (isTabInFront())
        checkReload();
}

void BillMinderViewController::checkReload()
{
    // Without a table nothing can be loaded, and the flag is left raised for later.
    if (!d->needReloadData || d->transactionTable == nullptr)
        return;
    loadTransactionData();
}

// Registrations are taken back before the pointers are dropped, since afterwards there is no way
// to reach the logics. observeLogics() fetches them again at the next load; jobs under way hold
// their own pointer and finish.
void BillMinderViewController::clearLogic()
{
    if (d->transactionLogic)
        d->transactionLogic->removeTarget(this);
    if (d->categoryLogic)
        d->categoryLogic->removeTarget(this);
    if (d->currencyLogic)
        d->currencyLogic->removeTarget(this);
    d->transactionLogic.reset();
    d->categoryLogic.reset();
    d->currencyLogic.reset();
}

void BillMinderViewController::setLocalizedText()
{
    if (!isViewLoaded())
        return;
    setTitleText(Strings::text("TransactionsPageTitle"));
    if (d->todayView)
        d->todayView->setLocalizedText();
    // Reloaded so the rows are filled again under the new language.
    if (d->transactionTable)
        d->transactionTable->reloadData();
}

// ---- View ---------------------------------------------------------------------------------

void BillMinderViewController::loadView()
{
    // Builds the views, places them and starts the first load. The list is empty until that load
    // comes back, so the table begins without rows.
    UIBaseViewController::loadView();
    const int orientation = interfaceOrientation();
    const Layout layout = layoutFor(isLandscape(orientation), size());

    auto* calendar = new UICalendar(QRectF(), this);
    calendar->setInterfaceOrientation(orientation);
    calendar->setFrame(layout.calendar);
    calendar->setDate(Clock::now());
    d->calendar = calendar;
    // Connected after the first setDate(), so setting the starting date cannot begin a load before
    // the table and the panel exist.
    connect(calendar, &UICalendar::valueChanged, this,
            &BillMinderViewController::calendarValueChanged);
    connect(calendar->calendarGrid(), &UICalendarGrid::touchUpInside, this,
            &BillMinderViewController::calendarGridValueChanged);
    connect(calendar->calendarBar(), &UICalendarBar::clearClicked, this,
            &BillMinderViewController::calendarClearPeriod);

    auto* table = new UIBaseTableView(layout.list, TableViewStyle::Plain, this);
    table->setDataSource(this);
    table->setDelegate(this);
    d->transactionTable = table;

    d->bottomTransactionImageView = new UIImageView(this);

    observeLogics();

    auto* titleBar = new UIBaseNavigationItem(layout.titleBar, this);
    auto* add = UIConfiguration::addButtonItem();
    connect(add, &QAbstractButton::clicked, this, &BillMinderViewController::addButtonTap);
    titleBar->setRightView(add);
    if (UILabel* label = titleLabel()) {
        // The bar carries the title, not the stack's navigation bar.
        if (navigationItem()->titleView() == label)
            (void)navigationItem()->takeTitleView();
        label->setFrame(QRectF(0, 0, 280, 26));
        titleBar->setTitleView(label);
    }
    d->titleBar = titleBar;
    d->addButton = add;

    auto* panel = new TodayButtonView(layout.todayView.toRect(), orientation, this);
    connect(panel->overdueButton(), &QAbstractButton::clicked, this,
            &BillMinderViewController::loadTodayOverdue);
    connect(panel->duesoonButton(), &QAbstractButton::clicked, this,
            &BillMinderViewController::loadTodayDuesoon);
    connect(panel->paidButton(), &QAbstractButton::clicked, this,
            &BillMinderViewController::loadTodayPaid);
    connect(panel->todayButton(), &QAbstractButton::clicked, this,
            &BillMinderViewController::loadToday);
    d->todayView = panel;

    auto* search = new UIThemeButton(this);
    search->setBackgroundPicture(
        UIThemeButton::State::Normal,
        UIThemeButton::Picture{QStringLiteral("searchButton.png"), QPixmap(), 0, 0});
    search->setBackgroundPicture(
        UIThemeButton::State::Highlighted,
        UIThemeButton::Picture{QStringLiteral("searchButtonHighlighted.png"), QPixmap(), 0, 0});
    search->setFrame(layout.searchButton);
    // A magnifier alone: the name says what it does.
    search->setAccessibleName(Strings::text("SearchButtonTitle"));
    search->setToolTip(search->accessibleName());
    connect(search, &QAbstractButton::clicked, this, &BillMinderViewController::searchButtonTap);
    d->searchButton = search;

    // The view loads as the screen is first shown, when new children no longer show with it.
    for (QWidget* view : std::initializer_list<QWidget*>{
             calendar, table, d->bottomTransactionImageView, titleBar, panel, search})
        view->show();
    // Needs all the views in place: it gives the bottom picture its image and frame, sets whether
    // the title shows and lifts the search button.
    updateFrame();
    table->setIndicatorType(kIndicatorType);
    // Shown before the load is queued; installLoad() hides it when a result for the current page
    // is in.
    table->showLoadIndicator();
    loadTransactionData();
    setLocalizedText();
}

void BillMinderViewController::refreshGui()
{
    UIBaseViewController::refreshGui();
    updateFrame();
}

void BillMinderViewController::updateFrame()
{
    // No calendar means the view is not loaded yet, so there is nothing to place.
    if (d->calendar == nullptr)
        return;
    const int orientation = interfaceOrientation();
    const bool landscape = isLandscape(orientation);
    const Layout layout = layoutFor(landscape, size());
    d->calendar->setInterfaceOrientation(orientation);
    d->calendar->setFrame(layout.calendar);
    if (d->titleBar) {
        d->titleBar->setFrame(layout.titleBar);
        if (QWidget* title = d->titleBar->titleView())
            title->setVisible(!landscape);
    }
    if (d->transactionTable)
        d->transactionTable->setFrame(layout.list);
    if (d->todayView)
        d->todayView->setGeometry(layout.todayView.toRect());
    if (d->bottomTransactionImageView) {
        d->bottomTransactionImageView->setImageName(QString::fromLatin1(layout.bottomImageName));
        d->bottomTransactionImageView->setFrame(layout.bottomImage);
    }
    if (d->searchButton) {
        d->searchButton->setFrame(layout.searchButton);
        // In both layouts the search button overlaps the left end of the title bar; if it were not
        // on top, the bar would cover it and take its clicks.
        d->searchButton->raise();
    }
    if (d->todayView)
        d->todayView->didRotateFromInterfaceOrientation(orientation);
}

void BillMinderViewController::showEvent(QShowEvent* event)
{
    UIBaseViewController::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored; only showing by the program itself, such as a tab change, counts as appearing.
    if (!event->spontaneous())
        viewDidAppear(false);
}

void BillMinderViewController::hideEvent(QHideEvent* event)
{
    UIBaseViewController::hideEvent(event);
    if (!event->spontaneous())
        viewDidDisappear(false);
}

void BillMinderViewController::viewDidAppear(bool animated)
{
    Q_UNUSED(animated);
    if (!isViewLoaded())
        return;
    updateFrame();
    // Catches up on changes reported while the screen was behind another tab.
    checkReload();
    // The valid token keeps a repeated call from registering a second observer, which would run
    // checkReload() twice per closed editor.
    if (!d->editorCloseToken.isValid()) {
        d->editorCloseToken = NotificationCenter::defaultCenter().addObserver(
            notifications::kTransactionViewModalControllerClose, this,
            [this](const Notification&) { checkReload(); });
    }
}

void BillMinderViewController::viewDidDisappear(bool animated)
{
    Q_UNUSED(animated);
    if (d->editorCloseToken.isValid()) {
        NotificationCenter::defaultCenter().removeObserver(d->editorCloseToken);
        // Reset to an invalid token so the next viewDidAppear() registers again.
        d->editorCloseToken = ObserverToken();
    }
}

// ---- List ---------------------------------------------------------------------------------

int BillMinderViewController::numberOfRowsInSection(UIBaseTableView* /*tableView*/, int /*section*/)
{
    return int(d->list.size());
}

UIBaseTableViewCell* BillMinderViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                     const IndexPath& indexPath)
{
    if (tableView == nullptr || indexPath.row < 0 || indexPath.row >= d->list.size())
        return nullptr;
    const QString identifier = QString(BillTableViewCell::kReuseIdentifier);
    auto* cell =
        qobject_cast<BillTableViewCell*>(tableView->dequeueReusableCellWithIdentifier(identifier));
    // The buttons are connected only when a cell is created. Reused cells keep their connections;
    // connecting on every call would make one click act several times.
    if (cell == nullptr) {
        cell = new BillTableViewCell(identifier);
        BillMainderCheckButton* check = cell->registerCheckButton();
        if (check != nullptr) {
            const QPointer<BillMainderCheckButton> guard(check);
            connect(check, &QAbstractButton::clicked, this, [this, guard] {
                if (guard)
                    checkButtonClick(guard);
            });
        }
        if (QAbstractButton* accessory = cell->accessoryButton()) {
            const QPointer<QAbstractButton> guard(accessory);
            connect(accessory, &QAbstractButton::clicked, this, [this, guard] {
                if (guard)
                    accessoryButtonTap(guard);
            });
        }
    }
    const TransactionPtr& t = d->list.at(indexPath.row);
    // While the screen changes transactions itself, the logic must not go looking for bills
    // that fell due: it would tell its observers in the middle of the change.
    cell->setRecalculateOverdueTransactionsIfNeed(d->countRemoveTransactionTarget == 0);
    cell->setItem(keyedobject::toVariant(t));
    // Set on every call, both ways: a reused cell may come from a bill whose check was disabled,
    // and a bill still being stored must stay disabled.
    if (BillMainderCheckButton* check = cell->registerCheckButton())
        check->setEnabled(!d->checksInFlight.contains(t.get()));
    // Stores the row on the button for accessoryButtonTap(), and is renewed each time because a
    // reused cell changes rows.
    if (QAbstractButton* accessory = cell->accessoryButton())
        BaseTableView::setViewTag(accessory, indexPath.row);
    // Each start() restarts the single-shot timer, so filling a screen of rows leads to one
    // reloadOverdue(), kReloadDelayMs after the last row.
    d->reloadOverdueTimer->start();
    return cell;
}

double BillMinderViewController::heightForRowAtIndexPath(UIBaseTableView* /*tableView*/,
                                                         const IndexPath& /*indexPath*/)
{
    return kRowHeight;
}

void BillMinderViewController::didSelectRowAtIndexPath(UIBaseTableView* /*tableView*/,
                                                       const IndexPath& indexPath)
{
    if (indexPath.row < 0 || indexPath.row >= d->list.size())
        return;
    showTransaction(d->list.at(indexPath.row));
}

void BillMinderViewController::accessoryButtonTappedForRowWithIndexPath(UIBaseTableView* tableView,
                                                                        const IndexPath& indexPath)
{
    didSelectRowAtIndexPath(tableView, indexPath);
}

void BillMinderViewController::accessoryButtonTap(QAbstractButton* button)
{
    const int row = BaseTableView::viewTag(button);
    // The tag dates from when the cell was filled, and the list may have become shorter since.
    if (row < 0 || row >= d->list.size())
        return;
    showTransaction(d->list.at(row));
}

} // namespace dorvask
