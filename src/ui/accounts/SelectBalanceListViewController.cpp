/*
 * Shows the accounts of one group as a sectioned picker and, in edit mode, lets the user add,
 * open, reorder and delete them. Lists are read on a background queue by loadArrays() and
 * installed on the main thread by installArrays(), which also updates the header totals. A change
 * reported by the account logic, a switch of mode and a delete all start that read again. The
 * editing flag shapes nearly everything: it decides which sections exist, shifts rows by one for
 * the add row and includes deleted accounts. Code that turns an index path into an account must
 * therefore go through kindOfSection() and balanceAtIndexPath().
 */
#include "ui/accounts/SelectBalanceListViewController.h"

#include "foundation/Dispatch.h"
#include "foundation/KeyedObject.h"
#include "foundation/Log.h"
#include "foundation/SerialQueue.h"
#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "model/Balance.h"
#include "ui/accounts/BalanceSectionHeaderView.h"
#include "ui/accounts/BalanceTableViewCell.h"
#include "ui/accounts/BalanceViewController.h"
#include "ui/accounts/ItemEditorExit.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/kit/BalanceAddCellView.h"
#include "ui/kit/LoadIndicatorView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIHelpView.h"
#include "ui/kit/UIThemeButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QResizeEvent>

#include <algorithm>

namespace dorvask {

namespace {

const QString kSelectBalanceCellIdentifier = QStringLiteral("BalanceTableViewCell");
const QRectF kSelectHeaderFrame(0, 0, 320, 44);
const QRectF kHelpFrame(0, 0, 320, 480);
const QRectF kHelpInset(20, 20, 280, 327);
const QSizeF kDeleteButtonSize(70, 30);
// The delete button is found again inside a recycled cell by this object name.
const char* const kDeleteButtonName = "deleteButton";

// The kinds of each group in section order.
QList<int> groupKinds(qint32 group)
{
    // The order in each list is the order of the sections on screen. Credit cards belong to groups
    // 0, 2 and 3. An unknown group has no kinds, so the table gets no sections.
    switch (group) {
    case 0:
        return {Balance::kCash, Balance::kCreditCard};
    case 1:
        return {Balance::kOtherAsset};
    case 2:
        return {Balance::kCreditCard, Balance::kOtherLiability};
    case 3:
        return {Balance::kCash, Balance::kCreditCard, Balance::kOtherAsset,
                Balance::kOtherLiability};
    default:
        return {};
    }
}

bool isKind(int kind)
{
    // Guards the arrays indexed by kind, and turns away the -1 that kindOfSection() gives for a
    // section that does not exist.
    return kind >= Balance::kCash && kind <= Balance::kOtherLiability;
}

// Per kind: the add row's reuse identifier, the header's title and the help text.
struct KindTexts
{
    const char* addCellIdentifier;
    const char* title;
    const char* help;
};

const KindTexts& kindTexts(int kind)
{
    // The position in the table is the kind, so the entries must keep the order of the kinds. The
    // index is not checked here; callers that take a kind from outside test isKind() first.
    static const std::array<KindTexts, 4> texts = {{
        {"AddCashFlowAssetsCell", "BalanceCategoryCashFlow", "BalanceSectionHelp_1"},
        {"AddCashFlowLiabilitiesCell", "BalanceCategoryCreditCard", "BalanceSectionHelp_5"},
        {"AddAssetsCell", "BalanceCategoryOtherTotalAssets", "BalanceSectionHelp_3"},
        {"AddLiabilitiesCell", "BalanceCategoryOtherLiabilities", "BalanceSectionHelp_4"},
    }};
    return texts[kind];
}

} // namespace

struct SelectBalanceListViewController::Private
{
    // The group shown, as taken by groupKinds(), not the kind of a single account.
    qint32 balanceType = 0;
    bool isModal = false;
    // True until the first lists are installed; only that first result may switch to edit mode by
    // itself.
    bool firstRun = true;
    // Changes the meaning of row numbers: while it is set, row 0 of each section is the add row.
    bool editing = false;

    // Null when no profile was open at construction, and again once the profile closes.
    std::shared_ptr<BalanceLogic> balanceLogic;
    // Indexed by kind.
    std::array<BalanceList, 4> arrays;
    // Made once in the constructor and deleted in the destructor, since the table only borrows
    // them.
    std::array<QPointer<BalanceSectionHeaderView>, 4> headers;
    // The table drops rows it no longer shows, so an add row is made again when needed.
    std::array<QPointer<BalanceAddCellView>, 4> addCells;
    QPointer<UIHelpView> helpView;
    QPointer<LoadIndicatorView> smallLoadIndicator;
    QPointer<BalanceViewController> balanceController;
    // The sheet deletes itself on closing, which clears this pointer.
    QPointer<QMenu> deleteSheet;

