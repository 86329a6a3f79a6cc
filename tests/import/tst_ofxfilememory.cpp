/*
 * Checks the memory the OFX reader keeps of statement files it has dealt with: one property list
 * on disk that maps a digest of a file's bytes to a small record of name, period, account and
 * imported flag. The tests store through a reader, by file name or straight by digest, and look up
 * again by path or digest. They then read the list itself to see what was really written. The list
 * and a digest cache inside the parser are the shared state, so the cache is emptied before each
 * test and each test builds its own fixture.
 */
#include "StatementTestFixture.h"
#include "foundation/Clock.h"
#include "foundation/PropertyList.h"
#include "schema/DatabaseProvider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <thread>

using namespace dorvask;
using test::sgmlStatement;
using test::statementRow;

namespace {

// Reads the list without going through the parser, so counts taken from it show what is on disk. A
// list that cannot be read gives an empty map, so a size of 0 does not tell a missing list from an
// empty one.
QVariantMap memoryOnDisk()
{
    const std::optional<QVariant> root =
        propertylist::readFile(DatabaseProvider::mainOfxPreferensePath());
    return root ? root->toMap() : QVariantMap();
}

QDateTime utc(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(0, 0), Qt::UTC);
}

} // namespace

// QtTest runs the private slots in the order they are declared. A slot whose name ends in _data
// supplies the rows for the slot without that ending, and init runs again before each row.
class OfxFileMemoryTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void sameBytesUnderAnotherNameFindTheImportedRecord();
    void valuesTheListCannotCarryAreLeftOut_data();
    void valuesTheListCannotCarryAreLeftOut();
    void textWithControlCharacterIsLeftOut();
    void unreadableFileIsNeverRemembered();
    void twoThreadsStoringKeepEveryRecord();
    void damagedMemoryIsMovedAsideAndStartedAfresh();
    void oldPerFileRecordIsRemovedOnlyBesideTheFile();
};

// The cache is static, so without this a digest worked out in one test could answer for a file in
// the next.
void OfxFileMemoryTest::init()
{
    OfxFileParser::clearDigestCache();
}

void OfxFileMemoryTest::sameBytesUnderAnotherNameFindTheImportedRecord()
{
    test::StatementFixture f;
    QVERIFY(f.isValid());
    const QByteArray bytes = sgmlStatement(statementRow("A1", "-12.50"));
    auto first = f.read(bytes, QStringLiteral("march.ofx"));
    QVERIFY(f.parsed);
    QVERIFY(first->createPreferenceOfOFXFile(true));

    // No reader has seen this copy when it is looked up, so the record can only be found through
    // its content.
    const QString copy = f.writeFile(QStringLiteral("march-0.ofx"), bytes);
    const std::optional<QVariantMap> record = OfxFileParser::getPreferenceForOFXFilePath(copy);

    QVERIFY(record);
    QCOMPARE(record->value(QStringLiteral("fileName")).toString(), QStringLiteral("march.ofx"));
    QCOMPARE(record->value(QStringLiteral("imported")), QVariant(true));
    QCOMPARE(record->value(QStringLiteral("accountId")).toString(), QStringLiteral("77"));
    // Under "balance" the record holds the primary key of the account, not an amount.
    QCOMPARE(record->value(QStringLiteral("balance")).toString(), f.checking->primaryKey());
    QCOMPARE(record->value(QStringLiteral("dateStart")).toDateTime(),
             first->getdateStart().toUTC());
    // Other content is another file.
    const QString other =
        f.writeFile(QStringLiteral("april.ofx"), sgmlStatement(statementRow("B1", "-1.00")));
    QVERIFY(!OfxFileParser::getPreferenceForOFXFilePath(other));

    // The later store wins, whichever profile made it.
    OfxFileParser second(copy);
    // This reader has parsed nothing and so has no account. That the balance key is gone
    // afterwards shows that a store replaces the whole record and does not merge into it.
    second.setFileName(QStringLiteral("march-0.ofx"));
    QVERIFY(second.createPreferenceOfOFXFile(false));
    const auto replaced = OfxFileParser::getPreferenceForOFXFilePath(first->filePath());
    QVERIFY(replaced);
    QCOMPARE(replaced->value(QStringLiteral("fileName")).toString(), QStringLiteral("march-0.ofx"));
    QCOMPARE(replaced->value(QStringLiteral("imported")), QVariant(false));
    QVERIFY(!replaced->contains(QStringLiteral("balance")));
    // Both names share one digest, so the second store leaves one record, not two.
    QCOMPARE(memoryOnDisk().size(), 1);
}

