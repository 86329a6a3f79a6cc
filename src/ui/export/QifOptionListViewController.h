#pragma once

#include "ui/kit/UIBaseTableViewController.h"

#include <QStringList>

namespace dorvask {

// A short list of the options of one QIF setting, the current one checked. A chosen row is
// reported to the opener as its number through itemSelected, also when it was checked already,
// and the list goes back; Close only goes back. The opener stores the choice.
class QifOptionListViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    static constexpr double kRowHeight = 44;

    ~QifOptionListViewController() override;

    // The option checked when the list was made.
    [[nodiscard]] int currentValue() const;
    [[nodiscard]] int numberOfOptions() const;

    void closeButtonClick();

    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

protected:
    // titleKey names the list; optionKeys the rows, in the order of their values.
    QifOptionListViewController(const char* titleKey, QList<const char*> optionKeys, int value,
                                QWidget* parent);

    void loadView() override;

private:
    QList<const char*> m_optionKeys;
    int m_value = 0;
};

} // namespace dorvask
