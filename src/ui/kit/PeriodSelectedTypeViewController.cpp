/*
 * Lets the user pick a period from a list whose last item opens a begin and an end date, both set
 * on one shared date editor, the wheel. Picking an earlier item tells the delegate at once, with
 * empty dates; the last one waits for the apply button or the Return key, which send the index
 * with both dates. The table's selected row decides which date the wheel changes, so code that
 * reloads the table during editing has to put the selection back. Moves of the wheel made by code
 * go through setWheel(), which keeps them from being taken for the user's input.
 */
#include "ui/kit/PeriodSelectedTypeViewController.h"

#include "foundation/Formatters.h"
#include "foundation/PeriodMethods.h"
#include "foundation/Strings.h"
#include "storage/SettingsHandler.h"
#include "ui/kit/DateWheel.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIBaseTableViewCell.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIPopover.h"
#include "ui/kit/UIThemeButton.h"

#include <QDateEdit>
#include <QEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTimer>

#include <memory>

namespace dorvask {

namespace {

constexpr int kTypesSection = 0;
// This section exists only while the last item is selected.
constexpr int kDatesSection = 1;
constexpr int kBeginDateRow = 0;
constexpr int kEndDateRow = 1;
constexpr int kWheelFontSize = 20;

// The open profile's formatters; without a profile, ones for the current region.
std::shared_ptr<Formatters> currentFormatters()
{
    // Asked for on each call and not kept, so a date is written with the formatters of the profile
    // open at that moment.
    if (std::shared_ptr<Formatters> formatters = Formatters::openProfileFormatters())
        return formatters;
    return std::make_shared<Formatters>();
}

} // namespace

PeriodSelectedTypeViewController::PeriodSelectedTypeViewController(TableViewStyle style,
                                                                   QWidget* parent)
    : UIBaseTableViewController(style, parent)
{
    setControllerType(kControllerTypePopoverContent);

    // Until the bar hands over its own span, the picker starts on the budget's period.
    if (const std::shared_ptr<SettingsHandler> settings =
            BaseSettingsHandler::defaultBaseSettingHandler()) {
        m_beginDate = settings->budgetPeriodBeginDate();
        m_endDate = settings->budgetPeriodEndDate();
    } else {
        m_beginDate = periodmethods::defaultMonthBeginDate();
        m_endDate = periodmethods::defaultMonthEndDate();
    }

    // The footer is built here, before the table exists, and stays hidden until placeFooter()
    // finds both a table and the custom item selected.
    m_footerView = new QWidget(this);
    m_footerView->setGeometry(0, 0, kFooterWidth, kFooterHeight);
    m_footerView->setAttribute(Qt::WA_TranslucentBackground);
    m_footerView->setAutoFillBackground(false);
    m_footerView->hide();

    m_datePicker = new QDateEdit(m_footerView);
    m_datePicker->setGeometry(0, 10, kFooterWidth, kWheelHeight);
    m_datePicker->setCalendarPopup(false);
    m_datePicker->setFont(UIConfiguration::boldSystemFontOfSize(kWheelFontSize));
    m_datePicker->setAlignment(Qt::AlignCenter);
    connect(m_datePicker, &QDateEdit::dateChanged, this,
            &PeriodSelectedTypeViewController::datePickerValueChanged);

    m_applyButton = UIConfiguration::deleteButtonWithFrame(QRectF(10, 236, 300, 40),
                                                           Strings::text("ApplyButtonTitle"));
    m_applyButton->setParent(m_footerView);
    m_applyButton->show();
    connect(m_applyButton, &QAbstractButton::clicked, this,
            &PeriodSelectedTypeViewController::applyButtonClick);

    // Starts on the begin date with the end as its upper limit, which fits the state without a
    // selected row: changes then go to the begin date.
    setWheel(m_beginDate, {}, m_endDate);
}

PeriodSelectedTypeViewController::~PeriodSelectedTypeViewController() = default;

QStringList PeriodSelectedTypeViewController::items() const
{
    return m_items;
}

void PeriodSelectedTypeViewController::setItems(const QStringList& items)
{
    m_items = items;
    if (isViewLoaded() && tableView())
        tableView()->reloadData();
}

int PeriodSelectedTypeViewController::selectedIndex() const
{
    return m_selectedIndex;
}

void PeriodSelectedTypeViewController::setSelectedIndex(int selectedIndex)
{
    m_selectedIndex = selectedIndex;
    if (isViewLoaded() && tableView())
        tableView()->reloadData();
}

// The custom item is known by its position alone. With four items index 3 is custom; if a fifth is
// added, the same index becomes an ordinary period. The check for an empty list matters because
// size() - 1 is then -1, which an index of -1 would match.
bool PeriodSelectedTypeViewController::isCustomSelected() const
{
    return !m_items.isEmpty() && m_selectedIndex == m_items.size() - 1;
}

QDateTime PeriodSelectedTypeViewController::beginDate() const
{
    return m_beginDate;
}

// Writes the new text straight into the existing cell, which leaves the table's selection alone.
// If the new date lies after the current end, setWheel() sets no upper limit.
void PeriodSelectedTypeViewController::setBeginDate(const QDateTime& date)
{
    m_beginDate = date;
    if (m_beginDateCell && m_beginDateCell->detailTextLabel())
        m_beginDateCell->detailTextLabel()->setText(dateText(date));
    setWheel(date, {}, m_endDate);
}

QDateTime PeriodSelectedTypeViewController::endDate() const
{
    return m_endDate;
}

void PeriodSelectedTypeViewController::setEndDate(const QDateTime& date)
{
    m_endDate = date;
    if (m_endDateCell && m_endDateCell->detailTextLabel())
        m_endDateCell->detailTextLabel()->setText(dateText(date));
    // The wheel stays on its date; only the limit that keeps the begin before the end follows.
    if (!isEndRowSelected())
        setWheel(QDateTime(m_datePicker->date().startOfDay()), {}, date);
}

PeriodSelectedTypeViewControllerDelegate* PeriodSelectedTypeViewController::delegate() const
{
    return m_delegate.get();
}

void PeriodSelectedTypeViewController::setDelegate(
    PeriodSelectedTypeViewControllerDelegate* delegate)
{
    m_delegate.set(delegate);
}

UIBaseTableViewCell* PeriodSelectedTypeViewController::beginDateCell() const
{
    return m_beginDateCell;
}

UIBaseTableViewCell* PeriodSelectedTypeViewController::endDateCell() const
{
    return m_endDateCell;
}

QDateEdit* PeriodSelectedTypeViewController::datePicker() const
{
    return m_datePicker;
}

QWidget* PeriodSelectedTypeViewController::footerView() const
{
    return m_footerView;
}

UIThemeButton* PeriodSelectedTypeViewController::applyButton() const
{
    return m_applyButton;
}

// The height depends on the selected index as well as on the items, so it has to be worked out
// again whenever either changes.
QSize PeriodSelectedTypeViewController::contentSizeForViewInPopoverView() const
{
    int height = int(UIBaseTableView::kDefaultRowHeight) * int(m_items.size());
    if (isCustomSelected())
        height += kCustomExtraHeight;
    return {kWidth, height};
}

void PeriodSelectedTypeViewController::refreshGui()
{
    UIBaseTableViewController::refreshGui();
    if (!isViewLoaded())
        return;
    if (UIBaseTableView* table = tableView()) {
        QRectF frame = table->frame();
        // QRectF::setTop() keeps the bottom edge and changes the height: a frame from 44 to 300
        // becomes one from 0 to 300. The footer is placed after this because its position starts
        // from the table's top.
        frame.setTop(0);
        table->setFrame(frame);
    }
    if (UIImageView* background = backgroundImageView())
        background->setFrame(QRectF(QPointF(0, 0), QSizeF(contentSizeForViewInPopover())));
    placeFooter();
}

int PeriodSelectedTypeViewController::numberOfSectionsInTableView(UIBaseTableView* tableView)
{
    Q_UNUSED(tableView)
    // The table counts its sections on every reload, which is when the custom type comes or
    // goes, so the popover follows here.
    updatePopoverSize();
    return isCustomSelected() ? 2 : 1;
}

int PeriodSelectedTypeViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    if (section == kTypesSection)
        return int(m_items.size());
    if (section == kDatesSection && isCustomSelected())
        return 2;
    return 0;
}

