#pragma once

#include "ui/kit/BaseTableViewController.h"
#include "ui/kit/UIBaseTableViewCellDelegate.h"

#include <QRectF>

namespace dorvask {

// The base of table screens: a form sheet by default, its table below the custom top bar (or
// 14 points down without one) and inside a form sheet's margins. The screen is the table's data
// source, delegate and cell delegate; every table screen supplies its own rows.
class UIBaseTableViewController : public BaseTableViewController,
                                  public TableViewDataSource,
                                  public TableViewDelegate,
                                  public UIBaseTableViewCellDelegate
{
    Q_OBJECT

public:
    explicit UIBaseTableViewController(TableViewStyle style, QWidget* parent = nullptr);
    ~UIBaseTableViewController() override;

    [[nodiscard]] double indentTableViewBigBorderForSplit() const;
    void setIndentTableViewBigBorderForSplit(double indent);
    [[nodiscard]] double indentTableViewLittleBorderForSplit() const;
    void setIndentTableViewLittleBorderForSplit(double indent);
    [[nodiscard]] double indentTableViewBorderForSplitPopover() const;
    void setIndentTableViewBorderForSplitPopover(double indent);

    void refreshGui() override;

    // The table's frame: from the custom top bar's bottom edge (when shown) or the big border
    // down to the bottom, with 9-point sides and a 7-point bottom in a form sheet.
    [[nodiscard]] QRectF standartTableViewFrame() const;

    // Passes the cell to the table, which tags and styles it by its place; the cell's accessory
    // button, when it has one, is tagged section × 1000 + row, which accessoryButtonClick()
    // reads back.
    virtual void customizeCellForRowAtIndexPath(UIBaseTableViewCell* cell,
                                                const IndexPath& indexPath);

    // Nothing; screens with accessory buttons override it.
    void accessoryButtonClick(QAbstractButton* button) override;

    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    // Styles every cell by its place before it is shown.
    void willDisplayCell(UIBaseTableView* tableView, UIBaseTableViewCell* cell,
                         const IndexPath& indexPath) override;

protected:
    // The parent's load, then this screen feeds the table; with the custom top bar shown the
    // table starts below it.
    void loadView() override;

private:
    double m_indentTableViewBigBorderForSplit = 14;
    double m_indentTableViewLittleBorderForSplit = 3;
    double m_indentTableViewBorderForSplitPopover = 6;
};

} // namespace dorvask
