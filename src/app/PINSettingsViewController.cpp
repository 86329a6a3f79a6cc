/*
 * Shows a form with a profile's name, PIN row and recovery option, and saves or deletes the
 * profile. loadView builds the buttons, cells, header and footer, and the table callbacks hand
 * these same widgets out. The name and the check box reach the profile in save; before that they
 * live in the widgets. Saving and deleting a profile that has a PIN pass through showPinPrompt,
 * unless a save follows a PIN change made from this page. Save, delete and cancel all finish in
 * leave, which reports to the opener and then closes the page in the way it was opened.
 */
#include "app/PINSettingsViewController.h"

#include "app/ChangePasswordViewController.h"
#include "foundation/Log.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/UserAccountSyncLogic.h"
#include "model/UserAccount.h"
#include "storage/AccountDataProvider.h"
#include "storage/BaseProvider.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/CloudUserAccountSync.h"
#include "storage/OpenProfile.h"
#include "ui/kit/ItemTableViewCell.h"
#include "ui/kit/Messager.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UICheckButton.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomAlertView.h"
#include "ui/kit/UIImageTableViewCell.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UITextEditTableViewCell.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIThemeButton.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QTimer>

#include <cmath>

namespace dorvask {

namespace {

// The wait window's "saving" text.
constexpr int kWaitTypeSaveToBase = 11;

constexpr int kNameSection = 0;
constexpr int kPinSection = 1;
constexpr int kResetSection = 2;
// A section without rows whose header is the recovery section's footer: the table has
// headers only.
constexpr int kFooterSection = 3;

constexpr double kPopoverWidth = 320;
constexpr double kFormSheetWidth = 540;
constexpr double kHeaderHeight = 35;
constexpr double kFooterHeight = 140;
constexpr double kFooterLabelMaxHeight = 10000;
constexpr double kDeleteButtonWidth = 227;
constexpr double kDeleteButtonHeight = 28;
// The margins match: Cancel starts at 23, and Save ends at 417 + 100 = 517, which is 23 short of
// the sheet's 540.
const QRectF kFormSheetCancelFrame(23, 20, 100, 26);
const QRectF kFormSheetSaveFrame(417, 20, 100, 26);

const char* const kDeleteAlertAccessibleName = "Delete profile";

// Null when no profile list is open or its logic is of another type; deleteAccount tests for it.
UserAccountSyncLogic* profileListLogic()
{
    auto* list = dynamic_cast<AccountDataProvider*>(OpenProfile::accountProvider().get());
    return list != nullptr ? dynamic_cast<UserAccountSyncLogic*>(list->accountLogic()) : nullptr;
}

} // namespace

// A null profile means a new one: an empty UserAccount takes its place, so the other methods can
// use m_currentAccount without a null test, and m_isNewItem remembers the difference.
PINSettingsViewController::PINSettingsViewController(std::shared_ptr<UserAccount> account,
                                                     bool isLast, QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
    , m_currentAccount(account ? account : std::make_shared<UserAccount>())
    , m_isNewItem(!account)
    , m_isLast(isLast)
{
    setTitleText(Strings::text("AccountTitle"));
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
}

PINSettingsViewController::~PINSettingsViewController()
{
    // A page closed while its save waited for the event loop must not leave the wait up.
    if (m_saving)
        ShellHooks::current()->hideWaitWindow();
}

std::shared_ptr<UserAccount> PINSettingsViewController::currentAccount() const
{
    return m_currentAccount;
}

bool PINSettingsViewController::isNewItem() const
{
    return m_isNewItem;
}

bool PINSettingsViewController::isLast() const
{
    return m_isLast;
}

UITextEditTableViewCell* PINSettingsViewController::itemCell() const
{
    return m_itemCell;
}

UIImageTableViewCell* PINSettingsViewController::pinCell() const
{
    return m_pinCell;
}

ItemTableViewCell* PINSettingsViewController::enableResetPasswordCell() const
{
    return m_enableResetPasswordCell;
}

UIThemeButton* PINSettingsViewController::saveButton() const
{
    return m_saveButton;
}

UIThemeButton* PINSettingsViewController::cancelButton() const
{
    return m_cancelButton;
}

UIThemeButton* PINSettingsViewController::deleteButton() const
{
    return m_deleteButton;
}

QWidget* PINSettingsViewController::headerView() const
{
    return m_headerView;
}

QWidget* PINSettingsViewController::footerView() const
{
    return m_footerView;
}

UserAccountSyncLogic* PINSettingsViewController::logic() const
{
    return profileListLogic();
}

// Builds an alert with one secure field and passes the pressed button and the typed text to the
// answer. The receiver is the context of the connection: when it is destroyed first, the answer,
// which may capture it, is not called. Without a receiver the alert itself serves as context.
UICustomAlertView* PINSettingsViewController::showPinPrompt(const QString& title,
                                                            const QString& message, int tag,
                                                            QObject* receiver, PinAnswer answer)
{
    ShellHooks::current()->hideWaitWindow();
    auto* alert = new UICustomAlertView(title, message, Strings::text("CancelButtonTitle"),
                                        {Strings::text("OkButtonTitle")});
    alert->setDeleteWhenAnswered(true);
    alert->setTag(tag);
    QLineEdit* field = alert->addSecureTextField(Strings::text("AccountPasswordPlaceholder"));

    QObject* context = receiver != nullptr ? receiver : alert;
    // The alert deletes itself once answered, so the field is held weakly; should it be gone
    // already, the answer gets an empty text instead of reading through a dangling pointer.
    const QPointer<QLineEdit> typed(field);
    QObject::connect(alert, &UICustomAlertView::clickedButtonAtIndex, context,
                     [answer = std::move(answer), typed](int buttonIndex) {
                         if (answer)
                             answer(buttonIndex, typed ? typed->text() : QString());
                     });
    alert->showAlert();
    return alert;
}

void PINSettingsViewController::loadView()
{
    UIBaseTableViewController::loadView();
    // The form sheet is 540 wide less the border on both sides, the popover page 320. Header and
    // footer are laid out for this width, so the controller type must be set before the view is
    // loaded.
    const double width = controllerType() == kControllerTypeFormSheet
                             ? kFormSheetWidth - 2 * indentTableViewBigBorderForSplit()
                             : kPopoverWidth;
    placeButtons();
    buildCells();
    buildFooter(width);
    buildHeader(width);
    // Last, because the table's callbacks return the cells and views built above.
    if (UIBaseTableView* table = tableView())
        table->reloadData();
}

void PINSettingsViewController::placeButtons()
{
    // A page that is not a form sheet and has no navigation bar takes neither branch below, and
    // both pointers then stay null.
    m_cancelButton = nullptr;
    m_saveButton = nullptr;
    if (controllerType() == kControllerTypeFormSheet) {
        m_cancelButton = UIConfiguration::buttonWithFrame(kFormSheetCancelFrame,
                                                          Strings::text("CancelButtonTitle"));
        m_saveButton =
            UIConfiguration::buttonWithFrame(kFormSheetSaveFrame, Strings::text("SaveButtonTitle"));
        m_cancelButton->setParent(this);
        m_saveButton->setParent(this);
        m_cancelButton->show();
        m_saveButton->show();
        // Both are direct children of the page and are lifted above what the base class put there;
        // refreshGui repeats this.
        m_cancelButton->raise();
        m_saveButton->raise();
    } else if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        m_saveButton = UIConfiguration::buttonItemWithText(Strings::text("SaveButtonTitle"));
        m_cancelButton = UIConfiguration::buttonItemWithText(Strings::text("CancelButtonTitle"));
        bar->setRightView(m_saveButton);
        bar->setLeftView(m_cancelButton);
    }
    if (m_saveButton)
        connect(m_saveButton, &UIThemeButton::clicked, this,
                &PINSettingsViewController::saveButtonClick);
    if (m_cancelButton)
        connect(m_cancelButton, &UIThemeButton::clicked, this,
                &PINSettingsViewController::cancelButtonClick);
}

void PINSettingsViewController::buildCells()
{
    // The cells are made here rather than in cellForRowAtIndexPath, so a table reload gives back
    // the same field with what the user has typed.
    m_itemCell = new UITextEditTableViewCell(QStringLiteral("PINSettingsName"), this);
    UITextField* field = m_itemCell->textField();
    field->setText(m_currentAccount->name());
    field->setPlaceholderText(Strings::text("AccountNamePlaceholder"));
    field->setFont(UIConfiguration::boldSystemFontOfSize(UIConfiguration::kSystemFontSize));

    m_pinCell = new UIImageTableViewCell(QStringLiteral("PINSettingsPin"), this);
    m_pinCell->setTextString(Strings::text("ProfileChangePIN"));
    m_pinCell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
    m_pinCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::Blue);