void OfxFileMemoryTest::valuesTheListCannotCarryAreLeftOut_data()
{
    QTest::addColumn<QDateTime>("dateStart");
    QTest::addColumn<QDateTime>("dateEnd");
    QTest::addColumn<QString>("accountId");
    QTest::addColumn<QStringList>("expectedKeys");

    // In alphabetical order, because the test sorts the keys it finds. The balance is missing here
    // because the test takes the account away before storing.
    const QStringList all{QStringLiteral("accountId"), QStringLiteral("dateEnd"),
                          QStringLiteral("dateStart"), QStringLiteral("fileName"),
                          QStringLiteral("imported")};
    QTest::newRow("ordinary") << utc(2024, 3, 1) << utc(2024, 3, 31) << QStringLiteral("77") << all;
    // Only the date that cannot be stored drops out; the start of the same period stays, and so
    // does the record.
    QTest::newRow("ends in 2100") << utc(2024, 3, 1) << utc(2100, 1, 1) << QStringLiteral("77")
                                  << QStringList{
                                         QStringLiteral("accountId"), QStringLiteral("dateStart"),
                                         QStringLiteral("fileName"), QStringLiteral("imported")};
    QTest::newRow("begins in 1900")
        << utc(1900, 1, 1) << utc(2024, 3, 31) << QStringLiteral("77")
        << QStringList{QStringLiteral("accountId"), QStringLiteral("dateEnd"),
                       QStringLiteral("fileName"), QStringLiteral("imported")};
    QTest::newRow("no period, no account")
        << QDateTime() << QDateTime() << QString()
        << QStringList{QStringLiteral("fileName"), QStringLiteral("imported")};
}

void OfxFileMemoryTest::valuesTheListCannotCarryAreLeftOut()
{
    QFETCH(QDateTime, dateStart);
    QFETCH(QDateTime, dateEnd);
    QFETCH(QString, accountId);
    QFETCH(QStringList, expectedKeys);
    test::StatementFixture f;
    QVERIFY(f.isValid());
    // A record already there must stay readable whatever the new one holds.
    const QString earlier =
        f.writeFile(QStringLiteral("earlier.ofx"), sgmlStatement(statementRow("E", "-1.00")));
    OfxFileParser earlierReader(earlier);
    QVERIFY(earlierReader.createPreferenceOfOFXFile(true));

    // A reader that was never given an account; the account id only comes from a read.
    const QByteArray bytes =
        sgmlStatement(statementRow("O", "-2.00"), {}, "CHARSET:1252\n",
                      accountId.isEmpty() ? QByteArray("77") : accountId.toLatin1());
    // The row without an account still reads a statement that names 77, so it is the new reader
    // made further down that lacks the id, not the file.
    auto reader = f.read(bytes, QStringLiteral("odd.ofx"));
    QVERIFY(f.parsed);
    const QString path = reader->filePath();
    reader->setBalance(nullptr);
    // Set after the read, because reading fills in the period from the statement and would
    // overwrite these dates.
    reader->setDateStart(dateStart);
    reader->setDateEnd(dateEnd);
    if (accountId.isEmpty()) {
        // The new reader knows only the path, so the dates have to be set on it again.
        reader = std::make_unique<OfxFileParser>(path);
        reader->setDateStart(dateStart);
        reader->setDateEnd(dateEnd);
    }
    // A left-out value does not make the store fail. The flag false is a value like any other, so
    // "imported" is among the expected keys.
    QVERIFY(reader->createPreferenceOfOFXFile(false));

    const auto record = OfxFileParser::getPreferenceForOFXFilePath(path);
    QVERIFY(record);
    QStringList keys = record->keys();
    keys.sort();
    QCOMPARE(keys, expectedKeys);
    QVERIFY(OfxFileParser::getPreferenceForOFXFilePath(earlier));
}

