/*
 * Lets the user set up a bank connection: bank, sign-on, bank account and the day from which
 * statements are fetched. The chosen values live in Private, while user, password and switch are
 * read from their cells once these exist. Pickers open one at a time in a popover and report
 * through one slot, which routes each result by the sender's type. As soon as bank and sign-on are
 * complete, the form may also ask the bank itself for an account. Save and cancel both emit
 * itemSelected, with settings or an empty value, and then close the form; late answers are
 * dropped.
 */
#include "ui/accounts/DirectConnectSettingsViewController.h"

#include "foundation/Clock.h"
#include "foundation/Formatters.h"
#include "foundation/KeyedObject.h"
#include "foundation/Log.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "logic/OfxAccountsInfo.h"
#include "model/Balance.h"
#include "platform/Analytics.h"
#include "ui/accounts/AccountListViewController.h"
#include "ui/accounts/BankSearchViewController.h"
#include "ui/accounts/DirectConnectInfoButton.h"
#include "ui/accounts/DirectConnectLinks.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/accounts/SelectBalanceListViewController.h"
#include "ui/kit/ItemTableViewCell.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UIDateTimeEditViewController.h"
#include "ui/kit/UIImageTableViewCell.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UISwitchTableViewCell.h"
#include "ui/kit/UITextEditTableViewCell.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIThemeButton.h"

#include <QDateTimeEdit>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QUrl>

#include <algorithm>

namespace dorvask {

namespace {

// Two addresses of one server: the same scheme, host and port (letter case aside) and the same
// path. A password typed for one bank must never travel to another.
bool settingsSameBankAddress(const QString& first, const QString& second)
{
    // Equal texts match without parsing, so two identical entries count as the same even where
    // they are no valid addresses.
    if (first.trimmed() == second.trimmed())
        return true;
    const QUrl a(first.trimmed());
    const QUrl b(second.trimmed());
    if (!a.isValid() || !b.isValid())
        return false;
    const QString scheme = a.scheme().toLower();
    // Lets an https address without a port match the same address with port 443 written out. Using
    // one default for both is enough, since differing schemes fail the comparison anyway.
    const int defaultPort = scheme == QStringLiteral("http") ? 80 : 443;
    return scheme == b.scheme().toLower() && a.host().toLower() == b.host().toLower() &&
           a.port(defaultPort) == b.port(defaultPort) && a.path() == b.path() &&
           a.query() == b.query();
}

// Whether an answer asked with `asked` still belongs to the bank and sign-on the form shows.
bool settingsSameSignOn(const OfxBankInfo& asked, const OfxBankInfo& shown)
{
    // User and password are compared exactly. Typing another password while a request is under way
    // therefore makes its answer count as foreign.
    return asked.primaryKey == shown.primaryKey && asked.fiId == shown.fiId &&
           asked.fiOrg == shown.fiOrg && settingsSameBankAddress(asked.fiUrl, shown.fiUrl) &&
           asked.ofxUser == shown.ofxUser && asked.ofxPassword == shown.ofxPassword;
}

// Cuts a moment down to local midnight, so 17 March 15:40 becomes 17 March 00:00. An invalid date
// stays invalid, which the form uses for "all dates".
QDateTime settingsStartOfDay(const QDateTime& date)
{
    return date.isValid() ? QDateTime(date.toLocalTime().date(), QTime(0, 0)) : QDateTime();
}

} // namespace

// The form's whole state. The widgets are held in QPointers, because the table or Qt's parent
// chain may delete them before this structure goes.
struct DirectConnectSettingsViewController::Private
{
    // The account the form was opened for. It is replaced only after a successful save, whereas
    // chosenAccount follows the picker at once.
    std::shared_ptr<Balance> cashFlow;
    // The account row's account (forms that also pick the account).
    std::shared_ptr<Balance> chosenAccount;
    // Empty until a bank is known. Its user and password are the stored ones; signedOnBank() lays
    // what is typed over them.
    std::optional<OfxBankInfo> bankInfo;
    std::optional<OfxAccount> ofxAccount;
    // Local midnight or invalid, the latter meaning no lower limit.
    QDateTime ofxUpdateFromDate;
    // The starting position of the switch; once the cell exists, the cell's position counts.
    bool useDirectConnect = false;
    // Settled in the constructor and not changed later, so the switch row does not appear halfway
    // through a first setup.
    bool firstUseDirectConnect = false;
    // Whether the form also picks the account; it adds the account row and makes Save write to the
    // database itself.
    bool withChangeCash = false;
    // Set once the form is leaving: nothing that answers later may change it.
    bool closed = false;

    QPointer<UIImageTableViewCell> accountCell;
    QPointer<UITextEditTableViewCell> bankCell;
    QPointer<UITextEditTableViewCell> userCell;
    QPointer<UITextEditTableViewCell> passwordCell;
    QPointer<UITextEditTableViewCell> bankAccountCell;
    QPointer<ItemTableViewCell> updateFromCell;
    QPointer<UISwitchTableViewCell> useDirectConnectCell;

    QPointer<QLabel> privacyLabel;
    QPointer<DirectConnectInfoButton> helpButton;
    QPointer<UIThemeButton> cancelButton;
    QPointer<UIThemeButton> saveButton;

    // At most one picker is open; opening another closes this one first.
    QPointer<PopoverController> currentPopover;
    // The top window carrying the event filter, with its last known orientation, so that a turn
    // can be told from an ordinary resize.
    QPointer<QWidget> watchedWindow;
    bool watchedPortrait = false;

