#pragma once

#include <QDateTime>
#include <QRectF>
#include <QWidget>

#include <array>

namespace dorvask {

class UICalendarBar;
class UICalendarGrid;
class UICalendarTile;
class UIImageView;

// The month calendar of the bill minder: the header bar above the day grid, on a background
// picture. The arrows page by month as soon as they are pressed. A finished selection in the grid
// turns the bar's title into the caption of the selected days; a selection made wholly on the
// neighbouring month's days moves the page to that month first. `valueChanged` tells the owner
// whenever the page moved to another month, so it can set the markers of the new days.
//
// The owner sets the orientation first and then the frame, and answers the bar's clearClicked
// (clear the grid's selection, give the bar the grid's firstMonthDate).
class UICalendar : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kBarHeight = 68;
    static constexpr double kLandscapeBarHeight = 64;

    explicit UICalendar(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~UICalendar() override;

    // Places the grid and the bar for the orientation; with no orientation the grid stays where
    // it is and the bar keeps the grid's width at height 68.
    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    // Passes the orientation on to the bar and the grid; lays nothing out.
    void setInterfaceOrientation(int orientation);
    [[nodiscard]] int interfaceOrientation() const;

    // Month mode on the page of that month; sends nothing.
    void setDate(const QDateTime& date);
    // The today panel's filter for every tile (see UICalendarTile); repaints the grid.
    void setTodayType(int todayType);

    [[nodiscard]] UICalendarGrid* calendarGrid() const;
    [[nodiscard]] UICalendarBar* calendarBar() const;
    [[nodiscard]] UIImageView* backgroundImageView() const;

    // The page by arrow, as the arrows do it.
    void leftBarButtonClick();
    void rightBarButtonClick();

signals:
    void valueChanged();

private:
    void pageByMonths(int months);
    void calendarGridValueChanged();

    UIImageView* m_backgroundImageView = nullptr;
    UICalendarBar* m_calendarBar = nullptr;
    UICalendarGrid* m_calendarGrid = nullptr;
    int m_interfaceOrientation = 0;
    QRectF m_frame;
};

} // namespace dorvask