void OfxFileMemoryTest::textWithControlCharacterIsLeftOut()
{
    test::StatementFixture f;
    QVERIFY(f.isValid());
    const QString digest = QStringLiteral("0123456789abcdef0123456789abcdef");
    // Stores straight under a digest, with no file behind it. The account id ends in the character
    // U+0001, which XML 1.0 does not allow; it must cost the record that one key and no more.
    QVERIFY(OfxFileParser::storePreference(digest,
                                           {{QStringLiteral("fileName"), QStringLiteral("a.ofx")},
                                            {QStringLiteral("accountId"), QStringLiteral("7\x01")},
                                            {QStringLiteral("imported"), true}}));

    const auto record = OfxFileParser::preferenceForDigest(digest);
    QVERIFY(record);
    QCOMPARE(*record, (QVariantMap{{QStringLiteral("fileName"), QStringLiteral("a.ofx")},
                                   {QStringLiteral("imported"), true}}));
}

void OfxFileMemoryTest::unreadableFileIsNeverRemembered()
{
    test::StatementFixture f;
    QVERIFY(f.isValid());
    // A memory from an older version that filed unreadable files under one text.
    const QString errorKey = QStringLiteral("ERROR GETTING FILE MD5");
    const QVariantMap oldRecord{{QStringLiteral("fileName"), QStringLiteral("lost.ofx")},
                                {QStringLiteral("imported"), true}};
    // Seeds the list with the error text as a key. If a failed digest were used as a key, the
    // lookup of the missing file below would find this record for lost.ofx.
    QVERIFY(propertylist::writeFile(DatabaseProvider::mainOfxPreferensePath(),
                                    QVariantMap{{errorKey, oldRecord}}, propertylist::Format::Xml));

    const QString missing = f.profile->documents().filePath(QStringLiteral("gone.ofx"));
    OfxFileParser reader(missing);
    reader.setFileName(QStringLiteral("gone.ofx"));
    QVERIFY(!reader.createPreferenceOfOFXFile(true));
    QVERIFY(!OfxFileParser::addFileToDictionaryOfHashs(
        {{QStringLiteral("fileName"), QStringLiteral("gone.ofx")}}));
    QVERIFY(!OfxFileParser::getPreferenceForOFXFilePath(missing));
    QVERIFY(!OfxFileParser::preferenceForDigest(QString()));
    // A name from outside the folder is refused before anything is read.
    QVERIFY(!OfxFileParser::addFileToDictionaryOfHashs(
        {{QStringLiteral("fileName"), QStringLiteral("../elsewhere.ofx")}}));

    // The refused stores must leave the list as it was, with nothing added and the old record not
    // overwritten.
    QCOMPARE(memoryOnDisk(), (QVariantMap{{errorKey, oldRecord}}));
}

void OfxFileMemoryTest::twoThreadsStoringKeepEveryRecord()
{
    test::StatementFixture f;
    QVERIFY(f.isValid());
    // The number goes into each row's id, so the hundred files differ in content and have a
    // hundred digests.
    QStringList paths;
    for (int i = 0; i < 100; ++i)
        paths.append(f.writeFile(QStringLiteral("s%1.ofx").arg(i),
                                 sgmlStatement(statementRow(QByteArray::number(i), "-1.00"))));
    // The threads get 0 to 49 and 50 to 99, so they share no record, only the list. A store that
    // wrote back a stale list would drop records of the other thread, which the count of 100
    // reveals.
    const auto store = [&paths](int from) {
        for (int i = from; i < from + 50; ++i) {
            const QString name = QFileInfo(paths.at(i)).fileName();
            (void)OfxFileParser::addFileToDictionaryOfHashs(
                {{QStringLiteral("fileName"), name}, {QStringLiteral("imported"), i % 2 == 0}});
        }
    };
    std::thread one(store, 0);
    std::thread two(store, 50);
    // Both joins come before any check, since a failing QVERIFY returns from the test and
    // destroying a thread that is still joinable ends the program.
    one.join();
    two.join();

    QCOMPARE(memoryOnDisk().size(), 100);
    for (int i = 0; i < 100; ++i) {
        const auto record = OfxFileParser::getPreferenceForOFXFilePath(paths.at(i));
        QVERIFY2(record, qPrintable(paths.at(i)));
        // Even numbers were stored as imported and odd ones not, so s8.ofx must give true and
        // s7.ofx false. A record filed under the wrong digest can show up here.
        QCOMPARE(record->value(QStringLiteral("imported")), QVariant(i % 2 == 0));
    }
}

