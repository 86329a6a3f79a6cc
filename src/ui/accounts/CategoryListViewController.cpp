#include "ui/accounts/CategoryListViewController.h"

#include "foundation/Dispatch.h"
#include "foundation/KeyedObject.h"
#include "foundation/Log.h"
#include "foundation/SerialQueue.h"
#include "foundation/Strings.h"
#include "logic/CategoryLogic.h"
#include "model/Categories.h"
#include "storage/BaseProvider.h"
#include "storage/OpenProfile.h"
#include "storage/SettingsHandler.h"
#include "ui/accounts/CategoryMenuView.h"
#include "ui/accounts/CategoryViewController.h"
#include "ui/kit/LoadIndicatorView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomAlertView.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/kit/UIHelpButton.h"
#include "ui/kit/UIHelpView.h"
#include "ui/kit/UIThemeButton.h"

#include <QMetaMethod>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace dorvask {

namespace {

constexpr double kHintSide = 22;
constexpr double kHintMargin = 10;
constexpr QRectF kSwitchFrame{0, 0, 150, 30};

} // namespace

CategoryListViewController::CategoryListViewController(std::shared_ptr<Categories> parentLevel,
                                                       qint32 flowType, QWidget* parent)
    : UIBaseViewController(parent)
    , m_flowType(flowType)
    , m_category(std::move(parentLevel))
{
    setControllerType(kControllerTypePopoverContent);
    setIsCustomTitleFrame(true);
    setShowNavigationItem(true);
    setTitleText(m_category ? m_category->name() : Strings::text("CategoryTypeName"));

    m_menuTimer.setSingleShot(true);
    connect(&m_menuTimer, &QTimer::timeout, this, &CategoryListViewController::showMenu);
    attachLogic();
}

CategoryListViewController::~CategoryListViewController()
{
    if (m_logic)
        m_logic->removeTarget(this);
}

QRectF CategoryListViewController::tileFrame(int index)
{
    const int column = index % kColumns;
    const int row = index / kColumns;
    return {column * CategoryListItemView::kWidth, row * CategoryListItemView::kHeight,
            CategoryListItemView::kWidth, CategoryListItemView::kHeight};
}

double CategoryListViewController::contentHeight(int tileCount, double scrollHeight)
{
    // The row of the next free place counts, so a full last row is followed by an empty one.
    const int nextRow = std::max(0, tileCount) / kColumns;
    return std::max((nextRow + 1) * CategoryListItemView::kHeight, scrollHeight);
}

qint32 CategoryListViewController::flowType() const
{
    return m_flowType;
}

void CategoryListViewController::setFlowType(qint32 flowType)
{
    m_flowType = flowType;
}

std::shared_ptr<Categories> CategoryListViewController::category() const
{
    return m_category;
}

void CategoryListViewController::setCategory(std::shared_ptr<Categories> category)
{
    m_category = std::move(category);
}

bool CategoryListViewController::canOpenCategory() const
{
    return m_canOpenCategory;
}

void CategoryListViewController::setCanOpenCategory(bool canOpenCategory)
{
    m_canOpenCategory = canOpenCategory;
}

std::shared_ptr<Categories> CategoryListViewController::dontShowCategory() const
{
    return m_dontShowCategory;
}

void CategoryListViewController::setDontShowCategory(std::shared_ptr<Categories> dontShowCategory)
{
    m_dontShowCategory = std::move(dontShowCategory);
}

bool CategoryListViewController::canSelectParentCategory() const
{
    return m_canSelectParentCategory;
}

void CategoryListViewController::setCanSelectParentCategory(bool canSelectParentCategory)
{
    m_canSelectParentCategory = canSelectParentCategory;
}

bool CategoryListViewController::withBack() const
{
    return m_withBack;
}

void CategoryListViewController::setWithBack(bool withBack)
{
    m_withBack = withBack;
}

void CategoryListViewController::setTopLevelSource(TopLevelSource source)
{
    m_topLevelSource = std::move(source);
}

