#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/DocumentsFolder.h"
#include "foundation/Log.h"
#include "foundation/SerialQueue.h"
#include "import/OfxFileLogic.h"
#include "import/OfxFileParser.h"
#include "import/OfxStatementScanner.h"
#include "logic/BalanceLogic.h"
#include "logic/OfxTransactionLoader.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/OfxFile.h"
#include "model/OfxTransaction.h"
#include "model/Transaction.h"
#include "platform/OfxReader.h"
#include "storage/OpenProfile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

namespace dorvask {

namespace {

// How many "-n" names a filed statement may try.
constexpr int kMaxFilingNumber = 10000;

// Filing a handed-over file and splitting a file of several statements both pick free names
// and write them; one at a time, so two never take the same name or split the same file.
std::mutex& statementFilingMutex()
{
    static std::mutex mutex;
    return mutex;
}

bool hasStatementFileSuffix(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    const QStringView suffix = QStringView(fileName).mid(dot + 1);
    return suffix.compare(QLatin1String("ofx"), Qt::CaseInsensitive) == 0 ||
           suffix.compare(QLatin1String("qfx"), Qt::CaseInsensitive) == 0;
}

bool isPlainStatementFileName(const QString& name)
{
    return !name.isEmpty() && !name.startsWith(u'.') && !name.contains(u'/') &&
           !name.contains(u'\\') && !name.contains(QChar(0)) && hasStatementFileSuffix(name);
}

QString documentsFolderPath()
{
    const QString path = DocumentsFolder::path();
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The statement file of that name directly in the documents folder; empty for any other name.
QString statementFilePath(const QString& fileName)
{
    const QString folder = documentsFolderPath();
    if (folder.isEmpty() || !isPlainStatementFileName(fileName))
        return {};
    const QString path = QDir(folder).absoluteFilePath(fileName);
    return QFileInfo(path).absolutePath() == folder ? path : QString();
}

// The bytes as a new file of the folder, under the name when it is free, else under the first
// free "stem-n.suffix" from n = 0. Written whole under a hidden name first and then linked in,
// which fails rather than replace a file that took the name meanwhile.
std::optional<QString> writeUnderFreeName(const QString& folder, const QString& fileName,
                                          const QByteArray& bytes)
{
    const QFileInfo name(fileName);
    const QString stem = name.completeBaseName();
    const QString suffix = name.suffix();
    QTemporaryFile staged(QDir(folder).filePath(QStringLiteral(".filing-XXXXXX")));
    if (!staged.open() || staged.write(bytes) != bytes.size() || !staged.flush()) {
        logMessage(QStringLiteral("The statement file could not be written: %1")
                       .arg(staged.errorString()));
        return std::nullopt;
    }
    const QByteArray stagedPath = QFile::encodeName(staged.fileName());
    QString candidate = fileName;
    for (int number = 0; number <= kMaxFilingNumber; ++number) {
        const QString target = QDir(folder).filePath(candidate);
        if (!QFileInfo::exists(target) && !QFileInfo(target).isSymLink()) {
            if (::link(stagedPath.constData(), QFile::encodeName(target).constData()) == 0)
                return candidate;
            if (errno != EEXIST) {
                // A file system without links: a rename also refuses an existing target.
                staged.setAutoRemove(false);
                staged.close();
                if (QFile::rename(staged.fileName(), target))
                    return candidate;
                QFile::remove(staged.fileName());
                logMessage(
                    QStringLiteral("The statement file could not be filed: %1").arg(candidate));
                return std::nullopt;
            }
        }
        candidate = QStringLiteral("%1-%2.%3").arg(stem).arg(number).arg(suffix);
    }
    logMessage(QStringLiteral("No free name to file the statement file under"));
    return std::nullopt;
}

// Each statement as a file of its own; all of them or, after a failure, none.
std::optional<QStringList> writeStatementParts(const QString& folder, const QString& fileName,
                                               const QList<QByteArray>& parts)
{
    QStringList written;
    for (const QByteArray& part : parts) {
        const std::optional<QString> name = writeUnderFreeName(folder, fileName, part);
        if (!name) {
            for (const QString& done : std::as_const(written))
                QFile::remove(QDir(folder).filePath(done));
            return std::nullopt;
        }
        written.append(*name);
    }
    return written;
}

// The statements of a file to be filed one by one. A file none of whose statements could be
// imported stays whole, refused once for what they lack, rather than as parts refused each.
std::optional<QList<QByteArray>> severalStatements(const QByteArray& bytes)
{
    std::optional<QList<QByteArray>> parts = OfxFileParser::splitStatements(bytes);
    if (!parts || parts->size() < 2)
        return std::nullopt;
    if (std::none_of(parts->cbegin(), parts->cend(), [](const QByteArray& part) {
            return OfxStatementScanner::scan(part).statement.has_value();
        }))
        return std::nullopt;
    return parts;
}

// A file of several statements lying in the documents folder, replaced by one file per
// statement, provided it still holds the content it was hashed with. The parts' names.
std::optional<QStringList> splitFoundStatementFile(const QString& path, const QString& digest)
{
    std::lock_guard lock(statementFilingMutex());
    QString error;
    const std::optional<QByteArray> bytes = OfxByteSource::readFile(path, error);
    if (!bytes || QString::fromLatin1(
                      QCryptographicHash::hash(*bytes, QCryptographicHash::Md5).toHex()) != digest)
        return std::nullopt;
    const std::optional<QList<QByteArray>> parts = severalStatements(*bytes);
    if (!parts)
        return std::nullopt;
    const QFileInfo file(path);
    std::optional<QStringList> names =
        writeStatementParts(file.absolutePath(), file.fileName(), *parts);
    if (!names)
        return std::nullopt;
    if (!QFile::remove(path)) {
        // Both the whole and its parts would be listed; the parts go again.
        for (const QString& name : std::as_const(*names))
            QFile::remove(QDir(file.absolutePath()).filePath(name));
        return std::nullopt;
    }
    return names;
}

// Reads the file for the list with the reader the import uses, so the list tells of every file
// that imports: its account id, its period and, with accounts, whether one of them already holds
// one of its lines (the first that does becomes the file's account). What that reader refuses
// (an investment statement) is left to the direct-connect reader.
void recheckStatementFile(OfxFile& file, const std::optional<QByteArray>& bytes,
                          const QList<std::shared_ptr<Balance>>& accounts)
{
    const OfxStatementScanner::Result scanned =
        bytes ? OfxStatementScanner::scan(*bytes) : OfxStatementScanner::Result();
    if (!scanned.statement) {
        (void)OfxTransactionLoader::isImportedTransactionsInFile(file, accounts);
        return;
    }
    const ScannedStatement& statement = *scanned.statement;
    file.setAccountId(statement.accountId);
    file.setDateStart(statement.dateStart);
    file.setDateEnd(statement.dateEnd);
    file.setBalance(nullptr);
    file.setImported(false);
    const std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
    auto* transactions = provider ? provider->logicFor<TransactionLogic, Transaction>() : nullptr;
    if (transactions == nullptr)
        return;
    for (const std::shared_ptr<Balance>& candidate : accounts) {
        if (!candidate)
            continue;
        for (const ScannedStatementRow& row : statement.rows) {
            if (row.FITID.isEmpty())
                continue;
            const QString key = OfxTransaction::primaryKeyForOfxAccountId(
                statement.accountId, row.FITID, candidate->primaryKey());
            if (transactions->existTransactionByOfxId(key, candidate->primaryKey())) {
                file.setImported(true);
                file.setBalance(candidate);
                return;
            }
        }
    }
}

QVariantMap statementFileRecord(const OfxFile& file)
{
    QVariantMap record;
    record.insert(OfxFileParser::kRecordFileName, file.fileName());
    if (!file.accountId().isEmpty())
        record.insert(OfxFileParser::kRecordAccountId, file.accountId());
    if (const auto balance = file.balance(); balance && !balance->primaryKey().isEmpty())
        record.insert(OfxFileParser::kRecordBalance, balance->primaryKey());
    if (file.dateStart().isValid())
        record.insert(OfxFileParser::kRecordDateStart, file.dateStart());
    if (file.dateEnd().isValid())
        record.insert(OfxFileParser::kRecordDateEnd, file.dateEnd());
    record.insert(OfxFileParser::kRecordImported, file.imported());
    return record;
}

BalanceLogic* openBalanceLogic()
{
    const std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
    return provider ? provider->logicFor<BalanceLogic, Balance>() : nullptr;
}

// Fills the file from its record; the name stays the folder's. The account is one of the
// profile open now, none when it is gone.
void fillStatementFile(OfxFile& file, const QVariantMap& record, BalanceLogic* balances)
{
    const auto text = [&record](const QString& key) {
        const QVariant value = record.value(key);
        return value.metaType().id() == QMetaType::QString ? value.toString() : QString();
    };
    const auto date = [&record](const QString& key) {
        const QVariant value = record.value(key);
        return value.metaType().id() == QMetaType::QDateTime ? value.toDateTime() : QDateTime();
    };
    file.setAccountId(text(OfxFileParser::kRecordAccountId));
    file.setDateStart(date(OfxFileParser::kRecordDateStart));
    file.setDateEnd(date(OfxFileParser::kRecordDateEnd));
    const QVariant imported = record.value(OfxFileParser::kRecordImported);
    file.setImported(imported.metaType().id() == QMetaType::Bool && imported.toBool());
    std::shared_ptr<Balance> balance;
    const QString key = text(OfxFileParser::kRecordBalance);
    if (balances != nullptr && !key.isEmpty()) {
        balance = std::dynamic_pointer_cast<Balance>(balances->getObject(key));
        if (balance && balance->isDeleted())
            balance.reset();
    }
    file.setBalance(balance);
}

// What the list's queue found for one file.
struct SettledStatementFile
{
    std::optional<QVariantMap> record;
    bool split = false;
};

// Hashes the file; a file without a record is read: split when it holds several statements,
// else remembered with what can be told of it.
SettledStatementFile settleStatementFile(const QString& path, const QString& fileName)
{
    SettledStatementFile settled;
    const QString digest = OfxFileParser::cachedFileMD5(path);
    if (digest.isEmpty())
        return settled;
    settled.record = OfxFileParser::preferenceForDigest(digest);
    if (settled.record)
        return settled;
    QString error;
    const std::optional<QByteArray> bytes = OfxByteSource::readFile(path, error);
    if (bytes && severalStatements(*bytes) && splitFoundStatementFile(path, digest)) {
        settled.split = true;
        return settled;
    }
    OfxFile file;
    file.setFileName(fileName);
    recheckStatementFile(file, bytes, {});
    if (OfxFileParser::storePreference(digest, statementFileRecord(file)))
        settled.record = OfxFileParser::preferenceForDigest(digest);
    return settled;
}

// One background fill of the list; lives on the main thread.
struct StatementListRun
{
    OfxFileLogic::FileCompletion completion;
    int remaining = 0;
    bool anySplit = false;
    std::shared_ptr<SerialQueue> queue;
};

// The queues of the fills under way. A reading still running as the program ends would write
// into records the process is tearing down, so the application's teardown stops them first.
struct StatementListQueues
{
    std::mutex mutex;
    std::vector<std::weak_ptr<SerialQueue>> queues;
};

StatementListQueues& statementListQueues()
{
    static StatementListQueues live;
    return live;
}

void stopStatementListQueuesAtTeardown()
{
    OfxFileLogic::stopReadingStatementFiles();
}

// The queue is let go on the main thread once its last file is handed over; should the
// program end first and the last reference go on the queue's own thread, it goes elsewhere.
std::shared_ptr<SerialQueue> makeStatementListQueue()
{
    static std::once_flag teardownHooked;
    std::call_once(teardownHooked, [] { qAddPostRoutine(stopStatementListQueuesAtTeardown); });
    auto* queue = new SerialQueue(QString(kQueueLabel) + QStringLiteral(".OfxFileLogic"));
    queue->setReleasesTasksOnMainThread(true);
    std::shared_ptr<SerialQueue> held(queue, [](SerialQueue* done) {
        if (done->isCurrentThread())
            onBackground([done] { delete done; });
        else
            delete done;
    });
    StatementListQueues& live = statementListQueues();
    const std::lock_guard lock(live.mutex);
    std::erase_if(live.queues, [](const std::weak_ptr<SerialQueue>& one) { return one.expired(); });
    live.queues.push_back(held);
    return held;
}

void tellStatementFileObservers()
{
    const std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
    if (!provider)
        return;
    if (auto* logic = dynamic_cast<BaseLogic*>(
            provider->getLogicForType(OfxFile::staticClassName(), OfxFile::staticGetClassLogic())))
        logic->perform();
}

} // namespace

QStringList OfxFileLogic::getArrayOfOfxFiles()
{
    return guarded("getArrayOfOfxFiles", QStringList(), [] {
        const QString folder = documentsFolderPath();
        if (folder.isEmpty())
            return QStringList();
        QStringList names;
        const QStringList entries =
            QDir(folder).entryList(QDir::Files | QDir::NoSymLinks, QDir::Name);
        for (const QString& name : entries) {
            if (isPlainStatementFileName(name))
                names.append(name);
        }
        return names;
    });
}

OfxFileLogic::OfxFileList OfxFileLogic::getArray()
{
    return guarded("getArray", OfxFileList(), [] {
        const bool mayHash = !isMainThread();
        const QVariantMap records = OfxFileParser::allPreferences();
        BalanceLogic* balances = openBalanceLogic();
        OfxFileList files;
        for (const QString& name : getArrayOfOfxFiles()) {
            auto file = std::make_shared<OfxFile>();
            file->setFileName(name);
            const QString path = statementFilePath(name);
            const QString digest =
                mayHash ? OfxFileParser::cachedFileMD5(path) : OfxFileParser::knownFileMD5(path);
            const QVariant record = digest.isEmpty() ? QVariant() : records.value(digest);
            if (record.metaType().id() == QMetaType::QVariantMap)
                fillStatementFile(*file, record.toMap(), balances);
            files.append(file);
        }
        return files;
    });
}

OfxFileLogic::OfxFileList OfxFileLogic::getArray(FileCompletion completion)
{
    return guarded("getArray", OfxFileList(), [&] {
        const QStringList names = getArrayOfOfxFiles();
        if (names.isEmpty()) {
            onMain([completion] {
                if (completion)
                    completion(nullptr);
            });
            return OfxFileList();
        }
        const QVariantMap records = OfxFileParser::allPreferences();
        BalanceLogic* balances = openBalanceLogic();
        auto run = std::make_shared<StatementListRun>();
        run->completion = std::move(completion);
        OfxFileList files;
        struct Pending
        {
            OfxFilePtr file;
            QString path;
        };
        QList<Pending> pending;
        for (const QString& name : names) {
            auto file = std::make_shared<OfxFile>();
            file->setFileName(name);
            const QString path = statementFilePath(name);
            const QString digest = OfxFileParser::knownFileMD5(path);
            const QVariant record = digest.isEmpty() ? QVariant() : records.value(digest);
            if (record.metaType().id() == QMetaType::QVariantMap)
                fillStatementFile(*file, record.toMap(), balances);
            else
                pending.append({file, path});
            files.append(file);
        }
        if (pending.isEmpty())
            return files;

        run->remaining = int(pending.size());
        run->queue = makeStatementListQueue();
        for (const Pending& one : std::as_const(pending)) {
            run->queue->async([run, file = one.file, path = one.path, name = one.file->fileName()] {
                SettledStatementFile settled = settleStatementFile(path, name);
                // The listed file is the main thread's: it is filled there, from a record
                // made here.
                onMain([run, file, settled = std::move(settled)] {
                    if (settled.record)
                        fillStatementFile(*file, *settled.record, openBalanceLogic());
                    run->anySplit = run->anySplit || settled.split;
                    if (run->completion)
                        guardedCall("getArray", [&] { run->completion(file); });
                    if (--run->remaining > 0)
                        return;
                    if (run->completion)
                        guardedCall("getArray", [&] { run->completion(nullptr); });
                    if (run->anySplit)
                        tellStatementFileObservers();
                    run->queue.reset();
                });
            });
        }
        return files;
    });
}

void OfxFileLogic::stopReadingStatementFiles()
{
    std::vector<std::shared_ptr<SerialQueue>> running;
    {
        StatementListQueues& live = statementListQueues();
        const std::lock_guard lock(live.mutex);
        for (const std::weak_ptr<SerialQueue>& one : live.queues) {
            if (std::shared_ptr<SerialQueue> queue = one.lock())
                running.push_back(std::move(queue));
        }
        live.queues.clear();
    }
    for (const std::shared_ptr<SerialQueue>& queue : running) {
        queue->cancelPending();
        queue->waitUntilIdle();
    }
}

bool OfxFileLogic::changedListOfOFXFiles()
{
    return guarded("changedListOfOFXFiles", true, [] {
        const bool mayHash = !isMainThread();
        const QStringList names = getArrayOfOfxFiles();
        if (names.isEmpty())
            return false;
        const QVariantMap records = OfxFileParser::allPreferences();
        for (const QString& name : names) {
            const QString path = statementFilePath(name);
            const QString digest =
                mayHash ? OfxFileParser::cachedFileMD5(path) : OfxFileParser::knownFileMD5(path);
            if (digest.isEmpty() || !records.contains(digest))
                return true;
        }
        return false;
    });
}

QList<OfxFileLogic::OfxFileList> OfxFileLogic::sortedCurrentMonthArray(const OfxFileList& files)
{
    OfxFileList sorted;
    for (const OfxFilePtr& file : files) {
        if (file)
            sorted.append(file);
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const OfxFilePtr& a, const OfxFilePtr& b) {
        const QDateTime endA = a->dateEnd();
        const QDateTime endB = b->dateEnd();
        if (!endB.isValid())
            return endA.isValid();
        return endA.isValid() && endA > endB;
    });
    const QDate today = Clock::now().date();
    QList<OfxFileList> groups(3);
    for (const OfxFilePtr& file : std::as_const(sorted)) {
        if (!file->imported()) {
            groups[0].append(file);
            continue;
        }
        const QDate start =
            file->dateStart().isValid() ? file->dateStart().toLocalTime().date() : QDate();
        const bool thisMonth =
            start.isValid() && start.year() == today.year() && start.month() == today.month();
        groups[thisMonth ? 1 : 2].append(file);
    }
    return groups;
}

void OfxFileLogic::firstLoadOfOfxFiles()
{
    guardedCall("firstLoadOfOfxFiles", [this] {
        if (OfxFileParser::memoryExists())
            return;
        QList<std::shared_ptr<Balance>> accounts;
        if (BaseProvider* store = provider()) {
            if (auto* balances = store->logicFor<BalanceLogic, Balance>()) {
                for (const qint32 type : {0, 1}) {
                    for (const auto& account : balances->getArrayByBalanceType(type, false))
                        accounts.append(account);
                }
            }
        }
        QVariantMap records;
        for (const QString& name : getArrayOfOfxFiles()) {
            const QString path = statementFilePath(name);
            const QString digest = OfxFileParser::cachedFileMD5(path);
            // An unreadable file has no content to be known by.
            if (digest.isEmpty())
                continue;
            OfxFile file;
            file.setFileName(name);
            QString error;
            recheckStatementFile(file, OfxByteSource::readFile(path, error), accounts);
            records.insert(digest, statementFileRecord(file));
        }
        (void)OfxFileParser::createMemory(records);
    });
}

bool OfxFileLogic::deleteObject(const KeyedObjectPtr& object)
{
    const auto file = std::dynamic_pointer_cast<OfxFile>(object);
    if (!file)
        return BaseLogic::deleteObject(object);
    return guarded("deleteObject", false, [&] {
        const QString path = statementFilePath(file->fileName());
        if (path.isEmpty())
            return false;
        const QFileInfo info(path);
        const bool gone = (!info.exists() && !info.isSymLink()) || QFile::remove(path);
        perform();
        return gone;
    });
}

std::optional<QString> OfxFileLogic::handleDocumentOpenURL(const QString& path)
{
    return guarded(
        "handleDocumentOpenURL", std::optional<QString>(), [&]() -> std::optional<QString> {
            if (path.isEmpty())
                return std::nullopt;
            const QFileInfo source(path);
            const QString folder = documentsFolderPath();
            // Only the base name travels: a name from outside never chooses the
            // folder, and hidden names are refused.
            if (folder.isEmpty() || !source.isFile() ||
                !isPlainStatementFileName(source.fileName()) || !QFileInfo(folder).isDir())
                return std::nullopt;
            QString error;
            const std::optional<QByteArray> bytes = OfxByteSource::readFile(path, error);
            if (!bytes) {
                logMessage(QStringLiteral("The statement file could not be read: %1").arg(error));
                return std::nullopt;
            }
            const std::optional<QList<QByteArray>> parts = severalStatements(*bytes);
            const bool inDocuments = QFileInfo(source.absolutePath()).canonicalFilePath() ==
                                     QFileInfo(folder).canonicalFilePath();
            if (inDocuments) {
                // Already where statement files live: taken as it is, unless it
                // holds several statements.
                if (!parts)
                    return source.fileName();
                const std::optional<QStringList> names = splitFoundStatementFile(
                    source.absoluteFilePath(),
                    QString::fromLatin1(
                        QCryptographicHash::hash(*bytes, QCryptographicHash::Md5).toHex()));
                if (!names || names->isEmpty())
                    return source.fileName();
                return names->constFirst();
            }
            std::lock_guard lock(statementFilingMutex());
            const std::optional<QStringList> names =
                parts ? writeStatementParts(folder, source.fileName(), *parts)
                      : writeStatementParts(folder, source.fileName(), {*bytes});
            if (!names || names->isEmpty())
                return std::nullopt;
            return names->constFirst();
        });
}

bool OfxFileLogic::checkExist(const QString& fileName)
{
    return getArrayOfOfxFiles().contains(fileName);
}

QString OfxFileLogic::createDopOfxFilePath(const OfxFile& file)
{
    const QString folder = documentsFolderPath();
    if (folder.isEmpty() || !isPlainStatementFileName(file.fileName()))
        return {};
    const QString path = QDir(folder).absoluteFilePath(
        QStringLiteral(".") + QFileInfo(file.fileName()).completeBaseName() +
        QStringLiteral(".plist"));
    return QFileInfo(path).absolutePath() == folder ? path : QString();
}

int OfxFileLogic::countOfOFXFiles()
{
    return int(getArrayOfOfxFiles().size());
}

} // namespace dorvask