    bool appearanceCounted = false;
    // True while the form's own request to the bank is pending; rows and bank choices are ignored
    // for that time.
    bool pickingBankAccount = false;
    // Tells the answer of the newest own pick from older ones.
    quint64 pickSerial = 0;
};

DirectConnectSettingsViewController::DirectConnectSettingsViewController(
    std::shared_ptr<Balance> cashFlow, const OfxBankInfo& ofxBankInfo, const OfxAccount& ofxAccount,
    const QDateTime& ofxUpdateFromDate, bool useDirectConnect, QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
    , d(std::make_unique<Private>())
{
    d->cashFlow = std::move(cashFlow);
    d->chosenAccount = d->cashFlow;
    // A bank without a name counts as no bank, and further down an account with service type 0 and
    // no id counts as no account. Callers can thus pass default-made values for "not set".
    if (!ofxBankInfo.bankName.isEmpty())
        d->bankInfo = ofxBankInfo;
    if (ofxAccount.serviceType != 0 || !ofxAccount.accountId.isEmpty())
        d->ofxAccount = ofxAccount;
    d->ofxUpdateFromDate = settingsStartOfDay(ofxUpdateFromDate);
    // Has to be decided before the date proposal below, which would make the date valid and the
    // connection look like an existing one.
    d->firstUseDirectConnect = !d->bankInfo && !d->ofxAccount && !d->ofxUpdateFromDate.isValid();
    // An account that is connected for the first time is being connected: the switch is on.
    d->useDirectConnect = d->firstUseDirectConnect || useDirectConnect;

    if (d->cashFlow && d->firstUseDirectConnect) {
        // Statements from the day after the newest transaction the account holds, which the
        // bank would otherwise hand over a second time; never a day in the future.
        if (const auto logic = openProfileLogic<BalanceLogic, Balance>()) {
            const QDateTime newest = logic->getDateLastTransactions(d->cashFlow);
            if (newest.isValid()) {
                // With the newest transaction on 10 May the proposal is 11 May 00:00. If it is
                // still 10 May, that lies ahead, so the current time takes its place and is cut to
                // 10 May 00:00.
                QDateTime proposal = settingsStartOfDay(newest).addDays(1);
                const QDateTime now = Clock::now();
                if (proposal > now)
                    proposal = now;
                d->ofxUpdateFromDate = settingsStartOfDay(proposal);
            }
        }
    }

    setControllerType(kControllerTypeFormSheet);
    setShowNavigationItem(true);
    setTitleText(Strings::text("DirectConnectSettingsCellTitle"));
}

DirectConnectSettingsViewController::~DirectConnectSettingsViewController()
{
    // The window can outlive the form, and eventFilter() reads the state that is about to be
    // destroyed.
    if (d->watchedWindow)
        d->watchedWindow->removeEventFilter(this);
}

std::shared_ptr<Balance> DirectConnectSettingsViewController::cashFlow() const
{
    return d->cashFlow;
}

// A snapshot of the form as it stands, without any checks. Bank and account stay default-made when
// none is set, even if a user or password has been typed.
DirectConnectSettings DirectConnectSettingsViewController::settings() const
{
    DirectConnectSettings result;
    // On a first setup the switch is not shown, but its cell exists and was set to on, so the
    // result is a connection in use.
    result.useDirectConnect =
        d->useDirectConnectCell ? d->useDirectConnectCell->isOn() : d->useDirectConnect;
    if (d->bankInfo)
        result.bankInfo = signedOnBank();
    if (d->ofxAccount)
        result.ofxAccount = *d->ofxAccount;
    result.ofxUpdateFromDate = d->ofxUpdateFromDate;
    return result;
}

bool DirectConnectSettingsViewController::withChangeCash() const
{
    return d->withChangeCash;
}

void DirectConnectSettingsViewController::setWithChangeCash(bool withChangeCash)
{
    if (d->withChangeCash == withChangeCash)
        return;
    d->withChangeCash = withChangeCash;
    // The account row adds a section at the top and shifts the others, so the table has to ask for
    // everything again.
    if (UIBaseTableView* table = tableView(); table && isViewLoaded())
        table->reloadData();
}

bool DirectConnectSettingsViewController::firstUseDirectConnect() const
{
    return d->firstUseDirectConnect;
}

// The one way out with a result: listeners get the settings first, then the form closes.
void DirectConnectSettingsViewController::handBack(const DirectConnectSettings& settings)
{
    // A listener may delete the form while it handles the signal. The guarded pointer notices, and
    // no member is touched afterwards.
    const QPointer<DirectConnectSettingsViewController> self(this);
    emit itemSelected(this, QVariant::fromValue(settings));
    if (self)
        closeController();
}

// The cell is built in every case; null here tells that the form does not show it.
UIImageTableViewCell* DirectConnectSettingsViewController::accountCell() const
{
    return d->withChangeCash ? d->accountCell.data() : nullptr;
}

UITextEditTableViewCell* DirectConnectSettingsViewController::bankCell() const
{
    return d->bankCell;
}

UITextEditTableViewCell* DirectConnectSettingsViewController::userCell() const
{
    return d->userCell;
}

UITextEditTableViewCell* DirectConnectSettingsViewController::passwordCell() const
{
    return d->passwordCell;
}

UITextEditTableViewCell* DirectConnectSettingsViewController::bankAccountCell() const
{
    return d->bankAccountCell;
}

ItemTableViewCell* DirectConnectSettingsViewController::updateFromCell() const
{
    return d->updateFromCell;
}

// Null on a first setup although the cell exists, because the row is then left out.
UISwitchTableViewCell* DirectConnectSettingsViewController::useDirectConnectCell() const
{
    return d->firstUseDirectConnect ? nullptr : d->useDirectConnectCell.data();
}

QLabel* DirectConnectSettingsViewController::privacyLabel() const
{
    return d->privacyLabel;
}

QAbstractButton* DirectConnectSettingsViewController::helpButton() const
{
    return d->helpButton;
}

UIThemeButton* DirectConnectSettingsViewController::cancelButton() const
{
    return d->cancelButton;
}

UIThemeButton* DirectConnectSettingsViewController::saveButton() const
{
    return d->saveButton;
}

// A popover that is still held but no longer visible is reported as none.
PopoverController* DirectConnectSettingsViewController::currentPopover() const
{
    return d->currentPopover && d->currentPopover->isPopoverVisible() ? d->currentPopover.data()
                                                                      : nullptr;
}

bool DirectConnectSettingsViewController::isPickingBankAccount() const
{
    return d->pickingBankAccount;
}

QDateTime DirectConnectSettingsViewController::ofxUpdateFromDate() const
{
    return d->ofxUpdateFromDate;
}

// The single source for which rows exist and where. With the account row and an existing
// connection, section 0 is the account, 1 the five bank rows and 2 the switch; without the account
// row the bank rows become section 0. The table callbacks look places up here and do not assume
// fixed numbers.
QList<QList<DirectConnectSettingsViewController::Row>>
DirectConnectSettingsViewController::sections() const
{
    QList<QList<Row>> result;
    if (d->withChangeCash)
        result.append({Row::Account});
    result.append({Row::Bank, Row::User, Row::Password, Row::BankAccount, Row::UpdateFrom});
    if (!d->firstUseDirectConnect)
        result.append({Row::UseDirectConnect});
    return result;
}

// The reverse lookup; empty when the row is not part of the current layout.
std::optional<IndexPath> DirectConnectSettingsViewController::indexPathOfRow(Row row) const
{
    const QList<QList<Row>> all = sections();
    for (int section = 0; section < all.size(); ++section) {
        const qsizetype index = all.at(section).indexOf(row);
        if (index >= 0)
            return IndexPath{section, int(index)};
    }
    return std::nullopt;
}

// Gives the cell whether or not its row is shown at present, and null before makeRows() has run.
UIBaseTableViewCell* DirectConnectSettingsViewController::cellOfRow(Row row) const
{
    switch (row) {
    case Row::Account:
        return d->accountCell;
    case Row::Bank:
        return d->bankCell;
    case Row::User:
        return d->userCell;
    case Row::Password:
        return d->passwordCell;
    case Row::BankAccount:
        return d->bankAccountCell;
    case Row::UpdateFrom:
        return d->updateFromCell;
    case Row::UseDirectConnect:
        return d->useDirectConnectCell;
    }
    return nullptr;
}

void DirectConnectSettingsViewController::loadView()
{
    UIBaseTableViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        d->cancelButton = UIConfiguration::buttonItemWithText(Strings::text("CancelButtonTitle"));
        connect(d->cancelButton, &QAbstractButton::clicked, this,
                &DirectConnectSettingsViewController::closeButtonClick);
        bar->setLeftView(d->cancelButton);
        d->saveButton = UIConfiguration::buttonItemWithText(Strings::text("SaveButtonTitle"));
        connect(d->saveButton, &QAbstractButton::clicked, this,
                &DirectConnectSettingsViewController::saveButtonClick);
        bar->setRightView(d->saveButton);
    }
    // The reload further down asks for these cells, so they are made before it.
    makeRows();

    d->privacyLabel = new QLabel(Strings::text("PrivacyTitle"), this);
    d->privacyLabel->setObjectName(QStringLiteral("privacyLabel"));
    d->privacyLabel->setAlignment(Qt::AlignCenter);
    QFont bold = d->privacyLabel->font();
    bold.setBold(true);
    bold.setPixelSize(14);
    d->privacyLabel->setFont(bold);
    d->privacyLabel->setStyleSheet(
        QStringLiteral("color: white; background: transparent; text-decoration: underline;"));
    d->privacyLabel->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal; eventFilter() turns a mouse release on it into a tap.
    d->privacyLabel->installEventFilter(this);
    d->privacyLabel->show();

    d->helpButton = new DirectConnectInfoButton(this);
    d->helpButton->setObjectName(QStringLiteral("helpButton"));
    d->helpButton->setCursor(Qt::PointingHandCursor);
    connect(d->helpButton, &QAbstractButton::clicked, this,
            &DirectConnectSettingsViewController::helpButtonClick);
    d->helpButton->show();

    if (UIBaseTableView* table = tableView())
        table->reloadData();
    placePrivacyLine();
}

void DirectConnectSettingsViewController::makeRows()
{
    d->accountCell = new UIImageTableViewCell(QStringLiteral("DirectConnectAccountCell"));
    d->accountCell->setPlaceholder(Strings::text("CashFlowCellName"));
    d->accountCell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
    d->accountCell->setClearButtonHidden(true);

    // Shared look of the four text rows. The cells are made without a parent and get one in the
    // loop at the end.
    const auto textRow = [](const char* titleKey, const QString& identifier,
                            UIBaseTableViewCell::CellStyle style =
                                UIBaseTableViewCell::CellStyle::Default) {
        auto* cell = new UITextEditTableViewCell(style, identifier);
        cell->setTextString(Strings::text(titleKey));
        QFont font = cell->textLabel()->font();
        font.setBold(true);
        font.setPixelSize(17);
        cell->textLabel()->setFont(font);
        return cell;
    };

    // The Subtitle style provides the second label, in which showBank() puts the bank's address.
    d->bankCell = textRow("BankCellTitle", QStringLiteral("DirectConnectBankCell"),
                          UIBaseTableViewCell::CellStyle::Subtitle);
    // The field only displays: the bank comes from the search picker, which a tap on the row
    // opens. The bank account row below works alike.
    d->bankCell->textField()->setUserInteractionEnabled(false);
    d->bankCell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);

