#pragma once

#include "ui/kit/UIBaseTableViewController.h"

#include <QList>

#include <array>
#include <memory>
#include <optional>

class QMenu;

namespace dorvask {

class Balance;
class BalanceAddCellView;
class BalanceLogic;
class BalanceSectionHeaderView;
class BalanceViewController;
class LoadIndicatorView;
class UIHelpView;

// The account picker: the open profile's accounts of one group, picked with a tap and handed to
// the opener through itemSelected (the Balance as keyedobject::toVariant, tag() unchanged). In
// edit mode it is a small account manager: add rows per kind, opening the account editor,
// delete and reorder.
//
// Groups: 0 cash accounts and credit cards, 1 other assets, 2 credit cards and other
// liabilities, 3 every account.
class SelectBalanceListViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    using BalancePtr = std::shared_ptr<Balance>;
    using BalanceList = QList<BalancePtr>;

    static constexpr double kHeaderHeight = 67;
    static constexpr double kAddRowHeight = 40;
    static constexpr double kRowHeight = 67;
    static constexpr int kHelpFadeInMs = 700;
    static constexpr int kHelpFadeOutMs = 500;

    explicit SelectBalanceListViewController(qint32 balanceType, QWidget* parent = nullptr);
    ~SelectBalanceListViewController() override;

    [[nodiscard]] qint32 balanceType() const;
    // Pushed onto a navigation stack: shows a back button.
    [[nodiscard]] bool isModal() const;
    void setIsModal(bool isModal);

    // -- picker helper: public

    // Null while no profile is open.
    [[nodiscard]] BalanceLogic* balanceLogic() const;

    // The lists last loaded, by kind; a kind the group does not use stays empty.
    [[nodiscard]] BalanceList cashFlowAssetsArray() const;
    [[nodiscard]] BalanceList cashFlowLiabilitiesArray() const;
    [[nodiscard]] BalanceList assetsArray() const;
    [[nodiscard]] BalanceList liabilitiesArray() const;

    // The header and add row of a kind (0 to 3); null for any other.
    [[nodiscard]] BalanceSectionHeaderView* kindHeader(int balanceType) const;
    [[nodiscard]] BalanceAddCellView* addCell(int balanceType);
    // Null until the view loads.
    [[nodiscard]] UIHelpView* helpView() const;
    // The account editor opened last, while it is open.
    [[nodiscard]] BalanceViewController* balanceController() const;

    [[nodiscard]] bool isEditing() const;
    // Until the first load has been shown.
    [[nodiscard]] bool firstRun() const;

    // The kind (0 to 3) a section lists; -1 past the last section.
    [[nodiscard]] int kindOfSection(int section) const;
    // The account list shown in a section; none past the last section.
    [[nodiscard]] std::optional<BalanceList> sourceArray(int section) const;
    // Null for an add row or a row past the end.
    [[nodiscard]] BalancePtr balanceAtIndexPath(const IndexPath& indexPath) const;

    // Reads the group's lists on the table's loading queue and shows them on the main thread.
    void loadArrays();
    // The account logic's observer call: accounts or their sums changed.
    void loadArraysTarget();

    void editButtonClick();
    void doneButtonClick();

    // Opens the account editor over the picker; the lists follow its save through the account
    // logic.
    void showBalanceController(const BalancePtr& balance, bool isNew);
    // A new account of the kind, in the editor.
    void addBalance(qint32 balanceType);

    // Edit mode only: live accounts can be deleted, every account row can be moved.
    [[nodiscard]] bool canEditRowAtIndexPath(const IndexPath& indexPath) const;
    [[nodiscard]] bool canMoveRowAtIndexPath(const IndexPath& indexPath) const;
    // Where a row dropped at proposed lands: inside its own section, never above the add row.
    [[nodiscard]] IndexPath
    targetIndexPathForMoveFromRowAtIndexPath(const IndexPath& source,
                                             const IndexPath& proposed) const;
    // Moves the account and stores the whole kind's new order as one change. False when nothing
    // moved; when the store failed the stored order shows again.
    bool moveRowAtIndexPath(const IndexPath& source, const IndexPath& proposed);
    // Deletes the row's account through the account logic; false when it did not.
    bool deleteRowAtIndexPath(const IndexPath& indexPath);
    // A row's delete button: asks first, as the account editor does, and deletes the account
    // asked about only when the user confirms.
    void askDeleteRowAtIndexPath(const IndexPath& indexPath);
    // The open delete question; null when none is open.
    [[nodiscard]] QMenu* deleteSheet() const;

    void showHelp(int balanceType);
    void closeHelp();

    void refreshGui() override;

    int numberOfSectionsInTableView(UIBaseTableView* tableView) override;
    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    double heightForHeaderInSection(UIBaseTableView* tableView, int section) override;
    QWidget* viewForHeaderInSection(UIBaseTableView* tableView, int section) override;
    void willDisplayCell(UIBaseTableView* tableView, UIBaseTableViewCell* cell,
                         const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

protected:
    void loadView() override;
    // Rows are dragged with the mouse in edit mode.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;

    [[nodiscard]] QList<int> shownKinds() const;
    [[nodiscard]] int editOffset() const;
    void installArrays(std::array<BalanceList, 4> arrays);
    void loadSectionHeaders();
    void setEditing(bool editing);
    void updateBarButtons();
    void showTableLoadIndicator();
    // The row under a point of the table's content, a header counting as its section's first
    // row; none outside every section.
    [[nodiscard]] std::optional<IndexPath> indexPathAtContentPoint(const QPoint& point) const;
    void placeDeleteButton(UIBaseTableViewCell* cell);
    [[nodiscard]] bool deleteBalance(const BalancePtr& balance);
};

} // namespace dorvask
