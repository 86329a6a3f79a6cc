/*
 * Lays out categories as a scrolling grid of tiles and turns presses on them into taps or menu
 * choices. A change reported by the logic, or a turn of the income and outcome switch, calls
 * loadItemsTarget; buildTiles replaces the tiles and sizes the content. A press starts a timer:
 * lifted before it fires it is a tap, held longer it opens the press menu, and the lift chooses
 * there. The context menu passes its choice through that same menu's highlight, so both ways end
 * in tileMenuClosed. One press is tracked at a time, in m_currentView, m_needToShowMenu and
 * m_menuShown, and resetTouch clears all three.
 */
#include "ui/accounts/CategoryGridViewController.h"

#include "foundation/Dispatch.h"
#include "foundation/Strings.h"
#include "logic/CategoryLogic.h"
#include "model/Categories.h"
#include "storage/SettingsHandler.h"
#include "ui/accounts/CategoryMenuView.h"
#include "ui/accounts/CategoryViewController.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/kit/KitDrawing.h"
#include "ui/kit/LoadIndicatorView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomAlertView.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/kit/UIHelpButton.h"
#include "ui/kit/UIHelpView.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMetaMethod>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace dorvask {

namespace {

constexpr double kCategoryGridHintSide = 22;
constexpr double kCategoryGridHintMargin = 10;
constexpr double kCategoryGridSwitchHeight = 30;

} // namespace

CategoryGridViewController::CategoryGridViewController(std::shared_ptr<Categories> parentLevel,
                                                       qint32 flowType, double switchWidth,
                                                       QWidget* parent)
    : UIBaseViewController(parent)
    , m_category(std::move(parentLevel))
    , m_flowType(flowType)
    , m_switchFrame(0, 0, switchWidth, kCategoryGridSwitchHeight)
{
    setControllerType(kControllerTypePopoverContent);
    setIsCustomTitleFrame(true);
    setShowNavigationItem(true);
    // Read from the member because parentLevel was moved from above. Without a parent level this
    // is the top level, which has a general title.
    setTitleText(m_category ? m_category->name() : Strings::text("CategoryTypeName"));
    // Fires once for each start, so one press opens the menu at most once.
    m_menuTimer.setSingleShot(true);
    connect(&m_menuTimer, &QTimer::timeout, this, &CategoryGridViewController::showMenu);
    attachLogic();
}

CategoryGridViewController::~CategoryGridViewController()
{
    // The callbacks given to the logic in attachLogic capture this object, and the logic is shared
    // and may outlive it.
    if (m_logic)
        m_logic->removeTarget(this);
    // Its choices would reach nothing.
    if (m_contextMenu)
        m_contextMenu->close();
}

QRectF CategoryGridViewController::tileFrame(int index)
{
    // Tiles fill a row from left to right before the next row starts. With four columns, index 5
    // gives column 5 % 4 = 1 and row 5 / 4 = 1.
    const int column = index % kColumns;
    const int row = index / kColumns;
    return {column * CategoryListItemView::kWidth, row * CategoryListItemView::kHeight,
            CategoryListItemView::kWidth, CategoryListItemView::kHeight};
}

double CategoryGridViewController::contentHeight(int tileCount, double scrollHeight)
{
    // The row of the next free place counts, so a full last row is followed by an empty one.
    const int nextRow = std::max(0, tileCount) / kColumns;
    // Never less than the visible height. With four columns, 7 tiles give nextRow 1 and so two
    // rows of height, while 8 tiles give nextRow 2 and so three.
    return std::max((nextRow + 1) * CategoryListItemView::kHeight, scrollHeight);
}

qint32 CategoryGridViewController::flowType() const
{
    return m_flowType;
}

std::shared_ptr<Categories> CategoryGridViewController::category() const
{
    return m_category;
}

void CategoryGridViewController::setTopLevelSource(TopLevelSource source)
{
    m_topLevelSource = std::move(source);
}

QScrollArea* CategoryGridViewController::scrollView() const
{
    return m_scrollView;
}

QWidget* CategoryGridViewController::contentView() const
{
    return m_content;
}

QSize CategoryGridViewController::contentSize() const
{
    return m_content ? m_content->size() : QSize();
}

CategoryMenuView* CategoryGridViewController::menu() const
{
    return m_menu;
}

UICustomSegmentedControl* CategoryGridViewController::segmentedControl() const
{
    return m_segmentedControl;
}

UIHelpButton* CategoryGridViewController::hintButton() const
{
    return m_hintButton;
}

