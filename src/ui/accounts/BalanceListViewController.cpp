/*
 * Shows a profile's accounts as table sections under a three-way chooser, with totals in the
 * section headers, and tells a transaction register what to list when a header or row is chosen.
 * loadArrays reads one list per account kind on the table's queue, installArrays takes them over
 * on the main thread, and loadSectionHeaders sums them. The table callbacks turn a section into a
 * kind through shownKinds and a row into a list index through editOffset, so the grouping, the
 * edit mode and the lists must be set before the table reloads. The choice is kept apart from the
 * table's own selection, as a section and a list index. Changes in the logics come back through
 * balanceLogicChange and balanceChange, which wait for the next appearance while the tab is
 * hidden.
 */
#include "ui/accounts/BalanceListViewController.h"

#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RoundingMethods.h"
#include "foundation/SerialQueue.h"
#include "foundation/ShellHooks.h"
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
#include "storage/SettingsHandler.h"
#include "ui/accounts/BalanceSectionHeaderView.h"
#include "ui/accounts/BalanceStatusViewController.h"
#include "ui/accounts/BalanceTableViewCell.h"
#include "ui/accounts/BalanceViewController.h"
#include "ui/accounts/DirectConnectSettingsViewController.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/accounts/TransactionsListViewController.h"
#include "ui/kit/BalanceAddCellView.h"
#include "ui/kit/KitImages.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/kit/UIHelpView.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIPopover.h"
#include "ui/kit/UISyncButton.h"
#include "ui/kit/UIThemeButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTimer>

#include <cmath>

namespace dorvask {

// refreshGui lays the popover form out on this width and height; the other form takes only the
// width from here and uses the list's real height.
const QSize BalanceListViewController::kContentSize(320, 954);

namespace {

// Two identifiers keep the reusable add cells and account cells apart, since cellForRowAtIndexPath
// casts each to its own type.
const QString kBalanceCellIdentifier = QStringLiteral("BalanceTableViewCell");
const QString kAddCellIdentifier = QStringLiteral("addCellID");
const QString kFooterPicture = QStringLiteral("IPad_budzhet_karman_niz.png");
const QRectF kHeaderFrame(0, 0, 320, 44);
// Only the size matters after construction: refreshGui works out the position from the borders.
const QRectF kChooserFrame(0, 0, 305, 63);
constexpr double kActionButtonSide = 40;

// Positions in Private::headers and in the constructor's table of tap handlers. kHeaderCount sizes
// both, so it has to stay last, and a new header needs its handler at the same position.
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
// setHelpButtonsShown walks this list as well, so a kind left out would keep its help button
// unchanged when the edit mode switches.
const QList<int> kAllKinds = {Balance::kCash, Balance::kCreditCard, Balance::kOtherAsset,
                              Balance::kOtherLiability};

// The footer's edit and done pictures, drawn so they match the theme's brown.
QIcon actionPicture(bool editing)
{
    // The pixmap has 80 by 80 pixels, but with the ratio of 2 the painter works in 40 by 40 units.
    // The coordinates below are in those units: the disc from 4 to 36 is centred on 20, 20.
    constexpr double kRatio = 2.0;
    QPixmap pixmap(int(kActionButtonSide * kRatio), int(kActionButtonSide * kRatio));
    pixmap.setDevicePixelRatio(kRatio);
    // A new pixmap has undefined contents, so the corners outside the disc must be cleared first.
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
    // The path is to be a stroke only; the brush of the disc would otherwise fill it too.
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
    // Painting has to be over before the icon takes its copy of the pixmap.
    painter.end();
    return QIcon(pixmap);
}

// Alpha of a widget that carries an opacity effect.
void setOpacity(QWidget* widget, double opacity)
{
    // A widget without an opacity effect is left as it is.
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect()))
        effect->setOpacity(opacity);
}

// A linear fade of the widget's opacity effect from where it stands; the caller connects to its
// end. The animation deletes itself when it stops.
QPropertyAnimation* fade(QWidget* widget, double to, int durationMs)
{
    // Without an opacity effect there is nothing to animate, and the null result tells the caller
    // that no end signal will come; closeHelp then hides its widget at once.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect)
        return nullptr;
    // The widget owns the animation, so a fade under way goes when the widget is destroyed.
    auto* animation = new QPropertyAnimation(effect, "opacity", widget);
    animation->setDuration(durationMs);
    // Starting from the present opacity avoids a jump when one fade replaces another: a fade-in
    // stopped at 0.4 fades out from 0.4, not from 1.
    animation->setStartValue(effect->opacity());
    animation->setEndValue(to);
    animation->setEasingCurve(QEasingCurve::Linear);
    // Stopping the animation early deletes it too, which is why the owners hold it in a QPointer
    // and test it before use.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

// Matches the same object, or two objects with equal primary keys, so an account handed in from
// elsewhere can be found in the lists. Null matches nothing, not even another null.
bool sameAccount(const std::shared_ptr<Balance>& a, const std::shared_ptr<Balance>& b)
{
    return a && b && (a == b || a->primaryKey() == b->primaryKey());
}

} // namespace

// State behind the list. The widgets are owned by their Qt parents or delete themselves, so they
// are held in QPointers that turn null when the widget goes; the logics are shared with the
// profile.
struct BalanceListViewController::Private
{
    // Filled by the constructor, one for each HeaderIndex, and used without a null test from then
    // on.
    std::array<QPointer<BalanceSectionHeaderView>, kHeaderCount> headers;
    QPointer<UICustomSegmentedControl> segmentControll;
    QPointer<QPushButton> actionButton;
    QPointer<UISyncButton> updateButton;
    QPointer<UILabel> statusLabel;
    QPointer<UIHelpView> helpView;
    QPointer<QPropertyAnimation> statusAnimation;
    QPointer<QPropertyAnimation> helpAnimation;
    QPointer<PopoverController> currentPopover;
    QPointer<::QMenu> deleteMenu;
    // The window whose turning closes the status popover, and how it stood at presentation.
    QPointer<QWidget> watchedWindow;
    bool watchedPortrait = false;
    // A drag of an account row in edit mode.
    std::optional<IndexPath> dragSource;
    QPoint dragStart;
    bool dragging = false;

    // The grouping on show. It decides through groupingKinds which kinds get a section and in
    // which order, and it picks the top header.
    int cashflowSelection = kGroupingAssets;
    // The table section of the chosen account, or -1. Section numbers come from shownKinds, so
    // this one holds only for the grouping and the sections shown when it was set.
    int selectedSectionForRow = -1;
    // The chosen account's index in its kind's list, or -1, without the add row. The third account
    // has index 2; it stands in table row 2 normally and in row 3 in edit mode.
    int selectedRowIndex = -1;
    // Indexed by kind.
    std::array<BalanceList, 4> arrays;

    // Null when no profile was open at construction, and again after clearLogic, so it needs a
    // test before use.
    std::shared_ptr<BalanceLogic> balanceLogic;
    std::shared_ptr<CurrencyLogic> currencyLogic;
    std::shared_ptr<TransactionLogic> transactionLogic;
    QPointer<TransactionsListViewController> transactionListViewController;
    // The widget whose visibility counts as the tab being shown. It starts as the list itself, and
    // setTabPage can name another.
    QPointer<QWidget> tabPage;

    // Starts true so that the first appearance loads. A change in the logic sets it again, and
    // loadArrays clears it.
    bool needReload = true;
    bool firstLoad = true;
    // The first load opens the register on the cash accounts once the lists are in.
    bool tapCashAfterLoad = false;
    // True while the edit mode on show was opened by the chooser on an empty grouping, so that the
    // next switch of the chooser may close it.
    bool automaticEdit = false;
    // Not the edit mode itself, which is the next field: this is set when a row is chosen and
    // spares the edit mode at the next disappearance.
    bool edit = false;
    // The edit mode. It adds one add row at the top of each kind's section, keeps empty kinds on
    // show and makes loadArrays ask for deleted accounts.
    bool editing = false;
    // A show asked for an appearance that has not run yet.
    bool appearancePending = false;
};

