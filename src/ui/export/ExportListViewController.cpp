/*
 * Runs the export sheet: a table of period, format and way out, with buttons laid over it that
 * export, print, open the filter or close. The segmented cells themselves hold the choice, and
 * exportTypeCode and exportMethodCode turn it into ExportLogic codes when the export starts. The
 * export button puts up the wait window, and a short timer then calls exportData, which either
 * prints through a ReportPrintController or hands the work to ExportLogic. The period is not kept
 * here but read from the settings, which the filter popover writes, so it is read again when that
 * popover closes. loadView makes the cells and buttons; code that can run earlier tests for null.
 */
#include "ui/export/ExportListViewController.h"

#include "export/ExportLogic.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "reports/DiagramReportItem.h"
#include "reports/DiagramReportItemLogic.h"
#include "storage/SettingsHandler.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/export/ExportFilterViewController.h"
#include "ui/kit/DateWheel.h"
#include "ui/kit/EditorKeys.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIBaseTableViewCell.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/kit/UIHelpButton.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UISegmentedControlCell.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/reports/ReportPrintController.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QTimer>

#include <array>
#include <cmath>

namespace dorvask {

namespace {

// The format segments and the code each stands for.
constexpr std::array<int, 3> kExportTypeCodes{ExportLogic::kTypePdfReport, ExportLogic::kTypeQif,
                                              ExportLogic::kTypeCsv};
// Has to keep the order of exportMethodTitles, as the selected index picks the code. Print stands
// last, so taking its segment away leaves the indexes of mail and file sharing unchanged.
constexpr std::array<int, 3> kExportMethodCodes{
    ExportLogic::kMethodMail, ExportLogic::kMethodFileSharing, ExportLogic::kMethodPrint};
constexpr int kExportInfoWidth = 320;
constexpr int kExportInfoExtraHeight = 110;
constexpr int kExportInfoMargin = 10;

// Gives three titles with print and two without; setSelectedIndex tells from that number whether
// print is on offer.
QStringList exportMethodTitles(bool withPrint)
{
    QStringList titles{Strings::text("EmailButtonClick"),
                       Strings::text("ExportDocumentsFolderTitle")};
    if (withPrint)
        titles.append(Strings::text("PrintPieChartReportTitle"));
    return titles;
}

// Makes a cell that stays hidden until the table shows it, with the sheet as its parent and the
// first segment chosen.
UISegmentedControlCell* makeExportSegmentCell(const QString& identifier, const char* titleKey,
                                              const QStringList& segments, QWidget* parent)
{
    auto* cell =
        new UISegmentedControlCell(UIBaseTableViewCell::CellStyle::Default, identifier, parent);
    cell->hide();
    cell->setObjectName(identifier);
    cell->textLabel()->setText(Strings::text(titleKey));
    cell->segmentedControl()->setItems(segments);
    // loadView sets the delegate only after this function has returned, so this first choice is
    // not reported to the sheet as a change of format.
    cell->segmentedControl()->setSelectedIndex(0);
    cell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::None);
    return cell;
}

// The rows stand on the sheet itself: no row picture behind them.
void makeExportCellClear(UIBaseTableViewCell* cell)
{
    if (UIImageView* background = cell->backgroundView())
        background->hide();
    if (UIImageView* selected = cell->selectedBackgroundView())
        selected->hide();
    // Otherwise Qt would fill the cell with its palette colour and cover the sheet even with both
    // pictures hidden.
    cell->setAutoFillBackground(false);
}

} // namespace

const QRect ExportListViewController::kCloseButtonFrame(14, 14, 80, 26);
const QRect ExportListViewController::kFilterButtonFrame(446, 14, 80, 26);
const QRect ExportListViewController::kInfoButtonFrame(491, 580, 26, 26);
const QRect ExportListViewController::kExportButtonFrame(110, 410, 320, 26);
// No button has this frame: printButtonPressed passes it with the table view as the place the
// print options open from.
const QRect ExportListViewController::kPrintRect(63, 360, 400, 37);

ExportListViewController::ExportListViewController(QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Plain, parent)
    , m_exportLogic(new ExportLogic(this))
{
    setTitleText(Strings::text("ExportPageTitle"));
    setControllerType(kControllerTypeFormSheet);
    setShowNavigationItem(true);
}

// A virtual call in a destructor runs this class's own version, and the popover pointers can still
// be used because members are destroyed after the body.
ExportListViewController::~ExportListViewController()
{
    // The popovers are windows of their own; they go with the sheet.
    hideAllPopover();
}

