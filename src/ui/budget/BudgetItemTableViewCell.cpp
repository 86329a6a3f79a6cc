/*
 * Forwards a table row's category, budget figures and selection to one embedded BudgetItemView,
 * which does the drawing; the cell keeps no copy of them.
 */
#include "ui/budget/BudgetItemTableViewCell.h"

#include "ui/budget/BudgetItemView.h"

namespace dorvask {

BudgetItemTableViewCell::BudgetItemTableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : UIBaseTableViewCell(reuseIdentifier, parent)
{
    m_itemView = new BudgetItemView(QRectF(), contentView());
    m_itemView->setObjectName(QStringLiteral("itemView"));
    // The table takes the click and selects the row.
    m_itemView->setAttribute(Qt::WA_TransparentForMouseEvents);
    contentView()->setAttribute(Qt::WA_TranslucentBackground);
    setAccessoryType(AccessoryType::None);
}

BudgetItemTableViewCell::~BudgetItemTableViewCell() = default;

BudgetItemView* BudgetItemTableViewCell::itemView() const
{
    return m_itemView;
}

std::shared_ptr<Categories> BudgetItemTableViewCell::category() const
{
    return m_itemView->item();
}

// Call this before setBudgetItem(): the item view picks the currency and the fact colour from the
// category it holds when the figures arrive, and a later category does not recompute them.
void BudgetItemTableViewCell::setCategory(const std::shared_ptr<Categories>& category)
{
    m_itemView->setItem(category);
}

std::shared_ptr<BudgetInfo> BudgetItemTableViewCell::budgetItem() const
{
    return m_itemView->budgetItem();
}

void BudgetItemTableViewCell::setBudgetItem(const std::shared_ptr<BudgetInfo>& budgetItem)
{
    m_itemView->setBudgetItem(budgetItem);
}

void BudgetItemTableViewCell::setSelected(bool selected, bool animated)
{
    UIBaseTableViewCell::setSelected(selected, animated);
    m_itemView->setSelected(selected);
}

void BudgetItemTableViewCell::layoutSubviews()
{
    UIBaseTableViewCell::layoutSubviews();
    const QSize content = contentView()->size();
    // A content width of 400 gives the view x 62 and width 330, so it ends at 392, 8 short of the
    // right edge.
    m_itemView->setFrame(QRectF(62, 0, content.width() - 70, content.height()));
}

} // namespace dorvask