    d->userCell = textRow("UserCellTitle", QStringLiteral("DirectConnectUserCell"));
    d->userCell->textField()->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    connect(d->userCell->textField(), &QLineEdit::returnPressed, this,
            &DirectConnectSettingsViewController::userFieldReturn);

    d->passwordCell = textRow("PasswordCellTitle", QStringLiteral("DirectConnectPasswordCell"));
    d->passwordCell->textField()->setEchoMode(QLineEdit::Password);
    d->passwordCell->textField()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoAutoUppercase |
                                                      Qt::ImhNoPredictiveText |
                                                      Qt::ImhSensitiveData);
    connect(d->passwordCell->textField(), &QLineEdit::returnPressed, this,
            &DirectConnectSettingsViewController::passwordFieldReturn);

    d->bankAccountCell =
        textRow("AccountCellTitle", QStringLiteral("DirectConnectBankAccountCell"));
    d->bankAccountCell->textField()->setUserInteractionEnabled(false);
    d->bankAccountCell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);

    d->updateFromCell = new ItemTableViewCell(QStringLiteral("DirectConnectUpdateFromCell"));
    d->updateFromCell->setTitle(Strings::text("UpdateDateCellTitle"));
    d->updateFromCell->setAccessoryType(UIBaseTableViewCell::AccessoryType::None);
    // The clear button takes the date away without opening the date editor.
    connect(d->updateFromCell->clearButton(), &QAbstractButton::clicked, this,
            [this] { setFromDateItem(QDateTime()); });

    d->useDirectConnectCell = new UISwitchTableViewCell(QStringLiteral("DirectConnectSwitchCell"));
    d->useDirectConnectCell->textLabel()->setText(Strings::text("UseDirectConnectCellTitle"));
    d->useDirectConnectCell->setOn(d->useDirectConnect);

    const QList<UIBaseTableViewCell*> rows{
        d->accountCell.data(),         d->bankCell.data(),        d->userCell.data(),
        d->passwordCell.data(),        d->bankAccountCell.data(), d->updateFromCell.data(),
        d->useDirectConnectCell.data()};
    // The table owns the rows it shows; the form keeps the ones it leaves out, out of sight.
    for (UIBaseTableViewCell* cell : rows) {
        cell->setParent(this);
        cell->hide();
    }

    // From now on signedOnBank() takes the sign-on from these fields, so a stored one must be
    // filled in or Save would replace it with empty texts.
    if (d->bankInfo) {
        d->userCell->textField()->setText(d->bankInfo->ofxUser);
        d->passwordCell->textField()->setText(d->bankInfo->ofxPassword);
    }
    showBank();
    showBankAccount();
    showAccount();
    // The date is already held; passing it through again brings the row's text and clear button
    // into line with it.
    setFromDateItem(d->ofxUpdateFromDate);
}

