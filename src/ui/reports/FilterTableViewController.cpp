/*
 * Drives a filter screen whose choices apply as they are made: two period rows, the list rows and
 * a section filled by the own-row hooks. A tap opens a picker, whose itemSelected signal comes
 * back to one slot; the slot stores the choice in a member and then calls filterChanged. The clear
 * buttons take a shorter path: they store an empty list, update their row, write the empty list to
 * the settings and call the same hook. refreshRows turns the members back into row texts and needs
 * the cells that loadView makes.
 */
#include "ui/reports/FilterTableViewController.h"

#include "foundation/Strings.h"
#include "logic/CategoryLogic.h"
#include "logic/ClassTypeLogic.h"
#include "logic/PayeeLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Payee.h"
#include "model/TransactionType.h"
#include "storage/SettingsHandler.h"
#include "ui/kit/DateWheel.h"
#include "ui/kit/EditorKeys.h"
#include "ui/kit/ItemTableViewCell.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PeriodTableViewCell.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/reports/CashFlowReportListViewController.h"
#include "ui/reports/FilterListRow.h"
#include "ui/reports/ReportClearedViewController.h"
#include "ui/reports/ReportFilterLists.h"
#include "ui/reports/SelectCategoryListViewController.h"
#include "ui/reports/SelectGuidesListViewController.h"
#include "ui/reports/SelectReportPeriodViewController.h"

#include <QAbstractButton>

