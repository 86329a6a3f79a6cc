#pragma once

#include "reports/DiagramReportItem.h"
#include "ui/reports/PlanActualGraphView.h"
#include "ui/reports/ReportDetailPage.h"

#include <memory>

namespace dorvask {

class PlanActualDiagramView;

// One level of the plan-versus-fact report below the reports tab: the children of a row as plan
// and fact bars (scrolling when they need more than the page) or as a pie of their fact or plan
// values. A row with children opens the next level. Only the reports tab asks a page for the
// rate prompt (needReviewAppear, set before the page is shown); the pages it opens never prompt.
class PlanActualDetailReportViewController : public ReportDetailPage,
                                             public PlanActualGraphViewDelegate
{
    Q_OBJECT

public:
    using ItemList = QList<std::shared_ptr<DiagramReportItem>>;

    explicit PlanActualDetailReportViewController(const ItemList& items, QWidget* parent = nullptr);
    ~PlanActualDetailReportViewController() override;

    [[nodiscard]] ItemList items() const;
    // Hands the items to the bars and the pie page; the frames follow at the next layout pass.
    void setItems(const ItemList& items);
    [[nodiscard]] std::shared_ptr<DiagramReportItem> parentItem() const;
    void setParentItem(const std::shared_ptr<DiagramReportItem>& item);
    [[nodiscard]] bool needReviewAppear() const;
    void setNeedReviewAppear(bool need);

    [[nodiscard]] PlanActualGraphView* barGraphView() const;
    [[nodiscard]] PlanActualDiagramView* diagramView() const;

    // The drill-down: a row with children opens them on a new page.
    void onItemClick(const std::shared_ptr<DiagramReportItem>& item) override;

protected:
    [[nodiscard]] QRectF contentFrame(const QSizeF& area) const override;
    [[nodiscard]] double barGraphHeight(double scrollHeight) const override;
    QWidget* createBarGraph(const QRectF& frame) override;
    QWidget* createPieView(const QRectF& frame) override;
    void relayoutPieView() override;
    void pieViewDidAppear(bool shown) override;
    [[nodiscard]] bool dismissesPopoverAnimated() const override;

private:
    ItemList m_items;
    std::shared_ptr<DiagramReportItem> m_parentItem;
    bool m_needReviewAppear = false;
};

} // namespace dorvask
