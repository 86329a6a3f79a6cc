#include "ui/reports/FutureBalanceReportView.h"

namespace dorvask {

FutureBalanceReportView::FutureBalanceReportView(
    const QRectF& frame, const QList<std::shared_ptr<FutureBalanceReportItem>>& series,
    QWidget* parent)
    : QWidget(parent)
    , m_series(series)
{
    setGeometry(frame.toRect());
}

FutureBalanceReportView::~FutureBalanceReportView() = default;

} // namespace dorvask
