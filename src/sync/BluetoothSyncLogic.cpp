/*
 * Turns journal changes and whole backups into files small enough to transfer, and turns received
 * files back into merged changes or a backup. Sending walks the journal's tables in a fixed order,
 * batches records into property list archives and writes them, cut into pieces where needed, to
 * the send folder. Receiving admits each file by name, size and free space; later the pieces are
 * joined, all archives are decoded, and only then is the first record merged. The file names carry
 * table, archive and piece numbers, so both directions must agree on them.
 */
#include "sync/BluetoothSyncLogic.h"

#include "foundation/Clock.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/Log.h"
#include "logic/BaseSyncLogic.h"
#include "logic/CategoryLogic.h"
#include "logic/ChangeFile.h"
#include "logic/SyncLogic.h"
#include "model/Balance.h"
#include "model/BaseGuideObject.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/ModelArchive.h"
#include "model/Ofx.h"
#include "model/OfxBalance.h"
#include "model/Payee.h"
#include "model/PlanItem.h"
#include "model/Transaction.h"
#include "schema/DatabaseProvider.h"
#include "storage/BackupFileInfo.h"
#include "storage/Backuper.h"
#include "storage/BaseProvider.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"
#include "sync/MessageSync.h"
#include "sync/ReceivedArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStorageInfo>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

