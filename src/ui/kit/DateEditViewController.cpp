/*
 * Keeps the edited day twice, in m_date and in the wheel, and mirrors the wheel into a single
 * table row. A change of the wheel's date runs datePickerValueChanged, which copies it into m_date
 * and rewrites the row. The wheel exists from construction, while the row and the Save button are
 * made in loadView, so showDate and the table callbacks allow for a missing row. Saving reads the
 * wheel, emits itemSelected and then pops the navigation stack.
 */
#include "ui/kit/DateEditViewController.h"

#include "foundation/Clock.h"
#include "foundation/Strings.h"
#include "ui/kit/DateWheel.h"
#include "ui/kit/EditorKeys.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/NavigationItem.h"
#include "ui/kit/UIBarButtonItem.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UILabel.h"

#include <QDateEdit>
#include <QKeyEvent>

#include <algorithm>

namespace dorvask {

DateEditViewController::DateEditViewController(const QDateTime& date, QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
    , m_date(date.isValid() ? date : Clock::now())
{
    setTitleText(Strings::text("DateItem"));
    m_datePicker = datewheel::make(this);
    // Set with signals blocked, so m_date keeps the time of day it was given until the wheel first
    // changes; from then on it holds the start of the chosen day.
    datewheel::setQuietly(m_datePicker, m_date);
    connect(m_datePicker, &QDateEdit::dateChanged, this,
            &DateEditViewController::datePickerValueChanged);
}

DateEditViewController::~DateEditViewController() = default;

QDateTime DateEditViewController::date() const
{
    return m_date;
}

QDateEdit* DateEditViewController::datePicker() const
{
    return m_datePicker;
}

UIBaseTableViewCell* DateEditViewController::dateCell() const
{
    return m_dateCell;
}

UIBarButtonItem* DateEditViewController::saveButton() const
{
    return m_saveButton;
}

void DateEditViewController::loadView()
{
    UIBaseTableViewController::loadView();
    m_saveButton = UIConfiguration::barButtonItemWithText(Strings::text("SaveButtonTitle"), false);
    connect(m_saveButton, &UIBarButtonItem::clicked, this,
            &DateEditViewController::saveButtonClick);
    navigationItem()->setRightBarButtonItem(m_saveButton);

    m_dateCell = new UIBaseTableViewCell(QStringLiteral("dateCell"), this);
    m_dateCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::None);
    m_dateCell->hide();
    showDate();
    // numberOfRowsInSection answers 0 until the cell exists, so the table is asked again now that
    // it does.
    if (UIBaseTableView* table = tableView())
        table->reloadData();
    // The wheel was made in the constructor, and Qt stacks later siblings above earlier ones.
    m_datePicker->raise();
}

void DateEditViewController::refreshGui()
{
    UIBaseTableViewController::refreshGui();
    if (!isViewLoaded())
        return;
    // The wheel sits at the bottom, the table fills the width above it with the clear band of
    // the header before its one row; both are as wide as the screen (320 points in a popover).
    const int wheelTop = std::max(0, height() - kWheelHeight);
    m_datePicker->setGeometry(0, wheelTop, width(), kWheelHeight);
    // With a height of 480 the wheel starts at 264; if the standard frame starts at 44, the table
    // starts at 114 and is 150 high. In a view lower than the wheel, wheelTop is 0 and the table's
    // height is held at 0 instead of going negative.
    if (UIBaseTableView* table = tableView()) {
        const QRectF standard = standartTableViewFrame();
        table->setFrame(QRectF(0, standard.top() + kHeaderHeight, width(),
                               std::max(0.0, wheelTop - standard.top() - kHeaderHeight)));
    }
    m_datePicker->raise();
}

void DateEditViewController::viewWillAppear()
{
    UIBaseTableViewController::viewWillAppear();
    datewheel::takeKeyboard(m_datePicker);
}

void DateEditViewController::keyPressEvent(QKeyEvent* event)
{
    if (!editorkeys::endsEditing(
            event, [this] { saveButtonClick(); }, [this] { backButtonClick(); }))
        UIBaseTableViewController::keyPressEvent(event);
}

int DateEditViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    return section == 0 && m_dateCell ? 1 : 0;
}

UIBaseTableViewCell* DateEditViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                   const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    return indexPath.section == 0 && indexPath.row == 0 ? m_dateCell.data() : nullptr;
}

void DateEditViewController::datePickerValueChanged()
{
    m_date = datewheel::date(m_datePicker);
    showDate();
}

void DateEditViewController::saveButtonClick()
{
    // Read from the wheel, not from m_date: a date given as 14:30 and saved untouched is reported
    // as the start of that day. The report goes out before the pop, so directly connected
    // receivers run first.
    emit itemSelected(this, datewheel::date(m_datePicker));
    if (NavigationController* stack = navigationController())
        stack->popViewController(true);
}

void DateEditViewController::showDate()
{
    if (m_dateCell)
        m_dateCell->textLabel()->setText(datewheel::longText(datewheel::date(m_datePicker)));
}

} // namespace dorvask
