/*
 * Merges reports from the window, the screen lock and the inactivity timer into one background
 * state. Each source sets or clears its own bit through setReason(), and update() emits a signal
 * only when the bits as a whole change between none and some. Activation is signalled separately.
 * The watch and connect calls attach the sources; the D-Bus session signals follow only after
 * logind has answered with the session's path.
 */
#include "app/AppLifeCycle.h"

#include "app/AppDelegate.h"
#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include <unistd.h>

namespace dorvask {

namespace {

// How often the inactivity lock looks again while a backup or a restore holds it off.
constexpr qint64 kIdleRecheckSeconds = 5;

const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kLogindSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");

} // namespace

AppLifeCycle::AppLifeCycle(QObject* parent)
    : QObject(parent)
{
    // Single shot, because checkInactivity() decides after each run whether to wait again and for
    // how long.
    m_inactivityTimer.setSingleShot(true);
    connect(&m_inactivityTimer, &QTimer::timeout, this, &AppLifeCycle::checkInactivity);
}

AppLifeCycle::~AppLifeCycle() = default;

void AppLifeCycle::watchWindow(QWidget* window)
{
    // The old window lets go of the filter first, so one window at most is followed. Passing null
    // just ends the watching.
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (window)
        window->installEventFilter(this);
}

void AppLifeCycle::watchApplicationState()
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // A program running on a bare QCoreApplication has no application state to follow, so nothing
    // is connected.
    if (!application)
        return;
    connect(application, &QGuiApplication::applicationStateChanged, this,
            &AppLifeCycle::setApplicationState);
}

void AppLifeCycle::connectToSystemBuses()
{
    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected()) {
        // The session's own object sends Lock and Unlock; ask logind which one is ours.
        QDBusMessage call = QDBusMessage::createMethodCall(
            kLogindService, kLogindManagerPath, kLogindManager, QStringLiteral("GetSessionByPID"));
        // The question is asked asynchronously so start-up does not wait for logind. The reply
        // comes to sessionPathFound(), which is looked up by the text in SLOT(), so its name and
        // signature must stay in step.
        call << static_cast<quint32>(::getpid());
        if (!system.callWithCallback(call, this, SLOT(sessionPathFound(QDBusMessage))))
            logMessage(QStringLiteral("logind did not take the session question"));
    }
    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
        // Desktops publish the screen saver under one of two paths.
        for (const QString& path :
             {QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver")})
            session.connect(QString(), path, kScreenSaver, QStringLiteral("ActiveChanged"), this,
                            SLOT(screenSaverActiveChanged(bool)));
    }
}

void AppLifeCycle::sessionPathFound(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return;
    const QString path = qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
    if (path.isEmpty())
        return;
    QDBusConnection system = QDBusConnection::systemBus();
    system.connect(kLogindService, path, kLogindSession, QStringLiteral("Lock"), this,
                   SLOT(sessionLocked()));
    system.connect(kLogindService, path, kLogindSession, QStringLiteral("Unlock"), this,
                   SLOT(sessionUnlocked()));
}

void AppLifeCycle::sessionLocked()
{
    // logind and the screen saver write the same bit, so the latest report of either decides
    // whether the screen counts as locked.
    setScreenLocked(true);
}

void AppLifeCycle::sessionUnlocked()
{
    setScreenLocked(false);
}

void AppLifeCycle::screenSaverActiveChanged(bool active)
{
    setScreenLocked(active);
}

void AppLifeCycle::setWindowMinimised(bool minimised)
{
    setReason(Minimised, minimised);
}

void AppLifeCycle::setScreenLocked(bool locked)
{
    setReason(ScreenLocked, locked);
}

void AppLifeCycle::setApplicationState(Qt::ApplicationState state)
{
    m_state = state;
    if (state == Qt::ApplicationActive) {
        m_inactivityTimer.stop();
        // An invalid time means "not inactive". Without this reset the next inactive spell would
        // keep the old start and no timer would be started for it.
        m_inactiveSince = QDateTime();
        // A return from inactivity is a return to the foreground, told before the activation.
        setReason(Inactive, false);
        emit didBecomeActive();
        return;
    }
    // Only the first inactive report starts the count. Later changes between the non-active states
    // keep the original start, so they do not put the lock off.
    if (!m_inactiveSince.isValid()) {
        m_inactiveSince = Clock::now();
        m_inactivityTimer.start(lockAfterInactiveSeconds() * 1000);
    }
}

void AppLifeCycle::checkInactivity()
{
    if (m_state == Qt::ApplicationActive || !m_inactiveSince.isValid())
        return;
    const qint64 limit = lockAfterInactiveSeconds();
    // A backup or a restore holds the profile open; the lock comes at the first check after it.
    if (const AppDelegate* delegate = appDelegate(); delegate && delegate->isIdleTimerDisabled()) {
        // With a limit of 60 the next look comes after 5 seconds, with a limit of 3 after 3. The
        // start time is kept, so the time spent held off still counts.
        m_inactivityTimer.start(static_cast<int>(qMin<qint64>(limit, kIdleRecheckSeconds) * 1000));
        return;
    }
    const qint64 elapsed = m_inactiveSince.secsTo(Clock::now());
    if (elapsed >= limit) {
        setReason(Inactive, true);
        return;
    }
    // The clock said "not yet" (the timer ran early or the time was set back): wait the rest.
    m_inactivityTimer.start(static_cast<int>(qMax<qint64>(1, limit - elapsed) * 1000));
}

int AppLifeCycle::lockAfterInactiveSeconds()
{
    const QVariant stored =
        UserDefaults::standard().objectForKey(QLatin1String(kLockAfterInactiveSecondsKey));
    if (!stored.isValid())
        return kDefaultLockAfterInactiveSeconds;
    const qint64 seconds =
        UserDefaults::standard().integerForKey(QLatin1String(kLockAfterInactiveSecondsKey));
    // A day is plenty; a larger number would overflow the timer.
    if (seconds <= 0 || seconds > 24 * 60 * 60)
        return kDefaultLockAfterInactiveSeconds;
    return static_cast<int>(seconds);
}

void AppLifeCycle::setReason(Reason reason, bool on)
{
    if (on)
        m_reasons |= reason;
    else
        m_reasons &= ~reason;
    update();
}

void AppLifeCycle::update()
{
    const bool background = m_reasons != 0;
    // Minimised and locked together give 3; unlocking leaves 1, which is still background, so no
    // signal is sent until the window is restored too.
    if (background == m_inBackground)
        return;
    // Stored before the signals, so a slot that asks isInBackground() or sends in another report
    // already meets the new state.
    m_inBackground = background;
    if (background)
        emit didEnterBackground();
    else
        emit willEnterForeground();
}

bool AppLifeCycle::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && m_window) {
        switch (event->type()) {
        case QEvent::WindowStateChange:
            setWindowMinimised(m_window->isMinimized());
            break;
        case QEvent::Hide:
            // Only the window system hides a window on its own; our own hide() is no minimise.
            if (event->spontaneous())
                setWindowMinimised(true);
            break;
        case QEvent::Show:
            // A show by the window system ends the minimised reason only if the window is really
            // open again.
            if (event->spontaneous() && !m_window->isMinimized())
                setWindowMinimised(false);
            break;
        default:
            break;
        }
    }
    // Events are only observed; the base class result lets the window handle them as usual.
    return QObject::eventFilter(watched, event);
}

} // namespace dorvask