namespace dorvask {

namespace {

// Title key of a list row and the slot behind its clear button. A null slot makes loadView leave
// the button unconnected and its visibility untouched.
struct FilterListRow
{
    const char* title;
    void (FilterTableViewController::*clear)();
};

// The index is the row number. loadView takes titles and slots from here and listPicker reuses the
// title for its picker, so the order has to match the row constants; an entry moved without its
// constant would put a title over another list's data.
const std::array<FilterListRow, FilterTableViewController::kListRows> kFilterListRows{{
    {"ClassTypeName", &FilterTableViewController::classTypeClearButtonClick},
    {"CashFlowCellName", &FilterTableViewController::cashFlowClearButtonClick},
    {"PayeeTitle", &FilterTableViewController::payeeClearButtonClick},
    {"TransactionTypeName", &FilterTableViewController::transactionTypeClearButtonClick},
    // Whether the cleared state can be cleared is the filter's own choice.
    {"ReportTransactionClearedCellName", nullptr},
    {"CategoryTypeName", &FilterTableViewController::categoryClearButtonClick},
}};

} // namespace

// The list setters name the settings members that a cleared list is written to, so screens built
// on this class can keep their lists apart. The export flag is only kept here and is handed on
// when the period, guide, account and category pickers are built.
FilterTableViewController::FilterTableViewController(bool forExport, const ListSetters& listSetters,
                                                     QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
    , m_forExport(forExport)
    , m_listSetters(listSetters)
{
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
    setTitleText(Strings::text("ReportFiltrTitle"));
}

FilterTableViewController::~FilterTableViewController() = default;

QDateTime FilterTableViewController::beginDate() const
{
    return m_beginDate;
}

void FilterTableViewController::setBeginDate(const QDateTime& date)
{
    // Like the other setters, this one only stores the value. The row shows it after the next
    // refreshRows, which runs at the end of loadView and when a loaded view appears.
    m_beginDate = date;
}

QDateTime FilterTableViewController::endDate() const
{
    return m_endDate;
}

void FilterTableViewController::setEndDate(const QDateTime& date)
{
    m_endDate = date;
}

std::optional<FilterTableViewController::ClassTypeList>
FilterTableViewController::classTypes() const
{
    return m_classTypes;
}

void FilterTableViewController::setClassTypes(std::optional<ClassTypeList> classTypes)
{
    // Unset and empty are different states: an empty list makes the row read as all, an unset one
    // leaves the row's text alone.
    m_classTypes = std::move(classTypes);
}

std::optional<FilterTableViewController::BalanceList> FilterTableViewController::accounts() const
{
    return m_accounts;
}

void FilterTableViewController::setAccounts(std::optional<BalanceList> accounts)
{
    m_accounts = std::move(accounts);
}

std::optional<FilterTableViewController::PayeeList> FilterTableViewController::payees() const
{
    return m_payees;
}

void FilterTableViewController::setPayees(std::optional<PayeeList> payees)
{
    m_payees = std::move(payees);
}

std::optional<FilterTableViewController::TransactionTypeList>
FilterTableViewController::transactionTypes() const
{
    return m_transactionTypes;
}

void FilterTableViewController::setTransactionTypes(
    std::optional<TransactionTypeList> transactionTypes)
{
    m_transactionTypes = std::move(transactionTypes);
}

std::optional<FilterTableViewController::CategoryList> FilterTableViewController::categories() const
{
    return m_categories;
}

void FilterTableViewController::setCategories(std::optional<CategoryList> categories)
{
    m_categories = std::move(categories);
}

int FilterTableViewController::clearedType() const
{
    return m_clearedType;
}

void FilterTableViewController::setClearedType(int clearedType)
{
    m_clearedType = clearedType;
}

PeriodTableViewCell* FilterTableViewController::periodCell(int row) const
{
    // Gives null for an index out of range, and also for a valid row whose cell loadView has not
    // made yet, so callers have to check the result.
    return row >= 0 && row < int(m_periodCells.size()) ? m_periodCells[std::size_t(row)].data()
                                                       : nullptr;
}

ItemTableViewCell* FilterTableViewController::listCell(int row) const
{
    return row >= 0 && row < kListRows ? m_listCells[std::size_t(row)].data() : nullptr;
}

// ---- View --------------------------------------------------------------------------------

void FilterTableViewController::loadView()
{
    UIBaseTableViewController::loadView();
    // The screen has its own navigation item, turned on in the constructor, so the stack's bar is
    // hidden to avoid showing two.
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        UIThemeButton* close =
            UIConfiguration::buttonItemWithText(Strings::text("CloseButtonTitle"));
        close->setObjectName(QStringLiteral("closeButton"));
        connect(close, &QAbstractButton::clicked, this,
                &FilterTableViewController::closeButtonClick);
        // Each choice applies as it is made, so closing keeps them: Return closes as Escape does.
        editorkeys::setDefaultButton(close);
        bar->setLeftView(close);
    }

    // One cell per row, made once and kept by the screen.
    const std::array<const char*, 2> periodTitles{"BeginPeriodTitle", "EndPeriodTitle"};
    for (std::size_t row = 0; row < m_periodCells.size(); ++row) {
        auto* cell = new PeriodTableViewCell(QStringLiteral("PeriodCell%1").arg(row), this);
        // A child widget that is not hidden shows together with its parent, whether or not the
        // table has placed it yet.
        cell->hide();
        cell->setLabel(Strings::text(periodTitles[row]));
        cell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
        // The chevron of a grouped row takes the room the long date would run into.
        cell->dateLabell()->setFrame(QRectF(80, 5, 168, 20));
        m_periodCells[row] = cell;
    }
    for (std::size_t row = 0; row < m_listCells.size(); ++row) {
        auto* cell = new ItemTableViewCell(QStringLiteral("ItemCell%1").arg(row), this);
        cell->hide();
        cell->setTitle(Strings::text(kFilterListRows[row].title));
        // This starting text matters for a list that is still unset: showList returns early for
        // it, so nothing else would fill the row.
        cell->setText(Strings::text("FiltrTypeAllTitle"), QPixmap());
        if (kFilterListRows[row].clear != nullptr) {
            cell->setClearButtonHidden(true);
            connect(cell->clearButton(), &QAbstractButton::clicked, this,
                    kFilterListRows[row].clear);
        }
        m_listCells[row] = cell;
    }
    // The own rows are loaded before refreshRows, because that ends by refreshing them too.
    loadOwnRows();
    refreshRows();
}

void FilterTableViewController::viewWillAppear()
{
    UIBaseTableViewController::viewWillAppear();
    // A choice stored while a picker covered this screen reaches its row here. Before the view is
    // loaded there are no cells to fill.
    if (isViewLoaded())
        refreshRows();
}

void FilterTableViewController::refreshRows()
{
    // loadView fills the last list cell after the period cells and the other list cells, so a null
    // here means the set is incomplete. Without this check the date lines below could go through
    // null pointers.
    if (!m_listCells.back())
        return;
    m_periodCells[0]->setDate(datewheel::longText(m_beginDate));
    m_periodCells[1]->setDate(datewheel::longText(m_endDate));

    // The stored count decides between the texts for all and several. With 4 stored rows, 4 ticked
    // ones read as all and hide the clear button, 3 read as several, and 1 shows its own name. A
    // single ticked item shows its name even when it is the only one stored.
    filterlistrow::showList(listCell(kClassTypeRow), m_classTypes,
                            filterlistrow::reportsCount<ClassTypeLogic, ClassType>());
    filterlistrow::showList(listCell(kCashFlowRow), m_accounts, allAccountsCount());
    filterlistrow::showList(listCell(kPayeeRow), m_payees,
                            filterlistrow::reportsCount<PayeeLogic, Payee>());
    filterlistrow::showList(listCell(kTransactionTypeRow), m_transactionTypes,
                            filterlistrow::reportsCount<TransactionTypeLogic, TransactionType>());
    filterlistrow::showList(listCell(kCategoryRow), m_categories,
                            filterlistrow::reportsCount<CategoryLogic, Categories>());
    refreshOwnRows();
    // Reloading comes last, so the table reads cells and row counts that are already up to date.
    if (UIBaseTableView* table = tableView())
        table->reloadData();
}

int FilterTableViewController::numberOfSectionsInTableView(UIBaseTableView* tableView)
{
    Q_UNUSED(tableView);
    return 3;
}

int FilterTableViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView);
    // Reports no rows until loadView has made the cells, so the table is not told of rows whose
    // cells are still null.
    if (!m_listCells.back())
        return 0;
    switch (section) {
    case kPeriodSection:
        return int(m_periodCells.size());
    case kListSection:
        return kListRows;
    case kOwnSection:
        return ownRowCount();
    default:
        return 0;
    }
}

