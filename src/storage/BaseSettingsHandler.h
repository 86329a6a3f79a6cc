#pragma once

#include "foundation/PeriodMethods.h"
#include "platform/FeedbackClient.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QObject;

namespace dorvask {

class Balance;
class BaseObject;
class Categories;
class ClassType;
class Payee;
class Periodicity;
class SettingsHandler;
class SettingsWriteBehind;
class TransactionType;

// The small choices that make a profile reopen where the user left it, kept in the profile's
// "SettingsData.plist" and rewritten whole after every change, plus the app-wide values of the
// installation (user defaults and the profile list's service row), the interface language and
// the feedback service.
//
// Reading rules, by kind of value:
// - numbers answer the key's default when absent; flags are YES when the low byte of the stored
//   integer is not zero; every number is stored as a 32-bit integer;
// - dates answer their default when absent; "calendar" dates are kept and answered at midnight;
//   report and export dates are kept as the storage text of their day, and an empty or unreadable
//   text reads as the default;
// - one entity: null when absent, else whatever the entity's logic answers for the key (possibly
//   null, possibly a soft-deleted entity); storing a null entity or one without a key removes it;
// - a list of entities: nullopt when absent; keys that resolve to nothing are skipped; the
//   account lists answer nullopt when nothing resolved, the others an empty list.
//
// The defaults of the month ("month begin", "month end") are taken from the clock at each read,
// so an empty store follows the calendar.
//
// Safe from any thread: one lock guards the dictionary for every read and every change, so a
// read never sees half a change. Entity keys are resolved outside that lock.
//
// The values live in memory; a change is seen by every reader at once, observers of
// "UpdateSettings" hear of it at once, and the file follows behind: a worker thread writes the
// whole dictionary (atomically, by rename) about kWriteDelay after the first change not yet
// written, so a burst of changes costs one write and the changing thread never waits for the
// disk. flush() writes what is still waiting on the calling thread; the store flushes when it
// is destroyed, the open profile's store when another profile is opened or the profile is
// backed up, and the program flushes it when it goes to the background. Writes never
// interleave, and a write never blocks readers or changes.
//
// An unreadable file is kept aside (".damaged", then ".damaged-1" …) and the store starts
// afresh; the user is told once, with the name it is kept under. Temporary files of writes cut
// short are removed at open.
//
// A failed write is logged; the change stays in memory and reaches the file with the next save
// or flush. A change that leaves the dictionary as it was does not rewrite a file that already
// holds it.
class BaseSettingsHandler
{
public:
    // Loads the file at the path. A missing file gives an empty store and writes nothing. A file
    // that cannot be read as a dictionary is moved aside (its name plus ".damaged", or
    // ".damaged-N" when that is taken) and replaced by one that holds only the category-list
    // hint, switched off.
    explicit BaseSettingsHandler(const QString& settingsFilePath);
    virtual ~BaseSettingsHandler();
    BaseSettingsHandler(const BaseSettingsHandler&) = delete;
    BaseSettingsHandler& operator=(const BaseSettingsHandler&) = delete;

    [[nodiscard]] QString path() const;

    // How long the file may lag behind the first change not yet written.
    static constexpr std::chrono::milliseconds kWriteDelay{300};

    // Writes the whole dictionary now, on the calling thread; then, when notify is set, posts
    // "UpdateSettings" (also after a failed write, since the values did change). False when the
    // file was not written.
    [[nodiscard]] bool saveData(bool notify);
    // Writes what still waits for the write behind, now, on the calling thread (after a write
    // already under way on the worker). True when the file holds every change; false when the
    // write failed or writing was stopped with changes unwritten.
    [[nodiscard]] bool flush();
    // How many times this store wrote its file.
    [[nodiscard]] int fileWrites() const;
    // Writes what still waits, then from now on changes stay in memory and the file is never
    // written again: for a store whose folder is being replaced under it.
    void stopWriting();
    // Posts "UpdateSettings" with no object and no user information.
    static void sendNotification();

    // Between holdWrites() and the matching releaseWrites() changes stay in memory (reads see
    // them at once) and ask for no write; the outermost release asks for the write behind once,
    // when anything changed, and then posts "UpdateSettings" once, when a held change asked for
    // it. Holds nest; a change from another thread meanwhile also waits for the outermost
    // release.
    void holdWrites();
    void releaseWrites();
    // holdWrites() for the life of the object.
    class WriteHold
    {
    public:
        explicit WriteHold(BaseSettingsHandler* settings)
            : m_settings(settings)
        {
            if (m_settings != nullptr)
                m_settings->holdWrites();
        }
        ~WriteHold()
        {
            if (m_settings != nullptr)
                m_settings->releaseWrites();
        }
        WriteHold(const WriteHold&) = delete;
        WriteHold& operator=(const WriteHold&) = delete;

