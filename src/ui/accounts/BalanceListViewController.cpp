#include "ui/accounts/BalanceListViewController.h"

#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RoundingMethods.h"
#include "foundation/SerialQueue.h"
#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "logic/CurrencyLogic.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/Currency.h"
#include "model/Transaction.h"
#include "platform/Analytics.h"
#include "storage/BaseProvider.h"
#include "storage/OpenProfile.h"
#include "ui/accounts/BalanceSectionHeaderHolder.h"
#include "ui/accounts/BalanceSectionHeaderView.h"
#include "ui/accounts/BalanceTableViewCell.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/accounts/TransactionsListViewController.h"
#include "ui/kit/KitImages.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/kit/UIHelpView.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIPopover.h"
#include "ui/kit/UISyncButton.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTimer>

#include <cmath>

namespace dorvask {

const QSize BalanceListViewController::kContentSize(320, 954);

namespace {

const QString kBalanceCellIdentifier = QStringLiteral("BalanceTableViewCell");
const QString kAddCellIdentifier = QStringLiteral("addCellID");
const QString kFooterPicture = QStringLiteral("IPad_budzhet_karman_niz.png");
const QRectF kHeaderFrame(0, 0, 320, 44);
const QRectF kChooserFrame(0, 0, 305, 63);
constexpr double kActionButtonSide = 40;
constexpr int kStatusFadeMs = 1000;

enum HeaderIndex
{
    kAllAssets,
    kCashFlowAssets,
    kAssets,
    kAllLiabilities,
    kCashFlowLiabilities,
    kLiabilities,
    kTotal,
    kHeaderCount,
};

// The kinds of each grouping, in section order: the all-accounts grouping puts credit cards
// second, before the other assets.
const QList<int> kAssetKinds = {Balance::kCash, Balance::kOtherAsset};
const QList<int> kLiabilityKinds = {Balance::kCreditCard, Balance::kOtherLiability};
const QList<int> kAllKinds = {Balance::kCash, Balance::kCreditCard, Balance::kOtherAsset,
                              Balance::kOtherLiability};

// The footer's edit and done pictures, drawn so they match the theme's brown.
QIcon actionPicture(bool editing)
{
    constexpr double kRatio = 2.0;
    QPixmap pixmap(int(kActionButtonSide * kRatio), int(kActionButtonSide * kRatio));
    pixmap.setDevicePixelRatio(kRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(102, 72, 33));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(4, 4, 32, 32));
    QPen pen(Qt::white, 2.5);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPainterPath path;
    if (editing) {
        // A tick: done.
        path.moveTo(12, 20.5);
        path.lineTo(17.5, 26);
        path.lineTo(28, 14.5);
    } else {
        // A pencil: edit.
        path.moveTo(13, 27);
        path.lineTo(14, 23);
        path.lineTo(24.5, 12.5);
        path.lineTo(27.5, 15.5);
        path.lineTo(17, 26);
        path.closeSubpath();
    }
    painter.drawPath(path);
    painter.end();
    return QIcon(pixmap);
}

bool sameAccount(const std::shared_ptr<Balance>& a, const std::shared_ptr<Balance>& b)
{
    return a && b && (a == b || a->primaryKey() == b->primaryKey());
}

} // namespace

struct BalanceListViewController::Private
{
    std::array<QPointer<BalanceSectionHeaderView>, kHeaderCount> headers;
    QPointer<UICustomSegmentedControl> segmentControll;
    QPointer<QPushButton> actionButton;
    QPointer<UISyncButton> updateButton;
    QPointer<UILabel> statusLabel;
    QPointer<UIHelpView> helpView;

    int cashflowSelection = kGroupingAssets;
    int selectedSectionForRow = -1;
    int selectedRowIndex = -1;
    // Indexed by kind.
    std::array<BalanceList, 4> arrays;

    std::shared_ptr<BalanceLogic> balanceLogic;
    std::shared_ptr<CurrencyLogic> currencyLogic;
    std::shared_ptr<TransactionLogic> transactionLogic;
    QPointer<TransactionsListViewController> transactionListViewController;
    QPointer<QWidget> tabPage;

    bool needReload = true;
    bool firstLoad = true;
    // The first load opens the register on the cash accounts once the lists are in.
    bool tapCashAfterLoad = false;
    bool automaticEdit = false;
    bool edit = false;
    bool editing = false;
    // A show asked for an appearance that has not run yet.
    bool appearancePending = false;
};

