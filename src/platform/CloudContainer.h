#pragma once

#include "platform/CloudKeyValueFile.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class QFileSystemWatcher;
class QTimer;

namespace dorvask {

// One file the cloud folder reports: where it is, its name, when its content last changed and
// whether this machine holds its bytes yet.
struct CloudMetadataItem
{
    QString path;
    QString displayName;
    // The address to read or download; the path itself for a plain folder.
    QString url;
    QDateTime changeDate;
    qint64 size = 0;
    // Tells a replaced file from the one before it when time and size are the same: the file
    // system's number of the file (0 when unknown).
    quint64 fileId = 0;
    bool downloaded = true;
    bool downloading = false;

    bool operator==(const CloudMetadataItem&) const = default;
};

// Lists the files of the cloud folder. A plain folder holds every file it lists; a scanner for a
// sync tool that fetches on demand (or a test's fake) says otherwise and takes download requests.
class CloudScanner
{
public:
    virtual ~CloudScanner() = default;
    // Every file at any depth below `folder` whose name ends with `suffix`. Part files of
    // unfinished writes are never reported.
    [[nodiscard]] virtual QList<CloudMetadataItem> scan(const QString& folder,
                                                        const QString& suffix) = 0;
    // Asks for the item's bytes; nothing for a plain folder.
    virtual void startDownloading(const CloudMetadataItem& /*item*/) {}

protected:
    CloudScanner() = default;
    CloudScanner(const CloudScanner&) = default;
    CloudScanner& operator=(const CloudScanner&) = default;
};

// The folder the user chose for the cloud: a folder that a sync tool shares between machines.
// Every member is safe from any thread.
class CloudContainer
{
public:
    CloudContainer() = delete;

    // The user default naming the folder.
    [[nodiscard]] static QString folderKey();
    // The chosen folder when it exists and can be written; empty otherwise.
    [[nodiscard]] static QString address();
    // The chosen folder, cleaned and absolute, whether it is there or not; empty when none is
    // chosen.
    [[nodiscard]] static QString chosenFolder();

    // Whether the chosen folder can be used now. A folder that was chosen but is missing (an
    // unmounted drive, a sync tool that was stopped and took its folder along) or cannot be
    // written is "unavailable": nothing is sent or received, and nothing deleted, until it is
    // back.
    enum class FolderState
    {
        NotChosen,
        Available,
        Unavailable
    };
    [[nodiscard]] static FolderState folderState();
    [[nodiscard]] static bool isFolderUnavailable();
    // Whether `folder` exists as a folder this program may write into now.
    [[nodiscard]] static bool isUsableFolder(const QString& folder);
    // Makes `folder` with its missing parents, but never the chosen cloud folder itself or
    // anything above it: a folder that went away is not made again as an empty one, where a
    // returning drive or sync tool would find it.
    [[nodiscard]] static bool makeFolder(const QString& folder);

    // The scanner queries use; a plain-folder scanner unless a test put another.
    [[nodiscard]] static std::shared_ptr<CloudScanner> scanner();
    // Null puts the plain-folder scanner back.
    static void setScanner(std::shared_ptr<CloudScanner> scanner);

    // Unfinished writes carry this ending beside their target.
    [[nodiscard]] static QString partSuffix();
    [[nodiscard]] static bool isPartName(const QString& fileName);
    // A file a sync tool (or an editor) is still writing under a name of its own: ours, the
    // ".part" and ".~tmp" forms, Syncthing's ".syncthing.*.tmp", lock files ".~lock*". Such a
    // file is not listed until it has its real name.
    [[nodiscard]] static bool isTemporaryName(const QString& fileName);
    // The copy a sync tool keeps when two machines changed one file at once: "(conflicted copy
    // …)", ".sync-conflict-…", "_conflict-…", "(Case Conflict)".
    [[nodiscard]] static bool isConflictCopyName(const QString& fileName);
    // Whether `path` lies inside `folder` once both are made absolute and cleaned.
    [[nodiscard]] static bool isInside(const QString& path, const QString& folder);

    // The names that every common folder-sync program carries with its default settings: no
    // leading dot (hidden, skipped by Nextcloud and ownCloud), none of : * ? " < > | \\ # ~ or
    // control characters, no trailing dot or space. Such characters are written as "%" and two
    // hexadecimal digits of each UTF-8 byte, "%" itself as "%25", so the original name comes
    // back whole. A name already in the carried form is left as it is.
    [[nodiscard]] static QString carriedName(const QString& name);
    // The original of a carried name; empty for a malformed escape.
    [[nodiscard]] static QString originalName(const QString& carried);

    // The modification time every write into the cloud folder gives its file: the moment it
    // is written, on this program's clock, and never before 2000, since some sync programs
    // refuse older files.
    [[nodiscard]] static QDateTime writeMoment();
    // Dates a file of this program's own with the write moment: one about to be moved into the
    // cloud folder, where the move is its write. False when the time could not be set.
    static bool dateWrittenNow(const QString& path);

