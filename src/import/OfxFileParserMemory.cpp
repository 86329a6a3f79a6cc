/*
 * Keeps one record per statement file in a shared property list, and the MD5 digests those records
 * are stored under. A path goes through cachedFileMD5 to its digest; the record is then looked up
 * under it, or put there and the whole list written back. Two process-wide states serve this, each
 * behind its own mutex: the digest cache and the last parsed list. Functions ending in Locked need
 * the caller to hold memoryFileMutex(). Digests are worked out before that lock is taken, so
 * hashing a large statement does not hold up others who need the list.
 */
#include "foundation/Clock.h"
#include "foundation/DocumentsFolder.h"
#include "foundation/HashFunctions.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"
#include "import/OfxFileParser.h"
#include "model/Balance.h"
#include "schema/DatabaseProvider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <mutex>

namespace dorvask {

// These key names are written into the file, so a renamed key no longer finds the values in
// records stored before.
const QString OfxFileParser::kRecordFileName = QStringLiteral("fileName");
const QString OfxFileParser::kRecordAccountId = QStringLiteral("accountId");
// Holds the primary key of the chosen account's row, not an amount of money.
const QString OfxFileParser::kRecordBalance = QStringLiteral("balance");
const QString OfxFileParser::kRecordDateStart = QStringLiteral("dateStart");
const QString OfxFileParser::kRecordDateEnd = QStringLiteral("dateEnd");
const QString OfxFileParser::kRecordImported = QStringLiteral("imported");

namespace {

// How many "-n" names a damaged memory may try before it is left where it is.
constexpr int kMaxMemoryAsideNames = 1000;

// The import screen, the file list's queue and the profile refresh all change the memory; each
// change reads, edits and writes the whole file, so they take turns.
std::mutex& memoryFileMutex()
{
    // The mutex is not recursive: code running under it must not call a public method that locks
    // it again, such as allPreferences(), or the thread blocks itself. writableRecord() takes no
    // lock and may be called.
    static std::mutex mutex;
    return mutex;
}

// Size and modification time, in milliseconds since the epoch, stamp the file the digest was
// computed from; both must still match before the digest is handed out.
struct KeptDigest
{
    qint64 size = -1;
    qint64 modified = 0;
    QString digest;
};

struct DigestCache
{
    // Guards both the digests and the recorder. It is held for lookups and inserts, not while a
    // file is hashed.
    std::mutex mutex;
    QHash<QString, KeptDigest> byPath;
    std::function<void(const QString&)> recorder;
};

DigestCache& digestCache()
{
    static DigestCache cache;
    return cache;
}

bool isPlainMemoryFileName(const QString& name)
{
    // Both kinds of slash are refused on every platform, and so are the two dot names, because
    // callers join the name to a folder and the result has to stay directly in it. A null
    // character is refused as it would end the name early in system calls.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0));
}

// The statement file of that name directly inside the documents folder; empty otherwise.
QString documentsStatementPath(const QString& fileName)
{
    if (!isPlainMemoryFileName(fileName))
        return {};
    const QString path = DocumentsFolder::filePath(fileName);
    if (path.isEmpty())
        return {};
    const QString folder = QFileInfo(DocumentsFolder::path()).absoluteFilePath();
    // Compares the folder as text after making both paths absolute; links are not resolved.
    // Whether the file exists is not checked here: a missing one yields an empty digest in
    // cachedFileMD5 and is turned away then.
    return QFileInfo(path).absolutePath() == folder ? path : QString();
}

enum class MemoryState
{
    // The records are filled in. After Missing they are empty and a writer may start a new file;
    // after Unavailable they are empty too, but writing would replace contents nobody has seen.
    Read,
    Missing,
    // There but not to be touched: it could not be opened, or could not be moved aside.
    Unavailable,
};

// Keeps a memory that cannot be read under a free name beside it, never over another file.
bool moveDamagedMemoryAside(const QString& path)
{
    const QString stem = path + QStringLiteral(".damaged-") +
                         Clock::now().toString(QStringLiteral("yyyyMMddHHmmss"));
    // The first try is the bare stem, then "-2", "-3" and so on up to "-1000", so several damaged
    // files within the same second each get their own name.
    for (int n = 1; n <= kMaxMemoryAsideNames; ++n) {
        const QString candidate = n == 1 ? stem : stem + QStringLiteral("-%1").arg(n);
        // exists() follows links and is false for a link whose target is gone, so the link itself
        // is asked about too.
        if (QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink())
            continue;
        // QFile::rename refuses an existing target, so a name taken meanwhile is skipped.
        if (QFile::rename(path, candidate)) {
            logMessage(QStringLiteral("The imported-file memory could not be read and was kept "
                                      "as '%1'")
                           .arg(QFileInfo(candidate).fileName()));
            return true;
        }
        // The rename failed although the name is still free, so the name was not the obstacle and
        // further numbers would fail the same way.
        if (!QFileInfo::exists(candidate))
            break;
    }
    logMessage(QStringLiteral("The unreadable imported-file memory could not be moved aside"));
    return false;
}

// The memory as last read or written, while the file is still the one it came from: a list
// load then costs no parse. Guarded by memoryFileMutex().
struct ParsedMemory
{
    // Empty means nothing is kept. readMemoryLocked() turns an empty path away before it compares,
    // so a cleared entry cannot match.
    QString path;
    qint64 size = -1;
    qint64 modified = 0;
    QVariantMap records;
};

ParsedMemory& parsedMemory()
{
    static ParsedMemory memory;
    return memory;
}

void keepParsedMemory(const QString& path, const QFileInfo& info, const QVariantMap& records)
{
    ParsedMemory& kept = parsedMemory();
    kept.path = path;
    kept.size = info.size();
    kept.modified = info.lastModified().toMSecsSinceEpoch();
    kept.records = records;
}

// Call with memoryFileMutex() held.
MemoryState readMemoryLocked(const QString& path, QVariantMap& records)
{
    records.clear();
    if (path.isEmpty())
        return MemoryState::Unavailable;
    const QFileInfo info(path);
    // A link with a missing target is not Missing: it goes on to the open below, fails there and
    // ends as Unavailable, so no new memory is written over it.
    if (!info.exists() && !info.isSymLink())
        return MemoryState::Missing;
    const ParsedMemory& kept = parsedMemory();
    if (kept.path == path && kept.size == info.size() &&
        kept.modified == info.lastModified().toMSecsSinceEpoch()) {
        records = kept.records;
        return MemoryState::Read;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        logMessage(QStringLiteral("The imported-file memory cannot be opened: %1")
                       .arg(file.errorString()));
        return MemoryState::Unavailable;
    }
    // Anything beyond the reader's bound is no memory this program wrote.
    std::optional<QVariant> root;
    if (file.size() <= propertylist::kMaxInputSize) {
        const QByteArray bytes = file.readAll();
        // A failed read says nothing about the contents, so the file stays where it is; only bytes
        // that were read and do not parse count as damage.
        if (file.error() != QFileDevice::NoError)
            return MemoryState::Unavailable;
        root = propertylist::read(bytes);
    }
    // Closed first because the file may be renamed below, and some systems refuse to move an open
    // file.
    file.close();
    // The top level must be a dictionary. A valid property list holding, say, an array is treated
    // as damaged, as is a file over the size bound, for which root was never set.
    if (root && root->metaType().id() == QMetaType::QVariantMap) {
        records = root->toMap();
        keepParsedMemory(path, info, records);
        return MemoryState::Read;
    }
    return moveDamagedMemoryAside(path) ? MemoryState::Missing : MemoryState::Unavailable;
}

bool isWritableValue(const QString& key, const QVariant& value)
{
    // Asks the writer itself by writing a one-entry dictionary in memory, so this check accepts
    // exactly what the writer accepts. It serves single values and whole records alike.
    return propertylist::write(QVariantMap{{key, value}}, propertylist::Format::Xml).has_value();
}

// Call with memoryFileMutex() held. A record an older program wrote that this writer cannot
// carry must not keep every later record out, so on failure the records are trimmed and tried
// once more.
bool writeMemoryLocked(const QString& path, const QVariantMap& records)
{
    // Read afresh next time: the file holds what the writer made of the values (whole seconds).
    parsedMemory().path.clear();
    if (propertylist::writeFile(path, records, propertylist::Format::Xml))
        return true;
    // Entries with an empty key or a value that is not a dictionary are dropped whole; other
    // records lose only the values that cannot be written. One bad date costs that date, not the
    // record around it.
    QVariantMap trimmed;
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        if (it.key().isEmpty() || it.value().metaType().id() != QMetaType::QVariantMap)
            continue;
        const QVariantMap record = OfxFileParser::writableRecord(it.value().toMap());
        if (isWritableValue(it.key(), record))
            trimmed.insert(it.key(), record);
    }
    if (propertylist::writeFile(path, trimmed, propertylist::Format::Xml))
        return true;
    logMessage(QStringLiteral("The imported-file memory could not be written"));
    return false;
}

std::optional<QVariantMap> recordIn(const QVariantMap& records, const QString& digest)
{
    const auto it = records.constFind(digest);
    if (it == records.cend() || it.value().metaType().id() != QMetaType::QVariantMap)
        return std::nullopt;
    return it.value().toMap();
}

} // namespace

