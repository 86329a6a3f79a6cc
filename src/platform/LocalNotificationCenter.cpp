#include "platform/LocalNotificationCenter.h"

#include <atomic>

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

std::atomic<LocalNotificationCenter*>& installedCenter()
{
    static std::atomic<LocalNotificationCenter*> center{nullptr};
    return center;
}

} // namespace

LocalNotificationCenter& LocalNotificationCenter::current()
{
    LocalNotificationCenter* center = installedCenter().load();
    return center != nullptr ? *center : silentCenter();
}

void LocalNotificationCenter::setCurrent(LocalNotificationCenter* center)
{
    installedCenter().store(center);
}

} // namespace dorvask
