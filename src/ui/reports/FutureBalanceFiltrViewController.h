#pragma once

#include "reports/FutureBalanceReportItem.h"
#include "ui/kit/UIBaseTableViewController.h"
#include "ui/kit/UICustomSegmentedControl.h"

#include <QList>
#include <QPointer>

#include <memory>

namespace dorvask {

// The account filter of the future-balance report, shown in a popover: a switch between one
// line per account and one merged line above the list of every cash account and card, each with
// its colour and a check mark while it is shown.
//
// Flipping the switch stores "FutureBalanceShowMergedData" and tells the delegate with no item;
// a tap on an account shows or hides its series, adds it to or removes it from the accounts the
// report draws ("FutureBalanceArray") and tells the delegate with the series
// (QVariant::fromValue(std::shared_ptr<FutureBalanceReportItem>)). The delegate is any object
// with a baseViewControllerItemSelected(UIBaseViewController*, QVariant) slot, usually the
// reports tab, which then gives the page its series again or computes the newly shown one.
class FutureBalanceFiltrViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    using SeriesList = QList<std::shared_ptr<FutureBalanceReportItem>>;

    static constexpr double kHeaderWidth = 320;
    static constexpr double kHeaderHeight = 50;
    static constexpr double kRowHeight = 44;

    explicit FutureBalanceFiltrViewController(TableViewStyle style = TableViewStyle::Grouped,
                                              QWidget* parent = nullptr);
    ~FutureBalanceFiltrViewController() override;

    [[nodiscard]] SeriesList itemsArray() const { return m_itemsArray; }
    void setItemsArray(const SeriesList& series);

    [[nodiscard]] QObject* delegate() const;
    void setDelegate(QObject* delegate);

    // Null until the view is loaded.
    [[nodiscard]] UICustomSegmentedControl* mergeSegmentControll() const
    {
        return m_mergeSegmentControll;
    }
    void changeMergeClick();

    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

protected:
    void loadView() override;

private:
    QPointer<UICustomSegmentedControl> m_mergeSegmentControll;
    SeriesList m_itemsArray;
    QPointer<QObject> m_delegate;
};

} // namespace dorvask
