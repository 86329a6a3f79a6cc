/*
 * Takes one statement file from reading to storing, in steps started by short timers on the
 * controller's own thread. The first show leads to parseOfxFile, which sets the account, ticks the
 * new lines and fills the table. The parser holds the account and the lines, and the ticks, the
 * account picker and the row editor all work on that shared state. import checks it and may stop
 * at a question; the answer calls import again, while m_accountKindConfirmed and m_needToCheck
 * remember what is settled. importLines then stores the lines and leaves, or rearms the checks
 * when storing fails.
 */
#include "ui/import/OfxFileViewController.h"

#include "foundation/Clock.h"
#include "foundation/Formatters.h"
#include "foundation/KeyedObject.h"
#include "foundation/Log.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "import/OfxFileLogic.h"
#include "import/OfxFileParser.h"
#include "logic/BalanceLogic.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/OfxFile.h"
#include "model/OfxTransaction.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "storage/BaseProvider.h"
#include "ui/accounts/BalanceTableViewCell.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/accounts/SelectBalanceListViewController.h"
#include "ui/import/OfxDuplcateInfoViewController.h"
#include "ui/import/OfxTransactionTableViewCell.h"
#include "ui/import/OfxTransactionViewController.h"
#include "ui/kit/Messager.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomAlertView.h"
#include "ui/kit/UICustomSectionHeader.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIRoundCheckButton.h"
#include "ui/kit/UIThemeButton.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace {

// loadView makes the buttons with these frames, but placeButtons then moves them. What it keeps is
// the sizes, the widths of the upper two being minimums, the top left corner of the cancel button,
// the top of the import button and the gap between the tick buttons.
const QRectF kImportCancelButtonFrame(14, 14, 80, 26);
const QRectF kImportButtonFrame(417, 20, 100, 26);
const QRectF kSelectAllButtonFrame(60, 585, 200, 26);
const QRectF kDeselectAllButtonFrame(280, 585, 200, 26);
const QRectF kImportSectionHeaderFrame(0, 0, 320, 25);
// Below the table, room for the two tick buttons.
constexpr double kImportTableHeightReduction = 30;
// The wait window gets a turn of the event loop to show before the work blocks the thread.
constexpr int kReadDelayMs = 10;
constexpr int kImportDelayMs = 100;
constexpr int kReplaceImportDelayMs = 10;
constexpr int kChangedImportDelayMs = 300;
const QString kEmptyAccountCellIdentifier = QStringLiteral("emptyCashFlowCell");

UICustomSectionHeader* makeImportSectionHeader(const QString& text, QWidget* parent)
{
    auto* header = new UICustomSectionHeader(kImportSectionHeaderFrame, parent);
    header->setText(text);
    header->setShowSum(false);
    if (QAbstractButton* help = header->helpButton())
        help->hide();
    // As a child of the controller the header would otherwise appear with it at the top left,
    // before the table asks for it through viewForHeaderInSection.
    header->hide();
    return header;
}

// The frame's width, or what the title needs with room on both sides when that is more.
double importButtonWidthFor(const UIThemeButton& button, const QRectF& frame)
{
    // The 24 points are split between the two sides of the title. In a frame 100 wide, a title of
    // 60 needs 84 and the button keeps 100, while a title of 90 needs 114 and widens it.
    const double needed =
        std::ceil(QFontMetricsF(button.font()).horizontalAdvance(button.text()) + 24);
    return std::max(frame.width(), needed);
}

UIThemeButton* makeImportButton(const QRectF& frame, const char* key, const QString& name,
                                QWidget* parent)
{
    UIThemeButton* button = UIConfiguration::buttonWithFrame(frame, Strings::text(key));
    button->setParent(parent);
    button->setObjectName(name);
    // Qt hides a widget when its parent changes, so the button has to be shown again after
    // setParent.
    button->show();
    return button;
}

} // namespace

OfxFileViewController::OfxFileViewController(const std::shared_ptr<OfxFile>& ofxFile,
                                             QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Plain, parent)
    , m_ofxFile(ofxFile)
{
    setObjectName(QStringLiteral("OfxFileViewController"));
    setControllerType(kControllerTypeFormSheet);
    setShowNavigationItem(true);
    const QString fileName = m_ofxFile ? m_ofxFile->fileName() : QString();
    setTitleText(fileName);
    // Only a plain name of the documents folder is ever read.
    const QString plainName = QFileInfo(fileName).fileName();
    // A name such as "old/march.ofx" is cut to "march.ofx" before it is joined to the folder. With
    // no file, or a name that ends in a slash, the plain name is empty and the parser gets an
    // empty path instead of one made from the folder alone.
    m_ofxParser = std::make_unique<OfxFileParser>(
        plainName.isEmpty() ? QString() : QDir(BaseProvider::documentsPath()).filePath(plainName));
    m_ofxParser->setFileName(plainName);
    // The methods below treat each of these three as possibly null. Without the file logic
    // importLines counts the import as failed; without the transaction logic the reloads are
    // skipped; without the balance logic a chosen account is not looked up again.
    m_ofxFileLogic = openProfileLogic<OfxFileLogic, OfxFile>();
    m_transactionLogic = openProfileLogic<TransactionLogic, Transaction>();
    m_balanceLogic = openProfileLogic<BalanceLogic, Balance>();
}

