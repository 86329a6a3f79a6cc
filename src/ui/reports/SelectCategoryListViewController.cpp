#include "ui/reports/SelectCategoryListViewController.h"

#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "foundation/SerialQueue.h"
#include "foundation/Strings.h"
#include "logic/CategoryLogic.h"
#include "model/Categories.h"
#include "storage/SettingsHandler.h"
#include "ui/accounts/CategoryListViewController.h"
#include "ui/accounts/CategoryMenuView.h"
#include "ui/accounts/CategoryViewController.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/kit/LoadIndicatorView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomAlertView.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/kit/UIHelpButton.h"
#include "ui/kit/UIHelpView.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/reports/ReportFilterLists.h"
#include "ui/reports/SelectCategoryListItemView.h"

#include <QMetaMethod>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace dorvask {

namespace {

constexpr double kSelectCategoryHintSide = 22;
constexpr double kSelectCategoryHintMargin = 10;
constexpr QRectF kSelectCategorySwitchFrame{0, 0, 130, 30};
// The tree has two levels; this only stops a damaged parent chain from looping.
constexpr int kSelectCategoryMaxDepth = 8;

} // namespace

SelectCategoryListViewController::SelectCategoryListViewController(
    std::shared_ptr<Categories> parentLevel, qint32 flowType, const CategoryList& selectArray,
    QWidget* parent)
    : UIBaseViewController(parent)
    , m_category(std::move(parentLevel))
    , m_flowType(flowType)
{
    setControllerType(kControllerTypePopoverContent);
    setIsCustomTitleFrame(true);
    setShowNavigationItem(true);
    setTitleText(m_category ? m_category->name() : Strings::text("CategoryTypeName"));
    for (const std::shared_ptr<Categories>& category : selectArray) {
        if (category)
            m_selectArray.append(category);
    }
    m_menuTimer.setSingleShot(true);
    connect(&m_menuTimer, &QTimer::timeout, this, &SelectCategoryListViewController::showMenu);
    attachLogic();
}

SelectCategoryListViewController::~SelectCategoryListViewController()
{
    if (m_logic)
        m_logic->removeTarget(this);
}

std::shared_ptr<Categories> SelectCategoryListViewController::category() const
{
    return m_category;
}

qint32 SelectCategoryListViewController::flowType() const
{
    return m_flowType;
}

SelectCategoryListViewController::CategoryList SelectCategoryListViewController::selectArray() const
{
    return m_selectArray;
}

bool SelectCategoryListViewController::forExport() const
{
    return m_forExport;
}

void SelectCategoryListViewController::setForExport(bool forExport)
{
    m_forExport = forExport;
}

void SelectCategoryListViewController::setTopLevelSource(TopLevelSource source)
{
    m_topLevelSource = std::move(source);
}

QScrollArea* SelectCategoryListViewController::scrollView() const
{
    return m_scrollView;
}

QSize SelectCategoryListViewController::contentSize() const
{
    return m_content ? m_content->size() : QSize();
}

CategoryMenuView* SelectCategoryListViewController::menu() const
{
    return m_menu;
}

UICustomSegmentedControl* SelectCategoryListViewController::segmentedControl() const
{
    return m_segmentedControl;
}

UIHelpButton* SelectCategoryListViewController::hintButton() const
{
    return m_hintButton;
}

LoadIndicatorView* SelectCategoryListViewController::loadIndicatorView() const
{
    return m_loadIndicatorView;
}

QList<SelectCategoryListItemView*> SelectCategoryListViewController::tiles() const
{
    QList<SelectCategoryListItemView*> shown;
    for (const QPointer<SelectCategoryListItemView>& tile : m_tiles) {
        if (tile)
            shown.append(tile);
    }
    return shown;
}

void SelectCategoryListViewController::attachLogic()
{
    m_logic = openProfileLogic<CategoryLogic, Categories>();
    if (!m_logic)
        return;
    m_logic->addTarget(
        this, [this] { loadItemsTarget(); }, {},
        [this] {
            // The profile is closing, maybe inside the provider's own tear-down and on any
            // thread: the grid lets go later, on the main thread.
            onMain(this, [this] { m_logic.reset(); });
        });
}

