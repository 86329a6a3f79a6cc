#include "ui/kit/UICustomProgressView.h"

#include "ui/kit/ColorFunctions.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace dorvask {

UICustomProgressView::UICustomProgressView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

UICustomProgressView::UICustomProgressView(const QRectF& frame, QWidget* parent)
    : UICustomProgressView(parent)
{
    setGeometry(frame.toRect());
}

UICustomProgressView::~UICustomProgressView() = default;

void UICustomProgressView::setProgress(float progress)
{
    // A plan of 0 can give 0/0; a bar that knows nothing shows nothing rather than a full bar.
    m_progress = (std::isnan(progress) || progress < 0.0F) ? 0.0F : progress;
    update();
}

float UICustomProgressView::progress() const
{
    return m_progress;
}

void UICustomProgressView::setAlertWhenFull(bool alertWhenFull)
{
    m_alertWhenFull = alertWhenFull;
    update();
}

bool UICustomProgressView::alertWhenFull() const
{
    return m_alertWhenFull;
}

QColor UICustomProgressView::strokeColor() const
{
    return createRGBColor(135 / 255.0, 96 / 255.0, 61 / 255.0, 1);
}

QColor UICustomProgressView::fillColor() const
{
    if (m_alertWhenFull && m_progress > 1.0F)
        return createRGBColor(233 / 255.0, 0, 49 / 255.0, 1);
    return createRGBColor(71 / 255.0, 162 / 255.0, 53 / 255.0, 1);
}

QRectF UICustomProgressView::fillRect() const
{
    if (m_progress == 0.0F)
        return {};
    const double w = width();
    const double h = height();
    // However little is used, a square as wide as the bar is high stays visible.
    const double filled = std::max(w * std::min(double(m_progress), 1.0), h);
    return QRectF(0, 0, filled, h - 1);
}

QList<QLineF> UICustomProgressView::lines() const
{
    const double w = width();
    const double h = height();
    return {QLineF(0, 0, w, 0), QLineF(0, h - 1, w, h - 1)};
}

void UICustomProgressView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (const QRectF filled = fillRect(); !filled.isEmpty())
        painter.fillRect(filled, fillColor());
    painter.setPen(QPen(strokeColor(), 1));
    // Half a pixel down puts each one-pixel rule on a pixel row instead of across two.
    for (const QLineF& line : lines())
        painter.drawLine(line.translated(0, 0.5));
}

} // namespace dorvask