// Makes what has to exist before the view loads: the logics, the section headers and the help
// view. The chooser, buttons and status line wait for loadView, so methods that can run earlier
// test for them.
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
    // Indexed by HeaderIndex, since the loop connects entry i to header i. The order here must
    // follow the enum.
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
        // The list keeps its headers for good and hands them to its table on every reload; as
        // its own children they stay its own.
        auto* header = new BalanceSectionHeaderView(kHeaderFrame, this);
        // As a child of the list it would otherwise appear with the list at kHeaderFrame, even
        // when its section is not shown.
        header->hide();
        d->headers[i] = header;
        connect(header->allViewButton(), &QAbstractButton::clicked, this, taps[i]);
    }
    for (HeaderIndex index : mainHeaders)
        d->headers[index]->setMainHeader(true);

    // Only the headers of the four kinds have help texts; the three grouping headers are left out.
    const std::array<std::pair<HeaderIndex, void (BalanceListViewController::*)()>, 4> helps = {{
        {kCashFlowAssets, &BalanceListViewController::sectionHeaderCashFlowAssetsHelpButtonClick},
        {kAssets, &BalanceListViewController::sectionHeaderAssetsHelpButtonClick},
        {kCashFlowLiabilities,
         &BalanceListViewController::sectionHeaderCashFlowLiabilitiesHelpButtonClick},
        {kLiabilities, &BalanceListViewController::sectionHeaderLibilitiesHelpButtonClick},
    }};
    for (const auto& [index, help] : helps) {
        // A header may have no help button, in which case there is nothing to connect.
        if (QAbstractButton* button = d->headers[index]->helpButton()) {
            button->setObjectName(QStringLiteral("helpButton"));
            connect(button, &QAbstractButton::clicked, this, help);
        }
    }

    // Made with the list so that a help can show before the view loads; it starts transparent.
    d->helpView = new UIHelpView(QRectF(0, 3, 320, 768), QRectF(20, 20, 280, 728), this);
    d->helpView->setObjectName(QStringLiteral("helpView"));
    d->helpView->setGraphicsEffect(new QGraphicsOpacityEffect(d->helpView));
    setOpacity(d->helpView, 0);
    d->helpView->hide();
    connect(d->helpView, &UIHelpView::closeClicked, this, &BalanceListViewController::closeHelp);

    // The registration ends with this screen, so its token is not needed.
    static_cast<void>(NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("changeLanguage"), this,
        [this](const Notification&) { setLocalizedText(); }));
}

// Takes this screen out of everything that could still call it. The targets given to the logics
// capture this object, so they have to be removed before it goes.
BalanceListViewController::~BalanceListViewController()
{
    if (d->watchedWindow)
        d->watchedWindow->removeEventFilter(this);
    if (d->currentPopover) {
        d->currentPopover->dismiss(false);
        delete d->currentPopover.data();
    }
    NotificationCenter::defaultCenter().removeObserver(this);
    if (d->balanceLogic) {
        // Another object may have become the delegate since, and its registration must stay.
        if (d->balanceLogic->delegate() == static_cast<BalanceLogicDelegate*>(this))
            d->balanceLogic->setDelegate(nullptr);
        d->balanceLogic->removeTarget(this);
    }
    if (d->currencyLogic)
        d->currencyLogic->removeTarget(this);
    if (d->transactionLogic)
        d->transactionLogic->removeTarget(this);
    // Before the table goes, which would otherwise hand them back to a screen in tear-down.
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

// Answers null for a value that is no kind. That includes the -1 from kindOfSection, so the two
// can be chained and the result tested once.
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

// Answers null for an unknown grouping. showGrouping uses the result without a test, so it must be
// given one of the three groupings.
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

// The list is returned by value, so a caller can reorder its copy without touching this screen;
// the accounts in it are shared objects.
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

// Gives an empty list for a kind outside the array, so a caller can search by an unchecked kind,
// as setCurrentBalance does.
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

// Decides whether a change in the logic is handled at once or left for the next appearance.
bool BalanceListViewController::isTabShown() const
{
    return d->tabPage && d->tabPage->isVisible();
}

bool BalanceListViewController::isEditing() const
{
    return d->editing;
}

// Takes the same paths as the button. The early return matters because either path reads all the
// lists again.
void BalanceListViewController::setEditing(bool editing)
{
    if (d->editing == editing)
        return;
    if (editing)
        editButtonClick();
    else
        doneButtonClick();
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

// The kinds that have a section now, in section order; the first is section 1. With other assets
// but no cash, the assets grouping shows other assets as section 1 normally and as section 2 in
// edit mode. A section number is therefore meaningful only together with the present mode and
// lists.
QList<int> BalanceListViewController::shownKinds() const
{
    QList<int> kinds = groupingKinds();
    // Edit mode keeps the empty kinds, because their add rows are the way to put a first account
    // there.
    if (!d->editing)
        kinds.removeIf([this](int kind) { return d->arrays[kind].isEmpty(); });
    return kinds;
}

// The number of rows above the first account: 1 for the add row in edit mode, otherwise 0. A table
// row minus this is a list index, and a list index plus this is a table row.
int BalanceListViewController::editOffset() const
{
    return d->editing ? 1 : 0;
}

// Section 0 holds only the grouping's header, so kinds start at section 1. Answers -1 for section
// 0 and for any section past the last kind.
int BalanceListViewController::kindOfSection(int section) const
{
    const QList<int> kinds = shownKinds();
    if (section < 1 || section > kinds.size())
        return -1;
    return kinds.at(section - 1);
}

// The reverse of kindOfSection: -1 when the kind is outside the grouping, or hidden because it is
// empty.
int BalanceListViewController::sectionOfKind(int balanceType) const
{
    const qsizetype index = shownKinds().indexOf(balanceType);
    return index < 0 ? -1 : int(index) + 1;
}

// No value means that the section has no kind, as for section 0. An empty list is a real answer:
// in edit mode such a section still has its add row.
std::optional<BalanceListViewController::BalanceList>
BalanceListViewController::sourceArray(int section) const
{
    const int kind = kindOfSection(section);
    if (kind < 0)
        return std::nullopt;
    return d->arrays[kind];
}

// The account at a table row, or null for the add row, for a section without a kind and for a row
// past the end. Callers rely on the null to cope with a path that went stale.
BalanceListViewController::BalancePtr
BalanceListViewController::balanceAtIndexPath(const IndexPath& indexPath) const
{
    if (d->editing && indexPath.row == 0)
        return nullptr;
    const std::optional<BalanceList> source = sourceArray(indexPath.section);
    if (!source)
        return nullptr;
    // value() gives null instead of failing when the index lies outside the list.
    return source->value(indexPath.row - editOffset());
}

// Goes by the row the table has selected, not by the stored choice, so the result is null when
// only a header is chosen and no row is selected.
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
    // For the add row the index is -1, which value() answers with null.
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
    // Section 0 has no rows, only its header. In edit mode an empty kind counts one row, the add
    // row.
    return source ? int(source->size()) + editOffset() : 0;
}

UIBaseTableViewCell* BalanceListViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                      const IndexPath& indexPath)
{
    if (d->editing && indexPath.row == 0) {
        auto* cell = qobject_cast<BalanceAddCellView*>(
            tableView->dequeueReusableCellWithIdentifier(kAddCellIdentifier));
        if (!cell)
            cell = new BalanceAddCellView(kAddCellIdentifier);
        // Done for reused cells too, since the section may differ from the last one. Installing
        // the same event filter again does not make it run twice.
        setupAddCell(cell, indexPath.section);
        // A drop target for rows dragged onto it.
        cell->installEventFilter(this);
        return cell;
    }

    auto* cell = qobject_cast<BalanceTableViewCell*>(
        tableView->dequeueReusableCellWithIdentifier(kBalanceCellIdentifier));
    if (!cell) {
        cell = new BalanceTableViewCell(kBalanceCellIdentifier);
        // Only for a new cell: the connections made there stay with the cell, and repeating them
        // on reuse would run each handler several times.
        setupBalanceCell(cell);
    }
    cell->setIndexPath(indexPath);
    cell->setshowAvailableSum(false);
    // Compares list indexes, not table rows, so the account stays chosen whether or not an add row
    // stands above it.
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
    // The tall row needs all of these at once: the chosen row, outside edit mode, a credit card
    // that uses both reconciling and direct connect, and a sum that is already worked out. Any
    // other account row has the common height.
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

// Hands the table one of the lasting headers: the grouping's for section 0, the kind's for the
// others. A section that no longer has a kind gets null.
QWidget* BalanceListViewController::viewForHeaderInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    BalanceSectionHeaderView* header =
        section == 0 ? groupingHeader(d->cashflowSelection) : kindHeader(kindOfSection(section));
    if (!header)
        return nullptr;
    // The top header sits on the list's own background.
    header->setDrawBackground(section != 0);
    return header;
}