bool SelectCategoryListViewController::hasDelegate() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&UIBaseViewController::itemSelected));
}

void SelectCategoryListViewController::loadView()
{
    UIBaseViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);

    UIBaseNavigationItem* bar = topNavigationItemView();
    if (bar) {
        UIThemeButton* back = UIConfiguration::buttonItemWithText(Strings::text("BackButtonTitle"));
        back->setObjectName(QStringLiteral("backButton"));
        connect(back, &QAbstractButton::clicked, this,
                [this] { SelectCategoryListViewController::backButtonClick(); });
        bar->setLeftView(back);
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

    m_segmentedControl = new UICustomSegmentedControl(kSelectCategorySwitchFrame, this);
    m_segmentedControl->setItems(
        QStringList{Strings::text("IncomeTitle"), Strings::text("OutcomeTitle")});
    m_segmentedControl->setSelectedIndex(1);
    connect(m_segmentedControl, &UICustomSegmentedControl::valueChanged, this,
            [this] { segmentedControlValueChanged(); });
    if (m_flowType == 0 && !m_category && bar) {
        // The switch takes the title's place in our own top bar.
        bar->setTitleView(m_segmentedControl);
        m_segmentedControl->setFrame(kSelectCategorySwitchFrame.translated(
            (kContentWidth - kSelectCategorySwitchFrame.width()) / 2,
            (kScrollTop - kSelectCategorySwitchFrame.height()) / 2));
        m_segmentedControl->show();
        m_flowType = Categories::kExpense;
    } else {
        m_segmentedControl->hide();
    }
    if (m_category)
        m_flowType = m_category->flowType();

    m_menu = new CategoryMenuView(QRectF(), m_content);

    m_hintButton = new UIHelpButton(
        QRectF(kContentWidth - kSelectCategoryHintSide - kSelectCategoryHintMargin,
               kScrollTop + kScrollHeight - kSelectCategoryHintSide - kSelectCategoryHintMargin,
               kSelectCategoryHintSide, kSelectCategoryHintSide),
        this);
    m_hintButton->setColor(UIConfiguration::modalDarkBraunColor());
    connect(m_hintButton, &QAbstractButton::clicked, this, [this] { showHint(); });
    m_hintButton->show();
    m_hintButton->raise();

    m_loadIndicatorView =
        new LoadIndicatorView(QRectF(0, kScrollTop, kContentWidth, kScrollHeight), this);
    m_loadIndicatorView->setIndicatorType(1);
    m_loadIndicatorView->show();

    m_menu->setItemEnabled(CategoryMenuView::kSelectItem, hasDelegate());
    m_menu->setItemEnabled(CategoryMenuView::kOpenItem, !m_category);
    loadItemsTarget();
}

void SelectCategoryListViewController::viewWillAppear()
{
    UIBaseViewController::viewWillAppear();
    // A subcategory level may have changed the selection.
    refreshMarks();
    const std::shared_ptr<SettingsHandler> settings =
        BaseSettingsHandler::defaultBaseSettingHandler();
    if (!settings || !settings->showCategoryListHint())
        return;
    QTimer::singleShot(CategoryListViewController::kHintDelayMilliseconds, this, [this] {
        // Asked again: another grid may have shown the tip meanwhile, or this one gone away.
        const std::shared_ptr<SettingsHandler> current =
            BaseSettingsHandler::defaultBaseSettingHandler();
        if (current && current->showCategoryListHint() && isVisible())
            showHint();
    });
}

void SelectCategoryListViewController::loadItemsTarget()
{
    if (!m_content || !m_loadIndicatorView)
        return;
    m_loadIndicatorView->showLoadIndicator();
    m_loadIndicatorView->q_loadData().async(
        [self = QPointer<SelectCategoryListViewController>(this), parent = m_category,
         flowType = m_flowType, source = m_topLevelSource, logic = m_logic]() mutable {
            // Only copies are read here: the logic hands its lists out under its lock and each
            // category guards its own list of subcategories.
            CategoryList level;
            if (parent)
                level = parent->categoryArray();
            else if (source)
                level = source(flowType);
            else if (logic)
                level = flowType == Categories::kIncome ? logic->arrayAllIncomeCategory()
                                                        : logic->arrayAllOutcomeCategory();
            // Taps and the menu ask each top-level category for its subcategories; reading
            // them here keeps that query off the main thread.
            if (!parent) {
                for (const std::shared_ptr<Categories>& category : std::as_const(level)) {
                    if (category)
                        (void)category->categoryArray();
                }
            }
            // The logic goes along, so that the last hold on the profile is let go on the main
            // thread.
            onMain([self, level = std::move(level), logic = std::move(logic)] {
                if (self)
                    self->buildTiles(level);
            });
        });
}