UIBaseTableViewCell* FilterTableViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                      const IndexPath& indexPath)
{
    Q_UNUSED(tableView);
    // Stays null for an unknown section or a row without a cell; such a result skips the
    // customizing and goes back to the table as null. The period and list cells are the ones kept
    // by the screen, so a reload returns the same objects.
    UIBaseTableViewCell* cell = nullptr;
    if (indexPath.section == kPeriodSection)
        cell = periodCell(indexPath.row);
    else if (indexPath.section == kListSection)
        cell = listCell(indexPath.row);
    else if (indexPath.section == kOwnSection)
        cell = ownCell(indexPath.row);
    if (cell)
        customizeCellForRowAtIndexPath(cell, indexPath);
    return cell;
}

void FilterTableViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                        const IndexPath& indexPath)
{
    // The selection is cleared before the picker opens, so the row is not still marked when the
    // user comes back.
    if (UIBaseTableViewCell* cell = tableView->cellForRowAtIndexPath(indexPath))
        cell->setSelected(false, false);
    openPicker(indexPath);
}

// ---- Pickers -----------------------------------------------------------------------------

void FilterTableViewController::openPicker(const IndexPath& indexPath)
{
    NavigationController* stack = navigationController();
    // Without a navigation stack there is nowhere to push, so this returns before a picker is made
    // that nobody would own.
    if (!stack)
        return;
    UIBaseViewController* picker = nullptr;
    if (indexPath.section == kPeriodSection) {
        auto* period = new SelectReportPeriodViewController(
            indexPath.row == 0 ? SelectReportPeriodViewController::kTypeBegin
                               : SelectReportPeriodViewController::kTypeEnd);
        if (m_forExport)
            period->setForExport(true);
        // The begin never passes the end shown here, nor the end the begin.
        if (indexPath.row == 0)
            period->setMaximumDate(m_endDate);
        else
            period->setMinimumDate(m_beginDate);
        picker = period;
    } else if (indexPath.section == kListSection) {
        picker = listPicker(indexPath.row);
    } else if (indexPath.section == kOwnSection) {
        picker = ownPicker(indexPath.row);
    }
    // Null means that the row has no picker, for example a list row that the switch in listPicker
    // does not know.
    if (!picker)
        return;
    // Preparing and connecting come before the push, so the picker is complete when it appears and
    // its first choice already reaches the slot.
    preparePicker(picker);
    connect(picker, &UIBaseViewController::itemSelected, this,
            &FilterTableViewController::baseViewControllerItemSelected);
    stack->pushViewController(picker, true);
}

UIBaseViewController* FilterTableViewController::listPicker(int row)
{
    switch (row) {
    case kClassTypeRow:
    case kPayeeRow:
    case kTransactionTypeRow: {
        QList<KeyedObjectPtr> ticked;
        // One picker class serves three lists, and takeListChoice later reads this tag to learn
        // which member the result belongs to. A further guide list needs its tag both here and
        // there.
        int tag = SelectGuidesListViewController::kTagClassType;
        if (row == kClassTypeRow) {
            // An unset list opens the picker with nothing ticked, just as an empty one does.
            ticked = reportfilter::objectsOf(m_classTypes.value_or(ClassTypeList()));
        } else if (row == kPayeeRow) {
            ticked = reportfilter::objectsOf(m_payees.value_or(PayeeList()));
            tag = SelectGuidesListViewController::kTagPayee;
        } else {
            ticked = reportfilter::objectsOf(m_transactionTypes.value_or(TransactionTypeList()));
            tag = SelectGuidesListViewController::kTagTransactionType;
        }
        auto* list = new SelectGuidesListViewController(ticked);
        list->setTag(tag);
        list->setTitleText(Strings::text(kFilterListRows[std::size_t(row)].title));
        if (m_forExport)
            list->setForExport(true);
        return list;
    }
    case kCashFlowRow: {
        auto* list = new CashFlowReportListViewController(m_accounts.value_or(BalanceList()));
        if (m_forExport)
            list->setForExport(true);
        return list;
    }
    case kClearedRow:
        // takeListChoice has no branch for this picker, so its result is left to takeOwnChoice.
        return new ReportClearedViewController(m_clearedType);
    case kCategoryRow: {
        auto* grid =
            new SelectCategoryListViewController(nullptr, 0, m_categories.value_or(CategoryList()));
        if (m_forExport)
            grid->setForExport(true);
        return grid;
    }
    default:
        return nullptr;
    }
}

