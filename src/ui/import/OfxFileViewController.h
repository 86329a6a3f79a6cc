#pragma once

#include "ui/kit/UIBaseTableViewController.h"

#include <QList>
#include <QPointer>

#include <memory>

class QAbstractButton;

namespace dorvask {

class Balance;
class BalanceLogic;
class BalanceTableViewCell;
class OfxFile;
class OfxFileLogic;
class OfxFileParser;
class OfxTransaction;
class OfxTransactionTableViewCell;
class PopoverController;
struct StatementRefusal;
class TransactionLogic;
class UICustomAlertView;
class UICustomSectionHeader;
class UIThemeButton;

// One statement file on its way into the register: the account it goes to and its lines, each
// with a tick box. The user picks the account, ticks lines, edits a line in the row editor,
// looks at possible duplicates and imports the ticked lines; lines imported before are either
// replaced or skipped. The new lines are ticked when the file is read. A statement of another
// kind of account than the chosen one (a savings statement for a checking account) is imported
// only once the user has said so. The file is read once, when the screen first shows; a file that
// cannot be read is refused with the reason and the screen closes.
//
// The statement-file list pushes it onto its navigation stack; it pops itself after an import,
// a refusal or a cancel. A failed import keeps it open with the lines as they are stored.
class OfxFileViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    using LinePtr = std::shared_ptr<OfxTransaction>;
    using BalancePtr = std::shared_ptr<Balance>;

    static constexpr int kAccountSection = 0;
    static constexpr int kLinesSection = 1;
    static constexpr double kAccountRowHeight = 64;
    static constexpr double kLineRowHeight = 67;
    // The wait windows of reading and of importing.
    static constexpr int kReadWaitType = 9;
    static constexpr int kImportWaitType = 10;
    // The question whether to import the edited lines when leaving.
    static constexpr int kChangeAlertTag = 10;
    static constexpr int kReplaceAlertTag = 11;
    // The question whether a statement goes into an account of another kind.
    static constexpr int kAccountKindAlertTag = 12;
    // The Replace/Skip question's buttons.
    static constexpr int kReplaceButtonIndex = 0;
    static constexpr int kSkipButtonIndex = 1;

    explicit OfxFileViewController(const std::shared_ptr<OfxFile>& ofxFile,
                                   QWidget* parent = nullptr);
    ~OfxFileViewController() override;

    [[nodiscard]] std::shared_ptr<OfxFile> ofxFile() const;
    [[nodiscard]] OfxFileParser* ofxParser() const;
    [[nodiscard]] QList<LinePtr> changeArray() const;
    [[nodiscard]] bool isChange() const;
    [[nodiscard]] bool replace() const;
    [[nodiscard]] bool needToCheck() const;

    // Made when the view loads.
    [[nodiscard]] UIThemeButton* cancelButton() const;
    [[nodiscard]] UIThemeButton* importButton() const;
    [[nodiscard]] UIThemeButton* selectAllButton() const;
    [[nodiscard]] UIThemeButton* deselectAllButton() const;
    [[nodiscard]] UIBaseTableViewCell* emptyCashFlowCell() const;
    [[nodiscard]] BalanceTableViewCell* cashFlowCell() const;
    [[nodiscard]] UICustomSectionHeader* linesHeader() const;
    // The account picker's or the duplicate popup's popover while one is made.
    [[nodiscard]] PopoverController* popoverController() const;

    // The alert line a refused file shows: "OfxParseError", and below it the reason where the
    // user can act on it.
    [[nodiscard]] static QString refusalMessage(const StatementRefusal& refusal);

    void cancelButtonClick();
    void importButtonClick();
    void selectAll();
    void deselectAll();
    // Ticks the line at that index, or takes its tick away; the line's own box comes here.
    void checkButtonClick(int row);
    void ofxInfoButtonClick();

    void parseOfxFile();
    void import();
    void reloadAllTransactions();
    void cashFlowItemSelected(const BalancePtr& balance, bool first);
    // The answers of the account picker, the row editor and the duplicate popup.
    void baseViewControllerItemSelected(UIBaseViewController* sender, const QVariant& item);
    void alertViewClickedButtonAtIndex(int tag, int buttonIndex);

    void viewWillAppear() override;
    void hideAllPopover() override;
    void refreshGui() override;

    int numberOfSectionsInTableView(UIBaseTableView* tableView) override;
    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    QWidget* viewForHeaderInSection(UIBaseTableView* tableView, int section) override;
    double heightForHeaderInSection(UIBaseTableView* tableView, int section) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

protected:
    void loadView() override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void reload();
    void placeButtons();
    void leave();
    // The import proper, after the checks and the Replace/Skip answer.
    void importLines();
    void showAccountPicker();
    void showRowEditor(const LinePtr& line);
    [[nodiscard]] QRect rectOfRowInView(const IndexPath& indexPath) const;
    void setPopover(PopoverController* popover);

    std::shared_ptr<OfxFile> m_ofxFile;
    std::unique_ptr<OfxFileParser> m_ofxParser;
    std::shared_ptr<OfxFileLogic> m_ofxFileLogic;
    std::shared_ptr<TransactionLogic> m_transactionLogic;
    std::shared_ptr<BalanceLogic> m_balanceLogic;
    QPointer<UIBaseTableViewCell> m_emptyCashFlowCell;
    QPointer<BalanceTableViewCell> m_cashFlowCell;
    QPointer<UICustomSectionHeader> m_sectionHeader1;
    QPointer<UICustomSectionHeader> m_sectionHeader2;
    QPointer<UIThemeButton> m_cancelButton;
    QPointer<UIThemeButton> m_importButton;
    QPointer<UIThemeButton> m_selectAllButton;
    QPointer<UIThemeButton> m_deselectAllButton;
    QPointer<PopoverController> m_popoverController;
    QList<LinePtr> m_changeArray;
    bool m_isChange = false;
    bool m_replace = false;
    bool m_needToCheck = true;
    // The file is marked imported in the file memory once the import it belongs to succeeded.
    bool m_recordFileAfterImport = false;
    bool m_readStarted = false;
    // The user said the statement goes into the chosen account, though it is of another kind.
    bool m_accountKindConfirmed = false;
    bool m_leaving = false;
};

} // namespace dorvask
