/*
 * Builds a one-section table from a list of text keys, where a row's number doubles as the
 * option's value. A subclass passes the title, the keys and the current value to the constructor;
 * the table callbacks then read them and never change them. A tapped row is sent out through
 * itemSelected, after which the list pops itself from its navigation stack. The back button takes
 * the same way out without sending anything.
 */
#include "ui/export/QifOptionListViewController.h"

#include "foundation/Strings.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIBaseTableViewCell.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"

#include <QPointer>

namespace dorvask {

// The value is kept unchecked: with two options and a value of 5, no row gets the check mark.
QifOptionListViewController::QifOptionListViewController(const char* titleKey,
                                                         QList<const char*> optionKeys, int value,
                                                         QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
    , m_optionKeys(std::move(optionKeys))
    , m_value(value)
{
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
    setTitleText(Strings::text(titleKey));
}

QifOptionListViewController::~QifOptionListViewController() = default;

int QifOptionListViewController::currentValue() const
{
    return m_value;
}

int QifOptionListViewController::numberOfOptions() const
{
    return int(m_optionKeys.size());
}

// The stack's own bar is hidden because the list carries its back button in its own navigation
// item. Without a stack or an item the matching step is skipped.
void QifOptionListViewController::loadView()
{
    UIBaseTableViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        // It only leads back to the filter, as the filter's other lists do.
        UIThemeButton* close =
            UIConfiguration::buttonItemWithText(Strings::text("BackButtonTitle"));
        close->setObjectName(QStringLiteral("closeButton"));
        connect(close, &QAbstractButton::clicked, this,
                &QifOptionListViewController::closeButtonClick);
        bar->setLeftView(close);
    }
}

// Does nothing when the list is not in a navigation stack.
void QifOptionListViewController::closeButtonClick()
{
    if (NavigationController* stack = navigationController())
        stack->popViewController(true);
}

int QifOptionListViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView);
    return section == 0 ? numberOfOptions() : 0;
}

UIBaseTableViewCell* QifOptionListViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                        const IndexPath& indexPath)
{
    // Tested before the key list is read, since QList::at requires an index within the list.
    if (indexPath.row < 0 || indexPath.row >= numberOfOptions())
        return nullptr;
    // Each row has its own identifier, so row 1 asks only for a cell made as "ItemTableViewCell1".
    const QString identifier = QStringLiteral("ItemTableViewCell%1").arg(indexPath.row);
    UIBaseTableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(identifier);
    if (cell == nullptr)
        cell = new UIBaseTableViewCell(identifier);
    cell->textLabel()->setText(Strings::text(m_optionKeys.at(indexPath.row)));
    cell->textLabel()->setTextColor(UIConfiguration::modalDarkBraunColor());
    // None is set explicitly because a reused cell could still carry an earlier check mark.
    cell->setAccessoryType(indexPath.row == m_value ? UIBaseTableViewCell::AccessoryType::Checkmark
                                                    : UIBaseTableViewCell::AccessoryType::None);
    // Runs after the text, colour and check mark are set, so it sees the finished cell and can
    // override them.
    customizeCellForRowAtIndexPath(cell, indexPath);
    return cell;
}

double QifOptionListViewController::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                            const IndexPath& indexPath)
{
    Q_UNUSED(tableView);
    Q_UNUSED(indexPath);
    return kRowHeight;
}

void QifOptionListViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                          const IndexPath& indexPath)
{
    // The highlight is cleared before the choice is reported, while the table is certain to be
    // there still.
    if (UIBaseTableViewCell* cell = tableView->cellForRowAtIndexPath(indexPath))
        cell->setSelected(false, true);
    if (indexPath.section != 0 || indexPath.row < 0 || indexPath.row >= numberOfOptions())
        return;
    // The opener may take this list down while it hears the choice.
    const QPointer<QifOptionListViewController> self(this);
    // m_value stays as it was, so the check mark does not follow the tap; the opener gets the new
    // number, such as 1 for the second row.
    emit itemSelected(this, QVariant(indexPath.row));
    if (self)
        closeButtonClick();
}

} // namespace dorvask