bool SelectCategoryListViewController::showDeletedRecords()
{
    const std::shared_ptr<SettingsHandler> settings =
        BaseSettingsHandler::defaultBaseSettingHandler();
    return settings && settings->showDeletedRecords();
}

bool SelectCategoryListViewController::hasVisibleSubcategories(const Categories& category)
{
    const bool showDeleted = showDeletedRecords();
    const CategoryList children = category.categoryArray();
    return std::any_of(children.cbegin(), children.cend(),
                       [showDeleted](const std::shared_ptr<Categories>& child) {
                           return child && (!child->isDeleted() || showDeleted);
                       });
}

bool SelectCategoryListViewController::showsTile(const Categories& category) const
{
    // Deleted categories stay on offer, drawn faded: reports reach back to the transactions
    // they still carry.
    const qint32 flow = category.flowType();
    return m_flowType == 0 || flow == 0 || flow == m_flowType;
}

void SelectCategoryListViewController::buildTiles(const CategoryList& categories)
{
    if (!m_content)
        return;
    if (m_category)
        setTitleText(m_category->name());
    // The tile under a held finger goes with the others.
    resetTouch();
    for (const QPointer<SelectCategoryListItemView>& tile : std::as_const(m_tiles)) {
        if (tile) {
            tile->hide();
            tile->deleteLater();
        }
    }
    m_tiles.clear();

    int index = 0;
    for (const std::shared_ptr<Categories>& category : categories) {
        if (!category || !showsTile(*category))
            continue;
        auto* tile = new SelectCategoryListItemView(CategoryListViewController::tileFrame(index),
                                                    category, m_content);
        tile->setDelegate(this);
        tile->setIsSelected(checkSelect(category));
        tile->show();
        m_tiles.append(tile);
        ++index;
    }
    m_content->resize(int(kContentWidth), int(CategoryListViewController::contentHeight(
                                              index, m_scrollView->height())));
    if (m_menu)
        m_menu->raise();
    if (m_loadIndicatorView)
        m_loadIndicatorView->hideLoadIndicator();
}

void SelectCategoryListViewController::refreshMarks()
{
    for (const QPointer<SelectCategoryListItemView>& tile : std::as_const(m_tiles)) {
        if (tile)
            tile->setIsSelected(checkSelect(tile->item()));
    }
}

// ---- Selection ---------------------------------------------------------------------------

bool SelectCategoryListViewController::checkSelect(
    const std::shared_ptr<Categories>& category) const
{
    if (!category)
        return false;
    const QString key = category->primaryKey();
    return std::any_of(m_selectArray.cbegin(), m_selectArray.cend(),
                       [&key](const std::shared_ptr<Categories>& selected) {
                           return selected && selected->primaryKey() == key;
                       });
}

void SelectCategoryListViewController::addToSelection(const std::shared_ptr<Categories>& category)
{
    if (!category)
        return;
    if (!checkSelect(category))
        m_selectArray.append(category);
    const std::shared_ptr<Categories> parent = category->parentCategory();
    if (!parent || checkSelect(parent))
        return;
    // Every live subcategory ticked stands for the parent ticked.
    const CategoryList children = parent->categoryArrayWithOutDeleteCategory();
    const bool all =
        !children.isEmpty() && std::all_of(children.cbegin(), children.cend(),
                                           [this](const std::shared_ptr<Categories>& child) {
                                               return !child || checkSelect(child);
                                           });
    if (all)
        addToSelection(parent);
}

