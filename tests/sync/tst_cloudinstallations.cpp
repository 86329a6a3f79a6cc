#include "CloudInstallation.h"
#include "foundation/Clock.h"
#include "storage/CloudUserAccountSync.h"
#include "support/TestDocuments.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

using namespace dorvask;

namespace {

// The other machine: a helper process driven line by line.
class OtherInstallation
{
public:
    OtherInstallation(QString documents, QString container)
        : m_documents(std::move(documents))
        , m_container(std::move(container))
    {}
    ~OtherInstallation() { stop(); }
    OtherInstallation(const OtherInstallation&) = delete;
    OtherInstallation& operator=(const OtherInstallation&) = delete;

    bool launch(const QString& killAt = {})
    {
        stop();
        m_process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!killAt.isEmpty())
            environment.insert(QStringLiteral("DORVASK_KILL_AT"), killAt);
        m_process->setProcessEnvironment(environment);
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process->start(QStringLiteral(CLOUD_INSTALLATION_HELPER), {m_documents, m_container});
        return m_process->waitForStarted(60000);
    }
    // The answer's lines; nullopt when the process ended before answering.
    std::optional<QStringList> ask(const QString& command)
    {
        if (!m_process || m_process->state() != QProcess::Running)
            return std::nullopt;
        m_process->write(command.toUtf8() + '\n');
        QStringList lines;
        while (true) {
            while (!m_process->canReadLine()) {
                if (!m_process->waitForReadyRead(240000))
                    return std::nullopt;
            }
            const QString line = QString::fromUtf8(m_process->readLine()).trimmed();
            if (line == QLatin1String("."))
                return lines;
            lines.append(line);
        }
    }
    QString one(const QString& command)
    {
        const auto lines = ask(command);
        return lines && !lines->isEmpty() ? lines->first() : QString();
    }
    bool hasCrashed()
    {
        return m_process && m_process->waitForFinished(120000) &&
               m_process->exitStatus() == QProcess::CrashExit;
    }
    void kill()
    {
        if (m_process) {
            m_process->kill();
            m_process->waitForFinished(60000);
        }
    }
    void stop()
    {
        if (!m_process)
            return;
        if (m_process->state() == QProcess::Running) {
            (void)ask(QStringLiteral("quit"));
            if (!m_process->waitForFinished(60000))
                kill();
        }
        m_process.reset();
    }

private:
    QString m_documents;
    QString m_container;
    std::unique_ptr<QProcess> m_process;
};

bool copyFolder(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(source, target))
            return false;
    }
    return true;
}

// Machine A lives in this process; machine B starts from a copy of A's documents, as a machine
// that took the profile over from the cloud does.
struct Machines
{
    test::TestDocuments docs;
    QTemporaryDir container;
    QTemporaryDir otherDocuments;
    std::shared_ptr<RecordingShellHooks> shell = std::make_shared<RecordingShellHooks>();
    std::unique_ptr<test::CloudInstallation> a;
    OtherInstallation b{otherDocuments.path(), container.path()};

    Machines()
    {
        ShellHooks::setCurrent(shell);
        a = std::make_unique<test::CloudInstallation>(container.path());
        a->closeAll();
        if (!copyFolder(docs.path(), otherDocuments.path()))
            qWarning("the documents were not copied");
        a = std::make_unique<test::CloudInstallation>(container.path());
    }
    ~Machines()
    {
        b.stop();
        if (a)
            a->closeAll();
        a.reset();
        SyncTransport::setMaker(nullptr);
        BaseSettingsHandler::setUseiCloud(false);
        ShellHooks::setCurrent(nullptr);
    }
    bool startBoth()
    {
        if (!a->cloud().startiCloud())
            return false;
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            a->cloud().waitForIdle();
        }
        return b.launch() && b.one(QStringLiteral("start")) == QLatin1String("1");
    }
    void settle()
    {
        for (int round = 0; round < 2; ++round) {
            a->settle();
            (void)b.ask(QStringLiteral("settle"));
        }
        a->settle();
    }
    QString findPayee(const QString& name) const
    {
        for (const auto& object : a->payees().arrayObject()) {
            if (const auto payee = std::dynamic_pointer_cast<Payee>(object);
                payee && payee->name() == name)
                return payee->primaryKey();
        }
        return {};
    }
};

} // namespace

