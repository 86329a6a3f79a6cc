/*
 * Paints a flat colour strip with a line one unit thick at its foot, and leaves the text to a
 * transparent child label that is kept as large as the widget.
 */
#include "ui/reports/AllTransactionReportHeaderView.h"

#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UILabel.h"

#include <QPainter>

namespace dorvask {

const QColor AllTransactionReportHeaderView::kBackgroundColor(228, 215, 192);

AllTransactionReportHeaderView::AllTransactionReportHeaderView(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
{
    setGeometry(frame.toRect());
    // Qt no longer clears the widget before painting, so paintEvent() has to cover every pixel
    // itself; its fillRect() does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_titleLabel = new UILabel(this);
    m_titleLabel->setFont(UIConfiguration::boldSystemFontOfSize(UIConfiguration::kSystemFontSize));
    m_titleLabel->setBackgroundColor(Qt::transparent);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setGeometry(rect());
}

AllTransactionReportHeaderView::~AllTransactionReportHeaderView() = default;

QString AllTransactionReportHeaderView::title() const
{
    return m_titleLabel->text();
}

void AllTransactionReportHeaderView::setTitle(const QString& title)
{
    m_titleLabel->setText(title);
}

void AllTransactionReportHeaderView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.fillRect(rect(), kBackgroundColor);
    painter.setPen(QPen(UIConfiguration::reportBackgroundStrokeUIColor(), 1));
    // The pen is centred on its path, so at a height of 30 a line at 29.5 fills exactly the last
    // row.
    const double bottom = height() - 0.5;
    painter.drawLine(QPointF(0, bottom), QPointF(width(), bottom));
}

void AllTransactionReportHeaderView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout manages the label, so it has to follow the new size here.
    m_titleLabel->setGeometry(rect());
}

} // namespace dorvask
