/*
 * Shows a table of two sections, the report period on top and the report names under a header, and
 * turns a tap into either a choice or a step to the filter. A report row emits itemSelected with
 * its row number and closes the popover, while the period row pushes the filter onto the same
 * navigation stack. The names are read once in the constructor, but the period text is built from
 * the settings each time its cell is made. Reloading when the view appears therefore brings the
 * period up to date after the filter was used.
 */
#include "ui/reports/ReportsListViewController.h"

#include "foundation/Formatters.h"
#include "foundation/Strings.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/SettingsHandler.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIBaseTableViewCell.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomSectionHeader.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIPopover.h"
#include "ui/reports/ReportFilterViewController.h"
#include "ui/reports/ResultDelegate.h"

#include <QMetaMethod>

namespace dorvask {

namespace {

constexpr double kPeriodTextWidth = 200;

// The order matters: a name's position is its row, and that row is what itemSelected carries as
// the report kind. Moving an entry changes what the receivers are told.
const char* const kReportNameKeys[] = {
    "ReportTypeBalanceName",         "ReportTypePlanFactInOutcomeName", "ReportTypeBudgetName",
    "ReportTypeCashFlowHTMLName",    "BalanceReportTypeAssetCashFlow",  "FutureBalanceReportTitle",
    "ReportTypeAllTransactionsName",
};

} // namespace

// Nests the list in a navigation stack and the stack in the popover, so the filter can be pushed
// in place. The list must also be given the popover itself, since a choice of report closes it
// through popoverController(). The size read at the end was set by the list's constructor.
PopoverController* ReportsListViewController::inPopover(QObject* delegate, QWidget* owner,
                                                        const QString& objectName)
{
    auto* list = new ReportsListViewController(TableViewStyle::Plain);
    list->setDelegate(delegate);
    auto* stack = new NavigationController(list);
    stack->setNavigationBarHidden(true);
    auto* popover = new PopoverController(stack, owner);
    popover->setObjectName(objectName);
    list->setPopoverController(popover);
    popover->setPopoverContentSize(list->contentSizeForViewInPopover());
    return popover;
}

ReportsListViewController::ReportsListViewController(TableViewStyle style, QWidget* parent)
    : UIBaseTableViewController(style, parent)
{
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
    setTitleText(Strings::text("ReportsPageTitle"));
    setContentSizeForViewInPopover(kPopoverSize);
    for (const char* key : kReportNameKeys)
        m_reportNameArray.append(Strings::text(key));
}

ReportsListViewController::~ReportsListViewController() = default;

QStringList ReportsListViewController::reportNameArray() const
{
    return m_reportNameArray;
}

// Without settings or formatters the period stays empty and the row reads as the title followed by
// empty brackets. Both texts go into one arg() call, so a percent sign in the title is not taken
// for a placeholder.
QString ReportsListViewController::periodRowText() const
{
    QString period;
    const std::shared_ptr<SettingsHandler> settings =
        BaseSettingsHandler::defaultBaseSettingHandler();
    const std::shared_ptr<Formatters> formatters = Formatters::openProfileFormatters();
    if (settings && formatters) {
        period = formatters->stringFromBeginDate(settings->reportsBeginDate(),
                                                 settings->reportsEndDate(), kPeriodTextWidth);
    }
    return QStringLiteral("%1 (%2)").arg(Strings::text("ReportFiltrTitle"), period);
}

QObject* ReportsListViewController::delegate() const
{
    return m_delegate;
}

void ReportsListViewController::setDelegate(QObject* delegate)
{
    setResultDelegate(this, m_delegate, delegate);
}

void ReportsListViewController::filterButtonClick()
{
    if (NavigationController* stack = navigationController())
        stack->pushViewController(new ReportFilterViewController, true);
}

void ReportsListViewController::pushFilter()
{
    // Checked before the filter is created, so no filter is left over when there is no stack to
    // push it on.
    NavigationController* stack = navigationController();
    if (!stack)
        return;
    // The relay below is made only if something is connected to this list's itemSelected at this
    // moment. A receiver connected after the push does not get this filter's notices through the
    // list.
    auto* filter = new ReportFilterViewController;
    // The filter's notices go out as this list's own, still naming the filter as their sender,
    // so the tab or page that opened the list tells them apart from a choice of report.
    if (isSignalConnected(QMetaMethod::fromSignal(&UIBaseViewController::itemSelected)))
        connect(filter, &UIBaseViewController::itemSelected, this,
                &UIBaseViewController::itemSelected);
    stack->pushViewController(filter, true);
}

QSize ReportsListViewController::contentSizeForViewInPopoverView() const
{
    return kPopoverSize;
}

void ReportsListViewController::viewWillAppear()
{
    UIBaseTableViewController::viewWillAppear();
    // Reloading clears the selection too.
    if (isViewLoaded() && tableView())
        tableView()->reloadData();
}

void ReportsListViewController::loadView()
{
    UIBaseTableViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    // Kept by the screen, so the table hands it back whenever it stops showing it.
    m_section2Header = new UICustomSectionHeader(QRectF(0, 0, 320, kHeaderHeight), this);
    m_section2Header->hide();
    m_section2Header->setText(Strings::text("ReportListLabelTitle"));
    m_section2Header->setShowSum(false);
}

int ReportsListViewController::numberOfSectionsInTableView(UIBaseTableView* tableView)
{
    Q_UNUSED(tableView);
    return 2;
}

// One period row and seven names make eight rows; at 40 each, plus the header of 25, they take 345
// of the popover's height of 480.
int ReportsListViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView);
    return section == kPeriodSection ? 1 : int(m_reportNameArray.size());
}

