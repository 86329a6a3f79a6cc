#pragma once

#include "ui/kit/UIBaseTableViewController.h"

#include <QPointer>
#include <QSize>

namespace dorvask {

// The export list of the all-transactions report: print, e-mail, file sharing. Choosing e-mail
// or file sharing tells the delegate the row and closes the popover. Printing is the export
// subsystem's; until it lands the print row does nothing.
//
// The delegate is any object with a baseViewControllerItemSelected(UIBaseViewController*,
// QVariant) slot; it receives the row as an int.
class ReportTypeExportViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    static constexpr int kPrintRow = 0;
    static constexpr int kMailRow = 1;
    static constexpr int kFileSharingRow = 2;
    static constexpr double kRowHeight = 40;

    explicit ReportTypeExportViewController(TableViewStyle style = TableViewStyle::Plain,
                                            QWidget* parent = nullptr);
    ~ReportTypeExportViewController() override;

    // Held weakly.
    [[nodiscard]] QObject* delegate() const;
    void setDelegate(QObject* delegate);

    [[nodiscard]] QSize contentSizeForViewInPopoverView() const override;

    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

private:
    QPointer<QObject> m_delegate;
};

} // namespace dorvask
