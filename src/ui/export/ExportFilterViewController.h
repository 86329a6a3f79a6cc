#pragma once

#include "ui/reports/FilterTableViewController.h"

#include <QPointer>
#include <QSize>

#include <array>
#include <optional>

namespace dorvask {

class ItemTableViewCell;

// The filter of the export screen, shown in its popover: the export period, the classes,
// accounts, payees, transaction types and categories to take, the cleared state, and the date
// form and account kind of a QIF file. Each row opens its picker on the popover's stack; the
// report filter's pickers work in their export mode and store each change themselves, the
// cleared state and the two QIF options are stored here. There is no Save: every choice is
// stored at once and survives the screen.
//
// A stored option of no known kind reads as the one the export then uses.
class ExportFilterViewController : public FilterTableViewController
{
    Q_OBJECT

public:
    static constexpr int kQifSection = kOwnSection;
    // Rows of the QIF section.
    static constexpr int kQifDateFormatRow = 0;
    static constexpr int kQifAccountTypeRow = 1;
    static constexpr int kQifRows = 2;
    // Tall enough for every row without scrolling.
    static constexpr QSize kPopoverSize{320, 540};

    explicit ExportFilterViewController(QWidget* parent = nullptr);
    ~ExportFilterViewController() override;

    [[nodiscard]] std::optional<BalanceList> cashFlowArray() const { return accounts(); }
    void setCashFlowArray(std::optional<BalanceList> cashFlowArray)
    {
        setAccounts(std::move(cashFlowArray));
    }
    [[nodiscard]] int exportClearedType() const { return clearedType(); }
    void setExportClearedType(int exportClearedType) { setClearedType(exportClearedType); }
    [[nodiscard]] int qifDateFormat() const;
    void setQifDateFormat(int qifDateFormat);
    [[nodiscard]] int accountType() const;
    void setAccountType(int accountType);

    // Null before the view loads.
    [[nodiscard]] ItemTableViewCell* qifCell(int row) const;

    // Takes the popover down; the export screen hears of it as of any closing.
    void closeButtonClick() override;

protected:
    void loadOwnRows() override;
    [[nodiscard]] int ownRowCount() const override;
    [[nodiscard]] UIBaseTableViewCell* ownCell(int row) const override;
    void refreshOwnRows() override;
    [[nodiscard]] UIBaseViewController* ownPicker(int row) override;
    bool takeOwnChoice(UIBaseViewController* sender, const QVariant& item) override;
    [[nodiscard]] int allAccountsCount() const override;
    void filterChanged(UIBaseViewController* picker) override;
    void preparePicker(UIBaseViewController* picker) override;

private:
    int m_qifDateFormat = 0;
    int m_accountType = 0;

    std::array<QPointer<ItemTableViewCell>, kQifRows> m_qifCells;
};

} // namespace dorvask