OfxFileViewController::~OfxFileViewController() = default;

std::shared_ptr<OfxFile> OfxFileViewController::ofxFile() const
{
    return m_ofxFile;
}

OfxFileParser* OfxFileViewController::ofxParser() const
{
    return m_ofxParser.get();
}

QList<OfxFileViewController::LinePtr> OfxFileViewController::changeArray() const
{
    return m_changeArray;
}

bool OfxFileViewController::isChange() const
{
    return m_isChange;
}

bool OfxFileViewController::replace() const
{
    return m_replace;
}

bool OfxFileViewController::needToCheck() const
{
    return m_needToCheck;
}

UIThemeButton* OfxFileViewController::cancelButton() const
{
    return m_cancelButton;
}

UIThemeButton* OfxFileViewController::importButton() const
{
    return m_importButton;
}

UIThemeButton* OfxFileViewController::selectAllButton() const
{
    return m_selectAllButton;
}

UIThemeButton* OfxFileViewController::deselectAllButton() const
{
    return m_deselectAllButton;
}

UIBaseTableViewCell* OfxFileViewController::emptyCashFlowCell() const
{
    return m_emptyCashFlowCell;
}

BalanceTableViewCell* OfxFileViewController::cashFlowCell() const
{
    return m_cashFlowCell;
}

UICustomSectionHeader* OfxFileViewController::linesHeader() const
{
    return m_sectionHeader2;
}

PopoverController* OfxFileViewController::popoverController() const
{
    return m_popoverController;
}

QString OfxFileViewController::refusalMessage(const StatementRefusal& refusal)
{
    QString reason;
    switch (refusal.kind) {
    case StatementRefusal::BankError:
        // The two-argument form of arg fills both places in one pass, so a percent sign followed
        // by a digit in the bank's own message is not taken for a placeholder.
        reason = Strings::text("OfxFileBankErrorMessage").arg(refusal.code, refusal.message);
        break;
    case StatementRefusal::SeveralStatements:
        reason = Strings::text("OfxParseErrorSeveralStatements");
        break;
    case StatementRefusal::Charset:
        reason = Strings::text("OfxParseErrorCharset");
        break;
    case StatementRefusal::NoAccount:
        reason = Strings::text("OfxFileNoAccountMessage");
        break;
    case StatementRefusal::NoTransactionList:
        reason = Strings::text("OfxFileNoTransactionListMessage");
        break;
    case StatementRefusal::BalancesOnly:
        reason = Strings::text("OfxFileBalancesOnlyMessage");
        break;
    default:
        // Unknown rows take precedence over a single named row. When neither is given the reason
        // stays empty and the user sees the title alone.
        if (refusal.damage == StatementRefusal::UnknownRows)
            reason = Strings::text("OfxFileUnknownRowsMessage");
        else if (!refusal.row.isEmpty())
            reason = Strings::text("OfxParseErrorBadRow").arg(refusal.row);
        break;
    }
    const QString title = Strings::text("OfxParseError");
    return reason.isEmpty() ? title : title + QLatin1Char('\n') + reason;
}

// ---- view -----------------------------------------------------------------------------------

