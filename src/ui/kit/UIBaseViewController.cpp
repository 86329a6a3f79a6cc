/*
 * Builds and lays out the shared decoration of a screen: background picture, title, optional top
 * bar, footer and horizontal rule. Views asked for before loading are made hidden; the load shows
 * them, sets the flag that lets layouts run and queues the first one. Each layout picks a branch
 * by role and sizes the background first, because the top bar takes its width from the
 * background's frame. Show and resize events, role changes and top bar changes lead back to the
 * same layout method. The rest handles the back button, toolbar items, keyboard focus and the
 * search for the enclosing stack and window.
 */
#include "ui/kit/UIBaseViewController.h"

#include "foundation/Log.h"
#include "foundation/Strings.h"
#include "ui/kit/EditorKeys.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/NavigationItem.h"
#include "ui/kit/UIBarButtonItem.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIPopover.h"

#include <QKeyEvent>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>

namespace dorvask {

namespace {

constexpr double kTopBarHeight = 44;

const QString kTopLinePicture = QStringLiteral("horizintalLine.png");
const QString kFooterSplitPicture = QStringLiteral("IPad_budzhet_karman_niz");
const QString kFooterPopoverPicture = QStringLiteral("budgetBottomPopover");

// Fixed frames that depend on orientation alone, not on the window's size, so the rule has to be
// placed again after each turn. Its side margins match the full-screen top bar's: 12 points in
// portrait, 14 in landscape.
QRectF topLineFrame(bool portrait)
{
    return portrait ? QRectF(12, 12, 744, 50) : QRectF(14, 14, 996, 50);
}

// Tells which windows borrow their orientation from the window they belong to. A type left out of
// this list is measured by its own size in interfaceOrientation().
bool isSubordinateWindow(const QWidget* window)
{
    switch (window->windowType()) {
    case Qt::Popup:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool:
        return true;
    default:
        return false;
    }
}

} // namespace

UIBaseViewController::UIBaseViewController(QWidget* parent)
    : QWidget(parent)
    , m_navigationItem(new NavigationItem(this))
{
    makeTitleLabel();
}

// Makes no title label, so titleText() answers from m_titleText. The navigation item exists here
// too, which lets setTitleText() use it without a check.
UIBaseViewController::UIBaseViewController(InitEmpty, QWidget* parent)
    : QWidget(parent)
    , m_empty(true)
    , m_navigationItem(new NavigationItem(this))
{}

UIBaseViewController::~UIBaseViewController() = default;

bool UIBaseViewController::isEmpty() const
{
    return m_empty;
}

// The label's text wins while the label exists. The label may be destroyed by a bar that held it;
// the guarded pointer then turns null and the stored copy answers.
QString UIBaseViewController::titleText() const
{
    return m_titleLabel ? m_titleLabel->text() : m_titleText;
}

// The text is stored even when there is a label, so that the title outlives it.
void UIBaseViewController::setTitleText(const QString& text)
{
    m_titleText = text;
    if (m_titleLabel)
        m_titleLabel->setText(text);
    m_navigationItem->setTitle(text);
    setWindowTitle(text);
}

QString UIBaseViewController::title() const
{
    return titleText();
}

UILabel* UIBaseViewController::titleLabel() const
{
    return m_titleLabel;
}

int UIBaseViewController::controllerType() const
{
    return m_controllerType;
}

void UIBaseViewController::setControllerType(int controllerType)
{
    // Only a change of role can make the background, and only if there is none yet. Before loading
    // it is made hidden. Going back to kControllerTypeNone keeps the view that already exists.
    if (controllerType != m_controllerType) {
        m_controllerType = controllerType;
        if (!m_empty && !m_backgroundImageView && controllerType != kControllerTypeNone)
            createBackgroundImageView();
    }
    if (m_viewIsLoad)
        refreshGui();
}

int UIBaseViewController::tag() const
{
    return m_tag;
}

void UIBaseViewController::setTag(int tag)
{
    m_tag = tag;
}

bool UIBaseViewController::showNavigationItem() const
{
    return m_showNavigationItem;
}

void UIBaseViewController::setShowNavigationItem(bool show)
{
    if (show == m_showNavigationItem)
        return;
    m_showNavigationItem = show;
    if (show && !m_empty && !m_topNavigationItemView)
        createTopNavigationItem();
    // Before loading, the bar can exist but stays hidden; loadView() shows it. Hiding the bar
    // keeps the object, so showing it again reuses the same one with its title.
    if (m_topNavigationItemView) {
        m_topNavigationItemView->setVisible(show && m_viewIsLoad);
        if (show)
            m_topNavigationItemView->raise();
    }
    if (m_viewIsLoad)
        refreshGui();
}

UIBaseNavigationItem* UIBaseViewController::topNavigationItemView() const
{
    return m_topNavigationItemView;
}

bool UIBaseViewController::isCustomTitleFrame() const
{
    return m_isCustomTitleFrame;
}

// createTopNavigationItem() reads this flag when it makes the bar, so it must be set before the
// bar exists to affect the title's frame.
void UIBaseViewController::setIsCustomTitleFrame(bool isCustomTitleFrame)
{
    m_isCustomTitleFrame = isCustomTitleFrame;
}

UIImageView* UIBaseViewController::backgroundImageView() const
{
    return m_backgroundImageView;
}

UIImageView* UIBaseViewController::footerImageView() const
{
    return m_footerImageView;
}

UIImageView* UIBaseViewController::topLineView() const
{
    return m_topLineView;
}

UIPopover* UIBaseViewController::popoverController() const
{
    return m_popoverController;
}

void UIBaseViewController::setPopoverController(UIPopover* popover)
{
    m_popoverController = popover;
}

NavigationItem* UIBaseViewController::navigationItem() const
{
    return m_navigationItem;
}

NavigationController* UIBaseViewController::navigationController() const
{
    // A popover or dialog is a window of its own; the stack that matters is the one inside it.
    for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget()) {
        // The cast comes before the window test, so a stack that is itself the window is still
        // found.
        if (auto* stack = qobject_cast<NavigationController*>(widget))
            return stack;
        if (widget->isWindow())
            break;
    }
    return nullptr;
}

