/*
 * Shows three editable lists in one table and changes them in place through shared pointers, so
 * whoever handed a list in sees each edit at once. Taps on a section's last row, or on the add
 * button inside it, push a chooser; a chosen category comes back through a signal and is appended,
 * while linked accounts are rewritten by the pushed list itself. Each change ends in a table
 * reload, as the lists send no notice of their own. The item and the editing flag should be set
 * before the view loads, and a shared links list after the item, because setting the item replaces
 * the links list.
 */
#include "ui/accounts/BalanceLinksViewController.h"

#include "foundation/KeyedObject.h"
#include "foundation/Strings.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "ui/accounts/AssetsLiabilitiesListViewController.h"
#include "ui/accounts/BalanceSectionHeaderView.h"
#include "ui/accounts/CategoryListViewController.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIDeleteButton.h"
#include "ui/kit/UIImageTableViewCell.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"

#include <QAbstractButton>
#include <QScrollBar>

namespace dorvask {

namespace {

const QString kImageCellIdentifier = QStringLiteral("ImageTableViewCell");

// The flow type goes into the category grid when it is opened and is read back from it when it
// answers, which is how an answer finds its list.
constexpr qint32 kIncomeFlow = 1;
constexpr qint32 kOutcomeFlow = 2;

// Name "Loan" with description "car" gives "Loan (car)", and an empty description gives just
// "Loan". Both texts go into one arg call, so a "%2" inside a name is not taken for a placeholder.
QString linkedAccountText(const Balance& account)
{
    if (account.description().isEmpty())
        return account.name();
    return QStringLiteral("%1 (%2)").arg(account.name(), account.description());
}

} // namespace

// The three lists start empty but not null. The rest of the class dereferences them without a
// check, and the setters keep that rule by turning a null argument into a new empty list.
BalanceLinksViewController::BalanceLinksViewController(QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Plain, parent)
    , m_linksArray(std::make_shared<QList<BalancePtr>>())
    , m_incomeCategoryArray(std::make_shared<QList<CategoryPtr>>())
    , m_outcomeCategoryArray(std::make_shared<QList<CategoryPtr>>())
{
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
    setTitleText(Strings::text("BalanceLinksText"));
}

BalanceLinksViewController::~BalanceLinksViewController() = default;

BalanceLinksViewController::BalancePtr BalanceLinksViewController::item() const
{
    return m_item;
}

// Makes a new list rather than refilling the old one, so a list shared earlier through
// setLinksArray is let go unchanged. Call setLinksArray after this one, or edits will go to the
// private copy.
void BalanceLinksViewController::setItem(BalancePtr item)
{
    m_item = std::move(item);
    m_linksArray =
        std::make_shared<QList<BalancePtr>>(m_item ? m_item->linksArray() : QList<BalancePtr>());
}

BalanceLinksViewController::LinksArray BalanceLinksViewController::linksArray() const
{
    return m_linksArray;
}

// Takes over the caller's list itself, not a copy; from here on both sides work on the same
// accounts.
void BalanceLinksViewController::setLinksArray(LinksArray links)
{
    m_linksArray = links ? std::move(links) : std::make_shared<QList<BalancePtr>>();
}

BalanceLinksViewController::CategoryArray BalanceLinksViewController::incomeCategoryArray() const
{
    return m_incomeCategoryArray;
}

void BalanceLinksViewController::setIncomeCategoryArray(CategoryArray categories)
{
    m_incomeCategoryArray =
        categories ? std::move(categories) : std::make_shared<QList<CategoryPtr>>();
}

BalanceLinksViewController::CategoryArray BalanceLinksViewController::outcomeCategoryArray() const
{
    return m_outcomeCategoryArray;
}

void BalanceLinksViewController::setOutcomeCategoryArray(CategoryArray categories)
{
    m_outcomeCategoryArray =
        categories ? std::move(categories) : std::make_shared<QList<CategoryPtr>>();
}

bool BalanceLinksViewController::isEditing() const
{
    return m_isEditing;
}

void BalanceLinksViewController::setIsEditing(bool isEditing)
{
    m_isEditing = isEditing;
}

// Null for a section outside 0 to 2, and also once a header has been destroyed, since the headers
// are held by QPointer.
BalanceSectionHeaderView* BalanceLinksViewController::sectionHeader(int section) const
{
    return section >= 0 && section < 3 ? m_sectionHeaders[section].data() : nullptr;
}

// The headers and the cells of the last rows are made before the base class loads the view, so
// they are there whenever the table first asks for them. The first header's text is picked from
// the item at this point; an item set later does not change it.
void BalanceLinksViewController::loadView()
{
    const QString headerTexts[3] = {
        // An asset is financed by liabilities, a liability finances assets.
        Strings::text(m_item && m_item->isAsset() ? "LiabilitiesTitle" : "AssetsTitle"),
        Strings::text("IncomeTitle"),
        Strings::text("OutcomeTitle"),
    };
    for (int section = 0; section < 3; ++section) {
        // Handed to the table on every reload; as the screen's children they stay its own.
        auto* header = new BalanceSectionHeaderView(QRectF(0, 0, 320, 25), this);
        header->hide();
        header->setText(headerTexts[section]);
        header->setShowSum(false);
        m_sectionHeaders[section] = header;
    }

    const QString ellipsis = QStringLiteral("%1...");
    // This cell and the two add cells are made once and handed out again on each reload, not taken
    // from the reuse queue. QPointer turns null if one is deleted elsewhere, and
    // cellForRowAtIndexPath then returns null for that row.
    m_editArrayCell = new UIBaseTableViewCell(QStringLiteral("BalanceLinksEditCell"));
    m_editArrayCell->textLabel()->setText(ellipsis.arg(Strings::text("EditButtonTitle")));
    m_editArrayCell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
    m_editArrayCell->setEditingAccessoryType(
        UIBaseTableViewCell::AccessoryType::DisclosureIndicator);

    // Builds the last row of a category section. It offers two ways in: the round trip through the
    // button runs the given action, while a tap on the rest of the row goes through
    // didSelectRowAtIndexPath and opens the grid with other settings.
    const auto makeAddCell = [&](const QString& identifier,
                                 void (BalanceLinksViewController::*action)()) {
        auto* cell = new UIBaseTableViewCell(identifier);
        cell->textLabel()->setText(ellipsis.arg(Strings::text("AddButtonTitle")));
        cell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
        cell->setEditingAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
        UIThemeButton* add = UIConfiguration::addButtonWithFrame(QRectF(5, 5, 30, 30));
        add->setParent(cell);
        // Qt hides a widget when its parent is set, so the button has to be shown explicitly.
        add->show();
        connect(add, &QAbstractButton::clicked, this, action);
        return cell;
    };
    m_addIncomeCategoryCell = makeAddCell(QStringLiteral("BalanceLinksAddIncomeCell"),
                                          &BalanceLinksViewController::addIncomeButtonClick);
    m_addOutcomeCategoryCell = makeAddCell(QStringLiteral("BalanceLinksAddOutcomeCell"),
                                           &BalanceLinksViewController::addOutcomeButtonClick);

    UIBaseTableViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
}

// The lists may have changed while another screen was on top, so the rows are read afresh each
// time this one appears.
void BalanceLinksViewController::viewWillAppear()
{
    UIBaseTableViewController::viewWillAppear();
    if (UIBaseTableView* table = tableView())
        table->reloadData();
}

// Returns a copy, good for reading only; code that changes a category list has to go through the
// shared pointer, as deleteCategoryAtIndexPath does. Any other section, the links one included,
// gives an empty list.
QList<BalanceLinksViewController::CategoryPtr>
BalanceLinksViewController::categoriesOfSection(int section) const
{
    if (section == kIncomeSection)
        return *m_incomeCategoryArray;
    if (section == kOutcomeSection)
        return *m_outcomeCategoryArray;
    return {};
}

int BalanceLinksViewController::numberOfSectionsInTableView(UIBaseTableView* tableView)
{
    Q_UNUSED(tableView)
    return 3;
}

// Editing adds one row after the entries for the edit or add cell. Three linked accounts make 3
// rows when viewing and 4 when editing, and an empty list still has 1 row when editing, so there
// is a way to fill it. An unknown section has no rows in either mode.
int BalanceLinksViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    qsizetype rows = 0;
    if (section == kLinksSection)
        rows = m_linksArray->size();
    else if (section == kIncomeSection || section == kOutcomeSection)
        rows = categoriesOfSection(section).size();
    else
        return 0;
    return int(rows) + (m_isEditing ? 1 : 0);
}

