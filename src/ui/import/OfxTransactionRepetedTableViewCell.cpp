#include "ui/import/OfxTransactionRepetedTableViewCell.h"

#include "foundation/Formatters.h"
#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "model/Balance.h"
#include "model/OfxTransaction.h"
#include "model/Transaction.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"

#include <QPixmap>
#include <QPushButton>

namespace dorvask {

namespace {

constexpr int kRepetedClearButtonSide = 30;

} // namespace

OfxTransactionRepetedTableViewCell::OfxTransactionRepetedTableViewCell(
    const QString& reuseIdentifier, QWidget* parent)
    : UIBaseTableViewCell(CellStyle::Subtitle, reuseIdentifier, parent)
{
    m_clearButton = new QPushButton(QStringLiteral("\u2715"), contentView());
    m_clearButton->setObjectName(QStringLiteral("clearButton"));
    m_clearButton->setFlat(true);
    m_clearButton->hide();
    connect(m_clearButton, &QPushButton::clicked, this,
            &OfxTransactionRepetedTableViewCell::clearButtonClicked);
    setItem(std::shared_ptr<OfxTransaction>());
}

OfxTransactionRepetedTableViewCell::~OfxTransactionRepetedTableViewCell() = default;

void OfxTransactionRepetedTableViewCell::setItem(const std::shared_ptr<OfxTransaction>& candidate)
{
    m_line = candidate;
    const std::shared_ptr<Transaction> t = candidate ? candidate->transaction() : nullptr;
    if (!t) {
        textLabel()->setText(Strings::text("TapToSelectTitle"));
        detailTextLabel()->clear();
        m_clearButton->hide();
        return;
    }
    textLabel()->setText(t->titleStringForWidth(textLabel()->width(), textLabel()->font()));
    const std::shared_ptr<Balance> account = t->cashFlow();
    QString detail = RoundingMethods::bankingRoundingString(
        t->sum(), account ? account->currencySymbol() : QString());
    if (const auto formatters = Formatters::openProfileFormatters())
        detail += QStringLiteral("  ") + formatters->shortDateString(t->date());
    detailTextLabel()->setText(detail);
    m_clearButton->show();
}

std::shared_ptr<OfxTransaction> OfxTransactionRepetedTableViewCell::line() const
{
    return m_line;
}

QPushButton* OfxTransactionRepetedTableViewCell::clearButton() const
{
    return m_clearButton;
}

void OfxTransactionRepetedTableViewCell::layoutSubviews()
{
    UIBaseTableViewCell::layoutSubviews();
    const QRect content = contentView()->rect();
    m_clearButton->setGeometry(content.right() - kRepetedClearButtonSide - 4,
                               (content.height() - kRepetedClearButtonSide) / 2,
                               kRepetedClearButtonSide, kRepetedClearButtonSide);
}

} // namespace dorvask