void OfxFileViewController::loadView()
{
    UIBaseTableViewController::loadView();

    m_cancelButton = makeImportButton(kImportCancelButtonFrame, "CancelButtonTitle",
                                      QStringLiteral("cancelButton"), this);
    connect(m_cancelButton, &UIThemeButton::clicked, this,
            &OfxFileViewController::cancelButtonClick);
    m_importButton = makeImportButton(kImportButtonFrame, "OfxImportButtonTitle",
                                      QStringLiteral("importButton"), this);
    connect(m_importButton, &UIThemeButton::clicked, this,
            &OfxFileViewController::importButtonClick);
    m_selectAllButton = makeImportButton(kSelectAllButtonFrame, "SelectAllButton",
                                         QStringLiteral("selectAllButton"), this);
    connect(m_selectAllButton, &UIThemeButton::clicked, this, &OfxFileViewController::selectAll);
    m_deselectAllButton = makeImportButton(kDeselectAllButtonFrame, "DeselectAllButton",
                                           QStringLiteral("deselectAllButton"), this);
    connect(m_deselectAllButton, &UIThemeButton::clicked, this,
            &OfxFileViewController::deselectAll);

    // The account row has two cells, made once here and kept in members: this one for when no
    // account is set, the next for the account in use. cellForRowAtIndexPath returns one or the
    // other and never takes this row from the table's reusable cells.
    m_emptyCashFlowCell = new UIBaseTableViewCell(kEmptyAccountCellIdentifier, this);
    m_emptyCashFlowCell->setObjectName(kEmptyAccountCellIdentifier);
    m_emptyCashFlowCell->textLabel()->setText(Strings::text("CashFlowCellName"));
    m_emptyCashFlowCell->textLabel()->setTextColor(UIConfiguration::systemWhiteColor());
    m_emptyCashFlowCell->textLabel()->setFont(UIConfiguration::systemFontOfSize(17));
    m_emptyCashFlowCell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
    m_emptyCashFlowCell->hide();

    m_cashFlowCell = new BalanceTableViewCell(QStringLiteral("cashFlowCell"), this);
    m_cashFlowCell->setObjectName(QStringLiteral("cashFlowCell"));
    m_cashFlowCell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
    m_cashFlowCell->setshowAvailableSum(true);
    m_cashFlowCell->addStatusButtonTarget(this,
                                          [this](BalanceTableViewCell*) { ofxInfoButtonClick(); });
    m_cashFlowCell->setIndentY(4);
    m_cashFlowCell->hide();

    m_sectionHeader1 = makeImportSectionHeader(Strings::text("CashFlowCellName"), this);
    m_sectionHeader2 = makeImportSectionHeader(Strings::text("TransactionsListTitle"), this);

    // Coming back from the row editor counts as appearing again.
    if (NavigationController* stack = navigationController()) {
        connect(stack, &NavigationController::didShowViewController, this,
                [this](UIBaseViewController* top) {
                    // The signal carries whichever controller has come to the top, the row editor
                    // included, so others must be ignored.
                    if (top == this && !m_leaving)
                        viewWillAppear();
                });
    }
    placeButtons();
}

void OfxFileViewController::refreshGui()
{
    UIBaseTableViewController::refreshGui();
    placeButtons();
}

void OfxFileViewController::resizeEvent(QResizeEvent* event)
{
    UIBaseTableViewController::resizeEvent(event);
    placeButtons();
}

void OfxFileViewController::placeButtons()
{
    // A resize or refresh can come before loadView has made the buttons; there is nothing to place
    // then, and loadView calls this method itself at its end.
    UIBaseTableView* table = tableView();
    if (!table || !m_selectAllButton)
        return;
    QRectF frame = standartTableViewFrame();
    frame.setHeight(std::max(0.0, frame.height() - kImportTableHeightReduction));
    table->setFrame(frame);
    // The tick buttons sit under the table and the import button at the top right, whatever
    // size the sheet has.
    const double y =
        frame.bottom() + (kImportTableHeightReduction - kSelectAllButtonFrame.height()) / 2;
    // The gap is 280 - 260 = 20. In a sheet 540 wide the pair starts at (540 - 400 - 20) / 2 = 60,
    // the place its frame names; under 420 the start stays at 0. Vertically the buttons are
    // centred in the 30 points left free, 2 below the table.
    const double gap = kDeselectAllButtonFrame.left() - kSelectAllButtonFrame.right();
    const double left = std::max(0.0, (width() - kSelectAllButtonFrame.width() * 2 - gap) / 2);
    m_selectAllButton->setGeometry(
        QRectF(left, y, kSelectAllButtonFrame.width(), kSelectAllButtonFrame.height()).toRect());
    m_deselectAllButton->setGeometry(QRectF(left + kSelectAllButtonFrame.width() + gap, y,
                                            kDeselectAllButtonFrame.width(),
                                            kDeselectAllButtonFrame.height())
                                         .toRect());
    // A longer translation widens a button rather than cutting its word.
    if (m_cancelButton)
        m_cancelButton->setGeometry(
            QRectF(kImportCancelButtonFrame.topLeft(),
                   QSizeF(importButtonWidthFor(*m_cancelButton, kImportCancelButtonFrame),
                          kImportCancelButtonFrame.height()))
                .toRect());
    if (m_importButton) {
        // The button keeps 23 points from the right edge and a wider title makes it grow to the
        // left. With a sheet 540 wide and a button of 100 its left is 540 - 100 - 23 = 417, as in
        // its frame.
        const double importWidth = importButtonWidthFor(*m_importButton, kImportButtonFrame);
        m_importButton->setGeometry(QRectF(std::max(0.0, width() - importWidth - 23),
                                           kImportButtonFrame.top(), importWidth,
                                           kImportButtonFrame.height())
                                        .toRect());
    }
}