BalanceListViewController::BalanceListViewController(QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Plain, parent)
    , d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("BalanceListViewController"));
    d->tabPage = this;
    d->balanceLogic = openProfileLogic<BalanceLogic, Balance>();
    d->currencyLogic = openProfileLogic<CurrencyLogic, Currency>();
    if (!d->balanceLogic)
        logMessage(QStringLiteral("The account list has no account logic: no profile is open"));

    const std::array<HeaderIndex, 3> mainHeaders = {kAllAssets, kAllLiabilities, kTotal};
    const std::array<void (BalanceListViewController::*)(), kHeaderCount> taps = {
        &BalanceListViewController::sectionAllAssetsTap,
        &BalanceListViewController::sectionCashFlowAssetsTap,
        &BalanceListViewController::sectionAssetsTap,
        &BalanceListViewController::sectionAllLiabilitiesTap,
        &BalanceListViewController::sectionCashFlowLiabilitiesTap,
        &BalanceListViewController::sectionLiabilitesTap,
        &BalanceListViewController::sectionTotalTap,
    };
    for (int i = 0; i < kHeaderCount; ++i) {
        auto* header = new BalanceSectionHeaderView(kHeaderFrame);
        header->hide();
        d->headers[i] = header;
        connect(header->allViewButton(), &QAbstractButton::clicked, this, taps[i]);
    }
    for (HeaderIndex index : mainHeaders)
        d->headers[index]->setMainHeader(true);

    // The registration ends with this screen, so its token is not needed.
    static_cast<void>(NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("changeLanguage"), this,
        [this](const Notification&) { setLocalizedText(); }));
}

BalanceListViewController::~BalanceListViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    if (d->balanceLogic) {
        if (d->balanceLogic->delegate() == static_cast<BalanceLogicDelegate*>(this))
            d->balanceLogic->setDelegate(nullptr);
        d->balanceLogic->removeTarget(this);
    }
    if (d->currencyLogic)
        d->currencyLogic->removeTarget(this);
    if (d->transactionLogic)
        d->transactionLogic->removeTarget(this);
    // The headers may sit in the table's holders or have no parent at all.
    for (QPointer<BalanceSectionHeaderView>& header : d->headers)
        delete header.data();
}

// ---- Accessors ------------------------------------------------------------------------------

BalanceSectionHeaderView* BalanceListViewController::sectionHeaderAllAssets() const
{
    return d->headers[kAllAssets];
}

BalanceSectionHeaderView* BalanceListViewController::sectionHeaderCashFlowAssets() const
{
    return d->headers[kCashFlowAssets];
}

BalanceSectionHeaderView* BalanceListViewController::sectionHeaderAssets() const
{
    return d->headers[kAssets];
}

BalanceSectionHeaderView* BalanceListViewController::sectionHeaderAllLiabilities() const
{
    return d->headers[kAllLiabilities];
}

BalanceSectionHeaderView* BalanceListViewController::sectionHeaderCashFlowLiabilities() const
{
    return d->headers[kCashFlowLiabilities];
}

BalanceSectionHeaderView* BalanceListViewController::sectionHeaderLiabilities() const
{
    return d->headers[kLiabilities];
}

BalanceSectionHeaderView* BalanceListViewController::sectionHeaderTotal() const
{
    return d->headers[kTotal];
}

BalanceSectionHeaderView* BalanceListViewController::kindHeader(int balanceType) const
{
    switch (balanceType) {
    case Balance::kCash:
        return d->headers[kCashFlowAssets];
    case Balance::kCreditCard:
        return d->headers[kCashFlowLiabilities];
    case Balance::kOtherAsset:
        return d->headers[kAssets];
    case Balance::kOtherLiability:
        return d->headers[kLiabilities];
    default:
        return nullptr;
    }
}

BalanceSectionHeaderView* BalanceListViewController::groupingHeader(int grouping) const
{
    switch (grouping) {
    case kGroupingAssets:
        return d->headers[kAllAssets];
    case kGroupingLiabilities:
        return d->headers[kAllLiabilities];
    case kGroupingTotal:
        return d->headers[kTotal];
    default:
        return nullptr;
    }
}

UICustomSegmentedControl* BalanceListViewController::segmentControll() const
{
    return d->segmentControll;
}

QAbstractButton* BalanceListViewController::actionButton() const
{
    return d->actionButton;
}

UISyncButton* BalanceListViewController::updateButton() const
{
    return d->updateButton;
}

UILabel* BalanceListViewController::statusLabel() const
{
    return d->statusLabel;
}

UIHelpView* BalanceListViewController::helpView() const
{
    return d->helpView;
}

int BalanceListViewController::cashflow_selection() const
{
    return d->cashflowSelection;
}

int BalanceListViewController::selectedSectionForRow() const
{
    return d->selectedSectionForRow;
}

int BalanceListViewController::selectedRowIndex() const
{
    return d->selectedRowIndex;
}

BalanceListViewController::BalanceList BalanceListViewController::cashFlowAssetsArray() const
{
    return d->arrays[Balance::kCash];
}

BalanceListViewController::BalanceList BalanceListViewController::cashFlowLiabilitiesArray() const
{
    return d->arrays[Balance::kCreditCard];
}

BalanceListViewController::BalanceList BalanceListViewController::assetsArray() const
{
    return d->arrays[Balance::kOtherAsset];
}

