#pragma once

#include "model/OfxTransaction.h"
#include "ui/kit/PeriodView.h"
#include "ui/kit/UIBaseTableViewController.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QVariant>

#include <memory>

namespace dorvask {

class BillMainderCheckButton;
class Categories;
class OfxFileParser;
class OfxTransaction;
class Transaction;

// A small list of transactions shown in a popover, in one of two modes.
//
// Budget mode lists a budget line's transactions of a period (registered, imported, and the
// occurrences of planned and automatic ones), steps or chooses the period, adds a transaction
// for the line, opens one in the editor and conducts or rolls back an occurrence with its check
// button.
//
// Confirmation mode lists the stored transactions that a statement row may duplicate. A tap on
// one hands it back through itemSelected() (the item is the candidate, read it with
// candidateFromItem()) without opening anything and leaves the row selected; the row's
// accessory button opens the candidate's transaction in the editor, presented over the
// delegate's stack.
class TransactionListViewController : public UIBaseTableViewController, public PeriodViewDelegate
{
    Q_OBJECT

public:
    static constexpr double kRowHeight = 67;

    // Budget mode.
    explicit TransactionListViewController(QWidget* parent = nullptr);
    // Confirmation mode for one statement row. The parser is not owned: it belongs to the import
    // screen, which outlives every list opened for its rows.
    TransactionListViewController(const std::shared_ptr<OfxTransaction>& ofxTransaction,
                                  OfxFileParser* parser, QWidget* parent = nullptr);
    ~TransactionListViewController() override;

    [[nodiscard]] bool forOfx() const;
    [[nodiscard]] std::shared_ptr<OfxTransaction> ofxTransaction() const;
    [[nodiscard]] OfxFileParser* ofxParser() const;

    // The screen that hears of a chosen candidate (its itemSelected() is connected by the
    // caller) and over whose stack the editor opens in confirmation mode. Held weakly.
    [[nodiscard]] UIBaseViewController* delegate() const;
    void setDelegate(UIBaseViewController* delegate);

    // The candidate an itemSelected() of this list carries; null for anything else.
    [[nodiscard]] static std::shared_ptr<OfxTransaction> candidateFromItem(const QVariant& item);
    [[nodiscard]] static QVariant
    itemForCandidate(const std::shared_ptr<OfxTransaction>& candidate);

    // Budget mode: the line listed.
    [[nodiscard]] std::shared_ptr<Categories> category() const;
    void setCategory(const std::shared_ptr<Categories>& category);

    // The rows' transactions in order (in confirmation mode the candidates' transactions).
    [[nodiscard]] QList<std::shared_ptr<Transaction>> array() const;
    void setArray(const QList<std::shared_ptr<Transaction>>& array);
    // Confirmation mode: the candidates shown, in order.
    [[nodiscard]] QList<std::shared_ptr<OfxTransaction>> candidates() const;

    // The period kind (0 week, 1 month, 2 year, 3 custom) and its dates; a null date takes the
    // kind's own period around now. Called by the opener once the list is presented.
    void selectPeriod(int index, const QDateTime& beginDate, const QDateTime& endDate);
    [[nodiscard]] int selectedPeriod() const;
    void setSelectedPeriod(int index);
    [[nodiscard]] QDateTime beginDate() const;
    [[nodiscard]] QDateTime endDate() const;
    // Budget mode: the period bar; null before the view is loaded and in confirmation mode.
    [[nodiscard]] PeriodView* periodView() const;

    // PeriodViewDelegate
    void didSelectPeriod(int index, const QDateTime& beginDate, const QDateTime& endDate) override;
    void selectionChange(PeriodView* periodView) override;

    // Loads the rows again (the transaction logic changed).
    void reloadArrays();
    // Budget mode: a new transaction for the line, dated in the shown period.
    void addButtonClick();
    // Conducts the button's occurrence or rolls its conducted transaction back.
    void checkButtonClick(BillMainderCheckButton* button);
    // Opens the stored version of the transaction in the editor.
    void showTransaction(const std::shared_ptr<Transaction>& transaction);

    // True while neither a load nor a conduct or roll-back is pending; for tests and for
    // screens that wait on the list.
    [[nodiscard]] bool isIdle() const;

    [[nodiscard]] QSize contentSizeForViewInPopoverView() const override;
    // Also closes the period picker.
    void hideAllPopover() override;

    // TableViewDataSource / TableViewDelegate
    int numberOfSectionsInTableView(UIBaseTableView* tableView) override;
    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    void accessoryButtonClick(QAbstractButton* button) override;

signals:
    // A load, a conduct or a roll-back finished and the rows show its result.
    void arrayApplied();

protected:
    void loadView() override;

private:
    void observeTransactionLogic();
    void clearLogic();
    // Empties the rows and shows the load indicator over the table.
    void clearArrayAndShowLoadIndicator();
    // Loads the rows on the table's queue; the result lands on the main thread.
    void loadArrays();
    void applyLoad(const QList<std::shared_ptr<Transaction>>& rows, const QDateTime& begin);
    void applyCandidates();
    [[nodiscard]] QList<std::shared_ptr<Transaction>> candidateTransactions() const;
    void finishCheck(BillMainderCheckButton* button, const std::shared_ptr<Transaction>& prepared,
                     const std::shared_ptr<Transaction>& shown);
    void showTransactionController(const std::shared_ptr<Transaction>& transaction);

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace dorvask
