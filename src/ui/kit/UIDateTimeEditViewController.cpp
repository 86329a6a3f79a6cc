/*
 * Edits one date on a wheel that shows either its day or its time of day. A turn of the wheel is
 * merged into shownDate(), clamped, stored in m_sourceDate and reported; the switch only changes
 * which half is shown. Changes made by the code itself go through setWheelDate() and
 * applyWheelMode(), which block the wheel's signals so that they do not count as turns. In time
 * mode the wheel's own range covers a single day, so the opener's limits have to be read through
 * lowestDate() and latestDate().
 */
#include "ui/kit/UIDateTimeEditViewController.h"

#include "foundation/PeriodMethods.h"
#include "foundation/Strings.h"
#include "ui/kit/DateWheel.h"
#include "ui/kit/EditorKeys.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/kit/UIPopover.h"

#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLocale>
#include <QSignalBlocker>

#include <algorithm>

namespace dorvask {

namespace {

// Leaves 20 points on both sides of the 320-point width (20 + 280 + 20) and ends at 37, inside the
// 50-point band.
const QRectF kSwitchFrame(20, 7, 280, 30);
constexpr int kDateWheelFontSize = 24;

// The region's short formats, but with the full year: a two-digit year on the wheel would jump
// a century when stepped past 99.
QString wheelDateFormat()
{
    // "M/d/yy" becomes "M/d/yyyy". The check matters because replacing "yy" in a format that
    // already has "yyyy" would double it to eight letters.
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return format;
}

QString wheelTimeFormat()
{
    return QLocale().timeFormat(QLocale::ShortFormat);
}

} // namespace

UIDateTimeEditViewController::UIDateTimeEditViewController(const QDateTime& date, QWidget* parent)
    : UIBaseViewController(parent)
    , m_sourceDate(date)
{
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);

    m_datePicker = new QDateTimeEdit(this);
    m_datePicker->setGeometry(0, kSwitchBandHeight, kWheelWidth, kWheelHeight);
    m_datePicker->setCalendarPopup(false);
    // The wheel fills the popover, so its text is set large and centred to read as one.
    m_datePicker->setFont(UIConfiguration::boldSystemFontOfSize(kDateWheelFontSize));
    m_datePicker->setAlignment(Qt::AlignCenter);
    applyWheelMode(false);
    setWheelDate(shownDate());
    connect(m_datePicker, &QDateTimeEdit::dateTimeChanged, this,
            &UIDateTimeEditViewController::datePickerValueChanged);
    // Moves the wheel from below the band to the top. The switch does not exist yet; loadView()
    // takes its visibility from m_showTime.
    setShowTime(false);
}

UIDateTimeEditViewController::~UIDateTimeEditViewController() = default;

QDateTimeEdit* UIDateTimeEditViewController::datePicker() const
{
    return m_datePicker;
}

QDateTime UIDateTimeEditViewController::sourceDate() const
{
    return m_sourceDate;
}

bool UIDateTimeEditViewController::showTime() const
{
    return m_showTime;
}

void UIDateTimeEditViewController::setShowTime(bool showTime)
{
    m_showTime = showTime;
    if (m_segmentedControl)
        m_segmentedControl->setVisible(showTime);
    QRect wheel = m_datePicker->geometry();
    wheel.moveTop(showTime ? kSwitchBandHeight : 0);
    m_datePicker->setGeometry(wheel);
    if (UIPopover* popover = popoverController())
        popover->setPopoverContentSize(contentSizeForViewInPopover());
}

UICustomSegmentedControl* UIDateTimeEditViewController::segmentedControl() const
{
    return m_segmentedControl;
}

bool UIDateTimeEditViewController::isTimeMode() const
{
    return m_timeMode;
}

void UIDateTimeEditViewController::adoptPopover(UIPopover* popover)
{
    // Drops the link to an earlier popover, so its dismissal no longer reports here and adopting
    // the same popover twice does not report twice. A null popover leaves no link.
    disconnect(m_popoverDismissal);
    setPopoverController(popover);
    if (popover)
        m_popoverDismissal =
            connect(popover, &UIPopover::popoverDidDismiss, this,
                    &UIDateTimeEditViewController::popoverControllerDidDismissPopover);
}

QSize UIDateTimeEditViewController::contentSizeForViewInPopoverView() const
{
    // 320 x 216 for the wheel alone, 320 x 266 with the switch.
    return {kWheelWidth, kWheelHeight + (m_showTime ? kSwitchBandHeight : 0)};
}

void UIDateTimeEditViewController::viewWillAppear()
{
    UIBaseViewController::viewWillAppear();
    // Renewed at each appearance, and invalid when there is no source date yet.
    m_dateAtAppearance = m_sourceDate;
    datewheel::takeKeyboard(m_datePicker);
}

QRect UIDateTimeEditViewController::datePickerFrame() const
{
    return m_datePicker->geometry();
}

void UIDateTimeEditViewController::segmentedControlValueChanged()
{
    // The mode has to change first, because setWheelDate() narrows the range only in time mode.
    // Item 1 is the time; a missing switch or any other index means the date.
    applyWheelMode(m_segmentedControl && m_segmentedControl->selectedIndex() == 1);
    setWheelDate(shownDate());
}

