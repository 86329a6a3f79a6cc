#pragma once

#include "ui/reports/FilterTableViewController.h"

#include <QPointer>

#include <optional>

namespace dorvask {

class UITextEditTableViewCell;

// The filter every report applies: the report period, the accounts, classes, payees,
// transaction types and categories to take, the cleared state and the grouping of the
// plan-versus-fact report. Each row opens its picker on the same navigation stack. There is no
// Save: every change is stored at once (by the picker, or here for the cleared state and the
// grouping) and the opener is told through itemSelected, with the filter as sender and no item,
// so the open report reloads while the filter is still up. A row's clear button sets it back
// to every item.
class ReportFilterViewController : public FilterTableViewController
{
    Q_OBJECT

public:
    static constexpr int kGroupSection = kOwnSection;

    explicit ReportFilterViewController(QWidget* parent = nullptr);
    ~ReportFilterViewController() override;

    [[nodiscard]] std::optional<BalanceList> balanceArray() const { return accounts(); }
    void setBalanceArray(std::optional<BalanceList> balanceArray)
    {
        setAccounts(std::move(balanceArray));
    }
    [[nodiscard]] int group() const;
    void setGroup(int group);
    [[nodiscard]] int reportClearedType() const { return clearedType(); }
    void setReportClearedType(int reportClearedType) { setClearedType(reportClearedType); }
    // An opener without a signal of its own to hand the notices on: told through its
    // baseViewControllerItemSelected slot. Held weakly.
    [[nodiscard]] QObject* delegate() const;
    void setDelegate(QObject* delegate);

    // Close dismisses a modal filter instead of popping it.
    [[nodiscard]] bool isModal() const;
    void setIsModal(bool isModal);

    // Null before the view loads.
    [[nodiscard]] UITextEditTableViewCell* groupCell() const;

    void closeButtonClick() override;
    void transactionClearedClearButtonClick();

protected:
    void loadOwnRows() override;
    [[nodiscard]] int ownRowCount() const override;
    [[nodiscard]] UIBaseTableViewCell* ownCell(int row) const override;
    void refreshOwnRows() override;
    [[nodiscard]] UIBaseViewController* ownPicker(int row) override;
    bool takeOwnChoice(UIBaseViewController* sender, const QVariant& item) override;
    [[nodiscard]] int allAccountsCount() const override;
    void filterChanged(UIBaseViewController* picker) override;

private:
    void showCleared();

    int m_group = 0;
    bool m_isModal = false;

    QPointer<UITextEditTableViewCell> m_groupCell;
    QPointer<QObject> m_delegate;
};

} // namespace dorvask