void FilterTableViewController::baseViewControllerItemSelected(UIBaseViewController* sender,
                                                               const QVariant& item)
{
    // The order matters: takeOwnChoice is asked only when takeListChoice returns false for a
    // sender it does not know. If both decline, filterChanged is not called.
    if (!takeListChoice(sender, item) && !takeOwnChoice(sender, item))
        return;
    filterChanged(sender);
}

bool FilterTableViewController::takeListChoice(UIBaseViewController* sender, const QVariant& item)
{
    // The sender's class selects the member to write, since all the pickers share one signal. For
    // a period picker the type then separates end from begin, and a variant without a date is
    // stored as an invalid QDateTime.
    if (auto* period = qobject_cast<SelectReportPeriodViewController*>(sender)) {
        if (period->type() == SelectReportPeriodViewController::kTypeEnd)
            m_endDate = item.toDateTime();
        else
            m_beginDate = item.toDateTime();
    } else if (auto* guides = qobject_cast<SelectGuidesListViewController*>(sender)) {
        // The variant carries the objects in a general keyed form; the tag decides which entity
        // type they are turned back into.
        const QList<KeyedObjectPtr> objects = reportfilter::fromVariant(item);
        switch (guides->tag()) {
        case SelectGuidesListViewController::kTagClassType:
            m_classTypes = reportfilter::entitiesOf<ClassType>(objects);
            break;
        case SelectGuidesListViewController::kTagPayee:
            m_payees = reportfilter::entitiesOf<Payee>(objects);
            break;
        case SelectGuidesListViewController::kTagTransactionType:
            m_transactionTypes = reportfilter::entitiesOf<TransactionType>(objects);
            break;
        default:
            break;
        }
    } else if (qobject_cast<SelectCategoryListViewController*>(sender)) {
        m_categories = reportfilter::entitiesOf<Categories>(reportfilter::fromVariant(item));
    } else if (qobject_cast<CashFlowReportListViewController*>(sender)) {
        // While the user ticks the row stays as it was; Back hands over the selection.
        if (item.isValid())
            m_accounts = reportfilter::entitiesOf<Balance>(reportfilter::fromVariant(item));
        else
            m_accounts.reset();
    } else {
        return false;
    }
    return true;
}

// Called after a choice has been stored, with the picker it came from, or with null after a clear
// button. Code for this hook has to accept the null.
void FilterTableViewController::filterChanged(UIBaseViewController* picker)
{
    Q_UNUSED(picker);
}

void FilterTableViewController::preparePicker(UIBaseViewController* picker)
{
    Q_UNUSED(picker);
}

// ---- Clear -------------------------------------------------------------------------------

template <class Entity>
void FilterTableViewController::clearList(
    std::optional<QList<std::shared_ptr<Entity>>>& list, int row,
    void (BaseSettingsHandler::*store)(const QList<std::shared_ptr<Entity>>&))
{
    // An empty list is stored rather than an unset one, so that a later refreshRows still shows
    // the row as all instead of skipping it.
    list = QList<std::shared_ptr<Entity>>();
    // Updates just this row and hides its clear button, without the table reload that refreshRows
    // would bring.
    filterlistrow::showAll(listCell(row));
    // The setter is called through a member pointer without a check of its own, so it must be set
    // whenever a settings handler exists. With no handler the list is cleared in this screen only.
    if (const std::shared_ptr<SettingsHandler> settings =
            BaseSettingsHandler::defaultBaseSettingHandler())
        (settings.get()->*store)({});
    // The hook runs after both the member and the settings have changed, so it sees the cleared
    // state in either place.
    filterChanged(nullptr);
}

void FilterTableViewController::classTypeClearButtonClick()
{
    // The list, the row and the setter must belong together. The compiler rejects a list and a
    // setter of different entity types, but the row is a plain number, and a wrong one would reset
    // the text of another row.
    clearList(m_classTypes, kClassTypeRow, m_listSetters.classTypes);
}

void FilterTableViewController::cashFlowClearButtonClick()
{
    clearList(m_accounts, kCashFlowRow, m_listSetters.accounts);
}

void FilterTableViewController::payeeClearButtonClick()
{
    clearList(m_payees, kPayeeRow, m_listSetters.payees);
}

void FilterTableViewController::transactionTypeClearButtonClick()
{
    clearList(m_transactionTypes, kTransactionTypeRow, m_listSetters.transactionTypes);
}

void FilterTableViewController::categoryClearButtonClick()
{
    clearList(m_categories, kCategoryRow, m_listSetters.categories);
}

} // namespace dorvask
