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
class BaseSettingsHandler;
class Categories;
class ClassType;
class ItemTableViewCell;
class Payee;
class PeriodTableViewCell;
class TransactionType;

// What the report filter and the export filter have in common: the period rows, the list rows
// (classes, accounts, payees, transaction types, the cleared state, categories), their clear
// buttons and the pickers they open on the screen's own navigation stack. A filter adds its
// own third section and says where it keeps its values; every change is stored at once.
//
// The values are read from the settings once, when the screen is made, and then follow the
// pickers; an absent list (none) leaves its row as it is, an empty one means every item.
class FilterTableViewController : public UIBaseTableViewController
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
    // The section each filter fills with rows of its own.
    static constexpr int kOwnSection = 2;
    // Rows of the list section.
    static constexpr int kClassTypeRow = 0;
    static constexpr int kCashFlowRow = 1;
    static constexpr int kPayeeRow = 2;
    static constexpr int kTransactionTypeRow = 3;
    static constexpr int kClearedRow = 4;
    static constexpr int kCategoryRow = 5;
    static constexpr int kListRows = 6;

    // The settings setters the clear buttons store an empty list with.
    struct ListSetters
    {
        void (BaseSettingsHandler::*classTypes)(const ClassTypeList&);
        void (BaseSettingsHandler::*accounts)(const BalanceList&);
        void (BaseSettingsHandler::*payees)(const PayeeList&);
        void (BaseSettingsHandler::*transactionTypes)(const TransactionTypeList&);
        void (BaseSettingsHandler::*categories)(const CategoryList&);
    };

    ~FilterTableViewController() override;

    [[nodiscard]] QDateTime beginDate() const;
    void setBeginDate(const QDateTime& date);
    [[nodiscard]] QDateTime endDate() const;
    void setEndDate(const QDateTime& date);
    [[nodiscard]] std::optional<ClassTypeList> classTypes() const;
    void setClassTypes(std::optional<ClassTypeList> classTypes);
    [[nodiscard]] std::optional<PayeeList> payees() const;
    void setPayees(std::optional<PayeeList> payees);
    [[nodiscard]] std::optional<TransactionTypeList> transactionTypes() const;
    void setTransactionTypes(std::optional<TransactionTypeList> transactionTypes);
    [[nodiscard]] std::optional<CategoryList> categories() const;
    void setCategories(std::optional<CategoryList> categories);

    // Null before the view loads.
    [[nodiscard]] PeriodTableViewCell* periodCell(int row) const;
    [[nodiscard]] ItemTableViewCell* listCell(int row) const;

    virtual void closeButtonClick() = 0;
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
    // forExport opens the shared pickers in their export mode, where they store each change
    // under the export keys instead of the report keys.
    FilterTableViewController(bool forExport, const ListSetters& listSetters, QWidget* parent);

    // The account list and the cleared state, which each filter names after its own keys.
    [[nodiscard]] std::optional<BalanceList> accounts() const;
    void setAccounts(std::optional<BalanceList> accounts);
    [[nodiscard]] int clearedType() const;
    void setClearedType(int clearedType);

    void loadView() override;

    // The filter's own third section: made once in loadView, after the shared rows.
    virtual void loadOwnRows() = 0;
    [[nodiscard]] virtual int ownRowCount() const = 0;
    [[nodiscard]] virtual UIBaseTableViewCell* ownCell(int row) const = 0;
    // Shows the cleared state and the own rows; called only with the view loaded.
    virtual void refreshOwnRows() = 0;
    [[nodiscard]] virtual UIBaseViewController* ownPicker(int row) = 0;
    // Takes the result of the cleared picker or of an own picker; false for any other sender.
    virtual bool takeOwnChoice(UIBaseViewController* sender, const QVariant& item) = 0;
    // The number of accounts a full account list counts as every account; 0 when it never does.
    [[nodiscard]] virtual int allAccountsCount() const = 0;
    // After a picker's result was taken (picker null: after a clear button).
    virtual void filterChanged(UIBaseViewController* picker);
    // Just before a picker is pushed.
    virtual void preparePicker(UIBaseViewController* picker);

private:
    void openPicker(const IndexPath& indexPath);
    [[nodiscard]] UIBaseViewController* listPicker(int row);
    bool takeListChoice(UIBaseViewController* sender, const QVariant& item);
    template <class Entity>
    void clearList(std::optional<QList<std::shared_ptr<Entity>>>& list, int row,
                   void (BaseSettingsHandler::*store)(const QList<std::shared_ptr<Entity>>&));

    bool m_forExport = false;
    ListSetters m_listSetters;
    QDateTime m_beginDate;
    QDateTime m_endDate;
    std::optional<ClassTypeList> m_classTypes;
    std::optional<BalanceList> m_accounts;
    std::optional<PayeeList> m_payees;
    std::optional<TransactionTypeList> m_transactionTypes;
    std::optional<CategoryList> m_categories;
    int m_clearedType = 0;

    std::array<QPointer<PeriodTableViewCell>, 2> m_periodCells;
    std::array<QPointer<ItemTableViewCell>, kListRows> m_listCells;
};

} // namespace dorvask
