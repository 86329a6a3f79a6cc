/*
 * Builds a period bar from kit controls and keeps their frames and signals in step. The item list
 * drives both the segments and the hidden button, which covers the last segment and takes presses
 * only while that one is selected. A change in the segmented control arrives at segmentsChanged(),
 * which first refreshes the hidden button and then passes the index on as valueChanged. Both
 * setFrame() and resizeEvent() end in layoutControls(), which works from frame().
 */
#include "ui/kit/UIPeriodFiltrView.h"

#include "foundation/Strings.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"

namespace dorvask {

// Siblings stack in creation order, so the background is made first to lie beneath the other
// controls.
UIPeriodFiltrView::UIPeriodFiltrView(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
    , m_background(new UIImageView(QStringLiteral("budgetBottomPopover.png"), this))
    , m_textLabel(new UILabel(this))
    , m_leftButton(UIThemeButton::pictureButton(QStringLiteral("period_button_left.png"), this))
    , m_rightButton(UIThemeButton::pictureButton(QStringLiteral("period_button_right.png"), this))
    , m_segmentedControl(new UICustomSegmentedControl({}, this))
    , m_hiddenButton(new UIThemeButton(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    m_frame = frame;
    setGeometry(frame.toRect());

    m_textLabel->setTextColor(Qt::white);
    m_textLabel->setFont(UIConfiguration::boldSystemFontOfSize(UIConfiguration::kSystemFontSize));
    m_textLabel->setAlignment(Qt::AlignCenter);
    m_textLabel->setBackgroundColor(Qt::transparent);

    m_segmentedControl->setType(UICustomSegmentedControl::kSkinLight);
    setItems(QStringList{Strings::text("FiltrTypeDayTitle"), Strings::text("FiltrTypeWeekTitle"),
                         Strings::text("FiltrTypeMonthTitle"), Strings::text("CustomPeriodTitle")});
    // Connected after the items are filled in, so nothing the control signals during that setup is
    // forwarded.
    connect(m_segmentedControl, &UICustomSegmentedControl::valueChanged, this,
            &UIPeriodFiltrView::segmentsChanged);

    updateHiddenButton();
    layoutControls();
}

UIPeriodFiltrView::~UIPeriodFiltrView() = default;

void UIPeriodFiltrView::setFrame(const QRectF& frame)
{
    m_frame = frame;
    setGeometry(frame.toRect());
    // Qt holds back the resize event of a hidden widget until it is shown, so the children are
    // placed here as well.
    layoutControls();
}

QRectF UIPeriodFiltrView::frame() const
{
    // Keeps a fractional size while it still rounds to the real geometry: a width of 320.4 is
    // returned as such while the widget is 320 wide. Once something else resizes or moves the
    // widget, its own geometry wins.
    return m_frame.toRect() == geometry() ? m_frame : QRectF(geometry());
}

QString UIPeriodFiltrView::text() const
{
    return m_textLabel->text();
}

void UIPeriodFiltrView::setText(const QString& text)
{
    m_textLabel->setText(text);
}

int UIPeriodFiltrView::selectedIndex() const
{
    return m_segmentedControl->selectedIndex();
}

void UIPeriodFiltrView::setSelectedIndex(int index)
{
    // Read before the control changes, or the comparison below would have no old value.
    const int previous = m_segmentedControl->selectedIndex();
    m_segmentedControl->setSelectedIndex(index);
    if (index != previous)
        emit valueChanged(index);
}

QStringList UIPeriodFiltrView::items() const
{
    return m_items;
}

void UIPeriodFiltrView::setItems(const QStringList& items)
{
    m_items = items;
    m_segmentedControl->setItems(items);
    layoutControls();
    m_segmentedControl->update();
}

UIImageView* UIPeriodFiltrView::background() const
{
    return m_background;
}

UILabel* UIPeriodFiltrView::textLabel() const
{
    return m_textLabel;
}

UIThemeButton* UIPeriodFiltrView::leftButton() const
{
    return m_leftButton;
}

UIThemeButton* UIPeriodFiltrView::rightButton() const
{
    return m_rightButton;
}

UICustomSegmentedControl* UIPeriodFiltrView::segmentedControl() const
{
    return m_segmentedControl;
}

UIThemeButton* UIPeriodFiltrView::hiddenButton() const
{
    return m_hiddenButton;
}

void UIPeriodFiltrView::segmentsChanged(int index)
{
    updateHiddenButton();
    emit valueChanged(index);
}

void UIPeriodFiltrView::updateHiddenButton()
{
    const int count = int(m_items.size());
    // Without the count check, an empty list would make a selected index of -1 count as the custom
    // segment.
    const bool customSelected = count > 0 && selectedIndex() == count - 1;
    // Presses fall through to the segments unless the custom period is the selected one.
    m_hiddenButton->setAttribute(Qt::WA_TransparentForMouseEvents, !customSelected);
}

void UIPeriodFiltrView::layoutControls()
{
    const double w = frame().width();
    const double h = frame().height();
    m_background->setFrame(QRectF(0, 0, w, h));
    m_textLabel->setFrame(QRectF(0, 3, w, 20));
    m_leftButton->setFrame(QRectF(0, 20, 40, h - 20));
    m_rightButton->setFrame(QRectF(w - 40, 20, 40, h - 20));
    const QRectF segments(40, 20, w - 80, h - 20);
    m_segmentedControl->setFrame(segments);
    // An empty list counts as one segment to avoid dividing by zero.
    const double count = m_items.isEmpty() ? 1 : double(m_items.size());
    const double segmentWidth = segments.width() / count;
    // With a 320 wide bar and four items, the segments span 40 to 280, each 60 wide, so the button
    // starts at 220.
    m_hiddenButton->setFrame(
        QRectF(segments.right() - segmentWidth, segments.y(), segmentWidth, segments.height()));
    m_hiddenButton->raise();
}

void UIPeriodFiltrView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

} // namespace dorvask
