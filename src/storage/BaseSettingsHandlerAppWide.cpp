/*
 * Keeps the settings shared by the whole installation and turns them into calls on the user
 * defaults, the profile list's service row, the string tables and the feedback client. Two flags
 * live both in the defaults and in the service row; reads prefer the row and fall back to the
 * defaults while there is none. The day-of-use counter moves on by at most one per calendar day,
 * and when it stands at 3 an offer is queued for the main thread. Counter, day and test observer
 * share one mutex, which is released before the database is asked or anything is shown.
 */
#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "model/Transaction.h"
#include "model/UserAccount.h"
#include "platform/NetworkReachability.h"
#include "storage/AccountSystemInfo.h"
#include "storage/BaseProvider.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/LogicObject.h"
#include "storage/OpenProfile.h"
#include "storage/ProfileListAccess.h"
#include "storage/ProfileRefreshLogic.h"
#include "storage/SettingsKeys.h"

#include <limits>
#include <mutex>
#include <utility>

namespace dorvask {

namespace keys = settingskeys;

namespace {

// The support topic both feedback requests are filed under.
constexpr int kFeedbackTopicId = 11020;

// A failed write is only logged, so callers carry on and get no sign that the value may not have
// reached storage.
void synchronizeDefaults()
{
    if (!UserDefaults::standard().synchronize())
        logMessage(QStringLiteral("Could not write the user defaults"));
}

// The profile list's service row with its list; either may be missing before the shell made
// the list.
struct ServiceRow
{
    std::shared_ptr<ProfileListAccess> list;
    std::shared_ptr<AccountSystemInfo> info;
};

// The row is fetched through the list, so a non-null info implies a non-null list. Callers rely on
// this when they test info alone and then use list.
ServiceRow serviceRow()
{
    ServiceRow row;
    row.list = OpenProfile::accountProvider();
    if (row.list)
        row.info = row.list->systemInfo();
    return row;
}

// Builds the fields common to both feedback requests; a caller may insert further ones into the
// returned map.
QMap<QString, QString> feedbackFields(const QString& type)
{
    return {
        {QStringLiteral("Type"), type},
        {QStringLiteral("Platform"), QStringLiteral("Mobile")},
        {QStringLiteral("App"), QStringLiteral("Dorvask")},
    };
}

} // namespace

void BaseSettingsHandler::registerAppWideDefaults()
{
    // Registered as texts, the way the user defaults have always carried them.
    UserDefaults::standard().registerDefaults({
        {keys::kAutoUpdateCurrency, QStringLiteral("YES")},
        {keys::kUseiCloud, QStringLiteral("NO")},
        {keys::kShowLocalNotifications, QStringLiteral("YES")},
        {keys::kNotifiedSettings, 3},
    });
}

// Mirrored flags. The user defaults are the installation's own copy; the service row is what the
// profile list and its synchronisation read.

bool BaseSettingsHandler::autoUpdateCurrency()
{
    // The service row wins over the defaults when the two differ; the defaults answer only while
    // there is no row.
    if (const ServiceRow row = serviceRow(); row.info)
        return row.info->autoUpdateCurrency();
    return UserDefaults::standard().boolForKey(keys::kAutoUpdateCurrency);
}

// The defaults are written whether or not a row exists, so the choice is kept even before the
// profile list is there.
void BaseSettingsHandler::setAutoUpdateCurrency(bool autoUpdate)
{
    UserDefaults::standard().setBool(autoUpdate, keys::kAutoUpdateCurrency);
    synchronizeDefaults();
    if (const ServiceRow row = serviceRow(); row.info) {
        row.info->setAutoUpdateCurrency(autoUpdate);
        // Comes after the setter, so that the list is updated with the new value already in the
        // row.
        row.list->updateSystemInfo();
    }
}

QString BaseSettingsHandler::useiCloudKey()
{
    return keys::kUseiCloud;
}

bool BaseSettingsHandler::useiCloudFromUserDefaults()
{
    synchronizeDefaults();
    return UserDefaults::standard().boolForKey(keys::kUseiCloud);
}

// Changes the defaults alone. With a service row present, useiCloud() goes on returning the row's
// value; use setUseiCloud() to change both.
void BaseSettingsHandler::setUseiCloudFromUserDefaults(bool use)
{
    UserDefaults::standard().setBool(use, keys::kUseiCloud);
    synchronizeDefaults();
}

bool BaseSettingsHandler::useiCloud()
{
    if (const ServiceRow row = serviceRow(); row.info)
        return row.info->useiCloud();
    return UserDefaults::standard().boolForKey(keys::kUseiCloud);
}

void BaseSettingsHandler::setUseiCloud(bool use)
{
    if (const ServiceRow row = serviceRow(); row.info) {
        row.info->setUseiCloud(use);
        row.list->updateSystemInfo();
    }
    setUseiCloudFromUserDefaults(use);
}

QString BaseSettingsHandler::lastWhatsNewAppVersion()
{
    synchronizeDefaults();
    return UserDefaults::standard().stringForKey(keys::kLastWhatsNewAppVersion);
}

void BaseSettingsHandler::setLastWhatsNewAppVersion(const QString& version)
{
    // A null string removes the key, while an empty but non-null one is stored as a value.
    if (version.isNull())
        UserDefaults::standard().removeObject(keys::kLastWhatsNewAppVersion);
    else
        UserDefaults::standard().setObject(version, keys::kLastWhatsNewAppVersion);
    synchronizeDefaults();
}

// The day-of-use counter. Counting reads and writes the value from the thread pool, so one
// lock keeps two countings from losing one of them, and the counter and its day change together
// under it.

namespace {

// A day counts only when the profile holds more of the user's transactions than this.
constexpr qint64 kTransactionsForADayOfUse = 4;
// At 3 the offer is due; 4 means it has been made, and later days are folded back to 4 so that the
// count does not pass through 3 again.
constexpr qint32 kCountOfPromotion = 3;
constexpr qint32 kCountAfterPromotion = 4;

// The mutex is not recursive: code that holds it must not call countOfAppLoads() or
// setCountOfAppLoads(), which lock it themselves.
std::mutex& appLoadsMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<void()>& appLoadsObserver()
{
    static std::function<void()> observer;
    return observer;
}

// Expects the caller to hold the counter's lock. The result lies between 0 and the largest qint32,
// whatever is stored.
qint32 storedCountOfAppLoads()
{
    const QVariant value = UserDefaults::standard().objectForKey(keys::kCountOfAppLoads);
    // A date, a list or a dictionary under the key is no count at all.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
    case QMetaType::QString:
        break;
    default:
        return 0;
    }
    // Read as 64 bits so that the range can be checked before narrowing: -5 becomes 0, and
    // 3000000000 becomes 2147483647.
    const qint64 stored = UserDefaults::standard().integerForKey(keys::kCountOfAppLoads);
    if (stored < 0)
        return 0;
    return stored > std::numeric_limits<qint32>::max() ? std::numeric_limits<qint32>::max()
                                                       : qint32(stored);
}

void storeCountOfAppLoads(qint32 count)
{
    UserDefaults::standard().setInteger(count, keys::kCountOfAppLoads);
    synchronizeDefaults();
}

// Returns an invalid date unless the stored value is a valid QDateTime; a text under the key
// therefore counts as no date.
QDateTime storedDate(const QString& key)
{
    const QVariant value = UserDefaults::standard().objectForKey(key);
    if (value.typeId() != QMetaType::QDateTime || !value.toDateTime().isValid())
        return {};
    return value.toDateTime().toLocalTime();
}

// Compares local calendar days, not elapsed time: 23:50 and 00:10 are twenty minutes apart yet two
// different days. An invalid date matches no day, so a first use counts as a new one.
bool isSameCalendarDay(const QDateTime& date, const QDateTime& now)
{
    return date.isValid() && date.toLocalTime().date() == now.toLocalTime().date();
}

// Asks the database, so it is never called under the counter's lock.
qint64 openProfileTransactionCount()
{
    // Without an open profile or its transaction logic the answer is 0, which is below the
    // threshold, so no day is counted.
    const std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
    if (!provider)
        return 0;
    auto* transactions = provider->logicFor<TransactionRefreshLogic, Transaction>();
    return transactions != nullptr ? transactions->getTransactionsCount() : 0;
}

// Called with the counter's lock held.
void storeCountAndDayLocked(qint32 count)
{
    storeCountOfAppLoads(count);
    // A count of 0 also clears the day, which lets the same day be counted again after a reset.
    BaseSettingsHandler::setDateOfLastAppLoads(count != 0 ? Clock::now() : QDateTime());
}

// Runs on the main thread. Two countings close together may each have found the promotion
// due; the counter read again here lets only the first of them show it.
void offerOtherEditionsIfStillDue()
{
    {
        // This first look spares the user the connection alert when the offer is no longer due.
        // The lock is dropped before the network check and the alert.
        std::lock_guard lock(appLoadsMutex());
        if (storedCountOfAppLoads() != kCountOfPromotion)
            return;
    }
    if (!NetworkReachability::current().isInternetReachable()) {
        // The counter stays, so the next start or return tries again.
        ShellHooks::current()->showAlertWithMessage(Strings::text("NoInternetConnection"));
        return;
    }
    {
        // The count may have changed while the lock was free, so it is checked again. Storing 4
        // under the same lock, before the offer is shown, makes a second queued call stop here.
        std::lock_guard lock(appLoadsMutex());
        if (storedCountOfAppLoads() != kCountOfPromotion)
            return;
        storeCountAndDayLocked(kCountAfterPromotion);
    }
    ShellHooks::current()->showGetDorvask();
}

} // namespace

