#pragma once

#include "ui/kit/UIBaseTableViewController.h"

namespace dorvask {

// The grouping of the plan-versus-fact report: by category (0), payee (1) or class (2), the
// given one checked. A choice is reported to the opener as an int through itemSelected, and
// the list goes back.
class ReportGroupViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    static constexpr int kRows = 3;
    static constexpr double kRowHeight = 40;

    explicit ReportGroupViewController(int selectGroup, QWidget* parent = nullptr);
    ~ReportGroupViewController() override;

    [[nodiscard]] int selectGroup() const;
    // The text of a grouping; empty for any other value.
    [[nodiscard]] static QString groupText(int group);

    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

protected:
    void loadView() override;

private:
    void popList();

    int m_selectGroup = 0;
};

} // namespace dorvask
