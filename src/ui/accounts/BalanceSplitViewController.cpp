/*
 * Builds a tab from two screens, an account list and a transactions register, and gives each a
 * pointer to the other so that they can work together directly. The base class supplies the split
 * itself: it calls loadView() to fill it, and the two detail hooks when the list goes into a
 * popover or comes back. Those hooks only pass the news on to the register.
 */
#include "ui/accounts/BalanceSplitViewController.h"

#include "ui/accounts/BalanceListViewController.h"
#include "ui/accounts/TransactionsListViewController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/TabPicture.h"

#include <QPainter>
#include <QTimer>

namespace dorvask {

BalanceSplitViewController::BalanceSplitViewController(QWidget* parent)
    : SplitTabViewController(QStringLiteral("BalanceSplitViewController"), "BalancePageTitle",
                             tabPicture(), parent)
{}

BalanceSplitViewController::~BalanceSplitViewController() = default;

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
    return drawnTabPicture([](QPainter& painter) {
        // Ellipse tops fall at y 20, 14.5 and 9, so the stack is drawn from the bottom up; the
        // side lines start near the top ellipse's middle and end at y 23, the middle of the
        // lowest.
        for (int i = 0; i < 3; ++i)
            painter.drawEllipse(QRectF(6, 20 - i * 5.5, 18, 6));
        painter.drawLine(QPointF(6, 12.5), QPointF(6, 23));
        painter.drawLine(QPointF(24, 12.5), QPointF(24, 23));
    });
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
    // With this object as the timer's context, the call is dropped if the tab is destroyed during
    // the delay.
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