    m_enableResetPasswordCell = new ItemTableViewCell(UIBaseTableViewCell::CellStyle::Default,
                                                      QStringLiteral("PINSettingsReset"), this);
    m_enableResetPasswordCell->textLabel()->setText(Strings::text("EnableRestorePassword"));
    m_enableResetPasswordCell->setAccessoryType(UIBaseTableViewCell::AccessoryType::None);
    m_enableResetPasswordCell->setCheckButtonHidden(false);
    m_enableResetPasswordCell->checkButton()->setChecked(m_currentAccount->enableResetPassword());
}

void PINSettingsViewController::buildHeader(double width)
{
    m_headerView = new QWidget(this);
    m_headerView->resize(int(width), int(kHeaderHeight));
    auto* label = new UILabel(Strings::text("AccountNameTitle"), m_headerView);
    // For a width of 320 the caption gets 300, with 10 on both sides; 10 above and 25 of height
    // fill the header's 35.
    label->setFrame(QRectF(10, 10, width - 20, 25));
    label->setBackgroundColor(Qt::transparent);
    // Dark on the light page, so that the caption can be read.
    label->setTextColor(UIConfiguration::modalDarkBraunColor());
    label->setFont(UIConfiguration::boldSystemFontOfSize(17));
}

void PINSettingsViewController::buildFooter(double width)
{
    m_footerView = new QWidget(this);
    auto* label = new UILabel(m_footerView);
    label->setBackgroundColor(Qt::transparent);
    label->setTextColor(UIConfiguration::modalDarkBraunColor());
    label->setFont(UIConfiguration::systemFontOfSize(UIConfiguration::kSystemFontSize));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setText(Strings::text("DescriptionRestorePassword"));

    // Ten lines at most, as tall as the text needs at the label's width.
    const double labelWidth = width - 20;
    // Measured with the label's own font, so the font must be set before this point.
    const QFontMetrics metrics(label->font());
    const QRect needed =
        metrics.boundingRect(QRect(0, 0, int(labelWidth), int(kFooterLabelMaxHeight)),
                             Qt::AlignHCenter | Qt::TextWordWrap, label->text());
    const double labelHeight = std::min<double>(needed.height(), 10 * metrics.lineSpacing());
    label->setFrame(QRectF(10, 10, labelWidth, labelHeight));
    // A label 60 high needs 10 + 60 + 40 = 110, so the minimum of 140 wins; one 120 high makes the
    // footer 170. The 40 below the label hold the delete button, which starts 30 above the bottom,
    // and a gap of at least 10.
    const double footerHeight = std::max(kFooterHeight, 10 + labelHeight + 40);
    m_footerView->resize(int(width), int(footerHeight));

    m_deleteButton = nullptr;
    if (!mayDelete())
        return;
    // Centred and rounded to a whole position: for a width of 320, (320 - 227) / 2 = 46.5 becomes
    // 47.
    m_deleteButton = UIConfiguration::deleteButtonWithFrame(
        QRectF(std::round((width - kDeleteButtonWidth) / 2), footerHeight - 30, kDeleteButtonWidth,
               kDeleteButtonHeight),
        Strings::text("DeleteItemButtonTitle"));
    m_deleteButton->setParent(m_footerView);
    m_deleteButton->show();
    connect(m_deleteButton, &UIThemeButton::clicked, this,
            &PINSettingsViewController::deleteButtonClick);
}

