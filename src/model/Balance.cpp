/*
 * Keeps one account's amounts, links, bank settings and status bits, and writes them to and reads
 * them from an archive. Setting the sum drives the rest: it can make the status bits stale, ask
 * for another computation of the sums and raise a change count shared by the whole process.
 * status() answers at once with the bits at hand and passes stale ones to the profile's status
 * logic, whose answer is stored later through a callback. Services are looked up from the open
 * profile at each use, and a missing profile is handled there. The bank password is cached here
 * after its first keychain read.
 */
#include "model/Balance.h"

#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "model/BalanceSumChanges.h"
#include "model/Categories.h"
#include "model/Currency.h"
#include "model/EntityArchive.h"
#include "model/OfxBalance.h"
#include "model/ProfileServices.h"
#include "platform/KeychainItemWrapper.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace dorvask {

namespace {

// One counter serves every account in the process. As a function-local static it is built on first
// use, so an account created during static initialisation already finds it ready.
std::atomic<quint64>& balanceSumChangeCount()
{
    static std::atomic<quint64> changes{0};
    return changes;
}

// Amounts that differ by less than the tolerance are the same amount; a NaN differs from all.
bool sumsDiffer(double a, double b)
{
    // The negated "less than" is what makes a NaN count as different: comparing it gives false,
    // and the negation turns that into true. Rewriting it as >= would reverse this. A gap of
    // exactly the tolerance also counts as different, and so do two equal infinities, because
    // their difference is NaN.
    return !(std::fabs(a - b) < Balance::kSumTolerance);
}

// The bank's last statement for the account has been handled: its date was cleared.
bool bankDifferenceHandled(const QString& key)
{
    const auto services = ProfileServices::current();
    OfxBalanceLookup* lookup = services ? services->ofxBalanceLookup() : nullptr;
    // A missing profile, lookup or record ends in false, so the difference counts as still open.
    // Only a record that exists and has no valid date counts as handled.
    const auto record = lookup != nullptr ? lookup->getObjectByBalancePrimaryKey(key) : nullptr;
    return record && !record->ofxBalanceDate().isValid();
}

// Copies a list into archivable values, leaving out null entries and objects whose own encoding is
// still under way. Links can run both ways: if A links to B and B links back to A, archiving A
// writes B inside it, and B's list then omits A. Without that test the two would encode each other
// without end.
template <class T>
QVariantList archivedList(const QList<std::shared_ptr<T>>& items)
{
    QVariantList list;
    list.reserve(items.size());
    for (const auto& item : items) {
        if (item && !entityarchive::isBeingWritten(item.get()))
            list.append(archivable::toVariant(item));
    }
    return list;
}

// Reads a list as all or nothing. The first element that is not a T fails the coder and yields an
// empty list, so a caller does not get the elements decoded before it.
template <class T>
QList<std::shared_ptr<T>> decodedList(KeyedUnarchiver& coder, const QString& key)
{
    QList<std::shared_ptr<T>> items;
    const QVariantList list = coder.decodeArray(key);
    items.reserve(list.size());
    for (const QVariant& value : list) {
        auto item = archivable::fromVariant<T>(value);
        if (!item) {
            coder.failWithError(QStringLiteral("\"%1\" holds an object of another class").arg(key));
            return {};
        }
        items.append(std::move(item));
    }
    return items;
}

} // namespace

// A new account has no transactions to add up, so its sums count as computed from the start,
// overriding the member's default of false. The Blank constructor keeps that default and sets no
// currency.
Balance::Balance()
    : m_description(QStringLiteral(""))
    , m_calculateSum(true)
{
    if (const auto services = ProfileServices::current())
        m_currency = services->defaultCurrency();
}

Balance::Balance(Blank)
    : BaseGuideObject(blank)
{}

Balance::~Balance() = default;

QString Balance::staticClassName()
{
    return QStringLiteral("Balance");
}

QString Balance::staticGetClassLogic()
{
    return QStringLiteral("BalanceLogic");
}

QString Balance::getClassLogic() const
{
    return staticGetClassLogic();
}

double Balance::sum() const
{
    return m_sum.load();
}

