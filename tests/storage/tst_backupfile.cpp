/*
 * Checks the backup file format from both sides: what the writer produces must read back the same,
 * and malformed input must be refused. A backup is a run of entries, each a path line, a size line
 * and then that many bytes, with the description in info.plist first. Small helpers build such
 * files by hand, so the listing of backups is tested against bytes that the writer did not make.
 * The remaining tests fill a BackupFileInfo directly and check the line shown for it and its
 * password rules.
 */
#include "foundation/HashFunctions.h"
#include "foundation/PropertyList.h"
#include "foundation/Strings.h"
#include "storage/BackupFile.h"
#include "storage/BackupFileInfo.h"
#include "storage/Backuper.h"
#include "support/ScopedTimeZone.h"
#include "support/TestDocuments.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QTest>
#include <QTimeZone>

using namespace dorvask;

namespace {

// Serves both as the account's key in the description and as the folder name in entry paths, as in
// a matching backup.
const QString kKey = QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301");

// entry("/a", "abc") gives "/a", "3" and "abc", with a line feed after the first two and none
// after the content. The next entry begins right behind the last byte, so a wrong size would shift
// everything after it.
QByteArray entry(const QByteArray& path, const QByteArray& content)
{
    return path + '\n' + QByteArray::number(content.size()) + '\n' + content;
}

QByteArray description(const QVariantMap& values)
{
    return propertylist::write(values, propertylist::Format::Xml).value_or(QByteArray());
}

// The smallest description the listing tests accept, for an account without a PIN: the digest is
// that of an empty string. Tests change a single value of it to see that value decide.
QVariantMap head(const QString& key, const QDateTime& created)
{
    return {{"accountPrimaryKey", key},
            {"accountName", QStringLiteral("Home")},
            {"creationDate", created},
            {"accountEmail", QStringLiteral("")},
            {"accountHashPassword", HashFunctions::md5(QString())},
            {"autoCreated", false}};
}

QByteArray backupBytes(const QVariantMap& values)
{
    return entry("info.plist", description(values)) + entry("/." + kKey.toUtf8() + "/a", "abc");
}

// A QVERIFY that fails in here marks the test as failed but returns from this helper only; the
// calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// In UTC and in whole seconds, because dates in an XML property list carry nothing finer and the
// value must compare equal after reading back.
const QDateTime kMay = QDateTime(QDate(2013, 5, 7), QTime(12, 3, 9), Qt::UTC);

} // namespace

class BackupFileTest : public QObject
{
    Q_OBJECT

private slots:
    void headAndEntriesReadBack();
    void manifestReadsBack();
    void malformedManifestIsRefused_data();
    void malformedManifestIsRefused();
    void listingKeepsOnlyOurBackupsNewestFirst();
    void detailLineGivesSizeAndUnit_data();
    void detailLineGivesSizeAndUnit();
    void passwordCheck_data();
    void passwordCheck();
};

void BackupFileTest::headAndEntriesReadBack()
{
    BackupDescription written;
    written.creationDate = kMay;
    written.accountPrimaryKey = kKey;
    // The two spaces in a row must survive the XML.
    written.accountName = QStringLiteral("Family  cash");
    written.accountHashPassword = HashFunctions::md5(QStringLiteral("2468"));
    written.accountEmail = QStringLiteral("a@example.org");
    written.autoCreated = true;
    const std::optional<QByteArray> plist = backupfile::writeDescription(written);
    QVERIFY(plist);
    // Only the digest of the PIN may be written, not a key for the PIN itself.
    QVERIFY(!plist->contains("accountPassword"));

    QByteArray bytes;
    QBuffer out(&bytes);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QVERIFY(backupfile::writeEntryHead(out, QStringLiteral("info.plist"), plist->size()));
    out.write(*plist);
    QBuffer content;
    content.setData("0123456789");
    QVERIFY(content.open(QIODevice::ReadOnly));
    QVERIFY(backupfile::writeEntryHead(out, "/." + kKey + "/ObjectsData/x/images/p.png", 10));
    QVERIFY(backupfile::copyContent(content, out, 10));
    // A source that yields less than its size line promised fails the entry.
    content.seek(5);
    QVERIFY(!backupfile::copyContent(content, out, 10));
    out.close();
    QVERIFY(bytes.startsWith("info.plist\n" + QByteArray::number(plist->size()) + "\n"));

    QBuffer in(&bytes);
    QVERIFY(in.open(QIODevice::ReadOnly));
    // Reading the head leaves the device behind the first entry, and the Reader below goes on from
    // there. Rewinding in between would make it deliver info.plist again.
    const std::optional<BackupDescription> read = backupfile::readHead(in);
    QVERIFY(read);
    QCOMPARE(read->accountPrimaryKey, kKey);
    QCOMPARE(read->accountName, written.accountName);
    QCOMPARE(read->accountHashPassword, written.accountHashPassword);
    QCOMPARE(read->accountEmail, written.accountEmail);
    QCOMPARE(read->creationDate, kMay);
    QVERIFY(read->autoCreated);
    backupfile::Reader reader(in);
    const auto next = reader.nextEntry();
    QVERIFY(next);
    QCOMPARE(next->path, "/." + kKey + "/ObjectsData/x/images/p.png");
    QByteArray got;
    // The content arrives in pieces, so they are appended; the return value is the number of bytes
    // read.
    QCOMPARE(reader.readContent(next->size,
                                [&](const QByteArray& piece) {
                                    got += piece;
                                    return true;
                                }),
             10);
    QCOMPARE(got, QByteArray("0123456789"));
}

