/*
 * Lets the user pick how a rule repeats from two lists, a count and a unit, with an optional end
 * date shown in a single table row. The choices stay in the widgets and in m_periodicityType until
 * saveButtonClick() copies them into the shared Periodicity and reports it through itemSelected.
 * loadView() builds the end-date row and then runs viewDidLoad(), which copies the rule into the
 * widgets, so a save makes sense only after loading. Tapping the row opens a calendar below the
 * content and makes the popover taller; a change in either list, or clearing the date, closes it
 * again.
 */
#include "ui/transactions/TransactionPeriodicityViewController.h"

#include "foundation/Clock.h"
#include "foundation/Formatters.h"
#include "foundation/KeyedObject.h"
#include "foundation/PeriodMethods.h"
#include "foundation/Strings.h"
#include "model/Periodicity.h"
#include "ui/kit/ItemTableViewCell.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UIPopover.h"

#include <QCalendarWidget>
#include <QListWidget>
#include <QPixmap>
#include <QSignalBlocker>

#include <algorithm>
#include <array>

namespace dorvask {

namespace {

// The units in the order the unit list shows them.
constexpr std::array<qint32, 4> kUnitTypes{Periodicity::TypeDaily, Periodicity::TypeWeekly,
                                           Periodicity::TypeMonthly, Periodicity::TypeYearly};
// Kept in the order of kUnitTypes: one row number indexes both arrays, so a unit added to one
// needs its key at the same place in the other.
constexpr std::array<const char*, 4> kUnitKeys{"PeriodicityItem_2", "PeriodicityItem_3",
                                               "PeriodicityItem_4", "PeriodicityItem_5"};
// Room between the top bar and the lists.
constexpr int kPickerGap = 8;
constexpr int kComponentGap = 10;

// Gives -1 for a type the unit list does not offer; callers must handle that before using the
// result as a row.
int unitRowOfType(qint32 type)
{
    const auto* found = std::find(kUnitTypes.begin(), kUnitTypes.end(), type);
    return found == kUnitTypes.end() ? -1 : int(found - kUnitTypes.begin());
}

// Falls back to default-built formatters when no profile is open, so the result is never null.
std::shared_ptr<Formatters> currentFormatters()
{
    if (std::shared_ptr<Formatters> formatters = Formatters::openProfileFormatters())
        return formatters;
    return std::make_shared<Formatters>();
}

} // namespace

// Builds the two lists only; the end-date row waits for loadView(). The rule itself is left alone
// here: a substituted unit lives in m_periodicityType until a save.
TransactionPeriodicityViewController::TransactionPeriodicityViewController(
    std::shared_ptr<Periodicity> periodicity, QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
    , m_item(periodicity ? std::move(periodicity) : std::make_shared<Periodicity>())
{
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
    setTitleText(Strings::text("PeriodicityTitle"));
    // A rule without a unit the lists offer (none, or the old fortnightly kind) starts monthly,
    // so that whatever the user sees selected is what a save writes.
    const qint32 type = m_item->periodicityType();
    m_periodicityType = unitRowOfType(type) >= 0 ? type : qint32(Periodicity::TypeMonthly);

    m_periodicityPickerView = new QWidget(this);
    m_periodicityPickerView->resize(kWidth, kPickerHeight);
    m_periodicityPickerView->setAttribute(Qt::WA_TranslucentBackground);
    // Centres both lists with the gap between them: (320 - 50 - 10 - 150) / 2 = 55, so the counts
    // span 55 to 105 and the units 115 to 265, leaving 55 free on the right.
    const int left = (kWidth - kCountComponentWidth - kComponentGap - kUnitComponentWidth) / 2;

    m_countPicker = new QListWidget(m_periodicityPickerView);
    m_countPicker->setObjectName(QStringLiteral("periodicityCountPicker"));
    m_countPicker->setGeometry(left, 0, kCountComponentWidth, kPickerHeight);
    // Row r stands for the count r + 1. viewDidLoad() and saveButtonClick() convert on that basis,
    // so the list must keep starting at 1 without gaps.
    for (int count = 1; count <= kMaxCount; ++count) {
        auto* row = new QListWidgetItem(QString::number(count), m_countPicker);
        row->setTextAlignment(Qt::AlignCenter);
    }

    m_unitPicker = new QListWidget(m_periodicityPickerView);
    m_unitPicker->setObjectName(QStringLiteral("periodicityUnitPicker"));
    m_unitPicker->setGeometry(left + kCountComponentWidth + kComponentGap, 0, kUnitComponentWidth,
                              kPickerHeight);
    for (const char* key : kUnitKeys)
        m_unitPicker->addItem(Strings::text(key));

    connect(m_countPicker, &QListWidget::currentRowChanged, this,
            [this](int row) { pickerViewDidSelectRow(row, kCountComponent); });
    connect(m_unitPicker, &QListWidget::currentRowChanged, this,
            [this](int row) { pickerViewDidSelectRow(row, kUnitComponent); });
}

TransactionPeriodicityViewController::~TransactionPeriodicityViewController() = default;

std::shared_ptr<Periodicity> TransactionPeriodicityViewController::item() const
{
    return m_item;
}

qint32 TransactionPeriodicityViewController::periodicityType() const
{
    return m_periodicityType;
}

QDateTime TransactionPeriodicityViewController::minDate() const
{
    return m_minDate;
}

// May be called before the view loads: without a cell endDate() is null, so only m_minDate is
// stored, and viewDidLoad() calls this again to apply it.
void TransactionPeriodicityViewController::setMinDate(const QDateTime& minDate)
{
    // Both sides are compared as ends of days, so an end date on the minimum day itself is kept.
    // With a minimum of 10 May 09:00, an end date of 8 May moves to the end of 10 May.
    m_minDate = minDate.isValid() ? periodmethods::endDayDate(minDate) : QDateTime();
    const QDateTime chosen = endDate();
    if (m_minDate.isValid() && chosen.isValid() && chosen < m_minDate)
        showEndDate(m_minDate);
    if (m_datePicker) {
        // Raising the minimum can move the calendar's selection and emit selectionChanged. The row
        // already has its date by now, so dateChange() is kept out of it.
        const QSignalBlocker quiet(m_datePicker);
        if (m_minDate.isValid())
            m_datePicker->setMinimumDate(m_minDate.date());
        else
            m_datePicker->setMinimumDate(QDate(100, 1, 1));
    }
}

QListWidget* TransactionPeriodicityViewController::countPicker() const
{
    return m_countPicker;
}

QListWidget* TransactionPeriodicityViewController::unitPicker() const
{
    return m_unitPicker;
}

int TransactionPeriodicityViewController::selectedRowInComponent(int component) const
{
    if (component == kCountComponent)
        return m_countPicker->currentRow();
    if (component == kUnitComponent)
        return m_unitPicker->currentRow();
    return -1;
}

void TransactionPeriodicityViewController::selectRow(int row, int component)
{
    QListWidget* list = component == kCountComponent  ? m_countPicker
                        : component == kUnitComponent ? m_unitPicker
                                                      : nullptr;
    if (!list || row < 0 || row >= list->count())
        return;
    // Emits currentRowChanged only when the row differs from the current one, so choosing the same
    // row again leaves an open calendar open.
    list->setCurrentRow(row);
}

ItemTableViewCell* TransactionPeriodicityViewController::endDateCell() const
{
    return m_endDateCell;
}

// The cell's item is the only place the edited end date is held; the rule keeps its old one until
// the save.
QDateTime TransactionPeriodicityViewController::endDate() const
{
    return m_endDateCell ? m_endDateCell->item().toDateTime() : QDateTime();
}

QCalendarWidget* TransactionPeriodicityViewController::datePicker() const
{
    return m_datePicker;
}

void TransactionPeriodicityViewController::adoptPopover(UIPopover* popover)
{
    // Drops the link to the previous popover first, so that its dismissal can no longer trigger a
    // save. Before the first adoption the connection is empty and this does nothing.
    disconnect(m_popoverDismissal);
    setPopoverController(popover);
    if (popover)
        m_popoverDismissal =
            connect(popover, &UIPopover::popoverDidDismiss, this,
                    &TransactionPeriodicityViewController::popoverControllerDidDismissPopover);
}

QSize TransactionPeriodicityViewController::contentSizeForViewInPopoverView() const
{
    // The open calendar is recognised by m_datePicker alone: 340 without it, 340 + 216 = 556 with
    // it.
    return {kWidth, kHeight + (m_datePicker ? kDatePickerHeight : 0)};
}

void TransactionPeriodicityViewController::refreshGui()
{
    UIBaseTableViewController::refreshGui();
    if (!isViewLoaded())
        return;
    // The lists sit where a table header would, under the bar; the end-date row below them and
    // the calendar, while open, below the row.
    const double top = standartTableViewFrame().top() + kPickerGap;
    m_periodicityPickerView->move(0, int(top));
    // With a table frame starting at 44, the lists start at 52 and the table at 268, which leaves
    // it 72 of the 340. The clamp below keeps the height from going negative.
    const int tableTop = int(top) + kPickerHeight;
    if (UIBaseTableView* table = tableView())
        table->setFrame(QRectF(0, tableTop, kWidth, std::max(0, kHeight - tableTop)));
    if (m_dateFooter)
        m_dateFooter->move(0, kHeight);
    if (UIImageView* background = backgroundImageView())
        background->setFrame(QRectF(QPointF(0, 0), QSizeF(contentSizeForViewInPopoverView())));
}

int TransactionPeriodicityViewController::numberOfRowsInSection(UIBaseTableView* tableView,
                                                                int section)
{
    Q_UNUSED(tableView)
    return section == 0 ? 1 : 0;
}

UIBaseTableViewCell*
TransactionPeriodicityViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                            const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    if (indexPath.section != 0 || indexPath.row != 0)
        return nullptr;
    // Hands out the one long-lived cell instead of a reusable one, because the cell also stores
    // the end date.
    return m_endDateCell;
}

void TransactionPeriodicityViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                                   const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    if (indexPath.section != 0 || indexPath.row != 0)
        return;
    if (m_endDateCell)
        m_endDateCell->setSelected(false);
    openDateView();
}