    private:
        BaseSettingsHandler* m_settings;
    };
    // The stored values of the keys, absent ones left out: a snapshot that storeValues() puts
    // back exactly, for work that lends one filter's values to another for a while.
    [[nodiscard]] QVariantMap storedValues(const QStringList& keys) const;
    // Stores each of the keys as `values` holds it and removes those it lacks, in one change;
    // notify posts "UpdateSettings" once.
    void storeValues(const QStringList& keys, const QVariantMap& values, bool notify);
    // The open profile's store; null while no profile is open.
    static std::shared_ptr<SettingsHandler> defaultBaseSettingHandler();

    // Last choices of the transaction editor. Not notifying.
    [[nodiscard]] std::shared_ptr<Categories> incomeCategory() const;
    void setIncomeCategory(const std::shared_ptr<Categories>& category);
    [[nodiscard]] QString incomeCategoryPrimaryKey() const;
    // An empty key removes the entry.
    void setIncomeCategoryPrimaryKey(const QString& primaryKey);
    [[nodiscard]] std::shared_ptr<Categories> outcomeCategory() const;
    void setOutcomeCategory(const std::shared_ptr<Categories>& category);
    [[nodiscard]] QString outcomeCategoryPrimaryKey() const;
    void setOutcomeCategoryPrimaryKey(const QString& primaryKey);
    [[nodiscard]] std::shared_ptr<Categories> saleAssetsCategory() const;
    void setSaleAssetsCategory(const std::shared_ptr<Categories>& category);
    [[nodiscard]] std::shared_ptr<Categories> paidAssetsCategory() const;
    void setPaidAssetsCategory(const std::shared_ptr<Categories>& category);
    [[nodiscard]] std::shared_ptr<Categories> saleLiabilitiesCategory() const;
    void setSaleLiabilitiesCategory(const std::shared_ptr<Categories>& category);
    [[nodiscard]] std::shared_ptr<Categories> paidLiabilitiesCategory() const;
    void setPaidLiabilitiesCategory(const std::shared_ptr<Categories>& category);
    [[nodiscard]] std::shared_ptr<Balance> balance() const;
    void setBalance(const std::shared_ptr<Balance>& balance);
    // The stored type, else the built-in expense type (identifier 0); null only when no logic
    // resolves that either.
    [[nodiscard]] std::shared_ptr<TransactionType> transactionType() const;
    // Stores only a transaction type that has a key; anything else changes nothing.
    void setTransactionType(const std::shared_ptr<BaseObject>& transactionType);
    [[nodiscard]] bool openMoreSectionInTransaction() const;
    void setOpenMoreSectionInTransaction(bool open);

    // A new repetition rule for a new budget plan, from what earlier versions stored: the
    // "Periodicity" dictionary, else the older lone "PeriodicityType", else monthly.
    [[nodiscard]] std::shared_ptr<Periodicity> periodicityType() const;

    // The account register. Notifying.
    [[nodiscard]] QDateTime transactionPeriodBeginDate() const;
    void setTransactionPeriodBeginDate(const QDateTime& date);
    [[nodiscard]] QDateTime transactionPeriodEndDate() const;
    void setTransactionPeriodEndDate(const QDateTime& date);
    // 0 day, 1 week, 2 month (the default), 3 custom. Stored only when it changes what is read
    // or nothing is stored yet.
    [[nodiscard]] qint32 balancePeriodType() const;
    void setBalancePeriodType(qint32 type);
    [[nodiscard]] bool showDeletedRecords() const;
    void setShowDeletedRecords(bool show);

    [[nodiscard]] bool showNotPlanBudget() const;
    void setShowNotPlanBudget(bool show);
    [[nodiscard]] bool showCategoryListHint() const;
    void setShowCategoryListHint(bool show);
    [[nodiscard]] qint32 qifDateFormatType() const;
    void setQifDateFormatType(qint32 type);
    [[nodiscard]] qint32 qifAccountType() const;
    void setQifAccountType(qint32 type);

