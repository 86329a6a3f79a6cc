/*
 * Collects an account name, an amount and a day in a three-row form and hands them to the profile
 * list, which decides whether the proof holds. loadView() builds the label, the buttons and the
 * cells, and refreshGui() fits the table under the label. The cells themselves hold the input: the
 * keypad reports through the delegate methods and the date editor through itemSelected, each
 * result is written into its cell, and resetButtonTap() reads all three back. Both ways out emit
 * itemSelected first and dismiss the sheet afterwards.
 */
#include "app/ForgotPasswordViewController.h"

#include "foundation/Clock.h"
#include "foundation/Formatters.h"
#include "foundation/KeyedObject.h"
#include "foundation/Log.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "model/UserAccount.h"
#include "storage/AccountDataProvider.h"
#include "storage/OpenProfile.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIDateTimeEditViewController.h"
#include "ui/kit/UIDigitsDisplayTableViewCell.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UINumberInputViewController.h"
#include "ui/kit/UITextEditTableViewCell.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIThemeButton.h"

#include <QDateTimeEdit>
#include <QFontMetrics>

namespace dorvask {

namespace {

// The sheet as it is laid out: a form sheet with its buttons at the top and the explanation
// between them and the rows.
constexpr int kSheetWidth = 540;
constexpr int kSheetHeight = 620;
const QRectF kCloseButtonFrame(23, 20, 100, 26);
const QRectF kResetButtonFrame(377, 20, 140, 26);
const QRectF kTextLabelFrame(30, 66, 480, 100);
// Taken off the standard table height in refreshGui(), since the rows share the sheet with the
// buttons and the explanation.
constexpr double kTableHeightReserve = 400;
// Only a bound for measuring the wrapped text, large enough not to limit it; the label gets the
// measured height.
constexpr double kTextLabelMaxHeight = 10000;

} // namespace

ForgotPasswordViewController::ForgotPasswordViewController(QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
{
    setControllerType(kControllerTypeFormSheet);
    resize(kSheetWidth, kSheetHeight);
}

ForgotPasswordViewController::~ForgotPasswordViewController() = default;

UILabel* ForgotPasswordViewController::textLabel() const
{
    return m_textLabel;
}

UIThemeButton* ForgotPasswordViewController::closeButton() const
{
    return m_closeButton;
}

UIThemeButton* ForgotPasswordViewController::resetButton() const
{
    return m_resetButton;
}

UITextEditTableViewCell* ForgotPasswordViewController::accountCell() const
{
    return m_accountCell;
}

UIDigitsDisplayTableViewCell* ForgotPasswordViewController::sumCell() const
{
    return m_sumCell;
}

UITextEditTableViewCell* ForgotPasswordViewController::dateCell() const
{
    return m_dateCell;
}

PopoverController* ForgotPasswordViewController::amountPopover() const
{
    return m_amountPopover;
}

PopoverController* ForgotPasswordViewController::datePopover() const
{
    return m_datePopover;
}

void ForgotPasswordViewController::loadView()
{
    UIBaseTableViewController::loadView();

    m_textLabel = new UILabel(Strings::text("ForgotText"), this);
    m_textLabel->setWordWrap(true);
    m_textLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_textLabel->setBackgroundColor(Qt::transparent);
    m_textLabel->setShadowOffset(QPointF(0, 1));
    m_textLabel->setTextColor(UIConfiguration::titleStringColor());
    m_textLabel->setShadowColor(UIConfiguration::titleStringShadowColor());
    m_textLabel->setFont(UIConfiguration::barTitleFont());
    // The label keeps its place and takes the height its text needs at its width.
    const QRect needed =
        QFontMetrics(m_textLabel->font())
            .boundingRect(QRect(0, 0, int(kTextLabelFrame.width()), int(kTextLabelMaxHeight)),
                          Qt::AlignHCenter | Qt::TextWordWrap, m_textLabel->text());
    m_textLabel->setFrame(
        QRectF(kTextLabelFrame.topLeft(), QSizeF(kTextLabelFrame.width(), needed.height())));
    m_textLabel->show();

    m_closeButton =
        UIConfiguration::buttonWithFrame(kCloseButtonFrame, Strings::text("CloseButtonTitle"));
    m_resetButton =
        UIConfiguration::buttonWithFrame(kResetButtonFrame, Strings::text("ResetPassword"));
    // Changing a widget's parent hides it, so each button has to be shown again after setParent();
    // raise() puts it above the sheet's other children.
    for (UIThemeButton* button : {m_closeButton.data(), m_resetButton.data()}) {
        button->setParent(this);
        button->show();
        button->raise();
    }
    connect(m_closeButton, &UIThemeButton::clicked, this,
            &ForgotPasswordViewController::closeButtonTap);
    connect(m_resetButton, &UIThemeButton::clicked, this,
            &ForgotPasswordViewController::resetButtonTap);

    // The cells must exist before reloadData(), because cellForRowAtIndexPath() hands out these
    // members and creates nothing itself.
    buildCells();
    if (UIBaseTableView* table = tableView()) {
        table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        table->reloadData();
    }
}

void ForgotPasswordViewController::buildCells()
{
    m_accountCell = new UITextEditTableViewCell(QStringLiteral("ForgotAccount"), this);
    m_accountCell->setTextString(Strings::text("CashFlowCellName"));

    m_sumCell = new UIDigitsDisplayTableViewCell(QStringLiteral("ForgotSum"), this);
    m_sumCell->setTextString(Strings::text("SumCellTitle"));
    m_sumCell->setDecimalPlaces(kSumDecimalPlaces);
    m_sumCell->setValue(0);
    m_sumCell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);

    m_dateCell = new UITextEditTableViewCell(QStringLiteral("ForgotDate"), this);
    m_dateCell->setTextString(Strings::text("DateItem"));
    // The day comes only from the date editor.
    m_dateCell->textField()->setUserInteractionEnabled(false);
    m_dateCell->textField()->setClearButtonWhileEditing(false);
    m_dateCell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
}

void ForgotPasswordViewController::refreshGui()
{
    UIBaseTableViewController::refreshGui();
    UIBaseTableView* table = tableView();
    // The label and the buttons exist only after loadView(), so an earlier refresh leaves the
    // layout alone.
    if (!table || !m_textLabel || !m_closeButton)
        return;
    const QRectF standard = standartTableViewFrame();
    const QRectF label = m_textLabel->frame();
    // With the button at 20 to 46 and a label from 66 to 146, the table starts at 146 + (66 - 46)
    // - 20 = 146. A longer explanation moves it down by the same amount.
    const QRectF close = m_closeButton->geometry();
    // Below the explanation by the gap that separates it from the buttons, less the gap the
    // grouped table leaves above its first row.
    const double top = label.bottom() + (label.top() - close.bottom()) - close.top();
    // The clamp keeps the height from going negative: a standard height of 300 less the reserve of
    // 400 gives 0.
    table->setFrame(QRectF(standard.x(), top, standard.width(),
                           std::max(0.0, standard.height() - kTableHeightReserve)));
}

int ForgotPasswordViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    // The row count follows from the last row's index, 2 + 1 = 3, so a row added after the day
    // needs this line changed as well as a case in cellForRowAtIndexPath().
    Q_UNUSED(tableView)
    return section == 0 ? kDateRow + 1 : 0;
}