// Reloads and puts the selection back. If the path selected before no longer exists, or nothing
// was selected, the stored choice is tried instead.
void BalanceListViewController::reloadTableViewAndSaveSelection()
{
    UIBaseTableView* table = tableView();
    if (!table)
        return;
    // Read before the reload, so that it does not depend on what the reload leaves selected.
    const std::optional<IndexPath> selected = table->indexPathForSelectedRow();
    table->reloadData();
    if (selected && selected->section < table->numberOfSections() &&
        selected->row < table->numberOfRowsInSection(selected->section))
        table->selectRowAtIndexPath(*selected);
    else
        selectStoredRow(editOffset());
}

// Selects the stored choice, shifted by the given number of rows above the accounts. Does nothing
// when no row is stored or the path lies outside the table.
void BalanceListViewController::selectStoredRow(int rowOffset)
{
    UIBaseTableView* table = tableView();
    if (!table)
        return;
    const IndexPath path{d->selectedSectionForRow, d->selectedRowIndex + rowOffset};
    // The index is tested before the offset counts: with no choice, -1 plus an offset of 1 would
    // give row 0 and select the add row.
    if (path.section >= 0 && path.section < table->numberOfSections() && d->selectedRowIndex >= 0 &&
        path.row < table->numberOfRowsInSection(path.section))
        table->selectRowAtIndexPath(path);
}

// ---- Loading --------------------------------------------------------------------------------

void BalanceListViewController::loadArrays()
{
    // Cleared before the read starts, so that a change arriving during the read while the tab is
    // hidden sets it again and is not lost.
    d->needReload = false;
    UIBaseTableView* table = tableView();
    // A hold of its own keeps the logic alive for the read even if clearLogic drops the member
    // meanwhile.
    std::shared_ptr<BalanceLogic> logic = d->balanceLogic;
    if (!table || !logic)
        return;
    // Taken here on the calling thread; the work on the queue must not touch this object's state.
    const bool showDeleted = d->editing;
    // The list may be closed before the read ends. The pointer is tested in the main-thread part,
    // and the result is dropped if the list has gone.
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

// The main-thread end of a load. The lists must be in place before the headers are summed, and the
// headers before the status line is judged, because that test reads the total's header.
void BalanceListViewController::installArrays(std::array<BalanceList, 4> arrays)
{
    d->arrays = std::move(arrays);
    loadSectionHeaders();
    // The line stays while some sum is still open, and also while the update button is animating,
    // since it then tells of a download.
    if (d->statusLabel && groupingHeader(kGroupingTotal)->allCalculate() &&
        !(d->updateButton && d->updateButton->isAnimating()))
        fadeOutStatusLabel(kStatusFadeOutMs);
    if (d->updateButton)
        d->updateButton->setVisible(d->balanceLogic && d->balanceLogic->isDirectConnectSupported());
    if (UIBaseTableView* table = tableView())
        table->hideLoadIndicator();
    selectStoredRow(editOffset());
    // The cash accounts are chosen only now, with the lists in, and the flag is dropped first so
    // that later loads leave the user's choice alone.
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
        // Deleted accounts are in the lists during edit mode but are passed over here, so totals
        // are the same in both modes: live accounts of 100 and 50 and a deleted one of 30 give
        // 150. One live account without a finished sum makes the whole kind incomplete.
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
        // Unlike the groups below, an incomplete kind gets the sum 0 rather than keeping its last
        // one.
        totals[kind] = kindTotal(kind);
        BalanceSectionHeaderView* header = kindHeader(kind);
        header->setAllCalculate(totals[kind].has_value());
        header->setSum(totals[kind].value_or(0));
    }

    // An incomplete group keeps its last sum; it is drawn as "-" meanwhile.
    const auto setGroup = [](BalanceSectionHeaderView* header, const std::optional<double>& a,
                             const std::optional<double>& b, double sign) {
        // Both parts are needed. With 300 in cash and 200 in other assets the asset group is 500;
        // with liabilities of 120 the total, which uses the sign -1, is 500 - 120 = 380.
        const bool complete = a.has_value() && b.has_value();
        header->setAllCalculate(complete);
        if (complete)
            header->setSum(*a + sign * *b);
    };
    setGroup(d->headers[kAllAssets], totals[Balance::kCash], totals[Balance::kOtherAsset], 1);
    setGroup(d->headers[kAllLiabilities], totals[Balance::kCreditCard],
             totals[Balance::kOtherLiability], 1);
    // Reads the group headers back, so the two group sums above must be set before the total is
    // made from them.
    const auto groupTotal = [this](HeaderIndex index) -> std::optional<double> {
        return d->headers[index]->allCalculate() ? std::optional(d->headers[index]->sum())
                                                 : std::nullopt;
    };
    setGroup(d->headers[kTotal], groupTotal(kAllAssets), groupTotal(kAllLiabilities), -1);

    for (const QPointer<BalanceSectionHeaderView>& header : d->headers)
        header->update();
    // The chooser shows the same sums as text, and this call rebuilds its items.
    setLocalizedText();
}

// Marks the sums as not worked out, so the chooser shows "-" for each grouping instead of a
// misleading zero.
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

// Sets the header titles and rebuilds the chooser with its titles and sums. It runs on a change of
// language and whenever sums change. Before loadView the chooser does not exist, and only the
// headers are set.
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

    // Stays empty when there is no open profile or no default currency.
    QString symbol;
    if (const std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider()) {
        if (const std::shared_ptr<Currency> currency = provider->defaultCurrency())
            symbol = currency->symbol();
    }
    // Indexed by grouping, so the order must follow the grouping constants; the chooser's selected
    // index is read as a grouping too.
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

// Loads if a reload is marked. On the first load it also asks for the cash accounts to be chosen,
// which has to wait until the lists arrive, as they are read on another thread.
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
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored, and does not count as an appearance.
    if (event->spontaneous() || d->appearancePending)
        return;
    // A show and an explicit appearance often come together (a tab switch does both); only
    // one of them loads.
    d->appearancePending = true;
    // With a delay of zero this runs once the present events are handled, so an explicit
    // viewDidAppear in the same turn comes first and clears the flag.
    QTimer::singleShot(0, this, [this] {
        if (d->appearancePending)
            viewDidAppear();
    });
}

// For a change in the accounts themselves: the lists have to be read again, at once when the tab
// is shown and otherwise at the next appearance.
void BalanceListViewController::balanceLogicChange()
{
    if (!isTabShown()) {
        d->needReload = true;
        return;
    }
    d->needReload = true;
    loadIfDue();
}

// For a change in the transactions. While the tab is shown the lists are kept, and only the rows
// and the sums are brought up to date; while it is hidden a full load is marked instead.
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

