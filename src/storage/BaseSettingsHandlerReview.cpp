/*
 * Decides when the page asking the user for a review is shown, and records that it was. A
 * key-value store shared between the user's devices holds one dictionary per device id, with a
 * flag and the date of the last ask, while this device's settings hold the first-ask date and a
 * flag that allows another ask. needReviewAppearNow is the main decision and first gives way to
 * mustReviewAppearing, which follows the other devices. Both write their outcome before returning
 * true, so calling them is not a plain query. Exceptions are logged and count as "do not show".
 */
#include "foundation/Clock.h"
#include "foundation/DeviceGetId.h"
#include "foundation/Log.h"
#include "model/Balance.h"
#include "storage/BaseProvider.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/LogicObject.h"
#include "storage/OpenProfile.h"
#include "storage/ProfileRefreshLogic.h"
#include "storage/SettingsKeys.h"
#include "storage/SharedKeyValueStore.h"

#include <exception>

namespace dorvask {

namespace keys = settingskeys;

namespace {

// Another device's review this long ago brings the page here too.
constexpr qint64 kWeeksAfterOtherDevice = 1;
// This long after the page was last shown (or the user rated), it may come once more.
constexpr qint64 kWeeksBetweenAsks = 2;

// Entries come from the user's other devices: only a dictionary is an entry.
QVariantMap entryFrom(const QVariant& value)
{
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

// Empty both when this device has no entry yet and when the stored value is not a dictionary, so
// callers can insert into the result either way.
QVariantMap thisDeviceEntry(const SharedKeyValueStore& store)
{
    return entryFrom(store.dictionaryRepresentation().value(DeviceGetId::getDeviceId()));
}

// True means this device has had its final ask or the user has rated, which stops further asks.
// The number may come back as any of several numeric types, hence the list; a missing value or a
// string counts as not set.
bool canReviewIsSet(const QVariantMap& entry)
{
    const QVariant value = entry.value(keys::kCanReview);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
        return value.toLongLong() == 1;
    default:
        return false;
    }
}

// Callers pass the full entry they read and amended, so its other fields are carried along. A
// failed synchronisation is only logged, and the decision already taken stands.
void storeThisDeviceEntry(SharedKeyValueStore& store, const QVariantMap& entry)
{
    store.setObject(entry, DeviceGetId::getDeviceId());
    if (!store.synchronize())
        logMessage(QStringLiteral("The review entry of this device was not synchronised"));
}

// Live accounts of every kind in the open profile.
int openProfileAccountCount()
{
    const std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
    if (!provider)
        return 0;
    auto* accounts = provider->logicFor<BalanceRefreshLogic, Balance>();
    if (accounts == nullptr)
        return 0;
    int count = 0;
    // Adds up the counts of account types 0 to 3. No open profile or no account logic counts as 0,
    // which keeps needReviewAppearNow below its minimum of two.
    for (qint32 type = 0; type <= 3; ++type)
        count += accounts->getStatisticBalanceCount(type);
    return count;
}

} // namespace

// Counts completed weeks, with 0 for invalid dates or a reversed range. From the 1st at 10:00 to
// the 15th at 09:00 there are 14 calendar days, so the first estimate is 2; the 1st plus 14 days
// is 10:00, later than the end, so the result is 1.
qint64 BaseSettingsHandler::wholeWeeksBetween(const QDateTime& from, const QDateTime& to)
{
    if (!from.isValid() || !to.isValid() || to < from)
        return 0;
    // Stepped on the calendar, so a week across a change of summer time is still a week.
    const QDateTime start = from.toLocalTime();
    qint64 weeks = start.date().daysTo(to.toLocalTime().date()) / 7;
    while (weeks > 0 && start.addDays(7 * weeks) > to)
        --weeks;
    return weeks;
}

// The latest last-ask date over all entries, this device's own included. Invalid when the store is
// unavailable or no entry holds a usable date.
QDateTime BaseSettingsHandler::lastDateOfAllReviewDates()
{
    const std::shared_ptr<SharedKeyValueStore> store = SharedKeyValueStore::current();
    if (!store->isAvailable())
        return {};
    store->synchronize();
    QDateTime latest;
    const QVariantMap all = store->dictionaryRepresentation();
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        // A foreign value of another kind cannot be compared; it is skipped rather than
        // letting it stop every decision.
        const QVariant date = entryFrom(it.value()).value(keys::kDateOfLastReviewFailure);
        if (date.typeId() != QMetaType::QDateTime || !date.toDateTime().isValid())
            continue;
        if (!latest.isValid() || date.toDateTime() > latest)
            latest = date.toDateTime();
    }
    return latest.isValid() ? latest.toLocalTime() : QDateTime();
}

QDateTime BaseSettingsHandler::dateOfFirstAskForReview() const
{
    return dateValue(keys::kDateOfFirstAskForReview, {});
}

// A valid date is also written as the profile's own date, which needReviewAppearNow prefers over
// this one. An invalid date leaves the profile's date as it is.
void BaseSettingsHandler::setDateOfFirstAskForReview(const QDateTime& date)
{
    if (date.isValid()) {
        setDate(keys::kDateOfFirstAskForReview, date, false);
        setRateAppearForProfile(date);
    } else {
        setValue(keys::kDateOfFirstAskForReview, QStringLiteral(""), false);
    }
}

