/*
 * Edits one imported statement line in a form whose rows are also its working state. loadView
 * builds the rows once and setCurrentState fills them from the line's transaction; from then on
 * the type, accounts and class are read back from the items the rows hold. The shown type decides
 * which rows rowsOfSection returns, and the table callbacks all go through that method.
 * backButtonClick collects the rows' values, hands them to the OFX logic and emits itemSelected if
 * something changed. setCurrentState runs again on each appearance, so it must not overwrite text
 * the user has typed.
 */
#include "ui/import/OfxTransactionViewController.h"

#include "foundation/Formatters.h"
#include "foundation/KeyedObject.h"
#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "import/OfxFileLogic.h"
#include "import/OfxFileParser.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Currency.h"
#include "model/OfxFile.h"
#include "model/OfxTransaction.h"
#include "model/Payee.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "storage/BaseProvider.h"
#include "storage/OpenProfile.h"
#include "storage/SettingsHandler.h"
#include "ui/import/OfxTransactionRepetedTableViewCell.h"
#include "ui/import/OfxTransactionViewControllerPrivate.h"
#include "ui/kit/MoreTableViewCell.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PayeeTableViewCell.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/TextView.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UIDigitsDisplayTableViewCell.h"
#include "ui/kit/UIImageTitleTableViewCell.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIMultiLineTextEditCell.h"
#include "ui/kit/UISearchTextField.h"
#include "ui/kit/UITextEditTableViewCell.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIThemeButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QPixmap>

namespace dorvask {

namespace {

// The table hands the rows it is not given on a reload to its reuse pool, which may delete
// them; the editor keeps its rows for the whole edit (a row the type hides keeps its value).
class RowEditorKeepsRows : public QObject
{
public:
    using QObject::QObject;

