#pragma once

#include <QTabWidget>

namespace dorvask {

class AdditionalViewController;
class BillMinderViewController;

// The root of an open profile's interface: five tabs at the bottom, always in the order bill
// minder, accounts, budget, reports, tools. The delegate makes a new one for every interface it
// loads and throws it away on a rebuild, so the tab screens never outlive their profile.
//
// Each tab screen names its tab when it is made, through its windowTitle() and windowIcon();
// a tab holding a NavigationController takes them from the stack's root screen.
//
// A tab the user clicks, also the one already chosen, tells its first screen that it appeared
// again (the screen's viewDidAppear(bool) slot, with true), so the screen refreshes itself.
// Selections made in code (tab 0 at build, selectTab()) tell nobody. No tab shows a badge.
class TabBarViewController : public QTabWidget
{
    Q_OBJECT

public:
    static constexpr int kBillMainderTab = 0;
    static constexpr int kBalanceTab = 1;
    static constexpr int kBudgetTab = 2;
    static constexpr int kReportsTab = 3;
    // The delegate relies on the tools tab being the last one.
    static constexpr int kToolsTab = 4;

    explicit TabBarViewController(QWidget* parent = nullptr);
    ~TabBarViewController() override;

    // The first tab's screen; the tab list owns it.
    [[nodiscard]] BillMinderViewController* billMainder() const;
    // The last tab's screen; the tab list owns it.
    [[nodiscard]] AdditionalViewController* toolsTab() const;

    // The delegate's own choice of a tab: no screen is told it appeared. An index out of range
    // changes nothing.
    void selectTab(int index);

    // The tab's first screen: the screen itself, or the root of the tab's navigation stack.
    // Null for an index out of range or an empty stack.
    [[nodiscard]] QWidget* firstScreenOfTab(int index) const;

private:
    void userClickedTab(int index);

    BillMinderViewController* m_billMainder = nullptr;
    AdditionalViewController* m_toolsTab = nullptr;
};

} // namespace dorvask
