#pragma once

#include "ui/kit/UIBaseTableViewController.h"
#include "ui/kit/UINumberInputViewControllerDelegate.h"

#include <QDateTime>
#include <QList>
#include <QPointer>

#include <memory>
#include <optional>

class QListWidget;

namespace dorvask {

class Categories;
class CategoryLogic;
class CurrencyTableViewCell;
class Periodicity;
class PlanItem;
class PlanItemLogic;
class PopoverController;
class BudgetCategoryListViewController;
class UICustomButton;
class UIDigitsDisplayTableViewCell;
class UIImageTableViewCell;
class UITextEditTableViewCell;
class UIThemeButton;

// The budget-line editor: the category, sum, currency, class, payee, repetition rule and the
// begin and optional end of one budget line. It always works on a fresh line; saving stores it
// as a new line and the plan logic carves the category's older lines around it. The delete
// button under the table removes every line of the category.
class BudgetEditViewController : public UIBaseTableViewController,
                                 public UINumberInputViewControllerDelegate
{
    Q_OBJECT

public:
    static constexpr double kWidth = 540;
    static constexpr double kHeight = 620;
    static constexpr double kFooterHeight = 100;
    static constexpr double kDeleteButtonWidth = 227;
    static constexpr double kDeleteButtonHeight = 28;
    static constexpr int kDeleteAlertTag = 111;

    // The rows, in table order.
    enum class Row
    {
        Category,
        Sum,
        Periodicity,
        BeginDate,
        EndDate,
        Currency,
        ClassType,
        Payee,
    };

    explicit BudgetEditViewController(TableViewStyle style = TableViewStyle::Grouped,
                                      QWidget* parent = nullptr);
    ~BudgetEditViewController() override;

    // ---- What the openers give ----------------------------------------------------------
    [[nodiscard]] std::shared_ptr<Categories> category() const;
    void setCategory(const std::shared_ptr<Categories>& category);
    [[nodiscard]] std::shared_ptr<PlanItem> planItem() const;
    void setPlanItem(const std::shared_ptr<PlanItem>& planItem);
    // 1 income, 2 expense, 0 either.
    [[nodiscard]] int flowType() const;
    void setFlowType(int flowType);
    [[nodiscard]] BudgetCategoryListViewController* masterController() const;
    void setMasterController(BudgetCategoryListViewController* master);

    // ---- State --------------------------------------------------------------------------
    [[nodiscard]] std::shared_ptr<Periodicity> periodicity() const;
    [[nodiscard]] bool newBudget() const;
    [[nodiscard]] QList<QDateTime> beginDatesArray() const;
    [[nodiscard]] QList<QDateTime> endDatesArray() const;
    [[nodiscard]] QList<Row> rowsInSection(int section) const;
    [[nodiscard]] UIBaseTableViewCell* cellOfRow(Row row) const;
    [[nodiscard]] UIImageTableViewCell* categoryCell() const;
    [[nodiscard]] UIDigitsDisplayTableViewCell* sumCell() const;
    [[nodiscard]] UITextEditTableViewCell* periodicityCell() const;
    [[nodiscard]] UITextEditTableViewCell* beginDateCell() const;
    [[nodiscard]] UITextEditTableViewCell* endDateCell() const;
    [[nodiscard]] CurrencyTableViewCell* currencyCell() const;
    [[nodiscard]] UIImageTableViewCell* classTypeCell() const;
    [[nodiscard]] UIImageTableViewCell* payeeCell() const;
    [[nodiscard]] UICustomButton* clearEndDateButton() const;
    // Null while the category has no stored line.
    [[nodiscard]] UIThemeButton* deleteButton() const;
    // The popover opened last, while it is up.
    [[nodiscard]] PopoverController* currentPopover() const;
    // The date wheel of the open begin or end picker; null while none is open.
    [[nodiscard]] QListWidget* datePicker() const;
    [[nodiscard]] bool isFinished() const;

    // ---- Actions ------------------------------------------------------------------------
    // A tap on the row, as the user makes it: opens its popover.
    void selectRow(Row row);
    void saveButtonTap();
    void cancelButtonTap();
    void deleteButtonClick();
    // The delete alert's answer (1 confirms).
    void alertViewClickedButtonAtIndex(int tag, int buttonIndex);
    void categoryCellClearButtonClick();
    void payeeCellClearButtonClick();
    void clearEndDateButtonClick();
    // A date wheel's choice.
    void pickerViewDidSelectRow(int row);
    void baseViewControllerItemSelected(UIBaseViewController* sender, const QVariant& item);
    void numberInputViewControllerDoneItemClick(QWidget* sender) override;
    void popoverControllerDidDismissPopover();
    void hideAllPopover() override;
    void refreshGui() override;

    // ---- Table --------------------------------------------------------------------------
    int numberOfSectionsInTableView(UIBaseTableView* tableView) override;
    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

protected:
    void loadView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fillData();
    void fillDateCell(const std::shared_ptr<PlanItem>& planItem);
    void showDates();
    void buildFooter();
    void closeController();
    void presentPopover(PopoverController* popover, Row row);
    void showDatePicker(bool begin);
    void reloadDatePicker(int selectRow);
    [[nodiscard]] QString dateText(const QDateTime& date) const;
    void setTitleForCategory();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace dorvask