    // A row being dragged in edit mode.
    QPointer<UIBaseTableViewCell> dragCell;
    // In the coordinates of the pressed cell, like the later move positions it is compared with.
    QPoint dragStart;
    bool dragging = false;
};

SelectBalanceListViewController::SelectBalanceListViewController(qint32 balanceType,
                                                                 QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Plain, parent)
    , d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("SelectBalanceListViewController"));
    d->balanceType = balanceType;
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
    setTitleText(Strings::text("BalancePageTitle"));

    for (int kind = Balance::kCash; kind <= Balance::kOtherLiability; ++kind) {
        // Kept for good and handed to the table on every reload: the list's own children.
        auto* header = new BalanceSectionHeaderView(kSelectHeaderFrame, this);
        header->hide();
        header->setText(Strings::text(kindTexts(kind).title));
        // The help buttons show in edit mode only.
        if (QAbstractButton* help = header->helpButton()) {
            help->hide();
            connect(help, &QAbstractButton::clicked, this, [this, kind] { showHelp(kind); });
        }
        d->headers[kind] = header;
    }

    d->balanceLogic = openProfileLogic<BalanceLogic, Balance>();
    if (d->balanceLogic) {
        // Registers under this object's pointer; the destructor takes the registration back with
        // the same pointer.
        d->balanceLogic->addTarget(
            this, [this] { loadArraysTarget(); }, {},
            [this] {
                // The profile is closing; the logic is let go on a later
                // turn, as this call comes from its own tear-down.
                onMain([logic = std::move(d->balanceLogic)] {});
                // From here on loads, moves and deletes return early, and the destructor has
                // nothing to unregister from.
                d->balanceLogic.reset();
            });
    } else {
        logMessage(QStringLiteral("The account picker has no account logic: no profile is open"));
    }
}

SelectBalanceListViewController::~SelectBalanceListViewController()
{
    // Comes first, so that no change report can reach a picker whose headers are already gone.
    if (d->balanceLogic)
        d->balanceLogic->removeTarget(this);
    // Before the table goes, which would otherwise hand them back to a screen in tear-down.
    for (QPointer<BalanceSectionHeaderView>& header : d->headers)
        delete header.data();
}

qint32 SelectBalanceListViewController::balanceType() const
{
    return d->balanceType;
}

bool SelectBalanceListViewController::isModal() const
{
    return d->isModal;
}

void SelectBalanceListViewController::setIsModal(bool isModal)
{
    // Before the view loads only the flag is kept; loadView() builds the bar buttons from it.
    d->isModal = isModal;
    if (isViewLoaded())
        updateBarButtons();
}

BalanceLogic* SelectBalanceListViewController::balanceLogic() const
{
    return d->balanceLogic.get();
}

SelectBalanceListViewController::BalanceList
SelectBalanceListViewController::cashFlowAssetsArray() const
{
    return d->arrays[Balance::kCash];
}

SelectBalanceListViewController::BalanceList
SelectBalanceListViewController::cashFlowLiabilitiesArray() const
{
    return d->arrays[Balance::kCreditCard];
}

SelectBalanceListViewController::BalanceList SelectBalanceListViewController::assetsArray() const
{
    return d->arrays[Balance::kOtherAsset];
}

SelectBalanceListViewController::BalanceList
SelectBalanceListViewController::liabilitiesArray() const
{
    return d->arrays[Balance::kOtherLiability];
}

BalanceSectionHeaderView* SelectBalanceListViewController::kindHeader(int balanceType) const
{
    return isKind(balanceType) ? d->headers[balanceType].data() : nullptr;
}

BalanceAddCellView* SelectBalanceListViewController::addCell(int balanceType)
{
    if (!isKind(balanceType))
        return nullptr;
    // A reference into the array, so the new row is stored for the next call. It reads null again
    // after the table has destroyed the row, and the replacement gets its own button connection.
    QPointer<BalanceAddCellView>& cell = d->addCells[balanceType];
    if (!cell) {
        cell =
            new BalanceAddCellView(QString::fromLatin1(kindTexts(balanceType).addCellIdentifier));
        connect(cell->addButton(), &QAbstractButton::clicked, this,
                [this, balanceType] { addBalance(balanceType); });
    }
    return cell;
}

UIHelpView* SelectBalanceListViewController::helpView() const
{
    return d->helpView;
}

BalanceViewController* SelectBalanceListViewController::balanceController() const
{
    return d->balanceController;
}

bool SelectBalanceListViewController::isEditing() const
{
    return d->editing;
}

bool SelectBalanceListViewController::firstRun() const
{
    return d->firstRun;
}

// ---- Sections and rows ----------------------------------------------------------------------