UIBaseTableViewCell* BalanceLinksViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                       const IndexPath& indexPath)
{
    // Takes the extra editing row off again to get the number of real entries: 4 rows when editing
    // mean entries 0 to 2, with row 3 for the last cell. For an unknown section this comes to -1
    // when editing, but the check below returns before the value is used.
    const int listSize =
        numberOfRowsInSection(tableView, indexPath.section) - (m_isEditing ? 1 : 0);
    if (indexPath.row < 0 || indexPath.section < 0 || indexPath.section > 2)
        return nullptr;
    if (indexPath.row >= listSize) {
        UIBaseTableViewCell* last = indexPath.section == kLinksSection ? m_editArrayCell.data()
                                    : indexPath.section == kIncomeSection
                                        ? m_addIncomeCategoryCell.data()
                                        : m_addOutcomeCategoryCell.data();
        if (last) {
            last->setEditing(m_isEditing);
            customizeCellForRowAtIndexPath(last, indexPath);
        }
        return last;
    }

    // One reuse identifier serves both accounts and categories, so a cell may arrive with a delete
    // button from its former row. That is why each branch sets the accessory view, to null where
    // no button belongs.
    auto* cell = qobject_cast<UIImageTableViewCell*>(
        tableView->dequeueReusableCellWithIdentifier(kImageCellIdentifier));
    if (!cell)
        cell = new UIImageTableViewCell(kImageCellIdentifier);
    // Entry rows do not react to a tap, so they show no selection; only the last row of a section
    // does something.
    cell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::None);
    cell->setEditing(m_isEditing);
    if (indexPath.section == kLinksSection) {
        const BalancePtr account = m_linksArray->at(indexPath.row);
        cell->setTextString(account ? linkedAccountText(*account) : QString());
        cell->setImageValue(account ? QPixmap::fromImage(account->image()) : QPixmap());
        cell->setEditingAccessoryView(nullptr);
    } else {
        const CategoryPtr category = categoriesOfSection(indexPath.section).at(indexPath.row);
        cell->setTextString(category ? category->fullName() : QString());
        cell->setImageValue(category ? QPixmap::fromImage(category->image()) : QPixmap());
        if (m_isEditing) {
            auto* remove = new UIDeleteButton(QRectF(0, 0, 29, 29));
            // The button carries its place as a single number, which the handler splits again: a
            // tag of kTagRowsPerSection + 2 gives section 1, row 2. Rows must stay below
            // kTagRowsPerSection for this to hold. The tag is the place at the time the cell was
            // filled, so a removal has to reload the table to renumber the buttons below it.
            remove->setTag(BaseTableView::placeTag(indexPath));
            connect(remove, &UIDeleteButton::tapped, this, [this](int tag) {
                deleteCategoryAtIndexPath(IndexPath{tag / BaseTableView::kTagRowsPerSection,
                                                    tag % BaseTableView::kTagRowsPerSection});
            });
            cell->setEditingAccessoryView(remove);
        } else {
            cell->setEditingAccessoryView(nullptr);
        }
    }
    customizeCellForRowAtIndexPath(cell, indexPath);
    return cell;
}

