#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace dorvask {

// An alert that asks a question: a cancel button (index 0) and further buttons (1, 2, …).
// `answer` is called once, on the main thread, with the alert's tag and the index of the
// button the user chose.
struct AlertOffer
{
    QString title;
    QString message;
    QString cancelButtonTitle;
    QStringList otherButtonTitles;
    int tag = 0;
    std::function<void(int tag, int buttonIndex)> answer;
    // A masked line for a password between the texts and the buttons, its placeholder given.
    bool hasSecureTextField = false;
    QString secureTextPlaceholder;
    // Called instead of answer when set, with what was typed into the masked line (empty
    // without one). The text is handed over only here: it is never recorded or logged.
    std::function<void(int tag, int buttonIndex, const QString& text)> answerWithText;
};

// An error report offered to the user: the message, and what a mail would carry if the user
// agrees (the report message, the report data and the log file, each possibly empty).
struct BugReportOffer
{
    QString message;
    QString reportMessage;
    std::optional<QByteArray> reportData;
    QString logFileName;
};

// How the layers below the screens reach the shell's alerts and its wait window. The shell
// installs its own hooks at start-up; until then (and in every test) a recording one stands in.
// Callers use the hooks on the main thread only, except where a hook says otherwise.
class ShellHooks
{
public:
    virtual ~ShellHooks() = default;

    // An alert titled by the text, with one OK button. Hides the wait window first.
    virtual void showErrorAlertWihMessage(const QString& text) = 0;
    // The same alert; dismissed is called once, on the main thread, when the user has closed
    // it, so that a caller can fold what happens meanwhile into the alert on screen. The base
    // shows the plain alert and never calls dismissed.
    virtual void showErrorAlertUntilDismissed(const QString& text, std::function<void()> dismissed);
    // An alert without a title whose message is the text. Hides the wait window first.
    virtual void showAlertWithMessage(const QString& text) = 0;
    // After files were saved for the user: an alert titled by the text that names the files
    // and offers to show the folder they are in. Hides the wait window first. The base shows
    // the plain alert.
    virtual void showSavedFilesAlert(const QString& text, const QStringList& paths);
    // Hides the wait window first.
    virtual void showAlertOffer(AlertOffer offer) = 0;
    // An alert with the message that asks whether to mail an error report; agreeing mails the
    // report message, the report data and the log file (null or empty: no attachment). Hides
    // the wait window first. The base shows the message as a plain alert.
    virtual void showBugReportAlertWithMessage(const BugReportOffer& report);
    virtual void showWaitWindowWithType(int type) = 0;
    // Ignored while hiding is disabled.
    virtual void hideWaitWindow() = 0;
    virtual void disableHideWaitWindow() = 0;
    virtual void enableHideWaitWindow() = 0;

    // The screen on which the user recovers a forgotten PIN.
    virtual void showForgotPassword() = 0;

    // Tears the interface down and enters the profile gate again, which releases the open
    // profile's provider and opens the profile anew.
    virtual void restoreBackup() = 0;
    // Opens the last-used profile again, as after the start.
    virtual void reloadAccount() = 0;

    // The page about what this version brought, asked for once after an update. Nothing in
    // the base.
    virtual void showWhatsNewAlertIfNeed() {}
    // The page of the very first start, which offers the cloud. Nothing in the base.
    virtual void showFirstRunAlert() {}
    // The page that offers the program's editions for the user's other devices, on the third
    // counted day of use. Nothing in the base.
    virtual void showGetDorvask() {}
    // The shell's busy mark for synchronisation work: shown while any is running, a count that
    // never drops below 0. Callable from any thread. Nothing in the base.
    virtual void showSyncIndicator() {}
    virtual void hideSyncIndicator() {}
    // Sets the count to 0, and redraws the indicator without changing it.
    virtual void clearSyncIndicator() {}
    virtual void refreshSyncIndicator() {}
    // The count now; 0 in the base.
    [[nodiscard]] virtual int indicatorShowSyncRun() const { return 0; }
    // Sends the usage statistics when they are due. Called on the open profile's loading
    // queue, not the main thread, so an implementation hands anything visible to the main
    // thread itself. Nothing in the base.
    virtual void sendAnalyticsStatisticsDataIfNeed() {}
    // Keeps the inactivity lock from closing the profile while a backup or a restore runs.
    // Callable from any thread. Nothing in the base.
    virtual void setIdleTimerDisabled(bool /*disabled*/) {}
    // The wait window's second line, under its main text; empty removes it. Nothing in the
    // base.
    virtual void setSubText(const QString& /*text*/) {}
    // How far the work under the wait window has come: done of total (a total of 0 or less:
    // unknown, so no count is shown). Main thread. Nothing in the base.
    virtual void setWaitProgress(qint64 /*done*/, qint64 /*total*/) {}
    // A Cancel button on the wait window that calls cancel once when pressed; an empty
    // function takes it away, and so does hiding the wait window. Main thread. Nothing in the
    // base.
    virtual void setWaitCancel(std::function<void()> /*cancel*/) {}

