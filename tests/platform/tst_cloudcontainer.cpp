/*
 * Tests the shared cloud folder against a temporary directory that stands in for it. One group
 * checks how the folder's address is found and how a staged file replaces one inside it. The other
 * plays a second machine by writing device files into the key-value folder, then reads the merged
 * dictionary back through the shared store. The folder is found through a user default, so a
 * Fixture must exist before the container or the store is used.
 */
#include "foundation/Clock.h"
#include "foundation/DeviceGetId.h"
#include "foundation/UserDefaults.h"
#include "platform/CloudContainer.h"
#include "platform/CloudKeyValueFile.h"
#include "support/TestDocuments.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace dorvask;

namespace {

// ReadWrite is chosen because it doesn't truncate: the file keeps its content while its time is
// changed, and setFileTime() needs the file to be open.
bool setModified(const QString& path, const QDateTime& when)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(when, QFileDevice::FileModificationTime);
}

// Both members are built before the constructor body runs, so the directory exists when its path
// goes into the user defaults. The directory is deleted with the fixture, so the path holds only
// during the test.
struct Fixture
{
    test::TestDocuments docs;
    QTemporaryDir container;

    Fixture() { UserDefaults::standard().setObject(container.path(), CloudContainer::folderKey()); }
    QString keyValueFolder() const
    {
        return QDir(container.path()).filePath(QStringLiteral("Dorvask/keyvalue"));
    }
    // Writes the file another machine would have written.
    bool writeOtherMachine(const QString& device, const cloudkeyvalue::DeviceFile& file) const
    {
        // QFile doesn't create missing parent folders, so opening would fail without this.
        QDir().mkpath(keyValueFolder());
        QFile out(QDir(keyValueFolder()).filePath(device + QStringLiteral(".plist")));
        const QByteArray bytes = cloudkeyvalue::write(file);
        // Checked from left to right: if serializing gave nothing, the file is not even opened. A
        // short write counts as a failure too. The file is flushed and closed when out goes out of
        // scope, before the caller reads it.
        return !bytes.isEmpty() && out.open(QIODevice::WriteOnly) &&
               out.write(bytes) == bytes.size();
    }
};

} // namespace

class CloudContainerTest : public QObject
{
    Q_OBJECT

private slots:
    void addressNeedsAWritableFolder();
    void replaceKeepsTheTimeAndLeavesNoPartFile();
    void keyValueEntriesOfOneSecondBothSurvive();
    void keyValueTakesTheLatestWriteOfEachEntry();
    void keyValueFileOfNoiseReadsEmpty();
};

void CloudContainerTest::addressNeedsAWritableFolder()
{
    Fixture f;
    QCOMPARE(CloudContainer::address(), QDir::cleanPath(f.container.path()));
    // This folder was never created, so the setting is present but unusable; the result must be
    // empty, just as with no setting at all below.
    UserDefaults::standard().setObject(f.container.filePath(QStringLiteral("missing")),
                                       CloudContainer::folderKey());
    QVERIFY(CloudContainer::address().isEmpty());
    UserDefaults::standard().removeObject(CloudContainer::folderKey());
    QVERIFY(CloudContainer::address().isEmpty());
}