    // deleteLater posts a DeferredDelete event to the row, and swallowing that event here cancels
    // the deletion. A direct delete sends no such event, so the rows still go with their parent
    // widget.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::DeferredDelete)
            return true;
        return QObject::eventFilter(watched, event);
    }
};

// Reads a row's value as the wanted entity. A missing cell, an empty row and an item of another
// class all give null, so callers need just one check.
template <class Entity>
std::shared_ptr<Entity> rowEditorObject(const UIBaseTableViewCell* cell)
{
    return cell ? std::dynamic_pointer_cast<Entity>(keyedobject::fromVariant(cell->item()))
                : nullptr;
}

QPixmap rowEditorPixmap(const std::shared_ptr<BaseGuideObject>& object)
{
    if (!object)
        return {};
    const QImage image = object->image();
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

// The returned pointer shares ownership of the provider while pointing at the logic, so the
// provider outlives this screen's use of it. It is null when no profile provider or no logic is
// available.
std::shared_ptr<OfxFileLogic> rowEditorOfxLogic()
{
    std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
    OfxFileLogic* logic = provider ? provider->logicFor<OfxFileLogic, OfxFile>() : nullptr;
    return logic ? std::shared_ptr<OfxFileLogic>(provider, logic) : nullptr;
}

} // namespace

// ---- Shared by the editor's files -------------------------------------------------------------

namespace rowEditor {

// The account must not be null; it is read without a check, and the callers below test it first. A
// missing currency is allowed and gives an empty symbol.
QString accountText(const std::shared_ptr<Balance>& account, double amount)
{
    const std::shared_ptr<Currency> currency = account->currency();
    return QStringLiteral("%1 (%2)").arg(
        account->name(),
        RoundingMethods::bankingRoundingString(amount, currency ? currency->symbol() : QString()));
}

// Sets the row's item, picture and text together, because the item is what the editor later reads
// back as the row's value. A null object clears all three, even if a text was passed.
void showObject(UIImageTitleTableViewCell* cell, const std::shared_ptr<BaseGuideObject>& object,
                const QString& text)
{
    if (!cell)
        return;
    cell->setItem(object ? keyedobject::toVariant(object) : QVariant());
    cell->setImageValue(rowEditorPixmap(object));
    cell->setTextString(object ? text : QString());
}

void showCashAccount(UIImageTitleTableViewCell* cell, const std::shared_ptr<Balance>& account)
{
    if (!account) {
        showObject(cell, nullptr, QString());
        return;
    }
    // A credit card shows what is left to spend, not its sum: a limit of 5000 and a sum of 1200
    // show 3800. Other accounts show their sum as it is.
    const double amount = account->balanceType() == Balance::kCreditCard
                              ? account->limit() - account->sum()
                              : account->sum();
    showObject(cell, account, accountText(account, amount));
}

// Asset and liability accounts show their plain sum, with no credit limit taken into account.
void showValueAccount(UIImageTitleTableViewCell* cell, const std::shared_ptr<Balance>& account)
{
    showObject(cell, account, account ? accountText(account, account->sum()) : QString());
}

} // namespace rowEditor

OfxTransactionViewController::OfxTransactionViewController(const LinePtr& item,
                                                           const BalancePtr& currentBalance,
                                                           QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
    , d(std::make_unique<Private>())
{
    // The line may be null: the title is then left unset, and the later steps that need the line
    // or its transaction check for it.
    d->item = item;
    d->currentBalance = currentBalance;
    d->ofxLogic = rowEditorOfxLogic();
    setControllerType(kControllerTypeFormSheet);
    setShowNavigationItem(true);
    const auto t = item ? item->transaction() : nullptr;
    if (t && t->transactionType())
        setTitleText(t->transactionType()->name());

    // focusChanged reports focus moves in the whole application, so scrollFocusedRowIntoView has
    // to drop widgets outside this screen itself.
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { scrollFocusedRowIntoView(now); });
}

// This body runs before d is released and before QWidget deletes the child rows. Left connected,
// the lambda could be called during that teardown, with the derived part of the object already
// gone.
OfxTransactionViewController::~OfxTransactionViewController()
{
    // The rows give up focus while the widget tree goes; nothing of this screen may hear it.
    disconnect(qApp, nullptr, this, nullptr);
}

OfxTransactionViewController::LinePtr OfxTransactionViewController::item() const
{
    return d->item;
}

// Swaps the line only. The rows keep showing the former one until setCurrentState runs again, and
// what buildCells took from the line, such as the counter-account placeholder, is not rebuilt.
void OfxTransactionViewController::setItem(const LinePtr& item)
{
    d->item = item;
}

OfxFileParser* OfxTransactionViewController::parser() const
{
    return d->parser;
}

// The parser is optional. With none set, backButtonClick makes a temporary one for its single
// call.
void OfxTransactionViewController::setParser(OfxFileParser* parser)
{
    d->parser = parser;
}

OfxTransactionViewController::BalancePtr OfxTransactionViewController::currentBalance() const
{
    return d->currentBalance;
}

void OfxTransactionViewController::setCurrentBalance(const BalancePtr& currentBalance)
{
    d->currentBalance = currentBalance;
}

// Wraps the shared pointer itself, so the receiver of itemSelected works on the same line object
// and not on a copy.
QVariant OfxTransactionViewController::lineToVariant(const LinePtr& line)
{
    return QVariant::fromValue(line);
}

OfxTransactionViewController::LinePtr
OfxTransactionViewController::lineFromVariant(const QVariant& value)
{
    // The stored type must match exactly. Any other variant, an empty one included, gives null
    // with no conversion attempted.
    if (value.metaType() != QMetaType::fromType<LinePtr>())
        return nullptr;
    return value.value<LinePtr>();
}

bool OfxTransactionViewController::isChanged() const
{
    return d->isChanged;
}

// The type is taken from the row and not from the transaction, so the layout follows what the user
// sees. The row must be filled before this is asked; an empty one gives -1.
qint32 OfxTransactionViewController::shownTypeIdentifier() const
{
    const auto type = rowEditorObject<TransactionType>(d->transactionTypeCell);
    return type ? type->identifier() : -1;
}

UIBaseTableViewCell* OfxTransactionViewController::rowNamed(const QString& key) const
{
    // The search goes through the whole widget tree below this screen, so a row is found by its
    // key even after the table has moved it into a container of its own.
    for (UIBaseTableViewCell* cell : findChildren<UIBaseTableViewCell*>()) {
        if (cell->objectName() == key)
            return cell;
    }
    return nullptr;
}

QWidget* OfxTransactionViewController::confirmationHeaderView() const
{
    return d->confirmationHeaderView;
}

// ---- Building ---------------------------------------------------------------------------------

void OfxTransactionViewController::loadView()
{
    // The rows and the header come before the base class sets up its view, so the table callbacks
    // already have something to return. setCurrentState follows later because it writes into these
    // rows.
    buildCells();
    buildConfirmationHeader();
    UIBaseTableViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        UIThemeButton* close =
            UIConfiguration::buttonItemWithText(Strings::text("CloseButtonTitle"));
        close->setObjectName(QStringLiteral("CloseButtonTitle"));
        connect(close, &QAbstractButton::clicked, this, [this] { backButtonClick(); });
        bar->setLeftView(close);
    }
    setCurrentState();
    refreshGui();
}

