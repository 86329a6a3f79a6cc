/*
 * Checks how UserDefaults reads, converts and keeps settings. Values come from two layers, those
 * written to the file and those registered in memory; a written value hides a registered one, and
 * only written ones reach the file. Most tests make their own instance on an INI file in a
 * temporary folder, write through it, call synchronize() and open a second instance on the same
 * file to see what another run would find. Only the test of the standard instance touches
 * process-wide state, which cleanup() resets.
 */
#include "foundation/UserDefaults.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <thread>
#include <vector>

using namespace dorvask;

class UserDefaultsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void registeredNoReadsFalse();
    void boolReadsLikeThePlatform_data();
    void boolReadsLikeThePlatform();
    void numbersReadFromTextsLikeThePlatform_data();
    void numbersReadFromTextsLikeThePlatform();
    void registeredValueIsNotWrittenToTheFile();
    void writtenValueWinsOverTheRegisteredOne();
    void removingAWrittenKeyBringsTheRegisteredValueBack();
    void valuesSurviveANewInstanceOnTheSameFile();
    void textsInTheFileReadAsTheirTypes();
    void listsAndDictionariesSurviveANewInstance();
    void standardInstanceFollowsTheTestFile();
    void synchronizeReportsAFileThatCannotBeWritten();
    void writesFromManyThreadsAreAllKept();

private:
    QString fileText() const;

    // Owns the folder on disk, which goes away with the object; m_path points into it.
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_path;
};

void UserDefaultsTest::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_path = m_folder->filePath("defaults.ini");
}

void UserDefaultsTest::cleanup()
{
    // Comes before the folder is deleted, so the standard instance isn't left working on a file in
    // it.
    UserDefaults::useFileForTesting({});
    m_folder.reset();
}

// Gives an empty text when the file can't be opened. A check that some key is absent therefore
// says more next to a check that another key is present, as in
// registeredValueIsNotWrittenToTheFile().
QString UserDefaultsTest::fileText() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

void UserDefaultsTest::registeredNoReadsFalse()
{
    UserDefaults defaults(m_path);
    // The values are registered as texts, and QVariant's own conversion would turn "NO" into true,
    // as it does with any text other than "0", "false" and the empty one. boolForKey() has to read
    // the words itself.
    defaults.registerDefaults({{"useiCloud", "NO"}, {"autoUpdateCurrency", "YES"}});
    QVERIFY(!defaults.boolForKey("useiCloud"));
    QVERIFY(defaults.boolForKey("autoUpdateCurrency"));
    QVERIFY(!defaults.boolForKey("neverRegistered"));
}

void UserDefaultsTest::boolReadsLikeThePlatform_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("expected");

    // The text rows agree with one rule: skip spaces, a sign and leading zeros, then answer true
    // if the next character is Y, T or a digit from 1 to 9, in either case. Anything else, or
    // nothing, is false.
    QTest::newRow("YES") << QVariant("YES") << true;
    QTest::newRow("NO") << QVariant("NO") << false;
    QTest::newRow("true") << QVariant("true") << true;
    QTest::newRow("false") << QVariant("false") << false;
    QTest::newRow("text 1") << QVariant("1") << true;
    QTest::newRow("text 0") << QVariant("0") << false;
    // The space, the plus and both zeros are skipped and the 7 decides: true.
    QTest::newRow("space, sign and zeros before 7") << QVariant(" +007") << true;
    QTest::newRow("y") << QVariant("y") << true;
    QTest::newRow("empty text") << QVariant("") << false;
    QTest::newRow("minus one") << QVariant("-1") << true;
    QTest::newRow("only zeros") << QVariant("000") << false;
    // After the zero comes a full stop, which isn't a digit: false. The number 0.25 below is true
    // all the same, because a number only has to differ from zero.
    QTest::newRow("zero point five") << QVariant("0.5") << false;
    QTest::newRow("no") << QVariant("no") << false;
    QTest::newRow("number 3") << QVariant(3) << true;
    QTest::newRow("number 0") << QVariant(0) << false;
    QTest::newRow("fraction") << QVariant(0.25) << true;
    QTest::newRow("boolean true") << QVariant(true) << true;
    QTest::newRow("boolean false") << QVariant(false) << false;
    // A date is neither a text nor a number and reads as false, although it is set.
    QTest::newRow("date") << QVariant(QDateTime::fromSecsSinceEpoch(1000)) << false;
}

