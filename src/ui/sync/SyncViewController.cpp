/*
 * Hosts a SyncPicker in a form sheet. Each new appearance of the screen, like a tap on the search
 * button, puts up the wait window and starts the picker after a short delay; the same picker is
 * used again on later starts. The peer list and the first-sync question are put up over the
 * screen, at most one of each, and a question taken down unanswered still gets its callback
 * called. Leaving or closing the screen cancels the sync, while minimising the window does not.
 * Calls that disable hiding of the wait window must be matched by calls that enable it again.
 */
#include "ui/sync/SyncViewController.h"

#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "platform/Analytics.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/sync/PeerPickerView.h"

#include <QHideEvent>
#include <QShowEvent>
#include <QTextEdit>
#include <QTimer>

namespace dorvask {

namespace {

constexpr int kWaitSync = 14;
// The pause between asking for the wait window and the work behind it, in which the event loop can
// paint the window.
constexpr int kStepDelayMs = 100;
constexpr double kPickerMargin = 20;

} // namespace

QString SyncViewController::discoveryPortKey()
{
    return QStringLiteral("DeviceSyncDiscoveryPort");
}

QString SyncViewController::syncPortKey()
{
    return QStringLiteral("DeviceSyncPort");
}

// The sync port falls back to the discovery port: with discovery at 5000 and no sync port,
// listenPort is 5000 as well. With neither stored, both are 0.
SyncPickerContext SyncViewController::defaultContext()
{
    SyncPickerContext context;
    const auto portOf = [](const QString& key) -> quint16 {
        const qint64 port = UserDefaults::standard().integerForKey(key);
        // The test is made on the 64-bit value before it is narrowed, since a cast would turn
        // 65537 into port 1. A stored value out of range counts as not set.
        return port > 0 && port <= 65535 ? quint16(port) : 0;
    };
    context.discoveryPort = portOf(discoveryPortKey());
    const quint16 syncPort = portOf(syncPortKey());
    context.listenPort = syncPort != 0 ? syncPort : context.discoveryPort;
    return context;
}

// Only stores the context and the sheet's settings. The widgets are made in loadView(), so code
// that can run earlier has to test for them.
SyncViewController::SyncViewController(QWidget* parent, SyncPickerContext context)
    : UIBaseViewController(parent)
    , m_context(std::move(context))
{
    setObjectName(QStringLiteral("SyncViewController"));
    setControllerType(kControllerTypeFormSheet);
    setShowNavigationItem(true);
    setTitleText(Strings::text("SyncLabelTitle"));
}

SyncViewController::~SyncViewController()
{
    // The picker may still call back into the screen while it closes its session.
    if (m_syncPicker)
        m_syncPicker->clearSession();
    // Released in the destructor's body, while the screen's members are still alive, and not
    // during their own destruction.
    m_syncPicker.reset();
}

void SyncViewController::loadView()
{
    UIBaseViewController::loadView();
    m_closeButton =
        UIConfiguration::buttonWithFrame(QRectF(14, 14, 80, 26), Strings::text("CloseButtonTitle"));
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setFixedSize(80, 26);
    connect(m_closeButton, &UIThemeButton::clicked, this, &SyncViewController::closeButtonClick);
    if (UIBaseNavigationItem* bar = topNavigationItemView())
        bar->setLeftView(m_closeButton);

    m_infoTextView = new QTextEdit(this);
    m_infoTextView->setObjectName(QStringLiteral("infoTextView"));
    m_infoTextView->setGeometry(20, 100, 500, 250);
    m_infoTextView->setReadOnly(true);
    m_infoTextView->setFrameStyle(0);
    m_infoTextView->setFont(UIConfiguration::boldSystemFontOfSize(15));
    // Dark text: the sheet is a light beige here, where white would not read.
    const QString textStyle = QStringLiteral("background: transparent; color: %1;")
                                  .arg(UIConfiguration::titleStringColor().name());
    m_infoTextView->setStyleSheet(QStringLiteral("QTextEdit { %1 }").arg(textStyle));
    m_infoTextView->setPlainText(Strings::text("SyncHelpText"));
    // QTextEdit::setAlignment() acts on the paragraphs of the selection, so the whole text is
    // selected first. Moving the cursor afterwards drops the selection, which would otherwise stay
    // highlighted.
    m_infoTextView->selectAll();
    m_infoTextView->setAlignment(Qt::AlignCenter);
    m_infoTextView->moveCursor(QTextCursor::Start);
    // loadView() can run from showEvent(), when the screen is already visible, and Qt does not
    // show a child added then by itself.
    m_infoTextView->show();

    // The rest is placed from the help text's geometry: it ends at 100 + 250 = 350, so the button
    // starts at 400 and the outcome label at 440.
    const QRect help = m_infoTextView->geometry();
    m_syncButton = UIConfiguration::buttonWithFrame(
        QRectF(75, help.y() + help.height() + 50, 390, 28), Strings::text("SearchType"));
    m_syncButton->setObjectName(QStringLiteral("syncButton"));
    m_syncButton->setParent(this);
    m_syncButton->setGeometry(75, help.y() + help.height() + 50, 390, 28);
    connect(m_syncButton, &UIThemeButton::clicked, this, &SyncViewController::syncButtonTap);
    m_syncButton->show();

    // How the last attempt ended stays on the screen after its alert is gone.
    m_outcomeLabel = new QLabel(this);
    m_outcomeLabel->setObjectName(QStringLiteral("outcomeLabel"));
    m_outcomeLabel->setWordWrap(true);
    m_outcomeLabel->setAlignment(Qt::AlignCenter);
    m_outcomeLabel->setFont(UIConfiguration::boldSystemFontOfSize(15));
    m_outcomeLabel->setStyleSheet(QStringLiteral("QLabel { %1 }").arg(textStyle));
    m_outcomeLabel->setGeometry(20, help.y() + help.height() + 90, 500, 60);
    m_outcomeLabel->hide();

    const auto hooks = ShellHooks::current();
    hooks->disableHideWaitWindow();
    hooks->showWaitWindowWithType(kWaitSync);
    // With this screen as its context the timer's call is dropped if the screen is destroyed
    // before the delay is over.
    QTimer::singleShot(kStepDelayMs, this, &SyncViewController::createSyncPicker);
}

void SyncViewController::createSyncPicker()
{
    // On the first appearance both the timer set in loadView() and the one set in syncButtonTap()
    // lead here. The first to arrive makes the picker and the other finds it made.
    if (m_syncPicker)
        return;
    // Logged when a picker is made, so further taps on the search button do not log it again.
    Analytics::instance().logEvent(QStringLiteral("BluetoothSyncRun"));
    m_syncPicker = std::make_unique<SyncPicker>(this, m_context);
    connect(m_syncPicker.get(), &SyncPicker::finished, this, &SyncViewController::showOutcome);
    const auto hooks = ShellHooks::current();
    hooks->enableHideWaitWindow();
    hooks->hideWaitWindow();
}

void SyncViewController::showEvent(QShowEvent* event)
{
    UIBaseViewController::showEvent(event);
    loadViewIfNeeded();
    // The window coming back from the task bar is no new appearance: a sync under way goes on.
    if (event->spontaneous())
        return;
    // Every appearance brings the picker up, without a tap.
    syncButtonTap();
}

void SyncViewController::hideEvent(QHideEvent* event)
{
    UIBaseViewController::hideEvent(event);
    // Minimising the window leaves the sync running; only leaving the screen ends it.
    if (event->spontaneous())
        return;
    // A user who leaves in the middle cancels: the other side is told so.
    if (m_syncPicker)
        m_syncPicker->cancelSync();
    // The screen can be left before the delayed step has run, so the wait window is released here
    // as well.
    const auto hooks = ShellHooks::current();
    hooks->enableHideWaitWindow();
    hooks->hideWaitWindow();
}

void SyncViewController::resizeEvent(QResizeEvent* event)
{
    UIBaseViewController::resizeEvent(event);
    placePeerPicker();
}

void SyncViewController::syncButtonTap()
{
    const auto hooks = ShellHooks::current();
    hooks->disableHideWaitWindow();
    hooks->showWaitWindowWithType(kWaitSync);
    QTimer::singleShot(kStepDelayMs, this, &SyncViewController::startPicker);
}

// Runs after the delay set in syncButtonTap(). createSyncPicker() returns at once when a picker
// exists, so m_syncPicker is set in either case.
void SyncViewController::startPicker()
{
    createSyncPicker();
    m_syncPicker->startPicker();
    const auto hooks = ShellHooks::current();
    hooks->enableHideWaitWindow();
    hooks->hideWaitWindow();
}

void SyncViewController::closeButtonClick()
{
    // An open question is settled before the sync is cancelled, so its callback runs while the
    // picker is still at work. Hiding the screen leads to hideEvent(), which calls cancelSync()
    // again, so that call has to bear being repeated.
    hideFirstSyncQuestion();
    if (m_syncPicker) {
        m_syncPicker->cancelSync();
        m_syncPicker->escapeViewController();
    }
    if (NavigationController* stack = navigationController();
        stack != nullptr && stack->topViewController() == this)
        stack->popViewController(true);
    else
        backButtonClick();
}

void SyncViewController::showPeerPicker(PeerSession& session)
{
    // Takes down an earlier view first, since it may belong to another session and only one is
    // tracked.
    dismissPeerPicker();
    m_peerPicker = new PeerPickerView(
        session,
        [this] {
            // The view goes before the picker is told, so that a new peer view put up during that
            // call would not be taken down here.
            dismissPeerPicker();
            if (m_syncPicker)
                m_syncPicker->peerPickerControllerDidCancel();
        },
        this);
    placePeerPicker();
    m_peerPicker->show();
    m_peerPicker->raise();
}

void SyncViewController::dismissPeerPicker()
{
    if (m_peerPicker) {
        m_peerPicker->hide();
        // This can run from a click on the view's own Cancel button, and deleting the view at once
        // would destroy the button while it is still emitting. The view is hidden because it lives
        // on until the event loop deletes it.
        m_peerPicker->deleteLater();
        m_peerPicker = nullptr;
    }
}

void SyncViewController::placePeerPicker()
{
    // No layout holds the view, so this runs again at each resize. In a screen of 540 by 600 it
    // starts at (20, 60) and measures 500 by 520.
    if (m_peerPicker)
        m_peerPicker->setGeometry(rect().adjusted(int(kPickerMargin), int(kPickerMargin) + 40,
                                                  -int(kPickerMargin), -int(kPickerMargin)));
}

void SyncViewController::showFirstSyncQuestion(const FirstSyncQuestion& question,
                                               std::function<void(int)> answer)
{
    // Settles an earlier question with -1, so that its caller is not left without an answer. It
    // has to come before m_firstAnswer is set, or the new callback would be the one used up.
    hideFirstSyncQuestion();
    const auto orText = [](const QString& name, const char* key) {
        return name.isEmpty() ? Strings::text(key) : name;
    };
    // Empty names get a general wording. The texts below are filled by arg() with several strings
    // at once, which replaces all places in one pass, so a profile named %2 is shown as it is.
    const QString own = orText(question.ownProfile, "SyncThisProfile");
    const QString other = orText(question.otherProfile, "SyncOtherProfile");
    const QString computer = orText(question.otherComputer, "SyncOtherComputer");
    m_firstAnswer = std::move(answer);
    // Cancel is the alert's cancel button, so Escape and closing the window cancel too.
    m_firstQuestion = new UICustomAlertView(
        Strings::text("FirstSyncQuestionTitle").arg(own, other, computer),
        Strings::text("FirstSyncQuestionMessage").arg(own, other),
        Strings::text("CancelButtonTitle"),
        {Strings::text("SyncMerge"), Strings::text("SyncReplace").arg(own, other)}, this);
    m_firstQuestion->setObjectName(QStringLiteral("firstSyncQuestion"));
    m_firstQuestion->setTag(SyncPicker::kFirstQuestionTag);
    m_firstQuestion->setDeleteWhenAnswered(true);
    // The callback counts only the two choices: button 1 gives 0 for merge and button 2 gives 1
    // for replace. Any other button gives kFirstSyncCancel.
    connect(m_firstQuestion, &UICustomAlertView::clickedButtonAtIndex, this, [this](int button) {
        m_firstQuestion = nullptr;
        // The callback is moved out and the member cleared before the call, because the callback
        // may put up another question and store a new one.
        auto answerWith = std::move(m_firstAnswer);
        m_firstAnswer = nullptr;
        // Alert buttons: Cancel 0, Merge 1, Replace 2.
        const int index = button == 1 ? 0 : button == 2 ? 1 : SyncPicker::kFirstSyncCancel;
        if (answerWith)
            answerWith(index);
    });
    m_firstQuestion->showAlert();
}

void SyncViewController::hideFirstSyncQuestion()
{
    if (!m_firstQuestion)
        return;
    UICustomAlertView* alert = m_firstQuestion;
    m_firstQuestion = nullptr;
    // Without this, a click signal sent while the alert closes could answer the question a second
    // time.
    alert->disconnect(this);
    alert->hide();
    alert->deleteLater();
    // The answer -1 is neither 0 for merge nor 1 for replace, so taking the question down chooses
    // neither.
    auto answerWith = std::move(m_firstAnswer);
    m_firstAnswer = nullptr;
    if (answerWith)
        answerWith(-1);
}

void SyncViewController::showOutcome(bool success)
{
    if (!m_outcomeLabel || !m_syncPicker)
        return;
    m_outcomeLabel->setText(success ? Strings::text("SyncSuccess") : m_syncPicker->lastOutcome());
    // A failure that leaves no text in lastOutcome() hides the label, along with what an earlier
    // attempt had shown.
    m_outcomeLabel->setVisible(!m_outcomeLabel->text().isEmpty());
}

void SyncViewController::closeSyncScreen()
{
    // The sheet that holds the screen goes, without animation.
    NavigationController* stack = navigationController();
    // When the screen sits in a navigation stack, the stack is what the presenter is asked to
    // dismiss. If the presenter is absent or declines, the screen is popped, but only while it is
    // on top, so that no other screen is removed.
    QWidget* sheet = stack != nullptr ? static_cast<QWidget*>(stack) : this;
    if (const auto presenter = ModalPresenter::current();
        presenter && presenter->dismissModal(sheet, false))
        return;
    if (stack != nullptr && stack->topViewController() == this)
        stack->popViewController(true);
}

} // namespace dorvask