void OfxFileMemoryTest::damagedMemoryIsMovedAsideAndStartedAfresh()
{
    test::StatementFixture f;
    QVERIFY(f.isValid());
    // The fixed time, 2024-05-06 07:08:09, becomes the ending 20240506070809 of the file moved
    // aside. It also makes both rounds of the loop want the same name.
    const ScopedFixedClock clock(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    const QString memory = DatabaseProvider::mainOfxPreferensePath();
    const QString path =
        f.writeFile(QStringLiteral("may.ofx"), sgmlStatement(statementRow("M", "-3.00")));
    const QDir documents(f.profile->documents().path());
    const QString aside = QStringLiteral(".dictionaryOfHashOfxFiles.plist.damaged-20240506070809");

    // The first text is no property list at all; the second is one, but its root is an array where
    // the memory needs a dictionary.
    for (const QByteArray& garbage :
         {QByteArray("not a property list"), QByteArray("<?xml version=\"1.0\"?><plist><array/>"
                                                        "</plist>")}) {
        // In the second round this overwrites the good memory that the first round ended with.
        QFile file(memory);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(garbage);
        file.close();

        // A lookup sees no memory; the store after it starts a new one.
        QVERIFY(!OfxFileParser::getPreferenceForOFXFilePath(path));
        QVERIFY(!OfxFileParser::memoryExists());
        OfxFileParser reader(path);
        QVERIFY(reader.createPreferenceOfOFXFile(true));
        QCOMPARE(memoryOnDisk().size(), 1);
    }

    // The second damaged file did not go over the first.
    QFile first(documents.filePath(aside));
    QVERIFY(first.open(QIODevice::ReadOnly));
    QCOMPARE(first.readAll(), QByteArray("not a property list"));
    // The name was taken by the first round, so the second file gets "-2" after it.
    QVERIFY(QFileInfo::exists(documents.filePath(aside + QStringLiteral("-2"))));
}

void OfxFileMemoryTest::oldPerFileRecordIsRemovedOnlyBesideTheFile()
{
    test::StatementFixture f;
    QVERIFY(f.isValid());
    const QDir documents(f.profile->documents().path());
    const QString path =
        f.writeFile(QStringLiteral("june.ofx"), sgmlStatement(statementRow("J", "-3.00")));
    // The old record's name is a dot, the statement's name without its ending, and .plist:
    // june.ofx gives .june.plist.
    const QString legacy = documents.filePath(QStringLiteral(".june.plist"));
    QFile file(legacy);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    OfxFileParser reader(path);
    reader.setFileName(QStringLiteral("june.ofx"));
    QVERIFY(reader.deletePreferenceFile());
    QVERIFY(!QFileInfo::exists(legacy));
    QVERIFY(QFileInfo::exists(path));
    // Deleting again succeeds too: a record that is already gone is no failure.
    QVERIFY(reader.deletePreferenceFile());

    // A name that would leave the folder steers nothing.
    QVERIFY(documents.mkdir(QStringLiteral("inner")));
    // A path built from the name "../x.ofx" beside inner/x.ofx would end here, one folder up. The
    // file must outlive the call.
    const QString outside = documents.filePath(QStringLiteral(".x.plist"));
    QFile keep(outside);
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.close();
    OfxFileParser escaping(documents.filePath(QStringLiteral("inner/x.ofx")));
    escaping.setFileName(QStringLiteral("../x.ofx"));
    QVERIFY(!escaping.deletePreferenceFile());
    QVERIFY(QFileInfo::exists(outside));
}

// Runs with a QCoreApplication, so nothing in these tests may need GUI classes. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(OfxFileMemoryTest)
#include "tst_ofxfilememory.moc"
