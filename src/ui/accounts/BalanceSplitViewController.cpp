#include "ui/accounts/BalanceSplitViewController.h"

#include "foundation/NotificationCenter.h"
#include "foundation/Strings.h"
#include "ui/accounts/BalanceListViewController.h"
#include "ui/accounts/TransactionsListViewController.h"
#include "ui/kit/PopoverController.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QSplitter>
#include <QTimer>

namespace dorvask {

namespace {

constexpr int kTabPictureSize = 30;
// Drawn at twice the size, so the picture stays sharp on a high-density screen.
constexpr double kTabPictureRatio = 2.0;

} // namespace

BalanceSplitViewController::BalanceSplitViewController(QWidget* parent)
    : UIBaseViewController(parent)
{
    setObjectName(QStringLiteral("BalanceSplitViewController"));
    setLocalizedText();
    setWindowIcon(tabPicture());
    // The registration ends with this screen, so its token is not needed.
    static_cast<void>(NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("changeLanguage"), this,
        [this](const Notification&) { setLocalizedText(); }));
}

BalanceSplitViewController::~BalanceSplitViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

BalanceListViewController* BalanceSplitViewController::balanceListViewController() const
{
    return m_list;
}

TransactionsListViewController* BalanceSplitViewController::transactionsListViewController() const
{
    return m_register;
}

QSplitter* BalanceSplitViewController::splitter() const
{
    return m_splitter;
}

PopoverController* BalanceSplitViewController::masterPopover() const
{
    return m_masterPopover;
}

QIcon BalanceSplitViewController::tabPicture()
{
    const int side = int(kTabPictureSize * kTabPictureRatio);
    QPixmap pixmap(side, side);
    pixmap.setDevicePixelRatio(kTabPictureRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The tabs sit on the desktop's own tab bar, which is light on most styles; the theme's dark
    // brown reads on it and still matches the pages above.
    QPen pen(QColor(102, 72, 33), 2.0);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i)
        painter.drawEllipse(QRectF(6, 20 - i * 5.5, 18, 6));
    painter.drawLine(QPointF(6, 12.5), QPointF(6, 23));
    painter.drawLine(QPointF(24, 12.5), QPointF(24, 23));
    painter.end();
    return QIcon(pixmap);
}

void BalanceSplitViewController::setLocalizedText()
{
    // The title is also the window title, which is what the tab bar shows for the tab.
    setTitleText(Strings::text("BalancePageTitle"));
}

void BalanceSplitViewController::loadView()
{
    UIBaseViewController::loadView();

    m_list = new BalanceListViewController;
    m_list->setControllerType(kControllerTypeSplitMaster);
    m_list->setShowNavigationItem(true);
    m_list->setTabPage(this);
    m_list->setMinimumWidth(kMasterWidth);

    m_register = new TransactionsListViewController;
    m_register->setControllerType(kControllerTypeSplitDetail);
    m_register->setShowNavigationItem(true);

    m_list->setTransactionListViewController(m_register);
    m_register->setBalanceListViewController(m_list);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("balanceSplitter"));
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    m_splitter->addWidget(m_list);
    m_splitter->addWidget(m_register);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({kMasterWidth, std::max(1, width() - kMasterWidth)});

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_splitter);

    applyOrientation();
    QTimer::singleShot(kLoadControllersDelayMs, this, &BalanceSplitViewController::loadControllers);
}

void BalanceSplitViewController::viewDidAppear(bool animated)
{
    Q_UNUSED(animated)
    if (!isViewLoaded())
        return;
    if (m_list && m_list->isVisible())
        m_list->viewDidAppear();
    if (m_register && m_register->isVisible())
        m_register->viewDidAppear();
    QTimer::singleShot(kLoadControllersDelayMs, this, &BalanceSplitViewController::loadControllers);
}

void BalanceSplitViewController::resizeEvent(QResizeEvent* event)
{
    UIBaseViewController::resizeEvent(event);
    if (isViewLoaded())
        applyOrientation();
}

void BalanceSplitViewController::applyOrientation()
{
    if (!m_list || !m_register || !m_splitter)
        return;
    const bool portrait = isPortrait();
    const bool inSplit = m_list->parentWidget() == m_splitter;
    if (portrait && inSplit) {
        m_list->setMinimumWidth(0);
        m_masterPopover = new PopoverController(m_list, this);
        m_masterPopover->setObjectName(QStringLiteral("balanceListPopover"));
        m_masterPopover->setPopoverContentSize(m_list->contentSizeForViewInPopoverView());
        m_list->setControllerType(kControllerTypeMasterInPopover);
        m_register->splitViewWillHideViewController(m_masterPopover, titleText());
    } else if (!portrait && !inSplit) {
        if (m_masterPopover)
            m_masterPopover->dismiss(false);
        m_splitter->insertWidget(0, m_list);
        m_splitter->setStretchFactor(0, 0);
        m_list->setMinimumWidth(kMasterWidth);
        m_list->show();
        // The popover no longer holds the list, so it goes alone.
        if (m_masterPopover)
            m_masterPopover->deleteLater();
        m_masterPopover = nullptr;
        m_list->setControllerType(kControllerTypeSplitMaster);
        m_register->splitViewWillShowViewController();
    }
}

void BalanceSplitViewController::loadControllers()
{
    applyOrientation();
    if (m_list) {
        m_list->setControllerType(isPortrait() ? kControllerTypeMasterInPopover
                                               : kControllerTypeSplitMaster);
    }
    if (m_register)
        m_register->refreshGui();
}

void BalanceSplitViewController::hideAllPopover()
{
    UIBaseViewController::hideAllPopover();
    if (m_list)
        m_list->hideAllPopover();
    if (m_register)
        m_register->hideAllPopover();
}

} // namespace dorvask