QList<int> SelectBalanceListViewController::shownKinds() const
{
    // Outside edit mode a kind without accounts has no section, so section numbers move up. In
    // group 3 with no cash accounts, section 0 is the credit cards; in edit mode it is cash again,
    // with just its add row.
    QList<int> kinds = groupKinds(d->balanceType);
    if (!d->editing)
        kinds.removeIf([this](int kind) { return d->arrays[kind].isEmpty(); });
    return kinds;
}

int SelectBalanceListViewController::editOffset() const
{
    // Rows taken by the add row before the first account.
    return d->editing ? 1 : 0;
}

int SelectBalanceListViewController::kindOfSection(int section) const
{
    const QList<int> kinds = shownKinds();
    // The list is worked out on each call, because the same section number can mean another kind
    // after a load or a change of mode. Out of range gives -1.
    return section >= 0 && section < kinds.size() ? kinds.at(section) : -1;
}

std::optional<SelectBalanceListViewController::BalanceList>
SelectBalanceListViewController::sourceArray(int section) const
{
    // No value means the section does not exist, which differs from an existing section whose list
    // is empty.
    const int kind = kindOfSection(section);
    if (kind < 0)
        return std::nullopt;
    return d->arrays[kind];
}

SelectBalanceListViewController::BalancePtr
SelectBalanceListViewController::balanceAtIndexPath(const IndexPath& indexPath) const
{
    if (d->editing && indexPath.row == 0)
        return nullptr;
    const std::optional<BalanceList> source = sourceArray(indexPath.section);
    if (!source)
        return nullptr;
    // In edit mode row 3 is the account at index 2, otherwise the one at index 3. A row past the
    // end gives null rather than a failure.
    return source->value(indexPath.row - editOffset());
}

int SelectBalanceListViewController::numberOfSectionsInTableView(UIBaseTableView* tableView)
{
    Q_UNUSED(tableView)
    return int(shownKinds().size());
}

int SelectBalanceListViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    const std::optional<BalanceList> source = sourceArray(section);
    // Two accounts make two rows, or three in edit mode; an empty kind in edit mode still has one,
    // its add row.
    return source ? int(source->size()) + editOffset() : 0;
}

UIBaseTableViewCell*
SelectBalanceListViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                       const IndexPath& indexPath)
{
    // Add rows are not recycled with the account rows; each kind keeps its own in addCell().
    if (d->editing && indexPath.row == 0)
        return addCell(kindOfSection(indexPath.section));

    auto* cell = qobject_cast<BalanceTableViewCell*>(
        tableView->dequeueReusableCellWithIdentifier(kSelectBalanceCellIdentifier));
    // The delete button is made and connected once per cell and lives on through every reuse of
    // that cell.
    if (!cell) {
        cell = new BalanceTableViewCell(kSelectBalanceCellIdentifier);
        UIThemeButton* remove = UIConfiguration::deleteButtonWithFrame(
            QRectF(QPointF(), kDeleteButtonSize), Strings::text("DeleteItemButtonTitle"));
        remove->setObjectName(QLatin1String(kDeleteButtonName));
        remove->setParent(cell);
        remove->hide();
        // The row is looked up at the moment of the click, as the cell may have been reused for
        // another row since it was made.
        connect(remove, &QAbstractButton::clicked, this, [this, cell] {
            if (UIBaseTableView* table = this->tableView()) {
                if (const std::optional<IndexPath> path = table->indexPathForCell(cell))
                    askDeleteRowAtIndexPath(*path);
            }
        });
    }
    const BalancePtr balance = balanceAtIndexPath(indexPath);
    // In the liability group a card reads as the account row shows any card; elsewhere as the
    // credit still available.
    cell->setshowAvailableSum(balance && balance->balanceType() == Balance::kCreditCard &&
                              d->balanceType != 2);
    // Everything from here on is set again for every row, since a recycled cell still carries the
    // state of the row it showed before.
    cell->setIndexPath(indexPath);
    cell->setEditing(d->editing);
    cell->setObject(balance, false);
    cell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::Blue);
    // Shown only for accounts that can be deleted, so a deleted account and a row outside edit
    // mode hide it.
    if (auto* remove = cell->findChild<QAbstractButton*>(QLatin1String(kDeleteButtonName)))
        remove->setVisible(canEditRowAtIndexPath(indexPath));
    return cell;
}

double SelectBalanceListViewController::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                                const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    return d->editing && indexPath.row == 0 ? kAddRowHeight : kRowHeight;
}

double SelectBalanceListViewController::heightForHeaderInSection(UIBaseTableView* tableView,
                                                                 int section)
{
    Q_UNUSED(tableView)
    Q_UNUSED(section)
    return kHeaderHeight;
}

