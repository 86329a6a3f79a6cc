/*
 * Runs the modal form in which one account is created, edited, deleted or restored. loadView()
 * copies the account into one cell per row and into working copies held in Private, the pickers
 * and the keypad change those, and Save hands the whole set to BalanceLogic::saveObject(). The
 * picked currency is the exception: it goes onto the shared account at once, so leaving without a
 * save has to read the account back from storage. Announcements from the account and transaction
 * logics keep the amount row current until the user types a figure. Each way out sets the finished
 * flag before it emits finished(), so the outcome is announced once.
 */
#include "ui/accounts/BalanceViewController.h"

#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "logic/CurrencyLogic.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/BaseObject.h"
#include "model/Categories.h"
#include "model/Currency.h"
#include "model/ProfileServices.h"
#include "model/Transaction.h"
#include "platform/Analytics.h"
#include "ui/accounts/BalanceLinksViewController.h"
#include "ui/accounts/CurrencyListViewController.h"
#include "ui/accounts/CurrencyTableViewCell.h"
#include "ui/accounts/ItemEditorExit.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/SelectImageViewController.h"
#include "ui/kit/TextView.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UICheckButton.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIDigitsDisplayTableViewCell.h"
#include "ui/kit/UIImageAndTextEditTableViewCell.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIMultiLineTextEditCell.h"
#include "ui/kit/UINumberInputViewController.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIThemeButton.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QShowEvent>

#include <cmath>

namespace dorvask {

namespace {

// These are table section numbers as well as loop bounds: indexPathOfRow() walks from the first to
// the last, so they must stay consecutive. The links section has to remain last, because a kCash
// account drops it simply by reporting one section fewer.
constexpr int kNameSection = 0;
constexpr int kDetailSection = 1;
constexpr int kLinksSection = 2;
constexpr double kNameRowHeight = 60;
constexpr double kDescriptionRowHeight = 120;
constexpr double kRowHeight = 45;
constexpr double kDeleteButtonWidth = 227;
constexpr double kDeleteButtonHeight = 28;

// A picker inside a popover with a navigation stack of its own, the way every picker of the
// editor is shown.
PopoverController* makePopover(UIBaseViewController* picker, QWidget* owner)
{
    // The picker becomes the root of the new stack. linksScreen() depends on this when it takes
    // the first controller of the stack as the links screen.
    auto* stack = new NavigationController(picker);
    auto* popover = new PopoverController(stack, owner);
    picker->setPopoverController(popover);
    return popover;
}

} // namespace

// Cells, buttons and popovers are held through QPointer because a Qt parent, the table or
// deleteLater() may destroy them. A destroyed one then reads as null, which is why the methods
// test these pointers before use and why they are also null until loadView() has run.
struct BalanceViewController::Private
{
    // The account object itself, shared with the rest of the program, not a copy. Whatever is set
    // on it before Save is visible elsewhere and must be undone on cancel.
    BalancePtr item;
    bool isNew = false;
    std::shared_ptr<BalanceLogic> logic;
    std::shared_ptr<CurrencyLogic> currencyLogic;
    std::shared_ptr<TransactionLogic> transactionLogic;

    QString imageName;
    // The chosen linked accounts, off the shared account until Save or Restore: the account
    // logic sets the stored links on the account whenever it finishes computing its sums.
    BalanceLinksViewController::LinksArray linksArray = std::make_shared<QList<BalancePtr>>();
    // showLinksPopover() passes the shared pointers of the three link lists, and no signal comes
    // back from that screen. Save therefore reads these same lists, and loadView() fills them in
    // place instead of replacing them.
    BalanceLinksViewController::CategoryArray incomeCategoryArray =
        std::make_shared<QList<CategoryPtr>>();
    BalanceLinksViewController::CategoryArray outcomeCategoryArray =
        std::make_shared<QList<CategoryPtr>>();
    // The bank settings are working copies too: the settings screen starts from them and answers
    // with a new set, and the account receives them only as arguments of saveObject().
    OfxBankInfo bankInfo;
    OfxAccount ofxAccount;
    QDateTime ofxUpdateFromDate;
    bool useDirectConnect = false;
    bool isDirectConnectSupported = false;

    QPointer<UIImageAndTextEditTableViewCell> imageAndNameCell;
    QPointer<UIMultiLineTextEditCell> descriptionCell;
    QPointer<UIDigitsDisplayTableViewCell> sumCell;
    QPointer<UIDigitsDisplayTableViewCell> limitCell;
    QPointer<CurrencyTableViewCell> currencyCell;
    QPointer<UIBaseTableViewCell> balanceLinksCell;
    QPointer<UIBaseTableViewCell> useDirectConnectCell;
    // The footer is not a table row but a child of the editor, so refreshGui() has to place it by
    // hand whenever the layout changes.
    QPointer<QWidget> footer;
    QPointer<UICheckButton> useReconcileButton;
    QPointer<UIThemeButton> deleteButton;
    QPointer<UIThemeButton> restoreButton;
    QPointer<QMenu> deleteSheet;

    // The user typed an amount: from then on the row no longer follows the account.
    bool sumEdited = false;
    // The row the open keypad writes to, either the amount or the limit; the keypad itself does
    // not know which one it serves.
    QPointer<UIDigitsDisplayTableViewCell> currCalcCell;
    // The keypad whose Done is accepted. It is cleared after the first Done, so a second one, or
    // one from an earlier keypad, changes nothing.
    QPointer<UINumberInputViewController> currCalcController;
    QPointer<PopoverController> currencyPopover;
    QPointer<PopoverController> selectImagePopover;
    QPointer<PopoverController> linksPopover;
    QPointer<PopoverController> amountPopover;