// Chooses a header and tells the register which set of transactions to list. The order counts: the
// old choice goes first, so the reload draws the formerly chosen row as a plain one.
void BalanceListViewController::tapHeader(BalanceSectionHeaderView* header, int contentType)
{
    unselectAll();
    header->setSelected(true);
    if (UIBaseTableView* table = tableView())
        table->reloadData();
    if (d->transactionListViewController)
        d->transactionListViewController->setContentType(contentType);
}

// This and the other section taps keep the grouping as it is. Where the grouping has to change as
// well, showAssets, showLiabilities or showTotal is called first.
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

// Changes the sections on show without touching the register; the tap methods do that. The new
// grouping is stored before the reload, because the table callbacks read it to count and fill the
// sections.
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

// Stores the choice, then opens the account in the register after a short delay. In edit mode it
// also opens an editor.
void BalanceListViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                        const IndexPath& indexPath)
{
    unselectAll();
    // The add row gives -1 here, so tapping it leaves no account chosen.
    d->selectedRowIndex = indexPath.row - editOffset();
    d->selectedSectionForRow = indexPath.section;
    const bool addRow = d->editing && indexPath.row == 0;
    if (!addRow) {
        QTimer::singleShot(kSelectRowDelayMs, this, [this, indexPath] { selectCFItem(indexPath); });
    }
    // Set before an editor is presented, so that the disappearance this may cause finds it and
    // leaves the edit mode on.
    d->edit = true;
    if (d->editing) {
        // In edit mode a row opens the account editor, the add row a new account.
        if (addRow) {
            addBalanceForSection(indexPath.section);
        } else if (const BalancePtr balance = balanceAtIndexPath(indexPath)) {
            editBalance(balance);
        }
    }
    // The reload applies the chosen look and height, which are worked out from the stored choice.
    // The path is tested again before it is selected, as the table may have changed.
    tableView->reloadData();
    if (indexPath.section < tableView->numberOfSections() &&
        indexPath.row < tableView->numberOfRowsInSection(indexPath.section))
        tableView->selectRowAtIndexPath(indexPath);
}

// Runs after a delay, so the account is looked up afresh. If the row has gone meanwhile, the
// register keeps what it shows.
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

// Chooses an account from outside, switching the grouping if needed. An account that is not in the
// loaded lists is ignored, and the present choice stays.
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

    // A grouping that already contains the kind is kept, so an account found while all accounts
    // are shown does not switch the chooser.
    if (!groupingKinds().contains(kind)) {
        showGrouping(balance->isAsset() ? kGroupingAssets : kGroupingLiabilities);
    }
    // Worked out after the grouping is settled, since the number depends on it. With all kinds
    // filled, credit cards are section 2 among all accounts but section 1 among the liabilities.
    const int section = sectionOfKind(kind);
    // A list index, without the add row; selectStoredRow adds the offset.
    const int row = int(std::distance(list.cbegin(), found));
    unselectAll();
    d->selectedRowIndex = row;
    d->selectedSectionForRow = section;
    if (UIBaseTableView* table = tableView()) {
        table->reloadData();
        selectStoredRow(editOffset());
    }
}

// ---- Edit mode ------------------------------------------------------------------------------

void BalanceListViewController::segmentedControlValueChanged()
{
    if (!d->segmentControll)
        return;
    // A grouping without accounts opens in edit mode, so its add rows are at hand.
    const auto openEmpty = [this](int firstKind, int secondKind) {
        // Both kinds of the grouping must be empty. When edit mode is already on, nothing is
        // opened and the flag stays as it was.
        if (d->arrays[firstKind].isEmpty() && d->arrays[secondKind].isEmpty() && !d->editing) {
            editDoneButtonClick();
            // Has to follow the call above, which clears the flag.
            d->automaticEdit = true;
            return true;
        }
        return false;
    };
    // The grouping is switched first and then its header tapped, because the switch clears the
    // choice and leaves the register alone.
    switch (d->segmentControll->selectedIndex()) {
    case kGroupingTotal:
        showTotal();
        sectionTotalTap();
        break;
    case kGroupingLiabilities:
        showLiabilities();
        sectionAllLiabilitiesTap();
        // Returns at once, as the lines at the end would otherwise close the edit mode that has
        // just been opened.
        if (openEmpty(Balance::kCreditCard, Balance::kOtherLiability))
            return;
        break;
    case kGroupingAssets:
        showAssets();
        sectionAllAssetsTap();
        if (openEmpty(Balance::kCash, Balance::kOtherAsset))
            return;
        break;
    default:
        return;
    }
    // Edit mode the chooser opened closes with the next switch.
    if (d->automaticEdit && d->editing)
        editDoneButtonClick();
}

void BalanceListViewController::editDoneButtonClick()
{
    if (d->editing)
        doneButtonClick();
    else
        editButtonClick();
    updateActionButtonImage();
    // Once the button is used the edit mode counts as the user's own, and the chooser no longer
    // closes it. openEmpty sets the flag again after its call.
    d->automaticEdit = false;
}

void BalanceListViewController::editButtonClick()
{
    setHelpButtonsShown(true);
    // Set before the load, which copies this value to decide whether deleted accounts are read.
    d->editing = true;
    updateActionButtonImage();
    showLoadIndicator();
    // The deleted accounts are listed only in edit mode, so the lists are read again; the
    // chosen row moves down under the add row once they are in.
    loadArrays();
}

// Ends edit mode: open help, the delete menu and a drag under way all belong to it and go first.
// The lists are then read again without the deleted accounts.
void BalanceListViewController::doneButtonClick()
{
    if (isHelpShown())
        closeHelp();
    setHelpButtonsShown(false);
    if (d->deleteMenu)
        d->deleteMenu->close();
    d->editing = false;
    d->dragSource.reset();
    d->dragging = false;
    updateActionButtonImage();
    showLoadIndicator();
    loadArrays();
}

bool BalanceListViewController::automaticEdit() const
{
    return d->automaticEdit;
}

QString BalanceListViewController::actionButtonImageName() const
{
    return QString::fromLatin1(d->editing ? kAcceptButtonImage : kEditButtonImage);
}

// Sets the button's look and its words together, so that picture and accessible name cannot
// disagree about the mode. Until loadView has made the button it does nothing.
void BalanceListViewController::updateActionButtonImage()
{
    if (!d->actionButton)
        return;
    // The highlighted state shows the same picture: a QIcon without an Active form uses Normal.
    d->actionButton->setIcon(actionPicture(d->editing));
    d->actionButton->setProperty("imageName", actionButtonImageName());
    // The picture is all a sighted user sees; the name says the same in words.
    const QString name = Strings::text(d->editing ? "DoneButtonTitle" : "EditButtonTitle");
    d->actionButton->setAccessibleName(name);
    d->actionButton->setToolTip(name);
}

void BalanceListViewController::setHelpButtonsShown(bool shown)
{
    for (int kind : kAllKinds) {
        if (QAbstractButton* button = kindHeader(kind)->helpButton())
            button->setVisible(shown);
    }
    for (const QPointer<BalanceSectionHeaderView>& header : d->headers)
        header->update();
}

void BalanceListViewController::viewDidDisappear()
{
    if (isHelpShown())
        closeHelp();
    // Choosing an account row opens its editor over the list; that one disappearance keeps
    // edit mode.
    if (!d->edit && d->editing)
        doneButtonClick();
    d->edit = false;
}

void BalanceListViewController::hideEvent(QHideEvent* event)
{
    UIBaseTableViewController::hideEvent(event);
    // Minimising the window sends a spontaneous hide, which must not end the edit mode. Before the
    // view is loaded there is nothing to end.
    if (!event->spontaneous() && isViewLoaded())
        viewDidDisappear();
}

// ---- Adding and opening accounts -------------------------------------------------------------

