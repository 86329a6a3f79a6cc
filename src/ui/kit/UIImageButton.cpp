#include "ui/kit/UIImageButton.h"

#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomButton.h"

#include <QPainter>

#include <algorithm>

namespace dorvask {

UIImageButton::UIImageButton(const QRectF& frame, QWidget* parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setGeometry(frame.toRect());
    m_deleteButton = new UICustomButton(QRectF(-10, -10, 30, 30), 0, this);
    m_deleteButton->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_deleteButton->hide();
}

UIImageButton::~UIImageButton() = default;

void UIImageButton::setFrame(const QRectF& frame)
{
    setGeometry(frame.toRect());
}

QRectF UIImageButton::frame() const
{
    return QRectF(geometry());
}

QPixmap UIImageButton::image() const
{
    return m_image;
}

void UIImageButton::setImage(const QPixmap& image)
{
    m_image = image;
    update();
}

bool UIImageButton::showBackground() const
{
    return m_showBackground;
}

void UIImageButton::setShowBackground(bool show)
{
    m_showBackground = show;
    update();
}

bool UIImageButton::showText() const
{
    return m_showText;
}

void UIImageButton::setShowText(bool show)
{
    m_showText = show;
    update();
}

bool UIImageButton::isDeleteButtonHidden() const
{
    return m_deleteButton->isHidden();
}

void UIImageButton::setDeleteButtonHidden(bool hidden)
{
    m_deleteButton->setHidden(hidden);
}

UICustomButton* UIImageButton::deleteButton() const
{
    return m_deleteButton;
}

void UIImageButton::setUserInteractionEnabled(bool enabled)
{
    m_userInteractionEnabled = enabled;
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
}

bool UIImageButton::isUserInteractionEnabled() const
{
    return m_userInteractionEnabled;
}

int UIImageButton::tag() const
{
    return m_tag;
}

void UIImageButton::setTag(int tag)
{
    m_tag = tag;
}

double UIImageButton::alpha() const
{
    return m_alpha;
}

void UIImageButton::setAlpha(double alpha)
{
    m_alpha = std::clamp(alpha, 0.0, 1.0);
    update();
}

QRectF UIImageButton::imageRect() const
{
    if (m_image.isNull())
        return {};
    const QRectF area(rect());
    QSizeF size = m_image.deviceIndependentSize();
    if (size.width() > area.width() || size.height() > area.height())
        size.scale(area.size(), Qt::KeepAspectRatio);
    return QRectF(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2,
                  size.width(), size.height());
}

void UIImageButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_showBackground) {
        painter.setPen(QPen(UIConfiguration::modalLightColor(), 1));
        painter.setBrush(isDown() ? UIConfiguration::modalLightColor()
                                  : UIConfiguration::textLightColor());
        painter.drawRoundedRect(area, 6, 6);
    }
    painter.setOpacity(m_alpha);
    if (!m_image.isNull())
        painter.drawPixmap(imageRect(), m_image, QRectF(m_image.rect()));
    if (m_showText && !text().isEmpty()) {
        painter.setPen(UIConfiguration::modalDarkColor());
        painter.setFont(UIConfiguration::systemFontOfSize(11));
        const int flags =
            int(Qt::AlignHCenter | (m_image.isNull() ? Qt::AlignVCenter : Qt::AlignBottom)) |
            Qt::TextWordWrap;
        painter.drawText(area.adjusted(3, 3, -3, -3), flags, text());
    }
}

} // namespace dorvask
