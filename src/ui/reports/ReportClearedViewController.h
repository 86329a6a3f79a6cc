#pragma once

#include "ui/kit/UIBaseTableViewController.h"

namespace dorvask {

// The cleared state of the transactions a report or an export takes: all (0), cleared only (1)
// or not cleared only (2), the given one checked (none for any other value). A chosen row is
// reported to the opener as its number through itemSelected, also when it was already checked,
// and the list goes back; Back goes back without an answer. The opener stores the choice.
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
