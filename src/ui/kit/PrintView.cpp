#include "ui/kit/PrintView.h"

#include "ui/kit/KitDrawing.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace dorvask {

PrintView::PrintView(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setFrame(frame);
}

PrintView::~PrintView() = default;

void PrintView::setFrame(const QRectF& frame)
{
    setGeometry(frame.toRect());
}

void PrintView::setPrintText(const QString& text)
{
    m_printText = text;
}

QString PrintView::printText() const
{
    return m_printText;
}

void PrintView::setPrintColor(const QColor& color)
{
    m_printColor = color;
}

QColor PrintView::printColor() const
{
    return m_printColor;
}

QRectF PrintView::stampRect() const
{
    const double w = width();
    const double h = height();
    // The middle third in width, a third of the height high, its top 10 points below the
    // two-thirds line: the lower part of a statement line, where the stamp covers no figures.
    return QRectF(w / 3, 2 * h / 3 + 10, w / 3, h / 3);
}

QRectF PrintView::textRect() const
{
    const QRectF stamp = stampRect();
    const double band = 0.75 * stamp.height();
    return QRectF(stamp.x(), stamp.y() + (stamp.height() - band) / 2, stamp.width(), band);
}

double PrintView::textFontSize() const
{
    return stampRect().height() / 2;
}

void PrintView::paintEvent(QPaintEvent*)
{
    // An unset colour would paint black; like the transparent default it shows nothing.
    if (!m_printColor.isValid() || m_printColor.alpha() == 0)
        return;
    const QRectF stamp = stampRect();
    if (stamp.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.rotate(kRotationRadians * 180 / std::numbers::pi);

    painter.setPen(QPen(m_printColor, kFrameLineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(KitDrawing::roundedRectPath(stamp, kFrameRadius));

    if (m_printText.isEmpty())
        return;
    const QFont font = KitDrawing::boldSystemFont(textFontSize());
    const QRectF band = textRect();
    painter.setFont(font);
    const QString shown = QFontMetricsF(font).elidedText(m_printText, Qt::ElideRight, band.width());
    painter.drawText(band, Qt::AlignCenter | Qt::TextSingleLine, shown);
}

} // namespace dorvask
