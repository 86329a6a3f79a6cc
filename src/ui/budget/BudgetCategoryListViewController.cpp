/*
 * Drives a table of budget categories for one period, as income, expense or both, and feeds the
 * chosen section or row to a detail screen. A rebuild runs clearDataArray(), then
 * loadDataArrays(), which queries on the table's queue, then applyLoad() on the main thread, which
 * has buildSections() make the headers. The table callbacks read that header list, where a
 * section's index is also its header's tag. While the tab is hidden, a change notice just marks
 * the list stale and viewDidAppear() loads later. Selection survives a rebuild by primary key, not
 * by position.
 */
#include "ui/budget/BudgetCategoryListViewController.h"

#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/PeriodMethods.h"
#include "foundation/SerialQueue.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "logic/CategoryLogic.h"
#include "logic/CurrencyLogic.h"
#include "logic/PlanItemLogic.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/BudgetInfo.h"
#include "model/Categories.h"
#include "model/Currency.h"
#include "model/PlanItem.h"
#include "model/Transaction.h"
#include "platform/Analytics.h"
#include "storage/OpenProfile.h"
#include "storage/SettingsHandler.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/budget/BudgetDetailViewController.h"
#include "ui/budget/BudgetEditViewController.h"
#include "ui/budget/BudgetItemTableViewCell.h"
#include "ui/kit/KitImages.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UIThemeButton.h"

#include <QHideEvent>
#include <QTabWidget>
#include <QTimer>

#include <cmath>

namespace dorvask {

const QSize BudgetCategoryListViewController::kContentSize(320, 954);

namespace {

const QString kItemCellIdentifier = QStringLiteral("BudgetItemTableViewCell");
const QString kKindCellIdentifier = QStringLiteral("BudgetKindTableViewCell");
const QString kFooterPicture = QStringLiteral("IPad_budzhet_karman_niz.png");
const QRectF kHeaderViewFrame(0, 0, 320, 44);
// A starting frame for the control; updateFrame() replaces it with one worked out from the split
// view's insets.
const QRectF kSegmentFrame(9.5, 5, 302, 35);
const QRectF kNewHeaderFrame(0, 0, 320, 60);
// As tall as the bar's band holds (the bar is 44 with 3 above and below), so the period picture
// and the arrows on it are whole.
const QRectF kPeriodViewFrame(0, 0, 280, 38);
constexpr double kSwitchWidth = 301;
constexpr double kSwitchHeight = 35;

// Null when no profile is open, so callers test the result and fall back to the month period or
// skip saving.
std::shared_ptr<SettingsHandler> openSettings()
{
    const auto provider = OpenProfile::dataProvider();
    return provider ? provider->settingsHandler() : nullptr;
}

} // namespace

// What one load computed, in lists of its own.
struct BudgetCategoryListViewController::LoadResult
{
    CategoryList incomeArray;
    CategoryList outcomeArray;
    QDateTime beginDate;
    QDateTime endDate;
    int listKind = kListExpense;
};

// State touched on the main thread. The worker job in loadDataArrays() gets copies of what it
// needs and does not read this struct. Widgets are held as QPointer because their Qt parents or
// the navigation bar may delete them first.
struct BudgetCategoryListViewController::Private
{
    QPointer<QWidget> headerView;
    QPointer<UICustomSegmentedControl> segmentControl;
    QPointer<PeriodView> periodView;
    QPointer<UIThemeButton> addButton;
    QDateTime beginDate;
    QDateTime endDate;

    std::shared_ptr<CategoryLogic> categoryLogic;
    std::shared_ptr<TransactionLogic> transactionLogic;
    std::shared_ptr<PlanItemLogic> planItemLogic;
    std::shared_ptr<CurrencyLogic> currencyLogic;
    std::shared_ptr<BalanceLogic> balanceLogic;

    // Held weakly: the table deletes a header a reload no longer hands it.
    QList<QPointer<BudgetBaseSectionView>> budgetArray;
    CategoryList incomeArray;
    CategoryList outcomeArray;
    QPointer<BudgetDetailViewController> detailController;
    QPointer<QWidget> tabPage;

    // A section and a row are not selected together: setSelectedSection() clears selectedRow, and
    // setSelectedRow() clears selectedSection. kNotFound in both means nothing is highlighted.
    int selectedSection = kNotFound;
    IndexPath selectedRow{kNotFound, kNotFound};
    // The key of the last chosen category or subcategory. Positions change with each rebuild, so
    // restoreSelection() looks this key up in the new headers.
    std::optional<QString> selectedItemPrimaryKey;
    // A one-time request to select a given item. It outranks selectedItemPrimaryKey in the next
    // buildSections(), which then resets it.
    std::optional<QString> addItemPrimaryKey;
    // Keys of the categories the user has opened. Headers are recreated by each load, so the open
    // state has to live outside them.
    QStringList openItemsArray;

    // Set when the data behind the list has changed and cleared once a load is applied. It lets a
    // hidden tab put off its query until it is shown.
    bool needReloadData = false;
    // True from the start of a rebuild until applyLoad() finishes. checkReload() does nothing
    // while it is set, so a burst of change notices does not start a load for each one.
    bool reloadedData = false;
    // The newest load; an older one that ends later is dropped.
    quint64 loadGeneration = 0;
    int loadCount = 0;
    // Valid between viewDidAppear() and viewDidDisappear(); its validity is what prevents a second
    // registration.
    ObserverToken closeObserver;
};

BudgetCategoryListViewController::BudgetCategoryListViewController(QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Plain, parent)
    , d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("BudgetCategoryListViewController"));
    d->tabPage = this;
    d->categoryLogic = openProfileLogic<CategoryLogic, Categories>();
    d->transactionLogic = openProfileLogic<TransactionLogic, Transaction>();
    d->planItemLogic = openProfileLogic<PlanItemLogic, PlanItem>();
    d->currencyLogic = openProfileLogic<CurrencyLogic, Currency>();
    d->balanceLogic = openProfileLogic<BalanceLogic, Balance>();
    if (!d->categoryLogic)
        logMessage(QStringLiteral("The budget list has no category logic: no profile is open"));
    // The five logic objects share these two callbacks: a data change asks for a rebuild, and a
    // clear notice drops the pointers to the logic. Both capture this, so the destructor has to
    // unregister every logic still held.
    const auto changed = [this] { reloadData(); };
    const auto clear = [this] { clearLogic(); };
    if (d->categoryLogic)
        d->categoryLogic->addTarget(this, changed, {}, clear);
    if (d->transactionLogic)
        d->transactionLogic->addTarget(this, changed, {}, clear);
    if (d->planItemLogic)
        d->planItemLogic->addTarget(this, changed, {}, clear);
    if (d->currencyLogic)
        d->currencyLogic->addTarget(this, changed, {}, clear);
    if (d->balanceLogic)
        d->balanceLogic->addTarget(this, changed, {}, clear);
}