void SelectCategoryListViewController::removeFromSelection(
    const std::shared_ptr<Categories>& category, int depth)
{
    if (!category || depth > kSelectCategoryMaxDepth)
        return;
    const QString key = category->primaryKey();
    m_selectArray.removeIf([&key](const std::shared_ptr<Categories>& selected) {
        return !selected || selected->primaryKey() == key;
    });
    if (const std::shared_ptr<Categories> parent = category->parentCategory()) {
        const QString parentKey = parent->primaryKey();
        m_selectArray.removeIf([&parentKey](const std::shared_ptr<Categories>& selected) {
            return selected->primaryKey() == parentKey;
        });
    }
    for (const std::shared_ptr<Categories>& child : category->categoryArray())
        removeFromSelection(child, depth + 1);
}

void SelectCategoryListViewController::storeSelection()
{
    const std::shared_ptr<SettingsHandler> settings =
        BaseSettingsHandler::defaultBaseSettingHandler();
    if (!settings)
        return;
    if (m_forExport)
        settings->setExportCategory(m_selectArray);
    else
        settings->setReportsCategory(m_selectArray);
}

void SelectCategoryListViewController::reportSelection()
{
    emit itemSelected(this, reportfilter::toVariant(reportfilter::objectsOf(m_selectArray)));
}

void SelectCategoryListViewController::addCategoryInSettings(
    const std::shared_ptr<Categories>& category)
{
    {
        const std::shared_ptr<SettingsHandler> settings =
            BaseSettingsHandler::defaultBaseSettingHandler();
        const BaseSettingsHandler::WriteHold hold(settings.get());
        addToSelection(category);
        storeSelection();
    }
    refreshMarks();
    reportSelection();
}

void SelectCategoryListViewController::removeCategoryInSettings(
    const std::shared_ptr<Categories>& category)
{
    {
        const std::shared_ptr<SettingsHandler> settings =
            BaseSettingsHandler::defaultBaseSettingHandler();
        const BaseSettingsHandler::WriteHold hold(settings.get());
        removeFromSelection(category, 0);
        storeSelection();
    }
    refreshMarks();
    reportSelection();
}

// ---- Touches -----------------------------------------------------------------------------

QPointF SelectCategoryListViewController::contentLocation(CategoryListItemView* view,
                                                          const QPointF& location) const
{
    if (!view || !m_content)
        return location;
    return QPointF(view->mapTo(m_content, QPoint(0, 0))) + location;
}

void SelectCategoryListViewController::resetTouch()
{
    m_menuTimer.stop();
    m_needToShowMenu = false;
    if (m_menuShown && m_menu)
        m_menu->hideMenu();
    m_menuShown = false;
    m_currentView = nullptr;
}

void SelectCategoryListViewController::categoryListItemViewTouchBegan(CategoryListItemView* view,
                                                                      const QPointF& location)
{
    auto* tile = qobject_cast<SelectCategoryListItemView*>(view);
    if (!tile || !tile->item() || !m_menu)
        return;
    m_menu->setItemEnabled(CategoryMenuView::kSelectItem, hasDelegate());
    m_menu->setCanSelect(!tile->isSelected());
    m_currentView = tile;
    m_currentTouch = contentLocation(tile, location);
    m_needToShowMenu = true;
    m_menuShown = false;
    m_menuTimer.start(CategoryListViewController::kLongPressMilliseconds);
}

void SelectCategoryListViewController::showMenu()
{
    if (!m_needToShowMenu || !m_menu)
        return;
    m_needToShowMenu = false;
    m_menuShown = true;
    m_menu->showAtPoint(m_currentTouch);
    m_menu->handleTouch(m_currentTouch - m_menu->frame().topLeft());
}

void SelectCategoryListViewController::categoryListItemViewTouchMoved(CategoryListItemView* view,
                                                                      const QPointF& location)
{
    if (view != m_currentView)
        return;
    m_currentTouch = contentLocation(view, location);
    if (m_menuShown && m_menu)
        m_menu->handleTouch(m_currentTouch - m_menu->frame().topLeft());
}