ExportLogic* ExportListViewController::exportLogic() const
{
    return m_exportLogic;
}

UISegmentedControlCell* ExportListViewController::exportTypeCell() const
{
    return m_exportTypeCell;
}

UISegmentedControlCell* ExportListViewController::exportMethodCell() const
{
    return m_exportMethodCell;
}

UIBaseTableViewCell* ExportListViewController::periodCell() const
{
    return m_periodCell;
}

UIThemeButton* ExportListViewController::closeButton() const
{
    return m_closeButton;
}

UIThemeButton* ExportListViewController::filtrButton() const
{
    return m_filtrButton;
}

UIThemeButton* ExportListViewController::exportButton() const
{
    return m_exportButton;
}

QAbstractButton* ExportListViewController::infoButton() const
{
    return m_infoButton;
}

PopoverController* ExportListViewController::currentPopoverController() const
{
    return m_currentPopoverController;
}

ExportFilterViewController* ExportListViewController::exportFilterViewController() const
{
    return m_exportFilterViewController;
}

PopoverController* ExportListViewController::infoPopoverController() const
{
    return m_infoPopoverController;
}

ReportPrintController* ExportListViewController::printController() const
{
    return m_printController;
}

int ExportListViewController::exportTypeCode() const
{
    // A missing cell counts as the first segment. An index outside the table, such as -1 for no
    // selection, gives PDF; index 1 gives QIF.
    const int index = m_exportTypeCell ? m_exportTypeCell->segmentedControl()->selectedIndex() : 0;
    return index >= 0 && index < int(kExportTypeCodes.size()) ? kExportTypeCodes[std::size_t(index)]
                                                              : ExportLogic::kTypePdfReport;
}

int ExportListViewController::exportMethodCode() const
{
    // Works like exportTypeCode, with mail as the fallback. Index 2, print, can be chosen only
    // while the control has its third segment, which setSelectedIndex takes away for QIF and CSV.
    const int index =
        m_exportMethodCell ? m_exportMethodCell->segmentedControl()->selectedIndex() : 0;
    return index >= 0 && index < int(kExportMethodCodes.size())
               ? kExportMethodCodes[std::size_t(index)]
               : ExportLogic::kMethodMail;
}

// ---- View --------------------------------------------------------------------------------

void ExportListViewController::loadView()
{
    UIBaseTableViewController::loadView();
    // The close and filter buttons stand at the top of the sheet in place of the bar. The sheet
    // can also be loaded outside a stack, hence the test.
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);

    // Takes over a button that was made without a parent. QWidget::setParent hides the widget, so
    // show() has to come after it or the button would stay invisible.
    const auto addButton = [this](UIThemeButton* button, const QString& name,
                                  void (ExportListViewController::*click)()) {
        button->setParent(this);
        button->setObjectName(name);
        connect(button, &QAbstractButton::clicked, this, click);
        button->show();
        return button;
    };
    m_closeButton = addButton(
        UIConfiguration::buttonWithFrame(kCloseButtonFrame, Strings::text("CloseButtonTitle")),
        QStringLiteral("closeButton"), &ExportListViewController::closeButtonClick);
    m_filtrButton = addButton(
        UIConfiguration::buttonWithFrame(kFilterButtonFrame, Strings::text("ReportFiltrTitle")),
        QStringLiteral("filtrButton"), &ExportListViewController::showFilter);
    m_exportButton = addButton(
        UIConfiguration::buttonWithFrame(kExportButtonFrame, Strings::text("ExportPageTitle")),
        QStringLiteral("exportButton"), &ExportListViewController::exportButtonPressed);
    // The sheet's main button says what it does; Return presses it as it would a Save.
    editorkeys::setDefaultButton(m_exportButton);
    // One picture in both states: the wait window answers the press.
    m_exportButton->setBackgroundPicture(
        UIThemeButton::State::Highlighted,
        m_exportButton->backgroundPicture(UIThemeButton::State::Normal));

    auto* info = new UIHelpButton(QRectF(kInfoButtonFrame), this);
    info->setObjectName(QStringLiteral("infoButton"));
    info->setAccessibleName(Strings::text("HelpButtonTitle"));
    info->setToolTip(Strings::text("HelpButtonTitle"));
    info->setColor(UIConfiguration::systemBlackColor());
    connect(info, &QAbstractButton::clicked, this, &ExportListViewController::infoButtonClick);
    info->show();
    m_infoButton = info;

    // This cell and the two below are made once and kept for the life of the sheet;
    // cellForRowAtIndexPath hands out the same ones each time.
    m_periodCell = new UIBaseTableViewCell(UIBaseTableViewCell::CellStyle::Default,
                                           QStringLiteral("PeriodCell"), this);
    m_periodCell->hide();
    m_periodCell->setObjectName(QStringLiteral("periodCell"));
    m_periodCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::None);
    UILabel* period = m_periodCell->textLabel();
    period->setAlignment(Qt::AlignCenter);
    period->setFont(UIConfiguration::boldSystemFontOfSize(15));
    period->setTextColor(UIConfiguration::systemWhiteColor());
    period->setHighlightedTextColor(UIConfiguration::systemWhiteColor());
    period->setShadowColor(UIConfiguration::systemBlackColor());
    period->setShadowOffset(QPointF(0, 1));
    period->setBackgroundColor(Qt::transparent);

    m_exportTypeCell = makeExportSegmentCell(
        QStringLiteral("exportTypeCell"), "ExportTypeTitle",
        {QStringLiteral("PDF"), QStringLiteral("QIF"), QStringLiteral("CSV")}, this);
    // Only the format cell reports its changes, because the format decides which ways out exist.
    // The way out itself is simply read when the export starts.
    m_exportTypeCell->setDelegate(this);
    m_exportMethodCell = makeExportSegmentCell(QStringLiteral("exportMethodCell"),
                                               "ExportMethodTitle", exportMethodTitles(true), this);

    if (UIBaseTableView* table = tableView()) {
        table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // Both calls work on the widgets made above, so they have to stay at the end.
    refreshPeriod();
    raiseButtons();
}