class CloudInstallationsTest : public QObject
{
    Q_OBJECT

private slots:
    void renamedPayeeArrives();
    void sameSecondEditsEndOnOneRecord();
    void machineBackOnlineKeepsNewerChange();
    void mergedFilesAreNotOpenedAgain();
    void interleavedEditsConverge();
    void killedDuringWritePassSendsEverythingLater();
    void killedBetweenSaveAndStagingSendsLater();
};

void CloudInstallationsTest::renamedPayeeArrives()
{
    Machines m;
    ScopedFixedClock clock(QDateTime::currentDateTime());
    QVERIFY(m.startBoth());
    const auto payee = m.a->addPayee(QStringLiteral("Ann"));
    QVERIFY(payee);
    m.settle();
    QCOMPARE(m.b.one(QStringLiteral("name ") + payee->primaryKey()), QStringLiteral("Ann"));
    Clock::advance(2);
    QVERIFY(m.a->renamePayee(payee->primaryKey(), QStringLiteral("Anna")));
    m.settle();
    QCOMPARE(m.b.one(QStringLiteral("name ") + payee->primaryKey()), QStringLiteral("Anna"));
}

void CloudInstallationsTest::sameSecondEditsEndOnOneRecord()
{
    Machines m;
    const QDateTime start = QDateTime::currentDateTime();
    ScopedFixedClock clock(start);
    QVERIFY(m.startBoth());
    (void)m.b.ask(QStringLiteral("fix %1").arg(start.toSecsSinceEpoch()));
    const auto payee = m.a->addPayee(QStringLiteral("Shared"));
    QVERIFY(payee);
    const QString key = payee->primaryKey();
    m.settle();
    QCOMPARE(m.b.one(QStringLiteral("name ") + key), QStringLiteral("Shared"));

    // Both in one second, names of the same length so that only the records tell them apart.
    Clock::advance(10);
    (void)m.b.ask(QStringLiteral("fix %1").arg(start.toSecsSinceEpoch() + 10));
    QVERIFY(m.a->renamePayee(key, QStringLiteral("Alpha")));
    QCOMPARE(m.b.one(QStringLiteral("rename ") + key + QStringLiteral(" Bravo")),
             QStringLiteral("1"));
    m.settle();
    m.settle();
    const QString onA = m.a->payeeName(key);
    QVERIFY(onA == QLatin1String("Alpha") || onA == QLatin1String("Bravo"));
    QCOMPARE(m.b.one(QStringLiteral("name ") + key), onA);
    QCOMPARE(*m.b.ask(QStringLiteral("dump")), m.a->dump());
}

void CloudInstallationsTest::machineBackOnlineKeepsNewerChange()
{
    Machines m;
    const QDateTime start = QDateTime::currentDateTime();
    ScopedFixedClock clock(start);
    QVERIFY(m.startBoth());
    (void)m.b.ask(QStringLiteral("fix %1").arg(start.toSecsSinceEpoch()));
    const auto payee = m.a->addPayee(QStringLiteral("Item"));
    const QString key = payee->primaryKey();
    m.settle();

    (void)m.b.ask(QStringLiteral("offline"));
    (void)m.b.ask(QStringLiteral("fix %1").arg(start.toSecsSinceEpoch() + 5));
    QCOMPARE(m.b.one(QStringLiteral("rename ") + key + QStringLiteral(" Earlier")),
             QStringLiteral("1"));
    (void)m.b.ask(QStringLiteral("write"));
    Clock::advance(20);
    QVERIFY(m.a->renamePayee(key, QStringLiteral("Later")));
    m.a->settle();

    (void)m.b.ask(QStringLiteral("online"));
    m.settle();
    QCOMPARE(m.b.one(QStringLiteral("name ") + key), QStringLiteral("Later"));
    QCOMPARE(m.a->payeeName(key), QStringLiteral("Later"));
}