// buildFooter makes the delete button on this answer. A new profile has nothing stored to delete,
// and the last one stays; being last may come from the constructor's flag or from the profile
// itself.
bool PINSettingsViewController::mayDelete() const
{
    if (m_isNewItem || m_isLast || m_currentAccount->isLast())
        return false;
    // The open profile's database is in use; it can only go once another profile is open.
    const std::shared_ptr<BaseProvider> open = OpenProfile::dataProvider();
    return !open || open->accountPrimaryKey() != m_currentAccount->primaryKey();
}

void PINSettingsViewController::refreshGui()
{
    UIBaseTableViewController::refreshGui();
    if (m_cancelButton && controllerType() == kControllerTypeFormSheet) {
        m_cancelButton->raise();
        m_saveButton->raise();
    }
}

void PINSettingsViewController::viewWillAppear()
{
    UIBaseTableViewController::viewWillAppear();
    if (UIBaseTableView* table = tableView())
        table->reloadData();
}

int PINSettingsViewController::numberOfSectionsInTableView(UIBaseTableView* tableView)
{
    Q_UNUSED(tableView)
    return kFooterSection + 1;
}

int PINSettingsViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    return section < kFooterSection ? 1 : 0;
}

UIBaseTableViewCell* PINSettingsViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                      const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    switch (indexPath.section) {
    case kNameSection:
        return m_itemCell;
    case kPinSection:
        return m_pinCell;
    case kResetSection:
        return m_enableResetPasswordCell;
    default:
        return nullptr;
    }
}