void OfxFileViewController::reload()
{
    if (UIBaseTableView* table = tableView())
        table->reloadData();
}

void OfxFileViewController::showEvent(QShowEvent* event)
{
    UIBaseTableViewController::showEvent(event);
    // Qt sends a show event each time the widget becomes visible again, for instance after another
    // page covered it. The flag lets only the first one start the read, and a parser already
    // marked as imported is not read here at all.
    if (m_readStarted || m_ofxParser->imported())
        return;
    m_readStarted = true;
    ShellHooks::current()->showWaitWindowWithType(kReadWaitType);
    // The timer is bound to this controller, so the call is dropped if the controller is deleted
    // first. Once it runs, parseOfxFile closes the wait window on both of its ways out.
    QTimer::singleShot(kReadDelayMs, this, &OfxFileViewController::parseOfxFile);
}

void OfxFileViewController::viewWillAppear()
{
    UIBaseTableViewController::viewWillAppear();
    const BalancePtr account = m_ofxParser->balance();
    // The account may have been removed from the store while another page was open. It is then
    // dropped before the reload, because the table asks the parser which account cell to show.
    if (account && m_balanceLogic && !m_balanceLogic->getObject(account->primaryKey()))
        m_ofxParser->setBalance(nullptr);
    reload();
    // An incoming transfer arrives in the statement's account.
    const BalancePtr current = m_ofxParser->balance();
    // The account was read again after the check above, so a removed one is not handed on and the
    // incoming transfers get null in its place. Outgoing transfers, and lines without a
    // transaction or a type, are left as they are.
    for (const LinePtr& line : m_ofxParser->transactions()) {
        const std::shared_ptr<Transaction> t = line->transaction();
        const std::shared_ptr<TransactionType> type = t ? t->transactionType() : nullptr;
        if (type && type->identifier() == TransactionType::Transfer && line->income())
            t->setSecondCashFlow(current);
    }
}

void OfxFileViewController::hideAllPopover()
{
    UIBaseTableViewController::hideAllPopover();
    if (m_popoverController && m_popoverController->isPopoverVisible())
        m_popoverController->dismiss(false);
}

void OfxFileViewController::leave()
{
    // Set before the pop, so that a didShowViewController signal raised on the way out no longer
    // counts as this page appearing again.
    m_leaving = true;
    hideAllPopover();
    if (NavigationController* stack = navigationController())
        stack->popViewController(true);
}

// ---- reading --------------------------------------------------------------------------------

void OfxFileViewController::parseOfxFile()
{
    const std::shared_ptr<ShellHooks> shell = ShellHooks::current();
    // A refused file leaves nothing to work on, so the page closes itself after the reason has
    // been logged and shown.
    if (!m_ofxParser->parse()) {
        logMessage(
            QStringLiteral("Statement file %1 refused: %2")
                .arg(m_ofxParser->fileName(), OfxFileParser::refusalText(m_ofxParser->refusal())));
        Messager::showErrorAlertWihMessage(refusalMessage(m_ofxParser->refusal()));
        shell->hideWaitWindow();
        leave();
        return;
    }
    // An account the parser already has goes through the same steps as one picked by hand, except
    // that fillCashForTransfers is told it is the first. Without one the account row stays empty
    // until the user chooses.
    if (const BalancePtr account = m_ofxParser->balance())
        cashFlowItemSelected(account, true);
    // What is new is what the user came for; the rest waits for a tick of its own.
    m_ofxParser->selectNewLines();
    reload();
    const QDateTime start = m_ofxParser->getdateStart();
    const QDateTime end = m_ofxParser->getdateEnd();
    const std::shared_ptr<Formatters> formatters = Formatters::openProfileFormatters();
    // With a date or the formatters absent the header keeps the plain title it got in loadView.
    if (m_sectionHeader2 && start.isValid() && end.isValid() && formatters) {
        m_sectionHeader2->setText(QStringLiteral("%1 (%2 - %3)")
                                      .arg(Strings::text("TransactionsListTitle"),
                                           formatters->longDateNoTimeString(start),
                                           formatters->longDateNoTimeString(end)));
        m_sectionHeader2->update();
    }
    shell->hideWaitWindow();
}

