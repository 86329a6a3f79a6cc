#pragma once

#include "model/BaseObject.h"
#include "platform/LocalNotificationCenter.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <memory>

namespace dorvask {

class Periodicity;
class Transaction;

// One reminder of a planned or automatic transaction: an alert some days before the due date,
// or a badge-only notice on the due date. Its row in table `localNotification` keeps what was
// scheduled; the badge number is worked out afresh whenever the reminders are scheduled, so it
// is not stored. The key of the reminder is the identifier the scheduler knows it by.
//
// Made and used by one thread at a time, like the reminder work itself.
class LocalNotification : public BaseObject
{
public:
    LocalNotification();
    explicit LocalNotification(Blank);

    static QString staticClassName();
    static QString staticGetClassLogic();
    QString getClassLogic() const override;
    QString archiveClassName() const override;
    QStringList archiveClassHierarchy() const override;

    // The key of the series the reminder belongs to; empty on a new reminder.
    [[nodiscard]] QString transactionPrimaryKey() const;
    void setTransactionPrimaryKey(const QString& key);
    // The alert text; empty for a badge-only notice.
    [[nodiscard]] QString title() const;
    void setTitle(const QString& title);
    // When it fires, in local time.
    [[nodiscard]] QDateTime planDate() const;
    void setPlanDate(const QDateTime& date);
    [[nodiscard]] qint32 repeatInterval() const;
    void setRepeatInterval(qint32 interval);
    [[nodiscard]] qint32 applicationIconBadgeNumber() const;
    void setApplicationIconBadgeNumber(qint32 number);

    [[nodiscard]] bool isOnlyIcon() const;
    // Fires later than now.
    [[nodiscard]] bool plannedNofification() const;
    // {"primaryKey", "transactionPrimaryKey"}: a delivered notification names its record and
    // its transaction.
    [[nodiscard]] QVariantMap userInfo() const;
    [[nodiscard]] PlatformNotification notification() const;

    // Hands the reminder to the process's scheduler; one without a fire date is not scheduled.
    void schedule() const;
    void cancel() const;

    // "title: amount" with the amount in the currency of the transaction's account, or of the
    // profile when it has none; empty for no transaction.
    [[nodiscard]] static QString message(const std::shared_ptr<Transaction>& transaction);
    // Reminders never repeat, whatever the transaction's rule.
    [[nodiscard]] static qint32 repeatInterval(const std::shared_ptr<Periodicity>& periodicity);
    [[nodiscard]] static bool avalibleNotification();

private:
    QString m_transactionPrimaryKey;
    QString m_title;
    QDateTime m_planDate;
    qint32 m_repeatInterval = 0;
    qint32 m_applicationIconBadgeNumber = 0;
};

} // namespace dorvask
