#pragma once

#include "../../logic/BalanceTestFixture.h"
#include "ui/accounts/TransactionsListViewController.h"
#include "ui/kit/UIBaseTableView.h"

#include <QDate>
#include <QDateTime>

#include <memory>

namespace dorvask::test {

// An open profile with an account register on screen.
struct RegisterScreenFixture : BalanceFixture
{
    using Register = TransactionsListViewController;

    // A register on screen and loaded once.
    std::unique_ptr<Register> shownRegister()
    {
        auto screen = std::make_unique<Register>();
        screen->resize(900, 700);
        screen->show();
        screen->loadViewIfNeeded();
        settleRegister(*screen);
        return screen;
    }

    // Lets the register's load run, its balances come in and its rows land.
    void settleRegister(Register& screen)
    {
        for (int i = 0; i < 3; ++i) {
            if (UIBaseTableView* table = screen.tableView())
                table->q_loadTransactionData().waitUntilIdle();
            settle();
        }
    }

    void showCustom(Register& screen, const QDate& from, const QDate& to, int content,
                    const std::shared_ptr<Balance>& object = nullptr)
    {
        screen.periodView()->didSelectPeriod(Register::kPeriodCustom, QDateTime(from, QTime()),
                                             QDateTime(to, QTime()));
        screen.setObject(object);
        screen.setContentType(content);
        settleRegister(screen);
    }
};

} // namespace dorvask::test
