#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/DurableFile.h"
#include "foundation/FaultPoint.h"
#include "foundation/Log.h"
#include "foundation/Sha256.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "storage/Backuper.h"
#include "storage/RepairRows.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace dorvask {

using namespace repairrows;

namespace {

const QString kRepairedFileName = QStringLiteral("repairedDatabase.sql");
const QString kRepairTemplate = QStringLiteral(":/templates/repairedDatabase.sql");
constexpr int kRowsPerPage = 50;
// Bounds the search for a free name to keep the damaged file under.
constexpr int kMaxAsideNames = 1000;
// A damaged copy set aside this lately, with no database in its place, is a repair that did
// not finish; an older one is a kept copy of the past.
constexpr qint64 kRecentRepairSeconds = 7 * 24 * 3600;

// The files SQLite keeps beside a database. A rebuilt file must never meet one left by the
// damaged file: SQLite would take an old journal for its own and play it back into it.
const std::array<QString, 3> kRepairCompanionSuffixes = {
    QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};

bool removeWithCompanions(const QString& path)
{
    bool removed = true;
    const auto removeOne = [&removed](const QString& file) {
        const QFileInfo info(file);
        if ((info.exists() || info.isSymLink()) && !QFile::remove(file)) {
            logMessage(QStringLiteral("Repair cannot remove '%1'").arg(file));
            removed = false;
        }
    };
    removeOne(path);
    for (const QString& suffix : kRepairCompanionSuffixes)
        removeOne(path + suffix);
    return removed;
}

bool isTaken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// "<name>.<label>-<local time>", with "-2", "-3" … for the attempts after the first.
QString keptName(const QString& path, const QString& label, int attempt)
{
    const QString stem = path + QLatin1Char('.') + label + QLatin1Char('-') +
                         Clock::now().toString(QStringLiteral("yyyyMMddHHmmss"));
    return attempt == 1 ? stem : stem + QLatin1Char('-') + QString::number(attempt);
}

// Moves a file and its companions to a free kept name; never over a file.
std::optional<QString> moveToKeptName(const QString& path, const QString& label)
{
    for (int attempt = 1; attempt <= kMaxAsideNames; ++attempt) {
        const QString candidate = keptName(path, label, attempt);
        if (isTaken(candidate))
            continue;
        if (!QFile::rename(path, candidate)) {
            if (isTaken(candidate))
                continue;
            logMessage(QStringLiteral("Repair cannot move '%1' aside").arg(path));
            return std::nullopt;
        }
        for (const QString& suffix : kRepairCompanionSuffixes) {
            if (isTaken(path + suffix) && !QFile::rename(path + suffix, candidate + suffix))
                logMessage(QStringLiteral("Repair cannot move '%1' aside").arg(path + suffix));
        }
        return candidate;
    }
    logMessage(QStringLiteral("Repair found no free name to keep '%1' under").arg(path));
    return std::nullopt;
}

// Gives the damaged file a second name, "<name>.damaged-<local time>", while it keeps its own:
// a hard link where the file system has them, else a complete, flushed copy. The file is never
// without a name, so a crash at any moment leaves it where the next start finds it.
std::optional<QString> keepAside(const QString& path)
{
    const QByteArray from = QFile::encodeName(path);
    for (int attempt = 1; attempt <= kMaxAsideNames; ++attempt) {
        const QString candidate = keptName(path, QStringLiteral("damaged"), attempt);
        if (isTaken(candidate))
            continue;
        if (::link(from.constData(), QFile::encodeName(candidate).constData()) == 0) {
            (void)syncFolder(QFileInfo(path).absolutePath());
            return candidate;
        }
        if (errno == EEXIST)
            continue;
        if (copyFileDurably(path, candidate))
            return candidate;
        if (isTaken(candidate))
            continue;
        logMessage(QStringLiteral("Repair cannot keep '%1' aside").arg(path));
        return std::nullopt;
    }
    logMessage(QStringLiteral("Repair found no free name to keep '%1' under").arg(path));
    return std::nullopt;
}

// What a repair tells the user: the rows it recovered, and per table the rows it could not.
struct LostRows
{
    QString table;
    qint64 count = 0;
    bool atLeast = false;
};

struct RepairReport
{
    qint64 recovered = 0;
    QList<LostRows> lost;
};

// ---- the notice a repair leaves for the next open ----------------------------------------
//
// A repair writes what it must tell into "<database>.notice" before the rebuilt file takes the
// damaged one's place, and removes it once the user was told; an open that finds it tells the
// user then. The notice names the rebuilt file by its file-system identity, which the rename
// keeps: a notice whose rename never happened finds another file at the name, and goes unseen.

const QString kNoticeSuffix = QStringLiteral(".notice");
const QString kNoticeKindRepair = QStringLiteral("repair");
const QString kNoticeKindEmpty = QStringLiteral("empty");
// Far more than any notice needs; a larger file is not one of ours.
constexpr qint64 kMaxNoticeSize = 64 * 1024;
// The tag of the question whether an automatic backup takes an empty database's place.
constexpr int kEmptyDatabaseOfferTag = 2611;

QString noticePath(const QString& path)
{
    return path + kNoticeSuffix;
}

// Device and inode, as text; empty when the file cannot be looked at.
QString fileIdentity(const QString& path)
{
    struct stat info
    {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return QStringLiteral("%1:%2").arg(quint64(info.st_dev)).arg(quint64(info.st_ino));
}

bool writeNotice(const QString& path, QJsonObject notice)
{
    if (!writeFileDurably(noticePath(path), QJsonDocument(notice).toJson(QJsonDocument::Compact))) {
        logMessage(
            QStringLiteral("The notice of the change to '%1' could not be written").arg(path));
        return false;
    }
    return true;
}

void forgetNotice(const QString& path)
{
    const QString notice = noticePath(path);
    if (isTaken(notice) && !QFile::remove(notice))
        logMessage(QStringLiteral("Could not delete '%1'").arg(notice));
}

QJsonObject repairNotice(const QString& keptAs, const QString& repairedPath,
                         const RepairReport& report)
{
    QJsonArray lost;
    for (const LostRows& rows : report.lost)
        lost.append(QJsonObject{{QStringLiteral("table"), rows.table},
                                {QStringLiteral("count"), QJsonValue(rows.count)},
                                {QStringLiteral("atLeast"), rows.atLeast}});
    return {{QStringLiteral("kind"), kNoticeKindRepair},
            {QStringLiteral("keptAs"), QFileInfo(keptAs).fileName()},
            {QStringLiteral("recovered"), QJsonValue(report.recovered)},
            {QStringLiteral("lost"), lost},
            {QStringLiteral("file"), fileIdentity(repairedPath)}};
}

// The notice beside the database, when there is one of ours; a kept name must be a plain file
// name beside the database, never a path that leads elsewhere.
std::optional<QJsonObject> readNotice(const QString& path)
{
    QFile file(noticePath(path));
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    if (file.size() > kMaxNoticeSize)
        return QJsonObject();
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return QJsonObject();
    const QJsonObject notice = document.object();
    const QString keptAs = notice.value(QStringLiteral("keptAs")).toString();
    const QString ownName = QFileInfo(path).fileName();
    if (!keptAs.startsWith(ownName + QLatin1Char('.')) || keptAs.contains(QLatin1Char('/')) ||
        keptAs.contains(QLatin1Char('\\')))
        return QJsonObject();
    return notice;
}

// Puts the complete rebuilt file in the damaged one's place in one rename, after the damaged
// file (and its journals, so that it can still be opened as it was) is kept aside. With a
// report, the notice of what the user must be told is written before the rename. Answers the
// name the damaged file is kept under.
std::optional<QString> replaceWithRepaired(const QString& path, const QString& repairedPath,
                                           const RepairReport* report)
{
    const std::optional<QString> aside = keepAside(path);
    if (!aside)
        return std::nullopt;
    faultPoint("repair-kept-aside");
    std::vector<std::pair<QString, QString>> moved;
    bool noticeWritten = false;
    const auto undo = [&moved, &aside, &noticeWritten, &path] {
        for (auto move = moved.rbegin(); move != moved.rend(); ++move) {
            if (!QFile::rename(move->second, move->first))
                logMessage(QStringLiteral("Repair cannot move '%1' back").arg(move->second));
        }
        // The damaged file is still in its place; its second name goes.
        QFile::remove(*aside);
        if (noticeWritten)
            forgetNotice(path);
    };
    // A journal left beside the name would be played back into the rebuilt file.
    for (const QString& suffix : kRepairCompanionSuffixes) {
        const QString companion = path + suffix;
        if (!isTaken(companion))
            continue;
        if (QFile::rename(companion, *aside + suffix)) {
            moved.emplace_back(companion, *aside + suffix);
            continue;
        }
        if (!QFile::remove(companion)) {
            logMessage(QStringLiteral("Repair cannot clear '%1' away").arg(companion));
            undo();
            return std::nullopt;
        }
        logMessage(QStringLiteral("Repair removed '%1'").arg(companion));
    }
    // Without its notice the repair still goes on: the user is told right after the rename,
    // and only a kill in between would keep it from them.
    noticeWritten =
        report != nullptr && writeNotice(path, repairNotice(*aside, repairedPath, *report));
    faultPoint("repair-notice-written");
    if (!replaceFileDurably(repairedPath, path)) {
        logMessage(QStringLiteral("Repair cannot put the rebuilt database at '%1'").arg(path));
        undo();
        return std::nullopt;
    }
    faultPoint("repair-replaced");
    logMessage(QStringLiteral("Repaired '%1'; the damaged file is kept as '%2'").arg(path, *aside));
    return aside;
}

QByteArray fileDigest(const QString& path)
{
    QFile file(path);
    Sha256 hash;
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(file))
        return {};
    return hash.result();
}

// A repair that failed although the file holds rows keeps a copy of the damaged file aside as
// well, once: the file stays in place for the next try, and the copy survives whatever the
// user or a later repair does to it.
void keepCopyOfFailedRepair(const QString& path)
{
    const QFileInfo info(path);
    const QString prefix = info.fileName() + QStringLiteral(".damaged-");
    const QStringList kept =
        info.dir().entryList({prefix + QLatin1Char('*')}, QDir::Files, QDir::Name | QDir::Reversed);
    QByteArray digest;
    for (const QString& name : kept) {
        const QString copy = info.dir().filePath(name);
        if (QFileInfo(copy).size() != info.size())
            continue;
        if (digest.isEmpty())
            digest = fileDigest(path);
        if (!digest.isEmpty() && fileDigest(copy) == digest)
            return;
    }
    for (int attempt = 1; attempt <= kMaxAsideNames; ++attempt) {
        const QString candidate = keptName(path, QStringLiteral("damaged"), attempt);
        if (isTaken(candidate))
            continue;
        if (copyFileDurably(path, candidate))
            logMessage(QStringLiteral("The damaged file '%1' is kept as '%2' as well")
                           .arg(path, candidate));
        return;
    }
}

QString lostRowsText(const QString& table, qint64 count, bool atLeast)
{
    QString number = QString::number(count);
    if (atLeast)
        number = count > 0 ? Strings::text("RepairLostAtLeast").arg(count)
                           : Strings::text("RepairLostUnknown");
    static const std::array<std::pair<const char*, const char*>, 5> kinds{{
        {"transactions", "RepairLostTransactions"},
        {"balance", "RepairLostAccounts"},
        {"category", "RepairLostCategories"},
        {"payee", "RepairLostPayees"},
        {"account", "RepairLostProfiles"},
    }};
    for (const auto& [name, key] : kinds) {
        if (table.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return Strings::text(key).arg(number);
    }
    return Strings::text("RepairLostRowsOfTable").arg(number, table);
}

QStringList lostRowsTexts(const QList<LostRows>& lost)
{
    QStringList texts;
    for (const LostRows& rows : lost)
        texts.append(lostRowsText(rows.table, rows.count, rows.atLeast));
    return texts;
}

// What the user is told of a repair: what it could not carry over, or that it carried over
// everything (only when there was something to carry), and where the damaged file is kept.
QString repairText(const QString& keptAs, const RepairReport& report)
{
    const QString where = QDir::toNativeSeparators(keptAs);
    if (!report.lost.isEmpty())
        return Strings::text("RepairedDatabaseLostRowsMessage")
            .arg(lostRowsTexts(report.lost).join(QStringLiteral(", ")), where);
    if (report.recovered == 0)
        return Strings::text("RepairedDatabaseNothingRecoveredMessage").arg(where);
    return Strings::text("RepairedDatabaseMessage").arg(where);
}

// Shows the text, then forgets the notice of the database at `path`: a kill before the alert
// leaves the notice for the next open.
void showThenForget(const QString& text, const QString& path)
{
    const auto show = [text, path] {
        ShellHooks::current()->showAlertWithMessage(text);
        forgetNotice(path);
    };
    if (QCoreApplication::instance() == nullptr || isMainThread()) {
        show();
        return;
    }
    onMain(show);
}

// Tells the user that the file was rebuilt, what it could not carry over and where the damaged
// file is kept.
void announceRepair(const QString& path, const QString& keptAs, const RepairReport& report)
{
    showThenForget(repairText(keptAs, report), path);
}

// Asks whether the newest automatic backup of the profile takes the place of its empty
// database, which is kept as `keptAs`; without such a backup, says that the profile starts anew.
void announceEmptyDatabase(const QString& path, const QString& keptAs, const QString& profileKey)
{
    const QString where = QDir::toNativeSeparators(keptAs);
    std::shared_ptr<BackupFileInfo> newest;
    if (!profileKey.isEmpty()) {
        for (const std::shared_ptr<BackupFileInfo>& backup : Backuper::getBackupFileInfoList()) {
            if (backup->autoCreated && backup->accountPrimaryKey == profileKey) {
                newest = backup;
                break;
            }
        }
    }
    if (!newest) {
        showThenForget(Strings::text("EmptyDatabaseStartedAnewMessage").arg(where), path);
        return;
    }
    AlertOffer offer;
    offer.message = Strings::text("EmptyDatabaseRestoreOfferMessage")
                        .arg(where, QLocale().toString(newest->creationDate, QLocale::ShortFormat));
    offer.cancelButtonTitle = Strings::text("NoButtonTitle");
    offer.otherButtonTitles = {Strings::text("YesButtonTitle")};
    offer.tag = kEmptyDatabaseOfferTag;
    // The notice goes only with the answer: a program ended while the question is on screen asks
    // it again at the next open.
    offer.answer = [path, newest](int /*tag*/, int buttonIndex) {
        forgetNotice(path);
        if (buttonIndex != 1)
            return;
        if (Backuper::restoreBackup(*newest))
            ShellHooks::current()->restoreBackup();
        else
            logMessage(QStringLiteral("The automatic backup '%1' did not take the empty "
                                      "database's place")
                           .arg(newest->filePath));
    };
    ShellHooks::current()->showAlertOffer(std::move(offer));
}

// Makes a fresh, writable copy of the template at the rebuilt file's path. A file already
// there is what an interrupted repair left, possibly with rows in it: it is moved aside, never
// deleted unseen.
bool makeRepairCopy(const QString& path, const QString& templatePath)
{
    const QString repairedPath = Backuper::repearedDatabasePathWithDatabasePath(path);
    if (isTaken(repairedPath)) {
        const std::optional<QString> kept =
            moveToKeptName(repairedPath, QStringLiteral("leftover"));
        if (!kept)
            return false;
        logMessage(QStringLiteral("An interrupted repair's file is kept as '%1'").arg(*kept));
    }
    // Companions without their file belong to nothing any more.
    if (!removeWithCompanions(repairedPath))
        return false;
    // Copied under another name first, so that a failed copy never leaves half a database.
    const QString partialPath = repairedPath + QStringLiteral(".part");
    if (isTaken(partialPath) && !QFile::remove(partialPath)) {
        logMessage(QStringLiteral("Repair cannot remove '%1'").arg(partialPath));
        return false;
    }
    QFile templateFile(templatePath);
    if (!templateFile.copy(partialPath)) {
        logMessage(QStringLiteral("Failed to create writable database file with message '%1'.")
                       .arg(templateFile.errorString()));
        QFile::remove(partialPath);
        return false;
    }
    // A copy of a resource is read-only like the resource itself.
    if (!QFile::setPermissions(partialPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        !QFile::rename(partialPath, repairedPath)) {
        logMessage(QStringLiteral("Failed to create writable database file with message '%1'.")
                       .arg(QStringLiteral("the copy cannot be made writable")));
        QFile::remove(partialPath);
        return false;
    }
    return true;
}

// The time a kept damaged file was set aside, read from its name; invalid for other names.
QDateTime keptTime(const QString& fileName, const QString& prefix)
{
    if (!fileName.startsWith(prefix))
        return {};
    const QString rest = fileName.mid(prefix.size());
    for (const QString& suffix : kRepairCompanionSuffixes) {
        if (rest.endsWith(suffix))
            return {};
    }
    if (rest.endsWith(QStringLiteral(".tmp")))
        return {};
    return QDateTime::fromString(rest.left(14), QStringLiteral("yyyyMMddHHmmss"));
}

// Whether a database can be opened and lists at least one table.
bool holdsTables(const QString& path)
{
    OwnedConnection database = openExisting(path);
    if (!database)
        return false;
    const std::optional<QList<QByteArray>> names = tableNames(database.get());
    return names && !names->isEmpty();
}

} // namespace

QString Backuper::repearedDatabasePathWithDatabasePath(const QString& path)
{
    return QFileInfo(path).dir().filePath(kRepairedFileName);
}

bool Backuper::createEmptyDatabaseWithDatabasePath(const QString& path)
{
    return makeRepairCopy(path, kRepairTemplate);
}

namespace {

// The repair itself. With an outcome it is quiet: the caller tells the user, and no notice is
// left for the next open.
bool rebuildAndReport(const QString& path, const QString& templatePath,
                      Backuper::RepairOutcome* quietOutcome)
{
    if (path.isEmpty())
        return false;
    const bool fromSchema = !templatePath.isEmpty();
    const QString repairedPath = Backuper::repearedDatabasePathWithDatabasePath(path);
    if (QFileInfo(path).absoluteFilePath() == QFileInfo(repairedPath).absoluteFilePath()) {
        logMessage(QStringLiteral("Repair refused '%1': it would overwrite itself").arg(path));
        return false;
    }
    // Opened writable: a write cut short leaves a journal that only a writable connection rolls
    // back, and the rows must be read as last committed.
    OwnedConnection source = openExisting(path);
    if (!source)
        return false;
    const std::optional<std::vector<CatalogueTable>> tables = readCatalogue(source.get());
    if (!tables)
        return false;
    if (!makeRepairCopy(path, fromSchema ? templatePath : kRepairTemplate))
        return false;
    OwnedConnection targetConnection = openExisting(repairedPath);
    if (!targetConnection) {
        removeWithCompanions(repairedPath);
        return false;
    }
    std::optional<QList<QByteArray>> templateTables;
    if (fromSchema) {
        templateTables = tableNames(targetConnection.get());
        if (!templateTables) {
            removeWithCompanions(repairedPath);
            return false;
        }
    }
    RepairTarget target(std::move(targetConnection));
    bool hasSequences = false;
    bool emptiedTable = false;
    RepairReport report;
    for (const CatalogueTable& table : *tables) {
        if (target.isBroken())
            break;
        if (isInternalTable(table.name)) {
            hasSequences =
                hasSequences || table.name.compare("sqlite_sequence", Qt::CaseInsensitive) == 0;
            continue;
        }
        if (templateTables && !templateTables->contains(table.name.toLower())) {
            logMessage(QStringLiteral("Repair leaves table '%1' out; the damaged copy keeps it")
                           .arg(QString::fromUtf8(table.name)));
            continue;
        }
        target.begin();
        // A table the template already holds keeps the template's form; its rows give way to
        // the damaged file's, unless that has none to give.
        (void)updateDatabase(target.database(), table.sql + ";\n");
        const bool hadTemplateRows = hasRows(target.database(), table.name);
        if (hadTemplateRows)
            (void)updateDatabase(target.database(), "DELETE FROM " + quotedIdentifier(table.name));
        const TableCopy copied =
            insertRecordsFromDatabase(source.get(), target, table, kRowsPerPage);
        if (hadTemplateRows && copied.copied == 0 && !target.isBroken())
            target.rollback();
        else
            target.commit();
        faultPoint("repair-table");
        report.recovered += copied.copied;
        if (copied.lost > 0 || copied.uncounted)
            report.lost.append({QString::fromUtf8(table.name), copied.lost, copied.uncounted});
        if (copied.copied == 0 && (copied.lost > 0 || copied.readFailed) && !hadTemplateRows) {
            logMessage(QStringLiteral("Repair recovered nothing of table '%1'")
                           .arg(QString::fromUtf8(table.name)));
            emptiedTable = true;
        }
    }
    if (hasSequences && !target.isBroken())
        carryOverSequences(source.get(), target);
    const bool complete = !target.isBroken() && !emptiedTable;
    target.close();
    source.reset();
    faultPoint("repair-filled");
    if (!complete) {
        removeWithCompanions(repairedPath);
        if (emptiedTable)
            keepCopyOfFailedRepair(path);
        return false;
    }
    const std::optional<QString> keptAs =
        replaceWithRepaired(path, repairedPath, quietOutcome == nullptr ? &report : nullptr);
    if (!keptAs) {
        removeWithCompanions(repairedPath);
        return false;
    }
    if (quietOutcome != nullptr) {
        quietOutcome->recoveredRows = report.recovered;
        quietOutcome->lost = lostRowsTexts(report.lost);
        quietOutcome->keptAs = *keptAs;
        for (const LostRows& rows : std::as_const(report.lost)) {
            quietOutcome->lostRows += rows.count;
            quietOutcome->lostUncounted = quietOutcome->lostUncounted || rows.atLeast;
        }
        return true;
    }
    announceRepair(path, *keptAs, report);
    return true;
}

} // namespace

bool Backuper::rebuildDatabase(const QString& path, const QString& templatePath,
                               RepairOutcome* quietOutcome)
{
    return rebuildAndReport(path, templatePath, quietOutcome);
}

namespace {

// A file that ends before its first page does, with no journal beside it: a header alone, or a
// file cut within its first page. SQLite reads it as malformed, yet no table can ever have been
// in it: the first page holds the list of tables, and every table has a page of its own after it.
bool endsWithinItsFirstPage(const QString& path)
{
    for (const QString& suffix : kRepairCompanionSuffixes) {
        if (isTaken(path + suffix))
            return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    static const QByteArray magic("SQLite format 3\0", 16);
    const QByteArray header = file.read(18);
    if (header.size() < 18 || !header.startsWith(magic))
        return false;
    // Big-endian at offset 16; 1 stands for 65536.
    qint64 pageSize = (quint8(header.at(16)) << 8) | quint8(header.at(17));
    if (pageSize == 1)
        pageSize = 65536;
    return file.size() < pageSize;
}

} // namespace

bool Backuper::holdsNoTables(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    // Writable, so that the journal of a write cut short is played back first: a file emptied
    // by such a write is whole again afterwards.
    OwnedConnection database = openExisting(path);
    if (!database)
        return false;
    OwnedStatement count =
        prepare(database.get(), "SELECT count(*) FROM sqlite_master WHERE type = 'table'");
    if (count && sqlite3_step(count.get()) == SQLITE_ROW)
        return sqlite3_column_int64(count.get(), 0) == 0;
    count.reset();
    database.reset();
    return endsWithinItsFirstPage(path);
}

std::optional<QString> Backuper::keepEmptyDatabaseAside(const QString& path)
{
    QString keptAs;
    for (int attempt = 1; attempt <= kMaxAsideNames && keptAs.isEmpty(); ++attempt) {
        const QString candidate = keptName(path, QStringLiteral("empty"), attempt);
        if (!isTaken(candidate) && !isTaken(candidate + kRepairCompanionSuffixes[0]))
            keptAs = candidate;
    }
    if (keptAs.isEmpty())
        return std::nullopt;
    // The rename keeps the file's identity: a copy of the folder brought back from a backup
    // holds the notice too, but not this file.
    if (!writeNotice(path, {{QStringLiteral("kind"), kNoticeKindEmpty},
                            {QStringLiteral("keptAs"), QFileInfo(keptAs).fileName()},
                            {QStringLiteral("file"), fileIdentity(path)}}))
        return std::nullopt;
    faultPoint("empty-notice-written");
    // Never over a file: a name taken since fails the move, and the file stays where it is.
    if (!QFile::rename(path, keptAs)) {
        logMessage(QStringLiteral("The empty database '%1' cannot be moved aside").arg(path));
        forgetNotice(path);
        return std::nullopt;
    }
    for (const QString& suffix : kRepairCompanionSuffixes) {
        if (isTaken(path + suffix) && !QFile::rename(path + suffix, keptAs + suffix))
            logMessage(QStringLiteral("Could not move '%1' aside").arg(path + suffix));
    }
    (void)syncFolder(QFileInfo(path).absolutePath());
    faultPoint("empty-kept-aside");
    logMessage(
        QStringLiteral("The database '%1' held no table; it is kept as '%2'").arg(path, keptAs));
    return keptAs;
}

void Backuper::announceOwedRepair(const QString& path, const QString& profileKey)
{
    const std::optional<QJsonObject> notice = readNotice(path);
    if (!notice)
        return;
    const QString kind = notice->value(QStringLiteral("kind")).toString();
    const QString keptAs =
        QFileInfo(path).dir().filePath(notice->value(QStringLiteral("keptAs")).toString());
    const QString file = notice->value(QStringLiteral("file")).toString();
    if (kind == kNoticeKindRepair) {
        if (!file.isEmpty() && file == fileIdentity(path)) {
            RepairReport report;
            report.recovered = notice->value(QStringLiteral("recovered")).toInteger();
            for (const QJsonValue& value : notice->value(QStringLiteral("lost")).toArray()) {
                const QJsonObject rows = value.toObject();
                report.lost.append({rows.value(QStringLiteral("table")).toString(),
                                    rows.value(QStringLiteral("count")).toInteger(),
                                    rows.value(QStringLiteral("atLeast")).toBool()});
            }
            announceRepair(path, keptAs, report);
            return;
        }
    } else if (kind == kNoticeKindEmpty && !file.isEmpty() && file == fileIdentity(keptAs)) {
        announceEmptyDatabase(path, keptAs, profileKey);
        return;
    }
    // The change it announced never took place (a kill came first), or it is not ours.
    logMessage(QStringLiteral("The notice beside '%1' tells of nothing that happened").arg(path));
    forgetNotice(path);
}

void Backuper::removeRepairLeftovers(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    const QFileInfo info(path);
    const QDir folder = info.dir();
    const QString name = info.fileName();
    // A rebuilt file set aside by a later repair, half-made copies of the template, and the
    // temporary names of durable copies and notices. The damaged copies themselves stay.
    const QStringList patterns{
        kRepairedFileName + QStringLiteral(".leftover-*"),
        kRepairedFileName + QStringLiteral(".part"), name + QStringLiteral(".damaged-*.tmp"),
        name + QStringLiteral(".empty-*.tmp"), name + kNoticeSuffix + QStringLiteral(".tmp")};
    for (const QString& leftover :
         folder.entryList(patterns, QDir::Files | QDir::Hidden | QDir::System)) {
        if (QFile::remove(folder.filePath(leftover)))
            logMessage(QStringLiteral("Removed '%1', left by a repair that was stopped")
                           .arg(folder.filePath(leftover)));
    }
}

Backuper::Interrupted Backuper::finishInterruptedRepair(const QString& path)
{
    if (path.isEmpty() || isTaken(path))
        return Interrupted::None;
    const QFileInfo info(path);
    const QString repairedPath = repearedDatabasePathWithDatabasePath(path);
    bool found = false;
    if (isTaken(repairedPath)) {
        found = true;
        if (testIntegritye(repairedPath) && holdsTables(repairedPath)) {
            if (replaceFileDurably(repairedPath, path)) {
                logMessage(QStringLiteral("The rebuilt database of an interrupted repair took "
                                          "its place at '%1'")
                               .arg(path));
                return Interrupted::Finished;
            }
        } else {
            logMessage(QStringLiteral("The rebuilt database '%1' of an interrupted repair is "
                                      "not whole; it stays where it is")
                           .arg(repairedPath));
        }
    }
    // The newest damaged copy set aside lately: the repair that set it aside did not finish.
    const QString prefix = info.fileName() + QStringLiteral(".damaged-");
    const QDateTime now = Clock::now();
    QString newest;
    QDateTime newestTime;
    for (const QString& name :
         info.dir().entryList({prefix + QLatin1Char('*')}, QDir::Files, QDir::Name)) {
        const QDateTime kept = keptTime(name, prefix);
        if (!kept.isValid() || kept.secsTo(now) > kRecentRepairSeconds)
            continue;
        if (newest.isEmpty() || kept >= newestTime) {
            newest = name;
            newestTime = kept;
        }
    }
    if (!newest.isEmpty()) {
        found = true;
        const QString kept = info.dir().filePath(newest);
        if (QFile::rename(kept, path)) {
            for (const QString& suffix : kRepairCompanionSuffixes) {
                if (isTaken(kept + suffix) && !isTaken(path + suffix))
                    (void)QFile::rename(kept + suffix, path + suffix);
            }
            (void)syncFolder(info.absolutePath());
            logMessage(QStringLiteral("The damaged database '%1' of an interrupted repair is "
                                      "back at '%2' to be repaired again")
                           .arg(kept, path));
            return Interrupted::Finished;
        }
        logMessage(QStringLiteral("The damaged database '%1' cannot be put back").arg(kept));
    }
    return found ? Interrupted::Failed : Interrupted::None;
}

} // namespace dorvask
