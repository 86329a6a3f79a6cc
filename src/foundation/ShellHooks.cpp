#include "foundation/ShellHooks.h"

#include "foundation/Log.h"

#include <QMutexLocker>

#include <utility>

namespace dorvask {

namespace {

struct HooksSlot
{
    QMutex mutex;
    std::shared_ptr<ShellHooks> hooks;
};

HooksSlot& slot()
{
    static HooksSlot s;
    return s;
}

} // namespace

std::shared_ptr<ShellHooks> ShellHooks::current()
{
    HooksSlot& s = slot();
    QMutexLocker lock(&s.mutex);
    if (!s.hooks)
        s.hooks = std::make_shared<RecordingShellHooks>();
    return s.hooks;
}

void ShellHooks::setCurrent(std::shared_ptr<ShellHooks> hooks)
{
    std::shared_ptr<ShellHooks> previous;
    {
        HooksSlot& s = slot();
        QMutexLocker lock(&s.mutex);
        previous = std::exchange(s.hooks, std::move(hooks));
    }
    // The old hooks go outside the lock, in case their destructor asks for the current ones.
}

void RecordingShellHooks::showErrorAlertWihMessage(const QString& text)
{
    QMutexLocker lock(&m_mutex);
    m_errorAlerts.append(text);
    m_waitWindowShown = m_waitWindowShown && m_hideDisabled;
    record(QStringLiteral("error: ") + text);
}

void RecordingShellHooks::showAlertWithMessage(const QString& text)
{
    QMutexLocker lock(&m_mutex);
    m_alerts.append(text);
    m_waitWindowShown = m_waitWindowShown && m_hideDisabled;
    record(QStringLiteral("alert: ") + text);
}

void RecordingShellHooks::showWaitWindowWithType(int type)
{
    QMutexLocker lock(&m_mutex);
    m_waitWindowTypes.append(type);
    m_waitWindowShown = true;
    record(QStringLiteral("wait %1").arg(type));
}

void RecordingShellHooks::hideWaitWindow()
{
    QMutexLocker lock(&m_mutex);
    if (!m_hideDisabled) {
        ++m_hideCount;
        m_waitWindowShown = false;
    }
    record(QStringLiteral("hide"));
}

void RecordingShellHooks::disableHideWaitWindow()
{
    QMutexLocker lock(&m_mutex);
    m_hideDisabled = true;
    record(QStringLiteral("disable hide"));
}

void RecordingShellHooks::enableHideWaitWindow()
{
    QMutexLocker lock(&m_mutex);
    m_hideDisabled = false;
    record(QStringLiteral("enable hide"));
}

QStringList RecordingShellHooks::errorAlerts() const
{
    QMutexLocker lock(&m_mutex);
    return m_errorAlerts;
}

QStringList RecordingShellHooks::alerts() const
{
    QMutexLocker lock(&m_mutex);
    return m_alerts;
}

QList<int> RecordingShellHooks::waitWindowTypes() const
{
    QMutexLocker lock(&m_mutex);
    return m_waitWindowTypes;
}

int RecordingShellHooks::hideCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_hideCount;
}

bool RecordingShellHooks::isWaitWindowShown() const
{
    QMutexLocker lock(&m_mutex);
    return m_waitWindowShown;
}

QStringList RecordingShellHooks::calls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

void RecordingShellHooks::record(const QString& call)
{
    m_calls.append(call);
    logMessage(QStringLiteral("Shell hook: ") + call);
}

} // namespace dorvask
