#include "ui/reports/ReportFilterViewController.h"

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
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/kit/DateWheel.h"
#include "ui/kit/ItemTableViewCell.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PeriodTableViewCell.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UITextEditTableViewCell.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/reports/CashFlowReportListViewController.h"
#include "ui/reports/FilterListRow.h"
#include "ui/reports/ReportClearedViewController.h"
#include "ui/reports/ReportFilterLists.h"
#include "ui/reports/ReportGroupViewController.h"
#include "ui/reports/SelectCategoryListViewController.h"
#include "ui/reports/SelectGuidesListViewController.h"
#include "ui/reports/SelectReportPeriodViewController.h"

#include <QAbstractButton>
#include <QMetaMethod>

namespace dorvask {

namespace {

struct FilterListRow
{
    const char* title;
    void (ReportFilterViewController::*clear)();
};

const std::array<FilterListRow, ReportFilterViewController::kListRows> kFilterListRows{{
    {"ClassTypeName", &ReportFilterViewController::classTypeClearButtonClick},
    {"CashFlowCellName", &ReportFilterViewController::cashFlowClearButtonClick},
    {"PayeeTitle", &ReportFilterViewController::payeeClearButtonClick},
    {"TransactionTypeName", &ReportFilterViewController::transactionTypeClearButtonClick},
    {"ReportTransactionClearedCellName",
     &ReportFilterViewController::transactionClearedClearButtonClick},
    {"CategoryTypeName", &ReportFilterViewController::categoryClearButtonClick},
}};

} // namespace

ReportFilterViewController::ReportFilterViewController(QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
{
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
    setTitleText(Strings::text("ReportFiltrTitle"));
    if (const std::shared_ptr<SettingsHandler> settings =
            BaseSettingsHandler::defaultBaseSettingHandler()) {
        m_beginDate = settings->reportsBeginDate();
        m_endDate = settings->reportsEndDate();
        m_classTypes = settings->reportsClassType();
        m_balanceArray = settings->reportsCashFlow();
        m_payees = settings->reportsPayee();
        m_transactionTypes = settings->reportsTransactionType();
        m_categories = settings->reportsCategory();
        m_group = settings->reportsGroup();
        m_reportClearedType = settings->reportsClearedType();
    }
}

ReportFilterViewController::~ReportFilterViewController() = default;

QDateTime ReportFilterViewController::beginDate() const
{
    return m_beginDate;
}

void ReportFilterViewController::setBeginDate(const QDateTime& date)
{
    m_beginDate = date;
}

QDateTime ReportFilterViewController::endDate() const
{
    return m_endDate;
}

void ReportFilterViewController::setEndDate(const QDateTime& date)
{
    m_endDate = date;
}

std::optional<ReportFilterViewController::ClassTypeList>
ReportFilterViewController::classTypes() const
{
    return m_classTypes;
}

void ReportFilterViewController::setClassTypes(std::optional<ClassTypeList> classTypes)
{
    m_classTypes = std::move(classTypes);
}

std::optional<ReportFilterViewController::BalanceList>
ReportFilterViewController::balanceArray() const
{
    return m_balanceArray;
}

void ReportFilterViewController::setBalanceArray(std::optional<BalanceList> balanceArray)
{
    m_balanceArray = std::move(balanceArray);
}

std::optional<ReportFilterViewController::PayeeList> ReportFilterViewController::payees() const
{
    return m_payees;
}

void ReportFilterViewController::setPayees(std::optional<PayeeList> payees)
{
    m_payees = std::move(payees);
}

std::optional<ReportFilterViewController::TransactionTypeList>
ReportFilterViewController::transactionTypes() const
{
    return m_transactionTypes;
}

void ReportFilterViewController::setTransactionTypes(
    std::optional<TransactionTypeList> transactionTypes)
{
    m_transactionTypes = std::move(transactionTypes);
}

std::optional<ReportFilterViewController::CategoryList>
ReportFilterViewController::categories() const
{
    return m_categories;
}

void ReportFilterViewController::setCategories(std::optional<CategoryList> categories)
{
    m_categories = std::move(categories);
}

int ReportFilterViewController::group() const
{
    return m_group;
}

void ReportFilterViewController::setGroup(int group)
{
    m_group = group;
}

int ReportFilterViewController::reportClearedType() const
{
    return m_reportClearedType;
}

void ReportFilterViewController::setReportClearedType(int reportClearedType)
{
    m_reportClearedType = reportClearedType;
}

bool ReportFilterViewController::isModal() const
{
    return m_isModal;
}

void ReportFilterViewController::setIsModal(bool isModal)
{
    m_isModal = isModal;
}

QObject* ReportFilterViewController::delegate() const
{
    return m_delegate;
}

void ReportFilterViewController::setDelegate(QObject* delegate)
{
    if (m_delegate)
        disconnect(this, nullptr, m_delegate, nullptr);
    m_delegate = delegate;
    if (delegate) {
        connect(this, SIGNAL(itemSelected(dorvask::UIBaseViewController*, QVariant)), delegate,
                SLOT(baseViewControllerItemSelected(dorvask::UIBaseViewController*, QVariant)));
    }
}

PeriodTableViewCell* ReportFilterViewController::periodCell(int row) const
{
    return row >= 0 && row < int(m_periodCells.size()) ? m_periodCells[std::size_t(row)].data()
                                                       : nullptr;
}

ItemTableViewCell* ReportFilterViewController::listCell(int row) const
{
    return row >= 0 && row < kListRows ? m_listCells[std::size_t(row)].data() : nullptr;
}

UITextEditTableViewCell* ReportFilterViewController::groupCell() const
{
    return m_groupCell;
}

// ---- View --------------------------------------------------------------------------------

void ReportFilterViewController::loadView()
{
    UIBaseTableViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        UIThemeButton* close =
            UIConfiguration::buttonItemWithText(Strings::text("CloseButtonTitle"));
        close->setObjectName(QStringLiteral("closeButton"));
        connect(close, &QAbstractButton::clicked, this,
                &ReportFilterViewController::closeButtonClick);
        bar->setLeftView(close);
    }

    // One cell per row, made once and kept by the screen.
    const std::array<const char*, 2> periodTitles{"BeginPeriodTitle", "EndPeriodTitle"};
    for (std::size_t row = 0; row < m_periodCells.size(); ++row) {
        auto* cell = new PeriodTableViewCell(QStringLiteral("PeriodCell%1").arg(row), this);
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
        cell->setText(Strings::text("FiltrTypeAllTitle"), QPixmap());
        cell->setClearButtonHidden(true);
        connect(cell->clearButton(), &QAbstractButton::clicked, this, kFilterListRows[row].clear);
        m_listCells[row] = cell;
    }
    m_groupCell = new UITextEditTableViewCell(QStringLiteral("GroupCell"), this);
    m_groupCell->hide();
    m_groupCell->setTextString(Strings::text("ReportGroup"));
    m_groupCell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
    m_groupCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::Blue);
    m_groupCell->textField()->setReadOnly(true);
    // Only shows the grouping, so it offers no clear icon.
    m_groupCell->textField()->setClearButtonWhileEditing(false);
    m_groupCell->textField()->setFocusPolicy(Qt::NoFocus);
    // The row takes the click, not the field.
    m_groupCell->textField()->setAttribute(Qt::WA_TransparentForMouseEvents);
    refreshRows();
}

