#include "RestoreTestSupport.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/LogicRegistry.h"
#include "model/UserAccount.h"
#include "schema/DatabaseProvider.h"
#include "storage/AccountDataProvider.h"
#include "storage/BackupFile.h"
#include "storage/Backuper.h"
#include "storage/OpenProfile.h"
#include "storage/ProfileListLogic.h"
#include "support/TestDocuments.h"
#include "support/WaitForIdle.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>
#include <QUuid>

#include <memory>

using namespace dorvask;
using namespace dorvask::restoretest;

namespace {

const QString kOtherKey = QStringLiteral("11111111-2222-3333-4444-555555555555");

QByteArray entry(const QByteArray& path, const QByteArray& content)
{
    return path + '\n' + QByteArray::number(content.size()) + '\n' + content;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// A backup file made by hand: the description, the entries and, when asked, the manifest that
// lists them.
QByteArray handMadeBackup(const QString& key, const QList<std::pair<QByteArray, QByteArray>>& files,
                          bool withManifest)
{
    BackupDescription description;
    description.creationDate = QDateTime(QDate(2022, 3, 4), QTime(5, 6, 7), Qt::UTC);
    description.accountPrimaryKey = key;
    description.accountName = QStringLiteral("Hand made");
    description.hasManifest = withManifest;
    const QByteArray head = backupfile::writeDescription(description).value_or(QByteArray());
    QList<backupfile::ManifestEntry> listed{
        {QStringLiteral("info.plist"), head.size(),
         QCryptographicHash::hash(head, QCryptographicHash::Sha256)}};
    QByteArray bytes = entry("info.plist", head);
    for (const auto& [path, content] : files) {
        bytes += entry(path, content);
        listed.append({QString::fromUtf8(path), content.size(),
                       QCryptographicHash::hash(content, QCryptographicHash::Sha256)});
    }
    if (withManifest)
        bytes += entry("manifest.plist", backupfile::writeManifest(listed).value_or(QByteArray()));
    return bytes;
}

// Where each entry of a backup file ends.
QList<qint64> entryEnds(const QByteArray& bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    (void)buffer.open(QIODevice::ReadOnly);
    backupfile::Reader reader(buffer);
    QList<qint64> ends;
    while (const auto head = reader.nextEntry()) {
        if (reader.skipContent(head->size) < head->size)
            break;
        ends.append(buffer.pos());
    }
    return ends;
}

// Where the content of the entry with that path begins; -1 without it.
qint64 contentOffset(const QByteArray& bytes, const QByteArray& path)
{
    const qsizetype at = bytes.indexOf('\n' + path + '\n');
    if (at < 0)
        return -1;
    const qsizetype sizeLine = at + path.size() + 2;
    return bytes.indexOf('\n', sizeLine) + 1;
}

} // namespace

class RestoreChecksTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void cutBackupIsRefusedAndChangesNothing();
    void backupIsTakenOnlyWhenProvenWhole_data();
    void backupIsTakenOnlyWhenProvenWhole();
    void damagedBackupDatabaseIsPutToTheUserWithItsCounts_data();
    void damagedBackupDatabaseIsPutToTheUserWithItsCounts();
    void replacedFolderIsKeptUntilTheRestoredProfileOpens();
    void restoredDatabaseIsReadInFullOnlyOnce();
    void filesOfTheLiveDatabaseNeverTravelInABackup();

private:
    [[nodiscard]] QString folder() const { return profileFolder(m_documents->path(), m_key); }
    [[nodiscard]] QString database() const { return databasePath(m_documents->path(), m_key); }
    [[nodiscard]] QString scratch() const { return m_documents->filePath(QStringLiteral(".Temp")); }
    // The profile with a backup of it (its bytes in m_backup), then changed after the backup.
    [[nodiscard]] bool makeProfileAndBackup(int transactions = 300);
    // Restores the file as the backup list does with the profile list's record; false when it
    // could not even be listed.
    [[nodiscard]] bool restore(const QByteArray& bytes);
    void verifyProfileUnchanged();

    std::unique_ptr<test::TestDocuments> m_documents;
    std::shared_ptr<RecordingShellHooks> m_hooks;
    std::shared_ptr<AccountDataProvider> m_list;
    QString m_key;
    QByteArray m_backup;
    Book m_backupBook;
    QStringList m_folderBefore;
};

