#include "platform/CloudContainer.h"

#include "foundation/Clock.h"
#include "foundation/DeviceGetId.h"
#include "foundation/DocumentsFolder.h"
#include "foundation/HashFunctions.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"
#include "foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLockFile>
#include <QMutexLocker>
#include <QTimeZone>
#include <QTimer>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

namespace dorvask {

namespace {

constexpr int kStandardRescanMs = 30000;
std::atomic<int> g_rescanIntervalMs{0};

// A lock is taken by a program that may die holding it; after this long it counts as stale.
constexpr int kStaleLockMs = 30000;
constexpr int kLockWaitMs = 20000;
// Larger files are no key-value file of ours.
constexpr qint64 kMaxKeyValueBytes = cloudkeyvalue::kMaxFileBytes;

// The folder walked with the C library: a folder of a hundred thousand change files is listed on
// every pass, and one stat per file relative to its open folder is all the listing costs.
//
// The new and the old change-file queries list the same folder, one after the other on every
// pass. A listing is handed to the next scan of the same folder within a second only when no
// folder of it has changed since: a folder's time moves with every file added, removed or
// renamed in it, and one changed within kSettleNs before the listing began is listed again,
// since a change in the same tick of the file system's clock would leave its time as it was.
class FolderScanner : public CloudScanner
{
public:
    QList<CloudMetadataItem> scan(const QString& folder, const QString& suffix) override
    {
        QList<CloudMetadataItem> items;
        if (folder.isEmpty())
            return items;
        const QString clean = QDir::cleanPath(folder);
        const QByteArray wanted = suffix.toUtf8();
        {
            std::lock_guard lock(m_mutex);
            if (m_last && m_last->folder == clean && m_last->suffix == wanted &&
                m_last->age.isValid() && m_last->age.elapsed() < kReuseMs &&
                foldersUnchanged(m_last->folders))
                return m_last->items;
        }
        auto listing = std::make_shared<Listing>();
        listing->folder = clean;
        listing->suffix = wanted;
        listing->age.start();
        const qint64 began = nowNs();
        walk(clean, wanted, listing->items, 0, &listing->folders);
        const bool settled = std::all_of(
            listing->folders.cbegin(), listing->folders.cend(),
            [began](const FolderTime& entry) { return entry.changedNs < began - kSettleNs; });
        std::lock_guard lock(m_mutex);
        m_last = settled ? listing : nullptr;
        return listing->items;
    }

private:
    static constexpr qint64 kReuseMs = 1000;
    static constexpr qint64 kSettleNs = 100'000'000;

    struct FolderTime
    {
        QByteArray path;
        qint64 changedNs = 0;
    };
    struct Listing
    {
        QString folder;
        QByteArray suffix;
        QElapsedTimer age;
        QList<FolderTime> folders;
        QList<CloudMetadataItem> items;
    };

