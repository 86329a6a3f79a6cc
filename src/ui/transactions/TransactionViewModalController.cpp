/*
 * Runs the modal form in which a transaction is entered or edited, from building its rows to
 * laying them out. The constructor prepares a separate working transaction, loadView() creates the
 * header, rows and footer once, and the table callbacks then hand out those same row widgets on
 * every reload. Choosing a class in the header changes the class, the repeat rule and the
 * attachment menu, then passes through refreshGui(), which shares the sheet between header, table
 * and footer. Pickers hang on rows, so refreshGui() ends by moving the open ones to where their
 * rows now are.
 */
#include "foundation/KeyedObject.h"
#include "foundation/Strings.h"
#include "logic/AttachmentLogic.h"
#include "logic/TransactionLogic.h"
#include "model/AudioAttachment.h"
#include "model/Balance.h"
#include "model/ImageAttachment.h"
#include "model/Periodicity.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "storage/BaseProvider.h"
#include "storage/OpenProfile.h"
#include "storage/SettingsHandler.h"
#include "ui/kit/HiddenPopovers.h"
#include "ui/kit/ItemTableViewCell.h"
#include "ui/kit/MoreTableViewCell.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/TextView.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UICheckButton.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/kit/UICustomSwitch.h"
#include "ui/kit/UIDigitsDisplayTableViewCell.h"
#include "ui/kit/UIImageTitleTableViewCell.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIMultiLineTextEditCell.h"
#include "ui/kit/UISwitchTableViewCell.h"
#include "ui/kit/UITextEditTableViewCell.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/transactions/AttachmentMenu.h"
#include "ui/transactions/AttachmentsCell.h"
#include "ui/transactions/TransactionViewModalControllerPrivate.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

namespace dorvask {

namespace {

// The table drops the rows it is not handed on a reload, but the form keeps its rows for the
// whole edit (a row the type hides keeps its value). This filter turns the drop into a no-op;
// the rows still go with the editor.
class KeepRowsAlive : public QObject
{
public:
    using QObject::QObject;

    // deleteLater() does not delete at once but posts a DeferredDelete event, and returning true
    // here keeps that event from the row. A parent's destructor deletes its children directly,
    // without an event, so it is not held up.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Just this one event type is swallowed. Filtering more would stop the rows from painting
        // or taking input.
        if (event->type() == QEvent::DeferredDelete)
            return true;
        return QObject::eventFilter(watched, event);
    }
};

// How long a rotation or the first appearance waits before a picker shows: the new layout
// has to settle first.
constexpr int kPopoverDelayMs = 100;

constexpr double kSegmentWidth = 320;
constexpr double kSegmentHeight = 50;
// The automatic check under the segment; the header of a scheduled transaction holds it
// whole, the rows below never cover it.
constexpr double kCheckTop = 44;
constexpr double kCheckHeight = 32;
// The check ends at 44 + 32 = 76, so the planned header must be at least 76 high. Raising either
// value past that room breaks the build instead of letting the table cover the check.
static_assert(kCheckTop + kCheckHeight <= TransactionViewModalController::kHeaderHeightPlanned);
constexpr double kMenuWidth = 170;
constexpr double kMenuHeight = 50;
constexpr double kMenuTop = 20;
constexpr double kDeleteWidth = 250;
constexpr double kDeleteHeight = 28;

} // namespace

// There are three ways in: with no item the form starts from an empty transaction, with an item
// and isEditing it reloads that transaction by key, and with an item but no isEditing it starts a
// new transaction that takes over a few values. The passed item is kept as oldItem, and none of
// its setters is called here.
TransactionViewModalController::TransactionViewModalController(const TransactionPtr& item,
                                                               bool isEditing, QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
    , d(std::make_unique<Private>())
{
    // loadView() reads this later, so a caller that wants no class header has the time between
    // construction and loading to turn it off.
    d->showClassTypeSegmentControll = true;
    setShowNavigationItem(true);
    setControllerType(kControllerTypeFormSheet);

    d->oldItem = item;
    d->attachmentToken = AttachmentLogic::takeToken();
    d->provider = OpenProfile::dataProvider();
    if (d->provider)
        d->transactionLogic = d->provider->logicFor<TransactionLogic, Transaction>();
    d->item = std::make_shared<Transaction>();

    if (item) {
        if (isEditing) {
            d->selectBalance = true;
            const qint32 kind = item->transactionClassType();
            // Registered and imported transactions are edited as themselves. The other classes
            // take the series path, which needs planPrimaryKey() to name the template.
            if (kind != Transaction::Registered && kind != Transaction::Imported) {
                // An occurrence of a series is edited as the series' template: its values, the
                // occurrence's date, and a key of its own that points back to the series.
                d->item->setPrimaryKey(item->planPrimaryKey());
                // The reload has only the object to go by, so it must run while the item still
                // carries the series' key. Without a logic object it is skipped, and the form gets
                // just the keys and the date.
                if (d->transactionLogic)
                    d->transactionLogic->reloadObject(d->item);
                // The new key replaces the series' key once the values are in. Were it left in
                // place, the edited occurrence would share its key with the template. The date
                // also follows the reload, so that the occurrence's day wins over the template's.
                d->item->setPrimaryKey(BaseObject::generateNewPrimaryKey());
                d->item->setPlanPrimaryKey(item->planPrimaryKey());
                d->item->setDate(item->date());
            } else {
                d->item->setPrimaryKey(item->primaryKey());
                if (d->transactionLogic)
                    d->transactionLogic->reloadObject(d->item);
            }
        } else {
            // For a new transaction the item is just a source of starting values: key, date and
            // account. Its type, sum and other fields are not copied, and an account that came
            // along marks the balance as already selected.
            d->item->setPrimaryKey(item->primaryKey());
            d->item->setDate(item->date());
            d->item->setCashFlow(item->cashFlow());
            d->selectBalance = item->cashFlow() != nullptr;
        }
        // The class comes from the passed item and not from the reloaded working copy, so an
        // occurrence keeps its own class even though its values came from the template.
        d->transactionClassType = item->transactionClassType();
        if (!isEditing)
            d->item->setDate(item->date());
    }
    d->isEditing = isEditing;

    addObjectsAttachments();
    // True means that the first appearance is still to come. viewWillAppear() clears the flag when
    // it runs firstAppearance().
    d->firstViewDidAppear = true;

    // focusChanged is sent for the whole application, so the slot also hears about widgets of
    // other windows and about null when focus is lost. scrollFocusedRowIntoView() sorts those out.
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { scrollFocusedRowIntoView(now); });
}