    bool firstAppearance = true;
    bool finished = false;
    // The window that carries this object's event filter, remembered so that the filter can be
    // taken off if the editor is later shown in another window.
    QPointer<QWidget> watchedWindow;
};

BalanceViewController::BalanceViewController(BalancePtr balance, bool isNew, QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
    , d(std::make_unique<Private>())
{
    // A null account is replaced by an empty one, so the item is never null from here on and the
    // other methods use it without a check.
    d->item = balance ? std::move(balance) : std::make_shared<Balance>();
    d->isNew = isNew;
    // The code allows for each of these logics being null. Without the account logic, Save, Delete
    // and Restore return without doing anything and Cancel has nothing to reload.
    d->logic = openProfileLogic<BalanceLogic, Balance>();
    d->currencyLogic = openProfileLogic<CurrencyLogic, Currency>();
    d->transactionLogic = openProfileLogic<TransactionLogic, Transaction>();
    setControllerType(kControllerTypeFormSheet);
    setShowNavigationItem(true);
    resize(int(kWidth), int(kHeight));

    // The callbacks capture this, so each target added here needs its matching removeTarget() in
    // the destructor. They may fire before loadView() has made the cells, which the called methods
    // check for.
    if (d->currencyLogic)
        d->currencyLogic->addTarget(this, [this] { updateCurrencyRate(); });
    // The account logic announces computed balances; a registration moves a balance and tells
    // only the transaction logic's observers, so the amount row listens to both.
    const auto follow = [this] { refreshSumFromAccount(); };
    if (d->logic)
        d->logic->addTarget(this, follow);
    if (d->transactionLogic)
        d->transactionLogic->addTarget(this, follow);
}

// The observers are taken off first, so nothing that discardChanges() sets off can call back into
// an editor that is being destroyed.
BalanceViewController::~BalanceViewController()
{
    if (d->currencyLogic)
        d->currencyLogic->removeTarget(this);
    if (d->logic)
        d->logic->removeTarget(this);
    if (d->transactionLogic)
        d->transactionLogic->removeTarget(this);
    // Covers an editor destroyed without passing through finish() or the window filter: the
    // listener still hears Cancelled, and an existing account is read back from storage.
    if (!d->finished) {
        discardChanges();
        d->finished = true;
        emit finished(Outcome::Cancelled);
    }
}

// The editor is the root of a navigation stack made for it, and it is that stack which is
// presented. This is why finish() can pop back to the root and dismiss the form from any depth.
// The caller learns the result from the finished() signal of the returned editor.
BalanceViewController* BalanceViewController::present(BalancePtr balance, bool isNew,
                                                      QWidget* presenting)
{
    auto* editor = new BalanceViewController(std::move(balance), isNew);
    auto* stack = new NavigationController(editor);
    stack->resize(int(kWidth), int(kHeight));
    ModalPresenter::current()->presentModal(stack, presenting, true);
    return editor;
}

BalanceViewController::BalancePtr BalanceViewController::item() const
{
    return d->item;
}

bool BalanceViewController::isNew() const
{
    return d->isNew;
}

bool BalanceViewController::isFinished() const
{
    return d->finished;
}

// The one place that decides which rows exist and in what order; row counts, cells, heights and
// taps all go through it. If both conditions below hold, the detail section is DirectConnect,
// Limit, Amount, Currency, Description and Amount is row 2; if neither holds, Amount is row 0. Row
// numbers must therefore not be written into other code.
QList<BalanceViewController::Row> BalanceViewController::rowsInSection(int section) const
{
    if (section == kNameSection)
        return {Row::Name};
    const qint32 kind = d->item->balanceType();
    if (section == kDetailSection) {
        QList<Row> rows;
        // The support flag is read in loadView(), so before that this row is absent for every
        // account.
        if (d->isDirectConnectSupported && d->item->isCashAccount())
            rows.append(Row::DirectConnect);
        if (kind == Balance::kCreditCard)
            rows.append(Row::Limit);
        rows += {Row::Amount, Row::Currency, Row::Description};
        return rows;
    }
    if (section == kLinksSection && kind != Balance::kCash)
        return {Row::Links};
    return {};
}

// The reverse of rowAt(). The result is empty when the account does not show the row, for example
// Links on a kCash account or Limit on anything but a credit card.
std::optional<IndexPath> BalanceViewController::indexPathOfRow(Row row) const
{
    for (int section = kNameSection; section <= kLinksSection; ++section) {
        const qsizetype index = rowsInSection(section).indexOf(row);
        if (index >= 0)
            return IndexPath{section, int(index)};
    }
    return std::nullopt;
}

std::optional<BalanceViewController::Row>
BalanceViewController::rowAt(const IndexPath& indexPath) const
{
    // An unknown section yields an empty list, so each row number in it is out of range and the
    // answer is empty rather than a failed access.
    const QList<Row> rows = rowsInSection(indexPath.section);
    if (indexPath.row < 0 || indexPath.row >= rows.size())
        return std::nullopt;
    return rows.at(indexPath.row);
}

UIBaseTableViewCell* BalanceViewController::cellOfRow(Row row) const
{
    // There is no default branch, so a compiler that checks switches over enumerations can point
    // out a Row value added without a cell. The return after the switch serves values outside the
    // enumeration.
    switch (row) {
    case Row::Name:
        return d->imageAndNameCell;
    case Row::DirectConnect:
        return d->useDirectConnectCell;
    case Row::Limit:
        return d->limitCell;
    case Row::Amount:
        return d->sumCell;
    case Row::Currency:
        return d->currencyCell;
    case Row::Description:
        return d->descriptionCell;
    case Row::Links:
        return d->balanceLinksCell;
    }
    return nullptr;
}

UIImageAndTextEditTableViewCell* BalanceViewController::nameCell() const
{
    return d->imageAndNameCell;
}

UIMultiLineTextEditCell* BalanceViewController::descriptionCell() const
{
    return d->descriptionCell;
}

UIDigitsDisplayTableViewCell* BalanceViewController::sumCell() const
{
    return d->sumCell;
}

UIDigitsDisplayTableViewCell* BalanceViewController::limitCell() const
{
    return d->limitCell;
}

CurrencyTableViewCell* BalanceViewController::currencyCell() const
{
    return d->currencyCell;
}

UICheckButton* BalanceViewController::reconcileButton() const
{
    return d->useReconcileButton;
}

UIThemeButton* BalanceViewController::deleteButton() const
{
    return d->deleteButton;
}

UIThemeButton* BalanceViewController::restoreButton() const
{
    return d->restoreButton;
}

QMenu* BalanceViewController::deleteSheet() const
{
    // The menu object may outlive its closing, so existence alone does not mean that the sheet is
    // open; only a visible one is handed out.
    return d->deleteSheet && d->deleteSheet->isVisible() ? d->deleteSheet.data() : nullptr;
}

QString BalanceViewController::imageName() const
{
    return d->imageName;
}

QList<BalanceViewController::CategoryPtr> BalanceViewController::incomeCategoryArray() const
{
    return *d->incomeCategoryArray;
}

QList<BalanceViewController::CategoryPtr> BalanceViewController::outcomeCategoryArray() const
{
    return *d->outcomeCategoryArray;
}

// Gives the values as edited so far, which may differ from what the account stores until Save.
DirectConnectSettings BalanceViewController::directConnectSettings() const
{
    return DirectConnectSettings{d->useDirectConnect, d->bankInfo, d->ofxAccount,
                                 d->ofxUpdateFromDate};
}

bool BalanceViewController::isDirectConnectSupported() const
{
    return d->isDirectConnectSupported;
}

UINumberInputViewController* BalanceViewController::amountInput() const
{
    return d->currCalcController;
}

BalanceLinksViewController* BalanceViewController::linksScreen() const
{
    // The links screen is found by unwrapping the popover: its content is the navigation stack and
    // the first controller there is the screen. Taking the first rather than the top one keeps the
    // answer the same when something is pushed above it.
    if (!d->linksPopover)
        return nullptr;
    auto* stack = qobject_cast<NavigationController*>(d->linksPopover->contentViewController());
    const QList<UIBaseViewController*> screens =
        stack ? stack->viewControllers() : QList<UIBaseViewController*>();
    return screens.isEmpty() ? nullptr : qobject_cast<BalanceLinksViewController*>(screens.first());
}

// The cells and working copies are prepared before the base class loads the view, so that
// cellForRowAtIndexPath() has cells to give as soon as a table asks. The footer comes after, and
// until it exists refreshGui() leaves the table's frame alone.
void BalanceViewController::loadView()
{
    const BalancePtr& item = d->item;
    d->isDirectConnectSupported = d->logic && d->logic->isDirectConnectSupported();

    d->imageAndNameCell = new UIImageAndTextEditTableViewCell(QStringLiteral("LiabilitiesCell"));
    d->imageAndNameCell->setPlaceholder(Strings::text("GuideNameTitle"));
    d->imageAndNameCell->setEditable(true);
    d->imageAndNameCell->setTextString(item->name());
    d->imageAndNameCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::None);
    connect(d->imageAndNameCell->imageButton(), &QAbstractButton::clicked, this,
            &BalanceViewController::showIconPopover);

    d->descriptionCell = new UIMultiLineTextEditCell(QStringLiteral("LiabilitiesDescriptionCell"));
    d->descriptionCell->setTextString(Strings::text("DescriptionCellTitle"));

    // The amount and the limit share this setup: two decimals, and negative values allowed so that
    // a debt can be shown and entered.
    const auto makeAmountCell = [](const QString& identifier, const QString& title, double value) {
        auto* cell = new UIDigitsDisplayTableViewCell(identifier);
        cell->textLabel()->setText(title);
        cell->setDecimalPlaces(2);
        cell->setAllowNegative(true);
        cell->setValue(value);
        cell->setEditingAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
        return cell;
    };
    d->sumCell = makeAmountCell(QStringLiteral("LiabilitiesSumCell"),
                                Strings::text(item->balanceType() == Balance::kCreditCard
                                                  ? "CreditCardSumCellTitle"
                                                  : "BalanceAmountTitle"),
                                item->sum());
    // Made for every kind: where the row is not shown it hands the stored limit back unchanged.
    d->limitCell = makeAmountCell(QStringLiteral("LiabilitiesLimitCell"),
                                  Strings::text("CreditCardLimitCellTitle"), item->limit());

    d->currencyCell = new CurrencyTableViewCell(QStringLiteral("LiabilitiesCurrencyCell"));
    d->currencyCell->setCurrency(item->currency());
    d->currencyCell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
    d->currencyCell->setEditingAccessoryType(
        UIBaseTableViewCell::AccessoryType::DisclosureIndicator);

    d->balanceLinksCell = new UIBaseTableViewCell(QStringLiteral("AssetsBalanceCell"));
    d->balanceLinksCell->textLabel()->setText(Strings::text("BalanceLinksText"));
    d->balanceLinksCell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);