QScrollArea* CategoryListViewController::scrollView() const
{
    return m_scrollView;
}

QWidget* CategoryListViewController::contentView() const
{
    return m_content;
}

QSize CategoryListViewController::contentSize() const
{
    return m_content ? m_content->size() : QSize();
}

CategoryMenuView* CategoryListViewController::menu() const
{
    return m_menu;
}

UICustomSegmentedControl* CategoryListViewController::segmentedControl() const
{
    return m_segmentedControl;
}

UIHelpButton* CategoryListViewController::hintButton() const
{
    return m_hintButton;
}

LoadIndicatorView* CategoryListViewController::loadIndicatorView() const
{
    return m_loadIndicatorView;
}

QList<CategoryListItemView*> CategoryListViewController::tiles() const
{
    QList<CategoryListItemView*> shown;
    for (const QPointer<CategoryListItemView>& tile : m_tiles) {
        if (tile)
            shown.append(tile);
    }
    return shown;
}

bool CategoryListViewController::needToShowMenu() const
{
    return m_needToShowMenu;
}

void CategoryListViewController::attachLogic()
{
    const std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
    if (!provider)
        return;
    auto* logic = provider->logicFor<CategoryLogic, Categories>();
    if (!logic)
        return;
    // The provider owns its logics; holding the provider holds the logic.
    m_logic = std::shared_ptr<CategoryLogic>(provider, logic);
    m_logic->addTarget(
        this, [this] { loadItemsTarget(); }, {},
        [this] {
            // The profile is closing, maybe inside the provider's own tear-down and on any
            // thread: the grid lets go later, on the main thread.
            onMain(this, [this] { m_logic.reset(); });
        });
}

void CategoryListViewController::loadView()
{
    UIBaseViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);

    UIBaseNavigationItem* bar = topNavigationItemView();
    if (bar) {
        if (m_withBack) {
            UIThemeButton* back =
                UIConfiguration::buttonItemWithText(Strings::text("BackButtonTitle"));
            connect(back, &QAbstractButton::clicked, this, [this] { backButtonClick(); });
            bar->setLeftView(back);
        }
        UIThemeButton* add = UIConfiguration::addButtonItem();
        connect(add, &QAbstractButton::clicked, this, [this] { addButtonClick(); });
        bar->setRightView(add);
    }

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
    m_content->resize(int(kContentWidth), int(kScrollHeight));
    m_scrollView->setWidget(m_content);
    m_scrollView->show();
    // A scroll under a held finger takes the touch away from its tile.
    connect(m_scrollView->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (m_currentView)
            m_currentView->cancelTracking();
    });

    m_segmentedControl = new UICustomSegmentedControl(kSwitchFrame, this);
    m_segmentedControl->setItems(
        QStringList{Strings::text("IncomeTitle"), Strings::text("OutcomeTitle")});
    m_segmentedControl->setSelectedIndex(1);
    connect(m_segmentedControl, &UICustomSegmentedControl::valueChanged, this,
            [this] { segmentedControlValueChanged(); });
    if (m_flowType == 0 && !m_category && bar) {
        // Our own top bar is the only bar on show, so the switch takes the title's place there.
        bar->setTitleView(m_segmentedControl);
        m_segmentedControl->setFrame(kSwitchFrame.translated(
            (kContentWidth - kSwitchFrame.width()) / 2, (kScrollTop - kSwitchFrame.height()) / 2));
        m_segmentedControl->show();
        m_flowType = Categories::kExpense;
    } else {
        m_segmentedControl->hide();
    }
    if (m_category)
        m_flowType = m_category->flowType();

    m_menu = new CategoryMenuView(QRectF(), m_content);

    m_hintButton = new UIHelpButton(QRectF(kContentWidth - kHintSide - kHintMargin,
                                           kScrollTop + kScrollHeight - kHintSide - kHintMargin,
                                           kHintSide, kHintSide),
                                    this);
    m_hintButton->setColor(UIConfiguration::modalDarkBraunColor());
    connect(m_hintButton, &QAbstractButton::clicked, this, [this] { showHint(); });
    m_hintButton->show();
    m_hintButton->raise();

    m_loadIndicatorView =
        new LoadIndicatorView(QRectF(0, kScrollTop, kContentWidth, kScrollHeight), this);
    m_loadIndicatorView->setIndicatorType(1);
    m_loadIndicatorView->show();

    m_menu->setItemEnabled(CategoryMenuView::kOpenItem, !m_category && m_canOpenCategory);
    m_menu->setItemEnabled(CategoryMenuView::kSelectItem, hasDelegate());
    loadItemsTarget();
}