BudgetCategoryListViewController::~BudgetCategoryListViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    // An entry is null if no profile was open at construction or clearLogic() has run, hence the
    // test before removeTarget().
    for (const auto& logic : std::initializer_list<BaseLogic*>{
             d->categoryLogic.get(), d->transactionLogic.get(), d->planItemLogic.get(),
             d->currencyLogic.get(), d->balanceLogic.get()}) {
        if (logic)
            logic->removeTarget(this);
    }
    // Before the table goes, which would otherwise hand them back to a screen in tear-down.
    for (const QPointer<BudgetBaseSectionView>& header : std::as_const(d->budgetArray))
        delete header.data();
}

// ---- State ----------------------------------------------------------------------------------

QDateTime BudgetCategoryListViewController::beginDate() const
{
    return d->beginDate;
}

QDateTime BudgetCategoryListViewController::endDate() const
{
    return d->endDate;
}

int BudgetCategoryListViewController::selectedPeriod() const
{
    // Before loadView() there is no period view, and month is also what loadView() falls back to
    // when no usable period is stored.
    return d->periodView ? d->periodView->selectedIndex() : kPeriodMonth;
}

void BudgetCategoryListViewController::setSelectedPeriod(int period)
{
    if (d->periodView)
        d->periodView->setSelectedIndex(period);
}

int BudgetCategoryListViewController::listKind() const
{
    // The segmented control is the one place the list kind is kept. Without it the answer is the
    // expense list, the same kind loadView() selects at the start.
    return d->segmentControl ? d->segmentControl->selectedIndex() : kListExpense;
}

QList<BudgetBaseSectionView*> BudgetCategoryListViewController::budgetArray() const
{
    // Entries can be null, because the table may have deleted a header that this list still points
    // to weakly.
    QList<BudgetBaseSectionView*> headers;
    for (const auto& header : d->budgetArray)
        headers.append(header.data());
    return headers;
}

BudgetCategoryListViewController::CategoryList BudgetCategoryListViewController::incomeArray() const
{
    return d->incomeArray;
}

BudgetCategoryListViewController::CategoryList
BudgetCategoryListViewController::outcomeArray() const
{
    return d->outcomeArray;
}

int BudgetCategoryListViewController::selectedSection() const
{
    return d->selectedSection;
}

IndexPath BudgetCategoryListViewController::selectedRow() const
{
    return d->selectedRow;
}

std::optional<QString> BudgetCategoryListViewController::selectedItemPrimaryKey() const
{
    return d->selectedItemPrimaryKey;
}

std::optional<QString> BudgetCategoryListViewController::addItemPrimaryKey() const
{
    return d->addItemPrimaryKey;
}

void BudgetCategoryListViewController::setAddItemPrimaryKey(const std::optional<QString>& key)
{
    d->addItemPrimaryKey = key;
}

QStringList BudgetCategoryListViewController::openItemsArray() const
{
    return d->openItemsArray;
}

bool BudgetCategoryListViewController::needReloadData() const
{
    return d->needReloadData;
}

bool BudgetCategoryListViewController::reloadedData() const
{
    return d->reloadedData;
}

int BudgetCategoryListViewController::loadCount() const
{
    return d->loadCount;
}

BudgetDetailViewController* BudgetCategoryListViewController::detailController() const
{
    return d->detailController;
}

void BudgetCategoryListViewController::setDetailController(BudgetDetailViewController* detail)
{
    d->detailController = detail;
}

void BudgetCategoryListViewController::setTabPage(QWidget* page)
{
    d->tabPage = page;
}

bool BudgetCategoryListViewController::isTabInFront() const
{
    QWidget* page =
        d->tabPage ? d->tabPage.data() : const_cast<BudgetCategoryListViewController*>(this);
    // The nearest enclosing tab widget decides. The page may sit several levels below the tab's
    // own widget, for instance inside a navigation container, so being a descendant of the current
    // tab counts as well as being that tab.
    for (QWidget* ancestor = page->parentWidget(); ancestor != nullptr;
         ancestor = ancestor->parentWidget()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(ancestor)) {
            QWidget* current = tabs->currentWidget();
            return current != nullptr && (current == page || current->isAncestorOf(page));
        }
    }
    // Shown on its own, the list is its own front.
    return true;
}

UICustomSegmentedControl* BudgetCategoryListViewController::segmentControl() const
{
    return d->segmentControl;
}

PeriodView* BudgetCategoryListViewController::periodView() const
{
    return d->periodView;
}

UIThemeButton* BudgetCategoryListViewController::addButton() const
{
    return d->addButton;
}

// ---- Period ---------------------------------------------------------------------------------

