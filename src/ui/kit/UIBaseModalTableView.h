#pragma once

#include "ui/kit/UIBaseTableView.h"

#include <QColor>

namespace dorvask {

// The table of forms on a light modal background: clear, with no themed row backgrounds, red
// separators in the grouped style and 25-point section headers. Rows come from a subclass (or
// a data source it is given): on its own it shows none.
class UIBaseModalTableView : public UIBaseTableView
{
    Q_OBJECT

public:
    UIBaseModalTableView(const QRectF& frame, TableViewStyle style, QWidget* parent = nullptr);
    ~UIBaseModalTableView() override;

    // Tags the cell by its place and gives its labels clear backgrounds; the row keeps its own
    // look (no themed background).
    void customizeCellForRowAtIndexPath(UIBaseTableViewCell* cell,
                                        const IndexPath& indexPath) override;

protected:
    int ownNumberOfRows() override;
    UIBaseTableViewCell* ownCellForRowAtIndexPath(const IndexPath& indexPath) override;
    double ownHeightForHeaderInSection(int section) override;
};

} // namespace dorvask