// May run before the rows exist and then does nothing, as makeRows() calls it again.
void DirectConnectSettingsViewController::showBank()
{
    if (!d->bankCell)
        return;
    d->bankCell->textField()->setText(d->bankInfo ? d->bankInfo->bankName : QString());
    if (UILabel* subtitle = d->bankCell->detailTextLabel())
        subtitle->setText(d->bankInfo ? d->bankInfo->fiUrl : QString());
}

void DirectConnectSettingsViewController::showBankAccount()
{
    if (d->bankAccountCell)
        d->bankAccountCell->textField()->setText(
            d->ofxAccount ? d->ofxAccount->getAccountDisplayName() : QString());
}

void DirectConnectSettingsViewController::showAccount()
{
    if (!d->accountCell)
        return;
    const std::shared_ptr<Balance>& account = d->chosenAccount;
    // No account chosen: text and picture are emptied so that the placeholder can stand in the
    // row.
    if (!account) {
        d->accountCell->setTextString(QString());
        d->accountCell->setImageValue(QPixmap());
        return;
    }
    // A card shows what is left of its limit.
    const double amount = account->balanceType() == Balance::kCreditCard
                              ? account->limit() - account->sum()
                              : account->sum();
    const std::shared_ptr<Formatters> formatters = Formatters::openProfileFormatters();
    // Without a profile's formatters the amount falls back to two decimals and no currency symbol.
    const QString shownAmount =
        formatters ? formatters->currencyRoundingString(amount, account->currencySymbol())
                   : QString::number(amount, 'f', 2);
    d->accountCell->setTextString(QStringLiteral("%1: %2").arg(account->name(), shownAmount));
    d->accountCell->setImageValue(QPixmap::fromImage(account->image()));
}

// The way every later change of the date takes, from picker, clear button or makeRows(). It keeps
// the value at midnight and is usable before the row exists, when it just stores the date.
void DirectConnectSettingsViewController::setFromDateItem(const QDateTime& date)
{
    d->ofxUpdateFromDate = settingsStartOfDay(date);
    if (!d->updateFromCell)
        return;
    if (d->ofxUpdateFromDate.isValid()) {
        const std::shared_ptr<Formatters> formatters = Formatters::openProfileFormatters();
        const QString text =
            formatters ? formatters->mediumDateNoTimeString(d->ofxUpdateFromDate)
                       : QLocale().toString(d->ofxUpdateFromDate.date(), QLocale::ShortFormat);
        d->updateFromCell->setText(text, QPixmap());
        d->updateFromCell->setClearButtonHidden(false);
    } else {
        // No date means that statements of all dates are wanted. There is nothing left to clear,
        // so the button goes.
        d->updateFromCell->setText(Strings::text("AllDatesText"), QPixmap());
        d->updateFromCell->setClearButtonHidden(true);
    }
}

// Returns a copy of the chosen bank with the typed user and password. The stored bank information
// is not altered, so this has to be called again for the latest input. Without a bank the copy has
// just the sign-on.
OfxBankInfo DirectConnectSettingsViewController::signedOnBank() const
{
    OfxBankInfo bank = d->bankInfo.value_or(OfxBankInfo());
    if (d->userCell)
        bank.ofxUser = d->userCell->textField()->text();
    if (d->passwordCell)
        bank.ofxPassword = d->passwordCell->textField()->text();
    return bank;
}

int DirectConnectSettingsViewController::numberOfSectionsInTableView(UIBaseTableView* tableView)
{
    Q_UNUSED(tableView)
    return int(sections().size());
}

int DirectConnectSettingsViewController::numberOfRowsInSection(UIBaseTableView* tableView,
                                                               int section)
{
    Q_UNUSED(tableView)
    const QList<QList<Row>> all = sections();
    // A section out of range has no rows; the callbacks below check section and row in the same
    // way before they index the lists.
    return section >= 0 && section < all.size() ? int(all.at(section).size()) : 0;
}

