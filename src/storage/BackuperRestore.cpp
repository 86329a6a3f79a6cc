#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/DurableFile.h"
#include "foundation/FaultPoint.h"
#include "foundation/JobProgress.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "model/UserAccount.h"
#include "storage/AccountDataProvider.h"
#include "storage/BackupFile.h"
#include "storage/Backuper.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/CleanCloseRecord.h"
#include "storage/CloudUserAccountSync.h"
#include "storage/OpenProfile.h"
#include "storage/ProfileListLogic.h"
#include "storage/RestoreStaging.h"
#include "storage/SettingsHandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QSysInfo>
#include <QVariantMap>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace dorvask {

namespace {

constexpr char kRestoredDatabaseFileName[] = "database.sql";
constexpr int kConfirmRestoreTag = 888;
// Bounds the search for a free name to keep a replaced profile folder under.
constexpr int kMaxPreviousFolders = 1000;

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

// The progress of the restore this thread unpacks beside the window; null for one on the main
// thread.
thread_local const JobProgress* t_restoreProgress = nullptr;

void showRestoreError(const char* key)
{
    // The user stopped it: that is no failure to be told of.
    if (t_restoreProgress != nullptr && t_restoreProgress->isCancelled())
        return;
    if (isMainThread()) {
        ShellHooks::current()->showErrorAlertWihMessage(Strings::text(key));
        return;
    }
    onMain([key = QByteArray(key)] {
        ShellHooks::current()->showErrorAlertWihMessage(Strings::text(key.constData()));
    });
}

// The backup file as the unpacking reads it: counts the bytes read into the progress and, once
// the user cancelled, answers every further read with an error, so the unpacking stops at once
// and undoes what it began.
class RestoreReadDevice : public QIODevice
{
public:
    RestoreReadDevice(QIODevice& inner, JobProgress& progress)
        : m_inner(inner)
        , m_progress(progress)
    {
        m_progress.setTotal(m_inner.size());
        m_progress.setDone(m_inner.pos());
    }