    d->useDirectConnectCell = new UIBaseTableViewCell(QStringLiteral("UseDirectConnect"));
    d->useDirectConnectCell->textLabel()->setText(Strings::text("DirectConnectBankTitle"));
    d->useDirectConnectCell->setAccessoryType(
        UIBaseTableViewCell::AccessoryType::DisclosureIndicator);

    // Rows a kind does not show are never handed to the table, which owns the rows it shows;
    // the editor keeps the others.
    for (QWidget* cell : std::initializer_list<QWidget*>{
             d->imageAndNameCell, d->descriptionCell, d->sumCell, d->limitCell, d->currencyCell,
             d->balanceLinksCell, d->useDirectConnectCell}) {
        cell->setParent(this);
        cell->hide();
    }

    d->imageName = item->imageName();
    // The stored links must be on the account before they are copied into the working lists below.
    // A new account has nothing stored to load, but links already set on it are still copied.
    if (d->logic && !d->isNew)
        d->logic->loadLinksArray(item);
    *d->linksArray = item->linksArray();
    *d->incomeCategoryArray = item->incomeCategoryArray();
    *d->outcomeCategoryArray = item->outcomeCategoryArray();
    // An account without bank data gives an empty optional; default values stand in, so the
    // settings screen and Save can be given real objects in either case.
    d->bankInfo = OfxBankInfo::ofxBankInfoFromCashFlow(item.get()).value_or(OfxBankInfo());
    d->ofxAccount = OfxAccount::ofxAccountFromCashFlow(item.get()).value_or(OfxAccount());
    d->ofxUpdateFromDate = item->ofxUpdateFromDate();
    // A new account starts with direct connection off, whatever the item passed in says.
    d->useDirectConnect = !d->isNew && item->useDirectConnect();
    if (!d->isNew)
        setTitleText(item->name());

