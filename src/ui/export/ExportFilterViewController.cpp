#include "ui/export/ExportFilterViewController.h"

#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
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
#include "ui/export/QIFDateFormatListViewController.h"
#include "ui/export/QifAccountTypeListViewController.h"
#include "ui/kit/DateWheel.h"
#include "ui/kit/ItemTableViewCell.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PeriodTableViewCell.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIPopover.h"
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

struct ExportFilterListRow
{
    const char* title;
    void (ExportFilterViewController::*clear)();
};

const std::array<ExportFilterListRow, ExportFilterViewController::kListRows> kExportFilterListRows{{
    {"ClassTypeName", &ExportFilterViewController::classTypeClearButtonClick},
    {"CashFlowCellName", &ExportFilterViewController::cashFlowClearButtonClick},
    {"PayeeTitle", &ExportFilterViewController::payeeClearButtonClick},
    {"TransactionTypeName", &ExportFilterViewController::transactionTypeClearButtonClick},
    // The cleared state always has a choice: its row offers no clear button.
    {"ReportTransactionClearedCellName", nullptr},
    {"CategoryTypeName", &ExportFilterViewController::categoryClearButtonClick},
}};

constexpr std::array<const char*, ExportFilterViewController::kQifRows> kExportQifRowTitles{
    "QIFDateFormatType", "AccountTypeCellName"};

// Every account the account list offers: the live cash accounts and credit cards.
int exportFilterAccountCount()
{
    const std::shared_ptr<BalanceLogic> logic = openProfileLogic<BalanceLogic, Balance>();
    return logic ? logic->balanceItemCountType(Balance::kCash, true) +
                       logic->balanceItemCountType(Balance::kCreditCard, true)
                 : 0;
}

// A stored code outside its range reads as the first code, which is what the export then does.
int exportFilterCode(int stored, int count)
{
    return stored >= 0 && stored < count ? stored : 0;
}

std::shared_ptr<SettingsHandler> exportFilterSettings()
{
    return BaseSettingsHandler::defaultBaseSettingHandler();
}

} // namespace