void BalanceListViewController::addBalance(int balanceType)
{
    if (balanceType < Balance::kCash || balanceType > Balance::kOtherLiability) {
        logMessage(QStringLiteral("The account list was asked for an account of kind %1")
                       .arg(balanceType));
        return;
    }
    auto balance = std::make_shared<Balance>();
    balance->setBalanceType(balanceType);
    BalanceViewController::present(std::move(balance), true, this);
}

void BalanceListViewController::addCashFlowAssets()
{
    addBalance(Balance::kCash);
}

void BalanceListViewController::addCashFlowLiabilities()
{
    addBalance(Balance::kCreditCard);
}

void BalanceListViewController::addAssets()
{
    addBalance(Balance::kOtherAsset);
}

void BalanceListViewController::addLiabilities()
{
    addBalance(Balance::kOtherLiability);
}

void BalanceListViewController::editBalance(const BalancePtr& balance)
{
    if (!balance)
        return;
    BalanceViewController::present(balance, false, this);
}

void BalanceListViewController::addBalanceForSection(int section)
{
    // Outside edit mode empty kinds have no section, so the same number could mean another kind:
    // without cash accounts, section 1 of the assets would add an other asset instead of cash.
    if (!d->editing)
        return;
    // In edit mode every kind of the grouping has its section, so the section names the kind.
    const int kind = kindOfSection(section);
    if (kind >= 0)
        addBalance(kind);
}

void BalanceListViewController::setupAddCell(BalanceAddCellView* cell, int section)
{
    UIThemeButton* button = cell->addButton();
    if (button) {
        // A reused cell may still add the kind of the section it showed before.
        disconnect(button, &QAbstractButton::clicked, this, nullptr);
        connect(button, &QAbstractButton::clicked, this,
                [this, section] { addBalanceForSection(section); });
        const int kind = kindOfSection(section);
        // Names the button after the section's title, so that several add buttons can be told
        // apart without seeing them.
        if (BalanceSectionHeaderView* header = kindHeader(kind))
            button->setAccessibleName(Strings::text("AddButtonTitle") + QLatin1Char(' ') +
                                      header->text());
    }
    cell->setEnabled(true);
}

// Wires a new cell once for its whole life. The handlers must not remember a row, because the cell
// is reused for others; they ask for the account or path when they run.
void BalanceListViewController::setupBalanceCell(BalanceTableViewCell* cell)
{
    cell->addStatusButtonTarget(
        this, [this](BalanceTableViewCell* tapped) { ofxInfoButtonClick(tapped); });
    cell->setNeedShowOfxButton(true);
    cell->installEventFilter(this);
    cell->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cell, &QWidget::customContextMenuRequested, this, [this, cell] {
        if (UIBaseTableView* table = tableView()) {
            // The row is looked up at the moment of the request. A cell that the table no longer
            // shows gives no path, and no menu opens.
            if (const std::optional<IndexPath> path = table->indexPathForCell(cell))
                showDeleteMenuForRowAtIndexPath(*path);
        }
    });
}

// ---- Editing rules --------------------------------------------------------------------------

BalanceListViewController::EditingStyle
BalanceListViewController::editingStyleForRowAtIndexPath(const IndexPath& indexPath) const
{
    // Row 0 is the add row in edit mode, the mode in which the delete menu asks for this.
    return indexPath.row == 0 ? EditingStyle::None : EditingStyle::Delete;
}

// The add row counts as editable although it can be neither deleted nor moved. Callers therefore
// combine this with editingStyleForRowAtIndexPath or canMoveRowAtIndexPath.
bool BalanceListViewController::canEditRowAtIndexPath(const IndexPath& indexPath) const
{
    if (!d->editing)
        return false;
    if (indexPath.row == 0)
        return true;
    // A deleted account shows neither a delete nor a move control.
    const BalancePtr balance = balanceAtIndexPath(indexPath);
    return balance && !balance->isDeleted();
}

bool BalanceListViewController::canMoveRowAtIndexPath(const IndexPath& indexPath) const
{
    return indexPath.row != 0;
}

// Turns the place a drag points at into the place it may end on; answering with the source means
// that nothing moves. With three live accounts and one deleted in rows 1 to 4, a drag to row 0
// ends on row 1, while row 4 and anything past it give the source.
IndexPath
BalanceListViewController::targetIndexPathForMoveFromRowAtIndexPath(const IndexPath& source,
                                                                    const IndexPath& proposed) const
{
    // Accounts move only within their kind.
    if (proposed.section != source.section)
        return source;
    IndexPath target = proposed;
    // The add row stays first.
    if (target.row == 0)
        target.row = 1;
    const std::optional<BalanceList> kindArray = sourceArray(target.section);
    if (!kindArray)
        return target;
    if (target.row - 1 >= kindArray->size())
        return source;
    // Deleted accounts stay after the live ones.
    const BalancePtr there = kindArray->value(target.row - 1);
    if (there && there->isDeleted())
        return source;
    return target;
}

// Moves an account within its kind and stores the new order. True means the order now stands as
// asked, which includes a move onto itself; false means that the table was reloaded with the old
// order.
bool BalanceListViewController::moveRowAtIndexPath(const IndexPath& source,
                                                   const IndexPath& destination)
{
    const int kind = kindOfSection(source.section);
    // The tests run from left to right, so the kind is known to be valid before it is used as an
    // index into the lists.
    const bool valid = d->editing && kind >= 0 && destination.section == source.section &&
                       source.row >= 1 && destination.row >= 1 &&
                       source.row - 1 < d->arrays[kind].size() &&
                       destination.row - 1 < d->arrays[kind].size() &&
                       // Only a live account moves, and only to a place a drag may end on, so
                       // the deleted accounts stay after the live ones whoever asks.
                       canEditRowAtIndexPath(source) &&
                       targetIndexPathForMoveFromRowAtIndexPath(source, destination) == destination;
    if (!valid || !d->balanceLogic) {
        reloadTableViewAndSaveSelection();
        return false;
    }
    if (source == destination)
        return true;

    // Kept as an object because its index may change: if the account at index 0 moves from row 1
    // to row 3, it ends at index 2.
    const BalancePtr chosen = d->selectedSectionForRow == source.section
                                  ? arrayOfKind(kind).value(d->selectedRowIndex)
                                  : nullptr;
    // The move is made on a copy, so that a refusal leaves this screen's list untouched. Rows
    // become list indexes by taking off the add row, since a move needs edit mode.
    BalanceList moved = d->arrays[kind];
    moved.move(source.row - 1, destination.row - 1);
    // The whole kind, deleted accounts included, is renumbered and stored as one change. A
    // refusal leaves every position as stored, so the stored order shows again.
    if (!d->balanceLogic->editIndexes(moved)) {
        reloadTableViewAndSaveSelection();
        return false;
    }
    d->arrays[kind] = moved;
    // The chosen account stays chosen wherever it went.
    if (chosen)
        d->selectedRowIndex = int(moved.indexOf(chosen));
    // The reload waits for a later turn, when the event that dropped the row has been handled. By
    // then the list and the chosen index are both up to date.
    QTimer::singleShot(kMoveReloadDelayMs, this, [this] {
        if (UIBaseTableView* table = tableView()) {
            table->reloadData();
            selectStoredRow(editOffset());
        }
    });
    return true;
}

// After a deletion the whole grouping is chosen. When there is no account, when it is already
// deleted or when the logic refuses, the earlier choice comes back.
void BalanceListViewController::commitEditingStyle(EditingStyle style, const IndexPath& indexPath)
{
    // Saved because unselectAll wipes both before it is known whether the deletion succeeds.
    const int section = d->selectedSectionForRow;
    const int row = d->selectedRowIndex;
    const BalancePtr balance = balanceAtIndexPath(indexPath);
    unselectAll();
    if (style == EditingStyle::Delete) {
        if (!balance || !d->balanceLogic || balance->isDeleted() ||
            !d->balanceLogic->deleteObject(balance)) {
            // Nothing was deleted: the choice stays as it was.
            d->selectedSectionForRow = section;
            d->selectedRowIndex = row;
            reloadTableViewAndSaveSelection();
            return;
        }
    }
    // The register shows the whole grouping.
    tapGroupingHeader();
}