void OfxFileViewController::cashFlowItemSelected(const BalancePtr& balance, bool first)
{
    // A confirmed account kind holds only for the account it was given for. Choosing the same
    // account again, judged by primary key, keeps the confirmation; any other choice clears it and
    // import may ask again. The comparison has to come before setBalance, which replaces the
    // account it is made with.
    if (!m_ofxParser->balance() || !balance ||
        m_ofxParser->balance()->primaryKey() != balance->primaryKey())
        m_accountKindConfirmed = false;
    m_ofxParser->setBalance(balance);
    if (m_cashFlowCell && balance)
        m_cashFlowCell->setObject(balance, false);
    if (m_ofxFileLogic)
        m_ofxFileLogic->fillCashForTransfers(*m_ofxParser, balance, first);
    reload();
}

// ---- answers --------------------------------------------------------------------------------

void OfxFileViewController::baseViewControllerItemSelected(UIBaseViewController* sender,
                                                           const QVariant& item)
{
    // The account picker, the row editor and the duplicate popover all report here and are told
    // apart by their class. The item is an account from the first and a line from the second.
    if (qobject_cast<SelectBalanceListViewController*>(sender)) {
        const BalancePtr balance =
            std::dynamic_pointer_cast<Balance>(keyedobject::fromVariant(item));
        // An answer that holds no account changes nothing, but the popover is closed either way.
        if (balance)
            cashFlowItemSelected(balance, false);
        if (m_popoverController)
            m_popoverController->dismiss(true);
        setPopover(nullptr);
        return;
    }
    if (qobject_cast<OfxTransactionViewController*>(sender)) {
        const LinePtr line = OfxTransactionViewController::lineFromVariant(item);
        if (line) {
            m_isChange = true;
            // A line edited twice is listed twice. That does no harm, as the list is only walked
            // to tick its lines when the user chooses to import from the question
            // cancelButtonClick asks.
            m_changeArray.append(line);
            // An edited line that is not stored yet is ticked at once, since the user evidently
            // wants it. One already imported is not, because ticking it would bring up the
            // question about replacing stored lines.
            if (!line->imported() && !line->selected())
                line->setSelected(true);
            // Runs the account check and the transfer pass again, since the edit may have made
            // this line an incoming transfer.
            viewWillAppear();
        }
        reload();
        return;
    }
    // The duplicate popup: the lines with candidates now come first, marked.
    reload();
}

void OfxFileViewController::setPopover(PopoverController* popover)
{
    // deleteLater and not delete, because this can be called from inside the picker's own
    // itemSelected signal, while the popover's objects are still in use. Setting the popover
    // already held leaves it alone.
    if (m_popoverController && m_popoverController != popover)
        m_popoverController->deleteLater();
    m_popoverController = popover;
}

QRect OfxFileViewController::rectOfRowInView(const IndexPath& indexPath) const
{
    UIBaseTableView* table = tableView();
    if (!table)
        return {};
    // Gives the place a popover should point at, in this controller's coordinates. When the table
    // has no cell for the row, for example because it is scrolled away, the whole table serves as
    // the anchor.
    if (UIBaseTableViewCell* cell = table->cellForRowAtIndexPath(indexPath))
        return QRect(cell->mapTo(this, QPoint(0, 0)), cell->size());
    return table->geometry();
}

void OfxFileViewController::showAccountPicker()
{
    auto* picker = new SelectBalanceListViewController(0);
    auto* popover = new PopoverController(new NavigationController(picker), this);
    picker->setPopoverController(popover);
    connect(picker, &UIBaseViewController::itemSelected, this,
            &OfxFileViewController::baseViewControllerItemSelected);
    // Stored before it is presented, so that hideAllPopover can reach it and the previous popover
    // is released.
    setPopover(popover);
    popover->presentPopoverFromRect(rectOfRowInView({kAccountSection, 0}), this);
}

void OfxFileViewController::showRowEditor(const LinePtr& line)
{
    NavigationController* stack = navigationController();
    if (!line || !stack)
        return;
    auto* editor = new OfxTransactionViewController(line, m_ofxParser->balance());
    // The editor gets a plain pointer while this controller owns the parser, so the controller
    // must stay alive as long as the editor is on the stack.
    editor->setParser(m_ofxParser.get());
    connect(editor, &UIBaseViewController::itemSelected, this,
            &OfxFileViewController::baseViewControllerItemSelected);
    stack->pushViewController(editor, true);
}

