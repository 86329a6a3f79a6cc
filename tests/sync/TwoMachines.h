#pragma once

// Two machines for the tests: A in the test's own process, B a helper process driven line by
// line, both sharing one cloud folder.

#include "CloudInstallation.h"
#include "foundation/Clock.h"
#include "support/TestDocuments.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <optional>

namespace dorvask::test {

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
        if (!m_process)
            return false;
        if (m_process->state() != QProcess::NotRunning && !m_process->waitForFinished(120000))
            return false;
        return m_process->exitStatus() == QProcess::CrashExit;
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

inline bool copyFolder(const QString& from, const QString& to)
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
    TestDocuments docs;
    QTemporaryDir container;
    QTemporaryDir otherDocuments;
    std::shared_ptr<RecordingShellHooks> shell = std::make_shared<RecordingShellHooks>();
    std::unique_ptr<CloudInstallation> a;
    OtherInstallation b{otherDocuments.path(), container.path()};

    Machines()
    {
        ShellHooks::setCurrent(shell);
        a = std::make_unique<CloudInstallation>(container.path());
        a->closeAll();
        if (!copyFolder(docs.path(), otherDocuments.path()))
            qWarning("the documents were not copied");
        a = std::make_unique<CloudInstallation>(container.path());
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

} // namespace dorvask::test
