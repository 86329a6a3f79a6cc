/*
 * Runs a screen that edits one end of a period through a one-row table and a date wheel below it.
 * A subclass's constructor calls makeDateWheel and its loadView ends with makeDateRow; turns of
 * the wheel then arrive in the subclass's datePickerValueChanged. The stored date, the wheel and
 * the row each hold their own value: setDate changes the first alone, and showDate carries it to
 * the row. The wheel must exist before makeDateRow and before refreshGui on a loaded view, since
 * both use its pointer directly.
 */
#include "ui/kit/PeriodWheelViewController.h"

#include "foundation/Strings.h"
#include "ui/kit/DateWheel.h"
#include "ui/kit/PeriodTableViewCell.h"
#include "ui/kit/UIBaseTableView.h"

#include <QDateEdit>

#include <algorithm>

namespace dorvask {

const QRect PeriodWheelViewController::kDatePickerFrame(0, 264, 320, 216);

PeriodWheelViewController::PeriodWheelViewController(int type, QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
    , m_type(type)
{}

PeriodWheelViewController::~PeriodWheelViewController() = default;

int PeriodWheelViewController::type() const
{
    return m_type;
}

void PeriodWheelViewController::setType(int type)
{
    // Stored first, because both calls below choose their text by m_type.
    m_type = type;
    showTitle();
    showDate();
}

QDateTime PeriodWheelViewController::date() const
{
    return m_date;
}

void PeriodWheelViewController::setDate(const QDateTime& date)
{
    // Neither the wheel nor the row follows this, so a caller that wants the new date in the row
    // calls showDate afterwards.
    m_date = date;
}

QDateTime PeriodWheelViewController::oldDate() const
{
    return m_oldDate;
}

void PeriodWheelViewController::setOldDate(const QDateTime& date)
{
    m_oldDate = date;
}

QDateEdit* PeriodWheelViewController::datePicker() const
{
    return m_datePicker;
}

PeriodTableViewCell* PeriodWheelViewController::dateCell() const
{
    return m_dateCell;
}

void PeriodWheelViewController::makeDateWheel()
{
    showTitle();
    m_datePicker = datewheel::make(this);
    m_datePicker->setGeometry(kDatePickerFrame);
    // QDateEdit emits dateChanged for changes made in code too, so setting the wheel's date after
    // this also reaches datePickerValueChanged.
    connect(m_datePicker, &QDateEdit::dateChanged, this,
            &PeriodWheelViewController::datePickerValueChanged);
}

void PeriodWheelViewController::showTitle()
{
    // The date this editor sets, not a repetition: the repeat rows' word would mislead here.
    setTitleText(Strings::text(m_type == kTypeEnd ? "InOutcomePeriodEndTitle"
                                                  : "InOutcomePeriodBeginTitle"));
}

void PeriodWheelViewController::makeDateRow()
{
    m_dateCell = new PeriodTableViewCell(QStringLiteral("dateCell"), this);
    m_dateCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::None);
    m_dateCell->hide();
    showDate();
    // The reload has to follow the creation of the cell: numberOfRowsInSection reports no rows
    // while m_dateCell is null.
    if (UIBaseTableView* table = tableView())
        table->reloadData();
    // The cell was created after the wheel under the same parent and would otherwise be stacked
    // above it.
    m_datePicker->raise();
}

void PeriodWheelViewController::refreshGui()
{
    UIBaseTableViewController::refreshGui();
    if (!isViewLoaded())
        return;
    if (UIBaseTableView* table = tableView()) {
        // The clear band above the row keeps it clear of the bar.
        const QRectF standard = standartTableViewFrame();
        // With a standard frame at top 0 the table starts at 100 and is 264 - 0 - 100 = 164 high,
        // so it ends where the wheel begins. The qMax stops the height from going negative when
        // the frame starts below 164.
        table->setFrame(QRectF(standard.left(), standard.top() + kHeaderHeight, standard.width(),
                               qMax(0.0, kDatePickerFrame.top() - standard.top() - kHeaderHeight)));
    }
    // The wheel is as wide as the screen, as the rows are: in a popover of the usual 320 points
    // that is its frame on the tablet.
    m_datePicker->setGeometry(kDatePickerFrame.left(), kDatePickerFrame.top(),
                              std::max(0, width() - kDatePickerFrame.left()),
                              kDatePickerFrame.height());
    m_datePicker->raise();
}

void PeriodWheelViewController::viewWillAppear()
{
    UIBaseTableViewController::viewWillAppear();
    datewheel::takeKeyboard(m_datePicker);
}

int PeriodWheelViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    return section == 0 && m_dateCell ? 1 : 0;
}

UIBaseTableViewCell* PeriodWheelViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                      const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    return indexPath.section == 0 && indexPath.row == 0 ? m_dateCell.data() : nullptr;
}

double PeriodWheelViewController::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                          const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    Q_UNUSED(indexPath)
    return kRowHeight;
}

void PeriodWheelViewController::showDate()
{
    // setType may run before the row is made; makeDateRow calls this again once it is.
    if (!m_dateCell)
        return;
    m_dateCell->setLabel(Strings::text(m_type == kTypeEnd ? "EndPeriodTitle" : "BeginPeriodTitle"));
    m_dateCell->setDate(datewheel::longText(m_date));
}

} // namespace dorvask
