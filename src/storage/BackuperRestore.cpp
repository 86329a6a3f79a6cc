#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "model/UserAccount.h"
#include "storage/AccountDataProvider.h"
#include "storage/BackupFile.h"
#include "storage/Backuper.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/CloudUserAccountSync.h"
#include "storage/OpenProfile.h"
#include "storage/ProfileListLogic.h"
#include "storage/SettingsHandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <algorithm>

namespace dorvask {

namespace {

constexpr char kRestoredDatabaseFileName[] = "database.sql";
constexpr char kOfxFolderName[] = "OfxFiles";
constexpr int kConfirmRestoreTag = 888;

class RestoreIdleTimerOff
{
public:
    RestoreIdleTimerOff() { ShellHooks::current()->setIdleTimerDisabled(true); }
    ~RestoreIdleTimerOff() { ShellHooks::current()->setIdleTimerDisabled(false); }
    RestoreIdleTimerOff(const RestoreIdleTimerOff&) = delete;
    RestoreIdleTimerOff& operator=(const RestoreIdleTimerOff&) = delete;
};

std::shared_ptr<AccountDataProvider> profileList()
{
    return std::dynamic_pointer_cast<AccountDataProvider>(OpenProfile::accountProvider());
}

std::shared_ptr<UserAccount> listedAccount(const QString& key)
{
    const auto list = profileList();
    ProfileListLogic* logic = list ? list->accountLogic() : nullptr;
    return logic ? logic->getAccount(key) : nullptr;
}

// The folders a restore works in, all inside ".Temp" so that the swap is a rename.
struct Staging
{
    explicit Staging(const QString& key)
        : root(QDir(Backuper::tempPath()).filePath(QStringLiteral("restore-") + key))
        , folder(QDir(root).filePath(QStringLiteral("folder")))
        , settings(QDir(root).filePath(QStringLiteral("settings.plist")))
        , statements(QDir(root).filePath(QStringLiteral("statements")))
        , previous(root + QStringLiteral("-previous"))
    {}
    ~Staging()
    {
        QDir(root).removeRecursively();
        if (!keepPrevious)
            QDir(previous).removeRecursively();
    }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    QString root;
    QString folder;
    QString settings;
    QString statements;
    QString previous;
    // Set when the old folder could not be put back: it is then the only copy left.
    bool keepPrevious = false;
};

bool isSafeComponent(const QString& part)
{
    return !part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..") &&
           !part.contains(QLatin1Char('\\')) && !part.contains(QChar(0));
}

// Where an entry of the backup goes in the staging folders; empty for an entry that is read and
// dropped. Only the settings file and the files of the backup's own profile are taken, from its
// hidden folder or the visible one of older versions; every other path is ignored.
QString stagedTarget(const QString& path, const QString& key, const Staging& staging)
{
    if (path == QLatin1String(backupfile::kSettingsPath))
        return staging.settings;
    if (!path.startsWith(QLatin1Char('/')))
        return {};
    QStringList parts = path.mid(1).split(QLatin1Char('/'));
    if (parts.size() < 2)
        return {};
    const QString top = parts.takeFirst();
    const bool hidden = top == QLatin1Char('.') + key;
    if (!hidden && top != key)
        return {};
    if (!std::all_of(parts.cbegin(), parts.cend(), isSafeComponent))
        return {};
    // Older versions kept statement files in the visible folder; they go to the documents folder,
    // by their base name, as moving such a folder into place does.
    if (!hidden && parts.first() == QLatin1String(kOfxFolderName))
        return QDir(staging.statements).filePath(parts.last());
    return QDir(staging.folder).filePath(parts.join(QLatin1Char('/')));
}

enum class Unpacked
{
    // The file ended right after an entry.
    Whole,
    // The file ended inside an entry: what came before the cut is kept.
    Cut,
    Failed
};

Unpacked unpack(QIODevice& backup, const QString& key, const Staging& staging)
{
    backupfile::Reader reader(backup);
    while (!backup.atEnd()) {
        const std::optional<backupfile::EntryHead> entry = reader.nextEntry();
        if (!entry)
            return Unpacked::Cut;
        const QString target = stagedTarget(entry->path, key, staging);
        if (target.isEmpty()) {
            if (reader.skipContent(entry->size) < entry->size)
                return Unpacked::Cut;
            continue;
        }
        if (!QDir().mkpath(QFileInfo(target).path()))
            return Unpacked::Failed;
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            logMessage(
                QStringLiteral("Restore cannot write '%1': %2").arg(target, out.errorString()));
            return Unpacked::Failed;
        }
        bool written = true;
        const qint64 read = reader.readContent(entry->size, [&](const QByteArray& piece) {
            written = out.write(piece) == piece.size();
            return written;
        });
        if (!written || !out.flush())
            return Unpacked::Failed;
        if (read < entry->size)
            return Unpacked::Cut;
    }
    return Unpacked::Whole;
}

// Moves the staged files into place. Answers false with the profile's folder as it was.
bool swapIntoPlace(Staging& staging, const QString& folder)
{
    QDir(staging.previous).removeRecursively();
    const bool hadFolder = QFileInfo::exists(folder);
    if (hadFolder && !QDir().rename(folder, staging.previous)) {
        logMessage(QStringLiteral("Restore cannot move the profile folder '%1' aside").arg(folder));
        return false;
    }
    if (!QDir().rename(staging.folder, folder)) {
        logMessage(QStringLiteral("Restore cannot move the restored folder to '%1'").arg(folder));
        if (hadFolder && !QDir().rename(staging.previous, folder)) {
            staging.keepPrevious = true;
            logMessage(
                QStringLiteral("The old profile folder stays at '%1'").arg(staging.previous));
        }
        return false;
    }
    return true;
}

void placeDocumentsFiles(const Staging& staging)
{
    const QDir documents(Backuper::backupPath());
    if (QFileInfo::exists(staging.settings)) {
        const QString settings = documents.filePath(QLatin1String(backupfile::kSettingsPath));
        QFile::remove(settings);
        if (!QFile::rename(staging.settings, settings))
            logMessage(QStringLiteral("Restore cannot place '%1'").arg(settings));
    }
    const QFileInfoList statements =
        QDir(staging.statements).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& file : statements) {
        // Never over a file the user already has.
        const QString target = documents.filePath(file.fileName());
        if (!QFileInfo::exists(target))
            QFile::rename(file.filePath(), target);
    }
}