// Having this object as context would end the connection only in QObject's destructor. That is too
// late, because the body of this class's destructor is followed by the loss of d, and QWidget's
// destructor then deletes the child widgets.
TransactionViewModalController::~TransactionViewModalController()
{
    // The rows give up focus while the widget tree goes; nothing of this screen may hear it.
    disconnect(qApp, nullptr, this, nullptr);
}

// Gives the working transaction that the form was built around, not the one passed to the
// constructor; that one is oldItem(). The pointer is shared, so changes made through it reach the
// form's object.
TransactionViewModalController::TransactionPtr TransactionViewModalController::item() const
{
    return d->item;
}

// Only the pointer is exchanged. No row is updated here, and the choices buildCells() made from
// the earlier item's type and account stay as they are.
void TransactionViewModalController::setItem(const TransactionPtr& item)
{
    d->item = item;
}

TransactionViewModalController::TransactionPtr TransactionViewModalController::oldItem() const
{
    return d->oldItem;
}

void TransactionViewModalController::setOldItem(const TransactionPtr& oldItem)
{
    d->oldItem = oldItem;
}

TransactionViewModalController::ImageList TransactionViewModalController::imageArray() const
{
    return d->imageArray;
}

// The images row does not read this list by itself: viewWillAppear() hands it over, so a list set
// while the form is on screen needs a further step to be seen.
void TransactionViewModalController::setImageArray(const ImageList& images)
{
    d->imageArray = images;
}

TransactionViewModalController::SoundList TransactionViewModalController::soundArray() const
{
    return d->soundArray;
}

// The table callbacks read this list directly for row count and texts, so a change to it must be
// followed by a table reload, or the table goes on showing the old rows.
void TransactionViewModalController::setSoundArray(const SoundList& sounds)
{
    d->soundArray = sounds;
}

TransactionViewModalController::AttachmentList TransactionViewModalController::deleteArray() const
{
    return d->deleteArray;
}

void TransactionViewModalController::setDeleteArray(const AttachmentList& deleted)
{
    d->deleteArray = deleted;
}

bool TransactionViewModalController::showClassTypeSegmentControll() const
{
    return d->showClassTypeSegmentControll;
}

// loadView() consults the flag once, when it decides whether to show the header. A later call does
// not show or hide a header by itself.
void TransactionViewModalController::setShowClassTypeSegmentControll(bool show)
{
    d->showClassTypeSegmentControll = show;
}

bool TransactionViewModalController::isEditing() const
{
    return d->isEditing;
}

qint32 TransactionViewModalController::transactionClassType() const
{
    return d->transactionClassType;
}

bool TransactionViewModalController::selectBalance() const
{
    return d->selectBalance;
}

bool TransactionViewModalController::selectCategory() const
{
    return d->selectCategory;
}

bool TransactionViewModalController::isBalanceChange() const
{
    return d->isBalanceChange;
}

// The header widget is built even when it is not used, so the answer depends on headerShown: null
// means that no header takes up room above the table.
QWidget* TransactionViewModalController::classHeaderView() const
{
    return d->headerShown ? d->headerView.data() : nullptr;
}

// Null until buildFooter() has run. Afterwards the widget is returned even while refreshGui()
// keeps it hidden, so a non-null result does not mean that it is on screen.
QWidget* TransactionViewModalController::footerView() const
{
    return d->attachmentFooterView;
}

// Building the form