    static qint64 nowNs()
    {
        timespec now = {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }

    static qint64 changedNs(const struct stat& status)
    {
        return qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
    }

    static bool foldersUnchanged(const QList<FolderTime>& folders)
    {
        for (const FolderTime& entry : folders) {
            struct stat status = {};
            if (::stat(entry.path.constData(), &status) != 0 ||
                changedNs(status) != entry.changedNs)
                return false;
        }
        return !folders.isEmpty();
    }

    std::mutex m_mutex;
    std::shared_ptr<Listing> m_last;

    // Deeper than any layout of ours; a loop of links cannot reach it, since links are not
    // followed.
    static constexpr int kMaxDepth = 16;

    static void walk(const QString& folder, const QByteArray& suffix,
                     QList<CloudMetadataItem>& items, int depth, QList<FolderTime>* folders)
    {
        if (depth > kMaxDepth)
            return;
        const QByteArray encoded = QFile::encodeName(folder);
        DIR* dir = ::opendir(encoded.constData());
        if (dir == nullptr)
            return;
        const int fd = ::dirfd(dir);
        // The folder's own time, read before its entries: a change during the listing moves it.
        struct stat own = {};
        folders->append(FolderTime{encoded, ::fstat(fd, &own) == 0 ? changedNs(own) : -1});
        // In UTC: the same moment, without a time-zone look-up per file.
        const QTimeZone utc = QTimeZone::utc();
        QStringList subfolders;
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            struct stat status = {};
            if (::fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            const QString fileName = QFile::decodeName(name);
            if (S_ISDIR(status.st_mode)) {
                subfolders.append(fileName);
                continue;
            }
            if (!S_ISREG(status.st_mode))
                continue;
            const size_t length = std::strlen(name);
            if (length < size_t(suffix.size()) ||
                std::memcmp(name + length - size_t(suffix.size()), suffix.constData(),
                            size_t(suffix.size())) != 0 ||
                CloudContainer::isTemporaryName(fileName))
                continue;
            CloudMetadataItem item;
            item.path = folder + QLatin1Char('/') + fileName;
            item.displayName = fileName;
            item.url = item.path;
            item.changeDate = QDateTime::fromMSecsSinceEpoch(
                qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000, utc);
            item.size = qint64(status.st_size);
            item.fileId = quint64(status.st_ino);
            items.append(std::move(item));
        }
        ::closedir(dir);
        for (const QString& sub : subfolders)
            walk(folder + QLatin1Char('/') + sub, suffix, items, depth + 1, folders);
    }
};

struct ScannerSlot
{
    QMutex mutex;
    std::shared_ptr<CloudScanner> scanner;
};

ScannerSlot& scannerSlot()
{
    static ScannerSlot slot;
    return slot;
}

QString cleanAbsolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// One item's lock inside this program. The threads of the program meet on its mutex: a lock file
// held by the same process is only waited for in sleeps of a tenth of a second and more, and two
// of its threads meet on one item often (a pass reading a file while a write pass replaces it).
// The same thread may take it again, as a merge inside a read does when it deletes the very
// change file it is reading; only the outermost hold takes the lock file.
struct ItemMutex
{
    std::recursive_timed_mutex mutex;
    // Both only touched while `mutex` is held.
    int depth = 0;
    std::unique_ptr<QLockFile> file;
};

class ItemMutexes
{
public:
    std::shared_ptr<ItemMutex> forPath(const QString& path)
    {
        std::lock_guard guard(m_mutex);
        if (m_items.size() > kPruneAbove)
            m_items.removeIf([](const auto& item) { return item.value().expired(); });
        std::weak_ptr<ItemMutex>& slot = m_items[path];
        std::shared_ptr<ItemMutex> item = slot.lock();
        if (!item) {
            item = std::make_shared<ItemMutex>();
            slot = item;
        }
        return item;
    }

private:
    static constexpr qsizetype kPruneAbove = 1024;
    std::mutex m_mutex;
    QHash<QString, std::weak_ptr<ItemMutex>> m_items;
};

ItemMutexes& itemMutexes()
{
    static ItemMutexes mutexes;
    return mutexes;
}

// Held while one item is read, written or deleted: the item's mutex against this program's other
// threads, and (held outermost) its lock file against other programs.
class ItemLock
{
public:
    explicit ItemLock(std::shared_ptr<ItemMutex> item)
        : m_item(std::move(item))
    {}
    ~ItemLock()
    {
        if (!m_locked)
            return;
        if (--m_item->depth == 0)
            m_item->file.reset();
        m_item->mutex.unlock();
    }
    ItemLock(const ItemLock&) = delete;
    ItemLock& operator=(const ItemLock&) = delete;