// Makes every row the form can need, whatever the type, and leaves the choice of visible ones to
// rowsOfSection. Changing the type thus never creates or destroys a row.
void OfxTransactionViewController::buildCells()
{
    auto* keeper = new RowEditorKeepsRows(this);
    const auto keep = [this, keeper](UIBaseTableViewCell* cell, const QString& key) {
        // This screen becomes the parent, so a row that is not in the table still has an owner. It
        // starts hidden because a child outside the table would otherwise be painted over the
        // form.
        cell->setParent(this);
        cell->setObjectName(key);
        cell->installEventFilter(keeper);
        cell->hide();
    };
    // A row whose value is chosen on another screen. Its clear button starts hidden;
    // setCurrentState reveals the one of the category when it applies.
    const auto pickerRow = [&](const QString& key, const QString& placeholderKey) {
        auto* cell = new UIImageTitleTableViewCell(QString());
        keep(cell, key);
        cell->setPlaceholder(Strings::text(placeholderKey.toUtf8().constData()));
        cell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
        cell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::Blue);
        cell->setClearButtonHidden(true);
        return cell;
    };
    // An amount row starts read-only, and setCurrentState opens a single one of them, for
    // transfers only.
    const auto amountRow = [&](const QString& key) {
        auto* cell = new UIDigitsDisplayTableViewCell(QString());
        keep(cell, key);
        cell->setTextString(Strings::text(key.toUtf8().constData()));
        cell->setDecimalPlaces(2);
        cell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::Blue);
        cell->setTextFieldEnabled(false);
        return cell;
    };

    d->transactionTypeCell =
        pickerRow(QStringLiteral("TransactionTypeName"), QStringLiteral("TransactionTypeName"));
    d->categoryCell =
        pickerRow(QStringLiteral("CategoryTypeName"), QStringLiteral("CategoryTypeName"));
    connect(d->categoryCell->clearButton(), &QAbstractButton::clicked, this,
            [this] { categoryClear(); });
    d->sumCell = amountRow(QStringLiteral("SumCellTitle"));
    d->sumCell->setPaleText(true);
    // The direction is read once, at build time. It picks the placeholder for the account on the
    // other side: the one money came from for an incoming line, the one it went to for an outgoing
    // line.
    const bool income = d->item && d->item->income();
    d->secondCashFlowCell = pickerRow(QStringLiteral("SecondCashFlowCell"),
                                      income ? QStringLiteral("CashFlowCellName")
                                             : QStringLiteral("SecondCachFlowCellName"));
    d->secondSumCell = amountRow(QStringLiteral("SecondSumCellTitle"));
    d->assetsCell = pickerRow(QStringLiteral("AssetsCellName"), QStringLiteral("AssetsCellName"));
    d->liabilitiesCell =
        pickerRow(QStringLiteral("LiabilitiesCellName"), QStringLiteral("LiabilitiesCellName"));
    d->interestCell = amountRow(QStringLiteral("InterestTitle"));
    d->interestCell->setValue(0);
    d->interestCell->setPaleText(true);
    d->principalCell = amountRow(QStringLiteral("PrincipalTitle"));
    d->principalCell->setPaleText(true);
    d->extraPaymentCell = amountRow(QStringLiteral("ExtraPaymentTitle"));
    d->extraPaymentCell->setValue(0);
    d->extraPaymentCell->setPaleText(true);

    d->dateCell = new UITextEditTableViewCell(QString());
    keep(d->dateCell, QStringLiteral("DateItem"));
    d->dateCell->setTextString(Strings::text("DateItem"));
    // The statement's date is the bank's; it is shown, never changed here.
    d->dateCell->textField()->setAttribute(Qt::WA_TransparentForMouseEvents);
    d->dateCell->textField()->setFocusPolicy(Qt::NoFocus);
    d->dateCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::None);

    d->classTypeCell = pickerRow(QStringLiteral("ClassTypeName"), QStringLiteral("ClassTypeName"));

    d->payeeCell = new PayeeTableViewCell();
    keep(d->payeeCell, QStringLiteral("PayeeTitle"));
    d->payeeCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::Blue);
    d->payeeCell->setAccessoryButtonShow(true);
    connect(d->payeeCell->clearButton(), &QAbstractButton::clicked, this,
            [this] { clearButtonClick(); });

    d->descriptionCell = new UIMultiLineTextEditCell(QString());
    keep(d->descriptionCell, QStringLiteral("DescriptionCellTitle"));
    d->descriptionCell->setTextString(Strings::text("DescriptionCellTitle"));
    d->descriptionCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::None);
    d->descriptionCell->setClearButtonHidden(true);

    d->moreCell = new MoreTableViewCell(QString());
    keep(d->moreCell, QStringLiteral("MoreControllerTitle"));
    d->moreCell->textLabel()->setText(Strings::text("MoreControllerTitle"));
    d->moreCell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
    d->moreCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::Blue);
    // The section opens as the profile's setting says. Without a provider or settings the cell
    // keeps its own initial state.
    if (std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider()) {
        if (const auto settings = provider->settingsHandler())
            d->moreCell->setOpen(settings->openMoreSectionInTransaction());
    }

    d->checkNumberCell = new UITextEditTableViewCell(QString());
    keep(d->checkNumberCell, QStringLiteral("CheckNumberCellTitle"));
    d->checkNumberCell->setTextString(Strings::text("CheckNumberCellTitle"));

    d->confirmationTransactionCell = new OfxTransactionRepetedTableViewCell(QString());
    keep(d->confirmationTransactionCell, QStringLiteral("ConfirmationTransactionCell"));
    d->confirmationTransactionCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::Blue);
    connect(d->confirmationTransactionCell, &OfxTransactionRepetedTableViewCell::clearButtonClicked,
            this, [this] { confirmationClear(); });
    // The row carries the confirmation object, and backButtonClick reads it back from here.
    // Without a line it gets a null pointer.
    d->confirmationTransactionCell->setItem(d->item ? d->item->confirmationObject()
                                                    : std::shared_ptr<OfxTransaction>());

    // Typing the memo is an edit by itself; connected after the rows are filled.
    connect(d->descriptionCell->textField(), &QPlainTextEdit::textChanged, this, [this] {
        // setPlainText in setCurrentState also emits textChanged. The flag is still false during
        // that first fill, so loading the memo does not count as an edit.
        if (d->textRowsFilled)
            textViewDidChange();
    });
}