double BalanceLinksViewController::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                           const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    Q_UNUSED(indexPath)
    return UIBaseTableViewCell::kDefaultHeight;
}

QWidget* BalanceLinksViewController::viewForHeaderInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    return sectionHeader(section);
}

double BalanceLinksViewController::heightForHeaderInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    return section >= 0 && section < 3 ? kHeaderHeight : 0;
}

// Acts only when editing, and only on the row after the entries. With two categories there are 3
// rows, so listSize is 2 and just row 2 opens a chooser; rows 0 and 1 are ignored.
void BalanceLinksViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                         const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    if (!m_isEditing)
        return;
    const int listSize = numberOfRowsInSection(tableView, indexPath.section) - 1;
    if (indexPath.row != listSize)
        return;
    if (indexPath.section == kLinksSection)
        openLinksList();
    else if (indexPath.section == kIncomeSection)
        openCategoryGrid(kIncomeFlow, true);
    else if (indexPath.section == kOutcomeSection)
        openCategoryGrid(kOutcomeFlow, true);
}

void BalanceLinksViewController::addIncomeButtonClick()
{
    openCategoryGrid(kIncomeFlow, false);
}

void BalanceLinksViewController::addOutcomeButtonClick()
{
    openCategoryGrid(kOutcomeFlow, false);
}