LoadIndicatorView* CategoryGridViewController::loadIndicatorView() const
{
    return m_loadIndicatorView;
}

bool CategoryGridViewController::needToShowMenu() const
{
    return m_needToShowMenu;
}

QList<CategoryListItemView*> CategoryGridViewController::tileViews() const
{
    QList<CategoryListItemView*> shown;
    // A tile destroyed elsewhere leaves a null entry in the list until the next buildTiles, so
    // such entries are left out.
    for (const QPointer<CategoryListItemView>& tile : m_tiles) {
        if (tile)
            shown.append(tile);
    }
    return shown;
}

void CategoryGridViewController::attachLogic()
{
    m_logic = openProfileLogic<CategoryLogic, Categories>();
    // With no profile open the grid stays without a logic and gets no change reports.
    if (!m_logic)
        return;
    // The first callback fills the grid again when the data changes. It is registered in the
    // constructor, so it can come before the view loads; buildTiles does nothing until there is a
    // content widget.
    m_logic->addTarget(
        this, [this] { loadItemsTarget(); }, {},
        [this] {
            // The profile is closing, maybe inside the provider's own tear-down and on any
            // thread: the grid lets go later, on the main thread.
            onMain(this, [this] { m_logic.reset(); });
        });
}

bool CategoryGridViewController::hasDelegate() const
{
    // True as soon as anything is connected to itemSelected; loadView uses the answer to decide
    // whether choosing a category makes sense here.
    return isSignalConnected(QMetaMethod::fromSignal(&UIBaseViewController::itemSelected));
}

void CategoryGridViewController::loadView()
{
    UIBaseViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);

    UIBaseNavigationItem* bar = topNavigationItemView();
    if (bar)
        addBarButtons(bar);

    m_scrollView = new QScrollArea(this);
    m_scrollView->setGeometry(QRectF(0, kScrollTop, kContentWidth, kScrollHeight).toRect());
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A thin bar: a full-width one would cut into the fourth column.
    m_scrollView->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; }"
        "QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(0, 0, 0, 90); border-radius: 3px;"
        " min-height: 20px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    m_scrollView->viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_content->setAttribute(Qt::WA_TranslucentBackground);
    // A starting size that fills the visible area; buildTiles sets the height once the number of
    // tiles is known.
    m_content->resize(int(kContentWidth), int(kScrollHeight));
    KitDrawing::setScrolledContent(*m_scrollView, m_content);
    m_scrollView->show();
    // A scroll under a held finger takes the touch away from its tile.
    connect(m_scrollView->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (m_currentView)
            m_currentView->cancelTracking();
    });

    // Made for every grid but shown in one case only, so segmentedControl returns an object after
    // loading even where the switch is hidden.
    m_segmentedControl = new UICustomSegmentedControl(m_switchFrame, this);
    m_segmentedControl->setItems(
        QStringList{Strings::text("IncomeTitle"), Strings::text("OutcomeTitle")});
    // Selected before the signal is connected, so setting the start value cannot trigger a load
    // while the menu and the load indicator do not exist yet.
    m_segmentedControl->setSelectedIndex(1);
    connect(m_segmentedControl, &UICustomSegmentedControl::valueChanged, this,
            [this] { segmentedControlValueChanged(); });
    // The switch is offered only when the caller fixed no flow type, there is no parent level to
    // dictate one, and there is a bar to hold it.
    if (m_flowType == 0 && !m_category && bar) {
        // Our own top bar is the only bar on show, so the switch takes the title's place there.
        bar->setTitleView(m_segmentedControl);
        // Centred across the content width and within the strip above the scroll area. For a
        // switch 200 wide in a content 320 wide the shift to the right is (320 - 200) / 2 = 60.
        m_segmentedControl->setFrame(
            m_switchFrame.translated((kContentWidth - m_switchFrame.width()) / 2,
                                     (kScrollTop - m_switchFrame.height()) / 2));
        m_segmentedControl->show();
        // Matches the outcome segment selected above, so the first load and the switch agree.
        m_flowType = Categories::kExpense;
    } else {
        m_segmentedControl->hide();
    }
    // The parent level's own type wins over the one passed to the constructor.
    if (m_category)
        m_flowType = m_category->flowType();

    // A child of the content, so it shares the tiles' coordinates and scrolls with them. That is
    // why touches are converted to content coordinates before they reach it.
    m_menu = new CategoryMenuView(QRectF(), m_content);

    // The button sits over the lower right corner of the scroll area. Its left edge is 22 + 10 =
    // 32 from the right side, which leaves a margin of 10 on the right and below.
    m_hintButton = new UIHelpButton(
        QRectF(kContentWidth - kCategoryGridHintSide - kCategoryGridHintMargin,
               kScrollTop + kScrollHeight - kCategoryGridHintSide - kCategoryGridHintMargin,
               kCategoryGridHintSide, kCategoryGridHintSide),
        this);
    m_hintButton->setColor(UIConfiguration::modalDarkBraunColor());
    connect(m_hintButton, &QAbstractButton::clicked, this, [this] { showHint(); });
    m_hintButton->show();
    // The button lies over the scroll area, so it has to be above it in the stacking order to be
    // seen and clicked.
    m_hintButton->raise();

    // Covers the scroll area until buildTiles hides it, after the first tiles are in place.
    m_loadIndicatorView =
        new LoadIndicatorView(QRectF(0, kScrollTop, kContentWidth, kScrollHeight), this);
    m_loadIndicatorView->setIndicatorType(1);
    m_loadIndicatorView->show();

    // Open is offered on the top level only, and there only if offersOpen agrees.
    m_menu->setItemEnabled(CategoryMenuView::kOpenItem, !m_category && offersOpen());
    // The receivers are counted at this moment, so an opener has to connect to itemSelected before
    // the view loads for this call to enable the item.
    m_menu->setItemEnabled(CategoryMenuView::kSelectItem, hasDelegate());
    // Comes last because the tiles need the content widget, the menu and the load indicator made
    // above.
    loadItemsTarget();
}

