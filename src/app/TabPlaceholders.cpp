#include "app/TabPlaceholders.h"

#include "foundation/Strings.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

namespace dorvask {

namespace {

constexpr int kTabPictureSize = 30;
// Drawn at twice the size, so the pictures stay sharp on a high-density screen.
constexpr double kTabPictureRatio = 2.0;

// The tabs sit on the desktop's own tab bar, which is light on most styles; the theme's dark
// brown reads on it and still matches the pages above.
QPen tabPen()
{
    QPen pen(QColor(102, 72, 33), 2.0);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// A sheet of the calendar with a tick: the bills of the month.
void drawTransactions(QPainter& painter)
{
    painter.drawRoundedRect(QRectF(5, 6, 20, 19), 2.5, 2.5);
    painter.drawLine(QPointF(5, 11), QPointF(25, 11));
    painter.drawLine(QPointF(10, 3.5), QPointF(10, 8));
    painter.drawLine(QPointF(20, 3.5), QPointF(20, 8));
    QPainterPath tick;
    tick.moveTo(10, 18);
    tick.lineTo(13.5, 21.5);
    tick.lineTo(20.5, 14.5);
    painter.drawPath(tick);
}

// Three bars on a baseline: the reports.
void drawReport(QPainter& painter)
{
    painter.drawLine(QPointF(4, 25), QPointF(26, 25));
    painter.drawRect(QRectF(6.5, 15, 4, 10));
    painter.drawRect(QRectF(13, 8, 4, 17));
    painter.drawRect(QRectF(19.5, 12, 4, 13));
}

// A cog wheel: the tools.
void drawTools(QPainter& painter)
{
    const QPointF centre(15, 15);
    constexpr int kTeeth = 8;
    QPainterPath wheel;
    for (int i = 0; i < kTeeth * 2; ++i) {
        // Each tooth is two points on the outer circle, each gap two on the inner one.
        const double radius = (i % 2 == 0) ? 11.0 : 8.0;
        for (int edge = 0; edge < 2; ++edge) {
            const double angle = (i + edge * 0.7 + 0.15) * M_PI / kTeeth;
            const QPointF point(centre.x() + radius * qCos(angle),
                                centre.y() + radius * qSin(angle));
            if (i == 0 && edge == 0)
                wheel.moveTo(point);
            else
                wheel.lineTo(point);
        }
    }
    wheel.closeSubpath();
    painter.drawPath(wheel);
    painter.drawEllipse(centre, 3.5, 3.5);
}

} // namespace

TabPlaceholderViewController::TabPlaceholderViewController(const char* titleKey,
                                                           const QString& pictureName,
                                                           QWidget* parent)
    : UIBaseViewController(parent)
    , m_pictureName(pictureName)
{
    setControllerType(kControllerTypeFullScreen);
    setShowNavigationItem(true);
    // The title is also the window title, which is what the tab bar shows for the tab.
    setTitleText(Strings::text(titleKey));
    setWindowIcon(tabPicture(pictureName));
}

TabPlaceholderViewController::~TabPlaceholderViewController() = default;

QString TabPlaceholderViewController::tabPictureName() const
{
    return m_pictureName;
}

int TabPlaceholderViewController::appearanceCount() const
{
    return m_appearanceCount;
}

void TabPlaceholderViewController::viewDidAppear(bool animated)
{
    Q_UNUSED(animated);
    ++m_appearanceCount;
    refreshGui();
}

QIcon TabPlaceholderViewController::tabPicture(const QString& name)
{
    using Draw = void (*)(QPainter&);
    Draw draw = nullptr;
    if (name == QLatin1String("transactions"))
        draw = drawTransactions;
    else if (name == QLatin1String("report"))
        draw = drawReport;
    else if (name == QLatin1String("tools"))
        draw = drawTools;
    if (draw == nullptr)
        return {};

    const int side = int(kTabPictureSize * kTabPictureRatio);
    QPixmap pixmap(side, side);
    pixmap.setDevicePixelRatio(kTabPictureRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(tabPen());
    painter.setBrush(Qt::NoBrush);
    draw(painter);
    painter.end();
    return QIcon(pixmap);
}

} // namespace dorvask