void BalanceListViewController::tapGroupingHeader()
{
    switch (d->cashflowSelection) {
    case kGroupingAssets:
        sectionAllAssetsTap();
        break;
    case kGroupingLiabilities:
        sectionAllLiabilitiesTap();
        break;
    case kGroupingTotal:
        sectionTotalTap();
        break;
    default:
        break;
    }
}

::QMenu* BalanceListViewController::showDeleteMenuForRowAtIndexPath(const IndexPath& indexPath)
{
    // The first test turns away rows outside edit mode and deleted accounts, the second the add
    // row, which the first lets through.
    if (!canEditRowAtIndexPath(indexPath) ||
        editingStyleForRowAtIndexPath(indexPath) != EditingStyle::Delete)
        return nullptr;
    UIBaseTableView* table = tableView();
    BalanceTableViewCell* cell = cellAt(indexPath);
    if (!table || !cell)
        return nullptr;
    if (d->deleteMenu)
        d->deleteMenu->close();

    auto* menu = new ::QMenu(this);
    menu->setObjectName(QStringLiteral("deleteMenu"));
    // Closing the menu also destroys it, and the guarded pointer kept below then becomes null by
    // itself.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* deleteAction = menu->addAction(Strings::text("DeleteShortButtonTitle"));
    deleteAction->setObjectName(QStringLiteral("deleteAction"));
    // The account is looked up again when chosen: the list may have reloaded meanwhile.
    const BalancePtr balance = balanceAtIndexPath(indexPath);
    connect(deleteAction, &QAction::triggered, this, [this, balance] {
        // Starts at 1 because section 0 has no rows. If the account is in none of the sections any
        // more, the command does nothing.
        for (int section = 1; section < numberOfSectionsInTableView(tableView()); ++section) {
            const std::optional<BalanceList> list = sourceArray(section);
            const qsizetype index = list ? list->indexOf(balance) : -1;
            if (index >= 0) {
                // The list index becomes a table row again: index 2 is row 3 in edit mode.
                commitEditingStyle(EditingStyle::Delete, {section, int(index) + editOffset()});
                return;
            }
        }
    });
    d->deleteMenu = menu;
    // At the row's right end, where a swipe would have uncovered the button.
    const QPoint anchor = cell->mapToGlobal(QPoint(cell->width() - 80, cell->height() / 2));
    // Unlike exec(), this returns at once, so the caller gets the menu while it is still open.
    menu->popup(anchor);
    return menu;
}

::QMenu* BalanceListViewController::deleteMenu() const
{
    return d->deleteMenu;
}

std::optional<IndexPath>
BalanceListViewController::indexPathAtPoint(const QPoint& viewportPoint) const
{
    UIBaseTableView* table = tableView();
    if (!table)
        return std::nullopt;
    // The viewport shows a scrolled part of the content, so the point is first turned into content
    // coordinates.
    return table->indexPathForRowAtPoint(table->contentPointAt(viewportPoint));
}

void BalanceListViewController::keyPressEvent(QKeyEvent* event)
{
    UIBaseTableView* table = tableView();
    const std::optional<IndexPath> selected =
        table ? table->indexPathForSelectedRow() : std::nullopt;
    if (selected && d->editing) {
        if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
            // The first step only uncovers the delete command, as a swipe does.
            showDeleteMenuForRowAtIndexPath(*selected);
            event->accept();
            return;
        }
        // Keyboard reordering: Alt with an arrow moves the chosen account by one place.
        if ((event->modifiers() & Qt::AltModifier) &&
            (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) &&
            canEditRowAtIndexPath(*selected) && canMoveRowAtIndexPath(*selected)) {
            // From row 1, Up proposes row 0; the target method turns that back into row 1, which
            // equals the source, so nothing moves.
            const IndexPath proposed{selected->section,
                                     selected->row + (event->key() == Qt::Key_Up ? -1 : 1)};
            const IndexPath target = targetIndexPathForMoveFromRowAtIndexPath(*selected, proposed);
            if (target != *selected) {
                moveRowAtIndexPath(*selected, target);
                table->scrollToRowAtIndexPath(target);
            }
            // Accepted even when the account could not move, so that the base class does not act
            // on the arrow as well.
            event->accept();
            return;
        }
    }
    UIBaseTableViewController::keyPressEvent(event);
}

// Handles two separate things: the top window's resizing while it is watched for the popover, and
// the mouse events that drag account rows in edit mode. Everything else goes to the base class.
bool BalanceListViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == d->watchedWindow && event->type() == QEvent::Resize) {
        // The window turned: the popover's anchor no longer stands where it did.
        auto* window = static_cast<QWidget*>(watched);
        // Only a change between upright and lying counts; ordinary resizing within one of them
        // leaves the popover open. A square window counts as lying.
        const bool portrait = window->height() > window->width();
        if (portrait != d->watchedPortrait)
            hideAllPopover();
        return false;
    }
    UIBaseTableView* table = tableView();
    auto* watchedWidget = qobject_cast<QWidget*>(watched);
    // Rows take their own presses; the drag is followed on the rows and on the viewport alike.
    const bool inTable =
        table && watchedWidget &&
        (watchedWidget == table->viewport() ||
         (qobject_cast<UIBaseTableViewCell*>(watchedWidget) && table->isAncestorOf(watchedWidget)));
    if (!inTable)
        return UIBaseTableViewController::eventFilter(watched, event);

    // The event's own position is relative to whichever row or viewport received it. Going through
    // global coordinates makes points from different widgets comparable.
    const auto viewportPoint = [table](const QMouseEvent* mouse) {
        return table->viewport()->mapFromGlobal(mouse->globalPosition().toPoint());
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A new press drops whatever a drag that never got its release has left behind.
        d->dragSource.reset();
        d->dragging = false;
        if (!d->editing || mouse->button() != Qt::LeftButton)
            break;
        const QPoint point = viewportPoint(mouse);
        const std::optional<IndexPath> path = indexPathAtPoint(point);
        // Neither the add row nor a deleted account can start a drag.
        if (path && canEditRowAtIndexPath(*path) && canMoveRowAtIndexPath(*path)) {
            d->dragSource = path;
            d->dragStart = point;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The press only marks a possible drag. It becomes one after the platform's drag distance,
        // so a slightly shaky click still chooses the row.
        if (d->dragSource && !d->dragging &&
            (viewportPoint(mouse) - d->dragStart).manhattanLength() >=
                QApplication::startDragDistance()) {
            d->dragging = true;
            table->viewport()->setCursor(Qt::ClosedHandCursor);
        }
        // During a drag the moves are kept from the row under the pointer.
        if (d->dragging)
            return true;
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Copied and cleared before the move is carried out, so no later event can continue a
        // finished drag.
        const std::optional<IndexPath> source = d->dragSource;
        const bool dragged = d->dragging;
        d->dragSource.reset();
        d->dragging = false;
        // A press without enough movement goes on to the base class and the row as an ordinary
        // click.
        if (!source || !dragged)
            break;
        table->viewport()->unsetCursor();
        // Released outside all rows there is no path; the source is then taken as the target, and
        // nothing moves.
        const std::optional<IndexPath> proposed = indexPathAtPoint(viewportPoint(mouse));
        const IndexPath target =
            proposed ? targetIndexPathForMoveFromRowAtIndexPath(*source, *proposed) : *source;
        if (target != *source)
            moveRowAtIndexPath(*source, target);
        else
            reloadTableViewAndSaveSelection();
        // A drag is no tap: the row under the release is not chosen.
        return true;
    }
    default:
        break;
    }
    return UIBaseTableViewController::eventFilter(watched, event);
}

// ---- Help -----------------------------------------------------------------------------------