void RestoreChecksTest::initTestCase()
{
    registerLogics();
}

void RestoreChecksTest::init()
{
    m_documents = std::make_unique<test::TestDocuments>();
    QVERIFY(m_documents->isValid());
    m_hooks = std::make_shared<RecordingShellHooks>();
    ShellHooks::setCurrent(m_hooks);
    m_list = std::make_shared<AccountDataProvider>();
    OpenProfile::setAccountProvider(m_list);
    m_key = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    auto account = std::make_shared<UserAccount>();
    account->setPrimaryKey(m_key);
    account->setName(QStringLiteral("Household"));
    QVERIFY(m_list->accountLogic()->addAccount(account, false));
}

void RestoreChecksTest::cleanup()
{
    QVERIFY(test::waitForBackgroundIdle());
    OpenProfile::setDataProvider(nullptr);
    OpenProfile::setAccountProvider(nullptr);
    m_list.reset();
    ShellHooks::setCurrent(nullptr);
    m_documents.reset();
}

bool RestoreChecksTest::makeProfileAndBackup(int transactions)
{
    if (!openAndClose(m_key) || !addPicture(folder()) ||
        !addTransactions(database(), transactions, 1))
        return false;
    const BackupResult backup = Backuper::createBackup(m_key, false);
    if (!backup)
        return false;
    m_backup = readAll(backup.path());
    m_backupBook = readBook(database());
    if (!QFile::remove(backup.path()) || !addTransactions(database(), 40, 100000))
        return false;
    m_folderBefore = folderPrint(folder());
    return !m_backup.isEmpty() && m_backupBook.isComplete();
}

bool RestoreChecksTest::restore(const QByteArray& bytes)
{
    const QString path = m_documents->filePath(QStringLiteral("candidate.back"));
    if (!writeFile(path, bytes))
        return false;
    const auto info = Backuper::checkFileForBackup(path);
    return info && Backuper::restoreBackupWithEditAccount(*info, QString());
}

void RestoreChecksTest::verifyProfileUnchanged()
{
    QCOMPARE(folderPrint(folder()), m_folderBefore);
    QCOMPARE(m_list->accountLogic()->getAccount(m_key)->name(), QStringLiteral("Household"));
    QCOMPARE(
        QDir(scratch()).entryList({QStringLiteral("restore-*")}, QDir::AllEntries | QDir::Hidden),
        QStringList());
}

void RestoreChecksTest::cutBackupIsRefusedAndChangesNothing()
{
    QVERIFY(makeProfileAndBackup());
    // Every entry's end but the last, where the file is whole, and ten offsets at random.
    QList<qint64> cuts = entryEnds(m_backup);
    QVERIFY(cuts.size() >= 4);
    QCOMPARE(cuts.takeLast(), m_backup.size());
    const qsizetype atEntryEnds = cuts.size();
    QRandomGenerator random(20240613);
    for (int i = 0; i < 10; ++i)
        cuts.append(random.bounded(qint64(1), qint64(m_backup.size())));

    for (qsizetype i = 0; i < cuts.size(); ++i) {
        const QString cut = QStringLiteral("cut at %1 of %2").arg(cuts.at(i)).arg(m_backup.size());
        m_hooks = std::make_shared<RecordingShellHooks>();
        ShellHooks::setCurrent(m_hooks);
        QVERIFY2(!restore(m_backup.left(cuts.at(i))), qPrintable(cut));
        verifyProfileUnchanged();
        // Each is told; only a file cut inside its description is not even listed.
        if (i < atEntryEnds)
            QCOMPARE(m_hooks->errorAlerts(),
                     QStringList{Strings::text("RestoreBackupIncompleteMessage")});
    }
}