BalanceListViewController::BalanceList BalanceListViewController::liabilitiesArray() const
{
    return d->arrays[Balance::kOtherLiability];
}

BalanceListViewController::BalanceList BalanceListViewController::arrayOfKind(int balanceType) const
{
    if (balanceType < 0 || balanceType >= int(d->arrays.size()))
        return {};
    return d->arrays[balanceType];
}

bool BalanceListViewController::needReload() const
{
    return d->needReload;
}

bool BalanceListViewController::firstLoad() const
{
    return d->firstLoad;
}

BalanceLogic* BalanceListViewController::balanceLogic() const
{
    return d->balanceLogic.get();
}

TransactionsListViewController* BalanceListViewController::transactionListViewController() const
{
    return d->transactionListViewController;
}

void BalanceListViewController::setTransactionListViewController(
    TransactionsListViewController* controller)
{
    d->transactionListViewController = controller;
}

void BalanceListViewController::setTabPage(QWidget* page)
{
    d->tabPage = page;
}

bool BalanceListViewController::isTabShown() const
{
    return d->tabPage && d->tabPage->isVisible();
}

bool BalanceListViewController::isEditing() const
{
    return d->editing;
}

void BalanceListViewController::setEditing(bool editing)
{
    if (d->editing == editing)
        return;
    d->editing = editing;
    updateActionButtonImage();
    showLoadIndicator();
    // The deleted accounts are listed only in edit mode, so the lists are read again.
    loadArrays();
}

UIBaseTableView* BalanceListViewController::getTableView() const
{
    return tableView();
}

QSize BalanceListViewController::contentSizeForViewInPopoverView() const
{
    return kContentSize;
}

// ---- Sections and rows ----------------------------------------------------------------------

QList<int> BalanceListViewController::groupingKinds() const
{
    switch (d->cashflowSelection) {
    case kGroupingAssets:
        return kAssetKinds;
    case kGroupingLiabilities:
        return kLiabilityKinds;
    case kGroupingTotal:
        return kAllKinds;
    default:
        return {};
    }
}

QList<int> BalanceListViewController::shownKinds() const
{
    QList<int> kinds = groupingKinds();
    if (!d->editing)
        kinds.removeIf([this](int kind) { return d->arrays[kind].isEmpty(); });
    return kinds;
}

int BalanceListViewController::editOffset() const
{
    return d->editing ? 1 : 0;
}

int BalanceListViewController::kindOfSection(int section) const
{
    const QList<int> kinds = shownKinds();
    if (section < 1 || section > kinds.size())
        return -1;
    return kinds.at(section - 1);
}

int BalanceListViewController::sectionOfKind(int balanceType) const
{
    const qsizetype index = shownKinds().indexOf(balanceType);
    return index < 0 ? -1 : int(index) + 1;
}

std::optional<BalanceListViewController::BalanceList>
BalanceListViewController::sourceArray(int section) const
{
    const int kind = kindOfSection(section);
    if (kind < 0)
        return std::nullopt;
    return d->arrays[kind];
}

BalanceListViewController::BalancePtr
BalanceListViewController::balanceAtIndexPath(const IndexPath& indexPath) const
{
    if (d->editing && indexPath.row == 0)
        return nullptr;
    const std::optional<BalanceList> source = sourceArray(indexPath.section);
    if (!source)
        return nullptr;
    return source->value(indexPath.row - editOffset());
}

BalanceListViewController::BalancePtr BalanceListViewController::getCurrentBalance() const
{
    UIBaseTableView* table = tableView();
    const std::optional<IndexPath> selected =
        table ? table->indexPathForSelectedRow() : std::nullopt;
    if (!selected)
        return nullptr;
    const std::optional<BalanceList> source = sourceArray(selected->section);
    if (!source)
        return nullptr;
    return source->value(selected->row - editOffset());
}

BalanceTableViewCell* BalanceListViewController::cellAt(const IndexPath& indexPath) const
{
    UIBaseTableView* table = tableView();
    return table ? qobject_cast<BalanceTableViewCell*>(table->cellForRowAtIndexPath(indexPath))
                 : nullptr;
}

int BalanceListViewController::numberOfSectionsInTableView(UIBaseTableView* tableView)
{
    Q_UNUSED(tableView)
    const qsizetype kinds = shownKinds().size();
    // Without a kind to show even the top header goes.
    return kinds > 0 ? int(kinds) + 1 : 0;
}

int BalanceListViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    const std::optional<BalanceList> source = sourceArray(section);
    return source ? int(source->size()) + editOffset() : 0;
}

