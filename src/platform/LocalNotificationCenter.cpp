/*
 * Holds the process-wide pointer to the installed notification centre and falls back to a static
 * one that does nothing. use() counts itself as a user while its callback runs, and setCurrent()
 * swaps the pointer and then waits for that count to reach zero. The pointer is not owned here, so
 * that wait is what lets the caller destroy the old centre afterwards.
 */
#include "platform/LocalNotificationCenter.h"

#include <QScopeGuard>

#include <condition_variable>
#include <mutex>

namespace dorvask {

namespace {

// Answers while nothing is installed: before the shell starts and in tests that leave reminders
// alone.
class SilentNotificationCenter final : public LocalNotificationCenter
{
public:
    void scheduleLocalNotification(const PlatformNotification&) override {}
    void cancelLocalNotification(const QString&) override {}
    void cancelAllLocalNotifications() override {}
    QList<PlatformNotification> scheduledLocalNotifications() const override { return {}; }
    void setApplicationIconBadgeNumber(qint32) override {}
    qint32 applicationIconBadgeNumber() const override { return 0; }
};

SilentNotificationCenter& silentCenter()
{
    static SilentNotificationCenter center;
    return center;
}

// The installed centre and the use() runs holding it.
struct InstalledCenter
{
    std::mutex mutex;
    std::condition_variable idle;
    LocalNotificationCenter* center = nullptr;
    int users = 0;
};

InstalledCenter& installedCenter()
{
    static InstalledCenter installed;
    return installed;
}

} // namespace

LocalNotificationCenter& LocalNotificationCenter::current()
{
    InstalledCenter& installed = installedCenter();
    const std::lock_guard lock(installed.mutex);
    return installed.center != nullptr ? *installed.center : silentCenter();
}

void LocalNotificationCenter::use(const std::function<void(LocalNotificationCenter&)>& fn)
{
    InstalledCenter& installed = installedCenter();
    LocalNotificationCenter* center = nullptr;
    {
        // Reading the pointer and raising the count under one lock leaves no gap in which
        // setCurrent() could see no users and return. The lock is released before fn runs, so fn
        // may call current() or use() itself.
        const std::lock_guard lock(installed.mutex);
        center = installed.center;
        ++installed.users;
    }
    // The guard lowers the count even when fn throws; otherwise setCurrent() would wait forever.
    const auto done = qScopeGuard([&installed] {
        const std::lock_guard lock(installed.mutex);
        if (--installed.users == 0)
            installed.idle.notify_all();
    });
    fn(center != nullptr ? *center : silentCenter());
}

void LocalNotificationCenter::setCurrent(LocalNotificationCenter* center)
{
    InstalledCenter& installed = installedCenter();
    std::unique_lock lock(installed.mutex);
    // The pointer changes before the wait, so runs starting meanwhile get the new centre. They are
    // counted too, so the wait ends only when no run at all is active. Never call this from inside
    // use(): that run's own count would keep it waiting.
    installed.center = center;
    installed.idle.wait(lock, [&installed] { return installed.users == 0; });
}

} // namespace dorvask