void BudgetCategoryListViewController::selectPeriod(int index, const QDateTime& beginDate,
                                                    const QDateTime& endDate)
{
    // The period comes from the period view, not from this argument, so the view's index has to be
    // set before the call, as loadView() does.
    Q_UNUSED(index)
    PeriodView* period = d->periodView;
    if (!period)
        return;
    const auto settings = openSettings();
    switch (period->selectedIndex()) {
    case kPeriodWeek:
        // Week, month and year are computed afresh from the defaults, and the dates passed in are
        // ignored. A stored "month" therefore follows the default month instead of the dates that
        // were current when it was saved.
        d->beginDate = periodmethods::defaultWeekBeginDate();
        d->endDate = periodmethods::defaultWeekEndDate();
        break;
    case kPeriodMonth:
        d->beginDate = periodmethods::defaultMonthBeginDate();
        d->endDate = periodmethods::defaultMonthEndDate();
        break;
    case kPeriodYear:
        d->beginDate = periodmethods::defaultYearBeginDate();
        d->endDate = periodmethods::defaultYearEndDate();
        break;
    case kPeriodCustom:
        // An invalid date leaves the current one in place, so either end of a custom period can be
        // changed alone. The merged pair is saved, since unlike the presets it cannot be computed
        // again at the next start.
        if (beginDate.isValid())
            d->beginDate = beginDate;
        if (endDate.isValid())
            d->endDate = endDate;
        period->setSelectedIndex(kPeriodCustom);
        if (settings) {
            settings->setBudgetPeriodBeginDate(d->beginDate);
            settings->setBudgetPeriodEndDate(d->endDate);
        }
        break;
    default:
        break;
    }
    // The view gets the resolved dates before reloadText(), so its text can be made from the new
    // range. selectionChange() also reads the dates back from the view.
    period->setBeginDate(d->beginDate);
    period->setEndDate(d->endDate);
    if (settings)
        settings->setBudgetFiltrPeriod(period->selectedIndex());
    period->reloadText();
}

void BudgetCategoryListViewController::didSelectPeriod(int index, const QDateTime& beginDate,
                                                       const QDateTime& endDate)
{
    // The dates have to be settled first: loadDataArrays() copies them for its job. The reload is
    // started directly, not through checkReload(), so a load already under way does not block it;
    // the generation number then drops the older result.
    selectPeriod(index, beginDate, endDate);
    clearDataArray();
    loadDataArrays();
}

void BudgetCategoryListViewController::selectionChange(PeriodView* periodView)
{
    if (!periodView)
        return;
    // Takes the dates as the view holds them, with no preset computed and nothing written to the
    // settings, unlike selectPeriod().
    d->beginDate = periodView->beginDate();
    d->endDate = periodView->endDate();
    clearDataArray();
    loadDataArrays();
}

// ---- Rebuilds -------------------------------------------------------------------------------

void BudgetCategoryListViewController::reloadData()
{
    // The flag is set even when no load can start now. A hidden tab keeps it, and checkReload()
    // from viewDidAppear() acts on it later.
    d->needReloadData = true;
    if (isViewLoaded() && isTabInFront())
        checkReload();
}

void BudgetCategoryListViewController::checkReload()
{
    // Three conditions have to hold: the view exists, something has changed, and no rebuild is
    // running. clearDataArray() sets reloadedData at once, so a second call made before the result
    // arrives returns here.
    if (!isViewLoaded() || !d->needReloadData || d->reloadedData)
        return;
    clearDataArray();
    loadDataArrays();
}

void BudgetCategoryListViewController::clearLogic()
{
    // A job already queued is unaffected, because it holds its own shared pointer to the category
    // logic. Loads started after this find a null logic and produce empty lists.
    d->categoryLogic.reset();
    d->transactionLogic.reset();
    d->planItemLogic.reset();
    d->currencyLogic.reset();
    d->balanceLogic.reset();
}

BudgetSectionTypeHeaderView*
BudgetCategoryListViewController::makeKindHeader(const char* titleKey, int type, bool mainHeader)
{
    // The list's own child, so the table gives it back instead of deleting it.
    auto* header = new BudgetSectionTypeHeaderView(kNewHeaderFrame, this);
    header->hide();
    // The title is looked up once, when the header is made. setLocalizedText() asks for a rebuild,
    // which makes new headers with the words of the new language.
    header->setText(Strings::text(titleKey));
    header->setDelegate(this);
    header->setType(type);
    header->setMainHeader(mainHeader);
    header->setSelected(false);
    return header;
}

void BudgetCategoryListViewController::replaceBudgetArray(
    const QList<QPointer<BudgetBaseSectionView>>& headers)
{
    // The new list has to be in place before reloadTable(), because the table's callbacks read
    // d->budgetArray. Deleting the old headers first would leave the table holding widgets that
    // are gone.
    const QList<QPointer<BudgetBaseSectionView>> old = std::exchange(d->budgetArray, headers);
    reloadTable();
    // After the table let go of them; a delayed call tied to one of them goes with it.
    for (const QPointer<BudgetBaseSectionView>& header : old) {
        if (header && !headers.contains(header))
            header->deleteLater();
    }
}

void BudgetCategoryListViewController::clearDataArray()
{
    // Puts the list into its loading state: the kind headers stay visible without any categories,
    // and the detail screen is emptied because what it shows came from the old lists. Setting the
    // flag first keeps the table and detail calls below from starting another rebuild through
    // checkReload().
    d->reloadedData = true;
    d->incomeArray.clear();
    d->outcomeArray.clear();
    QList<QPointer<BudgetBaseSectionView>> headers;
    switch (listKind()) {
    case kListIncome:
        headers.append(
            makeKindHeader("IncomeTitle", BudgetSectionTypeHeaderView::kTypeIncome, true));
        break;
    case kListAll:
        headers.append(
            makeKindHeader("FiltrTypeAllTitle", BudgetSectionTypeHeaderView::kTypeAll, true));
        headers.append(
            makeKindHeader("IncomeTitle", BudgetSectionTypeHeaderView::kTypeIncome, false));
        headers.append(
            makeKindHeader("OutcomeTitle", BudgetSectionTypeHeaderView::kTypeExpense, false));
        if (UIBaseNavigationItem* bar = topNavigationItemView())
            bar->setRightView(nullptr);
        // Forgetting the button makes buildSections() create and install a new one when the user
        // goes back to the income or expense list.
        d->addButton = nullptr;
        break;
    default:
        headers.append(
            makeKindHeader("OutcomeTitle", BudgetSectionTypeHeaderView::kTypeExpense, true));
        break;
    }
    replaceBudgetArray(headers);
    if (d->detailController)
        d->detailController->clearData();
    if (UIBaseTableView* table = tableView())
        table->showLoadIndicator();
}

