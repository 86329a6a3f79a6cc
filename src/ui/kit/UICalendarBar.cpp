/*
 * Lays out and paints a calendar header that shows either one month or a selected period. setDate
 * and setPeriodWithBeginDate store their dates and end in showMode, which swaps the buttons and
 * rewrites the title. The title and buttons are child widgets placed by layoutControls, while the
 * weekday names and separator lines are painted directly, from rectangles worked out anew at each
 * paint. The orientation is only stored, so it has to be set before setFrame, whose repaint then
 * uses it.
 */
#include "ui/kit/UICalendarBar.h"

#include "foundation/Clock.h"
#include "foundation/DateWithString.h"
#include "foundation/IcuCalendar.h"
#include "foundation/Strings.h"
#include "ui/kit/KitImages.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace {

// The title box spans y 13 to 37 and the 20 high arrows y 15 to 35, which leaves 2 above and below
// them, the same gap that kArrowInset leaves at the sides.
constexpr double kTitleBoxY = 13;
constexpr double kTitleBoxHeight = 24;
constexpr double kButtonY = 15;
constexpr double kArrowInset = 2;
constexpr double kWeekDayHeight = 20;
constexpr double kSeparatorHeight = 22;
// The bar's height standing and lying when its calendar has the room it was drawn for.
constexpr double kPortraitBarHeight = 68;
constexpr double kLandscapeBarHeight = 64;

bool isBarPortrait(int orientation)
{
    return orientation == 1 || orientation == 2;
}

UIThemeButton* arrowButton(const QString& imageName, QWidget* parent)
{
    auto* button = new UIThemeButton(parent);
    const UIThemeButton::Picture picture{imageName, {}, 0, 0};
    // Both states carry the same picture, so the feedback for a press is left to the touch
    // highlight switched on below.
    button->setBackgroundPicture(UIThemeButton::State::Normal, picture);
    button->setBackgroundPicture(UIThemeButton::State::Highlighted, picture);
    button->setShowsTouchWhenHighlighted(true);
    return button;
}

} // namespace

// Sibling widgets stack in the order they are created, and the members are created in the order
// the class declares them. The bar-wide background button therefore lies over the title and takes
// the taps meant for it, and the clear button lies above that one. Reordering the members in the
// header would change which button gets a tap.
UICalendarBar::UICalendarBar(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
    , m_weekDays{Strings::text("SundayShortTitle"),   Strings::text("MondayShortTitle"),
                 Strings::text("TuesdayShortTitle"),  Strings::text("WednesdayShortTitle"),
                 Strings::text("ThursdayShortTitle"), Strings::text("FridayShortTitle"),
                 Strings::text("SaturdayShortTitle")}
    , m_filterBackground(new UIImageView(QStringLiteral("bigButton.png"), this))
    , m_textLabel(new UILabel(this))
    , m_leftButton(arrowButton(QStringLiteral("period_button_left.png"), this))
    , m_rightButton(arrowButton(QStringLiteral("period_button_right.png"), this))
    , m_backgroundButton(new UIThemeButton(this))
    , m_clearButton(new UICustomButton(QRectF(), 0, this))
    , m_frame(frame)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setGeometry(frame.toRect());

    m_textLabel->setBackgroundColor(Qt::transparent);
    m_textLabel->setFont(UIConfiguration::systemFontOfSize(16));
    m_textLabel->setTextColor(Qt::white);
    m_textLabel->setAlignment(Qt::AlignCenter);

    m_backgroundButton->hide();
    m_clearButton->hide();
    connect(m_backgroundButton, &QAbstractButton::clicked, this, &UICalendarBar::clearClicked);
    connect(m_clearButton, &QAbstractButton::clicked, this, &UICalendarBar::clearClicked);

    layoutControls();
    setDate(Clock::now());
}

UICalendarBar::~UICalendarBar() = default;

void UICalendarBar::setFrame(const QRectF& frame)
{
    m_frame = frame;
    setGeometry(frame.toRect());
    layoutControls();
    update();
}

QRectF UICalendarBar::frame() const
{
    // The fractional frame is handed back while it still rounds to the widget's real geometry: a
    // width of 100.4 at x 0 gives a widget 100 wide and reads back as 100.4. Once something else
    // has moved or resized the widget, its geometry counts.
    return m_frame.toRect() == geometry() ? m_frame : QRectF(geometry());
}

void UICalendarBar::setDate(const QDateTime& date)
{
    m_periodMode = false;
    m_date = date;
    // Entering one mode drops the dates of the other, so date() is invalid for as long as a period
    // is shown.
    m_beginDate = QDateTime();
    m_endDate = QDateTime();
    showMode();
}

void UICalendarBar::setPeriodWithBeginDate(const QDateTime& begin, const QDateTime& end)
{
    m_periodMode = true;
    m_date = QDateTime();
    m_beginDate = begin;
    m_endDate = end;
    showMode();
}

QDateTime UICalendarBar::date() const
{
    return m_date;
}

QDateTime UICalendarBar::beginDate() const
{
    return m_beginDate;
}

QDateTime UICalendarBar::endDate() const
{
    return m_endDate;
}

void UICalendarBar::setBeginDate(const QDateTime& begin)
{
    // The caption is built in showMode, so a new begin does not reach the title from here;
    // setPeriodWithBeginDate stores both ends and rebuilds it.
    m_beginDate = begin;
}

void UICalendarBar::setEndDate(const QDateTime& end)
{
    m_endDate = end;
}

bool UICalendarBar::isPeriodMode() const
{
    return m_periodMode;
}