ExportFilterViewController::ExportFilterViewController(QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
{
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
    setTitleText(Strings::text("ReportFiltrTitle"));
    setContentSizeForViewInPopover(kPopoverSize);
    if (const std::shared_ptr<SettingsHandler> settings = exportFilterSettings()) {
        m_beginDate = settings->exportBeginDate();
        m_endDate = settings->exportEndDate();
        m_classTypes = settings->exportClassType();
        m_cashFlowArray = settings->exportCashFlow();
        m_payees = settings->exportPayee();
        m_transactionTypes = settings->exportTransactionType();
        m_categories = settings->exportCategory();
        m_exportClearedType =
            exportFilterCode(settings->exportClearedType(), ReportClearedViewController::kRows);
        // The QIF writer takes every form but the first as the regional date.
        m_qifDateFormat = settings->qifDateFormatType() == 0
                              ? QIFDateFormatListViewController::kQuickenDateFormat
                              : QIFDateFormatListViewController::kRegionalDateFormat;
        m_accountType = exportFilterCode(settings->qifAccountType(),
                                         QifAccountTypeListViewController::kAccountTypes);
    }
}

ExportFilterViewController::~ExportFilterViewController() = default;

QDateTime ExportFilterViewController::beginDate() const
{
    return m_beginDate;
}

void ExportFilterViewController::setBeginDate(const QDateTime& date)
{
    m_beginDate = date;
}

QDateTime ExportFilterViewController::endDate() const
{
    return m_endDate;
}

void ExportFilterViewController::setEndDate(const QDateTime& date)
{
    m_endDate = date;
}

std::optional<ExportFilterViewController::ClassTypeList>
ExportFilterViewController::classTypes() const
{
    return m_classTypes;
}

void ExportFilterViewController::setClassTypes(std::optional<ClassTypeList> classTypes)
{
    m_classTypes = std::move(classTypes);
}

std::optional<ExportFilterViewController::BalanceList>
ExportFilterViewController::cashFlowArray() const
{
    return m_cashFlowArray;
}

void ExportFilterViewController::setCashFlowArray(std::optional<BalanceList> cashFlowArray)
{
    m_cashFlowArray = std::move(cashFlowArray);
}

std::optional<ExportFilterViewController::PayeeList> ExportFilterViewController::payees() const
{
    return m_payees;
}

void ExportFilterViewController::setPayees(std::optional<PayeeList> payees)
{
    m_payees = std::move(payees);
}

std::optional<ExportFilterViewController::TransactionTypeList>
ExportFilterViewController::transactionTypes() const
{
    return m_transactionTypes;
}

void ExportFilterViewController::setTransactionTypes(
    std::optional<TransactionTypeList> transactionTypes)
{
    m_transactionTypes = std::move(transactionTypes);
}

std::optional<ExportFilterViewController::CategoryList>
ExportFilterViewController::categories() const
{
    return m_categories;
}

void ExportFilterViewController::setCategories(std::optional<CategoryList> categories)
{
    m_categories = std::move(categories);
}

int ExportFilterViewController::exportClearedType() const
{
    return m_exportClearedType;
}

void ExportFilterViewController::setExportClearedType(int exportClearedType)
{
    m_exportClearedType = exportClearedType;
}

int ExportFilterViewController::qifDateFormat() const
{
    return m_qifDateFormat;
}

void ExportFilterViewController::setQifDateFormat(int qifDateFormat)
{
    m_qifDateFormat = qifDateFormat;
}

int ExportFilterViewController::accountType() const
{
    return m_accountType;
}

void ExportFilterViewController::setAccountType(int accountType)
{
    m_accountType = accountType;
}

PeriodTableViewCell* ExportFilterViewController::periodCell(int row) const
{
    return row >= 0 && row < int(m_periodCells.size()) ? m_periodCells[std::size_t(row)].data()
                                                       : nullptr;
}

ItemTableViewCell* ExportFilterViewController::listCell(int row) const
{
    return row >= 0 && row < kListRows ? m_listCells[std::size_t(row)].data() : nullptr;
}

ItemTableViewCell* ExportFilterViewController::qifCell(int row) const
{
    return row >= 0 && row < kQifRows ? m_qifCells[std::size_t(row)].data() : nullptr;
}

// ---- View --------------------------------------------------------------------------------

void ExportFilterViewController::loadView()
{
    UIBaseTableViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        UIThemeButton* close =
            UIConfiguration::buttonItemWithText(Strings::text("CloseButtonTitle"));
        close->setObjectName(QStringLiteral("closeButton"));
        connect(close, &QAbstractButton::clicked, this,
                &ExportFilterViewController::closeButtonClick);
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
        cell->setTitle(Strings::text(kExportFilterListRows[row].title));
        cell->setText(Strings::text("FiltrTypeAllTitle"), QPixmap());
        if (kExportFilterListRows[row].clear != nullptr) {
            cell->setClearButtonHidden(true);
            connect(cell->clearButton(), &QAbstractButton::clicked, this,
                    kExportFilterListRows[row].clear);
        }
        m_listCells[row] = cell;
    }
    for (std::size_t row = 0; row < m_qifCells.size(); ++row) {
        auto* cell = new ItemTableViewCell(QStringLiteral("QifCell%1").arg(row), this);
        cell->hide();
        cell->setTitle(Strings::text(kExportQifRowTitles[row]));
        cell->setClearButtonHidden(true);
        // The option's name is long beside its caption: it shrinks rather than being cut.
        cell->name()->setMinimumFontSize(11);
        m_qifCells[row] = cell;
    }
    refreshRows();
}

void ExportFilterViewController::viewWillAppear()
{
    UIBaseTableViewController::viewWillAppear();
    if (isViewLoaded())
        refreshRows();
}