void CategoryListViewController::viewWillAppear()
{
    UIBaseViewController::viewWillAppear();
    const std::shared_ptr<SettingsHandler> settings =
        BaseSettingsHandler::defaultBaseSettingHandler();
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

bool CategoryListViewController::hasDelegate() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&UIBaseViewController::itemSelected));
}

CategoryListViewController::CategoryList CategoryListViewController::currentLevel() const
{
    if (m_category)
        return m_category->categoryArray();
    if (m_topLevelSource)
        return m_topLevelSource(m_flowType);
    if (!m_logic)
        return {};
    // The live list first: reading it is what loads the deleted one.
    if (m_flowType == Categories::kIncome) {
        const CategoryList live = m_logic->arrayIncomeCategory();
        return live + m_logic->arrayIsDeletedIncomeCategory();
    }
    const CategoryList live = m_logic->arrayOutcomeCategory();
    return live + m_logic->arrayIsDeletedOutcomeCategory();
}

void CategoryListViewController::loadItemsTarget()
{
    if (!m_content || !m_loadIndicatorView)
        return;
    m_loadIndicatorView->showLoadIndicator();
    // The lists belong to the main thread; the queue gets a copy.
    const CategoryList level = currentLevel();
    const bool topLevel = !m_category;
    m_loadIndicatorView->q_loadData().async([level, topLevel,
                                             provider = OpenProfile::dataProvider(),
                                             self = QPointer<CategoryListViewController>(this)] {
        // Taps and the menu ask each top-level category for its subcategories; reading
        // them here keeps that query off the main thread. Each category guards its own list.
        if (topLevel && provider) {
            for (const std::shared_ptr<Categories>& category : level) {
                if (category)
                    (void)category->categoryArray();
            }
        }
        onMain([self, level] {
            if (self)
                self->buildTiles(level);
        });
    });
}

void CategoryListViewController::loadItems()
{
    buildTiles(currentLevel());
}

bool CategoryListViewController::showDeletedRecords()
{
    const std::shared_ptr<SettingsHandler> settings =
        BaseSettingsHandler::defaultBaseSettingHandler();
    return settings && settings->showDeletedRecords();
}

bool CategoryListViewController::showsTile(const Categories& category, bool showDeleted) const
{
    const qint32 flow = category.flowType();
    if (m_flowType != 0 && flow != 0 && flow != m_flowType)
        return false;
    if (m_dontShowCategory && m_dontShowCategory->primaryKey() == category.primaryKey())
        return false;
    return !category.isDeleted() || showDeleted;
}

bool CategoryListViewController::hasVisibleSubcategories(const Categories& category) const
{
    const bool showDeleted = showDeletedRecords();
    const CategoryList children = category.categoryArray();
    return std::any_of(children.cbegin(), children.cend(),
                       [showDeleted](const std::shared_ptr<Categories>& child) {
                           return child && (!child->isDeleted() || showDeleted);
                       });
}

