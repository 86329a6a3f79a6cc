#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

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

    // The installed centre, or the one that schedules nothing. For the main thread, which also
    // installs and replaces it; work on other threads goes through use().
    [[nodiscard]] static LocalNotificationCenter& current();
    // Runs fn with the installed centre (or the one that schedules nothing). A centre being
    // replaced is not let go while such a run is using it: setCurrent waits for it.
    static void use(const std::function<void(LocalNotificationCenter&)>& fn);
    // Null puts the centre that schedules nothing back. Returns once no use() run holds the
    // centre replaced, so the caller may let it go then.
    static void setCurrent(LocalNotificationCenter* center);

protected:
    LocalNotificationCenter() = default;
    LocalNotificationCenter(const LocalNotificationCenter&) = default;
    LocalNotificationCenter& operator=(const LocalNotificationCenter&) = default;
};

} // namespace dorvask