// Two tests of different strictness apply here. The status bits go stale only when the change
// reaches the tolerance, while the change count rises on any change of value. Going from 0.3 to
// 0.1 + 0.2 (about 5.6e-17 apart) leaves the bits current but still counts.
void Balance::setSum(double sum)
{
    if (sumsDiffer(m_sum.load(), sum))
        m_calculateStatus.store(false);
    // A computation already running may have started from the old state, so it is marked to run
    // again. This method only raises the mark; lowering it is left to callers of
    // setNeedRecalculateSum().
    if (m_calculatingSum.load())
        m_needRecalculateSum.store(true);
    // exchange() hands back the very value this call replaced, so with several writers each one
    // compares against its own predecessor. Separate load and store calls could miss a change or
    // count one twice.
    if (m_sum.exchange(sum) != sum)
        balanceSumChangeCount().fetch_add(1);
}

quint64 balanceSumChanges()
{
    return balanceSumChangeCount().load();
}

double Balance::clearedSum() const
{
    return m_clearedSum.load();
}

// Unlike setSum(), this neither makes the status bits stale nor raises the change count.
void Balance::setClearedSum(double clearedSum)
{
    m_clearedSum.store(clearedSum);
}

double Balance::limit() const
{
    return m_limit;
}

void Balance::setLimit(double limit)
{
    m_limit = limit;
}

qint32 Balance::balanceType() const
{
    return m_balanceType;
}

void Balance::setBalanceType(qint32 balanceType)
{
    m_balanceType = balanceType;
}

QString Balance::description() const
{
    return m_description;
}

void Balance::setDescription(const QString& description)
{
    m_description = description;
}

std::shared_ptr<Currency> Balance::currency() const
{
    return m_currency;
}

void Balance::setCurrency(std::shared_ptr<Currency> currency)
{
    m_currency = std::move(currency);
}

qint32 Balance::indexNumber() const
{
    return m_indexNumber;
}

void Balance::setIndexNumber(qint32 indexNumber)
{
    m_indexNumber = indexNumber;
}

// Returns a copy, so callers can walk the list without holding the lock while another thread
// replaces it. The copy is shallow: its entries point to the same accounts. The category lists
// below work the same way.
Balance::BalanceList Balance::linksArray() const
{
    const std::lock_guard lock(m_listsMutex);
    return m_linksArray;
}

void Balance::setLinksArray(BalanceList links)
{
    const std::lock_guard lock(m_listsMutex);
    m_linksArray = std::move(links);
}

Balance::CategoryList Balance::incomeCategoryArray() const
{
    const std::lock_guard lock(m_listsMutex);
    return m_incomeCategoryArray;
}

void Balance::setIncomeCategoryArray(CategoryList categories)
{
    const std::lock_guard lock(m_listsMutex);
    m_incomeCategoryArray = std::move(categories);
}

Balance::CategoryList Balance::outcomeCategoryArray() const
{
    const std::lock_guard lock(m_listsMutex);
    return m_outcomeCategoryArray;
}

void Balance::setOutcomeCategoryArray(CategoryList categories)
{
    const std::lock_guard lock(m_listsMutex);
    m_outcomeCategoryArray = std::move(categories);
}

bool Balance::useReconcile() const
{
    return m_useReconcile;
}

void Balance::setUseReconcile(bool useReconcile)
{
    m_useReconcile = useReconcile;
}

bool Balance::calculateSum() const
{
    return m_calculateSum.load();
}

void Balance::setCalculateSum(bool calculateSum)
{
    m_calculateSum.store(calculateSum);
}

bool Balance::calculatingSum() const
{
    return m_calculatingSum.load();
}

void Balance::setCalculatingSum(bool calculatingSum)
{
    m_calculatingSum.store(calculatingSum);
}

bool Balance::needRecalculateSum() const
{
    return m_needRecalculateSum.load();
}

void Balance::setNeedRecalculateSum(bool needRecalculateSum)
{
    m_needRecalculateSum.store(needRecalculateSum);
}

// Turns true as soon as status() asks for a computation, not when the answer arrives, so the bits
// may still be on their way.
bool Balance::calculateStatus() const
{
    return m_calculateStatus.load();
}

