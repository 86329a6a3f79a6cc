/*
 * Tests services that AppDelegate offers to the rest of the program: the wait overlay with its
 * lock against hiding, the count of running syncs with its indicator, and the choice of the screen
 * from which a modal one is presented. Each test makes its own AppDelegate and reads the results
 * back from it. Redraws of the indicator arrive through the main thread's event loop, so the
 * checks that count them poll instead of comparing at once. Alert windows left open are closed
 * after each test.
 */
#include "app/AppDelegate.h"
#include "app/AppModalPresenter.h"
#include "app/AppShellHooks.h"
#include "app/TabBarViewController.h"
#include "foundation/UserDefaults.h"
#include "logic/LogicRegistry.h"
#include "storage/AccountDataProvider.h"
#include "storage/SettingsKeys.h"
#include "support/TestDocuments.h"
#include "support/WaitForIdle.h"
#include "ui/kit/Messager.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseViewController.h"
#include "ui/kit/UICustomAlertView.h"
#include "ui/kit/WaitView.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

using namespace dorvask;

namespace {

// Counts its redraws and where they ran.
class RecordingIndicator : public QObject, public ShowiCloudIndicatorDelegate
{
public:
    void reloadSyncIndicator() override
    {
        ++redraws;
        // The comparison adds 1 for a call outside the application's thread. Plain ints are enough
        // under the rule being tested, that redraws run on the main thread.
        offMainThread += QThread::currentThread() != qApp->thread();
    }
    int redraws = 0;
    int offMainThread = 0;
};

void closeAlerts()
{
    // The tests keep no pointers to the alerts they cause, so these are found among the top-level
    // widgets. The list is a copy, and closing a window does not disturb the loop.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* alert = qobject_cast<UICustomAlertView*>(widget))
            alert->close();
    }
}

} // namespace

class DelegateServicesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void waitWindowStaysWhileHidingIsDisabled();
    void overlayIsCentredOnTheWindow_data();
    void overlayIsCentredOnTheWindow();
    void syncCountIsSafeFromManyThreads();
    void syncIndicatorIsHeldWeakly();
    void modalScreensArePresentedFromTheTopmostOne_data();
    void modalScreensArePresentedFromTheTopmostOne();
};

void DelegateServicesTest::initTestCase()
{
    registerLogics();
}

// Qt Test calls this after each test function and each data row, also after a failure, so an alert
// cannot stay open into the next one.
void DelegateServicesTest::cleanup()
{
    closeAlerts();
}

void DelegateServicesTest::waitWindowStaysWhileHidingIsDisabled()
{
    AppDelegate delegate;
    QVERIFY(delegate.didFinishLaunching());
    QVERIFY(delegate.isWaitWindowShown());
    QCOMPARE(delegate.waitView()->type(), AppDelegate::kStartupWaitType);

    // Another type than the start-up overlay's, so the check below can tell which of the two is
    // up.
    delegate.showWaitWindowWithType(14);
    // Called twice so that a lock which counted its calls would still hold after the single enable
    // below, and the hide would fail the test.
    delegate.disableHideWaitWindow();
    delegate.disableHideWaitWindow();
    Messager::showErrorAlertWihMessage(QStringLiteral("Something went wrong"));

    QVERIFY(delegate.isWaitWindowShown());
    QCOMPARE(delegate.waitView()->type(), 14);
    // The idle timer goes with the overlay: disabled while it is up, enabled again once it is
    // hidden.
    QVERIFY(delegate.isIdleTimerDisabled());

    // One enable undoes both disables, and the next hide takes the overlay down.
    delegate.enableHideWaitWindow();
    // Enabling lifts the lock and nothing more; a hide that was held back is not made up for, so
    // it takes another call.
    QVERIFY(delegate.isWaitWindowShown());
    delegate.hideWaitWindow();
    QVERIFY(!delegate.isWaitWindowShown());
    QVERIFY(!delegate.isIdleTimerDisabled());

    // An alert through the hooks takes a shown overlay down once hiding is allowed.
    delegate.showWaitWindowWithType(5);
    ShellHooks::current()->showErrorAlertWihMessage(QStringLiteral("Once more"));
    QVERIFY(!delegate.isWaitWindowShown());
}

void DelegateServicesTest::overlayIsCentredOnTheWindow_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QRectF>("panel");

    // Centred means (1024 - 200) / 2 = 412 across and (768 - 110) / 2 = 329 down, for a panel of
    // 200 by 110.
    QTest::newRow("landscape") << QSize(1024, 768) << QRectF(412, 329, 200, 110);
    // With the sides swapped: (768 - 200) / 2 = 284 and (1024 - 110) / 2 = 457.
    QTest::newRow("portrait") << QSize(768, 1024) << QRectF(284, 457, 200, 110);
}

void DelegateServicesTest::overlayIsCentredOnTheWindow()
{
    QFETCH(QSize, window);
    QFETCH(QRectF, panel);
    AppDelegate delegate;
    QVERIFY(delegate.didFinishLaunching());

    delegate.window()->resize(window);
    // The window system may carry out a resize later, so the size is polled; the timeout is an
    // upper limit, not a fixed wait.
    QTRY_COMPARE_WITH_TIMEOUT(delegate.window()->size(), window, 60000);

    // The start-up overlay follows the new shape; a new one is laid out on it too.
    QTRY_COMPARE_WITH_TIMEOUT(delegate.waitView()->activeRect(), panel, 60000);
    delegate.showWaitWindowWithType(7);
    // Compared without polling: a newly shown overlay has to be laid out by the time the call
    // returns.
    QCOMPARE(delegate.waitView()->activeRect(), panel);
    QCOMPARE(delegate.waitView()->geometry(), QRect(QPoint(0, 0), window));
    QCOMPARE(delegate.backgroundImageView()->geometry(), QRect(QPoint(0, 0), window));
}