QList<UIBarButtonItem*> UIBaseViewController::toolbarItems() const
{
    QList<UIBarButtonItem*> items;
    // The list holds guarded pointers: an item destroyed elsewhere reads as null and is left out.
    for (const QPointer<UIBarButtonItem>& item : m_toolbarItems) {
        if (item)
            items.append(item);
    }
    return items;
}

// Replaces the whole list and takes ownership of the new items; null entries are dropped. The old
// list is copied before the clear, since afterwards nothing else would say which items have to go.
void UIBaseViewController::setToolbarItems(const QList<UIBarButtonItem*>& items, bool animated)
{
    Q_UNUSED(animated)
    const QList<UIBarButtonItem*> previous = toolbarItems();
    m_toolbarItems.clear();
    for (UIBarButtonItem* item : items) {
        if (!item)
            continue;
        item->setParent(this);
        m_toolbarItems.append(item);
    }
    // The toolbar hands the old views back before they go.
    emit toolbarItemsChanged();
    for (UIBarButtonItem* item : previous) {
        // An item present in both lists is kept. With old items A and B and new items B and C,
        // only A is deleted.
        if (items.contains(item))
            continue;
        if (QWidget* view = item->customView())
            view->hide();
        // Deletion is deferred so that an item whose own click led to this call stays valid until
        // control returns to the event loop. Its view is hidden at once because the item lingers
        // that long.
        item->deleteLater();
    }
}

QSize UIBaseViewController::contentSizeForViewInPopover() const
{
    // A default QSize is invalid and means that nobody has set a size, so passing QSize() restores
    // the screen's own wish. A size of 0 × 0 is valid and counts as set.
    return m_contentSizeForViewInPopover.isValid() ? m_contentSizeForViewInPopover
                                                   : contentSizeForViewInPopoverView();
}

void UIBaseViewController::setContentSizeForViewInPopover(const QSize& size)
{
    m_contentSizeForViewInPopover = size;
}

bool UIBaseViewController::isViewLoaded() const
{
    return m_viewIsLoad;
}

void UIBaseViewController::loadViewIfNeeded()
{
    if (m_loadViewCalled)
        return;
    loadView();
}