UIBaseTableViewCell* BalanceListViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                      const IndexPath& indexPath)
{
    if (d->editing && indexPath.row == 0) {
        // The add row's place; adding accounts fills it in.
        UIBaseTableViewCell* cell =
            tableView->dequeueReusableCellWithIdentifier(kAddCellIdentifier);
        if (!cell)
            cell = new UIBaseTableViewCell(kAddCellIdentifier);
        return cell;
    }

    auto* cell = qobject_cast<BalanceTableViewCell*>(
        tableView->dequeueReusableCellWithIdentifier(kBalanceCellIdentifier));
    if (!cell) {
        cell = new BalanceTableViewCell(kBalanceCellIdentifier);
        // Until the status popover exists, a status button chooses its row.
        cell->addStatusButtonTarget(this, [this](BalanceTableViewCell* tapped) {
            if (UIBaseTableView* table = this->tableView())
                didSelectRowAtIndexPath(table, tapped->indexPath());
        });
        cell->setNeedShowOfxButton(true);
    }
    cell->setIndexPath(indexPath);
    cell->setshowAvailableSum(false);
    const bool chosen = indexPath.section == d->selectedSectionForRow &&
                        indexPath.row - editOffset() == d->selectedRowIndex;
    cell->setEditing(d->editing);
    cell->setObject(balanceAtIndexPath(indexPath), chosen);
    cell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::Blue);
    cell->setEnabled(true);
    cell->setFullStyle(chosen);
    cell->setSelected(chosen);
    return cell;
}

double BalanceListViewController::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                          const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    if (d->editing && indexPath.row == 0)
        return kAddRowHeight;
    const bool chosen = indexPath.section == d->selectedSectionForRow &&
                        indexPath.row - editOffset() == d->selectedRowIndex;
    if (chosen && !d->editing) {
        const BalancePtr balance = balanceAtIndexPath(indexPath);
        if (balance && balance->balanceType() == Balance::kCreditCard && balance->useReconcile() &&
            balance->calculateSum() && balance->useDirectConnect())
            return kTallRowHeight;
    }
    return kRowHeight;
}

double BalanceListViewController::heightForHeaderInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    Q_UNUSED(section)
    return kHeaderHeight;
}

QWidget* BalanceListViewController::viewForHeaderInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    BalanceSectionHeaderView* header =
        section == 0 ? groupingHeader(d->cashflowSelection) : kindHeader(kindOfSection(section));
    if (!header)
        return nullptr;
    // The top header sits on the list's own background.
    header->setDrawBackground(section != 0);
    return new BalanceSectionHeaderHolder(header);
}

void BalanceListViewController::reloadTableViewAndSaveSelection()
{
    UIBaseTableView* table = tableView();
    if (!table)
        return;
    const std::optional<IndexPath> selected = table->indexPathForSelectedRow();
    table->reloadData();
    if (selected && selected->section < table->numberOfSections() &&
        selected->row < table->numberOfRowsInSection(selected->section))
        table->selectRowAtIndexPath(*selected);
    else
        selectStoredRow(editOffset());
}

void BalanceListViewController::selectStoredRow(int rowOffset)
{
    UIBaseTableView* table = tableView();
    if (!table)
        return;
    const IndexPath path{d->selectedSectionForRow, d->selectedRowIndex + rowOffset};
    if (path.section >= 0 && path.section < table->numberOfSections() && d->selectedRowIndex >= 0 &&
        path.row < table->numberOfRowsInSection(path.section))
        table->selectRowAtIndexPath(path);
}

// ---- Loading --------------------------------------------------------------------------------

void BalanceListViewController::loadArrays()
{
    d->needReload = false;
    UIBaseTableView* table = tableView();
    std::shared_ptr<BalanceLogic> logic = d->balanceLogic;
    if (!table || !logic)
        return;
    const bool showDeleted = d->editing;
    QPointer<BalanceListViewController> self(this);
    table->q_loadTransactionData().async([self, logic, showDeleted]() mutable {
        std::array<BalanceList, 4> arrays;
        // Each list is a copy the logic hands out under its own lock.
        for (int kind :
             {Balance::kCash, Balance::kOtherAsset, Balance::kOtherLiability, Balance::kCreditCard})
            arrays[kind] = logic->getArrayByBalanceType(kind, showDeleted);
        // The logic goes along, so that the last hold on the profile is let go on the main
        // thread.
        onMain([self, arrays = std::move(arrays), logic = std::move(logic)]() mutable {
            if (self)
                self->installArrays(std::move(arrays));
        });
    });
}

void BalanceListViewController::installArrays(std::array<BalanceList, 4> arrays)
{
    d->arrays = std::move(arrays);
    loadSectionHeaders();
    if (d->statusLabel && groupingHeader(kGroupingTotal)->allCalculate() &&
        !(d->updateButton && d->updateButton->isAnimating()))
        fadeOutStatusLabel(kStatusFadeMs);
    if (UIBaseTableView* table = tableView())
        table->hideLoadIndicator();
    selectStoredRow(editOffset());
    if (d->tapCashAfterLoad) {
        d->tapCashAfterLoad = false;
        sectionCashFlowAssetsTap();
    }
}

