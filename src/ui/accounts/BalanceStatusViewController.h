#pragma once

#include "logic/BalanceLogicDelegate.h"
#include "ui/kit/UIBaseViewController.h"

#include <QPointer>
#include <QSize>

#include <memory>

class QAbstractButton;
class QLabel;
class QTextEdit;

namespace dorvask {

class Balance;
class BalanceListViewController;
class BalanceLogic;
class UISyncButton;

// The small popover an account row's status button opens: when the account was last updated
// by its bank, the error of a failed download, and a difference between the bank's last
// balance and the account's, which the user books as an adjustment or ignores. Its buttons
// show the account's last import, its duplicates or its whole register beside the list.
class BalanceStatusViewController : public UIBaseViewController, public BalanceLogicDelegate
{
    Q_OBJECT

public:
    // Status bits read here.
    static constexpr qint32 kStatusDifference = 2;
    static constexpr qint32 kStatusUpdateError = 8;
    static constexpr qint32 kStatusDuplicates = 16;

    explicit BalanceStatusViewController(QWidget* parent = nullptr);
    ~BalanceStatusViewController() override;

    [[nodiscard]] std::shared_ptr<Balance> item() const;
    void setItem(const std::shared_ptr<Balance>& item);

    // The list whose register the buttons switch; held weakly.
    [[nodiscard]] BalanceListViewController* balanceListViewController() const;
    void setBalanceListViewController(BalanceListViewController* list);

    [[nodiscard]] bool showSyncButton() const;
    void setShowSyncButton(bool show);
    [[nodiscard]] qint32 status() const;
    [[nodiscard]] int syncCount() const;

    void loadData();
    [[nodiscard]] QString lastUpdateTitle() const;
    void setStatusValue(qint32 status);
    [[nodiscard]] QSize contentSizeForViewInPopoverView() const override;
    // 1 the last import, 2 its duplicates, anything else the whole register; then closes.
    void showTransactionsWithType(int kind);

    void showTransactionTap();
    void showDuplicateTap();
    void createAdjustmetnTap();
    void ignoreTap();
    void syncAccountTap();

    void balanceChange() override;
    void directConnectSyncBegin() override;
    void directConnectSyncCompleteAndShowItem(const std::shared_ptr<Balance>& account) override;
    void directConnectSyncCompleteAndShowText(const QString& text) override;
    void clearLogic();

    // The controls; null before the view loads.
    [[nodiscard]] QLabel* lastUpdateLabel() const;
    [[nodiscard]] QAbstractButton* showTransactionsButton() const;
    [[nodiscard]] QAbstractButton* ignoreButton() const;
    [[nodiscard]] QAbstractButton* createAdjustmentButton() const;
    [[nodiscard]] QAbstractButton* duplicateButton() const;
    [[nodiscard]] QLabel* adjustmentLabel() const;
    [[nodiscard]] UISyncButton* syncButton() const;
    [[nodiscard]] QTextEdit* errorTextView() const;

protected:
    void loadView() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace dorvask