QWidget* SelectBalanceListViewController::viewForHeaderInSection(UIBaseTableView* tableView,
                                                                 int section)
{
    // For a section that does not exist the kind is -1 and the header null.
    Q_UNUSED(tableView)
    BalanceSectionHeaderView* header = kindHeader(kindOfSection(section));
    return header;
}

void SelectBalanceListViewController::willDisplayCell(UIBaseTableView* tableView,
                                                      UIBaseTableViewCell* cell,
                                                      const IndexPath& indexPath)
{
    UIBaseTableViewController::willDisplayCell(tableView, cell, indexPath);
    if (!qobject_cast<BalanceTableViewCell*>(cell))
        return;
    // Installed after the table's own filter, so a drag is seen (and its release kept from
    // counting as a tap) before the table takes the release for a click.
    cell->installEventFilter(this);
    // Sets the first position; eventFilter() calls this again whenever the cell is resized.
    placeDeleteButton(cell);
}

void SelectBalanceListViewController::placeDeleteButton(UIBaseTableViewCell* cell)
{
    auto* remove = cell->findChild<QAbstractButton*>(QLatin1String(kDeleteButtonName));
    if (!remove)
        return;
    const QSize size = kDeleteButtonSize.toSize();
    // Eight pixels from the right edge and centred in height: in a cell of 320 by 44, x = 320 - 70
    // - 8 = 242 and y = (44 - 30) / 2 = 7.
    remove->setGeometry(cell->width() - size.width() - 8, (cell->height() - size.height()) / 2,
                        size.width(), size.height());
    remove->raise();
}

// ---- Tapping --------------------------------------------------------------------------------

void SelectBalanceListViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                              const IndexPath& indexPath)
{
    if (UIBaseTableViewCell* cell = tableView->cellForRowAtIndexPath(indexPath))
        cell->setSelected(false);
    // Edit mode never picks: a tap on the add row starts a new account and a tap on an account
    // opens its editor.
    if (d->editing) {
        if (indexPath.row == 0)
            addBalance(kindOfSection(indexPath.section));
        else if (const BalancePtr balance = balanceAtIndexPath(indexPath))
            showBalanceController(balance, false);
        return;
    }
    const BalancePtr balance = balanceAtIndexPath(indexPath);
    if (!balance)
        return;
    // A listener may destroy the picker inside the signal; this pointer tells whether members can
    // still be used afterwards.
    const QPointer<SelectBalanceListViewController> self(this);
    emit itemSelected(this, keyedobject::toVariant(balance));
    // The opener may have closed the stack that holds the picker. As the root of a popover's
    // stack the picker leaves closing to its opener.
    if (!self)
        return;
    NavigationController* stack = navigationController();
    // Goes back only if the picker was pushed onto another screen and is still on top, so a screen
    // the listener has pushed meanwhile is not popped.
    if (stack && stack->viewControllers().size() > 1 && stack->topViewController() == this)
        stack->popViewController(true);
}

void SelectBalanceListViewController::addBalance(qint32 balanceType)
{
    // A section that has vanished gives the kind -1, and no account is started.
    if (!isKind(balanceType))
        return;
    auto balance = std::make_shared<Balance>();
    // The new account takes its kind from the add row used.
    balance->setBalanceType(balanceType);
    showBalanceController(balance, true);
}

void SelectBalanceListViewController::showBalanceController(const BalancePtr& balance, bool isNew)
{
    if (!balance)
        return;
    d->balanceController = BalanceViewController::present(balance, isNew, this);
}

// ---- Loading --------------------------------------------------------------------------------

void SelectBalanceListViewController::loadArrays()
{
    UIBaseTableView* table = tableView();
    std::shared_ptr<BalanceLogic> logic = d->balanceLogic;
    if (!table || !logic)
        return;
    // Read here on the calling thread and captured by value, since the background task must not
    // touch the picker's members.
    const bool showDeleted = d->editing;
    const QList<int> kinds = groupKinds(d->balanceType);
    QPointer<SelectBalanceListViewController> self(this);
    table->q_loadTransactionData().async([self, logic, showDeleted, kinds]() mutable {
        // Kinds outside the group stay empty, and installing replaces all four lists, so their
        // accessors return empty lists.
        std::array<BalanceList, 4> arrays;
        // Each list is a copy the logic hands out under its own lock.
        for (int kind : kinds)
            arrays[kind] = logic->getArrayByBalanceType(kind, showDeleted);
        // The logic goes along, so that the last hold on the profile is let go on the main
        // thread.
        onMain([self, arrays = std::move(arrays), logic = std::move(logic)]() mutable {
            // The picker may have gone while the lists were being read; the result is then
            // dropped.
            if (self)
                self->installArrays(std::move(arrays));
        });
    });
}

