/*
 * Edits a Periodicity through table rows, keeping the chosen kind in m_periodicityType until it is
 * saved. The constructor picks the starting kind, loadView builds the cells, and the table
 * callbacks work out the visible rows from the switch's present state. A tap on a kind moves the
 * checkmark, while the switch and count cells hold their own values; saveButtonClick gathers all
 * of these into the rule. The rule is shared with whoever passed it in, not copied, so that holder
 * sees the saved values even without listening to itemSelected.
 */
#include "ui/kit/PeriodicityViewController.h"

#include "foundation/KeyedObject.h"
#include "foundation/Strings.h"
#include "model/Periodicity.h"
#include "ui/kit/EditorKeys.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/NavigationItem.h"
#include "ui/kit/UIBarButtonItem.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomSwitch.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UINumberEditTableViewCell.h"
#include "ui/kit/UISwitchTableViewCell.h"

#include <QApplication>

#include <cmath>
#include <limits>

namespace dorvask {

namespace {

// The switch comes first in its section, followed by the count row while the switch is on; the
// kinds have the other section. numberOfSectionsInTableView must agree with these two numbers.
constexpr int kSwitchSection = 0;
constexpr int kTypeSection = 1;

// The key is used twice, as the cell's constructor argument and to look up its caption, so it must
// be an entry of the strings tables for a proper caption to show.
UIBaseTableViewCell* makeTypeCell(const char* key, QWidget* parent)
{
    auto* cell = new UIBaseTableViewCell(QString::fromLatin1(key), parent);
    cell->textLabel()->setText(Strings::text(key));
    return cell;
}

} // namespace

PeriodicityViewController::PeriodicityViewController(std::shared_ptr<Periodicity> periodicity,
                                                     QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
    , m_item(periodicity ? std::move(periodicity) : std::make_shared<Periodicity>())
{
    setTitleText(Strings::text("PeriodicityTitle"));
    // A rule of a kind the screen does not offer (once, or the old fortnightly kind) starts
    // monthly, so that whatever the user sees checked is what a save writes.
    const qint32 type = m_item->periodicityType();
    const bool offered = type == Periodicity::TypeDaily || type == Periodicity::TypeWeekly ||
                         type == Periodicity::TypeMonthly || type == Periodicity::TypeYearly;
    m_periodicityType = offered ? type : qint32(Periodicity::TypeMonthly);
    // The screen holds the keyboard while no field of it does, so Return and Escape reach it.
    setFocusPolicy(Qt::StrongFocus);
}

PeriodicityViewController::~PeriodicityViewController() = default;

std::shared_ptr<Periodicity> PeriodicityViewController::item() const
{
    return m_item;
}

qint32 PeriodicityViewController::periodicityType() const
{
    return m_periodicityType;
}

UISwitchTableViewCell* PeriodicityViewController::isCustomCell() const
{
    return m_isCustomCell;
}

UINumberEditTableViewCell* PeriodicityViewController::countCell() const
{
    return m_countCell;
}

// The result is null for an unknown kind and also for a known one before loadView has built its
// cell, so callers check it.
UIBaseTableViewCell* PeriodicityViewController::periodicityTypeCell(qint32 type) const
{
    switch (type) {
    case Periodicity::TypeDaily:
        return m_periodicityTypePerDayCell;
    case Periodicity::TypeWeekly:
        return m_periodicityTypePerWeekCell;
    case Periodicity::TypeMonthly:
        return m_periodicityTypePerMonthCell;
    case Periodicity::TypeYearly:
        return m_periodicityTypePerYearCell;
    default:
        return nullptr;
    }
}

UIBarButtonItem* PeriodicityViewController::saveButton() const
{
    return m_saveButton;
}

qint32 PeriodicityViewController::countFromValue(double value)
{
    // The row takes amounts up to 10^12, far past what a rule's count holds; converting such a
    // value to a 32-bit count would be undefined, so it is held to the largest count instead.
    constexpr double largest = std::numeric_limits<qint32>::max();
    // NaN would pass both comparisons and reach the cast, so it is caught here, and infinity
    // becomes 1 in the same way. Examples: 0.9 gives 1, 3.7 gives 3, and 5000000000 gives
    // 2147483647 by the next test.
    if (!std::isfinite(value) || value < 1)
        return 1;
    if (value >= largest)
        return std::numeric_limits<qint32>::max();
    return qint32(std::trunc(value));
}

void PeriodicityViewController::loadView()
{
    UIBaseTableViewController::loadView();

    m_isCustomCell = new UISwitchTableViewCell(QStringLiteral("isCustomCell"), this);
    // This caption has no entry in the strings tables, so it shows as written.
    m_isCustomCell->textLabel()->setText(Strings::text("Настраиваимый"));
    // Set before the connect below, so that filling in the rule's flag cannot run isCustomChanged
    // while the other cells are still missing.
    m_isCustomCell->setOn(m_item->isCustom());
    connect(m_isCustomCell->customSwitch(), &UICustomSwitch::valueChanged, this,
            &PeriodicityViewController::isCustomChanged);

    m_countCell = new UINumberEditTableViewCell(QStringLiteral("countCell"), this);
    m_countCell->setDecimalPlaces(0);
    m_countCell->setTextString(Strings::text("CountCellTitle"));
    m_countCell->setValue(m_item->count());

    m_periodicityTypePerDayCell = makeTypeCell("PeriodicityItem_2", this);
    m_periodicityTypePerWeekCell = makeTypeCell("PeriodicityItem_3", this);
    m_periodicityTypePerMonthCell = makeTypeCell("PeriodicityItem_4", this);
    m_periodicityTypePerYearCell = makeTypeCell("PeriodicityItem_5", this);
    // The casts and data() calls give each entry the same pointer type, which a braced list in a
    // range-for needs.
    for (UIBaseTableViewCell* cell :
         {static_cast<UIBaseTableViewCell*>(m_isCustomCell),
          static_cast<UIBaseTableViewCell*>(m_countCell), m_periodicityTypePerDayCell.data(),
          m_periodicityTypePerWeekCell.data(), m_periodicityTypePerMonthCell.data(),
          m_periodicityTypePerYearCell.data()})
        cell->hide();
    // Has to come after the four kind cells are made, as it skips those that are null.
    updateCheckmarks();

    m_saveButton = UIConfiguration::barButtonItemWithText(Strings::text("SaveButtonTitle"), false);
    connect(m_saveButton, &UIBarButtonItem::clicked, this,
            &PeriodicityViewController::saveButtonClick);
    navigationItem()->setRightBarButtonItem(m_saveButton);

    // Done last, because numberOfRowsInSection answers 0 for both sections until the switch cell
    // exists.
    if (UIBaseTableView* table = tableView())
        table->reloadData();
}

void PeriodicityViewController::viewWillAppear()
{
    UIBaseTableViewController::viewWillAppear();
    const QWidget* focused = QApplication::focusWidget();
    // isAncestorOf is false for the screen itself, so a screen that already has the focus just
    // receives it again, while a field inside it keeps the focus.
    if (!focused || !isAncestorOf(focused))
        setFocus(Qt::OtherFocusReason);
}

// endsEditing is given the save and back actions and tells whether it dealt with the key. Other
// keys go on to the base class, so their usual handling is kept.
void PeriodicityViewController::keyPressEvent(QKeyEvent* event)
{
    // Return in the count field ends its edit, and the count typed is saved with the rest.
    if (!editorkeys::endsEditing(
            event, [this] { saveButtonClick(); }, [this] { backButtonClick(); }))
        UIBaseTableViewController::keyPressEvent(event);
}

// Fixes the row order of the kind section for the row count, the cell lookup and the tap handler,
// which must agree. With the switch off, row 0 is weekly; with it on, row 0 is daily and weekly
// moves to row 1.
QList<qint32> PeriodicityViewController::shownTypes() const
{
    QList<qint32> types;
    if (m_isCustomCell && m_isCustomCell->isOn())
        types.append(Periodicity::TypeDaily);
    types << Periodicity::TypeWeekly << Periodicity::TypeMonthly << Periodicity::TypeYearly;
    return types;
}

void PeriodicityViewController::updateCheckmarks()
{
    // Goes through all four kinds, including a day row that is not shown, so the previous mark is
    // removed in the same pass that sets the new one.
    for (qint32 type : {Periodicity::TypeDaily, Periodicity::TypeWeekly, Periodicity::TypeMonthly,
                        Periodicity::TypeYearly})
        if (UIBaseTableViewCell* cell = periodicityTypeCell(type))
            cell->setAccessoryType(type == m_periodicityType
                                       ? UIBaseTableViewCell::AccessoryType::Checkmark
                                       : UIBaseTableViewCell::AccessoryType::None);
}

int PeriodicityViewController::numberOfSectionsInTableView(UIBaseTableView* tableView)
{
    Q_UNUSED(tableView)
    return 2;
}

int PeriodicityViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    if (!m_isCustomCell)
        return 0;
    if (section == kSwitchSection)
        return m_isCustomCell->isOn() ? 2 : 1;
    if (section == kTypeSection)
        return int(shownTypes().size());
    return 0;
}

UIBaseTableViewCell* PeriodicityViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                      const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    if (indexPath.section == kSwitchSection)
        return indexPath.row == 0 ? static_cast<UIBaseTableViewCell*>(m_isCustomCell)
               : indexPath.row == 1 && m_isCustomCell && m_isCustomCell->isOn()
                   ? static_cast<UIBaseTableViewCell*>(m_countCell)
                   : nullptr;
    if (indexPath.section == kTypeSection) {
        // Built anew on each call, so the range check below follows the switch as it is now and
        // not as it was at the last reload.
        const QList<qint32> types = shownTypes();
        if (indexPath.row >= 0 && indexPath.row < types.size())
            return periodicityTypeCell(types[indexPath.row]);
    }
    return nullptr;
}

