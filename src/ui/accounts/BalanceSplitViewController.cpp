#include "ui/accounts/BalanceSplitViewController.h"

#include "foundation/NotificationCenter.h"
#include "foundation/Strings.h"
#include "ui/accounts/BalanceListViewController.h"
#include "ui/accounts/TransactionsListViewController.h"
#include "ui/kit/PopoverController.h"

#include <QPainter>
#include <QPixmap>
#include <QTimer>

namespace dorvask {

namespace {

constexpr int kTabPictureSize = 30;
// Drawn at twice the size, so the picture stays sharp on a high-density screen.
constexpr double kTabPictureRatio = 2.0;

} // namespace

BalanceSplitViewController::BalanceSplitViewController(QWidget* parent)
    : SplitTabViewController(parent)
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
    SplitTabViewController::loadView();

    m_list = new BalanceListViewController;
    m_list->setTabPage(this);
    m_register = new TransactionsListViewController;
    m_list->setTransactionListViewController(m_register);
    m_register->setBalanceListViewController(m_list);
    placeInSplit(m_list, m_register, QStringLiteral("balanceSplitter"),
                 QStringLiteral("balanceListPopover"));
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

void BalanceSplitViewController::detailWillHideMaster(PopoverController* popover)
{
    if (m_register)
        m_register->splitViewWillHideViewController(popover, titleText());
}

void BalanceSplitViewController::detailWillShowMaster()
{
    if (m_register)
        m_register->splitViewWillShowViewController();
}

} // namespace dorvask