bool Balance::useDirectConnect() const
{
    return m_useDirectConnect;
}

void Balance::setUseDirectConnect(bool useDirectConnect)
{
    m_useDirectConnect = useDirectConnect;
}

qint32 Balance::ofxServiceType() const
{
    return m_ofxServiceType;
}

void Balance::setOfxServiceType(qint32 ofxServiceType)
{
    m_ofxServiceType = ofxServiceType;
}

QString Balance::ofxAccountId() const
{
    return m_ofxAccountId;
}

void Balance::setOfxAccountId(const QString& ofxAccountId)
{
    m_ofxAccountId = ofxAccountId;
}

qint32 Balance::ofxAccountType() const
{
    return m_ofxAccountType;
}

void Balance::setOfxAccountType(qint32 ofxAccountType)
{
    m_ofxAccountType = ofxAccountType;
}

QString Balance::ofxBankId() const
{
    return m_ofxBankId;
}

void Balance::setOfxBankId(const QString& ofxBankId)
{
    m_ofxBankId = ofxBankId;
}

QString Balance::ofxBrokerId() const
{
    return m_ofxBrokerId;
}

void Balance::setOfxBrokerId(const QString& ofxBrokerId)
{
    m_ofxBrokerId = ofxBrokerId;
}

QString Balance::ofxDescription() const
{
    return m_ofxDescription;
}

void Balance::setOfxDescription(const QString& ofxDescription)
{
    m_ofxDescription = ofxDescription;
}

QString Balance::ofxBankName() const
{
    return m_ofxBankName;
}

void Balance::setOfxBankName(const QString& ofxBankName)
{
    m_ofxBankName = ofxBankName;
}

QString Balance::ofxFIId() const
{
    return m_ofxFIId;
}

void Balance::setOfxFIId(const QString& ofxFIId)
{
    m_ofxFIId = ofxFIId;
}

QString Balance::ofxFIOrganization() const
{
    return m_ofxFIOrganization;
}

void Balance::setOfxFIOrganization(const QString& ofxFIOrganization)
{
    m_ofxFIOrganization = ofxFIOrganization;
}

QString Balance::ofxFIUrl() const
{
    return m_ofxFIUrl;
}

void Balance::setOfxFIUrl(const QString& ofxFIUrl)
{
    m_ofxFIUrl = ofxFIUrl;
}

QString Balance::ofxFIBrokerId() const
{
    return m_ofxFIBrokerId;
}

void Balance::setOfxFIBrokerId(const QString& ofxFIBrokerId)
{
    m_ofxFIBrokerId = ofxFIBrokerId;
}

QString Balance::ofxAppId() const
{
    return m_ofxAppId;
}

void Balance::setOfxAppId(const QString& ofxAppId)
{
    m_ofxAppId = ofxAppId;
}

QString Balance::ofxAppVersion() const
{
    return m_ofxAppVersion;
}

void Balance::setOfxAppVersion(const QString& ofxAppVersion)
{
    m_ofxAppVersion = ofxAppVersion;
}

QString Balance::ofxUser() const
{
    return m_ofxUser;
}

void Balance::setOfxUser(const QString& ofxUser)
{
    m_ofxUser = ofxUser;
}

QDateTime Balance::ofxLastUpdateDate() const
{
    return m_ofxLastUpdateDate;
}

void Balance::setOfxLastUpdateDate(const QDateTime& ofxLastUpdateDate)
{
    m_ofxLastUpdateDate = ofxLastUpdateDate;
}

QDateTime Balance::ofxUpdateFromDate() const
{
    return m_ofxUpdateFromDate;
}

void Balance::setOfxUpdateFromDate(const QDateTime& ofxUpdateFromDate)
{
    m_ofxUpdateFromDate = ofxUpdateFromDate;
}

std::optional<BankError> Balance::updateError() const
{
    return m_updateError;
}

// Leaves the status bits marked as they were, although smallStatus() depends on this error. Only
// setSum() and refreshStatus() mark them stale.
void Balance::setUpdateError(std::optional<BankError> updateError)
{
    m_updateError = std::move(updateError);
}