void DelegateServicesTest::syncCountIsSafeFromManyThreads()
{
    AppDelegate delegate;
    RecordingIndicator indicator;
    delegate.setICloudIndicatorDelegate(&indicator);

    // In each thread a show comes before its hide, so however the threads interleave the count
    // does not fall below 0 and must end there. A lost update would leave it elsewhere.
    constexpr int kThreads = 4;
    constexpr int kPairs = 1000;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(QThread::create([&delegate] {
            for (int i = 0; i < kPairs; ++i) {
                delegate.showSyncIndicator();
                delegate.hideSyncIndicator();
            }
        }));
        threads.back()->start();
    }
    // The lambdas hold delegate by reference, so the threads have to end before it goes out of
    // scope.
    for (const std::unique_ptr<QThread>& thread : threads)
        QVERIFY(thread->wait(30000));

    QCOMPARE(delegate.indicatorShowSyncRun(), 0);
    // 4 threads x 1000 pairs x 2 calls make 8000 redraws, none of them merged. The waits above do
    // not run the event loop, so the queued ones are delivered while this polls.
    QTRY_COMPARE_WITH_TIMEOUT(indicator.redraws, kThreads * kPairs * 2, 60000);
    QCOMPARE(indicator.offMainThread, 0);

    // More hides than shows stay at 0 and still redraw.
    const int before = indicator.redraws;
    delegate.showSyncIndicator();
    delegate.hideSyncIndicator();
    delegate.hideSyncIndicator();
    delegate.hideSyncIndicator();
    QCOMPARE(delegate.indicatorShowSyncRun(), 0);
    // One show and three hides are 4 calls, while the count goes 1, 0, 0, 0.
    QTRY_COMPARE_WITH_TIMEOUT(indicator.redraws, before + 4, 60000);

    delegate.showSyncIndicator();
    delegate.showSyncIndicator();
    // Goes from 2 to 0 in one call, where hiding would take two.
    delegate.clearSyncIndicator();
    QCOMPARE(delegate.indicatorShowSyncRun(), 0);
}

void DelegateServicesTest::syncIndicatorIsHeldWeakly()
{
    AppDelegate delegate;
    auto indicator = std::make_unique<RecordingIndicator>();
    delegate.setICloudIndicatorDelegate(indicator.get());
    delegate.showSyncIndicator();
    // Gone before the redraw reaches the main thread: nobody is called.
    indicator.reset();
    // Runs the event loop, so that a queued redraw gets its chance to reach the destroyed
    // indicator.
    QTest::qWait(20);

    QVERIFY(!delegate.iCloudIndicatorDelegate());
    // The count does not depend on the indicator: the sync that was shown still counts as running.
    QCOMPARE(delegate.indicatorShowSyncRun(), 1);
}

void DelegateServicesTest::modalScreensArePresentedFromTheTopmostOne_data()
{
    QTest::addColumn<bool>("firstIsNavigation");
    QTest::newRow("form sheet presents a second screen") << false;
    QTest::newRow("navigation controller presents a second screen") << true;
}

void DelegateServicesTest::modalScreensArePresentedFromTheTopmostOne()
{
    QFETCH(bool, firstIsNavigation);
    test::TestDocuments docs;
    UserDefaults::standard().setBool(false, settingskeys::kAutoUpdateCurrency);
    auto list = std::make_shared<AccountDataProvider>();
    {
        // Lives in an inner block so that it is gone before the wait at the end, while docs and
        // list still exist.
        AppDelegate delegate;
        delegate.setAccountProvider(list);
        delegate.loadPinOrInterface(false);
        TabBarViewController* tabs = delegate.tabBarController();
        QVERIFY(tabs);
        QCOMPARE(delegate.controllerForPresentModal(), tabs->currentWidget());

        QWidget* first = nullptr;
        if (firstIsNavigation) {
            first = new NavigationController(new UIBaseViewController);
        } else {
            auto* sheet = new UIBaseViewController;
            sheet->setControllerType(UIBaseViewController::kControllerTypeFormSheet);
            first = sheet;
        }
        delegate.showModalViewController(first);
        QCOMPARE(delegate.controllerForPresentModal(), first);

        auto* second = new UIBaseViewController;
        delegate.modalPresenter()->presentModal(second, first, true);

        // A plain second screen becomes the topmost one when a form sheet presented it. Over a
        // navigation controller the answer stays the controller itself.
        QCOMPARE(delegate.controllerForPresentModal(), firstIsNavigation ? first : second);

        // Taking the first one down takes what it presented with it.
        QVERIFY(delegate.modalPresenter()->dismissModal(first, true));
        QVERIFY(delegate.modalPresenter()->presentedScreens().isEmpty());
        QCOMPARE(delegate.controllerForPresentModal(), tabs->currentWidget());
    }
    // Background work has to be over before docs is destroyed at the end of the function.
    QVERIFY(test::waitForBackgroundIdle());
}

QTEST_MAIN(DelegateServicesTest)
#include "tst_delegateservices.moc"