QString modelName()
{
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QSysInfo::prettyProductName() : host;
}

} // namespace

std::shared_ptr<BackupFileInfo> Backuper::checkFileForBackup(const QString& path)
{
    return guarded("checkFileForBackup", std::shared_ptr<BackupFileInfo>(), [&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::shared_ptr<BackupFileInfo>();
        const std::optional<BackupDescription> head = backupfile::readHead(file);
        if (!head)
            return std::shared_ptr<BackupFileInfo>();
        return std::make_shared<BackupFileInfo>(path, file.size(), *head);
    });
}

QList<std::shared_ptr<BackupFileInfo>> Backuper::getBackupFileInfoList()
{
    QList<std::shared_ptr<BackupFileInfo>> list;
    const QDir documents(backupPath());
    const QStringList extensionList = extensions();
    for (const QFileInfo& file : documents.entryInfoList(QDir::Files)) {
        const QString name = file.fileName();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot < 0 || !extensionList.contains(name.mid(dot + 1)))
            continue;
        if (auto info = checkFileForBackup(file.filePath()))
            list.append(std::move(info));
    }
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return a->creationDate > b->creationDate;
    });
    return list;
}

std::shared_ptr<BackupFileInfo> Backuper::lastBackup()
{
    const QList<std::shared_ptr<BackupFileInfo>> list = getBackupFileInfoList();
    return list.isEmpty() ? nullptr : list.first();
}

QString Backuper::restoreBackupMessageWithBackup(const BackupFileInfo& backup)
{
    if (!listedAccount(backup.accountPrimaryKey))
        return Strings::text("ReplaceSelectProfileWithProfile").arg(backup.accountName);
    if (BaseSettingsHandler::useiCloud())
        return Strings::text("ReplaceAccountMessageWithProfilesNameiCloudOn")
            .arg(backup.accountName, modelName());
    return Strings::text("ReplaceAccountMessageWithProfilesName").arg(backup.accountName);
}

void Backuper::checkPasswordBackupAndSetInputPassword(
    const std::shared_ptr<BackupFileInfo>& backup, const QString& password,
    std::function<void(int tag, int buttonIndex)> answer)
{
    const std::shared_ptr<ShellHooks> shell = ShellHooks::current();
    if (!backup || !backup->correctInputPassword(password)) {
        shell->showErrorAlertWihMessage(Strings::text("ErrorLoginMessage"));
        return;
    }
    backup->inputPassword = password;
    AlertOffer offer;
    offer.message = restoreBackupMessageWithBackup(*backup);
    offer.cancelButtonTitle = Strings::text("NoButtonTitle");
    offer.otherButtonTitles = {Strings::text("YesButtonTitle")};
    offer.tag = kConfirmRestoreTag;
    offer.answer = std::move(answer);
    shell->showAlertOffer(std::move(offer));
}