void UIBaseViewController::loadView()
{
    if (m_loadViewCalled)
        return;
    // Set before any work, so a nested call returns at once. An empty screen stops right after
    // this with m_viewIsLoad still false, which is what keeps refreshGui() from laying it out.
    m_loadViewCalled = true;
    if (m_empty)
        return;

    if (m_controllerType != kControllerTypeNone) {
        if (!m_backgroundImageView)
            createBackgroundImageView();
        m_backgroundImageView->show();
        m_backgroundImageView->lower();
    }

    // The title label lives in one place: the screen's own bar when that is shown, otherwise the
    // navigation item. The back button is added only in the second case, and only when the stack
    // has a screen to return to.
    if (m_showNavigationItem) {
        if (!m_topNavigationItemView)
            createTopNavigationItem();
        m_topNavigationItemView->show();
        m_topNavigationItemView->raise();
    } else {
        NavigationController* stack = navigationController();
        if (stack && stack->viewControllers().size() > 1)
            showBackButton(false);
        if (m_titleLabel)
            m_navigationItem->setTitleView(m_titleLabel);
    }

    // Must be true before the queued layout runs, because refreshGui() returns early without it.
    m_viewIsLoad = true;
    // The first layout waits until the screen has settled into its stack or window.
    QTimer::singleShot(0, this, [this] { refreshGui(); });

    m_topLineView = new UIImageView(kTopLinePicture, this);
    m_topLineView->setFrame(topLineFrame(isPortrait()));
    // An explicit hide also keeps the rule out of the pass in showEvent() that shows new children;
    // a layout or a subclass reveals it.
    m_topLineView->hide();
}

void UIBaseViewController::showBackButton(bool animated)
{
    QString text = Strings::text("BackButtonTitle");
    if (NavigationController* stack = navigationController()) {
        const QList<UIBaseViewController*> screens = stack->viewControllers();
        // The title is taken from the second screen from the end, so this screen is expected to be
        // on top. With three screens that is index 1. With two, or when the title found is empty,
        // the general back text stays.
        if (screens.size() > 2) {
            const QString below = screens.at(screens.size() - 2)->title();
            if (!below.isEmpty())
                text = below;
        }
    }
    UIBarButtonItem* item = UIConfiguration::barButtonItemWithText(text, true);
    connect(item, &UIBarButtonItem::clicked, this, &UIBaseViewController::backButtonClick);
    m_navigationItem->setLeftBarButtonItem(item, animated);
}

int UIBaseViewController::interfaceOrientation() const
{
    const QWidget* window = this->window();
    // Climbs from a popup or dialog to the window behind it, through several levels if they are
    // nested. A dialog without a parent is measured by its own size.
    while (isSubordinateWindow(window) && window->parentWidget())
        window = window->parentWidget()->window();
    // The comparison is strict, so a square window counts as landscape.
    return window->height() > window->width() ? kOrientationPortrait : kOrientationLandscape;
}

bool UIBaseViewController::isPortrait() const
{
    return interfaceOrientation() == kOrientationPortrait;
}

void UIBaseViewController::backButtonClick()
{
    if (m_popoverController) {
        m_popoverController->dismiss(true);
        return;
    }
    NavigationController* stack = navigationController();
    const qsizetype count = stack ? stack->viewControllers().size() : 0;
    // With several screens the top one is popped. Exactly one means this is the root, which falls
    // through to the modal dismissal below. Without a stack the count is 0 and the method returns
    // with nothing closed.
    if (count != 1) {
        if (stack)
            stack->popViewController(true);
        return;
    }
    if (!ModalPresenter::current()->dismissModal(this, true))
        logMessage(QStringLiteral("backButtonClick: the root screen is not shown modally"));
}

// A default that subclasses override. Its height also positions the footer, so an override moves
// that picture as well.
QSize UIBaseViewController::contentSizeForViewInPopoverView() const
{
    return {320, 480};
}

void UIBaseViewController::refreshGui()
{
    if (!m_viewIsLoad)
        return;
    switch (m_controllerType) {
    case kControllerTypePopoverContent:
        layoutPopoverContent();
        break;
    case kControllerTypeFormSheet:
        layoutFormSheet();
        break;
    // kControllerTypeNone lands here too: its rule is placed, and layoutFullScreenRoles() then
    // returns on its range check.
    default:
        placeTopLine();
        layoutFullScreenRoles();
        break;
    }
}

bool UIBaseViewController::needNestedModalHack() const
{
    return false;
}

void UIBaseViewController::hideAllPopover()
{
    if (m_popoverController)
        m_popoverController->dismiss(false);
}

// showEvent() calls this after loading, so on a first show one layout runs at once and the queued
// one from loadView() follows.
void UIBaseViewController::viewWillAppear()
{
    if (!m_empty)
        refreshGui();
}

