#include "ui/kit/UICalendar.h"

#include "foundation/Clock.h"
#include "foundation/PeriodMethods.h"
#include "ui/kit/UICalendarBar.h"
#include "ui/kit/UICalendarGrid.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UIThemeButton.h"

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace pm = periodmethods;

namespace {

const QString kBackgroundImage = QStringLiteral("BillCalendarPortrait.jpeg");
// The picture stretches between its rounded corners and below its brown head.
constexpr int kBackgroundCap = 10;

bool isPortrait(int orientation)
{
    return orientation == 1 || orientation == 2;
}

bool isLandscape(int orientation)
{
    return orientation == 3 || orientation == 4;
}

} // namespace

UICalendar::UICalendar(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
    , m_backgroundImageView(new UIImageView(kBackgroundImage, this))
    , m_frame(frame)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setGeometry(frame.toRect());

    m_backgroundImageView->setFrame(QRectF(0, 0, frame.width(), frame.height()));
    m_backgroundImageView->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_calendarBar = new UICalendarBar(QRectF(0, 0, frame.width(), kBarHeight), this);
    connect(m_calendarBar->leftButton(), &QAbstractButton::pressed, this,
            &UICalendar::leftBarButtonClick);
    connect(m_calendarBar->rightButton(), &QAbstractButton::pressed, this,
            &UICalendar::rightBarButtonClick);

    m_calendarGrid =
        new UICalendarGrid(QRectF(0, kBarHeight, frame.width(), frame.height() - kBarHeight), this);
    connect(m_calendarGrid, &UICalendarGrid::valueChanged, this,
            &UICalendar::calendarGridValueChanged);
    m_calendarGrid->setDate(Clock::now());
}

UICalendar::~UICalendar() = default;

void UICalendar::setFrame(const QRectF& frame)
{
    m_frame = frame;
    setGeometry(frame.toRect());
    // The grid fills the calendar under its bar (627 x 284 lying and 670 x 304 standing at the
    // sizes the screens were drawn for), so a calendar given more room shows larger days. The
    // picture's brown head keeps its height once the calendar is taller than the picture, and
    // shrinks with it below that; the grid starts where the head ends.
    const double head = std::min(kBarHeight, std::floor(kBarHeight * frame.height() / 372));
    const QRectF grid(5, head, std::max(0.0, frame.width() - 9),
                      std::max(0.0, frame.height() - head - 5));
    if (isLandscape(m_interfaceOrientation) || isPortrait(m_interfaceOrientation))
        m_calendarGrid->setFrame(grid);
    const QRectF shownGrid = m_calendarGrid->frame();
    // A head shorter than the bar takes the bar down to its own height.
    const double barHeight = isLandscape(m_interfaceOrientation) ? kLandscapeBarHeight : kBarHeight;
    m_calendarBar->setFrame(QRectF(shownGrid.x(), 0, shownGrid.width(), std::min(barHeight, head)));
    m_backgroundImageView->setFrame(QRectF(0, 0, frame.width(), frame.height()));
}

QRectF UICalendar::frame() const
{
    return m_frame.toRect() == geometry() ? m_frame : QRectF(geometry());
}

void UICalendar::setInterfaceOrientation(int orientation)
{
    m_interfaceOrientation = orientation;
    // Both orientations share the one background picture.
    m_backgroundImageView->setImageName(kBackgroundImage, kBackgroundCap, int(kBarHeight) + 1);
    m_calendarBar->setInterfaceOrientation(orientation);
    m_calendarGrid->setInterfaceOrientation(orientation);
}

int UICalendar::interfaceOrientation() const
{
    return m_interfaceOrientation;
}

void UICalendar::setDate(const QDateTime& date)
{
    m_calendarBar->setDate(date);
    m_calendarGrid->setDate(date);
}

void UICalendar::setTodayType(int todayType)
{
    for (int index = 0; index < UICalendarGrid::kTileCount; ++index)
        m_calendarGrid->tileAt(index)->setTodayType(todayType);
    m_calendarGrid->update();
}

UICalendarGrid* UICalendar::calendarGrid() const
{
    return m_calendarGrid;
}

UICalendarBar* UICalendar::calendarBar() const
{
    return m_calendarBar;
}

UIImageView* UICalendar::backgroundImageView() const
{
    return m_backgroundImageView;
}

void UICalendar::leftBarButtonClick()
{
    pageByMonths(-1);
}

void UICalendar::rightBarButtonClick()
{
    pageByMonths(1);
}

void UICalendar::pageByMonths(int months)
{
    // The bar has no month while it shows a period; the page's month stands in for it.
    const QDateTime shown =
        m_calendarBar->isPeriodMode() ? m_calendarGrid->firstMonthDate() : m_calendarBar->date();
    const QDateTime firstOfMonth = pm::beginPeriodDate(shown, pm::kCalendarUnitMonth);
    const QDateTime target = months < 0
                                 ? pm::previuosPeriodDate(firstOfMonth, pm::kCalendarUnitMonth)
                                 : pm::nextPeriodDate(firstOfMonth, pm::kCalendarUnitMonth);
    if (!target.isValid() || target == firstOfMonth)
        return;
    m_calendarBar->setDate(target);
    m_calendarGrid->setDate(m_calendarBar->date());
    emit valueChanged();
}

void UICalendar::calendarGridValueChanged()
{
    const QList<QDateTime> selected = m_calendarGrid->selectedDateArray();
    if (selected.isEmpty()) {
        m_calendarBar->setDate(m_calendarGrid->firstMonthDate());
        return;
    }
    const QDateTime begin = selected.constFirst();
    const QDateTime end = selected.constLast();
    if (!pm::intersectPeriod(begin, end, m_calendarGrid->firstMonthDate(),
                             m_calendarGrid->lastMonthDate())) {
        m_calendarGrid->setDate(begin);
        m_calendarGrid->selectTileFromDate(begin, end);
        emit valueChanged();
    }
    m_calendarBar->setPeriodWithBeginDate(begin, end);
}

} // namespace dorvask
