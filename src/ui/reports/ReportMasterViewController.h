#pragma once

#include "model/BudgetReportItem.h"
#include "reports/AssetsReportItem.h"
#include "reports/DiagramReportItemLogic.h"
#include "ui/kit/UIBaseViewController.h"
#include "ui/reports/AssetsCashFlowReportView.h"
#include "ui/reports/BarGraphView.h"
#include "ui/reports/CashFlowReportView.h"
#include "ui/reports/PlanActualGraphView.h"

#include <QDateTime>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>

class QScrollArea;
class QVariantAnimation;

namespace dorvask {

class BalanceLogic;
class CancelToken;
class CategoryLogic;
class Categories;
class ClassTypeLogic;
class CurrencyLogic;
class ExportLogic;
class LoadIndicatorView;
struct MailResult;
class PayeeLogic;
class PlanItemLogic;
class PopoverController;
class ReportIconButton;
class TransactionLogic;
class UILabel;
class UIImageView;
class UIThemeButton;

// The reports tab: one of seven reports at a time for the report period and filter kept in the
// profile's settings. A kind's data are computed on the load indicator's queue and handed by
// value to the main thread, which installs the kind's page when that kind is still the one
// shown. Loads asked for while one runs collapse into one further load, which reads the kind and
// the settings as they are when it starts; the running load is called off, so the next one
// never waits for work whose result would be dropped. A report that shows account sums is
// computed from sums that are final (none still being computed or moved while it read them).
//
// Data changes only mark the tab; its next appearance reloads (popping any drill-down page
// first). A rate change reloads at once while the tab is shown; a filter change reloads at once
// without popping.
class ReportMasterViewController : public UIBaseViewController,
                                   public BarGraphViewDelegate,
                                   public PlanActualGraphViewDelegate,
                                   public AssetsCashFlowReportViewDelegate,
                                   public CashFlowReportViewDelegate
{
    Q_OBJECT

public:
    static constexpr int kReportBalance = 0;
    static constexpr int kReportPlanFact = 1;
    static constexpr int kReportCashFlowGraph = 2;
    static constexpr int kReportCashFlowText = 3;
    static constexpr int kReportAssetCashFlow = 4;
    static constexpr int kReportFutureBalance = 5;
    static constexpr int kReportAllTransactions = 6;
    // Loads the transactions without a page; no control chooses it.
    static constexpr int kReportTransactionsOnly = 7;

    // What one load computed, handed from the loading queue to the main thread.
    struct ReportData
    {
        int kind = -1;
        ReportItem::ItemList assetsLiabilities;
        DiagramReportItemLogic::DiagramList planFact;
        QList<BudgetReportItem> cashFlowGraph;
        QList<BudgetReportItem> cashFlowGraphAccumulative;
        QList<std::shared_ptr<Categories>> cashFlowText;
        QList<AssetsReportItem> assetsCashFlow;
        DiagramReportItemLogic::SeriesList futureBalance;
        DiagramReportItemLogic::TransactionList transactions;
        // The accounts' sums were still being computed or moved while the data were read: the
        // figures are not final and are never shown.
        bool sumsUnsettled = false;
    };

    explicit ReportMasterViewController(QWidget* parent = nullptr);
    ~ReportMasterViewController() override;

    // The data of a kind from the report period, computed by the given logics; any logic may be
    // null. Runs on the loading queue. The kinds that show account sums are computed only from
    // final sums, and answer sumsUnsettled instead when a sum was still being computed or moved
    // while they read; a load called off (its thread's token) answers at once with what it has,
    // to be dropped.
    [[nodiscard]] static ReportData loadDataForReport(int kind, DiagramReportItemLogic* diagram,
                                                      CategoryLogic* categories,
                                                      const QDateTime& begin, const QDateTime& end);
    // The same computation once, as it finds the sums.
    [[nodiscard]] static ReportData computeReportData(int kind, DiagramReportItemLogic* diagram,
                                                      CategoryLogic* categories,
                                                      const QDateTime& begin, const QDateTime& end);

    // The report area, title and button frames of a page of that size: the report fills the
    // page, the buttons keep to its top corners.
    [[nodiscard]] static QRectF reportFrame(const QSizeF& page);
    [[nodiscard]] static QRectF topLineFrame(const QSizeF& page);
    [[nodiscard]] static QRectF filterButtonFrame(const QSizeF& page);
    [[nodiscard]] static QRectF toggleButtonFrame(const QSizeF& page);
    [[nodiscard]] static QRectF exportButtonFrame(const QSizeF& page);
    [[nodiscard]] static QRectF futureBalanceFilterButtonFrame(const QSizeF& page);
    [[nodiscard]] static QRectF titleFrame(const QSizeF& page);
    // The scroll view of the asset table: the page moved down 2 and made 4 shorter.
    [[nodiscard]] static QRectF assetScrollFrame(const QSizeF& page);
    // Its content height for a number of rows: the page's, or what the rows need beyond it.
    [[nodiscard]] static double assetContentHeight(const QSizeF& page, qsizetype rows);
    // The tab's picture, drawn at 30 points.
    [[nodiscard]] static QIcon tabPicture();

    [[nodiscard]] int showReportType() const;
    [[nodiscard]] bool dataChange() const;
    [[nodiscard]] bool toggle() const;
    // The page on screen, or null.
    [[nodiscard]] QWidget* reportView() const;
    [[nodiscard]] PopoverController* myPopoverController() const;
    [[nodiscard]] LoadIndicatorView* loadIndicatorView() const;
    [[nodiscard]] ExportLogic* exportLogic() const;
    [[nodiscard]] UILabel* theTitleLabel() const;
    [[nodiscard]] UIThemeButton* filtrButton() const;
    [[nodiscard]] ReportIconButton* emailButton() const;
    [[nodiscard]] ReportIconButton* toggleButton() const;
    [[nodiscard]] ReportIconButton* futureBalanceFiltrButton() const;

    // The data last installed, one list per kind.
    [[nodiscard]] ReportItem::ItemList reportAssetsLiabilitiesItems() const;
    [[nodiscard]] DiagramReportItemLogic::DiagramList reportPlanFactItems() const;
    [[nodiscard]] QList<BudgetReportItem> reportCashFlowGraphItems() const;
    [[nodiscard]] QList<BudgetReportItem> reportCashFlowGraphAccumulativeItems() const;
    [[nodiscard]] QList<std::shared_ptr<Categories>> reportCashFlowTextItems() const;
    [[nodiscard]] QList<AssetsReportItem> reportAssetsCashFlowItems() const;
    [[nodiscard]] DiagramReportItemLogic::SeriesList reportFutureBalanceItems() const;
    [[nodiscard]] DiagramReportItemLogic::TransactionList reportAllTransactionItems() const;

    void refreshGui() override;
    void hideAllPopover() override;

    // The report list in a popover under the filter button.
    void filterButtonClick();
    // The title: the kind's name and the report period, centred over the report area.
    void setTitleForReport();

    // The drill-downs: an item with children (any asset row) opens its page on the tab's stack.
    void onItemClick(const std::shared_ptr<DiagramReportItem>& item) override;
    void onAssetsLiabilitiesItemClick(const std::shared_ptr<ReportItem>& item) override;
    void onAssetsCashFlowItemClick(const AssetsReportItem& item) override;
    // A period chosen on the cash-flow histogram: it has no page of its own, so it is only told
    // on as a touched item named by its period.
    void cashFlowReportPeriodSelected(CashFlowReportView* page, int index,
                                      const BudgetReportItem& item) override;
    // Whether a plan-versus-fact item has the data that makes the rate prompt worthwhile, by the
    // sides the last computation found worth it (0 none, 1 both, 2 expense, 3 income).
    [[nodiscard]] static bool itemQualifiesForReview(int needReviewAppear, bool isIncome);
    // Brings open drill-down pages of the named page class (its class name without namespace)
    // up to date with the new top-level items: each page gets the children of the item that
    // has its parent's key, looked up among what the page below it got.
    void setSubItems(const ReportItem::ItemList& items, const QString& className);
    // Flips the budget cash-flow page between its line and its histogram; only in that kind.
    void toggleButtonClick();
    // True while the toggle button turns over.
    [[nodiscard]] bool isToggleFlipping() const;
    // The account filter of the future-balance page in a popover under its button.
    void futureBalanceFilterTap();
    // The export list of the all-transactions page in a popover under its button.
    void emailButtonClick();
    // The export list's choices: the report as a PDF by mail, or into the documents folder.
    void subEmailButtonClick();
    void iTunesButtonClick();
    // The report's PDF by mail or into the documents folder, under the wait window.
    void exportReportPdf(int method);
    // The export's own wait text.
    static constexpr int kReportExportWaitType = 13;
    // Puts a screen up modally over the tab; the export's mail screen comes this way.
    void showModalViewController(QWidget* screen);
    // What became of a mail the export sent: a failure is told, anything else needs nothing.
    void mailComposeControllerDidFinish(const MailResult& result);

public slots:
    // The tab bar's call when the user chose this tab; also a pop that shows the tab again.
    void viewDidAppear(bool animated);
    // Choices of the report list (an int kind) and the filter screen (a stored change).
    void baseViewControllerItemSelected(dorvask::UIBaseViewController* sender,
                                        const QVariant& item);

signals:
    // A touched bar, plan-versus-fact row, asset row or cash-flow period, before any page opens:
    // the kind and the item's name (a period's caption).
    void reportItemTouched(int kind, const QString& name);

protected:
    void loadView() override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void reloadView();
    void dataChanged();
    void dataChangedForce();
    void clearLogic();
    void setLocalizedText();
    void prepareLoadViewForReport();
    void removeReportViewAndHideButtons();
    void popToThis();
    // Starts a load, or asks for one more after the running one.
    void loadViewForReport();
    void startLoad();
    void loadFinished(ReportData data);
    // Calls off the computations of series of a future balance no longer shown.
    void cancelSeriesLoads();
    void installReport(const ReportData& data);
    void installAssetCashFlow();
    // The checked series, merged when the setting says so, to the future-balance page.
    void showFutureBalanceItems();
    // The account filter's answer: a series shown or hidden, or (no item) the merge switch.
    void futureBalanceFilterChanged(const QVariant& item);
    // Makes the popover the tab's one popover, closing the one before, and shows it under the
    // rectangle.
    void presentTabPopover(PopoverController* popover, const QRectF& from);
    // Ends a running turn of the toggle button at once.
    void finishToggleFlip();
    void didRotateFromInterfaceOrientation();
    void layoutTitle();
    [[nodiscard]] QSizeF pageSize() const;
    void observeLogics();

    int m_showReportType = kReportPlanFact;
    bool m_dataChange = false;
    bool m_toggle = true;
    bool m_loadRunning = false;
    bool m_loadPending = false;
    // Series of the future balance whose points are being computed.
    int m_seriesLoadsRunning = 0;
    // What calls off the running load, and the running computations of series.
    std::shared_ptr<CancelToken> m_loadToken;
    QList<std::shared_ptr<CancelToken>> m_seriesTokens;
    int m_lastOrientation = 0;
    // The width the asset table was laid out for.
    int m_assetTableWidth = 0;

    ReportItem::ItemList m_reportAssetsLiabilitiesItems;
    DiagramReportItemLogic::DiagramList m_reportPlanFactItems;
    QList<BudgetReportItem> m_reportCashFlowGraphItems;
    QList<BudgetReportItem> m_reportCashFlowGraphAccumulativeItems;
    QList<std::shared_ptr<Categories>> m_reportCashFlowTextItems;
    QList<AssetsReportItem> m_reportAssetsCashFlowItems;
    DiagramReportItemLogic::SeriesList m_reportFutureBalanceItems;
    DiagramReportItemLogic::TransactionList m_reportAllTransactionItems;

    std::shared_ptr<TransactionLogic> m_transactionsLogic;
    std::shared_ptr<BalanceLogic> m_balanceLogic;
    std::shared_ptr<CurrencyLogic> m_currencyLogic;
    std::shared_ptr<PlanItemLogic> m_planItemLogic;
    std::shared_ptr<CategoryLogic> m_categoryLogic;
    std::shared_ptr<ClassTypeLogic> m_classTypeLogic;
    std::shared_ptr<PayeeLogic> m_payeeLogic;
    std::shared_ptr<DiagramReportItemLogic> m_diagramLogic;

    QPointer<QWidget> m_reportView;
    QPointer<PopoverController> m_myPopoverController;
    QPointer<QWidget> m_reportBackgroundView;
    QPointer<UILabel> m_theTitleLabel;
    QPointer<UIThemeButton> m_filtrButton;
    QPointer<ReportIconButton> m_emailButton;
    QPointer<ReportIconButton> m_toggleButton;
    QPointer<ReportIconButton> m_futureBalanceFiltrButton;
    QPointer<LoadIndicatorView> m_loadIndicatorView;
    QPointer<QWidget> m_toggleFlipOverlay;
    QPointer<QVariantAnimation> m_toggleFlip;
    ExportLogic* m_exportLogic = nullptr;
};

} // namespace dorvask