void RestoreChecksTest::backupIsTakenOnlyWhenProvenWhole_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("refusal");

    const QString incomplete = QStringLiteral("RestoreBackupIncompleteMessage");
    QTest::newRow("padded with a line") << "pad line" << incomplete;
    QTest::newRow("padded with an entry") << "pad entry" << incomplete;
    QTest::newRow("database byte changed") << "flip database byte" << incomplete;
    QTest::newRow("database of another profile") << "foreign" << incomplete;
    QTest::newRow("older file without database") << "old without database" << incomplete;
    QTest::newRow("older file, empty database") << "old empty database" << incomplete;
    QTest::newRow("older file, database without tables") << "old tableless" << incomplete;
    QTest::newRow("older file, database header only")
        << "old header only" << QStringLiteral("CantRepearedDatabaseMessage");
    QTest::newRow("older file of a newer version")
        << "old newer version" << QStringLiteral("NewDatabaseVersionMessage");
    QTest::newRow("whole older file") << "old whole" << QString();
    QTest::newRow("whole file") << "whole" << QString();
    QTest::newRow("manifest of a profile without database") << "had none" << QString();
}

void RestoreChecksTest::backupIsTakenOnlyWhenProvenWhole()
{
    QFETCH(QString, change);
    QFETCH(QString, refusal);
    QVERIFY(makeProfileAndBackup());
    const QByteArray key = m_key.toUtf8();
    const QByteArray databaseEntry = "/." + key + "/database.sql";
    const QByteArray current = readAll(database());
    const QString scratchDatabase = m_documents->filePath(QStringLiteral("scratch.sql"));
    const auto changedDatabase = [&](const QByteArray& sql) {
        (void)writeFile(scratchDatabase, current);
        (void)test::RawDatabase(scratchDatabase).exec(sql);
        return readAll(scratchDatabase);
    };

    QByteArray bytes = m_backup;
    if (change == QLatin1String("pad line")) {
        bytes += '\n';
    } else if (change == QLatin1String("pad entry")) {
        bytes += entry("/." + key + "/extra.txt", "x");
    } else if (change == QLatin1String("flip database byte")) {
        const qint64 at = contentOffset(bytes, databaseEntry) + 5000;
        bytes[at] = char(bytes.at(at) ^ 0x01);
    } else if (change == QLatin1String("foreign")) {
        bytes =
            handMadeBackup(m_key, {{"/." + kOtherKey.toUtf8() + "/database.sql", current}}, true);
    } else if (change == QLatin1String("old without database")) {
        bytes = handMadeBackup(m_key, {{"/." + key + "/notes.txt", "n"}}, false);
    } else if (change == QLatin1String("old empty database")) {
        bytes = handMadeBackup(m_key, {{databaseEntry, QByteArray()}}, false);
    } else if (change == QLatin1String("old tableless")) {
        QFile::remove(scratchDatabase);
        (void)test::RawDatabase(scratchDatabase).exec("PRAGMA user_version = 7");
        bytes = handMadeBackup(m_key, {{databaseEntry, readAll(scratchDatabase)}}, false);
    } else if (change == QLatin1String("old header only")) {
        bytes = handMadeBackup(m_key, {{databaseEntry, current.left(100)}}, false);
    } else if (change == QLatin1String("old newer version")) {
        bytes = handMadeBackup(
            m_key, {{databaseEntry, changedDatabase("UPDATE service SET versionNumber = 999")}},
            false);
    } else if (change == QLatin1String("old whole")) {
        bytes = handMadeBackup(m_key, {{databaseEntry, current}}, false);
    } else if (change == QLatin1String("had none")) {
        bytes = handMadeBackup(m_key, {{"/." + key + "/notes.txt", "n"}}, true);
    }

    const bool restored = restore(bytes);
    QCOMPARE(restored, refusal.isEmpty());
    if (restored) {
        QVERIFY(m_hooks->errorAlerts().isEmpty());
        QCOMPARE(QDir(scratch()).entryList({QStringLiteral("restore-") + m_key},
                                           QDir::AllEntries | QDir::Hidden),
                 QStringList());
        return;
    }
    QCOMPARE(m_hooks->errorAlerts(), QStringList{Strings::text(refusal.toUtf8().constData())});
    verifyProfileUnchanged();
}

void RestoreChecksTest::damagedBackupDatabaseIsPutToTheUserWithItsCounts_data()
{
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("yes");
    QTest::newRow("no") << true << false;
    QTest::newRow("yes") << true << true;
    // A restore that cannot ask (one from a peer device) refuses it.
    QTest::newRow("nobody to ask") << false << false;
}

