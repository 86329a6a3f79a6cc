/*
 * Lays out a report filter from period segments, a check box with its caption and a background
 * picture, using fixed offsets around a centred block. The period is not stored here: it is read
 * from and written to the segmented control's selected index. Positions are computed from frame(),
 * and both setFrame and a Qt resize end in layoutControls, so the controls follow the width
 * whichever way it changes.
 */
#include "ui/kit/UIReportPerionFiltrView.h"

#include "foundation/Strings.h"
#include "ui/kit/KitDrawing.h"
#include "ui/kit/UICheckButton.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"

namespace dorvask {

UIReportPerionFiltrView::UIReportPerionFiltrView(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
    , m_background(new UIImageView(QStringLiteral("blackBackground.png"), this))
    , m_filtrSegmentControl(new UICustomSegmentedControl({}, this))
    , m_localSwitch(new UICheckButton({}, this))
    , m_localLabel(new UILabel(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    // Keeps the fractions that toRect() rounds away for the widget's geometry.
    m_frame = frame;
    setGeometry(frame.toRect());

    // The order is a contract: the period number is used directly as the segment index, so
    // reordering these titles changes what getSelectedPeriod means.
    m_filtrSegmentControl->setItems(QStringList{Strings::text("FiltrTypeDayTitle"),
                                                Strings::text("FiltrTypeWeekTitle"),
                                                Strings::text("FiltrTypeMonthTitle")});
    m_filtrSegmentControl->setType(UICustomSegmentedControl::kSkinReport);
    // The report buttons are light beige: cream letters vanish on them.
    m_filtrSegmentControl->setDarkText(true);
    m_filtrSegmentControl->setSelectedIndex(0);

    m_localLabel->setText(Strings::text("ShowPlan"));
    m_localLabel->setFont(KitDrawing::boldSystemFont(14));
    m_localLabel->setWordWrap(true);
    m_localLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_localLabel->setTextColor(Qt::white);
    m_localLabel->setShadowColor(Qt::white);
    m_localLabel->setShadowOffset(QPointF(0.5, 1));
    m_localLabel->setBackgroundColor(Qt::transparent);

    layoutControls();
}

UIReportPerionFiltrView::~UIReportPerionFiltrView() = default;

void UIReportPerionFiltrView::setFrame(const QRectF& frame)
{
    m_frame = frame;
    setGeometry(frame.toRect());
    // Needed besides resizeEvent: going from width 500.2 to 500.4 at x = 0 rounds to the same 500,
    // so Qt sends no resize, yet the block's left edge moves from 50.1 to 50.2.
    layoutControls();
}

QRectF UIReportPerionFiltrView::frame() const
{
    // The stored rectangle counts only while it still rounds to the real geometry. After a direct
    // setGeometry call or a layout moves the widget, the geometry wins.
    return m_frame.toRect() == geometry() ? m_frame : QRectF(geometry());
}

UIImageView* UIReportPerionFiltrView::background() const
{
    return m_background;
}

UICustomSegmentedControl* UIReportPerionFiltrView::filtrSegmentControl() const
{
    return m_filtrSegmentControl;
}

UICheckButton* UIReportPerionFiltrView::localSwitch() const
{
    return m_localSwitch;
}

UILabel* UIReportPerionFiltrView::localLabel() const
{
    return m_localLabel;
}

int UIReportPerionFiltrView::getSelectedPeriod() const
{
    switch (m_filtrSegmentControl->selectedIndex()) {
    case 0:
        return 0;
    case 1:
        return 1;
    default:
        return 2;
    }
}

void UIReportPerionFiltrView::setSelectedPeriod(int period)
{
    m_filtrSegmentControl->setSelectedIndex(period);
}

double UIReportPerionFiltrView::blockLeft() const
{
    // A width of 768 gives (768 - 400) / 2 = 184. Below 400 the result is negative, -40 for 320,
    // so the block overhangs both sides equally.
    return (frame().width() - kBlockWidth) / 2;
}

QRectF UIReportPerionFiltrView::segmentsFrame() const
{
    return QRectF(blockLeft(), 20, kBlockWidth, 40);
}

QRectF UIReportPerionFiltrView::checkButtonFrame() const
{
    return QRectF(blockLeft(), 70, 30, 30);
}

QRectF UIReportPerionFiltrView::labelFrame() const
{
    // Level with the check box and inside the bar, whose bottom the check box meets.
    return QRectF(blockLeft() + 32, 70, 150, 30);
}

void UIReportPerionFiltrView::layoutControls()
{
    // Children use this widget's coordinates, so only the size of frame() is taken, not its origin
    // in the parent.
    m_background->setFrame(QRectF(QPointF(0, 0), frame().size()));
    m_filtrSegmentControl->setFrame(segmentsFrame());
    m_localSwitch->setFrame(checkButtonFrame());
    m_localLabel->setFrame(labelFrame());
    m_filtrSegmentControl->update();
    m_localSwitch->update();
    m_localLabel->update();
}

void UIReportPerionFiltrView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

} // namespace dorvask
