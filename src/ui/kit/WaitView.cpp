/*
 * Draws an overlay that dims what lies beneath it and shows a panel with an activity indicator,
 * text, an optional progress bar and an optional cancel button. The active rectangle is the base
 * of the layout: the text, bar, indicator and button positions are derived from it, so it has to
 * be set before the indicator and button are placed. setProgress() and setCancelHandler() supply
 * the state of the running work, and either one makes the panel grow downward. Hiding the view in
 * code clears both, which makes it ready for the next work.
 */
#include "ui/kit/WaitView.h"

#include "foundation/Strings.h"
#include "ui/kit/UIActivityIndicatorView.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIThemeButton.h"

#include <QHideEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace dorvask {

namespace {

const QColor kBrown(58, 45, 31);
constexpr double kDimAlpha = 0.25;
constexpr double kPanelAlpha = 0.75;
constexpr double kTextInset = 8;
constexpr double kTextTop = 40;
constexpr double kTextBottomRoom = 50;
constexpr double kSubTextGap = 30;
constexpr double kSubTextHeight = 60;
constexpr int kFontSize = 15;
constexpr double kBarInset = 20;
constexpr double kBarGap = 4;
constexpr double kBarHeight = 6;
constexpr double kShareHeight = 18;
constexpr double kCancelWidth = 110;
constexpr double kCancelHeight = 26;
constexpr double kCancelBottomGap = 10;

// The kit's rounded panel outline: from the middle of the left edge through the four corners,
// each arc ending at the middle of the next edge.
QPainterPath roundedPanel(const QRectF& rect, double radius)
{
    const double left = rect.left();
    const double top = rect.top();
    const double right = rect.right();
    const double bottom = rect.bottom();
    // The arcs are cut from squares of twice the radius, so a radius of 10 needs squares of 20.
    // The radius must not exceed half the shorter side, or neighbouring corners overlap.
    const double d = 2 * radius;
    QPainterPath path;
    path.moveTo(left, rect.center().y());
    path.lineTo(left, top + radius);
    // Qt counts angles counter-clockwise from three o'clock, so 180 with a sweep of -90 runs
    // clockwise from the left edge to the top. The other corners start at 90, 0 and 270 in the
    // same direction.
    path.arcTo(QRectF(left, top, d, d), 180, -90);
    path.lineTo(rect.center().x(), top);
    path.lineTo(right - radius, top);
    path.arcTo(QRectF(right - d, top, d, d), 90, -90);
    path.lineTo(right, rect.center().y());
    path.lineTo(right, bottom - radius);
    path.arcTo(QRectF(right - d, bottom - d, d, d), 0, -90);
    path.lineTo(rect.center().x(), bottom);
    path.lineTo(left + radius, bottom);
    path.arcTo(QRectF(left, bottom - d, d, d), 270, -90);
    path.closeSubpath();
    return path;
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

WaitView::WaitView(const QRectF& frame, QWidget* parent)
    : BaseWaitView(frame, parent)
{
    setActiveRect(QRectF((frame.width() - kPanelWidth) / 2, (frame.height() - kPanelHeight) / 2,
                         kPanelWidth, kPanelHeight));
    placeIndicator();
}

WaitView::~WaitView() = default;

void WaitView::setFrame(const QRectF& frame, bool isLandscape)
{
    BaseWaitView::setFrame(frame);
    // In landscape the frame's sides are swapped for centring: a frame of 320 by 480 counts as 480
    // across and 320 down.
    const double across = isLandscape ? frame.height() : frame.width();
    const double down = isLandscape ? frame.width() : frame.height();
    setActiveRect(
        QRectF((across - kPanelWidth) / 2, (down - kPanelHeight) / 2, kPanelWidth, kPanelHeight));
    // Both placements read activeRect(), so they must follow setActiveRect().
    placeIndicator();
    placeCancelButton();
}

double WaitView::textPanelBottom() const
{
    const QRectF panel = activeRect();
    return panel.bottom() + (subText().isEmpty() ? 0 : kSubTextExtraHeight);
}

bool WaitView::hasControls() const
{
    // The bar and the button share one strip of fixed height, so the panel grows by the same
    // amount for either or both.
    return m_progressTotal > 0 || m_cancelButton;
}

QRectF WaitView::panelRect() const
{
    QRectF panel = activeRect();
    // Only the bottom edge moves, so the text and indicator stay put when controls appear. The
    // share text ends 30 below textPanelBottom() and the button starts 36 above the panel's
    // bottom, so the two stay apart while kControlsExtraHeight is 66 or more.
    panel.setBottom(textPanelBottom() + (hasControls() ? kControlsExtraHeight : 0));
    return panel;
}

void WaitView::setProgress(qint64 done, qint64 total)
{
    if (done == m_progressDone && total == m_progressTotal)
        return;
    // The upper bound is raised to at least 0 because std::clamp needs its bounds in order. 120 of
    // 100 is stored as 100 of 100, and a total of -1 stores 0 of 0, which takes the bar away.
    m_progressDone = std::clamp<qint64>(done, 0, std::max<qint64>(total, 0));
    m_progressTotal = std::max<qint64>(total, 0);
    update();
}

QRectF WaitView::progressRect() const
{
    // The empty rectangle is what tells paintEvent() to leave out the bar and its text.
    if (m_progressTotal <= 0)
        return {};
    const QRectF panel = activeRect();
    return {panel.x() + kBarInset, textPanelBottom() + kBarGap, panel.width() - 2 * kBarInset,
            kBarHeight};
}

QString WaitView::progressText() const
{
    if (m_progressTotal <= 0)
        return {};
    // Whole percents: the share is there to show that the work moves, not to be read exactly.
    const int percent = int(m_progressDone * 100 / m_progressTotal);
    // The integer division above rounds down: 2 of 3 gives 200 / 3 = 66, and 100 appears only once
    // the work is complete.
    return Strings::text("WaitProgressPercentFormat").arg(QLocale().toString(percent));
}

void WaitView::setCancelHandler(std::function<void()> cancel)
{
    m_cancel = std::move(cancel);
    // An empty handler means the work cannot be stopped, so the button goes and the panel loses
    // its room if no progress is shown.
    if (!m_cancel) {
        dropCancelButton();
        update();
        return;
    }
    if (!m_cancelButton) {
        UIThemeButton* button = UIConfiguration::buttonWithFrame(
            QRectF(0, 0, kCancelWidth, kCancelHeight), Strings::text("CancelButtonTitle"));
        button->setParent(this);
        button->setObjectName(QStringLiteral("waitCancelButton"));
        connect(button, &QAbstractButton::clicked, this, &WaitView::pressCancel);
        m_cancelButton = button;
    }
    // The button is reused when a handler replaces another, and pressCancel() may have greyed it.
    m_cancelButton->setEnabled(true);
    // Has to come after the button is stored: without one, placeCancelButton() returns at once and
    // panelRect() may lack the strip the button sits in.
    placeCancelButton();
    // setParent() leaves a widget hidden, so the button must be shown explicitly.
    m_cancelButton->show();
    m_cancelButton->raise();
    update();
}

QAbstractButton* WaitView::cancelButton() const
{
    return m_cancelButton;
}

void WaitView::pressCancel()
{
    // One press stops the work; the button stays in sight, greyed, until the work has wound up.
    std::function<void()> cancel = std::exchange(m_cancel, nullptr);
    // The handler has already been moved out and the button is greyed before the call. A second
    // press or Escape thus finds nothing to run, and if the handler hides this view or sets a new
    // handler, the function being run stays alive and the new button state is not overwritten.
    if (m_cancelButton)
        m_cancelButton->setEnabled(false);
    if (cancel)
        cancel();
}

void WaitView::placeCancelButton()
{
    if (!m_cancelButton)
        return;
    const QRectF panel = panelRect();
    // Measured up from the panel's bottom: with the bottom at 300, the button spans 264 to 290.
    m_cancelButton->setGeometry(QRectF(panel.center().x() - kCancelWidth / 2,
                                       panel.bottom() - kCancelBottomGap - kCancelHeight,
                                       kCancelWidth, kCancelHeight)
                                    .toRect());
}

void WaitView::keyPressEvent(QKeyEvent* event)
{
    // Escape is taken only while there is a handler to run; after the press it goes on to the base
    // class like other keys.
    if (event->key() == Qt::Key_Escape && m_cancel) {
        pressCancel();
        return;
    }
    BaseWaitView::keyPressEvent(event);
}

void WaitView::hideEvent(QHideEvent* event)
{
    BaseWaitView::hideEvent(event);
    // A minimised window hides its children too; the work under the overlay goes on.
    if (event->spontaneous())
        return;
    // The next work under the overlay brings its own count and its own way to stop.
    m_progressDone = 0;
    m_progressTotal = 0;
    // Also releases whatever the handler captured. A handler that is running at this moment is
    // held by pressCancel() and is not affected.
    m_cancel = nullptr;
    dropCancelButton();
}

void WaitView::dropCancelButton()
{
    // The press that stopped the work may still be on its way out of the button.
    if (QAbstractButton* button = m_cancelButton.data()) {
        // Deletion waits for the event loop, so the button is hidden now to vanish at once.
        button->hide();
        button->deleteLater();
    }
    // Cleared without waiting for the deletion, so hasControls() turns false immediately and the
    // next setCancelHandler() builds a fresh button.
    m_cancelButton = nullptr;
}

QRectF WaitView::textRect() const
{
    const QRectF panel = activeRect();
    const double indicatorHeight = activityIndicator()->frame().height();
    // The indicator's height is added to the top and taken from the height, so the text ends 10
    // above the active rectangle's bottom whatever the indicator's size. With a panel 200 high and
    // an indicator of 37, it runs from 77 for 113, to 190.
    return {panel.x() + kTextInset, panel.y() + kTextTop + indicatorHeight,
            panel.width() - 2 * kTextInset, panel.height() - kTextBottomRoom - indicatorHeight};
}

QRectF WaitView::subTextRect() const
{
    const QRectF text = textRect();
    // The text ends 10 above the active rectangle's bottom, so this starts 20 below it, in the
    // room that textPanelBottom() adds for a sub text.
    return {text.x(), text.y() + text.height() + kSubTextGap, text.width(), kSubTextHeight};
}

void WaitView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), withAlpha(kBrown, kDimAlpha));

    const QPainterPath panel = roundedPanel(panelRect(), kCornerRadius);
    // A soft shadow two points right and down, under the panel only.
    painter.save();
    // The offset must not reach the panel and texts, hence the save and restore around the shadow.
    // The panel is translucent, so the shadow also darkens it from beneath.
    painter.translate(2, 2);
    painter.setPen(QPen(QColor(0, 0, 0, 40), 4));
    painter.setBrush(QColor(0, 0, 0, 90));
    painter.drawPath(panel);
    painter.restore();
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(kBrown, kPanelAlpha));
    painter.drawPath(panel);

    painter.setPen(Qt::white);
    painter.setFont(UIConfiguration::boldSystemFontOfSize(kFontSize));
    painter.drawText(textRect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text());
    if (!subText().isEmpty()) {
        painter.setFont(UIConfiguration::systemFontOfSize(kFontSize));
        painter.drawText(subTextRect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                         subText());
    }
    const QRectF bar = progressRect();
    if (!bar.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 70));
        painter.drawRoundedRect(bar, kBarHeight / 2, kBarHeight / 2);
        QRectF filled = bar;
        // The bar is not empty only when the total is above 0, so the division is defined. On a
        // bar 160 wide, 25 of 200 fills 20.
        filled.setWidth(bar.width() * double(m_progressDone) / double(m_progressTotal));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(filled, kBarHeight / 2, kBarHeight / 2);
        painter.setPen(Qt::white);
        painter.setFont(UIConfiguration::systemFontOfSize(kFontSize - 2));
        painter.drawText(QRectF(bar.x(), bar.bottom() + 2, bar.width(), kShareHeight),
                         Qt::AlignHCenter | Qt::AlignTop, progressText());
    }
}

void WaitView::placeIndicator()
{
    UIActivityIndicatorView* indicator = activityIndicator();
    const QRectF panel = activeRect();
    const QSizeF size = indicator->frame().size();
    // Keeps the indicator's own size and only moves it. Centring by kPanelWidth relies on the
    // active rectangle having that width, as the constructor and setFrame() give it.
    indicator->setFrame(QRectF(
        QPointF(panel.x() + (kPanelWidth - size.width()) / 2, panel.y() + kIndicatorTop), size));
}

} // namespace dorvask