bool Backuper::restoreBackup(const BackupFileInfo& backup, const std::function<bool()>& beforeSwap)
{
    return guarded("restoreBackup", false, [&] {
        std::lock_guard lock(backupLock());
        const RestoreIdleTimerOff idleTimerOff;

        const QString key = backup.accountPrimaryKey;
        if (!UserAccount::isProfileKey(key))
            return false;
        QFile file(backup.filePath);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        // The file is read again: what was listed may have been replaced since.
        const std::optional<BackupDescription> head = backupfile::readHead(file);
        if (!head || head->accountPrimaryKey != key)
            return false;

        Staging staging(key);
        QDir(staging.root).removeRecursively();
        if (!QDir().mkpath(staging.folder))
            return false;
        const Unpacked unpacked = unpack(file, key, staging);
        if (unpacked == Unpacked::Failed)
            return false;
        file.close();

        // A whole backup without a database is of a profile that had none yet; a cut-off one
        // without it has lost it, and must not replace a profile that has one.
        const QString database =
            QDir(staging.folder).filePath(QLatin1String(kRestoredDatabaseFileName));
        const bool hasDatabase = QFileInfo::exists(database);
        const bool usable = hasDatabase ? testIntegritye(database) || repairDatabase(database)
                                        : unpacked == Unpacked::Whole;
        if (!usable) {
            ShellHooks::current()->showErrorAlertWihMessage(
                Strings::text("CantRepearedDatabaseMessage"));
            return false;
        }
        if (beforeSwap && !beforeSwap())
            return false;

        const QString folder = QDir(backupPath()).filePath(QLatin1Char('.') + key);
        // The open profile lets its file go before the swap; its settings store must not write
        // its old values into the restored folder afterwards.
        const std::shared_ptr<BaseProvider> open = OpenProfile::dataProvider();
        const bool restoresOpenProfile =
            open && QFileInfo(open->databasePath()) ==
                        QFileInfo(QDir(folder).filePath(QLatin1String(kRestoredDatabaseFileName)));
        if (restoresOpenProfile) {
            if (const std::shared_ptr<SettingsHandler> settings = open->settingsHandler())
                settings->stopWriting();
            open->closeDatabase();
        }
        const bool swapped = swapIntoPlace(staging, folder);
        if (restoresOpenProfile && !open->reopenDatabase())
            logMessage(QStringLiteral("The open profile %1 could not be reopened").arg(key));
        if (!swapped)
            return false;
        placeDocumentsFiles(staging);

        if (const auto list = profileList()) {
            if (ProfileListLogic* logic = list->accountLogic()) {
                if (const std::shared_ptr<UserAccount> account = logic->getAccount(key)) {
                    list->hideAccountFolder(*account);
                    list->setLastAccount(account);
                    account->setIsLast(true);
                    if (!logic->saveLastAccount())
                        logMessage(QStringLiteral("The restored profile %1 was not made the last")
                                       .arg(key));
                }
            }
        }
        return true;
    });
}

bool Backuper::restoreBackupWithEditAccount(const BackupFileInfo& backup, const QString& password)
{
    return guarded("restoreBackupWithEditAccount", false, [&] {
        const auto list = profileList();
        ProfileListLogic* logic = list ? list->accountLogic() : nullptr;
        if (logic == nullptr || !UserAccount::isProfileKey(backup.accountPrimaryKey))
            return false;

        std::shared_ptr<UserAccount> account;
        const auto writeRecord = [&] {
            const std::shared_ptr<UserAccount> existing =
                logic->getAccount(backup.accountPrimaryKey);
            account = existing ? existing : std::make_shared<UserAccount>();
            if (!existing)
                account->setPrimaryKey(backup.accountPrimaryKey);
            const QString oldName = account->name();
            const QString oldDigest = account->password();
            const QString oldEmail = account->email();
            const QDateTime oldDownload = account->dateDownloadFile();
            const qint32 oldType = account->typeDownloadDatabase();
            account->setName(backup.accountName);
            account->setPassword(password);
            account->setEmail(backup.accountEmail);
            account->setDateDownloadFile(Clock::now());
            account->setTypeDownloadDatabase(2);
            const bool stored =
                existing ? logic->editAccount(account, false) : logic->addAccount(account, false);
            if (!stored && existing) {
                account->setName(oldName);
                account->setPasswordDigest(oldDigest);
                account->setEmail(oldEmail);
                account->setDateDownloadFile(oldDownload);
                account->setTypeDownloadDatabase(oldType);
            }
            return stored;
        };
        if (!restoreBackup(backup, writeRecord))
            return false;
        if (BaseSettingsHandler::useiCloud()) {
            onMain([account] { rewriteAccount(account); });
        }
        return true;
    });
}

void Backuper::rewriteAccount(const std::shared_ptr<UserAccount>& account)
{
    if (const auto list = OpenProfile::accountProvider()) {
        if (CloudUserAccountSync* sync = list->syncAccountLogic())
            sync->rewriteAccountFromiCloud(account);
    }
}

} // namespace dorvask
