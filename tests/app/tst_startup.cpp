/*
 * Checks how the program starts: the language preference is repaired, the defaults are registered,
 * and a statement file is either filed or handed to a program already running on the same
 * documents folder. Tests that touch settings build a TestDocuments first, so that
 * UserDefaults::standard() works on a file beside that folder and a second UserDefaults can read
 * what was really stored. Tests that create an AppDelegate end it in an inner block and then wait
 * for background work while the folder still exists. The handover tests play two programs in one
 * process: the listener stays on the test's thread, and the sender that expects an answer blocks
 * on a worker.
 */
#include "app/AppDelegate.h"
#include "app/AppShellHooks.h"
#include "app/LanguageFixUp.h"
#include "app/StatementFileHandover.h"
#include "app/TabBarViewController.h"
#include "foundation/UserDefaults.h"
#include "import/OfxFileLogic.h"
#include "logic/LogicRegistry.h"
#include "platform/Analytics.h"
#include "schema/DatabaseProvider.h"
#include "storage/AccountDataProvider.h"
#include "storage/SettingsKeys.h"
#include "support/TestDocuments.h"
#include "support/WaitForIdle.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <unistd.h>

#include <stdexcept>

using namespace dorvask;

namespace {

const QString kAppleLanguages = QLatin1String(LanguageFixUp::kAppleLanguagesKey);

// Returns false when the file cannot be opened or fewer bytes than given were accepted. An
// existing file is replaced, since WriteOnly alone truncates it; the folder must already exist.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The user defaults file a TestDocuments points the program at: beside its documents folder.
QString userDefaultsFile(const test::TestDocuments& docs)
{
    return QDir(docs.path()).absoluteFilePath(QStringLiteral("../UserDefaults.ini"));
}

// A file that cannot be opened reads as empty, just like an empty file, so callers compare against
// content that is not empty.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs this slot once, before the first test, so the registration holds for the whole
    // run.
    void initTestCase();

    void brazilianPortugueseIsFixedUp_data();
    void brazilianPortugueseIsFixedUp();
    void failureInsideTheFixUpIsSwallowed();

    void registeredDefaultsReadAsBooleansAndAreNeverStored();
    void launchRegistersTheDefaultsBeforeTheGate();
    void storedChoiceSurvivesRestoreBackup();
    void uncaughtExceptionIsReported();

    void statementFilesAreFiledAsCopies_data();
    void statementFilesAreFiledAsCopies();
    void statementFileArgumentSkipsOptions_data();
    void statementFileArgumentSkipsOptions();
    void secondProgramHandsItsFileOver();
    void secondProgramWithoutAFileBringsTheFirstForward();
    void secondListenerLeavesTheRunningProgramAlone();
    void handOverSocketLiesInAPrivateFolder();
};

void StartupTest::initTestCase()
{
    registerLogics();
}

// An empty "stored" list means the fix-up must leave the setting alone. Of these rows just one
// triggers it: the plain "pt" as first language together with the country "BR".
void StartupTest::brazilianPortugueseIsFixedUp_data()
{
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QStringList>("stored");

    const QStringList brazil{QStringLiteral("pt_BR"), QStringLiteral("pt")};
    QTest::newRow("pt in Brazil") << QStringList{QStringLiteral("pt"), QStringLiteral("en")}
                                  << QStringLiteral("BR") << brazil;
    QTest::newRow("pt in Portugal")
        << QStringList{QStringLiteral("pt")} << QStringLiteral("PT") << QStringList();
    QTest::newRow("es in Brazil") << QStringList{QStringLiteral("es")} << QStringLiteral("BR")
                                  << QStringList();
    // "pt-BR" already names the Brazilian form, so the match has to be on the whole text "pt" and
    // not on how the entry begins.
    QTest::newRow("pt-BR in Brazil")
        << QStringList{QStringLiteral("pt-BR")} << QStringLiteral("BR") << QStringList();
    // Only the first language counts: with "en" ahead of it, "pt" is a second choice and nothing
    // is stored.
    QTest::newRow("pt second in Brazil") << QStringList{QStringLiteral("en"), QStringLiteral("pt")}
                                         << QStringLiteral("BR") << QStringList();
    QTest::newRow("no languages") << QStringList() << QStringLiteral("BR") << QStringList();
}

