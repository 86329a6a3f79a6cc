/*
 * Lists the classes, payees or transaction types that the tag selects and lets the user tick them
 * as a filter. loadItems copies the list on the table's queue and hands it to m_items on the main
 * thread, from which the rows are drawn. The base class keeps the ticks; toggleRow flips one,
 * stores the whole selection under the setting for the tag and the export flag, and then emits it.
 * The tag is read again at each store, so it must not change once the list is loaded.
 */
#include "ui/reports/SelectGuidesListViewController.h"

#include "foundation/Dispatch.h"
#include "foundation/SerialQueue.h"
#include "foundation/Strings.h"
#include "logic/ClassTypeLogic.h"
#include "logic/PayeeLogic.h"
#include "logic/TransactionTypeLogic.h"
#include "model/ClassType.h"
#include "model/Payee.h"
#include "model/TransactionType.h"
#include "storage/SettingsHandler.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIImageTableViewCell.h"
#include "ui/reports/ReportFilterLists.h"

#include <QPointer>

namespace dorvask {

namespace {

// The same identifier is used to look up a reusable cell and to create one; if the two differed,
// no cell made here would be found again.
const QString kGuidesCellIdentifier = QStringLiteral("BalanceTableViewCell");

// The logic of the tag's entity; null for another tag or while no profile is open.
std::shared_ptr<BaseLogic> guidesLogicOfTag(int tag)
{
    switch (tag) {
    case SelectGuidesListViewController::kTagClassType:
        return openProfileLogic<ClassTypeLogic, ClassType>();
    case SelectGuidesListViewController::kTagPayee:
        return openProfileLogic<PayeeLogic, Payee>();
    case SelectGuidesListViewController::kTagTransactionType:
        return openProfileLogic<TransactionTypeLogic, TransactionType>();
    default:
        return nullptr;
    }
}

} // namespace

SelectGuidesListViewController::SelectGuidesListViewController(const QList<KeyedObjectPtr>& items,
                                                               QWidget* parent)
    : ReportTickListViewController(items, parent)
{}

SelectGuidesListViewController::~SelectGuidesListViewController() = default;

QList<KeyedObjectPtr> SelectGuidesListViewController::items() const
{
    return m_items;
}

QMap<QString, KeyedObjectPtr> SelectGuidesListViewController::selectedItems() const
{
    return tickedItems();
}

void SelectGuidesListViewController::loadItems()
{
    UIBaseTableView* table = tableView();
    if (!table)
        return;
    table->setIndicatorType(1);
    table->showLoadIndicator();
    // The logic is found here; the queue only asks it for the copy of its live list, which it
    // hands out under its own lock.
    std::shared_ptr<BaseLogic> logic = m_itemsSource ? nullptr : guidesLogicOfTag(tag());
    // The tag, source and logic are copied or moved in, so the worker reads no member of the
    // controller. A source, when set, replaces the logic altogether; with neither, the list comes
    // out empty.
    table->q_loadTransactionData().async([self = QPointer<SelectGuidesListViewController>(this),
                                          source = m_itemsSource, logic = std::move(logic),
                                          tag = tag()]() mutable {
        QList<KeyedObjectPtr> items;
        if (source)
            items = source(tag);
        else if (logic)
            items = logic->arrayObject();
        // The logic goes along, so that the last hold on the profile is let go on the main
        // thread.
        onMain([self, items = std::move(items), logic = std::move(logic)]() mutable {
            // The screen may have been closed during the load, in which case the items are
            // discarded with the lambda.
            if (!self)
                return;
            self->m_items = std::move(items);
            if (UIBaseTableView* shown = self->tableView())
                shown->hideLoadIndicator();
        });
    });
}

void SelectGuidesListViewController::closeButtonClick()
{
    if (NavigationController* stack = navigationController())
        stack->popViewController(true);
}

void SelectGuidesListViewController::backClicked()
{
    closeButtonClick();
}

int SelectGuidesListViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView);
    // All rows sit in section 0, and before the load finishes there are none.
    return section == 0 ? int(m_items.size()) : 0;
}

UIBaseTableViewCell*
SelectGuidesListViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                      const IndexPath& indexPath)
{
    // The unchecked cast relies on this identifier being used for UIImageTableViewCell only. Any
    // other cell type needs an identifier of its own.
    auto* cell = static_cast<UIImageTableViewCell*>(
        tableView->dequeueReusableCellWithIdentifier(kGuidesCellIdentifier));
    if (cell == nullptr)
        cell = new UIImageTableViewCell(kGuidesCellIdentifier);
    // A row outside the list yields a null item instead of an out-of-range access.
    const KeyedObjectPtr item = m_items.value(indexPath.row);
    cell->setItem(keyedobject::toVariant(item));
    // The tick is set on every pass, because a reused cell still shows the state of the row it
    // served before.
    markCell(cell, item);
    customizeCellForRowAtIndexPath(cell, indexPath);
    return cell;
}

double SelectGuidesListViewController::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                               const IndexPath& indexPath)
{
    Q_UNUSED(tableView);
    Q_UNUSED(indexPath);
    return kRowHeight;
}

void SelectGuidesListViewController::tickRow(const IndexPath& indexPath)
{
    if (indexPath.section == 0)
        toggleRow(indexPath.row);
}

void SelectGuidesListViewController::toggleRow(int row)
{
    // A flip that is refused ends here, so nothing is stored or reported unless a tick changed. A
    // row beyond the list arrives as a null item.
    if (!flipTick(m_items.value(row), {0, row}))
        return;
    storeSelection();
    // Ticks are kept in a map by primary key, so the reported list is in key order, not in the
    // order of ticking.
    emit itemSelected(this, reportfilter::toVariant(tickedItems().values()));
}

void SelectGuidesListViewController::storeSelection()
{
    const std::shared_ptr<SettingsHandler> settings =
        BaseSettingsHandler::defaultBaseSettingHandler();
    // Without a settings handler nothing is saved, but toggleRow still emits the selection.
    if (!settings)
        return;
    const QList<KeyedObjectPtr> selection = tickedItems().values();
    // Each setter takes a list of its own entity type, so the keyed objects are converted per tag.
    // For tag 1 with the export flag set, the payees go to setExportPayee and the reports'
    // selection stays as it was.
    switch (tag()) {
    case kTagClassType: {
        const auto classes = reportfilter::entitiesOf<ClassType>(selection);
        if (forExport())
            settings->setExportClassType(classes);
        else
            settings->setReportsClassType(classes);
        break;
    }
    case kTagPayee: {
        const auto payees = reportfilter::entitiesOf<Payee>(selection);
        if (forExport())
            settings->setExportPayee(payees);
        else
            settings->setReportsPayee(payees);
        break;
    }
    case kTagTransactionType: {
        const auto types = reportfilter::entitiesOf<TransactionType>(selection);
        if (forExport())
            settings->setExportTransactionType(types);
        else
            settings->setReportsTransactionType(types);
        break;
    }
    // An unknown tag has no setting to write to, matching guidesLogicOfTag, which has no logic for
    // it either.
    default:
        break;
    }
}

} // namespace dorvask
