/*
 * Shows the row that closes a group: a fixed caption on the left and the group's sum on the right.
 * The sum arrives ready through setSum(), and totalText() turns it into text. The labels and
 * dividers come from the factories of AllTransactionReportTableViewCell, and layoutSubviews()
 * repeats that cell's column arithmetic so that the amounts line up.
 */
#include "ui/reports/AllTransactionReportTotalTableViewCell.h"

#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UILabel.h"
#include "ui/reports/AllTransactionReportTableViewCell.h"
#include "ui/reports/AllTransactionView.h"
#include "ui/reports/ReportGraphDrawing.h"

#include <algorithm>

namespace dorvask {

AllTransactionReportTotalTableViewCell::AllTransactionReportTotalTableViewCell(
    const QString& reuseIdentifier, QWidget* parent)
    : UIBaseTableViewCell(reuseIdentifier, parent)
{
    setSelectionStyle(SelectionStyle::None);
    const QFont bold = UIConfiguration::boldSystemFontOfSize(UIConfiguration::kSystemFontSize);
    m_totalLabel = AllTransactionReportTableViewCell::label(contentView(), bold, Qt::AlignRight);
    m_totalLabel->setText(Strings::text("InOutcomeTotalTitle"));
    m_amountLabel = AllTransactionReportTableViewCell::label(contentView(), bold, Qt::AlignRight);
    m_separatorView = AllTransactionReportTableViewCell::separatorView(contentView());
    m_separatorViewHorizontal = AllTransactionReportTableViewCell::separatorView(this);
}

AllTransactionReportTotalTableViewCell::~AllTransactionReportTotalTableViewCell() = default;

// Joins both sums with an arrow when existTransfer is set; otherwise secondSum is ignored.
QString AllTransactionReportTotalTableViewCell::totalText(double sum, double secondSum,
                                                          bool existTransfer)
{
    const QString symbol = reportgraph::defaultCurrencySymbol();
    QString text = RoundingMethods::bankingRoundingString(sum, symbol);
    if (existTransfer)
        text +=
            QStringLiteral(" -> %1").arg(RoundingMethods::bankingRoundingString(secondSum, symbol));
    return text;
}

void AllTransactionReportTotalTableViewCell::setSum(double sum, double secondSum,
                                                    bool existTransfer)
{
    m_amountLabel->setText(totalText(sum, secondSum, existTransfer));
}

void AllTransactionReportTotalTableViewCell::layoutSubviews()
{
    UIBaseTableViewCell::layoutSubviews();
    // Nothing can be placed before the constructor has made the labels.
    if (!m_totalLabel)
        return;
    const double base = std::max(0.0, contentView()->width() - 6.0);
    const double h = contentView()->height();
    // The caption takes the room of the first four columns, added up in any order.
    const double front =
        (AllTransactionView::dateWidthPercent() + AllTransactionView::categoryWidthPercent() +
         AllTransactionView::cashWidthPercent() + AllTransactionView::descriptWidthPercent()) *
        base;
    // With a base of 1000 and four shares making 0.8, front is 800 and the caption runs from 3 to
    // 797. The divider then stands at 800 and the amount starts at 803, just where the fourth
    // divider and the fifth column of an ordinary row fall.
    const double totalWidth = std::max(0.0, front - 6);
    m_totalLabel->setFrame(QRectF(3, 0, totalWidth, h));
    const double amountX = 3 + totalWidth + 6;
    m_amountLabel->setFrame(
        QRectF(amountX, 0, std::max(0.0, AllTransactionView::sumWidthPercent() * base - 3), h));
    m_separatorView->setGeometry(QRectF(3 + totalWidth + 3, 0, 1, h).toRect());
    m_separatorViewHorizontal->setGeometry(QRectF(0, height() - 1, width(), 1).toRect());
    m_separatorViewHorizontal->raise();
}

} // namespace dorvask