void UserDefaultsTest::boolReadsLikeThePlatform()
{
    QFETCH(QVariant, value);
    QFETCH(bool, expected);

    // Nothing has been written to the file yet, so the registered value answers.
    UserDefaults registered(m_path);
    registered.registerDefaults({{"flag", value}});
    QCOMPARE(registered.boolForKey("flag"), expected);

    // The same value written to the file reads the same from a new instance.
    UserDefaults writer(m_path);
    writer.setObject(value, "flag");
    QVERIFY(writer.synchronize());
    // Neither the writer nor this new instance registers anything, so the answer can only come
    // from the file.
    QCOMPARE(UserDefaults(m_path).boolForKey("flag"), expected);
}

void UserDefaultsTest::numbersReadFromTextsLikeThePlatform_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("integer");
    QTest::addColumn<double>("number");

    // Both readings take the number at the start of the text and ignore what follows, so "  -7
    // pears" gives -7. A text that doesn't start with a number gives 0 rather than an error.
    QTest::newRow("plain") << "42" << qint64(42) << 42.0;
    QTest::newRow("leading space and sign") << "  -7 pears" << qint64(-7) << -7.0;
    // The integer is cut off at the full stop, not rounded: 3.9 gives 3.
    QTest::newRow("fraction") << "3.9" << qint64(3) << 3.9;
    QTest::newRow("fraction without integer part") << ".5" << qint64(0) << 0.5;
    // The integer reading stops at the full stop and gives 1, while the floating-point reading
    // takes the exponent as well and gives 1500.
    QTest::newRow("exponent") << "1.5e3" << qint64(1) << 1500.0;
    // An "e" without digits after it doesn't belong to the number, so both readings give 2.
    QTest::newRow("exponent without digits") << "2e" << qint64(2) << 2.0;
    QTest::newRow("not a number") << "YES" << qint64(0) << 0.0;
    QTest::newRow("empty") << "" << qint64(0) << 0.0;
    // Twenty nines exceed the range of qint64, whose largest value is about 9.2e18. The integer
    // stays at the limit instead of wrapping round, and the double is the nearest one, 1e20.
    QTest::newRow("too large") << "99999999999999999999" << std::numeric_limits<qint64>::max()
                               << 1e20;
    QTest::newRow("too small") << "-99999999999999999999" << std::numeric_limits<qint64>::min()
                               << -1e20;
}

void UserDefaultsTest::numbersReadFromTextsLikeThePlatform()
{
    QFETCH(QString, text);
    QFETCH(qint64, integer);
    QFETCH(double, number);

    UserDefaults defaults(m_path);
    defaults.registerDefaults({{"value", text}});
    QCOMPARE(defaults.integerForKey("value"), integer);
    QCOMPARE(defaults.doubleForKey("value"), number);
}

void UserDefaultsTest::registeredValueIsNotWrittenToTheFile()
{
    UserDefaults defaults(m_path);
    defaults.registerDefaults({{"notifiedSettings", 3}, {"showLocalNotifications", "YES"}});
    // One value really is written, so the file has content and the missing keys below mean
    // something.
    defaults.setObject("de", "localizedBundle");
    QVERIFY(defaults.synchronize());

    // The same instance still answers the registered 3, although the file doesn't hold it.
    QCOMPARE(defaults.integerForKey("notifiedSettings"), qint64(3));
    const QString text = fileText();
    QVERIFY(text.contains("localizedBundle"));
    QVERIFY(!text.contains("notifiedSettings"));
    QVERIFY(!text.contains("showLocalNotifications"));
    // Registered values belong to the instance: a new one on the same file knows nothing of them.
    QVERIFY(!UserDefaults(m_path).objectForKey("notifiedSettings").isValid());
}

