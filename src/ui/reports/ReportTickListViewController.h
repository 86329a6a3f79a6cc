#pragma once

#include "foundation/KeyedObject.h"
#include "ui/kit/UIBaseTableViewController.h"

#include <QList>
#include <QMap>
#include <QString>

namespace dorvask {

class UIBaseTableViewCell;

// What the tick lists of the report filter share: the ticked items by primary key, a tap that
// flips the tick of its row and the check mark of its cell, a Back button in the list's own top
// bar, and the forExport switch that makes the list store an export's filter instead of the
// reports' one. Each list brings its rows, loads them (loadItems, when its view loads), and says
// what a tick stores and tells and what Back does.
class ReportTickListViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    ~ReportTickListViewController() override;

    [[nodiscard]] bool forExport() const;
    void setForExport(bool forExport);

    // Takes the row's light away and ticks or unticks the row.
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

protected:
    // The items ticked so far; those without a key are left out.
    explicit ReportTickListViewController(const QList<KeyedObjectPtr>& ticked,
                                          QWidget* parent = nullptr);

    void loadView() override;
    virtual void loadItems() = 0;
    virtual void backClicked() = 0;
    virtual void tickRow(const IndexPath& indexPath) = 0;

    [[nodiscard]] const QMap<QString, KeyedObjectPtr>& tickedItems() const;
    // Flips the item's tick and the mark of the cell at the index path, if it is on show.
    // False, and nothing changed, for an item without a key.
    bool flipTick(const KeyedObjectPtr& item, const IndexPath& indexPath);
    // Gives the cell the mark of the item's tick.
    void markCell(UIBaseTableViewCell* cell, const KeyedObjectPtr& item) const;

private:
    QMap<QString, KeyedObjectPtr> m_tickedItems;
    bool m_forExport = false;
};

} // namespace dorvask
