#pragma once

#include "ui/kit/BaseTableView.h"
#include "ui/kit/UIBaseViewController.h"

#include <QDateTime>
#include <QList>
#include <QVariant>

#include <memory>

class QAbstractButton;

namespace dorvask {

class BillMainderCheckButton;
class CategoryLogic;
class CurrencyLogic;
class SearchTransactionViewController;
class Transaction;
class TransactionLogic;
class TodayButtonView;
class UIBaseNavigationItem;
class UIBaseTableView;
class UICalendar;
class UIImageView;
class UIThemeButton;

// The bill minder, the first tab: a month calendar whose days carry a marker for their bills
// (red overdue, blue planned, green paid), the today panel that counts and sums the overdue,
// due-soon and paid bills and filters the list by kind, and the list of the bills of the shown
// month or of the selected days, each with a check that pays a planned bill or takes a payment
// back.
//
// Loads run on the list's serial loading queue: the queue asks the transaction logic for the
// three lists of the calendar's page, builds the shown arrays, the list and the day markers, and
// hands them to the main thread, which alone installs them. Everything the screen's accessors
// answer is main-thread state.
class BillMinderViewController : public UIBaseViewController,
                                 public TableViewDataSource,
                                 public TableViewDelegate
{
    Q_OBJECT

public:
    using TransactionPtr = std::shared_ptr<Transaction>;
    using TransactionList = QList<TransactionPtr>;

    static constexpr double kRowHeight = 67;
    // The list's load indicator.
    static constexpr int kIndicatorType = 2;
    // How long after a row request, or a kind chosen in the panel, the screen looks again.
    static constexpr int kReloadDelayMs = 10;

    explicit BillMinderViewController(QWidget* parent = nullptr);
    ~BillMinderViewController() override;

    // Made when the view loads; null before.
    [[nodiscard]] UICalendar* calendar() const;
    [[nodiscard]] UIBaseTableView* transactionTable() const;
    [[nodiscard]] TodayButtonView* todayView() const;
    [[nodiscard]] UIBaseNavigationItem* titleBar() const;
    [[nodiscard]] UIThemeButton* addButton() const;
    [[nodiscard]] UIThemeButton* searchButton() const;
    [[nodiscard]] UIImageView* bottomTransactionImageView() const;

    // What was loaded for the calendar's page, by date ascending: every overdue bill of any
    // month, the planned and automatic occurrences of the page, the registered and imported
    // transactions of the page.
    [[nodiscard]] TransactionList calendarOverdueTransactionArray() const;
    [[nodiscard]] TransactionList calendarPlannedTransactionArray() const;
    [[nodiscard]] TransactionList calendarPaidTransactionArray() const;
    // The bills of the selected days, or of the shown month (overdue ones of any month when no
    // day is selected).
    [[nodiscard]] TransactionList overdueTransactionArray() const;
    [[nodiscard]] TransactionList plannedTransactionArray() const;
    [[nodiscard]] TransactionList paidTransactionArray() const;
    // The rows of the list, in display order.
    [[nodiscard]] TransactionList transactionArray() const;

    [[nodiscard]] bool needReloadData() const;
    // Check operations in flight; the screen stops hearing the transaction logic while any is.
    [[nodiscard]] int countRemoveTransactionTarget() const;
    // Loads queued and not yet installed.
    [[nodiscard]] int pendingLoadCount() const;

    // The elements of the date-ascending array dated from begin to the end of end's day, newest
    // first. The end of a day is the start of the next calendar day less one second, so days of
    // 23 or 25 hours are whole.
    [[nodiscard]] static TransactionList
    getTransactionsFrom(const QDateTime& begin, const QDateTime& end, const TransactionList& array);
    // The day of a calendar date at the current time of day.
    [[nodiscard]] static QDateTime dateFromCalendarDate(const QDateTime& calendarDate);
    // The date a transaction added now starts with: a selected day other than today at the
    // current time; else now, moved into the shown month (its day capped at the month's last)
    // when now is not in it.
    [[nodiscard]] QDateTime newTransactionDate() const;

    // Queues a load of the calendar's page on the loading queue.
    void loadTransactionData();
    // Queues a new filter of what was loaded, without asking the logic again.
    void loadTransactionsArray();
    // Builds the list again from the shown arrays by the panel's chosen kind.
    void loadCurrentTransactionArray();
    // Counts and sums the shown arrays into the panel.
    void reloadTodayView();
    // Moves the planned bills that fell due since the load to the overdue ones.
    void reloadOverdue();

    // The check on a row: pays a planned or automatic bill, takes a paid one back.
    void checkButtonClick(BillMainderCheckButton* button);
    // Opens the transaction in the editor, unless it vanished while a change was not yet told.
    void showTransaction(const TransactionPtr& transaction);
    void addButtonTap();
    void searchButtonTap();
    // What the editor hands back after it saved a new transaction: its date.
    void baseViewControllerItemSelected(UIBaseViewController* sender, const QVariant& item);

    // Calendar events.
    void calendarValueChanged();
    void calendarGridValueChanged();
    void calendarClearPeriod();
    // Today panel events.
    void loadTodayOverdue();
    void loadTodayDuesoon();
    void loadTodayPaid();
    void loadToday();

    // The logic observer: remembers the change and loads when the tab is in front.
    void reloadData();
    // Loads when a change is waiting.
    void checkReload();
    void setLocalizedText();
    void updateFrame();
    void refreshGui() override;
    // The logics let their observers go (the profile closes).
    void clearLogic();

    // TableViewDataSource / TableViewDelegate.
    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    void accessoryButtonTappedForRowWithIndexPath(UIBaseTableView* tableView,
                                                  const IndexPath& indexPath) override;

public slots:
    // The tab bar's signal that the user chose this screen's tab again.
    virtual void viewDidAppear(bool animated);
    void viewDidDisappear(bool animated);

protected:
    void loadView() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Private;
    struct Snapshot;
    struct Built;

    void observeLogics();
    void observeTransactionLogic();
    [[nodiscard]] Snapshot snapshot() const;
    void installLoad(const Built& built);
    // arraysInstalled: the built arrays are the calendar arrays the screen holds now.
    void installShown(const Built& built, bool arraysInstalled);
    void applyMarks(const Built& built);
    void redrawGrid();
    void accessoryButtonTap(QAbstractButton* button);
    void finishCheck(const TransactionPtr& prepared, const TransactionPtr& answer, bool stored);
    void updateDayMarks(const QDateTime& date);
    [[nodiscard]] bool isTabInFront() const;

    std::unique_ptr<Private> d;
};

} // namespace dorvask