    UIBaseTableViewController::loadView();
    // The stack's own bar is hidden because Cancel and Save sit in the editor's bar, set up just
    // below.
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        UIThemeButton* cancel =
            UIConfiguration::buttonItemWithText(Strings::text("CancelButtonTitle"));
        connect(cancel, &QAbstractButton::clicked, this, &BalanceViewController::cancelButtonClick);
        bar->setLeftView(cancel);
        UIThemeButton* save = UIConfiguration::buttonItemWithText(Strings::text("SaveButtonTitle"));
        connect(save, &QAbstractButton::clicked, this, &BalanceViewController::saveButtonClick);
        bar->setRightView(save);
    }
    buildFooter();
    // The amount row was filled from the account's sum above; this replaces it with the no-value
    // state if that sum is still being computed.
    refreshSumFromAccount();
}

void BalanceViewController::buildFooter()
{
    // The form width less the border on both sides, so the footer can be sized before any layout
    // has taken place.
    const double width = kWidth - 2 * indentTableViewBigBorderForSplit();
    d->footer = new QWidget(this);
    d->footer->setAttribute(Qt::WA_TranslucentBackground);
    d->footer->resize(int(width), int(kFooterHeight));
    // For accounts that fail this test the check box is never made. Save treats the null pointer
    // as unchecked and passes false.
    if (d->item->isCashAccount()) {
        d->useReconcileButton = new UICheckButton(QRectF(0, 10, width - 10, 40), d->footer);
        d->useReconcileButton->setText(Strings::text("UseReconcileTitle"));
        d->useReconcileButton->setChecked(d->item->useReconcile());
        d->useReconcileButton->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        d->useReconcileButton->setFont(UIConfiguration::boldSystemFontOfSize(14));
        // The footer lies on the light editor page: the caption is dark, as in the other editors.
        d->useReconcileButton->setTextColor(UIConfiguration::modalDarkBraunColor());
        connect(d->useReconcileButton, &UICheckButton::clicked, this,
                [] { Analytics::instance().logEvent(QStringLiteral("BalanceReconcileTap")); });
    }
    if (!d->isNew) {
        // The button is centred and rounded to whole pixels: in a footer 500 wide, (500 - 227) / 2
        // = 136.5 becomes 137. It starts 30 above the footer's lower edge and is 28 high, which
        // leaves 2 below it.
        const QRectF frame(std::round((width - kDeleteButtonWidth) / 2),
                           std::round(kFooterHeight - 30), kDeleteButtonWidth, kDeleteButtonHeight);
        // An existing account gets exactly one of the two buttons, chosen by its state when the
        // view loads. A new account gets neither, as there is nothing stored to delete or restore.
        if (d->item->isDeleted()) {
            d->restoreButton = UIConfiguration::deleteButtonWithFrame(
                frame, Strings::text("RestoreItemButtonTitle"));
            d->restoreButton->setParent(d->footer);
            connect(d->restoreButton, &QAbstractButton::clicked, this,
                    &BalanceViewController::restoreButtonClick);
        } else {
            d->deleteButton = UIConfiguration::deleteButtonWithFrame(
                frame, Strings::text("DeleteItemButtonTitle"));
            d->deleteButton->setParent(d->footer);
            connect(d->deleteButton, &QAbstractButton::clicked, this,
                    &BalanceViewController::deleteButtonClick);
        }
    }
    d->footer->show();
}

