#include "ui/reports/CashFlowTextReportView.h"

namespace dorvask {

CashFlowTextReportView::CashFlowTextReportView(const QRectF& frame,
                                               const QList<std::shared_ptr<Categories>>& items,
                                               QWidget* parent)
    : QWidget(parent)
    , m_items(items)
{
    setGeometry(frame.toRect());
}

CashFlowTextReportView::~CashFlowTextReportView() = default;

} // namespace dorvask
