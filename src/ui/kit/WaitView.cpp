#include "ui/kit/WaitView.h"

#include "ui/kit/UIActivityIndicatorView.h"
#include "ui/kit/UIConfiguration.h"

#include <QPainter>
#include <QPainterPath>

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

// The kit's rounded panel outline: from the middle of the left edge through the four corners,
// each arc ending at the middle of the next edge.
QPainterPath roundedPanel(const QRectF& rect, double radius)
{
    const double left = rect.left();
    const double top = rect.top();
    const double right = rect.right();
    const double bottom = rect.bottom();
    const double d = 2 * radius;
    QPainterPath path;
    path.moveTo(left, rect.center().y());
    path.lineTo(left, top + radius);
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
    const double across = isLandscape ? frame.height() : frame.width();
    const double down = isLandscape ? frame.width() : frame.height();
    setActiveRect(
        QRectF((across - kPanelWidth) / 2, (down - kPanelHeight) / 2, kPanelWidth, kPanelHeight));
    placeIndicator();
}

QRectF WaitView::panelRect() const
{
    QRectF panel = activeRect();
    if (!subText().isEmpty())
        panel.setHeight(panel.height() + kSubTextExtraHeight);
    return panel;
}

QRectF WaitView::textRect() const
{
    const QRectF panel = activeRect();
    const double indicatorHeight = activityIndicator()->frame().height();
    return {panel.x() + kTextInset, panel.y() + kTextTop + indicatorHeight,
            panel.width() - 2 * kTextInset, panel.height() - kTextBottomRoom - indicatorHeight};
}

QRectF WaitView::subTextRect() const
{
    const QRectF text = textRect();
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
}

void WaitView::placeIndicator()
{
    UIActivityIndicatorView* indicator = activityIndicator();
    const QRectF panel = activeRect();
    const QSizeF size = indicator->frame().size();
    indicator->setFrame(QRectF(
        QPointF(panel.x() + (kPanelWidth - size.width()) / 2, panel.y() + kIndicatorTop), size));
}

} // namespace dorvask
