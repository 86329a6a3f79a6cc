#include "app/CloudFolderChoice.h"

#include "foundation/DocumentsFolder.h"
#include "foundation/Log.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "platform/CloudContainer.h"
#include "sync/CloudSyncLogic.h"
#include "ui/kit/Messager.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryFile>

namespace dorvask {

namespace {

CloudFolderChoice::Chooser& chooserSlot()
{
    static CloudFolderChoice::Chooser chooser;
    return chooser;
}

QString canonical(const QString& path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : resolved;
}

bool isSameOrInside(const QString& inner, const QString& outer)
{
    return inner == outer || inner.startsWith(outer + QLatin1Char('/'));
}

} // namespace

void CloudFolderChoice::setChooser(Chooser chooser)
{
    chooserSlot() = std::move(chooser);
}

QString CloudFolderChoice::chooseFolder(QWidget* parent, const QString& startFolder)
{
    if (chooserSlot())
        return chooserSlot()(parent, startFolder);
    return QFileDialog::getExistingDirectory(parent, Strings::text("ChooseCloudFolderTitle"),
                                             startFolder);
}

QString CloudFolderChoice::storedFolder()
{
    return UserDefaults::standard().stringForKey(CloudContainer::folderKey());
}

QString CloudFolderChoice::problemWith(const QString& folder)
{
    const QString shown = QDir::toNativeSeparators(folder);
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir())
        return Strings::text("CloudFolderMissingMessage").arg(shown);
    // The permission bits say nothing of a read-only mount or of an administrator's own
    // account, so a file is written there and taken away again.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".dorvask-probe-XXXXXX")));
    if (!info.isWritable() || !probe.open())
        return Strings::text("CloudFolderReadOnlyMessage").arg(shown);
    // The cloud keeps each profile's changes in a folder named like the profile's own folder,
    // below "<cloud folder>/Dorvask". Were that the documents folder (a synced ~/Documents
    // chosen for the default ~/Documents/Dorvask), or the cloud folder inside the documents
    // folder, the two would write into each other.
    const QString chosen = canonical(folder);
    const QString documents = canonical(DocumentsFolder::path());
    const QString container = chosen + QLatin1Char('/') + CloudSyncLogic::appFolderName();
    if (!documents.isEmpty() &&
        (isSameOrInside(chosen, documents) || isSameOrInside(documents, container)))
        return Strings::text("CloudFolderOwnDataMessage").arg(shown);
    return {};
}

bool CloudFolderChoice::store(const QString& folder)
{
    if (!problemWith(folder).isEmpty())
        return false;
    UserDefaults::standard().setObject(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()),
                                       CloudContainer::folderKey());
    if (!UserDefaults::standard().synchronize())
        logMessage(QStringLiteral("Could not write the user defaults"));
    return true;
}

QString CloudFolderChoice::chooseUsableFolder(QWidget* parent)
{
    const QString stored = storedFolder();
    const QString start =
        !stored.isEmpty() && QFileInfo(stored).isDir() ? stored : QDir::homePath();
    const QString chosen = chooseFolder(parent, start);
    if (chosen.isEmpty())
        return {};
    const QString problem = problemWith(chosen);
    if (!problem.isEmpty()) {
        Messager::showErrorAlertWihMessage(problem);
        return {};
    }
    return QDir::cleanPath(QFileInfo(chosen).absoluteFilePath());
}

} // namespace dorvask
