#pragma once

#include "reports/AssetsReportItem.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <memory>

namespace dorvask {

class Formatters;

// Told which asset row of the asset cash-flow table was touched. A delegate that is not one of
// these hears nothing.
class AssetsCashFlowReportViewDelegate
{
public:
    virtual ~AssetsCashFlowReportViewDelegate() = default;
    virtual void onAssetsCashFlowItemClick(const AssetsReportItem& item) = 0;

protected:
    AssetsCashFlowReportViewDelegate() = default;
    AssetsCashFlowReportViewDelegate(const AssetsCashFlowReportViewDelegate&) = default;
    AssetsCashFlowReportViewDelegate& operator=(const AssetsCashFlowReportViewDelegate&) = default;
};

// The asset cash-flow table, drawn into the view: a header band, then one 70-point row per asset
// with its name, its current value and its cash flow over the report period. The reports tab
// puts it in a scroll view and makes it tall enough for every row. A click on a row tells the
// delegate.
class AssetsCashFlowReportView : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kSideIndent = 20;
    static constexpr double kHeaderTop = 50;
    static constexpr double kRowHeight = 70;
    static constexpr double kFirstRowTop = kHeaderTop + kRowHeight;

    AssetsCashFlowReportView(const QRectF& frame, const QList<AssetsReportItem>& items,
                             QWidget* parent = nullptr);
    ~AssetsCashFlowReportView() override;

    // The rows, each with the rectangle it takes at the view's width.
    [[nodiscard]] QList<AssetsReportItem> items() const;
    void setItems(const QList<AssetsReportItem>& items);

    // Held weakly; told only when it is an AssetsCashFlowReportViewDelegate.
    void setDelegate(QObject* delegate) { m_delegate = delegate; }
    [[nodiscard]] QObject* delegate() const { return m_delegate; }

    // The table's width (the view's less 20 points each side) and its grid's bottom: one band
    // per row and one for the header.
    [[nodiscard]] double tableWidth() const;
    [[nodiscard]] double gridBottom() const;
    // The height the view needs for that many rows.
    [[nodiscard]] static double heightForRows(qsizetype rows);
    // The colour a cash flow is written in: green from 0 up, red below.
    [[nodiscard]] static QColor cashFlowColor(double cashFlow);

    // Where a row lies at the view's width now.
    [[nodiscard]] QRectF rowRect(qsizetype row) const;
    // The row at a point of the view, or -1.
    [[nodiscard]] qsizetype rowAt(const QPointF& point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QList<AssetsReportItem> m_items;
    QPointer<QObject> m_delegate;
    std::shared_ptr<Formatters> m_ownFormatters;
};

} // namespace dorvask