void ExportListViewController::resizeEvent(QResizeEvent* event)
{
    UIBaseTableViewController::resizeEvent(event);
    // Comes after the base class has handled the new size, so the buttons end up on top whatever
    // that did to the stacking.
    raiseButtons();
    // The filter follows its button when the sheet moves under it.
    if (m_currentPopoverController && m_currentPopoverController->isPopoverVisible() &&
        m_filtrButton)
        m_currentPopoverController->presentPopoverFromRect(m_filtrButton->geometry(), this);
}

void ExportListViewController::raiseButtons()
{
    // The buttons are children of the sheet itself; another child stacked above them would cover
    // them and take their clicks. Before loadView the pointers are null and are skipped.
    for (QWidget* button :
         {static_cast<QWidget*>(m_closeButton.data()), static_cast<QWidget*>(m_filtrButton.data()),
          static_cast<QWidget*>(m_exportButton.data()),
          static_cast<QWidget*>(m_infoButton.data())}) {
        if (button)
            button->raise();
    }
}

void ExportListViewController::viewWillAppear()
{
    UIBaseTableViewController::viewWillAppear();
    // Without a loaded view there are no cells to refresh yet, and loadView fills in the period
    // itself.
    if (!isViewLoaded())
        return;
    refreshPeriod();
    if (UIBaseTableView* table = tableView())
        table->reloadData();
    raiseButtons();
}

void ExportListViewController::refreshPeriod()
{
    // The cell does not exist before loadView, which calls this again once it has made it.
    if (!m_periodCell)
        return;
    // Without a settings handler both dates stay as default-made, invalid QDateTime values and go
    // to longText like that.
    QDateTime begin;
    QDateTime end;
    if (const std::shared_ptr<SettingsHandler> settings =
            BaseSettingsHandler::defaultBaseSettingHandler()) {
        begin = settings->exportBeginDate();
        end = settings->exportEndDate();
    }
    // Both texts are put in by a single arg call, so a percent sign with a digit in the first one
    // is not taken for a placeholder.
    m_periodCell->textLabel()->setText(
        QStringLiteral("%1 - %2").arg(datewheel::longText(begin), datewheel::longText(end)));
}

int ExportListViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView);
    // The method cell is the last of the three that loadView makes, so once it exists the others
    // do too. Until then the table has no rows and does not ask for a missing cell.
    return section == 0 && m_exportMethodCell ? 3 : 0;
}

UIBaseTableViewCell* ExportListViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                     const IndexPath& indexPath)
{
    Q_UNUSED(tableView);
    switch (indexPath.row) {
    case kPeriodRow:
        // The cells are not recycled: the segmented ones hold the user's choice, and a newly made
        // cell would fall back to the first segment.
        return m_periodCell;
    case kTypeRow:
        return m_exportTypeCell;
    case kMethodRow:
        return m_exportMethodCell;
    default:
        return nullptr;
    }
}

