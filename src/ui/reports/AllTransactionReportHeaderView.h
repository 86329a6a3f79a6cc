#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>

namespace dorvask {

class UILabel;

// The title band over one group of the all-transactions table: a sand-coloured strip with the
// group's name centred in bold and a thin line along its bottom edge.
class AllTransactionReportHeaderView : public QWidget
{
    Q_OBJECT

public:
    explicit AllTransactionReportHeaderView(const QRectF& frame, QWidget* parent = nullptr);
    ~AllTransactionReportHeaderView() override;

    [[nodiscard]] QString title() const;
    void setTitle(const QString& title);

    [[nodiscard]] UILabel* titleLabel() const { return m_titleLabel; }

    static const QColor kBackgroundColor;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    UILabel* m_titleLabel = nullptr;
};

} // namespace dorvask