    // Report filter. The lists and the two numbers notify; the dates do not.
    [[nodiscard]] std::optional<QList<std::shared_ptr<Balance>>> reportsCashFlow() const;
    // Also makes the future-balance selection the same accounts, in one write.
    void setReportsCashFlow(const QList<std::shared_ptr<Balance>>& accounts);
    [[nodiscard]] std::optional<QList<std::shared_ptr<TransactionType>>>
    reportsTransactionType() const;
    void setReportsTransactionType(const QList<std::shared_ptr<TransactionType>>& types);
    [[nodiscard]] std::optional<QList<std::shared_ptr<Categories>>> reportsCategory() const;
    void setReportsCategory(const QList<std::shared_ptr<Categories>>& categories);
    [[nodiscard]] std::optional<QList<std::shared_ptr<ClassType>>> reportsClassType() const;
    void setReportsClassType(const QList<std::shared_ptr<ClassType>>& classes);
    [[nodiscard]] std::optional<QList<std::shared_ptr<Payee>>> reportsPayee() const;
    void setReportsPayee(const QList<std::shared_ptr<Payee>>& payees);
    [[nodiscard]] qint32 reportsGroup() const;
    void setReportsGroup(qint32 group);
    [[nodiscard]] qint32 reportsClearedType() const;
    void setReportsClearedType(qint32 type);
    [[nodiscard]] QDateTime reportsBeginDate() const;
    // No date stores the empty text, which reads as the default.
    void setReportsBeginDate(const QDateTime& date);
    [[nodiscard]] QDateTime reportsEndDate() const;
    void setReportsEndDate(const QDateTime& date);

    // Future-balance chart. The selection notifies.
    [[nodiscard]] std::optional<QList<std::shared_ptr<Balance>>> futureBalanceArray() const;
    void setFutureBalanceArray(const QList<std::shared_ptr<Balance>>& accounts);
    [[nodiscard]] bool futureBalanceShowMergedData() const;
    void setFutureBalanceShowMergedData(bool merged);
    // Appends the account (again, when it is there already). With nothing stored the selection
    // starts from every live cash account and then every live credit card. Null does nothing.
    void futureBalanceArrayAddItem(const std::shared_ptr<Balance>& account);
    // Drops the account's first place in the same starting selection and stores the rest, also
    // when the account was not there.
    void futureBalanceArrayRemoveItem(const std::shared_ptr<Balance>& account);

    // Export filter. Only the cleared type notifies.
    [[nodiscard]] std::optional<QList<std::shared_ptr<Balance>>> exportCashFlow() const;
    void setExportCashFlow(const QList<std::shared_ptr<Balance>>& accounts);
    [[nodiscard]] std::optional<QList<std::shared_ptr<TransactionType>>>
    exportTransactionType() const;
    void setExportTransactionType(const QList<std::shared_ptr<TransactionType>>& types);
    [[nodiscard]] std::optional<QList<std::shared_ptr<Categories>>> exportCategory() const;
    void setExportCategory(const QList<std::shared_ptr<Categories>>& categories);
    [[nodiscard]] std::optional<QList<std::shared_ptr<ClassType>>> exportClassType() const;
    void setExportClassType(const QList<std::shared_ptr<ClassType>>& classes);
    [[nodiscard]] std::optional<QList<std::shared_ptr<Payee>>> exportPayee() const;
    void setExportPayee(const QList<std::shared_ptr<Payee>>& payees);
    [[nodiscard]] qint32 exportClearedType() const;
    void setExportClearedType(qint32 type);
    [[nodiscard]] QDateTime exportBeginDate() const;
    void setExportBeginDate(const QDateTime& date);
    [[nodiscard]] QDateTime exportEndDate() const;
    void setExportEndDate(const QDateTime& date);

    // Bookkeeping, none notifying. A stored value of the wrong kind reads as 0 or no date. The
    // setters of stored dates and texts ignore no date and a null text.
    [[nodiscard]] qint32 countDirectConnectButtonTap() const;
    void setCountDirectConnectButtonTap(qint32 count);
    [[nodiscard]] QDateTime lastDirectConnectDateForCashFlowPK(const QString& accountKey) const;
    void setLastDirectConnectDate(const QDateTime& date, const QString& accountKey);
    // "lastDirectConnectDateForCashFlowPK" followed by the account's key.
    [[nodiscard]] static QString lastDirectConnectKey(const QString& accountKey);
    [[nodiscard]] QDateTime dateSendAnalyticsStatistics() const;
    void setDateSendAnalyticsStatistics(const QDateTime& date);
    [[nodiscard]] QString lastUpdateBankInfoAppVersion() const;
    void setLastUpdateBankInfoAppVersion(const QString& version);
    [[nodiscard]] QString lastVersionNumber() const;
    void setLastVersionNumber(const QString& version);