void TransactionViewModalController::loadView()
{
    UIBaseTableViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);

    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        UIThemeButton* save = UIConfiguration::buttonItemWithText(Strings::text("SaveButtonTitle"));
        save->setObjectName(QStringLiteral("SaveButtonTitle"));
        connect(save, &QAbstractButton::clicked, this, [this] { saveButtonClick(); });
        bar->setRightView(save);
        UIThemeButton* cancel =
            UIConfiguration::buttonItemWithText(Strings::text("CancelButtonTitle"));
        cancel->setObjectName(QStringLiteral("CancelButtonTitle"));
        connect(cancel, &QAbstractButton::clicked, this, [this] { cancelButtonClick(); });
        bar->setLeftView(cancel);
    }

    // All three parts must exist before a segment is selected below, since the class change
    // reaches into the repeat row and the attachment menu. It checks for null, so a wrong order
    // would not crash but would quietly leave those parts in their starting state.
    buildClassHeader();
    buildCells();
    buildFooter();

    // The class header of a new transaction: selecting runs the class change at once.
    if (d->showClassTypeSegmentControll && !d->isEditing && d->classTypeSegmentControll) {
        // Set before the selection, because the class change may run refreshGui(), which leaves
        // room for the header only when this flag is on.
        d->headerShown = true;
        d->headerView->show();
        // The header has two segments for the classes: registered is 0 and everything else is 1.
        // Automatic is therefore index 1 plus the check.
        const int index = d->transactionClassType == kClassRegistered ? 0 : 1;
        // The check has to be set before the segment is selected. The class change reads it, so an
        // automatic transaction selected first would come out as planned.
        if (d->transactionClassType == kClassAutomatic && d->checkButton)
            d->checkButton->setChecked(true);
        d->classTypeSegmentControll->setSelectedIndex(index);
    }

    insertValues(true);
    // Needed even though the class change may already have laid out the form: when editing, or
    // with the header turned off, no class change has run.
    refreshGui();
}

// The header is built in every case and starts hidden. Its width is needed even then, as
// refreshGui() uses it to centre the footer.
void TransactionViewModalController::buildClassHeader()
{
    const double width = kFormSheetWidth - 2 * indentTableViewBigBorderForSplit();
    d->headerView = new QWidget(this);
    d->headerView->setObjectName(QStringLiteral("TransactionClassHeader"));
    d->headerView->resize(int(width), int(kHeaderHeightRegistered));
    d->headerView->hide();

    // Centres the segment: in a header 500 wide, left is (500 - 320) / 2 = 90, and the segment
    // runs from 90 to 410.
    const double left = (width - kSegmentWidth) / 2;
    d->classTypeSegmentControll =
        new UICustomSegmentedControl(QRectF(left, 0, kSegmentWidth, kSegmentHeight), d->headerView);
    d->classTypeSegmentControll->setItems(QStringList{
        Strings::text("TransactionClassTypeRegistered"),
        Strings::text("TransactionClassTypePlanned"),
    });
    connect(d->classTypeSegmentControll.data(), &UICustomSegmentedControl::valueChanged, this,
            [this](int) { changeClassTypeSegmentControll(); });

    // Starts at the segment's left edge but is 14 wider, so in a header 500 wide it runs from 90
    // to 424. The caption is aligned to the right of that box.
    d->checkButton =
        new UICheckButton(QRectF(left, kCheckTop, kSegmentWidth + 14, kCheckHeight), d->headerView);
    d->checkButton->setText(Strings::text("TransactionClassTypeAutomatic"));
    d->checkButton->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    d->checkButton->setFont(UIConfiguration::boldSystemFontOfSize(14));
    // The sheet is pale here: a light caption would barely show.
    d->checkButton->setTextColor(UIConfiguration::modalDarkBraunColor());
    d->checkButton->hide();
    connect(d->checkButton.data(), &UICheckButton::clicked, this, [this] { checkButtonClick(); });
}

