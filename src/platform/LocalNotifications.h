#pragma once

#include "platform/LocalNotificationCenter.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QTimer;

namespace dorvask {

// Shows a reminder whose time has come. Called on the scheduler's thread.
class LocalNotificationSink
{
public:
    virtual ~LocalNotificationSink() = default;
    virtual void show(const PlatformNotification& notification) = 0;
};

// Hands reminders to the desktop's notification service on the session bus. Without a session
// bus the reminder is logged and dropped: the badge still tells the user.
class DesktopNotificationSink final : public LocalNotificationSink
{
public:
    void show(const PlatformNotification& notification) override;
};

// The desktop's reminder scheduler. The program keeps the waiting notifications itself and a
// timer on the scheduler's thread fires them: an alert goes to the sink, and a notification's
// badge number becomes the badge, which the shell shows through badgeNumberChanged().
//
// Make it on the main thread; every other call may come from any thread. Waiting notifications
// live as long as the program runs: the reminders are rebuilt at every start.
class LocalNotifications final : public QObject, public LocalNotificationCenter
{
    Q_OBJECT

public:
    // Without a sink, reminders go to the desktop's notification service.
    explicit LocalNotifications(std::unique_ptr<LocalNotificationSink> sink = {},
                                QObject* parent = nullptr);
    ~LocalNotifications() override;

    void scheduleLocalNotification(const PlatformNotification& notification) override;
    void cancelLocalNotification(const QString& identifier) override;
    void cancelAllLocalNotifications() override;
    [[nodiscard]] QList<PlatformNotification> scheduledLocalNotifications() const override;
    void setApplicationIconBadgeNumber(qint32 number) override;
    [[nodiscard]] qint32 applicationIconBadgeNumber() const override;

    // Fires every waiting notification whose date is not after Clock::now(), earliest first, and
    // arms the timer for the next one. The timer calls it; so may a caller that moved the clock.
    void deliverDueNotifications();

signals:
    void badgeNumberChanged(qint32 number);

private:
    // Arms the timer for the earliest waiting notification; on the scheduler's thread only.
    void armTimer();
    // armTimer() on the scheduler's thread, from whichever thread asks.
    void requestTimer();

    mutable QMutex m_mutex;
    // Earliest first.
    QList<PlatformNotification> m_scheduled;
    std::atomic<qint32> m_badgeNumber{0};
    std::unique_ptr<LocalNotificationSink> m_sink;
    QTimer* m_timer;
};

} // namespace dorvask