void OfxTransactionViewController::buildConfirmationHeader()
{
    const double width = kFormSheetWidth - 2 * indentTableViewBigBorderForSplit() - 15;
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("PossibleDuplicateTransactionTitle"));
    header->resize(int(width), int(kConfirmationHeaderHeight));
    auto* label = new UILabel(header);
    label->setFrame(QRectF(30, 5, width, 25));
    label->setBackgroundColor(Qt::transparent);
    // The form sheet's grouped background is light here, so the header reads like the other
    // form headers: dark text with a pale shadow.
    label->setTextColor(UIConfiguration::modalDarkColor());
    label->setShadowColor(QColor::fromRgbF(1, 1, 1, 0.75F));
    label->setShadowOffset(QPointF(0, 1));
    label->setFont(UIConfiguration::boldSystemFontOfSize(17));
    label->setText(Strings::text("PossibleDuplicateTransactionTitle"));
    // The header stays hidden and parented here until the table asks for it through
    // viewForHeaderInSection.
    header->hide();
    d->confirmationHeaderView = header;
}

// ---- Rows -------------------------------------------------------------------------------------

QList<UIBaseTableViewCell*> OfxTransactionViewController::rowsOfSection(int section) const
{
    QList<UIBaseTableViewCell*> rows;
    const auto add = [&rows](UIBaseTableViewCell* cell) {
        if (cell)
            rows.append(cell);
    };
    const qint32 type = shownTypeIdentifier();
    // Traced for a transfer: the main section holds the type and the counter-account, the sum
    // section both amounts and the date. A repayment has three main rows, then interest,
    // principal, extra payment and date.
    switch (section) {
    case kMainSection:
        add(d->transactionTypeCell);
        switch (type) {
        case TransactionType::Transfer:
            add(d->secondCashFlowCell);
            break;
        case TransactionType::AssetPurchase:
        case TransactionType::AssetSale:
            add(d->categoryCell);
            add(d->assetsCell);
            break;
        case TransactionType::Borrowing:
        case TransactionType::Repayment:
            add(d->categoryCell);
            add(d->liabilitiesCell);
            break;
        case TransactionType::OpeningBalance:
        case TransactionType::BalanceAdjustment:
            // A line the program typed itself is retyped before anything else fits it.
            break;
        default:
            add(d->categoryCell);
            break;
        }
        break;
    case kSumSection:
        if (type == TransactionType::Transfer) {
            add(d->sumCell);
            add(d->secondSumCell);
        } else if (type == TransactionType::Repayment) {
            add(d->interestCell);
            add(d->principalCell);
            add(d->extraPaymentCell);
        } else {
            add(d->sumCell);
        }
        add(d->dateCell);
        break;
    case kMoreSection:
        add(d->moreCell);
        // Closed, the section is just its own switch row; open, it has five rows. The hidden four
        // keep their contents and are still read on closing.
        if (d->moreCell && d->moreCell->open()) {
            add(d->classTypeCell);
            add(d->payeeCell);
            add(d->checkNumberCell);
            add(d->descriptionCell);
        }
        break;
    case kConfirmationSection:
        if (d->item && d->item->hasConfirmation())
            add(d->confirmationTransactionCell);
        break;
    default:
        break;
    }
    return rows;
}