// Builds the whole set of rows once, whatever the type, as children of the controller. Which of
// them appear is decided later by rowsOfSection(), and the key given to each row serves as its
// object name and, for most rows, as the key of its text.
void TransactionViewModalController::buildCells()
{
    // One filter serves every row. It is a child of the controller like the rows themselves, so it
    // stays in place for as long as the form is in use.
    auto* keeper = new KeepRowsAlive(this);
    const auto keep = [keeper](UIBaseTableViewCell* cell, const QString& key) {
        cell->setObjectName(key);
        cell->installEventFilter(keeper);
        // Rows start hidden because they are children of the controller: one that the table does
        // not place would otherwise be drawn loose on the sheet.
        cell->hide();
    };
    // Picker rows: the text as placeholder, and as title where the row names its field.
    const auto pickerRow = [&](const QString& key, bool titled) {
        auto* cell = new UIImageTitleTableViewCell(QString(), this);
        keep(cell, key);
        cell->setPlaceholder(Strings::text(key.toUtf8().constData()));
        if (titled)
            cell->setTitle(Strings::text(key.toUtf8().constData()));
        cell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
        cell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::Blue);
        cell->setClearButtonHidden(true);
        cell->setOpensWithKeyboard(true);
        return cell;
    };
    const auto amountRow = [&](const QString& key) {
        auto* cell = new UIDigitsDisplayTableViewCell(QString(), this);
        keep(cell, key);
        cell->setTextString(Strings::text(key.toUtf8().constData()));
        cell->setDecimalPlaces(2);
        cell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::Blue);
        cell->setAccessoryButtonName(Strings::text("ConvertorTitle"));
        return cell;
    };

    // Without an item or a type the form counts as an expense. The value is read once here, so
    // what is derived from it below does not follow a type picked later.
    const qint32 type = d->item && d->item->transactionType()
                            ? d->item->transactionType()->identifier()
                            : TransactionType::Expense;
    const bool systemType =
        type == TransactionType::OpeningBalance || type == TransactionType::BalanceAdjustment;

    d->transactionTypeCell = pickerRow(QStringLiteral("TransactionTypeName"), true);
    // When such a transaction is edited its type is fixed, so the row loses the arrow and the
    // selection that pickerRow() gave it.
    if (d->isEditing && systemType) {
        d->transactionTypeCell->setAccessoryType(UIBaseTableViewCell::AccessoryType::None);
        d->transactionTypeCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::None);
    }
    d->categoryCell = pickerRow(QStringLiteral("CategoryTypeName"), true);
    connect(d->categoryCell->clearButton(), &QAbstractButton::clicked, this,
            [this] { categoryCellClearButtonClick(); });
    d->cashFlowCell = pickerRow(QStringLiteral("CashFlowCellName"), true);
    if (systemType) {
        d->cashFlowCell->setAccessoryType(UIBaseTableViewCell::AccessoryType::None);
        d->cashFlowCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::None);
    }

    // The account is read without checking d->item first. That holds because systemType can be
    // true only if the item and its type exist; otherwise the type above fell back to Expense.
    const bool creditCardOpening =
        systemType && d->item->cashFlow() && d->item->cashFlow()->balanceType() == 1;
    d->sumCell = amountRow(creditCardOpening ? QStringLiteral("CreditCardSumCellTitle")
                                             : QStringLiteral("SumCellTitle"));
    // Only the caption differs for this case. The object name goes back to the usual one, so a
    // lookup by name finds the sum row with either caption.
    if (creditCardOpening)
        d->sumCell->setObjectName(QStringLiteral("SumCellTitle"));
    d->secondCashFlowCell = pickerRow(QStringLiteral("SecondCachFlowCellName"), false);
    d->secondSumCell = amountRow(QStringLiteral("SecondSumCellTitle"));
    d->assetsCell = pickerRow(QStringLiteral("AssetsCellName"), true);
    d->liabilitiesCell = pickerRow(QStringLiteral("LiabilitiesCellName"), true);
    d->interestCell = amountRow(QStringLiteral("InterestTitle"));
    d->principalCell = amountRow(QStringLiteral("PrincipalTitle"));
    d->extraPaymentCell = amountRow(QStringLiteral("ExtraPaymentTitle"));

    d->dateCell = new UITextEditTableViewCell(QString(), this);
    keep(d->dateCell, QStringLiteral("DateItem"));
    d->dateCell->setTextString(Strings::text("DateItem"));
    // The date is picked, never typed.
    d->dateCell->textField()->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Together with the mouse setting above, this keeps the cursor out of the field, so a click
    // falls through to the row and Tab stops at the row instead of the text.
    d->dateCell->textField()->setFocusPolicy(Qt::NoFocus);
    // ... and reached with Tab like the amounts; Space opens the picker.
    d->dateCell->setOpensWithKeyboard(type != TransactionType::OpeningBalance);
    d->dateCell->setSelectionStyle(type == TransactionType::OpeningBalance
                                       ? UIBaseTableViewCell::SelectionStyle::None
                                       : UIBaseTableViewCell::SelectionStyle::Blue);

    d->periodicityCell = new ItemTableViewCell(QString(), this);
    keep(d->periodicityCell, QStringLiteral("PeriodicityCellTitle"));
    d->periodicityCell->setTitle(Strings::text("PeriodicityCellTitle"));
    // The row gets a rule from the start. changeClassTypeSegmentControll() changes the rule it
    // finds here and does nothing to the row if there is none.
    d->periodicityCell->setItem(keyedobject::toVariant(std::make_shared<Periodicity>()));
    d->periodicityCell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
    d->periodicityCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::Blue);
    d->periodicityCell->setClearButtonHidden(true);
    connect(d->periodicityCell->clearButton(), &QAbstractButton::clicked, this,
            [this] { periodicityCellClearButtonClick(); });

    d->classTypeCell = pickerRow(QStringLiteral("ClassTypeName"), false);
    d->payeeCell = pickerRow(QStringLiteral("PayeeTitle"), false);
    connect(d->payeeCell->clearButton(), &QAbstractButton::clicked, this,
            [this] { payeeCellClearButtonClick(); });

    d->descriptionCell = new UIMultiLineTextEditCell(QString(), this);
    keep(d->descriptionCell, QStringLiteral("DescriptionCellTitle"));
    d->descriptionCell->setTextString(Strings::text("DescriptionCellTitle"));
    d->descriptionCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::None);
    d->descriptionCell->setClearButtonHidden(true);
    connect(d->descriptionCell->clearButton(), &QAbstractButton::clicked, this,
            [this] { descriptionCellClearButtonClick(); });
    // textChanged is also sent when the text is set from code, not just on typing, so
    // textViewDidChange() must cope with being called while the form is being filled.
    connect(d->descriptionCell->textField(), &QPlainTextEdit::textChanged, this,
            [this] { textViewDidChange(); });

    d->moreCell = new MoreTableViewCell(QString(), this);
    keep(d->moreCell, QStringLiteral("MoreControllerTitle"));
    d->moreCell->textLabel()->setText(Strings::text("MoreControllerTitle"));
    d->moreCell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
    d->moreCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::Blue);
    // Reached with Tab; Space folds and unfolds what it holds.
    d->moreCell->setOpensWithKeyboard(true);
    // The row opens as it was last left, since setMoreSectionOpen() writes the state back to the
    // same setting. Without a provider or settings it keeps its own starting state.
    if (d->provider) {
        if (const auto settings = d->provider->settingsHandler())
            d->moreCell->setOpen(settings->openMoreSectionInTransaction());
    }

    d->isClearedCell = new ItemTableViewCell(QString(), this);
    keep(d->isClearedCell, QStringLiteral("IsClearedCellTitle"));
    d->isClearedCell->setTitle(Strings::text("IsClearedCellTitle"));
    d->isClearedCell->setCheckButtonHidden(false);
    d->isClearedCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::Blue);
    d->isClearedCell->setOpensWithKeyboard(true);
    connect(d->isClearedCell->checkButton(), &UICheckButton::clicked, this,
            [this] { isClearedButtonClick(); });

    d->checkNumberCell = new UITextEditTableViewCell(QString(), this);
    keep(d->checkNumberCell, QStringLiteral("CheckNumberCellTitle"));
    d->checkNumberCell->setTextString(Strings::text("CheckNumberCellTitle"));

    d->imageAttachmentsCell = new AttachmentsCell(QString(), this);
    keep(d->imageAttachmentsCell, QStringLiteral("ImagesSectionTitle"));
    d->imageAttachmentsCell->setDelegate(this);
    d->imageAttachmentsCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::None);

    d->paidCell = new UISwitchTableViewCell(QString(), this);
    keep(d->paidCell, QStringLiteral("PaidTitle"));
    d->paidCell->textLabel()->setText(QStringLiteral("%1: ").arg(Strings::text("PaidTitle")));
    d->paidCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::None);
    // The switch gets its starting state before the signal is connected below, so that setting it
    // does not run paidButtonClick() as if the user had touched it.
    d->paidCell->setOn(d->transactionClassType == kClassRegistered ||
                       d->transactionClassType == kClassImported);
    connect(d->paidCell->customSwitch(), &UICustomSwitch::valueChanged, this,
            [this](bool) { paidButtonClick(); });
}