    // Review state of this profile, none notifying. The date is when the page was last shown
    // or the user rated; setting it also makes it the profile's review reference date, and no
    // date stores the empty text.
    [[nodiscard]] QDateTime dateOfFirstAskForReview() const;
    void setDateOfFirstAskForReview(const QDateTime& date);
    [[nodiscard]] bool needReviewAppear() const;
    void setNeedReviewAppear(bool need);
    // YES, once, when another device's review date is at least a whole week old and this
    // device has not shown the page; this device's entry then records that it did.
    [[nodiscard]] bool mustReviewAppearing();
    // Whether the report shows the review page now; qualifies says the report on screen has
    // the data that makes the question worthwhile.
    [[nodiscard]] bool needReviewAppearNow(bool qualifies);
    // The user went to rate: this device's entry and this profile's state say so.
    void setRated();

    // Always YES; kept as operations so that the screens asking them need no change should they
    // ever become choices.
    [[nodiscard]] bool showBalanceAdjasment() const;
    // A backup is made before every device-to-device synchronisation.
    [[nodiscard]] bool createBackupBeforeSync() const;

    // Whole calendar days from begin to end, plus one: one and the same day is 1. Days of 23 or
    // 25 hours count as whole days.
    [[nodiscard]] static qint32 periodLenght(const QDateTime& begin, const QDateTime& end);

    // In memory only; NO in a new store.
    [[nodiscard]] bool showiCloudVersionWarning() const;
    void setShowiCloudVersionWarning(bool show);

    // The app-wide defaults every installation starts from: rates updated automatically, no
    // cloud, reminders shown a day ahead. Kept in memory, never written; call once at launch.
    static void registerAppWideDefaults();

    // App-wide values. Without a profile list the two mirrored flags answer the user defaults.
    [[nodiscard]] static bool autoUpdateCurrency();
    static void setAutoUpdateCurrency(bool autoUpdate);
    [[nodiscard]] static QString useiCloudKey();
    [[nodiscard]] static bool useiCloudFromUserDefaults();
    static void setUseiCloudFromUserDefaults(bool use);
    [[nodiscard]] static bool useiCloud();
    static void setUseiCloud(bool use);
    // Null when never stored.
    [[nodiscard]] static QString lastWhatsNewAppVersion();
    // A null text removes the entry.
    static void setLastWhatsNewAppVersion(const QString& version);

    // Days of use counted since the counter was last reset, app-wide; 0 (also when absent or
    // not a number) means counting has not started. Safe from any thread.
    [[nodiscard]] static qint32 countOfAppLoads();
    // Also makes now the last counted day (and the open profile's review reference date), or
    // clears that day for 0.
    static void setCountOfAppLoads(qint32 count);
    // Counts today as a day of use when it is a new calendar day and the open profile holds
    // more than 4 of the user's transactions. On the third counted day the main thread offers
    // the program's other editions (showGetDorvask) and moves the counter on to 4, or, without
    // an internet connection, says so and leaves it at 3 for the next start. A counter above 4
    // goes back to 4. Runs off the main thread.
    static void incCountOfAppLoads();
    // The last counted day; no date when none is stored or the value is not a date.
    [[nodiscard]] static QDateTime dateOfLastAppLoads();
    // A date is stored and also becomes the open profile's review reference date; no date
    // stores the empty text.
    static void setDateOfLastAppLoads(const QDateTime& date);
    // Keeps the date under the open profile's key in the user defaults; no date, or no open
    // profile, does nothing.
    static void setRateAppearForProfile(const QDateTime& date);
    // The open profile's review reference date; no date when absent or not a date.
    [[nodiscard]] static QDateTime rateAppearForProfile();
    // Test seam: called at the start of every incCountOfAppLoads(), on the thread that counts.
    // Null removes it.
    static void setIncCountOfAppLoadsObserverForTesting(std::function<void()> observer);

    // The review prompt of the plan-versus-fact report, decided across the user's devices:
    // each keeps an entry in the cloud key-value store under its identifier ("canReview" 1 once
    // it showed the page or the user rated from it, "dateOfLastReviewFailure" when). Without
    // that store every decision answers NO.
    //
    // The latest date of all devices' entries; entries that are not dictionaries, and dates
    // that are not dates, are skipped. No date without the store or any date.
    [[nodiscard]] static QDateTime lastDateOfAllReviewDates();

    // The calendar weeks between the two moments, as whole weeks: 13 days are one.
    [[nodiscard]] static qint64 wholeWeeksBetween(const QDateTime& from, const QDateTime& to);

    // The calendar unit of a register period kind (0 day, 1 week, 2 month, 3 year); any other
    // value is no unit, and the caller takes the length from periodLenght().
    [[nodiscard]] static periodmethods::CalendarUnit convertFiltrType(int filtrType);

