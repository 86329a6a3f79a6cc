/*
 * Keeps a profile's settings in one in-memory dictionary and lets a property list file follow
 * behind it. Setters of stored values end in change(), which edits under m_mutex, marks and
 * numbers the change and asks the write-behind worker for a write. Getters copy one value out
 * under the same lock, convert it afterwards and fall back to a default when it is absent or of
 * the wrong kind. Every write passes through writePendingHoldingFile(), which takes its snapshot
 * under m_mutex but works on the disk holding only m_fileMutex. Where both locks are needed,
 * m_fileMutex is taken first.
 */
#include "storage/BaseSettingsHandler.h"

#include "foundation/DateWithString.h"
#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/PropertyList.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "model/Periodicity.h"
#include "storage/BaseProvider.h"
#include "storage/OpenProfile.h"
#include "storage/SettingsKeys.h"
#include "storage/SettingsWriteBehind.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace dorvask {

namespace keys = settingskeys;
using namespace periodmethods;

namespace {

// Far more than any folder holds; it only keeps a folder full of old copies from looping on.
constexpr int kMaxSettingsAsideNumber = 10000;

// Periodicity types of a repetition rule.
constexpr qint32 kPeriodicityWeekly = 2;
constexpr qint32 kPeriodicityMonthly = 4;

// Text is not a number here, although integerOf() accepts it; periodicityType() relies on the
// difference to ignore an older entry that holds a text.
bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// The integer value of a stored number, or of a text's leading integer as older versions could
// leave; nothing for any other kind of value.
std::optional<qint64> integerOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Double:
    case QMetaType::Float: {
        // The fraction is dropped, so 2.9 gives 2 and -2.9 gives -2. NaN is answered first because
        // std::clamp would hand it through unchanged, and the limit stays a little below 2^63,
        // about 9.223e18, so that the cast always fits.
        const double d = value.toDouble();
        if (std::isnan(d))
            return 0;
        // Cut toward zero, clamped, so no conversion is ever undefined.
        constexpr double kLimit = 9.2e18;
        return qint64(std::clamp(d, -kLimit, kLimit));
    }
    // A value above the signed maximum is held at that maximum; a plain cast would turn it
    // negative.
    case QMetaType::ULongLong:
        return qint64(
            std::min<quint64>(value.toULongLong(), quint64(std::numeric_limits<qint64>::max())));
    case QMetaType::QString:
        return UserDefaults::integerFromText(value.toString());
    default:
        // Only the integer kinds that fit a qint64 as they are get this far; lists, maps, dates
        // and the like answer nothing, and the callers then use their default.
        if (isNumber(value))
            return value.toLongLong();
        return std::nullopt;
    }
}

// Equal values of the same kinds, so that what the file would say is the same: a number that
// turned from an integer into a real must still be written.
bool sameValue(const QVariant& a, const QVariant& b);

bool sameMap(const QVariantMap& a, const QVariantMap& b)
{
    if (a.size() != b.size())
        return false;
    // QVariantMap iterates in key order, so equal maps line up entry by entry. The size check
    // above also keeps the right iterator from running past its end.
    for (auto left = a.cbegin(), right = b.cbegin(); left != a.cend(); ++left, ++right) {
        if (left.key() != right.key() || !sameValue(left.value(), right.value()))
            return false;
    }
    return true;
}

bool sameValue(const QVariant& a, const QVariant& b)
{
    // Kinds are compared first because QVariant's own comparison converts between numeric kinds
    // and would call the integer 1 and the real 1.0 equal. Maps and lists are then walked with
    // this same function, so the rule also holds for nested values.
    if (a.typeId() != b.typeId())
        return false;
    switch (a.typeId()) {
    case QMetaType::QVariantMap:
        return sameMap(a.toMap(), b.toMap());
    case QMetaType::QVariantList: {
        const QVariantList left = a.toList();
        const QVariantList right = b.toList();
        if (left.size() != right.size())
            return false;
        for (qsizetype i = 0; i < left.size(); ++i) {
            if (!sameValue(left.at(i), right.at(i)))
                return false;
        }
        return true;
    }
    case QMetaType::QDateTime:
        // The file keeps the instant only.
        return a.toDateTime() == b.toDateTime();
    default:
        return a == b;
    }
}

