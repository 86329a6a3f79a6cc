#pragma once

#include "ui/kit/UIBaseViewController.h"

#include <QDateTime>
#include <QPointer>
#include <QRect>
#include <QSize>

class QDateTimeEdit;

namespace dorvask {

class UICustomSegmentedControl;
class UIPopover;

// Picks a date, or a date and a time of day, in a popover. There is no Save button: every turn
// of the wheel is reported at once through itemSelected(this, QDateTime), and the date is
// reported once more when the popover closes, so the opener always holds what the user last
// saw. Cancel closes without a further report but does not take back what was reported.
//
// With showTime a date/time switch sits in a 50-point band above the wheel; switching keeps the
// date and time picked so far.
//
// The wheel has the keyboard as soon as the screen shows: a typed date or time is reported as a
// turn is, Return does what Save does, and Escape cancels the opening: the date the screen
// showed with goes back on the wheel, is reported again if anything else was, and the popover
// closes without a further report.

class UIDateTimeEditViewController : public UIBaseViewController
{
    Q_OBJECT

public:
    static constexpr int kWheelWidth = 320;
    static constexpr int kWheelHeight = 216;
    // The band above the wheel that holds the date/time switch.
    static constexpr int kSwitchBandHeight = 50;

    // An invalid date starts the wheel at today's midnight.
    explicit UIDateTimeEditViewController(const QDateTime& date = {}, QWidget* parent = nullptr);
    ~UIDateTimeEditViewController() override;

    // The wheel; openers set its limits (the latest date) here.
    [[nodiscard]] QDateTimeEdit* datePicker() const;
    // The date given at creation, then the date last picked; invalid while the user has picked
    // nothing after a creation without a date.
    [[nodiscard]] QDateTime sourceDate() const;

    [[nodiscard]] bool showTime() const;
    // Shows or hides the switch, moves the wheel below it or to the top, and gives a popover
    // that already shows the screen the new size.
    void setShowTime(bool showTime);

    // Made when the view loads; null before.
    [[nodiscard]] UICustomSegmentedControl* segmentedControl() const;
    // Whether the wheel shows the time of day (the switch's second item) instead of the date.
    [[nodiscard]] bool isTimeMode() const;

    // Gives the screen its popover and lets it hear of a dismissal by a click outside.
    void adoptPopover(UIPopover* popover);

    [[nodiscard]] QSize contentSizeForViewInPopoverView() const override;
    void viewWillAppear() override;

    // The wheel's frame in the screen.
    [[nodiscard]] QRect datePickerFrame() const;

public slots:
    // The switch changed: date or time on the wheel, set back to the date picked so far.
    void segmentedControlValueChanged();
    // The wheel turned: the date becomes the source date and is reported.
    void datePickerValueChanged();
    // Reports the wheel's date and closes the popover.
    void saveButtonClick();
    // Closes the popover without a report.
    void cancelButtonClick();
    // A click outside closed the popover: report as Save does.
    void popoverControllerDidDismissPopover();
    // What Escape does: back to the date the screen showed with, then as Cancel.
    void cancelEditing();

protected:
    void loadView() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The date the wheel stands for: the source date, or today's midnight without one, kept
    // within the opener's limits.
    [[nodiscard]] QDateTime shownDate() const;
    [[nodiscard]] QDateTime withinLimits(const QDateTime& date) const;
    [[nodiscard]] QDateTime lowestDate() const;
    [[nodiscard]] QDateTime latestDate() const;
    // Sets the wheel without it counting as a turn; in time mode the wheel may only move within
    // that day (and the opener's limits).
    void setWheelDate(const QDateTime& date);
    void applyWheelMode(bool timeMode);

    QDateTimeEdit* m_datePicker = nullptr;
    QDateTime m_sourceDate;
    // The source date when the screen last appeared: what Escape goes back to.
    QDateTime m_dateAtAppearance;
    bool m_showTime = false;
    bool m_timeMode = false;
    // The opener's limits, kept aside while the wheel shows the time: a time-only wheel is held
    // to one day.
    QDateTime m_savedMinimum;
    QDateTime m_savedMaximum;
    QPointer<UICustomSegmentedControl> m_segmentedControl;
    QMetaObject::Connection m_popoverDismissal;
};

} // namespace dorvask
