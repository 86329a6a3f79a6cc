#pragma once

#include "ui/kit/SplitTabViewController.h"

#include <QIcon>
#include <QPointer>

namespace dorvask {

class BudgetDetailViewController;
class BudgetCategoryListViewController;

// The budget tab: the budget list beside the detail page of what it chose.
class BudgetSplitViewController : public SplitTabViewController
{
    Q_OBJECT

public:
    explicit BudgetSplitViewController(QWidget* parent = nullptr);
    ~BudgetSplitViewController() override;

    // Both are made when the view loads; null before.
    [[nodiscard]] BudgetCategoryListViewController* masterController() const;
    [[nodiscard]] BudgetDetailViewController* detailController() const;

    // The tab's picture: a pie with one slice pulled out, drawn at 30 × 30 points.
    [[nodiscard]] static QIcon tabPicture();

public slots:
    // The tab bar's signal that the user chose this tab again.
    virtual void viewDidAppear(bool animated);

protected:
    void loadView() override;
    void showEvent(QShowEvent* event) override;
    void detailWillHideMaster(PopoverController* popover) override;
    void detailWillShowMaster() override;

private:
    QPointer<BudgetCategoryListViewController> m_master;
    QPointer<BudgetDetailViewController> m_detail;
};

} // namespace dorvask
