/*
 * Keeps waiting reminders in a list sorted by fire date and delivers them from a single-shot
 * timer. Scheduling inserts into the list and asks for the timer to be armed; when it fires,
 * deliverDueNotifications() takes the due entries out, updates the badge, passes alerts to the
 * sink and arms the timer again. The list is guarded by m_mutex and the badge is atomic, so
 * callers may be on any thread. The timer is touched only on the scheduler's own thread, which
 * requestTimer() ensures by queueing armTimer() there.
 */
#include "platform/LocalNotifications.h"

#include "foundation/Clock.h"
#include "foundation/Log.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QMetaObject>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <optional>

namespace dorvask {

namespace {

// The timer wakes at least this often, so a clock that jumped (suspend, a changed system time)
// still fires what has become due.
constexpr qint64 kLongestWaitMs = 60 * 60 * 1000;

QString programName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Dorvask") : name;
}

} // namespace

void DesktopNotificationSink::show(const PlatformNotification& notification)
{
    guardedCall("DesktopNotificationSink::show", [&] {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            logMessage(QStringLiteral("Reminder not shown: no session bus"));
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
        // Services that understand markup in the body would read a payee's "<" as a tag.
        call << programName() << quint32(0) << QString() << programName()
             << notification.alertBody.toHtmlEscaped() << QStringList() << QVariantMap()
             << qint32(-1);
        // The answer only names the shown notification, which the program never closes.
        if (!bus.send(call))
            logMessage(QStringLiteral("Reminder not shown: %1").arg(bus.lastError().message()));
    });
}

LocalNotifications::LocalNotifications(std::unique_ptr<LocalNotificationSink> sink, QObject* parent)
    : QObject(parent)
    , m_sink(sink ? std::move(sink) : std::make_unique<DesktopNotificationSink>())
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &LocalNotifications::deliverDueNotifications);
}

LocalNotifications::~LocalNotifications() = default;

void LocalNotifications::scheduleLocalNotification(const PlatformNotification& notification)
{
    // Returning here also leaves an earlier notification with the same identifier in place.
    if (!notification.fireDate.isValid())
        return;
    {
        QMutexLocker lock(&m_mutex);
        // The old entry goes before the position is searched, because removing it later would
        // invalidate the iterator. With entries at 9:00, 10:00 and 11:00, a new one for 10:00
        // lands at index 2.
        m_scheduled.removeIf(
            [&](const PlatformNotification& n) { return n.identifier == notification.identifier; });
        // After every notification of the same moment, so equal dates fire in the order given.
        const auto at = std::upper_bound(
            m_scheduled.begin(), m_scheduled.end(), notification.fireDate,
            [](const QDateTime& date, const PlatformNotification& n) { return date < n.fireDate; });
        m_scheduled.insert(at, notification);
    }
    // The lock must be released by now: armTimer() takes m_mutex itself, and the mutex is not
    // recursive.
    requestTimer();
}

void LocalNotifications::cancelLocalNotification(const QString& identifier)
{
    // The timer is left running. If it was set for the cancelled entry, it wakes, finds nothing
    // due and is armed for the next one.
    QMutexLocker lock(&m_mutex);
    m_scheduled.removeIf([&](const PlatformNotification& n) { return n.identifier == identifier; });
}

void LocalNotifications::cancelAllLocalNotifications()
{
    QMutexLocker lock(&m_mutex);
    m_scheduled.clear();
}

QList<PlatformNotification> LocalNotifications::scheduledLocalNotifications() const
{
    QMutexLocker lock(&m_mutex);
    return m_scheduled;
}

void LocalNotifications::setApplicationIconBadgeNumber(qint32 number)
{
    const qint32 badge = std::max(number, 0);
    // The exchange sets the badge and yields the old value in one step, so the signal is sent only
    // on a real change, on the calling thread.
    if (m_badgeNumber.exchange(badge) != badge)
        emit badgeNumberChanged(badge);
}

qint32 LocalNotifications::applicationIconBadgeNumber() const
{
    return m_badgeNumber.load();
}

void LocalNotifications::deliverDueNotifications()
{
    // One reading of the clock serves the whole pass, so entries falling due during delivery wait
    // for the next timer.
    const QDateTime now = Clock::now();
    QList<PlatformNotification> due;
    {
        QMutexLocker lock(&m_mutex);
        // The list is sorted, so the first entry still in the future ends the search. Taking
        // entries out under the lock keeps two overlapping passes from firing the same one.
        while (!m_scheduled.isEmpty() && m_scheduled.constFirst().fireDate <= now)
            due.append(m_scheduled.takeFirst());
    }
    // Outside the lock: the sink and the badge's receivers may schedule again.
    for (const PlatformNotification& notification : std::as_const(due)) {
        if (notification.applicationIconBadgeNumber > 0)
            setApplicationIconBadgeNumber(notification.applicationIconBadgeNumber);
        if (!notification.alertBody.isEmpty())
            m_sink->show(notification);
    }
    requestTimer();
}

void LocalNotifications::armTimer()
{
    std::optional<QDateTime> next;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_scheduled.isEmpty())
            next = m_scheduled.constFirst().fireDate;
    }
    if (!next) {
        m_timer->stop();
        return;
    }
    // An overdue date gives a negative distance and becomes 0, firing on the next turn of the
    // event loop. A date three hours off, 10800000 ms, is cut to 3600000; that wake delivers
    // nothing and arms the timer again. The cap also keeps the value within int.
    const qint64 wait = std::clamp(Clock::now().msecsTo(*next), qint64(0), kLongestWaitMs);
    m_timer->start(int(wait));
}

void LocalNotifications::requestTimer()
{
    // A QTimer may only be started or stopped from the thread it lives in, so other threads queue
    // the call to the scheduler's event loop.
    if (QThread::currentThread() == thread()) {
        armTimer();
        return;
    }
    // Dropped with the scheduler when it goes first.
    QMetaObject::invokeMethod(
        this, [this] { armTimer(); }, Qt::QueuedConnection);
}

} // namespace dorvask
