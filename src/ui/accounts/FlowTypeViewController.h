#pragma once

#include "ui/kit/UIBaseTableViewController.h"

#include <QPointer>

namespace dorvask {

class UIThemeButton;

// The choice of a new category's flow: income or expense, the current one ticked. A tap hands
// the chosen flow (1 income, 2 expense, as an int) to the opener through itemSelected and goes
// back a level. The flow lives with the opener until it saves, so leaving the choice without a
// tap changes nothing.
class FlowTypeViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    static constexpr int kIncomeRow = 0;
    static constexpr int kExpenseRow = 1;

    explicit FlowTypeViewController(qint32 flowType, QWidget* parent = nullptr);
    ~FlowTypeViewController() override;

    // The ticked flow: 1 income, 2 expense, anything else ticks no row.
    [[nodiscard]] qint32 flowType() const;
    // Null until the view loads.
    [[nodiscard]] UIThemeButton* backButton() const;

    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

protected:
    void loadView() override;

private:
    qint32 m_flowType;
    QPointer<UIThemeButton> m_backButton;
};

} // namespace dorvask