// The rate is units of the account's currency per unit of the default one, hence the division: 100
// at a rate of 4 gives 25.
double Balance::defaultCurrencySum() const
{
    return sum() / (m_currency ? m_currency->usableRate() : 1.0);
}

double Balance::defaultCurrencyLimit() const
{
    return m_limit / (m_currency ? m_currency->usableRate() : 1.0);
}

QString Balance::currencySymbol() const
{
    return m_currency ? m_currency->symbol() : QString();
}

bool Balance::isAsset() const
{
    return m_balanceType == kCash || m_balanceType == kOtherAsset;
}

bool Balance::isCashAccount() const
{
    return m_balanceType == kCash || m_balanceType == kCreditCard;
}

QString Balance::keychainKey() const
{
    QString profileKey;
    if (const auto services = ProfileServices::current())
        profileKey = services->accountPrimaryKey();
    // The two-argument arg() fills both places in one pass, so a "%2" inside the account key is
    // not mistaken for a placeholder.
    return QStringLiteral("%1-%2").arg(primaryKey(), profileKey);
}

namespace {

// Without both keys the item would be shared with whatever else lacks one.
bool hasKeychainAccount(const QString& accountKey)
{
    if (accountKey.isEmpty())
        return false;
    const auto services = ProfileServices::current();
    return services && !services->accountPrimaryKey().isEmpty();
}

} // namespace

// The lock is held across the keychain read, so threads asking for the first time together cause
// one read, and the others get the kept value. The early returns keep nothing, which lets a later
// call succeed once the keys exist or the keychain can be read.
QString Balance::ofxPassword() const
{
    const std::lock_guard lock(m_passwordMutex);
    if (m_cashOfxPassword)
        return *m_cashOfxPassword;
    if (!hasKeychainAccount(primaryKey()))
        return QStringLiteral("");
    const KeychainItemWrapper item(keychainKey());
    // An unreadable keychain may still hold the password; ask again next time.
    if (item.loadStatus() == KeychainStatus::Failed)
        return QStringLiteral("");
    const QString password = item.password();
    // A keychain without a password is remembered too, so it is not asked again. The stored text
    // is made non-null because a null one means "forget" to setOfxPassword().
    m_cashOfxPassword = password.isNull() ? QStringLiteral("") : password;
    return *m_cashOfxPassword;
}

bool Balance::setOfxPassword(const QString& password)
{
    const std::lock_guard lock(m_passwordMutex);
    if (password.isNull()) {
        m_cashOfxPassword.reset();
        return true;
    }
    if (!hasKeychainAccount(primaryKey()))
        return false;
    // The keychain is written first and the kept value changed only after that succeeds, so a
    // refusal leaves both holding the old password.
    KeychainItemWrapper item(keychainKey());
    if (!item.setPassword(password))
        return false;
    m_cashOfxPassword = password;
    return true;
}

qint32 Balance::smallStatus() const
{
    if (!m_useDirectConnect)
        return 0;
    return m_updateError ? kStatusDownloadFailed : kStatusDirectConnect;
}

qint32 Balance::status(StatusCallback callback)
{
    // The exchange marks the bits current and tells whether they were stale in one step, so of
    // several simultaneous callers only one starts the computation. When nothing needs computing,
    // the callback is dropped without being called.
    if (!m_calculateStatus.exchange(true)) {
        // Bits from an earlier computation stay visible until the new ones arrive. Only an account
        // with none gets the simple bits as a first answer.
        if (m_status.load() == 0)
            m_status.store(smallStatus());
        startStatusComputation(std::move(callback));
    } else if ((m_status.load() & kStatusSumDiffersFromBank) != 0) {
        // The bank's record can change without any call to setSum(), leaving bits that are marked
        // current but outdated. With a sum of 100 and a reported 120 the bit is set; once the
        // record says 100, this branch finds no difference and asks again.
        double reported = 0;
        if (const auto services = ProfileServices::current()) {
            if (OfxBalanceLookup* lookup = services->ofxBalanceLookup()) {
                if (const auto record = lookup->getObjectByBalancePrimaryKey(primaryKey()))
                    reported = record->ofxBalance();
            }
        }
        // The difference has gone since the bits were computed.
        if (!sumsDiffer(sum(), reported))
            startStatusComputation(std::move(callback));
    }
    return m_status.load();
}