void SelectBalanceListViewController::installArrays(std::array<BalanceList, 4> arrays)
{
    // The lists go in first, because the header totals and the number of sections are both worked
    // out from them.
    d->arrays = std::move(arrays);
    loadSectionHeaders();
    // Becomes false if a single header has an account whose sum is still being computed. Headers
    // of kinds outside the group do not hold it back, as loadSectionHeaders() resets them to
    // complete.
    bool complete = true;
    for (const QPointer<BalanceSectionHeaderView>& header : d->headers)
        complete = complete && header->allCalculate();
    // This small indicator stays on while sums are missing, although the rows can be shown
    // already.
    if (d->smallLoadIndicator) {
        if (complete)
            d->smallLoadIndicator->hideLoadIndicator();
        else
            d->smallLoadIndicator->showLoadIndicator();
    }
    // The table's own indicator ends with the lists, not with the sums.
    UIBaseTableView* table = tableView();
    if (table)
        table->hideLoadIndicator();
    if (d->firstRun) {
        // Cleared before editButtonClick(), which starts another load. A user who then leaves edit
        // mode with the lists still empty is not sent back into it.
        d->firstRun = false;
        // Nothing to pick yet: the add rows are what the user needs.
        if (table && table->numberOfSections() == 0 && !d->editing)
            editButtonClick();
    }
}

void SelectBalanceListViewController::loadSectionHeaders()
{
    // All four are reset, including those of kinds this group does not show, so no old total or
    // incomplete mark survives.
    for (const QPointer<BalanceSectionHeaderView>& header : d->headers) {
        header->setSum(0);
        header->setAllCalculate(true);
    }
    // In these two groups a credit card counts with the credit left: a limit of 1000 and a sum of
    // 300 add 700. In group 2 the same card adds its sum, 300.
    const bool availableCredit = d->balanceType == 0 || d->balanceType == 3;
    for (int kind :
         {Balance::kCash, Balance::kOtherAsset, Balance::kCreditCard, Balance::kOtherLiability}) {
        BalanceSectionHeaderView* header = d->headers[kind];
        double total = 0;
        for (const BalancePtr& balance : std::as_const(d->arrays[kind])) {
            if (!balance)
                continue;
            // Edit mode lists deleted accounts as well, and they must not change the total. Their
            // sums are still waited for by the check below.
            if (!balance->isDeleted()) {
                total += kind == Balance::kCreditCard && availableCredit
                             ? balance->defaultCurrencyLimit() - balance->defaultCurrencySum()
                             : balance->defaultCurrencySum();
            }
            // A sum still being computed makes the whole header's total unknown.
            if (!balance->calculateSum()) {
                header->setAllCalculate(false);
                break;
            }
        }
        // After an early break this is only the part added so far; allCalculate, already false,
        // marks it as unfinished.
        header->setSum(total);
        header->update();
    }
}

void SelectBalanceListViewController::loadArraysTarget()
{
    UIBaseTableView* table = tableView();
    if (!table)
        return;
    // Looks for a single row to decide how to show the reload: an empty table gets the large
    // indicator, while one with rows keeps them in view and at most shows the small one.
    bool anyRow = false;
    for (int section = 0; section < table->numberOfSections() && !anyRow; ++section)
        anyRow = table->numberOfRowsInSection(section) > 0;
    if (!anyRow) {
        table->showLoadIndicator();
    } else if (d->smallLoadIndicator) {
        for (const QPointer<BalanceSectionHeaderView>& header : d->headers) {
            if (!header->allCalculate()) {
                d->smallLoadIndicator->showLoadIndicator();
                break;
            }
        }
    }
    // The read starts whichever indicator was chosen; installArrays() settles both when it ends.
    loadArrays();
}

void SelectBalanceListViewController::showTableLoadIndicator()
{
    if (UIBaseTableView* table = tableView())
        table->showLoadIndicator();
}

// ---- Edit mode ------------------------------------------------------------------------------

void SelectBalanceListViewController::editButtonClick()
{
    // Shown on every header, also those without a section at present, as edit mode brings in the
    // empty kinds of the group.
    for (const QPointer<BalanceSectionHeaderView>& header : d->headers) {
        if (QAbstractButton* help = header->helpButton())
            help->show();
    }
    setEditing(true);
}

void SelectBalanceListViewController::doneButtonClick()
{
    // The help buttons are about to go, so an open help text is closed with them.
    if (d->helpView && d->helpView->isVisible())
        closeHelp();
    for (const QPointer<BalanceSectionHeaderView>& header : d->headers) {
        if (QAbstractButton* help = header->helpButton())
            help->hide();
    }
    setEditing(false);
}

