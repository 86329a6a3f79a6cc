#pragma once

#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

namespace dorvask {

class UIImageView;
class UILabel;

// The column header over the account register: reconcile, object, date, amount and running
// balance, the same columns the register's rows lay out. The reconcile and balance columns are
// optional; the others widen when they are off.
class TransactionsListHeader : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kHeight = 55;

    // Shares of the usable width. The reconcile column only exists beside the balance column,
    // so asking for it alone gives it no room.
    struct ColumnShares
    {
        double reconcile = 0;
        double object = 0;
        double date = 0;
        double amount = 0;
        double balance = 0;
    };
    [[nodiscard]] static ColumnShares columnShares(bool showBalance, bool showReconcile);

    // The register's drawn pictures by name ("IPad_balance_shapka", "IPad_balance_shapka_left",
    // "IPad_balance_shapka_right", "IPad_balance_delimeter_header", "IPad_balance_delimeter_cell",
    // "balanceBackground1"), with or without ".png"; null for any other name. Main thread only.
    [[nodiscard]] static QPixmap picture(const QString& name);

    explicit TransactionsListHeader(QWidget* parent = nullptr);
    ~TransactionsListHeader() override;

    void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF frame() const;

    [[nodiscard]] bool showBalance() const;
    void setShowBalance(bool showBalance);
    [[nodiscard]] bool showReconcile() const;
    void setShowReconcile(bool showReconcile);

    // The header's width less its 3-point margins; the register's table takes this width.
    [[nodiscard]] double headerWidth() const;

    void setLocalizedText();

    [[nodiscard]] UIImageView* backgroundImageView() const;
    [[nodiscard]] UILabel* reconcileLabel() const;
    [[nodiscard]] UILabel* objectLabel() const;
    [[nodiscard]] UILabel* dateLabel() const;
    [[nodiscard]] UILabel* sumLabel() const;
    [[nodiscard]] UILabel* balanceLabel() const;
    [[nodiscard]] UIImageView* cellDelimiterImageViewAfterObject() const;
    [[nodiscard]] UIImageView* cellDelimiterImageViewAfterDate() const;
    [[nodiscard]] UIImageView* cellDelimiterImageViewAfterSum() const;
    [[nodiscard]] UIImageView* cellDelimiterImageViewAfterReconcile() const;

    // Places the labels and separators for the current width and columns.
    void layoutSubviews();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    UILabel* makeLabel();
    UIImageView* makeDelimiter();

    UIImageView* m_backgroundImageView = nullptr;
    UILabel* m_reconcileLabel = nullptr;
    UILabel* m_dateLabel = nullptr;
    UILabel* m_objectLabel = nullptr;
    UILabel* m_sumLabel = nullptr;
    UILabel* m_balanceLabel = nullptr;
    UIImageView* m_afterObject = nullptr;
    UIImageView* m_afterDate = nullptr;
    UIImageView* m_afterSum = nullptr;
    UIImageView* m_afterReconcile = nullptr;
    bool m_showBalance = false;
    bool m_showReconcile = false;
    QRectF m_frame;
};

} // namespace dorvask