void CloudContainerTest::replaceKeepsTheTimeAndLeavesNoPartFile()
{
    Fixture f;
    const QString source = f.docs.filePath(QStringLiteral("staged.data"));
    // A time well in the past can't be confused with the moment of the replace, so finding it on
    // the target proves it came from the source.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1600000000);
    QVERIFY(CloudContainer::coordinatedWrite(source, "new"));
    QVERIFY(setModified(source, when));
    const QString target = f.container.filePath(QStringLiteral("Dorvask/item.data"));
    QVERIFY(CloudContainer::coordinatedWrite(target, "old"));

    QCOMPARE(CloudContainer::coordinatedReplace(source, target, true),
             CloudContainer::ReplaceResult::Replaced);
    QVERIFY(!QFileInfo::exists(source));
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("new"));
    // Compared in whole seconds, since file systems differ in how finely they store times.
    QCOMPARE(QFileInfo(target).lastModified().toSecsSinceEpoch(), when.toSecsSinceEpoch());
    // Listing the whole folder catches a leftover under whatever name it has.
    QCOMPARE(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files),
             QStringList{QStringLiteral("item.data")});

    // An existing file the caller wants to keep stays; a move still takes the source away.
    QVERIFY(CloudContainer::coordinatedWrite(source, "older"));
    // The callback decides whether the existing target may be overwritten; false gives Kept, and
    // the content stays "new".
    QCOMPARE(CloudContainer::coordinatedReplace(source, target, true,
                                                [](const QString&) { return false; }),
             CloudContainer::ReplaceResult::Kept);
    QVERIFY(!QFileInfo::exists(source));
    QFile kept(target);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("new"));
}

void CloudContainerTest::keyValueEntriesOfOneSecondBothSurvive()
{
    Fixture f;
    // With the clock held still, both machines write in the same second and neither file is the
    // later one. Choosing a whole file would lose an entry; merging entry by entry keeps both.
    ScopedFixedClock clock(QDateTime::fromSecsSinceEpoch(1700000000));
    const QString profile = QStringLiteral("00000000-0000-0000-0000-000000000001");
    QVERIFY(f.writeOtherMachine(
        QStringLiteral("OTHER"),
        {{profile,
          {{QStringLiteral("DateWriteToiCloud"), {1234.0, Clock::nowSecondsSince1970()}}}}}));
    QVERIFY(CloudKeyValueStore::shared().setDictionary(
        {{QStringLiteral("Currency"), QStringLiteral("EUR")}}, profile));
    const QVariantMap values = CloudKeyValueStore::shared().dictionaryForKey(profile);
    QCOMPARE(values.value(QStringLiteral("Currency")).toString(), QStringLiteral("EUR"));
    QCOMPARE(values.value(QStringLiteral("DateWriteToiCloud")).toDouble(), 1234.0);
    // This machine wrote only its own entry into its own file.
    const QString own =
        QDir(f.keyValueFolder()).filePath(DeviceGetId::getDeviceId() + QStringLiteral(".plist"));
    QFile file(own);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const auto mine = cloudkeyvalue::parse(file.readAll());
    // The other machine's entry shows up in the merged dictionary but must not be copied into this
    // file.
    QCOMPARE(mine.value(profile).keys(), QList<QString>{QStringLiteral("Currency")});
}

void CloudContainerTest::keyValueTakesTheLatestWriteOfEachEntry()
{
    Fixture f;
    const QString key = QStringLiteral("K");
    // Each entry is a value with its write time: USD at 10 here against EUR at 20 below, so EUR
    // wins.
    QVERIFY(f.writeOtherMachine(
        QStringLiteral("ONE"),
        {{key, {{QStringLiteral("Currency"), {QStringLiteral("USD"), 10.0}}}}}));
    QVERIFY(f.writeOtherMachine(
        QStringLiteral("TWO"),
        {{key, {{QStringLiteral("Currency"), {QStringLiteral("EUR"), 20.0}}}}}));
    QCOMPARE(CloudKeyValueStore::shared().dictionaryForKey(key).value(QStringLiteral("Currency")),
             QVariant(QStringLiteral("EUR")));
}

void CloudContainerTest::keyValueFileOfNoiseReadsEmpty()
{
    QByteArray noise(2048, Qt::Uninitialized);
    for (char& c : noise)
        c = char(QRandomGenerator::global()->generate());
    QVERIFY(cloudkeyvalue::parse(noise).isEmpty());
    // The prefix is the header of a binary property list, so this input starts like a real one and
    // only the rest gives it away.
    QVERIFY(cloudkeyvalue::parse(QByteArray("bplist00") + noise).isEmpty());
}

QTEST_MAIN(CloudContainerTest)
#include "tst_cloudcontainer.moc"
