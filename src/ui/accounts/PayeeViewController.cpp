/*
 * Extends the shared item editor with a second section for a payee's e-mail and description. The
 * base class builds and serves the name section and calls the hooks overridden here to load, fill
 * and validate the extra rows. The e-mail travels from its row to the payee only in applyInput(),
 * after the name has passed its checks, while the description arrives from a pushed text editor
 * through baseViewControllerItemSelected(). Both rows are held as QPointers and tested before use,
 * since they are null until loadDetailCells() has run.
 */
#include "ui/accounts/PayeeViewController.h"

#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/PayeeLogic.h"
#include "model/Payee.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIImageAndTextEditTableViewCell.h"
#include "ui/kit/UITextEditTableViewCell.h"
#include "ui/kit/UITextEditViewController.h"
#include "ui/kit/UITextField.h"

namespace dorvask {

namespace {

// Section index of the two extra rows; a request for another section goes to the base class.
constexpr int kDetailsSection = 1;
constexpr int kEmailRow = 0;
constexpr int kDescriptionRow = 1;

} // namespace

// A null item becomes a fresh Payee, and the flag passed next to it tells the base class whether
// the payee existed before. That flag is taken from the parameter, as the replaced pointer is
// never null.
PayeeViewController::PayeeViewController(std::shared_ptr<Payee> item, QWidget* parent)
    : GuideItemViewController(item ? item : std::make_shared<Payee>(), item != nullptr,
                              openProfileLogic<PayeeLogic, Payee>(), NameKind::Typed,
                              QStringLiteral("PayeeCell"), parent)
    , m_payees(openProfileLogic<PayeeLogic, Payee>())
{}

PayeeViewController::~PayeeViewController() = default;

std::shared_ptr<Payee> PayeeViewController::item() const
{
    // The static cast holds because the constructor hands the base class nothing but a Payee.
    return std::static_pointer_cast<Payee>(guideItem());
}

UITextEditTableViewCell* PayeeViewController::emailCell() const
{
    return m_emailCell;
}

UITextEditTableViewCell* PayeeViewController::descriptionCell() const
{
    return m_descriptionCell;
}

int PayeeViewController::detailSectionCount() const
{
    return 1;
}

void PayeeViewController::loadDetailCells()
{
    m_emailCell = new UITextEditTableViewCell(QStringLiteral("PayeeEmailCell"));
    m_emailCell->setTextString(Strings::text("EmailButtonClick"));
    m_emailCell->textField()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_emailCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::None);

    m_descriptionCell = new UITextEditTableViewCell(QStringLiteral("PayeeDescriptionCell"));
    m_descriptionCell->setTextString(Strings::text("DescriptionCellTitle"));
    // The row opens the description editor; the field only shows the text.
    m_descriptionCell->textField()->setUserInteractionEnabled(false);
    m_descriptionCell->textField()->setClearButtonWhileEditing(false);
    m_descriptionCell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
    m_descriptionCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::Blue);
    // Reached with Tab after the e-mail; Space opens the description editor.
    m_descriptionCell->setOpensWithKeyboard(true);
}

void PayeeViewController::fillCells()
{
    // The base class fills its own rows first; the cell checks below let this run before the
    // detail rows exist.
    GuideItemViewController::fillCells();
    if (m_emailCell)
        m_emailCell->textField()->setText(item()->email());
    if (m_descriptionCell)
        m_descriptionCell->textField()->setText(item()->description());
}

int PayeeViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    return section == kDetailsSection
               ? 2
               : GuideItemViewController::numberOfRowsInSection(tableView, section);
}

UIBaseTableViewCell* PayeeViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                const IndexPath& indexPath)
{
    if (indexPath.section != kDetailsSection)
        return GuideItemViewController::cellForRowAtIndexPath(tableView, indexPath);
    // Row 0 is the e-mail; whatever other row is asked for in this section gets the description
    // cell.
    UIBaseTableViewCell* cell = indexPath.row == kEmailRow
                                    ? static_cast<UIBaseTableViewCell*>(m_emailCell)
                                    : m_descriptionCell;
    if (cell)
        customizeCellForRowAtIndexPath(cell, indexPath);
    return cell;
}

double PayeeViewController::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                    const IndexPath& indexPath)
{
    return indexPath.section == kDetailsSection
               ? kRowHeight
               : GuideItemViewController::heightForRowAtIndexPath(tableView, indexPath);
}

void PayeeViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                  const IndexPath& indexPath)
{
    // Only the description row acts on a click; the e-mail is typed directly in its field.
    if (indexPath.section != kDetailsSection || indexPath.row != kDescriptionRow)
        return;
    // Takes the highlight off again, so the row is not still marked when the user returns from the
    // description editor.
    if (UIBaseTableViewCell* cell =
            tableView ? tableView->cellForRowAtIndexPath(indexPath) : nullptr)
        cell->setSelected(false, true);
    descriptionClick();
}

bool PayeeViewController::focusesNameOnShow(bool firstShow) const
{
    return firstShow;
}

void PayeeViewController::resignKeyboard()
{
    GuideItemViewController::resignKeyboard();
    if (m_emailCell)
        m_emailCell->resignFirstResponder();
}

bool PayeeViewController::applyInput()
{
    // Without an open profile there is no logic to check the name against, so the save is refused,
    // here without an alert.
    if (!m_payees || !itemCell() || !m_emailCell)
        return false;
    const QString name = itemCell()->textString();
    const QString email = m_emailCell->textField()->text();
    if (name.isEmpty()) {
        ShellHooks::current()->showAlertWithMessage(Strings::text("ErrorEmptyGuideItem"));
        return false;
    }
    // Tested before anything is set: the payee is shared, and a refused name must not reach the
    // other screens.
    const QString holder = m_payees->checkPayeeForExisting(name);
    // The lookup gives the key of the payee that carries the name, or an empty string. If payee
    // "p1" is saved again under its own name, the holder is "p1" and the name counts as free; a
    // new payee typing that name also gets "p1", but canDelete() is false for it and the save is
    // refused.
    const bool free = holder.isEmpty() || (canDelete() && holder == item()->primaryKey());
    if (!free) {
        ShellHooks::current()->showAlertWithMessage(Strings::text("ErrorRepeatGuideItem"));
        return false;
    }
    item()->setName(name);
    item()->setEmail(email);
    return true;
}

void PayeeViewController::descriptionClick()
{
    // Tested before the editor is made, so that none is left without an owner when there is no
    // stack.
    NavigationController* stack = navigationController();
    if (!stack)
        return;
    auto* editor = new UITextEditViewController(item()->description(), true);
    connect(editor, &UIBaseViewController::itemSelected, this,
            &PayeeViewController::baseViewControllerItemSelected);
    stack->pushViewController(editor, true);
}

void PayeeViewController::baseViewControllerItemSelected(UIBaseViewController* sender,
                                                         const QVariant& answer)
{
    // An answer that comes after the editor has finished must not change the shared payee any
    // more.
    if (!sender || isFinished())
        return;
    // Compares the exact class, so an answer from a subclass of the text editor would go to the
    // base class as well.
    if (sender->metaObject() != &UITextEditViewController::staticMetaObject) {
        GuideItemViewController::baseViewControllerItemSelected(sender, answer);
        return;
    }
    item()->setDescription(answer.toString());
    if (m_descriptionCell)
        m_descriptionCell->textField()->setText(item()->description());
}

} // namespace dorvask