// The footer's height is taken off the frame as the base class leaves it, so the base call has to
// come first.
void BalanceViewController::refreshGui()
{
    UIBaseTableViewController::refreshGui();
    UIBaseTableView* table = tableView();
    if (!table || !d->footer)
        return;
    // The footer sits under the rows, so the table gives up its height.
    QRectF frame = table->frame();
    // The height is held at zero, so a table of 40 under a taller footer ends up empty instead of
    // getting a negative height.
    frame.setHeight(std::max(0.0, frame.height() - kFooterHeight));
    table->setFrame(frame);
    // Centres the footer under the table: with the table at x = 20 and 500 wide, a footer of 460
    // goes to 20 + 40 / 2 = 40. QRectF::bottom() is y plus height, so the footer starts exactly
    // where the shortened table ends.
    d->footer->move(int(frame.x() + (frame.width() - d->footer->width()) / 2), int(frame.bottom()));
    d->footer->raise();
}

// Called on loading, on each appearance and from both logics, so it may run at awkward times. It
// leaves the row alone when the cell does not exist yet, when the user has typed a figure, and
// after the editor has finished.
void BalanceViewController::refreshSumFromAccount()
{
    if (!d->sumCell || d->sumEdited || d->finished)
        return;
    // A balance still being computed is not a figure the user could start from.
    if (!d->item->calculateSum()) {
        // The no-value state also locks the row, since showAmountInput() refuses such a cell. The
        // lock lasts until a later call finds the sum computed and sets it.
        d->sumCell->setNoValue(true);
        return;
    }
    d->sumCell->setValue(d->item->sum());
}

// The surrounding window is known only once the editor is shown, so the filter is installed here
// and not in the constructor. Show events can repeat; comparing with the remembered window limits
// the work to a real change. An editor that is its own window is not watched.
void BalanceViewController::showEvent(QShowEvent* event)
{
    UIBaseTableViewController::showEvent(event);
    QWidget* window = this->window();
    if (window && window != this && window != d->watchedWindow) {
        if (d->watchedWindow)
            d->watchedWindow->removeEventFilter(this);
        d->watchedWindow = window;
        window->installEventFilter(this);
    }
}

bool BalanceViewController::eventFilter(QObject* watched, QEvent* event)
{
    // Closing the window, or Esc in the dialog, leaves without a save: the cancel path.
    if (watched == d->watchedWindow && !d->finished) {
        // A spontaneous hide comes from the window system, as when the window is minimised, and
        // must not end the editing; a hide made by the program does. Closing can bring both a
        // close and a hide event, and the finished flag set here keeps the second from announcing
        // Cancelled again. The event is still passed on, so the window closes as usual.
        if (event->type() == QEvent::Close ||
            (event->type() == QEvent::Hide && !event->spontaneous())) {
            discardChanges();
            d->finished = true;
            emit finished(Outcome::Cancelled);
        }
    }
    return UIBaseTableViewController::eventFilter(watched, event);
}

void BalanceViewController::viewWillAppear()
{
    UIBaseTableViewController::viewWillAppear();
    // Selecting the current name again changes nothing in the choice; it only draws the icon into
    // the cell.
    guideImageSelected(d->imageName);
    // Only the first time: later appearances come back from the bank settings, and whatever
    // was typed or filled in meanwhile must stay.
    if (d->firstAppearance && d->descriptionCell)
        d->descriptionCell->textField()->setText(d->item->description());
    d->firstAppearance = false;
    refreshSumFromAccount();
    if (UIBaseTableView* table = tableView())
        table->reloadData();
}

// Serves both the first display and a choice from the gallery. The name is kept even if no picture
// is found for it: the cell then gets an empty picture, and Save passes the name on as it is.
void BalanceViewController::guideImageSelected(const QString& imageName)
{
    d->imageName = imageName;
    if (!d->imageAndNameCell)
        return;
    // Names come from storage and synchronisation; only a key names an icon, so nothing else
    // ever becomes a file path.
    QImage image;
    if (BaseObject::isWellFormedKey(imageName)) {
        if (const auto services = ProfileServices::current())
            image = services->getImageByName(imageName);
    }
    d->imageAndNameCell->setImageValue(QPixmap::fromImage(image));
}

// The account has to carry the new currency at once because updateCurrencyRate() reads it back
// from there. If only the cell held it, the next announcement from the currency logic would put
// the old currency back on screen. A null currency leaves everything as it was.
void BalanceViewController::currencySelected(const std::shared_ptr<Currency>& currency)
{
    if (!currency)
        return;
    d->item->setCurrency(currency);
    if (d->currencyCell)
        d->currencyCell->setCurrency(currency);
    if (UIBaseTableView* table = tableView())
        table->reloadData();
}

void BalanceViewController::updateCurrencyRate()
{
    if (!d->currencyCell)
        return;
    // The currency is usually the same one; setting it again makes the cell take up what has
    // changed in it.
    d->currencyCell->setCurrency(d->item->currency());
    if (UIBaseTableView* table = tableView())
        table->reloadData();
}