    bool lock(const QString& lockFilePath)
    {
        if (!m_item->mutex.try_lock_for(std::chrono::milliseconds(kLockWaitMs)))
            return false;
        if (m_item->depth == 0) {
            auto file = std::make_unique<QLockFile>(lockFilePath);
            file->setStaleLockTime(kStaleLockMs);
            if (!file->tryLock(kLockWaitMs)) {
                m_item->mutex.unlock();
                return false;
            }
            m_item->file = std::move(file);
        }
        ++m_item->depth;
        m_locked = true;
        return true;
    }

private:
    std::shared_ptr<ItemMutex> m_item;
    bool m_locked = false;
};

// One lock file per item, kept outside the shared folder so a sync tool never carries it.
std::unique_ptr<ItemLock> lockItem(const QString& path, QString* error)
{
    const QString folder = DocumentsFolder::filePath(QStringLiteral(".cloudLocks"));
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("no lock folder");
        return nullptr;
    }
    const QString clean = cleanAbsolute(path);
    auto held = std::make_unique<ItemLock>(itemMutexes().forPath(clean));
    if (!held->lock(QDir(folder).filePath(HashFunctions::md5(clean) + QStringLiteral(".lock")))) {
        if (error)
            *error = QStringLiteral("the item is locked");
        return nullptr;
    }
    return held;
}

QString lastError()
{
    return qt_error_string(errno);
}

void noteError(QString* error, const QString& text)
{
    if (error != nullptr && error->isEmpty())
        *error = text;
}

bool setModified(QFileDevice& file, QString* error)
{
    if (file.setFileTime(CloudContainer::writeMoment(), QFileDevice::FileModificationTime))
        return true;
    noteError(error, file.errorString());
    return false;
}

// The bytes go to a part file beside the target, then rename(2) puts them in its place.
bool writePartThenRename(const QString& target, const QByteArray& bytes, QString* error)
{
    const QString part = target + CloudContainer::partSuffix();
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        noteError(error, file.errorString());
        return false;
    }
    // The time is set on the open file: one open instead of two.
    bool written = file.write(bytes) == bytes.size() && file.flush();
    if (!written)
        noteError(error, file.errorString());
    written = written && setModified(file, error);
    file.close();
    if (!written)
        QFile::remove(part);
    if (written && std::rename(QFile::encodeName(part).constData(),
                               QFile::encodeName(target).constData()) != 0) {
        noteError(error, lastError());
        QFile::remove(part);
        written = false;
    }
    return written;
}

// Copies the bytes of `source` to a part file beside `target` in pieces (a profile database may
// be larger than the memory at hand), dates it, then renames the part file into place.
bool copyPartThenRename(const QString& source, const QString& target, QString* error)
{
    constexpr qint64 kChunkBytes = 4 * 1024 * 1024;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        noteError(error, in.errorString());
        return false;
    }
    const QString part = target + CloudContainer::partSuffix();
    QFile out(part);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        noteError(error, out.errorString());
        return false;
    }
    // One buffer no larger than the file: most profile files are small pictures, and a fresh
    // buffer of the largest piece for each of them cost more than copying it.
    QByteArray chunk(qsizetype(std::clamp(in.size(), qint64(1), kChunkBytes)), Qt::Uninitialized);
    bool written = true;
    for (;;) {
        const qint64 got = in.read(chunk.data(), chunk.size());
        if (got <= 0) {
            written = got == 0;
            if (!written)
                noteError(error, in.errorString());
            break;
        }
        if (out.write(chunk.constData(), got) != got) {
            noteError(error, out.errorString());
            written = false;
            break;
        }
    }
    written =
        written && in.error() == QFileDevice::NoError && out.flush() && setModified(out, error);
    out.close();
    if (!written) {
        noteError(error, out.errorString());
        QFile::remove(part);
        return false;
    }
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) !=
        0) {
        noteError(error, lastError());
        QFile::remove(part);
        return false;
    }
    return true;
}

} // namespace