void CategoryListViewController::buildTiles(const CategoryList& categories)
{
    if (!m_content)
        return;
    if (m_category)
        setTitleText(m_category->name());
    // The tile under a held finger goes with the others.
    resetTouch();
    for (const QPointer<CategoryListItemView>& tile : std::as_const(m_tiles)) {
        if (tile) {
            tile->hide();
            tile->deleteLater();
        }
    }
    m_tiles.clear();

    const bool showDeleted = showDeletedRecords();
    int index = 0;
    for (const std::shared_ptr<Categories>& category : categories) {
        if (!category || !showsTile(*category, showDeleted))
            continue;
        auto* tile = new CategoryListItemView(tileFrame(index), category, m_content);
        tile->setDelegate(this);
        tile->show();
        m_tiles.append(tile);
        ++index;
    }
    m_content->resize(int(kContentWidth), int(contentHeight(index, m_scrollView->height())));
    if (m_menu)
        m_menu->raise();
    if (m_loadIndicatorView)
        m_loadIndicatorView->hideLoadIndicator();
}

QPointF CategoryListViewController::contentLocation(CategoryListItemView* view,
                                                    const QPointF& location) const
{
    if (!view || !m_content)
        return location;
    return QPointF(view->mapTo(m_content, QPoint(0, 0))) + location;
}

void CategoryListViewController::resetTouch()
{
    m_menuTimer.stop();
    m_needToShowMenu = false;
    if (m_menuShown && m_menu)
        m_menu->hideMenu();
    m_menuShown = false;
    m_currentView = nullptr;
}

void CategoryListViewController::categoryListItemViewTouchBegan(CategoryListItemView* view,
                                                                const QPointF& location)
{
    if (!view || !view->item() || !m_menu)
        return;
    // Without an opener nothing could receive a selection.
    m_menu->setItemEnabled(
        CategoryMenuView::kSelectItem,
        hasDelegate() && (m_canSelectParentCategory || !hasVisibleSubcategories(*view->item())));
    m_currentView = view;
    m_currentTouch = contentLocation(view, location);
    m_needToShowMenu = true;
    m_menuShown = false;
    m_menuTimer.start(kLongPressMilliseconds);
}

void CategoryListViewController::showMenu()
{
    if (!m_needToShowMenu || !m_menu)
        return;
    m_needToShowMenu = false;
    m_menuShown = true;
    m_menu->showAtPoint(m_currentTouch);
    m_menu->handleTouch(m_currentTouch - m_menu->frame().topLeft());
}

void CategoryListViewController::categoryListItemViewTouchMoved(CategoryListItemView* view,
                                                                const QPointF& location)
{
    if (view != m_currentView)
        return;
    // A pending menu stays pending: a finger never holds perfectly still.
    m_currentTouch = contentLocation(view, location);
    if (m_menuShown && m_menu)
        m_menu->handleTouch(m_currentTouch - m_menu->frame().topLeft());
}

void CategoryListViewController::categoryListItemViewTouchEnded(CategoryListItemView* view,
                                                                const QPointF& location)
{
    if (!view || view != m_currentView)
        return;
    const std::shared_ptr<Categories> category = view->item();
    m_currentTouch = contentLocation(view, location);
    m_currentView = nullptr;
    if (m_needToShowMenu) {
        m_needToShowMenu = false;
        m_menuTimer.stop();
        if (category)
            tap(category);
        return;
    }
    if (!m_menuShown || !m_menu)
        return;
    m_menuShown = false;
    m_menu->handleTouch(m_currentTouch - m_menu->frame().topLeft());
    m_menu->hideMenu();
    if (category)
        menuChoice(category);
}

void CategoryListViewController::categoryListItemViewTouchCancelled(CategoryListItemView* view,
                                                                    const QPointF& /*location*/)
{
    if (view != m_currentView)
        return;
    resetTouch();
}

void CategoryListViewController::tap(const std::shared_ptr<Categories>& category)
{
    const bool topLevel = !m_category;
    if (!hasDelegate()) {
        // Browsing without an opener: top-level categories open, subcategories only show.
        if (topLevel)
            openCategory(category);
        return;
    }
    if (m_canOpenCategory) {
        if (topLevel && hasVisibleSubcategories(*category)) {
            openCategory(category);
            return;
        }
        pick(category);
        return;
    }
    const QPointer<CategoryListViewController> self(this);
    emit itemSelected(this, keyedobject::toVariant(category));
    if (!self || !topLevel)
        return;
    if (NavigationController* stack = navigationController())
        stack->popViewController(true);
}