// ---- Digests --------------------------------------------------------------------------------

QString OfxFileParser::cachedFileMD5(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo before(path);
    if (!before.isFile())
        return {};
    const QString key = before.absoluteFilePath();
    const qint64 size = before.size();
    const qint64 modified = before.lastModified().toMSecsSinceEpoch();
    DigestCache& cache = digestCache();
    std::function<void(const QString&)> recorder;
    {
        std::lock_guard lock(cache.mutex);
        const auto it = cache.byPath.constFind(key);
        // For example, a file kept with size 2048 that has grown to 2100 misses here, is hashed
        // again, and its new entry replaces the old one.
        if (it != cache.byPath.cend() && it->size == size && it->modified == modified)
            return it->digest;
        // Copied so that it runs without the lock; a recorder that calls clearDigestCache() would
        // otherwise block on the mutex its own thread holds.
        recorder = cache.recorder;
    }
    if (recorder)
        recorder(key);
    const QString digest = HashFunctions::fileMD5(path);
    // Failures are not kept, so an unreadable file is tried again at the next call.
    if (digest.isEmpty())
        return {};
    // A file written while it was read may not match the digest; it is read again next time.
    const QFileInfo after(path);
    if (after.size() == size && after.lastModified().toMSecsSinceEpoch() == modified) {
        std::lock_guard lock(cache.mutex);
        cache.byPath.insert(key, KeptDigest{size, modified, digest});
    }
    return digest;
}

