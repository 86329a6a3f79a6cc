#pragma once

#include "model/Categories.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <memory>

namespace dorvask {

// The cash-flow table page, one row per category of the period. Until that page is built, this
// one keeps the rows.
class CashFlowTextReportView : public QWidget
{
    Q_OBJECT

public:
    CashFlowTextReportView(const QRectF& frame, const QList<std::shared_ptr<Categories>>& items,
                           QWidget* parent = nullptr);
    ~CashFlowTextReportView() override;

    [[nodiscard]] QList<std::shared_ptr<Categories>> items() const { return m_items; }

private:
    QList<std::shared_ptr<Categories>> m_items;
};

} // namespace dorvask
