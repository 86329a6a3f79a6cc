#include "ui/reports/AssetsCashFlowReportView.h"

namespace dorvask {

AssetsCashFlowReportView::AssetsCashFlowReportView(const QRectF& frame,
                                                   const QList<AssetsReportItem>& items,
                                                   QWidget* parent)
    : QWidget(parent)
    , m_items(items)
{
    setGeometry(frame.toRect());
}

AssetsCashFlowReportView::~AssetsCashFlowReportView() = default;

} // namespace dorvask