    // Interface language.
    [[nodiscard]] static QString localizedBundle();
    static void setLanguage(const QString& languageCode);
    [[nodiscard]] static QString currentLanguage();
    [[nodiscard]] static QList<QVariantMap> allLocalizedArray();

    // Feedback service, with the account the program was built with.
    [[nodiscard]] static QString feedbackURL();
    [[nodiscard]] static QString feedbackCurrentDeviceKey();
    [[nodiscard]] static QString feedbackCurrentDeviceSecret();
    // Asking for help with a translation, in the contact form.
    [[nodiscard]] static FeedbackRequest contactImproveLocalizationRequest();
    // The full support interface, as the about page opens it.
    [[nodiscard]] static FeedbackRequest feedbackShowFromAboutRequest();
    // Hand the request to the feedback client over the parent; nothing without a client.
    static void contactImproveLocalization(QObject* parent);
    static void feedbackShowFromAbout(QObject* parent);

protected:
    // The stored value; invalid when absent.
    [[nodiscard]] QVariant value(const QString& key) const;
    [[nodiscard]] bool contains(const QString& key) const;
    // Changes the dictionary under one hold of the lock and asks for the write behind;
    // observers hear of it after the lock is let go.
    void change(const std::function<void(QVariantMap&)>& edit, bool notify);
    void setValue(const QString& key, const QVariant& value, bool notify);

    [[nodiscard]] qint32 integerValue(const QString& key, qint32 defaultValue) const;
    [[nodiscard]] bool flagValue(const QString& key, bool defaultValue) const;
    void setInteger(const QString& key, qint32 value, bool notify);
    void setFlag(const QString& key, bool value, bool notify);
    // Local time; the default when absent or not a date.
    [[nodiscard]] QDateTime dateValue(const QString& key,
                                      const std::function<QDateTime()>& defaultDate) const;
    // Ignores no date and, since the file cannot carry it, a date too far from today.
    void setDate(const QString& key, const QDateTime& date, bool notify);

private:
    void load();
    // Moves an unreadable file out of the way without replacing anything; the name it is kept
    // under, empty when it could not be moved.
    [[nodiscard]] QString moveAside() const;
    // Removes the temporary files of writes that were cut short: those not newer than the file
    // itself (all of them when there is no file).
    void removeStaleWriteFiles() const;
    // Writes the dictionary when a change waits for it (or always, when forced), one write at a
    // time; true when the file then holds every change.
    [[nodiscard]] bool writePending(bool force);
    [[nodiscard]] bool writePendingHoldingFile(bool force);
    [[nodiscard]] bool fileBehindLocked() const;

    [[nodiscard]] QDateTime textDateValue(const QString& key,
                                          const std::function<QDateTime()>& defaultDate) const;
    void setTextDate(const QString& key, const QDateTime& date, bool notify);
    [[nodiscard]] QString textValue(const QString& key) const;
    void setText(const QString& key, const QString& text);
    [[nodiscard]] QString storedKey(const QString& key) const;
    void setStoredKey(const QString& key, const QString& primaryKey);
    [[nodiscard]] std::optional<QStringList> storedKeys(const QString& key) const;
    // Used only where it is defined, beside the entity accessors.
    template <class Entity>
    [[nodiscard]] std::optional<QList<std::shared_ptr<Entity>>> entityList(const QString& key,
                                                                           bool nilWhenEmpty) const;
    void setStoredKeys(const QString& key, const QStringList& primaryKeys, bool notify);
    [[nodiscard]] std::optional<QList<std::shared_ptr<Balance>>> futureBalanceStart() const;

    const QString m_path;
    mutable std::recursive_mutex m_mutex;
    QVariantMap m_dictionary;
    // Guarded by m_mutex. Whether the file may differ from m_dictionary: a change not written
    // yet, a failed write, or no file read at all.
    bool m_fileBehind = true;
    // Guarded by m_mutex. A change waits for the file; which change was the last.
    bool m_writeWanted = false;
    quint64 m_changeNumber = 0;
    int m_fileWrites = 0;
    int m_holdDepth = 0;
    bool m_notifyWhenReleased = false;
    bool m_writingStopped = false;
    std::atomic<bool> m_showiCloudVersionWarning{false};
    // Taken before m_mutex, for the whole of a write, so that writes never interleave and an
    // older dictionary never replaces a newer one.
    std::mutex m_fileMutex;
    std::unique_ptr<SettingsWriteBehind> m_writeBehind;
};

} // namespace dorvask