qint32 Balance::lastStatus() const
{
    return m_status.load();
}

void Balance::refreshStatus()
{
    // Must come before status(), which would otherwise take the bits as current and might start
    // nothing.
    m_calculateStatus.store(false);
    qint32 bits = status([](qint32) {});
    // A difference booked or ignored (its statement date cleared) is gone at once: whoever asks
    // before the new computation ends must not be offered to handle it a second time. The
    // computation started above still reports the change to everyone listening.
    if ((bits & kStatusSumDiffersFromBank) != 0 && bankDifferenceHandled(primaryKey()))
        bits &= ~(kStatusSumDiffersFromBank | kStatusPossibleDuplicates);
    // For example, 22 (2 + 4 + 16) becomes 4 when the difference has been handled. The bits are
    // cut only after status() has handed the old ones to the logic, which needs them to see that
    // something changed.
    m_status.store(bits);
}

void Balance::startStatusComputation(StatusCallback callback)
{
    const auto services = ProfileServices::current();
    if (!services)
        return;
    BalanceStatusLogic* logic = services->balanceStatusLogic();
    // An account nobody shares cannot be handed to the logic's queue.
    const std::shared_ptr<Balance> self = weak_from_this().lock();
    if (logic == nullptr || !self)
        return;
    // The callback holds the account weakly, so a waiting computation does not keep it alive
    // through this capture. If the account is gone by then, its bits are not stored, but the
    // caller's callback still runs.
    const std::weak_ptr<Balance> weakSelf = self;
    logic->calcStatus(self, m_status.load(),
                      [weakSelf, callback = std::move(callback)](qint32 bits) {
                          if (const auto account = weakSelf.lock())
                              account->m_status.store(bits);
                          if (callback)
                              callback(bits);
                      });
}

QString Balance::archiveClassName() const
{
    return staticClassName();
}

QStringList Balance::archiveClassHierarchy() const
{
    return QStringList{staticClassName()} + BaseGuideObject::archiveClassHierarchy();
}

void Balance::encodeWithCoder(KeyedArchiver& coder) const
{
    // Marks this account as being written until the method returns. It has to exist before the
    // lists are encoded, since archivedList() relies on the mark to leave out links leading back
    // here.
    const entityarchive::WritingScope scope(this);
    BaseGuideObject::encodeWithCoder(coder);
    coder.encodeDouble(sum(), QStringLiteral("sum"));
    coder.encodeDouble(m_limit, QStringLiteral("limit"));
    coder.encodeInt32(m_balanceType, QStringLiteral("balanceType"));
    coder.encodeObject(m_description, QStringLiteral("description"));
    coder.encodeObject(archivable::toVariant(m_currency), QStringLiteral("currency"));
    coder.encodeInt32(m_indexNumber, QStringLiteral("indexNumber"));
    // The accessor releases the list lock before the linked accounts are encoded, so no lock is
    // held while their own encoding runs.
    coder.encodeObject(archivedList(linksArray()), QStringLiteral("linksArray"));
    coder.encodeObject(archivedList(incomeCategoryArray()), QStringLiteral("incomeCategoryArray"));
    coder.encodeObject(archivedList(outcomeCategoryArray()),
                       QStringLiteral("outcomeCategoryArray"));
    coder.encodeBool(m_useReconcile, QStringLiteral("useReconcile"));
    coder.encodeBool(m_useDirectConnect, QStringLiteral("useDirectConnect"));
    coder.encodeObject(m_ofxAccountId, QStringLiteral("ofxAccountId"));
    coder.encodeInt32(m_ofxAccountType, QStringLiteral("ofxAccountType"));
    coder.encodeObject(m_ofxAppId, QStringLiteral("ofxAppId"));
    coder.encodeObject(m_ofxAppVersion, QStringLiteral("ofxAppVersion"));
    coder.encodeObject(m_ofxBankId, QStringLiteral("ofxBankId"));
    coder.encodeObject(m_ofxBankName, QStringLiteral("ofxBankName"));
    coder.encodeObject(m_ofxBrokerId, QStringLiteral("ofxBrokerId"));
    coder.encodeObject(m_ofxDescription, QStringLiteral("ofxDescription"));
    coder.encodeObject(m_ofxFIBrokerId, QStringLiteral("ofxFIBrokerId"));
    coder.encodeObject(m_ofxFIId, QStringLiteral("ofxFIId"));
    coder.encodeObject(m_ofxFIOrganization, QStringLiteral("ofxFIOrganization"));
    coder.encodeObject(m_ofxFIUrl, QStringLiteral("ofxFIUrl"));
    coder.encodeObject(m_ofxLastUpdateDate, QStringLiteral("ofxLastUpdateDate"));
    coder.encodeInt32(m_ofxServiceType, QStringLiteral("ofxServiceType"));
    coder.encodeObject(m_ofxUpdateFromDate, QStringLiteral("ofxUpdateFromDate"));
    coder.encodeObject(m_ofxUser, QStringLiteral("ofxUser"));
}