// The footer is as wide as the class header, by the same formula, which is what lets refreshGui()
// place both with one width.
void TransactionViewModalController::buildFooter()
{
    const double width = kFormSheetWidth - 2 * indentTableViewBigBorderForSplit();
    d->attachmentFooterView = new QWidget(this);
    d->attachmentFooterView->setObjectName(QStringLiteral("TransactionFooter"));
    d->attachmentFooterView->resize(int(width), int(kFooterHeight));

    d->attachmentMenu =
        new AttachmentMenu(QRectF((width - kMenuWidth) / 2, kMenuTop, kMenuWidth, kMenuHeight),
                           d->attachmentFooterView);
    d->attachmentMenu->setDelegate(this);

    const qint32 type = d->item && d->item->transactionType()
                            ? d->item->transactionType()->identifier()
                            : TransactionType::Expense;
    // An opening balance goes with its account; it is not deleted from here.
    if (d->isEditing && type != TransactionType::OpeningBalance) {
        // The top edge lies two button heights, 56, above the footer's bottom. The button takes 28
        // of them and leaves 28 free beneath it.
        UIThemeButton* button = UIConfiguration::deleteButtonWithFrame(
            QRectF((width - kDeleteWidth) / 2, kFooterHeight - kDeleteHeight * 2, kDeleteWidth,
                   kDeleteHeight),
            Strings::text("DeleteItemButtonTitle"));
        button->setParent(d->attachmentFooterView);
        button->setObjectName(QStringLiteral("DeleteItemButtonTitle"));
        connect(button, &QAbstractButton::clicked, this, [this] { deleteButtonClick(); });
        // Also works as a flag: refreshGui() takes a null deleteButton to mean that the footer has
        // no button to show.
        d->deleteButton = button;
    }
    // Shown after its children have been added. Qt shows existing children along with their
    // parent, while one added to a visible parent stays hidden until it is shown itself.
    d->attachmentFooterView->show();
}

// Sections and rows

int TransactionViewModalController::numberOfSectionsInTableView(UIBaseTableView*)
{
    // Sections 0 to 2 hold the form's own rows, and attachment sections follow from 3 on. Their
    // positions are asked of imagesSection() and soundsSection() each time instead of being fixed
    // numbers.
    return 3 + attachmentSectionCount();
}

int TransactionViewModalController::numberOfRowsInSection(UIBaseTableView*, int section)
{
    if (section < 0)
        return 0;
    if (section < 3)
        return int(rowsOfSection(section).size());
    // Pictures share one row, however many there are, while each sound gets a row of its own.
    if (section == imagesSection())
        return d->imageAttachmentsCell ? 1 : 0;
    if (section == soundsSection())
        return int(d->soundArray.size());
    return 0;
}

UIBaseTableViewCell*
TransactionViewModalController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                      const IndexPath& indexPath)
{
    UIBaseTableViewCell* cell = nullptr;
    // value() returns null for a row outside the list where at() would assert, so an index left
    // over from before a reload yields no cell.
    if (indexPath.section >= 0 && indexPath.section < 3)
        cell = rowsOfSection(indexPath.section).value(indexPath.row);
    else if (indexPath.section == imagesSection() && indexPath.row == 0)
        cell = d->imageAttachmentsCell;
    else if (indexPath.section == soundsSection())
        cell = soundCell(tableView, indexPath.row);
    if (cell != nullptr)
        customizeCellForRowAtIndexPath(cell, indexPath);
    return cell;
}