void BackupFileTest::manifestReadsBack()
{
    // An empty file is listed as well, with size 0 and the digest of no bytes.
    const QList<backupfile::ManifestEntry> listed{
        {QStringLiteral("info.plist"), 3,
         QCryptographicHash::hash("abc", QCryptographicHash::Sha256)},
        {"/." + kKey + "/database.sql", 0,
         QCryptographicHash::hash("", QCryptographicHash::Sha256)}};
    const std::optional<QByteArray> bytes = backupfile::writeManifest(listed);
    QVERIFY(bytes);
    QCOMPARE(backupfile::parseManifest(*bytes), std::optional(listed));

    // A file that ends with its manifest says so in its head; older readers skip the key.
    QVariantMap values = head(kKey, kMay);
    values.insert("hasManifest", true);
    const std::optional<BackupDescription> read = backupfile::parseDescription(description(values));
    QVERIFY(read);
    QVERIFY(read->hasManifest);
    QVERIFY(!backupfile::parseDescription(description(head(kKey, kMay)))->hasManifest);
    // The manifest is what makes this version 2; the backups without one in the listing test are
    // version 1.
    QCOMPARE(BackupFileInfo(QStringLiteral("a.back"), 1, *read).backupVersion, 2);
}

void BackupFileTest::malformedManifestIsRefused_data()
{
    QTest::addColumn<QVariant>("root");
    const QString digest = QString(64, QLatin1Char('a'));
    // Wraps a single item in an otherwise correct manifest, so that a refusal can come only from
    // that item.
    const auto listing = [](const QVariantMap& item) {
        return QVariant(QVariantMap{{"entries", QVariantList{item}}});
    };
    QTest::newRow("not a dictionary") << QVariant(QVariantList{});
    QTest::newRow("no entries") << QVariant(QVariantMap{{"files", QVariantList{}}});
    QTest::newRow("entry not a dictionary") << QVariant(QVariantMap{{"entries", QVariantList{1}}});
    QTest::newRow("size is text") << listing({{"path", "/a"}, {"size", "3"}, {"sha256", digest}});
    QTest::newRow("negative size")
        << listing({{"path", "/a"}, {"size", qint64(-1)}, {"sha256", digest}});
    // A SHA-256 digest has 32 bytes and so 64 hex digits; this one is a digit short, and the next
    // row has the right length but the wrong letters.
    QTest::newRow("short digest") << listing(
        {{"path", "/a"}, {"size", qint64(3)}, {"sha256", digest.left(63)}});
    QTest::newRow("digest not hex")
        << listing({{"path", "/a"}, {"size", qint64(3)}, {"sha256", QString(64, 'g')}});
    QTest::newRow("no path") << listing({{"size", qint64(3)}, {"sha256", digest}});
}

void BackupFileTest::malformedManifestIsRefused()
{
    QFETCH(QVariant, root);
    const std::optional<QByteArray> bytes = propertylist::write(root, propertylist::Format::Xml);
    // The broken manifest is itself a correct property list, which leaves the refusal to
    // parseManifest.
    QVERIFY(bytes);
    QVERIFY(!backupfile::parseManifest(*bytes));
    QVERIFY(!backupfile::parseManifest("not a property list"));
}

void BackupFileTest::listingKeepsOnlyOurBackupsNewestFirst()
{
    test::TestDocuments docs;
    const QVariantMap older = head(kKey, kMay);
    QVariantMap newer = head(kKey, kMay.addDays(1));
    newer.insert("accountName", QStringLiteral("Newer"));

    writeFile(docs.filePath("old.bak"), backupBytes(older));
    writeFile(docs.filePath("new.back"), backupBytes(newer));
    // Its content is a good backup, so the capital letters of the ending alone keep it out of the
    // list.
    writeFile(docs.filePath("a.BAK"), backupBytes(newer));
    writeFile(docs.filePath("b.bak"), "just some text\nwith lines\n");
    writeFile(docs.filePath("c.back"), QByteArray());
    writeFile(docs.filePath("d.back"), "info.pli");
    // Below this, each file fails at one point: a first entry that is not info.plist, an empty
    // key, a key that would lead out of its folder, and a size line that is not a number.
    writeFile(docs.filePath("e.back"), entry("x.plist", description(newer)));
    writeFile(docs.filePath("f.back"), backupBytes(head(QString(), kMay)));
    writeFile(docs.filePath("g.back"), backupBytes(head("../x", kMay)));
    writeFile(docs.filePath("h.back"), "info.plist\n12a\n" + description(newer));
    QVariantMap large = newer;
    // A description of more than 2 MiB is otherwise correct but must not be listed.
    large.insert("accountName", QString(2 * 1024 * 1024, QLatin1Char('x')));
    writeFile(docs.filePath("i.back"), backupBytes(large));
    writeFile(docs.filePath("info.plist"), "the user's own file");

    const QList<std::shared_ptr<BackupFileInfo>> list = Backuper::getBackupFileInfoList();
    QStringList names;
    for (const auto& info : list)
        names << info->fileName;
    // The newer file comes first although it was written to disk second; the creation date in the
    // description decides.
    QCOMPARE(names, QStringList({"new.back", "old.bak"}));
    QCOMPARE(list.first()->accountName, QStringLiteral("Newer"));
    QCOMPARE(list.first()->backupVersion, 1);
    QCOMPARE(list.first()->fileSize, backupBytes(newer).size());
    QCOMPARE(Backuper::lastBackup()->fileName, QStringLiteral("new.back"));

    QFile own(docs.filePath("info.plist"));
    QVERIFY(own.open(QIODevice::ReadOnly));
    // The head of a backup is also called info.plist, so this shows that listing did not unpack
    // one over the user's file.
    QCOMPARE(own.readAll(), QByteArray("the user's own file"));
    // Files that are not backups are never removed.
    QVERIFY(QFile::exists(docs.filePath("b.bak")));
    QVERIFY(QFile::exists(docs.filePath("h.back")));
}

