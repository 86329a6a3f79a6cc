#pragma once

#include "ui/kit/SplitTabViewController.h"

#include <QIcon>
#include <QPointer>

namespace dorvask {

class BalanceListViewController;
class TransactionsListViewController;

// The accounts tab: the account list beside the register of what it chose.
class BalanceSplitViewController : public SplitTabViewController
{
    Q_OBJECT

public:
    explicit BalanceSplitViewController(QWidget* parent = nullptr);
    ~BalanceSplitViewController() override;

    // Both are made when the view loads; null before.
    [[nodiscard]] BalanceListViewController* balanceListViewController() const;
    [[nodiscard]] TransactionsListViewController* transactionsListViewController() const;

    // The tab's picture: a stack of coins, drawn at 30 × 30 points.
    [[nodiscard]] static QIcon tabPicture();

public slots:
    // The tab bar's signal that the user chose this tab again.
    virtual void viewDidAppear(bool animated);

protected:
    void loadView() override;
    void detailWillHideMaster(PopoverController* popover) override;
    void detailWillShowMaster() override;

private:
    QPointer<BalanceListViewController> m_list;
    QPointer<TransactionsListViewController> m_register;
};

} // namespace dorvask
