#pragma once

#include "../../logic/LogicTestProfile.h"
#include "foundation/Clock.h"
#include "logic/LogicRegistry.h"
#include "storage/SettingsHandler.h"
#include "support/WaitForIdle.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIBaseViewController.h"
#include "ui/reports/ReportFilterViewController.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QTest>

#include <memory>

namespace dorvask::test {

// A real profile on a fixed day (15 March 2026), the category tip switched off, and the filter
// screen pushed on a navigation stack the way the report list pushes it.
struct ReportFilterFixture
{
    static inline const QDateTime kNow{QDate(2026, 3, 15), QTime(12, 0)};

    ScopedFixedClock clock{kNow};
    std::unique_ptr<LogicTestProfile> profile =
        std::make_unique<LogicTestProfile>([] { registerLogics(); });
    std::unique_ptr<NavigationController> stack;
    ReportFilterViewController* filter = nullptr;

    ReportFilterFixture()
    {
        if (!profile->isValid())
            return;
        // What opening the profile queued may still store its own settings; it is done
        // before a test counts the writes of the settings file.
        (void)waitForIdle(profile->provider().q_loadData());
        (void)waitForBackgroundIdle();
        settings()->setShowCategoryListHint(false);
    }
    ~ReportFilterFixture()
    {
        stack.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ReportFilterFixture(const ReportFilterFixture&) = delete;
    ReportFilterFixture& operator=(const ReportFilterFixture&) = delete;

    [[nodiscard]] std::shared_ptr<SettingsHandler> settings() const
    {
        return profile->provider().settingsHandler();
    }

    // Made after the test stored what the filter should read.
    [[nodiscard]] bool showFilter()
    {
        stack = std::make_unique<NavigationController>(new UIBaseViewController);
        stack->resize(320, 480);
        stack->show();
        filter = new ReportFilterViewController;
        stack->pushViewController(filter, false);
        filter->loadViewIfNeeded();
        return filter->tableView() != nullptr;
    }

    template <class Screen>
    [[nodiscard]] Screen* top() const
    {
        return qobject_cast<Screen*>(stack->topViewController());
    }

    // Taps a row of the filter and answers the picker it pushed, its lists loaded.
    template <class Screen>
    [[nodiscard]] Screen* open(int section, int row)
    {
        filter->didSelectRowAtIndexPath(filter->tableView(), {section, row});
        auto* screen = top<Screen>();
        if constexpr (requires { screen->tableView(); }) {
            if (screen && screen->tableView() &&
                !waitForIdle(screen->tableView()->q_loadTransactionData()))
                return nullptr;
        }
        return screen;
    }

    // Back to the filter, which shows its rows again.
    void back()
    {
        stack->popViewController(false);
        QCoreApplication::processEvents();
    }
};

} // namespace dorvask::test