void BalanceListViewController::loadSectionHeaders()
{
    for (const QPointer<BalanceSectionHeaderView>& header : d->headers)
        header->setAllCalculate(true);

    // A kind's total, or none while any of its live accounts is still being summed.
    const auto kindTotal = [this](int kind) -> std::optional<double> {
        double total = 0;
        const BalanceList accounts = d->arrays[kind];
        for (const BalancePtr& balance : accounts) {
            if (!balance || balance->isDeleted())
                continue;
            if (!balance->calculateSum())
                return std::nullopt;
            total += balance->defaultCurrencySum();
        }
        return total;
    };
    std::array<std::optional<double>, 4> totals;
    for (int kind :
         {Balance::kCash, Balance::kOtherAsset, Balance::kCreditCard, Balance::kOtherLiability}) {
        totals[kind] = kindTotal(kind);
        BalanceSectionHeaderView* header = kindHeader(kind);
        header->setAllCalculate(totals[kind].has_value());
        header->setSum(totals[kind].value_or(0));
    }

    // An incomplete group keeps its last sum; it is drawn as "-" meanwhile.
    const auto setGroup = [](BalanceSectionHeaderView* header, const std::optional<double>& a,
                             const std::optional<double>& b, double sign) {
        const bool complete = a.has_value() && b.has_value();
        header->setAllCalculate(complete);
        if (complete)
            header->setSum(*a + sign * *b);
    };
    setGroup(d->headers[kAllAssets], totals[Balance::kCash], totals[Balance::kOtherAsset], 1);
    setGroup(d->headers[kAllLiabilities], totals[Balance::kCreditCard],
             totals[Balance::kOtherLiability], 1);
    const auto groupTotal = [this](HeaderIndex index) -> std::optional<double> {
        return d->headers[index]->allCalculate() ? std::optional(d->headers[index]->sum())
                                                 : std::nullopt;
    };
    setGroup(d->headers[kTotal], groupTotal(kAllAssets), groupTotal(kAllLiabilities), -1);

    for (const QPointer<BalanceSectionHeaderView>& header : d->headers)
        header->update();
    setLocalizedText();
}

void BalanceListViewController::clearSectionHeaders()
{
    for (const QPointer<BalanceSectionHeaderView>& header : d->headers) {
        header->setSum(0);
        header->setAllCalculate(false);
    }
    setLocalizedText();
}

void BalanceListViewController::clearArrays()
{
    for (BalanceList& list : d->arrays)
        list.clear();
    clearSectionHeaders();
    reloadTableViewAndSaveSelection();
}

void BalanceListViewController::setLocalizedText()
{
    const std::array<std::pair<HeaderIndex, const char*>, kHeaderCount> texts = {{
        {kAllAssets, "AssetsTitle"},
        {kCashFlowAssets, "BalanceCategoryCashFlow"},
        {kAssets, "BalanceCategoryOtherTotalAssets"},
        {kAllLiabilities, "LiabilitiesTitle"},
        {kCashFlowLiabilities, "BalanceCategoryCreditCard"},
        {kLiabilities, "BalanceCategoryOtherLiabilities"},
        {kTotal, "BalanceTotalTitle"},
    }};
    for (const auto& [index, key] : texts)
        d->headers[index]->setText(Strings::text(key));
    if (!d->segmentControll)
        return;

    QString symbol;
    if (const std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider()) {
        if (const std::shared_ptr<Currency> currency = provider->defaultCurrency())
            symbol = currency->symbol();
    }
    const std::array<const char*, 3> titles = {"AssetsTitle", "LiabilitiesTitle",
                                               "FiltrTypeAllTitle"};
    QList<UICustomSegmentedControl::Item> items;
    for (int grouping = kGroupingAssets; grouping <= kGroupingTotal; ++grouping) {
        const BalanceSectionHeaderView* header = groupingHeader(grouping);
        const QString value = header->allCalculate()
                                  ? RoundingMethods::bankingRoundingString(header->sum(), symbol)
                                  : QStringLiteral("-");
        items.append(UICustomSegmentedControl::Item::fromTitleAndValue(
            Strings::text(titles[grouping]), value));
    }
    d->segmentControll->setItems(items);
    d->segmentControll->update();
}

// ---- Refresh --------------------------------------------------------------------------------

void BalanceListViewController::viewDidAppear()
{
    d->appearancePending = false;
    loadIfDue();
}

void BalanceListViewController::loadIfDue()
{
    if (d->needReload) {
        showLoadIndicator();
        if (d->firstLoad)
            d->tapCashAfterLoad = true;
        loadArrays();
    }
    d->firstLoad = false;
}