void BudgetCategoryListViewController::loadDataArrays()
{
    UIBaseTableView* table = tableView();
    if (!table)
        return;
    d->reloadedData = true;
    // Each load takes the next number and carries it to applyLoad(). Starting a new load is thus
    // enough to make the earlier ones stale, and no job has to be cancelled.
    const quint64 generation = ++d->loadGeneration;
    ++d->loadCount;
    // Copied here on the main thread, so the job sees the period and kind as they were when the
    // load was asked for, even if the user changes them while it runs. The shared pointer keeps
    // the logic alive after clearLogic().
    const std::shared_ptr<CategoryLogic> logic = d->categoryLogic;
    const int kind = listKind();
    const QDateTime begin = d->beginDate;
    const QDateTime end = d->endDate;
    const QPointer<BudgetCategoryListViewController> self(this);
    table->q_loadTransactionData().async([self, logic, kind, begin, end, generation] {
        LoadResult result;
        result.beginDate = begin;
        result.endDate = end;
        result.listKind = kind;
        if (logic) {
            // The queries take no dates; they use the period held by the logic. It is therefore
            // set in the same job, directly before them.
            logic->setBudgetPeriod(begin, end);
            // The income query is skipped for the expense list and the expense query for the
            // income list; "all" runs both. A query that gives no value counts as an empty list,
            // so the screen shows its kind headers alone.
            if (kind == kListIncome || kind == kListAll)
                result.incomeArray = logic->arrayIncomeBudgetOfPeriod().value_or(CategoryList());
            if (kind == kListExpense || kind == kListAll)
                result.outcomeArray = logic->arrayExpenseBudgetOfPeriod().value_or(CategoryList());
        }
        onMain([self, generation, result = std::move(result)] {
            // Runs before the checks on the screen and the generation, so the wait window goes
            // away even when the result is then thrown out.
            ShellHooks::current()->hideWaitWindow();
            // A screen that is gone touches nothing.
            if (self)
                self->applyLoad(generation, result);
        });
    });
}

void BudgetCategoryListViewController::applyLoad(quint64 generation, const LoadResult& result)
{
    // If the user changes the period during load 4, load 5 starts and loadGeneration becomes 5.
    // When load 4 ends, 4 != 5 and its lists are dropped, flags untouched, so the table goes on
    // waiting for load 5.
    if (generation != d->loadGeneration)
        return;
    d->incomeArray = result.incomeArray;
    d->outcomeArray = result.outcomeArray;
    // The arrays have to be assigned before this, since buildSections() makes the headers from
    // them and hands them to the detail screen through the selection.
    buildSections();
    d->needReloadData = false;
    d->reloadedData = false;
}

// Makes the full set of headers, installs it, restores the selection and only then lets go of the
// old headers. With 3 income and 4 expense categories the "all" list has 10 sections: 0 for all, 1
// for income, 2 to 4 for the income categories, 5 for expense and 6 to 9 for the expense
// categories. restoreSelection() and setSelectedSection() rely on this order.
void BudgetCategoryListViewController::buildSections()
{
    // Remembered now because restoreSelection() needs the old position for its fallback, after the
    // headers have been replaced.
    const int previousSection = d->selectedSection;
    const int kind = listKind();
    QList<QPointer<BudgetBaseSectionView>> headers;
    const auto addCategories = [&](const CategoryList& categories) {
        for (const CategoryPtr& category : categories) {
            // A null category gets no section at all, so later code may take it that a fresh
            // category header has an item.
            if (!category)
                continue;
            auto* header = new BudgetSectionHeaderView(kNewHeaderFrame, this);
            header->hide();
            header->setDelegate(this);
            header->setItem(category);
            header->setBudgetItem(category->budgetInfoFrom(d->beginDate, d->endDate));
            // A category starts closed unless its key is among those the user opened.
            // restoreSelection() may still open it to show a selected row.
            header->setIsClosed(!d->openItemsArray.contains(category->primaryKey()));
            headers.append(header);
        }
    };
    switch (kind) {
    case kListIncome:
        headers.append(
            makeKindHeader("IncomeTitle", BudgetSectionTypeHeaderView::kTypeIncome, true));
        addCategories(d->incomeArray);
        break;
    case kListAll:
        headers.append(
            makeKindHeader("FiltrTypeAllTitle", BudgetSectionTypeHeaderView::kTypeAll, true));
        headers.append(
            makeKindHeader("IncomeTitle", BudgetSectionTypeHeaderView::kTypeIncome, false));
        addCategories(d->incomeArray);
        headers.append(
            makeKindHeader("OutcomeTitle", BudgetSectionTypeHeaderView::kTypeExpense, false));
        addCategories(d->outcomeArray);
        break;
    default:
        headers.append(
            makeKindHeader("OutcomeTitle", BudgetSectionTypeHeaderView::kTypeExpense, true));
        addCategories(d->outcomeArray);
        break;
    }
    // The tag ties a header to its section: click handlers pass it to setSelectedSection(), which
    // also compares it to decide which header is highlighted. It has to be set before
    // restoreSelection() runs.
    for (int section = 0; section < headers.size(); ++section)
        headers[section]->setTag(section);

    // After the swap the local list holds the old headers and the member holds the new ones.
    d->budgetArray.swap(headers);
    // The old headers stay until the table has the new ones.
    const QList<QPointer<BudgetBaseSectionView>> old = headers;

    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        if (kind == kListAll) {
            bar->setRightView(nullptr);
            // The "all" list has no add button. The income and expense lists keep the button they
            // have, and one is made only when none is left.
            d->addButton = nullptr;
        } else if (!d->addButton) {
            UIThemeButton* add = UIConfiguration::addButtonItem();
            add->setObjectName(QStringLiteral("addButton"));
            // The plus is only a picture; this is what it says to anyone who cannot see it.
            add->setAccessibleName(Strings::text("AddButtonTitle"));
            // This bar is light: the light plus of the dark bars would look switched off here.
            add->setForegroundPicture(
                UIThemeButton::State::Normal,
                UIThemeButton::Picture{QStringLiteral("addBarButtonDark"), QPixmap(), 0, 0});
            connect(add, &QAbstractButton::clicked, this,
                    &BudgetCategoryListViewController::addButtonTap);
            bar->setRightView(add);
            d->addButton = add;
        }
    }

    // Has to come after the swap and the tags, since it searches d->budgetArray, and before the
    // add key is reset, since that key is what it looks for first.
    restoreSelection(previousSection);
    d->addItemPrimaryKey.reset();
    reloadTable();
    for (const QPointer<BudgetBaseSectionView>& header : old) {
        // By now the table has been reloaded with the new headers. deleteLater() puts the deletion
        // off until control is back in the event loop, so a header whose own handler is still
        // running is not destroyed under it.
        if (header && !d->budgetArray.contains(header))
            header->deleteLater();
    }
    if (UIBaseTableView* table = tableView())
        table->hideLoadIndicator();
    reloadTable();
}