void StartupTest::brazilianPortugueseIsFixedUp()
{
    QFETCH(QStringList, languages);
    QFETCH(QString, country);
    QFETCH(QStringList, stored);
    test::TestDocuments docs;

    // Language list and country come in as callables, so each row can pose as another system
    // without changing the locale of the machine that runs the test.
    const bool fixed = LanguageFixUp::run([&] { return languages; }, [&] { return country; },
                                          UserDefaults::standard());

    // The return value must agree with what was written: true for the Brazil row, whose stored
    // list has two entries, and false for the rows with an empty list.
    QCOMPARE(fixed, !stored.isEmpty());
    // Read back from the file, as the next start reads it.
    UserDefaults fromFile(userDefaultsFile(docs));
    if (stored.isEmpty()) {
        QVERIFY(!fromFile.objectForKey(kAppleLanguages).isValid());
    } else {
        // The entries come back as variants, so they are turned into text before the lists are
        // compared. Order matters here: "pt_BR" has to stand ahead of "pt".
        QStringList read;
        for (const QVariant& language : fromFile.arrayForKey(kAppleLanguages))
            read.append(language.toString());
        QCOMPARE(read, stored);
    }
}

void StartupTest::failureInsideTheFixUpIsSwallowed()
{
    test::TestDocuments docs;
    // The explicit return type is needed because the body has no return statement; without it the
    // lambda would return void and not fit as a source of languages.
    const auto throwing = []() -> QStringList { throw std::runtime_error("no locale"); };

    QVERIFY(!LanguageFixUp::run(
        throwing, [] { return QStringLiteral("BR"); }, UserDefaults::standard()));
    // A failure must leave no half-made choice behind, so the key has to be absent as well as the
    // result false.
    QVERIFY(!UserDefaults::standard().objectForKey(kAppleLanguages).isValid());
}

void StartupTest::registeredDefaultsReadAsBooleansAndAreNeverStored()
{
    test::TestDocuments docs;

    // Called for its side effect: after it the standard defaults answer for these keys although
    // the user has chosen nothing.
    AppDelegate::registeredSettings();

    UserDefaults& defaults = UserDefaults::standard();
    QVERIFY(!defaults.boolForKey(settingskeys::kUseiCloud));
    QVERIFY(defaults.boolForKey(settingskeys::kAutoUpdateCurrency));
    QVERIFY(defaults.boolForKey(settingskeys::kShowLocalNotifications));
    QCOMPARE(defaults.integerForKey(settingskeys::kNotifiedSettings), 3);
    // The registered "NO" is a text that a plain QVariant conversion would call true.
    QCOMPARE(defaults.objectForKey(settingskeys::kUseiCloud).toString(), QStringLiteral("NO"));

    // Synchronized before the file is read, so that a missing key means the value was kept out of
    // the file and not that writing was still pending.
    QVERIFY(defaults.synchronize());
    UserDefaults fromFile(userDefaultsFile(docs));
    for (const QLatin1String key :
         {settingskeys::kUseiCloud, settingskeys::kAutoUpdateCurrency,
          settingskeys::kShowLocalNotifications, settingskeys::kNotifiedSettings})
        QVERIFY2(!fromFile.objectForKey(key).isValid(), key.data());
}

// The provider factory serves as the probe. It is called when the profile list is opened, and it
// notes what the iCloud setting reads at that moment; "NO" there shows that the defaults were
// registered earlier. An empty text would mean that the gate came first.
void StartupTest::launchRegistersTheDefaultsBeforeTheGate()
{
    test::TestDocuments docs;
    {
        AppDelegate delegate;
        QString seenAtGate;
        bool asked = false;
        delegate.setProviderFactory([&](const QString&) -> std::shared_ptr<DatabaseProvider> {
            asked = true;
            seenAtGate = UserDefaults::standard().stringForKey(settingskeys::kUseiCloud);
            // No database is needed, since the moment of the call is what counts. The delegate
            // must still end up with an account provider when the factory gives it null.
            return nullptr;
        });

        QVERIFY(delegate.didFinishLaunching());
        // The profile list is opened and the gate taken on a later turn of the event loop.
        QVERIFY(!delegate.accountProvider());
        QVERIFY(delegate.isWaitWindowShown());
        QTRY_VERIFY_WITH_TIMEOUT(asked, 60000);

        QCOMPARE(seenAtGate, QStringLiteral("NO"));
        QVERIFY(delegate.accountProvider());
    }
    // The delegate is gone by now, but work it started may still run. Waiting here keeps the
    // documents folder, which is removed when docs goes out of scope, in place until that work is
    // done.
    QVERIFY(test::waitForBackgroundIdle());
}

void StartupTest::storedChoiceSurvivesRestoreBackup()
{
    test::TestDocuments docs;
    // Both values are the opposite of the registered defaults, which are true for the currency
    // update and "NO" for iCloud. Had a default replaced the stored "YES", the iCloud check at the
    // end would read false.
    UserDefaults::standard().setBool(false, settingskeys::kAutoUpdateCurrency);
    UserDefaults::standard().setObject(QStringLiteral("YES"), settingskeys::kUseiCloud);
    auto list = std::make_shared<AccountDataProvider>();
    {
        AppDelegate delegate;
        delegate.setAccountProvider(list);
        delegate.loadPinOrInterface(false);
        QVERIFY(delegate.tabBarController());

        delegate.restoreBackup();
        // Nobody may ask for the old tab bar while the gate is being rebuilt.
        QVERIFY(!delegate.tabBarController());
        QTRY_VERIFY_WITH_TIMEOUT(delegate.tabBarController(), 60000);

        QVERIFY(UserDefaults::standard().boolForKey(settingskeys::kUseiCloud));
    }
    QVERIFY(test::waitForBackgroundIdle());
}