qint32 clampToInt32(qint64 value)
{
    // Out-of-range values stop at the nearest end instead of wrapping: 3000000000 becomes
    // 2147483647.
    return qint32(std::clamp<qint64>(value, std::numeric_limits<qint32>::min(),
                                     std::numeric_limits<qint32>::max()));
}

// A flag is the low byte of the integer, as the one-byte booleans of older versions read.
bool flagOf(qint64 value)
{
    // Only the low eight bits count: 256 reads as false, 257 and -1 as true.
    return (value & 0xFF) != 0;
}

// The file keeps dates as 32-bit seconds from 2001; anything beyond would make every later save
// of the profile fail.
bool fitsFile(const QDateTime& date)
{
    // Rounded down to whole seconds before the check, so a fraction below the lower bound is
    // refused too. The range is about 68 years either side of 2001, from December 1932 to January
    // 2069.
    const double seconds = std::floor(propertylist::referenceSeconds(date));
    return seconds >= double(std::numeric_limits<qint32>::min()) &&
           seconds <= double(std::numeric_limits<qint32>::max());
}

// The six letters and digits a safe write puts after the file's name for its temporary file.
bool isWriteFileSuffix(const QString& suffix)
{
    // The name filter in removeStaleWriteFiles() accepts any six characters, so this is the
    // stricter second look before a file is deleted. Only ASCII letters and digits pass; letters
    // of other alphabets do not.
    if (suffix.size() != 6)
        return false;
    return std::all_of(suffix.cbegin(), suffix.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
    });
}

// The user hears once that the choices were reset, on the main thread where alerts live.
void announceReset(const QString& keptAs)
{
    const QString text = Strings::text("SettingsResetMessage").arg(keptAs);
    if (QCoreApplication::instance() == nullptr || isMainThread()) {
        ShellHooks::current()->showAlertWithMessage(text);
        return;
    }
    // The text is captured by value because keptAs may be gone by the time the main thread runs
    // this.
    onMain([text] { ShellHooks::current()->showAlertWithMessage(text); });
}

} // namespace

// The worker's callback captures this object, one reason the class cannot be copied or moved.
// m_writeBehind is declared last in the class, so the locks and the dictionary used by the
// callback are constructed before it and destroyed after it.
BaseSettingsHandler::BaseSettingsHandler(const QString& settingsFilePath)
    : m_path(settingsFilePath)
    , m_writeBehind(
          std::make_unique<SettingsWriteBehind>(kWriteDelay, [this] { (void)writePending(false); }))
{
    // Comes after the write-behind object exists: for an unreadable file load() stores a value and
    // flushes, and both use m_writeBehind.
    load();
}

// The last write does not look at m_holdDepth, which is why a hold left open cannot keep changes
// from the file. After stopWriting() it leaves the file alone.
BaseSettingsHandler::~BaseSettingsHandler()
{
    // Closing loses nothing: what waited for the worker, or for a hold that was never let go,
    // is written here.
    m_writeBehind->stop();
    (void)writePending(false);
}

QString BaseSettingsHandler::path() const
{
    return m_path;
}

void BaseSettingsHandler::load()
{
    removeStaleWriteFiles();
    const QFileInfo info(m_path);
    // exists() follows links, so a link whose target is gone looks missing; the second test sends
    // it on to be moved aside like an unreadable file. A truly missing file returns with
    // m_fileBehind still true, so the first change is written even if it alters nothing.
    if (!info.exists() && !info.isSymLink())
        return;
    // A property list that reads well but has something other than a dictionary at its root, such
    // as a list, is treated as unreadable too.
    if (const std::optional<QVariant> root = propertylist::readFile(m_path);
        root && root->typeId() == QMetaType::QVariantMap) {
        std::lock_guard lock(m_mutex);
        m_dictionary = root->toMap();
        // Memory and file now agree, so storing a value that is already there causes no write.
        m_fileBehind = false;
        return;
    }
    logMessage(QStringLiteral("The settings file '%1' cannot be read; the settings start afresh")
                   .arg(m_path));
    // Must come before anything is stored: a write to m_path would replace the very file that is
    // to be kept.
    const QString keptAs = moveAside();
    // This also makes a change that waits to be written. Without it the flush() below, which does
    // not force a write, would find nothing to do and leave no new file.
    setShowCategoryListHint(false);
    // The fresh file takes the old one's place at once rather than a moment later.
    (void)flush();
    // The file is out of the way now, so the next open starts quietly from the new one.
    if (!keptAs.isEmpty())
        announceReset(QFileInfo(keptAs).fileName());
}