// Each row has one fixed cell that lives as long as the sheet keeps it. Cells are not made anew on
// a reload, so what the user entered survives reloadData().
UIBaseTableViewCell* ForgotPasswordViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                         const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    switch (indexPath.row) {
    case kAccountRow:
        return m_accountCell;
    case kSumRow:
        return m_sumCell;
    case kDateRow:
        return m_dateCell;
    default:
        return nullptr;
    }
}

// The rectangle is in the table's own coordinates, because both popovers are presented relative to
// tableView(). It is empty when the table or the cell does not exist.
QRect ForgotPasswordViewController::rowRect(int row) const
{
    UIBaseTableView* table = tableView();
    UIBaseTableViewCell* cell = table ? table->cellForRowAtIndexPath({0, row}) : nullptr;
    if (!cell)
        return {};
    return QRect(cell->mapTo(table, QPoint(0, 0)), cell->size());
}

// The amount and day rows stay selected while their popover is open and are deselected when it
// ends; the name row has no popover and is deselected at once.
void ForgotPasswordViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                           const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    switch (indexPath.row) {
    case kSumRow:
        showAmountInput();
        break;
    case kDateRow:
        showDateEditor();
        break;
    default:
        // The name is typed in place.
        deselectRows();
        break;
    }
}

void ForgotPasswordViewController::showAmountInput()
{
    // Ends typing in the name field first, so that the field does not keep the input focus while
    // the keypad is open.
    if (m_accountCell)
        m_accountCell->resignFirstResponder();
    // A popover left from an earlier tap is replaced. Deletion is deferred, and the member is
    // pointed at the new popover below before the old one goes.
    if (m_amountPopover)
        m_amountPopover->deleteLater();
    auto* input = new UINumberInputViewController;
    input->setMaximumFractionDigits(kSumDecimalPlaces);
    // The keypad starts from the amount already in the row, so opening it again continues from the
    // last entry.
    input->setValue(m_sumCell->value());
    input->setDelegate(this);
    m_amountPopover = new PopoverController(input, this);
    // A click outside ends the input as Done does.
    input->adoptPopover(m_amountPopover);
    m_amountPopover->presentPopoverFromRect(rowRect(kSumRow), tableView(),
                                            UIPopover::ArrowDirection::Left, true);
}

