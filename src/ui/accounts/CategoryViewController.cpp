/*
 * Edits one category, new or stored, in a table with a name row, detail rows and sometimes a
 * delete button. loadView copies the category's values into members; the show methods put those
 * into cells, and detail rows push pickers that all report to baseViewControllerItemSelected. The
 * category object is not touched by these edits: save() gathers the values and hands them to the
 * logic, whose result decides whether the editor leaves, stays or asks a question. Save, cancel
 * and delete all leave through m_exit, and its isFinished() state stops later picks and answers
 * from acting.
 */
#include "ui/accounts/CategoryViewController.h"

#include "foundation/KeyedObject.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/CategoryLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/Currency.h"
#include "model/ProfileServices.h"
#include "ui/accounts/BalanceTableViewCell.h"
#include "ui/accounts/CategoryListViewController.h"
#include "ui/accounts/CurrencyListViewController.h"
#include "ui/accounts/CurrencyTableViewCell.h"
#include "ui/accounts/FlowTypeViewController.h"
#include "ui/accounts/ItemEditorExit.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/accounts/SelectBalanceListViewController.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/SelectImageViewController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UIImageAndTextEditTableViewCell.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UIImageTableViewCell.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UITextEditTableViewCell.h"
#include "ui/kit/UITextEditViewController.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIThemeButton.h"

#include <QMenu>

