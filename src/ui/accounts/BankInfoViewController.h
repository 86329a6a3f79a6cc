#pragma once

#include "model/OfxBankInfo.h"
#include "ui/kit/UIBaseTableViewController.h"

#include <QList>

#include <memory>
#include <optional>

namespace dorvask {

class DirectConnectInfoButton;
class OfxBankInfoLogic;
class UITextEditTableViewCell;
class UIThemeButton;

// The connection data of one bank: its name, the OFX institution id and organisation, the
// server's address and the broker id. A bank the user entered (or a new one) can be changed and
// stored; a preset is only shown. Pushed by the bank search onto the popover's stack.
//
// Save checks the rows (name, id, organisation and address must not be empty; a stored bank may
// not take another stored bank's name), stores the bank and hands it to the search through
// itemSelected as QVariant::fromValue(OfxBankInfo), then goes back. Cancel goes back and leaves
// the stored bank as it was.
class BankInfoViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    // The rows, in order.
    enum Row
    {
        kBankNameRow = 0,
        kFiIdRow,
        kFiOrgRow,
        kFiUrlRow,
        kFiBrokerIdRow,
        kRowCount
    };

    static constexpr double kInfoButtonMargin = 10;

    // Without a bank the editor makes a new one of the user's.
    explicit BankInfoViewController(const std::optional<OfxBankInfo>& ofxBankInfo,
                                    QWidget* parent = nullptr);
    ~BankInfoViewController() override;

    // The bank shown, as stored; none for a new one.
    [[nodiscard]] std::optional<OfxBankInfo> ofxBankInfo() const;
    // A preset: shown, never changed.
    [[nodiscard]] bool isReadOnly() const;
    // Null while no profile is open.
    [[nodiscard]] OfxBankInfoLogic* ofxBankInfoLogic() const;

    // The rows, made with the screen.
    [[nodiscard]] QList<UITextEditTableViewCell*> cells() const;
    [[nodiscard]] UITextEditTableViewCell* cell(Row row) const;
    // What the row holds now.
    [[nodiscard]] QString rowText(Row row) const;
    // Null until the view loads; the Save button also for a preset.
    [[nodiscard]] UIThemeButton* saveButton() const;
    [[nodiscard]] UIThemeButton* cancelButton() const;
    [[nodiscard]] DirectConnectInfoButton* infoButton() const;

    // The checks, in the order Save runs them; each first trims spaces and tabs at both ends of
    // its row and writes the result back, and a failure tells the user.
    [[nodiscard]] bool checkData();
    [[nodiscard]] bool checkBankName();
    [[nodiscard]] bool checkFIId();
    [[nodiscard]] bool checkFIOrg();
    [[nodiscard]] bool checkFIUrl();

    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    void refreshGui() override;

public slots:
    void saveButtonClick();
    void closeButtonClick();
    void helpButtonClick();

protected:
    void loadView() override;

private:
    struct Private;
    std::unique_ptr<Private> d;

    void makeCells();
    [[nodiscard]] bool checkNotEmpty(Row row);
    void resignKeyboard();
    void goBack();
};

} // namespace dorvask
