/*
 * Keeps the list of backup files written by the device sync in the user defaults, trims them per
 * profile, and rewrites a received backup for another profile. rememberAndPrune loads the list,
 * adds the new file, drops entries that no longer qualify, deletes the surplus and stores what is
 * left. writeAsBackupOf copies the source entry by entry while it builds two manifests, one of
 * what it read and one of what it wrote. The first has to equal the source's own manifest before
 * the second is written and the target committed.
 */
#include "sync/DeviceSyncBackups.h"

#include "foundation/Log.h"
#include "foundation/Sha256.h"
#include "foundation/UserDefaults.h"
#include "storage/BackupFile.h"
#include "storage/BackupFileInfo.h"
#include "storage/Backuper.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QVariantList>

#include <algorithm>

namespace dorvask::devicesyncbackups {

namespace {

QStringList registeredPaths()
{
    QStringList paths;
    for (const QVariant& value : UserDefaults::standard().arrayForKey(registryKey()))
        paths.append(value.toString());
    return paths;
}

void storePaths(const QStringList& paths)
{
    QVariantList values;
    for (const QString& path : paths)
        values.append(path);
    UserDefaults::standard().setObject(values, registryKey());
}

} // namespace

QString registryKey()
{
    return QStringLiteral("DeviceSyncBackups");
}

// A path that is not a readable backup changes nothing, not even the list. Entries of other
// profiles are checked and kept as well, but only those with the new file's accountPrimaryKey
// count against keep.
void rememberAndPrune(const QString& path, int keep)
{
    const std::shared_ptr<BackupFileInfo> made = Backuper::checkFileForBackup(path);
    if (!made)
        return;
    const QString profileKey = made->accountPrimaryKey;
    QStringList paths = registeredPaths();
    // Absolute paths let contains and removeAll compare like with like, whatever form the caller
    // passed.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!paths.contains(absolute))
        paths.append(absolute);

    QList<std::shared_ptr<BackupFileInfo>> ofProfile;
    QStringList kept;
    for (const QString& known : paths) {
        if (!QFileInfo::exists(known))
            continue;
        const std::shared_ptr<BackupFileInfo> info = Backuper::checkFileForBackup(known);
        // Replaced since by something else under the same name: no longer ours to remove.
        if (!info || !info->autoCreated)
            continue;
        kept.append(known);
        if (info->accountPrimaryKey == profileKey)
            ofProfile.append(info);
    }
    // Newest first, with the file name as tie-breaker, so backups made at the same moment still
    // have a fixed order.
    std::sort(ofProfile.begin(), ofProfile.end(), [](const auto& a, const auto& b) {
        return a->creationDate != b->creationDate ? a->creationDate > b->creationDate
                                                  : a->fileName > b->fileName;
    });
    // With keep 3 and five backups, indexes 3 and 4, the two oldest, are deleted. A negative keep
    // counts as 0. A file that cannot be deleted stays in the list and is tried again next time.
    for (qsizetype i = std::max(keep, 0); i < ofProfile.size(); ++i) {
        const QString old = QFileInfo(ofProfile.at(i)->filePath).absoluteFilePath();
        if (QFile::remove(old))
            kept.removeAll(old);
        else
            logMessage(QStringLiteral("The old sync backup '%1' stays").arg(old));
    }
    storePaths(kept);
}

bool writeAsBackupOf(const QString& source, const QString& target, const TargetProfile& profile)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray rawDescription;
    // The raw description is kept for the manifest check: its hash has to be taken over the bytes
    // the source holds, not over the description rewritten below.
    const std::optional<BackupDescription> head = backupfile::readHead(in, &rawDescription);
    // Only a whole file can be told from a cut one; ours always end with their manifest.
    if (!head || !head->hasManifest)
        return false;
    BackupDescription description = *head;
    description.accountPrimaryKey = profile.key;
    description.accountName = profile.name;
    description.accountEmail = profile.email;
    description.accountHashPassword = profile.hashPassword;
    // The source's accountPassword is dropped and not replaced; TargetProfile brings only the
    // hash.
    description.accountPassword.clear();
    // rememberAndPrune lets go of files without this mark, so the copy needs it to be pruned
    // later.
    description.autoCreated = true;
    description.hasManifest = true;
    const std::optional<QByteArray> descriptionBytes = backupfile::writeDescription(description);
    if (!descriptionBytes)
        return false;

