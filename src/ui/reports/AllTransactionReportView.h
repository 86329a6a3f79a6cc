#pragma once

#include "model/Transaction.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <memory>

namespace dorvask {

// The list of the report's transactions. Until that page is built, this one keeps them.
class AllTransactionReportView : public QWidget
{
    Q_OBJECT

public:
    explicit AllTransactionReportView(const QRectF& frame, QWidget* parent = nullptr);
    ~AllTransactionReportView() override;

    [[nodiscard]] QList<std::shared_ptr<Transaction>> items() const { return m_items; }
    void setItems(const QList<std::shared_ptr<Transaction>>& items)
    {
        m_items = items;
        update();
    }

private:
    QList<std::shared_ptr<Transaction>> m_items;
};

} // namespace dorvask
