/*
 * Gives a table row black labels and a thin picture rule along the bottom, and ignores the cell
 * style a table asks for. Both constructors end in commonInit(), which relies on the base having
 * made the labels and the background, adds the rule and then lays the row out again to place it.
 */
#include "ui/kit/UIBaseModalTableViewCell.h"

#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"

namespace dorvask {

UIBaseModalTableViewCell::UIBaseModalTableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : UIBaseTableViewCell(reuseIdentifier, parent)
{
    commonInit();
}

UIBaseModalTableViewCell::UIBaseModalTableViewCell(CellStyle style, const QString& reuseIdentifier,
                                                   QWidget* parent)
    : UIBaseTableViewCell(style, reuseIdentifier, parent)
{
    commonInit();
}

UIBaseModalTableViewCell::~UIBaseModalTableViewCell() = default;

void UIBaseModalTableViewCell::commonInit()
{
    // As a child of the background view the rule is deleted with it.
    m_lineImageView = new UIImageView(QStringLiteral("balance_linia.png"), backgroundView());
    textLabel()->setTextColor(Qt::black);
    if (UILabel* detail = detailTextLabel())
        detail->setTextColor(Qt::black);
    setNeedsLayout();
}

UIImageView* UIBaseModalTableViewCell::lineImageView() const
{
    return m_lineImageView;
}

void UIBaseModalTableViewCell::setCellStyle(int cellStyle)
{
    Q_UNUSED(cellStyle)
}

void UIBaseModalTableViewCell::setSelected(bool selected, bool animated)
{
    UIBaseTableViewCell::setSelected(selected, animated);
    if (UILabel* detail = detailTextLabel())
        detail->setTextColor(Qt::black);
}

void UIBaseModalTableViewCell::layoutSubviews()
{
    // The base goes first, so the rule is placed last: at height 44 its top is at y 43.
    UIBaseTableViewCell::layoutSubviews();
    // The base lays out while it is being made, before the rule exists.
    if (m_lineImageView)
        m_lineImageView->setFrame(QRectF(0, height() - 1, width(), 1));
}

} // namespace dorvask