QString OfxFileParser::knownFileMD5(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    DigestCache& cache = digestCache();
    std::lock_guard lock(cache.mutex);
    const auto it = cache.byPath.constFind(info.absoluteFilePath());
    if (it == cache.byPath.cend() || it->size != info.size() ||
        it->modified != info.lastModified().toMSecsSinceEpoch())
        return {};
    return it->digest;
}

void OfxFileParser::clearDigestCache()
{
    DigestCache& cache = digestCache();
    std::lock_guard lock(cache.mutex);
    // The recorder stays set. A hash under way in another thread may still add its entry after
    // this.
    cache.byPath.clear();
}

void OfxFileParser::setDigestRecorder(std::function<void(const QString&)> recorder)
{
    DigestCache& cache = digestCache();
    std::lock_guard lock(cache.mutex);
    cache.recorder = std::move(recorder);
}

// ---- Records --------------------------------------------------------------------------------

QVariantMap OfxFileParser::writableRecord(const QVariantMap& record)
{
    QVariantMap kept;
    for (auto it = record.cbegin(); it != record.cend(); ++it) {
        const QString& key = it.key();
        const QVariant& value = it.value();
        const int type = value.metaType().id();
        // The known keys must have their expected type, and texts must not be empty; other keys
        // pass if the writer can carry them. So an empty "accountId" beside "imported" = true
        // leaves just "imported". The result may be empty.
        if (key == kRecordFileName || key == kRecordAccountId || key == kRecordBalance) {
            if (type != QMetaType::QString || value.toString().isEmpty())
                continue;
        } else if (key == kRecordDateStart || key == kRecordDateEnd) {
            if (type != QMetaType::QDateTime || !value.toDateTime().isValid())
                continue;
        } else if (key == kRecordImported) {
            if (type != QMetaType::Bool)
                continue;
        }
        if (!key.isEmpty() && isWritableValue(key, value))
            kept.insert(key, value);
    }
    return kept;
}

std::optional<QVariantMap> OfxFileParser::preferenceForDigest(const QString& digest)
{
    if (digest.isEmpty())
        return std::nullopt;
    QVariantMap records;
    const bool read = guarded("getPreferenceForOFXFilePath", false, [&records] {
        std::lock_guard lock(memoryFileMutex());
        return readMemoryLocked(DatabaseProvider::mainOfxPreferensePath(), records) ==
               MemoryState::Read;
    });
    if (!read)
        return std::nullopt;
    // The map is this call's own implicitly shared copy, so it can be searched after the lock is
    // released.
    return recordIn(records, digest);
}

QVariantMap OfxFileParser::allPreferences()
{
    return guarded("getPreferenceForOFXFilePath", QVariantMap(), [] {
        std::lock_guard lock(memoryFileMutex());
        QVariantMap records;
        if (readMemoryLocked(DatabaseProvider::mainOfxPreferensePath(), records) !=
            MemoryState::Read)
            return QVariantMap();
        return records;
    });
}

