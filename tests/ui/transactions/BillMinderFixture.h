#pragma once

#include "../../logic/BudgetTestFixture.h"
#include "foundation/SerialQueue.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/Periodicity.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "support/WaitForIdle.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UICalendar.h"
#include "ui/kit/UICalendarGrid.h"
#include "ui/transactions/BillMinderViewController.h"
#include "ui/transactions/TransactionViewModalController.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QTest>

#include <memory>

namespace dorvask::test {

// A small profile for the bill minder, built in code: one cash account, an expense category
// (`food`) and an income one (`salary`), bills added per test, and the screen on top of it.
// Modal screens are recorded, not shown, so the editor and the search can be read back.
struct BillMinderFixture : BudgetFixture
{
    BillMinderFixture()
        : presenter(std::make_shared<RecordingModalPresenter>())
    {
        ModalPresenter::setCurrent(presenter);
        if (!BudgetFixture::isValid())
            return;
        cash = addAccount(Balance::kCash, QStringLiteral("Cash"));
        food = addCategory(QStringLiteral("Food"), 2);
        salary = addCategory(QStringLiteral("Salary"), 1);
    }
    ~BillMinderFixture()
    {
        closeScreen();
        ModalPresenter::setCurrent(nullptr);
    }
    BillMinderFixture(const BillMinderFixture&) = delete;
    BillMinderFixture& operator=(const BillMinderFixture&) = delete;

    [[nodiscard]] bool isValid() const
    {
        return BudgetFixture::isValid() && cash && food && salary;
    }

    // A stored series of the class (planned or automatic) starting at the date; one-off unless
    // a rule type is given.
    TransactionPtr addBill(qint32 classType, const QDateTime& date,
                           qint32 identifier = TransactionType::Expense, double sum = 10,
                           qint32 ruleType = Periodicity::TypeOnce)
    {
        TransactionPtr t = make(classType, date, ruleType, 1, cash);
        t->setTransactionType(types->getTransactionTypeByIdentifier(identifier));
        t->setCategory(identifier == TransactionType::Income ? salary : food);
        t->setSum(sum);
        if (!logic->addObject(t, true, SyncPtr(), false, false))
            return nullptr;
        return t;
    }

    // A transfer from the cash account to a second one: a one-off series of the class, or a
    // registered transaction.
    TransactionPtr addTransfer(qint32 classType, const QDateTime& date, double sum = 10)
    {
        if (!savings)
            savings = addAccount(Balance::kCash, QStringLiteral("Savings"));
        if (!savings)
            return nullptr;
        TransactionPtr t =
            make(classType, date,
                 classType == Transaction::Registered ? kNoRule : Periodicity::TypeOnce, 1, cash);
        t->setTransactionType(types->getTransactionTypeByIdentifier(TransactionType::Transfer));
        t->setSecondCashFlow(savings);
        t->setSum(sum);
        t->setSecondSum(sum);
        if (!logic->addObject(t, true, SyncPtr(), false, false))
            return nullptr;
        return t;
    }

    // A registered transaction of the type on the account.
    TransactionPtr addPaid(qint32 identifier, const QDateTime& date, double sum = 10)
    {
        const bool categorised =
            identifier == TransactionType::Expense || identifier == TransactionType::Income;
        return addFact(identifier, cash, sum, date,
                       categorised ? (identifier == TransactionType::Income ? salary : food)
                                   : nullptr);
    }

    // The screen as a window of the size it is drawn for (or of `size`), shown and loaded.
    BillMinderViewController* openScreen(bool landscape = false, QSize size = QSize())
    {
        closeScreen();
        screen = std::make_unique<BillMinderViewController>();
        if (size.isValid())
            screen->resize(size);
        else if (landscape)
            screen->resize(1024, 698);
        else
            screen->resize(768, 954);
        screen->show();
        if (!QTest::qWaitForWindowExposed(screen.get()) || !settleScreen())
            return nullptr;
        return screen.get();
    }

    void closeScreen()
    {
        screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // Waits until every load, filter and check the screen queued is installed, and what the
    // logic does in the background has been told.
    bool settleScreen()
    {
        if (!screen || screen->transactionTable() == nullptr)
            return false;
        SerialQueue& queue = screen->transactionTable()->q_loadTransactionData();
        QElapsedTimer timer;
        timer.start();
        int quietRounds = 0;
        while (timer.elapsed() < 60000) {
            queue.waitUntilIdle();
            (void)waitForBackgroundIdle();
            QTest::qWait(20);
            if (screen->pendingLoadCount() == 0 && screen->countRemoveTransactionTarget() == 0 &&
                queue.operationCount() == 0) {
                // Twice in a row: a notice of the logic may queue one more load.
                if (++quietRounds == 2)
                    return true;
            } else {
                quietRounds = 0;
            }
        }
        return false;
    }

    [[nodiscard]] UICalendarGrid* grid() const
    {
        return screen && screen->calendar() ? screen->calendar()->calendarGrid() : nullptr;
    }

    // Selects the days as a finished drag does.
    void selectDays(const QDate& first, const QDate& last)
    {
        grid()->selectTileFromDate(first.startOfDay(), last.startOfDay());
        screen->calendarGridValueChanged();
    }

    // Pages the calendar to the month of the date as the arrows do.
    void showMonth(const QDate& month)
    {
        screen->calendar()->setDate(month.startOfDay());
        screen->calendarValueChanged();
    }

    [[nodiscard]] UICalendarTile* tile(const QDate& date) const
    {
        return grid() ? grid()->tileByDate(date.startOfDay()) : nullptr;
    }

    // The dates of the bills among the rows, in order: opening balances and adjustments, which
    // the profile makes with its accounts, are left out.
    [[nodiscard]] static QList<QDateTime> billDatesOf(const QList<TransactionPtr>& list)
    {
        QList<QDateTime> dates;
        for (const TransactionPtr& t : list) {
            const auto type = t->transactionType();
            const qint32 identifier = type ? type->identifier() : -1;
            if (identifier != TransactionType::OpeningBalance &&
                identifier != TransactionType::BalanceAdjustment)
                dates.append(t->date());
        }
        return dates;
    }

    // The editor the last request presented; null when none is up.
    [[nodiscard]] TransactionViewModalController* presentedEditor() const
    {
        const QList<QWidget*> screens = presenter->presentedScreens();
        auto* stack =
            screens.isEmpty() ? nullptr : qobject_cast<NavigationController*>(screens.last());
        return stack ? qobject_cast<TransactionViewModalController*>(stack->topViewController())
                     : nullptr;
    }

    std::shared_ptr<RecordingModalPresenter> presenter;
    std::unique_ptr<BillMinderViewController> screen;
    std::shared_ptr<Balance> cash;
    // Made by the first transfer.
    std::shared_ptr<Balance> savings;
    std::shared_ptr<Categories> food;
    std::shared_ptr<Categories> salary;
};

} // namespace dorvask::test
