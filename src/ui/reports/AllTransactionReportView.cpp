#include "ui/reports/AllTransactionReportView.h"

namespace dorvask {

AllTransactionReportView::AllTransactionReportView(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
{
    setGeometry(frame.toRect());
}

AllTransactionReportView::~AllTransactionReportView() = default;

} // namespace dorvask