void UIBaseViewController::createBackgroundImageView()
{
    m_backgroundImageView = new UIImageView(this);
    // The frame stays empty until a layout sets it, so backgroundWidth() is 0 up to then.
    m_backgroundImageView->setFrame(QRectF());
    if (m_viewIsLoad) {
        m_backgroundImageView->show();
        m_backgroundImageView->lower();
    } else {
        m_backgroundImageView->hide();
    }
}

void UIBaseViewController::createTopNavigationItem()
{
    const bool portrait = isPortrait();
    const double inset = portrait ? 12 : 14;
    // A provisional width, replaced by the next layout through placeTopBar(). A 768-point
    // background in portrait gives 756 here and 744 after the full-screen layout. It is 0 when
    // there is no background or it has no frame yet.
    const double width =
        m_backgroundImageView ? std::max(0.0, m_backgroundImageView->frame().width() - inset) : 0.0;
    const QRectF frame(portrait ? 12 : 14, portrait ? 10 : 11, width, kTopBarHeight);
    m_topNavigationItemView = new UIBaseNavigationItem(frame, this);

    if (m_titleLabel) {
        // The label is taken back from the navigation item before the bar gets it, so that two
        // holders never claim it. A different title view set there is left alone.
        if (m_navigationItem->titleView() == m_titleLabel)
            (void)m_navigationItem->takeTitleView();
        if (m_isCustomTitleFrame) {
            m_titleLabel->setFrame(QRectF(0, 0, 320, 33));
            m_topNavigationItemView->setIsCustomTitleFrame(true);
        } else {
            m_titleLabel->setFrame(QRectF(0, 0, 280, 26));
        }
        m_topNavigationItemView->setTitleView(m_titleLabel);
    }

    m_topNavigationItemView->setVisible(m_viewIsLoad);
    if (m_viewIsLoad)
        m_topNavigationItemView->raise();
}

// Repeated calls return the same view. It has no picture or position until a layout that uses a
// footer runs: the split master, the portrait master in a popover, or popover content.
UIImageView* UIBaseViewController::createFooterImageView()
{
    if (!m_footerImageView)
        m_footerImageView = new UIImageView(this);
    return m_footerImageView;
}

void UIBaseViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. The screen has not newly appeared then, so neither layout nor focus is touched.
    if (event->spontaneous())
        return;
    // Read before the load, which sets the flag.
    const bool firstShow = !m_loadViewCalled;
    loadViewIfNeeded();
    // Qt shows a widget's children before it tells the widget it is shown, so what the first
    // load made here would stay hidden; it shows as it would have had it been made earlier.
    // What the load hid on purpose stays hidden.
    if (firstShow) {
        for (QObject* child : children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            // Child windows are skipped because showing them would open them. The attribute is set
            // by an explicit show or hide, so only children nobody has decided about are shown.
            if (widget != nullptr && !widget->isWindow() &&
                !widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
                widget->show();
        }
    }
    viewWillAppear();
    // An editor or sheet opens with the keyboard in its first input. Its rows may be made on
    // the first pass of the event loop, so it looks again a little later when there were none.
    const auto giveFocus = [this] {
        // True means there is nothing left to do: either the screen has no leave button and takes
        // no automatic focus, or an input received it. Only false leads to the second and last try
        // after 150 ms.
        return editorkeys::leaveButton(this) == nullptr || editorkeys::focusFirstInput(this);
    };
    // Passing the screen as the timer's context drops the call if the screen is destroyed first.
    QTimer::singleShot(0, this, [this, giveFocus] {
        if (!giveFocus())
            QTimer::singleShot(150, this, [giveFocus] { (void)giveFocus(); });
    });
}

void UIBaseViewController::keyPressEvent(QKeyEvent* event)
{
    // A key that the shared rule does not use goes to QWidget, which by default lets it travel on
    // to the parent widget.
    if (!editorkeys::screenKey(this, event))
        QWidget::keyPressEvent(event);
}

bool UIBaseViewController::focusNextPrevChild(bool next)
{
    // Qt's own focus order is the fallback when the shared rule finds no input to move to.
    return editorkeys::focusNextInput(this, next) || QWidget::focusNextPrevChild(next);
}

void UIBaseViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize is what a rotation is on the desktop; a subclass that resizes the screen from
    // its own layout must not start another one.
    if (!m_viewIsLoad || m_layingOut)
        return;
    // The flag covers only layouts started here. If a refreshGui() called from elsewhere resizes
    // the screen, one more layout runs, and resizes made during that one are ignored.
    m_layingOut = true;
    refreshGui();
    m_layingOut = false;
}

// The label starts hidden as a child of the screen and is handed to a bar or the navigation item
// later. createTopNavigationItem() replaces this frame, and layoutFormSheet() replaces the
// colours.
void UIBaseViewController::makeTitleLabel()
{
    m_titleLabel = new UILabel(this);
    m_titleLabel->hide();
    m_titleLabel->setFrame(QRectF(0, 0, 308, 33));
    m_titleLabel->setBackgroundColor(Qt::transparent);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setShadowOffset(QPointF(0, 1));
    m_titleLabel->setTextColor(UIConfiguration::titleStringColor());
    m_titleLabel->setShadowColor(UIConfiguration::titleStringShadowColor());
    m_titleLabel->setFont(UIConfiguration::barTitleFont());
    m_titleLabel->setMinimumFontSize(14);
}

void UIBaseViewController::placeTopLine()
{
    if (m_topLineView)
        m_topLineView->setFrame(topLineFrame(isPortrait()));
}

void UIBaseViewController::layoutFullScreenRoles()
{
    // Roles outside 0 to 3 are rejected. Without a background nothing is laid out, not even the
    // top bar, because the bar's width derives from it.
    if (m_controllerType < kControllerTypeFullScreen ||
        m_controllerType > kControllerTypeMasterInPopover || !m_backgroundImageView)
        return;
    const bool portrait = isPortrait();
    UIImageView* background = m_backgroundImageView;

    // The pictures were drawn for a tablet's screen; the window may be any size, and what the
    // picture does not cover shows as a bare strip, so it takes the screen's whole size.
    const QRectF whole(0, 0, width(), height());
    switch (m_controllerType) {
    case kControllerTypeFullScreen:
        if (portrait) {
            background->setImageName(QStringLiteral("IPad_Vuze-Dado-portret_fon.jpeg"));
            background->setFrame(whole);
            placeTopBar(12, 10, backgroundWidth() - 24);
        } else {
            background->setImageName(QStringLiteral("Minder_general_fon.jpeg"));
            background->setFrame(whole);
            // The frame must be set before this call, which reads its width. A window 1024 points
            // wide gives a 996-point bar at x = 14, leaving 14 points on the right.
            placeTopBar(14, 11, backgroundWidth() - 28);
        }
        break;
    case kControllerTypeSplitMaster: {
        background->setImageName(QStringLiteral("backgroundLandscapeSplitLeft.jpeg"));
        // The master is a fixed 320 points wide and its bar runs to the right edge: 12 + 308 in
        // portrait, 14 + 306 in landscape.
        if (portrait) {
            background->setFrame(QRectF(0, 0, 320, height()));
            placeTopBar(12, 10, backgroundWidth() - 12);
        } else {
            background->setFrame(QRectF(0, 0, 320, height()));
            placeTopBar(14, 11, backgroundWidth() - 14);
        }
        if (m_footerImageView) {
            const QSizeF picture = footerPictureSize(kFooterSplitPicture);
            // The footer's bottom sits at the wanted popover height, not at the screen's own. With
            // the default 480 and a picture 60 points tall, y is 420.
            placeFooter(QPointF(0, contentSizeForViewInPopoverView().height() - picture.height()));
        }
        break;
    }
    case kControllerTypeSplitDetail:
        if (portrait) {
            background->setImageName(QStringLiteral("IPad_Vuze-Dado-portret_fon.jpeg"));
            background->setFrame(whole);
            placeTopBar(12, 10, backgroundWidth() - 24);
            if (m_topLineView) {
                // Directly above the background, under everything else.
                m_topLineView->setParent(this);
                // Needed after setParent(), since Qt hides a widget whose parent changes.
                m_topLineView->show();
                m_topLineView->lower();
                // lower() moves a widget beneath all its siblings, so the background has to go
                // last or it would cover the rule.
                background->lower();
            }
        } else {
            background->setImageName(QStringLiteral("backgroundLandscapeSplitRight.jpeg"));
            background->setFrame(whole);
            // The margin is on the right only: a pane 704 points wide gets a 690-point bar
            // starting at its left edge.
            placeTopBar(0, 11, backgroundWidth() - 14);
            // Without a custom bar the rule keeps whatever visibility it had.
            if (m_showNavigationItem && m_topLineView) {
                m_topLineView->setParent(this);
                m_topLineView->hide();
            }
        }
        break;
    case kControllerTypeMasterInPopover:
        if (portrait) {
            background->setImageName(QStringLiteral("backgroundPortaitPopover.jpeg"));
            background->setFrame(QRectF(0, 0, 320, 954));
            placeTopBar(4, 6, backgroundWidth() - 8);
            placePopoverFooter();
        } else {
            background->setImageName(QString());
            background->setFrame(QRectF(0, 0, 320, 698));
            placeTopBar(0, 11, backgroundWidth());
        }
        break;
    default:
        break;
    }
}

