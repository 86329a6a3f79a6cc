#pragma once

#include "ui/kit/UIBaseTableViewController.h"
#include "ui/kit/UISegmentedControlCellDelegate.h"

#include <QPointer>
#include <QRect>

class QAbstractButton;

namespace dorvask {

class ExportFilterViewController;
class ExportLogic;
class PopoverController;
class ReportPrintController;
class UISegmentedControlCell;
class UIThemeButton;

// The export sheet of the tools tab: the export period, the format (PDF, QIF or CSV) and the
// way out (mail, the documents folder for file sharing, or for the PDF a printer), the filter in
// a popover and the export button. The screen's own ExportLogic does the work and tells the
// user how it ended.
//
// Format and way out are not kept: every opening starts with PDF by mail. The filter keeps
// itself in the profile's settings.
class ExportListViewController : public UIBaseTableViewController,
                                 public UISegmentedControlCellDelegate
{
    Q_OBJECT

public:
    static constexpr double kRowHeight = 110;
    // Rows of the table.
    static constexpr int kPeriodRow = 0;
    static constexpr int kTypeRow = 1;
    static constexpr int kMethodRow = 2;
    // Segments of the format row.
    static constexpr int kTypePdfSegment = 0;
    static constexpr int kTypeQifSegment = 1;
    static constexpr int kTypeCsvSegment = 2;
    // Segments of the way-out row; printing only while PDF is chosen.
    static constexpr int kMethodMailSegment = 0;
    static constexpr int kMethodFileSharingSegment = 1;
    static constexpr int kMethodPrintSegment = 2;
    static constexpr int kExportWaitType = 13;
    // The wait window is drawn before the export takes the main thread.
    static constexpr int kExportDelayMs = 100;
    static const QRect kCloseButtonFrame;
    static const QRect kFilterButtonFrame;
    static const QRect kInfoButtonFrame;
    static const QRect kExportButtonFrame;
    // Where the print options point, in the table's coordinates.
    static const QRect kPrintRect;

    explicit ExportListViewController(QWidget* parent = nullptr);
    ~ExportListViewController() override;

    [[nodiscard]] ExportLogic* exportLogic() const;
    // Null before the view loads.
    [[nodiscard]] UISegmentedControlCell* exportTypeCell() const;
    [[nodiscard]] UISegmentedControlCell* exportMethodCell() const;
    [[nodiscard]] UIBaseTableViewCell* periodCell() const;
    [[nodiscard]] UIThemeButton* closeButton() const;
    [[nodiscard]] UIThemeButton* filtrButton() const;
    [[nodiscard]] UIThemeButton* exportButton() const;
    [[nodiscard]] QAbstractButton* infoButton() const;
    // Made on first use and kept.
    [[nodiscard]] PopoverController* currentPopoverController() const;
    [[nodiscard]] ExportFilterViewController* exportFilterViewController() const;
    [[nodiscard]] PopoverController* infoPopoverController() const;
    // The print job on screen; null when none is.
    [[nodiscard]] ReportPrintController* printController() const;

    // What the chosen segments ask ExportLogic for: the type code and the method code
    // (ExportLogic::kMethodPrint for the printer).
    [[nodiscard]] int exportTypeCode() const;
    [[nodiscard]] int exportMethodCode() const;

    // The format row reports a new format.
    void setSelectedIndex(UISegmentedControlCell* cell, int index) override;

    // Puts the wait window up and exports a moment later.
    void exportButtonPressed();
    // Exports (beside the window, with progress and Cancel) or prints what the segments say;
    // the wait window comes down when the work has ended.
    void exportData();
    void printButtonPressed();
    void showFilter();
    void infoButtonClick();
    void closeButtonClick();
    // The filter popover was closed: its period may have changed.
    void popoverControllerDidDismissPopover();
    // Shows the stored export period in its row.
    void refreshPeriod();

    void viewWillAppear() override;
    void hideAllPopover() override;

    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    void willDisplayCell(UIBaseTableView* tableView, UIBaseTableViewCell* cell,
                         const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

protected:
    void loadView() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setMethodSegments(bool withPrint, int selected);
    // Keeps the sheet's buttons above the table, whose empty foot lies under them.
    void raiseButtons();

    ExportLogic* m_exportLogic = nullptr;
    QPointer<UISegmentedControlCell> m_exportTypeCell;
    QPointer<UISegmentedControlCell> m_exportMethodCell;
    QPointer<UIBaseTableViewCell> m_periodCell;
    QPointer<UIThemeButton> m_closeButton;
    QPointer<UIThemeButton> m_filtrButton;
    QPointer<UIThemeButton> m_exportButton;
    QPointer<QAbstractButton> m_infoButton;
    QPointer<PopoverController> m_currentPopoverController;
    QPointer<ExportFilterViewController> m_exportFilterViewController;
    QPointer<PopoverController> m_infoPopoverController;
    QPointer<ReportPrintController> m_printController;
};

} // namespace dorvask
