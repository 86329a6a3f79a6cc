#pragma once

#include "logic/BaseLogic.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace dorvask {

class LocalNotification;
class Transaction;
class TransactionLogic;

// The reminders of the open profile's planned and automatic transactions (table
// `localNotification`): for each occurrence of the next three months an alert some days before
// it is due and, unless the alert itself fires on the due date, a badge-only notice on the due
// date that raises the badge to the number of overdue transactions.
//
// The table holds what the last rebuild scheduled, minus the reminders of deleted transactions.
// Its rows are not journaled and stay on this machine; reminders are not kept in the identity
// map. A reminder row names the series it belongs to: the template's key, never the key of an
// unsaved occurrence, so deleting the template finds its reminders.
//
// Threads: rebuilding and renumbering run on the transaction logic's reminder queue. The three
// reactions to a saved transaction run on the saving thread, inside its database transaction;
// they only write rows and, once that transaction is committed, cancel reminders and raise the
// transaction logic's reload flags, which its queue acts on.
class LocalNotificationLogic : public BaseLogic
{
public:
    using NotificationPtr = std::shared_ptr<LocalNotification>;
    using NotificationList = QList<NotificationPtr>;
    using TransactionPtr = std::shared_ptr<Transaction>;

    // A rebuild stops taking occurrences once this many reminders are scheduled; the occurrence
    // taken last may add one more.
    static constexpr int kMaxScheduledNotifications = 64;
    static constexpr qint32 kMonthsAhead = 3;

    explicit LocalNotificationLogic(BaseProvider& provider);
    ~LocalNotificationLogic() override;

    // Registers the maker under the name reminders give as their logic.
    static void registerLogic();

    // The reminder of that row, read afresh; null when there is none.
    KeyedObjectPtr getObject(const QString& key) override;
    // A new reminder from the statement's current row.
    KeyedObjectPtr getObjectWithStatement(Statement& statement) override;

    // Each writes its row and then tells the observers; false when the write failed.
    [[nodiscard]] bool addObject(const KeyedObjectPtr& object) override;
    [[nodiscard]] bool editObject(const KeyedObjectPtr& object) override;
    [[nodiscard]] bool deleteObject(const KeyedObjectPtr& object) override;
    [[nodiscard]] bool deleteAll();
    // Rows are only ever replaced, never read back into a reminder.
    void reloadObject(const KeyedObjectPtr& object) override;

    // The number of rows; nullopt when the table could not be read.
    [[nodiscard]] std::optional<qint32> balanceNotifications();
    // The latest fire date; invalid when the table is empty or could not be read.
    [[nodiscard]] QDateTime lastNotificationDate();
    // The rows that name the transaction's key; empty when none.
    [[nodiscard]] NotificationList getObjectsByTransaction(const TransactionPtr& transaction);
    // The last row of the series whose fire date is, in whole seconds, the date less the lead
    // time (showAlert) or the date itself; null when none.
    [[nodiscard]] NotificationPtr getObjectsByTransactionPK(const QString& transactionPrimaryKey,
                                                            const QDateTime& date, bool showAlert);

    // The user's switches "showLocalNotifications" and "notifiedSettings".
    [[nodiscard]] static bool showNotifications();
    // A badge-only notice is made unless the alert itself fires on the due date.
    [[nodiscard]] static bool needIconNotification();
    static void removeAllNotifications();

    // The reminder of one occurrence: an alert before it is due (showAlert) or a badge-only
    // notice on its due date, carrying the badge number. Null for a registered transaction and
    // for one without a repetition rule.
    [[nodiscard]] static NotificationPtr
    notificationByTransaction(const TransactionPtr& transaction, qint32 overdueCount,
                              bool showAlert);

    // Replaces the table and every scheduled reminder by those of the occurrences from now to
    // three months on, then sets the badge for the present. When the table cannot be written
    // the old reminders stay and the transaction logic is asked for another rebuild.
    void recalculateNotifications();
    // Schedules the stored reminders again, each once, with the badges a rebuild would give
    // them now. The rows stay as they are.
    void updateLocalNotificationsBundgeNumber();
    // Copies the two switches into the profile's service record when they differ.
    void updateNotifications();

    // Reactions to the transaction logic's add, edit and delete.
    void addObjectByTransaction(const TransactionPtr& transaction);
    void editObjectByTransaction(const TransactionPtr& transaction);
    // Deletes the transaction's reminder rows; false when that write failed, and then nothing
    // else happens.
    [[nodiscard]] bool deleteObjectByTransaction(const TransactionPtr& transaction);

private:
    [[nodiscard]] TransactionLogic* transactionLogic() const;
    // Once the caller's database transaction is committed (at once without one).
    void requestRebuild();
    void requestRenumbering();
    // The rows the condition (fixed SQL text, values bound) selects, fire date ascending;
    // nullopt when the table could not be read.
    [[nodiscard]] std::optional<NotificationList> rowsWhere(const QByteArray& condition,
                                                            const QStringList& values);
    // The reminders a rebuild schedules now, in the order it makes them.
    [[nodiscard]] NotificationList plannedNotifications(TransactionLogic& transactions);
};

} // namespace dorvask