    // Never null: a fresh recording hook is installed when none is set.
    static std::shared_ptr<ShellHooks> current();
    // A null argument puts a fresh recording hook back.
    static void setCurrent(std::shared_ptr<ShellHooks> hooks);

protected:
    ShellHooks() = default;
    ShellHooks(const ShellHooks&) = default;
    ShellHooks& operator=(const ShellHooks&) = default;
};

// Logs every call and keeps it, so that tests can read what was shown.
class RecordingShellHooks : public ShellHooks
{
public:
    void showErrorAlertWihMessage(const QString& text) override;
    // Recorded as an error alert; the alert counts as on screen until dismissErrorAlerts().
    void showErrorAlertUntilDismissed(const QString& text,
                                      std::function<void()> dismissed) override;
    void showAlertWithMessage(const QString& text) override;
    // Recorded as an error alert of the text; the paths are kept apart.
    void showSavedFilesAlert(const QString& text, const QStringList& paths) override;
    void showWaitWindowWithType(int type) override;
    void hideWaitWindow() override;
    void disableHideWaitWindow() override;
    void enableHideWaitWindow() override;
    void showAlertOffer(AlertOffer offer) override;
    void showBugReportAlertWithMessage(const BugReportOffer& report) override;
    void showForgotPassword() override;
    void restoreBackup() override;
    void reloadAccount() override;
    void showWhatsNewAlertIfNeed() override;
    void showFirstRunAlert() override;
    void showGetDorvask() override;
    void sendAnalyticsStatisticsDataIfNeed() override;
    void showSyncIndicator() override;
    void hideSyncIndicator() override;
    void clearSyncIndicator() override;
    void refreshSyncIndicator() override;
    [[nodiscard]] int indicatorShowSyncRun() const override;
    void setIdleTimerDisabled(bool disabled) override;
    void setWaitCancel(std::function<void()> cancel) override;

    // Presses the wait window's Cancel button, as the user would; false when it shows none.
    bool pressWaitCancel();
    [[nodiscard]] bool hasWaitCancel() const;

    // Chooses a button of the offer shown n-th (from 0), as the user would, after typing text
    // into its masked line; false when there is no such offer or it was already answered.
    bool answerOffer(int n, int buttonIndex, const QString& text = QString());
    // Closes every error alert that waits for its dismissal, as the user would, oldest first.
    void dismissErrorAlerts();

    [[nodiscard]] QStringList errorAlerts() const;
    // The files of every saved-files alert, in order.
    [[nodiscard]] QList<QStringList> savedFiles() const;
    [[nodiscard]] QStringList alerts() const;
    [[nodiscard]] QList<int> waitWindowTypes() const;
    // Hides that took effect: the ones asked for while hiding was disabled are not counted.
    [[nodiscard]] int hideCount() const;
    [[nodiscard]] bool isWaitWindowShown() const;
    // The offers shown, in order, without their answer functions.
    [[nodiscard]] QList<AlertOffer> offers() const;
    // The error reports offered, in order.
    [[nodiscard]] QList<BugReportOffer> bugReports() const;
    [[nodiscard]] int forgotPasswordCount() const;
    // The sync indicator's count now, and how often it was shown in all (not kept in calls():
    // a merge shows it once per record).
    [[nodiscard]] int syncIndicatorCount() const;
    [[nodiscard]] int syncIndicatorShownCount() const;
    // The screen-lock switch now, and every setting of it in order (not kept in calls()).
    [[nodiscard]] bool isIdleTimerDisabled() const;
    [[nodiscard]] QList<bool> idleTimerSwitches() const;
    // Every call in order, as "error: <text>", "alert: <text>", "offer <tag>: <title>",
    // "report: <message>", "wait <type>", "hide", "disable hide", "enable hide",
    // "forgot password", "restore backup", "reload account", "whats new", "first run",
    // "get dorvask", "analytics statistics".
    [[nodiscard]] QStringList calls() const;
    // Forgets the calls and wait windows recorded so far, as a fixture does once its set-up (a
    // profile's open under its checking window, say) is done.
    void forgetCalls();

private:
    void record(const QString& call);

    mutable QMutex m_mutex;
    QStringList m_errorAlerts;
    QList<QStringList> m_savedFiles;
    QStringList m_alerts;
    QList<int> m_waitWindowTypes;
    QStringList m_calls;
    QList<AlertOffer> m_offers;
    QList<BugReportOffer> m_bugReports;
    int m_syncIndicatorCount = 0;
    int m_syncIndicatorShownCount = 0;
    QList<bool> m_offerAnswered;
    QList<bool> m_idleTimerSwitches;
    QList<std::function<void()>> m_waitingDismissals;
    int m_forgotPasswordCount = 0;
    int m_hideCount = 0;
    bool m_hideDisabled = false;
    bool m_waitWindowShown = false;
    std::function<void()> m_waitCancel;
};

} // namespace dorvask