void OfxFileViewController::ofxInfoButtonClick()
{
    auto* info = new OfxDuplcateInfoViewController;
    info->setFileParser(m_ofxParser.get());
    auto* popover = new PopoverController(info, this);
    info->setPopoverController(popover);
    connect(info, &UIBaseViewController::itemSelected, this,
            &OfxFileViewController::baseViewControllerItemSelected);
    setPopover(popover);
    QRect anchor = rectOfRowInView({kAccountSection, 0});
    // Narrows the anchor from the whole account row to the button inside the cell. The button's
    // rectangle is in the content view's coordinates and has to be mapped; an empty one, or a
    // hidden cell, leaves the row as the anchor.
    if (m_cashFlowCell && m_cashFlowCell->isVisible()) {
        const QRectF button = m_cashFlowCell->rectOfxButton();
        if (!button.isEmpty())
            anchor = QRect(m_cashFlowCell->contentView()->mapTo(this, button.topLeft().toPoint()),
                           button.size().toSize());
    }
    popover->presentPopoverFromRect(anchor, this);
}

// ---- ticking --------------------------------------------------------------------------------

void OfxFileViewController::selectAll()
{
    m_ofxParser->selectAll();
    reload();
}

void OfxFileViewController::deselectAll()
{
    // The tick belongs to the line and not to its cell, so the table has to be reloaded for the
    // change to show.
    for (const LinePtr& line : m_ofxParser->transactions())
        line->setSelected(false);
    reload();
}

void OfxFileViewController::checkButtonClick(int row)
{
    const auto& lines = m_ofxParser->transactions();
    if (row < 0 || row >= lines.size())
        return;
    const bool selected = !lines.at(row)->selected();
    lines.at(row)->setSelected(selected);
    // A tick from the row's own box shows already; one asked for otherwise shows on the row.
    UIBaseTableView* table = tableView();
    // A row out of view has no cell to update; cellForRowAtIndexPath gives it the line, and with
    // it the tick, when it is next needed.
    if (auto* cell = table ? qobject_cast<OfxTransactionTableViewCell*>(
                                 table->cellForRowAtIndexPath({kLinesSection, row}))
                           : nullptr) {
        // Without the blocker setChecked would raise valueChanged and run the handler connected in
        // cellForRowAtIndexPath, although the line already has the new value.
        const QSignalBlocker quiet(cell->checkButton());
        cell->checkButton()->setChecked(selected);
    }
}

// ---- importing ------------------------------------------------------------------------------

void OfxFileViewController::importButtonClick()
{
    if (!m_ofxParser->checkSelectedTransaction())
        return;
    ShellHooks::current()->showWaitWindowWithType(kImportWaitType);
    QTimer::singleShot(kImportDelayMs, this, &OfxFileViewController::import);
}

void OfxFileViewController::import()
{
    // This is the way back from the question about replacing. The checks had passed and the flag
    // was cleared before the question was shown, so the answer leads straight to storing.
    if (!m_needToCheck) {
        importLines();
        return;
    }
    const std::shared_ptr<ShellHooks> shell = ShellHooks::current();
    const BalancePtr account = m_ofxParser->balance();
    if (!account) {
        Messager::showErrorAlertWihMessage(Strings::text("TransactionErrorCashFlowText"));
        shell->hideWaitWindow();
        return;
    }
    const StatementAccount statementAccount = m_ofxParser->statementAccount();
    // A confirming answer comes back through import with m_needToCheck still set, so this question
    // is skipped but the line checks below still run.
    if (!m_accountKindConfirmed && statementAccount.typeDiffers(*account)) {
        // One bank may give a checking and a savings account one id: the user says whether
        // this statement belongs where it is about to go.
        shell->hideWaitWindow();
        auto* alert = new UICustomAlertView(QString(),
                                            Strings::text("OfxAccountKindDiffersMessage")
                                                .arg(statementAccount.kindText(), account->name(),
                                                     StatementAccount::kindText(*account)),
                                            Strings::text("CancelButtonTitle"),
                                            {Strings::text("OfxImportButtonTitle")}, this);
        alert->setObjectName(QStringLiteral("accountKindAlert"));
        alert->setTag(kAccountKindAlertTag);
        alert->setDeleteWhenAnswered(true);
        connect(alert, &UICustomAlertView::clickedButtonAtIndex, this,
                [this](int index) { alertViewClickedButtonAtIndex(kAccountKindAlertTag, index); });
        alert->showAlert();
        return;
    }
    bool importedTicked = false;
    for (const LinePtr& line : m_ofxParser->transactions()) {
        // The first line that fails ends the attempt. m_needToCheck is still true at this point,
        // so the next press of the button checks all the lines again.
        if (!OfxFileLogic::checkOfxTransactionBeforeImport(*line)) {
            shell->hideWaitWindow();
            return;
        }
        // One ticked line that is already stored is enough to need the question, but the loop goes
        // on because the remaining lines must still be checked.
        if (line->selected() && line->imported())
            importedTicked = true;
    }
    m_needToCheck = false;
    if (importedTicked) {
        auto* alert = new UICustomAlertView(
            QString(), Strings::text("OfxReplaceDialogText"), QString(),
            {Strings::text("OfxReplaceButtonTite"), Strings::text("OfxSkipButtonTitle")}, this);
        alert->setObjectName(QStringLiteral("replaceAlert"));
        alert->setTag(kReplaceAlertTag);
        alert->setDeleteWhenAnswered(true);
        connect(alert, &UICustomAlertView::clickedButtonAtIndex, this,
                [this](int index) { alertViewClickedButtonAtIndex(kReplaceAlertTag, index); });
        alert->showAlert();
        return;
    }
    // No stored line is ticked, so there is nothing to replace or skip and the file can be marked
    // as imported once its lines are stored.
    m_recordFileAfterImport = true;
    importLines();
}

