#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace dorvask {

// One reminder as the scheduler keeps it. A notification without alert text only sets the badge
// when it fires; a badge number of 0 leaves the badge as it is.
struct PlatformNotification
{
    // Scheduling again under the same identifier replaces the earlier notification.
    QString identifier;
    QDateTime fireDate;
    QString alertBody;
    qint32 applicationIconBadgeNumber = 0;
    // Reminders never repeat; the value travels for the record only.
    qint32 repeatInterval = 0;
    // What a delivered notification names: its record and its transaction.
    QVariantMap userInfo;

    bool operator==(const PlatformNotification&) const = default;
};

// Where the program schedules its reminders and keeps the badge, the count of overdue
// transactions the shell shows beside its icon.
//
// One centre serves the whole process: the program installs the desktop scheduler at start-up,
// tests install a fake, and until then a centre that schedules nothing answers. Every centre is
// safe to call from any thread, since reminders are rebuilt on a queue of their own.
class LocalNotificationCenter
{
public:
    virtual ~LocalNotificationCenter() = default;

    // A notification without a valid fire date is ignored.
    virtual void scheduleLocalNotification(const PlatformNotification& notification) = 0;
    virtual void cancelLocalNotification(const QString& identifier) = 0;
    virtual void cancelAllLocalNotifications() = 0;
    // The notifications still waiting to fire, earliest first.
    [[nodiscard]] virtual QList<PlatformNotification> scheduledLocalNotifications() const = 0;
    // Negative numbers count as 0.
    virtual void setApplicationIconBadgeNumber(qint32 number) = 0;
    [[nodiscard]] virtual qint32 applicationIconBadgeNumber() const = 0;

    // The installed centre, or the one that schedules nothing.
    [[nodiscard]] static LocalNotificationCenter& current();
    // Null puts the centre that schedules nothing back. The caller keeps the centre alive until
    // it has been replaced and no reminder work is running any more.
    static void setCurrent(LocalNotificationCenter* center);

protected:
    LocalNotificationCenter() = default;
    LocalNotificationCenter(const LocalNotificationCenter&) = default;
    LocalNotificationCenter& operator=(const LocalNotificationCenter&) = default;
};

} // namespace dorvask