void CategoryListViewController::pick(const std::shared_ptr<Categories>& category)
{
    // The opener may close the whole stack as it takes the choice.
    const QPointer<CategoryListViewController> self(this);
    emit itemSelected(this, keyedobject::toVariant(category));
    if (!self)
        return;
    NavigationController* stack = navigationController();
    if (!stack)
        return;
    if (m_withBack)
        stack->popToRootViewController(true);
    else
        stack->popViewController(true);
}

void CategoryListViewController::menuChoice(const std::shared_ptr<Categories>& category)
{
    const auto chosen = [this](int item) {
        return m_menu->itemEnabled(item) && m_menu->itemHighlighted(item);
    };
    if (chosen(CategoryMenuView::kSelectItem)) {
        const QPointer<CategoryListViewController> self(this);
        emit itemSelected(this, keyedobject::toVariant(category));
        if (!self)
            return;
        if (!m_category) {
            if (NavigationController* stack = navigationController())
                stack->popViewController(true);
        }
        return;
    }
    if (chosen(CategoryMenuView::kOpenItem)) {
        openCategory(category);
        return;
    }
    if (chosen(CategoryMenuView::kEditItem))
        editCategory(category);
}

void CategoryListViewController::openCategory(const std::shared_ptr<Categories>& category)
{
    NavigationController* stack = navigationController();
    if (!category || !stack) {
        logMessage(QStringLiteral("openCategory: the grid is not in a navigation stack"));
        return;
    }
    auto* level = new CategoryListViewController(category, m_flowType);
    if (hasDelegate()) {
        connect(level, &UIBaseViewController::itemSelected, this,
                &CategoryListViewController::baseViewControllerItemSelected);
    }
    level->setWithBack(true);
    stack->pushViewController(level, true);
}

void CategoryListViewController::editCategory(const std::shared_ptr<Categories>& category)
{
    if (NavigationController* stack = navigationController())
        stack->pushViewController(new CategoryViewController(category), true);
}

void CategoryListViewController::addButtonClick()
{
    NavigationController* stack = navigationController();
    if (!stack)
        return;
    auto* editor = new CategoryViewController(nullptr);
    if (m_category) {
        editor->item()->setFlowType(m_category->flowType());
        editor->setParentCategory(m_category);
    } else {
        editor->item()->setFlowType(m_flowType);
    }
    stack->pushViewController(editor, true);
}

void CategoryListViewController::backButtonClick()
{
    if (NavigationController* stack = navigationController()) {
        stack->popViewController(true);
        return;
    }
    UIBaseViewController::backButtonClick();
}

void CategoryListViewController::segmentedControlValueChanged()
{
    if (!m_segmentedControl)
        return;
    m_flowType = m_segmentedControl->selectedIndex() + 1;
    loadItemsTarget();
}

void CategoryListViewController::showHint()
{
    if (const std::shared_ptr<SettingsHandler> settings =
            BaseSettingsHandler::defaultBaseSettingHandler())
        settings->setShowCategoryListHint(false);
    // A modal alert window closes every open popup, so in a picker's popover the tip would take
    // the picker away with it; there it is laid over the grid instead.
    if (window() != nullptr && window()->windowType() == Qt::Popup) {
        auto* tip = new UIHelpView(QRectF(rect()), QRectF(rect()).adjusted(10, 10, -10, -10), this);
        tip->setObjectName(QStringLiteral("CategoryListTipView"));
        tip->setText(Strings::text("CategoryListTip"));
        connect(tip, &UIHelpView::closeClicked, tip, &QObject::deleteLater);
        tip->show();
        tip->raise();
        return;
    }
    UICustomAlertView::showAlertWithMessage(Strings::text("CategoryListTip"));
}

void CategoryListViewController::baseViewControllerItemSelected(UIBaseViewController* /*sender*/,
                                                                const QVariant& item)
{
    emit itemSelected(this, item);
}

} // namespace dorvask