QWidget* PINSettingsViewController::viewForHeaderInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    if (section == kNameSection)
        return m_headerView;
    if (section == kFooterSection)
        return m_footerView;
    return nullptr;
}

// Takes the heights that buildHeader and buildFooter gave the widgets, so a longer footer text
// needs no change here. Sections without a header view get 0.
double PINSettingsViewController::heightForHeaderInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    if (section == kNameSection && m_headerView)
        return m_headerView->height();
    if (section == kFooterSection && m_footerView)
        return m_footerView->height();
    return 0;
}

void PINSettingsViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                        const IndexPath& indexPath)
{
    if (UIBaseTableViewCell* cell = tableView->cellForRowAtIndexPath(indexPath))
        cell->setSelected(false);
    if (indexPath.section != kPinSection)
        return;
    if (NavigationController* stack = navigationController()) {
        // The PIN page gets the same profile object, not a copy, so a PIN set on that object is
        // what hasPassword and accountPasswordEqual see here. Its pinSaved signal then spares the
        // user the prompt on the next save.
        auto* change = new ChangePasswordViewController(m_currentAccount);
        connect(change, &ChangePasswordViewController::pinSaved, this,
                [this] { m_pinTypedHere = true; });
        stack->pushViewController(change, true);
    }
}

// A second click while a save is pending is ignored through m_saving. A profile without a PIN, or
// with one just typed on the PIN page, is saved straight away; otherwise the prompt comes first.
void PINSettingsViewController::saveButtonClick()
{
    if (m_saving)
        return;
    if (m_itemCell)
        m_itemCell->resignFirstResponder();
    // A PIN typed on this visit, twice, proves it as well as asking for it again would.
    if (m_currentAccount->hasPassword() && !m_pinTypedHere)
        askPinForSave();
    else
        saveAccount();
}

// A wrong PIN shows an error whose answer opens this prompt again, so the round goes on until the
// PIN is right or the prompt is left by a button other than OK.
void PINSettingsViewController::askPinForSave()
{
    showPinPrompt(QString(), Strings::text("ChangesAlertMessage"), kSavePinAlertTag, this,
                  [this](int buttonIndex, const QString& typed) {
                      if (buttonIndex != kOkButtonIndex)
                          return;
                      if (m_currentAccount->accountPasswordEqual(typed)) {
                          saveAccount();
                          return;
                      }
                      Messager::showErrorAlertWithMessage(
                          Strings::text("ErrorLoginMessage"), this,
                          [this](int, int) { askPinForSave(); }, kWrongSavePinAlertTag);
                  });
}

void PINSettingsViewController::saveAccount()
{
    const QString name = m_itemCell ? m_itemCell->textField()->text() : m_currentAccount->name();
    // The name is checked before the wait window goes up, so a refusal has nothing to take down.
    if (!m_pinLogic.checkName(name))
        return;
    // From here until save has run, further clicks on Save are ignored. If the page is destroyed
    // first, the timer's call is dropped with it and the destructor takes the wait window down.
    m_saving = true;
    ShellHooks::current()->showWaitWindowWithType(kWaitTypeSaveToBase);
    // A turn of the event loop lets the wait window show before the store runs.
    QTimer::singleShot(0, this, &PINSettingsViewController::save);
}