UIBaseTableViewCell*
DirectConnectSettingsViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                           const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    const QList<QList<Row>> all = sections();
    if (indexPath.section < 0 || indexPath.section >= all.size() || indexPath.row < 0 ||
        indexPath.row >= all.at(indexPath.section).size())
        return nullptr;
    UIBaseTableViewCell* cell = cellOfRow(all.at(indexPath.section).at(indexPath.row));
    if (cell)
        customizeCellForRowAtIndexPath(cell, indexPath);
    return cell;
}

double DirectConnectSettingsViewController::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                                    const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    const QList<QList<Row>> all = sections();
    if (indexPath.section < 0 || indexPath.section >= all.size() || indexPath.row < 0 ||
        indexPath.row >= all.at(indexPath.section).size())
        return kRowHeight;
    switch (all.at(indexPath.section).at(indexPath.row)) {
    case Row::Account:
        return kAccountRowHeight;
    case Row::Bank:
        return kBankRowHeight;
    default:
        return kRowHeight;
    }
}

void DirectConnectSettingsViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                                  const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    // While the form asks the bank itself its rows wait for the answer.
    if (d->closed || d->pickingBankAccount)
        return;
    const QList<QList<Row>> all = sections();
    if (indexPath.section < 0 || indexPath.section >= all.size() || indexPath.row < 0 ||
        indexPath.row >= all.at(indexPath.section).size())
        return;
    // The parameter hides the member function of the same name, hence the explicit this.
    if (UIBaseTableViewCell* cell = this->tableView()->cellForRowAtIndexPath(indexPath))
        cell->setSelected(false, true);
    switch (all.at(indexPath.section).at(indexPath.row)) {
    case Row::Account:
        openAccountPicker();
        break;
    case Row::Bank:
        openBankSearch();
        break;
    case Row::BankAccount:
        // The bank lists its accounts only for a sign-on, so all three are required first. The
        // checks stop at the first gap, and the user sees one alert.
        if (checkBank(true) && checkUser(true) && checkPassword(true))
            openBankAccountPicker();
        break;
    case Row::UpdateFrom:
        openDatePicker();
        break;
    case Row::UseDirectConnect:
        // A tap anywhere on the row flips the switch, not only one on the switch itself.
        if (d->useDirectConnectCell)
            d->useDirectConnectCell->setOn(!d->useDirectConnectCell->isOn(), true);
        break;
    case Row::User:
        if (d->userCell)
            d->userCell->textField()->becomeFirstResponder();
        break;
    case Row::Password:
        if (d->passwordCell)
            d->passwordCell->textField()->becomeFirstResponder();
        break;
    }
}

void DirectConnectSettingsViewController::userFieldReturn()
{
    // The user id leads on to an empty password; otherwise return ends the typing.
    if (d->passwordCell && d->passwordCell->textField()->text().isEmpty()) {
        d->passwordCell->textField()->becomeFirstResponder();
        return;
    }
    if (d->userCell)
        d->userCell->resignFirstResponder();
}

// Return in the password field completes the sign-on, so it is also the moment to look for the
// account without being asked.
void DirectConnectSettingsViewController::passwordFieldReturn()
{
    if (d->passwordCell)
        d->passwordCell->resignFirstResponder();
    tryGetNewBankInfo();
}

// Forms without the account row pass, because there the caller decides what the settings belong
// to.
bool DirectConnectSettingsViewController::checkAccount(bool showMessage)
{
    if (!d->withChangeCash || d->chosenAccount)
        return true;
    if (showMessage) {
        // With nothing chosen the cell's text is normally empty, and the row's title then names
        // what is missing.
        QString shown = d->accountCell ? d->accountCell->textString() : QString();
        if (shown.isEmpty())
            shown = Strings::text("CashFlowCellName");
        ShellHooks::current()->showAlertWithMessage(Strings::text("ErrorEmptyItem").arg(shown));
    }
    return false;
}

bool DirectConnectSettingsViewController::checkBank(bool showMessage)
{
    if (d->bankInfo)
        return true;
    if (showMessage)
        ShellHooks::current()->showAlertWithMessage(
            Strings::text("ErrorEmptyItem").arg(Strings::text("BankCellTitle")));
    return false;
}

// Once the cell exists only its text counts, so a user that was deleted there is missing even if
// one is stored. Before the view loads the stored user decides. checkPassword() follows the same
// rule.
bool DirectConnectSettingsViewController::checkUser(bool showMessage)
{
    if (d->userCell && !d->userCell->textField()->text().isEmpty())
        return true;
    if (!d->userCell && d->bankInfo && !d->bankInfo->ofxUser.isEmpty())
        return true;
    if (showMessage) {
        ShellHooks::current()->showAlertWithMessage(
            Strings::text("ErrorEmptyItem").arg(Strings::text("UserCellTitle")));
        // The cursor goes to the empty field, so that the user can type right after the alert.
        if (d->userCell)
            d->userCell->textField()->becomeFirstResponder();
    }
    return false;
}

bool DirectConnectSettingsViewController::checkPassword(bool showMessage)
{
    if (d->passwordCell && !d->passwordCell->textField()->text().isEmpty())
        return true;
    if (!d->passwordCell && d->bankInfo && !d->bankInfo->ofxPassword.isEmpty())
        return true;
    if (showMessage) {
        ShellHooks::current()->showAlertWithMessage(
            Strings::text("ErrorEmptyItem").arg(Strings::text("PasswordCellTitle")));
        if (d->passwordCell)
            d->passwordCell->textField()->becomeFirstResponder();
    }
    return false;
}

bool DirectConnectSettingsViewController::checkBankAccount(bool showMessage)
{
    if (d->ofxAccount)
        return true;
    if (showMessage)
        ShellHooks::current()->showAlertWithMessage(
            Strings::text("ErrorEmptyItem").arg(Strings::text("AccountCellTitle")));
    return false;
}