void BaseSettingsHandler::removeStaleWriteFiles() const
{
    const QFileInfo info(m_path);
    const QDir folder = info.absoluteDir();
    const QString prefix = info.fileName() + QLatin1Char('.');
    const QDateTime current = info.exists() ? info.lastModified() : QDateTime();
    const QFileInfoList candidates = folder.entryInfoList(
        {prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& candidate : candidates) {
        // With "SettingsData.plist" as the file, "SettingsData.plist.a1B2c3" is a candidate, while
        // "SettingsData.plist.damaged" has seven characters after the dot and is never touched.
        if (!isWriteFileSuffix(candidate.fileName().mid(prefix.size())))
            continue;
        // A newer one may be a write under way; it is cleared at a later open.
        if (current.isValid() && candidate.lastModified() > current)
            continue;
        if (QFile::remove(candidate.absoluteFilePath()))
            logMessage(QStringLiteral("Removed the settings left by a cut-short write '%1'")
                           .arg(candidate.fileName()));
    }
}

QString BaseSettingsHandler::moveAside() const
{
    // Kept rather than deleted: the user's choices may still be recovered from it by hand.
    const QString base = m_path + QStringLiteral(".damaged");
    // Tries ".damaged", then ".damaged-1", ".damaged-2" and so on, counting a link with a missing
    // target as taken. Only the first free name is tried: if that move fails the method gives up
    // and returns an empty name, and load() then shows no alert.
    for (int n = 0; n <= kMaxSettingsAsideNumber; ++n) {
        const QString target = n == 0 ? base : base + QLatin1Char('-') + QString::number(n);
        const QFileInfo targetInfo(target);
        if (targetInfo.exists() || targetInfo.isSymLink())
            continue;
        // Never replaces a file that appeared meanwhile. Should the move fail, the next save
        // fails the same way, as both need to write into the folder.
        if (QFile::rename(m_path, target)) {
            logMessage(QStringLiteral("The unreadable settings file was kept as '%1'").arg(target));
            return target;
        }
        logMessage(
            QStringLiteral("Could not move the unreadable settings file '%1' aside").arg(m_path));
        return {};
    }
    logMessage(
        QStringLiteral("No free name to keep the unreadable settings file '%1'").arg(m_path));
    return {};
}

// The caller holds m_mutex. The disk is asked only when m_fileBehind is false.
bool BaseSettingsHandler::fileBehindLocked() const
{
    // A file removed behind our back holds nothing, whatever we last wrote to it.
    return m_fileBehind || !QFileInfo::exists(m_path);
}

void BaseSettingsHandler::stopWriting()
{
    m_writeBehind->cancel();
    // The file lock is held from the last write until the flag is set, so no other write can slip
    // in between. A worker that was waiting for this lock finds the flag afterwards and leaves the
    // file alone. A change made between the write and the flag stays in memory only, and flush()
    // then answers false.
    std::lock_guard fileLock(m_fileMutex);
    (void)writePendingHoldingFile(false);
    std::lock_guard lock(m_mutex);
    m_writingStopped = true;
}

bool BaseSettingsHandler::writePending(bool force)
{
    // m_fileMutex is not recursive, so code that already holds it, as stopWriting() does, must
    // call writePendingHoldingFile() directly or it would block on itself.
    std::lock_guard fileLock(m_fileMutex);
    return writePendingHoldingFile(force);
}

// The caller holds m_fileMutex. The work has three steps: copy the dictionary and its change
// number under m_mutex, write the copy without that lock, then take the lock again to record the
// outcome.
bool BaseSettingsHandler::writePendingHoldingFile(bool force)
{
    QVariantMap snapshot;
    quint64 changeNumber = 0;
    {
        std::lock_guard lock(m_mutex);
        // Once writing has stopped, true means only that nothing was left unwritten; a forced save
        // answers false because it did not write.
        if (m_writingStopped)
            return !m_writeWanted && !force;
        if (!m_writeWanted && !force)
            return true;
        // The copy shares its data with m_dictionary until the next change detaches it, so the
        // lock is held only briefly.
        snapshot = m_dictionary;
        changeNumber = m_changeNumber;
    }
    // Outside the dictionary's lock: readers and changes go on while the disk works.
    const bool written = propertylist::writeFile(m_path, snapshot, propertylist::Format::Xml);
    {
        std::lock_guard lock(m_mutex);
        if (written) {
            ++m_fileWrites;
            // The marks are cleared only if nothing changed during the write. If the snapshot was
            // number 7 and a change made it 8 meanwhile, the file holds 7, both marks stay set and
            // the newer change is still written later.
            if (changeNumber == m_changeNumber) {
                m_writeWanted = false;
                m_fileBehind = false;
            }
        } else {
            // m_writeWanted is left as it was, so a change that waited goes on waiting. The mark
            // set here makes even a later change that alters nothing count as one to write.
            m_fileBehind = true;
        }
    }
    if (!written)
        logMessage(QStringLiteral("Could not write the settings file '%1'").arg(m_path));
    return written;
}

bool BaseSettingsHandler::saveData(bool notify)
{
    m_writeBehind->cancel();
    const bool written = writePending(true);
    if (notify)
        sendNotification();
    return written;
}

bool BaseSettingsHandler::flush()
{
    m_writeBehind->cancel();
    // A write under way on the worker holds m_fileMutex, so this waits for it to end. If that
    // write already covered every change, nothing is written again and the answer is true.
    return writePending(false);
}

int BaseSettingsHandler::fileWrites() const
{
    std::lock_guard lock(m_mutex);
    return m_fileWrites;
}

void BaseSettingsHandler::sendNotification()
{
    NotificationCenter::defaultCenter().post(QString(notifications::kUpdateSettings));
}

std::shared_ptr<SettingsHandler> BaseSettingsHandler::defaultBaseSettingHandler()
{
    // The local pointer keeps the provider alive during the call, even if the profile is closed
    // meanwhile.
    const std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
    return provider ? provider->settingsHandler() : nullptr;
}

QVariant BaseSettingsHandler::value(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_dictionary.value(key);
}

bool BaseSettingsHandler::contains(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_dictionary.contains(key);
}

// The edit runs with m_mutex held, so reading and changing several keys in it is one step for
// other threads. It should be short, since every reader waits for it.
void BaseSettingsHandler::change(const std::function<void(QVariantMap&)>& edit, bool notify)
{
    {
        std::lock_guard lock(m_mutex);
        // Kept to see whether the edit altered anything. The edit then works on a detached copy of
        // the map, and this one stays as it was.
        const QVariantMap before = m_dictionary;
        edit(m_dictionary);
        // Also a change that leaves the values as they were is written when the file lags
        // behind them or went missing.
        if (!sameMap(before, m_dictionary) || fileBehindLocked()) {
            m_fileBehind = true;
            m_writeWanted = true;
            ++m_changeNumber;
        }
        if (m_holdDepth > 0) {
            // One held change that asks for a notification is enough; later silent ones do not
            // take the request back.
            m_notifyWhenReleased = m_notifyWhenReleased || notify;
            return;
        }
        // Looks at the mark rather than at this change alone, so after a failed write the next
        // change asks for a write again, even if it alters nothing itself.
        if (m_writeWanted)
            m_writeBehind->request();
    }
    // Observers may read the store again; they do so outside the lock.
    if (notify)
        sendNotification();
}

void BaseSettingsHandler::holdWrites()
{
    std::lock_guard lock(m_mutex);
    ++m_holdDepth;
}

void BaseSettingsHandler::releaseWrites()
{
    bool notify = false;
    {
        std::lock_guard lock(m_mutex);
        // A release without a matching hold is ignored rather than taking the count below zero.
        // With two holds open, the first release brings the count from 2 to 1 and returns; only
        // the second goes on.
        if (m_holdDepth == 0 || --m_holdDepth > 0)
            return;
        if (m_writeWanted)
            m_writeBehind->request();
        // Read and cleared under the lock, so the request is answered once and does not leak into
        // the next hold.
        notify = m_notifyWhenReleased;
        m_notifyWhenReleased = false;
    }
    if (notify)
        sendNotification();
}

QVariantMap BaseSettingsHandler::storedValues(const QStringList& keys) const
{
    std::lock_guard lock(m_mutex);
    QVariantMap values;
    for (const QString& key : keys) {
        // Absent keys are left out rather than returned as invalid values; storeValues() takes a
        // missing key as the order to remove it.
        const auto found = m_dictionary.constFind(key);
        if (found != m_dictionary.constEnd())
            values.insert(key, found.value());
    }
    return values;
}

void BaseSettingsHandler::storeValues(const QStringList& keys, const QVariantMap& values,
                                      bool notify)
{
    change(
        [&](QVariantMap& dictionary) {
            // With keys A and B and values that hold A and C, A is stored, B is removed and C is
            // ignored, as only the listed keys are touched.
            for (const QString& key : keys) {
                const auto found = values.constFind(key);
                if (found != values.constEnd())
                    dictionary.insert(key, found.value());
                else
                    dictionary.remove(key);
            }
        },
        notify);
}

void BaseSettingsHandler::setValue(const QString& key, const QVariant& value, bool notify)
{
    change([&](QVariantMap& dictionary) { dictionary.insert(key, value); }, notify);
}

qint32 BaseSettingsHandler::integerValue(const QString& key, qint32 defaultValue) const
{
    const QVariant stored = value(key);
    if (!stored.isValid())
        return defaultValue;
    // A stored real 2.7 answers 2, while a stored list or date has no integer and answers the
    // default.
    const std::optional<qint64> integer = integerOf(stored);
    return integer ? clampToInt32(*integer) : defaultValue;
}

bool BaseSettingsHandler::flagValue(const QString& key, bool defaultValue) const
{
    const QVariant stored = value(key);
    if (!stored.isValid())
        return defaultValue;
    // A real is cut to an integer before its low byte is looked at, so 0.5 reads as false.
    const std::optional<qint64> integer = integerOf(stored);
    return integer ? flagOf(*integer) : defaultValue;
}

void BaseSettingsHandler::setInteger(const QString& key, qint32 value, bool notify)
{
    setValue(key, QVariant::fromValue<qint32>(value), notify);
}

void BaseSettingsHandler::setFlag(const QString& key, bool value, bool notify)
{
    // Flags are stored as integers, never as booleans. Setting one over a boolean read from the
    // file therefore counts as a change even when its meaning is the same.
    setInteger(key, value ? 1 : 0, notify);
}

QDateTime BaseSettingsHandler::dateValue(const QString& key,
                                         const std::function<QDateTime()>& defaultDate) const
{
    const QVariant stored = value(key);
    if (stored.typeId() == QMetaType::QDateTime && stored.toDateTime().isValid())
        return stored.toDateTime().toLocalTime();
    // An empty function is allowed and means that there is no default; the answer is then an
    // invalid date.
    return defaultDate ? defaultDate() : QDateTime();
}

void BaseSettingsHandler::setDate(const QString& key, const QDateTime& date, bool notify)
{
    if (!date.isValid())
        return;
    // A refused date leaves the earlier value in place and posts no notification, even when one
    // was asked for.
    if (!fitsFile(date)) {
        logMessage(QStringLiteral("The settings cannot keep the date %1 under %2")
                       .arg(date.toString(Qt::ISODate), key));
        return;
    }
    setValue(key, date, notify);
}

QDateTime BaseSettingsHandler::textDateValue(const QString& key,
                                             const std::function<QDateTime()>& defaultDate) const
{
    const QVariant stored = value(key);
    if (stored.typeId() == QMetaType::QString) {
        if (const QDateTime date = datewithstring::dateWithString(stored.toString());
            date.isValid())
            return calendarDate(date);
    }
    // Called without a check, unlike in dateValue(), so callers must always pass a function that
    // can be called.
    return defaultDate();
}

void BaseSettingsHandler::setTextDate(const QString& key, const QDateTime& date, bool notify)
{
    // Unlike setDate(), no date is not ignored here: it overwrites the earlier text, which brings
    // the reader back to its default.
    const QString text = date.isValid() ? datewithstring::description(calendarDate(date))
                                        : QString(QLatin1String(""));
    setValue(key, text, notify);
}

QString BaseSettingsHandler::textValue(const QString& key) const
{
    const QVariant stored = value(key);
    return stored.typeId() == QMetaType::QString ? stored.toString() : QString();
}

void BaseSettingsHandler::setText(const QString& key, const QString& text)
{
    if (text.isNull())
        return;
    setValue(key, text, false);
}

// The account register.

QDateTime BaseSettingsHandler::transactionPeriodBeginDate() const
{
    // The default is passed as a function, so the clock is read only when no usable date is
    // stored.
    return calendarDate(dateValue(keys::kTransactionPeriodBeginDate, defaultMonthBeginDate));
}

void BaseSettingsHandler::setTransactionPeriodBeginDate(const QDateTime& date)
{
    setDate(keys::kTransactionPeriodBeginDate, calendarDate(date), true);
}

QDateTime BaseSettingsHandler::transactionPeriodEndDate() const
{
    return calendarDate(dateValue(keys::kTransactionPeriodEndDate, defaultMonthEndDate));
}

void BaseSettingsHandler::setTransactionPeriodEndDate(const QDateTime& date)
{
    setDate(keys::kTransactionPeriodEndDate, calendarDate(date), true);
}

qint32 BaseSettingsHandler::balancePeriodType() const
{
    return integerValue(keys::kBalancePeriodType, 2);
}

void BaseSettingsHandler::setBalancePeriodType(qint32 type)
{
    // Compared with what the register reads, not with a bare 0, so that a first choice of "day"
    // on an empty store is kept instead of reading back as "month".
    if (contains(keys::kBalancePeriodType) && balancePeriodType() == type)
        return;
    setInteger(keys::kBalancePeriodType, type, true);
}

bool BaseSettingsHandler::showDeletedRecords() const
{
    return flagValue(keys::kShowDeletedRecords, false);
}

void BaseSettingsHandler::setShowDeletedRecords(bool show)
{
    setFlag(keys::kShowDeletedRecords, show, false);
}

bool BaseSettingsHandler::showNotPlanBudget() const
{
    return flagValue(keys::kShowNotPlanBudget, true);
}

void BaseSettingsHandler::setShowNotPlanBudget(bool show)
{
    setFlag(keys::kShowNotPlanBudget, show, false);
}

bool BaseSettingsHandler::showCategoryListHint() const
{
    // On in an empty store, but stored as off when load() has had to replace an unreadable file.
    return flagValue(keys::kShowCategoryListHint, true);
}

void BaseSettingsHandler::setShowCategoryListHint(bool show)
{
    setFlag(keys::kShowCategoryListHint, show, false);
}

qint32 BaseSettingsHandler::qifDateFormatType() const
{
    return integerValue(keys::kQIFDateFormatType, 0);
}

void BaseSettingsHandler::setQifDateFormatType(qint32 type)
{
    setInteger(keys::kQIFDateFormatType, type, false);
}

qint32 BaseSettingsHandler::qifAccountType() const
{
    return integerValue(keys::kQifAccountType, 0);
}

void BaseSettingsHandler::setQifAccountType(qint32 type)
{
    setInteger(keys::kQifAccountType, type, false);
}

bool BaseSettingsHandler::openMoreSectionInTransaction() const
{
    return flagValue(keys::kOpenMoreSectionInTransaction, false);
}

void BaseSettingsHandler::setOpenMoreSectionInTransaction(bool open)
{
    setFlag(keys::kOpenMoreSectionInTransaction, open, false);
}

// Reads only, and builds a new rule object on each call, so the caller may change it without
// touching the settings. The dictionary form wins over the older single number whenever it is
// present.
std::shared_ptr<Periodicity> BaseSettingsHandler::periodicityType() const
{
    auto rule = std::make_shared<Periodicity>();
    const QVariant stored = value(keys::kPeriodicity);
    if (stored.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = stored.toMap();
        // A field that is missing or has no integer value reads as 0 instead of making the whole
        // rule fall back to monthly.
        const auto field = [&map](QLatin1String name) {
            return integerOf(map.value(QString(name))).value_or(0);
        };
        rule->setPeriodicityType(clampToInt32(field(keys::kPeriodicityType)));
        rule->setIsCustom(flagOf(field(keys::kPeriodicityCustom)));
        rule->setCount(clampToInt32(field(keys::kPeriodicityCount)));
        return rule;
    }

    const QVariant older = value(keys::kPeriodicityType);
    if (!isNumber(older)) {
        rule->setPeriodicityType(kPeriodicityMonthly);
        return rule;
    }
    // The older form knew no daily rule and kept "every two weeks" as a type of its own.
    const qint64 type = integerOf(older).value_or(0);
    // Older 0 and 1 both become weekly, as does 3, which also turns custom with a count of 2.
    // Other numbers pass through unchanged: 2 stays weekly and 4 stays monthly.
    if (type == 0 || type == 1) {
        rule->setPeriodicityType(kPeriodicityWeekly);
    } else if (type == 3) {
        rule->setPeriodicityType(kPeriodicityWeekly);
        rule->setIsCustom(true);
        rule->setCount(2);
    } else {
        rule->setPeriodicityType(clampToInt32(type));
    }
    return rule;
}

// Report and export numbers and dates.

qint32 BaseSettingsHandler::reportsGroup() const
{
    return integerValue(keys::kReportsGroup, 0);
}

void BaseSettingsHandler::setReportsGroup(qint32 group)
{
    setInteger(keys::kReportsGroup, group, true);
}

qint32 BaseSettingsHandler::reportsClearedType() const
{
    return integerValue(keys::kReportsClearedType, 0);
}

void BaseSettingsHandler::setReportsClearedType(qint32 type)
{
    setInteger(keys::kReportsClearedType, type, true);
}

QDateTime BaseSettingsHandler::reportsBeginDate() const
{
    return textDateValue(keys::kReportsBeginDate, defaultMonthBeginDate);
}

void BaseSettingsHandler::setReportsBeginDate(const QDateTime& date)
{
    setTextDate(keys::kReportsBeginDate, date, false);
}

QDateTime BaseSettingsHandler::reportsEndDate() const
{
    return textDateValue(keys::kReportsEndDate, defaultMonthEndDate);
}

void BaseSettingsHandler::setReportsEndDate(const QDateTime& date)
{
    setTextDate(keys::kReportsEndDate, date, false);
}

bool BaseSettingsHandler::futureBalanceShowMergedData() const
{
    return flagValue(keys::kFutureBalanceShowMergedData, false);
}

void BaseSettingsHandler::setFutureBalanceShowMergedData(bool merged)
{
    setFlag(keys::kFutureBalanceShowMergedData, merged, false);
}

qint32 BaseSettingsHandler::exportClearedType() const
{
    return integerValue(keys::kExportClearedType, 0);
}

void BaseSettingsHandler::setExportClearedType(qint32 type)
{
    setInteger(keys::kExportClearedType, type, true);
}

QDateTime BaseSettingsHandler::exportBeginDate() const
{
    return textDateValue(keys::kExportBeginDate, defaultMonthBeginDate);
}

void BaseSettingsHandler::setExportBeginDate(const QDateTime& date)
{
    setTextDate(keys::kExportBeginDate, date, false);
}

QDateTime BaseSettingsHandler::exportEndDate() const
{
    return textDateValue(keys::kExportEndDate, defaultMonthEndDate);
}

void BaseSettingsHandler::setExportEndDate(const QDateTime& date)
{
    setTextDate(keys::kExportEndDate, date, false);
}

// Bookkeeping.

qint32 BaseSettingsHandler::countDirectConnectButtonTap() const
{
    return integerValue(keys::kCountDirectConnectButtonTap, 0);
}

void BaseSettingsHandler::setCountDirectConnectButtonTap(qint32 count)
{
    setInteger(keys::kCountDirectConnectButtonTap, count, false);
}

QString BaseSettingsHandler::lastDirectConnectKey(const QString& accountKey)
{
    // Each account gets an entry of its own in the same dictionary. The getter and the setter both
    // build the key here, so they cannot drift apart.
    return QString(keys::kLastDirectConnectDatePrefix) + accountKey;
}

QDateTime BaseSettingsHandler::lastDirectConnectDateForCashFlowPK(const QString& accountKey) const
{
    // No default is given, so an account without a stored date answers an invalid date rather than
    // a made-up one.
    return dateValue(lastDirectConnectKey(accountKey), nullptr);
}

void BaseSettingsHandler::setLastDirectConnectDate(const QDateTime& date, const QString& accountKey)
{
    setDate(lastDirectConnectKey(accountKey), date, false);
}

QDateTime BaseSettingsHandler::dateSendAnalyticsStatistics() const
{
    return dateValue(keys::kDateSendAnalyticsStatistics, nullptr);
}

void BaseSettingsHandler::setDateSendAnalyticsStatistics(const QDateTime& date)
{
    setDate(keys::kDateSendAnalyticsStatistics, date, false);
}

QString BaseSettingsHandler::lastUpdateBankInfoAppVersion() const
{
    return textValue(keys::kLastUpdateBankInfoAppVersion);
}

void BaseSettingsHandler::setLastUpdateBankInfoAppVersion(const QString& version)
{
    setText(keys::kLastUpdateBankInfoAppVersion, version);
}

QString BaseSettingsHandler::lastVersionNumber() const
{
    return textValue(keys::kLastVersionNumber);
}

void BaseSettingsHandler::setLastVersionNumber(const QString& version)
{
    setText(keys::kLastVersionNumber, version);
}

// Fixed answers and helpers.

bool BaseSettingsHandler::showBalanceAdjasment() const
{
    return true;
}

bool BaseSettingsHandler::createBackupBeforeSync() const
{
    return true;
}

// Both ends count, so the same day gives 1, and so does a missing date. A negative span is not
// refused: an end one whole day before the begin gives 0.
qint32 BaseSettingsHandler::periodLenght(const QDateTime& begin, const QDateTime& end)
{
    if (!begin.isValid() || !end.isValid())
        return 1;
    const QDateTime from = begin.toLocalTime();
    const QDateTime to = end.toLocalTime();
    // Calendar days, then one less when the wall time of the end is not yet reached.
    qint64 days = from.date().daysTo(to.date());
    // From 1 March 10:00 to 3 March 09:00 the dates are 2 days apart, but 2 days on from the begin
    // is 10:00, past the end; the count drops to 1 and the answer is 2. From midnight on 1 March
    // to midnight on 31 March it stays 30 and the answer is 31.
    const QDateTime reached = dateByAddingDaysWithSec(from, qint32(days));
    // Both branches move the count toward zero, so a span running backward is shortened in the
    // same way as one running forward.
    if (days > 0 && reached > to)
        --days;
    else if (days < 0 && reached < to)
        ++days;
    return clampToInt32(days + 1);
}

bool BaseSettingsHandler::showiCloudVersionWarning() const
{
    return m_showiCloudVersionWarning.load();
}

void BaseSettingsHandler::setShowiCloudVersionWarning(bool show)
{
    // Atomic and outside the dictionary, so it needs no lock, marks nothing for writing and posts
    // no notification.
    m_showiCloudVersionWarning.store(show);
}

} // namespace dorvask
