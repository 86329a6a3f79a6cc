#include "ui/reports/ReportTypeExportViewController.h"

#include "foundation/Strings.h"
#include "ui/kit/UIBaseTableViewCell.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIPopover.h"

namespace dorvask {

namespace {

const char* const kRowKeys[] = {"PrintPieChartReportTitle", "EmailButtonClick",
                                "iTunesButtonTitle"};
constexpr int kRows = 3;
constexpr int kWidth = 320;

} // namespace

ReportTypeExportViewController::ReportTypeExportViewController(TableViewStyle style,
                                                               QWidget* parent)
    : UIBaseTableViewController(style, parent)
{
    setControllerType(kControllerTypePopoverContent);
    setContentSizeForViewInPopover(contentSizeForViewInPopoverView());
}

ReportTypeExportViewController::~ReportTypeExportViewController() = default;

QObject* ReportTypeExportViewController::delegate() const
{
    return m_delegate;
}

void ReportTypeExportViewController::setDelegate(QObject* delegate)
{
    if (m_delegate)
        disconnect(this, nullptr, m_delegate, nullptr);
    m_delegate = delegate;
    if (delegate) {
        connect(this, SIGNAL(itemSelected(dorvask::UIBaseViewController*, QVariant)), delegate,
                SLOT(baseViewControllerItemSelected(dorvask::UIBaseViewController*, QVariant)));
    }
}

QSize ReportTypeExportViewController::contentSizeForViewInPopoverView() const
{
    return {kWidth, int(kRowHeight) * kRows};
}

int ReportTypeExportViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView);
    return section == 0 ? kRows : 0;
}

UIBaseTableViewCell*
ReportTypeExportViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                      const IndexPath& indexPath)
{
    Q_UNUSED(tableView);
    auto* cell = new UIBaseTableViewCell;
    if (indexPath.row >= 0 && indexPath.row < kRows)
        cell->textLabel()->setText(Strings::text(kRowKeys[indexPath.row]));
    cell->textLabel()->setTextColor(UIConfiguration::modalDarkBraunColor());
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
    Q_UNUSED(tableView);
    if (indexPath.row != kMailRow && indexPath.row != kFileSharingRow)
        return;
    emit itemSelected(this, QVariant(indexPath.row));
    if (UIPopover* popover = popoverController())
        popover->dismiss(true);
}

} // namespace dorvask
