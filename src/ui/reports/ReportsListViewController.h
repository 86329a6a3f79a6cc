#pragma once

#include "ui/kit/UIBaseTableViewController.h"

#include <QPointer>
#include <QSize>
#include <QStringList>

namespace dorvask {

class PopoverController;

class UICustomSectionHeader;

// The report chooser shown in a popover from the reports tab (and its drill-down pages): the
// first row shows the report period and opens the filter screen in the same popover; below it
// the seven reports, in report-kind order. Choosing a report tells the delegate the kind, also
// for the one already shown.
//
// The delegate is any object with a baseViewControllerItemSelected(UIBaseViewController*,
// QVariant) slot; it receives the kind as an int. A list without a delegate tells nobody.
class ReportsListViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    static constexpr int kPeriodSection = 0;
    static constexpr int kReportsSection = 1;
    static constexpr double kRowHeight = 40;
    static constexpr double kHeaderHeight = 25;
    // Room for the eight rows, and for the filter screen and its pickers pushed in the popover.
    static constexpr QSize kPopoverSize{320, 480};

    // The list in a popover of its own size, owned by owner, its choices going to delegate; the
    // caller presents it.
    [[nodiscard]] static PopoverController* inPopover(QObject* delegate, QWidget* owner,
                                                      const QString& objectName);

    explicit ReportsListViewController(TableViewStyle style = TableViewStyle::Plain,
                                       QWidget* parent = nullptr);
    ~ReportsListViewController() override;

    [[nodiscard]] QStringList reportNameArray() const;
    // The period row's text: the filter title and the report period from the settings.
    [[nodiscard]] QString periodRowText() const;

    // Held weakly.
    [[nodiscard]] QObject* delegate() const;
    void setDelegate(QObject* delegate);

    [[nodiscard]] bool isiTunes() const { return m_isiTunes; }
    void setIsiTunes(bool isiTunes) { m_isiTunes = isiTunes; }
    [[nodiscard]] int dateFormat() const { return m_dateFormat; }
    void setDateFormat(int dateFormat) { m_dateFormat = dateFormat; }

    // Pushes a filter screen without a delegate.
    void filterButtonClick();
    // Pushes the filter screen, whose notices reach this list's delegate.
    void pushFilter();

    [[nodiscard]] QSize contentSizeForViewInPopoverView() const override;
    // Reads the period again, so it shows what the filter screen changed.
    void viewWillAppear() override;

    int numberOfSectionsInTableView(UIBaseTableView* tableView) override;
    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    QWidget* viewForHeaderInSection(UIBaseTableView* tableView, int section) override;
    double heightForHeaderInSection(UIBaseTableView* tableView, int section) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

protected:
    void loadView() override;

private:
    QStringList m_reportNameArray;
    QPointer<UICustomSectionHeader> m_section2Header;
    QPointer<QObject> m_delegate;
    bool m_isiTunes = false;
    int m_dateFormat = 0;
};

} // namespace dorvask