UIBaseTableViewCell* TransactionViewModalController::soundCell(UIBaseTableView* tableView, int row)
{
    // A null entry in the list is treated like a row out of range and gives no cell, because the
    // texts below are read through it.
    if (row < 0 || row >= d->soundArray.size() || !d->soundArray.at(row))
        return nullptr;
    UIBaseTableViewCell* cell =
        tableView ? tableView->dequeueReusableCellWithIdentifier(kSoundCellIdentifier) : nullptr;
    // Sound rows are recycled, unlike the form's rows, as they hold no input. The fixed look is
    // set once on creation; the texts are set on every call, since a recycled cell still shows
    // another sound's.
    if (cell == nullptr) {
        cell =
            new UIBaseTableViewCell(UIBaseTableViewCell::CellStyle::Value1, kSoundCellIdentifier);
        cell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
    }
    const std::shared_ptr<AudioAttachment>& note = d->soundArray.at(row);
    cell->textLabel()->setText(note->name());
    cell->detailTextLabel()->setText(AudioAttachment::timeToString(note->duration()));
    const qint32 type = shownTypeIdentifier();
    if (type != TransactionType::OpeningBalance && type != TransactionType::BalanceAdjustment) {
        QPalette palette = cell->detailTextLabel()->palette();
        palette.setColor(QPalette::WindowText, UIConfiguration::systemBraunColor());
        cell->detailTextLabel()->setPalette(palette);
    }
    return cell;
}

double TransactionViewModalController::heightForRowAtIndexPath(UIBaseTableView*,
                                                               const IndexPath& indexPath)
{
    if (indexPath.section == imagesSection() && d->imageAttachmentsCell)
        return d->imageAttachmentsCell->cellHeight();
    // The description row is recognised by its pointer and not by its position, which depends on
    // the rows rowsOfSection() returns. It is the one row of the form's own sections with a
    // different height.
    if (indexPath.section < 3 && d->descriptionCell &&
        rowsOfSection(indexPath.section).value(indexPath.row) == d->descriptionCell.data())
        return kDescriptionRowHeight;
    return kRowHeight;
}

QWidget* TransactionViewModalController::viewForHeaderInSection(UIBaseTableView* tableView,
                                                                int section)
{
    QString key;
    if (section == imagesSection())
        key = QStringLiteral("ImagesSectionTitle");
    else if (section == soundsSection())
        key = QStringLiteral("SoundsSectionTitle");
    // The form's own sections have no title, so they leave the key empty and get no header view.
    if (key.isEmpty() || tableView == nullptr)
        return nullptr;
    return UIConfiguration::tableViewSectionViewWithText(Strings::text(key.toUtf8().constData()),
                                                         int(TableViewStyle::Grouped),
                                                         tableView->frame().width());
}

// Sections without a header view get the same height, which leaves an even gap between the groups
// of rows.
double TransactionViewModalController::heightForHeaderInSection(UIBaseTableView*, int)
{
    return kSectionHeaderHeight;
}

// Class choice

void TransactionViewModalController::changeClassTypeSegmentControll()
{
    // Runs on every change of segment, and also from loadView() when the starting segment is set.
    if (!d->classTypeSegmentControll)
        return;
    const bool planned = d->classTypeSegmentControll->selectedIndex() == 1;
    if (d->checkButton)
        d->checkButton->setVisible(planned);
    // The check counts only on the planned side: index 1 with the check set gives automatic, index
    // 1 without it planned, and index 0 registered in either case. The check is hidden but not
    // cleared on the registered side, so going back to index 1 restores automatic.
    d->transactionClassType =
        planned ? (d->checkButton && d->checkButton->isChecked() ? kClassAutomatic : kClassPlanned)
                : kClassRegistered;

    auto rule = d->periodicityCell ? std::dynamic_pointer_cast<Periodicity>(
                                         keyedobject::fromVariant(d->periodicityCell->item()))
                                   : nullptr;
    if (rule) {
        // Every change of segment overwrites the rule's type: monthly for planned, once for
        // registered. A weekly rule, say, does not survive a switch to registered and back, but
        // returns as monthly.
        rule->setPeriodicityType(planned ? Periodicity::TypeMonthly : Periodicity::TypeOnce);
        d->periodicityCell->setText(rule->description(), QPixmap());
        d->periodicityCell->setClearButtonHidden(!planned);
    }
    // Must come before the header height is set below: that call runs refreshGui(), which looks at
    // whether the menu is hidden to decide if the footer takes up room.
    if (d->attachmentMenu)
        d->attachmentMenu->setHidden(planned);

    setClassHeaderHeight(planned ? kHeaderHeightPlanned : kHeaderHeightRegistered);
    if (isViewLoaded())
        placeDeleteButton();
    setTransactionClassTypeTitle();
    if (tableView())
        tableView()->reloadData();
}

// Planned and automatic share the segment, the header height and the repeat rule, so only the
// class and its title change and the table needs no reload.
void TransactionViewModalController::checkButtonClick()
{
    if (!d->checkButton)
        return;
    d->transactionClassType = d->checkButton->isChecked() ? kClassAutomatic : kClassPlanned;
    setTransactionClassTypeTitle();
}

// The height is stored as well as applied, because refreshGui() starts the table that far down.
// Before the view is loaded it is just recorded, and the layout at the end of loadView() picks it
// up.
void TransactionViewModalController::setClassHeaderHeight(double height)
{
    d->headerHeight = height;
    if (d->headerView)
        d->headerView->resize(d->headerView->width(), int(height));
    if (isViewLoaded())
        refreshGui();
}

