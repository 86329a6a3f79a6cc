/*
 * Lists one row per series under a two-segment switch and keeps both in step with the stored
 * settings. Rows come from setItemsArray, the switch position from the settings when the view
 * loads. A tap on either writes to the settings first and emits itemSelected last, so a listener
 * that reads the settings already finds the new choice. The check marks live in the shared series
 * objects themselves, which is why a plain table reload is enough to show them.
 */
#include "ui/reports/FutureBalanceFiltrViewController.h"

#include "foundation/Strings.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/SettingsHandler.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/reports/LegendTableViewCell.h"
#include "ui/reports/ResultDelegate.h"

#include <QPointer>
#include <QSignalBlocker>

namespace dorvask {

namespace {

// These are positions in the title list that loadView gives to setItems; reordering the titles
// without these values would make the switch show the opposite of what is stored.
constexpr int kFutureFilterApartSegment = 0;
constexpr int kFutureFilterMergedSegment = 1;

// Fetched anew at each use instead of being kept in a member; the result may be null and each
// caller tests it first.
std::shared_ptr<SettingsHandler> futureFilterSettings()
{
    return BaseSettingsHandler::defaultBaseSettingHandler();
}

} // namespace

FutureBalanceFiltrViewController::FutureBalanceFiltrViewController(TableViewStyle style,
                                                                   QWidget* parent)
    : UIBaseTableViewController(style, parent)
{
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
    setTitleText(Strings::text("FutureBalanceReportTitle"));
}

FutureBalanceFiltrViewController::~FutureBalanceFiltrViewController() = default;

void FutureBalanceFiltrViewController::setItemsArray(const SeriesList& series)
{
    // Null entries are dropped here because the row methods dereference what they find. Given A,
    // null, B the table has two rows and B is row 1, so a row number is a place in this list, not
    // in the caller's.
    m_itemsArray.clear();
    for (const auto& one : series) {
        if (one)
            m_itemsArray.append(one);
    }
    // Before the view is loaded nothing needs redrawing: loadView ends with a reload of its own
    // and picks up the series stored here.
    if (isViewLoaded() && tableView())
        tableView()->reloadData();
}

QObject* FutureBalanceFiltrViewController::delegate() const
{
    return m_delegate;
}

void FutureBalanceFiltrViewController::setDelegate(QObject* delegate)
{
    setResultDelegate(this, m_delegate, delegate);
}

void FutureBalanceFiltrViewController::loadView()
{
    // The base call comes first because the table is asked for right after it. Without a table the
    // switch is not made, and its pointer stays null.
    UIBaseTableViewController::loadView();
    UIBaseTableView* table = tableView();
    if (!table)
        return;
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("mergeHeader"));
    header->resize(int(kHeaderWidth), int(kHeaderHeight));
    m_mergeSegmentControll = new UICustomSegmentedControl(QRectF(10, 10, 300, 50), header);
    m_mergeSegmentControll->setItems(
        QStringList{Strings::text("FiltrTypeAllTitle"), Strings::text("MergeDataTitle")});
    const std::shared_ptr<SettingsHandler> settings = futureFilterSettings();
    // With no settings at hand the switch starts on the unmerged segment.
    const bool merged = settings && settings->futureBalanceShowMergedData();
    m_mergeSegmentControll->setSelectedIndex(merged ? kFutureFilterMergedSegment
                                                    : kFutureFilterApartSegment);
    // Connected after the first selection, which announces itself too.
    connect(m_mergeSegmentControll, &UICustomSegmentedControl::valueChanged, this,
            &FutureBalanceFiltrViewController::changeMergeClick);
    table->setTableHeaderView(header);
    table->reloadData();
}

void FutureBalanceFiltrViewController::changeMergeClick()
{
    const std::shared_ptr<SettingsHandler> settings = futureFilterSettings();
    if (!settings)
        return;
    // The new state is the reverse of the stored one, not a reading of the segment, so a call from
    // code works like a click. Stored false becomes true and segment 1 is wanted: after a click it
    // is already there, after a direct call it still has to be moved.
    const bool merged = !settings->futureBalanceShowMergedData();
    settings->setFutureBalanceShowMergedData(merged);
    // The switch shows what is stored, also when the flip came from elsewhere.
    const int segment = merged ? kFutureFilterMergedSegment : kFutureFilterApartSegment;
    if (m_mergeSegmentControll && m_mergeSegmentControll->selectedIndex() != segment) {
        // Without the blocker, moving the segment would emit valueChanged, run this method again
        // and flip the setting straight back.
        const QSignalBlocker quiet(m_mergeSegmentControll);
        m_mergeSegmentControll->setSelectedIndex(segment);
    }
    emit itemSelected(this, QVariant());
}

int FutureBalanceFiltrViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView);
    return section == 0 ? int(m_itemsArray.size()) : 0;
}

UIBaseTableViewCell*
FutureBalanceFiltrViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                        const IndexPath& indexPath)
{
    if (indexPath.section != 0 || indexPath.row < 0 || indexPath.row >= m_itemsArray.size())
        return nullptr;
    const QString identifier = QStringLiteral("BalanceTableViewCell");
    // The cast gives null both when no spare cell exists and when the spare one is of another
    // class; either way a new cell is made under the same identifier, so that it can be found for
    // reuse later.
    auto* cell = qobject_cast<LegendTableViewCell*>(
        tableView->dequeueReusableCellWithIdentifier(identifier));
    if (cell == nullptr)
        cell = new LegendTableViewCell(identifier);
    cell->setItem(QVariant::fromValue(m_itemsArray.at(indexPath.row)));
    customizeCellForRowAtIndexPath(cell, indexPath);
    return cell;
}

double FutureBalanceFiltrViewController::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                                 const IndexPath& indexPath)
{
    Q_UNUSED(tableView);
    Q_UNUSED(indexPath);
    return kRowHeight;
}

void FutureBalanceFiltrViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                               const IndexPath& indexPath)
{
    if (indexPath.section != 0 || indexPath.row < 0 || indexPath.row >= m_itemsArray.size())
        return;
    // A copy of the pointer, not a reference into the list: the series must outlive a reload or a
    // listener that replaces m_itemsArray.
    const std::shared_ptr<FutureBalanceReportItem> series = m_itemsArray.at(indexPath.row);
    // Flipped before the settings are touched, so the branch below reads the new state: an
    // unchecked series becomes checked and is added. Without settings the mark still changes but
    // nothing is stored.
    series->setIsChecked(!series->isChecked());
    if (const std::shared_ptr<SettingsHandler> settings = futureFilterSettings()) {
        if (series->isChecked())
            settings->futureBalanceArrayAddItem(series->item());
        else
            settings->futureBalanceArrayRemoveItem(series->item());
    }
    // The reload redraws the row's check mark and clears the selection.
    const QPointer<FutureBalanceFiltrViewController> self(this);
    if (tableView)
        tableView->reloadData();
    // The reload may end this controller, and emitting from a deleted object is undefined
    // behaviour, hence the test.
    if (self)
        emit itemSelected(this, QVariant::fromValue(series));
}

} // namespace dorvask
