/*
 * Shows two rows, one for each flow, and keeps the ticked flow in m_flowType. Row and flow differ
 * by one throughout: the tick goes to row m_flowType - 1, and a tapped row is stored as its index
 * plus 1. A tap first moves the tick, then emits itemSelected, and then pops the screen from its
 * navigation stack, provided the screen outlived the signal.
 */
#include "ui/accounts/FlowTypeViewController.h"

#include "foundation/Strings.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIBaseTableViewCell.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"

namespace dorvask {

namespace {

const QString kFlowTypeCellIdentifier = QStringLiteral("FlowTypeCell");

} // namespace

FlowTypeViewController::FlowTypeViewController(qint32 flowType, QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
    , m_flowType(flowType)
{
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
    setTitleText(Strings::text("FlowTypeDialogTitle"));
}

FlowTypeViewController::~FlowTypeViewController() = default;

qint32 FlowTypeViewController::flowType() const
{
    return m_flowType;
}

UIThemeButton* FlowTypeViewController::backButton() const
{
    return m_backButton;
}

void FlowTypeViewController::loadView()
{
    UIBaseTableViewController::loadView();
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        // The opener hides the stack's bar, and a choice is not forced on the user.
        m_backButton = UIConfiguration::buttonItemWithText(Strings::text("BackButtonTitle"));
        connect(m_backButton, &QAbstractButton::clicked, this,
                &FlowTypeViewController::backButtonClick);
        bar->setLeftView(m_backButton);
    }
}

int FlowTypeViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    return section == 0 ? 2 : 0;
}

UIBaseTableViewCell* FlowTypeViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                   const IndexPath& indexPath)
{
    if (tableView == nullptr || indexPath.section != 0)
        return nullptr;
    UIBaseTableViewCell* cell =
        tableView->dequeueReusableCellWithIdentifier(kFlowTypeCellIdentifier);
    if (cell == nullptr)
        cell = new UIBaseTableViewCell(kFlowTypeCellIdentifier);
    // A dequeued cell may still carry another row's text and tick, so both are set on every pass,
    // the tick also when it is None.
    cell->textLabel()->setText(indexPath.row == kIncomeRow
                                   ? Strings::text("FlowTypeInDialogItem")
                                   : Strings::text("FlowTypeOutDialogItem"));
    // Flow 2 ticks row 1; a flow of 0 gives -1, which matches neither row.
    cell->setAccessoryType(indexPath.row == m_flowType - 1
                               ? UIBaseTableViewCell::AccessoryType::Checkmark
                               : UIBaseTableViewCell::AccessoryType::None);
    customizeCellForRowAtIndexPath(cell, indexPath);
    return cell;
}

void FlowTypeViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                     const IndexPath& indexPath)
{
    if (tableView == nullptr || indexPath.section != 0 || indexPath.row < kIncomeRow ||
        indexPath.row > kExpenseRow)
        return;
    // The old row is worked out from m_flowType, so its tick has to go before the field changes.
    // Both cells are changed in place without a reload. Tapping the row already ticked takes its
    // tick off and puts it back, and still hands over the choice.
    if (UIBaseTableViewCell* old = tableView->cellForRowAtIndexPath({0, m_flowType - 1}))
        old->setAccessoryType(UIBaseTableViewCell::AccessoryType::None);
    m_flowType = indexPath.row + 1;
    if (UIBaseTableViewCell* chosen = tableView->cellForRowAtIndexPath(indexPath)) {
        chosen->setSelected(false, true);
        chosen->setAccessoryType(UIBaseTableViewCell::AccessoryType::Checkmark);
    }
    // The opener may close the whole stack as it takes the choice.
    const QPointer<FlowTypeViewController> self(this);
    emit itemSelected(this, QVariant(m_flowType));
    // If a receiver destroyed the screen during the emit, self is null here and calling
    // navigationController() would touch freed memory.
    if (!self)
        return;
    if (NavigationController* stack = navigationController())
        stack->popViewController(true);
}

} // namespace dorvask
