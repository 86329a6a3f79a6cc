/*
 * Keeps a type index and a begin and end date, shows them as one caption and lets the user change
 * them. An arrow tap goes through step(), which moves the dates, redraws the caption and then
 * tells the delegate. A tap on the text opens a picker that answers through didSelectPeriod();
 * that stores the choice but leaves the caption to the owner. Filter mode is a flag that
 * reloadText() and the text tap consult first, so the stored period survives it untouched.
 * Geometry is computed by hand in layoutSubviews(), which also sets the stacking order of the
 * overlapping children.
 */
#include "ui/kit/PeriodView.h"

#include "foundation/Clock.h"
#include "foundation/Formatters.h"
#include "foundation/PeriodMethods.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/SettingsHandler.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIPopover.h"
#include "ui/kit/UIThemeButton.h"

#include <QResizeEvent>

#include <cmath>
#include <memory>

namespace dorvask {

namespace {

// Below this the caption is cut rather than shrunk further.
constexpr int kMinimumTitleFontSize = 10;

// The open profile's formatters; without a profile, ones for the current region.
std::shared_ptr<Formatters> periodViewFormatters()
{
    if (std::shared_ptr<Formatters> formatters = Formatters::openProfileFormatters())
        return formatters;
    return std::make_shared<Formatters>();
}

} // namespace

// The end date copies the begin date instead of reading the clock again, so both hold the same
// instant. This relies on m_beginDate being declared before m_endDate.
PeriodView::PeriodView(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
    , m_background(new UIImageView(this))
    , m_titleLabel(new UILabel(this))
    , m_leftButton(UIThemeButton::pictureButton(QStringLiteral("period_button_left.png"), this))
    , m_rightButton(UIThemeButton::pictureButton(QStringLiteral("period_button_right.png"), this))
    , m_periodButton(new UIThemeButton(this))
    , m_beginDate(Clock::now())
    , m_endDate(m_beginDate)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);

    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setBackgroundColor(Qt::transparent);
    m_titleLabel->setTextColor(UIConfiguration::textLightColor());
    // The caption is what the user reads to know which period the list shows.
    m_titleLabel->setFont(UIConfiguration::systemFont());
    m_titleLabel->setMinimumFontSize(kMinimumTitleFontSize);

    connect(m_leftButton, &QAbstractButton::clicked, this, &PeriodView::leftButtonClick);
    connect(m_rightButton, &QAbstractButton::clicked, this, &PeriodView::rightButtonClick);
    connect(m_periodButton, &QAbstractButton::clicked, this, &PeriodView::periodButtonTap);

    // Comes last because it lays out the children, which must all exist by then.
    setFrame(frame);
}

PeriodView::~PeriodView() = default;

void PeriodView::setFrame(const QRectF& frame)
{
    m_frame = frame;
    setGeometry(frame.toRect());
    // Called directly because Qt holds back the resize event of a hidden widget until it is shown.
    layoutSubviews();
}

QRectF PeriodView::frame() const
{
    // The exact frame is returned while its rounded form still matches the widget. After setFrame
    // with a width of 300.4 the widget is 300 wide and 300.4 comes back; once a layout moves or
    // resizes the view, the real geometry wins.
    return m_frame.toRect() == geometry() ? m_frame : QRectF(geometry());
}

UIThemeButton* PeriodView::leftButton() const
{
    return m_leftButton;
}

UIThemeButton* PeriodView::rightButton() const
{
    return m_rightButton;
}

UIThemeButton* PeriodView::periodButton() const
{
    return m_periodButton;
}

UILabel* PeriodView::titleLabel() const
{
    return m_titleLabel;
}

UIImageView* PeriodView::background() const
{
    return m_background;
}

UICustomButton* PeriodView::clearButton() const
{
    return m_clearButton;
}

QStringList PeriodView::items() const
{
    return m_items;
}

void PeriodView::setItems(const QStringList& items)
{
    m_items = items;
}

int PeriodView::selectedIndex() const
{
    return m_selectedIndex;
}

void PeriodView::setSelectedIndex(int selectedIndex)
{
    if (selectedIndex == m_selectedIndex)
        return;
    m_selectedIndex = selectedIndex;
    emit valueChanged();
}

QDateTime PeriodView::beginDate() const
{
    return m_beginDate;
}

void PeriodView::setBeginDate(const QDateTime& date)
{
    m_beginDate = date;
}

QDateTime PeriodView::endDate() const
{
    return m_endDate;
}

void PeriodView::setEndDate(const QDateTime& date)
{
    m_endDate = date;
}

PeriodViewDelegate* PeriodView::delegate() const
{
    return m_delegate.get();
}

void PeriodView::setDelegate(PeriodViewDelegate* delegate)
{
    m_delegate.set(delegate);
}

NavigationController* PeriodView::navController() const
{
    return m_navController;
}

