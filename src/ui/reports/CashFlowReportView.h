#pragma once

#include "model/BudgetReportItem.h"
#include "ui/reports/CashFlowHistogramReportView.h"

#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>

class QPropertyAnimation;
class QScrollArea;

namespace dorvask {

class CashFlowGraphReportInfoView;
class CashFlowGraphReportView;
class CashFlowReportView;

// Told which period the user chose on the cash-flow page's histogram. A delegate that is not one
// of these hears nothing.
class CashFlowReportViewDelegate
{
public:
    virtual ~CashFlowReportViewDelegate() = default;
    // index is the period's place in the page's histogram list.
    virtual void cashFlowReportPeriodSelected(CashFlowReportView* page, int index,
                                              const BudgetReportItem& item) = 0;

protected:
    CashFlowReportViewDelegate() = default;
    CashFlowReportViewDelegate(const CashFlowReportViewDelegate&) = default;
    CashFlowReportViewDelegate& operator=(const CashFlowReportViewDelegate&) = default;
};

// The budget cash-flow page of the reports tab. It shows the running cash flow as a line graph
// (the face it opens with) or the plan and fact of every period as a histogram with the chosen
// period's four figures in a box below, and flips between the two in a short animation. Both
// faces sit in a horizontally scrolling area; the line graph zooms up to three times (Ctrl and
// the wheel, or a pinch). The chosen period stays chosen across flips.
//
// Frames, content sizes, marker places and the box's figures are laid out when the page's size,
// its lists or its face change; painting lays nothing out.
class CashFlowReportView : public QWidget, public CashFlowHistogramReportDelegate
{
    Q_OBJECT
    Q_PROPERTY(qreal flipProgress READ flipProgress WRITE setFlipProgress)

public:
    static constexpr int kFlipDurationMs = 750;
    static constexpr double kInfoHeight = 50;
    static constexpr double kMaximumZoomScale = 3;
    // One wheel notch (or a pinch of this much) zooms by this factor.
    static constexpr double kWheelZoomStep = 1.25;
    // The histogram fits this many periods; each further one widens it by kExtraColumnWidth.
    static constexpr int kPeriodsWithoutScrolling = 28;
    static constexpr double kExtraColumnWidth = 32;
    // Wider than this, the histogram's bars are kWideBarSize wide, else kNarrowBarSize.
    static constexpr double kWideBarsAbove = 800;

    CashFlowReportView(const QRectF& frame, const QList<BudgetReportItem>& graphItems,
                       const QList<BudgetReportItem>& histogramItems, QWidget* parent = nullptr);
    ~CashFlowReportView() override;

    // Hands both lists to their faces and lays the page out again.
    void setItems(const QList<BudgetReportItem>& graphItems,
                  const QList<BudgetReportItem>& histogramItems);
    [[nodiscard]] QList<BudgetReportItem> graphItems() const { return m_graphItems; }
    void setGraphItems(const QList<BudgetReportItem>& items);
    [[nodiscard]] QList<BudgetReportItem> histogramItems() const { return m_histogramItems; }
    void setHistogramItems(const QList<BudgetReportItem>& items);

    // True while the line graph shows (or is being flipped to).
    [[nodiscard]] bool isGraph() const { return m_isGraph; }
    // Flips to the line graph (true) or the histogram (false); nothing when that face already
    // shows or is being flipped to.
    void setIsGraph(bool isGraph);
    // Flips to the other face. A flip asked for while one runs first completes the running one,
    // then starts the reverse.
    void toggle();
    [[nodiscard]] bool isFlipping() const;
    [[nodiscard]] QPropertyAnimation* flipAnimation() const { return m_flipAnimation; }
    [[nodiscard]] qreal flipProgress() const { return m_flipProgress; }
    void setFlipProgress(qreal progress);

    // Held weakly; told through CashFlowReportViewDelegate when it is one.
    [[nodiscard]] QObject* delegate() const;
    void setDelegate(QObject* delegate);

    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    // The period chosen on the face that shows.
    [[nodiscard]] int selectedIndex() const;
    // The page's extra histogram width for a number of periods.
    [[nodiscard]] static double extraWidthForPeriods(qsizetype count);

    [[nodiscard]] QScrollArea* scrollView() const { return m_scrollView; }
    [[nodiscard]] CashFlowGraphReportView* graphView() const { return m_graphView; }
    [[nodiscard]] CashFlowHistogramReportView* histogramView() const { return m_histogramView; }
    [[nodiscard]] CashFlowGraphReportInfoView* infoView() const { return m_infoView; }
    // The view the page's scroll area zooms: the graph (it lies in that area); none for any
    // other scroll area.
    [[nodiscard]] QWidget* viewForZoomingInScrollView(const QScrollArea* scrollView) const;
    [[nodiscard]] double zoomScale() const { return m_zoomScale; }
    // Between 1 and kMaximumZoomScale, on the graph face only; the point under the anchor (in the
    // scroll area's view) stays where it is.
    void setZoomScale(double scale, const QPointF& anchor = {});

    // The histogram's delegate call: the box shows the period's figures (all 0 for none), and
    // the page's delegate hears of the chosen period.
    void histogramReport(const std::optional<BudgetReportItem>& item) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Lays out the face that shows with its marker on the given period.
    void layoutPage(int selected);
    void fillInfoView(const std::optional<BudgetReportItem>& item);
    void finishFlip();

    QList<BudgetReportItem> m_graphItems;
    QList<BudgetReportItem> m_histogramItems;
    QScrollArea* m_scrollView = nullptr;
    QWidget* m_content = nullptr;
    CashFlowGraphReportView* m_graphView = nullptr;
    CashFlowHistogramReportView* m_histogramView = nullptr;
    CashFlowGraphReportInfoView* m_infoView = nullptr;
    QWidget* m_flipOverlay = nullptr;
    QPropertyAnimation* m_flipAnimation = nullptr;
    QPixmap m_flipFrom;
    QPixmap m_flipTo;
    bool m_flipFromRight = false;
    qreal m_flipProgress = 1;
    bool m_isGraph = true;
    double m_zoomScale = 1;
    QPointer<QObject> m_delegate;
};

} // namespace dorvask