UIBaseTableViewCell*
PeriodSelectedTypeViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                        const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    if (indexPath.section == kTypesSection) {
        if (indexPath.row < 0 || indexPath.row >= m_items.size())
            return nullptr;
        auto* cell = new UIBaseTableViewCell(UIBaseTableViewCell::CellStyle::Default,
                                             QStringLiteral("Cell"));
        cell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::Blue);
        cell->textLabel()->setText(m_items.at(indexPath.row));
        // The checkmark comes from m_selectedIndex and not from the table's own selection, so the
        // index must be stored before a reload.
        cell->setAccessoryType(indexPath.row == m_selectedIndex
                                   ? UIBaseTableViewCell::AccessoryType::Checkmark
                                   : UIBaseTableViewCell::AccessoryType::None);
        return cell;
    }
    if (indexPath.section != kDatesSection ||
        (indexPath.row != kBeginDateRow && indexPath.row != kEndDateRow))
        return nullptr;
    // The newest cell of each date row is remembered below, so that setBeginDate() and
    // setEndDate() can change its text without a reload.
    const bool begin = indexPath.row == kBeginDateRow;
    auto* cell =
        new UIBaseTableViewCell(UIBaseTableViewCell::CellStyle::Value1,
                                begin ? QStringLiteral("BeginDate") : QStringLiteral("EndDate"));
    cell->textLabel()->setText(Strings::text(begin ? "BeginPeriodTitle" : "EndPeriodTitle"));
    cell->detailTextLabel()->setText(dateText(begin ? m_beginDate : m_endDate));
    (begin ? m_beginDateCell : m_endDateCell) = cell;
    return cell;
}

