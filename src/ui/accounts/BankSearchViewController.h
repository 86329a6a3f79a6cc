#pragma once

#include "model/OfxBankInfo.h"
#include "ui/kit/UIBaseTableViewController.h"

#include <QList>

#include <memory>
#include <optional>

class QLineEdit;
class QMenu;

namespace dorvask {

class BankInfoViewController;
class OfxBankInfoLogic;
class UIThemeButton;

// The list of every known bank, searchable by name: the banks the user entered first, then the
// demonstration bank and the presets. It is the first screen of the bank-connection settings'
// bank popover.
//
// Choosing a row hands the bank to the opener through itemSelected as
// QVariant::fromValue(OfxBankInfo) and goes back one screen (as the popover's first screen it
// stays, and the opener closes the popover). The user's own banks can be opened in the bank
// editor (the row's accessory button), deleted (the row's context menu or the Delete key) and
// added (the add button in the top bar); presets are only chosen.
//
// The list is read once, on the first appearance behind the wait window, and again after a
// delete or after the editor stored a new bank; typing filters it in memory.
class BankSearchViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    static constexpr double kSearchBarWidth = 320;
    static constexpr double kSearchBarHeight = 42;
    // The wait window is drawn before the list is read.
    static constexpr int kLoadDelayMs = 10;
    // The wait window's "searching" text.
    static constexpr int kWaitTypeSearch = 12;
    static constexpr double kUserBankIndent = 10;

    explicit BankSearchViewController(QWidget* parent = nullptr);
    ~BankSearchViewController() override;

    // Null until the view loads.
    [[nodiscard]] QLineEdit* searchBar() const;
    [[nodiscard]] UIThemeButton* addButton() const;

    // Every bank as last read, and the ones the list shows.
    [[nodiscard]] QList<OfxBankInfo> dataSource() const;
    [[nodiscard]] QList<OfxBankInfo> tableData() const;
    // The bank open in the editor; none otherwise.
    [[nodiscard]] std::optional<OfxBankInfo> selectedItem() const;
    [[nodiscard]] bool dataLoaded() const;
    // Null while no profile is open.
    [[nodiscard]] OfxBankInfoLogic* ofxBankInfoLogic() const;
    // The editor opened last, while it is open.
    [[nodiscard]] BankInfoViewController* bankInfoController() const;

    // Reads every bank, shows them all and takes the wait window down.
    void loadBankList();
    // Shows the banks whose name contains the text, letter case aside; all for an empty text.
    void searchBankNameWithText(const QString& text);

    // Only the user's own banks are opened in the editor or deleted.
    [[nodiscard]] bool canEditRowAtIndexPath(const IndexPath& indexPath) const;
    // Deletes the row's bank and reads the whole list again; false when nothing was deleted.
    bool deleteRowAtIndexPath(const IndexPath& indexPath);
    // The row's "Delete" command, where a swipe would have uncovered it; null for a row that
    // cannot be deleted.
    QMenu* showDeleteMenuForRowAtIndexPath(const IndexPath& indexPath);
    // The open delete command; null when none is open.
    [[nodiscard]] QMenu* deleteMenu() const;

    // Pushes the editor for the bank (a user's own bank) with this screen as its receiver.
    void showBankInfo(const OfxBankInfo& bankInfo);
    // Pushes the editor for a new bank.
    void addButtonClick();

    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    void accessoryButtonClick(QAbstractButton* button) override;
    void refreshGui() override;
    void viewWillAppear() override;

public slots:
    // The bank editor's answer: the bank it stored.
    void baseViewControllerItemSelected(dorvask::UIBaseViewController* sender,
                                        const QVariant& item);

protected:
    void loadView() override;
    void showEvent(QShowEvent* event) override;
    // Up and Down move through the rows from the search bar, Return chooses, Delete offers the
    // delete command of the row at hand.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;

    void chooseRowAtIndexPath(const IndexPath& indexPath);
    void moveCurrentRow(int step);
    [[nodiscard]] std::optional<OfxBankInfo> bankAtIndexPath(const IndexPath& indexPath) const;
    [[nodiscard]] std::optional<IndexPath> indexPathOfBank(const QString& primaryKey) const;
    void deleteBank(const OfxBankInfo& bankInfo);
    void pushEditor(const std::optional<OfxBankInfo>& bankInfo);
};

} // namespace dorvask
