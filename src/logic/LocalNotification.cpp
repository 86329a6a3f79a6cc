/*
 * Holds the values of one reminder and turns them into the platform's notification. schedule()
 * copies the current values through notification() and hands the copy to the notification centre,
 * while cancel() needs nothing but the primary key. The title also carries the kind of reminder:
 * with text it is an alert, without it a badge-only notice. message() builds the alert text from a
 * transaction.
 */
#include "logic/LocalNotification.h"

#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/RoundingMethods.h"
#include "model/Currency.h"
#include "model/Transaction.h"

namespace dorvask {

LocalNotification::LocalNotification() = default;

LocalNotification::LocalNotification(Blank)
    : BaseObject(blank)
{}

QString LocalNotification::staticClassName()
{
    return QStringLiteral("LocalNotification");
}

QString LocalNotification::staticGetClassLogic()
{
    return QStringLiteral("LocalNotificationLogic");
}

QString LocalNotification::getClassLogic() const
{
    return staticGetClassLogic();
}

QString LocalNotification::archiveClassName() const
{
    return staticClassName();
}

QStringList LocalNotification::archiveClassHierarchy() const
{
    return QStringList{staticClassName()} + BaseObject::archiveClassHierarchy();
}

QString LocalNotification::transactionPrimaryKey() const
{
    return m_transactionPrimaryKey;
}

void LocalNotification::setTransactionPrimaryKey(const QString& key)
{
    m_transactionPrimaryKey = key;
}

QString LocalNotification::title() const
{
    return m_title;
}

void LocalNotification::setTitle(const QString& title)
{
    m_title = title;
}

QDateTime LocalNotification::planDate() const
{
    return m_planDate;
}

void LocalNotification::setPlanDate(const QDateTime& date)
{
    // The moment stays the same and only its notation changes: 12:00 UTC is kept as 14:00 where
    // local time is two hours ahead. An invalid date is stored as a null one, which schedule() and
    // plannedNofification() both take as no date.
    m_planDate = date.isValid() ? date.toLocalTime() : QDateTime();
}

qint32 LocalNotification::repeatInterval() const
{
    return m_repeatInterval;
}

void LocalNotification::setRepeatInterval(qint32 interval)
{
    m_repeatInterval = interval;
}

qint32 LocalNotification::applicationIconBadgeNumber() const
{
    return m_applicationIconBadgeNumber;
}

void LocalNotification::setApplicationIconBadgeNumber(qint32 number)
{
    m_applicationIconBadgeNumber = number;
}

bool LocalNotification::isOnlyIcon() const
{
    // The empty title is the one mark of a badge-only notice, and it survives in the stored row,
    // so an alert has to be given a text.
    return m_title.isEmpty();
}

bool LocalNotification::plannedNofification() const
{
    // The comparison is strict: a reminder that fires exactly now no longer counts as planned.
    return m_planDate.isValid() && m_planDate > Clock::now();
}

QVariantMap LocalNotification::userInfo() const
{
    return guarded("userInfo", QVariantMap(), [this] {
        return QVariantMap{{QStringLiteral("primaryKey"), primaryKey()},
                           {QStringLiteral("transactionPrimaryKey"), m_transactionPrimaryKey}};
    });
}

// This is a copy of the values as they stand, so the badge number has to be set before schedule()
// is called.
PlatformNotification LocalNotification::notification() const
{
    PlatformNotification n;
    n.identifier = primaryKey();
    n.fireDate = m_planDate;
    n.alertBody = m_title;
    n.applicationIconBadgeNumber = m_applicationIconBadgeNumber;
    n.repeatInterval = m_repeatInterval;
    n.userInfo = userInfo();
    return n;
}

void LocalNotification::schedule() const
{
    if (m_planDate.isValid())
        LocalNotificationCenter::use([this](LocalNotificationCenter& center) {
            center.scheduleLocalNotification(notification());
        });
}

void LocalNotification::cancel() const
{
    // The key is enough, so an object read back from its row can cancel what another object with
    // the same key scheduled.
    LocalNotificationCenter::use(
        [this](LocalNotificationCenter& center) { center.cancelLocalNotification(primaryKey()); });
}

QString LocalNotification::message(const std::shared_ptr<Transaction>& transaction)
{
    if (!transaction)
        return QString();
    return guarded("message", QString(), [&] {
        const std::shared_ptr<Currency> currency = transaction->currency();
        const QString amount = RoundingMethods::bankingRoundingString(
            transaction->sum(), currency ? currency->symbol() : QString());
        // Both texts go into one arg() call, which fills the places in a single pass: a title that
        // itself contains "%2" keeps it, where chained calls would put the amount there.
        return QStringLiteral("%1: %2").arg(transaction->titleStringWithDescription(), amount);
    });
}

qint32 LocalNotification::repeatInterval(const std::shared_ptr<Periodicity>& /*periodicity*/)
{
    return 0;
}

bool LocalNotification::avalibleNotification()
{
    return true;
}

} // namespace dorvask