void CategoryGridViewController::viewWillAppear()
{
    UIBaseViewController::viewWillAppear();
    const std::shared_ptr<SettingsHandler> settings =
        BaseSettingsHandler::defaultBaseSettingHandler();
    // showHint clears this setting, so the tip comes up by itself only until it has been shown
    // once.
    if (!settings || !settings->showCategoryListHint())
        return;
    QTimer::singleShot(kHintDelayMilliseconds, this, [this] {
        // Asked again: another grid may have shown the tip meanwhile, or this one gone away.
        const std::shared_ptr<SettingsHandler> current =
            BaseSettingsHandler::defaultBaseSettingHandler();
        if (current && current->showCategoryListHint() && isVisible())
            showHint();
    });
}

bool CategoryGridViewController::showDeletedRecords()
{
    const std::shared_ptr<SettingsHandler> settings =
        BaseSettingsHandler::defaultBaseSettingHandler();
    // Without settings deleted records stay hidden.
    return settings && settings->showDeletedRecords();
}

bool CategoryGridViewController::hasVisibleSubcategories(const Categories& category)
{
    const bool showDeleted = showDeletedRecords();
    const CategoryList children = category.categoryArray();
    // Counts a child that is not deleted, or any child while deleted records are shown. A category
    // with no children, or with deleted ones only while those are hidden, gives false.
    return std::any_of(children.cbegin(), children.cend(),
                       [showDeleted](const std::shared_ptr<Categories>& child) {
                           return child && (!child->isDeleted() || showDeleted);
                       });
}

void CategoryGridViewController::buildTiles(
    const CategoryList& categories, const std::function<bool(const Categories&)>& shows,
    const std::function<CategoryListItemView*(const QRectF& frame,
                                              const std::shared_ptr<Categories>& category,
                                              QWidget* content)>& makeTile)
{
    // Nothing can be placed before loadView has made the content widget.
    if (!m_content)
        return;
    // The name is set again on each build because the parent category may have been renamed since
    // the last one.
    if (m_category)
        setTitleText(m_category->name());
    // The tile under a held finger goes with the others.
    resetTouch();
    // Old tiles are hidden at once but deleted later: the rebuild may have been started from
    // inside one of their own event handlers, and deleting that tile right away would pull it from
    // under the running code.
    for (const QPointer<CategoryListItemView>& tile : std::as_const(m_tiles)) {
        if (tile) {
            tile->hide();
            tile->deleteLater();
        }
    }
    m_tiles.clear();

    int index = 0;
    for (const std::shared_ptr<Categories>& category : categories) {
        // Skipped categories do not advance index, so the tiles that are shown leave no gaps.
        if (!category || !shows(*category))
            continue;
        CategoryListItemView* tile = makeTile(tileFrame(index), category, m_content);
        tile->setDelegate(this);
        tile->show();
        m_tiles.append(tile);
        ++index;
    }
    // index is now the number of tiles placed, which is what contentHeight expects.
    m_content->resize(int(kContentWidth), int(contentHeight(index, m_scrollView->height())));
    // New children are stacked above older ones, so without this the tiles just made would cover
    // the menu.
    if (m_menu)
        m_menu->raise();
    if (m_loadIndicatorView)
        m_loadIndicatorView->hideLoadIndicator();
}