void RestoreChecksTest::damagedBackupDatabaseIsPutToTheUserWithItsCounts()
{
    QFETCH(bool, asked);
    QFETCH(bool, yes);
    QVERIFY(openAndClose(m_key));
    QVERIFY(addTransactions(database(), 2000, 1));
    const QByteArray whole = readAll(database());

    // Five leaves of the transactions overwritten; the backup carries them as they are.
    qint64 total = 0;
    {
        test::RawDatabase raw(database());
        total = raw.value("SELECT count(*) FROM transactions").toLongLong();
        const QStringList leaves = raw.rows("SELECT pageno FROM dbstat WHERE name = "
                                            "'transactions' AND pagetype = 'leaf' ORDER BY path");
        QVERIFY(leaves.size() > 20);
        const qint64 pageSize = raw.value("PRAGMA page_size").toLongLong();
        QFile file(database());
        QVERIFY(file.open(QIODevice::ReadWrite));
        for (int i = 1; i <= 5; ++i) {
            const qint64 page = leaves.at(i * leaves.size() / 6).toLongLong();
            QVERIFY(file.seek((page - 1) * pageSize));
            QCOMPARE(file.write(QByteArray(int(pageSize), '\x5a')), pageSize);
        }
    }
    qint64 readable = 0;
    {
        test::RawDatabase raw(database());
        for (qint64 rowid = 1; rowid <= total; ++rowid)
            readable += raw.value("SELECT count(*) FROM transactions WHERE rowid = " +
                                  QByteArray::number(rowid))
                            .toLongLong();
    }
    QVERIFY(readable > 0 && readable < total);
    const BackupResult backup = Backuper::createBackup(m_key, false);
    QVERIFY(backup);
    QVERIFY(writeFile(database(), whole));
    QVERIFY(addTransactions(database(), 40, 100000));
    m_folderBefore = folderPrint(folder());

    if (!asked) {
        QVERIFY(!restore(readAll(backup.path())));
        QCOMPARE(m_hooks->errorAlerts(),
                 QStringList{Strings::text("RestoreDamagedBackupRefusedMessage")});
        verifyProfileUnchanged();
        return;
    }
    std::optional<bool> outcome;
    m_hooks->showWaitWindowWithType(0);
    Backuper::restoreBackupAskingWithEditAccount(Backuper::checkFileForBackup(backup.path()),
                                                 QString(),
                                                 [&outcome](bool restored) { outcome = restored; });
    // Asked, and nothing replaced while the question is open.
    QVERIFY(!outcome);
    QCOMPARE(m_hooks->offers().size(), 1);
    const AlertOffer question = m_hooks->offers().first();
    QCOMPARE(question.tag, Backuper::kConfirmRepairedRestoreTag);
    QVERIFY(!m_hooks->isWaitWindowShown());
    QVERIFY2(
        question.message.contains(Strings::text("RepairLostTransactions").arg(total - readable)),
        qPrintable(question.message));
    QCOMPARE(folderPrint(folder()), m_folderBefore);

    QVERIFY(m_hooks->answerOffer(0, yes ? 1 : 0));
    QCOMPARE(outcome, std::optional<bool>(yes));
    QVERIFY(m_hooks->errorAlerts().isEmpty());
    if (!yes) {
        verifyProfileUnchanged();
        return;
    }
    test::RawDatabase restored(database());
    QCOMPARE(restored.value("PRAGMA integrity_check"), QStringLiteral("ok"));
    QCOMPARE(restored.value("SELECT count(*) FROM transactions").toLongLong(), readable);
    qint64 rows = 0;
    for (const QString& table :
         restored.rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                       "'sqlite%'"))
        rows += restored.value("SELECT count(*) FROM \"" + table.toUtf8() + "\"").toLongLong();
    QVERIFY2(question.message.contains(QLocale().toString(rows)), qPrintable(question.message));
    // The damaged copy stays in the backup file, not in the profile.
    QCOMPARE(QDir(folder()).entryList({QStringLiteral("*damaged*")}, QDir::Files), QStringList());
}

