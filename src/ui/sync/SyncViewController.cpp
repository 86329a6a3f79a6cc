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

#include <QMenu>
#include <QTextEdit>
#include <QTimer>

namespace dorvask {

namespace {

constexpr int kWaitSync = 14;
constexpr int kStepDelayMs = 100;
constexpr double kPickerMargin = 20;

} // namespace

QString SyncViewController::discoveryPortKey()
{
    return QStringLiteral("DeviceSyncDiscoveryPort");
}

SyncPickerContext SyncViewController::defaultContext()
{
    SyncPickerContext context;
    const qint64 port = UserDefaults::standard().integerForKey(discoveryPortKey());
    context.discoveryPort = port > 0 && port <= 65535 ? quint16(port) : 0;
    return context;
}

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
    m_infoTextView->setStyleSheet(
        QStringLiteral("QTextEdit { background: transparent; color: white; }"));
    m_infoTextView->setPlainText(Strings::text("SyncHelpText"));
    m_infoTextView->selectAll();
    m_infoTextView->setAlignment(Qt::AlignCenter);
    m_infoTextView->moveCursor(QTextCursor::Start);
    m_infoTextView->show();

    const QRect help = m_infoTextView->geometry();
    m_syncButton = UIConfiguration::buttonWithFrame(
        QRectF(75, help.y() + help.height() + 50, 390, 28), Strings::text("SearchType"));
    m_syncButton->setObjectName(QStringLiteral("syncButton"));
    m_syncButton->setParent(this);
    m_syncButton->setGeometry(75, help.y() + help.height() + 50, 390, 28);
    connect(m_syncButton, &UIThemeButton::clicked, this, &SyncViewController::syncButtonTap);
    m_syncButton->show();

    const auto hooks = ShellHooks::current();
    hooks->disableHideWaitWindow();
    hooks->showWaitWindowWithType(kWaitSync);
    QTimer::singleShot(kStepDelayMs, this, &SyncViewController::createSyncPicker);
}

void SyncViewController::createSyncPicker()
{
    if (m_syncPicker)
        return;
    Analytics::instance().logEvent(QStringLiteral("BluetoothSyncRun"));
    m_syncPicker = std::make_unique<SyncPicker>(this, m_context);
    const auto hooks = ShellHooks::current();
    hooks->enableHideWaitWindow();
    hooks->hideWaitWindow();
}

void SyncViewController::showEvent(QShowEvent* event)
{
    UIBaseViewController::showEvent(event);
    loadViewIfNeeded();
    // Every appearance brings the picker up, without a tap.
    syncButtonTap();
}

void SyncViewController::hideEvent(QHideEvent* event)
{
    UIBaseViewController::hideEvent(event);
    if (m_syncPicker)
        m_syncPicker->clearSession();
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
    if (m_syncPicker)
        m_syncPicker->escapeViewController();
    if (NavigationController* stack = navigationController();
        stack != nullptr && stack->topViewController() == this)
        stack->popViewController(true);
    else
        backButtonClick();
}

void SyncViewController::showPeerPicker(PeerSession& session)
{
    dismissPeerPicker();
    m_peerPicker = new PeerPickerView(
        session,
        [this] {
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
        m_peerPicker->deleteLater();
        m_peerPicker = nullptr;
    }
}

void SyncViewController::placePeerPicker()
{
    if (m_peerPicker)
        m_peerPicker->setGeometry(rect().adjusted(int(kPickerMargin), int(kPickerMargin) + 40,
                                                  -int(kPickerMargin), -int(kPickerMargin)));
}

void SyncViewController::showFirstSyncQuestion(std::function<void(int)> answer)
{
    hideFirstSyncQuestion();
    m_firstAnswer = std::move(answer);
    m_firstQuestion = new QMenu(this);
    m_firstQuestion->setObjectName(QStringLiteral("firstSyncQuestion"));
    m_firstQuestion->setProperty("tag", SyncPicker::kFirstQuestionTag);
    m_firstQuestion->setTitle(Strings::text("FirstSyncQuestionTitle"));
    m_firstQuestion->addSection(Strings::text("FirstSyncQuestionTitle"));
    QAction* merge = m_firstQuestion->addAction(Strings::text("SyncMerge"));
    QAction* replace = m_firstQuestion->addAction(Strings::text("SyncReplace"));
    connect(m_firstQuestion, &QMenu::triggered, this, [this, merge, replace](QAction* action) {
        const int index = action == merge ? 0 : action == replace ? 1 : -1;
        auto answerWith = std::move(m_firstAnswer);
        m_firstAnswer = nullptr;
        if (m_firstQuestion)
            m_firstQuestion->deleteLater();
        m_firstQuestion = nullptr;
        if (answerWith && index >= 0)
            answerWith(index);
    });
    m_firstQuestion->popup(mapToGlobal(rect().center()));
}

void SyncViewController::hideFirstSyncQuestion()
{
    if (!m_firstQuestion)
        return;
    QMenu* menu = m_firstQuestion;
    m_firstQuestion = nullptr;
    menu->disconnect(this);
    menu->hide();
    menu->deleteLater();
    auto answerWith = std::move(m_firstAnswer);
    m_firstAnswer = nullptr;
    if (answerWith)
        answerWith(-1);
}

void SyncViewController::closeSyncScreen()
{
    // The sheet that holds the screen goes, without animation.
    NavigationController* stack = navigationController();
    QWidget* sheet = stack != nullptr ? static_cast<QWidget*>(stack) : this;
    if (const auto presenter = ModalPresenter::current();
        presenter && presenter->dismissModal(sheet, false))
        return;
    if (stack != nullptr && stack->topViewController() == this)
        stack->popViewController(true);
}

} // namespace dorvask
