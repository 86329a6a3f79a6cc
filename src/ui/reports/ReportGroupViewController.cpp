/*
 * Lists the three groupings as table rows and puts a check mark at the one given to the
 * constructor. The row index is the grouping value itself: it picks the text key and the analytics
 * event from two parallel arrays, and it is what goes out through itemSelected. A tap logs its
 * event, emits the choice and then pops the screen, while the back button pops without emitting. A
 * tap leaves the stored grouping as it was, so the opener has to take the new value from the
 * signal.
 */
#include "ui/reports/ReportGroupViewController.h"

#include "foundation/Strings.h"
#include "platform/Analytics.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIBaseTableViewCell.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"

#include <QMetaMethod>
#include <QPointer>

#include <array>

namespace dorvask {

namespace {

// Indexed by row, so the order here must match kGroupEvents and the grouping values the opener
// understands; swapping two entries would relabel a choice without changing its value.
constexpr std::array<const char*, ReportGroupViewController::kRows> kGroupTextKeys{
    "CategoryTypeName", "PayeeTitle", "ClassTypeName"};
constexpr std::array<const char*, ReportGroupViewController::kRows> kGroupEvents{
    "ReportGroupByCategoryTap", "ReportGroupByPayeeTap", "ReportGroupByClassTypeTap"};

} // namespace

ReportGroupViewController::ReportGroupViewController(int selectGroup, QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
    , m_selectGroup(selectGroup)
{
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
    setTitleText(Strings::text("ReportGroup"));
}

ReportGroupViewController::~ReportGroupViewController() = default;

int ReportGroupViewController::selectGroup() const
{
    return m_selectGroup;
}

QString ReportGroupViewController::groupText(int group)
{
    return group >= 0 && group < kRows ? Strings::text(kGroupTextKeys[std::size_t(group)])
                                       : QString();
}

void ReportGroupViewController::loadView()
{
    UIBaseTableViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    // The stack's own bar is hidden above, so the way back has to be offered on this screen's bar.
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        UIThemeButton* back = UIConfiguration::buttonItemWithText(Strings::text("BackButtonTitle"));
        back->setObjectName(QStringLiteral("backButton"));
        connect(back, &QAbstractButton::clicked, this, &ReportGroupViewController::popList);
        bar->setLeftView(back);
    }
}

void ReportGroupViewController::popList()
{
    if (NavigationController* stack = navigationController())
        stack->popViewController(true);
}

int ReportGroupViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView);
    return section == 0 ? kRows : 0;
}

UIBaseTableViewCell* ReportGroupViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                      const IndexPath& indexPath)
{
    const QString identifier = QStringLiteral("SearchTypeTableViewCell");
    UIBaseTableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(identifier);
    if (cell == nullptr)
        cell = new UIBaseTableViewCell(identifier);
    cell->textLabel()->setText(groupText(indexPath.row));
    cell->textLabel()->setTextColor(UIConfiguration::modalDarkBraunColor());
    // Set on both branches because a dequeued cell may still carry the mark of the row it showed
    // before.
    cell->setAccessoryType(indexPath.row == m_selectGroup
                               ? UIBaseTableViewCell::AccessoryType::Checkmark
                               : UIBaseTableViewCell::AccessoryType::None);
    customizeCellForRowAtIndexPath(cell, indexPath);
    return cell;
}

double ReportGroupViewController::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                          const IndexPath& indexPath)
{
    Q_UNUSED(tableView);
    Q_UNUSED(indexPath);
    return kRowHeight;
}

void ReportGroupViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                        const IndexPath& indexPath)
{
    Q_UNUSED(tableView);
    if (indexPath.section != 0 || indexPath.row < 0 || indexPath.row >= kRows)
        return;
    Analytics::instance().logEvent(QString::fromLatin1(kGroupEvents[std::size_t(indexPath.row)]));
    // A receiver of itemSelected may destroy this screen, for instance by closing the popover that
    // holds it. The guarded pointer turns null then, and the pop below, which uses members, is
    // skipped.
    const QPointer<ReportGroupViewController> self(this);
    if (isSignalConnected(QMetaMethod::fromSignal(&UIBaseViewController::itemSelected)))
        emit itemSelected(this, QVariant(indexPath.row));
    if (self)
        popList();
}

} // namespace dorvask