void StartupTest::uncaughtExceptionIsReported()
{
    auto sink = std::make_shared<RecordingAnalyticsSink>();
    Analytics::instance().setSink(sink);

    AppDelegate::reportUncaughtException(QStringLiteral("std::bad_alloc"));

    // The sink is shared by the whole process and is taken out before the comparisons, because a
    // failing QCOMPARE returns at once and would leave it in place for later tests. The local
    // pointer keeps the recorded events readable.
    Analytics::instance().setSink(nullptr);
    QCOMPARE(sink->events().size(), 1);
    const AnalyticsEvent event = sink->events().constFirst();
    QCOMPARE(event.kind, AnalyticsEvent::Kind::Error);
    QCOMPARE(event.name, QStringLiteral("Uncaught"));
    QCOMPARE(event.message, QStringLiteral("Crash!"));
    QCOMPARE(event.description, QStringLiteral("std::bad_alloc"));
}

void StartupTest::statementFilesAreFiledAsCopies_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("alreadyThere");
    QTest::addColumn<QString>("filedAs");

    QTest::newRow("free name") << QStringLiteral("bank.ofx") << QStringList() << "bank.ofx";
    QTest::newRow("capital suffix") << QStringLiteral("Bank.QFX") << QStringList() << "Bank.QFX";
    // The first number tried is 0, placed between base name and suffix: bank.ofx becomes
    // bank-0.ofx.
    QTest::newRow("taken name gets -0")
        << QStringLiteral("bank.ofx") << QStringList{QStringLiteral("bank.ofx")} << "bank-0.ofx";
    // With bank.qfx and bank-0.qfx both taken, the count moves on to 1.
    QTest::newRow("numbers count on")
        << QStringLiteral("bank.qfx")
        << QStringList{QStringLiteral("bank.qfx"), QStringLiteral("bank-0.qfx")} << "bank-1.qfx";
    QTest::newRow("not a statement") << QStringLiteral("notes.txt") << QStringList() << QString();
    // The name consists of nothing but a suffix, so it is refused although it ends in ".ofx".
    QTest::newRow("hidden name") << QStringLiteral(".ofx") << QStringList() << QString();
}

void StartupTest::statementFilesAreFiledAsCopies()
{
    QFETCH(QString, fileName);
    QFETCH(QStringList, alreadyThere);
    QFETCH(QString, filedAs);
    QTemporaryDir outside;
    test::TestDocuments documents;
    const QByteArray statement("OFXHEADER:100\n<OFX></OFX>\n");
    const QString source = QDir(outside.path()).filePath(fileName);
    QVERIFY(writeFile(source, statement));
    for (const QString& taken : alreadyThere)
        QVERIFY(writeFile(QDir(documents.path()).filePath(taken), "earlier"));

    const std::optional<QString> name = OfxFileLogic::handleDocumentOpenURL(source);

    // A refused file gives no name at all; value_or turns that into an empty text, so one
    // comparison serves filed and refused rows alike.
    QCOMPARE(name.value_or(QString()), filedAs);
    // The user's file stays where it was, and nothing filed before is replaced.
    QCOMPARE(readFile(source), statement);
    for (const QString& taken : alreadyThere)
        QCOMPARE(readFile(QDir(documents.path()).filePath(taken)), QByteArray("earlier"));
    // A filed copy must hold the same bytes as the source. For a refused file the folder is
    // counted instead, hidden entries included, because a wrongly filed ".ofx" would otherwise go
    // unseen.
    if (name)
        QCOMPARE(readFile(QDir(documents.path()).filePath(*name)), statement);
    else
        QCOMPARE(QDir(documents.path()).entryList(QDir::Files | QDir::Hidden).size(),
                 alreadyThere.size());
}

void StartupTest::statementFileArgumentSkipsOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");

    const QString file = QStringLiteral("/tmp/statement.ofx");
    QTest::newRow("file alone") << QStringList{QStringLiteral("dorvask"), file} << file;
    // "/tmp/docs" belongs to "--documents" and must be skipped together with it, or it would be
    // taken for the statement file.
    QTest::newRow("after the documents option")
        << QStringList{QStringLiteral("dorvask"), QStringLiteral("--documents"),
                       QStringLiteral("/tmp/docs"), file}
        << file;
    QTest::newRow("no file") << QStringList{QStringLiteral("dorvask"),
                                            QStringLiteral("--documents"),
                                            QStringLiteral("/tmp/docs")}
                             << QString();
}

void StartupTest::statementFileArgumentSkipsOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);

    QCOMPARE(StatementFileHandover::statementFileArgument(arguments), expected);
}

void StartupTest::secondProgramHandsItsFileOver()
{
    QTemporaryDir documents;
    StatementFileHandover running(documents.path());
    QVERIFY(running.listen());
    QSignalSpy handedOver(&running, &StatementFileHandover::fileHandedOver);
    const QString path = QStringLiteral("/home/user/Downloads/march statement.ofx");

    // The second program blocks while it waits for the answer, so it runs on a worker here.
    bool delivered = false;
    // The lambda writes to a local of this test, which is read only after wait() has returned, so
    // the two threads do not touch it at the same time.
    std::unique_ptr<QThread> second(QThread::create(
        [&] { delivered = StatementFileHandover::sendToRunningProgram(path, documents.path()); }));
    second->start();
    // The listener lives on this thread and needs its event loop, which this macro keeps running.
    // Calling wait() straight away would block that loop while the worker waits for its answer.
    QTRY_COMPARE_WITH_TIMEOUT(handedOver.size(), 1, 60000);
    QVERIFY(second->wait(60000));

    QVERIFY(delivered);
    // The first constFirst() picks the emission, the second its first argument. The space in the
    // path shows that the text arrives whole.
    QCOMPARE(handedOver.constFirst().constFirst().toString(), path);
    // Another folder's program is not this one.
    QTemporaryDir otherFolder;
    QVERIFY(!StatementFileHandover::sendToRunningProgram(path, otherFolder.path(), 500));
}

void StartupTest::secondProgramWithoutAFileBringsTheFirstForward()
{
    QTemporaryDir documents;
    StatementFileHandover running(documents.path());
    QVERIFY(running.listen());
    QSignalSpy handedOver(&running, &StatementFileHandover::fileHandedOver);
    QSignalSpy activated(&running, &StatementFileHandover::activationRequested);

    bool answered = false;
    std::unique_ptr<QThread> second(QThread::create(
        [&] { answered = StatementFileHandover::bringRunningProgramForward(documents.path()); }));
    second->start();
    QTRY_COMPARE_WITH_TIMEOUT(activated.size(), 1, 60000);
    QVERIFY(second->wait(60000));

    QVERIFY(answered);
    // A request without a file must raise the activation signal alone; an emission with an empty
    // path would count as a file here.
    QCOMPARE(handedOver.size(), 0);
    // With nobody running on the folder, the second program is the first.
    QTemporaryDir otherFolder;
    QVERIFY(!StatementFileHandover::bringRunningProgramForward(otherFolder.path(), 500));
}

void StartupTest::secondListenerLeavesTheRunningProgramAlone()
{
    QTemporaryDir documents;
    StatementFileHandover running(documents.path());
    QVERIFY(running.listen());
    QSignalSpy handedOver(&running, &StatementFileHandover::fileHandedOver);

    // Same folder, so same server name: listen() has to report failure, and it may not take the
    // name away from the running listener to succeed.
    StatementFileHandover second(documents.path());
    QVERIFY(!second.listen());

    // Files still reach the program that ran first.
    bool delivered = false;
    std::unique_ptr<QThread> sender(QThread::create([&] {
        delivered = StatementFileHandover::sendToRunningProgram(QStringLiteral("/tmp/a.ofx"),
                                                                documents.path());
    }));
    sender->start();
    QTRY_COMPARE_WITH_TIMEOUT(handedOver.size(), 1, 60000);
    QVERIFY(sender->wait(60000));
    QVERIFY(delivered);
}

void StartupTest::handOverSocketLiesInAPrivateFolder()
{
    // In a folder others may write to, another user could take the name first and be handed
    // this user's files.
    QTemporaryDir documents;
    StatementFileHandover running(documents.path());
    QVERIFY(running.listen());
    const QString name = StatementFileHandover::serverName(documents.path());
    // The server name may be a full path or a bare name; Qt places a socket with a bare name in
    // the temporary folder, so the path is completed the same way here.
    const QFileInfo socket(QDir::isAbsolutePath(name) ? name : QDir::temp().filePath(name));
    QVERIFY(socket.exists());
    const QFileInfo folder(socket.absolutePath());

    QCOMPARE(folder.ownerId(), ::getuid());
    // On a folder, the execute bit is the right to enter it. Mode 0700 leaves nothing after the
    // mask and passes; 0755 leaves ExeGroup and ExeOther and fails.
    QCOMPARE(folder.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther |
                                     QFileDevice::ExeGroup | QFileDevice::ExeOther),
             QFileDevice::Permissions());
}

// The class with Q_OBJECT is declared in this .cpp file, so the moc file has to be included after
// it; without that the test does not link.
QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