double ExportListViewController::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                         const IndexPath& indexPath)
{
    Q_UNUSED(tableView);
    Q_UNUSED(indexPath);
    return kRowHeight;
}

void ExportListViewController::willDisplayCell(UIBaseTableView* tableView,
                                               UIBaseTableViewCell* cell,
                                               const IndexPath& indexPath)
{
    // The base class goes first, so that row pictures it may set up for the cell are hidden again
    // by the call below.
    UIBaseTableViewController::willDisplayCell(tableView, cell, indexPath);
    if (cell)
        makeExportCellClear(cell);
}

void ExportListViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                       const IndexPath& indexPath)
{
    // The rows have no action of their own, so a selection is taken back at once; a row without a
    // cell is passed over.
    if (UIBaseTableViewCell* cell = tableView->cellForRowAtIndexPath(indexPath))
        cell->setSelected(false, true);
}

// ---- Format and way out ------------------------------------------------------------------

void ExportListViewController::setSelectedIndex(UISegmentedControlCell* cell, int index)
{
    // Called as the delegate of the format cell. Other senders are ignored, as is a call before
    // the method cell exists, which the lines below and setMethodSegments need.
    if (cell != m_exportTypeCell || !m_exportMethodCell)
        return;
    const int method = m_exportMethodCell->segmentedControl()->selectedIndex();
    // The number of segments is the only record of whether print is on offer, so there is no
    // separate flag to keep in step. Going from QIF to CSV finds two segments and a text format,
    // matches neither branch below, and so leaves the chosen way out alone.
    const bool hasPrint = m_exportMethodCell->segmentedControl()->items().size() > 2;
    const bool pdf = index == kTypePdfSegment;
    if (!pdf && hasPrint) {
        // The text formats cannot be printed: a chosen printer falls back to mail.
        setMethodSegments(false, method == kMethodFileSharingSegment ? kMethodFileSharingSegment
                                                                     : kMethodMailSegment);
    } else if (pdf && !hasPrint) {
        // Returning to PDF adds print as a third segment but keeps the current choice: print, mail
        // after the switch to QIF, stays mail after the switch back.
        setMethodSegments(true, method);
    }
}

void ExportListViewController::setMethodSegments(bool withPrint, int selected)
{
    UICustomSegmentedControl* control = m_exportMethodCell->segmentedControl();
    // The titles are replaced before the selection is set, because the index counts in the new
    // list: with print gone only 0 and 1 are left. The caller makes sure that the method cell
    // exists.
    control->setItems(exportMethodTitles(withPrint));
    control->setSelectedIndex(selected);
    m_exportMethodCell->textLabel()->setText(Strings::text("ExportMethodTitle"));
    control->update();
    if (UIBaseTableView* table = tableView())
        table->reloadData();
}

// ---- Export and print --------------------------------------------------------------------

void ExportListViewController::exportButtonPressed()
{
    if (m_exportLogic->isExportRunning())
        return;
    // The work is started from a timer so that control returns to the event loop first and the
    // wait window can be painted. With the sheet as its context, the timer does nothing if the
    // sheet is destroyed before it fires.
    ShellHooks::current()->showWaitWindowWithType(kExportWaitType);
    QTimer::singleShot(kExportDelayMs, this, &ExportListViewController::exportData);
}

void ExportListViewController::exportData()
{
    // Mail is offered from this sheet.
    m_exportLogic->setDelegate(this);
    // Format and way out are read here, after the delay, so the segments chosen at this moment
    // count, not those at the press of the button.
    const int type = exportTypeCode();
    const int method = exportMethodCode();
    if (type == ExportLogic::kTypePdfReport && method == ExportLogic::kMethodPrint) {
        printButtonPressed();
        // This path never reaches startExportWithType, so the wait window put up by
        // exportButtonPressed has to be taken down here. That also covers printButtonPressed
        // returning early because there was no job.
        ShellHooks::current()->hideWaitWindow();
        return;
    }
    // The export takes the wait window down when it ends, however it ends.
    (void)m_exportLogic->startExportWithType(type, method, ExportLogic::kModeExport);
}