void ReportFilterViewController::viewWillAppear()
{
    UIBaseTableViewController::viewWillAppear();
    if (isViewLoaded())
        refreshRows();
}

void ReportFilterViewController::refreshRows()
{
    if (!m_groupCell)
        return;
    m_periodCells[0]->setDate(datewheel::longText(m_beginDate));
    m_periodCells[1]->setDate(datewheel::longText(m_endDate));

    filterlistrow::showList(listCell(kCashFlowRow), m_balanceArray, 0);
    filterlistrow::showList(listCell(kClassTypeRow), m_classTypes,
                            filterlistrow::reportsCount<ClassTypeLogic, ClassType>());
    filterlistrow::showList(listCell(kPayeeRow), m_payees,
                            filterlistrow::reportsCount<PayeeLogic, Payee>());
    filterlistrow::showList(listCell(kTransactionTypeRow), m_transactionTypes,
                            filterlistrow::reportsCount<TransactionTypeLogic, TransactionType>());
    filterlistrow::showList(listCell(kCategoryRow), m_categories,
                            filterlistrow::reportsCount<CategoryLogic, Categories>());
    showGroup();
    showCleared();
    if (UIBaseTableView* table = tableView())
        table->reloadData();
}

void ReportFilterViewController::showCleared()
{
    ItemTableViewCell* cell = listCell(kClearedRow);
    if (!cell || m_reportClearedType < 0 ||
        m_reportClearedType >= ReportClearedViewController::kRows)
        return;
    cell->setText(ReportClearedViewController::clearedText(m_reportClearedType), QPixmap());
    cell->setClearButtonHidden(m_reportClearedType == 0);
}

