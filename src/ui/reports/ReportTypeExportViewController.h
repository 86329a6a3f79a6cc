#pragma once

#include "ui/kit/UIBaseTableViewController.h"

#include <QPointer>
#include <QSize>

namespace dorvask {

class ReportPrintController;

// The export list of the all-transactions report: print, e-mail, file sharing. Choosing e-mail
// or file sharing tells the delegate the row and closes the popover; printing is done here,
// with the report in report mode, and leaves the popover open while the print options show.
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
    // A tap shows as a tap before the row's action starts; the wait window is drawn before the
    // report is made.
    static constexpr int kSelectDelayMs = 500;
    static constexpr int kPrintDelayMs = 100;
    static constexpr int kGenerateReportWaitType = 5;

    explicit ReportTypeExportViewController(TableViewStyle style = TableViewStyle::Plain,
                                            QWidget* parent = nullptr);
    ~ReportTypeExportViewController() override;

    // Held weakly.
    [[nodiscard]] QObject* delegate() const;
    void setDelegate(QObject* delegate);

    [[nodiscard]] QSize contentSizeForViewInPopoverView() const override;
    // Clears the row the last tap left selected and shows the rows again.
    void viewWillAppear() override;

    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    // Runs the row's action kSelectDelayMs later; taps while one is pending or a print job is
    // open are ignored, so a double tap sends or prints once.
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

    // The row's action at once: rows 1 and 2 go to the delegate and close the popover; row 0
    // puts the wait window up and prints kPrintDelayMs later.
    void actionOnSelect(const IndexPath& indexPath);
    // Makes the report and presents the print options from row 0; nothing to print hides the
    // wait window and shows nothing.
    void print();

    // The print job on screen; null when none is open.
    [[nodiscard]] ReportPrintController* printController() const;

protected:
    void loadView() override;

private:
    // Puts the list back as it stands in the popover once the print options have gone.
    void printFinished();

    QPointer<QObject> m_delegate;
    QPointer<ReportPrintController> m_printController;
    bool m_actionPending = false;
};

} // namespace dorvask