qint32 BaseSettingsHandler::countOfAppLoads()
{
    std::lock_guard lock(appLoadsMutex());
    return storedCountOfAppLoads();
}

void BaseSettingsHandler::setCountOfAppLoads(qint32 count)
{
    std::lock_guard lock(appLoadsMutex());
    storeCountAndDayLocked(count);
}

QDateTime BaseSettingsHandler::dateOfLastAppLoads()
{
    return storedDate(keys::kDateOfLastAppLoads);
}

// Takes no lock of its own, because storeCountAndDayLocked() calls it with the counter's mutex
// held; locking here would deadlock. A valid date is also noted for the last used profile.
void BaseSettingsHandler::setDateOfLastAppLoads(const QDateTime& date)
{
    if (date.isValid()) {
        UserDefaults::standard().setObject(date, keys::kDateOfLastAppLoads);
        synchronizeDefaults();
        setRateAppearForProfile(date);
        return;
    }
    // A text replaces the date, and storedDate() reads any text as an invalid date. The date noted
    // for the profile is left as it was.
    UserDefaults::standard().setObject(QStringLiteral(""), keys::kDateOfLastAppLoads);
    synchronizeDefaults();
}

void BaseSettingsHandler::setRateAppearForProfile(const QDateTime& date)
{
    if (!date.isValid())
        return;
    const std::shared_ptr<ProfileListAccess> profiles = OpenProfile::accountProvider();
    const std::shared_ptr<UserAccount> profile = profiles ? profiles->lastAccount() : nullptr;
    if (!profile || profile->primaryKey().isEmpty())
        return;
    // The profile's primary key is itself the defaults key, so each profile has its own date.
    UserDefaults::standard().setObject(date, profile->primaryKey());
    synchronizeDefaults();
}