void PeriodView::setNavController(NavigationController* navController)
{
    m_navController = navController;
}

bool PeriodView::forBudget() const
{
    return m_forBudget;
}

void PeriodView::setForBudget(bool forBudget)
{
    m_forBudget = forBudget;
}

bool PeriodView::showFilter() const
{
    return m_showFilter;
}

void PeriodView::setShowFilter(bool showFilter)
{
    m_showFilter = showFilter;
    m_leftButton->setVisible(!showFilter);
    m_rightButton->setVisible(!showFilter);
    if (showFilter) {
        // A newly made clear button starts hidden, so it has to be shown explicitly. It is also
        // raised, as it shares the right arrow's place.
        ensureClearButton()->show();
        m_clearButton->raise();
    } else if (m_clearButton) {
        m_clearButton->hide();
    }
    reloadText();
}

QString PeriodView::filterTitle() const
{
    return m_filterTitle;
}

void PeriodView::setFilterTitle(const QString& filterTitle)
{
    m_filterTitle = filterTitle;
    // Outside filter mode the title is only stored; setShowFilter(true) brings it up through
    // reloadText().
    if (m_showFilter)
        m_titleLabel->setText(filterTitle);
}

PopoverController* PeriodView::selectPeriodPopover() const
{
    return m_selectPeriodPopover;
}

void PeriodView::reloadText()
{
    // Owners refresh the period after every change of dates, also while a filter is shown;
    // the filter's title must survive that.
    if (m_showFilter) {
        m_titleLabel->setText(m_filterTitle);
        return;
    }
    m_titleLabel->setText(
        periodViewFormatters()->stringFromBeginDate(m_beginDate, m_endDate, double(width())));
}

void PeriodView::hideAllPopover()
{
    if (m_selectPeriodPopover && m_selectPeriodPopover->isPopoverVisible())
        m_selectPeriodPopover->dismiss(false);
}

void PeriodView::didSelectPeriod(int index, const QDateTime& beginDate, const QDateTime& endDate)
{
    // The picker closes where it was opened: a stack given after a popover opened is not
    // the picker's to pop.
    if (m_selectPeriodPopover)
        m_selectPeriodPopover->dismiss(true);
    else if (m_navController)
        m_navController->popViewController(true);

    // The fields are updated before the delegate is called, so an owner that reads the bar from
    // its callback finds the new index. Each date is checked by itself, so one may be replaced
    // while the other stays.
    m_selectedIndex = index;
    if (beginDate.isValid())
        m_beginDate = beginDate;
    if (endDate.isValid())
        m_endDate = endDate;

    if (PeriodViewDelegate* target = m_delegate.get())
        target->didSelectPeriod(index, m_beginDate, m_endDate);
}

void PeriodView::leftButtonClick()
{
    step(false);
}

void PeriodView::rightButtonClick()
{
    step(true);
}

void PeriodView::periodButtonTap()
{
    if (m_showFilter) {
        if (m_clearButton)
            m_clearButton->click();
        return;
    }

    // Each tap makes a new picker filled from the bar's current state, so nothing carries over
    // from an earlier one that was closed without a choice.
    auto* picker = new PeriodSelectedTypeViewController(TableViewStyle::Plain);
    picker->setItems(m_items);
    picker->setSelectedIndex(m_selectedIndex);
    picker->setBeginDate(m_beginDate);
    picker->setEndDate(m_endDate);
    picker->setDelegate(this);

    if (m_navController) {
        m_navController->pushViewController(picker, true);
        return;
    }

    // Removes any popover still held, so the bar tracks one at a time.
    dropPopover();
    auto* popover = new PopoverController(picker, this);
    picker->setPopoverController(popover);
    connect(popover, &UIPopover::popoverDidDismiss, this,
            &PeriodView::popoverControllerDidDismissPopover);
    // Stored before it is presented, so that didSelectPeriod() and hideAllPopover() can find it
    // from the moment it shows.
    m_selectPeriodPopover = popover;
    popover->presentPopoverFromRect(rect(), this, UIPopover::kAnyArrowDirection, true);
}

void PeriodView::popoverControllerDidDismissPopover()
{
    // This slot runs from the popover's own signal, so deletion waits for the event loop; deleting
    // at once would destroy the sender while it is still emitting.
    if (m_selectPeriodPopover)
        m_selectPeriodPopover->deleteLater();
    m_selectPeriodPopover = nullptr;
}

void PeriodView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
    // The caption is fitted to the width: a bar that places the view after it was made (often
    // at no width at all) would otherwise leave the shortest form in a wide view.
    if (event->size().width() != event->oldSize().width())
        reloadText();
}