bool CloudContainer::dateWrittenNow(const QString& path)
{
    const qint64 ms = CloudContainer::writeMoment().toMSecsSinceEpoch();
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(ms / 1000);
    times[1].tv_nsec = long((ms % 1000) * 1000000);
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

namespace {

// Characters that some folder-sync program refuses or treats as the mark of a temporary file.
bool isRefusedInName(char16_t c)
{
    switch (c) {
    case u'%':
    case u':':
    case u'*':
    case u'?':
    case u'"':
    case u'<':
    case u'>':
    case u'|':
    case u'\\':
    case u'/':
    case u'#':
    case u'~':
        return true;
    default:
        return c < 0x20 || c == 0x7F;
    }
}

// Every character escaped is one of ASCII, so one byte.
void appendEscaped(QString& out, QChar c)
{
    out += QLatin1Char('%') +
           QStringLiteral("%1").arg(int(c.unicode()), 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

// ---- CloudContainer -------------------------------------------------------------------------

QString CloudContainer::folderKey()
{
    return QStringLiteral("cloudContainerFolder");
}

QString CloudContainer::address()
{
    const QString folder = chosenFolder();
    return isUsableFolder(folder) ? folder : QString();
}

QString CloudContainer::chosenFolder()
{
    const QString folder = UserDefaults::standard().stringForKey(folderKey());
    return folder.isEmpty() ? QString() : cleanAbsolute(folder);
}

CloudContainer::FolderState CloudContainer::folderState()
{
    const QString folder = chosenFolder();
    if (folder.isEmpty())
        return FolderState::NotChosen;
    return isUsableFolder(folder) ? FolderState::Available : FolderState::Unavailable;
}

bool CloudContainer::isFolderUnavailable()
{
    return folderState() == FolderState::Unavailable;
}

bool CloudContainer::isUsableFolder(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    // access(2) also answers for a file system mounted read-only, which the mode bits do not show.
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

bool CloudContainer::makeFolder(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QString chosen = chosenFolder();
    const QString wanted = cleanAbsolute(folder);
    if (!chosen.isEmpty() && (wanted == chosen || isInside(wanted, chosen)) &&
        !isUsableFolder(chosen))
        return false;
    if (!chosen.isEmpty() && isInside(chosen, wanted))
        return QFileInfo(wanted).isDir();
    return QDir().mkpath(wanted);
}

std::shared_ptr<CloudScanner> CloudContainer::scanner()
{
    QMutexLocker lock(&scannerSlot().mutex);
    if (!scannerSlot().scanner)
        scannerSlot().scanner = std::make_shared<FolderScanner>();
    return scannerSlot().scanner;
}

void CloudContainer::setScanner(std::shared_ptr<CloudScanner> scanner)
{
    QMutexLocker lock(&scannerSlot().mutex);
    scannerSlot().scanner = std::move(scanner);
}

QString CloudContainer::partSuffix()
{
    return QStringLiteral(".dorvask-part");
}

bool CloudContainer::isPartName(const QString& fileName)
{
    return fileName.endsWith(partSuffix());
}

bool CloudContainer::isTemporaryName(const QString& fileName)
{
    if (isPartName(fileName))
        return true;
    const auto ends = [&fileName](const char* ending) {
        return fileName.endsWith(QLatin1String(ending), Qt::CaseInsensitive);
    };
    const auto starts = [&fileName](const char* beginning) {
        return fileName.startsWith(QLatin1String(beginning), Qt::CaseInsensitive);
    };
    // ".~tmp" endings and Nextcloud's ".name.~1a2b" both carry ".~"; lock files begin with it.
    return fileName.contains(QLatin1String(".~")) || starts("~lock") ||
           (starts(".syncthing.") && ends(".tmp")) || ends(".part") || ends(".partial") ||
           ends(".crdownload");
}

bool CloudContainer::isConflictCopyName(const QString& fileName)
{
    return fileName.contains(QLatin1String("conflicted copy"), Qt::CaseInsensitive) ||
           fileName.contains(QLatin1String(".sync-conflict-"), Qt::CaseInsensitive) ||
           fileName.contains(QLatin1String("_conflict-"), Qt::CaseInsensitive) ||
           fileName.contains(QLatin1String("(case conflict"), Qt::CaseInsensitive);
}

bool CloudContainer::isInside(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    const QString inner = cleanAbsolute(path);
    const QString outer = cleanAbsolute(folder);
    return inner.startsWith(outer + QLatin1Char('/')) && inner.size() > outer.size() + 1;
}

QString CloudContainer::carriedName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    const qsizetype last = name.size() - 1;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        const bool edge = (i == 0 && (c == QLatin1Char('.') || c == QLatin1Char(' '))) ||
                          (i == last && (c == QLatin1Char('.') || c == QLatin1Char(' ')));
        if (edge || isRefusedInName(c.unicode()))
            appendEscaped(out, c);
        else
            out += c;
    }
    return out;
}

QString CloudContainer::originalName(const QString& carried)
{
    QString out;
    out.reserve(carried.size());
    for (qsizetype i = 0; i < carried.size(); ++i) {
        const QChar c = carried.at(i);
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        bool ok = false;
        const uint code = carried.mid(i + 1, 2).toUInt(&ok, 16);
        if (!ok || i + 2 >= carried.size() || code >= 0x80)
            return {};
        out += QChar(char16_t(code));
        i += 2;
    }
    return out;
}

QDateTime CloudContainer::writeMoment()
{
    static const QDateTime earliest(QDate(2000, 1, 1), QTime(0, 0), QTimeZone::utc());
    const QDateTime now = Clock::now();
    return now < earliest ? earliest : now;
}

bool CloudContainer::coordinatedRead(const QString& path,
                                     const std::function<void(const QString&)>& reader,
                                     QString* error)
{
    const auto lock = lockItem(path, error);
    if (!lock)
        return false;
    if (!QFileInfo(path).isFile()) {
        if (error)
            *error = QStringLiteral("no such file");
        return false;
    }
    reader(path);
    return true;
}

CloudContainer::ReplaceResult
CloudContainer::coordinatedReplace(const QString& source, const QString& target, bool move,
                                   const std::function<bool(const QString&)>& mayReplace,
                                   QString* error)
{
    const auto lock = lockItem(target, error);
    if (!lock)
        return ReplaceResult::Failed;
    // Another pass may have taken the file meanwhile.
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.isFile()) {
        noteError(error, QStringLiteral("no such file"));
        return ReplaceResult::Failed;
    }
    if (QFileInfo::exists(target) && mayReplace && !mayReplace(target)) {
        if (move)
            QFile::remove(source);
        return ReplaceResult::Kept;
    }
    const QString targetFolder = QFileInfo(target).absolutePath();
    if (!makeFolder(targetFolder)) {
        noteError(error,
                  QFileInfo(targetFolder).isDir() ? lastError() : QStringLiteral("no such folder"));
        return ReplaceResult::Failed;
    }
    // Written where the files go: a folder this program may not write into is told as such,
    // even when the rename below would have gone through on a file the folder already holds.
    if (::access(QFile::encodeName(targetFolder).constData(), W_OK | X_OK) != 0) {
        noteError(error, lastError());
        return ReplaceResult::Failed;
    }
    // On one file system a move is a rename: as whole for every reader as the part file, and
    // without copying the bytes. Across file systems it is a copy.
    if (move && std::rename(QFile::encodeName(source).constData(),
                            QFile::encodeName(target).constData()) == 0)
        return ReplaceResult::Replaced;
    if (!copyPartThenRename(source, target, error))
        return ReplaceResult::Failed;
    if (move)
        QFile::remove(source);
    return ReplaceResult::Replaced;
}

bool CloudContainer::coordinatedDelete(const QString& path, QString* error)
{
    const auto lock = lockItem(path, error);
    if (!lock)
        return false;
    if (!QFileInfo::exists(path))
        return true;
    QFile file(path);
    if (file.remove())
        return true;
    noteError(error, file.errorString());
    return false;
}

bool CloudContainer::coordinatedWrite(const QString& target, const QByteArray& bytes,
                                      QString* error)
{
    const auto lock = lockItem(target, error);
    if (!lock)
        return false;
    const QString folder = QFileInfo(target).absolutePath();
    if (!makeFolder(folder)) {
        noteError(error,
                  QFileInfo(folder).isDir() ? lastError() : QStringLiteral("no such folder"));
        return false;
    }
    return writePartThenRename(target, bytes, error);
}

bool CloudContainer::writeOwnFile(const QString& target, const QByteArray& bytes)
{
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return false;
    return writePartThenRename(target, bytes, nullptr);
}

// ---- CloudMetadataQuery ---------------------------------------------------------------------

CloudMetadataQuery::CloudMetadataQuery(QString folder, QString suffix, QDateTime bound,
                                       DateBound side, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_suffix(std::move(suffix))
    , m_bound(std::move(bound))
    , m_side(side)
{}

CloudMetadataQuery::~CloudMetadataQuery()
{
    stop();
}

void CloudMetadataQuery::setRescanIntervalForTesting(int milliseconds)
{
    g_rescanIntervalMs = milliseconds;
}

void CloudMetadataQuery::start()
{
    if (m_started)
        return;
    m_started = true;
    m_watcher = new QFileSystemWatcher(this);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { rescan(); });
    m_rescanTimer = new QTimer(this);
    const int interval = g_rescanIntervalMs.load();
    m_rescanTimer->setInterval(interval > 0 ? interval : kStandardRescanMs);
    connect(m_rescanTimer, &QTimer::timeout, this, [this] { rescan(); });
    m_rescanTimer->start();

    const QList<CloudMetadataItem> found = scanNow();
    {
        QMutexLocker lock(&m_mutex);
        m_results = found;
        m_folderPresent = CloudContainer::isUsableFolder(m_folder);
    }
    watchFolders();
    emit didFinishGathering();
}

void CloudMetadataQuery::stop()
{
    if (!m_started)
        return;
    m_started = false;
    delete m_rescanTimer.data();
    delete m_watcher.data();
}

QList<CloudMetadataItem> CloudMetadataQuery::results() const
{
    QMutexLocker lock(&m_mutex);
    return m_results;
}

void CloudMetadataQuery::disableUpdates()
{
    QMutexLocker lock(&m_mutex);
    m_updatesDisabled = true;
}

void CloudMetadataQuery::enableUpdates()
{
    bool report = false;
    {
        QMutexLocker lock(&m_mutex);
        m_updatesDisabled = false;
        report = std::exchange(m_changedWhileDisabled, false);
    }
    if (report)
        QMetaObject::invokeMethod(
            this, [this] { emit didUpdate(); }, Qt::QueuedConnection);
}

void CloudMetadataQuery::rescan()
{
    if (!m_started)
        return;
    const QList<CloudMetadataItem> found = scanNow();
    // A cloud folder that went away, or came back with the same files, is news to the passes too.
    const bool present = CloudContainer::isUsableFolder(m_folder);
    bool report = false;
    {
        QMutexLocker lock(&m_mutex);
        if (found == m_results && present == m_folderPresent)
            return;
        m_results = found;
        m_folderPresent = present;
        if (m_updatesDisabled)
            m_changedWhileDisabled = true;
        else
            report = true;
    }
    watchFolders();
    if (report)
        emit didUpdate();
}

QList<CloudMetadataItem> CloudMetadataQuery::scanNow() const
{
    QList<CloudMetadataItem> found;
    const auto scanner = CloudContainer::scanner();
    const qint64 bound = m_bound.toSecsSinceEpoch();
    for (const CloudMetadataItem& item : scanner->scan(m_folder, m_suffix)) {
        const qint64 changed = item.changeDate.toSecsSinceEpoch();
        const bool inside = m_side == DateBound::After ? changed > bound : changed <= bound;
        if (inside)
            found.append(item);
    }
    // Listing order is the file system's; a stable order keeps "unchanged" meaningful.
    std::sort(
        found.begin(), found.end(),
        [](const CloudMetadataItem& a, const CloudMetadataItem& b) { return a.path < b.path; });
    return found;
}

void CloudMetadataQuery::watchFolders()
{
    if (!m_watcher)
        return;
    QStringList folders{m_folder};
    QDirIterator it(m_folder, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        folders.append(it.next());
    const QStringList watched = m_watcher->directories();
    for (const QString& folder : folders) {
        if (!watched.contains(folder) && QFileInfo(folder).isDir())
            m_watcher->addPath(folder);
    }
}

// ---- CloudKeyValueStore ---------------------------------------------------------------------

CloudKeyValueStore& CloudKeyValueStore::shared()
{
    static CloudKeyValueStore* store = [] {
        auto* made = new CloudKeyValueStore();
        // Its watcher lives on the main thread, whichever thread asked first.
        if (QCoreApplication* application = QCoreApplication::instance())
            made->moveToThread(application->thread());
        return made;
    }();
    return *store;
}

QString CloudKeyValueStore::folderPath()
{
    const QString container = CloudContainer::address();
    if (container.isEmpty())
        return {};
    return QDir(container).filePath(relativeFolder());
}

QVariantMap CloudKeyValueStore::dictionaryForKey(const QString& key) const
{
    if (key.isEmpty())
        return {};
    return merged(key).value(key);
}

QHash<QString, QVariantMap> CloudKeyValueStore::dictionaries() const
{
    return merged({});
}

QHash<QString, QVariantMap> CloudKeyValueStore::merged(const QString& onlyKey)
{
    QHash<QString, QVariantMap> result;
    const QString folder = folderPath();
    if (folder.isEmpty())
        return result;
    // (key, entry) → (written, device) of the value taken so far.
    QHash<std::pair<QString, QString>, std::pair<double, QString>> newest;
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.plist")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& info : files) {
        // A sync tool's conflict copy of a machine's file is not another machine.
        if (info.size() > kMaxKeyValueBytes || CloudContainer::isConflictCopyName(info.fileName()))
            continue;
        QFile file(info.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const cloudkeyvalue::DeviceFile device = cloudkeyvalue::parse(file.read(info.size() + 1));
        const QString deviceName = info.completeBaseName();
        for (auto key = device.cbegin(); key != device.cend(); ++key) {
            if (!onlyKey.isEmpty() && key.key() != onlyKey)
                continue;
            for (auto it = key->cbegin(); it != key->cend(); ++it) {
                const std::pair<QString, QString> slot{key.key(), it.key()};
                const auto known = newest.constFind(slot);
                // Equal write times are settled by the device name, so every machine reads
                // alike.
                if (known == newest.cend() || it->written > known->first ||
                    (it->written == known->first && deviceName > known->second)) {
                    newest.insert(slot, {it->written, deviceName});
                    result[key.key()].insert(it.key(), it->value);
                }
            }
        }
    }
    return result;
}

bool CloudKeyValueStore::setDictionary(const QVariantMap& dictionary, const QString& key)
{
    const QString folder = folderPath();
    if (folder.isEmpty() || key.isEmpty())
        return false;
    QMutexLocker lock(&m_writeMutex);
    const QVariantMap current = dictionaryForKey(key);
    const QString ownPath =
        QDir(folder).filePath(DeviceGetId::getDeviceId() + QStringLiteral(".plist"));
    cloudkeyvalue::DeviceFile own;
    {
        QFile file(ownPath);
        const qint64 size = QFileInfo(ownPath).size();
        if (size <= kMaxKeyValueBytes && file.open(QIODevice::ReadOnly))
            own = cloudkeyvalue::parse(file.read(size + 1));
    }
    const double now = Clock::nowSecondsSince1970();
    bool changed = false;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        if (current.value(it.key()) == it.value())
            continue;
        own[key].insert(it.key(), cloudkeyvalue::Entry{it.value(), now});
        changed = true;
    }
    if (!changed)
        return true;
    const QByteArray bytes = cloudkeyvalue::write(own);
    if (bytes.isEmpty())
        return false;
    return CloudContainer::coordinatedWrite(ownPath, bytes);
}

QString CloudKeyValueStore::relativeFolder()
{
    return QStringLiteral("Dorvask/keyvalue");
}

bool CloudKeyValueStore::synchronize()
{
    return !folderPath().isEmpty();
}

void CloudKeyValueStore::startWatching()
{
    const QString folder = folderPath();
    if (folder.isEmpty() || !CloudContainer::makeFolder(folder))
        return;
    if (!m_watcher) {
        m_watcher = new QFileSystemWatcher(this);
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this,
                [this] { emit didChangeExternally(); });
        connect(m_watcher, &QFileSystemWatcher::fileChanged, this,
                [this] { emit didChangeExternally(); });
    }
    if (m_watchedFolder != folder) {
        if (!m_watchedFolder.isEmpty())
            m_watcher->removePath(m_watchedFolder);
        m_watcher->addPath(folder);
        m_watchedFolder = folder;
    }
}

} // namespace dorvask