// kCash has two sections because rowsInSection() gives its links section no rows. The two
// conditions must change together, or the table shows an empty section or never reaches the Links
// row.
int BalanceViewController::numberOfSectionsInTableView(UIBaseTableView* tableView)
{
    Q_UNUSED(tableView)
    return d->item->balanceType() == Balance::kCash ? 2 : 3;
}

int BalanceViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    return int(rowsInSection(section).size());
}

// Hands out the editor's single cell for the row rather than one from a reuse queue, so text and
// values already entered survive each reloadData(). A position without a row gives null.
UIBaseTableViewCell* BalanceViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                  const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    const std::optional<Row> row = rowAt(indexPath);
    UIBaseTableViewCell* cell = row ? cellOfRow(*row) : nullptr;
    if (cell)
        customizeCellForRowAtIndexPath(cell, indexPath);
    return cell;
}

double BalanceViewController::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                      const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    if (indexPath.section == kNameSection)
        return kNameRowHeight;
    // An empty optional never equals Description, so a position without a row gets the ordinary
    // 45, as do all detail and link rows other than the 120 high description.
    return rowAt(indexPath) == Row::Description ? kDescriptionRowHeight : kRowHeight;
}

void BalanceViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                    const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    const std::optional<Row> row = rowAt(indexPath);
    if (!row || d->finished)
        return;
    // Any other row takes the focus away from the name field before its own action starts; a tap
    // on the name row gives the field the focus instead.
    if (d->imageAndNameCell && *row != Row::Name)
        d->imageAndNameCell->resignFirstResponder();
    switch (*row) {
    case Row::Name:
        if (d->imageAndNameCell)
            d->imageAndNameCell->becomeFirstResponder();
        break;
    case Row::Amount:
        showAmountInput(d->sumCell);
        break;
    case Row::Limit:
        showAmountInput(d->limitCell);
        break;
    case Row::Currency:
        showCurrencyPopover();
        break;
    case Row::Links:
        Analytics::instance().logEvent(QStringLiteral("BalanceLinksTap"));
        showLinksPopover();
        break;
    case Row::DirectConnect:
        showDirectConnectSettings();
        break;
    case Row::Description:
        if (d->descriptionCell)
            d->descriptionCell->becomeFirstResponder();
        break;
    }
}

namespace {

// The rectangle is expressed in the coordinates of the view passed in, which must also be the view
// the popover is presented from and an ancestor of the cell, as QWidget::mapTo() requires. Without
// a cell or a view the result is an empty rectangle.
QRect popoverRectOfCell(UIBaseViewController* screen, QWidget* view, const QWidget* cell)
{
    if (!cell || !view)
        return {};
    const QRect inView(cell->mapTo(view, QPoint(0, 0)), cell->size());
    return UIConfiguration::popoverViewRect(QRectF(inView), screen->interfaceOrientation())
        .toRect();
}

} // namespace

// Builds a new keypad for each tap, starting from the row's value, and records both the row and
// the keypad. numberInputViewControllerDoneItemClick() needs that pair to put the result in the
// right place. An earlier keypad is scheduled for deletion before the pointers move on to the new
// one.
void BalanceViewController::showAmountInput(UIDigitsDisplayTableViewCell* cell)
{
    // A balance still being computed takes no input.
    if (!cell || cell->hasNoValue())
        return;
    d->currCalcCell = cell;
    if (d->amountPopover)
        d->amountPopover->deleteLater();
    auto* input = new UINumberInputViewController;
    input->setMaximumFractionDigits(2);
    input->setDelegate(this);
    input->setValue(cell->value());
    d->currCalcController = input;
    d->amountPopover = makePopover(input, this);
    input->adoptPopover(d->amountPopover);
    // Below the row, or beside it without room below: raised beside a row near the top, the
    // keypad covered the bar with Save.
    d->amountPopover->presentPopoverFromRect(
        popoverRectOfCell(this, tableView(), cell), tableView(),
        UIPopover::ArrowDirection::Up | UIPopover::ArrowDirection::Left, true);
}

void BalanceViewController::numberInputViewControllerDoneItemClick(QWidget* sender)
{
    auto* input = qobject_cast<UINumberInputViewController*>(sender);
    if (!input || input != d->currCalcController)
        return;
    if (d->currCalcCell) {
        d->currCalcCell->setValue(input->value());
        // Only the amount needs this mark, because it otherwise follows the account. The limit is
        // always saved from its cell, typed or not.
        if (d->currCalcCell == d->sumCell)
            d->sumEdited = true;
    }
    d->currCalcController = nullptr;
    if (d->amountPopover) {
        d->amountPopover->dismiss(true);
        d->amountPopover->deleteLater();
    }
}

void BalanceViewController::showCurrencyPopover()
{
    if (d->descriptionCell)
        d->descriptionCell->resignFirstResponder();
    // A list closed without a choice is used again the next time. A choice schedules it for
    // deletion, the QPointer then turns null, and a later tap builds a new list.
    if (!d->currencyPopover) {
        auto* list = new CurrencyListViewController(TableViewStyle::Grouped);
        connect(list, &UIBaseViewController::itemSelected, this,
                &BalanceViewController::baseViewControllerItemSelected);
        d->currencyPopover = makePopover(list, this);
        list->setPopover(d->currencyPopover);
    }
    d->currencyPopover->presentPopoverFromRect(
        popoverRectOfCell(this, tableView(), d->currencyCell), tableView(),
        UIPopover::ArrowDirection::Left, true);
}

