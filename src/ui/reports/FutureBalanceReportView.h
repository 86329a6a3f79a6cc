#pragma once

#include "reports/FutureBalanceReportItem.h"
#include "ui/reports/FutureBalanceView.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QScrollArea>
#include <QWidget>

#include <memory>

namespace dorvask {

// The future-balance page of the reports tab: the chart of the account series in a scrolling
// area that zooms it up to three times (Ctrl and the wheel, or a pinch). The page keeps no filter
// state; the reports tab hands it the series to show after every change.
class FutureBalanceReportView : public QWidget
{
    Q_OBJECT

public:
    using SeriesList = QList<std::shared_ptr<FutureBalanceReportItem>>;

    static constexpr double kMaximumZoomScale = 3;
    // One wheel notch (or a pinch of this much) zooms by this factor.
    static constexpr double kWheelZoomStep = 1.25;

    FutureBalanceReportView(const QRectF& frame, const SeriesList& series,
                            QWidget* parent = nullptr);
    ~FutureBalanceReportView() override;

    [[nodiscard]] SeriesList arrayItemsArray() const { return m_arrayItemsArray; }
    // Gives the series to the chart and lays the page out again.
    void setArrayItemsArray(const SeriesList& series);

    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    [[nodiscard]] FutureBalanceView* reportView() const { return m_reportView; }
    [[nodiscard]] QScrollArea* reportScrollView() const { return m_reportScrollView; }
    // The view the scroll area zooms: the chart for the page's own area, none for another.
    [[nodiscard]] QWidget* viewForZoomingInScrollView(const QScrollArea* scrollView) const;

    [[nodiscard]] double zoomScale() const { return m_zoomScale; }
    // Between 1 and kMaximumZoomScale; the point of the chart under the anchor (in the scroll
    // area's view) stays where it is.
    void setZoomScale(double scale, const QPointF& anchor = {});

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The scroll area fills the page, the chart its scaled content, and the chart's marker goes
    // back to the period it was on.
    void layoutContent();

    QPointer<QScrollArea> m_reportScrollView;
    QPointer<FutureBalanceView> m_reportView;
    SeriesList m_arrayItemsArray;
    double m_zoomScale = 1;
};

} // namespace dorvask
