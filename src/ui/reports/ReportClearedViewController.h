#pragma once

#include "ui/kit/UIBaseTableViewController.h"

namespace dorvask {

// The cleared state of the transactions a filter takes: all (0), cleared only (1) or not
// cleared only (2), the given one checked. A choice is reported to the opener as an int
// through itemSelected, and the list goes back.
//
// A plain list for now; its full screen replaces it with the same constructor and answer.
class ReportClearedViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    static constexpr int kRows = 3;
    static constexpr double kRowHeight = 40;

    explicit ReportClearedViewController(int reportCleared, QWidget* parent = nullptr);
    ~ReportClearedViewController() override;

    [[nodiscard]] int reportCleared() const;
    // The text of a cleared state; empty for any other value.
    [[nodiscard]] static QString clearedText(int reportCleared);

    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

protected:
    void loadView() override;

private:
    void popList();

    int m_reportCleared = 0;
};

} // namespace dorvask
