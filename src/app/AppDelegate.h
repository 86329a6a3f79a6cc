#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QMainWindow;
class QWidget;

namespace dorvask {

class AccountDataProvider;
class AppLifeCycle;
class AppModalPresenter;
class AppShellHooks;
class AuthenticationViewController;
class DatabaseProvider;
class ImagePickerController;
class LocalNotifications;
class NavigationController;
class TabBarViewController;
class UIPopover;
class UserAccount;
class WaitView;
class WaitViewController;

// What a sync indicator answers: redraw from the delegate's current count. A QObject that
// also derives from this class can be made the delegate's iCloudIndicatorDelegate.
class ShowiCloudIndicatorDelegate
{
public:
    virtual ~ShowiCloudIndicatorDelegate() = default;
    virtual void reloadSyncIndicator() = 0;

protected:
    ShowiCloudIndicatorDelegate() = default;
    ShowiCloudIndicatorDelegate(const ShowiCloudIndicatorDelegate&) = default;
    ShowiCloudIndicatorDelegate& operator=(const ShowiCloudIndicatorDelegate&) = default;
};

// The running program: the main window and whatever is its root (the start-up wait screen,
// the login screen or the tab bar), the profile list, the open profile's provider, the lock of
// a protected profile, the wait window, the modal presenter and the sync count. Every screen
// reaches it through appDelegate().
//
// One delegate exists at a time; making one installs the shell hooks and the modal presenter
// the layers below use, and destroying it puts the plain ones back. Main thread only, except
// the four sync-indicator calls, which may come from any thread.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    // How a profile's provider is made; null means the open failed (the user was told).
    using ProviderFactory = std::function<std::shared_ptr<DatabaseProvider>(const QString& key)>;

    // The window's size on a first start, and the area the screens were first drawn for.
    static constexpr int kWindowWidth = 1024;
    static constexpr int kWindowHeight = 768;
    // The wait type of the start-up wait window.
    static constexpr int kStartupWaitType = 1;
    // Delays of the deferred steps, in milliseconds.
    static constexpr int kShowLoadedOfxDelayMs = 500;
    static constexpr int kUpdateDataDelayMs = 10;
    static constexpr int kRemoveBackgroundImageDelayMs = 10;
    static constexpr int kReloadInterfaceDelayMs = 50;

    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // ---- start-up and life cycle ----

    // Builds the window with the start-up wait screen and shows it; on a later turn of the
    // event loop opens the profile list and takes the gate decision. Always true.
    bool didFinishLaunching();

    // Registers the app-wide defaults in the user defaults' registration layer (never stored).
    static void registeredSettings();
    // Takes the gate decision, now or (postpone) on the next turn of the event loop.
    void loadPinOrInterface(bool postpone);
    // The gate decision: the interface for a last profile without PIN, else the login screen.
    void loadPinOrInterfaceAfterWindow();
    // Opens the last profile and builds the tab bar. A profile that cannot be opened is not
    // opened again by itself: the login screen comes up instead.
    void loadInterface();
    // The start-or-return refresh of the open profile.
    void updateData();
    // Tears the interface down and enters the gate again two turns of the event loop later.
    void restoreBackup();
    // Switches to the profile the profile list now marks last; opens on the tools tab.
    void reloadAccount();
    // reloadAccount(), then starts device synchronisation from the tools tab.
    void reloadAccountForRunSync();

    // A statement file given to the program: filed as a copy in the documents folder, then
    // opened in the tools tab (after the unlock while the PIN gate is up). Always true; a path
    // that is not a statement file is ignored.
    bool openURL(const QString& path);
    // A statement file given at start-up: filed as a copy in the documents folder, and opened in
    // the tools tab once the profile is open (after the PIN when it has one).
    void fileStatementAtLaunch(const QString& path);
    void showLoadedOfx(const QString& fileName);
    void showOfxImportController(const QString& fileName);

    // The start-up picture that covers the window while roots change.
    void showBackgroundImage();
    void loadBackgroundImage();
    void setBackgroundImageViewImage();
    // Lays the wait overlay and the start-up picture out on the window's size.
    void didChangeStatusBarOrientation();

    // Life-cycle entries; the seam calls them, tests may too.
    void applicationDidBecomeActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    [[nodiscard]] AppLifeCycle* lifeCycle() const;

    // ---- login and lock ----

    // After a right PIN: removes the lock, or loads the interface for the chosen profile.
    void didAuthentication();
    void releaseAuthViewController();
    // Forwards to the login screen while one exists; nothing otherwise.
    void showForgotPassword();
    [[nodiscard]] std::shared_ptr<UserAccount> lastAccount() const;
    // Sets the profile list's last profile in memory only (nothing is saved).
    void setLastAccountInMemory(std::shared_ptr<UserAccount> account);
    // The profile the Profile sheet has chosen, named in the window title at once though it
    // opens only as the sheet is left; empty names the open profile again.
    void setChosenProfileKey(const QString& key);

    // ---- services ----

    [[nodiscard]] QMainWindow* window() const;
    [[nodiscard]] std::shared_ptr<DatabaseProvider> dataProvider() const;
    [[nodiscard]] std::shared_ptr<AccountDataProvider> accountProvider() const;
    [[nodiscard]] TabBarViewController* tabBarController() const;
    [[nodiscard]] AuthenticationViewController* authViewController() const;
    [[nodiscard]] NavigationController* navControllerForAuthView() const;
    [[nodiscard]] WaitView* waitView() const;
    [[nodiscard]] WaitViewController* waitViewController() const;
    [[nodiscard]] QLabel* backgroundImageView() const;

