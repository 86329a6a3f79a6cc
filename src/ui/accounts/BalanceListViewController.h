#pragma once

#include "logic/BalanceLogicDelegate.h"
#include "ui/kit/UIBaseTableViewController.h"

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QSize>

#include <array>
#include <memory>
#include <optional>

class QAbstractButton;
class QMenu;
class QPropertyAnimation;

namespace dorvask {

class Balance;
class BalanceAddCellView;
class BalanceLogic;
class BalanceSectionHeaderView;
class BalanceStatusViewController;
class BalanceTableViewCell;
class PopoverController;
class CurrencyLogic;
class TransactionLogic;
class TransactionsListViewController;
class UICustomSegmentedControl;
class UIHelpView;
class UILabel;
class UISyncButton;

// The master side of the accounts tab: the open profile's accounts by kind under one of three
// groupings (assets, liabilities, all), each kind under a header with its total in the default
// currency and the grouping under a top header with the grouping's total. Choosing a header or
// an account tells the register beside it what to show.
//
// The kind lists are read on the table's loading queue as copies the account logic hands out
// under its lock, and stored on the main thread; totals are summed on the main thread, where
// the account logic publishes its sums.
class BalanceListViewController : public UIBaseTableViewController, public BalanceLogicDelegate
{
    Q_OBJECT

public:
    using BalancePtr = std::shared_ptr<Balance>;
    using BalanceList = QList<BalancePtr>;

    // Groupings (cashflow_selection) and the chooser's segments.
    static constexpr int kGroupingAssets = 0;
    static constexpr int kGroupingLiabilities = 1;
    static constexpr int kGroupingTotal = 2;

    static constexpr double kHeaderHeight = 67;
    static constexpr double kRowHeight = 67;
    // A chosen credit card with reconciliation, bank connection and a computed sum shows its
    // available line as well.
    static constexpr double kTallRowHeight = 90;
    static constexpr double kAddRowHeight = 40;
    static constexpr int kRefreshGuiDelayMs = 500;
    static constexpr int kSelectRowDelayMs = 50;
    static const QSize kContentSize;

    explicit BalanceListViewController(QWidget* parent = nullptr);
    ~BalanceListViewController() override;

    // ---- Headers and controls ----------------------------------------------------------

    [[nodiscard]] BalanceSectionHeaderView* sectionHeaderAllAssets() const;
    [[nodiscard]] BalanceSectionHeaderView* sectionHeaderCashFlowAssets() const;
    [[nodiscard]] BalanceSectionHeaderView* sectionHeaderAssets() const;
    [[nodiscard]] BalanceSectionHeaderView* sectionHeaderAllLiabilities() const;
    [[nodiscard]] BalanceSectionHeaderView* sectionHeaderCashFlowLiabilities() const;
    [[nodiscard]] BalanceSectionHeaderView* sectionHeaderLiabilities() const;
    [[nodiscard]] BalanceSectionHeaderView* sectionHeaderTotal() const;
    // The header of an account kind (0 to 3); null for any other.
    [[nodiscard]] BalanceSectionHeaderView* kindHeader(int balanceType) const;
    // The top header of a grouping; null for any other.
    [[nodiscard]] BalanceSectionHeaderView* groupingHeader(int grouping) const;

    // Null until the view loads.
    [[nodiscard]] UICustomSegmentedControl* segmentControll() const;
    [[nodiscard]] QAbstractButton* actionButton() const;
    [[nodiscard]] UISyncButton* updateButton() const;
    [[nodiscard]] UILabel* statusLabel() const;
    [[nodiscard]] UIHelpView* helpView() const;

    // ---- State -------------------------------------------------------------------------

    [[nodiscard]] int cashflow_selection() const;
    // The chosen account's table section and its index in its kind list; -1 when none.
    [[nodiscard]] int selectedSectionForRow() const;
    [[nodiscard]] int selectedRowIndex() const;

    [[nodiscard]] BalanceList cashFlowAssetsArray() const;
    [[nodiscard]] BalanceList cashFlowLiabilitiesArray() const;
    [[nodiscard]] BalanceList assetsArray() const;
    [[nodiscard]] BalanceList liabilitiesArray() const;
    // The list of a kind (0 to 3); empty for any other.
    [[nodiscard]] BalanceList arrayOfKind(int balanceType) const;

    [[nodiscard]] bool needReload() const;
    [[nodiscard]] bool firstLoad() const;

