#pragma once

#include "ui/kit/UIBaseTableViewCell.h"

#include <QFont>

#include <memory>

namespace dorvask {

class Transaction;
class UILabel;

// One transaction of the all-transactions table: date, object, memo, account and amount in
// five wrapped columns with thin dividers between them and a line along the bottom.
class AllTransactionReportTableViewCell : public UIBaseTableViewCell
{
    Q_OBJECT

public:
    explicit AllTransactionReportTableViewCell(const QString& reuseIdentifier,
                                               QWidget* parent = nullptr);
    ~AllTransactionReportTableViewCell() override;

    // A transaction as keyedobject::toVariant() carries it; anything else empties the row.
    void setItem(const QVariant& item) override;
    void setTransaction(const std::shared_ptr<Transaction>& transaction);

    [[nodiscard]] UILabel* dateLabel() const { return m_dateLabel; }
    [[nodiscard]] UILabel* objectLabel() const { return m_objectLabel; }
    [[nodiscard]] UILabel* descriptionLabel() const { return m_descriptionLabel; }
    [[nodiscard]] UILabel* cashLabel() const { return m_cashLabel; }
    [[nodiscard]] UILabel* amountLabel() const { return m_amountLabel; }
    [[nodiscard]] QWidget* separatorView(int index) const;
    [[nodiscard]] QWidget* separatorViewHorizontal() const { return m_separatorViewHorizontal; }

    // The label and divider every row of the report uses; the total row passes its own font.
    [[nodiscard]] static UILabel* label(QWidget* parent, const QFont& font,
                                        Qt::Alignment alignment);
    [[nodiscard]] static QWidget* separatorView(QWidget* parent);
    [[nodiscard]] static QFont rowFont();

protected:
    void layoutSubviews() override;

private:
    UILabel* m_dateLabel = nullptr;
    UILabel* m_objectLabel = nullptr;
    UILabel* m_descriptionLabel = nullptr;
    UILabel* m_cashLabel = nullptr;
    UILabel* m_amountLabel = nullptr;
    QWidget* m_separators[4] = {};
    QWidget* m_separatorViewHorizontal = nullptr;
};

} // namespace dorvask