    // The screen modal screens are presented from; null without a tab bar.
    [[nodiscard]] QWidget* controllerForPresentModal() const;
    // The screen whose popovers close before a modal screen comes up; null when none.
    [[nodiscard]] QWidget* controllerForHidePopover() const;
    // Closes popovers and presents the screen modally (the presenter takes it).
    void showModalViewController(QWidget* screen);
    void showWhatsNewAlertIfNeed();
    void showFirstRunAlert();
    void showGetDorvask();

    void showWaitWindowWithType(int type);
    // Ignored while hiding is disabled.
    void hideWaitWindow();
    // One enable undoes any number of disables.
    void enableHideWaitWindow();
    void disableHideWaitWindow();
    [[nodiscard]] bool isHideWaitWindowEnabled() const;
    [[nodiscard]] bool isWaitWindowShown() const;

    // Any thread. The count never goes below 0; each call redraws the indicator on the main
    // thread.
    void showSyncIndicator();
    void hideSyncIndicator();
    void clearSyncIndicator();
    void refreshSyncIndicator();
    [[nodiscard]] int indicatorShowSyncRun() const;
    // Held weakly; it is called only when it derives from ShowiCloudIndicatorDelegate.
    [[nodiscard]] QObject* iCloudIndicatorDelegate() const;
    void setICloudIndicatorDelegate(QObject* indicatorDelegate);

    [[nodiscard]] ImagePickerController& imagePickerController() const;
    // The popover presented last, with its anchor view and rectangle.
    [[nodiscard]] UIPopover* showPopover() const;
    [[nodiscard]] QWidget* popoverView() const;
    [[nodiscard]] QRect popoverRect() const;

    [[nodiscard]] AppShellHooks* shellHooks() const;
    [[nodiscard]] AppModalPresenter* modalPresenter() const;

    // The platform keeps no idle timer on the desktop; the switch is only remembered.
    // While set (around the wait window, a backup or a restore) the inactivity lock waits. Any
    // thread.
    [[nodiscard]] bool isIdleTimerDisabled() const { return m_idleTimerDisabled; }
    void setIdleTimerDisabled(bool disabled);

    // The statement file waiting for the unlock; empty when none.
    [[nodiscard]] QString needOpenImportedOfx() const { return m_needOpenImportedOfx; }
    [[nodiscard]] bool needOpenProfileList() const { return m_needOpenProfileList; }
    [[nodiscard]] bool needRunBluetootchSync() const { return m_needRunBluetootchSync; }

    // The profile list; the launch makes one when none was given.
    void setAccountProvider(std::shared_ptr<AccountDataProvider> provider);
    // Replaces how profiles are opened; null puts DatabaseProvider::open back.
    void setProviderFactory(ProviderFactory factory);

    // The uncaught-exception hook: reports to the analytics client, then ends the process.
    static void installUncaughtExceptionHandler();
    // What the hook sends: an error "Uncaught" with the message "Crash!".
    static void reportUncaughtException(const QString& description);

signals:
    // The open profile was asked for its start-or-return refresh.
    void dataRefreshRequested();

private:
    void setDataProviderSlot(std::shared_ptr<DatabaseProvider> provider);
    void makeWindowRoot(QWidget* root);
    // Takes a screen off the window for good.
    void retire(QWidget* widget);
    void resetWindow();
    void tearDownTabBar();
    void putUpLoginScreen();
    void redrawSyncIndicatorLater();
    void removeBackgroundImageLater();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showBadgeNumber(qint32 number);
    // The window's title: the program, the open profile's name, the count of overdue bills;
    // only the program's name while the login screen or the lock is up.
    void showWindowTitle();
    void showNetworkActivity();

    std::unique_ptr<QMainWindow> m_window;
    std::unique_ptr<LocalNotifications> m_notifications;
    std::shared_ptr<DatabaseProvider> m_dataProvider;
    std::shared_ptr<AccountDataProvider> m_accountProvider;
    QPointer<TabBarViewController> m_tabBarController;
    QPointer<WaitView> m_waitView;
    QPointer<QLabel> m_backgroundImageView;
    QPointer<NavigationController> m_navControllerForAuthView;
    QPointer<AuthenticationViewController> m_authViewController;
    QPointer<WaitViewController> m_waitViewController;
    QPointer<QObject> m_iCloudIndicatorDelegate;
    AppLifeCycle* m_lifeCycle = nullptr;
    std::shared_ptr<AppShellHooks> m_shellHooks;
    std::shared_ptr<AppModalPresenter> m_modalPresenter;
    ProviderFactory m_providerFactory;

    QString m_needOpenImportedOfx;
    // The profile whose open failed; it is not tried again until the user logs in.
    QString m_failedProfileKey;
    std::atomic<int> m_indicatorShowSyncRun{0};
    qint32 m_badgeNumber = 0;
    QString m_chosenProfileKey;
    bool m_needOpenProfileList = false;
    bool m_needRunBluetootchSync = false;
    bool m_enableHideWaitWindow = true;
    bool m_waitWindowShown = false;
    std::atomic<bool> m_idleTimerDisabled{false};
};

// The running delegate; null when none exists.
[[nodiscard]] AppDelegate* appDelegate();

} // namespace dorvask
