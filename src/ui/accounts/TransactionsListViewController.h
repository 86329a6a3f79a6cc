#pragma once

#include "ui/kit/PeriodView.h"
#include "ui/kit/UIBaseTableViewController.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class QMenu;

namespace dorvask {

struct AccountRegisterOrder;
class Balance;
class BalanceTransactionTableViewCell;
class PopoverController;
class BalanceLogic;
class TransactionLogic;
class Transaction;
class TransactionsListHeader;
class UIBarButtonItem;
class UICheckButton;
class UIImageView;
class UIPopover;

// The detail side of the accounts tab: the transactions of an account group, of one account with
// running balances, or of an account's last import (all of them, or those with duplicates each
// followed by its duplicates), for the period chosen in the navigator of its top bar.
//
// Content codes: 1 all assets, 2 cash, 3 other assets, 4 all liabilities, 5 credit cards,
// 6 other liabilities, 7 all accounts, 8 one account with running balances, 9 that account's
// last import, 10 its possible duplicates. Callers set the account before the code.
//
// Rows are read on the table's loading queue and installed on the main thread; running
// balances are computed off the main thread but written into the rows' transactions only here.
class TransactionsListViewController : public UIBaseTableViewController, public PeriodViewDelegate
{
    Q_OBJECT

public:
    static constexpr int kContentAllAssets = 1;
    static constexpr int kContentCash = 2;
    static constexpr int kContentOtherAssets = 3;
    static constexpr int kContentAllLiabilities = 4;
    static constexpr int kContentCreditCards = 5;
    static constexpr int kContentOtherLiabilities = 6;
    static constexpr int kContentAllAccounts = 7;
    static constexpr int kContentAccount = 8;
    static constexpr int kContentLastImported = 9;
    static constexpr int kContentDuplicates = 10;

    // Navigator indexes of the period kinds.
    static constexpr int kPeriodDay = 0;
    static constexpr int kPeriodWeek = 1;
    static constexpr int kPeriodMonth = 2;
    static constexpr int kPeriodCustom = 3;

    static constexpr double kRowHeight = 44;
    static constexpr double kHeaderHeight = 55;
    // The tab whose selection lets loads run.
    static constexpr int kAccountsTabIndex = 1;

    explicit TransactionsListViewController(QWidget* parent = nullptr);
    ~TransactionsListViewController() override;

    // ---- What is shown -----------------------------------------------------------------

    [[nodiscard]] int contentType() const;
    // Switches the columns and the navigator for the content and reloads the rows.
    void setContentType(int contentType);
    [[nodiscard]] std::shared_ptr<Balance> object() const;
    // The account of contents 8 to 10; set it before setContentType().
    void setObject(const std::shared_ptr<Balance>& object);

    // The rows in display order; replaced on the main thread only.
    [[nodiscard]] QList<std::shared_ptr<Transaction>> transactions() const;

    [[nodiscard]] QDateTime beginDate() const;
    [[nodiscard]] QDateTime endDate() const;

    // The account list of the same tab; held weakly. The register switches its role when the
    // split view hides or shows it.
    [[nodiscard]] UIBaseViewController* balanceListViewController() const;
    void setBalanceListViewController(UIBaseViewController* controller);

    // Null until the view loads or while no profile is open.
    [[nodiscard]] TransactionLogic* transactionLogic() const;
    [[nodiscard]] BalanceLogic* balanceLogic() const;

    // Null until the view loads.
    [[nodiscard]] PeriodView* periodView() const;
    [[nodiscard]] TransactionsListHeader* headerView() const;
    [[nodiscard]] UIImageView* headerLeft() const;
    [[nodiscard]] UIImageView* headerRight() const;
    [[nodiscard]] UIImageView* backgroundTableImageView() const;

    // Set when a load was skipped (another tab shown) or the content always reloads; the next
    // appearance then loads.
    [[nodiscard]] bool needLoadTransaction() const;
    void setNeedLoadTransaction(bool needLoadTransaction);

    // ---- Loading ------------------------------------------------------------------------

    // A full reload: empties the table, then loads on the table's loading queue.
    void reloadTransactions();
    // The first half of a full reload, on the main thread.
    void clearTransactionArray();
    // Queues the second half on the table's loading queue.
    void loadTransactionArray();

    // Observer call of both logics: reload, keeping the old rows until the new ones are in.
    void loadTransactionArrayTarget();
    // Only redraws the rows held.
    void liteSelectorPerformLogic();
    // The profile is going away: forget both logics.
    void clearLogic();

    // ---- Period -------------------------------------------------------------------------

    // Applies the navigator's period kind: day, week and month from today; custom with the dates
    // given, which are saved. Any other index changes nothing.
    void setPeriodDateAndReloadText(const QDateTime& beginDate, const QDateTime& endDate);
    void didSelectPeriod(int index, const QDateTime& beginDate, const QDateTime& endDate) override;
    void selectionChange(PeriodView* periodView) override;
    // The navigator's clear button: back to the whole account.
    void clearHeaderStatus();

    // ---- Split view ---------------------------------------------------------------------

    // The account list goes into a popover: the register keeps it and offers a top-bar button
    // titled buttonTitle that shows it.
    void splitViewWillHideViewController(UIPopover* popover, const QString& buttonTitle);
    // The account list is back beside the register.
    void splitViewWillShowViewController();
    [[nodiscard]] UIPopover* splitPopoverController() const;
    void showPopoverForSplitView();