    // Coordinated access to one item: the read, write or delete holds the item's lock, so that
    // two programs (or two threads) never meet halfway through a file. A failure leaves the
    // item as it was and says why in `error`.
    [[nodiscard]] static bool coordinatedRead(const QString& path,
                                              const std::function<void(const QString&)>& reader,
                                              QString* error = nullptr);
    // Copies (or moves) `source` over `target`: the bytes go to a part file beside the target,
    // which then replaces it in one rename, so a reader sees the old file or the new one whole.
    // A copy is dated the moment it is written; a move keeps the date of its source (see
    // dateWrittenNow()). `mayReplace` is asked, under the lock,
    // about an existing target; false keeps it (and, for a move, still removes the source).
    enum class ReplaceResult
    {
        Replaced,
        Kept,
        Failed
    };
    [[nodiscard]] static ReplaceResult
    coordinatedReplace(const QString& source, const QString& target, bool move,
                       const std::function<bool(const QString&)>& mayReplace = {},
                       QString* error = nullptr);
    [[nodiscard]] static bool coordinatedDelete(const QString& path, QString* error = nullptr);
    // Writes bytes to `target` the same way, dated the moment it is written.
    [[nodiscard]] static bool coordinatedWrite(const QString& target, const QByteArray& bytes,
                                               QString* error = nullptr);
    // The same write without the item lock, for a file of this program's own folders that no
    // other process reads or writes; the caller keeps its own threads apart.
    [[nodiscard]] static bool writeOwnFile(const QString& target, const QByteArray& bytes);
};

// A standing question to the cloud folder: the files below a folder with a name ending, changed
// after (or at and before) a moment. Lives on the main thread. It reports "gathered" after the
// first scan and "updated" whenever a later scan finds a file added, removed, or changed in date
// or size; a scan follows every change the file-system watcher sees, and one runs every rescan
// interval in any case, since a sync tool may write where no watch reaches.
class CloudMetadataQuery : public QObject
{
    Q_OBJECT

public:
    enum class DateBound
    {
        After,
        AtOrBefore
    };

    CloudMetadataQuery(QString folder, QString suffix, QDateTime bound, DateBound side,
                       QObject* parent = nullptr);
    ~CloudMetadataQuery() override;

    void start();
    void stop();
    // The last scan's results. Any thread.
    [[nodiscard]] QList<CloudMetadataItem> results() const;
    // While updates are held back, scans still run but report nothing; letting them through
    // reports a change seen meanwhile. Any thread.
    void disableUpdates();
    void enableUpdates();
    // Scans now and reports as a watcher change would. Main thread.
    void rescan();

    [[nodiscard]] QString folder() const { return m_folder; }

    // Tests shorten the rescan interval; 0 puts the standard 30 s back.
    static void setRescanIntervalForTesting(int milliseconds);

signals:
    void didFinishGathering();
    void didUpdate();

private:
    void watchFolders();
    [[nodiscard]] QList<CloudMetadataItem> scanNow() const;

    const QString m_folder;
    const QString m_suffix;
    const QDateTime m_bound;
    const DateBound m_side;
    mutable QMutex m_mutex;
    QList<CloudMetadataItem> m_results;
    bool m_updatesDisabled = false;
    bool m_changedWhileDisabled = false;
    bool m_folderPresent = false;
    bool m_started = false;
    QPointer<QFileSystemWatcher> m_watcher;
    QPointer<QTimer> m_rescanTimer;
};

// The small store of values the machines share beside the change files: each machine writes only
// its own property list "Dorvask/keyvalue/<device id>.plist", one dictionary per key with every
// entry's write time, and a read takes, per key and entry, the latest write of any machine. So
// two machines that write different entries of one key at the same moment both keep theirs.
class CloudKeyValueStore : public QObject
{
    Q_OBJECT

public:
    static CloudKeyValueStore& shared();

    // The merged dictionary under the key; empty when no machine wrote one. Any thread.
    [[nodiscard]] QVariantMap dictionaryForKey(const QString& key) const;
    // Every key's merged dictionary, read in one go. Any thread.
    [[nodiscard]] QHash<QString, QVariantMap> dictionaries() const;
    // Records every entry whose value differs from what the store reads now, stamped now, in
    // this machine's file. False when there is no cloud folder or the file could not be
    // written. Any thread.
    bool setDictionary(const QVariantMap& dictionary, const QString& key);
    // Reads the other machines' files again; the store reads from the files every time, so
    // this only checks the folder is there. Any thread.
    bool synchronize();

    // Starts watching the folder for the other machines' writes; main thread.
    void startWatching();

    // "Dorvask/keyvalue", relative to the cloud folder.
    [[nodiscard]] static QString relativeFolder();

signals:
    // Another machine changed its file.
    void didChangeExternally();

private:
    CloudKeyValueStore() = default;
    [[nodiscard]] static QString folderPath();
    // The merged dictionaries of `onlyKey`, or of every key when it is empty.
    [[nodiscard]] static QHash<QString, QVariantMap> merged(const QString& onlyKey);

    mutable QMutex m_writeMutex;
    QPointer<QFileSystemWatcher> m_watcher;
    QString m_watchedFolder;
};

} // namespace dorvask