bool DirectConnectSettingsViewController::checkUpdateFrom(bool showMessage)
{
    // No date is fine and means all dates. Today passes at any hour, since the date is held at
    // midnight: at 09:00 on 10 May, 10 May 00:00 is already past.
    if (!d->ofxUpdateFromDate.isValid() || d->ofxUpdateFromDate <= Clock::now())
        return true;
    if (showMessage) {
        ShellHooks::current()->showAlertWithMessage(Strings::text("ErrorIncorrectDate"));
        // Scrolls to the row and selects it, so that the date in question is in view.
        if (const std::optional<IndexPath> place = indexPathOfRow(Row::UpdateFrom);
            place && tableView()) {
            tableView()->scrollToRowAtIndexPath(*place);
            tableView()->selectRowAtIndexPath(*place);
        }
    }
    return false;
}

// With the switch off the connection is not used, and gaps in the form are accepted. Otherwise the
// checks follow the order of the rows and end at the first failure.
bool DirectConnectSettingsViewController::checkData()
{
    const bool on = d->useDirectConnectCell ? d->useDirectConnectCell->isOn() : d->useDirectConnect;
    if (!on)
        return true;
    return checkAccount(true) && checkBank(true) && checkUser(true) && checkPassword(true) &&
           checkBankAccount(true) && checkUpdateFrom(true);
}

void DirectConnectSettingsViewController::saveButtonClick()
{
    if (d->closed)
        return;
    if (!checkData())
        return;
    // One snapshot serves both the database and the listeners, so they cannot receive different
    // values.
    const DirectConnectSettings result = settings();
    // Only a form that picks its account writes to the database. In the other case the receiver of
    // the signal gets the settings to deal with.
    if (d->withChangeCash) {
        // Nothing to store the settings into, whatever the switch says.
        if (!checkAccount(true))
            return;
        const std::shared_ptr<Balance> account = d->chosenAccount;
        const auto logic = openProfileLogic<BalanceLogic, Balance>();
        // Without the logic nothing can be stored; the form stays open with all input.
        if (!logic) {
            ShellHooks::current()->showErrorAlertWihMessage(
                Strings::text("ErrorWorkDatabaseMessage"));
            return;
        }
        // The account keeps everything else it has; only the bank connection changes. A save
        // that did not go through has told the user why, and the form stays as typed.
        const bool stored = logic->saveObject(
            account, account->name(), account->imageName(), account->description(),
            account->currency(), account->sum(), account->limit(), false,
            account->incomeCategoryArray(), account->outcomeCategoryArray(),
            account->useReconcile(), result.useDirectConnect, result.bankInfo, result.ofxAccount,
            result.ofxUpdateFromDate);
        if (!stored)
            return;
        // Replaced after the write went through, so a failed save leaves cashFlow() at the former
        // account.
        d->cashFlow = account;
    }
    if (d->userCell)
        d->userCell->resignFirstResponder();
    if (d->passwordCell)
        d->passwordCell->resignFirstResponder();
    handBack(result);
}

void DirectConnectSettingsViewController::closeButtonClick()
{
    if (d->closed)
        return;
    if (d->userCell)
        d->userCell->resignFirstResponder();
    if (d->passwordCell)
        d->passwordCell->resignFirstResponder();
    const QPointer<DirectConnectSettingsViewController> self(this);
    // An empty value tells listeners that the form was cancelled, in contrast to the settings
    // handBack() sends.
    emit itemSelected(this, QVariant());
    if (self)
        closeController();
}

void DirectConnectSettingsViewController::closeController()
{
    // Set before anything is dismissed, so that signals raised on the way find a form that no
    // longer reacts.
    d->closed = true;
    // An own pick still under way answers nobody now.
    ++d->pickSerial;
    // The pending answer will carry an old serial and return before it resets this flag, so it is
    // reset here.
    d->pickingBankAccount = false;
    closeCurrentPopover();
    NavigationController* stack = navigationController();
    // A form pushed onto a stack goes back one level. As the first controller, or without a stack,
    // it is the modal itself and is dismissed as a whole.
    if (stack && !stack->viewControllers().isEmpty() && stack->viewControllers().first() != this) {
        stack->popViewController(true);
        return;
    }
    if (!ModalPresenter::current()->dismissModal(this, true))
        logMessage(QStringLiteral("Direct connect settings: the form is not shown modally"));
}

void DirectConnectSettingsViewController::privacyLabelTap()
{
    DirectConnectLinks::open(DirectConnectLinks::privacyAddress());
}

void DirectConnectSettingsViewController::helpButtonClick()
{
    DirectConnectLinks::open(DirectConnectLinks::helpAddress());
}

// Shared by the bank, bank account and account pickers. The picker is wrapped in a navigation
// stack with a hidden bar and then in a popover, and its choice arrives in
// baseViewControllerItemSelected().
void DirectConnectSettingsViewController::presentPicker(UIBaseViewController* picker, Row row,
                                                        const QSize& size)
{
    closeCurrentPopover();
    auto* stack = new NavigationController(picker);
    stack->setNavigationBarHidden(true);
    auto* popover = new PopoverController(stack, this);
    picker->setPopoverController(popover);
    popover->setPopoverContentSize(size);
    connect(picker, &UIBaseViewController::itemSelected, this,
            &DirectConnectSettingsViewController::baseViewControllerItemSelected);
    connect(popover, &UIPopover::popoverDidDismiss, this, [this, popover] {
        // Compared before clearing, because another popover may have taken the place by the time
        // this one reports its end.
        if (d->currentPopover == popover)
            d->currentPopover = nullptr;
        // Deferred, since the popover is still emitting the signal that led here.
        popover->deleteLater();
    });
    d->currentPopover = popover;
    UIBaseTableViewCell* cell = cellOfRow(row);
    // A row that is scrolled away or not shown cannot serve as anchor; the form's own area takes
    // over.
    if (cell && cell->isVisible())
        popover->presentPopoverFromRect(cell->rect(), cell, UIPopover::ArrowDirection::Left, true);
    else
        popover->presentPopoverFromRect(rect(), this, UIPopover::ArrowDirection::Left, true);
    watchOrientation();
}

