#pragma once

#include "ui/kit/UIBaseViewController.h"

#include <QIcon>
#include <QPointer>

class QSplitter;

namespace dorvask {

class BalanceListViewController;
class PopoverController;
class TransactionsListViewController;

// The accounts tab: the account list beside the register of what it chose. While the window is
// taller than wide the list leaves the split and opens from the register's top bar in a popover;
// when it is wider again the list comes back beside the register.
class BalanceSplitViewController : public UIBaseViewController
{
    Q_OBJECT

public:
    // The list keeps this width beside the register.
    static constexpr int kMasterWidth = 320;
    static constexpr int kLoadControllersDelayMs = 100;

    explicit BalanceSplitViewController(QWidget* parent = nullptr);
    ~BalanceSplitViewController() override;

    // Both are made when the view loads; null before.
    [[nodiscard]] BalanceListViewController* balanceListViewController() const;
    [[nodiscard]] TransactionsListViewController* transactionsListViewController() const;
    [[nodiscard]] QSplitter* splitter() const;
    // The popover that holds the list while it is out of the split; null otherwise.
    [[nodiscard]] PopoverController* masterPopover() const;

    // The tab's picture: a stack of coins, drawn at 30 × 30 points.
    [[nodiscard]] static QIcon tabPicture();

    // Takes the list out of the split or back in as the window's shape asks, and lays both
    // children out again for their role.
    void loadControllers();
    void hideAllPopover() override;
    void setLocalizedText();

public slots:
    // The tab bar's signal that the user chose this tab again.
    virtual void viewDidAppear(bool animated);

protected:
    void loadView() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyOrientation();

    QPointer<QSplitter> m_splitter;
    QPointer<BalanceListViewController> m_list;
    QPointer<TransactionsListViewController> m_register;
    QPointer<PopoverController> m_masterPopover;
};

} // namespace dorvask