void BalanceListViewController::showEvent(QShowEvent* event)
{
    UIBaseTableViewController::showEvent(event);
    if (event->spontaneous() || d->appearancePending)
        return;
    // A show and an explicit appearance often come together (a tab switch does both); only
    // one of them loads.
    d->appearancePending = true;
    QTimer::singleShot(0, this, [this] {
        if (d->appearancePending)
            viewDidAppear();
    });
}

void BalanceListViewController::balanceLogicChange()
{
    if (!isTabShown()) {
        d->needReload = true;
        return;
    }
    d->needReload = true;
    loadIfDue();
}

void BalanceListViewController::balanceChange()
{
    if (!isTabShown()) {
        d->needReload = true;
        return;
    }
    reloadTableViewAndSaveSelection();
    loadSectionHeaders();
}

void BalanceListViewController::clearLogic()
{
    if (d->balanceLogic && d->balanceLogic->delegate() == static_cast<BalanceLogicDelegate*>(this))
        d->balanceLogic->setDelegate(nullptr);
    // The logics are let go on a later turn: this call comes from inside the logic's own
    // tear-down.
    onMain([balance = std::move(d->balanceLogic), currency = std::move(d->currencyLogic)] {});
    d->balanceLogic.reset();
    d->currencyLogic.reset();
}

// ---- Choosing -------------------------------------------------------------------------------

void BalanceListViewController::unselectAll()
{
    d->selectedSectionForRow = -1;
    d->selectedRowIndex = -1;
    for (const QPointer<BalanceSectionHeaderView>& header : d->headers)
        header->setSelected(false);
}

void BalanceListViewController::tapHeader(BalanceSectionHeaderView* header, int contentType)
{
    unselectAll();
    header->setSelected(true);
    if (UIBaseTableView* table = tableView())
        table->reloadData();
    if (d->transactionListViewController)
        d->transactionListViewController->setContentType(contentType);
}

void BalanceListViewController::sectionAllAssetsTap()
{
    tapHeader(d->headers[kAllAssets], TransactionsListViewController::kContentAllAssets);
}

void BalanceListViewController::sectionCashFlowAssetsTap()
{
    tapHeader(d->headers[kCashFlowAssets], TransactionsListViewController::kContentCash);
}

void BalanceListViewController::sectionAssetsTap()
{
    tapHeader(d->headers[kAssets], TransactionsListViewController::kContentOtherAssets);
}

void BalanceListViewController::sectionAllLiabilitiesTap()
{
    tapHeader(d->headers[kAllLiabilities], TransactionsListViewController::kContentAllLiabilities);
}

void BalanceListViewController::sectionCashFlowLiabilitiesTap()
{
    tapHeader(d->headers[kCashFlowLiabilities],
              TransactionsListViewController::kContentCreditCards);
}

void BalanceListViewController::sectionLiabilitesTap()
{
    tapHeader(d->headers[kLiabilities], TransactionsListViewController::kContentOtherLiabilities);
}

void BalanceListViewController::sectionTotalTap()
{
    tapHeader(d->headers[kTotal], TransactionsListViewController::kContentAllAccounts);
}

void BalanceListViewController::showGrouping(int grouping)
{
    unselectAll();
    d->cashflowSelection = grouping;
    groupingHeader(grouping)->setSelected(true);
    chooseSegmentSilently(grouping);
    reloadTableViewAndSaveSelection();
}

void BalanceListViewController::showAssets()
{
    showGrouping(kGroupingAssets);
}

void BalanceListViewController::showLiabilities()
{
    showGrouping(kGroupingLiabilities);
}

void BalanceListViewController::showTotal()
{
    showGrouping(kGroupingTotal);
}

void BalanceListViewController::chooseSegmentSilently(int grouping)
{
    if (!d->segmentControll)
        return;
    // The chooser's action would open the register on the whole grouping; it only follows.
    const QSignalBlocker blocker(d->segmentControll.data());
    d->segmentControll->setSelectedIndex(grouping);
}

void BalanceListViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                        const IndexPath& indexPath)
{
    unselectAll();
    d->selectedRowIndex = indexPath.row - editOffset();
    d->selectedSectionForRow = indexPath.section;
    const bool addRow = d->editing && indexPath.row == 0;
    if (!addRow) {
        QTimer::singleShot(kSelectRowDelayMs, this, [this, indexPath] { selectCFItem(indexPath); });
    }
    d->edit = true;
    tableView->reloadData();
    if (indexPath.section < tableView->numberOfSections() &&
        indexPath.row < tableView->numberOfRowsInSection(indexPath.section))
        tableView->selectRowAtIndexPath(indexPath);
}

void BalanceListViewController::selectCFItem(const IndexPath& indexPath)
{
    if (const BalancePtr balance = balanceAtIndexPath(indexPath)) {
        if (d->transactionListViewController) {
            d->transactionListViewController->setObject(balance);
            d->transactionListViewController->setContentType(
                TransactionsListViewController::kContentAccount);
        }
    }
    UIBaseTableView* table = tableView();
    if (table && indexPath.section < table->numberOfSections() &&
        indexPath.row < table->numberOfRowsInSection(indexPath.section))
        table->selectRowAtIndexPath(indexPath);
}

