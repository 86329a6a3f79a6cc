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
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIImageTableViewCell.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/reports/ReportFilterLists.h"

#include <QPointer>

namespace dorvask {

namespace {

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
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
{
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
    for (const KeyedObjectPtr& item : items) {
        if (item && !item->primaryKey().isEmpty())
            m_selectedItems.insert(item->primaryKey(), item);
    }
}

SelectGuidesListViewController::~SelectGuidesListViewController() = default;

QList<KeyedObjectPtr> SelectGuidesListViewController::items() const
{
    return m_items;
}

QMap<QString, KeyedObjectPtr> SelectGuidesListViewController::selectedItems() const
{
    return m_selectedItems;
}

bool SelectGuidesListViewController::forExport() const
{
    return m_forExport;
}

void SelectGuidesListViewController::setForExport(bool forExport)
{
    m_forExport = forExport;
}

void SelectGuidesListViewController::setItemsSource(ItemsSource source)
{
    m_itemsSource = std::move(source);
}

void SelectGuidesListViewController::loadView()
{
    UIBaseTableViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        UIThemeButton* back = UIConfiguration::buttonItemWithText(Strings::text("BackButtonTitle"));
        back->setObjectName(QStringLiteral("backButton"));
        connect(back, &QAbstractButton::clicked, this,
                &SelectGuidesListViewController::closeButtonClick);
        bar->setLeftView(back);
    }
    loadItems();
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

int SelectGuidesListViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView);
    return section == 0 ? int(m_items.size()) : 0;
}

UIBaseTableViewCell*
SelectGuidesListViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                      const IndexPath& indexPath)
{
    auto* cell = static_cast<UIImageTableViewCell*>(
        tableView->dequeueReusableCellWithIdentifier(kGuidesCellIdentifier));
    if (cell == nullptr)
        cell = new UIImageTableViewCell(kGuidesCellIdentifier);
    const KeyedObjectPtr item = m_items.value(indexPath.row);
    cell->setItem(keyedobject::toVariant(item));
    cell->setAccessoryType(item && m_selectedItems.contains(item->primaryKey())
                               ? UIBaseTableViewCell::AccessoryType::Checkmark
                               : UIBaseTableViewCell::AccessoryType::None);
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

void SelectGuidesListViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                             const IndexPath& indexPath)
{
    if (UIBaseTableViewCell* cell = tableView->cellForRowAtIndexPath(indexPath))
        cell->setSelected(false, true);
    if (indexPath.section == 0)
        toggleRow(indexPath.row);
}

void SelectGuidesListViewController::toggleRow(int row)
{
    const KeyedObjectPtr item = m_items.value(row);
    if (!item || item->primaryKey().isEmpty())
        return;
    const QString key = item->primaryKey();
    const bool ticked = !m_selectedItems.contains(key);
    if (ticked)
        m_selectedItems.insert(key, item);
    else
        m_selectedItems.remove(key);
    if (UIBaseTableView* table = tableView()) {
        if (UIBaseTableViewCell* cell = table->cellForRowAtIndexPath({0, row}))
            cell->setAccessoryType(ticked ? UIBaseTableViewCell::AccessoryType::Checkmark
                                          : UIBaseTableViewCell::AccessoryType::None);
    }
    storeSelection();
    emit itemSelected(this, reportfilter::toVariant(m_selectedItems.values()));
}

void SelectGuidesListViewController::storeSelection()
{
    const std::shared_ptr<SettingsHandler> settings =
        BaseSettingsHandler::defaultBaseSettingHandler();
    if (!settings)
        return;
    const QList<KeyedObjectPtr> selection = m_selectedItems.values();
    switch (tag()) {
    case kTagClassType: {
        const auto classes = reportfilter::entitiesOf<ClassType>(selection);
        if (m_forExport)
            settings->setExportClassType(classes);
        else
            settings->setReportsClassType(classes);
        break;
    }
    case kTagPayee: {
        const auto payees = reportfilter::entitiesOf<Payee>(selection);
        if (m_forExport)
            settings->setExportPayee(payees);
        else
            settings->setReportsPayee(payees);
        break;
    }
    case kTagTransactionType: {
        const auto types = reportfilter::entitiesOf<TransactionType>(selection);
        if (m_forExport)
            settings->setExportTransactionType(types);
        else
            settings->setReportsTransactionType(types);
        break;
    }
    default:
        break;
    }
}

} // namespace dorvask