void UIDateTimeEditViewController::datePickerValueChanged()
{
    // The wheel shows one half of the date; the other half is the one picked so far, so a turn
    // of the day never resets the hour and a turn of the hour never moves the day.
    const QDateTime base = shownDate();
    const QDateTime wheel = m_datePicker->dateTime();
    const QDateTime picked =
        m_timeMode ? QDateTime(base.date(), wheel.time()) : QDateTime(wheel.date(), base.time());
    // With 14 March 09:30 picked, turning the day to 15 March gives 15 March 09:30. If the latest
    // date is 15 March 08:00, the merged value passes it and becomes 08:00.
    m_sourceDate = withinLimits(picked);
    emit itemSelected(this, m_sourceDate);
}

void UIDateTimeEditViewController::saveButtonClick()
{
    // Reports shownDate() rather than m_sourceDate, so a user who picked nothing still sends
    // today's date, kept within the limits, while m_sourceDate stays invalid.
    emit itemSelected(this, shownDate());
    if (UIPopover* popover = popoverController())
        popover->dismiss(true);
}

void UIDateTimeEditViewController::cancelButtonClick()
{
    if (UIPopover* popover = popoverController())
        popover->dismiss(true);
}

void UIDateTimeEditViewController::popoverControllerDidDismissPopover()
{
    saveButtonClick();
}

void UIDateTimeEditViewController::cancelEditing()
{
    // Every turn was reported as it happened, so the opener is told the old date once more.
    if (m_sourceDate != m_dateAtAppearance) {
        // Stored before the wheel is set, since shownDate() reads it. The wheel stays silent, so
        // the old date is sent explicitly; without a valid starting date the wheel returns to
        // today and nothing is sent.
        m_sourceDate = m_dateAtAppearance;
        setWheelDate(shownDate());
        if (m_sourceDate.isValid())
            emit itemSelected(this, m_sourceDate);
    }
    cancelButtonClick();
}

void UIDateTimeEditViewController::keyPressEvent(QKeyEvent* event)
{
    // Escape is taken here, before the popover would close itself and report as a click
    // outside.
    if (!editorkeys::endsEditing(
            event, [this] { saveButtonClick(); }, [this] { cancelEditing(); }))
        UIBaseViewController::keyPressEvent(event);
}

void UIDateTimeEditViewController::loadView()
{
    UIBaseViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);

    m_datePicker->raise();

    m_segmentedControl = new UICustomSegmentedControl(kSwitchFrame, this);
    m_segmentedControl->setType(UICustomSegmentedControl::kSkinLight);
    m_segmentedControl->setItems(
        QStringList{Strings::text("DateItem"), Strings::text("DateEditDialogItemTime")});
    connect(m_segmentedControl, &UICustomSegmentedControl::valueChanged, this,
            &UIDateTimeEditViewController::segmentedControlValueChanged);
    m_segmentedControl->setVisible(m_showTime);
    // Needs the items and the connection in place: an index outside the items means no selection,
    // and the valueChanged it sends runs segmentedControlValueChanged(), which puts the wheel in
    // date mode.
    m_segmentedControl->setSelectedIndex(0);
    m_segmentedControl->raise();
}

QDateTime UIDateTimeEditViewController::shownDate() const
{
    return withinLimits(m_sourceDate.isValid() ? m_sourceDate : periodmethods::today());
}

QDateTime UIDateTimeEditViewController::withinLimits(const QDateTime& date) const
{
    const QDateTime lowest = lowestDate();
    const QDateTime latest = latestDate();
    if (date > latest)
        return latest;
    if (date < lowest)
        return lowest;
    return date;
}

QDateTime UIDateTimeEditViewController::lowestDate() const
{
    // The saved pair is filled on entering time mode, so it is read only while m_timeMode is set.
    return m_timeMode ? m_savedMinimum : m_datePicker->minimumDateTime();
}

QDateTime UIDateTimeEditViewController::latestDate() const
{
    return m_timeMode ? m_savedMaximum : m_datePicker->maximumDateTime();
}

void UIDateTimeEditViewController::setWheelDate(const QDateTime& date)
{
    const QSignalBlocker quiet(m_datePicker);
    if (m_timeMode) {
        // The range is set before the date, as a range left from another day would clamp the new
        // one. With a latest date of 15 March 08:00, that day allows 00:00 to 08:00 and 14 March
        // its full length. Callers pass a date within the limits, or the two ends could cross.
        const QDateTime dayBegin = date.date().startOfDay();
        const QDateTime dayEnd = date.date().endOfDay();
        m_datePicker->setDateTimeRange(std::max(dayBegin, m_savedMinimum),
                                       std::min(dayEnd, m_savedMaximum));
    }
    m_datePicker->setDateTime(date);
}

void UIDateTimeEditViewController::applyWheelMode(bool timeMode)
{
    const QSignalBlocker quiet(m_datePicker);
    // Saved only on entering, and before the format changes: a repeated call in time mode would
    // otherwise store the one-day range as the opener's limits. Callers follow up with
    // setWheelDate(), which sets the day's range and the date.
    if (timeMode && !m_timeMode) {
        m_savedMinimum = m_datePicker->minimumDateTime();
        m_savedMaximum = m_datePicker->maximumDateTime();
    }
    const bool leavingTimeMode = m_timeMode && !timeMode;
    m_timeMode = timeMode;
    // Setting a date-only format widens the wheel's limits to whole days, so it is set only
    // when it changes, and the opener's limits are put back after a visit to the time wheel.
    const QString format = timeMode ? wheelTimeFormat() : wheelDateFormat();
    if (m_datePicker->displayFormat() != format)
        m_datePicker->setDisplayFormat(format);
    if (leavingTimeMode)
        m_datePicker->setDateTimeRange(m_savedMinimum, m_savedMaximum);
}

} // namespace dorvask
