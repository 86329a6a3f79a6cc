#pragma once

#include "reports/AssetsReportItem.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

namespace dorvask {

// The asset cash-flow table, one row per asset account. Until that table is built, this one
// keeps the rows.
class AssetsCashFlowReportView : public QWidget
{
    Q_OBJECT

public:
    AssetsCashFlowReportView(const QRectF& frame, const QList<AssetsReportItem>& items,
                             QWidget* parent = nullptr);
    ~AssetsCashFlowReportView() override;

    [[nodiscard]] QList<AssetsReportItem> items() const { return m_items; }
    void setDelegate(QObject* delegate) { m_delegate = delegate; }
    [[nodiscard]] QObject* delegate() const { return m_delegate; }

private:
    QList<AssetsReportItem> m_items;
    QPointer<QObject> m_delegate;
};

} // namespace dorvask