void UserDefaultsTest::writtenValueWinsOverTheRegisteredOne()
{
    UserDefaults defaults(m_path);
    defaults.registerDefaults({{"useiCloud", "NO"}, {"notifiedSettings", 3}});
    defaults.setBool(true, "useiCloud");
    // A written 0 is a value, not a missing one. If reading took 0 for "not set", the registered 3
    // would come back.
    defaults.setInteger(0, "notifiedSettings");

    QVERIFY(defaults.boolForKey("useiCloud"));
    QCOMPARE(defaults.integerForKey("notifiedSettings"), qint64(0));
}

void UserDefaultsTest::removingAWrittenKeyBringsTheRegisteredValueBack()
{
    UserDefaults defaults(m_path);
    defaults.registerDefaults({{"autoUpdateCurrency", "YES"}});
    // Written as the opposite of the registered YES, so each reading shows which layer answered.
    defaults.setBool(false, "autoUpdateCurrency");
    QVERIFY(!defaults.boolForKey("autoUpdateCurrency"));

    defaults.removeObject("autoUpdateCurrency");
    QVERIFY(defaults.boolForKey("autoUpdateCurrency"));
    // The registered value comes back as it was given, the text "YES", not as a boolean.
    QCOMPARE(defaults.objectForKey("autoUpdateCurrency"), QVariant("YES"));
    QVERIFY(!fileText().contains("autoUpdateCurrency"));
}