    // Null while no profile is open or once the profile closed.
    [[nodiscard]] BalanceLogic* balanceLogic() const;

    // The register of the same tab; held weakly.
    [[nodiscard]] TransactionsListViewController* transactionListViewController() const;
    void setTransactionListViewController(TransactionsListViewController* controller);

    // The page whose visibility tells whether the accounts tab is the one shown; the list itself
    // until the tab's split view sets itself.
    void setTabPage(QWidget* page);
    [[nodiscard]] bool isTabShown() const;

    // Edit mode lists the deleted accounts after the live ones, gives every kind of the
    // grouping its section and each such section a first row for adding. Entering or leaving
    // it reads the lists again.
    [[nodiscard]] bool isEditing() const;
    void setEditing(bool editing);

    // ---- Accounts and rows --------------------------------------------------------------

    // The account of the table's selected row; null when none.
    [[nodiscard]] BalancePtr getCurrentBalance() const;
    // Shows the account's grouping and marks its row; an account the list lacks changes nothing.
    void setCurrentBalance(const BalancePtr& balance);
    // Null for section 0, the add rows and places past the lists.
    [[nodiscard]] BalancePtr balanceAtIndexPath(const IndexPath& indexPath) const;
    // The kind list shown in a table section; none for section 0 and past the last section.
    [[nodiscard]] std::optional<BalanceList> sourceArray(int section) const;
    // The kind (0 to 3) shown in a table section; -1 for section 0 and past the last.
    [[nodiscard]] int kindOfSection(int section) const;
    // The table section of a kind in the current grouping; -1 when it has none.
    [[nodiscard]] int sectionOfKind(int balanceType) const;
    [[nodiscard]] BalanceTableViewCell* cellAt(const IndexPath& indexPath) const;

    void reloadTableViewAndSaveSelection();

    // ---- Loading and totals ------------------------------------------------------------

    // Reads the four kind lists on the table's loading queue and installs them on the main
    // thread, then restores the chosen row.
    void loadArrays();
    void loadSectionHeaders();
    void clearArrays();
    void clearSectionHeaders();

    // ---- Choosing ----------------------------------------------------------------------

    void sectionAllAssetsTap();
    void sectionCashFlowAssetsTap();
    void sectionAssetsTap();
    void sectionAllLiabilitiesTap();
    void sectionCashFlowLiabilitiesTap();
    void sectionLiabilitesTap();
    void sectionTotalTap();
    void showAssets();
    void showLiabilities();
    void showTotal();
    void unselectAll();
    // Tells the register the account of the row, then selects the row.
    void selectCFItem(const IndexPath& indexPath);

    // ---- Notifications -----------------------------------------------------------------

    // An account, its sums or its status changed, or a transaction was (un)registered.
    void balanceChange() override;
    // The account logic's list changed.
    void balanceLogicChange();
    // The profile is closing: forget the logics.
    void clearLogic();
    void setLocalizedText();

    // ---- Footer controls and edit mode ------------------------------------------------

    // Images of the action button: done while editing, edit otherwise.
    static constexpr const char* kAcceptButtonImage = "acceptButtonN";
    static constexpr const char* kEditButtonImage = "editButtonN";
    static constexpr int kHelpFadeInMs = 700;
    static constexpr int kHelpFadeOutMs = 500;
    static constexpr int kStatusFadeInMs = 1000;
    static constexpr int kStatusFadeOutMs = 1000;
    static constexpr int kStatusSummaryFadeOutMs = 10000;
    static constexpr int kMoveReloadDelayMs = 100;

    // The chooser switches the grouping and opens the register on it; a grouping without
    // accounts opens in edit mode, which the next switch closes again.
    void segmentedControlValueChanged();
    void editDoneButtonClick();
    void editButtonClick();
    void doneButtonClick();
    [[nodiscard]] bool automaticEdit() const;
    // The name of the action button's picture now.
    [[nodiscard]] QString actionButtonImageName() const;
    // Closes the help and, unless an account row was just chosen, edit mode.
    void viewDidDisappear();

    // Opens the account editor on a new account of the kind (0 to 3); another kind is refused.
    void addBalance(int balanceType);
    void addCashFlowAssets();
    void addCashFlowLiabilities();
    void addAssets();
    void addLiabilities();
    void editBalance(const BalancePtr& balance);
    // The add operation of the add row of a section; none outside edit mode or the kinds.
    void addBalanceForSection(int section);