void BalanceListViewController::setCurrentBalance(const BalancePtr& balance)
{
    if (!balance)
        return;
    const int kind = balance->balanceType();
    const BalanceList list = arrayOfKind(kind);
    const auto found = std::find_if(list.cbegin(), list.cend(), [&balance](const BalancePtr& b) {
        return sameAccount(b, balance);
    });
    if (found == list.cend())
        return;

    if (!groupingKinds().contains(kind)) {
        showGrouping(balance->isAsset() ? kGroupingAssets : kGroupingLiabilities);
    }
    const int section = sectionOfKind(kind);
    const int row = int(std::distance(list.cbegin(), found));
    unselectAll();
    d->selectedRowIndex = row;
    d->selectedSectionForRow = section;
    if (UIBaseTableView* table = tableView()) {
        table->reloadData();
        selectStoredRow(editOffset());
    }
}

// ---- Footer controls ------------------------------------------------------------------------

void BalanceListViewController::segmentedControlValueChanged()
{
    if (!d->segmentControll)
        return;
    switch (d->segmentControll->selectedIndex()) {
    case kGroupingTotal:
        showTotal();
        sectionTotalTap();
        break;
    case kGroupingLiabilities:
        showLiabilities();
        sectionAllLiabilitiesTap();
        break;
    case kGroupingAssets:
        showAssets();
        sectionAllAssetsTap();
        break;
    default:
        break;
    }
}

void BalanceListViewController::editDoneButtonClick()
{
    setEditing(!d->editing);
    d->automaticEdit = false;
}

void BalanceListViewController::updateButtonClick()
{
    if (!d->balanceLogic || !d->balanceLogic->existUseDirectConnect())
        return;
    if (d->updateButton)
        d->updateButton->startAnimation();
    d->balanceLogic->downloadOfxTransactionsForItem(nullptr);
}

void BalanceListViewController::showLoadIndicator()
{
    if (UIBaseTableView* table = tableView())
        table->showLoadIndicator();
}

void BalanceListViewController::updateActionButtonImage()
{
    if (d->actionButton)
        d->actionButton->setIcon(actionPicture(d->editing));
}

void BalanceListViewController::fadeOutStatusLabel(int durationMs)
{
    if (!d->statusLabel || d->statusLabel->isHidden())
        return;
    QTimer::singleShot(durationMs, d->statusLabel.data(), [label = d->statusLabel] {
        label->setText(QString());
        label->hide();
    });
}

// ---- View -----------------------------------------------------------------------------------

void BalanceListViewController::loadView()
{
    UIBaseTableViewController::loadView();
    Analytics::instance().logEvent(QStringLiteral("BalanceTabTap"));

    if (std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider())
        d->transactionLogic = std::shared_ptr<TransactionLogic>(
            provider, provider->logicFor<TransactionLogic, Transaction>());
    const auto clear = [this] { clearLogic(); };
    if (d->transactionLogic)
        d->transactionLogic->addTarget(this, [this] { balanceChange(); });
    if (d->currencyLogic)
        d->currencyLogic->addTarget(
            this, [this] { loadSectionHeaders(); }, {}, clear);
    if (d->balanceLogic) {
        d->balanceLogic->addTarget(
            this, [this] { balanceLogicChange(); }, {}, clear);
        d->balanceLogic->setDelegate(this);
    }

    UIBaseTableView* table = tableView();
    table->setIndicatorType(1);

    d->segmentControll = new UICustomSegmentedControl(kChooserFrame, this);
    d->segmentControll->setObjectName(QStringLiteral("segmentControll"));
    d->segmentControll->setType(UICustomSegmentedControl::kSkinBalance);
    d->segmentControll->setItems(QStringList{Strings::text("AssetsTitle"),
                                             Strings::text("LiabilitiesTitle"),
                                             Strings::text("FiltrTypeAllTitle")});
    d->segmentControll->setSelectedIndex(kGroupingAssets);
    // Attached only now, so the first selection does not act.
    connect(d->segmentControll, &UICustomSegmentedControl::valueChanged, this,
            &BalanceListViewController::segmentedControlValueChanged);
    if (UIBaseNavigationItem* bar = topNavigationItemView())
        bar->setHiddenTitleView(true);
    d->segmentControll->show();

    UIImageView* footer = footerImageView() ? footerImageView() : createFooterImageView();
    footer->setImageName(kFooterPicture);
    footer->show();
    footer->raise();

    d->actionButton = new QPushButton(this);
    d->actionButton->setObjectName(QStringLiteral("actionButton"));
    d->actionButton->setFlat(true);
    d->actionButton->setFocusPolicy(Qt::NoFocus);
    d->actionButton->setIconSize(QSize(int(kActionButtonSide) - 4, int(kActionButtonSide) - 4));
    d->actionButton->resize(int(kActionButtonSide), int(kActionButtonSide));
    updateActionButtonImage();
    connect(d->actionButton, &QAbstractButton::clicked, this,
            &BalanceListViewController::editDoneButtonClick);
    d->actionButton->show();

    d->statusLabel = new UILabel(this);
    d->statusLabel->setObjectName(QStringLiteral("statusLabel"));
    d->statusLabel->setBackgroundColor(Qt::transparent);
    d->statusLabel->setTextColor(UIConfiguration::systemWhiteColor());
    d->statusLabel->setFont(UIConfiguration::systemFont());
    d->statusLabel->setAlignment(Qt::AlignCenter);
    d->statusLabel->hide();

    clearArrays();

    d->updateButton = new UISyncButton(this);
    d->updateButton->setObjectName(QStringLiteral("updateButton"));
    connect(d->updateButton, &QAbstractButton::clicked, this,
            &BalanceListViewController::updateButtonClick);
    d->updateButton->setVisible(d->balanceLogic && d->balanceLogic->isDirectConnectSupported());

    d->helpView = new UIHelpView(QRectF(0, 3, 320, 768), QRectF(20, 20, 280, 728), this);
    d->helpView->hide();
    connect(d->helpView, &UIHelpView::closeClicked, d->helpView, &QWidget::hide);

    QTimer::singleShot(kRefreshGuiDelayMs, this, &BalanceListViewController::refreshGui);
    setLocalizedText();
    refreshGui();
}