// Finds the new position of the selection in three steps: the item just added, then the item
// selected before, then a kind header. A row match wins over a section match. Kind headers are
// skipped in the search because categoryHeaderAt() gives null for them.
void BudgetCategoryListViewController::restoreSelection(int previousSection)
{
    std::optional<int> sectionCandidate;
    std::optional<IndexPath> rowCandidate;
    const auto& addKey = d->addItemPrimaryKey;
    const auto& selectedKey = d->selectedItemPrimaryKey;
    for (int section = 0; section < d->budgetArray.size(); ++section) {
        BudgetSectionHeaderView* header = categoryHeaderAt(section);
        if (!header || !header->item())
            continue;
        const QString key = header->item()->primaryKey();
        // An added category ends the search and drops a row found earlier for the old selection,
        // so that row cannot take precedence below.
        if (addKey && key == *addKey) {
            sectionCandidate = section;
            rowCandidate.reset();
            break;
        }
        if (selectedKey && key == *selectedKey)
            sectionCandidate = section;
        const CategoryList subItems = subItemsOf(header);
        for (int row = 0; row < subItems.size(); ++row) {
            const QString subKey = subItems.at(row) ? subItems.at(row)->primaryKey() : QString();
            if (addKey && subKey == *addKey) {
                // Opened to show the row, without counting as opened by the user.
                header->setIsClosed(false);
                rowCandidate = IndexPath{section, row};
                break;
            }
            if (selectedKey && subKey == *selectedKey) {
                // The parent has to be open for the row to exist: a closed category reports no
                // rows, and reloadTable() would then not select it.
                header->setIsClosed(false);
                rowCandidate = IndexPath{section, row};
            }
        }
    }
    if (rowCandidate) {
        setSelectedRow(*rowCandidate);
        return;
    }
    if (sectionCandidate) {
        setSelectedSection(*sectionCandidate);
        return;
    }
    // No key matched. The income and expense lists fall back to their main header, section 0. The
    // "all" list keeps section 0 or 1 if it was selected and otherwise goes to the expense header:
    // with 3 income categories that is 3 + 2 = 5, after the two kind headers and the categories.
    int section = 0;
    if (listKind() == kListAll) {
        if (previousSection == 0 || previousSection == 1)
            section = previousSection;
        else
            section = int(d->incomeArray.size()) + 2;
    }
    setSelectedSection(section);
}

void BudgetCategoryListViewController::segmentedControlValueChanged()
{
    if (!isViewLoaded())
        return;
    // Positions in the old list mean nothing in the new one, so both are dropped. The selected key
    // is kept: an expense category chosen before a look at the income list is found again on
    // returning, unless another choice has replaced it.
    setSelectedRow(IndexPath{kNotFound, kNotFound});
    setSelectedSection(kNotFound);
    clearDataArray();
    loadDataArrays();
}

void BudgetCategoryListViewController::setLocalizedText()
{
    if (!isViewLoaded())
        return;
    if (d->segmentControl) {
        d->segmentControl->setItems(QStringList{Strings::text("IncomeTitle"),
                                                Strings::text("OutcomeTitle"),
                                                Strings::text("FiltrTypeAllTitle")});
        d->segmentControl->update();
    }
    if (d->periodView) {
        d->periodView->setItems(
            QStringList{Strings::text("FiltrTypeWeekTitle"), Strings::text("FiltrTypeMonthTitle"),
                        Strings::text("FiltrTypeYearTitle"), Strings::text("CustomPeriodTitle")});
        d->periodView->reloadText();
    }
    // Two steps with different reach: the table is redrawn at once, and the rebuild that remakes
    // the headers follows now or, for a hidden tab, when it is next shown.
    reloadTable();
    reloadData();
}

// ---- Selection ------------------------------------------------------------------------------

BudgetSectionHeaderView* BudgetCategoryListViewController::categoryHeaderAt(int section) const
{
    // Null covers an index out of range, a header that has been deleted and a kind header. Callers
    // use it as the test for "this section is a category".
    if (section < 0 || section >= d->budgetArray.size())
        return nullptr;
    return qobject_cast<BudgetSectionHeaderView*>(d->budgetArray.at(section).data());
}

BudgetCategoryListViewController::CategoryList
BudgetCategoryListViewController::subItemsOf(const BudgetSectionHeaderView* header) const
{
    if (!header || !header->item())
        return {};
    // The rows come from the budget computed for the current period, so the count and the cells
    // have to be read with the same dates.
    return header->item()->budgetInfoFrom(d->beginDate, d->endDate)->subItems();
}

void BudgetCategoryListViewController::reloadTable()
{
    UIBaseTableView* table = tableView();
    if (!table)
        return;
    table->reloadData();
    const IndexPath row = d->selectedRow;
    // The selection is applied again after the reload, and only if the row is still there. When
    // the user closes the category of a selected row, the section has 0 rows, the test fails and
    // the table is not asked to select a missing row.
    if (row.row != kNotFound && categoryHeaderAt(row.section) &&
        row.row < table->numberOfRowsInSection(row.section))
        table->selectRowAtIndexPath(row);
}