bool BaseSettingsHandler::needReviewAppear() const
{
    return flagValue(keys::kNeedReviewAppear, false);
}

void BaseSettingsHandler::setNeedReviewAppear(bool need)
{
    setFlag(keys::kNeedReviewAppear, need, false);
}

// True when this device's flag is not set and the latest ask on record is at least one whole week
// old. It then sets the flag to 1, so a later call declines.
bool BaseSettingsHandler::mustReviewAppearing()
{
    try {
        const std::shared_ptr<SharedKeyValueStore> store = SharedKeyValueStore::current();
        if (!store->isAvailable())
            return false;
        store->synchronize();
        QVariantMap entry = thisDeviceEntry(*store);
        const QDateTime latest = lastDateOfAllReviewDates();
        if (!entry.isEmpty() && canReviewIsSet(entry))
            return false;
        const QDateTime now = Clock::now();
        // Only the latest date counts: with asks 10 and 3 days ago the distance is 3 days, which
        // is 0 whole weeks, and the page stays away.
        if (!latest.isValid() || wholeWeeksBetween(latest, now) < kWeeksAfterOtherDevice)
            return false;
        setNeedReviewAppear(false);
        entry.insert(keys::kCanReview, 1);
        entry.insert(keys::kDateOfLastReviewFailure, now);
        setDateOfFirstAskForReview(now);
        storeThisDeviceEntry(*store, entry);
        return true;
    } catch (const std::exception& error) {
        logMessage(QStringLiteral("CRASH mustReviewAppearing %1")
                       .arg(QString::fromLocal8Bit(error.what())));
    } catch (...) {
        logMessage(QStringLiteral("CRASH mustReviewAppearing"));
    }
    return false;
}

// The page can come twice by this path. The first time needs two accounts, a true qualifies, no
// flag and no reference date; the second needs two whole weeks since the reference date and the
// need flag still set, and it closes the matter by setting the flag to 1.
bool BaseSettingsHandler::needReviewAppearNow(bool qualifies)
{
    try {
        QDateTime reference = rateAppearForProfile();
        if (!reference.isValid())
            reference = dateOfFirstAskForReview();
        const std::shared_ptr<SharedKeyValueStore> store = SharedKeyValueStore::current();
        if (!store->isAvailable())
            return false;
        store->synchronize();
        QVariantMap entry = thisDeviceEntry(*store);
        // Another device asked a while ago: this one asks too, whatever this report holds.
        if (mustReviewAppearing())
            return true;
        // Leaves before anything is written, so a profile that is still too small does not use up
        // the first ask.
        if (openProfileAccountCount() < 2 || !qualifies)
            return false;
        const bool canReview = canReviewIsSet(entry);
        if (canReview || reference.isValid()) {
            const QDateTime now = Clock::now();
            // With a reference on 1 March at noon, 14 March gives 1 week and no ask; 15 March at
            // noon gives 2 and allows it.
            if (!canReview && wholeWeeksBetween(reference, now) >= kWeeksBetweenAsks &&
                needReviewAppear()) {
                setNeedReviewAppear(false);
                entry.insert(keys::kCanReview, 1);
                setDateOfFirstAskForReview(now);
                entry.insert(keys::kDateOfLastReviewFailure, now);
                storeThisDeviceEntry(*store, entry);
                return true;
            }
            storeThisDeviceEntry(*store, entry);
            return false;
        }
        // The first ask stores 0, not 1, and raises the need flag; together these leave the way
        // open for the second ask.
        entry.insert(keys::kCanReview, 0);
        setNeedReviewAppear(true);
        storeThisDeviceEntry(*store, entry);
        return true;
    } catch (const std::exception& error) {
        logMessage(QStringLiteral("CRASH needReviewAppearNow: %1")
                       .arg(QString::fromLocal8Bit(error.what())));
    } catch (...) {
        logMessage(QStringLiteral("CRASH needReviewAppearNow:"));
    }
    return false;
}

// Ends the asking after the user has rated. The local date and flag are updated even when the
// shared store is unavailable; only the shared entry is skipped then.
void BaseSettingsHandler::setRated()
{
    try {
        const std::shared_ptr<SharedKeyValueStore> store = SharedKeyValueStore::current();
        const bool shared = store->isAvailable();
        QVariantMap entry;
        if (shared) {
            store->synchronize();
            entry = thisDeviceEntry(*store);
        }
        const QDateTime now = Clock::now();
        entry.insert(keys::kCanReview, 1);
        entry.insert(keys::kDateOfLastReviewFailure, now);
        setDateOfFirstAskForReview(now);
        setNeedReviewAppear(false);
        if (shared)
            storeThisDeviceEntry(*store, entry);
    } catch (const std::exception& error) {
        logMessage(QStringLiteral("CRASH setRated %1").arg(QString::fromLocal8Bit(error.what())));
    } catch (...) {
        logMessage(QStringLiteral("CRASH setRated"));
    }
}

} // namespace dorvask
