#include "ui/budget/BudgetSplitViewController.h"

#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/Strings.h"
#include "ui/budget/BudgetDetailViewController.h"
#include "ui/budget/RazevuDezuziViewController.h"
#include "ui/kit/PopoverController.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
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

BudgetSplitViewController::BudgetSplitViewController(QWidget* parent)
    : UIBaseViewController(parent)
{
    setObjectName(QStringLiteral("BudgetSplitViewController"));
    setLocalizedText();
    setWindowIcon(tabPicture());
    // The registration ends with this screen, so its token is not needed.
    static_cast<void>(NotificationCenter::defaultCenter().addObserver(
        notifications::kChangeLanguage, this, [this](const Notification&) { setLocalizedText(); }));
}

BudgetSplitViewController::~BudgetSplitViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

RazevuDezuziViewController* BudgetSplitViewController::masterController() const
{
    return m_master;
}

BudgetDetailViewController* BudgetSplitViewController::detailController() const
{
    return m_detail;
}

QSplitter* BudgetSplitViewController::splitter() const
{
    return m_splitter;
}

PopoverController* BudgetSplitViewController::masterPopover() const
{
    return m_masterPopover;
}

QIcon BudgetSplitViewController::tabPicture()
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
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF pie(4, 6, 20, 20);
    painter.drawArc(pie, 90 * 16, 270 * 16);
    painter.drawLine(pie.center(), QPointF(pie.center().x(), pie.top()));
    painter.drawLine(pie.center(), QPointF(pie.right(), pie.center().y()));
    const QRectF slice = pie.translated(3, -3);
    QPainterPath wedge;
    wedge.moveTo(slice.center());
    wedge.arcTo(slice, 0, 90);
    wedge.closeSubpath();
    painter.drawPath(wedge);
    painter.end();
    return QIcon(pixmap);
}

void BudgetSplitViewController::setLocalizedText()
{
    // The title is also the window title, which is what the tab bar shows for the tab.
    setTitleText(Strings::text("InOutcomePageTitle"));
}

void BudgetSplitViewController::loadView()
{
    UIBaseViewController::loadView();

    m_master = new RazevuDezuziViewController;
    m_master->setControllerType(kControllerTypeSplitMaster);
    m_master->setShowNavigationItem(true);
    m_master->setTabPage(this);
    m_master->setMinimumWidth(kMasterWidth);

    m_detail = new BudgetDetailViewController;
    m_detail->setControllerType(kControllerTypeSplitDetail);
    m_detail->setShowNavigationItem(true);
    m_detail->setMasterController(m_master);
    m_master->setDetailController(m_detail);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("budgetSplitter"));
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    m_splitter->addWidget(m_master);
    m_splitter->addWidget(m_detail);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({kMasterWidth, std::max(1, width() - kMasterWidth)});

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_splitter);

    applyOrientation();
    QTimer::singleShot(kLoadControllersDelayMs, this, &BudgetSplitViewController::loadControllers);
}

void BudgetSplitViewController::showEvent(QShowEvent* event)
{
    UIBaseViewController::showEvent(event);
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

void BudgetSplitViewController::resizeEvent(QResizeEvent* event)
{
    UIBaseViewController::resizeEvent(event);
    if (isViewLoaded())
        applyOrientation();
}

void BudgetSplitViewController::applyOrientation()
{
    if (!m_master || !m_detail || !m_splitter)
        return;
    const bool portrait = isPortrait();
    const bool inSplit = m_master->parentWidget() == m_splitter;
    if (portrait && inSplit) {
        m_master->setMinimumWidth(0);
        m_masterPopover = new PopoverController(m_master, this);
        m_masterPopover->setObjectName(QStringLiteral("budgetListPopover"));
        m_masterPopover->setPopoverContentSize(m_master->contentSizeForViewInPopoverView());
        m_master->setControllerType(kControllerTypeMasterInPopover);
        m_detail->splitViewWillHideViewController(m_masterPopover, titleText());
    } else if (!portrait && !inSplit) {
        if (m_masterPopover)
            m_masterPopover->dismiss(false);
        m_splitter->insertWidget(0, m_master);
        m_splitter->setStretchFactor(0, 0);
        m_master->setMinimumWidth(kMasterWidth);
        m_master->show();
        // The popover no longer holds the list, so it goes alone.
        if (m_masterPopover)
            m_masterPopover->deleteLater();
        m_masterPopover = nullptr;
        m_master->setControllerType(kControllerTypeSplitMaster);
        m_detail->splitViewWillShowViewController();
    }
}

void BudgetSplitViewController::loadControllers()
{
    applyOrientation();
    if (m_master)
        m_master->setControllerType(isPortrait() ? kControllerTypeMasterInPopover
                                                 : kControllerTypeSplitMaster);
    if (m_detail)
        m_detail->refreshGui();
}

void BudgetSplitViewController::hideAllPopover()
{
    UIBaseViewController::hideAllPopover();
    if (m_master)
        m_master->hideAllPopover();
    if (m_detail)
        m_detail->hideAllPopover();
}

} // namespace dorvask