void BudgetCategoryListViewController::setSelectedSection(int section)
{
    // Clearing the row before reloadTable() matters: otherwise the reload would select the old row
    // again.
    d->selectedRow = IndexPath{kNotFound, kNotFound};
    d->selectedSection = section;
    reloadTable();
    if (section == kNotFound)
        return;
    if (section >= 0 && section < d->budgetArray.size()) {
        BudgetBaseSectionView* header = d->budgetArray.at(section);
        BudgetDetailViewController* detail = d->detailController;
        // A category header shows that category in the detail screen and records its key. A kind
        // header shows whole lists and leaves the recorded key alone, so a fallback made by
        // restoreSelection() does not lose the user's choice.
        if (auto* category = qobject_cast<BudgetSectionHeaderView*>(header)) {
            if (detail)
                detail->setCategory(category->item());
            d->selectedItemPrimaryKey = category->item()
                                            ? std::optional<QString>(category->item()->primaryKey())
                                            : std::nullopt;
        } else if (detail) {
            const int kind = listKind();
            // In the "all" list the position tells the kinds apart: section 1 is income, a kind
            // header further down is expense, and section 0 passes both lists. In a single-kind
            // list the list kind alone decides.
            if (kind == kListIncome || (kind == kListAll && section == 1))
                detail->setCategoryArray(d->incomeArray, 1);
            else if (kind == kListExpense || (kind == kListAll && section > 1))
                detail->setCategoryArray(d->outcomeArray, 2);
            else
                detail->setIncomeArray(d->incomeArray, d->outcomeArray);
        }
        if (UIBaseTableView* table = tableView())
            table->ensureVisible(0, int(table->rectForHeaderInSection(section).center().y()));
    } else {
        // An index outside the list counts as no selection, and the loop below then clears the
        // highlight.
        d->selectedSection = kNotFound;
    }
    for (const QPointer<BudgetBaseSectionView>& header : std::as_const(d->budgetArray)) {
        // Run for all headers, so selecting one also clears the highlight of the one before it.
        if (header)
            header->setSelected(header->tag() == d->selectedSection);
    }
}

void BudgetCategoryListViewController::setSelectedRow(const IndexPath& indexPath)
{
    // Cleared first, since a row selection replaces a section selection. An index with row
    // kNotFound goes through the same path to clear both, and then the detail screen and the
    // stored key stay as they are.
    d->selectedSection = kNotFound;
    d->selectedRow = indexPath;
    reloadTable();
    if (indexPath.row != kNotFound) {
        const CategoryList subItems = subItemsOf(categoryHeaderAt(indexPath.section));
        // A row that the current period no longer has leaves the detail screen and the stored key
        // unchanged.
        if (indexPath.row < 0 || indexPath.row >= subItems.size())
            return;
        const CategoryPtr sub = subItems.at(indexPath.row);
        if (d->detailController)
            d->detailController->setCategory(sub);
        // The subcategory's own key is stored, not its parent's. After a rebuild
        // restoreSelection() finds it among the sub-items and opens the parent.
        d->selectedItemPrimaryKey = sub ? std::optional<QString>(sub->primaryKey()) : std::nullopt;
    }
    for (const QPointer<BudgetBaseSectionView>& header : std::as_const(d->budgetArray)) {
        if (header)
            header->setSelected(false);
    }
    reloadTable();
    if (indexPath.row != kNotFound && categoryHeaderAt(indexPath.section)) {
        if (UIBaseTableView* table = tableView())
            table->scrollToRowAtIndexPath(indexPath);
    }
}

void BudgetCategoryListViewController::setSelectedSectionToDetail(
    BudgetSectionTypeHeaderView* header)
{
    if (!header)
        return;
    // The key is reset after this call, as selecting a kind header keeps the old key. With no key
    // left, the next rebuild falls back to a kind header instead of jumping back to the earlier
    // category.
    setSelectedSection(header->tag());
    // No category is chosen; the pseudo-category's empty key must not stand in for that.
    d->selectedItemPrimaryKey.reset();
}

// ---- Headers --------------------------------------------------------------------------------

void BudgetCategoryListViewController::toggleBudgetSectionHeaderView(
    BudgetSectionHeaderView* header)
{
    if (!header || !header->item())
        return;
    const QString key = header->item()->primaryKey();
    // The header has already switched its own state when it calls this; here that state is just
    // recorded. The contains() test keeps a key from being listed twice.
    if (header->isClosed())
        d->openItemsArray.removeAll(key);
    else if (!d->openItemsArray.contains(key))
        d->openItemsArray.append(key);
    // The table has no row animation: inserting or deleting the rows is a reload.
    reloadTable();
}

void BudgetCategoryListViewController::budgetSectionHeaderViewAccessoryButtonClick(
    BudgetSectionHeaderView* header)
{
    if (header)
        setSelectedSection(header->tag());
}

void BudgetCategoryListViewController::budgetSectionTypeHeaderViewSelected(
    BudgetSectionTypeHeaderView* header)
{
    // The weak pointer is captured in place of the raw argument, because the header may be
    // replaced by a rebuild before the delay is over.
    const QPointer<BudgetSectionTypeHeaderView> target(header);
    // Tied to the header: a rebuild that deletes it meanwhile drops the call.
    QTimer::singleShot(kHeaderDelayMs, header, [this, target] {
        if (target)
            setSelectedSectionToDetail(target);
    });
}

void BudgetCategoryListViewController::addButtonTap()
{
    auto* editor = new BudgetEditViewController(TableViewStyle::Grouped);
    editor->setMasterController(this);
    const int kind = listKind();
    // The flow type follows the list on screen: 1 for income, 2 for expense, 0 when the list does
    // not settle it. The same 1 and 2 go to the detail screen with the category arrays.
    editor->setFlowType(kind == kListIncome ? 1 : kind == kListExpense ? 2 : 0);
    auto* stack = new NavigationController(editor);
    stack->resize(int(BudgetEditViewController::kWidth), int(BudgetEditViewController::kHeight));
    ModalPresenter::current()->presentModal(stack, this, true);
}

// ---- Screen ---------------------------------------------------------------------------------

QSize BudgetCategoryListViewController::contentSizeForViewInPopoverView() const
{
    return kContentSize;
}

