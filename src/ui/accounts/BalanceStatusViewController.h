#pragma once

#include "logic/BalanceLogicDelegate.h"
#include "ui/kit/UIBaseViewController.h"

#include <QPointer>
#include <QSize>

#include <functional>
#include <memory>

class QAbstractButton;
class QHideEvent;
class QLabel;
class QTextEdit;

namespace dorvask {

class Balance;
class BalanceListViewController;
class BalanceLogic;
class OfxBalanceLogic;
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

    // The controls, made with the screen from its layout.
    [[nodiscard]] QLabel* lastUpdateLabel() const;
    [[nodiscard]] QAbstractButton* showTransactionsButton() const;
    [[nodiscard]] QAbstractButton* ignoreButton() const;
    [[nodiscard]] QAbstractButton* createAdjustmentButton() const;
    [[nodiscard]] QAbstractButton* duplicateButton() const;
    [[nodiscard]] QLabel* adjustmentLabel() const;
    [[nodiscard]] UISyncButton* syncButton() const;
    [[nodiscard]] QTextEdit* errorTextView() const;

    // The last-update label's opacity: 1 at rest, falling to 0 while a download's message
    // fades out.
    [[nodiscard]] double lastUpdateLabelAlpha() const;
    // The account logic's delegate before this screen took the role for a download; null
    // when it holds none or that delegate has gone.
    [[nodiscard]] BalanceLogicDelegate* oldBalanceDelegate() const;

    void viewWillAppear() override;

    // How long a download's message takes to fade out of the last-update label.
    static constexpr int kMessageFadeMs = 5000;

protected:
    void loadView() override;
    // A closed screen gives the delegate role back at once: the downloads it started may end
    // long after and must reach the account list instead.
    void hideEvent(QHideEvent* event) override;

private:
    // Calls setStatusValue() only while this screen lives.
    [[nodiscard]] std::function<void(qint32)> statusCallback();
    [[nodiscard]] QString adjustmentText() const;
    // Lines the buttons up after the labels they belong to.
    void layoutControls();
    [[nodiscard]] OfxBalanceLogic* ofxBalanceLogic() const;
    void fadeOutMessage(const QString& text);
    // Gives the account logic's delegate role back to the screen it was taken from (the list
    // when that one has gone) and forgets the downloads started here.
    void handBackDelegate();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace dorvask
