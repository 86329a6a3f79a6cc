#include "app/AppDelegate.h"

#include "app/AdditionalViewController.h"
#include "app/AppLifeCycle.h"
#include "app/AppModalPresenter.h"
#include "app/AppShellHooks.h"
#include "app/AppShortcuts.h"
#include "app/AskReviewViewController.h"
#include "app/AuthenticationViewController.h"
#include "app/DesktopIdentity.h"
#include "app/ExternalLinks.h"
#include "app/MailFeedbackClient.h"
#include "app/QtTranslations.h"
#include "app/TabBarViewController.h"
#include "app/WaitViewController.h"
#include "app/WindowPlacement.h"
#include "foundation/Dispatch.h"
#include "foundation/DocumentsFolder.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "logic/AttachmentLogic.h"
#include "logic/UserAccountSyncLogic.h"
#include "model/UserAccount.h"
#include "platform/Analytics.h"
#include "platform/LocalNotifications.h"
#include "schema/DatabaseProvider.h"
#include "storage/AccountDataProvider.h"
#include "storage/BaseProvider.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/CloudUserAccountSync.h"
#include "storage/OpenProfile.h"
#include "storage/ProfileListLogic.h"
#include "storage/SettingsHandler.h"
#include "storage/SettingsKeys.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/NetworkActivityIndicator.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UIBaseViewController.h"
#include "ui/kit/WaitView.h"
#include "ui/reports/ReviewPageFactory.h"
#include "ui/transactions/TransactionEditorPresenter.h"

#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTimer>

#include <exception>

namespace dorvask {

namespace {

AppDelegate* g_delegate = nullptr;

// The user default that carries the analytics client's application key.
constexpr char kAnalyticsKeyDefault[] = "analyticsApplicationKey";

// The key the analytics client starts with; empty (no session) unless it has the form the
// service hands out: 20 upper-case letters and digits.
QString analyticsApplicationKey()
{
    const QString key = UserDefaults::standard().stringForKey(QLatin1String(kAnalyticsKeyDefault));
    static const QRegularExpression form(QStringLiteral("^[A-Z0-9]{20}$"));
    return form.match(key).hasMatch() ? key : QString();
}

void terminateHandler()
{
    QString description = QStringLiteral("unknown");
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            description = QString::fromLocal8Bit(e.what());
        } catch (...) {
            description = QStringLiteral("non-standard exception");
        }
    }
    AppDelegate::reportUncaughtException(description);
    std::abort();
}

} // namespace

AppDelegate* appDelegate()
{
    return g_delegate;
}

AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent)
    , m_window(std::make_unique<QMainWindow>())
{
    g_delegate = this;
    // Before the window shows: the window system learns its entry and icon as it maps it.
    DesktopIdentity::apply();
    // Qt's own dialogs and buttons follow the interface language from here on.
    new QtTranslations(this);
    m_window->setObjectName(QStringLiteral("mainWindow"));
    m_window->setWindowTitle(Strings::text("AppTitle"));
    // Where the user left it last time, or a first place that fits the screen.
    windowplacement::restore(m_window.get());
    m_window->installEventFilter(this);

    m_lifeCycle = new AppLifeCycle(this);
    m_lifeCycle->watchWindow(m_window.get());
    connect(m_lifeCycle, &AppLifeCycle::didEnterBackground, this,
            &AppDelegate::applicationDidEnterBackground);
    connect(m_lifeCycle, &AppLifeCycle::willEnterForeground, this,
            &AppDelegate::applicationWillEnterForeground);
    connect(m_lifeCycle, &AppLifeCycle::didBecomeActive, this,
            &AppDelegate::applicationDidBecomeActive);

    m_shellHooks = std::make_shared<AppShellHooks>();
    m_modalPresenter = std::make_shared<AppModalPresenter>(
        [this]() -> QWidget* { return controllerForPresentModal(); }, m_window.get());
    ShellHooks::setCurrent(m_shellHooks);
    ModalPresenter::setCurrent(m_modalPresenter);
    installAppShortcuts(this);
    // The account screens open the transaction editor through this.
    installTransactionEditorOpener();
    // The plan-versus-fact pie asks the user to rate the program with the shell's page, and
    // does not ask at all while there is no review page to send them to.
    ReviewPageFactory::setMaker([]() -> UIBaseViewController* {
        if (!ExternalLinks::canOpen(ExternalLinks::reviewAddress()))
            return nullptr;
        return new AskReviewViewController;
    });
    // Support and translation requests reach the makers by mail.
    FeedbackClient::setCurrent(std::make_shared<MailFeedbackClient>());

    // Reminders fire inside the program; the number of overdue transactions shows in the
    // window title, where a desktop without icon badges still shows it.
    m_notifications = std::make_unique<LocalNotifications>();
    LocalNotificationCenter::setCurrent(m_notifications.get());
    connect(m_notifications.get(), &LocalNotifications::badgeNumberChanged, this,
            [this](qint32 number) { showBadgeNumber(number); });
    showNetworkActivity();
}