// The screen is built anew on each tap and receives the working lists, so choices made on an
// earlier visit and not yet saved are there again.
void BalanceViewController::showLinksPopover()
{
    if (d->linksPopover)
        d->linksPopover->deleteLater();
    auto* links = new BalanceLinksViewController;
    links->setItem(d->item);
    links->setLinksArray(d->linksArray);
    links->setIncomeCategoryArray(d->incomeCategoryArray);
    links->setOutcomeCategoryArray(d->outcomeCategoryArray);
    links->setIsEditing(true);
    d->linksPopover = makePopover(links, this);
    d->linksPopover->presentPopoverFromRect(
        popoverRectOfCell(this, tableView(), d->balanceLinksCell), tableView(),
        UIPopover::ArrowDirection::Left, true);
}

void BalanceViewController::showIconPopover()
{
    if (d->descriptionCell)
        d->descriptionCell->resignFirstResponder();
    if (!d->selectImagePopover) {
        auto* gallery = new SelectImageViewController;
        connect(gallery, &UIBaseViewController::itemSelected, this,
                &BalanceViewController::baseViewControllerItemSelected);
        d->selectImagePopover = makePopover(gallery, this);
        d->selectImagePopover->setPopoverContentSize(QSize(320, 480));
    }
    QWidget* button = d->imageAndNameCell ? d->imageAndNameCell->imageButton() : nullptr;
    if (!button)
        return;
    // The popover is presented from the button itself, so the button's own rectangle is already in
    // the right coordinates and needs no mapping to the table.
    d->selectImagePopover->presentPopoverFromRect(
        UIConfiguration::popoverViewRect(QRectF(button->rect()), interfaceOrientation()).toRect(),
        button, UIPopover::ArrowDirection::Left, true);
}

void BalanceViewController::showDirectConnectSettings()
{
    NavigationController* stack = navigationController();
    if (!stack || d->finished)
        return;
    // The settings open on the editor's own stack and not in a popover, so coming back runs
    // viewWillAppear() again. They start from the working values, which keeps changes from an
    // earlier, unsaved visit.
    auto* settings = new DirectConnectSettingsViewController(
        d->item, d->bankInfo, d->ofxAccount, d->ofxUpdateFromDate, d->useDirectConnect);
    connect(settings, &UIBaseViewController::itemSelected, this,
            &BalanceViewController::baseViewControllerItemSelected);
    stack->pushViewController(settings, true);
}

// One slot serves three kinds of picker and tells them apart by the sender's type. Answers that
// arrive after the editor has finished are dropped, so they cannot alter an account that was
// already saved or read back.
void BalanceViewController::baseViewControllerItemSelected(UIBaseViewController* sender,
                                                           const QVariant& item)
{
    if (d->finished)
        return;
    if (qobject_cast<SelectImageViewController*>(sender)) {
        guideImageSelected(item.toString());
        if (d->selectImagePopover) {
            d->selectImagePopover->dismiss(true);
            d->selectImagePopover->deleteLater();
        }
        return;
    }
    if (qobject_cast<CurrencyListViewController*>(sender)) {
        // An item that is not a currency becomes a null pointer, which currencySelected() ignores;
        // the popover closes all the same.
        currencySelected(std::dynamic_pointer_cast<Currency>(keyedobject::fromVariant(item)));
        if (d->currencyPopover) {
            d->currencyPopover->dismiss(true);
            d->currencyPopover->deleteLater();
        }
        return;
    }
    if (qobject_cast<DirectConnectSettingsViewController*>(sender)) {
        if (!item.canConvert<DirectConnectSettings>())
            return;
        const auto settings = item.value<DirectConnectSettings>();
        d->bankInfo = settings.bankInfo;
        d->ofxAccount = settings.ofxAccount;
        d->ofxUpdateFromDate = settings.ofxUpdateFromDate;
        d->useDirectConnect = settings.useDirectConnect;
        // The new settings are taken over even when the connection was switched off; only the
        // filling in of name and description below is left out then.
        if (!d->useDirectConnect)
            return;
        // Only empty fields are filled. With bank "North" and account description "Savings", the
        // name becomes "Savings" and the description "North"; without an account description both
        // become "North". Text the user entered is kept.
        if (d->imageAndNameCell && d->imageAndNameCell->textString().isEmpty()) {
            d->imageAndNameCell->setTextString(d->ofxAccount.description.isEmpty()
                                                   ? d->bankInfo.bankName
                                                   : d->ofxAccount.description);
        }
        if (d->descriptionCell && d->descriptionCell->textField()->text().isEmpty())
            d->descriptionCell->textField()->setText(d->bankInfo.bankName);
    }
}

void BalanceViewController::hideAllPopover()
{
    UIBaseTableViewController::hideAllPopover();
    for (QPointer<PopoverController>* popover :
         {&d->amountPopover, &d->currencyPopover, &d->linksPopover, &d->selectImagePopover}) {
        // Popovers that are not on screen are passed over, so a currency list or gallery kept for
        // another use is not thrown away here.
        if (*popover && (*popover)->isPopoverVisible()) {
            (*popover)->dismiss(false);
            (*popover)->deleteLater();
        }
    }
}

void BalanceViewController::resignKeyboard()
{
    if (d->imageAndNameCell)
        d->imageAndNameCell->resignFirstResponder();
    if (d->descriptionCell)
        d->descriptionCell->resignFirstResponder();
}

