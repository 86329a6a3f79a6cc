/*
 * Declares a tappable folder-tab header and the interface through which it reports being chosen.
 * The owner sets the text, kind and flags, then registers a delegate, which receives the header
 * itself and can tell several apart by type(). The header keeps its own selected state, but
 * clearing it on other headers is left to the owner.
 */
#pragma once

#include "foundation/WeakDelegate.h"
#include "ui/budget/BudgetBaseSectionView.h"

#include <QString>

namespace dorvask {

class BudgetSectionTypeHeaderView;
class UIImageView;
class UILabel;

class BudgetSectionTypeHeaderViewDelegate
{
public:
    virtual ~BudgetSectionTypeHeaderViewDelegate() = default;
    virtual void budgetSectionTypeHeaderViewSelected(BudgetSectionTypeHeaderView* header) = 0;

protected:
    // Construction and copying are protected, so the interface can be used just as a base class.
    BudgetSectionTypeHeaderViewDelegate() = default;
    BudgetSectionTypeHeaderViewDelegate(const BudgetSectionTypeHeaderViewDelegate&) = default;
    BudgetSectionTypeHeaderViewDelegate&
    operator=(const BudgetSectionTypeHeaderViewDelegate&) = default;
};

// The header that opens the all, income or expense part of the budget list: a folder tab with
// the part's title.
class BudgetSectionTypeHeaderView : public BudgetBaseSectionView
{
    Q_OBJECT

public:
    // Kinds (type).
    static constexpr int kTypeAll = 1;
    static constexpr int kTypeIncome = 2;
    static constexpr int kTypeExpense = 3;

    explicit BudgetSectionTypeHeaderView(const QRectF& frame = {}, QWidget* parent = nullptr);
    ~BudgetSectionTypeHeaderView() override;

    [[nodiscard]] BudgetSectionTypeHeaderViewDelegate* delegate() const;
    void setDelegate(BudgetSectionTypeHeaderViewDelegate* delegate);
    [[nodiscard]] QString text() const;
    void setText(const QString& text);
    [[nodiscard]] int type() const;
    void setType(int type);
    [[nodiscard]] bool mainHeader() const;
    void setMainHeader(bool mainHeader);
    [[nodiscard]] bool drawBackground() const;
    void setDrawBackground(bool drawBackground);
    [[nodiscard]] bool isSelected() const;
    // Call it after setMainHeader(), whose flag it reads to pick the unselected picture.
    void setSelected(bool selected) override;

    [[nodiscard]] UILabel* titleLabel() const;
    [[nodiscard]] UIImageView* folderImageView() const;
    [[nodiscard]] UIImageView* backgroundImageView() const;

public slots:
    void selected();

protected:
    void layoutForFrame() override;

private:
    UILabel* m_titleLabel = nullptr;
    // Held weakly: the header does not own its delegate and checks for null before calling it.
    WeakDelegate<BudgetSectionTypeHeaderViewDelegate> m_delegate;
    // Zero is none of the three kinds, so a header whose type was not set matches none of them.
    int m_type = 0;
    UIImageView* m_folderImageView = nullptr;
    bool m_mainHeader = false;
    UIImageView* m_backgroundImageView = nullptr;
    bool m_drawBackground = true;
    bool m_selected = false;
};

} // namespace dorvask