void OfxFileViewController::importLines()
{
    const std::shared_ptr<ShellHooks> shell = ShellHooks::current();
    const BalancePtr account = m_ofxParser->balance();
    // A missing logic object or account counts as a failed import, just like a refusal by
    // importArray, and takes the same way back to the list.
    const bool stored = m_ofxFileLogic && account &&
                        m_ofxFileLogic->importArray(
                            m_ofxParser->transactions(), m_replace, Clock::now(), account,
                            m_ofxParser->statementAccount(), m_ofxParser->availableBalanceDate(),
                            m_ofxParser->availableBalanceSum());
    if (!stored) {
        // The import has told the user; the lines stay as the store has them, and the next
        // attempt checks them again.
        m_recordFileAfterImport = false;
        m_needToCheck = true;
        shell->hideWaitWindow();
        // Choosing the same account again refreshes its cell and fills the transfers anew, and it
        // reloads the table as well; without an account only the reload is left to do.
        if (account)
            cashFlowItemSelected(account, false);
        reload();
        return;
    }
    // The lines are already stored by now, so a failure to mark the file is only logged and does
    // not undo or stop the import.
    if (m_recordFileAfterImport && !m_ofxParser->createPreferenceOfOFXFile(true))
        logMessage(QStringLiteral("Statement file %1 imported, but not marked as imported")
                       .arg(m_ofxParser->fileName()));
    m_recordFileAfterImport = false;
    reload();
    shell->hideWaitWindow();
    reloadAllTransactions();
    if (m_transactionLogic)
        m_transactionLogic->perform();
    leave();
}

void OfxFileViewController::reloadAllTransactions()
{
    if (!m_transactionLogic)
        return;
    for (const LinePtr& line : m_ofxParser->transactions()) {
        // Only lines marked as imported are reloaded; a new line has no stored transaction to go
        // back to.
        if (line->imported() && line->transaction())
            m_transactionLogic->reloadObject(line->transaction());
    }
}

void OfxFileViewController::cancelButtonClick()
{
    if (!m_isChange) {
        reloadAllTransactions();
        leave();
        return;
    }
    // Button 1 ticks the edited lines and imports them; any other index leaves the page without
    // importing.
    auto* alert = new UICustomAlertView(QString(), Strings::text("OfxTransactionChangeMessage"),
                                        Strings::text("CancelButtonTitle"),
                                        {Strings::text("OfxImportButtonTitle")}, this);
    alert->setObjectName(QStringLiteral("changeAlert"));
    alert->setTag(kChangeAlertTag);
    alert->setDeleteWhenAnswered(true);
    connect(alert, &UICustomAlertView::clickedButtonAtIndex, this,
            [this](int index) { alertViewClickedButtonAtIndex(kChangeAlertTag, index); });
    alert->showAlert();
}

