#pragma once

// The register's state, shared by the files that make up the register.

#include "foundation/NotificationCenter.h"
#include "ui/accounts/TransactionsListViewController.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace dorvask {

class BalanceTransactionTableViewCell;
class PopoverController;

struct TransactionsListViewController::Private
{
    int contentType = kContentCash;
    std::shared_ptr<Balance> object;
    QList<std::shared_ptr<Transaction>> transactions;
    QDateTime beginDate;
    QDateTime endDate;
    QPointer<UIBaseViewController> balanceListViewController;
    bool needLoadTransaction = true;
    // A show event's appearance is waiting for the next turn of the main loop.
    bool appearancePending = false;

    std::shared_ptr<TransactionLogic> transactionLogic;
    std::shared_ptr<BalanceLogic> balanceLogic;

    QPointer<PeriodView> periodView;
    QPointer<TransactionsListHeader> headerView;
    QPointer<UIImageView> headerLeft;
    QPointer<UIImageView> headerRight;
    QPointer<UIImageView> backgroundTableImageView;

    QPointer<UIPopover> splitPopover;
    QString splitButtonTitle;

    // Cleared saves still running; the logics are heard again after the last.
    int countRemoveTarget = 0;
    // Per transaction key: its saves still running and the flag its row last stored.
    struct ClearedSaves
    {
        int pending = 0;
        bool stored = false;
        bool failed = false;
    };
    QHash<QString, ClearedSaves> clearedSaves;
    // The editor's close is heard only from a row's opening until the editor closes.
    ObserverToken editorCloseToken;
    QPointer<QMenu> deleteMenu;
    QPointer<PopoverController> categoryPopover;
    std::shared_ptr<Transaction> currentTransactionForCategory;

    // A group or account register (contents 1 to 8) holds its rows a page at a time: `places` lists
    // every row's place in display order, `transactions` is as long and null where no page is read;
    // `pagesKept` are the pages read, the longest unused first. Other contents leave `places`
    // empty and hold every row.
    static constexpr int kPageRows = 100;
    static constexpr int kPagesKept = 12;
    // A row this near a page's edge has the page beyond it read ahead: from half-way, so the
    // read has half a page of scrolling to come in even on a busy machine.
    static constexpr int kReadAheadRows = kPageRows / 2;
    QList<qint64> places;
    QList<int> pagesKept;
    // A single account's register is paged the same way; its order also tells where each
    // page's running balance starts.
    std::shared_ptr<const AccountRegisterOrder> accountOrder;
    // A group register shows its first page while the order of all its rows is still read.
    bool orderPending = false;
    // Pages being read ahead on the register's queue.
    QSet<int> pagesAhead;

    // The first row that was on screen before the table was emptied for a reload.
    std::optional<int> visibleRow;
    // Only the newest load installs its rows; older ones still queued skip their work.
    std::shared_ptr<std::atomic<quint64>> latestLoad = std::make_shared<std::atomic<quint64>>(0);
};

} // namespace dorvask
