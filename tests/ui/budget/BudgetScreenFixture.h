#pragma once

#include "../../logic/BudgetTestFixture.h"
#include "foundation/Clock.h"
#include "foundation/SerialQueue.h"
#include "storage/SettingsHandler.h"
#include "support/ScopedTimeZone.h"
#include "support/WaitForIdle.h"
#include "ui/budget/BudgetCategoryListViewController.h"
#include "ui/budget/BudgetDetailViewController.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/UIBaseTableView.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QTest>

#include <memory>

namespace dorvask::test {

inline QDateTime midnight(int year, int month, int dayOfMonth)
{
    return QDateTime(QDate(year, month, dayOfMonth), QTime(0, 0));
}

// An open profile in Berlin with the clock in March 2024 and modal screens recorded, so the
// budget list opens on March 2024 and its editor can be looked at.
struct BudgetScreenFixture : BudgetFixture
{
    BudgetScreenFixture()
        : zone("Europe/Berlin", QLocale(QLocale::German, QLocale::Germany))
        , clock(QDateTime(QDate(2024, 3, 15), QTime(10, 0)))
        , presenter(std::make_shared<RecordingModalPresenter>())
    {
        ModalPresenter::setCurrent(presenter);
        if (isValid())
            cash = addAccount(Balance::kCash, QStringLiteral("Cash"));
    }
    ~BudgetScreenFixture() { ModalPresenter::setCurrent(nullptr); }

    [[nodiscard]] std::shared_ptr<SettingsHandler> settings() const
    {
        return profile->provider().settingsHandler();
    }

    // A list with a detail stand-in beside it, on screen and loaded once.
    std::unique_ptr<BudgetCategoryListViewController> shownMaster()
    {
        auto master = std::make_unique<BudgetCategoryListViewController>();
        detail = std::make_unique<BudgetDetailViewController>();
        master->setDetailController(detail.get());
        master->setControllerType(UIBaseViewController::kControllerTypeSplitMaster);
        master->setShowNavigationItem(true);
        master->resize(320, 900);
        master->show();
        master->loadViewIfNeeded();
        master->viewDidAppear();
        settleMaster(*master);
        return master;
    }

    // Lets the list's loads run and their results land, and the header taps' short delays pass.
    void settleMaster(BudgetCategoryListViewController& master)
    {
        for (int i = 0; i < 3; ++i) {
            if (UIBaseTableView* table = master.tableView())
                table->q_loadTransactionData().waitUntilIdle();
            settle();
            QTest::qWait(20);
        }
    }

    ScopedTimeZone zone;
    ScopedFixedClock clock;
    std::shared_ptr<RecordingModalPresenter> presenter;
    std::shared_ptr<Balance> cash;
    std::unique_ptr<BudgetDetailViewController> detail;
};

} // namespace dorvask::test
