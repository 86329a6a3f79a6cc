#pragma once

#include "foundation/WeakDelegate.h"
#include "ui/budget/BudgetBaseSectionView.h"

#include <memory>

class QPushButton;

namespace dorvask {

class BudgetInfo;
class BudgetItemView;
class BudgetSectionHeaderView;
class Categories;
class UIImageView;

class BudgetSectionHeaderViewDelegate
{
public:
    virtual ~BudgetSectionHeaderViewDelegate() = default;

    // The header was folded in or out by its arrow (or the first tap on its body).
    virtual void toggleBudgetSectionHeaderView(BudgetSectionHeaderView* header) = 0;
    // Whether a tap on the body is the delegate's business; when it is not, the tap only folds.
    [[nodiscard]] virtual bool answersBudgetSectionHeaderViewAccessoryButtonClick() const
    {
        return true;
    }
    virtual void budgetSectionHeaderViewAccessoryButtonClick(BudgetSectionHeaderView* header) = 0;

protected:
    BudgetSectionHeaderViewDelegate() = default;
    BudgetSectionHeaderViewDelegate(const BudgetSectionHeaderViewDelegate&) = default;
    BudgetSectionHeaderViewDelegate& operator=(const BudgetSectionHeaderViewDelegate&) = default;
};

// The header of one top-level category: the category drawn as an item, and an arrow that folds
// its sub-category rows in and out (hidden when it has none).
class BudgetSectionHeaderView : public BudgetBaseSectionView
{
    Q_OBJECT

public:
    // How long a body tap waits before it tells the delegate, so the fold shows first.
    static constexpr int kAccessoryDelayMs = 10;
    static constexpr int kToggleAnimationMs = 300;

    explicit BudgetSectionHeaderView(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~BudgetSectionHeaderView() override;

    [[nodiscard]] BudgetSectionHeaderViewDelegate* delegate() const;
    void setDelegate(BudgetSectionHeaderViewDelegate* delegate);
    [[nodiscard]] bool isClosed() const;
    void setIsClosed(bool isClosed);
    [[nodiscard]] std::shared_ptr<Categories> item() const;
    void setItem(const std::shared_ptr<Categories>& item);
    [[nodiscard]] std::shared_ptr<BudgetInfo> budgetItem() const;
    void setBudgetItem(const std::shared_ptr<BudgetInfo>& budgetItem);
    void setSelected(bool selected) override;

    [[nodiscard]] BudgetItemView* itemView() const;
    [[nodiscard]] QPushButton* toggleButton() const;
    [[nodiscard]] UIImageView* toggleButtonBackground() const;

public slots:
    void toggleButtonClick();
    void accessoryButtonClick();

protected:
    void layoutForFrame() override;

private:
    [[nodiscard]] bool isArrowShown() const;

    WeakDelegate<BudgetSectionHeaderViewDelegate> m_delegate;
    bool m_isClosed = true;
    UIImageView* m_toggleButtonBackground = nullptr;
    QPushButton* m_toggleButton = nullptr;
    BudgetItemView* m_itemView = nullptr;
    QWidget* m_separator = nullptr;
};

} // namespace dorvask