// Needs a loaded view. Before that there is no cell and normally no selected row, so the rule
// would get a count of 1 and lose its end date.
void TransactionPeriodicityViewController::saveButtonClick()
{
    // No selected row gives -1, which is treated as row 0 and saved as a count of 1.
    const int countRow = std::max(0, selectedRowInComponent(kCountComponent));
    const qint32 count = countRow + 1;
    m_item->setCount(count);
    // A count set back to 1 keeps the custom form: the user chose a count once, and the row
    // goes on showing it.
    if (count > 1)
        m_item->setIsCustom(true);
    // Taken from the member, not from the list, since pickerViewDidSelectRow() keeps it in step
    // with the selected unit.
    m_item->setPeriodicityType(m_periodicityType);
    const QDateTime end = endDate();
    m_item->setEndDate(end.isValid() ? periodmethods::endDayDate(end) : QDateTime());
    emit itemSelected(this, keyedobject::toVariant(m_item));
}

void TransactionPeriodicityViewController::popoverControllerDidDismissPopover()
{
    saveButtonClick();
}

// The calendar goes too, as it would otherwise still mark a day while the row says there is no end
// date.
void TransactionPeriodicityViewController::endDateCellClearButtonClick()
{
    showEndDate({});
    closeDateView();
}

void TransactionPeriodicityViewController::closeDateView()
{
    if (!m_dateFooter)
        return;
    m_dateFooter->hide();
    // Deletion is put off to the event loop, so this can run from a signal handler. The calendar
    // is a child of the footer and goes with it.
    m_dateFooter->deleteLater();
    // The QPointers would clear only once the widgets are really destroyed. They are reset now
    // because updatePopoverSize() reads m_datePicker to choose the height.
    m_dateFooter = nullptr;
    m_datePicker = nullptr;
    updatePopoverSize();
}