void OfxFileViewController::alertViewClickedButtonAtIndex(int tag, int buttonIndex)
{
    const std::shared_ptr<ShellHooks> shell = ShellHooks::current();
    if (tag == kAccountKindAlertTag) {
        // Any other answer returns to the list. The wait window was closed before the question was
        // asked, and as the kind stays unconfirmed the next attempt asks again.
        if (buttonIndex != 1)
            return;
        m_accountKindConfirmed = true;
        shell->showWaitWindowWithType(kImportWaitType);
        QTimer::singleShot(kImportDelayMs, this, &OfxFileViewController::import);
        return;
    }
    if (tag == kReplaceAlertTag) {
        // Both answers go on to the import: the choice only decides what importArray is told about
        // lines already stored and whether the file is marked afterwards.
        m_replace = buttonIndex == kReplaceButtonIndex;
        // Skip leaves the file's record as it was: its lines imported before stay as stored.
        m_recordFileAfterImport = m_replace;
        shell->showWaitWindowWithType(kImportWaitType);
        QTimer::singleShot(kReplaceImportDelayMs, this, &OfxFileViewController::import);
        return;
    }
    if (tag == kChangeAlertTag) {
        if (buttonIndex == 1) {
            // The edited lines are ticked whatever their state, stored ones included, so import
            // may go on to ask about replacing. as_const keeps the loop from detaching the shared
            // Qt list.
            for (const LinePtr& line : std::as_const(m_changeArray))
                line->setSelected(true);
            shell->showWaitWindowWithType(kImportWaitType);
            QTimer::singleShot(kChangedImportDelayMs, this, &OfxFileViewController::import);
        } else {
            reloadAllTransactions();
            leave();
        }
    }
}

// ---- table ----------------------------------------------------------------------------------

int OfxFileViewController::numberOfSectionsInTableView(UIBaseTableView* tableView)
{
    Q_UNUSED(tableView)
    return 2;
}

int OfxFileViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    if (section == kAccountSection)
        return 1;
    return section == kLinesSection ? int(m_ofxParser->transactions().size()) : 0;
}

UIBaseTableViewCell* OfxFileViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                  const IndexPath& indexPath)
{
    if (indexPath.section == kAccountSection) {
        const BalancePtr account = m_ofxParser->balance();
        if (!account)
            return m_emptyCashFlowCell;
        const bool warning = m_ofxParser->needShowWarningDuplicate();
        m_cashFlowCell->setObject(account, false);
        m_cashFlowCell->setShowOfxWarning(warning);
        // The arrow gives way while the duplicate warning is shown and comes back without it. Both
        // are set on each call because the same cell serves every time.
        m_cashFlowCell->setAccessoryType(
            warning ? UIBaseTableViewCell::AccessoryType::None
                    : UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
        return m_cashFlowCell;
    }
    const auto& lines = m_ofxParser->transactions();
    if (indexPath.row < 0 || indexPath.row >= lines.size())
        return nullptr;
    // The cast holds as long as this identifier is used for no other cell class in the table.
    auto* cell =
        static_cast<OfxTransactionTableViewCell*>(tableView->dequeueReusableCellWithIdentifier(
            OfxTransactionTableViewCell::kReuseIdentifier));
    if (!cell) {
        cell = new OfxTransactionTableViewCell(OfxTransactionTableViewCell::kReuseIdentifier);
        UIRoundCheckButton* check = cell->checkButton();
        // Connected once, when the cell is made, since a reused cell would otherwise gather
        // handlers. The row is read from the tag at the time of the click, because the cell may
        // serve another row by then. The comparison matters because checkButtonClick toggles: a
        // box that was merely set to its line's value would flip the line.
        connect(check, &UIRoundCheckButton::valueChanged, this, [this, check](bool checked) {
            const auto& all = m_ofxParser->transactions();
            const int row = check->tag();
            if (row >= 0 && row < all.size() && all.at(row)->selected() != checked)
                checkButtonClick(row);
        });
    }
    // The tag has to move to the new row before setLine. If setLine changes the box, the handler
    // above finds the line by the tag, and an old tag would make it compare with, and perhaps
    // toggle, the line of another row.
    cell->checkButton()->setTag(indexPath.row);
    cell->setShowDuplicateWarning(m_ofxParser->showDuplicateWarning());
    cell->setLine(lines.at(indexPath.row));
    customizeCellForRowAtIndexPath(cell, indexPath);
    return cell;
}

double OfxFileViewController::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                      const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    return indexPath.section == kAccountSection ? kAccountRowHeight : kLineRowHeight;
}

QWidget* OfxFileViewController::viewForHeaderInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    if (section == kAccountSection)
        return m_sectionHeader1;
    // The headers are made once in loadView and returned as they are, so the period parseOfxFile
    // writes into the second one shows without making a new header.
    return section == kLinesSection ? m_sectionHeader2 : nullptr;
}

double OfxFileViewController::heightForHeaderInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    Q_UNUSED(section)
    return kImportSectionHeaderFrame.height();
}

void OfxFileViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                    const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    if (indexPath.section == kAccountSection) {
        // The picker opens whether or not an account is already set, so the same tap chooses one
        // or changes it.
        showAccountPicker();
        return;
    }
    const auto& lines = m_ofxParser->transactions();
    if (indexPath.row >= 0 && indexPath.row < lines.size())
        showRowEditor(lines.at(indexPath.row));
}

} // namespace dorvask
