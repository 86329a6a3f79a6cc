#include "ui/transactions/TransactionTableViewCell.h"

#include "foundation/KeyedObject.h"
#include "model/Transaction.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UILabel.h"

namespace dorvask {

// STUB: filled with the bill rows.
const QColor TransactionTableViewCell::kIncomeColor = QColor::fromRgbF(0, 123.0 / 255, 0);
const QColor TransactionTableViewCell::kExpenseColor = QColor::fromRgbF(150.0 / 255, 0, 0);
const QColor TransactionTableViewCell::kNeutralColor = QColor::fromRgbF(0, 0, 123.0 / 255);
const QColor TransactionTableViewCell::kOtherLineColor = QColor::fromRgbF(0.196, 0.31, 0.522);

TransactionTableViewCell::TransactionTableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : UIBaseTableViewCell(reuseIdentifier, parent)
{}

TransactionTableViewCell::~TransactionTableViewCell() = default;

void TransactionTableViewCell::setItem(const QVariant& item)
{
    UIBaseTableViewCell::setItem(item);
}

std::shared_ptr<Transaction> TransactionTableViewCell::transaction() const
{
    return std::dynamic_pointer_cast<Transaction>(keyedobject::fromVariant(item()));
}

UIImageButton* TransactionTableViewCell::imageButton() const
{
    return m_imageButton;
}

UILabel* TransactionTableViewCell::titleLabel() const
{
    return m_titleLabel;
}

UILabel* TransactionTableViewCell::sumLabel() const
{
    return m_sumLabel;
}

UILabel* TransactionTableViewCell::otherLabel() const
{
    return m_otherLabel;
}

QColor TransactionTableViewCell::sumColor(qint32 /*typeIdentifier*/, double /*sum*/)
{
    return kNeutralColor;
}

void TransactionTableViewCell::layoutSubviews()
{
    UIBaseTableViewCell::layoutSubviews();
}

} // namespace dorvask