// The "more" row

bool TransactionViewModalController::isMoreSectionOpen() const
{
    // Counts as closed while the row does not exist yet.
    return d->moreCell && d->moreCell->open();
}

void TransactionViewModalController::moreButtonClick()
{
    setMoreSectionOpen(!isMoreSectionOpen());
}

void TransactionViewModalController::setMoreSectionOpen(bool open)
{
    if (!d->moreCell)
        return;
    // Asked before the reload, because laying out the rows anew can take the focus away, and
    // afterwards there would be no telling whether the row had it.
    const bool hadKeyboard = d->moreCell->hasFocus();
    d->moreCell->setOpen(open);
    if (d->provider) {
        if (const auto settings = d->provider->settingsHandler())
            settings->setOpenMoreSectionInTransaction(open);
    }
    if (tableView())
        tableView()->reloadData();
    // The rows laid out anew, the keyboard stays on "More" for the next Tab.
    if (hadKeyboard && d->moreCell && d->moreCell->isVisible())
        d->moreCell->setFocus(Qt::OtherFocusReason);
}

void TransactionViewModalController::isClearedButtonClick() {}

// Appearance

void TransactionViewModalController::viewWillAppear()
{
    UIBaseTableViewController::viewWillAppear();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    if (!isViewLoaded())
        return;
    // Runs on each appearance, so the rows are filled again when the form comes back from another
    // screen, not just after loading.
    insertValues(false);
    if (d->imageAttachmentsCell) {
        // A list of image pointers does not convert to a list of base pointers, so the entries are
        // copied one by one. Both lists share the attachments themselves.
        BaseModelObject::AttachmentList images;
        for (const auto& image : std::as_const(d->imageArray))
            images.append(image);
        d->imageAttachmentsCell->setItems(images);
    }
    if (d->secondSumCell) {
        d->secondSumCell->setDecimalPlaces(2);
        d->secondSumCell->setValue(d->secondSumCell->value());
    }
    if (tableView())
        tableView()->reloadData();
    // The flag is cleared before the call, so returning from another screen does not open the
    // first picker again.
    if (d->firstViewDidAppear) {
        d->firstViewDidAppear = false;
        firstAppearance();
    }
}

// A new transaction starts by offering its category. An edited one already has its values, and a
// transfer goes without this prompt.
void TransactionViewModalController::firstAppearance()
{
    if (d->isEditing || shownTypeIdentifier() == TransactionType::Transfer)
        return;
    // With this object as the timer's context, the call is dropped if the form is closed within
    // the 100 ms.
    QTimer::singleShot(kPopoverDelayMs, this, [this] { showCategoryPopover(); });
}

// Keyboard: the row being typed into stays in sight.

void TransactionViewModalController::scrollFocusedRowIntoView(QWidget* focused)
{
    // The ancestor test discards focus changes elsewhere in the application. Without it, typing in
    // another window would send the loop below through foreign widgets.
    UIBaseTableView* table = tableView();
    if (focused == nullptr || table == nullptr || !isAncestorOf(focused))
        return;
    // Focus lies on the field inside a row, so the search goes up through the parents to the row
    // itself. Only rows with a text field count; focus on a picker or amount row does not scroll
    // the table.
    for (QWidget* w = focused; w != nullptr && w != this; w = w->parentWidget()) {
        if (qobject_cast<UITextEditTableViewCell*>(w) != nullptr ||
            qobject_cast<UIMultiLineTextEditCell*>(w) != nullptr) {
            table->ensureWidgetVisible(w, 0, 0);
            return;
        }
    }
}

// Layout and rotation

void TransactionViewModalController::refreshGui()
{
    // Cuts one rectangle into three: the header takes its height off the top, the footer off the
    // bottom, and the table gets the rest. With an area 700 high, a header of 80 and a footer of
    // 100, the table is left with 520.
    UIBaseTableViewController::refreshGui();
    UIBaseTableView* table = tableView();
    if (!isViewLoaded() || table == nullptr)
        return;

    QRectF frame = standartTableViewFrame();
    const double headerWidth = d->headerView ? d->headerView->width() : frame.width();
    if (d->headerShown && d->headerView) {
        d->headerView->move(int(frame.x() + (frame.width() - headerWidth) / 2), int(frame.y()));
        d->headerView->raise();
        frame.setTop(frame.top() + d->headerHeight);
    }
    // A scheduled transaction has no attachments, and a new one no delete button: the footer
    // then shows nothing, and its room goes to the rows rather than cutting the last of them.
    const bool footerUsed =
        d->attachmentFooterView &&
        ((d->attachmentMenu && !d->attachmentMenu->isHidden()) || d->deleteButton);
    // The menu was asked with isHidden() because that reports only its own hiding. isVisible()
    // would also be false while the footer or the form is off screen, so a footer hidden once here
    // would not come back for the menu.
    if (d->attachmentFooterView)
        d->attachmentFooterView->setVisible(footerUsed);
    if (footerUsed) {
        // The bottom edge is moved up first, so the footer can then start exactly where the table
        // ends.
        frame.setBottom(frame.bottom() - kFooterHeight);
        d->attachmentFooterView->move(int(frame.x() + (frame.width() - headerWidth) / 2),
                                      int(frame.bottom()));
        d->attachmentFooterView->raise();
    }
    // On a sheet lower than header and footer together the subtraction goes below zero, and the
    // table then gets a height of 0 instead of a negative one.
    if (frame.height() < 0)
        frame.setHeight(0);
    table->setFrame(frame);

    // 0 stands for no orientation recorded yet, so the first layout does not count as a turn.
    const int orientation = interfaceOrientation();
    const bool turned = d->lastOrientation != 0 && d->lastOrientation != orientation;
    d->lastOrientation = orientation;
    // Comes last because the anchors are worked out from the rows' positions, which the new table
    // frame has just changed.
    anchorShownPopovers(turned);
}