void DirectConnectSettingsViewController::openBankSearch()
{
    if (d->userCell)
        d->userCell->resignFirstResponder();
    if (d->passwordCell)
        d->passwordCell->resignFirstResponder();
    presentPicker(new BankSearchViewController, Row::Bank, QSize(kPopoverWidth, kPopoverHeight));
}

void DirectConnectSettingsViewController::openBankAccountPicker()
{
    if (d->userCell)
        d->userCell->resignFirstResponder();
    if (d->passwordCell)
        d->passwordCell->resignFirstResponder();
    auto* picker = new AccountListViewController;
    // The picker asks with the sign-on as typed now and returns the same data through bankInfo(),
    // which bankAccountChosen() compares with the form as it is by then.
    picker->setBankInfo(signedOnBank());
    presentPicker(picker, Row::BankAccount, QSize(kPopoverWidth, kPopoverHeight));
}

void DirectConnectSettingsViewController::openDatePicker()
{
    // An open start becomes today before the picker is made, so picker and row begin with the same
    // valid day.
    if (!d->ofxUpdateFromDate.isValid())
        setFromDateItem(Clock::now());
    closeCurrentPopover();
    auto* picker = new UIDateTimeEditViewController(d->ofxUpdateFromDate);
    picker->setShowTime(false);
    // Statements cannot come from days that have not been yet.
    picker->datePicker()->setMaximumDateTime(Clock::now());
    // Differs from presentPicker() in that the date editor sits in the popover directly, without a
    // navigation stack, and adopts the popover itself.
    auto* popover = new PopoverController(picker, this);
    picker->adoptPopover(popover);
    connect(picker, &UIBaseViewController::itemSelected, this,
            &DirectConnectSettingsViewController::baseViewControllerItemSelected);
    connect(popover, &UIPopover::popoverDidDismiss, this, [this, popover] {
        if (d->currentPopover == popover)
            d->currentPopover = nullptr;
        popover->deleteLater();
    });
    d->currentPopover = popover;
    UIBaseTableViewCell* cell = d->updateFromCell;
    if (cell && cell->isVisible())
        popover->presentPopoverFromRect(cell->rect(), cell, UIPopover::ArrowDirection::Left, true);
    else
        popover->presentPopoverFromRect(rect(), this, UIPopover::ArrowDirection::Left, true);
    watchOrientation();
}

void DirectConnectSettingsViewController::openAccountPicker()
{
    presentPicker(new SelectBalanceListViewController(0), Row::Account,
                  QSize(kPopoverWidth, kPopoverHeight));
}

void DirectConnectSettingsViewController::closeCurrentPopover()
{
    PopoverController* popover = d->currentPopover;
    // Cleared before the dismissal, so the popoverDidDismiss handler and any nested call find no
    // open popover and do not dismiss it twice.
    d->currentPopover = nullptr;
    if (!popover)
        return;
    popover->dismiss(true);
    // The dismiss handler may have requested the deletion too; Qt carries out repeated requests
    // for one object just once.
    popover->deleteLater();
}

void DirectConnectSettingsViewController::hideAllPopover()
{
    UIBaseTableViewController::hideAllPopover();
    closeCurrentPopover();
}

// Receives the results of all pickers and tells them apart by the sender's class. An item of
// another type than expected is passed on as empty or ignored, so that a cancelled pick changes
// nothing.
void DirectConnectSettingsViewController::baseViewControllerItemSelected(
    UIBaseViewController* sender, const QVariant& item)
{
    if (d->closed)
        return;
    if (auto* picker = qobject_cast<AccountListViewController*>(sender)) {
        bankAccountChosen(picker->bankInfo(), item.canConvert<OfxAccount>()
                                                  ? std::optional(item.value<OfxAccount>())
                                                  : std::nullopt);
        return;
    }
    if (qobject_cast<UIDateTimeEditViewController*>(sender)) {
        if (item.canConvert<QDateTime>())
            setFromDateItem(item.toDateTime());
        return;
    }
    if (qobject_cast<SelectBalanceListViewController*>(sender)) {
        // The cast gives null for anything that is not a Balance, and accountChosen() then only
        // closes the popover.
        accountChosen(std::dynamic_pointer_cast<Balance>(keyedobject::fromVariant(item)));
        return;
    }
    if (qobject_cast<BankSearchViewController*>(sender)) {
        bankChosen(item.canConvert<OfxBankInfo>() ? std::optional(item.value<OfxBankInfo>())
                                                  : std::nullopt);
    }
}

void DirectConnectSettingsViewController::bankChosen(const std::optional<OfxBankInfo>& bank)
{
    if (d->closed || d->pickingBankAccount)
        return;
    closeCurrentPopover();
    if (!bank)
        return;
    // A new bank, even the same one again, never keeps an account of the bank before.
    d->ofxAccount.reset();
    showBankAccount();
    // A password belongs to the server it was given for: a bank at another address starts
    // without one, whether it was stored or typed here.
    if (d->bankInfo && !settingsSameBankAddress(d->bankInfo->fiUrl, bank->fiUrl) && d->passwordCell)
        d->passwordCell->textField()->clear();
    // Follows the address comparison above, which still needs the bank before.
    d->bankInfo = *bank;
    if (bank->isDemoBankInfo()) {
        const QString filler = DirectConnectLinks::demoSignOnText();
        // Only empty fields are filled; whatever the user has typed stays.
        if (d->userCell && d->userCell->textField()->text().isEmpty())
            d->userCell->textField()->setText(filler);
        if (d->passwordCell && d->passwordCell->textField()->text().isEmpty())
            d->passwordCell->textField()->setText(filler);
    }
    showBank();
    if (UIBaseTableView* table = tableView())
        table->reloadData();
    // If the new bank kept a complete sign-on, its accounts are asked for at once. A password
    // cleared above makes this call end without a request.
    tryGetNewBankInfo();
}

