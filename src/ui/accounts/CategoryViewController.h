#pragma once

#include "ui/kit/UIBaseTableViewController.h"

#include <QPointer>
#include <QString>

#include <memory>

class QMenu;

namespace dorvask {

class Balance;
class BalanceTableViewCell;
class Categories;
class CategoryLogic;
class Currency;
class CurrencyTableViewCell;
class ItemEditorExit;
class UIImageAndTextEditTableViewCell;
class UIImageTableViewCell;
class UITextEditTableViewCell;
class UIThemeButton;

// The editor of one category: icon and name, flow (chosen only while the category is new),
// default account, parent, description and currency. The grid opens it for a new category
// (null) or an existing one; an opener adding a subcategory sets the new category's flow and
// parentCategory() before the screen loads.
//
// Everything the user picks or types stays in the editor's rows until Save, which hands the
// values to the category logic; the logic decides, stores and only then changes the shared
// category and moves it between parents. So every way out without a successful save (Cancel,
// a popover closed around the editor, a pop by another screen, a declined question) leaves the
// category tree as it was.
class CategoryViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    static constexpr int kNameSection = 0;
    static constexpr int kDetailSection = 1;
    static constexpr int kFlowTypeRow = 0;
    static constexpr int kCashFlowRow = 1;
    // Without live subcategories: parent, currency, description. With them the parent row is
    // left out: description, then currency.
    static constexpr int kParentRow = 2;

    static constexpr double kNameRowHeight = 60;
    static constexpr double kRowHeight = 40;
    static constexpr double kCashFlowRowHeight = 70;
    static constexpr double kFooterHeight = 47;
    // Choices of the delete sheet and of the question about subcategories of another flow.
    static constexpr int kDeleteButtonIndex = 0;
    static constexpr int kOkButtonIndex = 1;

    explicit CategoryViewController(std::shared_ptr<Categories> category,
                                    QWidget* parent = nullptr);
    ~CategoryViewController() override;

    // The category edited; a fresh one for a new category.
    [[nodiscard]] std::shared_ptr<Categories> item() const;
    // The parent the category had when the editor opened, or the one a new subcategory goes
    // under; null otherwise.
    [[nodiscard]] std::shared_ptr<Categories> parentCategory() const;
    void setParentCategory(std::shared_ptr<Categories> parentCategory);
    [[nodiscard]] bool isEditing() const;

    // What the rows hold now.
    [[nodiscard]] qint32 flowType() const;
    [[nodiscard]] QString imageName() const;
    [[nodiscard]] QString descriptionText() const;

    // Rows and buttons; null until the view loads, the delete button only where it applies.
    [[nodiscard]] UIImageAndTextEditTableViewCell* imageAndTextCell() const;
    [[nodiscard]] UIBaseTableViewCell* flowTypeCell() const;
    [[nodiscard]] BalanceTableViewCell* cashFlowCell() const;
    [[nodiscard]] UIBaseTableViewCell* emptyCashFlowCell() const;
    [[nodiscard]] UIImageTableViewCell* parentCategoryCell() const;
    [[nodiscard]] UITextEditTableViewCell* descriptionCell() const;
    [[nodiscard]] CurrencyTableViewCell* currencyCell() const;
    [[nodiscard]] UIThemeButton* saveButton() const;
    [[nodiscard]] UIThemeButton* cancelButton() const;
    [[nodiscard]] UIThemeButton* deleteButton() const;
    // The open delete question; null when none is open.
    [[nodiscard]] QMenu* deleteSheet() const;

    int numberOfSectionsInTableView(UIBaseTableView* tableView) override;
    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    QWidget* viewForHeaderInSection(UIBaseTableView* tableView, int section) override;
    double heightForHeaderInSection(UIBaseTableView* tableView, int section) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

public slots:
    void saveButtonClick();
    void cancelButtonClick();
    void deleteButtonClick();
    void imageButtonClick();
    void cashFlowClearButtonClick();
    void parentClearButtonClick();
    // The delete sheet's answer: kDeleteButtonIndex deletes the category.
    void actionSheetClickedButtonAtIndex(int buttonIndex);
    // The answers of the pickers the editor opens, told apart by the sender's class.
    void baseViewControllerItemSelected(dorvask::UIBaseViewController* sender,
                                        const QVariant& item);

protected:
    void loadView() override;
    void hideEvent(QHideEvent* event) override;

private:
    enum class DetailRow
    {
        FlowType,
        CashFlow,
        Parent,
        Currency,
        Description,
    };
    [[nodiscard]] DetailRow detailRow(int row) const;
    [[nodiscard]] int detailRowCount() const;
    [[nodiscard]] bool hasFooter() const;
    [[nodiscard]] QWidget* footerView();
    [[nodiscard]] UIBaseTableViewCell* detailCell(DetailRow row) const;

    void showFlowType();
    void showCashFlow(std::shared_ptr<Balance> balance);
    void showParent(std::shared_ptr<Categories> parent);
    void showCurrency(std::shared_ptr<Currency> currency);
    void showImage();
    void resignKeyboard();
    void pushPicker(UIBaseViewController* picker);
    // Stores with the user's answer about subcategories of another flow.
    void save(bool otherFlowChildrenTakeTheFlow);
    void savedAndLeave();

    std::shared_ptr<Categories> m_item;
    std::shared_ptr<Categories> m_parentCategory;
    std::shared_ptr<CategoryLogic> m_logic;
    bool m_isEditing;
    bool m_hasLiveSubcategories = false;
    qint32 m_flowType = 0;
    QString m_imageName;
    std::shared_ptr<Balance> m_cashFlow;
    std::shared_ptr<Categories> m_chosenParent;
    std::shared_ptr<Currency> m_currency;

    QPointer<UIImageAndTextEditTableViewCell> m_imageAndTextCell;
    QPointer<UIBaseTableViewCell> m_flowTypeCell;
    QPointer<BalanceTableViewCell> m_cashFlowCell;
    QPointer<UIBaseTableViewCell> m_emptyCashFlowCell;
    QPointer<UIImageTableViewCell> m_parentCategoryCell;
    QPointer<UITextEditTableViewCell> m_descriptionCell;
    QPointer<CurrencyTableViewCell> m_currencyCell;
    QPointer<UIThemeButton> m_saveButton;
    QPointer<UIThemeButton> m_cancelButton;
    QPointer<QWidget> m_footerView;
    QPointer<UIThemeButton> m_deleteButton;
    QPointer<QMenu> m_deleteSheet;
    ItemEditorExit* m_exit = nullptr;
};

} // namespace dorvask