// Turns the row's place into this view's coordinates, in which the popovers are presented. mapTo()
// requires this view to be an ancestor of the row, so a null or foreign row gives an empty
// rectangle instead.
QRect TransactionViewModalController::popoverAnchorForCell(const QWidget* cell) const
{
    if (cell == nullptr || !isAncestorOf(cell))
        return {};
    const QRectF rect(cell->mapTo(this, QPoint(0, 0)), cell->size());
    return UIConfiguration::popoverViewRect(rect, interfaceOrientation()).toRect();
}

QList<std::pair<PopoverController*, QWidget*>>
TransactionViewModalController::pickerPopovers() const
{
    // The account picker serves both account rows; the selected row says which one it is for.
    QWidget* accountRow = d->cashFlowCell;
    // With no row selected the picker is taken to belong to the first account row.
    if (UIBaseTableView* table = tableView()) {
        if (const auto selected = table->indexPathForSelectedRow()) {
            if (table->cellForRowAtIndexPath(*selected) == d->secondCashFlowCell.data())
                accountRow = d->secondCashFlowCell;
        }
    }
    // Pairs each picker with its row. The amount picker is shared by several rows and goes with
    // currCalcCell, which may be null; the caller checks both halves of a pair.
    return {
        {d->typePopover, d->transactionTypeCell},    {d->amountPopover, d->currCalcCell},
        {d->categoryPopover, d->categoryCell},       {d->datePopover, d->dateCell},
        {d->periodicityPopover, d->periodicityCell}, {d->cashFlowPopover, accountRow},
        {d->assetsPopover, d->assetsCell},           {d->liabilitiesPopover, d->liabilitiesCell},
        {d->classTypePopover, d->classTypeCell},     {d->payeePopover, d->payeeCell},
    };
}

void TransactionViewModalController::anchorShownPopovers(bool orientationTurned)
{
    // The converter is not among the row pickers below, so after a turn it closes and is not
    // opened again.
    if (orientationTurned && d->convertorPopover && d->convertorPopover->isPopoverVisible())
        d->convertorPopover->dismiss(false);
    for (const auto& [popover, row] : pickerPopovers()) {
        if (popover == nullptr || !popover->isPopoverVisible())
            continue;
        // The delayed call runs 100 ms later, when the popover or the row may have been deleted.
        // The guarded pointers are then null, where plain ones would dangle.
        QPointer<PopoverController> guard(popover);
        QPointer<QWidget> anchor(row);
        // Without a turn the picker is presented again straight away at its row's new place. If
        // the row is no longer visible, the picker stays where it was.
        if (!orientationTurned) {
            if (anchor && anchor->isVisible())
                popover->presentPopoverFromRect(popoverAnchorForCell(anchor), this,
                                                arrowDirectionsFor(popover), false);
            continue;
        }
        // On a turn the picker closes at once and returns after the delay. Its anchor is worked
        // out inside the timer call, so it uses the settled layout, and a row that the new layout
        // does not show gets no picker back.
        popover->dismiss(false);
        QTimer::singleShot(kPopoverDelayMs, this, [this, guard, anchor] {
            if (guard && anchor && anchor->isVisible())
                guard->presentPopoverFromRect(popoverAnchorForCell(anchor), this,
                                              arrowDirectionsFor(guard), true);
        });
    }
}

// Memory and closing popovers

void TransactionViewModalController::didReceiveMemoryWarning()
{
    using hiddenpopovers::release;
    release(d->typePopover);
    release(d->categoryPopover);
    release(d->cashFlowPopover);
    release(d->assetsPopover);
    release(d->liabilitiesPopover);
    release(d->periodicityPopover);
    release(d->datePopover);
    release(d->classTypePopover);
    release(d->payeePopover);
    release(d->cameraPopover);
    release(d->convertorPopover);
}

void TransactionViewModalController::hideAllPopover()
{
    UIBaseTableViewController::hideAllPopover();
    // A pointer here is null as long as its picker does not exist, and one that exists may be
    // closed. Both are skipped, so dismiss() is called just for pickers on screen, and the objects
    // themselves are not deleted here.
    for (PopoverController* popover :
         {d->amountPopover.data(), d->typePopover.data(), d->categoryPopover.data(),
          d->cashFlowPopover.data(), d->datePopover.data(), d->periodicityPopover.data(),
          d->assetsPopover.data(), d->liabilitiesPopover.data(), d->classTypePopover.data(),
          d->payeePopover.data(), d->convertorPopover.data()}) {
        if (popover != nullptr && popover->isPopoverVisible())
            popover->dismiss(true);
    }
}

} // namespace dorvask