int OfxTransactionViewController::numberOfSectionsInTableView(UIBaseTableView*)
{
    // This tests the same condition as rowsOfSection does for the confirmation row, so the extra
    // section is never counted while it has no row to show.
    return d->item && d->item->hasConfirmation() ? 4 : 3;
}

int OfxTransactionViewController::numberOfRowsInSection(UIBaseTableView*, int section)
{
    return int(rowsOfSection(section).size());
}

UIBaseTableViewCell* OfxTransactionViewController::cellForRowAtIndexPath(UIBaseTableView*,
                                                                         const IndexPath& indexPath)
{
    // A row number past the end gives null through QList::value, and null is returned without
    // being customised.
    UIBaseTableViewCell* cell = rowsOfSection(indexPath.section).value(indexPath.row);
    if (cell)
        customizeCellForRowAtIndexPath(cell, indexPath);
    return cell;
}

double OfxTransactionViewController::heightForRowAtIndexPath(UIBaseTableView*,
                                                             const IndexPath& indexPath)
{
    // The first test matters for an index outside the section: the lookup then gives null, which
    // would equal a missing description row and return the wrong height.
    if (d->descriptionCell &&
        rowsOfSection(indexPath.section).value(indexPath.row) == d->descriptionCell.data())
        return kDescriptionRowHeight;
    return kRowHeight;
}

QWidget* OfxTransactionViewController::viewForHeaderInSection(UIBaseTableView*, int section)
{
    return section == kConfirmationSection ? d->confirmationHeaderView.data() : nullptr;
}

// Must name the same section as viewForHeaderInSection; a header with height 0, or a height with
// no header, would break the layout.
double OfxTransactionViewController::heightForHeaderInSection(UIBaseTableView*, int section)
{
    return section == kConfirmationSection ? kConfirmationHeaderHeight : 0;
}

// ---- Filling the rows -------------------------------------------------------------------------