void TransactionPeriodicityViewController::dateChange()
{
    if (!m_datePicker)
        return;
    showEndDate(periodmethods::endDayDate(m_datePicker->selectedDate().startOfDay()));
}

// A change in either list closes the calendar. Only the unit is stored here; the count is read
// from its list at save time.
void TransactionPeriodicityViewController::pickerViewDidSelectRow(int row, int component)
{
    closeDateView();
    // A list without a current row reports -1, which must not index kUnitTypes; the last unit then
    // stays in force.
    if (component == kUnitComponent && row >= 0 && row < int(kUnitTypes.size()))
        m_periodicityType = kUnitTypes[size_t(row)];
}

void TransactionPeriodicityViewController::loadView()
{
    UIBaseTableViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);

    // Created before viewDidLoad() runs, since showEndDate() drops its date while there is no
    // cell.
    m_endDateCell = new ItemTableViewCell(QStringLiteral("EndDateCell"), this);
    m_endDateCell->setTitle(Strings::text("InOutcomePeriodEndTitle"));
    m_endDateCell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
    connect(m_endDateCell->clearButton(), &QAbstractButton::clicked, this,
            &TransactionPeriodicityViewController::endDateCellClearButtonClick);

    if (UIBaseTableView* table = tableView()) {
        // Everything fits the popover.
        table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    m_periodicityPickerView->raise();
    viewDidLoad();
}

