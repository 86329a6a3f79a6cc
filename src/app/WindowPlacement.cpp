#include "app/WindowPlacement.h"

#include "foundation/UserDefaults.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace dorvask::windowplacement {

namespace {

// The screen that shows most of the rectangle; the primary screen when none shows any of it.
QScreen* screenHolding(const QRect& rect)
{
    QScreen* best = nullptr;
    qint64 bestArea = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->availableGeometry() & rect;
        const qint64 area = qint64(common.width()) * common.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best != nullptr ? best : QGuiApplication::primaryScreen();
}

QRect availableArea(const QScreen* screen)
{
    return screen != nullptr ? screen->availableGeometry() : QRect(QPoint(0, 0), kFirstSize);
}

} // namespace

QRect fitOnScreen(const QRect& wanted, const QRect& available)
{
    if (available.isEmpty())
        return wanted;
    const QSize size = wanted.size().boundedTo(available.size()).expandedTo(QSize(1, 1));
    const int x = std::clamp(wanted.x(), available.left(), available.right() - size.width() + 1);
    const int y = std::clamp(wanted.y(), available.top(), available.bottom() - size.height() + 1);
    return {QPoint(x, y), size};
}

QRect firstPlace(const QRect& available)
{
    QRect place(QPoint(0, 0), kFirstSize);
    place.moveCenter(available.center());
    return fitOnScreen(place, available);
}

void restore(QWidget* window)
{
    const UserDefaults& defaults = UserDefaults::standard();
    const QRect kept = defaults.objectForKey(QLatin1String(kFrameKey)).toRect();
    if (kept.isValid() && !kept.isEmpty()) {
        window->setGeometry(fitOnScreen(kept, availableArea(screenHolding(kept))));
        if (defaults.boolForKey(QLatin1String(kMaximizedKey)))
            window->setWindowState(window->windowState() | Qt::WindowMaximized);
        return;
    }
    window->setGeometry(firstPlace(availableArea(QGuiApplication::primaryScreen())));
}

void save(const QWidget* window)
{
    // A window that was never shown has no place of its own to keep.
    if (!window->testAttribute(Qt::WA_WState_Created))
        return;
    UserDefaults& defaults = UserDefaults::standard();
    const bool maximized = window->isMaximized() || window->isFullScreen();
    const QRect frame = window->normalGeometry();
    // Maximised from the start, it has no smaller place of its own: the one kept before stays.
    if (frame.isValid() && !frame.isEmpty())
        defaults.setObject(frame, QLatin1String(kFrameKey));
    defaults.setBool(maximized, QLatin1String(kMaximizedKey));
    (void)defaults.synchronize();
}

} // namespace dorvask::windowplacement