void PeriodView::step(bool forward)
{
    // The length is measured before either date moves, and both move by the same offset. With a
    // length of 10, a step forward takes a begin of 1 March to 11 March, and a step back uses -10.
    if (m_selectedIndex == kCustomPeriodIndex) {
        // A custom span moves by its own length in calendar days, so it keeps its length and
        // lands on midnights across a change of summer time.
        const qint32 days = BaseSettingsHandler::periodLenght(m_beginDate, m_endDate);
        const qint32 offset = forward ? days : -days;
        m_beginDate = periodmethods::dateByAddingDays(m_beginDate, offset);
        m_endDate = periodmethods::dateByAddingDays(m_endDate, offset);
    } else {
        // The index alone does not fix the unit: the same index goes through a different
        // conversion for a budget.
        const periodmethods::CalendarUnit unit =
            m_forBudget ? SettingsHandler::convertBudgetFiltrType(m_selectedIndex)
                        : BaseSettingsHandler::convertFiltrType(m_selectedIndex);
        m_beginDate = forward ? periodmethods::nextPeriodDate(m_beginDate, unit)
                              : periodmethods::previuosPeriodDate(m_beginDate, unit);
        // The end is derived from the begin date just moved, not shifted itself, because units
        // differ in length: a step from January must end with February's last day, not 31 days on.
        m_endDate = periodmethods::endPeriodDateFor(m_beginDate, unit);
    }
    reloadText();
    if (PeriodViewDelegate* target = m_delegate.get())
        target->selectionChange(this);
}

// Worked example for a bar 320 by 44 with an image 31 high: the background is at (8, 7), 304 by
// 31; d is 5 and inset 12. The left arrow then covers x 1 to 45 and the right one 275 to 319, both
// at y 0, leaving the text tap 45 to 275. The title covers 33 to 287, centred on the bar's middle
// at 160.
void PeriodView::layoutSubviews()
{
    const double h = height();
    const double w = width();

    if (w >= 460)
        m_background->setImageName(QStringLiteral("veryBigButton.png"));
    else if (w >= 210)
        m_background->setImageName(QStringLiteral("bigButton.png"), 19);
    else
        m_background->setImageName(QStringLiteral("buttonNormal.png"), 19);
    // Read after the image is chosen, since all the vertical placing below depends on that image's
    // height.
    const double imageHeight = m_background->imageSize().height();
    const QRectF back(8, std::round((h - imageHeight) / 2), w - 16, imageHeight);
    m_background->setFrame(back);

    const double d = std::round((imageHeight - 21) / 2);
    const double inset = std::round((h - 20) / 2);
    const double y = back.y() - std::round((h - 21) / 2) + d;
    const double leftX = back.x() - inset + d;
    m_leftButton->setFrame(QRectF(leftX, y, h, h));
    const QRectF right(inset + back.right() - h - d, y, h, h);
    m_rightButton->setFrame(right);
    if (m_clearButton)
        m_clearButton->setGeometry(right.toRect());

    // The text tap fills the room between the arrows, so a click lands on exactly one of them.
    const double between = leftX + h;
    // In a very narrow bar the arrows overlap and the difference turns negative; the width is then
    // held at 0.
    m_periodButton->setFrame(QRectF(between, 0, std::max(0.0, right.x() - between), h));

    const double titleInset = leftX + h / 2 + 2;
    // If the image is taller than the bar, back.y() is negative; the title then starts at 0 and
    // its height is limited to the bar's.
    const double titleTop = std::max(0.0, back.y() - 1);
    m_titleLabel->setFrame(QRectF(titleInset + 8, titleTop, back.width() - 2 * titleInset,
                                  std::min(back.height(), h - titleTop)));

    // The text tap sits over the title, the arrows over both, the clear button over all.
    m_periodButton->raise();
    m_leftButton->raise();
    m_rightButton->raise();
    if (m_clearButton)
        m_clearButton->raise();
}

UICustomButton* PeriodView::ensureClearButton()
{
    // Created on first use, or again if the button was deleted, at the right arrow's current
    // place. It starts hidden because a target may be added outside filter mode.
    if (!m_clearButton) {
        m_clearButton = new UICustomButton(m_rightButton->geometry(), 0, this);
        m_clearButton->hide();
    }
    return m_clearButton;
}

QAbstractButton* PeriodView::clearButtonForTargets()
{
    // Returned as the base class so that the header's templates can connect to it while
    // UICustomButton is only forward declared there.
    return ensureClearButton();
}

QAbstractButton* PeriodView::periodButtonAsButton() const
{
    return m_periodButton;
}

void PeriodView::dropPopover()
{
    if (!m_selectPeriodPopover)
        return;
    PopoverController* popover = m_selectPeriodPopover;
    // The pointer is cleared and the connections are cut before the dismissal. Otherwise the
    // popover's dismissal signal would run popoverControllerDidDismissPopover(), which, arriving
    // late, could delete a newer popover stored in the meantime.
    m_selectPeriodPopover = nullptr;
    disconnect(popover, nullptr, this, nullptr);
    popover->dismiss(false);
    popover->deleteLater();
}

} // namespace dorvask
