#pragma once

#include "ui/kit/UIBaseTableViewCell.h"

#include <QColor>
#include <QPointer>
#include <QRectF>

#include <memory>
#include <utility>

namespace dorvask {

class Balance;
class Transaction;
class UICheckButton;
class UIImageButton;
class UIImageView;
class UILabel;

// One row of the account register: the cleared check box, the title with its details (and in
// the last-imported view the category icon), the date, the amount as the shown account sees it,
// and the running balance. Columns follow TransactionsListHeader.
class BalanceTransactionTableViewCell : public UIBaseTableViewCell
{
    Q_OBJECT

public:
    static constexpr char kReuseIdentifier[] = "BalanceTransactionTableViewCell";

    // Amount colours by transaction type.
    [[nodiscard]] static QColor greenColor();
    [[nodiscard]] static QColor blueColor();
    [[nodiscard]] static QColor redColor();

    explicit BalanceTransactionTableViewCell(
        const QString& reuseIdentifier = QLatin1String(kReuseIdentifier),
        QWidget* parent = nullptr);
    ~BalanceTransactionTableViewCell() override;

    // Fills the row for the register's content; `balance` is the account it shows, null for a
    // group of accounts.
    void setItem(const std::shared_ptr<Transaction>& transaction,
                 const std::shared_ptr<Balance>& balance, int type);
    [[nodiscard]] std::shared_ptr<Transaction> transaction() const;
    [[nodiscard]] int type() const;

    [[nodiscard]] bool showBalance() const;
    void setShowBalance(bool showBalance);
    [[nodiscard]] bool showReconcile() const;
    void setShowReconcile(bool showReconcile);

    [[nodiscard]] QColor sumColor() const;
    void setSumColor(const QColor& color);

    // Title, details and the amount's colour by type.
    void setTransactionTitle();

    // The slot runs with this row on every tap of the category icon.
    template <typename Slot>
    QMetaObject::Connection addCategoryTarget(const QObject* context, Slot&& slot)
    {
        return connect(this, &BalanceTransactionTableViewCell::categoryTap, context,
                       std::forward<Slot>(slot));
    }
    // While the row's delete menu is open the rightmost value gives way to it, as it does to a
    // delete button.
    void setShowingDeleteConfirmation(bool showing);

    // The category icon's frame; empty without an icon.
    [[nodiscard]] QRectF categoryRect() const;

    [[nodiscard]] UICheckButton* isClearButton() const;
    [[nodiscard]] UIImageButton* imageButton() const;
    [[nodiscard]] UILabel* objectLabel() const;
    [[nodiscard]] UILabel* descriptionLabel() const;
    [[nodiscard]] UILabel* dateLabel() const;
    [[nodiscard]] UILabel* sumLabel() const;
    [[nodiscard]] UILabel* balanceLabel() const;
    [[nodiscard]] UIImageView* cellDelimiterImageViewAfterObject() const;
    [[nodiscard]] UIImageView* cellDelimiterImageViewAfterDate() const;
    [[nodiscard]] UIImageView* cellDelimiterImageViewAfterSum() const;
    [[nodiscard]] UIImageView* cellDelimiterImageViewAfterReconcile() const;

signals:
    void categoryTap(dorvask::BalanceTransactionTableViewCell* cell);

protected:
    void layoutSubviews() override;

private:
    [[nodiscard]] bool isSystemType() const;
    void fillTitleAndDetails(double detailsWidth);
    UIImageView* makeDelimiter();

    std::shared_ptr<Transaction> m_transaction;
    int m_type = 0;
    bool m_showBalance = false;
    bool m_showReconcile = false;
    bool m_showingDeleteConfirmation = false;
    UICheckButton* m_isClearButton = nullptr;
    UIImageButton* m_imageButton = nullptr;
    UILabel* m_objectLabel = nullptr;
    UILabel* m_descriptionLabel = nullptr;
    UILabel* m_dateLabel = nullptr;
    UILabel* m_sumLabel = nullptr;
    UILabel* m_balanceLabel = nullptr;
    UIImageView* m_afterObject = nullptr;
    UIImageView* m_afterDate = nullptr;
    UIImageView* m_afterSum = nullptr;
    UIImageView* m_afterReconcile = nullptr;
};

} // namespace dorvask