void OfxTransactionViewController::setCurrentState()
{
    const auto t = d->item ? d->item->transaction() : nullptr;
    if (!t || !d->transactionTypeCell)
        return;
    const bool income = d->item->income();

    // The type row goes first because shownTypeIdentifier, used further down, reads it.
    if (const auto type = t->transactionType())
        rowEditor::showObject(d->transactionTypeCell, type, type->name());
    if (const auto category = t->category())
        rowEditor::showObject(d->categoryCell, category, category->name());

    // The row shows the other side of the transfer. For an incoming line that is the account the
    // money left, cashFlow; for an outgoing line it is secondCashFlow.
    if (t->secondCashFlow())
        rowEditor::showCashAccount(d->secondCashFlowCell,
                                   income ? t->cashFlow() : t->secondCashFlow());
    const qint32 type = shownTypeIdentifier();
    // An incoming transfer may have a cashFlow but no secondCashFlow, which skips the step above
    // and leaves the row empty. The account is then chosen as if the user had picked it; the
    // emptiness test keeps a later pass from choosing again.
    if (t->cashFlow() && income && type == TransactionType::Transfer &&
        !rowEditorObject<Balance>(d->secondCashFlowCell))
        selectSecondCashFlow(t->cashFlow());

    d->sumCell->setValue(t->sum());
    d->secondSumCell->setValue(t->secondSum());

    QString dateText;
    const QDateTime date = t->date();
    // An invalid date leaves the text empty. The day follows the profile's formatters when there
    // are any, the time always the system locale.
    if (date.isValid()) {
        const std::shared_ptr<Formatters> formatters = Formatters::openProfileFormatters();
        const QString day = formatters ? formatters->longDateNoTimeString(date)
                                       : QLocale().toString(date.date(), QLocale::LongFormat);
        dateText =
            QStringLiteral("%1 %2").arg(day, QLocale().toString(date.time(), QLocale::ShortFormat));
    }
    d->dateCell->setItem(QVariant(date));
    d->dateCell->textField()->setText(dateText);

    // Payee, memo and check number are filled once only. They are typed straight into the rows,
    // and a second fill on return from another screen would replace the typing with the
    // transaction's old values.
    if (!d->textRowsFilled) {
        if (const auto payee = t->payee())
            d->payeeCell->setPayee(payee);
        d->descriptionCell->textField()->setPlainText(t->description());
        d->checkNumberCell->textField()->setText(t->checkNumber());
        d->textRowsFilled = true;
    }
    if (const auto classType = t->classType())
        rowEditor::showObject(d->classTypeCell, classType, classType->name());
    if (const auto liability = t->liabilities())
        rowEditor::showValueAccount(d->liabilitiesCell, liability);
    if (const auto asset = t->assets())
        rowEditor::showValueAccount(d->assetsCell, asset);

    // Only one side of a transfer is the user's to set: the other is the bank's amount.
    d->sumCell->setTextFieldEnabled(false);
    d->secondSumCell->setTextFieldEnabled(false);
    if (type == TransactionType::Transfer)
        editableAmountCell()->setTextFieldEnabled(true);

    d->principalCell->setValue(t->principal());
    // The category can be cleared only on a repayment that has one; in every other case the button
    // is hidden.
    d->categoryCell->setClearButtonHidden(
        !(rowEditorObject<Categories>(d->categoryCell) && type == TransactionType::Repayment));
}

// For an incoming transfer the user sets the first amount, for an outgoing one the second. If 100
// arrives from an account in another currency, the sum row is the open one and takes what left
// that account.
UIDigitsDisplayTableViewCell* OfxTransactionViewController::editableAmountCell() const
{
    return d->item && d->item->income() ? d->sumCell.data() : d->secondSumCell.data();
}

// Stores the amount typed for the far side in the transaction. An incoming transfer takes it from
// the sum row; every other line takes the second amount, which for a read-only row is the value
// setCurrentState put there.
void OfxTransactionViewController::takeTypedAmount()
{
    const auto t = d->item ? d->item->transaction() : nullptr;
    if (!t || !d->sumCell)
        return;
    if (shownTypeIdentifier() == TransactionType::Transfer && d->item->income())
        t->setSum(d->sumCell->value());
    else
        t->setSecondSum(d->secondSumCell->value());
}

// ---- Appearance -------------------------------------------------------------------------------

void OfxTransactionViewController::viewWillAppear()
{
    UIBaseTableViewController::viewWillAppear();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    if (!isViewLoaded())
        return;
    // The rows are refreshed before the reload, because the reload asks rowsOfSection, and that
    // depends on the type row.
    setCurrentState();
    if (tableView())
        tableView()->reloadData();
}

