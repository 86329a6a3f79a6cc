#pragma once

#include "model/Transaction.h"

#include <QList>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace dorvask {

class AllTransactionView;

// The all-transactions report: a fixed band of column titles over the grouped table. The page
// only shows what it is given; it has no actions.
class AllTransactionReportView : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kHeaderHeight = 50;

    explicit AllTransactionReportView(const QRectF& frame, QWidget* parent = nullptr);
    ~AllTransactionReportView() override;

    void setFrame(const QRectF& frame);

    [[nodiscard]] QList<std::shared_ptr<Transaction>> items() const;
    void setItems(const QList<std::shared_ptr<Transaction>>& items);

    [[nodiscard]] AllTransactionView* transactionView() const { return m_transactionView; }

    // Where the column titles sit in the band for the page's width, in column order.
    [[nodiscard]] QList<QRectF> titleRects() const;
    [[nodiscard]] static QStringList titleKeys();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutTable();

    AllTransactionView* m_transactionView = nullptr;
};

} // namespace dorvask
