/*
 * Keeps two records under one mutex: the notifications still waiting, sorted by fire date, and a
 * history of the calls made. Scheduling and cancelling change both, while clearCalls() empties
 * only the history. Construction makes the object the current centre, and destruction withdraws it
 * if it still is.
 */
#include "support/FakeLocalNotificationCenter.h"

#include <QMutexLocker>

#include <algorithm>

namespace dorvask::test {

FakeLocalNotificationCenter::FakeLocalNotificationCenter()
{
    LocalNotificationCenter::setCurrent(this);
}

FakeLocalNotificationCenter::~FakeLocalNotificationCenter()
{
    // A centre installed after this one stays current.
    if (&LocalNotificationCenter::current() == this)
        LocalNotificationCenter::setCurrent(nullptr);
}

void FakeLocalNotificationCenter::scheduleLocalNotification(
    const PlatformNotification& notification)
{
    QMutexLocker lock(&m_mutex);
    m_scheduleCalls.append(notification);
    // The call is already recorded, but without a valid date nothing new waits, and a waiting
    // notification of the same identifier is kept.
    if (!notification.fireDate.isValid())
        return;
    m_scheduled.removeIf(
        [&](const PlatformNotification& n) { return n.identifier == notification.identifier; });
    // The new one goes after those of an equal date: with 9:00, 10:00 and 11:00 waiting, another
    // 10:00 lands at index 2. The search follows the removal, which would invalidate its iterator.
    const auto at = std::upper_bound(
        m_scheduled.begin(), m_scheduled.end(), notification.fireDate,
        [](const QDateTime& date, const PlatformNotification& n) { return date < n.fireDate; });
    m_scheduled.insert(at, notification);
}

void FakeLocalNotificationCenter::cancelLocalNotification(const QString& identifier)
{
    QMutexLocker lock(&m_mutex);
    // Recorded even when nothing with this identifier waits.
    m_cancelled.append(identifier);
    m_scheduled.removeIf([&](const PlatformNotification& n) { return n.identifier == identifier; });
}

void FakeLocalNotificationCenter::cancelAllLocalNotifications()
{
    QMutexLocker lock(&m_mutex);
    ++m_cancelAllCount;
    m_scheduled.clear();
}

QList<PlatformNotification> FakeLocalNotificationCenter::scheduledLocalNotifications() const
{
    QMutexLocker lock(&m_mutex);
    return m_scheduled;
}

void FakeLocalNotificationCenter::setApplicationIconBadgeNumber(qint32 number)
{
    QMutexLocker lock(&m_mutex);
    m_badgeNumber = std::max(number, 0);
}

qint32 FakeLocalNotificationCenter::applicationIconBadgeNumber() const
{
    QMutexLocker lock(&m_mutex);
    return m_badgeNumber;
}

QList<PlatformNotification> FakeLocalNotificationCenter::scheduleCalls() const
{
    QMutexLocker lock(&m_mutex);
    return m_scheduleCalls;
}

QStringList FakeLocalNotificationCenter::cancelledIdentifiers() const
{
    QMutexLocker lock(&m_mutex);
    return m_cancelled;
}

int FakeLocalNotificationCenter::cancelAllCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_cancelAllCount;
}

void FakeLocalNotificationCenter::clearCalls()
{
    QMutexLocker lock(&m_mutex);
    m_scheduleCalls.clear();
    m_cancelled.clear();
    m_cancelAllCount = 0;
}

} // namespace dorvask::test
