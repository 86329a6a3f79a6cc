/*
 * Lists the three cleared states as a grouped table, checks the current one and hands the chosen
 * row number to the opener. The row index is the value itself: clearedText, the checkmark and the
 * emitted answer all use it without a mapping. Choosing a row emits first and goes back
 * afterwards, while the back button goes back alone.
 */
#include "ui/reports/ReportClearedViewController.h"

#include "foundation/Strings.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIBaseTableViewCell.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"

#include <QPointer>

#include <array>

namespace dorvask {

namespace {

// The position in the array is the cleared state, so a reordering would put the wrong text on
// choices already stored. The size comes from kRows: raising it without adding a key would leave a
// null pointer here.
constexpr std::array<const char*, ReportClearedViewController::kRows> kClearedTextKeys{
    "FiltrTypeAllTitle", "IsClearedCellTitle", "ReportTransactionClearedOffName"};

} // namespace

ReportClearedViewController::ReportClearedViewController(int reportCleared, QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
    , m_reportCleared(reportCleared)
{
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
    setTitleText(Strings::text("ReportTransactionClearedCellName"));
}

ReportClearedViewController::~ReportClearedViewController() = default;

int ReportClearedViewController::reportCleared() const
{
    return m_reportCleared;
}

QString ReportClearedViewController::clearedText(int reportCleared)
{
    // The range check guards the array access; -1 or 3 gives an empty text.
    return reportCleared >= 0 && reportCleared < kRows
               ? Strings::text(kClearedTextKeys[std::size_t(reportCleared)])
               : QString();
}

void ReportClearedViewController::loadView()
{
    UIBaseTableViewController::loadView();
    // The stack's own bar is hidden, and the list's navigation item carries the back button
    // instead.
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        UIThemeButton* back = UIConfiguration::buttonItemWithText(Strings::text("BackButtonTitle"));
        back->setObjectName(QStringLiteral("backButton"));
        connect(back, &QAbstractButton::clicked, this, &ReportClearedViewController::popList);
        bar->setLeftView(back);
    }
}

void ReportClearedViewController::popList()
{
    if (NavigationController* stack = navigationController())
        stack->popViewController(true);
}

int ReportClearedViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView);
    return section == 0 ? kRows : 0;
}

UIBaseTableViewCell* ReportClearedViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                        const IndexPath& indexPath)
{
    const QString identifier = QStringLiteral("SearchTypeTableViewCell");
    UIBaseTableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(identifier);
    if (cell == nullptr)
        cell = new UIBaseTableViewCell(identifier);
    // A reused cell may still have the text and checkmark of its former row, so both are set for
    // each row, the None case included.
    cell->textLabel()->setText(clearedText(indexPath.row));
    cell->textLabel()->setTextColor(UIConfiguration::modalDarkBraunColor());
    cell->setAccessoryType(indexPath.row == m_reportCleared
                               ? UIBaseTableViewCell::AccessoryType::Checkmark
                               : UIBaseTableViewCell::AccessoryType::None);
    customizeCellForRowAtIndexPath(cell, indexPath);
    return cell;
}

double ReportClearedViewController::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                            const IndexPath& indexPath)
{
    Q_UNUSED(tableView);
    Q_UNUSED(indexPath);
    return kRowHeight;
}

void ReportClearedViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                          const IndexPath& indexPath)
{
    Q_UNUSED(tableView);
    if (indexPath.section != 0 || indexPath.row < 0 || indexPath.row >= kRows)
        return;
    // The opener may delete this list while it handles the signal; the weak pointer keeps popList
    // from running on a dead object.
    const QPointer<ReportClearedViewController> self(this);
    emit itemSelected(this, QVariant(indexPath.row));
    if (self)
        popList();
}

} // namespace dorvask