void BalanceListViewController::showHelpViewWithText(const QString& text)
{
    UIHelpView* help = d->helpView;
    if (!help)
        return;
    help->setText(text);
    if (UIBaseTableView* table = tableView())
        help->setRect(table->frame());
    // A fade-out stopped before its end does not send finished, so the hiding that closeHelp
    // connected to it cannot take away the help now being shown.
    if (d->helpAnimation)
        d->helpAnimation->stop();
    help->show();
    help->raise();
    d->helpAnimation = fade(help, 1, kHelpFadeInMs);
    help->flashScrollIndicators();
}

void BalanceListViewController::sectionHeaderCashFlowAssetsHelpButtonClick()
{
    showHelpViewWithText(Strings::text("BalanceSectionHelp_1"));
}

void BalanceListViewController::sectionHeaderAssetsHelpButtonClick()
{
    showHelpViewWithText(Strings::text("BalanceSectionHelp_3"));
}

void BalanceListViewController::sectionHeaderCashFlowLiabilitiesHelpButtonClick()
{
    showHelpViewWithText(Strings::text("BalanceSectionHelp_5"));
}

void BalanceListViewController::sectionHeaderLibilitiesHelpButtonClick()
{
    showHelpViewWithText(Strings::text("BalanceSectionHelp_4"));
}

// The view is hidden only when the fade has ended, so isHelpShown stays true until then. Without
// an animation it is hidden at once.
void BalanceListViewController::closeHelp()
{
    UIHelpView* help = d->helpView;
    if (!help)
        return;
    if (d->helpAnimation)
        d->helpAnimation->stop();
    QPropertyAnimation* animation = fade(help, 0, kHelpFadeOutMs);
    d->helpAnimation = animation;
    if (!animation) {
        help->hide();
        return;
    }
    connect(animation, &QAbstractAnimation::finished, help, &QWidget::hide);
}

bool BalanceListViewController::isHelpShown() const
{
    // isHidden() tells whether the help itself was hidden, whatever its parents do. isVisible()
    // would already be false when viewDidDisappear asks, because the list has gone from the screen
    // by then.
    return d->helpView && !d->helpView->isHidden();
}

QPropertyAnimation* BalanceListViewController::helpAnimation() const
{
    return d->helpAnimation;
}

// ---- Status line ----------------------------------------------------------------------------

void BalanceListViewController::showLoadIndicator()
{
    UIBaseTableView* table = tableView();
    if (!table)
        return;
    bool hasRows = false;
    const int sections = numberOfSectionsInTableView(table);
    for (int section = 0; section < sections && !hasRows; ++section)
        hasRows = numberOfRowsInSection(table, section) > 0;
    if (!hasRows) {
        table->showLoadIndicator();
        return;
    }
    // With rows on screen the status line tells of the computing instead of a veil.
    if (!d->statusLabel || groupingHeader(kGroupingTotal)->allCalculate() ||
        d->statusLabel->isVisible())
        return;
    fadeInStatusLabel(Strings::text("WaitViewTypeCalculateBalanceString"));
}

void BalanceListViewController::showStatusDownload()
{
    fadeInStatusLabel(Strings::text("DirectConnectShortDownloadMessage"));
}

void BalanceListViewController::fadeInStatusLabel(const QString& text)
{
    UILabel* label = d->statusLabel;
    if (!label)
        return;
    // Stopping an unfinished fade-out also keeps its end handler from clearing and hiding the new
    // text.
    if (d->statusAnimation)
        d->statusAnimation->stop();
    label->setText(text);
    // Each fade-in starts from transparent, even if the line was half faded before.
    setOpacity(label, 0);
    label->show();
    label->raise();
    d->statusAnimation = fade(label, 1, kStatusFadeInMs);
}

void BalanceListViewController::fadeOutStatusLabel(int durationMs)
{
    UILabel* label = d->statusLabel;
    if (!label || label->isHidden())
        return;
    if (d->statusAnimation)
        d->statusAnimation->stop();
    QPropertyAnimation* animation = fade(label, 0, durationMs);
    d->statusAnimation = animation;
    if (!animation)
        return;
    // The text goes only after the line has become transparent. The label is also the connection's
    // context, so the handler is dropped if the label is destroyed first.
    connect(animation, &QAbstractAnimation::finished, label, [label] {
        label->setText(QString());
        label->hide();
    });
}

QPropertyAnimation* BalanceListViewController::statusAnimation() const
{
    return d->statusAnimation;
}

// ---- Update button and downloads ------------------------------------------------------------

void BalanceListViewController::updateButtonClick()
{
    if (!d->balanceLogic)
        return;
    if (d->balanceLogic->existUseDirectConnect()) {
        // Started before the download is asked for. The button goes on until one of the
        // directConnectSyncComplete methods stops it.
        if (d->updateButton)
            d->updateButton->startAnimation();
        showStatusDownload();
        Analytics::instance().logEvent(QStringLiteral("Use Direct Connect"));
        if (const std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider()) {
            if (const std::shared_ptr<SettingsHandler> settings = provider->settingsHandler())
                settings->setCountDirectConnectButtonTap(settings->countDirectConnectButtonTap() +
                                                         1);
        }
        d->balanceLogic->downloadOfxTransactionsForItem(nullptr);
        return;
    }
    Analytics::instance().logEvent(QStringLiteral("Direct Connect UpdateButton And Show Proposal"));
    AlertOffer offer;
    offer.title = Strings::text("DirectConnectTitle");
    offer.message = Strings::text("DirectConnectOfferMessage");
    offer.cancelButtonTitle = Strings::text("CancelButtonTitle");
    offer.otherButtonTitles = {Strings::text("SetupTitle")};
    offer.tag = kDirectConnectOfferTag;
    QPointer<BalanceListViewController> self(this);
    // The offer may be answered after the list has been closed, so the answer goes through a
    // guarded pointer.
    offer.answer = [self](int, int buttonIndex) {
        if (self)
            self->alertViewClickedButtonAtIndex(buttonIndex);
    };
    ShellHooks::current()->showAlertOffer(std::move(offer));
}

// Button 0 is the cancel button and button 1 the setup button, in the order in which the offer
// lists its titles. Any other index is ignored.
void BalanceListViewController::alertViewClickedButtonAtIndex(int buttonIndex)
{
    if (buttonIndex == 0) {
        Analytics::instance().logEvent(
            QStringLiteral("Direct Connect UpdateButton And Cancel Proposal"));
        return;
    }
    if (buttonIndex != 1)
        return;
    Analytics::instance().logEvent(
        QStringLiteral("Direct Connect UpdateButton And Agree Proposal"));
    // Started from no account, the settings ask which one to connect.
    auto* settings = new DirectConnectSettingsViewController(nullptr, OfxBankInfo(), OfxAccount(),
                                                             QDateTime(), false);
    settings->setWithChangeCash(true);
    auto* stack = new NavigationController(settings);
    stack->resize(int(BalanceViewController::kWidth), int(BalanceViewController::kHeight));
    ModalPresenter::current()->presentModal(stack, this, true);
}

void BalanceListViewController::directConnectSyncBegin()
{
    if (d->updateButton)
        d->updateButton->startAnimation();
    showStatusDownload();
}

// Ends a download by choosing the account and showing its latest import in the register. With no
// account only the button and the status line are reset.
void BalanceListViewController::directConnectSyncCompleteAndShowItem(
    const std::shared_ptr<Balance>& account)
{
    if (d->updateButton)
        d->updateButton->stopAnimation();
    setCurrentBalance(account);
    if (account && d->transactionListViewController) {
        d->transactionListViewController->setObject(account);
        d->transactionListViewController->setContentType(
            TransactionsListViewController::kContentLastImported);
    }
    fadeOutStatusLabel(kStatusFadeOutMs);
}