void SelectCategoryListViewController::categoryListItemViewTouchEnded(CategoryListItemView* view,
                                                                      const QPointF& location)
{
    auto* tile = qobject_cast<SelectCategoryListItemView*>(view);
    if (!tile || tile != m_currentView)
        return;
    m_currentTouch = contentLocation(tile, location);
    m_currentView = nullptr;
    if (m_needToShowMenu) {
        m_needToShowMenu = false;
        m_menuTimer.stop();
        tap(tile);
        return;
    }
    if (!m_menuShown || !m_menu)
        return;
    m_menuShown = false;
    m_menu->handleTouch(m_currentTouch - m_menu->frame().topLeft());
    m_menu->hideMenu();
    menuChoice(tile);
}

void SelectCategoryListViewController::categoryListItemViewTouchCancelled(
    CategoryListItemView* view, const QPointF& /*location*/)
{
    if (view != m_currentView)
        return;
    resetTouch();
}

void SelectCategoryListViewController::tap(SelectCategoryListItemView* tile)
{
    const std::shared_ptr<Categories> category = tile->item();
    if (!category)
        return;
    if (!m_category && hasVisibleSubcategories(*category)) {
        openCategory(category);
        return;
    }
    tile->selectCategory();
    if (tile->isSelected())
        addCategoryInSettings(category);
    else
        removeCategoryInSettings(category);
}

void SelectCategoryListViewController::menuChoice(SelectCategoryListItemView* tile)
{
    const std::shared_ptr<Categories> category = tile->item();
    if (!category)
        return;
    const auto chosen = [this](int item) {
        return m_menu->itemEnabled(item) && m_menu->itemHighlighted(item);
    };
    if (chosen(CategoryMenuView::kSelectItem)) {
        tile->selectCategory();
        const bool select = tile->isSelected();
        {
            // The category and its subcategories are one change: one write, one notice.
            const std::shared_ptr<SettingsHandler> settings =
                BaseSettingsHandler::defaultBaseSettingHandler();
            const BaseSettingsHandler::WriteHold hold(settings.get());
            if (select) {
                addToSelection(category);
                for (const std::shared_ptr<Categories>& child : category->categoryArray())
                    addToSelection(child);
            } else {
                removeFromSelection(category, 0);
            }
            storeSelection();
        }
        refreshMarks();
        reportSelection();
        return;
    }
    if (chosen(CategoryMenuView::kOpenItem)) {
        openCategory(category);
        return;
    }
    if (chosen(CategoryMenuView::kEditItem)) {
        if (NavigationController* stack = navigationController())
            stack->pushViewController(new CategoryViewController(category), true);
    }
}

void SelectCategoryListViewController::openCategory(const std::shared_ptr<Categories>& category)
{
    NavigationController* stack = navigationController();
    if (!category || !stack) {
        logMessage(QStringLiteral("openCategory: the grid is not in a navigation stack"));
        return;
    }
    auto* level = new SelectCategoryListViewController(category, m_flowType, m_selectArray);
    level->setForExport(m_forExport);
    connect(level, &UIBaseViewController::itemSelected, this,
            &SelectCategoryListViewController::baseViewControllerItemSelected);
    stack->pushViewController(level, true);
}

void SelectCategoryListViewController::baseViewControllerItemSelected(
    UIBaseViewController* /*sender*/, const QVariant& item)
{
    m_selectArray = reportfilter::entitiesOf<Categories>(reportfilter::fromVariant(item));
    refreshMarks();
    emit itemSelected(this, item);
}

void SelectCategoryListViewController::backButtonClick()
{
    if (m_category && hasDelegate()) {
        const QPointer<SelectCategoryListViewController> self(this);
        reportSelection();
        if (!self)
            return;
    }
    if (NavigationController* stack = navigationController()) {
        stack->popViewController(true);
        return;
    }
    UIBaseViewController::backButtonClick();
}

void SelectCategoryListViewController::segmentedControlValueChanged()
{
    if (!m_segmentedControl)
        return;
    m_flowType = m_segmentedControl->selectedIndex() + 1;
    loadItemsTarget();
}

void SelectCategoryListViewController::showHint()
{
    if (const std::shared_ptr<SettingsHandler> settings =
            BaseSettingsHandler::defaultBaseSettingHandler())
        settings->setShowCategoryListHint(false);
    // A modal alert window closes every open popup, so in the filter's popover the tip would
    // take the filter away with it; there it is laid over the grid instead.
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

} // namespace dorvask
