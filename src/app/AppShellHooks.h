#pragma once

#include "ui/kit/KitShellHooks.h"

namespace dorvask {

// The hooks the running program gives the layers below the screens: alerts appear as the
// kit's alerts (each after the wait window is taken down), and the wait window, PIN recovery,
// profile rebuilds and the what's-new and first-run pages reach the application delegate.
// Every call is also recorded, as the recording hooks do, so tests of the shell can read what
// happened. Without a delegate only the recording remains.
class AppShellHooks : public KitShellHooks
{
public:
    void showErrorAlertWihMessage(const QString& text) override;
    void showErrorAlertUntilDismissed(const QString& text,
                                      std::function<void()> dismissed) override;
    void showAlertWithMessage(const QString& text) override;
    void showSavedFilesAlert(const QString& text, const QStringList& paths) override;
    // The cancel button is index 0 (titled "CloseButtonTitle" when the offer gives no title)
    // and the others follow; the offer's answer is called once, with its tag and the chosen
    // index. Closing the alert counts as the cancel button.
    void showAlertOffer(AlertOffer offer) override;
    void showBugReportAlertWithMessage(const BugReportOffer& report) override;
    void showWaitWindowWithType(int type) override;
    void hideWaitWindow() override;
    void disableHideWaitWindow() override;
    void enableHideWaitWindow() override;
    void showForgotPassword() override;
    // These two may come from a worker; the delegate gets them on the main thread.
    void restoreBackup() override;
    void reloadAccount() override;
    void showWhatsNewAlertIfNeed() override;
    void showFirstRunAlert() override;
    // From the counting worker too; the delegate gets it on the main thread.
    void showGetDorvask() override;
    // On the open profile's loading queue: the usage statistics, when due.
    void sendAnalyticsStatisticsDataIfNeed() override;
    void showSyncIndicator() override;
    void hideSyncIndicator() override;
    void clearSyncIndicator() override;
    void refreshSyncIndicator() override;
    // The delegate's count; the recorded one without a delegate.
    [[nodiscard]] int indicatorShowSyncRun() const override;
    // Any thread: the delegate's switch is atomic.
    void setIdleTimerDisabled(bool disabled) override;
    void setSubText(const QString& text) override;
    void setWaitProgress(qint64 done, qint64 total) override;
    void setWaitCancel(std::function<void()> cancel) override;
};

} // namespace dorvask