QDateTime BaseSettingsHandler::rateAppearForProfile()
{
    const std::shared_ptr<ProfileListAccess> profiles = OpenProfile::accountProvider();
    const std::shared_ptr<UserAccount> profile = profiles ? profiles->lastAccount() : nullptr;
    if (!profile || profile->primaryKey().isEmpty())
        return {};
    return storedDate(profile->primaryKey());
}

// Takes the day's count in two steps: a first check without the lock, then the same check and the
// update under it. With 2 stored yesterday and 5 transactions, the count becomes 3 and the offer
// is queued; a second call on that day adds nothing.
void BaseSettingsHandler::incCountOfAppLoads()
{
    std::function<void()> observer;
    {
        std::lock_guard lock(appLoadsMutex());
        // Copied under the lock but called outside it, so the observer may itself use the
        // counter's locking methods.
        observer = appLoadsObserver();
    }
    if (observer)
        observer();

    // One reading of the clock serves both day checks, so midnight passing between them cannot
    // change the answer. The database is asked only when the day is new.
    const QDateTime now = Clock::now();
    const bool newDay = !isSameCalendarDay(dateOfLastAppLoads(), now);
    const bool dayOfUse = newDay && openProfileTransactionCount() > kTransactionsForADayOfUse;

    bool promotionDue = false;
    {
        std::lock_guard lock(appLoadsMutex());
        qint32 count = storedCountOfAppLoads();
        // Another counting may have taken this day while the database was asked.
        if (dayOfUse && !isSameCalendarDay(dateOfLastAppLoads(), now) &&
            count < std::numeric_limits<qint32>::max()) {
            // The upper bound in the condition keeps this from overflowing.
            ++count;
            storeCountAndDayLocked(count);
        }
        // Tested even when no day was added, so a count still at 3 queues the offer again. A new
        // day on top of 4 gives 5, which the other branch stores back as 4.
        if (count == kCountOfPromotion)
            promotionDue = true;
        else if (count > kCountAfterPromotion)
            storeCountAndDayLocked(kCountAfterPromotion);
    }
    // Queued after the lock is released, since the offer takes the same lock.
    if (promotionDue)
        onMain(offerOtherEditionsIfStillDue);
}