void ExportListViewController::printButtonPressed()
{
    m_exportLogic->setDelegate(this);
    // An empty result means there is nothing to print; the method then returns before it touches
    // an earlier print controller.
    std::optional<PdfPrintJob> job = m_exportLogic->printReport();
    if (!job)
        return;
    // One print job at a time: a new one replaces the options of an earlier one.
    if (m_printController)
        m_printController->deleteLater();
    auto* controller = new ReportPrintController(std::move(*job), this);
    m_printController = controller;
    // Held weakly, so that print options left open do not keep the report logic alive; if it is
    // gone when they close, completePrint is skipped.
    const std::weak_ptr<DiagramReportItemLogic> reportLogic =
        openProfileLogic<DiagramReportItemLogic, DiagramReportItem>();
    // The callback needs this very controller: by the time it runs, m_printController may already
    // point to the one of a later print. It does not capture the sheet, so it does not depend on
    // the sheet still existing.
    const QPointer<ReportPrintController> guarded(controller);
    controller->presentFromRect(kPrintRect, tableView(), [reportLogic, guarded](bool) {
        // Printed or cancelled, the print file has done its work.
        if (const std::shared_ptr<DiagramReportItemLogic> logic = reportLogic.lock())
            logic->completePrint();
        // The pointer is null if the controller has gone already, for example with the sheet, its
        // parent. deleteLater lets the callback return before the controller is destroyed.
        if (guarded)
            guarded->deleteLater();
    });
}

// ---- Popovers and closing ----------------------------------------------------------------

void ExportListViewController::showFilter()
{
    // Built on the first click and kept, so a later click shows the same filter again with the
    // values it holds. The filter sits in a navigation stack, which lets its pickers open inside
    // the popover.
    if (!m_currentPopoverController) {
        auto* filter = new ExportFilterViewController;
        auto* stack = new NavigationController(filter);
        auto* popover = new PopoverController(stack, this);
        popover->setPopoverContentSize(filter->contentSizeForViewInPopover());
        // With this set, the filter's close button hides the popover; without it the click would
        // fall through to backButtonClick.
        filter->setPopoverController(popover);
        // This is how the sheet hears that the filter was closed and that the period may have
        // changed.
        connect(popover, &UIPopover::popoverDidDismiss, this,
                &ExportListViewController::popoverControllerDidDismissPopover);
        m_exportFilterViewController = filter;
        m_currentPopoverController = popover;
    }
    const QRect anchor = m_filtrButton ? m_filtrButton->geometry() : QRect();
    m_currentPopoverController->presentPopoverFromRect(anchor, this);
}

void ExportListViewController::popoverControllerDidDismissPopover()
{
    // The filter works on the stored settings, so reading them again is enough; no value is passed
    // back from the popover.
    refreshPeriod();
    if (UIBaseTableView* table = tableView())
        table->reloadData();
}

void ExportListViewController::infoButtonClick()
{
    // The help text does not change while the sheet is open, so its size is worked out once and
    // the popover is kept.
    if (!m_infoPopoverController) {
        const QString text = Strings::text("iTunesExportHelpText");
        // As tall as the text needs when it wraps at the popover's width, with room around it.
        const UILabel probe;
        const QFontMetricsF metrics(probe.font());
        const QSizeF line = metrics.size(Qt::TextSingleLine, text);
        const int height = int(std::lround(line.width() * line.height() / kExportInfoWidth)) +
                           kExportInfoExtraHeight;
        m_infoPopoverController = PopoverController::textPopover(
            QStringLiteral("exportHelp"), QSize(kExportInfoWidth, height), text, this);
        // A margin keeps the wrapped lines off the popover's frame.
        if (auto* label = m_infoPopoverController->findChild<QLabel*>(QStringLiteral("helpLabel")))
            label->setGeometry(kExportInfoMargin, 0, kExportInfoWidth - 2 * kExportInfoMargin,
                               height);
    }
    const QRect anchor = m_infoButton ? m_infoButton->geometry() : QRect();
    m_infoPopoverController->presentPopoverFromRect(anchor, this);
}

void ExportListViewController::hideAllPopover()
{
    UIBaseTableViewController::hideAllPopover();
    // Either pointer is null until its button was first clicked. Popovers that are not on screen
    // are left alone, so they are not dismissed a second time.
    for (PopoverController* popover :
         {m_currentPopoverController.data(), m_infoPopoverController.data()}) {
        if (popover && popover->isPopoverVisible())
            popover->dismiss(false);
    }
}

void ExportListViewController::closeButtonClick()
{
    // The popovers are windows of their own and would otherwise stay up while the sheet goes away.
    hideAllPopover();
    // Inside a navigation stack it is the stack that has to be dismissed, not the screen in it;
    // without one the sheet itself is.
    QWidget* sheet = navigationController();
    (void)ModalPresenter::current()->dismissModal(sheet ? sheet : this, true);
}

} // namespace dorvask