// Opens the grid for one flow. From a tap on the row, parent categories cannot be chosen and the
// grid is asked for a back button; from the add button it keeps its defaults. Without a navigation
// stack nothing is created.
void BalanceLinksViewController::openCategoryGrid(qint32 flowType, bool fromRow)
{
    NavigationController* stack = navigationController();
    if (!stack)
        return;
    auto* grid = new CategoryListViewController(nullptr, flowType);
    if (fromRow) {
        grid->setCanSelectParentCategory(false);
        grid->setWithBack(true);
    }
    connect(grid, &UIBaseViewController::itemSelected, this,
            &BalanceLinksViewController::baseViewControllerItemSelected);
    stack->pushViewController(grid, true);
}

// Hands over the shared links list itself, so the pushed screen edits it directly and its signal
// only has to trigger a redraw here. The item is required, because the accounts on offer depend on
// which side it is on.
void BalanceLinksViewController::openLinksList()
{
    NavigationController* stack = navigationController();
    if (!stack || !m_item)
        return;
    auto* list = new AssetsLiabilitiesListViewController(m_item, m_linksArray);
    connect(list, &AssetsLiabilitiesListViewController::linksChanged, this, [this] {
        if (UIBaseTableView* table = tableView())
            table->reloadData();
    });
    stack->pushViewController(list, true);
}

// Sorts an answer into a list by the flow type of the grid that sent it. A sender that is not a
// category grid, or an item that does not convert to a category, changes nothing.
void BalanceLinksViewController::baseViewControllerItemSelected(UIBaseViewController* sender,
                                                                const QVariant& item)
{
    auto* grid = qobject_cast<CategoryListViewController*>(sender);
    if (!grid)
        return;
    const auto category = std::dynamic_pointer_cast<Categories>(keyedobject::fromVariant(item));
    if (!category)
        return;
    if (grid->flowType() == kIncomeFlow)
        incomeCategorySelected(category);
    else if (grid->flowType() == kOutcomeFlow)
        outcomeCategorySelected(category);
}

namespace {

// Matches on the same object or the same primary key, so a category loaded twice is still
// recognised. Null entries in the list are passed over, but the category itself must not be null;
// both callers check that first.
bool containsCategory(const QList<std::shared_ptr<Categories>>& list,
                      const std::shared_ptr<Categories>& category)
{
    for (const auto& linked : list) {
        if (linked == category || (linked && linked->primaryKey() == category->primaryKey()))
            return true;
    }
    return false;
}

} // namespace

// Appends at the end, so the new category takes the row where the add cell was and the add cell
// moves down by one. A category already present leaves the list as it was.
void BalanceLinksViewController::incomeCategorySelected(const CategoryPtr& category)
{
    if (!category)
        return;
    if (!containsCategory(*m_incomeCategoryArray, category))
        m_incomeCategoryArray->append(category);
    if (UIBaseTableView* table = tableView())
        table->reloadData();
}

// Works like the income counterpart, then scrolls to the bottom. The scrolling happens even when
// the category was already listed.
void BalanceLinksViewController::outcomeCategorySelected(const CategoryPtr& category)
{
    if (!category)
        return;
    if (!containsCategory(*m_outcomeCategoryArray, category))
        m_outcomeCategoryArray->append(category);
    UIBaseTableView* table = tableView();
    if (!table)
        return;
    // The reload comes before the scroll, as the bar's maximum is to take in the new row.
    table->reloadData();
    // The expense list is the last one: bring its new row into view.
    if (QScrollBar* bar = table->verticalScrollBar())
        bar->setValue(bar->maximum());
}

// Removes from the shared list in place. The links section has no list here and is ignored, as is
// a row outside the entries: with two categories, row 2 is the add row and fails the size check.
void BalanceLinksViewController::deleteCategoryAtIndexPath(const IndexPath& indexPath)
{
    QList<CategoryPtr>* list = indexPath.section == kIncomeSection    ? m_incomeCategoryArray.get()
                               : indexPath.section == kOutcomeSection ? m_outcomeCategoryArray.get()
                                                                      : nullptr;
    if (!list || indexPath.row < 0 || indexPath.row >= list->size())
        return;
    list->removeAt(indexPath.row);
    if (UIBaseTableView* table = tableView())
        table->reloadData();
}

} // namespace dorvask
