#pragma once

#include "foundation/KeyedObject.h"
#include "ui/reports/ReportTickListViewController.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>

namespace dorvask {

// A tick list of the classes (tag 0), payees (tag 1) or transaction types (tag 2) for a list
// filter of the reports, or of an export with forExport. Every tick stores the whole selection
// at once and hands it to the opener through itemSelected (a reportfilter list); Back only
// leaves. An empty selection means every item.
//
// The opener sets the tag before the view loads; the items are fetched then, on the table's
// loading queue, as the copy the entity's logic hands out, and shown on the main thread.
class SelectGuidesListViewController : public ReportTickListViewController
{
    Q_OBJECT

public:
    static constexpr int kTagClassType = 0;
    static constexpr int kTagPayee = 1;
    static constexpr int kTagTransactionType = 2;
    static constexpr double kRowHeight = 50;

    // What the list offers for a tag. The default asks the open profile's logic; tests put in
    // their own. Runs on the loading queue.
    using ItemsSource = std::function<QList<KeyedObjectPtr>(int tag)>;

    // The items ticked so far; none or an empty list ticks nothing.
    explicit SelectGuidesListViewController(const QList<KeyedObjectPtr>& items = {},
                                            QWidget* parent = nullptr);
    ~SelectGuidesListViewController() override;

    [[nodiscard]] QList<KeyedObjectPtr> items() const;
    // Ticked items by primary key.
    [[nodiscard]] QMap<QString, KeyedObjectPtr> selectedItems() const;

    // Pops the list without telling anyone: every tick was handed over already.
    void closeButtonClick();
    // Ticks or unticks the row's item, stores the selection and tells the opener.
    void toggleRow(int row);

    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

protected:
    void loadItems() override;
    void backClicked() override;
    void tickRow(const IndexPath& indexPath) override;

private:
    void storeSelection();

    QList<KeyedObjectPtr> m_items;
    ItemsSource m_itemsSource;
};

} // namespace dorvask