void ExportFilterViewController::refreshRows()
{
    if (!m_qifCells[kQifAccountTypeRow])
        return;
    m_periodCells[0]->setDate(datewheel::longText(m_beginDate));
    m_periodCells[1]->setDate(datewheel::longText(m_endDate));

    filterlistrow::showList(listCell(kClassTypeRow), m_classTypes,
                            filterlistrow::reportsCount<ClassTypeLogic, ClassType>());
    filterlistrow::showList(listCell(kCashFlowRow), m_cashFlowArray, exportFilterAccountCount());
    filterlistrow::showList(listCell(kPayeeRow), m_payees,
                            filterlistrow::reportsCount<PayeeLogic, Payee>());
    filterlistrow::showList(listCell(kTransactionTypeRow), m_transactionTypes,
                            filterlistrow::reportsCount<TransactionTypeLogic, TransactionType>());
    filterlistrow::showList(listCell(kCategoryRow), m_categories,
                            filterlistrow::reportsCount<CategoryLogic, Categories>());

    m_listCells[kClearedRow]->setText(ReportClearedViewController::clearedText(exportFilterCode(
                                          m_exportClearedType, ReportClearedViewController::kRows)),
                                      QPixmap());
    m_qifCells[kQifDateFormatRow]->setText(
        QIFDateFormatListViewController::dateFormatText(m_qifDateFormat), QPixmap());
    m_qifCells[kQifAccountTypeRow]->setText(
        QifAccountTypeListViewController::accountTypeText(m_accountType), QPixmap());
    if (UIBaseTableView* table = tableView())
        table->reloadData();
}

int ExportFilterViewController::numberOfSectionsInTableView(UIBaseTableView* tableView)
{
    Q_UNUSED(tableView);
    return 3;
}

int ExportFilterViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView);
    if (!m_qifCells[kQifAccountTypeRow])
        return 0;
    switch (section) {
    case kPeriodSection:
        return 2;
    case kListSection:
        return kListRows;
    case kQifSection:
        return kQifRows;
    default:
        return 0;
    }
}

UIBaseTableViewCell* ExportFilterViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                       const IndexPath& indexPath)
{
    Q_UNUSED(tableView);
    UIBaseTableViewCell* cell = nullptr;
    if (indexPath.section == kPeriodSection)
        cell = periodCell(indexPath.row);
    else if (indexPath.section == kListSection)
        cell = listCell(indexPath.row);
    else if (indexPath.section == kQifSection)
        cell = qifCell(indexPath.row);
    if (cell)
        customizeCellForRowAtIndexPath(cell, indexPath);
    return cell;
}

void ExportFilterViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                         const IndexPath& indexPath)
{
    if (UIBaseTableViewCell* cell = tableView->cellForRowAtIndexPath(indexPath))
        cell->setSelected(false, false);
    openPicker(indexPath);
}

// ---- Pickers -----------------------------------------------------------------------------

void ExportFilterViewController::openPicker(const IndexPath& indexPath)
{
    NavigationController* stack = navigationController();
    if (!stack)
        return;
    UIBaseViewController* picker = nullptr;
    if (indexPath.section == kPeriodSection) {
        auto* period = new SelectReportPeriodViewController(
            indexPath.row == 0 ? SelectReportPeriodViewController::kTypeBegin
                               : SelectReportPeriodViewController::kTypeEnd);
        period->setForExport(true);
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
            list->setTitleText(
                Strings::text(kExportFilterListRows[std::size_t(indexPath.row)].title));
            list->setForExport(true);
            picker = list;
            break;
        }
        case kCashFlowRow: {
            auto* list =
                new CashFlowReportListViewController(m_cashFlowArray.value_or(BalanceList()));
            list->setForExport(true);
            picker = list;
            break;
        }
        case kClearedRow:
            picker = new ReportClearedViewController(m_exportClearedType);
            break;
        case kCategoryRow: {
            auto* grid = new SelectCategoryListViewController(
                nullptr, 0, m_categories.value_or(CategoryList()));
            grid->setForExport(true);
            picker = grid;
            break;
        }
        default:
            break;
        }
    } else if (indexPath.section == kQifSection) {
        if (indexPath.row == kQifDateFormatRow)
            picker = new QIFDateFormatListViewController(m_qifDateFormat);
        else if (indexPath.row == kQifAccountTypeRow)
            picker = new QifAccountTypeListViewController(m_accountType);
    }
    if (!picker)
        return;
    // The pickers fill the popover this filter sized for itself.
    picker->setContentSizeForViewInPopover(contentSizeForViewInPopover());
    connect(picker, &UIBaseViewController::itemSelected, this,
            &ExportFilterViewController::baseViewControllerItemSelected);
    stack->pushViewController(picker, true);
}