AppDelegate::~AppDelegate()
{
    windowplacement::save(m_window.get());
    m_modalPresenter->dismissAll();
    setTransactionEditorOpener({});
    ReviewPageFactory::setMaker({});
    ModalPresenter::setCurrent(nullptr);
    ShellHooks::setCurrent(nullptr);
    FeedbackClient::setCurrent(nullptr);
    // The open profile goes before the profile list it was opened from.
    OpenProfile::setDataProvider(nullptr);
    m_dataProvider.reset();
    // Cloud work still running on its own threads ends with the program, not after it, even
    // while a screen still holds the profile list.
    if (m_accountProvider) {
        if (CloudUserAccountSync* cloud = m_accountProvider->syncAccountLogic())
            cloud->finishWork();
    }
    if (m_accountProvider) {
        if (auto* profiles = dynamic_cast<UserAccountSyncLogic*>(m_accountProvider->accountLogic()))
            profiles->removeTarget(this);
    }
    OpenProfile::setAccountProvider(nullptr);
    m_accountProvider.reset();
    // Only now: the profile's reminder queue, which schedules through it, is gone.
    LocalNotificationCenter::setCurrent(nullptr);
    m_notifications.reset();
    m_window.reset();
    delete m_waitViewController.data();
    if (g_delegate == this)
        g_delegate = nullptr;
}

void AppDelegate::showBadgeNumber(qint32 number)
{
    m_badgeNumber = number;
    showWindowTitle();
}

void AppDelegate::showWindowTitle()
{
    QString title = Strings::text("AppTitle");
    // Behind the PIN gate nothing of a profile shows, not even its name.
    if (m_authViewController || m_navControllerForAuthView) {
        m_window->setWindowTitle(title);
        return;
    }
    // With several profiles the user must see which one is open, as a document's name shows.
    if ((m_dataProvider || !m_chosenProfileKey.isEmpty()) && m_accountProvider) {
        const QString key = !m_chosenProfileKey.isEmpty() ? m_chosenProfileKey
                                                          : m_dataProvider->accountPrimaryKey();
        if (ProfileListLogic* profiles = m_accountProvider->accountLogic()) {
            for (const std::shared_ptr<UserAccount>& account : profiles->arrayObject()) {
                if (account->primaryKey() == key && !account->name().isEmpty()) {
                    title = Strings::text("WindowTitleWithProfile").arg(title, account->name());
                    break;
                }
            }
        }
    }
    if (m_badgeNumber > 0)
        title = QStringLiteral("%1 (%2)").arg(title).arg(m_badgeNumber);
    m_window->setWindowTitle(title);
}

void AppDelegate::showNetworkActivity()
{
    // A busy bar in the status bar, which shows only while a screen waits for the network.
    auto* busy = new QProgressBar;
    busy->setObjectName(QStringLiteral("networkActivityIndicator"));
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setMaximumSize(80, 12);
    QStatusBar* bar = m_window->statusBar();
    bar->addPermanentWidget(busy);
    bar->setVisible(NetworkActivityIndicator::shared().isActive());
    connect(&NetworkActivityIndicator::shared(), &NetworkActivityIndicator::activeChanged, bar,
            &QStatusBar::setVisible);
}

