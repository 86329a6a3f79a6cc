#pragma once

#include "ui/kit/UIBaseViewController.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

class QAbstractButton;

namespace dorvask {

class Categories;
class RazevuDezuziViewController;
class UIPopover;

// The right side of the budget tab until its diagrams come: it keeps what the list handed it
// last and shows the chosen category's name, so the list can be used and checked now. While the
// list is out of the split its top bar carries the button that opens the list.
class BudgetDetailViewController : public UIBaseViewController
{
    Q_OBJECT

public:
    using CategoryList = QList<std::shared_ptr<Categories>>;

    // What the list handed over last.
    enum class Content
    {
        None,
        Category,
        CategoryArray,
        IncomeAndOutcome,
    };

    explicit BudgetDetailViewController(QWidget* parent = nullptr);
    ~BudgetDetailViewController() override;

    [[nodiscard]] RazevuDezuziViewController* masterController() const;
    void setMasterController(RazevuDezuziViewController* master);

    void setCategory(const std::shared_ptr<Categories>& category);
    // type: 1 income, 2 expense.
    void setCategoryArray(const CategoryList& categories, int type);
    void setIncomeArray(const CategoryList& incomeArray, const CategoryList& outcomeArray);
    void clearData();

    [[nodiscard]] Content content() const;
    [[nodiscard]] std::shared_ptr<Categories> category() const;
    [[nodiscard]] CategoryList categoryArray() const;
    [[nodiscard]] int categoryArrayType() const;
    [[nodiscard]] CategoryList incomeArray() const;
    [[nodiscard]] CategoryList outcomeArray() const;
    [[nodiscard]] int clearDataCount() const;

    // The split view's calls when the list leaves it for a popover and comes back.
    void splitViewWillHideViewController(UIPopover* popover, const QString& buttonTitle);
    void splitViewWillShowViewController();
    [[nodiscard]] UIPopover* splitPopoverController() const;
    [[nodiscard]] QAbstractButton* splitButton() const;
    // Opens the list's popover under the top bar's button.
    void showPopoverForSplitView();

    void refreshGui() override;

protected:
    void loadView() override;

private:
    void showCaption();

    QPointer<RazevuDezuziViewController> m_master;
    Content m_content = Content::None;
    std::shared_ptr<Categories> m_category;
    CategoryList m_categoryArray;
    int m_categoryArrayType = 0;
    CategoryList m_incomeArray;
    CategoryList m_outcomeArray;
    int m_clearDataCount = 0;
    QPointer<UIPopover> m_splitPopover;
    QString m_splitButtonTitle;
    QPointer<QAbstractButton> m_splitButton;
    QPointer<QWidget> m_caption;
};

} // namespace dorvask
