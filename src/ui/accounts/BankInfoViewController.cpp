/*
 * Shows and edits the connection details of one bank in a five-row form, or only displays them
 * when the bank is a preset. The rows are created in the constructor, before any table asks for
 * them, and hold the typed text until a save reads it back. Saving runs the checks, which also
 * trim the fields, then copies the rows into a bank record and hands it to the logic object to add
 * or update. Only after a successful write is the result announced through itemSelected and the
 * screen left. Whether a bank was passed in decides between update and add, and a finished flag
 * stops a second save.
 */
#include "ui/accounts/BankInfoViewController.h"

#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/OfxBankInfoLogic.h"
#include "platform/Analytics.h"
#include "ui/accounts/DirectConnectInfoButton.h"
#include "ui/accounts/DirectConnectLinks.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UITextEditTableViewCell.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIThemeButton.h"

#include <QPointer>

#include <array>

namespace dorvask {

namespace {

constexpr int kBankRowTitleFontSize = 17;

struct BankRowSpec
{
    const char* identifier;
    const char* title;
    Qt::InputMethodHints hints;
};

// One entry per row, indexed by the row number. The order has to agree with the Row constants and
// with the values array in makeCells(), since all three are matched by position alone. If
// kRowCount grew without a new entry here, the last entry would be filled with null strings.
const std::array<BankRowSpec, BankInfoViewController::kRowCount>& bankRowSpecs()
{
    static const std::array<BankRowSpec, BankInfoViewController::kRowCount> specs = {{
        {"BankNameCell", "BankCellTitle", Qt::ImhNone},
        {"FIIdCell", "FIIDCellTitle", Qt::ImhNoAutoUppercase},
        {"FIOrgCell", "FIOrgCellTitle", Qt::ImhNoAutoUppercase},
        {"FIUrlCell", "FIUrlCellTitle", Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase},
        {"FIBrokerIdCell", "FIBrokerIdCellTitle", Qt::ImhNoAutoUppercase},
    }};
    return specs;
}

// Only spaces and tabs count as padding: other white space is left to the user.
QString bankInfoTrimmed(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto padding = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && padding(text.at(begin)))
        ++begin;
    while (end > begin && padding(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Matches the prefix in any letter case. An https address does not match, because its fifth
// character is "s" and not ":", and neither does an address typed without a scheme.
bool bankInfoIsPlainHttp(const QString& address)
{
    return address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
}

} // namespace

struct BankInfoViewController::Private
{
    std::shared_ptr<OfxBankInfoLogic> logic;
    // Empty for a bank not yet stored; a successful save fills it.
    std::optional<OfxBankInfo> ofxBankInfo;
    // Guarded pointers, because a table that takes a row may destroy it before this screen goes;
    // such a row then reads as null here.
    std::array<QPointer<UITextEditTableViewCell>, kRowCount> cells;
    QPointer<UIThemeButton> saveButton;
    QPointer<UIThemeButton> cancelButton;
    QPointer<DirectConnectInfoButton> infoButton;
    // Set by a successful save or by closing; from then on saveButtonClick() does nothing.
    bool finished = false;
};

BankInfoViewController::BankInfoViewController(const std::optional<OfxBankInfo>& ofxBankInfo,
                                               QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
    , d(std::make_unique<Private>())
{
    d->logic = openProfileLogic<OfxBankInfoLogic, OfxBankInfo>();
    d->ofxBankInfo = ofxBankInfo;
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
    setTitleText(ofxBankInfo && !ofxBankInfo->bankName.isEmpty() ? ofxBankInfo->bankName
                                                                 : Strings::text("BankCellTitle"));
    // Must come after the bank is stored in d, as the rows take their text and their read-only
    // state from it.
    makeCells();
}

BankInfoViewController::~BankInfoViewController()
{
    // Rows the table never took are still ours.
    for (const QPointer<UITextEditTableViewCell>& cell : d->cells) {
        // A row with a parent is left alone, since Qt deletes children with their parent and a
        // delete here would compete with that ownership.
        if (cell && !cell->parent())
            delete cell.data();
    }
}

std::optional<OfxBankInfo> BankInfoViewController::ofxBankInfo() const
{
    return d->ofxBankInfo;
}

// A new bank has no stored record and so is editable.
bool BankInfoViewController::isReadOnly() const
{
    return d->ofxBankInfo && d->ofxBankInfo->isPreset();
}

OfxBankInfoLogic* BankInfoViewController::ofxBankInfoLogic() const
{
    return d->logic.get();
}

QList<UITextEditTableViewCell*> BankInfoViewController::cells() const
{
    QList<UITextEditTableViewCell*> list;
    for (const QPointer<UITextEditTableViewCell>& cell : d->cells)
        list.append(cell);
    return list;
}

UITextEditTableViewCell* BankInfoViewController::cell(Row row) const
{
    // Table code casts plain integers to Row, so the range is checked before indexing. Callers
    // have to expect null, both for a bad row and for a row already destroyed.
    return row >= 0 && row < kRowCount ? d->cells[std::size_t(row)].data() : nullptr;
}

QString BankInfoViewController::rowText(Row row) const
{
    const UITextEditTableViewCell* rowCell = cell(row);
    return rowCell ? rowCell->textField()->text() : QString();
}

UIThemeButton* BankInfoViewController::saveButton() const
{
    return d->saveButton;
}

UIThemeButton* BankInfoViewController::cancelButton() const
{
    return d->cancelButton;
}

DirectConnectInfoButton* BankInfoViewController::infoButton() const
{
    return d->infoButton;
}

void BankInfoViewController::makeCells()
{
    const OfxBankInfo shown = d->ofxBankInfo.value_or(OfxBankInfo());
    // Same order as bankRowSpecs(); swapping two entries would show a value under the wrong title.
    const std::array<QString, kRowCount> values = {shown.bankName, shown.fiId, shown.fiOrg,
                                                   shown.fiUrl, shown.fiBrokerId};
    for (int row = 0; row < kRowCount; ++row) {
        const BankRowSpec& spec = bankRowSpecs()[std::size_t(row)];
        auto* rowCell = new UITextEditTableViewCell(QString::fromLatin1(spec.identifier));
        rowCell->setTextString(Strings::text(spec.title));
        rowCell->textLabel()->setFont(UIConfiguration::boldSystemFontOfSize(kBankRowTitleFontSize));
        UITextField* field = rowCell->textField();
        field->setObjectName(QString::fromLatin1(spec.identifier));
        field->setInputMethodHints(spec.hints);
        field->setText(values[std::size_t(row)]);
        field->setReadOnly(isReadOnly());
        field->setUserInteractionEnabled(!isReadOnly());
        rowCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::None);
        d->cells[std::size_t(row)] = rowCell;
    }
}

// ---- Checks ---------------------------------------------------------------------------------

bool BankInfoViewController::checkNotEmpty(Row row)
{
    UITextEditTableViewCell* rowCell = cell(row);
    if (!rowCell)
        return false;
    UITextField* field = rowCell->textField();
    field->setText(bankInfoTrimmed(field->text()));
    if (!field->text().isEmpty())
        return true;
    ShellHooks::current()->showAlertWithMessage(
        Strings::text("ErrorEmptyItem").arg(Strings::text(bankRowSpecs()[std::size_t(row)].title)));
    field->becomeFirstResponder();
    return false;
}

bool BankInfoViewController::checkBankName()
{
    if (!checkNotEmpty(kBankNameRow))
        return false;
    // A new bank may share a name; a stored one must not take another stored bank's name.
    const QString name = rowText(kBankNameRow);
    // Comparing with the stored name first keeps a bank from clashing with itself when its name
    // was not changed.
    if (d->ofxBankInfo && name != d->ofxBankInfo->bankName && d->logic &&
        d->logic->isExistBankInfoWithBankName(name)) {
        ShellHooks::current()->showAlertWithMessage(
            Strings::text("ErrorDublicateItem").arg(Strings::text("BankCellTitle")));
        return false;
    }
    return true;
}

bool BankInfoViewController::checkFIId()
{
    return checkNotEmpty(kFiIdRow);
}

bool BankInfoViewController::checkFIOrg()
{
    return checkNotEmpty(kFiOrgRow);
}

bool BankInfoViewController::checkFIUrl()
{
    return checkNotEmpty(kFiUrlRow);
}

bool BankInfoViewController::checkData()
{
    // Stops at the first failure, so the user gets one alert at a time. The broker id is not
    // checked and may stay empty.
    return checkBankName() && checkFIId() && checkFIOrg() && checkFIUrl();
}

// ---- Actions --------------------------------------------------------------------------------

void BankInfoViewController::saveButtonClick()
{
    // checkData() stands last because it changes fields and shows alerts, which must not happen
    // for a preset bank or after the screen has finished.
    if (isReadOnly() || d->finished || !d->logic || !checkData())
        return;
    resignKeyboard();
    // Starting from the stored record keeps whatever it holds beyond the five rows; a new bank
    // starts from make().
    OfxBankInfo bank = d->ofxBankInfo.value_or(OfxBankInfo::make());
    bank.bankName = rowText(kBankNameRow);
    bank.fiId = rowText(kFiIdRow);
    bank.fiOrg = rowText(kFiOrgRow);
    bank.fiUrl = rowText(kFiUrlRow);
    // The other four rows were trimmed by their checks; this one has no check, so it is trimmed
    // here.
    bank.fiBrokerId = bankInfoTrimmed(rowText(kFiBrokerIdRow));
    Analytics::instance().logEvent(QStringLiteral("Add New OfxBank"),
                                   {{QStringLiteral("bankName"), bank.bankName},
                                    {QStringLiteral("fiId"), bank.fiId},
                                    {QStringLiteral("fiOrg"), bank.fiOrg},
                                    {QStringLiteral("fiUrl"), bank.fiUrl},
                                    {QStringLiteral("fiBrokerId"), bank.fiBrokerId}});
    // A failed write was told to the user and stored nothing; what was typed stays for another
    // try.
    if (!(d->ofxBankInfo ? d->logic->editObject(bank) : d->logic->addObject(bank)))
        return;
    // Both are set before the signal goes out, so a slot calling ofxBankInfo() gets the saved
    // bank, and a save triggered meanwhile is ignored.
    d->ofxBankInfo = bank;
    d->finished = true;
    // Stored as typed, but the bank will refuse every sign-on sent there: say so now rather
    // than at the first download.
    if (bankInfoIsPlainHttp(bank.fiUrl))
        ShellHooks::current()->showAlertWithMessage(
            Strings::text("DirectConnectInsecureAddressMessage"));
    // A slot connected to itemSelected may delete this screen. The guarded pointer then turns null
    // and goBack() is not called on a destroyed object.
    const QPointer<BankInfoViewController> self(this);
    emit itemSelected(this, QVariant::fromValue(bank));
    if (self)
        goBack();
}

void BankInfoViewController::closeButtonClick()
{
    resignKeyboard();
    d->finished = true;
    goBack();
}

void BankInfoViewController::helpButtonClick()
{
    DirectConnectLinks::open(DirectConnectLinks::helpAddress());
}

void BankInfoViewController::resignKeyboard()
{
    for (const QPointer<UITextEditTableViewCell>& rowCell : d->cells) {
        if (rowCell)
            rowCell->resignFirstResponder();
    }
}

// Pops only when this screen is on top and another lies beneath it. As the sole screen of a stack,
// or outside one, it has nothing to return to and leaves the exit to backButtonClick().
void BankInfoViewController::goBack()
{
    NavigationController* stack = navigationController();
    if (stack && stack->topViewController() == this && stack->viewControllers().size() > 1) {
        stack->popViewController(true);
        return;
    }
    backButtonClick();
}

// ---- Table ----------------------------------------------------------------------------------

int BankInfoViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    return section == 0 ? kRowCount : 0;
}

UIBaseTableViewCell* BankInfoViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                   const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    if (indexPath.section != 0)
        return nullptr;
    // Hands out the same row objects on every request, so typed text survives a reloadData().
    UITextEditTableViewCell* rowCell = cell(Row(indexPath.row));
    if (rowCell)
        customizeCellForRowAtIndexPath(rowCell, indexPath);
    return rowCell;
}

double BankInfoViewController::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                       const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    Q_UNUSED(indexPath)
    return UIBaseTableViewCell::kDefaultHeight;
}

void BankInfoViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                     const IndexPath& indexPath)
{
    Q_UNUSED(indexPath)
    // Selecting a row only takes its mark away; its field is where the user types.
    if (tableView)
        tableView->reloadData();
}

// ---- View -----------------------------------------------------------------------------------

void BankInfoViewController::loadView()
{
    UIBaseTableViewController::loadView();
    // The screen puts its buttons on its own navigation item, so the stack's bar is hidden.
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        // A preset bank cannot be changed, so there is nothing to cancel and the button reads as a
        // way back.
        d->cancelButton = UIConfiguration::buttonItemWithText(
            Strings::text(isReadOnly() ? "BackButtonTitle" : "CancelButtonTitle"));
        d->cancelButton->setObjectName(QStringLiteral("cancelButton"));
        connect(d->cancelButton, &QAbstractButton::clicked, this,
                &BankInfoViewController::closeButtonClick);
        bar->setLeftView(d->cancelButton);
        d->saveButton = UIConfiguration::buttonItemWithText(Strings::text("SaveButtonTitle"));
        d->saveButton->setObjectName(QStringLiteral("saveButton"));
        connect(d->saveButton, &QAbstractButton::clicked, this,
                &BankInfoViewController::saveButtonClick);
        bar->setRightView(d->saveButton);
        d->saveButton->setVisible(!isReadOnly());
    }
    d->infoButton = new DirectConnectInfoButton(this);
    d->infoButton->setObjectName(QStringLiteral("infoButton"));
    connect(d->infoButton, &QAbstractButton::clicked, this,
            &BankInfoViewController::helpButtonClick);
    d->infoButton->show();
    refreshGui();
}

void BankInfoViewController::refreshGui()
{
    UIBaseTableViewController::refreshGui();
    // The base class may lay out the view before loadView() has made the button.
    if (!d || !d->infoButton)
        return;
    // Anchors the button to the bottom right corner. move() sets the top left point, so the
    // button's size is subtracted along with the margin; the position is worked out again on each
    // refresh to follow the current size.
    d->infoButton->move(int(width() - DirectConnectInfoButton::kSize - kInfoButtonMargin),
                        int(height() - DirectConnectInfoButton::kSize - kInfoButtonMargin));
    // Keeps the button above sibling widgets that would otherwise cover it.
    d->infoButton->raise();
}

} // namespace dorvask