void BalanceListViewController::refreshGui()
{
    UIBaseTableViewController::refreshGui();
    UIBaseTableView* table = tableView();
    if (!isViewLoaded() || !table || !d->segmentControll || !d->actionButton || !d->updateButton ||
        !d->statusLabel)
        return;

    const double big = indentTableViewBigBorderForSplit();
    const double little = indentTableViewLittleBorderForSplit();
    const double popover = indentTableViewBorderForSplitPopover();
    const QSizeF content = contentSizeForViewInPopoverView();
    const QSizeF chooser = kChooserFrame.size();
    const QPixmap picture = KitImages::imageNamed(kFooterPicture);
    const QSizeF pictureSize = picture.deviceIndependentSize();
    UIImageView* footer = footerImageView();
    QRectF footerFrame;
    QRectF actionFrame(QPointF(), QSizeF(kActionButtonSide, kActionButtonSide));

    if (controllerType() == kControllerTypeMasterInPopover) {
        const QRectF chooserFrame(std::round((content.width() - chooser.width()) / 2),
                                  std::round(popover + 9), chooser.width(), chooser.height());
        d->segmentControll->setFrame(chooserFrame);
        const double tableY = chooserFrame.bottom() + 2;
        const double tableWidth = content.width() - 2 * popover;
        table->setFrame(
            QRectF(popover, tableY, tableWidth, content.height() - tableY - pictureSize.height()));
        footerFrame = QRectF(popover, content.height() - pictureSize.height() - popover, tableWidth,
                             pictureSize.height());
        actionFrame.moveTo(footerFrame.width() - actionFrame.width(),
                           footerFrame.y() +
                               std::round((footerFrame.height() - actionFrame.height()) / 2) + 3);
    } else {
        const QRectF chooserFrame(
            std::round((content.width() - big - 3 - chooser.width()) / 2 + big),
            std::round(big + 7), chooser.width(), chooser.height());
        d->segmentControll->setFrame(chooserFrame);
        const double tableY = chooserFrame.bottom() + 2;
        table->setFrame(QRectF(big, tableY, content.width() - big - little,
                               height() - tableY - pictureSize.height()));
        footerFrame =
            QRectF(0, height() - pictureSize.height(), pictureSize.width(), pictureSize.height());
        actionFrame.moveTo(footerFrame.width() - actionFrame.width() - little - 3,
                           footerFrame.y() +
                               std::round((footerFrame.height() - big - actionFrame.height()) / 2) +
                               5);
    }
    if (footer) {
        footer->setFrame(footerFrame);
        footer->raise();
    }
    d->actionButton->setGeometry(actionFrame.toRect());

    const QSizeF syncSize = d->updateButton->size();
    const QRectF syncFrame(2 * popover + footerFrame.width() - actionFrame.right(),
                           actionFrame.center().y() - syncSize.height() / 2, syncSize.width(),
                           syncSize.height());
    d->updateButton->setGeometry(syncFrame.toRect());
    updateActionButtonImage();
    d->actionButton->raise();
    d->updateButton->raise();
    d->statusLabel->raise();

    QRectF status = footerFrame.adjusted(syncFrame.right(), popover, -syncFrame.right(), -popover);
    status.translate(0, 3 - popover);
    d->statusLabel->setFrame(status);
}

} // namespace dorvask