void UICalendarBar::setInterfaceOrientation(int orientation)
{
    m_interfaceOrientation = orientation;
}

int UICalendarBar::interfaceOrientation() const
{
    return m_interfaceOrientation;
}

QStringList UICalendarBar::weekDays() const
{
    return m_weekDays;
}

QStringList UICalendarBar::weekDayTitles() const
{
    IcuCalendar calendar;
    // Weekdays count from 1 for Sunday, which is also the fallback. With a first weekday of 2,
    // column 0 takes index 1, Monday, and column 6 takes 7 % 7 = 0, Sunday.
    const int first = calendar.firstWeekday().value_or(1);
    QStringList titles;
    for (int column = 0; column < 7; ++column)
        titles.append(m_weekDays.at((first - 1 + column) % 7));
    return titles;
}

QRectF UICalendarBar::weekDayRect(int column) const
{
    const bool portrait = isBarPortrait(m_interfaceOrientation);
    // One seventh of the bar, as the grid's columns below (95 standing and 89 lying at the
    // calendar's drawn sizes).
    const double width = std::floor(frame().width() / 7);
    // A short calendar shrinks its brown head and the bar with it: the day names move up as far,
    // so they stay on the head and off the days.
    const double shrink =
        std::max(0.0, (portrait ? kPortraitBarHeight : kLandscapeBarHeight) - frame().height());
    // The names start 16 above the bottom of a full-height bar in both orientations. A standing
    // bar only 60 high has a shrink of 8 and puts them at 44; a taller bar has a shrink of 0 and
    // leaves them at 52.
    const double y = (portrait ? 52 : 48) - shrink;
    return QRectF(width * column, y, width, kWeekDayHeight);
}

QRectF UICalendarBar::separatorRect(int k) const
{
    // The step is rounded as in UICalendarGrid::verticalLineXs, not floored as in weekDayRect, so
    // at equal width these lines continue the grid's. At 670 wide the step is 96.
    const QRectF bounds = frame();
    return QRectF(k * std::round(bounds.width() / 7), bounds.height() - kSeparatorHeight, 1,
                  kSeparatorHeight);
}

QRectF UICalendarBar::titleBox() const
{
    return QRectF(std::round((frame().width() - kTitleBoxWidth) / 2), kTitleBoxY, kTitleBoxWidth,
                  kTitleBoxHeight);
}

QString UICalendarBar::title() const
{
    return m_textLabel->text();
}

UIThemeButton* UICalendarBar::leftButton() const
{
    return m_leftButton;
}

UIThemeButton* UICalendarBar::rightButton() const
{
    return m_rightButton;
}

UIThemeButton* UICalendarBar::backgroundButton() const
{
    return m_backgroundButton;
}

UICustomButton* UICalendarBar::clearButton() const
{
    return m_clearButton;
}

UIImageView* UICalendarBar::filterBackground() const
{
    return m_filterBackground;
}

UILabel* UICalendarBar::textLabel() const
{
    return m_textLabel;
}

void UICalendarBar::layoutControls()
{
    const QRectF box = titleBox();
    // In a bar 670 wide the box starts at 230, the left arrow at 232 and the right arrow at 417,
    // with the label filling 253 to 417 between them. The clear button gets the right arrow's
    // rectangle.
    const double rightX = box.x() + kTitleBoxWidth - kArrowWidth - kArrowInset;
    m_filterBackground->setFrame(box);
    m_leftButton->setFrame(QRectF(box.x() + kArrowInset, kButtonY, kArrowWidth, kArrowHeight));
    m_rightButton->setFrame(QRectF(rightX, kButtonY, kArrowWidth, kArrowHeight));
    m_clearButton->setGeometry(QRectF(rightX, kButtonY, kArrowWidth, kArrowHeight).toRect());
    m_textLabel->setFrame(QRectF(box.x() + kArrowInset + kArrowWidth, kButtonY,
                                 kTitleBoxWidth - 2 * (kArrowInset + kArrowWidth), kArrowHeight));
    m_backgroundButton->setFrame(QRectF(QPointF(0, 0), frame().size()));
}

void UICalendarBar::showMode()
{
    // One flag drives all four buttons, so the right arrow and the clear button, which share a
    // place, are not shown together.
    const bool period = isPeriodMode();
    m_leftButton->setVisible(!period);
    m_rightButton->setVisible(!period);
    m_backgroundButton->setVisible(period);
    m_clearButton->setVisible(period);
    m_textLabel->setText(period ? datewithstring::calendarDateTitle(m_beginDate, m_endDate)
                                : datewithstring::calendarMonthTitle(m_date));
    update();
}

void UICalendarBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(UIConfiguration::boldSystemFontOfSize(13));
    painter.setPen(QColor::fromRgbF(0.988f, 0.957f, 0.843f));
    const QStringList titles = weekDayTitles();
    for (int column = 0; column < titles.size(); ++column) {
        const QRectF box = weekDayRect(column);
        painter.save();
        // A name wider than its column is cut off instead of running into the next one. The clip
        // intersects with the one already set, so without the restore the second column would be
        // left with an empty clip.
        painter.setClipRect(box, Qt::IntersectClip);
        painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, titles.at(column));
        painter.restore();
    }

    const QPixmap line = KitImages::imageNamed(QStringLiteral("barLine.png"));
    for (int k = 1; k < 7; ++k)
        painter.drawPixmap(separatorRect(k), line, QRectF(QPointF(0, 0), QSizeF(line.size())));
}

} // namespace dorvask
