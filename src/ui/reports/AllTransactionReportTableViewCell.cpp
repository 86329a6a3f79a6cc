/*
 * Shows one transaction as five text columns. setItem() unpacks the variant and hands over to
 * setTransaction(), which fills the labels with the static strings of AllTransactionView;
 * layoutSubviews() then places them by the width shares of that same class. The view measures its
 * row heights from the same strings, shares and font, so a change to one of them here has to be
 * made there too. The label and divider factories also serve the total row.
 */
#include "ui/reports/AllTransactionReportTableViewCell.h"

#include "foundation/KeyedObject.h"
#include "model/Transaction.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UILabel.h"
#include "ui/reports/AllTransactionView.h"

#include <algorithm>

namespace dorvask {

AllTransactionReportTableViewCell::AllTransactionReportTableViewCell(const QString& reuseIdentifier,
                                                                     QWidget* parent)
    : UIBaseTableViewCell(reuseIdentifier, parent)
{
    setSelectionStyle(SelectionStyle::None);
    QWidget* content = contentView();
    const QFont font = rowFont();
    m_dateLabel = label(content, font, Qt::AlignLeft);
    m_objectLabel = label(content, font, Qt::AlignLeft);
    m_descriptionLabel = label(content, font, Qt::AlignLeft);
    m_cashLabel = label(content, font, Qt::AlignLeft);
    m_amountLabel = label(content, font, Qt::AlignRight);
    for (QWidget*& separator : m_separators)
        separator = separatorView(content);
    // This line is a child of the cell and not of the content view, so it can span the cell's full
    // width.
    m_separatorViewHorizontal = separatorView(this);
}

AllTransactionReportTableViewCell::~AllTransactionReportTableViewCell() = default;

// AllTransactionView also measures with this font; labels set in another one would no longer fit
// the heights it computes.
QFont AllTransactionReportTableViewCell::rowFont()
{
    return UIConfiguration::systemFontOfSize(UIConfiguration::kSystemFontSize);
}

UILabel* AllTransactionReportTableViewCell::label(QWidget* parent, const QFont& font,
                                                  Qt::Alignment alignment)
{
    auto* label = new UILabel(parent);
    label->setFont(font);
    label->setBackgroundColor(Qt::transparent);
    label->setTextColor(UIConfiguration::systemBlackColor());
    // Up to a thousand lines: the row grows to the tallest text instead of cutting it.
    label->setWordWrap(true);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

QWidget* AllTransactionReportTableViewCell::separatorView(QWidget* parent)
{
    auto* view = new QWidget(parent);
    // A plain child widget shows its Window colour only when it fills its own background.
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, UIConfiguration::reportBackgroundStrokeUIColor());
    view->setPalette(palette);
    return view;
}

QWidget* AllTransactionReportTableViewCell::separatorView(int index) const
{
    return index >= 0 && index < 4 ? m_separators[index] : nullptr;
}

void AllTransactionReportTableViewCell::setItem(const QVariant& item)
{
    UIBaseTableViewCell::setItem(item);
    // An object of another class casts to null, which setTransaction() shows as an empty row.
    setTransaction(std::dynamic_pointer_cast<Transaction>(keyedobject::fromVariant(item)));
}

void AllTransactionReportTableViewCell::setTransaction(
    const std::shared_ptr<Transaction>& transaction)
{
    // Cells are reused, so the texts of the previous transaction have to be wiped.
    if (!transaction) {
        for (UILabel* label :
             {m_dateLabel, m_objectLabel, m_descriptionLabel, m_cashLabel, m_amountLabel})
            label->clear();
        return;
    }
    m_dateLabel->setText(AllTransactionView::dateString(*transaction));
    m_objectLabel->setText(AllTransactionView::objectString(*transaction));
    m_descriptionLabel->setText(AllTransactionView::descriptionString(*transaction));
    m_cashLabel->setText(AllTransactionView::cashString(*transaction));
    m_amountLabel->setText(AllTransactionView::amountString(*transaction));
}

void AllTransactionReportTableViewCell::layoutSubviews()
{
    UIBaseTableViewCell::layoutSubviews();
    // The label pointers stay null until the constructor body makes them, and a layout before that
    // has nothing to place.
    if (!m_dateLabel)
        return;
    // Three points stay free at either side.
    const double base = std::max(0.0, contentView()->width() - 6.0);
    const double h = contentView()->height();
    const double shares[5] = {
        AllTransactionView::dateWidthPercent(), AllTransactionView::categoryWidthPercent(),
        AllTransactionView::descriptWidthPercent(), AllTransactionView::cashWidthPercent(),
        AllTransactionView::sumWidthPercent()};
    UILabel* labels[5] = {m_dateLabel, m_objectLabel, m_descriptionLabel, m_cashLabel,
                          m_amountLabel};
    double x = 3;
    for (int i = 0; i < 5; ++i) {
        // Each column gives up its last 3 points as a gap that starts with the divider. With a
        // base of 1000 and a first share of 0.2, the label runs from 3 to 200, the divider stands
        // at 200 and the next label starts at 203.
        const double w = std::max(0.0, shares[i] * base - 3);
        labels[i]->setFrame(QRectF(x, 0, w, h));
        if (i < 4)
            m_separators[i]->setGeometry(QRectF(x + w, 0, 1, h).toRect());
        x += w + 3;
    }
    m_separatorViewHorizontal->setGeometry(QRectF(0, height() - 1, width(), 1).toRect());
    // Raised above its siblings, since the content view would otherwise be able to cover it.
    m_separatorViewHorizontal->raise();
}

} // namespace dorvask