namespace dorvask {

namespace {

const QRectF kDeleteButtonFrame(20, 5, 280, 37);

// The picture of an icon name: a name in the program's form only, so a name that came from
// storage or another device never picks a file outside the icon folder.
QPixmap iconFor(const QString& imageName)
{
    if (!BaseObject::isWellFormedKey(imageName))
        return {};
    const std::shared_ptr<ProfileServices> services = ProfileServices::current();
    return services ? QPixmap::fromImage(services->getImageByName(imageName)) : QPixmap();
}

QString flowTypeText(qint32 flowType)
{
    switch (flowType) {
    case Categories::kIncome:
        return Strings::text("FlowTypeInTitle");
    case Categories::kExpense:
        return Strings::text("FlowTypeOutTitle");
    default:
        return Strings::text("FlowTypeBothTitle");
    }
}

} // namespace

// A null category means a new one: an empty object is made for it and m_isEditing is false. The
// argument is copied into m_item and not moved, because the test for m_isEditing needs it as well.
CategoryViewController::CategoryViewController(std::shared_ptr<Categories> category,
                                               QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
    , m_item(category ? category : std::make_shared<Categories>())
    , m_logic(openProfileLogic<CategoryLogic, Categories>())
    , m_isEditing(category != nullptr)
{
    // Nothing is set on the category before the logic has stored it, so leaving without a save
    // has nothing to read back; the exit only closes the right way.
    m_exit = new ItemEditorExit(
        this, [] {}, [] {});
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
    setTitleText(m_isEditing ? m_item->name() : Strings::text("NewGuideItemDialogTitle"));
}

CategoryViewController::~CategoryViewController() = default;

std::shared_ptr<Categories> CategoryViewController::item() const
{
    return m_item;
}

// The parent the editor started from. One picked or cleared in the parent row is held in
// m_chosenParent and does not show here.
std::shared_ptr<Categories> CategoryViewController::parentCategory() const
{
    return m_parentCategory;
}

// Has to be called before loadView, which takes a new category's flow from it and copies it to
// m_chosenParent, the value the parent row works with.
void CategoryViewController::setParentCategory(std::shared_ptr<Categories> parentCategory)
{
    m_parentCategory = std::move(parentCategory);
}

bool CategoryViewController::isEditing() const
{
    return m_isEditing;
}

qint32 CategoryViewController::flowType() const
{
    return m_flowType;
}

QString CategoryViewController::imageName() const
{
    return m_imageName;
}

// Once the row exists, its text field is the one place that holds the edited description; the
// stored text answers only before that.
QString CategoryViewController::descriptionText() const
{
    return m_descriptionCell ? m_descriptionCell->textField()->text() : m_item->description();
}

UIImageAndTextEditTableViewCell* CategoryViewController::imageAndTextCell() const
{
    return m_imageAndTextCell;
}

UIBaseTableViewCell* CategoryViewController::flowTypeCell() const
{
    return m_flowTypeCell;
}

BalanceTableViewCell* CategoryViewController::cashFlowCell() const
{
    return m_cashFlowCell;
}

UIBaseTableViewCell* CategoryViewController::emptyCashFlowCell() const
{
    return m_emptyCashFlowCell;
}

UIImageTableViewCell* CategoryViewController::parentCategoryCell() const
{
    return m_parentCategoryCell;
}

UITextEditTableViewCell* CategoryViewController::descriptionCell() const
{
    return m_descriptionCell;
}

CurrencyTableViewCell* CategoryViewController::currencyCell() const
{
    return m_currencyCell;
}

UIThemeButton* CategoryViewController::saveButton() const
{
    return m_saveButton;
}

UIThemeButton* CategoryViewController::cancelButton() const
{
    return m_cancelButton;
}

UIThemeButton* CategoryViewController::deleteButton() const
{
    return m_deleteButton;
}

// A sheet that was closed but still exists counts as none.
QMenu* CategoryViewController::deleteSheet() const
{
    return m_deleteSheet && m_deleteSheet->isVisible() ? m_deleteSheet.data() : nullptr;
}

void CategoryViewController::loadView()
{
    // The rows start from the category as stored; a new subcategory takes its parent and the
    // parent's flow.
    m_flowType = m_item->flowType();
    m_imageName = m_item->imageName();
    m_cashFlow = m_item->defaultCashFlow();
    m_currency = m_item->storedCurrency();
    // Read once here and kept, because the number of rows, their order, the delete button and the
    // parent that save() passes on all depend on it and have to agree while the editor is open.
    m_hasLiveSubcategories = m_isEditing && m_item->hasSubcategories();
    // A stored category's own parent replaces one set by the opener; if it has none, the opener's
    // value stays.
    if (m_isEditing) {
        if (const std::shared_ptr<Categories> parent = m_item->parentCategory())
            m_parentCategory = parent;
    } else if (m_parentCategory) {
        m_flowType = m_parentCategory->flowType();
    }
    // From here on the two can differ: the row changes m_chosenParent, while m_parentCategory
    // keeps the starting value for a category that may not move.
    m_chosenParent = m_parentCategory;

    // The name and description cells are built here, once, because they hold the user's text
    // themselves; save() reads it back from them and no member keeps a second copy.
    m_imageAndTextCell = new UIImageAndTextEditTableViewCell(QStringLiteral("CategoryNameCell"));
    m_imageAndTextCell->setPlaceholder(Strings::text("GuideNameTitle"));
    m_imageAndTextCell->setEditable(true);
    m_imageAndTextCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::None);
    m_imageAndTextCell->setTextString(m_item->name());
    connect(m_imageAndTextCell->imageButton(), &QAbstractButton::clicked, this,
            &CategoryViewController::imageButtonClick);
    showImage();

    m_descriptionCell = new UITextEditTableViewCell(QStringLiteral("CategoryDescriptionCell"));
    m_descriptionCell->setTextString(Strings::text("DescriptionCellTitle"));
    // The row opens the description editor; the field only shows the text.
    m_descriptionCell->textField()->setUserInteractionEnabled(false);
    m_descriptionCell->textField()->setClearButtonWhileEditing(false);
    m_descriptionCell->textField()->setText(m_item->description());
    m_descriptionCell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
    m_descriptionCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::Blue);

    // Comes after the two cells above, since cellForRowAtIndexPath only hands those out and would
    // return null for them if the table asked earlier.
    UIBaseTableViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        m_saveButton = UIConfiguration::buttonItemWithText(Strings::text("SaveButtonTitle"));
        connect(m_saveButton, &QAbstractButton::clicked, this,
                &CategoryViewController::saveButtonClick);
        bar->setRightView(m_saveButton);
        m_cancelButton = UIConfiguration::buttonItemWithText(Strings::text("CancelButtonTitle"));
        connect(m_cancelButton, &QAbstractButton::clicked, this,
                &CategoryViewController::cancelButtonClick);
        bar->setLeftView(m_cancelButton);
    }
}

