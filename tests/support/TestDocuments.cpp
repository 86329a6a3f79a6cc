#include "support/TestDocuments.h"

#include "foundation/DocumentsFolder.h"
#include "platform/UserDefaults.h"

#include <QDir>

namespace dorvask::test {

TestDocuments::TestDocuments()
    : m_previousPath(DocumentsFolder::path())
{
    const QString documents = path();
    QDir().mkpath(documents);
    DocumentsFolder::setPath(documents);
    UserDefaults::useFileForTesting(m_folder.filePath(QStringLiteral("UserDefaults.ini")));
}

TestDocuments::~TestDocuments()
{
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