    [[nodiscard]] bool start()
    {
        const qint64 at = m_inner.pos();
        return open(QIODevice::ReadOnly) && seek(at);
    }
    [[nodiscard]] qint64 size() const override { return m_inner.size(); }
    bool seek(qint64 pos) override { return QIODevice::seek(pos) && m_inner.seek(pos); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (m_progress.isCancelled()) {
            setErrorString(QStringLiteral("cancelled"));
            return -1;
        }
        const qint64 read = m_inner.read(data, maxSize);
        if (read > 0)
            m_progress.setDone(m_inner.pos());
        return read;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice& m_inner;
    JobProgress& m_progress;
};

// The small file that names a swap while it runs: written and flushed before the first rename,
// removed after the last, so the next start knows what to finish or undo.
QString intentPathOf(const QString& documents, const QString& key)
{
    return QDir(restorestaging::scratchFolderOf(documents))
        .filePath(restorestaging::stagingNameOf(key) + QStringLiteral(".intent"));
}

// "restore-<key>-previous", then "-previous-2" … for the old folders of later restores.
QString previousNameOf(const QString& key, int attempt)
{
    const QString base = restorestaging::stagingNameOf(key) + QStringLiteral("-previous");
    return attempt == 1 ? base : base + QLatin1Char('-') + QString::number(attempt);
}

// The attempt number of a name previousNameOf() made for the key; 0 for any other name.
int previousAttemptOf(const QString& name, const QString& key)
{
    const QString base = previousNameOf(key, 1);
    if (name == base)
        return 1;
    if (!name.startsWith(base + QLatin1Char('-')))
        return 0;
    bool isNumber = false;
    const int attempt = name.mid(base.size() + 1).toInt(&isNumber);
    return isNumber && attempt >= 2 && attempt <= kMaxPreviousFolders &&
                   name == previousNameOf(key, attempt)
               ? attempt
               : 0;
}

// The old folders kept for the key, oldest restore first.
QStringList previousFoldersOf(const QString& scratch, const QString& key)
{
    QStringList names = QDir(scratch).entryList({previousNameOf(key, 1) + QLatin1Char('*')},
                                                QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    names.erase(
        std::remove_if(names.begin(), names.end(),
                       [&key](const QString& name) { return previousAttemptOf(name, key) == 0; }),
        names.end());
    std::sort(names.begin(), names.end(), [&key](const QString& a, const QString& b) {
        return previousAttemptOf(a, key) < previousAttemptOf(b, key);
    });
    return names;
}

bool isRestoreNameTaken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Renames a folder, never over anything, and flushes both parents' entries.
bool moveRestoreFolder(const QString& from, const QString& to)
{
    if (isRestoreNameTaken(to) || !QDir().rename(from, to)) {
        logMessage(QStringLiteral("Restore cannot move '%1' to '%2'").arg(from, to));
        return false;
    }
    (void)syncFolder(QFileInfo(from).absolutePath());
    (void)syncFolder(QFileInfo(to).absolutePath());
    return true;
}

// The staged folder as the swap record names it, within the scratch folder.
QString stagedFolderName(const QString& key)
{
    return restorestaging::stagingNameOf(key) + QStringLiteral("/folder");
}

// What a swap in progress records: the profile's folder and the staged one (both named by the
// key alone), and where the old folder goes.
struct SwapIntent
{
    bool hadFolder = false;
    // The name in the scratch folder the old profile folder goes to; empty without one.
    QString previous;
    // Whether the staged folder holds a database, which the next start then checks.
    bool stagedHasDatabase = false;
};

[[nodiscard]] bool writeIntent(const QString& documents, const QString& key,
                               const SwapIntent& intent)
{
    const QVariantMap map{{QStringLiteral("profileKey"), key},
                          {QStringLiteral("folder"), QLatin1Char('.') + key},
                          {QStringLiteral("staged"), stagedFolderName(key)},
                          {QStringLiteral("hadFolder"), intent.hadFolder},
                          {QStringLiteral("previous"), intent.previous},
                          {QStringLiteral("stagedHasDatabase"), intent.stagedHasDatabase}};
    const std::optional<QByteArray> bytes = propertylist::write(map, propertylist::Format::Xml);
    return bytes && writeFileDurably(intentPathOf(documents, key), *bytes);
}

// Nullopt for a record that cannot be read or does not belong to the key. Only names this
// program makes are taken, so the record cannot steer a move anywhere else.
std::optional<SwapIntent> readIntent(const QString& documents, const QString& key)
{
    const std::optional<QVariant> root = propertylist::readFile(intentPathOf(documents, key));
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = root->toMap();
    const QVariant recordedKey = map.value(QStringLiteral("profileKey"));
    const QVariant folder = map.value(QStringLiteral("folder"));
    const QVariant staged = map.value(QStringLiteral("staged"));
    const QVariant hadFolder = map.value(QStringLiteral("hadFolder"));
    const QVariant previous = map.value(QStringLiteral("previous"));
    const QVariant stagedHasDatabase = map.value(QStringLiteral("stagedHasDatabase"));
    if (recordedKey.typeId() != QMetaType::QString || recordedKey.toString() != key ||
        folder != QVariant(QLatin1Char('.') + key) || staged != QVariant(stagedFolderName(key)) ||
        hadFolder.typeId() != QMetaType::Bool || previous.typeId() != QMetaType::QString ||
        stagedHasDatabase.typeId() != QMetaType::Bool)
        return std::nullopt;
    SwapIntent intent;
    intent.hadFolder = hadFolder.toBool();
    intent.previous = previous.toString();
    intent.stagedHasDatabase = stagedHasDatabase.toBool();
    if (intent.hadFolder != !intent.previous.isEmpty() ||
        (intent.hadFolder && previousAttemptOf(intent.previous, key) == 0))
        return std::nullopt;
    return intent;
}

void removeIntent(const QString& documents, const QString& key)
{
    const QString path = intentPathOf(documents, key);
    if (!QFile::remove(path) && isRestoreNameTaken(path))
        logMessage(QStringLiteral("Restore cannot remove its record '%1'").arg(path));
    (void)syncFolder(restorestaging::scratchFolderOf(documents));
}

// The keys with a restore unpacked and waiting in this process (for the user's answer, say):
// their staging belongs to that restore, and the start-up clean-up leaves it alone.
struct PendingRestores
{
    QMutex mutex;
    QSet<QString> keys;
};

PendingRestores& pendingRestores()
{
    static PendingRestores pending;
    return pending;
}

bool isRestorePending(const QString& key)
{
    PendingRestores& pending = pendingRestores();
    QMutexLocker lock(&pending.mutex);
    return pending.keys.contains(key);
}

QString modelName()
{
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QSysInfo::prettyProductName() : host;
}

// Lets go of the old folders kept for the key.
void releasePreviousFolders(const QString& documents, const QString& key)
{
    const QString scratch = restorestaging::scratchFolderOf(documents);
    for (const QString& name : previousFoldersOf(scratch, key)) {
        if (QDir(QDir(scratch).filePath(name)).removeRecursively())
            logMessage(QStringLiteral("The profile folder replaced by a restore of %1 is let go")
                           .arg(key));
    }
}

// ---- settling a swap the last run left -----------------------------------------------------

void settleInterruptedSwap(const QString& documents, const QString& key)
{
    const QString scratch = restorestaging::scratchFolderOf(documents);
    const QString folder = restorestaging::profileFolderOf(documents, key);
    const restorestaging::Staging staging(documents, key);
    std::optional<SwapIntent> intent = readIntent(documents, key);
    if (!intent) {
        // Written durably, so whole or absent; if it is unreadable all the same, the newest old
        // folder kept for the key is the one this swap set aside.
        logMessage(QStringLiteral("The record of the restore of %1 cannot be read").arg(key));
        const QStringList kept = previousFoldersOf(scratch, key);
        intent = SwapIntent{!kept.isEmpty(), kept.isEmpty() ? QString() : kept.last(), true};
    }
    const QString previous =
        intent->previous.isEmpty() ? QString() : QDir(scratch).filePath(intent->previous);
    const bool folderThere = isRestoreNameTaken(folder);
    const bool stagedThere = QFileInfo(staging.folder).isDir();
    const bool previousThere = !previous.isEmpty() && QFileInfo(previous).isDir();

    if (folderThere) {
        // Either the swap never began (the staged copy is still there) or it was complete.
        if (!stagedThere) {
            restorestaging::placeDocumentsFiles(staging, documents);
            logMessage(QStringLiteral("The restore of %1 was complete").arg(key));
        } else {
            logMessage(QStringLiteral("The restore of %1 had not begun its swap").arg(key));
        }
    } else {
        const QString stagedDatabase =
            QDir(staging.folder).filePath(QLatin1String(kRestoredDatabaseFileName));
        const bool stagedWhole =
            stagedThere &&
            (!intent->stagedHasDatabase || (QFileInfo::exists(stagedDatabase) &&
                                            restorestaging::checkStagedDatabase(stagedDatabase) ==
                                                restorestaging::StagedDatabase::Whole));
        // A staged copy that fails now, with no old folder to go back to, still goes in: the open
        // then repairs or refuses it, and never makes an empty profile in its place.
        if (stagedThere && (stagedWhole || !previousThere) &&
            moveRestoreFolder(staging.folder, folder)) {
            restorestaging::placeDocumentsFiles(staging, documents);
            logMessage(QStringLiteral("The restore of %1 was finished").arg(key));
        } else if (previousThere && moveRestoreFolder(previous, folder)) {
            logMessage(QStringLiteral("The restore of %1 was undone").arg(key));
        } else if (stagedThere || previousThere) {
            // Nothing could be put in place: everything stays for the next start.
            logMessage(
                QStringLiteral("The restore of %1 can be neither finished nor undone").arg(key));
            return;
        } else {
            logMessage(QStringLiteral("The restore of %1 left nothing to put back").arg(key));
        }
    }
    QDir(staging.root).removeRecursively();
    removeIntent(documents, key);
}

// ---- a restore waiting for its swap -------------------------------------------------------

// A backup unpacked and checked in the scratch folder. Dropping it removes the staged files,
// unless a swap record names them.
class PreparedRestore
{
public:
    PreparedRestore(const QString& documentsPath, const QString& profileKey)
        : documents(documentsPath)
        , key(profileKey)
        , staging(documentsPath, profileKey)
    {}
    ~PreparedRestore()
    {
        if (ownsStaging)
            QDir(staging.root).removeRecursively();
        if (registered) {
            PendingRestores& pending = pendingRestores();
            QMutexLocker lock(&pending.mutex);
            pending.keys.remove(key);
        }
    }
    PreparedRestore(const PreparedRestore&) = delete;
    PreparedRestore& operator=(const PreparedRestore&) = delete;

    // False when another restore of the same profile is already waiting.
    [[nodiscard]] bool registerKey()
    {
        PendingRestores& pending = pendingRestores();
        QMutexLocker lock(&pending.mutex);
        if (pending.keys.contains(key))
            return false;
        pending.keys.insert(key);
        registered = true;
        return true;
    }

    QString documents;
    QString key;
    restorestaging::Staging staging;
    bool stagedHasDatabase = false;
    // Set when the database had to be repaired: the user agrees before it replaces anything.
    std::optional<Backuper::RepairOutcome> repair;
    // How the staged database looked when it passed the full integrity check, and when.
    std::optional<CleanCloseRecord::Fingerprint> checkedLook;
    qint64 checkedAtMs = 0;
    bool ownsStaging = true;
    bool registered = false;
};

// Unpacks and checks the backup; null, with the user told why, when it may not replace anything.
// With a progress, it counts the bytes read and stops, leaving nothing, once that is cancelled.
std::unique_ptr<PreparedRestore> prepareRestore(const BackupFileInfo& backup,
                                                JobProgress* progress = nullptr)
{
    const QString key = backup.accountPrimaryKey;
    if (!UserAccount::isProfileKey(key))
        return nullptr;
    QFile file(backup.filePath);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    // The file is read again: what was listed may have been replaced since.
    QByteArray description;
    const std::optional<BackupDescription> head = backupfile::readHead(file, &description);
    if (!head || head->accountPrimaryKey != key)
        return nullptr;

    const QString documents = Backuper::backupPath();
    auto prepared = std::make_unique<PreparedRestore>(documents, key);
    if (!prepared->registerKey()) {
        logMessage(QStringLiteral("A restore of %1 is waiting already").arg(key));
        prepared->ownsStaging = false;
        return nullptr;
    }
    const restorestaging::Staging& staging = prepared->staging;
    QDir(staging.root).removeRecursively();
    if (!QDir().mkpath(staging.folder)) {
        showRestoreError("RestoreBackupCannotUnpackMessage");
        return nullptr;
    }
    std::unique_ptr<RestoreReadDevice> counted;
    if (progress != nullptr) {
        counted = std::make_unique<RestoreReadDevice>(file, *progress);
        if (!counted->start()) {
            showRestoreError("RestoreBackupCannotUnpackMessage");
            return nullptr;
        }
    }
    const restorestaging::UnpackedBackup unpacked = restorestaging::unpack(
        counted ? static_cast<QIODevice&>(*counted) : file, key, staging, description);
    counted.reset();
    file.close();
    if (progress != nullptr && progress->isCancelled())
        return nullptr;
    if (unpacked.state == restorestaging::Unpacked::Failed) {
        showRestoreError("RestoreBackupCannotUnpackMessage");
        return nullptr;
    }
    if (unpacked.state != restorestaging::Unpacked::Whole ||
        (head->hasManifest && !unpacked.matchesManifest())) {
        logMessage(
            QStringLiteral("The backup '%1' is cut short, padded or altered").arg(backup.filePath));
        showRestoreError("RestoreBackupIncompleteMessage");
        return nullptr;
    }

    // A backup without its database replaces a profile only when the profile it came from had
    // none: its manifest says so, and a file without one may only replace a profile without one.
    const QString database =
        QDir(staging.folder).filePath(QLatin1String(kRestoredDatabaseFileName));
    prepared->stagedHasDatabase = QFileInfo::exists(database);
    const bool currentHasDatabase =
        QFileInfo::exists(QDir(restorestaging::profileFolderOf(documents, key))
                              .filePath(QLatin1String(kRestoredDatabaseFileName)));
    if (!prepared->stagedHasDatabase &&
        (unpacked.hadDatabaseEntry || (!head->hasManifest && currentHasDatabase))) {
        logMessage(
            QStringLiteral("The backup '%1' lacks the profile's database").arg(backup.filePath));
        showRestoreError("RestoreBackupIncompleteMessage");
        return nullptr;
    }
    if (prepared->stagedHasDatabase) {
        restorestaging::StagedDatabase state = restorestaging::checkStagedDatabase(database);
        if (state == restorestaging::StagedDatabase::Damaged) {
            Backuper::RepairOutcome outcome;
            if (Backuper::repairDatabaseQuietly(database, &outcome)) {
                prepared->repair = outcome;
                // The backup file still holds the damaged original.
                if (!outcome.keptAs.isEmpty())
                    QFile::remove(outcome.keptAs);
            }
            restorestaging::removeKeptDamagedCopies(staging.folder);
            state = prepared->repair ? restorestaging::checkStagedDatabase(database)
                                     : restorestaging::StagedDatabase::Damaged;
            if (state != restorestaging::StagedDatabase::Whole) {
                showRestoreError("CantRepearedDatabaseMessage");
                return nullptr;
            }
        }
        if (state == restorestaging::StagedDatabase::Newer) {
            showRestoreError("NewDatabaseVersionMessage");
            return nullptr;
        }
        if (state != restorestaging::StagedDatabase::Whole) {
            logMessage(QStringLiteral("The database of the backup '%1' is not a profile")
                           .arg(backup.filePath));
            showRestoreError("RestoreBackupIncompleteMessage");
            return nullptr;
        }
        prepared->checkedLook = CleanCloseRecord::fingerprintOf(database);
        prepared->checkedAtMs = Clock::now().toMSecsSinceEpoch();
    }
    if (!restorestaging::syncStagedTree(staging.root)) {
        showRestoreError("RestoreBackupCannotUnpackMessage");
        return nullptr;
    }
    // The checks took their time; a cancel meanwhile still leaves everything as it was.
    if (progress != nullptr && progress->isCancelled())
        return nullptr;
    faultPoint("restore-staged");
    return prepared;
}

// Moves the staged folder into the profile's place under a swap record. Answers false with the
// profile's folder as it was; when even putting it back failed, the record stays for the next
// start to settle, and the staged files with it.
bool swapIntoPlace(PreparedRestore& prepared, const QString& folder)
{
    const QString scratch = restorestaging::scratchFolderOf(prepared.documents);
    SwapIntent intent;
    intent.hadFolder = isRestoreNameTaken(folder);
    intent.stagedHasDatabase = prepared.stagedHasDatabase;
    if (intent.hadFolder) {
        // An old folder kept from an earlier restore is not this one's to replace.
        for (int attempt = 1; attempt <= kMaxPreviousFolders && intent.previous.isEmpty();
             ++attempt) {
            const QString name = previousNameOf(prepared.key, attempt);
            if (!isRestoreNameTaken(QDir(scratch).filePath(name)))
                intent.previous = name;
        }
        if (intent.previous.isEmpty()) {
            logMessage(QStringLiteral("Restore found no free name to keep '%1' under").arg(folder));
            return false;
        }
    }
    if (!writeIntent(prepared.documents, prepared.key, intent)) {
        logMessage(QStringLiteral("Restore cannot write its record for %1").arg(prepared.key));
        return false;
    }
    faultPoint("restore-intent-written");
    const QString previous = QDir(scratch).filePath(intent.previous);
    if (intent.hadFolder && !moveRestoreFolder(folder, previous)) {
        removeIntent(prepared.documents, prepared.key);
        return false;
    }
    faultPoint("restore-folder-aside");
    if (!moveRestoreFolder(prepared.staging.folder, folder)) {
        if (intent.hadFolder && !moveRestoreFolder(previous, folder)) {
            prepared.ownsStaging = false;
            logMessage(QStringLiteral("The old profile folder stays at '%1'").arg(previous));
            return false;
        }
        removeIntent(prepared.documents, prepared.key);
        return false;
    }
    faultPoint("restore-folder-placed");
    return true;
}

// The placed database is the staged file that passed the full integrity check, renamed. A
// clean-close record for it spares the open that follows a second read of every page, which on a
// large profile takes as long as the restore's own check. Only a file that still looks exactly as
// it did when checked gets one.
void vouchForCheckedDatabase(const PreparedRestore& prepared, const QString& folder)
{
    if (!prepared.checkedLook)
        return;
    const QString placed = QDir(folder).filePath(QLatin1String(kRestoredDatabaseFileName));
    if (CleanCloseRecord::fingerprintOf(placed) != prepared.checkedLook)
        return;
    CleanCloseRecord record;
    record.lastFullCheckMs = prepared.checkedAtMs;
    // Without the record the next open checks in full, as it would have anyway.
    (void)record.writeFor(placed);
}

bool finishRestore(PreparedRestore& prepared, const std::function<bool()>& beforeSwap)
{
    std::lock_guard lock(Backuper::backupLock());
    const RestoreIdleTimerOff idleTimerOff;
    const QString key = prepared.key;
    if (!QFileInfo(prepared.staging.folder).isDir())
        return false;
    if (beforeSwap && !beforeSwap())
        return false;

    const QString folder = restorestaging::profileFolderOf(prepared.documents, key);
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
    const bool swapped = swapIntoPlace(prepared, folder);
    if (swapped)
        vouchForCheckedDatabase(prepared, folder);
    const bool reopened = restoresOpenProfile && open->reopenDatabase();
    if (restoresOpenProfile && !reopened)
        logMessage(QStringLiteral("The open profile %1 could not be reopened").arg(key));
    if (!swapped)
        return false;
    restorestaging::placeDocumentsFiles(prepared.staging, prepared.documents);
    faultPoint("restore-documents-placed");
    removeIntent(prepared.documents, key);
    faultPoint("restore-intent-removed");
    QDir(prepared.staging.root).removeRecursively();
    // The old folder stays until the restored profile has opened once.
    if (reopened)
        releasePreviousFolders(prepared.documents, key);

    if (const auto list = profileList()) {
        if (ProfileListLogic* logic = list->accountLogic()) {
            if (const std::shared_ptr<UserAccount> account = logic->getAccount(key)) {
                list->hideAccountFolder(*account);
                list->setLastAccount(account);
                account->setIsLast(true);
                if (!logic->saveLastAccount())
                    logMessage(
                        QStringLiteral("The restored profile %1 was not made the last").arg(key));
            }
        }
    }
    return true;
}

// Runs `restore` with a function that writes the backup's profile record (name, e-mail, the PIN
// `password`), which it calls once the staged files passed their checks.
bool restoreWithRecord(const BackupFileInfo& backup, const QString& password,
                       const std::function<bool(const std::function<bool()>&)>& restore)
{
    const auto list = profileList();
    ProfileListLogic* logic = list ? list->accountLogic() : nullptr;
    if (logic == nullptr || !UserAccount::isProfileKey(backup.accountPrimaryKey))
        return false;

    std::shared_ptr<UserAccount> account;
    const auto writeRecord = [&] {
        const std::shared_ptr<UserAccount> existing = logic->getAccount(backup.accountPrimaryKey);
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
    if (!restore(writeRecord))
        return false;
    if (BaseSettingsHandler::useiCloud()) {
        onMain([account] { Backuper::rewriteAccount(account); });
    }
    return true;
}

// The question put to the user when a backup's database had to be repaired.
QString repairedRestoreQuestion(const Backuper::RepairOutcome& counts)
{
    const QString recovered = QLocale().toString(counts.recoveredRows);
    if (counts.lost.isEmpty())
        return Strings::text("RestoreRepairedBackupAllReadQuestion").arg(recovered);
    return Strings::text("RestoreRepairedBackupQuestion")
        .arg(recovered, counts.lost.join(QStringLiteral(", ")));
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
        const std::unique_ptr<PreparedRestore> prepared = prepareRestore(backup);
        if (!prepared)
            return false;
        // Nobody is asked here, so a repaired backup replaces nothing.
        if (prepared->repair) {
            showRestoreError("RestoreDamagedBackupRefusedMessage");
            return false;
        }
        return finishRestore(*prepared, beforeSwap);
    });
}

bool Backuper::restoreBackupWithEditAccount(const BackupFileInfo& backup, const QString& password)
{
    return guarded("restoreBackupWithEditAccount", false, [&] {
        return restoreWithRecord(backup, password, [&](const std::function<bool()>& writeRecord) {
            return restoreBackup(backup, writeRecord);
        });
    });
}

namespace {

// The part of a restore from the backup list after the unpacking: the question about a repaired
// database, then the swap and the profile record. Main thread.
void continueRestoreAsking(std::shared_ptr<PreparedRestore> prepared,
                           const std::shared_ptr<BackupFileInfo>& backup, const QString& password,
                           std::function<void(bool restored)> done)
{
    const auto finishWithRecord = [backup, password](PreparedRestore& waiting) {
        return guarded("restoreBackupAskingWithEditAccount", false, [&] {
            return restoreWithRecord(*backup, password,
                                     [&waiting](const std::function<bool()>& writeRecord) {
                                         return finishRestore(waiting, writeRecord);
                                     });
        });
    };
    if (!prepared) {
        done(false);
        return;
    }
    if (!prepared->repair) {
        const bool restored = finishWithRecord(*prepared);
        prepared.reset();
        done(restored);
        return;
    }
    AlertOffer offer;
    offer.message = repairedRestoreQuestion(*prepared->repair);
    offer.cancelButtonTitle = Strings::text("NoButtonTitle");
    offer.otherButtonTitles = {Strings::text("YesButtonTitle")};
    offer.tag = Backuper::kConfirmRepairedRestoreTag;
    // The wait window of the unpacking would sit over the question.
    ShellHooks::current()->hideWaitWindow();
    // Every copy of the answer shares the one waiting restore, which the first answer ends.
    auto waiting = std::make_shared<std::shared_ptr<PreparedRestore>>(std::move(prepared));
    offer.answer = [waiting, finishWithRecord, done](int, int buttonIndex) {
        std::shared_ptr<PreparedRestore> restore = std::exchange(*waiting, nullptr);
        if (!restore)
            return;
        const bool restored = buttonIndex == 1 && finishWithRecord(*restore);
        // No, or a restore that failed: the staged files go and nothing else changed.
        restore.reset();
        done(restored);
    };
    ShellHooks::current()->showAlertOffer(std::move(offer));
}

} // namespace

void Backuper::restoreBackupAskingWithEditAccount(const std::shared_ptr<BackupFileInfo>& backup,
                                                  const QString& password,
                                                  std::function<void(bool restored)> done)
{
    std::shared_ptr<PreparedRestore> prepared;
    if (backup && profileList()) {
        std::lock_guard lock(backupLock());
        const RestoreIdleTimerOff idleTimerOff;
        prepared =
            guarded("restoreBackupAskingWithEditAccount", std::shared_ptr<PreparedRestore>(),
                    [&] { return std::shared_ptr<PreparedRestore>(prepareRestore(*backup)); });
    }
    continueRestoreAsking(std::move(prepared), backup, password, std::move(done));
}

namespace {

// Unpacks and checks the backup on a worker thread, then hands the prepared restore (null when
// it failed or was cancelled, the user told of a failure) to `then` on the main thread.
void prepareRestoreBeside(const std::shared_ptr<BackupFileInfo>& backup,
                          std::shared_ptr<JobProgress> progress,
                          std::function<void(std::shared_ptr<PreparedRestore>)> then)
{
    onBackground([backup, progress, then = std::move(then)]() mutable {
        std::shared_ptr<PreparedRestore> prepared;
        {
            std::lock_guard lock(Backuper::backupLock());
            const RestoreIdleTimerOff idleTimerOff;
            t_restoreProgress = progress.get();
            prepared = guarded("prepareRestoreBeside", std::shared_ptr<PreparedRestore>(), [&] {
                return std::shared_ptr<PreparedRestore>(prepareRestore(*backup, progress.get()));
            });
            t_restoreProgress = nullptr;
        }
        onMain([prepared = std::move(prepared), progress, then = std::move(then)]() mutable {
            // A cancel that came after the unpacking still leaves everything as it was: the
            // staged files go with the prepared restore.
            if (progress->isCancelled())
                prepared.reset();
            then(std::move(prepared));
        });
    });
}

} // namespace

void Backuper::restoreBackupBeside(const std::shared_ptr<BackupFileInfo>& backup,
                                   std::shared_ptr<JobProgress> progress,
                                   std::function<void(bool restored)> done)
{
    if (!backup || !progress) {
        done(false);
        return;
    }
    prepareRestoreBeside(backup, std::move(progress),
                         [done = std::move(done)](std::shared_ptr<PreparedRestore> prepared) {
                             if (prepared && prepared->repair) {
                                 // Nobody is asked here, so a repaired backup replaces nothing.
                                 showRestoreError("RestoreDamagedBackupRefusedMessage");
                                 prepared.reset();
                             }
                             const bool restored =
                                 prepared && guarded("restoreBackupBeside", false,
                                                     [&] { return finishRestore(*prepared, {}); });
                             prepared.reset();
                             done(restored);
                         });
}

void Backuper::restoreBackupAskingBeside(const std::shared_ptr<BackupFileInfo>& backup,
                                         const QString& password,
                                         std::shared_ptr<JobProgress> progress,
                                         std::function<void(bool restored)> done)
{
    if (!backup || !profileList() || !progress) {
        done(false);
        return;
    }
    prepareRestoreBeside(backup, std::move(progress),
                         [backup, password, done = std::move(done)](
                             std::shared_ptr<PreparedRestore> prepared) mutable {
                             continueRestoreAsking(std::move(prepared), backup, password,
                                                   std::move(done));
                         });
}

void Backuper::rewriteAccount(const std::shared_ptr<UserAccount>& account)
{
    if (const auto list = OpenProfile::accountProvider()) {
        if (CloudUserAccountSync* sync = list->syncAccountLogic())
            sync->rewriteAccountFromiCloud(account);
    }
}

void Backuper::finishInterruptedRestores()
{
    guardedCall("finishInterruptedRestores", [] {
        std::lock_guard lock(backupLock());
        const QString documents = backupPath();
        const QString scratch = restorestaging::scratchFolderOf(documents);
        if (!QFileInfo(scratch).isDir())
            return;
        const QDir dir(scratch);
        const QString prefix = restorestaging::stagingNameOf(QString());
        const auto keyOf = [&prefix](const QString& name, const QString& suffix) {
            if (!name.startsWith(prefix) || !name.endsWith(suffix))
                return QString();
            const QString key =
                name.mid(prefix.size(), name.size() - prefix.size() - suffix.size());
            return UserAccount::isProfileKey(key) ? key : QString();
        };

        // Swaps cut short: each is finished or undone before anything reads the folders.
        const QString intentSuffix = QStringLiteral(".intent");
        for (const QString& name : dir.entryList({prefix + QLatin1Char('*') + intentSuffix},
                                                 QDir::Files | QDir::Hidden)) {
            const QString key = keyOf(name, intentSuffix);
            if (!key.isEmpty() && !isRestorePending(key))
                settleInterruptedSwap(documents, key);
        }
        for (const QString& name :
             dir.entryList({prefix + QLatin1Char('*') + intentSuffix + QStringLiteral(".tmp")},
                           QDir::Files | QDir::Hidden))
            QFile::remove(dir.filePath(name));

        const QStringList folders = dir.entryList({prefix + QLatin1Char('*')},
                                                  QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        QSet<QString> keysWithOldFolders;
        for (const QString& name : folders) {
            // Unpacked by a restore that never reached its swap: nothing refers to it.
            const QString staged = keyOf(name, QString());
            if (!staged.isEmpty()) {
                if (!isRestorePending(staged) &&
                    !QFileInfo::exists(intentPathOf(documents, staged)))
                    QDir(dir.filePath(name)).removeRecursively();
                continue;
            }
            const qsizetype dash = name.indexOf(QStringLiteral("-previous"));
            const QString key =
                dash > 0 ? name.mid(prefix.size(), dash - prefix.size()) : QString();
            if (UserAccount::isProfileKey(key) && previousAttemptOf(name, key) > 0)
                keysWithOldFolders.insert(key);
        }

        // An old folder whose profile folder is gone, with no record of a swap (one cut short
        // by an older version, which kept none): it is the profile, and goes back.
        for (const QString& key : std::as_const(keysWithOldFolders)) {
            const QString folder = restorestaging::profileFolderOf(documents, key);
            if (isRestoreNameTaken(folder) || isRestorePending(key) ||
                QFileInfo::exists(intentPathOf(documents, key)))
                continue;
            const QStringList kept = previousFoldersOf(scratch, key);
            if (!kept.isEmpty() && moveRestoreFolder(dir.filePath(kept.last()), folder))
                logMessage(QStringLiteral("The profile folder of %1 was put back from '%2'")
                               .arg(key, kept.last()));
        }

        // The scratch copy of the database a killed backup was writing.
        const QString copy = dir.filePath(QLatin1String(kRestoredDatabaseFileName));
        for (const QString& suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"),
                                      QStringLiteral("-shm")}) {
            if (isRestoreNameTaken(copy + suffix))
                QFile::remove(copy + suffix);
        }
        (void)syncFolder(scratch);
    });
}

void Backuper::profileOpened(const QString& databasePath)
{
    guardedCall("profileOpened", [&] {
        if (databasePath.isEmpty())
            return;
        const QFileInfo folder(QFileInfo(databasePath).absolutePath());
        const QString name = folder.fileName();
        const QString key = name.mid(1);
        if (!name.startsWith(QLatin1Char('.')) || !UserAccount::isProfileKey(key))
            return;
        const QString documents = folder.absolutePath();
        const QString scratch = restorestaging::scratchFolderOf(documents);
        if (!QFileInfo(scratch).isDir())
            return;
        // A backup or restore under way may take a while; the old folder can wait for the next
        // open rather than hold up this one.
        std::unique_lock lock(backupLock(), std::try_to_lock);
        if (!lock.owns_lock() || isRestorePending(key) ||
            QFileInfo::exists(intentPathOf(documents, key)))
            return;
        releasePreviousFolders(documents, key);
    });
}

} // namespace dorvask