void DirectConnectSettingsViewController::bankAccountChosen(
    const OfxBankInfo& askedBank, const std::optional<OfxAccount>& account)
{
    closeCurrentPopover();
    if (d->closed || !account)
        return;
    // An account listed for another bank or sign-on than the one shown does not belong here.
    if (!d->bankInfo || !settingsSameSignOn(askedBank, signedOnBank()))
        return;
    // Reached only if the sign-on shown is still the one the list was asked with, so bank and
    // account belong together.
    d->ofxAccount = *account;
    showBankAccount();
    if (UIBaseTableView* table = tableView())
        table->reloadData();
}

void DirectConnectSettingsViewController::accountChosen(const std::shared_ptr<Balance>& account)
{
    closeCurrentPopover();
    if (d->closed || !account)
        return;
    d->chosenAccount = account;
    showAccount();
}

// Tries to find the bank account unprompted once bank, user and password are there. An account
// already chosen is left alone, and nothing runs while another request is pending.
void DirectConnectSettingsViewController::tryGetNewBankInfo()
{
    if (d->closed || d->pickingBankAccount || d->ofxAccount)
        return;
    // Called without messages, because the user has not asked for anything and an incomplete form
    // is normal at this point.
    if (!checkBank(false) || !checkUser(false) || !checkPassword(false))
        return;
    // A copy of the question is kept, to be compared with the form when the answer arrives.
    const OfxBankInfo asked = signedOnBank();
    d->pickingBankAccount = true;
    // Each request takes a new number. If request 1 is pending and closeController() raises the
    // counter to 2, the answer still carries 1 and is dropped.
    const quint64 serial = ++d->pickSerial;
    setRowsTakeInput(false);
    ofxaccount::getAccountsInfoAsync(
        asked, this,
        [this, serial, asked](const std::optional<QList<OfxAccount>>& accounts,
                              const std::optional<BankError>&) {
            if (serial != d->pickSerial)
                return;
            // Input is given back before the answer is judged, so an empty or failed one does not
            // leave the rows locked.
            d->pickingBankAccount = false;
            setRowsTakeInput(true);
            // A refusal or an empty answer leaves the choice to the user, silently.
            if (d->closed || !accounts || accounts->isEmpty() || d->ofxAccount)
                return;
            if (!d->bankInfo || !settingsSameSignOn(asked, signedOnBank()))
                return;
            // With several accounts the last one listed is put in; the row still lets the user
            // pick another.
            d->ofxAccount = accounts->last();
            showBankAccount();
            if (UIBaseTableView* table = tableView())
                table->reloadData();
        });
}

// Disabling a Qt widget disables its children as well, so the fields and the switch in the table
// are blocked along with the taps.
void DirectConnectSettingsViewController::setRowsTakeInput(bool take)
{
    if (UIBaseTableView* table = tableView())
        table->setEnabled(take);
}

void DirectConnectSettingsViewController::watchOrientation()
{
    QWidget* window = this->window();
    // A dialog is a window of its own but can have a parent, so the climb goes on until it reaches
    // the outermost window, whose shape is what matters.
    while (window->parentWidget())
        window = window->parentWidget()->window();
    // The filter moves along if the form has come into another window; otherwise it is not
    // installed again.
    if (d->watchedWindow != window) {
        if (d->watchedWindow)
            d->watchedWindow->removeEventFilter(this);
        d->watchedWindow = window;
        window->installEventFilter(this);
    }
    // Taken anew each time a picker opens, as the basis for the next comparison.
    d->watchedPortrait = window->height() > window->width();
}

bool DirectConnectSettingsViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == d->watchedWindow && event->type() == QEvent::Resize) {
        // The window turned: the picker's anchor no longer stands where it did.
        auto* window = static_cast<QWidget*>(watched);
        const bool portrait = window->height() > window->width();
        // Only a change between upright and wide closes the picker: from 1000 x 700 to 900 x 700
        // it stays, at 600 x 700 it goes.
        if (portrait != d->watchedPortrait) {
            d->watchedPortrait = portrait;
            closeCurrentPopover();
        }
        // The resize is only observed; the window must still handle it itself.
        return false;
    }
    if (watched == d->privacyLabel && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A release counts only with the left button and inside the label, so a press can be
        // called off by moving away.
        if (mouse->button() == Qt::LeftButton && d->privacyLabel->rect().contains(mouse->pos())) {
            privacyLabelTap();
            return true;
        }
    }
    return UIBaseTableViewController::eventFilter(watched, event);
}

void DirectConnectSettingsViewController::viewWillAppear()
{
    UIBaseTableViewController::viewWillAppear();
    // Counted once per opening, when the user gets to see the form.
    if (!d->appearanceCounted) {
        d->appearanceCounted = true;
        Analytics::instance().logEvent(QStringLiteral("Preference Direct Connect"));
    }
}

void DirectConnectSettingsViewController::refreshGui()
{
    UIBaseTableViewController::refreshGui();
    // The rows end above the privacy line.
    if (UIBaseTableView* table = tableView()) {
        QRectF frame = standartTableViewFrame();
        // In a very low form the line's upper edge could lie above the table's top; the maximum
        // then leaves a height of zero and not a negative one.
        frame.setBottom(std::max(frame.top(), height() - kPrivacyLineBottomOffset - 4));
        table->setFrame(frame);
    }
    placePrivacyLine();
}

// Works from the form's current size and is called after loading and on each refresh, so the line
// stays at the bottom edge.
void DirectConnectSettingsViewController::placePrivacyLine()
{
    const double w = width();
    const double h = height();
    const double top = h - kPrivacyLineBottomOffset;
    if (d->privacyLabel) {
        d->privacyLabel->setGeometry(QRectF(0, top, w, kPrivacyLineHeight).toRect());
        // Raised above the table, which could otherwise cover the label and take its clicks; the
        // help button is treated the same.
        d->privacyLabel->raise();
    }
    if (d->helpButton) {
        const double side = DirectConnectInfoButton::kSize;
        d->helpButton->setGeometry(
            QRectF(w - kHelpButtonRightOffset, top + (kPrivacyLineHeight - side) / 2, side, side)
                .toRect());
        d->helpButton->raise();
    }
}

} // namespace dorvask
