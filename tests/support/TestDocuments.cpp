/*
 * Points the process-wide documents folder, user defaults and keychain at test storage. The old
 * path and backend are read in the initializer list, before the body replaces them.
 */
#include "support/TestDocuments.h"

#include "foundation/DocumentsFolder.h"
#include "foundation/UserDefaults.h"
#include "platform/KeychainBackend.h"
#include "platform/KeychainItem.h"

#include <QDir>

namespace dorvask::test {

TestDocuments::TestDocuments()
    : m_previousPath(DocumentsFolder::path())
    , m_keychain(std::make_shared<InMemoryKeychainBackend>())
    , m_previousKeychain(KeychainItem::backend())
{
    const QString documents = path();
    QDir().mkpath(documents);
    DocumentsFolder::setPath(documents);
    // Kept beside Documents, not inside it, so a listing of the documents folder does not show
    // this file.
    UserDefaults::useFileForTesting(m_folder.filePath(QStringLiteral("UserDefaults.ini")));
    KeychainItem::setBackend(m_keychain);
}

TestDocuments::~TestDocuments()
{
    // This body runs before m_folder is destroyed and its directory removed.
    KeychainItem::setBackend(m_previousKeychain);
    UserDefaults::useFileForTesting({});
    DocumentsFolder::setPath(m_previousPath);
}

QString TestDocuments::path() const
{
    return m_folder.filePath(QStringLiteral("Documents"));
}

QString TestDocuments::filePath(const QString& name) const
{
    return QDir(path()).filePath(name);
}

} // namespace dorvask::test