void OfxTransactionViewController::refreshGui()
{
    UIBaseTableViewController::refreshGui();
    if (UIBaseTableView* table = tableView(); table && isViewLoaded())
        table->setFrame(standartTableViewFrame());
}

void OfxTransactionViewController::scrollFocusedRowIntoView(QWidget* focused)
{
    UIBaseTableView* table = tableView();
    if (focused == nullptr || table == nullptr || !isAncestorOf(focused))
        return;
    // Focus lands on the field inside a row, so the walk goes up through the parents until it
    // meets the row. Only the three kinds of row with free text are scrolled to; focus elsewhere
    // leaves the table where it is.
    for (QWidget* w = focused; w != nullptr && w != this; w = w->parentWidget()) {
        if (qobject_cast<UITextEditTableViewCell*>(w) != nullptr ||
            qobject_cast<UIMultiLineTextEditCell*>(w) != nullptr ||
            qobject_cast<PayeeTableViewCell*>(w) != nullptr) {
            table->ensureWidgetVisible(w, 0, 0);
            return;
        }
    }
}

// ---- Closing ----------------------------------------------------------------------------------

void OfxTransactionViewController::backButtonClick()
{
    hideAllPopover();
    // Local shared pointers keep the line and its transaction alive to the end, even if a listener
    // of itemSelected replaces the item.
    const auto line = d->item;
    const auto t = line ? line->transaction() : nullptr;
    if (t && d->sumCell) {
        takeTypedAmount();
        std::shared_ptr<Payee> payee = d->payeeCell->payee();
        // A payee picked from the list wins. Typed text matters only without one, and an empty
        // name leaves the payee null.
        if (!payee) {
            const QString typed = d->payeeCell->payeeName();
            if (!typed.isEmpty()) {
                // The import stores it with the line; until then it is only the line's.
                payee = std::make_shared<Payee>();
                payee->setName(typed);
            }
        }
        // The accounts are read from the rows whether or not the current type shows them; an empty
        // row gives null.
        const auto counter = rowEditorObject<Balance>(d->secondCashFlowCell);
        const auto asset = rowEditorObject<Balance>(d->assetsCell);
        const auto liability = rowEditorObject<Balance>(d->liabilitiesCell);
        const auto classType = rowEditorObject<ClassType>(d->classTypeCell);
        const QString checkNumber = d->checkNumberCell->textField()->text();
        const LinePtr confirmation =
            d->confirmationTransactionCell ? d->confirmationTransactionCell->line() : nullptr;
        // A change noted earlier stands, so the comparison runs only while none is known. It has
        // to come before insertDataToTransaction gets the same line, or there might be no
        // difference left to find.
        if (!d->isChanged)
            d->isChanged = OfxFileLogic::checkIsChangedDataToTransaction(
                *line, line->sum(), line->sum(), counter, asset, liability, t->description(), payee,
                classType, checkNumber, confirmation);
        // Both amounts stay doubles all the way: a float would turn 3,333,333.33 into
        // 3,333,333.25.
        const double sum = d->sumCell->value();
        const double secondSum = d->secondSumCell->value();
        const QString memo = d->descriptionCell->textField()->toPlainText();
        if (d->ofxLogic) {
            OfxFileParser helperParser;
            // The helper lives until the end of this block, long enough for the one call that
            // takes it by reference.
            OfxFileParser& parser = d->parser ? *d->parser : helperParser;
            d->ofxLogic->insertDataToTransaction(line, sum, secondSum, counter, asset, liability,
                                                 memo, payee, classType, checkNumber, confirmation,
                                                 parser);
        }
        // An unchanged line closes silently; the listener hears only of real edits.
        if (d->isChanged)
            emit itemSelected(this, lineToVariant(line));
    }
    if (NavigationController* stack = navigationController()) {
        // The pop is done only when this screen is on top, since popping otherwise would remove a
        // different one. With no stack, or another screen on top, closing is left to the base
        // class.
        if (stack->topViewController() == this) {
            stack->popViewController(true);
            return;
        }
    }
    UIBaseTableViewController::backButtonClick();
}

} // namespace dorvask
