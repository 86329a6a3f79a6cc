#pragma once

#include "reports/ReportItem.h"
#include "ui/reports/BarGraphView.h"
#include "ui/reports/ReportDetailPage.h"

#include <memory>

namespace dorvask {

class DiagramView;

// One level of the balance report below the reports tab: the children of a bar as bars (86
// points per row at least, scrolling when they need more than the page) or as a pie of their
// values. A bar with children opens the next level.
class DetailReportViewController : public ReportDetailPage, public BarGraphViewDelegate
{
    Q_OBJECT

public:
    static constexpr double kRowHeight = 86;

    explicit DetailReportViewController(const ReportItem::ItemList& items,
                                        QWidget* parent = nullptr);
    ~DetailReportViewController() override;

    [[nodiscard]] ReportItem::ItemList items() const;
    // Hands the items to the bars and the pie page; the frames follow at the next layout pass.
    void setItems(const ReportItem::ItemList& items);
    [[nodiscard]] std::shared_ptr<ReportItem> parentItem() const;
    void setParentItem(const std::shared_ptr<ReportItem>& item);

    [[nodiscard]] BarGraphView* barGraphView() const;
    [[nodiscard]] DiagramView* diagramView() const;

    // The drill-down: a bar with children opens them on a new page.
    void onAssetsLiabilitiesItemClick(const std::shared_ptr<ReportItem>& item) override;

protected:
    [[nodiscard]] QRectF contentFrame(const QSizeF& area) const override;
    [[nodiscard]] double barGraphHeight(double scrollHeight) const override;
    QWidget* createBarGraph(const QRectF& frame) override;
    QWidget* createPieView(const QRectF& frame) override;
    void relayoutPieView() override;
    void pieViewDidAppear(bool shown) override;
    [[nodiscard]] bool dismissesPopoverAnimated() const override;

private:
    ReportItem::ItemList m_items;
    std::shared_ptr<ReportItem> m_parentItem;
};

} // namespace dorvask
