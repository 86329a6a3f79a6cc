#pragma once

#include "reports/FutureBalanceReportItem.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <memory>

namespace dorvask {

// The future-balance chart, one line per account series. Until that chart is built, this one
// keeps the series it would draw.
class FutureBalanceReportView : public QWidget
{
    Q_OBJECT

public:
    FutureBalanceReportView(const QRectF& frame,
                            const QList<std::shared_ptr<FutureBalanceReportItem>>& series,
                            QWidget* parent = nullptr);
    ~FutureBalanceReportView() override;

    [[nodiscard]] QList<std::shared_ptr<FutureBalanceReportItem>> arrayItemsArray() const
    {
        return m_series;
    }
    void setArrayItemsArray(const QList<std::shared_ptr<FutureBalanceReportItem>>& series)
    {
        m_series = series;
        update();
    }

private:
    QList<std::shared_ptr<FutureBalanceReportItem>> m_series;
};

} // namespace dorvask
