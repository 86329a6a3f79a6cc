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

// A function-local static is built on first use, so the slot is ready even for a caller that runs
// during static initialisation.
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
    // Tested and filled under one lock, so two threads asking first at the same time get the same
    // recorder. The returned shared_ptr keeps the hooks alive for the caller even if setCurrent()
    // replaces them meanwhile.
    if (!s.hooks)
        s.hooks = std::make_shared<RecordingShellHooks>();
    return s.hooks;
}

void ShellHooks::setCurrent(std::shared_ptr<ShellHooks> hooks)
{
    // Declared before the inner block so that it outlives the lock taken there.
    std::shared_ptr<ShellHooks> previous;
    {
        HooksSlot& s = slot();
        QMutexLocker lock(&s.mutex);
        previous = std::exchange(s.hooks, std::move(hooks));
    }
    // The old hooks go outside the lock, in case their destructor asks for the current ones.
}

void ShellHooks::showErrorAlertUntilDismissed(const QString& text,
                                              std::function<void()> /*dismissed*/)
{
    // A virtual call, so the alert reaches whatever the derived class shows.
    showErrorAlertWihMessage(text);
}

void ShellHooks::showBugReportAlertWithMessage(const BugReportOffer& report)
{
    showAlertWithMessage(report.message);
}

void ShellHooks::showSavedFilesAlert(const QString& text, const QStringList& /*paths*/)
{
    showErrorAlertWihMessage(text);
}

void RecordingShellHooks::showSavedFilesAlert(const QString& text, const QStringList& paths)
{
    // Called before the lock below, since it takes m_mutex itself and would deadlock under it. The
    // qualified name keeps a further subclass's override from being entered.
    RecordingShellHooks::showErrorAlertWihMessage(text);
    QMutexLocker lock(&m_mutex);
    m_savedFiles.append(paths);
}

QList<QStringList> RecordingShellHooks::savedFiles() const
{
    QMutexLocker lock(&m_mutex);
    return m_savedFiles;
}

void RecordingShellHooks::showErrorAlertUntilDismissed(const QString& text,
                                                       std::function<void()> dismissed)
{
    RecordingShellHooks::showErrorAlertWihMessage(text);
    // An empty function is never stored, so dismissErrorAlerts() can call its entries unchecked.
    if (!dismissed)
        return;
    QMutexLocker lock(&m_mutex);
    m_waitingDismissals.append(std::move(dismissed));
}

void RecordingShellHooks::dismissErrorAlerts()
{
    QList<std::function<void()>> waiting;
    {
        QMutexLocker lock(&m_mutex);
        // Swapping empties the list first: a dismissal that shows another waiting alert adds to
        // the fresh list, and that one stays until the next call.
        waiting.swap(m_waitingDismissals);
    }
    // Outside the lock: a dismissal may show the next alert.
    for (const std::function<void()>& dismissed : std::as_const(waiting))
        dismissed();
}

void RecordingShellHooks::showErrorAlertWihMessage(const QString& text)
{
    QMutexLocker lock(&m_mutex);
    m_errorAlerts.append(text);
    // An alert takes the wait window down unless hiding is disabled: shown with m_hideDisabled
    // false gives false, shown with it true stays true. m_hideCount is left alone, as it counts
    // hideWaitWindow() calls.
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
    // The call is recorded either way, but takes effect only while hiding is enabled: disable,
    // hide, enable, hide leaves two "hide" entries and a count of 1.
    if (!m_hideDisabled) {
        ++m_hideCount;
        m_waitWindowShown = false;
        m_waitCancel = nullptr;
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
    // A flag, not a depth: one enable undoes any number of disables. A hide ignored earlier is not
    // made up for here.
    m_hideDisabled = false;
    record(QStringLiteral("enable hide"));
}

void RecordingShellHooks::showAlertOffer(AlertOffer offer)
{
    QMutexLocker lock(&m_mutex);
    m_waitWindowShown = m_waitWindowShown && m_hideDisabled;
    // Recorded before the move below, which takes the title out of offer.
    record(QStringLiteral("offer %1: ").arg(offer.tag) + offer.title);
    m_offers.append(std::move(offer));
    // Runs parallel to m_offers; both must grow together, since answerOffer() uses one index for
    // the two.
    m_offerAnswered.append(false);
}

void RecordingShellHooks::showBugReportAlertWithMessage(const BugReportOffer& report)
{
    QMutexLocker lock(&m_mutex);
    m_waitWindowShown = m_waitWindowShown && m_hideDisabled;
    record(QStringLiteral("report: ") + report.message);
    m_bugReports.append(report);
}

QList<BugReportOffer> RecordingShellHooks::bugReports() const
{
    QMutexLocker lock(&m_mutex);
    return m_bugReports;
}

void RecordingShellHooks::showForgotPassword()
{
    QMutexLocker lock(&m_mutex);
    ++m_forgotPasswordCount;
    record(QStringLiteral("forgot password"));
}

void RecordingShellHooks::restoreBackup()
{
    QMutexLocker lock(&m_mutex);
    record(QStringLiteral("restore backup"));
}

void RecordingShellHooks::reloadAccount()
{
    QMutexLocker lock(&m_mutex);
    record(QStringLiteral("reload account"));
}

void RecordingShellHooks::showWhatsNewAlertIfNeed()
{
    QMutexLocker lock(&m_mutex);
    record(QStringLiteral("whats new"));
}

void RecordingShellHooks::showFirstRunAlert()
{
    QMutexLocker lock(&m_mutex);
    record(QStringLiteral("first run"));
}

void RecordingShellHooks::showGetDorvask()
{
    QMutexLocker lock(&m_mutex);
    record(QStringLiteral("get dorvask"));
}

void RecordingShellHooks::sendAnalyticsStatisticsDataIfNeed()
{
    QMutexLocker lock(&m_mutex);
    record(QStringLiteral("analytics statistics"));
}

void RecordingShellHooks::showSyncIndicator()
{
    QMutexLocker lock(&m_mutex);
    ++m_syncIndicatorCount;
    // A running total that hides and clears leave alone: show, show, hide gives a current count of
    // 1 and a total of 2.
    ++m_syncIndicatorShownCount;
}

void RecordingShellHooks::hideSyncIndicator()
{
    QMutexLocker lock(&m_mutex);
    if (m_syncIndicatorCount > 0)
        --m_syncIndicatorCount;
}

void RecordingShellHooks::clearSyncIndicator()
{
    QMutexLocker lock(&m_mutex);
    m_syncIndicatorCount = 0;
}

void RecordingShellHooks::refreshSyncIndicator() {}

int RecordingShellHooks::indicatorShowSyncRun() const
{
    // No lock here, because syncIndicatorCount() takes it.
    return syncIndicatorCount();
}

int RecordingShellHooks::syncIndicatorCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_syncIndicatorCount;
}