// Ends a download with a summary. The text is set before the fade starts and stays readable while
// it runs; the fade's end clears it.
void BalanceListViewController::directConnectSyncCompleteAndShowText(const QString& text)
{
    if (d->updateButton)
        d->updateButton->stopAnimation();
    if (d->statusLabel) {
        d->statusLabel->setText(text);
        // A summary that arrives with the line hidden still shows before it fades.
        if (d->statusLabel->isHidden()) {
            setOpacity(d->statusLabel, 1);
            d->statusLabel->show();
            d->statusLabel->raise();
        }
    }
    fadeOutStatusLabel(kStatusSummaryFadeOutMs);
}

// ---- Status popover -------------------------------------------------------------------------

void BalanceListViewController::ofxInfoButtonClick(BalanceTableViewCell* cell)
{
    UIBaseTableView* table = tableView();
    if (!cell || !table || !cell->currentBalance())
        return;
    if (d->currentPopover) {
        d->currentPopover->dismiss(false);
        d->currentPopover->deleteLater();
        d->currentPopover = nullptr;
    }
    auto* content = new BalanceStatusViewController;
    content->setItem(cell->currentBalance());
    content->setBalanceListViewController(this);
    auto* popover = new PopoverController(content, this);
    popover->setObjectName(QStringLiteral("balanceStatusPopover"));
    content->setPopoverController(popover);
    connect(popover, &UIPopover::popoverDidDismiss, this,
            &BalanceListViewController::popoverControllerDidDismissPopover);
    d->currentPopover = popover;

    // The status button's frame, in the table view's coordinates.
    const QRect ofxButton = cell->rectOfxButton().toRect();
    const QRect anchor(cell->contentView()->mapTo(table, ofxButton.topLeft()), ofxButton.size());
    popover->presentPopoverFromRect(anchor, table, UIPopover::kAnyArrowDirection, true);
    watchOrientation();

    // Copied before the row is chosen, because choosing reloads the table and the cell may then
    // stand for another row.
    const IndexPath path = cell->indexPath();
    didSelectRowAtIndexPath(table, path);
}

void BalanceListViewController::watchOrientation()
{
    QWidget* window = this->window();
    // The list may sit in a window that itself belongs to another one, so this climbs to the
    // outermost window, whose turning matters.
    while (window->parentWidget())
        window = window->parentWidget()->window();
    // Only one window is watched at a time: the filter leaves the old window before it goes to the
    // new one.
    if (d->watchedWindow != window) {
        if (d->watchedWindow)
            d->watchedWindow->removeEventFilter(this);
        d->watchedWindow = window;
        window->installEventFilter(this);
    }
    // Taken anew at each presentation, as the window may have turned since the last one.
    d->watchedPortrait = window->height() > window->width();
}

// Runs while the popover is still sending its signal, so it is deleted later rather than here.
void BalanceListViewController::popoverControllerDidDismissPopover()
{
    if (d->currentPopover)
        d->currentPopover->deleteLater();
    d->currentPopover = nullptr;
}

void BalanceListViewController::hideAllPopover()
{
    UIBaseTableViewController::hideAllPopover();
    if (!d->currentPopover)
        return;
    if (d->currentPopover->isPopoverVisible())
        d->currentPopover->dismiss(true);
    d->currentPopover->deleteLater();
    d->currentPopover = nullptr;
}

PopoverController* BalanceListViewController::currentPopover() const
{
    return d->currentPopover;
}

// ---- View -----------------------------------------------------------------------------------

void BalanceListViewController::loadView()
{
    UIBaseTableViewController::loadView();
    Analytics::instance().logEvent(QStringLiteral("BalanceTabTap"));

    // The pointer leads to the transaction logic but shares ownership of the provider, so the
    // provider lives for as long as this screen holds the logic.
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
    // Drags of account rows and the Delete key arrive through the table's viewport.
    table->viewport()->installEventFilter(this);
    setFocusPolicy(Qt::StrongFocus);

    d->segmentControll = new UICustomSegmentedControl(kChooserFrame, this);
    d->segmentControll->setObjectName(QStringLiteral("segmentControll"));
    d->segmentControll->setType(UICustomSegmentedControl::kSkinBalance);
    // Only titles at first; setLocalizedText replaces them with titles and sums.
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

    // A footer the base class already has is reused, so there are not two on top of each other.
    UIImageView* footer = footerImageView() ? footerImageView() : createFooterImageView();
    footer->setImageName(kFooterPicture);
    footer->show();
    footer->raise();

    d->actionButton = new QPushButton(this);
    d->actionButton->setObjectName(QStringLiteral("actionButton"));
    d->actionButton->setFlat(true);
    // A click on the button leaves the keyboard focus where it was, so the list can go on
    // receiving the Delete and Alt-arrow keys.
    d->actionButton->setFocusPolicy(Qt::TabFocus);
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
    // fade and setOpacity both work through this effect; without it the line would neither fade
    // nor be hidden at the end.
    d->statusLabel->setGraphicsEffect(new QGraphicsOpacityEffect(d->statusLabel));
    d->statusLabel->hide();

    // Starts with empty lists and sums shown as "-" until the first load delivers.
    clearArrays();

    d->updateButton = new UISyncButton(this);
    d->updateButton->setObjectName(QStringLiteral("updateButton"));
    d->updateButton->setAccessibleName(QStringLiteral("updateButton"));
    connect(d->updateButton, &QAbstractButton::clicked, this,
            &BalanceListViewController::updateButtonClick);
    d->updateButton->setVisible(d->balanceLogic && d->balanceLogic->isDirectConnectSupported());

    // The layout reads the list's height, so it is done now and once more a little later, to pick
    // up a height set in the meantime.
    QTimer::singleShot(kRefreshGuiDelayMs, this, &BalanceListViewController::refreshGui);
    setLocalizedText();
    refreshGui();
}

// Places the widgets in one of two forms: in a popover by the fixed content size, otherwise by the
// list's real height. It does nothing until loadView has made all the parts, so earlier calls do
// no harm.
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
        // With a content width of 320 and a chooser width of 305 the left edge is 7.5, rounded to
        // 8. With a border of 5 the top is 14, the bottom 77, and the table starts at 79.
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
        // Centres the chooser between the big left border and a strip of 3 on the right: for a
        // border of 10, (320 - 10 - 3 - 305) / 2 + 10 = 11. The top is then 17, and the table
        // starts at 17 + 63 + 2 = 82.
        const QRectF chooserFrame(
            std::round((content.width() - big - 3 - chooser.width()) / 2 + big),
            std::round(big + 7), chooser.width(), chooser.height());
        d->segmentControll->setFrame(chooserFrame);
        const double tableY = chooserFrame.bottom() + 2;
        table->setFrame(QRectF(big, tableY, content.width() - big - little,
                               height() - tableY - pictureSize.height()));
        footerFrame =
            QRectF(0, height() - pictureSize.height(), pictureSize.width(), pictureSize.height());
        // The big border is taken off the footer's height before the button is centred, and the
        // button keeps the little border and 3 more from the right edge.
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
    // Mirrors the action button on the left side. In the popover form with a border of 5 the
    // footer is 310 wide and the action button ends at 310, 10 short of the content's edge; the
    // update button starts at 10.
    const QRectF syncFrame(2 * popover + footerFrame.width() - actionFrame.right(),
                           actionFrame.center().y() - syncSize.height() / 2, syncSize.width(),
                           syncSize.height());
    d->updateButton->setGeometry(syncFrame.toRect());
    updateActionButtonImage();
    // The footer was raised above, so the buttons and the status line have to be raised after it
    // or it would cover them.
    d->actionButton->raise();
    d->updateButton->raise();
    d->statusLabel->raise();

    // Takes the same width off both ends, as the buttons stand in mirrored places, so the text
    // stays centred between them. If the update button ends at 50 and the footer runs from 5 to
    // 315, the line runs from 55 to 265.
    QRectF status = footerFrame.adjusted(syncFrame.right(), popover, -syncFrame.right(), -popover);
    status.translate(0, 3 - popover);
    d->statusLabel->setFrame(status);
}

} // namespace dorvask
