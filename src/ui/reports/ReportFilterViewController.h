#pragma once

#include "ui/kit/UIBaseTableViewController.h"

#include <QDateTime>
#include <QList>
#include <QPointer>

#include <array>
#include <memory>
#include <optional>

namespace dorvask {

class Balance;
class Categories;
class ClassType;
class ItemTableViewCell;
class Payee;
class PeriodTableViewCell;
class TransactionType;
class UITextEditTableViewCell;

// The filter every report applies: the report period, the accounts, classes, payees,
// transaction types and categories to take, the cleared state and the grouping of the
// plan-versus-fact report. Each row opens its picker on the same navigation stack. There is no
// Save: every change is stored at once (by the picker, or here for the cleared state and the
// grouping) and the opener is told through itemSelected, with the filter as sender and no item,
// so the open report reloads while the filter is still up. A row's clear button sets it back
// to every item.
//
// The values are read from the settings once, when the screen is made, and then follow the
// pickers; an absent list (none) leaves its row as it is, an empty one means every item.
class ReportFilterViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    using BalanceList = QList<std::shared_ptr<Balance>>;
    using ClassTypeList = QList<std::shared_ptr<ClassType>>;
    using PayeeList = QList<std::shared_ptr<Payee>>;
    using TransactionTypeList = QList<std::shared_ptr<TransactionType>>;
    using CategoryList = QList<std::shared_ptr<Categories>>;

    static constexpr int kPeriodSection = 0;
    static constexpr int kListSection = 1;
    static constexpr int kGroupSection = 2;
    // Rows of the list section.
    static constexpr int kClassTypeRow = 0;
    static constexpr int kCashFlowRow = 1;
    static constexpr int kPayeeRow = 2;
    static constexpr int kTransactionTypeRow = 3;
    static constexpr int kClearedRow = 4;
    static constexpr int kCategoryRow = 5;
    static constexpr int kListRows = 6;

    explicit ReportFilterViewController(QWidget* parent = nullptr);
    ~ReportFilterViewController() override;

    [[nodiscard]] QDateTime beginDate() const;
    void setBeginDate(const QDateTime& date);
    [[nodiscard]] QDateTime endDate() const;
    void setEndDate(const QDateTime& date);
    [[nodiscard]] std::optional<ClassTypeList> classTypes() const;
    void setClassTypes(std::optional<ClassTypeList> classTypes);
    [[nodiscard]] std::optional<BalanceList> balanceArray() const;
    void setBalanceArray(std::optional<BalanceList> balanceArray);
    [[nodiscard]] std::optional<PayeeList> payees() const;
    void setPayees(std::optional<PayeeList> payees);
    [[nodiscard]] std::optional<TransactionTypeList> transactionTypes() const;
    void setTransactionTypes(std::optional<TransactionTypeList> transactionTypes);
    [[nodiscard]] std::optional<CategoryList> categories() const;
    void setCategories(std::optional<CategoryList> categories);
    [[nodiscard]] int group() const;
    void setGroup(int group);
    [[nodiscard]] int reportClearedType() const;
    void setReportClearedType(int reportClearedType);
    // An opener without a signal of its own to hand the notices on: told through its
    // baseViewControllerItemSelected slot. Held weakly.
    [[nodiscard]] QObject* delegate() const;
    void setDelegate(QObject* delegate);

    // Close dismisses a modal filter instead of popping it.
    [[nodiscard]] bool isModal() const;
    void setIsModal(bool isModal);

    // Null before the view loads.
    [[nodiscard]] PeriodTableViewCell* periodCell(int row) const;
    [[nodiscard]] ItemTableViewCell* listCell(int row) const;
    [[nodiscard]] UITextEditTableViewCell* groupCell() const;

    void closeButtonClick();
    void classTypeClearButtonClick();
    void cashFlowClearButtonClick();
    void payeeClearButtonClick();
    void transactionTypeClearButtonClick();
    void transactionClearedClearButtonClick();
    void categoryClearButtonClick();
    // Shows the properties in the rows.
    void refreshRows();

    // A picker's result.
    void baseViewControllerItemSelected(dorvask::UIBaseViewController* sender,
                                        const QVariant& item);

    void viewWillAppear() override;

    int numberOfSectionsInTableView(UIBaseTableView* tableView) override;
    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

protected:
    void loadView() override;

private:
    void tellDelegate();
    void openPicker(const IndexPath& indexPath);
    // Shows a list filter in its row: every item with the clear button hidden, one item with
    // its name and icon, or "several". allCount is the number that counts as every item; 0
    // when a full list never counts as every item.
    void showCleared();
    void showGroup();

    QDateTime m_beginDate;
    QDateTime m_endDate;
    std::optional<ClassTypeList> m_classTypes;
    std::optional<BalanceList> m_balanceArray;
    std::optional<PayeeList> m_payees;
    std::optional<TransactionTypeList> m_transactionTypes;
    std::optional<CategoryList> m_categories;
    int m_group = 0;
    int m_reportClearedType = 0;
    bool m_isModal = false;

    std::array<QPointer<PeriodTableViewCell>, 2> m_periodCells;
    std::array<QPointer<ItemTableViewCell>, kListRows> m_listCells;
    QPointer<UITextEditTableViewCell> m_groupCell;
    QPointer<QObject> m_delegate;
};

} // namespace dorvask