// ---- Touches -----------------------------------------------------------------------------

QPointF CategoryGridViewController::contentLocation(CategoryListItemView* view,
                                                    const QPointF& location) const
{
    if (!view || !m_content)
        return location;
    // Adds the tile's place in the content to the point inside the tile: a tile at (80, 90)
    // touched at (5, 6) gives (85, 96).
    return QPointF(view->mapTo(m_content, QPoint(0, 0))) + location;
}

void CategoryGridViewController::resetTouch()
{
    // Stopped first, so that a press given up here cannot open the menu afterwards. The method may
    // also be called when no press is being tracked.
    m_menuTimer.stop();
    m_needToShowMenu = false;
    if (m_menuShown && m_menu)
        m_menu->hideMenu();
    m_menuShown = false;
    m_currentView = nullptr;
}

void CategoryGridViewController::categoryListItemViewTouchBegan(CategoryListItemView* view,
                                                                const QPointF& location)
{
    // prepareMenu comes last, once the tile and its category are known to exist, and may refuse
    // the press by returning false.
    if (!view || !view->item() || !m_menu || !prepareMenu(view))
        return;
    m_currentView = view;
    m_currentTouch = contentLocation(view, location);
    // True means the press is still undecided: a lift now is a tap, and the timer turns it into a
    // menu.
    m_needToShowMenu = true;
    m_menuShown = false;
    m_menuTimer.start(kLongPressMilliseconds);
}

void CategoryGridViewController::showMenu()
{
    if (!m_needToShowMenu || !m_menu)
        return;
    // From here on the lift is no longer a tap; categoryListItemViewTouchEnded takes its menu
    // branch.
    m_needToShowMenu = false;
    m_menuShown = true;
    m_menu->showAtPoint(m_currentTouch);
    // The menu expects points relative to its own corner, so its frame is read only after
    // showAtPoint. A touch at (120, 90) with the menu at (100, 60) becomes (20, 30).
    m_menu->handleTouch(m_currentTouch - m_menu->frame().topLeft());
}

void CategoryGridViewController::categoryListItemViewTouchMoved(CategoryListItemView* view,
                                                                const QPointF& location)
{
    // Moves from a tile whose press was reset or replaced are ignored.
    if (view != m_currentView)
        return;
    // A pending menu stays pending: a finger never holds perfectly still.
    m_currentTouch = contentLocation(view, location);
    if (m_menuShown && m_menu)
        m_menu->handleTouch(m_currentTouch - m_menu->frame().topLeft());
}

void CategoryGridViewController::categoryListItemViewTouchEnded(CategoryListItemView* view,
                                                                const QPointF& location)
{
    if (!view || view != m_currentView)
        return;
    m_currentTouch = contentLocation(view, location);
    // Cleared before tileTapped or tileMenuClosed runs, as either may rebuild the grid or open
    // another screen and should not find an old press still tracked.
    m_currentView = nullptr;
    if (m_needToShowMenu) {
        m_needToShowMenu = false;
        m_menuTimer.stop();
        // The last step of a tap: no member is used after it, so the handler is free to close the
        // grid.
        tileTapped(view);
        return;
    }
    if (!m_menuShown || !m_menu)
        return;
    m_menuShown = false;
    // One more update with the lift point, so the highlight matches the place where the finger
    // left the screen and not the last move reported.
    m_menu->handleTouch(m_currentTouch - m_menu->frame().topLeft());
    m_menu->hideMenu();
    tileMenuClosed(view);
}

void CategoryGridViewController::categoryListItemViewTouchCancelled(CategoryListItemView* view,
                                                                    const QPointF& /*location*/)
{
    // A late cancel from another tile must not end the press being tracked now.
    if (view != m_currentView)
        return;
    resetTouch();
}