void ForgotPasswordViewController::showDateEditor()
{
    if (m_accountCell)
        m_accountCell->resignFirstResponder();
    if (m_datePopover)
        m_datePopover->deleteLater();
    // The editor starts from the day held in the cell's item; before the first choice the item
    // holds none and toDateTime() gives an invalid value.
    auto* editor = new UIDateTimeEditViewController(m_dateCell->item().toDateTime());
    // Recovery proves a transaction that happened, so no later day can be chosen.
    editor->datePicker()->setMaximumDateTime(Clock::now());
    editor->setShowTime(false);
    connect(editor, &UIBaseViewController::itemSelected, this,
            &ForgotPasswordViewController::baseViewControllerItemSelected);
    m_datePopover = new PopoverController(editor, this);
    editor->adoptPopover(m_datePopover);
    // Dismissal itself clears the row's selection, whether or not a day was picked. The amount row
    // does this in its Done handler instead.
    connect(m_datePopover, &UIPopover::popoverDidDismiss, this,
            &ForgotPasswordViewController::deselectRows);
    const QRect anchor =
        UIConfiguration::popoverViewRect(QRectF(rowRect(kDateRow)), interfaceOrientation())
            .toRect();
    m_datePopover->presentPopoverFromRect(anchor, tableView(), UIPopover::ArrowDirection::Left,
                                          true);
}

void ForgotPasswordViewController::deselectRows()
{
    UIBaseTableView* table = tableView();
    if (!table)
        return;
    // With no row selected there is nothing to clear, so this can be called more than once for the
    // same popover.
    if (const std::optional<IndexPath> selected = table->indexPathForSelectedRow()) {
        if (UIBaseTableViewCell* cell = table->cellForRowAtIndexPath(*selected))
            cell->setSelected(false, true);
    }
}

// Copies the keypad's current value into the row on each reported key, so the row follows the
// entry before Done confirms it.
void ForgotPasswordViewController::numberInputViewControllerItemClick(
    UINumberInputViewController* sender)
{
    if (sender && m_sumCell)
        m_sumCell->setValue(sender->currentValue());
}

void ForgotPasswordViewController::numberInputViewControllerDoneItemClick(QWidget* sender)
{
    // Done takes value(), the keypad's result, where the key handler above takes currentValue(). A
    // sender of another type leaves the amount unchanged, but the popover is closed all the same.
    if (auto* input = qobject_cast<UINumberInputViewController*>(sender); input && m_sumCell)
        m_sumCell->setValue(input->value());
    deselectRows();
    if (m_amountPopover) {
        m_amountPopover->dismiss(true);
        // The keypad is still inside its own key handler.
        m_amountPopover->deleteLater();
        // Cleared at once, so amountPopover() answers null without waiting for the deferred
        // deletion.
        m_amountPopover = nullptr;
    }
}

void ForgotPasswordViewController::baseViewControllerItemSelected(UIBaseViewController* sender,
                                                                  const QVariant& item)
{
    if (!qobject_cast<UIDateTimeEditViewController*>(sender) || !m_dateCell)
        return;
    const QDateTime date = item.toDateTime();
    // An invalid date leaves the earlier day and its text in place.
    if (!date.isValid())
        return;
    // The item carries the date that resetButtonTap() reads; the text set below is for display
    // only and is never parsed back.
    m_dateCell->setItem(date);
    // The open profile's formatters are preferred. Without them the sheet makes its own on first
    // use and keeps them for later picks. Holding the shared pointer in a local keeps the
    // formatters alive while the reference below is used.
    std::shared_ptr<Formatters> open = Formatters::openProfileFormatters();
    if (!open && !m_formatters)
        m_formatters = std::make_unique<Formatters>();
    const Formatters& formatters = open ? *open : *m_formatters;
    m_dateCell->textField()->setText(formatters.longDateNoTimeString(date));
}

void ForgotPasswordViewController::resetButtonTap()
{
    // The cast gives null both when there is no provider and when it is of another type, so one
    // test covers the two cases.
    auto* list = dynamic_cast<AccountDataProvider*>(OpenProfile::accountProvider().get());
    if (list == nullptr) {
        logMessage(QStringLiteral("A PIN was to be recovered while no profile list is open"));
        ShellHooks::current()->showAlertWithMessage(
            Strings::text("ForgotMessageTransactionNotFound"));
        return;
    }
    // A missing cell counts as an empty name, a zero amount or an invalid day, and the list is
    // left to judge the proof.
    const QString name = m_accountCell ? m_accountCell->textField()->text() : QString();
    const double sum = m_sumCell ? m_sumCell->value() : 0;
    const QDateTime day = m_dateCell ? m_dateCell->item().toDateTime() : QDateTime();
    // A proof that did not hold has been told by the list; the sheet keeps what was typed.
    if (!list->resetLastAccountPassword(name, sum, day))
        return;
    // A receiver of itemSelected may delete this sheet during the emit. The guarded pointer turns
    // null in that case, and the dismissal, which needs a live sheet, is skipped.
    const QPointer<ForgotPasswordViewController> self(this);
    emit itemSelected(this, keyedobject::toVariant(list->lastAccount()));
    if (self)
        ModalPresenter::current()->dismissModal(this, false);
}

void ForgotPasswordViewController::closeButtonTap()
{
    const QPointer<ForgotPasswordViewController> self(this);
    // The empty variant tells receivers that the sheet was closed without a recovered profile. The
    // sheet may be gone after this call, hence the test that follows.
    emit itemSelected(this, QVariant());
    if (self)
        ModalPresenter::current()->dismissModal(this, true);
}

} // namespace dorvask