void ReportFilterViewController::showGroup()
{
    if (m_groupCell)
        m_groupCell->textField()->setText(ReportGroupViewController::groupText(m_group));
}

int ReportFilterViewController::numberOfSectionsInTableView(UIBaseTableView* tableView)
{
    Q_UNUSED(tableView);
    return 3;
}

int ReportFilterViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView);
    if (!m_groupCell)
        return 0;
    switch (section) {
    case kPeriodSection:
        return 2;
    case kListSection:
        return kListRows;
    case kGroupSection:
        return 1;
    default:
        return 0;
    }
}

UIBaseTableViewCell* ReportFilterViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                       const IndexPath& indexPath)
{
    Q_UNUSED(tableView);
    UIBaseTableViewCell* cell = nullptr;
    if (indexPath.section == kPeriodSection)
        cell = periodCell(indexPath.row);
    else if (indexPath.section == kListSection)
        cell = listCell(indexPath.row);
    else if (indexPath.section == kGroupSection && indexPath.row == 0)
        cell = m_groupCell;
    if (cell)
        customizeCellForRowAtIndexPath(cell, indexPath);
    return cell;
}

void ReportFilterViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                         const IndexPath& indexPath)
{
    if (UIBaseTableViewCell* cell = tableView->cellForRowAtIndexPath(indexPath))
        cell->setSelected(false, false);
    openPicker(indexPath);
}

// ---- Pickers -----------------------------------------------------------------------------

void ReportFilterViewController::openPicker(const IndexPath& indexPath)
{
    NavigationController* stack = navigationController();
    if (!stack)
        return;
    UIBaseViewController* picker = nullptr;
    if (indexPath.section == kPeriodSection) {
        auto* period = new SelectReportPeriodViewController(
            indexPath.row == 0 ? SelectReportPeriodViewController::kTypeBegin
                               : SelectReportPeriodViewController::kTypeEnd);
        // The begin never passes the end shown here, nor the end the begin.
        if (indexPath.row == 0)
            period->setMaximumDate(m_endDate);
        else
            period->setMinimumDate(m_beginDate);
        picker = period;
    } else if (indexPath.section == kListSection) {
        switch (indexPath.row) {
        case kClassTypeRow:
        case kPayeeRow:
        case kTransactionTypeRow: {
            QList<KeyedObjectPtr> ticked;
            int tag = SelectGuidesListViewController::kTagClassType;
            if (indexPath.row == kClassTypeRow) {
                ticked = reportfilter::objectsOf(m_classTypes.value_or(ClassTypeList()));
            } else if (indexPath.row == kPayeeRow) {
                ticked = reportfilter::objectsOf(m_payees.value_or(PayeeList()));
                tag = SelectGuidesListViewController::kTagPayee;
            } else {
                ticked =
                    reportfilter::objectsOf(m_transactionTypes.value_or(TransactionTypeList()));
                tag = SelectGuidesListViewController::kTagTransactionType;
            }
            auto* list = new SelectGuidesListViewController(ticked);
            list->setTag(tag);
            list->setTitleText(Strings::text(kFilterListRows[std::size_t(indexPath.row)].title));
            picker = list;
            break;
        }
        case kCashFlowRow:
            picker = new CashFlowReportListViewController(m_balanceArray.value_or(BalanceList()));
            break;
        case kClearedRow:
            picker = new ReportClearedViewController(m_reportClearedType);
            break;
        case kCategoryRow:
            picker = new SelectCategoryListViewController(nullptr, 0,
                                                          m_categories.value_or(CategoryList()));
            break;
        default:
            break;
        }
    } else if (indexPath.section == kGroupSection) {
        picker = new ReportGroupViewController(m_group);
    }
    if (!picker)
        return;
    connect(picker, &UIBaseViewController::itemSelected, this,
            &ReportFilterViewController::baseViewControllerItemSelected);
    stack->pushViewController(picker, true);
}