double PeriodicityViewController::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                          const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    Q_UNUSED(indexPath)
    return kRowHeight;
}

void PeriodicityViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                        const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    if (indexPath.section != kTypeSection)
        return;
    const QList<qint32> types = shownTypes();
    // A row number that was valid before the switch changed may be out of range now: with the
    // switch off there are three kinds, so row 3 is ignored.
    if (indexPath.row < 0 || indexPath.row >= types.size())
        return;
    m_periodicityType = types[indexPath.row];
    updateCheckmarks();
}

void PeriodicityViewController::isCustomChanged(bool on)
{
    // The day row goes away with the switch, which would leave no visible row checked. The kind is
    // therefore moved to one that is still listed before the table reloads.
    if (!on && m_periodicityType == Periodicity::TypeDaily) {
        m_periodicityType = Periodicity::TypeWeekly;
        updateCheckmarks();
    }
    // Needed in both directions, as both sections change: six rows in all with the switch on, four
    // with it off.
    if (UIBaseTableView* table = tableView())
        table->reloadData();
}

void PeriodicityViewController::saveButtonClick()
{
    // All three values are written before the signal, so a receiver reads a complete rule, and the
    // screen is popped only after the receivers have been notified.
    m_item->setPeriodicityType(m_periodicityType);
    const bool custom = m_isCustomCell && m_isCustomCell->isOn();
    m_item->setIsCustom(custom);
    // The count cell exists even while its row is not listed, so its value is saved with the
    // switch off as well. Without a cell the rule's own count is used, and it too passes through
    // countFromValue, which turns a stored 0 into 1.
    const double typed = m_countCell ? m_countCell->value() : double(m_item->count());
    m_item->setCount(countFromValue(typed));
    emit itemSelected(this, keyedobject::toVariant(m_item));
    if (NavigationController* stack = navigationController())
        stack->popViewController(true);
}

} // namespace dorvask