// Runs after the event loop has turned, so the name and the box are read again and saveName
// repeats the name check. When storing fails, saveName has put the old values back and the page
// stays open.
void PINSettingsViewController::save()
{
    const QString name = m_itemCell ? m_itemCell->textField()->text() : m_currentAccount->name();
    const bool enableResetPassword = m_enableResetPasswordCell
                                         ? m_enableResetPasswordCell->checkButton()->isChecked()
                                         : m_currentAccount->enableResetPassword();
    const bool saved = m_pinLogic.saveName(name, enableResetPassword, m_currentAccount);
    ShellHooks::current()->hideWaitWindow();
    // Cleared before leave, which may destroy the page: the destructor would otherwise hide a wait
    // window that this save has already closed. After a failed save it lets Save be pressed again.
    m_saving = false;
    if (saved)
        leave();
}

// Two ways lead to deleteAccount: the PIN prompt for a profile with a PIN, and a plain
// confirmation for one without.
void PINSettingsViewController::deleteButtonClick()
{
    if (m_currentAccount->hasPassword()) {
        askPinForDelete();
        return;
    }
    ShellHooks::current()->hideWaitWindow();
    const QString message = BaseSettingsHandler::useiCloud()
                                ? Strings::text("DeleteAccountiCloudAlertMessage")
                                : QString();
    auto* alert =
        new UICustomAlertView(Strings::text("DeleteAccountButtonTitle"), message,
                              Strings::text("CancelButtonTitle"), {Strings::text("OkButtonTitle")});
    alert->setDeleteWhenAnswered(true);
    alert->setTag(kDeleteAlertTag);
    // A fixed name, unlike the alert's visible texts, so it does not change with the interface
    // language.
    alert->setAccessibleName(QLatin1String(kDeleteAlertAccessibleName));
    connect(alert, &UICustomAlertView::clickedButtonAtIndex, this, [this](int buttonIndex) {
        if (buttonIndex == kOkButtonIndex)
            deleteAccount();
    });
    alert->showAlert();
}

void PINSettingsViewController::askPinForDelete()
{
    const QString message = CloudUserAccountSync::iCloudAvalibleAndOn()
                                ? Strings::text("DeleteAccountiCloudAlertMessage")
                                : QString();
    // Works as askPinForSave does: a wrong PIN leads back to this prompt, and a button other than
    // OK leaves the profile as it is.
    showPinPrompt(Strings::text("DeleteAccountAlertMessage"), message, kDeletePinAlertTag, this,
                  [this](int buttonIndex, const QString& typed) {
                      if (buttonIndex != kOkButtonIndex)
                          return;
                      if (m_currentAccount->accountPasswordEqual(typed)) {
                          deleteAccount();
                          return;
                      }
                      Messager::showErrorAlertWithMessage(
                          Strings::text("ErrorLoginMessage"), this,
                          [this](int, int) { askPinForDelete(); }, kWrongDeletePinAlertTag);
                  });
}

void PINSettingsViewController::deleteAccount()
{
    // Looked up at the moment of deleting, not kept from when the page opened; without a list the
    // page stays open.
    UserAccountSyncLogic* profiles = logic();
    if (profiles == nullptr) {
        logMessage(QStringLiteral("A profile was to be deleted while no profile list is open"));
        return;
    }
    // A delete the list refused keeps the page; the list has told the user.
    if (profiles->deleteAccount(m_currentAccount, true))
        leave();
}

void PINSettingsViewController::cancelButtonClick()
{
    leave();
}

// The stack and the page are held weakly, because the signal can lead the opener to delete either.
// The report is the same for save, delete and cancel: the page and an empty value.
void PINSettingsViewController::leave()
{
    const QPointer<NavigationController> stack(navigationController());
    const QPointer<PINSettingsViewController> self(this);
    emit itemSelected(this, QVariant());
    // The opener may already have taken the page away on hearing the report.
    if (!self)
        return;
    // In a stack of two or more the page is popped if it is on top, and left where it is when
    // another page covers it, since a pop would take that one. If the stack does not contain it,
    // there is nothing to close here. As the root, or without a stack, control falls through to
    // backButtonClick.
    if (stack && stack->viewControllers().contains(this)) {
        if (stack->viewControllers().size() > 1) {
            if (stack->topViewController() == this)
                stack->popViewController(true);
            return;
        }
    } else if (stack) {
        return;
    }
    // The root of its stack, or in none: the popover or modal presentation closes.
    backButtonClick();
}

} // namespace dorvask