void ReportFilterViewController::baseViewControllerItemSelected(UIBaseViewController* sender,
                                                                const QVariant& item)
{
    if (auto* period = qobject_cast<SelectReportPeriodViewController*>(sender)) {
        if (period->type() == SelectReportPeriodViewController::kTypeEnd)
            m_endDate = item.toDateTime();
        else
            m_beginDate = item.toDateTime();
    } else if (auto* guides = qobject_cast<SelectGuidesListViewController*>(sender)) {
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
            m_balanceArray = reportfilter::entitiesOf<Balance>(reportfilter::fromVariant(item));
        else
            m_balanceArray.reset();
    } else if (qobject_cast<ReportGroupViewController*>(sender)) {
        m_group = item.toInt();
        if (const std::shared_ptr<SettingsHandler> settings =
                BaseSettingsHandler::defaultBaseSettingHandler())
            settings->setReportsGroup(m_group);
    } else if (qobject_cast<ReportClearedViewController*>(sender)) {
        m_reportClearedType = item.toInt();
        if (const std::shared_ptr<SettingsHandler> settings =
                BaseSettingsHandler::defaultBaseSettingHandler())
            settings->setReportsClearedType(m_reportClearedType);
    } else {
        return;
    }
    tellDelegate();
}

void ReportFilterViewController::tellDelegate()
{
    if (isSignalConnected(QMetaMethod::fromSignal(&UIBaseViewController::itemSelected)))
        emit itemSelected(this, QVariant());
}

// ---- Close and clear ---------------------------------------------------------------------

void ReportFilterViewController::closeButtonClick()
{
    if (!m_isModal) {
        if (NavigationController* stack = navigationController()) {
            stack->popViewController(true);
            return;
        }
    }
    UIBaseTableViewController::backButtonClick();
}

void ReportFilterViewController::classTypeClearButtonClick()
{
    m_classTypes = ClassTypeList();
    filterlistrow::showAll(listCell(kClassTypeRow));
    if (const std::shared_ptr<SettingsHandler> settings =
            BaseSettingsHandler::defaultBaseSettingHandler())
        settings->setReportsClassType({});
    tellDelegate();
}

void ReportFilterViewController::cashFlowClearButtonClick()
{
    m_balanceArray = BalanceList();
    filterlistrow::showAll(listCell(kCashFlowRow));
    // Also empties the future-balance selection, in the same write.
    if (const std::shared_ptr<SettingsHandler> settings =
            BaseSettingsHandler::defaultBaseSettingHandler())
        settings->setReportsCashFlow({});
    tellDelegate();
}

void ReportFilterViewController::payeeClearButtonClick()
{
    m_payees = PayeeList();
    filterlistrow::showAll(listCell(kPayeeRow));
    if (const std::shared_ptr<SettingsHandler> settings =
            BaseSettingsHandler::defaultBaseSettingHandler())
        settings->setReportsPayee({});
    tellDelegate();
}

void ReportFilterViewController::transactionTypeClearButtonClick()
{
    m_transactionTypes = TransactionTypeList();
    filterlistrow::showAll(listCell(kTransactionTypeRow));
    if (const std::shared_ptr<SettingsHandler> settings =
            BaseSettingsHandler::defaultBaseSettingHandler())
        settings->setReportsTransactionType({});
    tellDelegate();
}

void ReportFilterViewController::transactionClearedClearButtonClick()
{
    m_reportClearedType = 0;
    filterlistrow::showAll(listCell(kClearedRow));
    if (const std::shared_ptr<SettingsHandler> settings =
            BaseSettingsHandler::defaultBaseSettingHandler())
        settings->setReportsClearedType(0);
    tellDelegate();
}

void ReportFilterViewController::categoryClearButtonClick()
{
    m_categories = CategoryList();
    filterlistrow::showAll(listCell(kCategoryRow));
    if (const std::shared_ptr<SettingsHandler> settings =
            BaseSettingsHandler::defaultBaseSettingHandler())
        settings->setReportsCategory({});
    tellDelegate();
}

} // namespace dorvask
