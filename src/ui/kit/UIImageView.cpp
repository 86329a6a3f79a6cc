/*
 * Paints a pixmap stretched over the whole widget, above an optional flat colour. The picture
 * arrives by name through KitImages or directly as a pixmap, and either way name, pixmap and caps
 * are replaced together so the getters agree with each other. Setters that affect the drawing
 * store their value and call update(); paintEvent() reads the fields at the next repaint.
 */
#include "ui/kit/UIImageView.h"

#include "ui/kit/KitImages.h"

#include <QPainter>

#include <algorithm>

namespace dorvask {

UIImageView::UIImageView(QWidget* parent)
    : QWidget(parent)
{
    // A picture view never takes clicks: whatever lies under it in the same window does.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

UIImageView::UIImageView(const QString& imageName, QWidget* parent)
    : UIImageView(parent)
{
    setImageName(imageName);
    resize(imageSize().toSize());
}

UIImageView::~UIImageView() = default;

void UIImageView::setFrame(const QRectF& frame)
{
    // Widget geometry is in whole units, so a fractional frame is rounded: an x of 10.4 reads back
    // from frame() as 10.
    setGeometry(frame.toRect());
}

QRectF UIImageView::frame() const
{
    return QRectF(geometry());
}

void UIImageView::setImageName(const QString& name, int leftCap, int topCap)
{
    m_imageName = name;
    m_image = name.isEmpty() ? QPixmap() : KitImages::imageNamed(name);
    m_leftCap = leftCap;
    m_topCap = topCap;
    update();
}

void UIImageView::setImage(const QPixmap& image, int leftCap, int topCap)
{
    m_imageName.clear();
    m_image = image;
    m_leftCap = leftCap;
    m_topCap = topCap;
    update();
}

QString UIImageView::imageName() const
{
    return m_imageName;
}

QPixmap UIImageView::image() const
{
    return m_image;
}

bool UIImageView::hasImage() const
{
    return !m_image.isNull();
}

int UIImageView::leftCap() const
{
    return m_leftCap;
}

int UIImageView::topCap() const
{
    return m_topCap;
}

QSizeF UIImageView::imageSize() const
{
    // Takes the pixmap's device pixel ratio into account: 200 by 80 pixels at ratio 2 give 100 by
    // 40.
    return m_image.isNull() ? QSizeF() : m_image.deviceIndependentSize();
}

void UIImageView::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    update();
}

QColor UIImageView::backgroundColor() const
{
    return m_backgroundColor;
}

void UIImageView::setAlpha(double alpha)
{
    m_alpha = std::clamp(alpha, 0.0, 1.0);
    update();
}

double UIImageView::alpha() const
{
    return m_alpha;
}

QSize UIImageView::sizeHint() const
{
    return m_image.isNull() ? QWidget::sizeHint() : imageSize().toSize();
}

void UIImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Opacity applies to each drawing call separately, so at 0.5 the background colour also shows
    // through an opaque picture.
    painter.setOpacity(m_alpha);
    const QRectF area(rect());
    // The isValid() test is needed as well: a default QColor is invalid yet reports full alpha.
    if (m_backgroundColor.isValid() && m_backgroundColor.alpha() > 0)
        painter.fillRect(area, m_backgroundColor);
    if (!m_image.isNull())
        KitImages::drawStretched(painter, area, m_image, m_leftCap, m_topCap);
}

} // namespace dorvask
