#include "ui/reports/ReportTypeExportViewController.h"

#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "reports/DiagramReportItem.h"
#include "reports/DiagramReportItemLogic.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIBaseTableViewCell.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIPopover.h"
#include "ui/reports/ReportPrintController.h"
#include "ui/reports/ResultDelegate.h"

#include <QScrollBar>
#include <QTimer>

#include <memory>

namespace dorvask {

namespace {

// The third row saves the report into the documents folder, so it is named after the folder.
const char* const kReportExportRowKeys[] = {"PrintPieChartReportTitle", "EmailButtonClick",
                                            "ExportDocumentsFolderTitle"};
constexpr int kReportExportRows = 3;
constexpr int kReportExportWidth = 320;
const char* const kReportExportCellIdentifier = "ReportTypeExportIndenti";

} // namespace

ReportTypeExportViewController::ReportTypeExportViewController(TableViewStyle style,
                                                               QWidget* parent)
    : UIBaseTableViewController(style, parent)
{
    setControllerType(kControllerTypePopoverContent);
    // The three rows fill the popover from its top edge: a border above them would push the
    // last one out of its 120 points.
    setIndentTableViewBigBorderForSplit(0);
    setContentSizeForViewInPopover(contentSizeForViewInPopoverView());
}

ReportTypeExportViewController::~ReportTypeExportViewController() = default;

QObject* ReportTypeExportViewController::delegate() const
{
    return m_delegate;
}

void ReportTypeExportViewController::setDelegate(QObject* delegate)
{
    setResultDelegate(this, m_delegate, delegate);
}

QSize ReportTypeExportViewController::contentSizeForViewInPopoverView() const
{
    return {kReportExportWidth, int(kRowHeight) * kReportExportRows};
}

void ReportTypeExportViewController::loadView()
{
    UIBaseTableViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    // Three rows fill the popover; there is nothing to scroll to.
    if (UIBaseTableView* table = tableView())
        table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void ReportTypeExportViewController::viewWillAppear()
{
    UIBaseTableViewController::viewWillAppear();
    if (UIBaseTableView* table = tableView())
        table->reloadData();
}

int ReportTypeExportViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView);
    return section == 0 ? kReportExportRows : 0;
}

UIBaseTableViewCell*
ReportTypeExportViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                      const IndexPath& indexPath)
{
    const QString identifier = QString::fromLatin1(kReportExportCellIdentifier);
    UIBaseTableViewCell* cell =
        tableView != nullptr ? tableView->dequeueReusableCellWithIdentifier(identifier) : nullptr;
    if (cell == nullptr)
        cell = new UIBaseTableViewCell(identifier);
    if (indexPath.row >= 0 && indexPath.row < kReportExportRows)
        cell->textLabel()->setText(Strings::text(kReportExportRowKeys[indexPath.row]));
    cell->textLabel()->setTextColor(UIConfiguration::modalDarkBraunColor());
    // Printing goes on to the print options; the other rows act at once.
    cell->setAccessoryType(indexPath.row == kPrintRow
                               ? UIBaseTableViewCell::AccessoryType::DisclosureIndicator
                               : UIBaseTableViewCell::AccessoryType::None);
    customizeCellForRowAtIndexPath(cell, indexPath);
    return cell;
}

double ReportTypeExportViewController::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                               const IndexPath& indexPath)
{
    Q_UNUSED(tableView);
    Q_UNUSED(indexPath);
    return kRowHeight;
}

void ReportTypeExportViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                             const IndexPath& indexPath)
{
    if (tableView != nullptr) {
        if (UIBaseTableViewCell* cell = tableView->cellForRowAtIndexPath(indexPath))
            cell->setSelected(false);
    }
    if (indexPath.section != 0 || indexPath.row < 0 || indexPath.row >= kReportExportRows)
        return;
    if (m_actionPending || m_printController)
        return;
    m_actionPending = true;
    QTimer::singleShot(kSelectDelayMs, this, [this, indexPath] {
        m_actionPending = false;
        actionOnSelect(indexPath);
    });
}

void ReportTypeExportViewController::actionOnSelect(const IndexPath& indexPath)
{
    if (indexPath.section != 0)
        return;
    if (indexPath.row == kMailRow || indexPath.row == kFileSharingRow) {
        emit itemSelected(this, QVariant(indexPath.row));
        if (UIPopover* popover = popoverController())
            popover->dismiss(true);
        return;
    }
    if (indexPath.row != kPrintRow || m_printController)
        return;
    ShellHooks::current()->showWaitWindowWithType(kGenerateReportWaitType);
    QTimer::singleShot(kPrintDelayMs, this, &ReportTypeExportViewController::print);
}

void ReportTypeExportViewController::print()
{
    if (m_printController)
        return;
    const std::shared_ptr<DiagramReportItemLogic> logic =
        openProfileLogic<DiagramReportItemLogic, DiagramReportItem>();
    std::optional<PdfPrintJob> job;
    if (logic)
        job = logic->printReport(DiagramReportItemLogic::kPdfModeReport);
    ShellHooks::current()->hideWaitWindow();
    if (!job)
        return;

    m_printController = new ReportPrintController(std::move(*job), this);
    connect(m_printController, &ReportPrintController::finished, this,
            &ReportTypeExportViewController::printFinished);
    QRect rowRect;
    QWidget* from = this;
    if (UIBaseTableView* table = tableView()) {
        from = table->viewport();
        rowRect = table->rectForRowAtIndexPath({0, kPrintRow}).toAlignedRect();
        rowRect.translate(-table->horizontalScrollBar()->value(),
                          -table->verticalScrollBar()->value());
    }
    // On the desktop the print options are a window of their own, and a popup gives way to the
    // window that takes over; closing it here makes that the same on every platform. The list
    // stays with its popover, which the tab shows again at its own size.
    if (UIPopover* popover = popoverController())
        popover->dismiss(true);
    // The print file belongs to the open profile's report logic, which removes it once the job
    // is printed or cancelled; a profile closed meanwhile has taken its folder along.
    std::weak_ptr<DiagramReportItemLogic> weakLogic = logic;
    m_printController->presentFromRect(rowRect, from, [weakLogic](bool /*printed*/) {
        if (const std::shared_ptr<DiagramReportItemLogic> owner = weakLogic.lock())
            owner->completePrint();
    });
}

ReportPrintController* ReportTypeExportViewController::printController() const
{
    return m_printController;
}

void ReportTypeExportViewController::printFinished()
{
    if (ReportPrintController* controller = m_printController) {
        m_printController = nullptr;
        controller->deleteLater();
    }
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    const QSize size = contentSizeForViewInPopoverView();
    if (UIPopover* popover = popoverController())
        popover->setPopoverContentSize(size);
    setContentSizeForViewInPopover(size);
}

} // namespace dorvask
