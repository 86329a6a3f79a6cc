#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QDBusMessage;
class QWidget;

namespace dorvask {

// The one place where the desktop's reports turn into the program's life cycle. The program
// is in the background while its main window is minimised or hidden by the window system, while
// the screen is locked (logind or the screen saver, over D-Bus), or when it has been inactive
// for longer than the user default "lockAfterInactiveSeconds" (60 when unset); it returns to the
// foreground when the last of these ends. Becoming the active application is reported on its
// own, every time.
//
// Every report comes in through a public entry, so tests drive the same path the desktop does.
// Main thread only.
class AppLifeCycle : public QObject
{
    Q_OBJECT
public:
    static constexpr char kLockAfterInactiveSecondsKey[] = "lockAfterInactiveSeconds";
    static constexpr int kDefaultLockAfterInactiveSeconds = 60;

    explicit AppLifeCycle(QObject* parent = nullptr);
    ~AppLifeCycle() override;

    // Follows the window's minimising and hiding by the window system.
    void watchWindow(QWidget* window);
    // Follows Qt's application state.
    void watchApplicationState();
    // Listens to logind's Lock/Unlock of this session and to the screen saver's
    // ActiveChanged; missing buses are skipped quietly.
    void connectToSystemBuses();

    // The reports.
    void setWindowMinimised(bool minimised);
    void setScreenLocked(bool locked);
    void setApplicationState(Qt::ApplicationState state);
    // Moves to the background when the program has been inactive long enough by the Clock;
    // the inactivity timer calls it, tests may too.
    void checkInactivity();

    [[nodiscard]] bool isInBackground() const { return m_inBackground; }
    // The user default, or 60 when it is unset or not a positive number.
    [[nodiscard]] static int lockAfterInactiveSeconds();

signals:
    void didEnterBackground();
    void willEnterForeground();
    void didBecomeActive();

private slots:
    void sessionLocked();
    void sessionUnlocked();
    void screenSaverActiveChanged(bool active);
    void sessionPathFound(const QDBusMessage& reply);

private:
    enum Reason
    {
        Minimised = 1,
        ScreenLocked = 2,
        Inactive = 4,
    };
    void setReason(Reason reason, bool on);
    void update();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QPointer<QWidget> m_window;
    QTimer m_inactivityTimer;
    QDateTime m_inactiveSince;
    Qt::ApplicationState m_state = Qt::ApplicationActive;
    int m_reasons = 0;
    bool m_inBackground = false;
};

} // namespace dorvask
