#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/DurableFile.h"
#include "foundation/FaultPoint.h"
#include "foundation/Log.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "storage/Backuper.h"
#include "storage/RepairRows.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>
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

// Puts the complete rebuilt file in the damaged one's place in one rename, after the damaged
// file (and its journals, so that it can still be opened as it was) is kept aside. Answers the
// name the damaged file is kept under.
std::optional<QString> replaceWithRepaired(const QString& path, const QString& repairedPath)
{
    const std::optional<QString> aside = keepAside(path);
    if (!aside)
        return std::nullopt;
    faultPoint("repair-kept-aside");
    std::vector<std::pair<QString, QString>> moved;
    const auto undo = [&moved, &aside] {
        for (auto move = moved.rbegin(); move != moved.rend(); ++move) {
            if (!QFile::rename(move->second, move->first))
                logMessage(QStringLiteral("Repair cannot move '%1' back").arg(move->second));
        }
        // The damaged file is still in its place; its second name goes.
        QFile::remove(*aside);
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
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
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

// Tells the user that the file was rebuilt, what it could not carry over and where the damaged
// file is kept.
void announceRepair(const QString& keptAs, const QStringList& lost)
{
    const QString where = QDir::toNativeSeparators(keptAs);
    const QString text = lost.isEmpty() ? Strings::text("RepairedDatabaseMessage").arg(where)
                                        : Strings::text("RepairedDatabaseLostRowsMessage")
                                              .arg(lost.join(QStringLiteral(", ")), where);
    if (QCoreApplication::instance() == nullptr || isMainThread()) {
        ShellHooks::current()->showAlertWithMessage(text);
        return;
    }
    onMain([text] { ShellHooks::current()->showAlertWithMessage(text); });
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

bool Backuper::rebuildDatabase(const QString& path, const QString& templatePath)
{
    if (path.isEmpty())
        return false;
    const bool fromSchema = !templatePath.isEmpty();
    const QString repairedPath = repearedDatabasePathWithDatabasePath(path);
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
    QStringList lost;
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
        if (copied.lost > 0 || copied.uncounted)
            lost.append(lostRowsText(QString::fromUtf8(table.name), copied.lost, copied.uncounted));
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
    const std::optional<QString> keptAs = replaceWithRepaired(path, repairedPath);
    if (!keptAs) {
        removeWithCompanions(repairedPath);
        return false;
    }
    announceRepair(*keptAs, lost);
    return true;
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