// Each key must match the one used in encodeWithCoder(). Nothing is returned: a list element of
// the wrong class is reported through the coder, and the remaining keys are still read.
void Balance::initWithCoder(KeyedUnarchiver& coder)
{
    BaseGuideObject::initWithCoder(coder);
    // Going through the setter means that decoding a non-zero sum also raises the process-wide
    // change count.
    setSum(coder.decodeDouble(QStringLiteral("sum")));
    m_limit = coder.decodeDouble(QStringLiteral("limit"));
    m_balanceType = coder.decodeInt32(QStringLiteral("balanceType"));
    m_description = coder.decodeString(QStringLiteral("description"));
    m_currency = coder.decodeObjectOfClass<Currency>(QStringLiteral("currency"));
    m_indexNumber = coder.decodeInt32(QStringLiteral("indexNumber"));
    setLinksArray(decodedList<Balance>(coder, QStringLiteral("linksArray")));
    setIncomeCategoryArray(decodedList<Categories>(coder, QStringLiteral("incomeCategoryArray")));
    setOutcomeCategoryArray(decodedList<Categories>(coder, QStringLiteral("outcomeCategoryArray")));
    m_useReconcile = coder.decodeBool(QStringLiteral("useReconcile"));
    m_useDirectConnect = coder.decodeBool(QStringLiteral("useDirectConnect"));
    m_ofxAccountId = coder.decodeString(QStringLiteral("ofxAccountId"));
    m_ofxAccountType = coder.decodeInt32(QStringLiteral("ofxAccountType"));
    m_ofxAppId = coder.decodeString(QStringLiteral("ofxAppId"));
    m_ofxAppVersion = coder.decodeString(QStringLiteral("ofxAppVersion"));
    m_ofxBankId = coder.decodeString(QStringLiteral("ofxBankId"));
    m_ofxBankName = coder.decodeString(QStringLiteral("ofxBankName"));
    m_ofxBrokerId = coder.decodeString(QStringLiteral("ofxBrokerId"));
    m_ofxDescription = coder.decodeString(QStringLiteral("ofxDescription"));
    m_ofxFIBrokerId = coder.decodeString(QStringLiteral("ofxFIBrokerId"));
    m_ofxFIId = coder.decodeString(QStringLiteral("ofxFIId"));
    m_ofxFIOrganization = coder.decodeString(QStringLiteral("ofxFIOrganization"));
    m_ofxFIUrl = coder.decodeString(QStringLiteral("ofxFIUrl"));
    m_ofxLastUpdateDate = coder.decodeDate(QStringLiteral("ofxLastUpdateDate"));
    m_ofxServiceType = coder.decodeInt32(QStringLiteral("ofxServiceType"));
    m_ofxUpdateFromDate = coder.decodeDate(QStringLiteral("ofxUpdateFromDate"));
    m_ofxUser = coder.decodeString(QStringLiteral("ofxUser"));
}

} // namespace dorvask
