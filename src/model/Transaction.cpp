/*
 * Holds one money movement with its links to accounts, category, payee and kind, and answers what
 * to show for it: titles, a picture, the amount for a given account and amounts in the profile's
 * default currency. The answers are worked out at the call from the linked objects, often by a
 * switch on typeIdentifier(). Links may be null, and the answers then fall back to an empty text,
 * the kind's name or picture, or a rate of 1. The repetition rule can be handed over unread by
 * setStoredPeriodicity(); the first periodicity() call then reads it, under a mutex shared by all
 * transactions. Code that wants the rule must therefore call periodicity() and not use the member.
 */
#include "model/Transaction.h"

#include "foundation/DateWithString.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/StringHelpers.h"
#include "foundation/Strings.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Currency.h"
#include "model/Payee.h"
#include "model/Periodicity.h"
#include "model/ProfileServices.h"
#include "model/TransactionType.h"

#include <QFont>
#include <QMutexLocker>

namespace dorvask {

namespace {

// Asked anew at each call, so the answer follows the open profile. The local pointer keeps the
// services alive until defaultCurrency() has returned. Null without a profile or without a default
// currency.
std::shared_ptr<Currency> profileDefaultCurrency()
{
    const auto services = ProfileServices::current();
    return services ? services->defaultCurrency() : nullptr;
}

// Units of the currency for one unit of the default currency, as the callers divide by it: 100 at
// a rate of 4 is 25. A missing currency counts as the default one.
double rateOf(const std::shared_ptr<Currency>& currency)
{
    return currency ? currency->usableRate() : 1.0;
}

// A missing account gives a null text, not merely an empty one: titleStringForWidth() and orNone()
// tell the two apart.
QString nameOf(const std::shared_ptr<Balance>& account)
{
    return account ? account->name() : QString();
}

// Parts of a caption are joined by one blank, and nothing goes before the first.
void appendPart(QString& text, const QString& part)
{
    if (!text.isEmpty())
        text += QLatin1Char(' ');
    text += part;
}

// Guards the unread rules of all transactions; held only to hand a rule over, never while
// one is read.
constinit QBasicMutex unreadRuleMutex;

// Makes a new rule object at each call, so that editing the rule of one new transaction cannot
// change another's.
std::shared_ptr<Periodicity> oneOffRule()
{
    auto rule = std::make_shared<Periodicity>();
    rule->setPeriodicityType(0);
    return rule;
}

// Only a null text is replaced; an empty one stays empty, so the log shows whether a value was
// missing or just blank.
QString orNone(const QString& text)
{
    return text.isNull() ? QStringLiteral("(none)") : text;
}

} // namespace

// Adds the profile's default class to what the neutral constructor sets. That constructor leaves
// the class null, and so does this one when no profile is open.
Transaction::Transaction()
    : Transaction(Neutral())
{
    if (const auto services = ProfileServices::current())
        m_classType = services->defaultClassType();
}

// The last kind is all this adds to the constructor it delegates to. Without an open profile the
// kind stays null and typeIdentifier() answers -1.
Transaction::Transaction(Neutral neutral)
    : Transaction(neutral, KindOfItsOwn())
{
    // Rows and system-made transactions start from the last kind too, until they are filled.
    if (const auto services = ProfileServices::current())
        m_transactionType = services->lastTransactionType();
}

// Sets the neutral values without looking up a kind or a class, for copyTransaction(), which
// brings its own. The texts are empty but not null, and the rule is a new one-off one.
Transaction::Transaction(Neutral, KindOfItsOwn)
    : m_isQuantitative(true)
    , m_ofxId(QStringLiteral(""))
    , m_ofxSIC(QStringLiteral(""))
    , m_ofxTRNTYPE(QStringLiteral(""))
    , m_ofxPAYEEID(QStringLiteral(""))
    , m_ofxNAME(QStringLiteral(""))
    , m_ofxMEMO(QStringLiteral(""))
    , m_periodicity(oneOffRule())
    , m_balanceAdjasmentPK(QStringLiteral(""))
    , m_isCleared(true)
    , m_checkNumber(QStringLiteral(""))
{}

// Makes no rule and looks nothing up in the profile; initForStoredRow() builds on it and then sets
// the values a row does not store.
Transaction::Transaction(Blank)
    : BaseModelObject(blank)
{}

Transaction::~Transaction() = default;

// Gives a transaction with the last used kind and a one-off rule, but without the default class
// that the public default constructor looks up.
std::shared_ptr<Transaction> Transaction::initClear()
{
    // Not make_shared: the identity map keeps a weak reference to every row it hands out, and a
    // single allocation would keep the whole transaction's memory until that entry is dropped.
    return std::shared_ptr<Transaction>(new Transaction(Neutral()));
}

// Repeats the neutral values by hand on a blank object. A neutral value added to the constructor
// for a field that rows do not store has to be added here too, or transactions read from rows
// would start differently from new ones.
std::shared_ptr<Transaction> Transaction::initForStoredRow()
{
    // Registers read thousands of rows; every value a row does not store is set as the neutral
    // constructor sets it, the rest is left to the row. No rule: a row without a rule key has
    // none, or the same row would read differently the first time (a rule of its own, with a key
    // never stored, that a later save or a sync archive would write) than while its object was
    // still in memory. Not make_shared, for the identity map's weak references (initClear()).
    std::shared_ptr<Transaction> t(new Transaction(blank));
    t->setName(QStringLiteral(""));
    t->setImageName(QStringLiteral(""));
    t->setDescription(QStringLiteral(""));
    t->setCurrency(profileDefaultCurrency());
    t->m_isQuantitative = true;
    t->m_ofxId = QStringLiteral("");
    t->m_ofxSIC = QStringLiteral("");
    t->m_ofxTRNTYPE = QStringLiteral("");
    t->m_ofxPAYEEID = QStringLiteral("");
    t->m_ofxNAME = QStringLiteral("");
    t->m_ofxMEMO = QStringLiteral("");
    t->m_balanceAdjasmentPK = QStringLiteral("");
    t->m_isCleared = true;
    t->m_checkNumber = QStringLiteral("");
    return t;
}

// Gives another object for the same record: the key is kept, and accounts, category, payee, kind
// and rule are shared with this transaction, not cloned. Editing the shared rule through the copy
// therefore changes it here as well, while giving the copy another rule does not.
std::shared_ptr<Transaction> Transaction::copyTransaction() const
{
    // Kind and class are this one's: neither default is looked up.
    std::shared_ptr<Transaction> copy(new Transaction(Neutral(), KindOfItsOwn()));
    copy->setPrimaryKey(primaryKey());
    copy->setSum(sum());
    copy->setCount(count());
    copy->setDescription(description());
    copy->setDate(date());
    copy->m_transactionType = m_transactionType;
    copy->m_cashFlow = m_cashFlow;
    copy->m_secondCashFlow = m_secondCashFlow;
    copy->m_assets = m_assets;
    copy->m_liabilities = m_liabilities;
    copy->m_secondSum = m_secondSum;
    copy->m_category = m_category;
    copy->m_classType = m_classType;
    copy->setIndexNumber(indexNumber());
    copy->m_interest = m_interest;
    copy->m_principal = m_principal;
    copy->m_extraPayment = m_extraPayment;
    copy->m_isQuantitative = m_isQuantitative;
    copy->m_ofxId = m_ofxId;
    copy->m_payee = m_payee;
    copy->m_transactionClassType = m_transactionClassType;
    copy->m_isBalanceChange = m_isBalanceChange;
    // Through periodicity(), not the member: while a stored rule is unread the member is null and
    // the copy would lose the rule. Copying can thus trigger the reading.
    copy->m_periodicity = periodicity();
    copy->m_planPrimaryKey = m_planPrimaryKey;
    copy->m_planDate = m_planDate;
    copy->setIsDeleted(isDeleted());
    copy->m_balanceAdjasmentPK = m_balanceAdjasmentPK;
    copy->m_isCleared = m_isCleared;
    copy->m_checkNumber = m_checkNumber;
    return copy;
}

// Also the name that archiveClassName() gives to archives, so changing it changes what is written
// there.
QString Transaction::staticClassName()
{
    return QStringLiteral("Transaction");
}

QString Transaction::staticGetClassLogic()
{
    return QStringLiteral("TransactionLogic");
}

QString Transaction::getClassLogic() const
{
    return staticGetClassLogic();
}

std::shared_ptr<TransactionType> Transaction::transactionType() const
{
    return m_transactionType;
}

// Takes the pointer by value and moves it in, which saves a reference count change; the setters of
// the other links do the same. The object is shared with the caller, and null is allowed.
void Transaction::setTransactionType(std::shared_ptr<TransactionType> transactionType)
{
    m_transactionType = std::move(transactionType);
}

// The account whose currency the transaction is in, see currency(). Its register shows the plain
// sum, whatever the kind.
std::shared_ptr<Balance> Transaction::cashFlow() const
{
    return m_cashFlow;
}

void Transaction::setCashFlow(std::shared_ptr<Balance> cashFlow)
{
    m_cashFlow = std::move(cashFlow);
}

std::shared_ptr<Balance> Transaction::secondCashFlow() const
{
    return m_secondCashFlow;
}

void Transaction::setSecondCashFlow(std::shared_ptr<Balance> secondCashFlow)
{
    m_secondCashFlow = std::move(secondCashFlow);
}

std::shared_ptr<Balance> Transaction::assets() const
{
    return m_assets;
}

void Transaction::setAssets(std::shared_ptr<Balance> assets)
{
    m_assets = std::move(assets);
}

std::shared_ptr<Balance> Transaction::liabilities() const
{
    return m_liabilities;
}

void Transaction::setLiabilities(std::shared_ptr<Balance> liabilities)
{
    m_liabilities = std::move(liabilities);
}

// In secondCurrency(), not currency(): what the receiving account of a transfer shows in its
// register.
double Transaction::secondSum() const
{
    return m_secondSum;
}

void Transaction::setSecondSum(double secondSum)
{
    m_secondSum = secondSum;
}

std::shared_ptr<Categories> Transaction::category() const
{
    return m_category;
}

void Transaction::setCategory(std::shared_ptr<Categories> category)
{
    m_category = std::move(category);
}

std::shared_ptr<ClassType> Transaction::classType() const
{
    return m_classType;
}

void Transaction::setClassType(std::shared_ptr<ClassType> classType)
{
    m_classType = std::move(classType);
}

// Left out by sumShowBalance() when it shows a repayment on the liability; only principal and
// extra payment count there.
double Transaction::interest() const
{
    return m_interest;
}

void Transaction::setInterest(double interest)
{
    m_interest = interest;
}

double Transaction::principal() const
{
    return m_principal;
}

void Transaction::setPrincipal(double principal)
{
    m_principal = principal;
}

double Transaction::extraPayment() const
{
    return m_extraPayment;
}

void Transaction::setExtraPayment(double extraPayment)
{
    m_extraPayment = extraPayment;
}

bool Transaction::isQuantitative() const
{
    return m_isQuantitative;
}

void Transaction::setIsQuantitative(bool isQuantitative)
{
    m_isQuantitative = isQuantitative;
}

QString Transaction::ofxId() const
{
    return m_ofxId;
}

void Transaction::setOfxId(const QString& ofxId)
{
    m_ofxId = ofxId;
}

QString Transaction::ofxSIC() const
{
    return m_ofxSIC;
}

void Transaction::setOfxSIC(const QString& ofxSIC)
{
    m_ofxSIC = ofxSIC;
}

QString Transaction::ofxTRNTYPE() const
{
    return m_ofxTRNTYPE;
}

void Transaction::setOfxTRNTYPE(const QString& ofxTRNTYPE)
{
    m_ofxTRNTYPE = ofxTRNTYPE;
}

QString Transaction::ofxPAYEEID() const
{
    return m_ofxPAYEEID;
}

void Transaction::setOfxPAYEEID(const QString& ofxPAYEEID)
{
    m_ofxPAYEEID = ofxPAYEEID;
}

QString Transaction::ofxNAME() const
{
    return m_ofxNAME;
}

void Transaction::setOfxNAME(const QString& ofxNAME)
{
    m_ofxNAME = ofxNAME;
}

QString Transaction::ofxMEMO() const
{
    return m_ofxMEMO;
}

void Transaction::setOfxMEMO(const QString& ofxMEMO)
{
    m_ofxMEMO = ofxMEMO;
}

std::shared_ptr<Payee> Transaction::payee() const
{
    return m_payee;
}

void Transaction::setPayee(std::shared_ptr<Payee> payee)
{
    m_payee = std::move(payee);
}

// Kept as a plain number and stored without a check. classTypeTitle() gives an empty text for a
// number it does not know.
qint32 Transaction::transactionClassType() const
{
    return m_transactionClassType;
}

void Transaction::setTransactionClassType(qint32 transactionClassType)
{
    m_transactionClassType = transactionClassType;
}

// Decides whether a borrowing or an asset purchase counts in the register of the liability or the
// asset: without this mark sumShowBalance() gives 0 there.
bool Transaction::isBalanceChange() const
{
    return m_isBalanceChange;
}

void Transaction::setIsBalanceChange(bool isBalanceChange)
{
    m_isBalanceChange = isBalanceChange;
}

// May read the rule from the profile on the first call after setStoredPeriodicity(); later calls
// return the kept pointer without a lock. Null when there is no rule.
std::shared_ptr<Periodicity> Transaction::periodicity() const
{
    // The acquire pairs with the release stores that lower the flag: a thread that sees it lowered
    // also sees the rule written before it.
    if (m_periodicityUnread.load(std::memory_order_acquire))
        return readStoredPeriodicity();
    return m_periodicity;
}

// Setting a rule while the stored one is unread also cancels the reading. Key and reader are
// dropped, and a read already under way in another thread finds the flag lowered and discards its
// result.
void Transaction::setPeriodicity(std::shared_ptr<Periodicity> periodicity)
{
    if (m_periodicityUnread.load(std::memory_order_acquire)) {
        QMutexLocker lock(&unreadRuleMutex);
        m_unreadPeriodicityKey.clear();
        m_periodicityReader.reset();
        m_periodicity = std::move(periodicity);
        // Lowered only after the rule is in place, since periodicity() looks at the flag without
        // the lock and then goes straight to the member.
        m_periodicityUnread.store(false, std::memory_order_release);
        return;
    }
    m_periodicity = std::move(periodicity);
}

// Hands over where the rule can be found instead of the rule itself, so that reading many rows
// does not read a rule for each. Any rule held before is dropped at once.
void Transaction::setStoredPeriodicity(const QString& key, std::shared_ptr<const RuleReader> read)
{
    QMutexLocker lock(&unreadRuleMutex);
    m_periodicity.reset();
    m_unreadPeriodicityKey = key;
    m_periodicityReader = std::move(read);
    // Raised only when there is a key and a reader that can be called. Otherwise the transaction
    // simply has no rule, and periodicity() returns null without trying to read. This check is
    // what lets readStoredPeriodicity() call the reader untested.
    m_periodicityUnread.store(!key.isEmpty() && m_periodicityReader && *m_periodicityReader,
                              std::memory_order_release);
}

// Works in three steps: copy key and reader under the lock, read without it, then store the result
// under the lock again. Several threads may read the same rule at once, but all get the object
// that was stored first, so they never edit different copies of one rule.
std::shared_ptr<Periodicity> Transaction::readStoredPeriodicity() const
{
    QString key;
    std::shared_ptr<const RuleReader> read;
    {
        QMutexLocker lock(&unreadRuleMutex);
        // Checked again under the lock, as another thread may have finished between the caller's
        // check and this one. Relaxed order is enough here because the mutex already orders the
        // accesses.
        if (!m_periodicityUnread.load(std::memory_order_relaxed))
            return m_periodicity;
        // Local copies, because setPeriodicity() or another reader may clear the members while
        // this thread reads. The shared pointer keeps the reader alive through its call.
        key = m_unreadPeriodicityKey;
        read = m_periodicityReader;
    }
    // Read outside the lock: the reader asks the profile, which may read other transactions.
    std::shared_ptr<Periodicity> rule = (*read)(key);
    QMutexLocker lock(&unreadRuleMutex);
    // The first reader to finish wins, as does a rule set meanwhile.
    if (m_periodicityUnread.load(std::memory_order_relaxed)) {
        // A null result is kept as well and the flag is lowered all the same, so a rule that
        // cannot be found is not looked up again at each call.
        m_periodicity = std::move(rule);
        m_unreadPeriodicityKey.clear();
        m_periodicityReader.reset();
        m_periodicityUnread.store(false, std::memory_order_release);
    }
    // Returns the member, not the local rule: after losing the race the two differ. The pointer is
    // copied before the lock is released.
    return m_periodicity;
}

QString Transaction::planPrimaryKey() const
{
    return m_planPrimaryKey;
}

void Transaction::setPlanPrimaryKey(const QString& planPrimaryKey)
{
    m_planPrimaryKey = planPrimaryKey;
}

QDateTime Transaction::planDate() const
{
    return m_planDate;
}

void Transaction::setPlanDate(const QDateTime& planDate)
{
    m_planDate = planDate;
}

// No method here computes this amount; it is whatever setBalance() was last given.
double Transaction::balance() const
{
    return m_balance;
}

void Transaction::setBalance(double balance)
{
    m_balance = balance;
}

QString Transaction::balanceAdjasmentPK() const
{
    return m_balanceAdjasmentPK;
}

void Transaction::setBalanceAdjasmentPK(const QString& balanceAdjasmentPK)
{
    m_balanceAdjasmentPK = balanceAdjasmentPK;
}

bool Transaction::isCleared() const
{
    return m_isCleared;
}

void Transaction::setIsCleared(bool isCleared)
{
    m_isCleared = isCleared;
}

QString Transaction::checkNumber() const
{
    return m_checkNumber;
}

void Transaction::setCheckNumber(const QString& checkNumber)
{
    m_checkNumber = checkNumber;
}

bool Transaction::calculateBalance() const
{
    return m_calculateBalance;
}

void Transaction::setCalculateBalance(bool calculateBalance)
{
    m_calculateBalance = calculateBalance;
}

// The switches for title, picture and register amount go through this, so a transaction without a
// kind lands in their default branch and needs no null check there.
qint32 Transaction::typeIdentifier() const
{
    // No kind at all shows like a kind we do not know.
    return m_transactionType ? m_transactionType->identifier() : -1;
}

// A null text means that something the title needs is missing, such as the category of an expense;
// an unknown kind gives an empty text that is not null. titleStringForWidth() depends on the
// difference.
QString Transaction::titleString() const
{
    switch (typeIdentifier()) {
    case TransactionType::Expense:
    case TransactionType::Income:
        return m_category ? m_category->fullNameWithoutDescription() : QString();
    case TransactionType::Transfer:
        // A transfer missing either end has no title rather than a half one.
        if (!m_cashFlow || !m_secondCashFlow)
            return QString();
        return QStringLiteral("%1 > %2").arg(m_cashFlow->name(), m_secondCashFlow->name());
    case TransactionType::AssetPurchase:
    case TransactionType::AssetSale:
        return nameOf(m_assets);
    case TransactionType::Borrowing:
    case TransactionType::Repayment:
        return nameOf(m_liabilities);
    case TransactionType::OpeningBalance:
    case TransactionType::BalanceAdjustment:
        // The account logic puts the account in cashFlow; older records have it elsewhere.
        if (m_cashFlow)
            return m_cashFlow->name();
        if (m_liabilities)
            return m_liabilities->name();
        if (m_assets)
            return m_assets->name();
        return QStringLiteral("");
    default:
        return QStringLiteral("");
    }
}

// Joins category, check number, payee and description, leaving out what is missing: check 12,
// payee "Shop" and description "milk" give "#12 Shop milk". The comparison with Transfer relies on
// the order of the kinds' numbers, with expense and income below it.
QString Transaction::descriptionStringForTitle() const
{
    QString text = QStringLiteral("");
    // Expenses and incomes already show their category as the title.
    if (typeIdentifier() >= TransactionType::Transfer && m_category)
        text = m_category->fullNameWithoutDescription();
    if (!m_checkNumber.isEmpty())
        appendPart(text, QLatin1Char('#') + m_checkNumber);
    if (m_payee)
        appendPart(text, m_payee->name());
    if (!description().isEmpty())
        appendPart(text, description());
    return text;
}

// The kind's name also stands in when title and details are both empty. With details but no title
// the empty title is returned as it is, so the name does not push in beside them.
QString Transaction::titleStringForBalance() const
{
    const QString typeName = m_transactionType ? m_transactionType->name() : QStringLiteral("");
    const qint32 identifier = typeIdentifier();
    // In an account's own register its opening balance is known by its kind, not its name.
    const bool isSystem = identifier == TransactionType::OpeningBalance ||
                          identifier == TransactionType::BalanceAdjustment;
    const QString title = isSystem ? typeName : titleString();
    if (title.isEmpty() && descriptionStringForTitle().isEmpty())
        return typeName;
    return title;
}

// Title and details together read like "Food (#12 Shop)"; with only one of them that one stands
// alone, and with neither the kind's name does. Both texts are filled in by one arg() call, so a
// "%2" inside the title is not taken for a placeholder.
QString Transaction::titleStringWithDescription() const
{
    const QString title = titleString();
    const QString details = descriptionStringForTitle();
    if (!title.isEmpty() && !details.isEmpty())
        return QStringLiteral("%1 (%2)").arg(title, details);
    if (!details.isEmpty())
        return details;
    if (!title.isEmpty())
        return title;
    return m_transactionType ? m_transactionType->name() : QStringLiteral("");
}

QString Transaction::titleStringForWidth(qreal width, const QFont& font) const
{
    const QString title = titleString();
    const QString details = descriptionStringForTitle();
    // Tests for null, not for empty: an empty title of an unknown kind still goes to the helper
    // together with the details, and only a title that could not be formed falls through.
    if (!title.isNull())
        return stringhelpers::stringWithDescription(title, details, font, width);
    if (!details.isEmpty())
        return details;
    return m_transactionType ? m_transactionType->name() : QStringLiteral("");
}

// The kind's picture is the fallback for a missing link and for a link without a picture.
// Transfers have no case of their own and so show the kind's picture.
QImage Transaction::transactionImage() const
{
    QImage picture;
    switch (typeIdentifier()) {
    case TransactionType::Expense:
    case TransactionType::Income:
        if (m_category)
            picture = m_category->image();
        break;
    case TransactionType::AssetPurchase:
    case TransactionType::AssetSale:
        if (m_assets)
            picture = m_assets->image();
        break;
    case TransactionType::Borrowing:
    case TransactionType::Repayment:
        if (m_liabilities)
            picture = m_liabilities->image();
        break;
    // Unlike titleString(), this looks only at cashFlow; a system transaction with its account
    // elsewhere gets the picture of its kind.
    case TransactionType::OpeningBalance:
    case TransactionType::BalanceAdjustment:
        if (m_cashFlow)
            picture = m_cashFlow->image();
        break;
    default:
        break;
    }
    if (picture.isNull() && m_transactionType)
        picture = m_transactionType->image();
    return picture;
}

// Reads the stored rule if that has not happened yet, so logging a transaction can cause a lookup
// in the profile.
QString Transaction::transactionLogString() const
{
    const QString planDateText =
        m_planDate.isValid()
            ? QStringLiteral(" planDate=%1").arg(datewithstring::description(m_planDate))
            : QString();
    // Held in a local so that its description and its end date below come from the same rule
    // object.
    const std::shared_ptr<Periodicity> rule = periodicity();
    // One substitution for all fields: user texts such as a category "Tax 5%2" must not be
    // taken for placeholders.
    return QStringLiteral("primaryKey=%1 planPrimaryKey=%2 transactionClassType=%3 date=%4 "
                          "%5sum=%6 isDeleted=%7 category=%8 periodicity=%9 %10 "
                          "transactionType=%11 cashflow=%12 %13")
        .arg(orNone(primaryKey()), orNone(m_planPrimaryKey),
             QString::number(m_transactionClassType), datewithstring::description(date()),
             planDateText, QString::number(sum(), 'f', 6), QString::number(isDeleted() ? 1 : 0),
             orNone(m_category ? m_category->fullName() : QString()),
             orNone(rule ? rule->description() : QString()),
             rule ? datewithstring::description(rule->endDate()) : QString(),
             QString::number(typeIdentifier()),
             orNone(m_cashFlow ? m_cashFlow->primaryKey() : QString()), orNone(nameOf(m_cashFlow)));
}

QString Transaction::classTypeTitle(qint32 transactionClassType)
{
    switch (transactionClassType) {
    case Registered:
        return Strings::text("TransactionClassTypeRegistered");
    case Planned:
        return Strings::text("TransactionClassTypePlanned");
    case Automatic:
        return Strings::text("TransactionClassTypeAutomatic");
    case Imported:
        return Strings::text("TransactionClassTypeImported");
    case Template:
        return Strings::text("TransactionClassTypeTemplate");
    default:
        return QStringLiteral("");
    }
}

// Follows the account, so giving the transaction another account changes the currency its amounts
// count in. An account without a currency gives null here, which rateOf() takes as a rate of 1.
std::shared_ptr<Currency> Transaction::currency() const
{
    return m_cashFlow ? m_cashFlow->currency() : profileDefaultCurrency();
}

std::shared_ptr<Currency> Transaction::secondCurrency() const
{
    return m_secondCashFlow ? m_secondCashFlow->currency() : profileDefaultCurrency();
}

double Transaction::value() const
{
    return sum();
}

// Converts whatever the kind is, whereas defaultCurrencySum() leaves the sums of system kinds as
// they are.
double Transaction::defaultCurrencyValue() const
{
    return value() / rateOf(currency());
}

// Sums of system kinds are returned unconverted. Others are divided by the rate: 100 in a currency
// with a rate of 4 gives 25.
double Transaction::defaultCurrencySum() const
{
    if (m_transactionType && m_transactionType->isSystemTransactionType())
        return sum();
    return sum() / rateOf(currency());
}

// Uses the rate of the second account: a second sum of 90 at a rate of 3 gives 30, whatever the
// first account's rate is.
double Transaction::defaultCurrencySecondSum() const
{
    return m_secondSum / rateOf(secondCurrency());
}

double Transaction::defaultCurrencyPrincipal() const
{
    return m_principal / rateOf(currency());
}

double Transaction::defaultCurrencyExtraPayment() const
{
    return m_extraPayment / rateOf(currency());
}

// The amount to show in that account's register. For a transfer of 100 with a second sum of 90,
// the first account shows 100 and the second 90. No account, or one the transaction does not refer
// to, gets the plain sum.
double Transaction::sumShowBalance(const std::shared_ptr<Balance>& account) const
{
    // Accounts are compared by key: the register may hold another object of the same account.
    const auto isAccount = [&account](const std::shared_ptr<Balance>& reference) {
        return reference && BaseObject::isEqual(reference, account);
    };
    // Comes before the switch, so an account that is both cashFlow and another link of the same
    // transaction shows the sum.
    if (!account || isAccount(m_cashFlow))
        return sum();
    switch (typeIdentifier()) {
    case TransactionType::Transfer:
        if (isAccount(m_secondCashFlow))
            return m_secondSum;
        break;
    // With principal 80, extra payment 20 and interest 10 the liability shows 100, while the
    // paying account shows the whole sum.
    case TransactionType::Repayment:
        // Interest is a cost; only principal and extra reduce what is owed.
        if (isAccount(m_liabilities))
            return m_principal + m_extraPayment;
        break;
    // A borrowing of 500 shows as 0 on the liability without the balance change mark and as 500
    // with it. Purchases below follow the same rule for the asset; asset sales have no case and
    // always show the sum.
    case TransactionType::Borrowing:
        if (!m_isBalanceChange && isAccount(m_liabilities))
            return 0;
        break;
    case TransactionType::AssetPurchase:
        if (!m_isBalanceChange && isAccount(m_assets))
            return 0;
        break;
    default:
        break;
    }
    return sum();
}

// True for any key that is neither null nor empty; whether a plan with that key still exists is
// not looked up.
bool Transaction::hasPlanTransaction() const
{
    return !m_planPrimaryKey.isEmpty();
}

// Imported transactions count as registered; planned, automatic and template ones do not.
bool Transaction::isRegistered() const
{
    return m_transactionClassType == Registered || m_transactionClassType == Imported;
}

bool Transaction::isIncome() const
{
    return m_transactionType && m_transactionType->isIncome();
}

QString Transaction::archiveClassName() const
{
    return staticClassName();
}

// From the most derived class to the base: this class's name comes first, then those of the base.
QStringList Transaction::archiveClassHierarchy() const
{
    return QStringList{staticClassName()} + BaseModelObject::archiveClassHierarchy();
}

// The keys here and in initWithCoder() must stay in step, in name as well as in type. Both let the
// base class do its part first.
void Transaction::encodeWithCoder(KeyedArchiver& coder) const
{
    // A transaction travels with its attachments as they are now on disk, not as first read.
    loadImageArray();
    loadSoundArray();
    BaseModelObject::encodeWithCoder(coder);
    coder.encodeObject(archivable::toVariant(m_transactionType), QStringLiteral("transactionType"));
    coder.encodeObject(archivable::toVariant(m_cashFlow), QStringLiteral("cashFlow"));
    coder.encodeObject(archivable::toVariant(m_secondCashFlow), QStringLiteral("secondCashFlow"));
    coder.encodeObject(archivable::toVariant(m_assets), QStringLiteral("assets"));
    coder.encodeObject(archivable::toVariant(m_liabilities), QStringLiteral("liabilities"));
    coder.encodeDouble(m_secondSum, QStringLiteral("secondSum"));
    coder.encodeObject(archivable::toVariant(m_category), QStringLiteral("category"));
    coder.encodeObject(archivable::toVariant(m_classType), QStringLiteral("classType"));
    coder.encodeDouble(m_interest, QStringLiteral("interest"));
    coder.encodeDouble(m_principal, QStringLiteral("principal"));
    coder.encodeDouble(m_extraPayment, QStringLiteral("extraPayment"));
    coder.encodeBool(m_isQuantitative, QStringLiteral("isQuantitative"));
    coder.encodeObject(m_ofxId, QStringLiteral("ofxId"));
    coder.encodeObject(m_ofxSIC, QStringLiteral("ofxSIC"));
    coder.encodeObject(m_ofxTRNTYPE, QStringLiteral("ofxTRNTYPE"));
    coder.encodeObject(m_ofxPAYEEID, QStringLiteral("ofxPAYEEID"));
    coder.encodeObject(m_ofxNAME, QStringLiteral("ofxNAME"));
    coder.encodeObject(m_ofxMEMO, QStringLiteral("ofxMEMO"));
    coder.encodeObject(archivable::toVariant(m_payee), QStringLiteral("payee"));
    coder.encodeInt32(m_transactionClassType, QStringLiteral("transactionClassType"));
    coder.encodeBool(m_isBalanceChange, QStringLiteral("isBalanceChange"));
    // Through periodicity(), so that a stored rule not yet read is read now; the member would
    // still be null and the archive would lack the rule.
    coder.encodeObject(archivable::toVariant(periodicity()), QStringLiteral("periodicity"));
    coder.encodeObject(m_planPrimaryKey, QStringLiteral("planPrimaryKey"));
    coder.encodeObject(m_planDate, QStringLiteral("planDate"));
    coder.encodeObject(m_balanceAdjasmentPK, QStringLiteral("balanceAdjasmentPK"));
    // Other versions read the mark as a number, so it is not written as a boolean.
    coder.encodeInt32(m_isCleared ? 1 : 0, QStringLiteral("isCleared"));
    coder.encodeObject(m_checkNumber, QStringLiteral("checkNumber"));
}

// Reads each field by the key and type it was written with. Linked objects are asked for by class,
// and the members simply take what the coder returns.
void Transaction::initWithCoder(KeyedUnarchiver& coder)
{
    BaseModelObject::initWithCoder(coder);
    m_transactionType =
        coder.decodeObjectOfClass<TransactionType>(QStringLiteral("transactionType"));
    m_cashFlow = coder.decodeObjectOfClass<Balance>(QStringLiteral("cashFlow"));
    m_secondCashFlow = coder.decodeObjectOfClass<Balance>(QStringLiteral("secondCashFlow"));
    m_assets = coder.decodeObjectOfClass<Balance>(QStringLiteral("assets"));
    m_liabilities = coder.decodeObjectOfClass<Balance>(QStringLiteral("liabilities"));
    m_secondSum = coder.decodeDouble(QStringLiteral("secondSum"));
    m_category = coder.decodeObjectOfClass<Categories>(QStringLiteral("category"));
    m_classType = coder.decodeObjectOfClass<ClassType>(QStringLiteral("classType"));
    m_interest = coder.decodeDouble(QStringLiteral("interest"));
    m_principal = coder.decodeDouble(QStringLiteral("principal"));
    m_extraPayment = coder.decodeDouble(QStringLiteral("extraPayment"));
    m_isQuantitative = coder.decodeBool(QStringLiteral("isQuantitative"));
    m_ofxId = coder.decodeString(QStringLiteral("ofxId"));
    m_ofxSIC = coder.decodeString(QStringLiteral("ofxSIC"));
    m_ofxTRNTYPE = coder.decodeString(QStringLiteral("ofxTRNTYPE"));
    m_ofxPAYEEID = coder.decodeString(QStringLiteral("ofxPAYEEID"));
    m_ofxNAME = coder.decodeString(QStringLiteral("ofxNAME"));
    m_ofxMEMO = coder.decodeString(QStringLiteral("ofxMEMO"));
    m_payee = coder.decodeObjectOfClass<Payee>(QStringLiteral("payee"));
    m_transactionClassType = coder.decodeInt32(QStringLiteral("transactionClassType"));
    m_isBalanceChange = coder.decodeBool(QStringLiteral("isBalanceChange"));
    m_periodicity = coder.decodeObjectOfClass<Periodicity>(QStringLiteral("periodicity"));
    m_planPrimaryKey = coder.decodeString(QStringLiteral("planPrimaryKey"));
    m_planDate = coder.decodeDate(QStringLiteral("planDate"));
    m_balanceAdjasmentPK = coder.decodeString(QStringLiteral("balanceAdjasmentPK"));
    // Read as a number to match the writer; any value other than 0 counts as cleared.
    m_isCleared = coder.decodeInt32(QStringLiteral("isCleared")) != 0;
    m_checkNumber = coder.decodeString(QStringLiteral("checkNumber"));
}

} // namespace dorvask