void SelectBalanceListViewController::setEditing(bool editing)
{
    // Set before the rest, since loadArrays(), updateBarButtons() and the table's reload all read
    // it.
    d->editing = editing;
    // A press begun in the old mode must not end as a move in the new one.
    d->dragCell = nullptr;
    d->dragging = false;
    // Edit mode lists the deleted accounts too, so the lists are read again.
    showTableLoadIndicator();
    loadArrays();
    updateBarButtons();
    // Shows the add rows, or takes them away, at once with the lists in hand; the fresh lists
    // follow when the read ends.
    if (UIBaseTableView* table = tableView())
        table->reloadData();
}

void SelectBalanceListViewController::updateBarButtons()
{
    UIBaseNavigationItem* bar = topNavigationItemView();
    if (!bar)
        return;
    // Edit mode has no back button, so a modal picker is left by Done first and Back after it.
    if (d->isModal && !d->editing) {
        UIThemeButton* back = UIConfiguration::buttonItemWithText(Strings::text("BackButtonTitle"));
        back->setObjectName(QStringLiteral("backButton"));
        connect(back, &QAbstractButton::clicked, this, [this] {
            if (NavigationController* stack = navigationController())
                stack->popViewController(true);
        });
        bar->setLeftView(back);
    } else {
        bar->setLeftView(nullptr);
    }
    UIThemeButton* right = UIConfiguration::buttonItemWithText(
        Strings::text(d->editing ? "DoneButtonTitle" : "EditButtonTitle"));
    right->setObjectName(QStringLiteral("editButton"));
    // The button is made anew on each call, so it carries a single connection, the one that fits
    // the current mode.
    if (d->editing)
        connect(right, &QAbstractButton::clicked, this,
                &SelectBalanceListViewController::doneButtonClick);
    else
        connect(right, &QAbstractButton::clicked, this,
                &SelectBalanceListViewController::editButtonClick);
    bar->setRightView(right);
}

bool SelectBalanceListViewController::canEditRowAtIndexPath(const IndexPath& indexPath) const
{
    // The add row is not an account, and an account already deleted cannot be deleted again.
    if (!d->editing || indexPath.row == 0)
        return false;
    const BalancePtr balance = balanceAtIndexPath(indexPath);
    return balance && !balance->isDeleted();
}

bool SelectBalanceListViewController::canMoveRowAtIndexPath(const IndexPath& indexPath) const
{
    // Unlike a delete, a move is open to deleted accounts too, since they hold a place in the list
    // that is saved.
    return d->editing && indexPath.row > 0 && balanceAtIndexPath(indexPath) != nullptr;
}

IndexPath SelectBalanceListViewController::targetIndexPathForMoveFromRowAtIndexPath(
    const IndexPath& source, const IndexPath& proposed) const
{
    // An account cannot change its kind by being dragged; giving back the source makes
    // moveRowAtIndexPath() do nothing.
    if (proposed.section != source.section)
        return source;
    const std::optional<BalanceList> list = sourceArray(source.section);
    // Accounts take rows 1 to the list's size. With three accounts a drop on row 0 goes to row 1
    // and one on row 5 to row 3; std::max keeps the range valid for an empty list.
    const int last = list ? int(list->size()) : 1;
    return IndexPath{source.section, std::clamp(proposed.row, 1, std::max(1, last))};
}

bool SelectBalanceListViewController::moveRowAtIndexPath(const IndexPath& source,
                                                         const IndexPath& proposed)
{
    if (!canMoveRowAtIndexPath(source) || !d->balanceLogic)
        return false;
    const IndexPath target = targetIndexPathForMoveFromRowAtIndexPath(source, proposed);
    if (target == source)
        return false;
    const int kind = kindOfSection(source.section);
    // Works on a copy, so the list on screen stays as it was if storing the order fails.
    BalanceList moved = d->arrays[kind];
    const BalancePtr balance = moved.takeAt(source.row - 1);
    // The target counts after the account has been taken out. Moving row 1 to row 3 in A, B, C
    // leaves B, C and inserts A at index 2, which gives B, C, A; moving row 3 to row 1 gives C, A,
    // B.
    moved.insert(target.row - 1, balance);
    if (!d->balanceLogic->editIndexes(moved)) {
        // The positions in memory are back as stored; the list shown was never changed, and a
        // fresh read makes sure it is what storage holds.
        if (UIBaseTableView* table = tableView())
            table->reloadData();
        showTableLoadIndicator();
        loadArrays();
        return false;
    }
    // Taken over only after the logic has accepted the new order.
    d->arrays[kind] = moved;
    if (UIBaseTableView* table = tableView())
        table->reloadData();
    return true;
}

bool SelectBalanceListViewController::deleteRowAtIndexPath(const IndexPath& indexPath)
{
    if (!canEditRowAtIndexPath(indexPath))
        return false;
    // Deletes without a question; askDeleteRowAtIndexPath() is the way that asks first.
    return deleteBalance(balanceAtIndexPath(indexPath));
}