    // Editing rules, as a table with editable rows asks them.
    enum class EditingStyle
    {
        None,
        Delete,
    };
    [[nodiscard]] EditingStyle editingStyleForRowAtIndexPath(const IndexPath& indexPath) const;
    [[nodiscard]] bool canEditRowAtIndexPath(const IndexPath& indexPath) const;
    [[nodiscard]] bool canMoveRowAtIndexPath(const IndexPath& indexPath) const;
    // Where a dragged row may land: within its own kind, under the add row, never onto a
    // deleted account's place.
    [[nodiscard]] IndexPath
    targetIndexPathForMoveFromRowAtIndexPath(const IndexPath& source,
                                             const IndexPath& proposed) const;
    // Stores the new order of the kind in one change; false (and the stored order shown again)
    // when the move is refused or not stored.
    bool moveRowAtIndexPath(const IndexPath& source, const IndexPath& destination);
    // Deletes the row's account (Delete style) and shows the whole grouping.
    void commitEditingStyle(EditingStyle style, const IndexPath& indexPath);
    // The row's one-item "Delete" menu at the row (its context menu and the Delete key); null
    // when the row cannot be deleted. The menu deletes itself once closed.
    ::QMenu* showDeleteMenuForRowAtIndexPath(const IndexPath& indexPath);
    [[nodiscard]] ::QMenu* deleteMenu() const;
    // The row under a point of the table's viewport; none over headers and empty space.
    [[nodiscard]] std::optional<IndexPath> indexPathAtPoint(const QPoint& viewportPoint) const;

    void showHelpViewWithText(const QString& text);
    void sectionHeaderCashFlowAssetsHelpButtonClick();
    void sectionHeaderAssetsHelpButtonClick();
    void sectionHeaderCashFlowLiabilitiesHelpButtonClick();
    void sectionHeaderLibilitiesHelpButtonClick();
    void closeHelp();
    [[nodiscard]] bool isHelpShown() const;

    virtual void showLoadIndicator();
    void showStatusDownload();
    // The status line's running fade; null when none runs.
    [[nodiscard]] QPropertyAnimation* statusAnimation() const;
    [[nodiscard]] QPropertyAnimation* helpAnimation() const;

    void updateButtonClick();
    // The answer to the direct-connect offer: 0 cancel, 1 set up.
    void alertViewClickedButtonAtIndex(int buttonIndex);
    static constexpr int kDirectConnectOfferTag = 7102;

    void directConnectSyncBegin() override;
    void directConnectSyncCompleteAndShowItem(const std::shared_ptr<Balance>& account) override;
    void directConnectSyncCompleteAndShowText(const QString& text) override;

    // Opens the status popover of the cell's account at its status button and chooses the row.
    void ofxInfoButtonClick(BalanceTableViewCell* cell);
    void popoverControllerDidDismissPopover();
    void hideAllPopover() override;
    [[nodiscard]] PopoverController* currentPopover() const;

    // ---- Screen ------------------------------------------------------------------------

    [[nodiscard]] UIBaseTableView* getTableView() const;
    [[nodiscard]] QSize contentSizeForViewInPopoverView() const override;
    void refreshGui() override;
    // Loads when a load is due; the first one also opens the register on the cash accounts.
    void viewDidAppear();

    int numberOfSectionsInTableView(UIBaseTableView* tableView) override;
    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    double heightForHeaderInSection(UIBaseTableView* tableView, int section) override;
    QWidget* viewForHeaderInSection(UIBaseTableView* tableView, int section) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

protected:
    void loadView() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;

    // The kinds of the current grouping in section order, without the empty ones outside edit
    // mode.
    [[nodiscard]] QList<int> shownKinds() const;
    [[nodiscard]] QList<int> groupingKinds() const;
    [[nodiscard]] int editOffset() const;
    void installArrays(std::array<BalanceList, 4> arrays);
    void selectStoredRow(int rowOffset);
    void tapHeader(BalanceSectionHeaderView* header, int contentType);
    void showGrouping(int grouping);
    void chooseSegmentSilently(int grouping);
    void fadeOutStatusLabel(int durationMs);
    void fadeInStatusLabel(const QString& text);
    void updateActionButtonImage();
    void loadIfDue();
    void setHelpButtonsShown(bool shown);
    void reloadAndSelectAfterLoad();
    void setupAddCell(BalanceAddCellView* cell, int section);
    void setupBalanceCell(BalanceTableViewCell* cell);
    void tapGroupingHeader();
    void watchOrientation();
};

} // namespace dorvask