void PeriodSelectedTypeViewController::willDisplayCell(UIBaseTableView* tableView,
                                                       UIBaseTableViewCell* cell,
                                                       const IndexPath& indexPath)
{
    // The base class goes first, so that nothing it sets replaces the colours chosen below.
    UIBaseTableViewController::willDisplayCell(tableView, cell, indexPath);
    if (indexPath.section != kDatesSection || cell == nullptr)
        return;
    // The day being set is marked by a brown dark enough for its white texts to read.
    if (UIImageView* lit = cell->selectedBackgroundView())
        lit->setBackgroundColor(QColor(120, 76, 36));
    if (UILabel* label = cell->textLabel())
        label->setHighlightedTextColor(Qt::white);
    if (UILabel* label = cell->detailTextLabel())
        label->setHighlightedTextColor(Qt::white);
}

QWidget* PeriodSelectedTypeViewController::viewForHeaderInSection(UIBaseTableView* tableView,
                                                                  int section)
{
    Q_UNUSED(tableView)
    if (section != kDatesSection)
        return nullptr;
    // An empty band above the date rows; the table owns and replaces it on every reload.
    auto* header = new QWidget;
    header->resize(kWidth, kHeaderHeight);
    header->setAttribute(Qt::WA_TranslucentBackground);
    return header;
}

// Must agree with the height of the view from viewForHeaderInSection() and with the header height
// that placeFooter() adds, or the footer would no longer sit right below the date rows.
double PeriodSelectedTypeViewController::heightForHeaderInSection(UIBaseTableView* tableView,
                                                                  int section)
{
    Q_UNUSED(tableView)
    return section == kDatesSection ? kHeaderHeight : 0;
}