namespace dorvask {

namespace {

const QString kSendFolder = QStringLiteral("SyncFilesSend");
const QString kReceiveFolder = QStringLiteral("SyncFilesReceive");
// Counted in UTF-8 bytes, not characters: a name of 200 two-byte letters takes 400 and is refused.
constexpr int kMaxNameBytes = 255;
// Must match the ten digits that backupPiecePattern asks for. The fixed width also makes name
// order equal to number order, on which joinBackup relies.
constexpr int kPieceDigits = 10;

QMutex& freeSpaceMutex()
{
    static QMutex mutex;
    return mutex;
}

// Replaces the measured free space when set. Reached only with freeSpaceMutex held.
std::function<qint64()>& freeSpaceSeam()
{
    static std::function<qint64()> seam;
    return seam;
}

qint64 freeSpaceOfDocuments()
{
    // The function is copied under the lock and called after its release, so it may take its time
    // or install another one without a deadlock.
    std::function<qint64()> seam;
    {
        QMutexLocker lock(&freeSpaceMutex());
        seam = freeSpaceSeam();
    }
    if (seam)
        return seam();
    QStorageInfo storage(BaseProvider::documentsPath());
    storage.refresh();
    // -1 stands for "unknown", which receiveFile treats as no room.
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

// The logic class that stores the entities of a journal table.
QString logicNameForTable(const QString& tableName)
{
    if (tableName == QLatin1String("payee"))
        return Payee::staticGetClassLogic();
    if (tableName == QLatin1String("classType"))
        return ClassType::staticGetClassLogic();
    if (tableName == QLatin1String("category"))
        return Categories::staticGetClassLogic();
    if (tableName == QLatin1String("balance"))
        return Balance::staticGetClassLogic();
    if (tableName == QLatin1String("planItem"))
        return PlanItem::staticGetClassLogic();
    if (tableName == QLatin1String("transactions"))
        return Transaction::staticGetClassLogic();
    if (tableName == QLatin1String("ofx"))
        return Ofx::staticGetClassLogic();
    if (tableName == QLatin1String("importedTransactionLog"))
        return QStringLiteral("ImportTransactionLogLogic");
    if (tableName == QLatin1String("ofxBalance"))
        return OfxBalance::staticGetClassLogic();
    return {};
}

// Asked in both directions through sendDelete, so a deletion in another table is neither sent nor
// merged. archiveTable also asks it about objects that are only marked as deleted.
bool carriesDeletes(const QString& tableName)
{
    return tableName == QLatin1String("transactions") || tableName == QLatin1String("planItem");
}

QString archiveName(const QString& tableName, int index)
{
    // For table "payee" and index 2 this gives "payee_2.plist"; its pieces are "payee_2_0.plist",
    // "payee_2_1.plist" and so on.
    return QStringLiteral("%1_%2.plist").arg(tableName).arg(index);
}

QString pieceName(const QString& tableName, int index, int piece)
{
    return QStringLiteral("%1_%2_%3.plist").arg(tableName).arg(index).arg(piece);
}

// The files of a folder in ascending name order, as the platform lists them.
QStringList listFiles(const QString& path)
{
    // Names compare as text, so "payee_10.plist" comes before "payee_2.plist". Only the
    // zero-padded backup pieces come out in number order.
    return QDir(path).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

const QRegularExpression& changeNamePattern()
{
    // Captures table, archive index and, for a piece, the piece number: "payee_0_12.plist" gives
    // "payee", "0" and "12". Leading zeros are refused, so each number has one spelling, and nine
    // digits at most always fit an int. The \z anchor, unlike $, does not let a trailing newline
    // through.
    static const QRegularExpression pattern(
        QStringLiteral("\\A([A-Za-z]+)_(0|[1-9][0-9]{0,8})(?:_(0|[1-9][0-9]{0,8}))?\\.plist\\z"));
    return pattern;
}

const QRegularExpression& backupPiecePattern()
{
    // "home.back.0000000003" gives "home" and "0000000003". The first group is greedy, so a name
    // that contains ".back." more than once splits at the last one that fits. Newlines match here
    // but are refused by isPlainFileName.
    static const QRegularExpression pattern(QStringLiteral("\\A(.+)\\.back\\.([0-9]{10})\\z"),
                                            QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

bool isPlainFileName(const QString& name)
{
    // The leading dot covers hidden files as well as "." and "..".
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) ||
        name.toUtf8().size() > kMaxNameBytes || name == QLatin1String("..") ||
        name == QLatin1String("."))
        return false;
    for (const QChar c : name) {
        // Both kinds of slash are refused, so a name from the other device cannot lead out of the
        // folder it is joined to.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 ||
            c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// A name that is free in the folder: the name itself, else "-2", "-3"… before ".back".
QString freeBackupName(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    if (!QFileInfo::exists(dir.filePath(name)))
        return name;
    const QString suffix = QStringLiteral(".") + Backuper::backupExtension();
    // A name without the suffix is taken whole and gains the suffix in the candidates. With the
    // extension "back", a taken "home.back" becomes "home-2.back", then "home-3.back".
    const QString base = name.endsWith(suffix) ? name.left(name.size() - suffix.size()) : name;
    for (int n = 2; n < 10000; ++n) {
        const QString candidate = QStringLiteral("%1-%2%3").arg(base).arg(n).arg(suffix);
        if (!QFileInfo::exists(dir.filePath(candidate)))
            return candidate;
    }
    // Empty when every number up to 9999 is taken; callers must check for it.
    return {};
}

// Writes a file of the send or receive folder. Both are scratch space, emptied before every
// transfer and at every start, so a file is not forced to the disk (a large first sync is
// thousands of pieces); a failed write leaves no part of the file behind. With `newOnly` a name
// already there is never replaced. Plain system calls: a piece is one write, and a file object
// per piece cost more than the write itself.
bool writeScratchFile(const QString& path, const char* data, qsizetype size, bool newOnly)
{
    const QByteArray encoded = QFile::encodeName(path);
    // With O_EXCL the test for an existing file and its creation are one step, so nothing can
    // appear in between. O_TRUNC instead empties an old file, which keeps no tail when the new
    // data is shorter.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (newOnly ? O_EXCL : O_TRUNC);
    int fd = -1;
    do {
        fd = ::open(encoded.constData(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    bool written = true;
    qsizetype done = 0;
    while (written && done < size) {
        // A write may take only part of the data, and the next round goes on after it. A result of
        // 0 counts as failure, which keeps the loop from spinning. Empty data skips the loop and
        // still leaves an empty file, as the last piece of a backup may need.
        const ssize_t step = ::write(fd, data + done, size_t(size - done));
        if (step > 0)
            done += step;
        else if (step < 0 && errno == EINTR)
            continue;
        else
            written = false;
    }
    // The close stands first in the condition so that it also runs after a failed write; the other
    // way round the descriptor would leak. An error that shows up only on closing counts as a
    // failed write too.
    written = ::close(fd) == 0 && written;
    if (!written)
        ::unlink(encoded.constData());
    return written;
}

bool writeScratchFile(const QString& path, const QByteArray& data, bool newOnly)
{
    return writeScratchFile(path, data.constData(), data.size(), newOnly);
}

bool writeNewFile(const QString& path, const QByteArray& data)
{
    return writeScratchFile(path, data, true);
}

} // namespace

BluetoothSyncLogic::BluetoothSyncLogic(SyncLogic& syncLogic)
    : m_syncLogic(syncLogic)
{}

BluetoothSyncLogic::~BluetoothSyncLogic() = default;

void BluetoothSyncLogic::registerMaker()
{
    // Once registered, DeviceSyncPayload can build this class from a SyncLogic without naming it.
    // The object keeps a reference, so the logic must outlive it.
    DeviceSyncPayload::setMaker([](SyncLogic& logic) -> std::unique_ptr<DeviceSyncPayload> {
        return std::make_unique<BluetoothSyncLogic>(logic);
    });
}

void BluetoothSyncLogic::setFreeSpaceForTesting(std::function<qint64()> freeSpace)
{
    QMutexLocker lock(&freeSpaceMutex());
    // An empty function brings the real measurement back.
    freeSpaceSeam() = std::move(freeSpace);
}

QString BluetoothSyncLogic::accountPath() const
{
    DatabaseProvider* profile = m_syncLogic.databaseProvider();
    // Without an open profile the path is empty. sendPath and receivePath pass that on, and the
    // transfer methods stop on it.
    return profile != nullptr ? profile->accountPath() : QString();
}

QString BluetoothSyncLogic::sendPath() const
{
    const QString account = accountPath();
    // Joining the folder name to an empty account path would give a path relative to the working
    // directory.
    return account.isEmpty() ? QString() : QDir(account).filePath(kSendFolder);
}

QString BluetoothSyncLogic::receivePath() const
{
    const QString account = accountPath();
    return account.isEmpty() ? QString() : QDir(account).filePath(kReceiveFolder);
}

bool BluetoothSyncLogic::createPath(const QString& path)
{
    // False also when the path is already there, so the answer means "created now", not "usable".
    if (path.isEmpty() || QFileInfo::exists(path))
        return false;
    return QDir().mkpath(path);
}

void BluetoothSyncLogic::clearPath(const QString& path)
{
    // An empty QDir path means the working directory, whose content would be deleted here.
    if (path.isEmpty())
        return;
    QDir dir(path);
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // A link to a folder is removed as a link; descending into it would delete files outside
        // this path.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

QString BluetoothSyncLogic::rightName(const QString& name, qint64 index)
{
    // For name "home.back" and index 3 this gives "home.back.0000000003".
    return QStringLiteral("%1.%2").arg(name).arg(index, kPieceDigits, 10, QLatin1Char('0'));
}

bool BluetoothSyncLogic::sendDelete(const Sync& sync)
{
    return carriesDeletes(sync.tableName());
}

bool BluetoothSyncLogic::isReceivableName(const QString& name)
{
    if (!isPlainFileName(name))
        return false;
    const QRegularExpressionMatch change = changeNamePattern().match(name);
    // A name in the form of a change file is settled here: with a table the journal does not know
    // it is refused and not tried as a backup piece.
    if (change.hasMatch())
        return SyncLogic::syncTableNameArray().contains(change.captured(1));
    const QRegularExpressionMatch piece = backupPiecePattern().match(name);
    return piece.hasMatch() && isPlainFileName(piece.captured(1));
}

// ---- Sending --------------------------------------------------------------------------------

bool BluetoothSyncLogic::writeData(const QByteArray& data, const QString& tableName, int index)
{
    const QDir folder(sendPath());
    // Data of exactly kPieceSize already takes the piece form, as a single piece 0. No empty piece
    // follows, unlike in splitBackup, because the reader stops at the first missing number.
    if (data.size() < kPieceSize)
        return writeScratchFile(folder.filePath(archiveName(tableName, index)), data, false);
    int piece = 0;
    // Two and a half pieces of data give pieces 0, 1 and 2, the last one half full. If one fails,
    // those before it stay in the folder, and archiveDataToSyncCount clears them.
    for (qint64 offset = 0; offset < data.size(); offset += kPieceSize, ++piece) {
        if (!writeScratchFile(folder.filePath(pieceName(tableName, index, piece)),
                              data.constData() + offset,
                              std::min<qint64>(kPieceSize, data.size() - offset), false))
            return false;
    }
    return true;
}

bool BluetoothSyncLogic::writeArchive(QList<SyncPtr>& batch, const QString& tableName, int index)
{
    QVariantList records;
    records.reserve(batch.size());
    for (const SyncPtr& sync : batch)
        records.append(archivable::toVariant(sync));
    const auto data = KeyedArchiver::archivedData(records, propertylist::Format::Xml);
    // The archived objects go at once, so a large journal never sits in memory whole.
    for (const SyncPtr& sync : batch)
        sync->setObject(nullptr);
    // Emptied whether or not archiving worked, so the caller can go on filling the same list.
    batch.clear();
    // With a sink set, by archiveObjects, the archive goes there whole: it is not cut, and table
    // name and index play no part.
    if (m_archiveSink)
        return data && m_archiveSink(*data);
    return data && writeData(*data, tableName, index);
}

// Sends the records of one table whose counter is at least syncCount. True with nothing written is
// a normal answer for an unchanged table; false means that the set would be incomplete.
bool BluetoothSyncLogic::archiveTable(const QString& tableName, qint32 syncCount)
{
    BaseProvider* provider = m_syncLogic.provider();
    if (provider == nullptr)
        return false;
    auto* logic = dynamic_cast<BaseSyncLogic*>(provider->getLogicForType(
        SyncLogic::classByTableName(tableName), logicNameForTable(tableName)));
    // A table whose logic this build does not have holds nothing that could be read back.
    if (logic == nullptr)
        return true;
    Statement statement = provider->prepareStatement(
        "SELECT * FROM `sync` WHERE `tableName` = ? and `syncCount`>= ? order by `tableName`");
    // The items' rows, one statement for the whole table rather than one prepared per record.
    // The table name is one of the journal's fixed names, never data.
    Statement itemRow = provider->prepareStatement(
        QStringLiteral("SELECT * FROM `%1` WHERE `primaryKey` = ?").arg(tableName).toUtf8());
    if (!statement || !itemRow)
        return false;
    sqliteBindString(statement.get(), 1, tableName);
    sqliteBindInt(statement.get(), 2, syncCount);

    QList<SyncPtr> batch;
    int index = 0;
    int step = SQLITE_ROW;
    while ((step = provider->sqlite3_step(statement)) == SQLITE_ROW) {
        const SyncPtr sync = m_syncLogic.getSyncWithStatement(statement);
        if (!sync)
            continue;
        const bool isDelete = sync->action() == Sync::Delete;
        if (isDelete && !sendDelete(*sync))
            continue;
        KeyedObjectPtr object = provider->getObject(sync->itemId());
        // A loaded object is used only if it still carries the record's key. It is reloaded just
        // for a full exchange, where syncCount is 0; otherwise it travels as it is in memory.
        if (object && object->primaryKey() == sync->itemId()) {
            // The live object may be older than its row.
            if (syncCount == 0)
                logic->reloadObject(object);
        } else {
            // Read from its row once, without joining the identity map.
            sqlite3_reset(itemRow.get());
            // Follows a reset because SQLite refuses new values on a statement that stands on a
            // row.
            sqliteBindString(itemRow.get(), 1, sync->itemId());
            const int found = provider->sqlite3_step(itemRow);
            // A row that cannot be read must not leave its change behind unsent.
            if (found != SQLITE_ROW && found != SQLITE_DONE)
                return false;
            object = found == SQLITE_ROW ? logic->getObjectWithStatement(itemRow, false) : nullptr;
            // Ends the read on the row, so no lock on the table outlasts this record.
            sqlite3_reset(itemRow.get());
        }
        // The change outlived its item, so there is nothing to send. A deletion needs no object
        // and goes on.
        if (!object && !isDelete)
            continue;
        if (const auto guide = std::dynamic_pointer_cast<BaseGuideObject>(object)) {
            // An object marked as deleted in a table that carries no deletions stays here, even
            // though its record is an edit.
            if (guide->isDeleted() && !carriesDeletes(tableName))
                continue;
            // The picture travels inside the archive.
            (void)guide->image();
        }
        sync->setObject(isDelete ? nullptr : object);
        batch.append(sync);
        // Only a full batch advances the index: with two and a half batches the archives are 0, 1
        // and 2, the last written after the loop. With exactly two, the batch is empty at the end
        // and no third archive appears.
        if (batch.size() == kRecordsPerArchive) {
            if (!writeArchive(batch, tableName, index++))
                return false;
        }
    }
    // The loop also ends on an error, and a table read halfway must not pass for a complete one.
    if (step != SQLITE_DONE)
        return false;
    return batch.isEmpty() || writeArchive(batch, tableName, index);
}

// Finds the top-level categories behind the changed ones and leaves the archiving to
// archiveFamilies, because a child never travels alone.
bool BluetoothSyncLogic::archiveCategories(qint32 syncCount)
{
    BaseProvider* provider = m_syncLogic.provider();
    auto* categories =
        provider != nullptr ? provider->logicFor<CategoryLogic, Categories>() : nullptr;
    if (categories == nullptr)
        return false;
    Statement statement = provider->prepareStatement(
        "SELECT primaryKey, parentPrimaryKey FROM `category` WHERE primaryKey in "
        "(SELECT itemId FROM sync WHERE `syncCount` >= ?)");
    if (!statement)
        return false;
    sqliteBindInt(statement.get(), 1, syncCount);
    QStringList keys;
    QSet<QString> seen;
    int step = SQLITE_ROW;
    while ((step = provider->sqlite3_step(statement)) == SQLITE_ROW) {
        const QString key = sqliteColumnString(statement.get(), 0, provider->database());
        const QString parent = sqliteColumnString(statement.get(), 1, provider->database());
        // A category without a parent is its own top. If "a" and its child "b" both changed, both
        // lead to "a", which is listed once. The list keeps the order of finding; the set only
        // makes the lookup fast.
        const QString top = parent.isEmpty() ? key : parent;
        if (!seen.contains(top)) {
            seen.insert(top);
            keys.append(top);
        }
    }
    if (step != SQLITE_DONE)
        return false;
    // Finalizes the query before archiveFamilies runs its own reads on the same connection.
    statement = Statement();

    return archiveFamilies(keys, false);
}

// Archives each key as one record holding the top-level category with its children inside. Deleted
// families are left out of a journal exchange, but included for archiveObjects, which passes
// withDeleted as true.
bool BluetoothSyncLogic::archiveFamilies(const QStringList& keys, bool withDeleted)
{
    BaseProvider* provider = m_syncLogic.provider();
    auto* categories =
        provider != nullptr ? provider->logicFor<CategoryLogic, Categories>() : nullptr;
    if (categories == nullptr)
        return false;
    // Taken once, so categories without a usable journal date all get the same time in one run.
    const QDateTime now = Clock::now();
    // Refreshes a category from its row and fills in what the receiver cannot work out from the
    // category alone: whether transactions use it, and when it last changed according to the
    // journal.
    const auto stamp = [&](const std::shared_ptr<Categories>& category) {
        categories->reloadObject(category);
        category->setExistTransaction(categories->hasTransaction(category));
        const SyncPtr record = m_syncLogic.getSync(category->primaryKey());
        category->setDateLastChange(record && record->systemDate().isValid() ? record->systemDate()
                                                                             : now);
        (void)category->image();
    };

    QList<SyncPtr> batch;
    int index = 0;
    const QString tableName = QStringLiteral("category");
    for (const QString& key : keys) {
        const auto category = std::dynamic_pointer_cast<Categories>(categories->getObject(key));
        // Categories leave only as whole families and are never deleted on the other side.
        if (!category || (category->isDeleted() && !withDeleted))
            continue;
        stamp(category);
        // Children get no record of their own, so their values must be current before the parent
        // is archived.
        for (const auto& child : category->categoryArray())
            stamp(child);
        SyncPtr record = m_syncLogic.getSync(key);
        // Happens for instance when only a child changed: the parent has no journal entry, yet the
        // family needs a record to travel under. It is marked as an edit.
        if (!record) {
            record = std::make_shared<Sync>();
            record->setItemId(key);
            record->setTableName(tableName);
            record->setAction(Sync::Edit);
            m_syncLogic.fillSyncNow(record);
        }
        record->setObject(category);
        batch.append(record);
        if (batch.size() == kRecordsPerArchive) {
            if (!writeArchive(batch, tableName, index++))
                return false;
        }
    }
    return batch.isEmpty() || writeArchive(batch, tableName, index);
}

bool BluetoothSyncLogic::archiveObjects(const QString& tableName, const QStringList& keys,
                                        const std::function<bool(const QByteArray&)>& sink)
{
    return guarded("archiveObjects", false, [&] {
        BaseProvider* provider = m_syncLogic.provider();
        // The table name becomes part of the SQL text further down, where it cannot be bound as a
        // value, so only names from the journal's list may pass.
        if (provider == nullptr || !SyncLogic::syncTableNameArray().contains(tableName))
            return false;
        m_archiveSink = sink;
        // Clears the sink on every way out, exceptions included. A sink left behind would catch
        // the archives of a later run meant for the send folder.
        struct SinkReset
        {
            std::function<bool(const QByteArray&)>& sink;
            ~SinkReset() { sink = nullptr; }
        } reset{m_archiveSink};

        if (tableName == QLatin1String("category")) {
            // A category travels in its family, under its top-level record.
            Statement parent = provider->prepareStatement(
                "SELECT `parentPrimaryKey` FROM `category` WHERE `primaryKey` = ?");
            if (!parent)
                return false;
            QStringList tops;
            for (const QString& key : keys) {
                sqlite3_reset(parent.get());
                sqliteBindString(parent.get(), 1, key);
                // A key without a row is skipped; the rest of the families still go.
                if (provider->sqlite3_step(parent) != SQLITE_ROW)
                    continue;
                const QString above = sqliteColumnString(parent.get(), 0, provider->database());
                const QString top = above.isEmpty() ? key : above;
                // Several children of one parent bring their family in once, at the place of the
                // first.
                if (!tops.contains(top))
                    tops.append(top);
            }
            parent = Statement();
            return archiveFamilies(tops, true);
        }

        auto* logic = dynamic_cast<BaseSyncLogic*>(provider->getLogicForType(
            SyncLogic::classByTableName(tableName), logicNameForTable(tableName)));
        if (logic == nullptr)
            return false;
        Statement itemRow = provider->prepareStatement(
            QStringLiteral("SELECT * FROM `%1` WHERE `primaryKey` = ?").arg(tableName).toUtf8());
        if (!itemRow)
            return false;
        QList<SyncPtr> batch;
        int index = 0;
        for (const QString& key : keys) {
            const SyncPtr sync = m_syncLogic.getSync(key);
            // Skips keys without a journal record, records of another table and deletions, since
            // this path hands over objects only. The skipping is silent: success does not mean
            // that every key was archived.
            if (!sync || sync->tableName() != tableName || sync->action() == Sync::Delete)
                continue;
            // A loaded object is taken without the reload that archiveTable does for a full
            // exchange; otherwise the row is read without joining the identity map.
            KeyedObjectPtr object = provider->getObject(key);
            if (!object || object->primaryKey() != key) {
                sqlite3_reset(itemRow.get());
                sqliteBindString(itemRow.get(), 1, key);
                const int found = provider->sqlite3_step(itemRow);
                // SQLITE_DONE means that the row is missing, and the key is skipped below; another
                // code is a failed read and ends the whole call.
                if (found != SQLITE_ROW && found != SQLITE_DONE)
                    return false;
                object =
                    found == SQLITE_ROW ? logic->getObjectWithStatement(itemRow, false) : nullptr;
                sqlite3_reset(itemRow.get());
            }
            if (!object)
                continue;
            if (const auto guide = std::dynamic_pointer_cast<BaseGuideObject>(object))
                (void)guide->image();
            sync->setObject(object);
            batch.append(sync);
            if (batch.size() == kRecordsPerArchive && !writeArchive(batch, tableName, index++))
                return false;
        }
        return batch.isEmpty() || writeArchive(batch, tableName, index);
    });
}

bool BluetoothSyncLogic::archiveDataToSyncCount(qint32 syncCount)
{
    return guarded("archiveDataToSyncCount", false, [&] {
        const QString folder = sendPath();
        if (folder.isEmpty())
            return false;
        QDir().mkpath(folder);
        // Archives of an earlier run would mix with the new ones, for example a "payee_3.plist"
        // when this run writes only two.
        clearPath(folder);
        for (const QString& tableName : SyncLogic::syncTableNameArray()) {
            const bool written = tableName == QLatin1String("category")
                                     ? archiveCategories(syncCount)
                                     : archiveTable(tableName, syncCount);
            if (!written) {
                // All tables or none: a partial set in the folder would look like a complete one.
                clearPath(folder);
                return false;
            }
        }
        return true;
    });
}

bool BluetoothSyncLogic::archiveCategoryToSyncCount(qint32 /*syncCount*/)
{
    return guarded("archiveCategoryToSyncCount", false, [&] {
        const QString folder = sendPath();
        if (folder.isEmpty())
            return false;
        QDir().mkpath(folder);
        clearPath(folder);
        // The default categories have fixed keys, so there is nothing to offer for re-keying.
        const auto data = KeyedArchiver::archivedData(QVariantList(), propertylist::Format::Xml);
        // The empty list still makes a file, which the receiver reads as a list with no items.
        return data && writeData(*data, QStringLiteral("category"), 0);
    });
}

bool BluetoothSyncLogic::splitBackup(const BackupFileInfo& backup)
{
    return guarded("splitBackup", false, [&] {
        const QString folder = sendPath();
        if (folder.isEmpty() || !isPlainFileName(backup.fileName))
            return false;
        QDir().mkpath(folder);
        QFile source(backup.filePath);
        if (!source.open(QIODevice::ReadOnly))
            return false;
        qint64 index = 0;
        // A file whose size is a multiple of a piece ends with an empty piece, which tells the
        // receiver the backup is complete.
        while (true) {
            const QByteArray part = source.read(kPieceSize);
            // A short or empty read looks the same at the end of the file and on an error; only
            // error() tells them apart.
            if (source.error() != QFileDevice::NoError)
                return false;
            if (!writeScratchFile(QDir(folder).filePath(rightName(backup.fileName, index++)), part,
                                  false))
                return false;
            // A backup of exactly two pieces gives full pieces 0 and 1 and an empty piece 2; one
            // of two and a half gives a half-full piece 2.
            if (part.size() < kPieceSize)
                break;
        }
        return true;
    });
}

// ---- Receiving ------------------------------------------------------------------------------

bool BluetoothSyncLogic::receiveFile(const MessageSync& message)
{
    return guarded("receiveFile", false, [&] {
        if (message.type != MessageSync::MessageTypeFile || !isReceivableName(message.name) ||
            message.fileData.size() > kPieceSize)
            return false;
        const QString folder = receivePath();
        if (folder.isEmpty())
            return false;
        // A candidate sum only: m_receivedBytes takes it over after the write succeeded, so a
        // refused file does not count.
        const qint64 total = m_receivedBytes + message.fileData.size();
        const qint64 free = freeSpaceOfDocuments();
        // What arrives is joined once more before it is used, so it must fit twice.
        if (free < 0 || total * 2 > free)
            return false;
        QDir().mkpath(folder);
        const QString path = QDir(folder).filePath(message.name);
        // Holds the result to the folder itself: the file must lie directly in it, whatever the
        // name check let through.
        if (QFileInfo(path).absolutePath() != QFileInfo(folder).absoluteFilePath())
            return false;
        // A second file with a name already received is refused and the first stays as it was.
        if (!writeNewFile(path, message.fileData))
            return false;
        m_receivedBytes = total;
        return true;
    });
}

// Joins pieces into the whole archives that receivedArrays expects. Archives that arrived whole
// are left alone.
bool BluetoothSyncLogic::concatenationUnarchiveFile()
{
    return guarded("concatenationUnarchiveFile", false, [&] {
        const QDir folder(receivePath());
        if (receivePath().isEmpty())
            return false;
        const int fileCount = int(listFiles(folder.path()).size());
        for (const QString& tableName : SyncLogic::syncTableNameArray()) {
            // No table can hold more archives than the folder holds files.
            for (int index = 0; index <= fileCount; ++index) {
                if (QFileInfo::exists(folder.filePath(archiveName(tableName, index))))
                    continue;
                QByteArray joined;
                int piece = 0;
                QStringList used;
                // Piece numbers are tried from 0 until one is missing, so the joining needs no
                // count and does not depend on the listing order.
                while (true) {
                    const QString path = folder.filePath(pieceName(tableName, index, piece));
                    QFile file(path);
                    if (!file.open(QIODevice::ReadOnly))
                        break;
                    joined.append(file.read(kPieceSize + 1));
                    used.append(path);
                    ++piece;
                }
                // The first index with neither archive nor pieces ends the table. Pieces behind
                // such a gap stay in the folder, and receivedArrays then rejects the whole set.
                if (piece == 0)
                    break;
                // The archive is written before its pieces go, so a failed write loses nothing.
                // The pieces must go afterwards, since a leftover one makes receivedArrays fail.
                if (!writeNewFile(folder.filePath(archiveName(tableName, index)), joined))
                    return false;
                for (const QString& path : used)
                    QFile::remove(path);
            }
        }
        return true;
    });
}

// No value means that something in the folder could not be accepted; an empty list means that
// nothing arrived, which the callers treat as success.
std::optional<QList<QVariantList>> BluetoothSyncLogic::receivedArrays(bool categories) const
{
    const QDir folder(receivePath());
    QList<QVariantList> arrays;
    for (const QString& name : listFiles(folder.path())) {
        const QRegularExpressionMatch match = changeNamePattern().match(name);
        // Pieces left over from an incomplete archive, or anything else: not ours to merge.
        if (!match.hasMatch() || !match.captured(3).isEmpty())
            return std::nullopt;
        const QString tableName = match.captured(1);
        // While the categories are exchanged only their list arrives; in the merge the category
        // table's changes are journal records like every other table's.
        if (categories && tableName != QLatin1String("category"))
            continue;
        QFile file(folder.filePath(name));
        // The size is checked before the file is read into memory.
        if (!file.open(QIODevice::ReadOnly) || file.size() > propertylist::kMaxInputSize)
            return std::nullopt;
        const auto array = categories ? decodeReceivedCategoryList(file.readAll())
                                      : decodeReceivedArchive(file.readAll(), tableName);
        // One unreadable archive rejects them all, and since the callers merge only afterwards,
        // the data is still untouched.
        if (!array)
            return std::nullopt;
        arrays.append(*array);
    }
    return arrays;
}

bool BluetoothSyncLogic::unarchiveReceiveData(const DeviceSync* /*other*/)
{
    return guarded("unarchiveReceiveData", false, [&] {
        if (!concatenationUnarchiveFile())
            return false;
        const auto arrays = receivedArrays(false);
        if (!arrays)
            return false;
        DatabaseProvider* profile = m_syncLogic.databaseProvider();
        // Taken once before the first merge, so all merged records get the same counter.
        const auto info = profile != nullptr ? profile->systemInfoSnapshot() : std::nullopt;
        if (!info)
            return false;
        for (const QVariantList& array : *arrays) {
            if (array.isEmpty())
                continue;
            // Records that syncObject parks in the first pass are offered again once the rest of
            // their array is merged. The second pass has no list, so nothing is parked twice.
            QList<SyncPtr> parked;
            for (const QVariant& element : array) {
                const SyncPtr sync = archivable::fromVariant<Sync>(element);
                // Merged changes carry the counter from before the sync, so they never travel
                // back to this peer.
                sync->setSyncCount(info->syncCount());
                const bool isDelete = sync->action() == Sync::Delete;
                // Without an object only a deletion has a meaning.
                if (!sync->object() && !isDelete)
                    continue;
                if (isDelete && !sendDelete(*sync))
                    continue;
                const SyncPtr local = m_syncLogic.getSync(sync->itemId());
                // A local record keeps its place unless firstObjectEarlySecond holds for the local
                // and the received date, in that order. An item without a local record goes
                // straight to the merge.
                if (local &&
                    !SyncLogic::firstObjectEarlySecond(local->systemDate(), sync->systemDate()))
                    continue;
                (void)m_syncLogic.syncObject(sync, &parked, true);
            }
            for (const SyncPtr& sync : parked)
                (void)m_syncLogic.syncObject(sync, nullptr, true);
        }
        return true;
    });
}

// Lines up category keys with the other device ahead of the merge. It adds no category: a received
// one without a local counterpart is passed over.
bool BluetoothSyncLogic::unarchiveCategory(const DeviceSync* /*other*/)
{
    return guarded("unarchiveCategory", false, [&] {
        if (!concatenationUnarchiveFile())
            return false;
        const auto arrays = receivedArrays(true);
        if (!arrays)
            return false;
        BaseProvider* provider = m_syncLogic.provider();
        auto* categories =
            provider != nullptr ? provider->logicFor<CategoryLogic, Categories>() : nullptr;
        if (categories == nullptr)
            return false;
        for (const QVariantList& array : *arrays) {
            for (const QVariant& element : array) {
                const auto received = archivable::fromVariant<Categories>(element);
                // A key that already exists here needs no replacement, and one that is not in key
                // form must not enter the database.
                if (!ChangeFile::isItemKey(received->primaryKey()) ||
                    static_cast<BaseSyncLogic*>(categories)
                        ->getObject(received->primaryKey(), false))
                    continue;
                // The counterpart is looked up from the received category itself, as its key is
                // unknown here. The local key goes first and the received one, which takes its
                // place, second.
                if (const auto local = categories->getCategoryByCategory(received))
                    (void)categories->replaceCategory(local->primaryKey(), received->primaryKey());
            }
        }
        return true;
    });
}

std::shared_ptr<BackupFileInfo> BluetoothSyncLogic::joinBackup()
{
    using Result = std::shared_ptr<BackupFileInfo>;
    return guarded("joinBackup", Result(), [&]() -> Result {
        const QString folder = receivePath();
        if (folder.isEmpty())
            return nullptr;
        const QStringList files = listFiles(folder);
        // Every exit after this point except the empty folder goes through here, so neither pieces
        // nor the joined file stay behind, whether it worked or not.
        const auto finish = [&](Result answer) {
            clearPath(folder);
            return answer;
        };
        if (files.isEmpty())
            return nullptr;
        // One backup only, its pieces numbered from 0 without a gap.
        QString base;
        // The position in the sorted list must equal the number in the name. With pieces 0, 1 and
        // 3, the third file stands at position 2 but carries 3, and the set is refused. Another
        // base name or a stray file ends it likewise.
        for (qsizetype i = 0; i < files.size(); ++i) {
            const QRegularExpressionMatch match = backupPiecePattern().match(files.at(i));
            if (!match.hasMatch() || !isPlainFileName(match.captured(1)) ||
                match.captured(2).toLongLong() != i)
                return finish(nullptr);
            if (i == 0)
                base = match.captured(1);
            else if (match.captured(1) != base)
                return finish(nullptr);
        }
        const QString joinedName = base + QStringLiteral(".back");
        if (!isPlainFileName(joinedName))
            return finish(nullptr);
        const QString joinedPath = QDir(folder).filePath(joinedName);
        {
            // QSaveFile puts the file under its name only on commit, so the early returns in this
            // block leave no half-joined backup.
            QSaveFile joined(joinedPath);
            if (!joined.open(QIODevice::WriteOnly))
                return finish(nullptr);
            for (const QString& name : files) {
                QFile piece(QDir(folder).filePath(name));
                if (!piece.open(QIODevice::ReadOnly))
                    return finish(nullptr);
                const QByteArray part = piece.read(kPieceSize + 1);
                if (joined.write(part) != part.size())
                    return finish(nullptr);
            }
            if (!joined.commit())
                return finish(nullptr);
        }
        const QString documents = BaseProvider::documentsPath();
        // An existing backup of the same name is kept and the new one gets a number. QFile::copy
        // does not overwrite either, should the name be taken in the meantime.
        const QString target = freeBackupName(documents, joinedName);
        if (target.isEmpty())
            return finish(nullptr);
        const QString targetPath = QDir(documents).filePath(target);
        if (!QFile::copy(joinedPath, targetPath))
            return finish(nullptr);
        // Checked in its final place, so the answer describes the file that stays. One that is not
        // accepted as a backup is removed again, and the caller gets null.
        Result info = Backuper::checkFileForBackup(targetPath);
        if (!info)
            QFile::remove(targetPath);
        return finish(info);
    });
}

} // namespace dorvask
