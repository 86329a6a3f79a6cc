#pragma once

#include "platform/LocalNotificationCenter.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

namespace dorvask::test {

// A reminder scheduler that only remembers, installed as the process's centre for its
// lifetime. Safe from any thread, like the real one.
class FakeLocalNotificationCenter final : public LocalNotificationCenter
{
public:
    FakeLocalNotificationCenter();
    ~FakeLocalNotificationCenter() override;
    FakeLocalNotificationCenter(const FakeLocalNotificationCenter&) = delete;
    FakeLocalNotificationCenter& operator=(const FakeLocalNotificationCenter&) = delete;

    void scheduleLocalNotification(const PlatformNotification& notification) override;
    void cancelLocalNotification(const QString& identifier) override;
    void cancelAllLocalNotifications() override;
    // Earliest first; notifications of one moment in the order they were scheduled.
    [[nodiscard]] QList<PlatformNotification> scheduledLocalNotifications() const override;
    void setApplicationIconBadgeNumber(qint32 number) override;
    [[nodiscard]] qint32 applicationIconBadgeNumber() const override;

    // Every schedule call, in order, replaced ones included.
    [[nodiscard]] QList<PlatformNotification> scheduleCalls() const;
    // The identifiers given to cancelLocalNotification(), in order.
    [[nodiscard]] QStringList cancelledIdentifiers() const;
    [[nodiscard]] int cancelAllCount() const;
    // Forgets the calls; the waiting notifications and the badge stay.
    void clearCalls();

private:
    mutable QMutex m_mutex;
    QList<PlatformNotification> m_scheduled;
    QList<PlatformNotification> m_scheduleCalls;
    QStringList m_cancelled;
    int m_cancelAllCount = 0;
    qint32 m_badgeNumber = 0;
};

} // namespace dorvask::test