UIBaseTableViewCell* ReportsListViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                      const IndexPath& indexPath)
{
    UIBaseTableViewCell* cell = nullptr;
    // Each report row has its own identifier, so a reused cell already carries the right name and
    // the text is set only on creation. Sharing one identifier would let a cell turn up in another
    // row with the wrong name.
    if (indexPath.section == kReportsSection) {
        const QString identifier = QStringLiteral("%1 ReportTableViewCell").arg(indexPath.row);
        cell = tableView->dequeueReusableCellWithIdentifier(identifier);
        if (cell == nullptr) {
            cell = new UIBaseTableViewCell(identifier);
            cell->textLabel()->setText(m_reportNameArray.value(indexPath.row));
            cell->textLabel()->setTextColor(UIConfiguration::modalDarkBraunColor());
        }
    } else {
        // Made anew each time, without an identifier, because its text follows the settings and a
        // reused cell could show an old period.
        cell = new UIBaseTableViewCell;
        cell->textLabel()->setText(periodRowText());
        cell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
    }
    customizeCellForRowAtIndexPath(cell, indexPath);
    return cell;
}

double ReportsListViewController::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                          const IndexPath& indexPath)
{
    Q_UNUSED(tableView);
    Q_UNUSED(indexPath);
    return kRowHeight;
}

QWidget* ReportsListViewController::viewForHeaderInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView);
    // The header is created in loadView, so until then this gives null for the reports section
    // too.
    return section == kReportsSection ? m_section2Header.data() : nullptr;
}

double ReportsListViewController::heightForHeaderInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView);
    return section == kReportsSection ? kHeaderHeight : 0;
}

void ReportsListViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                        const IndexPath& indexPath)
{
    Q_UNUSED(tableView);
    if (indexPath.section == kReportsSection) {
        // The signal goes out before the popover is dismissed, and only while the delegate is
        // alive; the popover closes in either case. Tapping the third report sends 2.
        if (m_delegate)
            emit itemSelected(this, QVariant(indexPath.row));
        if (UIPopover* popover = popoverController())
            popover->dismiss(true);
        return;
    }
    // The period row leaves the popover open, as the filter is shown inside it.
    pushFilter();
}

} // namespace dorvask