// An empty function removes the observer, as incCountOfAppLoads() tests it before calling.
void BaseSettingsHandler::setIncCountOfAppLoadsObserverForTesting(std::function<void()> observer)
{
    std::lock_guard lock(appLoadsMutex());
    appLoadsObserver() = std::move(observer);
}

// Maps 0 to 3 onto day, week, month and year; any other number, negative ones included, gives no
// unit.
periodmethods::CalendarUnit BaseSettingsHandler::convertFiltrType(int filtrType)
{
    switch (filtrType) {
    case 0:
        return periodmethods::kCalendarUnitDay;
    case 1:
        return periodmethods::kCalendarUnitWeek;
    case 2:
        return periodmethods::kCalendarUnitMonth;
    case 3:
        return periodmethods::kCalendarUnitYear;
    default:
        return periodmethods::kCalendarUnitNone;
    }
}

// Interface language.

QString BaseSettingsHandler::localizedBundle()
{
    return Strings::localizedBundle();
}

void BaseSettingsHandler::setLanguage(const QString& languageCode)
{
    Strings::setLanguage(languageCode);
}

QString BaseSettingsHandler::currentLanguage()
{
    return Strings::currentLanguage();
}

QList<QVariantMap> BaseSettingsHandler::allLocalizedArray()
{
    return Strings::allLocalizedArray();
}

// Feedback service.

QString BaseSettingsHandler::feedbackURL()
{
    return FeedbackClient::buildConfiguration().site;
}

QString BaseSettingsHandler::feedbackCurrentDeviceKey()
{
    return FeedbackClient::buildConfiguration().consumerKey;
}

QString BaseSettingsHandler::feedbackCurrentDeviceSecret()
{
    return FeedbackClient::buildConfiguration().consumerSecret;
}

// Builds the request without showing it, so its contents can be examined apart from the client.
// Unlike the support request, it carries a localized message under "Text" and opens the contact
// form.
FeedbackRequest BaseSettingsHandler::contactImproveLocalizationRequest()
{
    FeedbackRequest request;
    request.configuration = FeedbackClient::buildConfiguration();
    request.customFields = feedbackFields(QStringLiteral("Translation"));
    request.customFields.insert(QStringLiteral("Text"),
                                Strings::text("ContactImproveLocalizationMessage"));
    request.topicId = kFeedbackTopicId;
    request.form = FeedbackRequest::Form::ContactForm;
    return request;
}

FeedbackRequest BaseSettingsHandler::feedbackShowFromAboutRequest()
{
    FeedbackRequest request;
    request.configuration = FeedbackClient::buildConfiguration();
    request.customFields = feedbackFields(QStringLiteral("Support Request"));
    request.topicId = kFeedbackTopicId;
    request.form = FeedbackRequest::Form::SupportInterface;
    return request;
}

void BaseSettingsHandler::contactImproveLocalization(QObject* parent)
{
    FeedbackClient::show(contactImproveLocalizationRequest(), parent);
}

void BaseSettingsHandler::feedbackShowFromAbout(QObject* parent)
{
    FeedbackClient::show(feedbackShowFromAboutRequest(), parent);
}

} // namespace dorvask