void BudgetCategoryListViewController::loadView()
{
    UIBaseTableViewController::loadView();
    Analytics::instance().logEvent(QStringLiteral("BudgetTabTap"));

    d->headerView = new QWidget(this);
    d->headerView->setObjectName(QStringLiteral("headerView"));
    d->headerView->setAttribute(Qt::WA_TranslucentBackground);
    d->segmentControl = new UICustomSegmentedControl(kSegmentFrame, d->headerView);
    d->segmentControl->setObjectName(QStringLiteral("segmentControl"));
    d->segmentControl->setType(UICustomSegmentedControl::kSkinBudget);
    d->segmentControl->setItems(QStringList{Strings::text("IncomeTitle"),
                                            Strings::text("OutcomeTitle"),
                                            Strings::text("FiltrTypeAllTitle")});
    // Every start shows the expense list; attached only after, so this does not act.
    d->segmentControl->setSelectedIndex(kListExpense);
    connect(d->segmentControl, &UICustomSegmentedControl::valueChanged, this,
            &BudgetCategoryListViewController::segmentedControlValueChanged);
    d->headerView->show();

    // An existing footer is reused, so a second picture is not stacked on the first.
    UIImageView* footer = footerImageView() ? footerImageView() : createFooterImageView();
    footer->setImageName(kFooterPicture);
    footer->show();
    footer->raise();

    d->periodView = new PeriodView(kPeriodViewFrame);
    d->periodView->setObjectName(QStringLiteral("periodView"));
    d->periodView->setForBudget(true);
    d->periodView->setItems(
        QStringList{Strings::text("FiltrTypeWeekTitle"), Strings::text("FiltrTypeMonthTitle"),
                    Strings::text("FiltrTypeYearTitle"), Strings::text("CustomPeriodTitle")});
    d->periodView->setDelegate(this);
    const auto settings = openSettings();
    // The stored number may be out of range, so anything outside week to custom becomes month.
    // Without a profile month is used as well.
    const int stored = settings ? settings->budgetFiltrPeriod() : kPeriodMonth;
    d->periodView->setSelectedIndex(
        stored >= kPeriodWeek && stored <= kPeriodCustom ? stored : kPeriodMonth);
    // The index is set just above because selectPeriod() reads it from the view. The stored dates
    // matter for a custom period alone; invalid ones, as passed when there are no settings, are
    // skipped.
    selectPeriod(d->periodView->selectedIndex(),
                 settings ? settings->budgetPeriodBeginDate() : QDateTime(),
                 settings ? settings->budgetPeriodEndDate() : QDateTime());
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        bar->setTitleView(d->periodView);
        bar->setHiddenTitleView(true);
    } else {
        // With no navigation bar to hold it, the period view becomes a child of the list, so it
        // still has an owner and can be seen.
        d->periodView->setParent(this);
        d->periodView->show();
    }

    // Marks the new list as never loaded and idle, which is the state in which checkReload()
    // starts the first load.
    d->needReloadData = true;
    d->reloadedData = false;
    updateFrame();

    // These observers stay for the life of the screen, so changes are noticed while its tab is
    // hidden. Their tokens are not kept, since the destructor removes everything registered for
    // this object.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    (void)center.addObserver(notifications::kChangeLanguage, this,
                             [this](const Notification&) { setLocalizedText(); });
    (void)center.addObserver(notifications::kTransactionsUpdate, this,
                             [this](const Notification&) { reloadData(); });
    (void)center.addObserver(notifications::kDataUpdate, this,
                             [this](const Notification&) { reloadData(); });
    if (UIBaseTableView* table = tableView())
        table->setIndicatorType(4);
    setLocalizedText();
}

void BudgetCategoryListViewController::viewWillAppear()
{
    UIBaseTableViewController::viewWillAppear();
    updateFrame();
}

void BudgetCategoryListViewController::viewDidAppear()
{
    loadViewIfNeeded();
    // Catches up on changes that arrived while the tab was hidden; if there were none, nothing is
    // loaded.
    checkReload();
    // This can run again without a disappearance in between, and a second observer would call
    // checkReload() twice for one notice.
    if (!d->closeObserver.isValid()) {
        d->closeObserver = NotificationCenter::defaultCenter().addObserver(
            notifications::kBudgetEditViewControllerClose, this,
            [this](const Notification&) { checkReload(); });
    }
    // Lays out once more after a delay, for sizes that are not final yet when the view appears.
    // With this as the context, the call is dropped if the screen is destroyed first.
    QTimer::singleShot(kLayoutDelayMs, this, &BudgetCategoryListViewController::updateFrame);
}

void BudgetCategoryListViewController::viewDidDisappear()
{
    if (!d->closeObserver.isValid())
        return;
    // std::exchange leaves an invalid token behind, which is what allows the next viewDidAppear()
    // to register again.
    NotificationCenter::defaultCenter().removeObserver(std::exchange(d->closeObserver, {}));
}

void BudgetCategoryListViewController::hideEvent(QHideEvent* event)
{
    UIBaseTableViewController::hideEvent(event);
    // A spontaneous hide comes from the window system, for example when the window is minimised.
    // The tab has not been left then, so the observer stays.
    if (!event->spontaneous())
        viewDidDisappear();
}

void BudgetCategoryListViewController::refreshGui()
{
    UIBaseTableViewController::refreshGui();
    updateFrame();
}

void BudgetCategoryListViewController::hideAllPopover()
{
    UIBaseTableViewController::hideAllPopover();
    if (d->periodView)
        d->periodView->hideAllPopover();
}

