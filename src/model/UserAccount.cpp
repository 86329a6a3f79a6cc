/*
 * Holds one profile's settings behind a single mutex and carries its PIN between typed text, MD5
 * digest, archive record and keychain item. Typed PINs are hashed in setPassword(), while digests
 * that arrive ready-made pass through normalizedDigest(), so comparisons meet one spelling. The
 * mutex is not recursive, so code that holds it uses the fields and the BaseObject methods instead
 * of the locking getters. Keychain items are made outside the lock and installed only while their
 * key is still the current one. Setting a PIN changes memory alone; savePasswordToKeychain() has
 * to follow for the keychain to learn of it.
 */
#include "model/UserAccount.h"

#include "foundation/DocumentsFolder.h"
#include "foundation/HashFunctions.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "platform/KeychainItemWrapper.h"

namespace dorvask {

namespace {

// Takes ASCII digits and letters only, so digits of other scripts, which QChar::isDigit() would
// accept, are refused.
bool isHexDigit(char16_t u)
{
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// Computed once, on first use; C++ makes the initialization of a local static thread-safe.
QString emptyPinDigest()
{
    static const QString digest = HashFunctions::md5(QStringLiteral(""));
    return digest;
}

// Digests are compared as text, so one written in capitals by another program version must not
// lock its profile out.
QString normalizedDigest(const QString& digest)
{
    // 32 is the length of an MD5 digest in hexadecimal. A text of another length, the empty one
    // included, comes back unchanged.
    if (digest.size() != 32)
        return digest;
    for (const QChar c : digest) {
        if (!isHexDigit(c.unicode()))
            return digest;
    }
    return digest.toLower();
}

// Folds the two forms of "no PIN" into one, so callers compare against a single value.
QString effectiveDigest(const QString& held)
{
    return held.isEmpty() ? emptyPinDigest() : normalizedDigest(held);
}

// Turns a null QString into one that is empty but not null, the form the constructors also give
// the text fields.
QString orEmpty(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

// The three flags set here start true, against false in the Blank constructor, where the
// initializers in the class apply. The dates stay null in both.
UserAccount::UserAccount()
    : m_name(QStringLiteral(""))
    , m_password(QStringLiteral(""))
    , m_email(QStringLiteral(""))
    , m_allDataSendToiCloud(true)
    , m_allFilesDownload(true)
    , m_enableResetPassword(true)
{}

UserAccount::UserAccount(Blank)
    : BaseObject(blank)
    , m_name(QStringLiteral(""))
    , m_password(QStringLiteral(""))
    , m_email(QStringLiteral(""))
{}

UserAccount::~UserAccount() = default;

QString UserAccount::staticClassName()
{
    return QStringLiteral("UserAccount");
}

QString UserAccount::staticGetClassLogic()
{
    return QStringLiteral("UserAccountSyncLogic");
}

QString UserAccount::getClassLogic() const
{
    return staticGetClassLogic();
}

// The length is checked first, then each place: groups of 8, 4, 4, 4 and 12 digits put the dashes
// at 8, 13, 18 and 23. A UUID in braces has 38 characters and is refused. No slash or dot can
// pass, which accountPath() relies on when it turns the key into a folder name.
bool UserAccount::isProfileKey(const QString& text)
{
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        const bool dashPlace = i == 8 || i == 13 || i == 18 || i == 23;
        if (dashPlace ? u != u'-' : !isHexDigit(u))
            return false;
    }
    return true;
}

// Locks, so code already holding m_mutex must call BaseObject::primaryKey() instead; locking a
// std::mutex twice on one thread is undefined.
QString UserAccount::primaryKey() const
{
    std::lock_guard lock(m_mutex);
    return BaseObject::primaryKey();
}

void UserAccount::setPrimaryKey(const QString& primaryKey)
{
    bool hadItem = false;
    {
        std::lock_guard lock(m_mutex);
        BaseObject::setPrimaryKey(primaryKey);
        hadItem = m_passwordWrapper != nullptr;
    }
    // The keychain is read outside the lock; passwordWrapper() never hands out an item of another
    // key, so a reader in between makes its own.
    if (!hadItem)
        return;
    auto replacement =
        std::make_shared<KeychainItemWrapper>(primaryKey, KeychainItemWrapper::ProfilePin{});
    std::lock_guard lock(m_mutex);
    // Another setPrimaryKey() may have run while the keychain was read. The item for the outdated
    // key is then dropped, and the one held stays.
    if (BaseObject::primaryKey() == primaryKey)
        m_passwordWrapper = std::move(replacement);
}

// Like the other plain getters, this copies one field under the lock. Two getter calls are two
// locks, so their values may come from different moments.
QString UserAccount::name() const
{
    std::lock_guard lock(m_mutex);
    return m_name;
}

void UserAccount::setName(const QString& name)
{
    std::lock_guard lock(m_mutex);
    m_name = orEmpty(name);
}

QString UserAccount::password() const
{
    std::lock_guard lock(m_mutex);
    return m_password;
}

void UserAccount::setPassword(const QString& pin)
{
    // Hashed before the lock is taken, to keep the hold short. An empty PIN is stored as the
    // digest of "", not as an empty text, so both forms occur in m_password.
    const QString digest = HashFunctions::md5(pin);
    std::lock_guard lock(m_mutex);
    m_password = digest;
}

void UserAccount::setPasswordDigest(const QString& digest)
{
    const QString normalized = normalizedDigest(orEmpty(digest));
    std::lock_guard lock(m_mutex);
    m_password = normalized;
}

bool UserAccount::accountPasswordEqual(const QString& typed) const
{
    return accountHashPassword(password(), typed);
}

bool UserAccount::hasPassword() const
{
    const QString held = password();
    // The comparison catches a profile cleared with setPassword(""), whose held digest is not
    // empty.
    return !held.isEmpty() && effectiveDigest(held) != emptyPinDigest();
}

QString UserAccount::hashPassword() const
{
    return effectiveDigest(password());
}

bool UserAccount::accountHashPassword(const QString& digest, const QString& typed)
{
    // The typed text is always hashed, so typing the digest itself does not match. With an empty
    // stored digest, typing "" matches and typing "1" does not.
    return HashFunctions::md5(typed) == effectiveDigest(digest);
}

std::shared_ptr<KeychainItemWrapper> UserAccount::passwordWrapper()
{
    QString key;
    {
        // The key is copied under the same lock that checks the held item, so the item made below
        // belongs to a key this profile really had.
        std::lock_guard lock(m_mutex);
        key = BaseObject::primaryKey();
        if (m_passwordWrapper && m_passwordWrapper->accountPrimaryKey() == key)
            return m_passwordWrapper;
    }
    // Reading the keychain can block, so it happens outside the lock; whoever installs first wins.
    auto made = std::make_shared<KeychainItemWrapper>(key, KeychainItemWrapper::ProfilePin{});
    std::lock_guard lock(m_mutex);
    // The key is read again because setPrimaryKey() may have changed it during the keychain read.
    const QString current = BaseObject::primaryKey();
    if (m_passwordWrapper && m_passwordWrapper->accountPrimaryKey() == current)
        return m_passwordWrapper;
    // If the key went from A to B meanwhile and no item for B is held, the caller still gets the
    // item for A, but it is not kept; the next call makes one for B.
    if (current == key)
        m_passwordWrapper = made;
    return made;
}

bool UserAccount::savePasswordToKeychain()
{
    // hashPassword() is used rather than password(), so a profile without PIN stores the digest of
    // "" and not an empty text.
    return passwordWrapper()->setPassword(hashPassword());
}

bool UserAccount::loadPasswordFromKeychain()
{
    // Noted before passwordWrapper() runs, since that call makes a missing item and would hide
    // whether a reload is needed.
    bool existed = false;
    {
        std::lock_guard lock(m_mutex);
        existed =
            m_passwordWrapper && m_passwordWrapper->accountPrimaryKey() == BaseObject::primaryKey();
    }
    const std::shared_ptr<KeychainItemWrapper> item = passwordWrapper();
    // A new item has just read the keychain; an old one may hold what another object wrote since.
    if (existed && !item->reload())
        return false;
    // Covers a freshly made item, whose first read may have failed without reload() being called.
    if (item->loadStatus() == KeychainStatus::Failed)
        return false;
    // The item holds a digest, so it must not go through setPassword(), which would hash it a
    // second time.
    setPasswordDigest(item->password());
    return true;
}

bool UserAccount::isLast() const
{
    std::lock_guard lock(m_mutex);
    return m_isLast;
}

void UserAccount::setIsLast(bool isLast)
{
    std::lock_guard lock(m_mutex);
    m_isLast = isLast;
}

QString UserAccount::email() const
{
    std::lock_guard lock(m_mutex);
    return m_email;
}

void UserAccount::setEmail(const QString& email)
{
    std::lock_guard lock(m_mutex);
    m_email = orEmpty(email);
}

QDateTime UserAccount::dateLastSendiCloud() const
{
    std::lock_guard lock(m_mutex);
    return m_dateLastSendiCloud;
}

void UserAccount::setDateLastSendiCloud(const QDateTime& date)
{
    std::lock_guard lock(m_mutex);
    m_dateLastSendiCloud = date;
}

bool UserAccount::allDataSendToiCloud() const
{
    std::lock_guard lock(m_mutex);
    return m_allDataSendToiCloud;
}

void UserAccount::setAllDataSendToiCloud(bool allDataSendToiCloud)
{
    std::lock_guard lock(m_mutex);
    m_allDataSendToiCloud = allDataSendToiCloud;
}

QDateTime UserAccount::dateLastChangeAccount() const
{
    std::lock_guard lock(m_mutex);
    return m_dateLastChangeAccount;
}

void UserAccount::setDateLastChangeAccount(const QDateTime& date)
{
    std::lock_guard lock(m_mutex);
    m_dateLastChangeAccount = date;
}

qint32 UserAccount::action() const
{
    std::lock_guard lock(m_mutex);
    return m_action;
}

void UserAccount::setAction(qint32 action)
{
    std::lock_guard lock(m_mutex);
    m_action = action;
}

bool UserAccount::allFilesDownload() const
{
    std::lock_guard lock(m_mutex);
    return m_allFilesDownload;
}

void UserAccount::setAllFilesDownload(bool allFilesDownload)
{
    std::lock_guard lock(m_mutex);
    m_allFilesDownload = allFilesDownload;
}

QDateTime UserAccount::dateDownloadFile() const
{
    std::lock_guard lock(m_mutex);
    return m_dateDownloadFile;
}

void UserAccount::setDateDownloadFile(const QDateTime& date)
{
    std::lock_guard lock(m_mutex);
    m_dateDownloadFile = date;
}

bool UserAccount::needCheckSendDatabase() const
{
    std::lock_guard lock(m_mutex);
    return m_needCheckSendDatabase;
}

void UserAccount::setNeedCheckSendDatabase(bool needCheckSendDatabase)
{
    std::lock_guard lock(m_mutex);
    m_needCheckSendDatabase = needCheckSendDatabase;
}

qint32 UserAccount::typeDownloadDatabase() const
{
    std::lock_guard lock(m_mutex);
    return m_typeDownloadDatabase;
}

// Going from 2 to 3 to 4 leaves the previous main state at 2, because only a step away from 2
// writes it here. Setting 2 again changes nothing.
void UserAccount::setTypeDownloadDatabase(qint32 typeDownloadDatabase)
{
    std::lock_guard lock(m_mutex);
    // After a download the iCloud logic must still know that the profile had been in step.
    if (m_typeDownloadDatabase == 2 && typeDownloadDatabase != 2)
        m_previousMainTypeDownloadDatabase = 2;
    m_typeDownloadDatabase = typeDownloadDatabase;
}

qint32 UserAccount::previousMainTypeDownloadDatabase() const
{
    std::lock_guard lock(m_mutex);
    return m_previousMainTypeDownloadDatabase;
}

void UserAccount::setPreviousMainTypeDownloadDatabase(qint32 type)
{
    std::lock_guard lock(m_mutex);
    m_previousMainTypeDownloadDatabase = type;
}

bool UserAccount::loading() const
{
    std::lock_guard lock(m_mutex);
    return m_loading;
}

void UserAccount::setLoading(bool loading)
{
    std::lock_guard lock(m_mutex);
    m_loading = loading;
}

bool UserAccount::enableResetPassword() const
{
    std::lock_guard lock(m_mutex);
    return m_enableResetPassword;
}

void UserAccount::setEnableResetPassword(bool enableResetPassword)
{
    std::lock_guard lock(m_mutex);
    m_enableResetPassword = enableResetPassword;
}

QDateTime UserAccount::temporaryDateDownloadFile() const
{
    std::lock_guard lock(m_mutex);
    return m_temporaryDateDownloadFile;
}

void UserAccount::setTemporaryDateDownloadFile(const QDateTime& date)
{
    std::lock_guard lock(m_mutex);
    m_temporaryDateDownloadFile = date;
}

QStringList& UserAccount::arrayFileAccount()
{
    // A lock here would be released at the return, before the caller touches the list, so it would
    // protect nothing.
    return m_arrayFileAccount;
}

QString UserAccount::accountPath() const
{
    // Copied once, so the key that was checked is the key in the path even if setPrimaryKey() runs
    // in between.
    const QString key = primaryKey();
    if (!isProfileKey(key))
        return QString();
    return DocumentsFolder::filePath(QLatin1Char('.') + key);
}

std::optional<QString> UserAccount::sortName() const
{
    return name();
}

QString UserAccount::archiveClassName() const
{
    return staticClassName();
}

QStringList UserAccount::archiveClassHierarchy() const
{
    return QStringList{staticClassName()} + BaseObject::archiveClassHierarchy();
}

void UserAccount::encodeWithCoder(KeyedArchiver& coder) const
{
    // Held across the base part and all fields, so a record shows the profile at one moment. The
    // e-mail, the isLast flag and the typeDownloadDatabase state are not among the fields written
    // here.
    std::lock_guard lock(m_mutex);
    BaseObject::encodeWithCoder(coder);
    coder.encodeObject(m_name, QStringLiteral("name"));
    coder.encodeObject(m_dateLastChangeAccount, QStringLiteral("dateLastChangeAccount"));
    coder.encodeInt32(m_action, QStringLiteral("action"));
    // Records carry the digest of "" for a profile without PIN, never an empty text.
    coder.encodeObject(effectiveDigest(m_password), QStringLiteral("password"));
    coder.encodeObject(m_dateDownloadFile, QStringLiteral("dateDownloadFile"));
    coder.encodeInt32(m_enableResetPassword ? 1 : 0, QStringLiteral("enableResetPassword"));
}

void UserAccount::initWithCoder(KeyedUnarchiver& coder)
{
    std::lock_guard lock(m_mutex);
    // The base goes first because it brings the primary key that is tested next.
    BaseObject::initWithCoder(coder);
    // The key becomes a folder name; a record from elsewhere must not steer it out of Documents.
    if (!isProfileKey(BaseObject::primaryKey())) {
        coder.failWithError(QStringLiteral("a profile record without a profile key"));
        // The fields below keep the values they had before decoding.
        return;
    }
    m_name = orEmpty(coder.decodeString(QStringLiteral("name")));
    m_dateLastChangeAccount = coder.decodeDate(QStringLiteral("dateLastChangeAccount"));
    m_action = coder.decodeInt32(QStringLiteral("action"));
    m_password = normalizedDigest(orEmpty(coder.decodeString(QStringLiteral("password"))));
    m_dateDownloadFile = coder.decodeDate(QStringLiteral("dateDownloadFile"));
    // Records written before recovery existed must not open a way in that their owner never chose.
    const QString resetKey = QStringLiteral("enableResetPassword");
    // The presence test comes first, so a missing value gives false whatever decodeBool() would
    // answer for it.
    m_enableResetPassword = coder.containsValue(resetKey) && coder.decodeBool(resetKey);
    // These three flags are not in the record. They are set to fixed values here, whatever the
    // constructor or earlier use left in them.
    m_allDataSendToiCloud = true;
    m_loading = true;
    m_allFilesDownload = false;
}

} // namespace dorvask
