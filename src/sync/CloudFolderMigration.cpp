/*
 * Moves what the dot-named folders of the app's cloud folder hold into their counterparts without
 * the dot. migrate() takes a process-wide lock, lists the hidden folders and hands each to the
 * routine for its kind: profiles, key values or one profile's change files. Those routines share
 * one pattern: a file whose target is free is moved, and where both places hold it only one of the
 * two stays. A failed step makes the result false but does not stop the rest. Because the old
 * folders are the only record of what is left to do, a later call picks up from there.
 */
#include "sync/CloudFolderMigration.h"

#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "logic/ChangeFile.h"
#include "logic/Sync.h"
#include "logic/SyncLogic.h"
#include "model/UserAccount.h"
#include "platform/CloudContainer.h"
#include "platform/CloudKeyValueFile.h"
#include "sync/CloudSyncLogic.h"
#include "sync/CloudUserAccountSyncLogic.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <limits>

namespace dorvask {

namespace {

const QString kMigratedFileExtension = QStringLiteral(".data");

// Created on first use, which C++ makes thread-safe. The mutex is not recursive, so nothing called
// under the lock may call migrate() again.
QMutex& migrationMutex()
{
    static QMutex mutex;
    return mutex;
}

// Moves `from` to the free place `to`, dated as written now; false when it did not move.
bool moveInto(const QString& from, const QString& to)
{
    // QFile::rename() does not overwrite, so a target that appears after the caller's check makes
    // this fail and leaves both files as they were.
    if (!QDir().mkpath(QFileInfo(to).absolutePath()) || !QFile::rename(from, to)) {
        logMessage(QStringLiteral("The cloud folder's %1 could not be moved to %2").arg(from, to));
        return false;
    }
    (void)CloudContainer::dateWrittenNow(to);
    return true;
}

// Puts `from` in the place of `to` when `fromWins`, else lets `from` go: only one of the two
// stays.
bool settleTwins(const QString& from, const QString& to, bool fromWins)
{
    if (!fromWins)
        return QFile::remove(from);
    (void)CloudContainer::dateWrittenNow(from);
    // Anything but Failed counts as settled. On failure the caller reports an incomplete
    // migration.
    return CloudContainer::coordinatedReplace(from, to, true) !=
           CloudContainer::ReplaceResult::Failed;
}

// Removes the folders below `root`, and `root` itself, that nothing is left in.
void removeEmptyFolders(const QString& root)
{
    QDirIterator it(root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // The paths are collected before anything is removed, so the iterator does not walk a tree
    // that is changing under it.
    QStringList folders;
    while (it.hasNext())
        folders.append(it.next());
    // Deepest first.
    std::sort(folders.begin(), folders.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    // A child's path is longer than its parent's, so "a/b" goes before "a" and "a" can be empty by
    // its turn. rmdir() refuses a folder that still holds something, so skipped or unmoved files
    // keep their folders.
    for (const QString& folder : folders)
        QDir().rmdir(folder);
    QDir().rmdir(root);
}

// Null when the file's object is not a Sync; the caller then treats that side as having no record
// to compare.
std::shared_ptr<Sync> readRecord(const QString& path)
{
    return std::dynamic_pointer_cast<Sync>(SyncLogic::readObject(path));
}

// The change file older versions open, cannot apply and answer by asking for an update.
bool writeUpdateNotice(const QString& oldFolder)
{
    const QString path = QDir(oldFolder).filePath(
        CloudSyncLogic::changeFileName(CloudFolderMigration::updateNoticeKey()));
    // A notice that is already there is kept, so repeated runs do not rewrite it.
    if (QFileInfo::exists(path))
        return true;
    auto notice = std::make_shared<Sync>(Sync::blank);
    notice->setItemId(CloudFolderMigration::updateNoticeKey());
    notice->setTableName(QStringLiteral("payee"));
    notice->setAction(Sync::Delete);
    notice->setSystemDate(Clock::now());
    // The highest qint32, 2147483647, so no database version can be above it.
    notice->setVersionDatabase(std::numeric_limits<qint32>::max());
    const std::optional<QByteArray> bytes = ChangeFile::encode(notice);
    return bytes && CloudContainer::coordinatedWrite(path, *bytes);
}

// Empties an old change-file folder into the new one, then leaves the notice behind. The notice is
// written even when a move failed, and the folder itself is not removed, since the notice has to
// stay in it.
bool migrateChangeFiles(const QString& oldFolder, const QString& newFolder)
{
    const QString noticeName =
        CloudSyncLogic::changeFileName(CloudFolderMigration::updateNoticeKey());
    bool complete = true;
    const QFileInfoList files =
        QDir(oldFolder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& file : files) {
        const QString name = file.fileName();
        // The notice must not travel: it is meant for readers of the old folder only.
        if (name == noticeName || CloudContainer::isTemporaryName(name) || file.isSymLink() ||
            !name.endsWith(kMigratedFileExtension))
            continue;
        // Older versions named a change file by the bare key; a conflict copy keeps its name.
        const QString key = name.left(name.size() - kMigratedFileExtension.size());
        const QString newName =
            CloudContainer::isConflictCopyName(name) ? name : CloudSyncLogic::changeFileName(key);
        // No change file name can be formed from this key, so the file stays where it is and does
        // not count as a failure.
        if (newName.isEmpty())
            continue;
        const QString target = QDir(newFolder).filePath(newName);
        if (!QFileInfo::exists(target)) {
            // The move stands left of "&&" so that it still runs after an earlier file has failed;
            // the other way round, one failure would skip all later files.
            complete = moveInto(file.absoluteFilePath(), target) && complete;
            continue;
        }
        const auto moved = readRecord(file.absoluteFilePath());
        const auto there = readRecord(target);
        // The old record wins only if it can be read and the one in place is unreadable or less
        // preferred. When neither can be read, the one in place stays.
        complete = settleTwins(file.absoluteFilePath(), target,
                               moved && (!there || SyncLogic::isPreferredRecord(moved, there))) &&
                   complete;
    }
    return writeUpdateNotice(oldFolder) && complete;
}

std::shared_ptr<UserAccount> readProfileRecord(const QString& path)
{
    return std::dynamic_pointer_cast<UserAccount>(SyncLogic::readObject(path));
}

bool migrateProfiles(const QString& oldFolder, const QString& newFolder)
{
    bool complete = true;
    QDirIterator it(oldFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink() || CloudContainer::isTemporaryName(info.fileName()))
            continue;
        // The depth tells the two kinds apart: "K" gives one part and is a profile's record,
        // "K/a.png" gives two and is a file belonging to a profile.
        const QStringList parts = QDir(oldFolder).relativeFilePath(path).split(QLatin1Char('/'));
        if (parts.size() == 1) {
            // A profile's record: the later change of the profile stays.
            const QString target = QDir(newFolder).filePath(parts.first());
            if (!QFileInfo::exists(target)) {
                complete = moveInto(path, target) && complete;
                continue;
            }
            const auto moved = readProfileRecord(path);
            const auto there = readProfileRecord(target);
            // With equal dates the record already in the new layout stays.
            const bool movedWins = moved && (!there || moved->dateLastChangeAccount() >
                                                           there->dateLastChangeAccount());
            complete = settleTwins(path, target, movedWins) && complete;
            continue;
        }
        // A profile's file: below the new layout under names every sync program carries; a
        // copy the new layout holds already is the one this version keeps up to date.
        QStringList carried;
        for (const QString& part : parts)
            carried.append(CloudContainer::carriedName(part));
        const QString target = QDir(newFolder).filePath(carried.join(QLatin1Char('/')));
        // A path that would leave the new folder is not followed; the file stays, and with it the
        // old folders above it.
        if (!CloudContainer::isInside(target, newFolder))
            continue;
        complete =
            (QFileInfo::exists(target) ? QFile::remove(path) : moveInto(path, target)) && complete;
    }
    removeEmptyFolders(oldFolder);
    return complete;
}

bool migrateKeyValues(const QString& oldFolder, const QString& newFolder)
{
    bool complete = true;
    const QFileInfoList files = QDir(oldFolder).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& file : files) {
        if (file.isSymLink() || CloudContainer::isTemporaryName(file.fileName()))
            continue;
        const QString target = QDir(newFolder).filePath(file.fileName());
        // Each device writes only its own file; the newer of its two files holds its latest
        // entries.
        complete = (QFileInfo::exists(target)
                        ? settleTwins(file.absoluteFilePath(), target,
                                      file.lastModified() > QFileInfo(target).lastModified())
                        : moveInto(file.absoluteFilePath(), target)) &&
                   complete;
    }
    removeEmptyFolders(oldFolder);
    return complete;
}

} // namespace

QString CloudFolderMigration::updateNoticeKey()
{
    return QStringLiteral("00000000-0000-0000-0000-0000000000FF");
}

bool CloudFolderMigration::migrate(const QString& container)
{
    return guarded("CloudFolderMigration::migrate", false, [&] {
        // An empty path or a missing app folder means there is nothing to move, which counts as
        // success.
        if (container.isEmpty())
            return true;
        const QString app = QDir(container).filePath(CloudSyncLogic::appFolderName());
        if (!QFileInfo(app).isDir())
            return true;
        QMutexLocker lock(&migrationMutex());
        const QString noticeName = CloudSyncLogic::changeFileName(updateNoticeKey());
        bool complete = true;
        // Only names with a leading dot are listed, so the folders of the new layout are not
        // visited.
        const QStringList hidden = QDir(app).entryList(
            {QStringLiteral(".*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString& name : hidden) {
            const QString from = QDir(app).filePath(name);
            // A linked folder is left alone, as linked files are in the routines below.
            if (QFileInfo(from).isSymLink())
                continue;
            if (name == QLatin1String(".accounts")) {
                complete = migrateProfiles(from, QDir(container).filePath(
                                                     CloudUserAccountSyncLogic::accountFolder())) &&
                           complete;
            } else if (name == QLatin1String(".keyvalue")) {
                complete = migrateKeyValues(from, QDir(container).filePath(
                                                      CloudKeyValueStore::relativeFolder())) &&
                           complete;
            } else if (UserAccount::isProfileKey(name.mid(1))) {
                // Migrated before when only the notice is left.
                const QStringList left = QDir(from).entryList(QDir::Files | QDir::Hidden);
                // Anything beside the notice, such as a change file an older version has added
                // since, makes the folder go through migration again. An empty folder does too,
                // and so receives its notice.
                if (left.size() == 1 && left.first() == noticeName)
                    continue;
                logMessage(QStringLiteral("Moving the change files of %1 to the new layout of the "
                                          "cloud folder")
                               .arg(name.mid(1)));
                // Dropping the dot gives the new folder's name: ".K" moves to "K" in the same app
                // folder.
                complete = migrateChangeFiles(from, QDir(app).filePath(name.mid(1))) && complete;
            }
        }
        return complete;
    });
}

} // namespace dorvask