// ---- start-up ----

bool AppDelegate::didFinishLaunching()
{
    // Before any connection exists: SQLite takes its threading mode only then.
    BaseProvider::tuneSqlite();
    installUncaughtExceptionHandler();
    if (const QString key = analyticsApplicationKey(); !key.isEmpty())
        Analytics::instance().startSession(key);

    // The profile list mirrors some of these when it opens, before the first gate entry.
    registeredSettings();
    m_indicatorShowSyncRun.store(0);
    PopoverController::setShowPopover(nullptr);
    setDataProviderSlot(nullptr);
    m_needRunBluetootchSync = false;
    m_needOpenProfileList = false;
    m_enableHideWaitWindow = true;

    m_waitView = new WaitView(QRectF(), m_window.get());
    m_waitView->hide();
    m_waitViewController = new WaitViewController;
    makeWindowRoot(m_waitViewController);
    showBackgroundImage();
    m_window->show();
    showWaitWindowWithType(kStartupWaitType);

    onMain(this, [this] {
        if (!m_accountProvider)
            setAccountProvider(std::make_shared<AccountDataProvider>());
        loadPinOrInterface(false);
    });
    return true;
}

void AppDelegate::setAccountProvider(std::shared_ptr<AccountDataProvider> provider)
{
    if (m_accountProvider) {
        if (auto* profiles = dynamic_cast<UserAccountSyncLogic*>(m_accountProvider->accountLogic()))
            profiles->removeTarget(this);
    }
    m_accountProvider = std::move(provider);
    OpenProfile::setAccountProvider(m_accountProvider);
    // A renamed profile is renamed in the title too.
    if (m_accountProvider) {
        if (auto* profiles = dynamic_cast<UserAccountSyncLogic*>(m_accountProvider->accountLogic()))
            profiles->addTarget(this, [this] { showWindowTitle(); });
    }
    showWindowTitle();
}

void AppDelegate::setDataProviderSlot(std::shared_ptr<DatabaseProvider> provider)
{
    m_dataProvider = std::move(provider);
    // Code below the screens reaches the open profile only through this slot.
    OpenProfile::setDataProvider(m_dataProvider);
    showWindowTitle();
}

void AppDelegate::registeredSettings()
{
    // Texts, the way the user defaults have always carried them; the YES/NO rule of
    // UserDefaults::boolForKey reads them as booleans.
    UserDefaults& defaults = UserDefaults::standard();
    defaults.registerDefaults({{settingskeys::kAutoUpdateCurrency, QStringLiteral("YES")}});
    defaults.registerDefaults({{settingskeys::kShowLocalNotifications, QStringLiteral("YES")}});
    defaults.registerDefaults({{settingskeys::kNotifiedSettings, 3}});
    defaults.registerDefaults({{BaseSettingsHandler::useiCloudKey(), QStringLiteral("NO")}});
}

void AppDelegate::loadPinOrInterface(bool postpone)
{
    registeredSettings();
    resetWindow();
    showBackgroundImage();
    if (postpone) {
        m_window->show();
        onMain(this, [this] { loadPinOrInterfaceAfterWindow(); });
        return;
    }
    loadPinOrInterfaceAfterWindow();
    m_window->show();
}

void AppDelegate::loadPinOrInterfaceAfterWindow()
{
    const std::shared_ptr<UserAccount> account = lastAccount();
    // A profile that failed to open waits for the user to choose it again.
    if (account && !account->hasPassword() && account->primaryKey() != m_failedProfileKey) {
        loadInterface();
        return;
    }
    putUpLoginScreen();
}

void AppDelegate::putUpLoginScreen()
{
    if (m_navControllerForAuthView) {
        if (m_window->centralWidget() == m_navControllerForAuthView)
            m_window->takeCentralWidget();
        retire(m_navControllerForAuthView);
    }
    m_authViewController = new AuthenticationViewController;
    auto* navigation = new NavigationController(m_authViewController);
    navigation->setNavigationBarHidden(true);
    m_navControllerForAuthView = navigation;
    makeWindowRoot(navigation);
    showWindowTitle();
    // Nothing else takes the start-up picture and the wait window down on this road: left up,
    // they would cover the login screen for good, and no one could get in.
    if (m_backgroundImageView)
        m_backgroundImageView->hide();
    hideWaitWindow();
}

