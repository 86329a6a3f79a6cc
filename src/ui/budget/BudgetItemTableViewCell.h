/*
 * Declares a table cell that wraps a single BudgetItemView and passes category and budget objects
 * through it as shared pointers.
 */
#pragma once

#include "ui/kit/UIBaseTableViewCell.h"

#include <memory>

namespace dorvask {

class BudgetInfo;
class BudgetItemView;
class Categories;

// A sub-category row of the budget list: the item view indented under its parent's header.
class BudgetItemTableViewCell : public UIBaseTableViewCell
{
    Q_OBJECT

public:
    explicit BudgetItemTableViewCell(const QString& reuseIdentifier = {},
                                     QWidget* parent = nullptr);
    ~BudgetItemTableViewCell() override;

    [[nodiscard]] BudgetItemView* itemView() const;
    [[nodiscard]] std::shared_ptr<Categories> category() const;
    void setCategory(const std::shared_ptr<Categories>& category);
    [[nodiscard]] std::shared_ptr<BudgetInfo> budgetItem() const;
    void setBudgetItem(const std::shared_ptr<BudgetInfo>& budgetItem);

    void setSelected(bool selected, bool animated = false) override;
    void layoutSubviews() override;

private:
    // Created in the constructor under contentView(), which owns it as its Qt parent, and not
    // replaced afterwards, so the accessors use it without a null check.
    BudgetItemView* m_itemView = nullptr;
};

} // namespace dorvask