void CloudInstallationsTest::mergedFilesAreNotOpenedAgain()
{
    Machines m;
    ScopedFixedClock clock(QDateTime::currentDateTime());
    QVERIFY(m.startBoth());
    for (int i = 0; i < 5; ++i)
        QVERIFY(m.a->addPayee(QStringLiteral("Payee %1").arg(i)));
    m.settle();
    const QString opened = m.b.one(QStringLiteral("opened"));
    (void)m.b.ask(QStringLiteral("pass"));
    QCOMPARE(m.b.one(QStringLiteral("opened")), opened);
}

void CloudInstallationsTest::interleavedEditsConverge()
{
    Machines m;
    const QDateTime start = QDateTime::currentDateTime();
    ScopedFixedClock clock(start);
    QVERIFY(m.startBoth());
    QStringList shared;
    for (int i = 0; i < 4; ++i)
        shared.append(m.a->addPayee(QStringLiteral("Shared %1").arg(i))->primaryKey());
    m.settle();

    QStringList onA;
    QStringList onB;
    for (int step = 0; step < 30; ++step) {
        Clock::advance(3);
        (void)m.b.ask(QStringLiteral("fix %1").arg(Clock::now().toSecsSinceEpoch() + 1));
        switch (step % 5) {
        case 0:
            onA.append(m.a->addPayee(QStringLiteral("A%1").arg(step))->primaryKey());
            onB.append(m.b.one(QStringLiteral("add B%1").arg(step)));
            break;
        case 1:
            QVERIFY(m.a->renamePayee(shared.at(step % 4), QStringLiteral("A-edit %1").arg(step)));
            (void)m.b.ask(
                QStringLiteral("rename %1 B-edit %2").arg(shared.at((step + 1) % 4)).arg(step));
            break;
        case 2:
            QVERIFY(m.a->renamePayee(onA.last(), QStringLiteral("A-renamed %1").arg(step)));
            (void)m.b.ask(QStringLiteral("rename %1 B-renamed %2").arg(onB.last()).arg(step));
            break;
        case 3:
            (void)m.b.ask(QStringLiteral("rename %1 B-late %2").arg(shared.at(step % 4)).arg(step));
            break;
        default:
            if (const auto payee = m.a->payees().getObject(onA.takeFirst()))
                QVERIFY(m.a->payees().deleteObject(payee));
            (void)m.b.ask(QStringLiteral("delete ") + onB.takeFirst());
            break;
        }
        if (step % 3 == 0) {
            m.a->settle();
            (void)m.b.ask(QStringLiteral("pass"));
        }
    }
    m.settle();
    m.settle();
    QCOMPARE(*m.b.ask(QStringLiteral("dump")), m.a->dump());
}

void CloudInstallationsTest::killedDuringWritePassSendsEverythingLater()
{
    Machines m;
    QVERIFY(m.startBoth());
    (void)m.b.ask(QStringLiteral("offline"));
    QStringList names;
    for (int i = 0; i < 50; ++i) {
        names.append(QStringLiteral("Staged%1").arg(i));
        QVERIFY(!m.b.one(QStringLiteral("add ") + names.last()).isEmpty());
    }
    (void)m.b.ask(QStringLiteral("online"));
    (void)m.b.ask(QStringLiteral("write"));
    m.b.kill();

    QVERIFY(m.b.launch());
    QCOMPARE(m.b.one(QStringLiteral("start")), QStringLiteral("1"));
    m.settle();
    for (const QString& name : names)
        QVERIFY2(!m.findPayee(name).isEmpty(), qPrintable(name));
}

void CloudInstallationsTest::killedBetweenSaveAndStagingSendsLater()
{
    Machines m;
    QVERIFY(m.startBoth());
    m.b.stop();
    QVERIFY(m.b.launch(QStringLiteral("CloudSyncLogic.sendToiCloud")));
    QCOMPARE(m.b.one(QStringLiteral("start")), QStringLiteral("1"));
    QVERIFY(!m.b.ask(QStringLiteral("add Committed")));
    QVERIFY(m.b.hasCrashed());

    QVERIFY(m.b.launch());
    QCOMPARE(m.b.one(QStringLiteral("start")), QStringLiteral("1"));
    m.settle();
    QVERIFY(!m.findPayee(QStringLiteral("Committed")).isEmpty());
}

QTEST_MAIN(CloudInstallationsTest)
#include "tst_cloudinstallations.moc"