void BudgetCategoryListViewController::updateFrame()
{
    UIBaseTableView* table = tableView();
    // May be called before loadView() has made the header and the control, so it returns until all
    // the pieces exist.
    if (!isViewLoaded() || !table || !d->headerView || !d->segmentControl)
        return;
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: a bar at 0 that is 44
    // high has bottom() 43, so the content starts at 44 and the table, below the 44 high header,
    // at 88.
    const double top = topNavigationItemView() && showNavigationItem()
                           ? topNavigationItemView()->geometry().bottom() + 1
                           : 0;
    // The list's picture reaches down to its footer, however tall the window.
    if (UIImageView* background = backgroundImageView();
        background && controllerType() != kControllerTypeMasterInPopover)
        background->setFrame(QRectF(0, 0, width(), height()));
    d->headerView->setGeometry(
        QRectF(0, top, kHeaderViewFrame.width(), kHeaderViewFrame.height()).toRect());
    const double headerBottom = top + kHeaderViewFrame.height();
    // The size in device independent units, the same units as the widget geometry. The raw pixel
    // size would make the footer too large on a high density screen.
    const QSizeF picture = KitImages::imageNamed(kFooterPicture).deviceIndependentSize();
    UIImageView* footer = footerImageView();
    if (controllerType() == kControllerTypeMasterInPopover) {
        const double inset = indentTableViewBorderForSplitPopover();
        // Centres the switch in what the inset leaves of the 320 width, then shifts it: an inset
        // of 9 gives 9 - 3 + round((320 - 9 - 301) / 2) = 11. The table, inset on both sides, is
        // then 302 wide.
        const double x = inset - 3 + std::round((320 - inset - kSwitchWidth) / 2);
        d->segmentControl->setFrame(QRectF(x, 5, kSwitchWidth, kSwitchHeight));
        const double width = 320 - 2 * inset;
        table->setFrame(QRectF(inset, headerBottom, width,
                               std::max(0.0, height() - headerBottom - picture.height())));
        if (footer)
            footer->setFrame(
                QRectF(inset, height() - picture.height() - inset, width, picture.height()));
    } else {
        const double big = indentTableViewBigBorderForSplit();
        const double little = indentTableViewLittleBorderForSplit();
        // The same centring with the wider left border and a shift of 2: a border of 9 gives 9 - 2
        // + 5 = 12. The table's two borders may differ here, so each is subtracted separately.
        const double x = big - 2 + std::round((320 - big - kSwitchWidth) / 2);
        d->segmentControl->setFrame(QRectF(x, 5, kSwitchWidth, kSwitchHeight));
        if (footer)
            footer->setFrame(
                QRectF(0, height() - picture.height(), picture.width(), picture.height()));
        table->setFrame(QRectF(big, headerBottom, 320 - big - little,
                               std::max(0.0, height() - headerBottom - picture.height())));
    }
    // In the popover the footer sits higher by the inset while the table's bottom does not move,
    // so the two overlap by that much. Raising the footer keeps it in front.
    if (footer)
        footer->raise();
}

// ---- Table ----------------------------------------------------------------------------------

int BudgetCategoryListViewController::numberOfSectionsInTableView(UIBaseTableView* tableView)
{
    Q_UNUSED(tableView)
    return int(d->budgetArray.size());
}

int BudgetCategoryListViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    if (section < 0 || section >= d->budgetArray.size() || !d->budgetArray.at(section))
        return 0;
    BudgetSectionHeaderView* header = categoryHeaderAt(section);
    // A kind section reports one row, which heightForRowAtIndexPath() makes 0 high and
    // cellForRowAtIndexPath() fills with an inert cell. These three answers have to stay in step.
    if (!header)
        return 1;
    return header->isClosed() ? 0 : int(subItemsOf(header).size());
}

UIBaseTableViewCell*
BudgetCategoryListViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                        const IndexPath& indexPath)
{
    BudgetSectionHeaderView* header = categoryHeaderAt(indexPath.section);
    if (!header) {
        UIBaseTableViewCell* cell =
            tableView->dequeueReusableCellWithIdentifier(kKindCellIdentifier);
        if (!cell) {
            cell = new UIBaseTableViewCell(kKindCellIdentifier);
            cell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::None);
            // The cell is a filler, so clicks pass through it.
            cell->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        return cell;
    }
    // The two sorts of cell have separate identifiers, so a filler cell is not handed out for a
    // category row. A null from the queue passes through the cast and leads to a new cell.
    auto* cell = qobject_cast<BudgetItemTableViewCell*>(
        tableView->dequeueReusableCellWithIdentifier(kItemCellIdentifier));
    if (!cell)
        cell = new BudgetItemTableViewCell(kItemCellIdentifier);
    const CategoryList subItems = subItemsOf(header);
    const CategoryPtr sub = indexPath.row < subItems.size() ? subItems.at(indexPath.row) : nullptr;
    // Both values are set on every call, null included, because a reused cell still holds the
    // category of the row it showed before.
    cell->setCategory(sub);
    cell->setBudgetItem(sub ? sub->budgetInfoFrom(d->beginDate, d->endDate) : nullptr);
    return cell;
}

double BudgetCategoryListViewController::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                                 const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    return categoryHeaderAt(indexPath.section) ? kSectionHeight : 0;
}

QWidget* BudgetCategoryListViewController::viewForHeaderInSection(UIBaseTableView* tableView,
                                                                  int section)
{
    Q_UNUSED(tableView)
    if (section < 0 || section >= d->budgetArray.size())
        return nullptr;
    BudgetBaseSectionView* header = d->budgetArray.at(section);
    // The first header in the table is drawn without its background; kind headers further down
    // have one. This is decided here, where the section number is known.
    if (auto* kind = qobject_cast<BudgetSectionTypeHeaderView*>(header))
        kind->setDrawBackground(section != 0);
    return header;
}

double BudgetCategoryListViewController::heightForHeaderInSection(UIBaseTableView* tableView,
                                                                  int section)
{
    Q_UNUSED(tableView)
    if (section >= 0 && section < d->budgetArray.size()) {
        // The header gets the same height that is returned to the table, so the widget and the
        // space kept for it agree.
        if (BudgetBaseSectionView* header = d->budgetArray.at(section))
            header->setHeight(kSectionHeight);
    }
    return kSectionHeight;
}

void BudgetCategoryListViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                               const IndexPath& indexPath)
{
    // The filler row of a kind section fails the test below and cannot become the selected row.
    Q_UNUSED(tableView)
    if (categoryHeaderAt(indexPath.section))
        setSelectedRow(indexPath);
}

} // namespace dorvask