void ExportFilterViewController::baseViewControllerItemSelected(UIBaseViewController* sender,
                                                                const QVariant& item)
{
    const std::shared_ptr<SettingsHandler> settings = exportFilterSettings();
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
        if (settings)
            settings->setExportCategory(*m_categories);
    } else if (qobject_cast<CashFlowReportListViewController*>(sender)) {
        // While the user ticks the row stays as it was; Back hands over the selection.
        if (item.isValid())
            m_cashFlowArray = reportfilter::entitiesOf<Balance>(reportfilter::fromVariant(item));
        else
            m_cashFlowArray.reset();
    } else if (qobject_cast<QIFDateFormatListViewController*>(sender)) {
        m_qifDateFormat = item.toInt();
        if (settings)
            settings->setQifDateFormatType(m_qifDateFormat);
    } else if (qobject_cast<QifAccountTypeListViewController*>(sender)) {
        m_accountType = item.toInt();
        if (settings)
            settings->setQifAccountType(m_accountType);
    } else if (qobject_cast<ReportClearedViewController*>(sender)) {
        m_exportClearedType = item.toInt();
        if (settings)
            settings->setExportClearedType(m_exportClearedType);
    }
}

// ---- Close and clear ---------------------------------------------------------------------

void ExportFilterViewController::closeButtonClick()
{
    if (UIPopover* popover = popoverController()) {
        // Hidden like a click outside it, so the export screen reads the period again.
        popover->hide();
        return;
    }
    UIBaseTableViewController::backButtonClick();
}

void ExportFilterViewController::classTypeClearButtonClick()
{
    m_classTypes = ClassTypeList();
    filterlistrow::showAll(listCell(kClassTypeRow));
    if (const std::shared_ptr<SettingsHandler> settings = exportFilterSettings())
        settings->setExportClassType({});
}

void ExportFilterViewController::cashFlowClearButtonClick()
{
    m_cashFlowArray = BalanceList();
    filterlistrow::showAll(listCell(kCashFlowRow));
    if (const std::shared_ptr<SettingsHandler> settings = exportFilterSettings())
        settings->setExportCashFlow({});
}

void ExportFilterViewController::payeeClearButtonClick()
{
    m_payees = PayeeList();
    filterlistrow::showAll(listCell(kPayeeRow));
    if (const std::shared_ptr<SettingsHandler> settings = exportFilterSettings())
        settings->setExportPayee({});
}

void ExportFilterViewController::transactionTypeClearButtonClick()
{
    m_transactionTypes = TransactionTypeList();
    filterlistrow::showAll(listCell(kTransactionTypeRow));
    if (const std::shared_ptr<SettingsHandler> settings = exportFilterSettings())
        settings->setExportTransactionType({});
}

void ExportFilterViewController::categoryClearButtonClick()
{
    m_categories = CategoryList();
    filterlistrow::showAll(listCell(kCategoryRow));
    if (const std::shared_ptr<SettingsHandler> settings = exportFilterSettings())
        settings->setExportCategory({});
}

} // namespace dorvask