// Passes the cells and working copies to the account logic in a single call. Suppose the row shows
// 100 and the account has since moved to 80: without a typed figure 80 is passed, so no difference
// of 20 arises, while a typed 100 is passed as 100.
void BalanceViewController::saveButtonClick()
{
    if (d->finished || !d->logic || !d->imageAndNameCell)
        return;
    // Editing is ended before the text fields are read for the save.
    resignKeyboard();
    if (!d->incomeCategoryArray->isEmpty() || !d->outcomeCategoryArray->isEmpty())
        Analytics::instance().logEvent(QStringLiteral("BalanceSaveWithLinksTap"));
    // Unless the user typed an amount, the account's own balance goes back: a figure the row
    // showed earlier may be stale by now and would book a false adjustment.
    const double sum = d->sumEdited ? d->sumCell->value() : d->item->sum();
    // The chosen links go onto the account only for the save that stores them.
    const QList<BalancePtr> storedLinks = d->item->linksArray();
    d->item->setLinksArray(*d->linksArray);
    const bool stored = d->logic->saveObject(
        d->item, d->imageAndNameCell->textString(), d->imageName,
        d->descriptionCell->textField()->text(), d->currencyCell->currency(), sum,
        d->limitCell->value(), d->isNew, *d->incomeCategoryArray, *d->outcomeCategoryArray,
        d->useReconcileButton && d->useReconcileButton->isChecked(), d->useDirectConnect,
        d->bankInfo, d->ofxAccount, d->ofxUpdateFromDate);
    // A refusal has told the user; everything typed stays for another try.
    if (!stored) {
        // After a refusal the account gets back the links it had before the attempt, while the
        // working list keeps the user's choice. The finished flag is still unset, so Save can be
        // tried again.
        d->item->setLinksArray(storedLinks);
        return;
    }
    finish(Outcome::Saved);
}

// Shared by Cancel, the closing of the window and the destructor. It does nothing for a new
// account, which has no stored state to go back to.
void BalanceViewController::discardChanges()
{
    // A picked currency was set on the shared account at once; the links are read back as well,
    // so the account is left holding exactly what storage holds.
    if (d->isNew || !d->logic)
        return;
    d->logic->reloadObject(d->item);
    d->logic->loadLinksArray(d->item);
}

void BalanceViewController::cancelButtonClick()
{
    if (d->finished)
        return;
    // The account is read back before the outcome is announced, so whoever handles Cancelled
    // already sees the stored values.
    discardChanges();
    finish(Outcome::Cancelled);
}

void BalanceViewController::backButtonClick()
{
    cancelButtonClick();
}

void BalanceViewController::deleteButtonClick()
{
    if (d->finished)
        return;
    resignKeyboard();
    // A sheet still open from an earlier tap is closed first, so one sheet at a time can answer.
    if (d->deleteSheet)
        d->deleteSheet->close();
    d->deleteSheet = ItemEditorExit::showDeleteSheet(
        this, d->deleteButton, [this](int index) { actionSheetClickedButtonAtIndex(index); });
}

void BalanceViewController::actionSheetClickedButtonAtIndex(int buttonIndex)
{
    // Any answer but the delete button leaves the editor as it was. The other conditions are
    // tested again here because the answer arrives later than the tap that opened the sheet, and
    // the editor may have finished in between.
    if (buttonIndex != kDeleteButtonIndex || d->finished || d->isNew || !d->logic)
        return;
    // The logic removes an unused account and marks a used one deleted; a failure was told.
    if (!d->logic->deleteObject(d->item))
        return;
    finish(Outcome::Deleted);
}

void BalanceViewController::restoreButtonClick()
{
    if (d->finished || d->isNew || !d->logic)
        return;
    // The account goes back as it is: what was typed into the rows is not applied, but the
    // currency and the links picked meanwhile go with it.
    const QList<BalancePtr> storedLinks = d->item->linksArray();
    d->item->setLinksArray(*d->linksArray);
    // The deleted mark is cleared before the call, so that restoreObject() receives the account in
    // its restored state. If that fails, the mark and the earlier links are put back, and the
    // account again matches the Restore button still on screen.
    d->item->setIsDeleted(false);
    if (!d->logic->restoreObject(d->item)) {
        d->item->setIsDeleted(true);
        d->item->setLinksArray(storedLinks);
        return;
    }
    finish(Outcome::Restored);
}

// The common end of Save, Cancel, Delete and Restore; callers bring the account into its final
// state first. The signal goes out while the editor is still on screen and the steps after it
// still use the editor, so a receiver must not delete it directly.
void BalanceViewController::finish(Outcome outcome)
{
    // This must come before the form is dismissed: eventFilter() would otherwise take the hiding
    // of the window for a cancel, discard the changes and announce a second outcome.
    d->finished = true;
    hideAllPopover();
    emit finished(outcome);
    NavigationController* stack = navigationController();
    // With the bank settings open above the editor, the stack first goes back to its root without
    // animation, so that what is dismissed is the editor itself.
    if (stack && stack->viewControllers().size() > 1) {
        stack->popToRootViewController(false);
    }
    // If the presenter did not dismiss the form, the stack holding the editor is hidden instead,
    // so the form leaves the screen in that case too.
    if (!ModalPresenter::current()->dismissModal(this, true) && stack)
        stack->hide();
}

} // namespace dorvask