void BackupFileTest::detailLineGivesSizeAndUnit_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<QString>("ending");
    const QString label = Strings::text("AutoBackupLabel");
    // Units step at 1024, so 1000 is still shown in bytes, with a grouping comma.
    QTest::newRow("bytes with grouping") << qint64(1000) << false << "1,000 B ";
    QTest::newRow("kilobytes round down") << qint64(1536) << false << " 1 KB ";
    // 1048575 is one byte short of a megabyte: divided by 1024 it gives 1023.99 and is cut to
    // 1,023. In the same way 3145727, one byte short of three megabytes, shows 2 MB.
    QTest::newRow("largest kilobyte count") << qint64(1048575) << false << "1,023 KB ";
    QTest::newRow("megabytes round down") << qint64(3145727) << false << " 2 MB ";
    QTest::newRow("whole megabytes") << qint64(5242880) << false << " 5 MB ";
    QTest::newRow("automatic backup") << qint64(5242880) << true << " 5 MB  (" + label + ")";
}

void BackupFileTest::detailLineGivesSizeAndUnit()
{
    QFETCH(qint64, bytes);
    QFETCH(bool, automatic);
    QFETCH(QString, ending);
    // Fixes the zone and the locale for the length of the test, since both the grouping comma and
    // the date in the line depend on them.
    const test::ScopedTimeZone zone("Europe/Berlin",
                                    QLocale(QLocale::English, QLocale::UnitedStates));
    BackupFileInfo info;
    info.creationDate = kMay;
    info.fileSize = bytes;
    info.autoCreated = automatic;
    const QString line = info.detailString();
    QVERIFY2(line.endsWith(ending), qPrintable(line));
    QVERIFY2(line.contains(QLatin1String("2013")), qPrintable(line));
}

void BackupFileTest::passwordCheck_data()
{
    QTest::addColumn<QString>("digest");
    QTest::addColumn<QString>("clearPin");
    QTest::addColumn<bool>("protectedBackup");
    QTest::addColumn<QStringList>("accepted");
    QTest::addColumn<QStringList>("refused");
    const QString noPin = HashFunctions::md5(QString());
    // The digest of an empty string means that no PIN is set, and then whatever is typed is
    // accepted.
    QTest::newRow("digest of nothing")
        << noPin << QString() << false << QStringList({"", "anything"}) << QStringList();
    QTest::newRow("empty digest") << QString("") << QString() << false << QStringList({"", "x"})
                                  << QStringList();
    // Without a digest the clear PIN is compared as it stands, so a leading space is enough to be
    // refused.
    QTest::newRow("older clear PIN only") << QString() << "1357" << true << QStringList({"1357"})
                                          << QStringList({" 1357", "", "1358"});
    // Once there is a digest, the clear PIN no longer opens the backup.
    QTest::newRow("digest decides over clear PIN")
        << HashFunctions::md5("9090") << "1357" << true << QStringList({"9090"})
        << QStringList({"1357", ""});
}

void BackupFileTest::passwordCheck()
{
    QFETCH(QString, digest);
    QFETCH(QString, clearPin);
    QFETCH(bool, protectedBackup);
    QFETCH(QStringList, accepted);
    QFETCH(QStringList, refused);
    BackupFileInfo info;
    info.accountHashPassword = digest;
    info.accountPassword = clearPin;
    QCOMPARE(info.hasPassword(), protectedBackup);
    for (const QString& typed : accepted)
        QVERIFY2(info.correctInputPassword(typed), qPrintable(typed));
    for (const QString& typed : refused)
        QVERIFY2(!info.correctInputPassword(typed), qPrintable(typed));
}

QTEST_GUILESS_MAIN(BackupFileTest)
#include "tst_backupfile.moc"