void RestoreChecksTest::replacedFolderIsKeptUntilTheRestoredProfileOpens()
{
    QVERIFY(makeProfileAndBackup());
    QVERIFY(restore(m_backup));
    QCOMPARE(readBook(database()), m_backupBook);
    const QString kept = scratch() + "/restore-" + m_key + "-previous";
    QCOMPARE(folderPrint(kept), m_folderBefore);

    // A second restore before the profile ever opened keeps the first one's old folder too.
    QVERIFY(addTransactions(database(), 5, 500000));
    QVERIFY(restore(m_backup));
    QCOMPARE(folderPrint(kept), m_folderBefore);
    QVERIFY(QFileInfo(kept + "-2").isDir());
    // A start in between changes nothing of that.
    (void)std::make_shared<AccountDataProvider>();
    QVERIFY(QFileInfo(kept).isDir());
    QVERIFY(QFileInfo(kept + "-2").isDir());

    std::shared_ptr<DatabaseProvider> provider = DatabaseProvider::open(m_key);
    QVERIFY(provider);
    OpenProfile::setDataProvider(provider);
    QVERIFY(test::waitForBackgroundIdle());
    QCOMPARE(readBook(database()), m_backupBook);
    QCOMPARE(
        QDir(scratch()).entryList({QStringLiteral("restore-*")}, QDir::AllEntries | QDir::Hidden),
        QStringList());
    OpenProfile::setDataProvider(nullptr);
}

void RestoreChecksTest::restoredDatabaseIsReadInFullOnlyOnce()
{
    QVERIFY(makeProfileAndBackup());
    const auto openChecksInFull = [this] {
        std::shared_ptr<DatabaseProvider> provider = DatabaseProvider::open(m_key);
        const std::optional<bool> inFull =
            provider ? std::optional<bool>(provider->openCheckedInFull()) : std::nullopt;
        provider.reset();
        return test::waitForBackgroundIdle() ? inFull : std::nullopt;
    };
    // The restore read the file in full moments before: its first open does not again.
    QVERIFY(restore(m_backup));
    QCOMPARE(openChecksInFull(), std::optional<bool>(false));
    QCOMPARE(readBook(database()), m_backupBook);

    // Written to between the restore and the open: read in full.
    QVERIFY(restore(m_backup));
    QVERIFY(addTransactions(database(), 5, 500000));
    QCOMPARE(openChecksInFull(), std::optional<bool>(true));
}

void RestoreChecksTest::filesOfTheLiveDatabaseNeverTravelInABackup()
{
    QVERIFY(openAndClose(m_key));
    QVERIFY(addTransactions(database(), 50, 1));
    QVERIFY(openAndClose(m_key));
    const QString record = database() + QStringLiteral("-closed");
    QVERIFY(QFileInfo::exists(record));
    const BackupResult backup = Backuper::createBackup(m_key, false);
    QVERIFY(backup);
    QByteArray bytes = readAll(backup.path());
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    backupfile::Reader reader(buffer);
    QStringList paths;
    while (const auto head = reader.nextEntry()) {
        paths.append(head->path);
        QCOMPARE(reader.skipContent(head->size), head->size);
    }
    QVERIFY(paths.contains(QStringLiteral("/.") + m_key + QStringLiteral("/database.sql")));
    QVERIFY2(!paths.contains(QStringLiteral("/.") + m_key + QStringLiteral("/database.sql-closed")),
             qPrintable(paths.join(QLatin1Char(' '))));

    // A backup of an older version may carry them all the same: they stay behind.
    const QByteArray folderEntry = "/." + m_key.toUtf8() + "/database.sql";
    const QByteArray current = readAll(database());
    const QByteArray carriedRecord = readAll(record);
    const Book book = readBook(database());
    const QByteArray old = handMadeBackup(m_key,
                                          {{folderEntry, current},
                                           {folderEntry + "-closed", readAll(record)},
                                           {folderEntry + "-journal", QByteArray(512, '\x33')},
                                           {"/." + m_key.toUtf8() + "/notes.txt", "n"}},
                                          false);
    QVERIFY(addTransactions(database(), 5, 500000));
    QVERIFY(restore(old));
    QVERIFY(m_hooks->errorAlerts().isEmpty());
    QVERIFY(QFileInfo::exists(QDir(folder()).filePath(QStringLiteral("notes.txt"))));
    // The record beside the restored file is the restore's own, not the one the backup carried.
    QVERIFY(QFileInfo::exists(record));
    QVERIFY(readAll(record) != carriedRecord);
    QVERIFY(!QFileInfo::exists(database() + QStringLiteral("-journal")));
    QCOMPARE(readBook(database()), book);
}

QTEST_GUILESS_MAIN(RestoreChecksTest)

#include "tst_restorechecks.moc"