// The work waits for the event loop, so that the reloads in selectRow() do not replace cells while
// the table is still handling the click. The path is captured by value because the argument may be
// gone by then, and with this object as the timer's context the call is dropped if the controller
// is destroyed first.
void PeriodSelectedTypeViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                               const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    QTimer::singleShot(0, this, [this, indexPath] { selectRow(indexPath); });
}

void PeriodSelectedTypeViewController::viewDidAppear()
{
    if (!isCustomSelected() || !tableView())
        return;
    // Selecting the begin row makes the wheel's next change count as the begin date. The scroll
    // position is reset only afterwards, so the list starts at its first item whatever the
    // selection did to it.
    reloadAndSelect({kDatesSection, kBeginDateRow});
    tableView()->verticalScrollBar()->setValue(0);
    datewheel::takeKeyboard(m_datePicker);
}

void PeriodSelectedTypeViewController::applyButtonClick()
{
    if (PeriodSelectedTypeViewControllerDelegate* target = m_delegate.get())
        target->didSelectPeriod(m_selectedIndex, m_beginDate, m_endDate);
}

// Stores the wheel's day in the date whose row is selected, the begin date if neither row is. Both
// dates are kept as the start of their day: with the end row selected, turning to 10 March gives
// an end of 10 March at 00:00.
void PeriodSelectedTypeViewController::datePickerValueChanged()
{
    const QDateTime date = m_datePicker->date().startOfDay();
    const bool end = isEndRowSelected();
    if (end)
        m_endDate = date;
    else
        m_beginDate = date;
    if (!tableView())
        return;
    // The selection is read before the reload and restored after it. If it were lost while the end
    // date is being set, the next turn of the wheel would change the begin date instead.
    const std::optional<IndexPath> selected = tableView()->indexPathForSelectedRow();
    tableView()->reloadData();
    if (selected)
        tableView()->selectRowAtIndexPath(*selected);
}

void PeriodSelectedTypeViewController::loadView()
{
    UIBaseTableViewController::loadView();
    if (UIBaseTableView* table = tableView()) {
        // Everything the picker offers fits the popover, so the table never scrolls.
        table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Hiding the scroll bar does not stop the mouse wheel from scrolling a Qt view, so
        // eventFilter() also takes the wheel events away from the viewport.
        table->viewport()->installEventFilter(this);
    }
    // A widget made later lies above its older siblings, and the footer dates from the
    // constructor, so it is brought to the front once the table is there.
    m_footerView->raise();
    placeFooter();
}

void PeriodSelectedTypeViewController::showEvent(QShowEvent* event)
{
    UIBaseTableViewController::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored. Skipping it keeps the date row the user was working on selected.
    if (!event->spontaneous())
        viewDidAppear();
}

void PeriodSelectedTypeViewController::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isCustomSelected()) {
        // The wheel has taken in what was typed before the key reached the screen.
        event->accept();
        applyButtonClick();
        return;
    }
    UIBaseTableViewController::keyPressEvent(event);
}

// Returning true ends the event here. Only the table's viewport is affected, so the mouse wheel
// still turns the date editor.
bool PeriodSelectedTypeViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && tableView() && watched == tableView()->viewport())
        return true;
    return UIBaseTableViewController::eventFilter(watched, event);
}

