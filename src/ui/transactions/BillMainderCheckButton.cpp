#include "ui/transactions/BillMainderCheckButton.h"

#include "foundation/Strings.h"
#include "model/Transaction.h"
#include "ui/kit/KitImages.h"

#include <QPaintEvent>
#include <QPainter>

namespace dorvask {

BillMainderCheckButton::BillMainderCheckButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // A new button starts as a paid bill's check, as a row that has shown nothing yet would.
    setSectionType(m_sectionType);
}

BillMainderCheckButton::~BillMainderCheckButton() = default;

std::shared_ptr<Transaction> BillMainderCheckButton::item() const
{
    return m_item;
}

void BillMainderCheckButton::setItem(const std::shared_ptr<Transaction>& item)
{
    m_item = item;
}

int BillMainderCheckButton::sectionType() const
{
    return m_sectionType;
}

void BillMainderCheckButton::setSectionType(int sectionType)
{
    m_sectionType = sectionType;
    m_imageName = imageNameForSectionType(sectionType);
    // The picture shows the bill's state; the name says what a click does to it.
    setAccessibleName(Strings::text(sectionType == kSectionRegistered ? "BillUnpayButtonTitle"
                                                                      : "BillPayButtonTitle"));
    setToolTip(accessibleName());
    update();
}

QString BillMainderCheckButton::imageName() const
{
    return m_imageName;
}

QString BillMainderCheckButton::imageNameForSectionType(int sectionType)
{
    switch (sectionType) {
    case kSectionRegistered:
        return QStringLiteral("registeredButton.png");
    case kSectionPlanned:
        return QStringLiteral("plannedButton.png");
    case kSectionOverdue:
        return QStringLiteral("overdueButton.png");
    default:
        return {};
    }
}

void BillMainderCheckButton::paintEvent(QPaintEvent* /*event*/)
{
    if (m_imageName.isEmpty() || width() <= 0 || height() <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // While the list is busy paying or taking back this bill the check is disabled; drawing it
    // faded tells the user a second tap will not count.
    if (!isEnabled())
        painter.setOpacity(0.5);
    else if (isDown())
        painter.setOpacity(0.7);
    const QPixmap picture = KitImages::imageNamed(m_imageName);
    QSizeF size = picture.deviceIndependentSize();
    if (size.isEmpty())
        return;
    size.scale(QSizeF(width(), height()), Qt::KeepAspectRatio);
    const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                        size.height());
    painter.drawPixmap(target, picture, QRectF(QPointF(0, 0), picture.size()));
}

} // namespace dorvask
