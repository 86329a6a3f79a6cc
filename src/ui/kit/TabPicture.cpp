#include "ui/kit/TabPicture.h"

#include <QPainter>
#include <QPixmap>

namespace dorvask {

namespace {

constexpr int kTabPictureSize = 30;
constexpr double kTabPictureRatio = 2.0;

} // namespace

QIcon drawnTabPicture(const std::function<void(QPainter&)>& draw)
{
    const int side = int(kTabPictureSize * kTabPictureRatio);
    QPixmap pixmap(side, side);
    pixmap.setDevicePixelRatio(kTabPictureRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The tabs sit on the desktop's own tab bar, which is light on most styles; the theme's dark
    // brown reads on it and still matches the pages above.
    QPen pen(QColor(102, 72, 33), 2.0);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    draw(painter);
    painter.end();
    return QIcon(pixmap);
}

} // namespace dorvask
