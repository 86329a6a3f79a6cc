/*
 * Paints the faint white rounded panel behind a report and takes no mouse input.
 */
#include "ui/reports/ReportAreaBackground.h"

#include "ui/kit/UIConfiguration.h"

#include <QPainter>

namespace dorvask {

ReportAreaBackground::ReportAreaBackground(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ReportAreaBackground::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(UIConfiguration::reportBackgroundStrokeColor());
    painter.setBrush(QColor(255, 255, 255, 40));
    // The inset of a half keeps the one-wide outline inside the widget and centred on whole
    // pixels.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

} // namespace dorvask
