#include "app/TabBarViewController.h"

#include "app/AdditionalViewController.h"
#include "ui/accounts/BalanceSplitViewController.h"
#include "ui/budget/BudgetSplitViewController.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseViewController.h"
#include "ui/reports/ReportMasterViewController.h"
#include "ui/transactions/BillMinderViewController.h"

#include <QTabBar>

namespace dorvask {

namespace {

// The drawn tab pictures are 30 points; a little smaller keeps the bar from growing tall.
constexpr int kTabPictureSide = 24;

// The screen that names a tab and hears of its choice: a stack's root, else the page itself.
QWidget* firstScreenOf(QWidget* page)
{
    if (auto* stack = qobject_cast<NavigationController*>(page)) {
        const QList<UIBaseViewController*> screens = stack->viewControllers();
        return screens.isEmpty() ? nullptr : screens.first();
    }
    return page;
}

} // namespace

TabBarViewController::TabBarViewController(QWidget* parent)
    : QTabWidget(parent)
{
    setTabPosition(QTabWidget::South);
    setMovable(false);
    setTabsClosable(false);
    setDocumentMode(true);
    setIconSize(QSize(kTabPictureSide, kTabPictureSide));

    m_billMainder = new BillMinderViewController;
    auto* reportStack = new NavigationController(new ReportMasterViewController);
    reportStack->setNavigationBarHidden(true);
    m_toolsTab = new AdditionalViewController;

    const QList<QWidget*> pages = {m_billMainder, new BalanceSplitViewController,
                                   new BudgetSplitViewController, reportStack, m_toolsTab};
    for (QWidget* page : pages) {
        const QWidget* named = firstScreenOf(page);
        if (named == nullptr)
            named = page;
        addTab(page, named->windowIcon(), named->windowTitle());
    }
    setCurrentIndex(kBillMainderTab);

    connect(tabBar(), &QTabBar::tabBarClicked, this, &TabBarViewController::userClickedTab);
}

TabBarViewController::~TabBarViewController() = default;

BillMinderViewController* TabBarViewController::billMainder() const
{
    return m_billMainder;
}

AdditionalViewController* TabBarViewController::toolsTab() const
{
    return m_toolsTab;
}

void TabBarViewController::selectTab(int index)
{
    if (index < 0 || index >= count())
        return;
    setCurrentIndex(index);
}

QWidget* TabBarViewController::firstScreenOfTab(int index) const
{
    QWidget* page = widget(index);
    return page != nullptr ? firstScreenOf(page) : nullptr;
}

void TabBarViewController::userClickedTab(int index)
{
    QWidget* screen = firstScreenOfTab(index);
    if (screen == nullptr)
        return;
    // A screen that has never been shown gets its first appearance from being shown; telling it
    // again would only make it refresh twice.
    const auto* base = qobject_cast<UIBaseViewController*>(screen);
    const bool wasLoaded = base != nullptr && base->isViewLoaded();
    // The click reaches us before the tab bar switches; the screen must already be the shown
    // one when it refreshes.
    setCurrentIndex(index);
    if (!wasLoaded)
        return;
    // Screens of every subsystem answer through a slot of this name, so the tab bar needs to
    // know none of their classes; a screen without one simply does not refresh.
    QMetaObject::invokeMethod(screen, "viewDidAppear", Qt::DirectConnection, Q_ARG(bool, true));
}

} // namespace dorvask