    // ---- Row actions ----------------------------------------------------------------------

    // Opens the editor on a new registered transaction dated by the period on screen, with the
    // account list's chosen account; from the last-import views the register then goes back to
    // the whole account.
    virtual void addButtonTap();
    // The date a new transaction gets for the period kind and dates shown at `now`: a one-day
    // custom period its day; a week or custom period its begin when it lies wholly before or
    // after now (it ends with the last second of its last day), else now; a day or month
    // period today's day number in the begin's month at midnight, carried into the next month
    // when that month is shorter.
    [[nodiscard]] static QDateTime newTransactionDate(int periodKind, const QDateTime& beginDate,
                                                      const QDateTime& endDate,
                                                      const QDateTime& now);

    // Opens the row's transaction in the editor, or its stored counterpart when a change is
    // still to be told; a transaction that is gone is not opened.
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    void showTransaction(const std::shared_ptr<Transaction>& transaction);
    // The editor closed: the opened row loses its selection.
    void deselectRowAtIndexPath();

    // A row's check box, already toggled.
    virtual void isClearedButtonTap(UICheckButton* button);
    // Cleared saves still running; the register hears neither logic until they are done.
    [[nodiscard]] int countRemoveTarget() const;

    // Every row but an opening balance may be deleted.
    [[nodiscard]] bool canDeleteRowAtIndexPath(const IndexPath& indexPath) const;
    // The row's one-item menu offering "Delete", shown at the row; null for a row that cannot be
    // deleted. The row's rightmost value gives way while the menu is open.
    QMenu* showDeleteMenuForRow(int row, const QPoint& globalPosition = QPoint());
    // The delete menu on screen; null when none is.
    [[nodiscard]] QMenu* deleteMenu() const;
    // Deletes the row's transaction without reloading the register; running balances of the
    // rows left are computed again. When the store refuses, the row comes back.
    void commitDeleteRowAtIndexPath(const IndexPath& indexPath);

    // A row's category icon in the last-imported view: the category grid in a popover.
    virtual void categoryCellTap(BalanceTransactionTableViewCell* cell);
    // The category grid's pick; the category spreads to the matching rows of the last import.
    void baseViewControllerItemSelected(dorvask::UIBaseViewController* sender,
                                        const QVariant& item);
    [[nodiscard]] PopoverController* categoryPopover() const;
    // The transaction whose category is being chosen; null when none is.
    [[nodiscard]] std::shared_ptr<Transaction> currentTransactionForCategory() const;

    // ---- Screen -------------------------------------------------------------------------

    void setLocalizedText();
    void refreshGui() override;
    void hideAllPopover() override;
    void viewWillAppear() override;
    // Hides the top bar's picture and loads when a load is due.
    void viewDidAppear();

    int numberOfSectionsInTableView(UIBaseTableView* tableView) override;
    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    double heightForHeaderInSection(UIBaseTableView* tableView, int section) override;
    QWidget* viewForHeaderInSection(UIBaseTableView* tableView, int section) override;
    // The place's style, then even rows let the paper show through.
    void willDisplayCell(UIBaseTableView* tableView, UIBaseTableViewCell* cell,
                         const IndexPath& indexPath) override;

    // The amount colour of a transfer row in the content, as seen from `object` in contents 8
    // to 10; `own` when no rule applies.
    [[nodiscard]] static QColor transferColor(int contentType, const Transaction& transfer,
                                              const std::shared_ptr<Balance>& object,
                                              const QColor& own);

protected:
    void loadView() override;
    void showEvent(QShowEvent* event) override;
    // The Delete key on the selected row opens its delete menu.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Joins or leaves the observers of both logics.
    void observeLogics();
    void stopObservingLogics();
    // A cleared save came back on the main thread: stored or not, or no answer when a later
    // tick of the same box superseded it.
    void finishClearedSave(const std::shared_ptr<Transaction>& transaction, bool captured,
                           std::optional<bool> stored);
    // Running balances of the rows left after a delete.
    void recomputeBalancesAfterDelete();
    void recomputePagedBalancesAfterDelete();
    [[nodiscard]] int rowOfTransaction(const std::shared_ptr<Transaction>& transaction) const;
    [[nodiscard]] BalanceTransactionTableViewCell*
    cellOfTransaction(const std::shared_ptr<Transaction>& transaction) const;

    // The second half of a load, on the main thread; only the newest load installs its rows
    // and the running balances computed for exactly those rows.
    void installTransactionArray(quint64 generation, int content,
                                 const std::shared_ptr<Balance>& account,
                                 const QList<std::shared_ptr<Transaction>>& rows,
                                 const QList<double>& runningBalances, const QList<qint64>& places,
                                 const std::shared_ptr<const AccountRegisterOrder>& accountOrder);
    // A group register's first page, shown while its whole order is read.
    void installRegisterHead(quint64 generation, const QList<qint64>& places,
                             const QList<std::shared_ptr<Transaction>>& rows,
                             const QList<double>& runningBalances = {});
    // A paged register reads the page of a row not read yet and lets the longest unused page
    // go when more are held than it keeps.
    void readPageOfRow(int row);
    void keepPage(int page);
    void readNextPageAhead(int row);
    void installPageAhead(int page, qsizetype first, const QList<qint64>& places,
                          const std::shared_ptr<const AccountRegisterOrder>& order,
                          const QList<std::shared_ptr<Transaction>>& read,
                          const QList<double>& balances);

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace dorvask
