#pragma once

#include "ui/kit/UIBaseTableViewController.h"

namespace dorvask {

// A reference list (payees, classes) whose table shows its own array, usually fed by a logic
// through tableView()->setLogic(). It shows in a popover with the custom top bar. The screen
// stays the table's delegate for clicks on objects and its cell delegate: an accessory button
// click hands the row's object to accessoryItem().
class BaseListTableViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    explicit BaseListTableViewController(TableViewStyle style, QWidget* parent = nullptr);
    ~BaseListTableViewController() override;

    // Nothing; list screens override it.
    void accessoryItem(const QVariant& item) override;
    // Finds the row by the button's tag (these lists have one section) and hands its object,
    // null past the end of the array, to accessoryItem().
    void accessoryButtonClick(QAbstractButton* button) override;

protected:
    // The base's load, then the table goes back to showing its own array.
    void loadView() override;
};

} // namespace dorvask