void AppDelegate::loadInterface()
{
    setIdleTimerDisabled(true);
    tearDownTabBar();

    const std::shared_ptr<UserAccount> account = lastAccount();
    // The previous profile closes first, so no two providers ever hold one file and nothing
    // reaches the old profile through the open-profile slot while the new one opens.
    setDataProviderSlot(nullptr);
    std::shared_ptr<DatabaseProvider> provider;
    if (account) {
        provider = m_providerFactory ? m_providerFactory(account->primaryKey())
                                     : DatabaseProvider::open(account->primaryKey());
    }
    setDataProviderSlot(provider);

    if (provider) {
        m_failedProfileKey.clear();
        // Pictures and notes left by editors of an earlier run have no owner any more.
        AttachmentLogic::clearTempAttachmentDirectory();
        auto* tabBar = new TabBarViewController;
        m_tabBarController = tabBar;
        tabBar->selectTab(0);
        makeWindowRoot(tabBar);
        setIdleTimerDisabled(false);
        if (m_needOpenProfileList) {
            tabBar->selectTab(tabBar->count() - 1);
            m_needOpenProfileList = false;
            if (m_needRunBluetootchSync) {
                if (auto* tools = qobject_cast<AdditionalViewController*>(
                        tabBar->widget(tabBar->count() - 1)))
                    tools->PINButtonClickAndRunSync();
                m_needRunBluetootchSync = false;
            }
        }
    } else {
        // Opening the same profile again would fail the same way, over and over: forget it
        // as the last profile (in memory only) and let the user choose.
        if (account) {
            m_failedProfileKey = account->primaryKey();
            if (m_accountProvider)
                m_accountProvider->setLastAccount(nullptr);
        }
        hideWaitWindow();
        loadPinOrInterfaceAfterWindow();
    }

    showBackgroundImage();
    m_window->show();
    removeBackgroundImageLater();

    // A profile that did not open keeps the file for the one the user opens next.
    if (m_tabBarController && !m_needOpenImportedOfx.isEmpty()) {
        const QString name = std::exchange(m_needOpenImportedOfx, QString());
        QTimer::singleShot(kShowLoadedOfxDelayMs, this, [this, name] { showLoadedOfx(name); });
    }
    QTimer::singleShot(kUpdateDataDelayMs, this, [this] { updateData(); });
}

void AppDelegate::updateData()
{
    // A refresh asked for just before a lock came up waits for the unlock, which asks again.
    if (!m_dataProvider || m_authViewController)
        return;
    m_dataProvider->updateDataAfterBackgroundOrStartApplication();
    emit dataRefreshRequested();
}

void AppDelegate::restoreBackup()
{
    tearDownTabBar();
    showBackgroundImage();
    onMain(this, [this] {
        showBackgroundImage();
        onMain(this, [this] { loadPinOrInterface(true); });
    });
}

void AppDelegate::reloadAccount()
{
    if (m_accountProvider)
        m_accountProvider->reloadLastAccount();
    restoreBackup();
    m_needOpenProfileList = true;
}

void AppDelegate::reloadAccountForRunSync()
{
    m_needRunBluetootchSync = true;
    reloadAccount();
}

// ---- window and roots ----

void AppDelegate::retire(QWidget* widget)
{
    if (!widget)
        return;
    widget->hide();
    // The start-up screen stays the delegate's for its whole life, off the window.
    if (widget == m_waitViewController) {
        widget->setParent(nullptr);
        return;
    }
    // Later, because it may hold the very screen whose click led here; kept in the window
    // meanwhile, so it goes with the window should the event loop never come back.
    widget->setParent(m_window.get());
    widget->deleteLater();
}