// Translates a row number into its meaning for the two layouts. With live subcategories the
// description moves up into the parent's slot and currency follows it; otherwise the order there
// is parent, currency, description. Currency keeps its number in both, so code that needs a row's
// meaning should ask here and not compare numbers.
CategoryViewController::DetailRow CategoryViewController::detailRow(int row) const
{
    switch (row) {
    case kFlowTypeRow:
        return DetailRow::FlowType;
    case kCashFlowRow:
        return DetailRow::CashFlow;
    case kParentRow:
        return m_hasLiveSubcategories ? DetailRow::Description : DetailRow::Parent;
    case kParentRow + 1:
        return DetailRow::Currency;
    default:
        return DetailRow::Description;
    }
}

// Has to match detailRow: with live subcategories a fifth row would fall into its default case and
// show the description a second time.
int CategoryViewController::detailRowCount() const
{
    // A category with live subcategories cannot go under another: no parent row.
    return m_hasLiveSubcategories ? 4 : 5;
}

// Delete is offered only for a stored category without live subcategories. The section count, the
// header view and the header height all ask this method, so they cannot disagree about the extra
// section.
bool CategoryViewController::hasFooter() const
{
    return m_isEditing && !m_hasLiveSubcategories;
}

// Built on the first call and handed out again afterwards; until then m_deleteButton is null.
QWidget* CategoryViewController::footerView()
{
    if (!hasFooter())
        return nullptr;
    if (!m_footerView) {
        m_footerView = new QWidget;
        m_footerView->setFixedSize(320, int(kFooterHeight));
        m_footerView->setAttribute(Qt::WA_TranslucentBackground);
        m_deleteButton = UIConfiguration::deleteButtonWithFrame(
            kDeleteButtonFrame, Strings::text("DeleteItemButtonTitle"));
        m_deleteButton->setParent(m_footerView);
        // setParent hides a widget in Qt, so the button has to be shown again explicitly.
        m_deleteButton->show();
        connect(m_deleteButton, &QAbstractButton::clicked, this,
                &CategoryViewController::deleteButtonClick);
    }
    return m_footerView;
}

UIBaseTableViewCell* CategoryViewController::detailCell(DetailRow row) const
{
    switch (row) {
    case DetailRow::FlowType:
        return m_flowTypeCell;
    case DetailRow::CashFlow:
        // The row has two cells, one for a chosen balance and one with only a title. Which one is
        // right depends on m_cashFlow, so the table must be reloaded when that changes between
        // null and set.
        return m_cashFlow ? static_cast<UIBaseTableViewCell*>(m_cashFlowCell)
                          : m_emptyCashFlowCell.data();
    case DetailRow::Parent:
        return m_parentCategoryCell;
    case DetailRow::Currency:
        return m_currencyCell;
    case DetailRow::Description:
        return m_descriptionCell;
    }
    return nullptr;
}

int CategoryViewController::numberOfSectionsInTableView(UIBaseTableView* tableView)
{
    Q_UNUSED(tableView)
    // The delete button stands as the header of a last, empty section so that it scrolls with
    // the rows.
    return hasFooter() ? 3 : 2;
}

int CategoryViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    switch (section) {
    case kNameSection:
        return 1;
    case kDetailSection:
        return detailRowCount();
    // The section that carries the delete button has a header but no rows.
    default:
        return 0;
    }
}

