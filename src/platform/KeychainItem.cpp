/*
 * Reads, writes and removes one keychain entry while holding its last known password, load status
 * and error in memory. Construction and reload() go through loadLocked(), which refreshes all
 * three from the backend; setPassword() and resetKeychainItem() change the keychain first and the
 * held values only once the backend has agreed. Each item guards its own state with m_mutex, while
 * the process-wide backend sits behind a separate mutex. Operations fetch that backend before
 * locking the item, so the two locks are never held together.
 */
#include "platform/KeychainItem.h"

#include "foundation/Log.h"

namespace dorvask {

namespace {

std::mutex& backendMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<KeychainBackend>& selectedBackend()
{
    static std::shared_ptr<KeychainBackend> backend;
    return backend;
}

// Only fixed texts and the store's own reason reach the log: never the password.
void logFailure(const QString& what, const QString& reason)
{
    logMessage(reason.isEmpty() ? what : QStringLiteral("%1 (%2)").arg(what, reason));
}

} // namespace

QString KeychainItem::defaultIdentifier()
{
    return QStringLiteral("ZembrikiPadPassword");
}

KeychainItem::KeychainItem(const QString& accountPrimaryKey)
    : KeychainItem(defaultIdentifier(), accountPrimaryKey)
{}

KeychainItem::KeychainItem(const QString& identifier,
                           const std::optional<QString>& accountPrimaryKey)
    : m_identifier(identifier)
    , m_accountPrimaryKey(accountPrimaryKey)
{
    const std::shared_ptr<KeychainBackend> store = backend();
    std::lock_guard lock(m_mutex);
    loadLocked(store);
}

QString KeychainItem::identifier() const
{
    return m_identifier;
}

std::optional<QString> KeychainItem::accountPrimaryKey() const
{
    return m_accountPrimaryKey;
}

QString KeychainItem::password() const
{
    std::lock_guard lock(m_mutex);
    return m_password;
}

KeychainStatus KeychainItem::loadStatus() const
{
    std::lock_guard lock(m_mutex);
    return m_loadStatus;
}

// NotFound counts as a successful read. The item stays locked during the keychain call, so
// password(), loadStatus() and lastError() on other threads wait for the store to answer.
bool KeychainItem::reload()
{
    const std::shared_ptr<KeychainBackend> store = backend();
    std::lock_guard lock(m_mutex);
    loadLocked(store);
    return m_loadStatus != KeychainStatus::Failed;
}

// The caller must hold m_mutex. A read that finds nothing or fails also drops the password held
// before.
void KeychainItem::loadLocked(const std::shared_ptr<KeychainBackend>& store)
{
    const KeychainReadResult found =
        m_accountPrimaryKey
            ? KeychainBackend::call(
                  store, {KeychainRequest::Operation::Read, m_identifier, *m_accountPrimaryKey, {}})
            : KeychainBackend::call(store,
                                    {KeychainRequest::Operation::ReadFirst, m_identifier, {}, {}});
    m_loadStatus = found.status;
    m_password = found.ok() ? found.password : QString();
    m_lastError = found.error;
    if (found.status == KeychainStatus::Failed)
        logFailure(QStringLiteral("Serious error, no matching item found in the keychain."),
                   found.error);
}

bool KeychainItem::setPassword(const QString& password)
{
    // Null means "no change" and is told apart from an empty text, which goes on to the comparison
    // below.
    if (password.isNull())
        return true;
    const std::shared_ptr<KeychainBackend> store = backend();
    std::lock_guard lock(m_mutex);
    // After a failed read the keychain may hold anything, so the write goes ahead.
    if (m_loadStatus != KeychainStatus::Failed && password == m_password)
        return true;
    if (!m_accountPrimaryKey || m_accountPrimaryKey->isEmpty()) {
        m_lastError = QStringLiteral("the item has no account");
        logFailure(QStringLiteral("Couldn't add the Keychain Item."), m_lastError);
        return false;
    }
    const KeychainResult written = KeychainBackend::call(
        store, {KeychainRequest::Operation::Write, m_identifier, *m_accountPrimaryKey, password});
    if (!written.ok()) {
        m_lastError = written.error;
        // The held status only picks the wording: Ok means an item was there to update, while
        // NotFound and Failed are both reported as an add.
        logFailure(m_loadStatus == KeychainStatus::Ok
                       ? QStringLiteral("Couldn't update the Keychain Item.")
                       : QStringLiteral("Couldn't add the Keychain Item."),
                   written.error);
        return false;
    }
    m_password = password;
    m_loadStatus = KeychainStatus::Ok;
    m_lastError.clear();
    return true;
}

bool KeychainItem::resetKeychainItem()
{
    const std::shared_ptr<KeychainBackend> store = backend();
    std::lock_guard lock(m_mutex);
    if (!m_accountPrimaryKey) {
        m_lastError = QStringLiteral("the item has no account");
        logFailure(QStringLiteral("Problem deleting current dictionary."), m_lastError);
        return false;
    }
    const KeychainResult removed = KeychainBackend::call(
        store, {KeychainRequest::Operation::Remove, m_identifier, *m_accountPrimaryKey, {}});
    // Only Failed stops here; NotFound passes, since the item is gone either way.
    if (removed.status == KeychainStatus::Failed) {
        m_lastError = removed.error;
        logFailure(QStringLiteral("Problem deleting current dictionary."), removed.error);
        return false;
    }
    // Clearing the held text with the status matters: otherwise setting the same password again
    // would look unchanged and never reach the keychain.
    m_password.clear();
    m_loadStatus = KeychainStatus::NotFound;
    m_lastError.clear();
    return true;
}

QString KeychainItem::lastError() const
{
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

void KeychainItem::setBackend(std::shared_ptr<KeychainBackend> backend)
{
    // Items keep no backend of their own, so existing ones use the new store from their next
    // operation. A call already running keeps the old store alive through its own shared_ptr.
    std::lock_guard lock(backendMutex());
    selectedBackend() = std::move(backend);
}

std::shared_ptr<KeychainBackend> KeychainItem::backend()
{
    std::lock_guard lock(backendMutex());
    std::shared_ptr<KeychainBackend>& selected = selectedBackend();
    // The default is made on first use, under the lock so that two threads cannot each create one.
    if (!selected)
        selected = std::make_shared<QtKeychainBackend>();
    return selected;
}

} // namespace dorvask