void CategoryGridViewController::categoryListItemViewContextMenu(CategoryListItemView* view,
                                                                 const QPoint& globalPosition)
{
    // A right click ends any press in progress, so the press menu and the context menu are not
    // open together.
    resetTouch();
    if (!view || !view->item() || !m_menu || !prepareMenu(view))
        return;
    // Without a parent: a choice may close the grid's popover and take the grid with it. It
    // never blocks: the choice comes back as a signal.
    auto* menu = new QMenu;
    menu->setObjectName(QStringLiteral("CategoryContextMenu"));
    // Having no parent, the menu has to delete itself; the destructor closes one that is still
    // open.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The labels are built after prepareMenu has run for this tile, and the first one follows
    // canSelect, offering to select or to unselect.
    const std::pair<int, QString> items[] = {
        {CategoryMenuView::kSelectItem,
         Strings::text(m_menu->canSelect() ? "SelectMenuItem" : "UnSelectMenuItem")},
        {CategoryMenuView::kOpenItem, Strings::text("OpenMenuItem")},
        {CategoryMenuView::kEditItem, Strings::text("EditButtonTitle")},
    };
    for (const auto& [item, label] : items) {
        QAction* action = menu->addAction(label);
        // The item's number travels with the action, so the handler does not depend on the
        // translated label or the position in the menu.
        action->setData(item);
        action->setEnabled(m_menu->itemEnabled(item));
    }
    // The tiles may be rebuilt while the menu is open; the choice is then dropped, because its
    // tile no longer exists.
    const QPointer<CategoryListItemView> tile(view);
    // With the grid as the context object, Qt drops the connection when the grid is destroyed.
    connect(menu, &QMenu::triggered, this, [this, tile](QAction* chosen) {
        if (!tile || !m_menu)
            return;
        // The choice reaches the grid as a held press lifted over that item would.
        const int item = chosen->data().toInt();
        // tileMenuClosed may lead to the grid being destroyed, so the highlight is taken back only
        // if it still exists. Left on, it would count as chosen the next time menuItemChosen is
        // asked.
        const QPointer<CategoryGridViewController> self(this);
        m_menu->setItemHighlighted(item, true);
        tileMenuClosed(tile);
        if (self && m_menu)
            m_menu->setItemHighlighted(item, false);
    });
    m_contextMenu = menu;
    // Inside the program's window, as everything it shows: a tile at the window's edge gets its
    // menu on the inner side.
    QPoint at = globalPosition;
    if (const QWidget* main = QApplication::activeWindow()) {
        const QRect room(main->mapToGlobal(QPoint(0, 0)), main->size());
        const QSize size = menu->sizeHint();
        // In a window with its left edge at 0 and a width of 1000, right() is 999, so a menu 150
        // wide starts at 849 at most. The inner max keeps the upper limit from falling below the
        // lower one, which std::clamp forbids, when the menu is wider than the window.
        at.setX(
            std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - size.width())));
        at.setY(
            std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - size.height())));
    }
    menu->popup(at);
}

bool CategoryGridViewController::menuItemChosen(int item) const
{
    // Highlighting alone is not enough: a disabled item under the finger does not count as a
    // choice.
    return m_menu && m_menu->itemEnabled(item) && m_menu->itemHighlighted(item);
}

void CategoryGridViewController::editCategory(const std::shared_ptr<Categories>& category)
{
    if (NavigationController* stack = navigationController())
        stack->pushViewController(new CategoryViewController(category), true);
}

void CategoryGridViewController::segmentedControlValueChanged()
{
    if (!m_segmentedControl)
        return;
    // The segments count from 0 and the flow types from 1: income is index 0 and becomes 1,
    // outcome is index 1 and becomes 2.
    m_flowType = m_segmentedControl->selectedIndex() + 1;
    loadItemsTarget();
}

void CategoryGridViewController::showHint()
{
    if (const std::shared_ptr<SettingsHandler> settings =
            BaseSettingsHandler::defaultBaseSettingHandler())
        settings->setShowCategoryListHint(false);
    // A modal alert window closes every open popup, so in a picker's or the report filter's
    // popover the tip would take it away with it; there it is laid over the grid instead.
    if (window() != nullptr && window()->windowType() == Qt::Popup) {
        auto* tip = new UIHelpView(QRectF(rect()), QRectF(rect()).adjusted(10, 10, -10, -10), this);
        tip->setObjectName(QStringLiteral("CategoryListTipView"));
        tip->setText(Strings::text("CategoryListTip"));
        // The overlay belongs to the grid and would stay until the grid is destroyed; closing it
        // deletes it, and later, because the signal comes from the tip itself.
        connect(tip, &UIHelpView::closeClicked, tip, &QObject::deleteLater);
        tip->show();
        tip->raise();
        return;
    }
    UICustomAlertView::showAlertWithMessage(Strings::text("CategoryListTip"));
}

} // namespace dorvask