    // QSaveFile writes to a temporary file and puts it in place at commit, so an early return
    // below leaves the target as it was.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QList<backupfile::ManifestEntry> read{{QLatin1String(backupfile::kDescriptionPath),
                                           rawDescription.size(), Sha256::hash(rawDescription)}};
    QList<backupfile::ManifestEntry> written{{QLatin1String(backupfile::kDescriptionPath),
                                              descriptionBytes->size(),
                                              Sha256::hash(*descriptionBytes)}};
    if (!backupfile::writeEntryHead(out, QLatin1String(backupfile::kDescriptionPath),
                                    descriptionBytes->size()) ||
        out.write(*descriptionBytes) != descriptionBytes->size())
        return false;

    // The other profile's folder, hidden as now or visible as in older files.
    const QStringList fromFolders = {
        QStringLiteral("/.") + head->accountPrimaryKey + QLatin1Char('/'),
        QStringLiteral("/") + head->accountPrimaryKey + QLatin1Char('/')};
    const QString toFolder = QStringLiteral("/.") + profile.key + QLatin1Char('/');
    backupfile::Reader reader(in);
    std::optional<QList<backupfile::ManifestEntry>> manifest;
    while (!in.atEnd()) {
        // The manifest has to be the last entry; a file that goes on after it is refused.
        if (manifest)
            return false;
        const std::optional<backupfile::EntryHead> entry = reader.nextEntry();
        if (!entry)
            return false;
        if (entry->path == QLatin1String(backupfile::kManifestPath)) {
            // Checked before reading, because the manifest is gathered in memory, while other
            // entries pass through piece by piece.
            if (entry->size > backupfile::kMaxManifestSize)
                return false;
            QByteArray bytes;
            if (reader.readContent(entry->size, [&bytes](const QByteArray& piece) {
                    bytes.append(piece);
                    return true;
                }) < entry->size)
                return false;
            manifest = backupfile::parseManifest(bytes);
            if (!manifest)
                return false;
            continue;
        }
        QString path = entry->path;
        // The trailing slash keeps apart keys that merely begin alike: "/.AB/" matches
        // "/.AB/x.png" but not "/.ABC/x.png". A path in neither folder is copied under its own
        // name.
        for (const QString& from : fromFolders) {
            if (path.startsWith(from)) {
                path = toFolder + path.mid(from.size());
                break;
            }
        }
        Sha256 hash;
        if (!backupfile::writeEntryHead(out, path, entry->size))
            return false;
        bool copied = true;
        // The size already went out with the entry's head, so content that ends early or a write
        // that falls short makes the whole copy unusable.
        if (reader.readContent(entry->size,
                               [&](const QByteArray& piece) {
                                   hash.addData(piece);
                                   copied = out.write(piece) == piece.size();
                                   return copied;
                               }) < entry->size ||
            !copied)
            return false;
        // Size and hash are the same in both lists and only the path can differ, so one pass over
        // the content serves both.
        read.append({entry->path, entry->size, hash.result()});
        written.append({path, entry->size, hash.result()});
    }
    // Lists compare by order and length too, so a missing, extra or moved entry fails here just
    // like a changed one.
    if (!manifest || *manifest != read)
        return false;
    const std::optional<QByteArray> manifestBytes = backupfile::writeManifest(written);
    if (!manifestBytes ||
        !backupfile::writeEntryHead(out, QLatin1String(backupfile::kManifestPath),
                                    manifestBytes->size()) ||
        out.write(*manifestBytes) != manifestBytes->size())
        return false;
    return out.commit();
}

} // namespace dorvask::devicesyncbackups
