/*
 * Copies the stored export options into the filter, adds two QIF rows to those of the base class,
 * and stores QIF and cleared choices as soon as a picker reports them. The constructor reads the
 * settings once; from then on rows and pickers work from the filter's own members. A choice
 * travels from ownPicker's controller to takeOwnChoice, which sets the member and then the
 * setting, and refreshOwnRows turns the members into captions. The settings handler may be null,
 * so each use of it is tested and the filter then works on its members alone.
 */
#include "ui/export/ExportFilterViewController.h"

#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "model/Balance.h"
#include "storage/SettingsHandler.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/export/QIFDateFormatListViewController.h"
#include "ui/export/QifAccountTypeListViewController.h"
#include "ui/kit/ItemTableViewCell.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIPopover.h"
#include "ui/reports/ReportClearedViewController.h"
#include "ui/reports/SelectCategoryListViewController.h"

namespace dorvask {

namespace {

// Indexed by row number, so the order has to follow kQifDateFormatRow (0) and kQifAccountTypeRow
// (1); loadOwnRows gives entry 0 to the date form's cell.
constexpr std::array<const char*, ExportFilterViewController::kQifRows> kExportQifRowTitles{
    "QIFDateFormatType", "AccountTypeCellName"};

// The setters are matched by position, not by name: a new or moved entry has to follow the order
// ListSetters expects, or one list would be stored under another option.
const FilterTableViewController::ListSetters kExportListSetters{
    &BaseSettingsHandler::setExportClassType, &BaseSettingsHandler::setExportCashFlow,
    &BaseSettingsHandler::setExportPayee, &BaseSettingsHandler::setExportTransactionType,
    &BaseSettingsHandler::setExportCategory};

// A stored code outside its range reads as the first code, which is what the export then does.
int exportFilterCode(int stored, int count)
{
    // With a count of 3, a stored 2 stays 2, while 3 and -1 both become 0.
    return stored >= 0 && stored < count ? stored : 0;
}

std::shared_ptr<SettingsHandler> exportFilterSettings()
{
    // May be null. Callers here fetch it anew each time and test it, and none of them keeps it.
    return BaseSettingsHandler::defaultBaseSettingHandler();
}

} // namespace

ExportFilterViewController::ExportFilterViewController(QWidget* parent)
    : FilterTableViewController(true, kExportListSetters, parent)
{
    // Set in the constructor because the export screen reads this size right after making the
    // filter, to size the popover, and preparePicker passes it on to the pickers.
    setContentSizeForViewInPopover(kPopoverSize);
    if (const std::shared_ptr<SettingsHandler> settings = exportFilterSettings()) {
        setBeginDate(settings->exportBeginDate());
        setEndDate(settings->exportEndDate());
        setClassTypes(settings->exportClassType());
        setAccounts(settings->exportCashFlow());
        setPayees(settings->exportPayee());
        setTransactionTypes(settings->exportTransactionType());
        setCategories(settings->exportCategory());
        setClearedType(
            exportFilterCode(settings->exportClearedType(), ReportClearedViewController::kRows));
        // The QIF writer takes every form but the first as the regional date.
        m_qifDateFormat = settings->qifDateFormatType() == 0
                              ? QIFDateFormatListViewController::kQuickenDateFormat
                              : QIFDateFormatListViewController::kRegionalDateFormat;
        // Brought into range here, since ownPicker and refreshOwnRows pass the member on without a
        // check of their own.
        m_accountType = exportFilterCode(settings->qifAccountType(),
                                         QifAccountTypeListViewController::kAccountTypes);
    }
}

ExportFilterViewController::~ExportFilterViewController() = default;

int ExportFilterViewController::qifDateFormat() const
{
    return m_qifDateFormat;
}

void ExportFilterViewController::setQifDateFormat(int qifDateFormat)
{
    // Changes the member only: the setting is written in takeOwnChoice, and the row shows the new
    // form at the next refreshOwnRows.
    m_qifDateFormat = qifDateFormat;
}

int ExportFilterViewController::accountType() const
{
    return m_accountType;
}

void ExportFilterViewController::setAccountType(int accountType)
{
    // Takes the code as it is, without the range check the constructor makes, and leaves the
    // setting alone.
    m_accountType = accountType;
}

ItemTableViewCell* ExportFilterViewController::qifCell(int row) const
{
    // The range test has to come before the cast, which would turn -1 into a huge index. A valid
    // row also gives null until loadOwnRows has made its cell.
    return row >= 0 && row < kQifRows ? m_qifCells[std::size_t(row)].data() : nullptr;
}

// ---- Rows --------------------------------------------------------------------------------

void ExportFilterViewController::loadOwnRows()
{
    // The cleared row is left without a clear button: the cleared state always has a choice.
    for (std::size_t row = 0; row < m_qifCells.size(); ++row) {
        // The filter is the cell's parent and deletes it; m_qifCells only watches it.
        auto* cell = new ItemTableViewCell(QStringLiteral("QifCell%1").arg(row), this);
        cell->hide();
        cell->setTitle(Strings::text(kExportQifRowTitles[row]));
        // Both options are plain codes that hold some value at any time, so there is no empty
        // state to clear them to.
        cell->setClearButtonHidden(true);
        // The option's name is long beside its caption: it shrinks rather than being cut.
        cell->name()->setMinimumFontSize(11);
        m_qifCells[row] = cell;
    }
}

int ExportFilterViewController::ownRowCount() const
{
    return kQifRows;
}

UIBaseTableViewCell* ExportFilterViewController::ownCell(int row) const
{
    return qifCell(row);
}

void ExportFilterViewController::refreshOwnRows()
{
    // The cleared row comes from the base class, but its caption is written here. The code is
    // checked again because setExportClearedType accepts any number. The QIF cells below are used
    // without a null test, so loadOwnRows has to run first.
    listCell(kClearedRow)
        ->setText(ReportClearedViewController::clearedText(
                      exportFilterCode(clearedType(), ReportClearedViewController::kRows)),
                  QPixmap());
    m_qifCells[kQifDateFormatRow]->setText(
        QIFDateFormatListViewController::dateFormatText(m_qifDateFormat), QPixmap());
    m_qifCells[kQifAccountTypeRow]->setText(
        QifAccountTypeListViewController::accountTypeText(m_accountType), QPixmap());
}

// Every account the account list offers: the live cash accounts and credit cards.
int ExportFilterViewController::allAccountsCount() const
{
    // Three cash accounts and two credit cards give 5; without logic for an open profile the count
    // is 0.
    const std::shared_ptr<BalanceLogic> logic = openProfileLogic<BalanceLogic, Balance>();
    return logic ? logic->balanceItemCountType(Balance::kCash, true) +
                       logic->balanceItemCountType(Balance::kCreditCard, true)
                 : 0;
}

// ---- Pickers -----------------------------------------------------------------------------

UIBaseViewController* ExportFilterViewController::ownPicker(int row)
{
    // Each call makes a new picker without a parent, so the caller takes it over. It starts from
    // the member, which puts the mark on the current choice; other rows have no picker here and
    // give null.
    if (row == kQifDateFormatRow)
        return new QIFDateFormatListViewController(m_qifDateFormat);
    if (row == kQifAccountTypeRow)
        return new QifAccountTypeListViewController(m_accountType);
    return nullptr;
}

void ExportFilterViewController::preparePicker(UIBaseViewController* picker)
{
    // The pickers fill the popover this filter sized for itself.
    picker->setContentSizeForViewInPopover(contentSizeForViewInPopover());
}

bool ExportFilterViewController::takeOwnChoice(UIBaseViewController* sender, const QVariant& item)
{
    // The class of the sender tells which option the item belongs to. The member is set before the
    // setting, so the choice holds in this filter even without a settings handler.
    const std::shared_ptr<SettingsHandler> settings = exportFilterSettings();
    if (qobject_cast<QIFDateFormatListViewController*>(sender)) {
        m_qifDateFormat = item.toInt();
        if (settings)
            settings->setQifDateFormatType(m_qifDateFormat);
    } else if (qobject_cast<QifAccountTypeListViewController*>(sender)) {
        m_accountType = item.toInt();
        if (settings)
            settings->setQifAccountType(m_accountType);
    } else if (qobject_cast<ReportClearedViewController*>(sender)) {
        // The code is read back through clearedType(), so the setting gets exactly what the filter
        // now holds.
        setClearedType(item.toInt());
        if (settings)
            settings->setExportClearedType(clearedType());
    } else {
        // Tells the caller that the sender is none of the three pickers handled here and nothing
        // was changed.
        return false;
    }
    return true;
}

void ExportFilterViewController::filterChanged(UIBaseViewController* picker)
{
    // The grid stores its choice itself; it is written again so that what this filter shows
    // is what the export reads.
    if (qobject_cast<SelectCategoryListViewController*>(picker) == nullptr || !categories())
        return;
    // The test above has made sure that categories() holds a list, which the dereference relies
    // on.
    if (const std::shared_ptr<SettingsHandler> settings = exportFilterSettings())
        settings->setExportCategory(*categories());
}

// ---- Close -------------------------------------------------------------------------------

void ExportFilterViewController::closeButtonClick()
{
    if (UIPopover* popover = popoverController()) {
        // Hidden like a click outside it, so the export screen reads the period again.
        popover->hide();
        return;
    }
    // Reached only when no popover was set; the export screen sets one on the filter it makes.
    UIBaseTableViewController::backButtonClick();
}

} // namespace dorvask