void UserDefaultsTest::valuesSurviveANewInstanceOnTheSameFile()
{
    const QDateTime loaded = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    {
        UserDefaults defaults(m_path);
        defaults.setBool(true, "showLocalNotifications");
        defaults.setBool(false, "useiCloud");
        defaults.setInteger(12, "countOfAppLoads");
        defaults.setDouble(0.1, "ratio");
        defaults.setObject("3F2504E0-4F89-11D3-9A0C-0305E82C3301", "uniqueIdentifierKey");
        // In Qt's INI format a leading @ introduces typed values such as @Variant(...), so a text
        // that starts with one has to be escaped to come back as the same text.
        defaults.setObject("@starts with at", "odd");
        defaults.setObject(loaded, "dateOfLastAppLoads");
        QVERIFY(defaults.synchronize());
    }

    // Qt keeps the file it just wrote in memory; a copy is read from the disk, as
    // the next run of the program reads it.
    const QString copy = m_folder->filePath("copy.ini");
    QVERIFY(QFile::copy(m_path, copy));
    // Everything is checked twice, once through the path just written and once through the copy,
    // which this process hasn't opened as settings before.
    for (const QString& path : {m_path, copy}) {
        UserDefaults reopened(path);
        QVERIFY(reopened.boolForKey("showLocalNotifications"));
        // A stored true also reads as the integer 1.
        QCOMPARE(reopened.integerForKey("showLocalNotifications"), qint64(1));
        QVERIFY(!reopened.boolForKey("useiCloud"));
        // A stored false is still a stored value; reading false alone wouldn't tell it from a
        // missing key.
        QVERIFY(reopened.objectForKey("useiCloud").isValid());
        QCOMPARE(reopened.integerForKey("countOfAppLoads"), qint64(12));
        QCOMPARE(reopened.doubleForKey("ratio"), 0.1);
        QCOMPARE(reopened.stringForKey("uniqueIdentifierKey"),
                 QString("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
        QCOMPARE(reopened.stringForKey("odd"), QString("@starts with at"));
        QCOMPARE(reopened.objectForKey("dateOfLastAppLoads").toDateTime(), loaded);
    }
}

// The file keeps numbers and booleans as texts, and that is what another run of
// the program finds in it.
void UserDefaultsTest::textsInTheFileReadAsTheirTypes()
{
    QFile file(m_path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Keys outside any group stand under [General] in Qt's INI files, and that is where the plain
    // key names below are looked up.
    file.write("[General]\n"
               "useiCloud=NO\n"
               "autoUpdateCurrency=true\n"
               "writtenTrue=1\n"
               "writtenFalse=0\n"
               "notifiedSettings=2\n"
               "ratio=2.5\n");
    file.close();

    UserDefaults defaults(m_path);
    // Both registered values differ from the file's, YES against NO and 3 against 2, so a mix-up
    // of the layers would show.
    defaults.registerDefaults({{"useiCloud", "YES"}, {"notifiedSettings", 3}});
    QVERIFY(!defaults.boolForKey("useiCloud"));
    QVERIFY(defaults.boolForKey("autoUpdateCurrency"));
    QVERIFY(defaults.boolForKey("writtenTrue"));
    QCOMPARE(defaults.integerForKey("writtenTrue"), qint64(1));
    QVERIFY(!defaults.boolForKey("writtenFalse"));
    QCOMPARE(defaults.integerForKey("notifiedSettings"), qint64(2));
    QCOMPARE(defaults.doubleForKey("ratio"), 2.5);
    QCOMPARE(defaults.stringForKey("notifiedSettings"), QString("2"));
}

void UserDefaultsTest::listsAndDictionariesSurviveANewInstance()
{
    const QVariantList list{QString("a"), QString("b")};
    const QVariantMap map{{"canReview", 1}, {"name", QString("device")}};
    {
        UserDefaults defaults(m_path);
        defaults.setObject(list, "list");
        defaults.setObject(map, "map");
        QVERIFY(defaults.synchronize());
    }
    UserDefaults reopened(m_path);
    QCOMPARE(reopened.arrayForKey("list"), list);
    QCOMPARE(reopened.dictionaryForKey("map"), map);
    // Asking for the wrong kind gives an empty result: a dictionary isn't turned into a list, and
    // a missing key isn't an error.
    QVERIFY(reopened.arrayForKey("map").isEmpty());
    QVERIFY(reopened.dictionaryForKey("missing").isEmpty());
}

void UserDefaultsTest::standardInstanceFollowsTheTestFile()
{
    const QString other = m_folder->filePath("other.ini");

    // From here on standard() is asked anew after each switch instead of keeping a reference
    // across it.
    UserDefaults::useFileForTesting(m_path);
    UserDefaults::standard().registerDefaults({{"useiCloud", "YES"}});
    UserDefaults::standard().setObject("first", "localizedBundle");
    QVERIFY(UserDefaults::standard().synchronize());

    // A new file starts empty, registered defaults included.
    UserDefaults::useFileForTesting(other);
    QVERIFY(!UserDefaults::standard().objectForKey("localizedBundle").isValid());
    QVERIFY(!UserDefaults::standard().boolForKey("useiCloud"));

    UserDefaults::useFileForTesting(m_path);
    // Switching away lost nothing that had been synchronized: the first file still answers with
    // its own value.
    QCOMPARE(UserDefaults::standard().stringForKey("localizedBundle"), QString("first"));
}

void UserDefaultsTest::synchronizeReportsAFileThatCannotBeWritten()
{
    // A plain file where the folder of the defaults should be.
    QFile blocker(m_folder->filePath("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // The path leads through a plain file, so the folder can't be created. This fails for every
    // user, while a write-protected folder might not stop a privileged one.
    UserDefaults defaults(m_folder->filePath("blocker/defaults.ini"));
    // Gives synchronize() a change to write; without one it might have nothing to report.
    defaults.setInteger(1, "countOfAppLoads");
    QVERIFY(!defaults.synchronize());
}

void UserDefaultsTest::writesFromManyThreadsAreAllKept()
{
    constexpr int threadCount = 6;
    constexpr int keysPerThread = 20;
    UserDefaults defaults(m_path);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // t is captured by value because the loop goes on changing it, while defaults is shared on
        // purpose: all threads write through one instance.
        threads.emplace_back([t, &defaults] {
            for (int i = 0; i < keysPerThread; ++i)
                defaults.setInteger(t * 100 + i, QString("key-%1-%2").arg(t).arg(i));
        });
    }
    // Joined first, so that all 120 writes are done when synchronize() runs.
    for (std::thread& thread : threads)
        thread.join();
    QVERIFY(defaults.synchronize());

    UserDefaults reopened(m_path);
    for (int t = 0; t < threadCount; ++t) {
        // A value names its thread and its place, since i stays below 100: thread 3 writes 307 for
        // its key 7. A value that landed under another key would therefore be noticed.
        for (int i = 0; i < keysPerThread; ++i)
            QCOMPARE(reopened.integerForKey(QString("key-%1-%2").arg(t).arg(i)),
                     qint64(t * 100 + i));
    }
}

QTEST_GUILESS_MAIN(UserDefaultsTest)
#include "tst_userdefaults.moc"