void SelectBalanceListViewController::askDeleteRowAtIndexPath(const IndexPath& indexPath)
{
    if (!canEditRowAtIndexPath(indexPath))
        return;
    const BalancePtr balance = balanceAtIndexPath(indexPath);
    const UIBaseTableView* table = tableView();
    const UIBaseTableViewCell* cell = table ? table->cellForRowAtIndexPath(indexPath) : nullptr;
    // Null when the row has no cell at the moment; the sheet then opens at the centre of the
    // picker.
    const QWidget* anchor =
        cell ? cell->findChild<QAbstractButton*>(QLatin1String(kDeleteButtonName)) : nullptr;
    // At most one question is open at a time; the older one closes without an answer.
    if (d->deleteSheet)
        d->deleteSheet->close();
    // The answer goes to the account asked about, not to a row: the lists may have loaded again
    // while the question was open. The sheet is the picker's child and goes with it.
    d->deleteSheet = ItemEditorExit::showDeleteSheet(this, anchor, [this, balance](int index) {
        // Index 0 is the delete choice; the cancel choice, index 1, needs no action.
        if (index == 0)
            static_cast<void>(deleteBalance(balance));
    });
}

QMenu* SelectBalanceListViewController::deleteSheet() const
{
    // A sheet that has closed but is not yet destroyed counts as none.
    return d->deleteSheet && d->deleteSheet->isVisible() ? d->deleteSheet.data() : nullptr;
}

bool SelectBalanceListViewController::deleteBalance(const BalancePtr& balance)
{
    // Edit mode may have ended while the question was open.
    if (!d->editing || !balance || balance->isDeleted() || !d->balanceLogic)
        return false;
    // On failure the lists are left alone and no read is started.
    if (!d->balanceLogic->deleteObject(balance))
        return false;
    // The account logic tells its observers too; the read here covers a delete that tells
    // nobody.
    loadArrays();
    return true;
}

// ---- Dragging -------------------------------------------------------------------------------

std::optional<IndexPath>
SelectBalanceListViewController::indexPathAtContentPoint(const QPoint& point) const
{
    UIBaseTableView* table = tableView();
    if (!table)
        return std::nullopt;
    // Walks the sections in order and returns the first header or row whose geometry holds the
    // point. The point must be in the coordinates of the widget the rows lie in, since cell
    // geometry is relative to the parent.
    for (int section = 0; section < table->numberOfSections(); ++section) {
        const int rows = table->numberOfRowsInSection(section);
        if (BalanceSectionHeaderView* header = kindHeader(kindOfSection(section))) {
            // The header's parent is tested, not the header itself. A hit counts as row 0, which
            // the move then turns into row 1, so a drop on the header of the account's own section
            // puts it first.
            QWidget* holder = header->parentWidget();
            if (holder && holder->isVisible() && holder->geometry().contains(point))
                return IndexPath{section, 0};
        }
        for (int row = 0; row < rows; ++row) {
            const UIBaseTableViewCell* cell = table->cellForRowAtIndexPath({section, row});
            if (cell && cell->geometry().contains(point))
                return IndexPath{section, row};
        }
    }
    // Reached for a drop outside every header and row, which leaves the order unchanged.
    return std::nullopt;
}

bool SelectBalanceListViewController::eventFilter(QObject* watched, QEvent* event)
{
    auto* cell = qobject_cast<UIBaseTableViewCell*>(watched);
    // Events of objects that are not cells belong to the base class.
    if (!cell)
        return UIBaseTableViewController::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
        placeDeleteButton(cell);
        break;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only remembers the press. Whether it becomes a drag is decided by the moves that follow,
        // so a plain tap goes on to the table as usual.
        if (d->editing && mouse->button() == Qt::LeftButton) {
            d->dragCell = cell;
            d->dragStart = mouse->position().toPoint();
            d->dragging = false;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The press must have begun on this same cell, and the pointer must have travelled the
        // platform's drag distance. If that distance is 10, a move of 6 across and 4 down is
        // enough, as the two are added.
        if (d->dragCell == cell && (mouse->buttons() & Qt::LeftButton) &&
            (mouse->position().toPoint() - d->dragStart).manhattanLength() >=
                QApplication::startDragDistance()) {
            d->dragging = true;
            cell->setCursor(Qt::ClosedHandCursor);
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (d->dragCell != cell || mouse->button() != Qt::LeftButton)
            break;
        // The drag state is copied and cleared before the move, because moveRowAtIndexPath() can
        // reload the table.
        const bool wasDragging = d->dragging;
        d->dragCell = nullptr;
        d->dragging = false;
        cell->unsetCursor();
        // The pointer never went far enough, so the release is passed on and counts as a tap.
        if (!wasDragging)
            break;
        UIBaseTableView* table = tableView();
        QWidget* content = cell->parentWidget();
        // The source row is looked up now, not at the press, as the lists may have been installed
        // again during the drag.
        const std::optional<IndexPath> source =
            table ? table->indexPathForCell(cell) : std::nullopt;
        if (source && content) {
            // The mouse position is relative to the dragged cell, while the search below needs it
            // relative to the cell's parent.
            const QPoint point = cell->mapTo(content, mouse->position().toPoint());
            if (const std::optional<IndexPath> proposed = indexPathAtContentPoint(point))
                static_cast<void>(moveRowAtIndexPath(*source, *proposed));
        }
        // A drag is never a tap on the row it started from.
        return true;
    }
    default:
        break;
    }
    return UIBaseTableViewController::eventFilter(watched, event);
}

