/*
 * Joins the budget list and its detail page in one split tab. loadView() creates both controllers,
 * links them to each other and hands them to the base class for placing. Showing the tab, or
 * choosing it again, makes the list refresh, while the base's hide and show hooks are passed on to
 * the detail page.
 */
#include "ui/budget/BudgetSplitViewController.h"

#include "ui/budget/BudgetCategoryListViewController.h"
#include "ui/budget/BudgetDetailViewController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/TabPicture.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace dorvask {

BudgetSplitViewController::BudgetSplitViewController(QWidget* parent)
    : SplitTabViewController(QStringLiteral("BudgetSplitViewController"), "InOutcomePageTitle",
                             tabPicture(), parent)
{}

BudgetSplitViewController::~BudgetSplitViewController() = default;

BudgetCategoryListViewController* BudgetSplitViewController::masterController() const
{
    return m_master;
}

BudgetDetailViewController* BudgetSplitViewController::detailController() const
{
    return m_detail;
}

QIcon BudgetSplitViewController::tabPicture()
{
    return drawnTabPicture([](QPainter& painter) {
        const QRectF pie(4, 6, 20, 20);
        // drawArc() counts in sixteenths of a degree, anticlockwise from three o'clock: starting
        // at 90 and sweeping 270 leaves the upper right quarter open.
        painter.drawArc(pie, 90 * 16, 270 * 16);
        painter.drawLine(pie.center(), QPointF(pie.center().x(), pie.top()));
        painter.drawLine(pie.center(), QPointF(pie.right(), pie.center().y()));
        const QRectF slice = pie.translated(3, -3);
        QPainterPath wedge;
        wedge.moveTo(slice.center());
        // arcTo() takes whole degrees, so 0 and 90 give exactly the quarter left open above, moved
        // 3 right and 3 up.
        wedge.arcTo(slice, 0, 90);
        wedge.closeSubpath();
        painter.drawPath(wedge);
    });
}

void BudgetSplitViewController::loadView()
{
    SplitTabViewController::loadView();

    m_master = new BudgetCategoryListViewController;
    m_master->setTabPage(this);
    m_detail = new BudgetDetailViewController;
    // The two pages refer to each other, so both must exist before either link is made.
    m_detail->setMasterController(m_master);
    m_master->setDetailController(m_detail);
    placeInSplit(m_master, m_detail, QStringLiteral("budgetSplitter"),
                 QStringLiteral("budgetListPopover"));
}

void BudgetSplitViewController::showEvent(QShowEvent* event)
{
    SplitTabViewController::showEvent(event);
    // The list builds itself on its first showing as on every later one.
    if (isViewLoaded() && m_master)
        QTimer::singleShot(0, m_master, [master = m_master] {
            if (master)
                master->viewDidAppear();
        });
}

void BudgetSplitViewController::viewDidAppear(bool animated)
{
    Q_UNUSED(animated)
    if (!isViewLoaded())
        return;
    if (m_master)
        m_master->viewDidAppear();
    QTimer::singleShot(kLoadControllersDelayMs, this, &BudgetSplitViewController::loadControllers);
}

void BudgetSplitViewController::detailWillHideMaster(PopoverController* popover)
{
    // The pointers are weak and empty until loadView(), hence the check.
    if (m_detail)
        m_detail->splitViewWillHideViewController(popover, titleText());
}

void BudgetSplitViewController::detailWillShowMaster()
{
    if (m_detail)
        m_detail->splitViewWillShowViewController();
}

} // namespace dorvask
