#include "foundation/Log.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "storage/AccountSystemInfo.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/OpenProfile.h"
#include "storage/ProfileListAccess.h"
#include "storage/SettingsKeys.h"

#include <limits>
#include <mutex>
#include <utility>

namespace dorvask {

namespace keys = settingskeys;

namespace {

// The support topic both feedback requests are filed under.
constexpr int kFeedbackTopicId = 11020;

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

ServiceRow serviceRow()
{
    ServiceRow row;
    row.list = OpenProfile::accountProvider();
    if (row.list)
        row.info = row.list->systemInfo();
    return row;
}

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
    if (const ServiceRow row = serviceRow(); row.info)
        return row.info->autoUpdateCurrency();
    return UserDefaults::standard().boolForKey(keys::kAutoUpdateCurrency);
}

void BaseSettingsHandler::setAutoUpdateCurrency(bool autoUpdate)
{
    UserDefaults::standard().setBool(autoUpdate, keys::kAutoUpdateCurrency);
    synchronizeDefaults();
    if (const ServiceRow row = serviceRow(); row.info) {
        row.info->setAutoUpdateCurrency(autoUpdate);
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
    if (version.isNull())
        UserDefaults::standard().removeObject(keys::kLastWhatsNewAppVersion);
    else
        UserDefaults::standard().setObject(version, keys::kLastWhatsNewAppVersion);
    synchronizeDefaults();
}

// The day-of-use counter. Counting reads and writes the value from the thread pool, so one
// lock keeps two countings from losing one of them.

namespace {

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

qint32 storedCountOfAppLoads()
{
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

} // namespace

qint32 BaseSettingsHandler::countOfAppLoads()
{
    std::lock_guard lock(appLoadsMutex());
    return storedCountOfAppLoads();
}

void BaseSettingsHandler::setCountOfAppLoads(qint32 count)
{
    std::lock_guard lock(appLoadsMutex());
    storeCountOfAppLoads(count);
}

void BaseSettingsHandler::incCountOfAppLoads()
{
    std::function<void()> observer;
    {
        std::lock_guard lock(appLoadsMutex());
        observer = appLoadsObserver();
    }
    if (observer)
        observer();
    std::lock_guard lock(appLoadsMutex());
    const qint32 count = storedCountOfAppLoads();
    if (count < std::numeric_limits<qint32>::max())
        storeCountOfAppLoads(count + 1);
}

void BaseSettingsHandler::setIncCountOfAppLoadsObserverForTesting(std::function<void()> observer)
{
    std::lock_guard lock(appLoadsMutex());
    appLoadsObserver() = std::move(observer);
}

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