// Copies the rule into the widgets, then the minimum date, and only then announces that the screen
// is ready.
void TransactionPeriodicityViewController::viewDidLoad()
{
    {
        // Without the blockers, setting the rows would run pickerViewDidSelectRow() as if the user
        // had made a choice.
        const QSignalBlocker quietCount(m_countPicker);
        const QSignalBlocker quietUnit(m_unitPicker);
        // A count outside the list is shown as the nearest one: 40 selects row 30, which is 31,
        // and 0 selects row 0, which is 1. The next save writes the shown count.
        m_countPicker->setCurrentRow(std::clamp(m_item->count() - 1, 0, kMaxCount - 1));
        m_unitPicker->setCurrentRow(std::max(0, unitRowOfType(m_periodicityType)));
    }
    showEndDate(m_item->endDate());
    // Applies a minimum set before loading; it must follow showEndDate() so that the rule's own
    // end date is the one checked.
    setMinDate(m_minDate);
    if (UIBaseTableView* table = tableView())
        table->reloadData();
    emit itemSelected(this, QVariant());
}

// Opening the calendar on an empty row already sets an end date, today or the minimum if that is
// later. It is saved even if the user never touches the calendar, unless the row is cleared.
void TransactionPeriodicityViewController::openDateView()
{
    closeDateView();
    if (!endDate().isValid()) {
        const QDateTime now = Clock::now();
        showEndDate(
            periodmethods::endDayDate(m_minDate.isValid() && m_minDate > now ? m_minDate : now));
    }

    m_dateFooter = new QWidget(this);
    m_dateFooter->setGeometry(0, kHeight, kWidth, kDatePickerHeight);
    m_datePicker = new QCalendarWidget(m_dateFooter);
    m_datePicker->setGeometry(0, 0, kWidth, kDatePickerHeight);
    m_datePicker->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // The range and the selected day are set before the signal is connected, so preparing the
    // calendar does not count as a date change.
    if (m_minDate.isValid())
        m_datePicker->setMinimumDate(m_minDate.date());
    m_datePicker->setSelectedDate(endDate().date());
    connect(m_datePicker, &QCalendarWidget::selectionChanged, this,
            &TransactionPeriodicityViewController::dateChange);
    m_dateFooter->show();
    m_dateFooter->raise();
    updatePopoverSize();
}

// Updates the value, text and clear button together, so the button is offered only while there is
// a date to clear. An invalid date empties the row.
void TransactionPeriodicityViewController::showEndDate(const QDateTime& date)
{
    if (!m_endDateCell)
        return;
    if (date.isValid()) {
        m_endDateCell->setItem(date);
        m_endDateCell->setText(dateText(date), QPixmap());
    } else {
        m_endDateCell->setItem(QVariant());
        m_endDateCell->setText(Strings::text("EmptyTitle"), QPixmap());
    }
    m_endDateCell->setClearButtonHidden(!date.isValid());
}

// Call after m_datePicker has been set or reset, because the size is worked out from it. The
// popover and the background picture get the same size.
void TransactionPeriodicityViewController::updatePopoverSize()
{
    const QSize size = contentSizeForViewInPopoverView();
    setContentSizeForViewInPopover(size);
    if (UIPopover* popover = popoverController())
        popover->setPopoverContentSize(size, true);
    if (UIImageView* background = backgroundImageView())
        background->setFrame(QRectF(QPointF(0, 0), QSizeF(size)));
}

QString TransactionPeriodicityViewController::dateText(const QDateTime& date) const
{
    return currentFormatters()->mediumDateNoTimeString(date);
}

} // namespace dorvask