void AppDelegate::makeWindowRoot(QWidget* root)
{
    if (QWidget* old = m_window->takeCentralWidget(); old && old != root)
        retire(old);
    m_window->setCentralWidget(root);
    root->show();
    if (m_waitView && isWaitWindowShown())
        m_waitView->raise();
    if (m_backgroundImageView && m_backgroundImageView->isVisible())
        m_backgroundImageView->raise();
}

void AppDelegate::resetWindow()
{
    // The desktop keeps one main window; a new window of the gate is a new, empty root.
    m_modalPresenter->dismissAll();
    retire(m_window->takeCentralWidget());
    m_authViewController = nullptr;
    m_navControllerForAuthView = nullptr;
    m_tabBarController = nullptr;
    // The start-up overlay left with the old window; nothing hid it, so the idle switch stays.
    if (m_waitView) {
        WaitViewController::hideOverlay(m_waitView);
        m_waitWindowShown = false;
    }
}

void AppDelegate::tearDownTabBar()
{
    if (!m_tabBarController)
        return;
    TabBarViewController* tabBar = m_tabBarController;
    m_tabBarController = nullptr;
    m_modalPresenter->dismissAllPresentedFrom(tabBar);
    if (m_window->centralWidget() == tabBar)
        m_window->takeCentralWidget();
    retire(tabBar);
}

void AppDelegate::showBackgroundImage()
{
    if (!m_backgroundImageView)
        loadBackgroundImage();
    setBackgroundImageViewImage();
    m_backgroundImageView->show();
    m_backgroundImageView->raise();
}

void AppDelegate::loadBackgroundImage()
{
    auto* picture = new QLabel(m_window.get());
    picture->setObjectName(QStringLiteral("startupPicture"));
    picture->setGeometry(m_window->rect());
    m_backgroundImageView = picture;
    didChangeStatusBarOrientation();
}

void AppDelegate::removeBackgroundImageLater()
{
    QTimer::singleShot(kRemoveBackgroundImageDelayMs, this, [this] {
        if (m_backgroundImageView)
            m_backgroundImageView->hide();
    });
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window.get() && event->type() == QEvent::Resize)
        didChangeStatusBarOrientation();
    // Kept as the window closes: the program may end with it, before this object goes.
    if (watched == m_window.get() && event->type() == QEvent::Close)
        windowplacement::save(m_window.get());
    return QObject::eventFilter(watched, event);
}

// ---- life cycle ----

AppLifeCycle* AppDelegate::lifeCycle() const
{
    return m_lifeCycle;
}

void AppDelegate::applicationDidBecomeActive()
{
    NotificationCenter::defaultCenter().post(notifications::kITunesUpdateDataNotification);
}

void AppDelegate::applicationDidEnterBackground()
{
    // A program in the background may be ended without notice: its choices reach the disk now.
    if (m_dataProvider) {
        if (const std::shared_ptr<SettingsHandler> settings = m_dataProvider->settingsHandler())
            (void)settings->flush();
    }
    const std::shared_ptr<UserAccount> account = lastAccount();
    if (!account || !account->hasPassword() || !m_tabBarController || m_authViewController)
        return;
    auto* lock = new AuthenticationViewController;
    m_authViewController = lock;
    showWindowTitle();
    if (QWidget* popovers = controllerForHidePopover()) {
        if (auto* screen = qobject_cast<UIBaseViewController*>(popovers))
            screen->hideAllPopover();
    }
    // Without animation, so it already covers the interface while the program is away. It
    // hangs on the tab bar itself, not on a sheet that could close under it, and stays in front
    // of whatever is presented until the unlock.
    m_modalPresenter->presentOnTop(lock, m_tabBarController);
}

void AppDelegate::applicationWillEnterForeground()
{
    // With the PIN gate up the refresh waits for the unlock, which runs it.
    if (m_dataProvider && !m_authViewController)
        QTimer::singleShot(kUpdateDataDelayMs, this, [this] { updateData(); });
}

// ---- login and lock ----