UIBaseTableViewCell* CategoryViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                   const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    UIBaseTableViewCell* cell = nullptr;
    if (indexPath.section == kNameSection) {
        cell = m_imageAndTextCell;
    } else if (indexPath.section == kDetailSection && indexPath.row < detailRowCount()) {
        // The table drops a row it is not handed again, so the rows that come and go are made
        // anew from what the editor holds.
        switch (detailRow(indexPath.row)) {
        case DetailRow::FlowType:
            if (!m_flowTypeCell)
                m_flowTypeCell = new UIBaseTableViewCell(QStringLiteral("CategoryFlowTypeCell"));
            showFlowType();
            break;
        // The argument is a copy of the shared pointer, so showCashFlow can move it back into the
        // same member without losing the balance. The parent and currency rows rely on the same
        // thing.
        case DetailRow::CashFlow:
            showCashFlow(m_cashFlow);
            break;
        case DetailRow::Parent:
            showParent(m_chosenParent);
            break;
        case DetailRow::Currency:
            showCurrency(m_currency);
            break;
        case DetailRow::Description:
            break;
        }
        // Looked up only after the switch, because the branches above create the cell if it does
        // not exist yet.
        cell = detailCell(detailRow(indexPath.row));
        // A row that opens a picker is reached with Tab like the name; Space opens it.
        if (cell)
            cell->setOpensWithKeyboard(cell->accessoryType() ==
                                       UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
    }
    if (cell)
        customizeCellForRowAtIndexPath(cell, indexPath);
    return cell;
}

// The cash flow row is taller only while a balance is chosen, so its height changes along with its
// cell. The row number can be compared directly because it is the same in both layouts.
double CategoryViewController::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                       const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    if (indexPath.section == kNameSection)
        return kNameRowHeight;
    if (indexPath.row == kCashFlowRow && m_cashFlow)
        return kCashFlowRowHeight;
    return kRowHeight;
}

QWidget* CategoryViewController::viewForHeaderInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    return section == kDetailSection + 1 ? footerView() : nullptr;
}

double CategoryViewController::heightForHeaderInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    return section == kDetailSection + 1 && hasFooter() ? kFooterHeight : 0;
}

void CategoryViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                     const IndexPath& indexPath)
{
    if (indexPath.section != kDetailSection || indexPath.row >= detailRowCount())
        return;
    // Deselects the row before a picker covers the table, so it is not still marked when the user
    // comes back.
    if (UIBaseTableViewCell* cell =
            tableView ? tableView->cellForRowAtIndexPath(indexPath) : nullptr)
        cell->setSelected(false, true);
    resignKeyboard();
    switch (detailRow(indexPath.row)) {
    case DetailRow::FlowType:
        // A stored category keeps its flow: its transactions and budget lines were booked so.
        if (!m_isEditing)
            pushPicker(new FlowTypeViewController(m_flowType));
        return;
    case DetailRow::CashFlow: {
        auto* picker = new SelectBalanceListViewController(0);
        picker->setIsModal(true);
        pushPicker(picker);
        return;
    }
    case DetailRow::Parent: {
        // Offers the top level of the current flow. With opening turned off, a tap on a category
        // that has subcategories picks it, and leaving out m_item keeps a category from becoming
        // its own parent.
        auto* grid = new CategoryListViewController(nullptr, m_flowType);
        grid->setCanOpenCategory(false);
        grid->setDontShowCategory(m_item);
        grid->setWithBack(true);
        pushPicker(grid);
        return;
    }
    case DetailRow::Currency: {
        auto* list = new CurrencyListViewController(TableViewStyle::Grouped);
        list->setNeedBack(true);
        pushPicker(list);
        return;
    }
    case DetailRow::Description:
        // Starts from the text now in the row, so reopening the editor continues from an unsaved
        // change.
        pushPicker(new UITextEditViewController(descriptionText(), true));
        return;
    }
}