// ---- Help -----------------------------------------------------------------------------------

void SelectBalanceListViewController::showHelp(int balanceType)
{
    // The help view is made in loadView(), so there is nothing to show before that.
    if (!isKind(balanceType) || !d->helpView)
        return;
    d->helpView->setText(Strings::text(kindTexts(balanceType).help));
    auto* effect = new QGraphicsOpacityEffect(d->helpView);
    // Starts fully transparent, so the view does not flash up at full strength before the fade
    // begins.
    effect->setOpacity(0);
    // The view takes ownership of the effect and deletes the one from an earlier showing.
    d->helpView->setGraphicsEffect(effect);
    d->helpView->show();
    d->helpView->raise();
    auto* fade = new QPropertyAnimation(effect, "opacity", d->helpView);
    fade->setDuration(kHelpFadeInMs);
    fade->setEasingCurve(QEasingCurve::Linear);
    fade->setEndValue(1.0);
    // The animation deletes itself when it ends, so nothing keeps a pointer to it.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    d->helpView->flashScrollIndicators();
}

void SelectBalanceListViewController::closeHelp()
{
    if (!d->helpView || !d->helpView->isVisible())
        return;
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(d->helpView->graphicsEffect());
    // Without the effect there is nothing to fade, so the view is hidden at once.
    if (!effect) {
        d->helpView->hide();
        return;
    }
    auto* fade = new QPropertyAnimation(effect, "opacity", d->helpView);
    fade->setDuration(kHelpFadeOutMs);
    fade->setEasingCurve(QEasingCurve::Linear);
    fade->setEndValue(0.0);
    // Hidden only when the fade has ended; until then the view still counts as visible.
    connect(fade, &QAbstractAnimation::finished, d->helpView.data(), &QWidget::hide);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- View -----------------------------------------------------------------------------------

void SelectBalanceListViewController::loadView()
{
    UIBaseTableViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    // Applies whatever setIsModal() stored before the view existed.
    updateBarButtons();

    // Made once and kept hidden; showHelp() only changes its text, so one view serves all four
    // kinds.
    d->helpView = new UIHelpView(kHelpFrame, kHelpInset, this);
    d->helpView->setObjectName(QStringLiteral("helpView"));
    d->helpView->hide();
    connect(d->helpView, &UIHelpView::closeClicked, this,
            &SelectBalanceListViewController::closeHelp);

    UIBaseTableView* table = tableView();
    d->smallLoadIndicator = new LoadIndicatorView(table ? table->frame() : QRectF(), this);
    d->smallLoadIndicator->setObjectName(QStringLiteral("smallLoadIndicator"));
    d->smallLoadIndicator->setShowText(false);
    d->smallLoadIndicator->setAligment(0);
    d->smallLoadIndicator->hideLoadIndicator();
    // Called again now that the small indicator exists, since refreshGui() cannot place it
    // earlier.
    refreshGui();

    if (table) {
        table->setIndicatorType(1);
        table->showLoadIndicator();
    }
    // Comes last, once the indicators that installArrays() switches are in place. Without an open
    // profile it returns at once.
    loadArrays();
}

void SelectBalanceListViewController::refreshGui()
{
    UIBaseTableViewController::refreshGui();
    UIBaseNavigationItem* bar = topNavigationItemView();
    // The base class part above has run by now; only placing the indicator waits until loadView()
    // has made it.
    if (!d || !d->smallLoadIndicator || !bar)
        return;
    const double inset = indentTableViewBorderForSplitPopover();
    // Covers the bar, drawn in by the inset on both sides: a bar 320 wide with an inset of 10
    // gives an indicator 300 wide starting 10 further right.
    d->smallLoadIndicator->setGeometry(bar->frame().adjusted(inset, 0, -inset, 0).toRect());
    d->smallLoadIndicator->raise();
}

} // namespace dorvask
