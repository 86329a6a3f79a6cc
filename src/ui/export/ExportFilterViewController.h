#pragma once

#include "ui/kit/UIBaseTableViewController.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QSize>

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

// The filter of the export screen, shown in its popover: the export period, the classes,
// accounts, payees, transaction types and categories to take, the cleared state, and the date
// form and account kind of a QIF file. Each row opens its picker on the popover's stack; the
// report filter's pickers work in their export mode and store each change themselves, the
// cleared state and the two QIF options are stored here. There is no Save: every choice is
// stored at once and survives the screen.
//
// The values are read from the settings once, when the screen is made, and then follow the
// pickers; an absent list (none) leaves its row as it is, an empty one means every item. A
// stored option of no known kind reads as the one the export then uses.
class ExportFilterViewController : public UIBaseTableViewController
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
    static constexpr int kQifSection = 2;
    // Rows of the list section.
    static constexpr int kClassTypeRow = 0;
    static constexpr int kCashFlowRow = 1;
    static constexpr int kPayeeRow = 2;
    static constexpr int kTransactionTypeRow = 3;
    static constexpr int kClearedRow = 4;
    static constexpr int kCategoryRow = 5;
    static constexpr int kListRows = 6;
    // Rows of the QIF section.
    static constexpr int kQifDateFormatRow = 0;
    static constexpr int kQifAccountTypeRow = 1;
    static constexpr int kQifRows = 2;
    // Tall enough for every row without scrolling.
    static constexpr QSize kPopoverSize{320, 540};

    explicit ExportFilterViewController(QWidget* parent = nullptr);
    ~ExportFilterViewController() override;

    [[nodiscard]] QDateTime beginDate() const;
    void setBeginDate(const QDateTime& date);
    [[nodiscard]] QDateTime endDate() const;
    void setEndDate(const QDateTime& date);
    [[nodiscard]] std::optional<ClassTypeList> classTypes() const;
    void setClassTypes(std::optional<ClassTypeList> classTypes);
    [[nodiscard]] std::optional<BalanceList> cashFlowArray() const;
    void setCashFlowArray(std::optional<BalanceList> cashFlowArray);
    [[nodiscard]] std::optional<PayeeList> payees() const;
    void setPayees(std::optional<PayeeList> payees);
    [[nodiscard]] std::optional<TransactionTypeList> transactionTypes() const;
    void setTransactionTypes(std::optional<TransactionTypeList> transactionTypes);
    [[nodiscard]] std::optional<CategoryList> categories() const;
    void setCategories(std::optional<CategoryList> categories);
    [[nodiscard]] int exportClearedType() const;
    void setExportClearedType(int exportClearedType);
    [[nodiscard]] int qifDateFormat() const;
    void setQifDateFormat(int qifDateFormat);
    [[nodiscard]] int accountType() const;
    void setAccountType(int accountType);

    // Null before the view loads.
    [[nodiscard]] PeriodTableViewCell* periodCell(int row) const;
    [[nodiscard]] ItemTableViewCell* listCell(int row) const;
    [[nodiscard]] ItemTableViewCell* qifCell(int row) const;

    // Takes the popover down; the export screen hears of it as of any closing.
    void closeButtonClick();
    void classTypeClearButtonClick();
    void cashFlowClearButtonClick();
    void payeeClearButtonClick();
    void transactionTypeClearButtonClick();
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
    void openPicker(const IndexPath& indexPath);
    // Shows a list in its row: every item with the clear button hidden, one item with its name
    // and icon, or "several". allCount is the number that counts as every item.

    QDateTime m_beginDate;
    QDateTime m_endDate;
    std::optional<ClassTypeList> m_classTypes;
    std::optional<BalanceList> m_cashFlowArray;
    std::optional<PayeeList> m_payees;
    std::optional<TransactionTypeList> m_transactionTypes;
    std::optional<CategoryList> m_categories;
    int m_exportClearedType = 0;
    int m_qifDateFormat = 0;
    int m_accountType = 0;

    std::array<QPointer<PeriodTableViewCell>, 2> m_periodCells;
    std::array<QPointer<ItemTableViewCell>, kListRows> m_listCells;
    std::array<QPointer<ItemTableViewCell>, kQifRows> m_qifCells;
};

} // namespace dorvask