void UIBaseViewController::layoutPopoverContent()
{
    if (m_backgroundImageView) {
        m_backgroundImageView->setImageName(QStringLiteral("backgroundPopover.jpeg"));
        QSizeF size = contentSizeForViewInPopover();
        // A popover taller than the wanted size supplies both dimensions, so the background fills
        // it. With 320 × 480 wanted and a popover of 320 × 600, the picture becomes 320 × 600.
        if (m_popoverController &&
            m_popoverController->popoverContentSize().height() > size.height())
            size = m_popoverController->popoverContentSize();
        m_backgroundImageView->setFrame(QRectF(QPointF(0, 0), size));
    }
    placeTopBar(0, 0, backgroundWidth());
    placePopoverFooter();
}

void UIBaseViewController::layoutFormSheet()
{
    if (m_backgroundImageView) {
        m_backgroundImageView->setImageName(QStringLiteral("About_fon.jpeg"));
        m_backgroundImageView->setFrame(QRectF(0, 0, width(), height()));
    }
    // Nine points stay free on each side: a sheet 540 points wide gets a 522-point bar.
    placeTopBar(9, 7, backgroundWidth() - 18);
    if (m_showNavigationItem && m_topNavigationItemView)
        m_topNavigationItemView->setHiddenTitleView(true);
    // Without the bar's dark picture the title lies on the pale sheet: the light title of the
    // bars would barely show there.
    if (m_titleLabel) {
        m_titleLabel->setTextColor(UIConfiguration::modalDarkBraunColor());
        m_titleLabel->setShadowColor(QColor(255, 255, 255, 160));
    }
}

void UIBaseViewController::placeTopBar(double x, double y, double width)
{
    if (!m_showNavigationItem || !m_topNavigationItemView)
        return;
    // Without a background the callers' subtraction goes below zero, for example 0 - 18 in a form
    // sheet; the clamp turns that into an empty width.
    m_topNavigationItemView->setFrame(QRectF(x, y, std::max(0.0, width), kTopBarHeight));
}

// Changes the footer's picture as well as measuring it, so it must run before placeFooter(), which
// uses the size of the current picture. Comparing names avoids setting the same picture on every
// layout.
QSizeF UIBaseViewController::footerPictureSize(const QString& pictureName)
{
    if (!m_footerImageView)
        return {};
    if (m_footerImageView->imageName() != pictureName)
        m_footerImageView->setImageName(pictureName);
    return m_footerImageView->imageSize();
}

// Expects a footer to exist; both callers check that first. Raising it keeps it above views added
// later.
void UIBaseViewController::placeFooter(const QPointF& origin)
{
    m_footerImageView->setFrame(QRectF(origin, m_footerImageView->imageSize()));
    m_footerImageView->show();
    m_footerImageView->raise();
}

void UIBaseViewController::placePopoverFooter()
{
    if (!m_footerImageView)
        return;
    const QSizeF picture = footerPictureSize(kFooterPopoverPicture);
    // The width comes from the size in force, the height from the screen's own wish. For 320 × 480
    // and a picture of 300 × 50, the origin is (10, 424).
    placeFooter(QPointF((contentSizeForViewInPopover().width() - picture.width()) / 2,
                        contentSizeForViewInPopoverView().height() - picture.height() - 6));
}

// Uses the background's frame and not the screen's width, because in the master and popover roles
// the two can differ.
double UIBaseViewController::backgroundWidth() const
{
    return m_backgroundImageView ? m_backgroundImageView->frame().width() : 0;
}

} // namespace dorvask