// The arrow appears only where didSelectRowAtIndexPath really opens the flow picker, that is for a
// new category. It also decides in cellForRowAtIndexPath whether the row opens from the keyboard,
// so the two conditions have to change together.
void CategoryViewController::showFlowType()
{
    if (!m_flowTypeCell)
        return;
    m_flowTypeCell->textLabel()->setText(flowTypeText(m_flowType));
    m_flowTypeCell->setAccessoryType(m_isEditing
                                         ? UIBaseTableViewCell::AccessoryType::None
                                         : UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
    m_flowTypeCell->setSelectionStyle(m_isEditing ? UIBaseTableViewCell::SelectionStyle::None
                                                  : UIBaseTableViewCell::SelectionStyle::Blue);
}

// Stores the balance and prepares the matching cell, but does not reload the table.
// cellForRowAtIndexPath calls this while the table is fetching rows, so the reload is left to the
// callers that change the value.
void CategoryViewController::showCashFlow(std::shared_ptr<Balance> balance)
{
    m_cashFlow = std::move(balance);
    if (!m_cashFlow) {
        if (!m_emptyCashFlowCell) {
            m_emptyCashFlowCell = new UIBaseTableViewCell(QStringLiteral("CategoryEmptyCashFlow"));
            UILabel* label = m_emptyCashFlowCell->textLabel();
            label->setText(Strings::text("DefaultCashFlowTitle"));
            label->setTextColor(UIConfiguration::textLightColor());
            QFont font = label->font();
            font.setPixelSize(15);
            font.setBold(false);
            label->setFont(font);
            m_emptyCashFlowCell->setAccessoryType(
                UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
        }
        return;
    }
    if (!m_cashFlowCell) {
        m_cashFlowCell = new BalanceTableViewCell(QStringLiteral("CategoryCashFlowCell"));
        m_cashFlowCell->setshowAvailableSum(true);
        m_cashFlowCell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
        auto* clear = new UICustomButton(QRectF(), 0);
        m_cashFlowCell->setClearButton(clear);
        connect(clear, &QAbstractButton::clicked, this,
                &CategoryViewController::cashFlowClearButtonClick);
    }
    m_cashFlowCell->setObject(m_cashFlow, true);
    // cashFlowClearButtonClick hides this button, so it has to come back when the same cell shows
    // a balance again.
    if (UICustomButton* clear = m_cashFlowCell->clearButton())
        clear->show();
}

// Updates the cell in place; the row keeps its height and its cell, so no reload is needed. The
// clear button shows only while there is a parent to clear.
void CategoryViewController::showParent(std::shared_ptr<Categories> parent)
{
    m_chosenParent = std::move(parent);
    if (m_hasLiveSubcategories)
        return;
    if (!m_parentCategoryCell) {
        m_parentCategoryCell = new UIImageTableViewCell(QStringLiteral("CategoryParentCell"));
        m_parentCategoryCell->setPlaceholder(Strings::text("ParentCategoryTitle"));
        m_parentCategoryCell->setAccessoryType(
            UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
        connect(m_parentCategoryCell->clearButton(), &QAbstractButton::clicked, this,
                &CategoryViewController::parentClearButtonClick);
    }
    if (m_chosenParent) {
        m_parentCategoryCell->setItem(keyedobject::toVariant(m_chosenParent));
        m_parentCategoryCell->setTextString(m_chosenParent->name());
        m_parentCategoryCell->setImageValue(iconFor(m_chosenParent->imageName()));
    } else {
        m_parentCategoryCell->setItem(QVariant());
        m_parentCategoryCell->setTextString(QString());
        m_parentCategoryCell->setImageValue(QPixmap());
    }
    m_parentCategoryCell->setClearButtonHidden(!m_chosenParent);
}

// m_currency stays null while the cell shows the default. save() then passes null on, so merely
// displaying the default does not turn it into the category's own choice.
void CategoryViewController::showCurrency(std::shared_ptr<Currency> currency)
{
    m_currency = std::move(currency);
    if (!m_currencyCell) {
        m_currencyCell = new CurrencyTableViewCell(QStringLiteral("CategoryCurrencyCell"));
        m_currencyCell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
    }
    // Without one of its own the category goes with the profile's default currency.
    m_currencyCell->setCurrency(m_currency ? m_currency : m_item->currency());
}

void CategoryViewController::showImage()
{
    if (m_imageAndTextCell)
        m_imageAndTextCell->setImageValue(iconFor(m_imageName));
}

void CategoryViewController::resignKeyboard()
{
    if (m_imageAndTextCell)
        m_imageAndTextCell->resignFirstResponder();
}

// Covers the ways off the screen that do not pass through a button or row handler here.
void CategoryViewController::hideEvent(QHideEvent* event)
{
    resignKeyboard();
    UIBaseTableViewController::hideEvent(event);
}

// Takes over the picker: it goes to the stack, or is deleted at once when there is none. Callers
// can therefore pass a fresh object directly, but must finish setting it up first and not use it
// afterwards.
void CategoryViewController::pushPicker(UIBaseViewController* picker)
{
    NavigationController* stack = navigationController();
    if (!stack) {
        delete picker;
        return;
    }
    connect(picker, &UIBaseViewController::itemSelected, this,
            &CategoryViewController::baseViewControllerItemSelected);
    stack->pushViewController(picker, true);
}

void CategoryViewController::imageButtonClick()
{
    resignKeyboard();
    pushPicker(new SelectImageViewController);
}

void CategoryViewController::cashFlowClearButtonClick()
{
    if (m_cashFlowCell) {
        if (UICustomButton* clear = m_cashFlowCell->clearButton())
            clear->hide();
        m_cashFlowCell->setObject(nullptr);
    }
    // Has to be null before the reload, because the choice of cell and the row height both read
    // it.
    m_cashFlow = nullptr;
    if (UIBaseTableView* table = tableView())
        table->reloadData();
}

// Only the row changes now; the empty parent reaches the logic with the next save.
void CategoryViewController::parentClearButtonClick()
{
    showParent(nullptr);
}

// One slot serves all the pickers, and the sender's class tells which value the item replaces. An
// item that does not convert to the expected parent, balance or currency is ignored, so a pick
// cannot empty those values; balance and parent are emptied through their clear buttons.
void CategoryViewController::baseViewControllerItemSelected(UIBaseViewController* sender,
                                                            const QVariant& item)
{
    if (!sender || m_exit->isFinished())
        return;
    if (qobject_cast<SelectImageViewController*>(sender)) {
        m_imageName = item.toString();
        showImage();
    } else if (qobject_cast<CategoryListViewController*>(sender)) {
        if (auto parent = std::dynamic_pointer_cast<Categories>(keyedobject::fromVariant(item)))
            showParent(std::move(parent));
    } else if (qobject_cast<UITextEditViewController*>(sender)) {
        if (m_descriptionCell)
            m_descriptionCell->textField()->setText(item.toString());
    } else if (qobject_cast<SelectBalanceListViewController*>(sender)) {
        if (auto balance = std::dynamic_pointer_cast<Balance>(keyedobject::fromVariant(item))) {
            showCashFlow(std::move(balance));
            // Going from no balance to one swaps the cell and makes the row taller, which the
            // table takes up only on a reload.
            if (UIBaseTableView* table = tableView())
                table->reloadData();
        }
    } else if (qobject_cast<CurrencyListViewController*>(sender)) {
        if (auto currency = std::dynamic_pointer_cast<Currency>(keyedobject::fromVariant(item))) {
            showCurrency(std::move(currency));
            if (UIBaseTableView* table = tableView())
                table->reloadData();
        }
    } else if (qobject_cast<FlowTypeViewController*>(sender)) {
        // toInt gives 0 for something that is not a number, and the test below lets only income or
        // expense through. It also repeats the rule that a stored category keeps its flow.
        const qint32 flowType = item.toInt();
        if (!m_isEditing && (flowType == Categories::kIncome || flowType == Categories::kExpense)) {
            m_flowType = flowType;
            showFlowType();
        }
    }
}

void CategoryViewController::saveButtonClick()
{
    resignKeyboard();
    // The first attempt does not decide about children of the other flow; save(true) runs only
    // after the user has agreed.
    save(false);
}

// Collects the rows into one set of values and lets the logic judge them; nothing is checked here.
// When the logic asks about children of the other flow, the user's consent calls this again with
// true, and the values are read afresh from the rows. Before loadView there is no name cell, and
// the call does nothing.
void CategoryViewController::save(bool otherFlowChildrenTakeTheFlow)
{
    if (!m_logic || !m_imageAndTextCell || m_exit->isFinished())
        return;
    CategoryEditorValues values;
    values.name = m_imageAndTextCell->textString();
    values.imageName = m_imageName;
    values.flowType = m_flowType;
    values.defaultCashFlow = m_cashFlow;
    // A category with live subcategories has no parent row and stays where it is.
    values.parentCategory = m_hasLiveSubcategories ? m_parentCategory : m_chosenParent;
    values.description = descriptionText();
    values.currency = m_currency;
    const CategoryLogic::SaveResult result = m_logic->saveCategory(
        m_item, values, m_isEditing,
        otherFlowChildrenTakeTheFlow ? CategoryLogic::OtherFlowChildren::TakeTheFlow
                                     : CategoryLogic::OtherFlowChildren::Ask);
    switch (result) {
    case CategoryLogic::SaveResult::Saved:
        savedAndLeave();
        return;
    case CategoryLogic::SaveResult::Refused:
        // The logic told the user; the input stays in the rows for another try.
        return;
    case CategoryLogic::SaveResult::ChildOfOtherFlow: {
        AlertOffer offer;
        offer.message = Strings::text("SubCategoryNotComplite");
        offer.cancelButtonTitle = Strings::text("CancelButtonTitle");
        offer.otherButtonTitles = {Strings::text("OkButtonTitle")};
        // The answer can arrive after the editor has been destroyed; the guarded pointer is null
        // by then and the answer is dropped.
        const QPointer<CategoryViewController> self(this);
        offer.answer = [self](int, int buttonIndex) {
            if (self && buttonIndex == kOkButtonIndex)
                self->save(true);
        };
        ShellHooks::current()->showAlertOffer(std::move(offer));
        return;
    }
    }
}

// Refreshes the grid below and then leaves. The order matters, because the screen below is found
// through this editor's own place on the stack.
void CategoryViewController::savedAndLeave()
{
    // A subcategory level below shows the saved category among its new siblings.
    if (NavigationController* stack = navigationController()) {
        const QList<UIBaseViewController*> screens = stack->viewControllers();
        // With a top grid, a subcategory grid and this editor on the stack the index is 2, so
        // screen 1 is refreshed. An index of 0 or -1 means there is no screen below.
        const qsizetype index = screens.indexOf(this);
        if (index > 0) {
            if (auto* level = qobject_cast<CategoryListViewController*>(screens.at(index - 1));
                level && level->category()) {
                // The parent is read after the save, so if the category was moved, the grid
                // switches to the new parent's level. A grid without a category of its own does
                // not get here.
                level->setCategory(m_item->parentCategory());
                level->loadItems();
            }
        }
    }
    m_exit->finishAndLeave();
}

void CategoryViewController::cancelButtonClick()
{
    m_exit->cancel();
}

void CategoryViewController::deleteButtonClick()
{
    resignKeyboard();
    // Closes an earlier sheet first, so that two clicks do not leave two sheets open with the same
    // question.
    if (m_deleteSheet)
        m_deleteSheet->close();
    m_deleteSheet = ItemEditorExit::showDeleteSheet(
        this, m_deleteButton, [this](int index) { actionSheetClickedButtonAtIndex(index); });
}

void CategoryViewController::actionSheetClickedButtonAtIndex(int buttonIndex)
{
    // Any button other than delete ends here, as does an answer that comes once the editor has
    // already finished.
    if (buttonIndex != kDeleteButtonIndex || !m_logic || !m_isEditing || m_exit->isFinished())
        return;
    // The logic erases a category nothing uses and hides any other; a failed delete was told
    // to the user and leaves the editor open.
    if (!m_logic->deleteObject(m_item))
        return;
    m_exit->finishAndLeave();
}

} // namespace dorvask