void PeriodSelectedTypeViewController::selectRow(const IndexPath& indexPath)
{
    UIBaseTableView* table = tableView();
    if (!table)
        return;
    const int count = int(m_items.size());
    if (indexPath.section == kTypesSection) {
        if (indexPath.row < 0 || indexPath.row >= count)
            return;
        // Stored before the reload, which reads it for the number of sections, the popover's size
        // and the checkmark.
        m_selectedIndex = indexPath.row;
        table->reloadData();
        // With four items, rows 0 to 2 report to the delegate at once with null dates, so the
        // receiver has to work out their span from the index. Row 3 goes on to open the date rows
        // and reports nothing yet.
        if (indexPath.row < count - 1) {
            if (PeriodSelectedTypeViewControllerDelegate* target = m_delegate.get())
                target->didSelectPeriod(indexPath.row, {}, {});
            return;
        }
        // Takes over the day the wheel shows, so that the begin row and the wheel agree. This
        // comes before the reload because the new cells read m_beginDate.
        m_beginDate = m_datePicker->date().startOfDay();
        reloadAndSelect({kDatesSection, kBeginDateRow});
        datewheel::takeKeyboard(m_datePicker);
        return;
    }
    if (indexPath.section != kDatesSection || !isCustomSelected())
        return;
    // Each row limits the wheel by the other date. With a period from 5 to 20 May, the begin row
    // allows days up to 20 May and the end row days from 5 May on; both dates may fall on the same
    // day.
    if (indexPath.row == kBeginDateRow)
        setWheel(m_beginDate, {}, m_endDate);
    else if (indexPath.row == kEndDateRow)
        setWheel(m_endDate, m_beginDate, {});
    // The click on the row took the focus; the date is typed on the wheel.
    datewheel::takeKeyboard(m_datePicker);
}

void PeriodSelectedTypeViewController::reloadAndSelect(const IndexPath& indexPath)
{
    tableView()->reloadData();
    tableView()->selectRowAtIndexPath(indexPath);
}

// Puts the wheel on a day with optional limits, where a null date means no limit. Signals are
// blocked because datePickerValueChanged() would otherwise store the day in whichever date is
// selected. An invalid date clears the limits and leaves the wheel's day as it was.
void PeriodSelectedTypeViewController::setWheel(const QDateTime& date, const QDateTime& minimum,
                                                const QDateTime& maximum)
{
    const QSignalBlocker quiet(m_datePicker);
    // The old limits go first, since the editor would not accept a new day outside them.
    m_datePicker->clearMinimumDate();
    m_datePicker->clearMaximumDate();
    const QDate day = date.date();
    if (!day.isValid())
        return;
    m_datePicker->setDate(day);
    // A limit that excludes the day is left out, because Qt would move the day to fit it: 10 June
    // with a maximum of 1 June stays 10 June, without a maximum.
    if (minimum.isValid() && minimum.date() <= day)
        m_datePicker->setMinimumDate(minimum.date());
    if (maximum.isValid() && maximum.date() >= day)
        m_datePicker->setMaximumDate(maximum.date());
}

// Brings the stored size, the popover, the background and the footer to the same state. It runs
// while the table counts its sections during a reload, so nothing here may start another reload.
void PeriodSelectedTypeViewController::updatePopoverSize()
{
    const QSize size = contentSizeForViewInPopoverView();
    setContentSizeForViewInPopover(size);
    if (UIPopover* popover = popoverController())
        popover->setPopoverContentSize(size, true);
    if (UIImageView* background = backgroundImageView())
        background->setFrame(QRectF(QPointF(0, 0), QSizeF(size)));
    placeFooter();
}

void PeriodSelectedTypeViewController::placeFooter()
{
    const bool shown = isCustomSelected() && tableView();
    m_footerView->setVisible(shown);
    if (!shown)
        return;
    const double top = tableView() ? tableView()->frame().top() : 0;
    // Worked out from the row count and not from the cells, which may not exist yet when this runs
    // in the middle of a reload. The 2 stands for the date rows: with four items the footer starts
    // below six rows and the header.
    const double rows = UIBaseTableView::kDefaultRowHeight * (double(m_items.size()) + 2);
    m_footerView->move(0, int(top + rows + kHeaderHeight));
    m_footerView->raise();
}

// No table or no selection counts as the begin row, so callers need no separate case for it.
bool PeriodSelectedTypeViewController::isEndRowSelected() const
{
    if (!tableView())
        return false;
    const std::optional<IndexPath> selected = tableView()->indexPathForSelectedRow();
    return selected && *selected == IndexPath{kDatesSection, kEndDateRow};
}

QString PeriodSelectedTypeViewController::dateText(const QDateTime& date) const
{
    return currentFormatters()->longDateNoTimeString(date);
}

} // namespace dorvask
