#pragma once

#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIBaseViewController.h"

namespace dorvask {

// A screen holding one table, made when the view loads with the screen's size and the style
// given at construction; it then follows the screen's size. The screen hears which object's
// row was clicked (selectItem / accessoryItem). The table lives as long as the screen.
class BaseTableViewController : public UIBaseViewController, public BaseTableViewDelegate
{
    Q_OBJECT

public:
    explicit BaseTableViewController(TableViewStyle style, QWidget* parent = nullptr);
    ~BaseTableViewController() override;

    [[nodiscard]] TableViewStyle tableViewStyle() const;
    // Null until the view loads.
    [[nodiscard]] UIBaseTableView* tableView() const;

protected:
    void loadView() override;

private:
    TableViewStyle m_tableViewStyle;
    QPointer<UIBaseTableView> m_tableView;
};

} // namespace dorvask