int RecordingShellHooks::syncIndicatorShownCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_syncIndicatorShownCount;
}

void RecordingShellHooks::setIdleTimerDisabled(bool disabled)
{
    QMutexLocker lock(&m_mutex);
    m_idleTimerSwitches.append(disabled);
}

void RecordingShellHooks::setWaitCancel(std::function<void()> cancel)
{
    QMutexLocker lock(&m_mutex);
    m_waitCancel = std::move(cancel);
}

bool RecordingShellHooks::pressWaitCancel()
{
    std::function<void()> cancel;
    {
        QMutexLocker lock(&m_mutex);
        // Taken out before it is called, so a second press, even from within cancel, finds nothing
        // and returns false.
        cancel = std::exchange(m_waitCancel, nullptr);
    }
    if (!cancel)
        return false;
    cancel();
    return true;
}

bool RecordingShellHooks::hasWaitCancel() const
{
    QMutexLocker lock(&m_mutex);
    return bool(m_waitCancel);
}

bool RecordingShellHooks::isIdleTimerDisabled() const
{
    QMutexLocker lock(&m_mutex);
    // The latest setting counts; with none made yet the answer is false, and last() is not reached
    // on an empty list.
    return !m_idleTimerSwitches.isEmpty() && m_idleTimerSwitches.last();
}

QList<bool> RecordingShellHooks::idleTimerSwitches() const
{
    QMutexLocker lock(&m_mutex);
    return m_idleTimerSwitches;
}

bool RecordingShellHooks::answerOffer(int n, int buttonIndex, const QString& text)
{
    std::function<void(int, int)> answer;
    std::function<void(int, int, const QString&)> answerWithText;
    int tag = 0;
    {
        QMutexLocker lock(&m_mutex);
        if (n < 0 || n >= m_offers.size() || m_offerAnswered.at(n))
            return false;
        // Marked before the answer runs, so answering the same offer again from inside it returns
        // false. The functions are copied out because an answer that shows another offer may
        // reallocate m_offers.
        m_offerAnswered[n] = true;
        answer = m_offers.at(n).answer;
        answerWithText = m_offers.at(n).answerWithText;
        tag = m_offers.at(n).tag;
    }
    // Outside the lock: the answer may show the next alert.
    if (answerWithText)
        answerWithText(tag, buttonIndex, text);
    else if (answer)
        answer(tag, buttonIndex);
    // Also true when the offer carried neither function. buttonIndex is passed on without a check
    // against the offer's buttons.
    return true;
}

QList<AlertOffer> RecordingShellHooks::offers() const
{
    QMutexLocker lock(&m_mutex);
    QList<AlertOffer> copies = m_offers;
    // Iterating the non-const copy detaches it, so m_offers keeps its functions for answerOffer().
    for (AlertOffer& offer : copies) {
        offer.answer = nullptr;
        offer.answerWithText = nullptr;
    }
    return copies;
}

int RecordingShellHooks::forgotPasswordCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_forgotPasswordCount;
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

// Alerts, offers and counters stay, so the indices answerOffer() takes do not shift.
void RecordingShellHooks::forgetCalls()
{
    QMutexLocker lock(&m_mutex);
    m_calls.clear();
    m_waitWindowTypes.clear();
}

// The caller must hold m_mutex. Logging happens under it too, so logMessage() must not lead back
// into these hooks on the same thread.
void RecordingShellHooks::record(const QString& call)
{
    m_calls.append(call);
    logMessage(QStringLiteral("Shell hook: ") + call);
}

} // namespace dorvask
