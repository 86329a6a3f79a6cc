#pragma once

// Another machine for the two-process tests: a helper program driven line by line. Each command
// is one line; the answer is the lines up to a line holding only ".".

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <memory>
#include <optional>

namespace dorvask::test {

class LineDrivenProcess
{
public:
    LineDrivenProcess(QString program, QStringList arguments)
        : m_program(std::move(program))
        , m_arguments(std::move(arguments))
    {}
    ~LineDrivenProcess() { stop(); }
    LineDrivenProcess(const LineDrivenProcess&) = delete;
    LineDrivenProcess& operator=(const LineDrivenProcess&) = delete;

    // Starts the helper afresh, with these variables added to this process's environment.
    bool launch(const QProcessEnvironment& extra = {})
    {
        stop();
        m_process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(extra);
        m_process->setProcessEnvironment(environment);
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process->start(m_program, m_arguments);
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
    // Whether the helper ended by a crash or a kill, waiting for it to end first.
    bool hasCrashed()
    {
        if (!m_process)
            return false;
        if (m_process->state() != QProcess::NotRunning && !m_process->waitForFinished(120000))
            return false;
        return m_process->exitStatus() == QProcess::CrashExit;
    }
    // Whether the helper has already ended by a crash or a kill.
    [[nodiscard]] bool wasKilled() const
    {
        return m_process && m_process->state() == QProcess::NotRunning &&
               m_process->exitStatus() == QProcess::CrashExit;
    }
    // The helper's process, for signals; 0 when it does not run.
    [[nodiscard]] qint64 processId() const { return m_process ? m_process->processId() : 0; }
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
    QString m_program;
    QStringList m_arguments;
    std::unique_ptr<QProcess> m_process;
};

} // namespace dorvask::test