bool OfxFileParser::memoryExists()
{
    return guarded("firstLoadOfOfxFiles", true, [] {
        std::lock_guard lock(memoryFileMutex());
        QVariantMap records;
        // Unavailable counts as existing, which keeps a caller from treating a file that is only
        // locked or unreadable for now as a first start.
        return readMemoryLocked(DatabaseProvider::mainOfxPreferensePath(), records) !=
               MemoryState::Missing;
    });
}

std::optional<QVariantMap> OfxFileParser::getPreferenceForOFXFilePath(const QString& path)
{
    return preferenceForDigest(cachedFileMD5(path));
}

bool OfxFileParser::storePreference(const QString& digest, const QVariantMap& record)
{
    return guarded("addFileToDictionaryOfHashs", false, [&] {
        // Without a digest the record would go under a key every unreadable file shares.
        if (digest.isEmpty())
            return false;
        const QString path = DatabaseProvider::mainOfxPreferensePath();
        std::lock_guard lock(memoryFileMutex());
        QVariantMap records;
        // Stops here because writing would put a list with just this one record in place of all
        // the records that could not be read. Missing goes on and creates the file.
        if (readMemoryLocked(path, records) == MemoryState::Unavailable)
            return false;
        // Replaces the whole earlier record without merging: a key absent from the new record is
        // gone afterwards.
        records.insert(digest, writableRecord(record));
        return writeMemoryLocked(path, records);
    });
}

bool OfxFileParser::createMemory(const QVariantMap& recordsByDigest)
{
    return guarded("firstLoadOfOfxFiles", false, [&] {
        const QString path = DatabaseProvider::mainOfxPreferensePath();
        std::lock_guard lock(memoryFileMutex());
        QVariantMap records;
        const MemoryState state = readMemoryLocked(path, records);
        // The check and the write share one lock, so no record can be stored between them by
        // another thread.
        if (state != MemoryState::Missing)
            return false;
        for (auto it = recordsByDigest.cbegin(); it != recordsByDigest.cend(); ++it) {
            if (!it.key().isEmpty() && it.value().metaType().id() == QMetaType::QVariantMap)
                records.insert(it.key(), writableRecord(it.value().toMap()));
        }
        return writeMemoryLocked(path, records);
    });
}

bool OfxFileParser::addFileToDictionaryOfHashs(const QVariantMap& record)
{
    if (record.isEmpty())
        return false;
    const QString path = documentsStatementPath(record.value(kRecordFileName).toString());
    if (path.isEmpty())
        return false;
    return storePreference(cachedFileMD5(path), record);
}

bool OfxFileParser::createPreferenceOfOFXFile(bool imported)
{
    return guarded("createPreferenceOfOFXFile", false, [&] {
        const QString name = m_fileName.isEmpty() ? QFileInfo(m_filePath).fileName() : m_fileName;
        // The record belongs to the file this reader read; the name is only what it shows.
        const QString path = m_filePath.isEmpty() ? documentsStatementPath(name) : m_filePath;
        QVariantMap record;
        record.insert(kRecordFileName, name);
        // Unknown values get no key at all rather than an empty one, so a reader of the record can
        // tell them by the missing key.
        if (!m_accountId.isEmpty())
            record.insert(kRecordAccountId, m_accountId);
        if (m_balance && !m_balance->primaryKey().isEmpty())
            record.insert(kRecordBalance, m_balance->primaryKey());
        if (m_dateStart.isValid())
            record.insert(kRecordDateStart, m_dateStart);
        if (m_dateEnd.isValid())
            record.insert(kRecordDateEnd, m_dateEnd);
        record.insert(kRecordImported, imported);
        return storePreference(cachedFileMD5(path), record);
    });
}

bool OfxFileParser::deletePreferenceFile()
{
    return guarded("deletePreferenceFile", false, [&] {
        const QString name = m_fileName.isEmpty() ? QFileInfo(m_filePath).fileName() : m_fileName;
        if (m_filePath.isEmpty() || !isPlainMemoryFileName(name))
            return false;
        const QDir folder = QFileInfo(m_filePath).absoluteDir();
        // completeBaseName() cuts only the last suffix: "may.2.ofx" gives ".may.2.plist".
        const QString recordName =
            QStringLiteral(".") + QFileInfo(name).completeBaseName() + QStringLiteral(".plist");
        if (!isPlainMemoryFileName(recordName))
            return false;
        const QString recordPath = folder.absoluteFilePath(recordName);
        if (QFileInfo(recordPath).absolutePath() != folder.absolutePath())
            return false;
        const QFileInfo info(recordPath);
        if (!info.exists() && !info.isSymLink())
            return true;
        // Only the plain file of that name goes; a folder or link of that name is left alone.
        if (info.isSymLink() || !info.isFile())
            return false;
        return QFile::remove(recordPath);
    });
}

} // namespace dorvask