void AppDelegate::didAuthentication()
{
    if (m_navControllerForAuthView) {
        NavigationController* navigation = m_navControllerForAuthView;
        m_navControllerForAuthView = nullptr;
        if (m_window->centralWidget() == navigation)
            m_window->takeCentralWidget();
        retire(navigation);
    }
    // The user chose this profile: a failure before is no reason to refuse it now.
    m_failedProfileKey.clear();

    const std::shared_ptr<UserAccount> account = lastAccount();
    const bool sameProfile =
        account && m_dataProvider && account->primaryKey() == m_dataProvider->accountPrimaryKey();
    if (sameProfile) {
        if (m_tabBarController) {
            if (m_backgroundImageView)
                m_backgroundImageView->hide();
            if (m_authViewController)
                m_modalPresenter->dismissModal(m_authViewController, true);
            releaseAuthViewController();
            if (!m_needOpenImportedOfx.isEmpty()) {
                const QString name = std::exchange(m_needOpenImportedOfx, QString());
                QTimer::singleShot(kShowLoadedOfxDelayMs, this,
                                   [this, name] { showLoadedOfx(name); });
            }
            QTimer::singleShot(kUpdateDataDelayMs, this, [this] { updateData(); });
        } else {
            releaseAuthViewController();
            QTimer::singleShot(kReloadInterfaceDelayMs, this, [this] { loadInterface(); });
        }
        return;
    }

    if (m_backgroundImageView)
        m_backgroundImageView->hide();
    if (m_authViewController)
        m_modalPresenter->dismissModal(m_authViewController, true);
    releaseAuthViewController();
    tearDownTabBar();
    loadInterface();
}

void AppDelegate::releaseAuthViewController()
{
    AuthenticationViewController* screen = m_authViewController;
    m_authViewController = nullptr;
    showWindowTitle();
    // A screen still held by a stack or a modal layer goes with its holder.
    if (screen && !screen->parentWidget())
        retire(screen);
}

void AppDelegate::showForgotPassword()
{
    if (m_authViewController)
        m_authViewController->showForgotPassword();
}

std::shared_ptr<UserAccount> AppDelegate::lastAccount() const
{
    return m_accountProvider ? m_accountProvider->lastAccount() : nullptr;
}

void AppDelegate::setLastAccountInMemory(std::shared_ptr<UserAccount> account)
{
    if (m_accountProvider)
        m_accountProvider->setLastAccount(std::move(account));
}

void AppDelegate::setChosenProfileKey(const QString& key)
{
    if (m_chosenProfileKey == key)
        return;
    m_chosenProfileKey = key;
    showWindowTitle();
}

// ---- accessors ----

QMainWindow* AppDelegate::window() const
{
    return m_window.get();
}

std::shared_ptr<DatabaseProvider> AppDelegate::dataProvider() const
{
    return m_dataProvider;
}

std::shared_ptr<AccountDataProvider> AppDelegate::accountProvider() const
{
    return m_accountProvider;
}

TabBarViewController* AppDelegate::tabBarController() const
{
    return m_tabBarController;
}

AuthenticationViewController* AppDelegate::authViewController() const
{
    return m_authViewController;
}

NavigationController* AppDelegate::navControllerForAuthView() const
{
    return m_navControllerForAuthView;
}

WaitView* AppDelegate::waitView() const
{
    return m_waitView;
}

WaitViewController* AppDelegate::waitViewController() const
{
    return m_waitViewController;
}

QLabel* AppDelegate::backgroundImageView() const
{
    return m_backgroundImageView;
}

AppShellHooks* AppDelegate::shellHooks() const
{
    return m_shellHooks.get();
}

AppModalPresenter* AppDelegate::modalPresenter() const
{
    return m_modalPresenter.get();
}

void AppDelegate::setProviderFactory(ProviderFactory factory)
{
    m_providerFactory = std::move(factory);
}

void AppDelegate::setIdleTimerDisabled(bool disabled)
{
    m_idleTimerDisabled = disabled;
}

// ---- uncaught exceptions ----

void AppDelegate::installUncaughtExceptionHandler()
{
    std::set_terminate(&terminateHandler);
}

void AppDelegate::reportUncaughtException(const QString& description)
{
    Analytics::instance().logError(QStringLiteral("Uncaught"), QStringLiteral("Crash!"),
                                   description);
}

} // namespace dorvask
