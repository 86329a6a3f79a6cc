#pragma once

#include "ui/kit/UIBaseTableViewCell.h"

#include <QColor>
#include <QPointer>

#include <memory>

namespace dorvask {

class Transaction;
class UIImageButton;
class UILabel;

// A transaction as a table row: its icon, a title line, the sum coloured by the transaction's
// type, and a line with the date and the type's name.
class TransactionTableViewCell : public UIBaseTableViewCell
{
    Q_OBJECT

public:
    // Sum colours by type.
    static const QColor kIncomeColor;
    static const QColor kExpenseColor;
    static const QColor kNeutralColor;
    static const QColor kOtherLineColor;

    explicit TransactionTableViewCell(const QString& reuseIdentifier = {},
                                      QWidget* parent = nullptr);
    ~TransactionTableViewCell() override;

    // The item is a transaction as keyedobject::toVariant(); anything else empties the row.
    void setItem(const QVariant& item) override;
    // The shown transaction; null when none.
    [[nodiscard]] std::shared_ptr<Transaction> transaction() const;

    [[nodiscard]] UIImageButton* imageButton() const;
    [[nodiscard]] UILabel* titleLabel() const;
    [[nodiscard]] UILabel* sumLabel() const;
    [[nodiscard]] UILabel* otherLabel() const;

    // The sum's colour for a transaction type identifier and a sum.
    [[nodiscard]] static QColor sumColor(qint32 typeIdentifier, double sum);

protected:
    void layoutSubviews() override;
    // The content view's bounds less 5 points left and right and 3 top and bottom: where the
    // row's texts and icons go.
    [[nodiscard]] QRectF textArea() const;

private:
    QPointer<UIImageButton> m_imageButton;
    QPointer<UILabel> m_titleLabel;
    QPointer<UILabel> m_sumLabel;
    QPointer<UILabel> m_otherLabel;
};

} // namespace dorvask
