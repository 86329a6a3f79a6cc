#pragma once

#include "logic/TransactionLogicDelegate.h"
#include "ui/kit/BaseTableView.h"
#include "ui/kit/UIBaseViewController.h"

#include <QLatin1String>
#include <QList>

#include <memory>

class QAbstractButton;
class QLineEdit;

namespace dorvask {

class BillMainderCheckButton;
class Transaction;
class TransactionLogic;
class UIBarButtonItem;
class UIBaseTableView;
class UIImageView;
class UILabel;

// The transaction search the bill minder opens: a search field over a list of the registered
// and imported transactions that match, newest first, each a bill row whose check pays or
// takes back the transaction on the spot.
//
// While it exists the screen observes the open profile's transaction logic and searches again
// with the current text on every change the logic reports; while it is shown it is the logic's
// search delegate. From the start of a search until that search is over (answered, cancelled,
// replaced by a newer one, or the screen closed) the results ignore input and show a wait
// cursor, so nobody pays or opens a row that is about to be replaced. The search field, its
// cancel button and the close button stay live, so a slow search can always be left.
class SearchTransactionViewController : public UIBaseViewController,
                                        public TransactionLogicDelegate,
                                        public TableViewDataSource,
                                        public TableViewDelegate
{
    Q_OBJECT

public:
    using TransactionPtr = std::shared_ptr<Transaction>;

    static constexpr int kWidth = 540;
    static constexpr int kHeight = 620;
    static constexpr double kSearchBarHeight = 44;
    static constexpr QLatin1String kBackgroundImageName{"backgroundSearch.jpeg"};
    // How long the field waits before it takes the keyboard back after losing it.
    static constexpr int kRefocusDelayMs = 500;
    static constexpr QLatin1String kConductEvent{"ConductTransactionFromSearchForm"};
    static constexpr QLatin1String kRollbackEvent{"RollbackTransactionFromSearchForm"};

    explicit SearchTransactionViewController(QWidget* parent = nullptr);
    ~SearchTransactionViewController() override;

    // Puts a new search screen up as a form sheet in its own navigation stack (which shows the
    // close button) over `presenting` (the usual screen when null) and answers it.
    static SearchTransactionViewController* present(QWidget* presenting = nullptr);

    [[nodiscard]] QList<TransactionPtr> searchResultArray() const;
    void searchCompleted(const QList<TransactionPtr>& transactions) override;

    // Null while no profile is open.
    [[nodiscard]] TransactionLogic* transactionLogic() const;

    [[nodiscard]] QLineEdit* searchBar() const;
    [[nodiscard]] QAbstractButton* searchCancelButton() const;
    [[nodiscard]] UIBarButtonItem* closeButton() const;
    [[nodiscard]] UIBaseTableView* searchResultsTableView() const;
    [[nodiscard]] UIImageView* notFoundView() const;
    [[nodiscard]] UILabel* notFoundLabel() const;
    // Whether the not-found picture covers the list now.
    [[nodiscard]] bool isNotFoundShown() const;

    // Whether a search of this screen is running, its results ignoring input meanwhile.
    [[nodiscard]] bool isInputSuspended() const;
    // The user took the keyboard away from the field since it last had it.
    [[nodiscard]] bool keyboardHide() const;

    // Searches with the field's text (the search key, and every change the logic reports).
    void searchBarSearchButtonClicked();
    // The search bar's cancel: stops the search and closes the screen.
    void searchBarCancelButtonClicked();
    void closeButtonClick();
    // Pays a planned or automatic bill, takes back any other one; no question asked.
    void checkButtonClick(BillMainderCheckButton* button);
    // Opens the transaction in the editor; one that vanished meanwhile is not opened and the
    // logic tells its observers instead.
    void showTransaction(const TransactionPtr& transaction);

    void refreshGui() override;

    // Results list.
    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    void accessoryButtonTappedForRowWithIndexPath(UIBaseTableView* tableView,
                                                  const IndexPath& indexPath) override;

protected:
    void loadView() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Private;
    class InputSuspension;

    void searchBarTextChanged(const QString& text);
    // Gives the field the keyboard back unless the user moved it elsewhere meanwhile.
    void searchBarEditing();
    // A search's queue moved past it: when it gave no answer (it failed), its guard goes now.
    void searchSettled(quint64 token);
    void liftInputSuspension();
    void setSearchResultsTableViewBeauty();
    void updateNotFoundView();
    void stopBeingDelegate();
    void clearLogic();

    std::unique_ptr<Private> d;
};

} // namespace dorvask
