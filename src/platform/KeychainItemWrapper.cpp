/*
 * Wraps a KeychainItem so that a profile's PIN is stored under an account name tied to the
 * documents folder. The PIN constructor builds that name through profilePinAccount(), which looks
 * up the current folder in a process-wide, mutex-guarded table. Register the folder's identifier
 * before making a PIN item, because the account is fixed at construction. The remaining calls pass
 * straight to the held item.
 */
#include "platform/KeychainItemWrapper.h"

#include "foundation/DocumentsFolder.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace dorvask {

namespace {

struct FolderIdentifiers
{
    QMutex mutex;
    QHash<QString, QString> byPath;
};

FolderIdentifiers& folderIdentifiers()
{
    static FolderIdentifiers identifiers;
    return identifiers;
}

} // namespace

KeychainItemWrapper::KeychainItemWrapper(const QString& accountPrimaryKey)
    : m_item(accountPrimaryKey)
    , m_accountPrimaryKey(accountPrimaryKey)
{}

// m_item gets the qualified account while m_accountPrimaryKey keeps the bare profile key, so
// accountPrimaryKey() does not show the name used in the keychain.
KeychainItemWrapper::KeychainItemWrapper(const QString& profileKey, ProfilePin)
    : m_item(profilePinAccount(profileKey))
    , m_accountPrimaryKey(profileKey)
{}

QString KeychainItemWrapper::profilePinAccount(const QString& profileKey)
{
    // With the folder registered as "f7", profile key "1" gives "1@f7". An empty key stays empty,
    // so setPassword() still refuses it instead of storing under "@f7".
    const QString folder = documentsFolderIdentifier(DocumentsFolder::path());
    if (folder.isEmpty() || profileKey.isEmpty())
        return profileKey;
    return profileKey + QLatin1Char('@') + folder;
}

void KeychainItemWrapper::setDocumentsFolderIdentifier(const QString& documentsPath,
                                                       const QString& identifier)
{
    FolderIdentifiers& identifiers = folderIdentifiers();
    QMutexLocker lock(&identifiers.mutex);
    if (identifier.isEmpty())
        identifiers.byPath.remove(documentsPath);
    else
        identifiers.byPath.insert(documentsPath, identifier);
}

QString KeychainItemWrapper::documentsFolderIdentifier(const QString& documentsPath)
{
    // The path is matched as exact text, so lookups must spell it as it was registered.
    FolderIdentifiers& identifiers = folderIdentifiers();
    QMutexLocker lock(&identifiers.mutex);
    return identifiers.byPath.value(documentsPath);
}

QString KeychainItemWrapper::identifier() const
{
    return m_item.identifier();
}

QString KeychainItemWrapper::accountPrimaryKey() const
{
    return m_accountPrimaryKey;
}

QString KeychainItemWrapper::password() const
{
    return m_item.password();
}

bool KeychainItemWrapper::setPassword(const QString& password)
{
    return m_item.setPassword(password);
}

KeychainStatus KeychainItemWrapper::loadStatus() const
{
    return m_item.loadStatus();
}

bool KeychainItemWrapper::reload()
{
    return m_item.reload();
}

QString KeychainItemWrapper::lastError() const
{
    return m_item.lastError();
}

} // namespace dorvask
