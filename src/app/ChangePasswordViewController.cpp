/*
 * Shows two or three hidden text fields in a table and passes what was typed to PINLogic, which
 * checks and stores it. loadView() makes the cells once, and the table methods hand out those same
 * cells. Whether the third cell exists decides the number of rows and whether a current PIN is
 * sent along. A successful save emits pinSaved() and then leaves; cancelling leaves without the
 * signal. Both go through leave(), which works inside a navigation stack as well as outside one.
 */
#include "app/ChangePasswordViewController.h"

#include "app/PINLogic.h"
#include "foundation/Strings.h"
#include "model/UserAccount.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UITextEditTableViewCell.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIThemeButton.h"

namespace dorvask {

namespace {

// Makes one input row. It cannot be selected, since a click is meant for the text field in it.
UITextEditTableViewCell* secureCell(const QString& identifier, const char* placeholderKey,
                                    QWidget* parent)
{
    auto* cell = new UITextEditTableViewCell(identifier, parent);
    cell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::None);
    cell->textField()->setEchoMode(QLineEdit::Password);
    cell->textField()->setPlaceholderText(Strings::text(placeholderKey));
    return cell;
}

} // namespace

ChangePasswordViewController::ChangePasswordViewController(std::shared_ptr<UserAccount> account,
                                                           QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
    , m_item(std::move(account))
{
    setObjectName(QStringLiteral("ChangePasswordViewController"));
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
    setTitleText(Strings::text("ProfileChangePIN"));
}

ChangePasswordViewController::~ChangePasswordViewController() = default;

std::shared_ptr<UserAccount> ChangePasswordViewController::item() const
{
    return m_item;
}

UITextEditTableViewCell* ChangePasswordViewController::passwordCell() const
{
    return m_passwordCell;
}

UITextEditTableViewCell* ChangePasswordViewController::confirmCell() const
{
    return m_confirmCell;
}

UITextEditTableViewCell* ChangePasswordViewController::oldPasswordCell() const
{
    return m_oldPasswordCell;
}

UIThemeButton* ChangePasswordViewController::saveButton() const
{
    return m_saveButton;
}

UIThemeButton* ChangePasswordViewController::cancelButton() const
{
    return m_cancelButton;
}

void ChangePasswordViewController::loadView()
{
    UIBaseTableViewController::loadView();
    // The page brings its own bar with the save and cancel buttons, so the stack's bar would be a
    // second one above it.
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);

    // The cells are kept as members and not made per request, so typed text is not lost when the
    // table reloads. They have to exist before reloadData() below, which asks for them.
    m_passwordCell = secureCell(QStringLiteral("passwordCell"), "AccountPasswordPlaceholder", this);
    m_confirmCell =
        secureCell(QStringLiteral("confirmCell"), "AccountConfirmPasswordPlaceholder", this);
    // Without a PIN there is nothing to prove: a field for it would only puzzle.
    if (m_item && m_item->hasPassword())
        m_oldPasswordCell =
            secureCell(QStringLiteral("oldPasswordCell"), "AccountOldPasswordPlaceholder", this);

    // Without a bar neither button is made, and their accessors return null.
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        m_saveButton = UIConfiguration::buttonItemWithText(Strings::text("SaveButtonTitle"));
        connect(m_saveButton, &UIThemeButton::clicked, this,
                &ChangePasswordViewController::saveButtonClick);
        bar->setRightView(m_saveButton);
        m_cancelButton = UIConfiguration::buttonItemWithText(Strings::text("CancelButtonTitle"));
        connect(m_cancelButton, &UIThemeButton::clicked, this,
                &ChangePasswordViewController::cancelButtonClick);
        bar->setLeftView(m_cancelButton);
    }
    if (UIBaseTableView* table = tableView())
        table->reloadData();
}

void ChangePasswordViewController::saveButtonClick()
{
    if (!m_passwordCell || !m_confirmCell || !m_item)
        return;
    // The third entry is null for a profile without a PIN, hence the check in the loop.
    for (UITextEditTableViewCell* cell :
         {m_passwordCell.data(), m_confirmCell.data(), m_oldPasswordCell.data()}) {
        if (cell)
            cell->resignFirstResponder();
    }
    PINLogic pinLogic;
    // With no field for the current PIN an empty string is passed on, which matches a profile that
    // has none.
    const QString oldPassword =
        m_oldPasswordCell ? m_oldPasswordCell->textField()->text() : QString();
    // Refused or not stored: the logic has told the user, and what was typed stays for a retry.
    if (!pinLogic.savePinWithPassword(m_passwordCell->textField()->text(),
                                      m_confirmCell->textField()->text(), oldPassword, m_item))
        return;
    // Sent before leaving, so listeners hear of it while the page is still in place.
    emit pinSaved();
    leave();
}

void ChangePasswordViewController::cancelButtonClick()
{
    leave();
}

// Pops the page when another one lies beneath it, that is with two or more controllers in the
// stack. As the only page, or without a stack, there is nothing to pop back to, so it takes the
// way out of the back button.
void ChangePasswordViewController::leave()
{
    NavigationController* stack = navigationController();
    if (stack && stack->viewControllers().size() > 1)
        stack->popViewController(true);
    else
        backButtonClick();
}

int ChangePasswordViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    if (section != 0)
        return 0;
    // Follows the cell and not the profile, so the count fits the cells made at loading even if
    // the profile's PIN has changed since.
    return m_oldPasswordCell ? 3 : 2;
}

UIBaseTableViewCell* ChangePasswordViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                         const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    UITextEditTableViewCell* cell = nullptr;
    // The order is new PIN, confirmation, current PIN. The optional row comes last, so the first
    // two keep their indexes with or without it.
    if (indexPath.section == 0) {
        if (indexPath.row == 0)
            cell = m_passwordCell;
        else if (indexPath.row == 1)
            cell = m_confirmCell;
        else if (indexPath.row == 2)
            cell = m_oldPasswordCell;
    }
    // Any other section or row leaves the cell null; it is then not styled, and null is returned.
    if (cell)
        customizeCellForRowAtIndexPath(cell, indexPath);
    return cell;
}

} // namespace dorvask
