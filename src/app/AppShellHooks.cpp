/*
 * Records shell calls through the recording base and then carries them out with the kit's alerts,
 * the usage statistics or the application delegate. Recording comes first and runs on the calling
 * thread; most delegate work then goes through withDelegate(), which moves it to the main thread
 * when needed. The sync count and the idle timer switch go to the delegate directly. Alerts have
 * the wait window taken down first and are given the delegate's window to sit over.
 */
#include "app/AppShellHooks.h"

#include "app/AppDelegate.h"
#include "app/UsageStatistics.h"
#include "foundation/Dispatch.h"
#include "ui/kit/WaitView.h"

#include <QMainWindow>

#include <utility>

namespace dorvask {

namespace {

// Runs fn with the delegate on the main thread: at once when called there, else queued.
template <class Fn>
void withDelegate(Fn&& fn)
{
    // On the main thread fn has finished when this returns; from a worker it may not have started,
    // so callers can't use it to bring a result back.
    if (isMainThread()) {
        if (AppDelegate* delegate = appDelegate())
            fn(*delegate);
        return;
    }
    // The queued task outlives the caller's stack frame, so fn is stored in it and the lambdas
    // passed in capture by value. The delegate is looked up when the task runs, not when it is
    // queued, so work that finds no delegate by then is dropped. This lambda isn't mutable, so fn
    // has to be callable as const.
    onMain([fn = std::forward<Fn>(fn)] {
        if (AppDelegate* delegate = appDelegate())
            fn(*delegate);
    });
}

// Alerts belong to the main window, so they sit over it and go with it.
QWidget* alertWindow()
{
    // Window access belongs to the main thread, so on any other thread the delegate isn't asked
    // and the result is null. Callers pass that null on as the alert's window.
    AppDelegate* delegate = isMainThread() ? appDelegate() : nullptr;
    return delegate ? delegate->window() : nullptr;
}

} // namespace

void AppShellHooks::showErrorAlertWihMessage(const QString& text)
{
    RecordingShellHooks::showErrorAlertWihMessage(text);
    withDelegate([](AppDelegate& delegate) { delegate.hideWaitWindow(); });
    presentErrorAlert(text, alertWindow());
}

void AppShellHooks::showErrorAlertUntilDismissed(const QString& text,
                                                 std::function<void()> dismissed)
{
    // Recorded as a plain error alert, so the record can't tell this call from
    // showErrorAlertWihMessage(), and `dismissed` leaves no trace in it.
    RecordingShellHooks::showErrorAlertWihMessage(text);
    withDelegate([](AppDelegate& delegate) { delegate.hideWaitWindow(); });
    presentErrorAlert(text, alertWindow(), std::move(dismissed));
}

void AppShellHooks::showAlertWithMessage(const QString& text)
{
    // Both calls name their class because an unqualified one would land in this override again and
    // recurse without end.
    RecordingShellHooks::showAlertWithMessage(text);
    // The kit's alert hides the wait window itself before it shows.
    KitShellHooks::showAlertWithMessage(text);
}

void AppShellHooks::showSavedFilesAlert(const QString& text, const QStringList& paths)
{
    RecordingShellHooks::showSavedFilesAlert(text, paths);
    withDelegate([](AppDelegate& delegate) { delegate.hideWaitWindow(); });
    presentSavedFilesAlert(text, paths, alertWindow());
}

void AppShellHooks::showAlertOffer(AlertOffer offer)
{
    // The record gets a copy with its callbacks cleared, so it can neither answer the offer nor
    // keep alive what the callbacks captured. The copy has to be made before `offer` is moved into
    // the alert below, which gets the callbacks intact.
    AlertOffer recorded = offer;
    recorded.answer = nullptr;
    recorded.answerWithText = nullptr;
    RecordingShellHooks::showAlertOffer(std::move(recorded));
    withDelegate([](AppDelegate& delegate) { delegate.hideWaitWindow(); });
    presentAlertOffer(std::move(offer), alertWindow());
}

void AppShellHooks::showBugReportAlertWithMessage(const BugReportOffer& report)
{
    RecordingShellHooks::showBugReportAlertWithMessage(report);
    // The kit's report question hides the wait window itself before it shows.
    KitShellHooks::showBugReportAlertWithMessage(report);
}

void AppShellHooks::showWaitWindowWithType(int type)
{
    RecordingShellHooks::showWaitWindowWithType(type);
    withDelegate([type](AppDelegate& delegate) { delegate.showWaitWindowWithType(type); });
}

void AppShellHooks::setSubText(const QString& text)
{
    RecordingShellHooks::setSubText(text);
    // The wait view is asked for when the task runs. If there is none at that moment the text is
    // recorded but shown nowhere. Progress and the cancel handler below follow the same rule.
    withDelegate([text](AppDelegate& delegate) {
        if (WaitView* view = delegate.waitView())
            view->setSubText(text);
    });
}

void AppShellHooks::setWaitProgress(qint64 done, qint64 total)
{
    RecordingShellHooks::setWaitProgress(done, total);
    // Both numbers travel in one task, so the view can't get a new `done` with an old `total`.
    withDelegate([done, total](AppDelegate& delegate) {
        if (WaitView* view = delegate.waitView())
            view->setProgress(done, total);
    });
}

void AppShellHooks::setWaitCancel(std::function<void()> cancel)
{
    // The handler is needed twice, for the record and for the view, so it is copied rather than
    // moved. Whatever it captured lives until the last copy is gone.
    RecordingShellHooks::setWaitCancel(cancel);
    withDelegate([cancel](AppDelegate& delegate) {
        if (WaitView* view = delegate.waitView())
            view->setCancelHandler(cancel);
    });
}

void AppShellHooks::hideWaitWindow()
{
    RecordingShellHooks::hideWaitWindow();
    withDelegate([](AppDelegate& delegate) { delegate.hideWaitWindow(); });
}

void AppShellHooks::disableHideWaitWindow()
{
    RecordingShellHooks::disableHideWaitWindow();
    // Takes the same route as hideWaitWindow(), so a worker that disables hiding and then hides
    // has both calls handled on the main thread.
    withDelegate([](AppDelegate& delegate) { delegate.disableHideWaitWindow(); });
}

void AppShellHooks::enableHideWaitWindow()
{
    RecordingShellHooks::enableHideWaitWindow();
    withDelegate([](AppDelegate& delegate) { delegate.enableHideWaitWindow(); });
}

void AppShellHooks::showForgotPassword()
{
    RecordingShellHooks::showForgotPassword();
    withDelegate([](AppDelegate& delegate) { delegate.showForgotPassword(); });
}

void AppShellHooks::restoreBackup()
{
    RecordingShellHooks::restoreBackup();
    withDelegate([](AppDelegate& delegate) { delegate.restoreBackup(); });
}

void AppShellHooks::reloadAccount()
{
    RecordingShellHooks::reloadAccount();
    withDelegate([](AppDelegate& delegate) { delegate.reloadAccount(); });
}

void AppShellHooks::showWhatsNewAlertIfNeed()
{
    RecordingShellHooks::showWhatsNewAlertIfNeed();
    withDelegate([](AppDelegate& delegate) { delegate.showWhatsNewAlertIfNeed(); });
}

void AppShellHooks::showFirstRunAlert()
{
    RecordingShellHooks::showFirstRunAlert();
    withDelegate([](AppDelegate& delegate) { delegate.showFirstRunAlert(); });
}

void AppShellHooks::showGetDorvask()
{
    RecordingShellHooks::showGetDorvask();
    withDelegate([](AppDelegate& delegate) { delegate.showGetDorvask(); });
}

void AppShellHooks::sendAnalyticsStatisticsDataIfNeed()
{
    RecordingShellHooks::sendAnalyticsStatisticsDataIfNeed();
    // Runs on the calling thread instead of going through withDelegate(): it needs no delegate,
    // and its callers are on the profile's loading queue.
    UsageStatistics::sendAnalyticsStatisticsDataIfNeed();
}

void AppShellHooks::showSyncIndicator()
{
    RecordingShellHooks::showSyncIndicator();
    // In order on the main thread, so a hide never overtakes its show.
    withDelegate([](AppDelegate& delegate) { delegate.showSyncIndicator(); });
}

void AppShellHooks::hideSyncIndicator()
{
    RecordingShellHooks::hideSyncIndicator();
    // From a worker this only queues the hide, so indicatorShowSyncRun() read straight afterwards
    // may still give the count from before it.
    withDelegate([](AppDelegate& delegate) { delegate.hideSyncIndicator(); });
}

void AppShellHooks::clearSyncIndicator()
{
    RecordingShellHooks::clearSyncIndicator();
    withDelegate([](AppDelegate& delegate) { delegate.clearSyncIndicator(); });
}

void AppShellHooks::refreshSyncIndicator()
{
    RecordingShellHooks::refreshSyncIndicator();
    withDelegate([](AppDelegate& delegate) { delegate.refreshSyncIndicator(); });
}

int AppShellHooks::indicatorShowSyncRun() const
{
    // The delegate's count is atomic, so any thread may read it.
    if (AppDelegate* delegate = appDelegate())
        return delegate->indicatorShowSyncRun();
    return RecordingShellHooks::indicatorShowSyncRun();
}

void AppShellHooks::setIdleTimerDisabled(bool disabled)
{
    RecordingShellHooks::setIdleTimerDisabled(disabled);
    // Called directly instead of being queued, so the switch is already set when this returns,
    // from a worker too.
    if (AppDelegate* delegate = appDelegate())
        delegate->setIdleTimerDisabled(disabled);
}

} // namespace dorvask
