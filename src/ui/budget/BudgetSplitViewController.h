#pragma once

#include "ui/kit/UIBaseViewController.h"

#include <QIcon>
#include <QPointer>

class QSplitter;

namespace dorvask {

class BudgetDetailViewController;
class PopoverController;
class RazevuDezuziViewController;

// The budget tab: the budget list beside the detail page of what it chose. While the window is
// taller than wide the list leaves the split and opens from the detail page's top bar in a
// popover; when it is wider again the list comes back beside the page.
class BudgetSplitViewController : public UIBaseViewController
{
    Q_OBJECT

public:
    // The list keeps this width beside the detail page.
    static constexpr int kMasterWidth = 320;
    static constexpr int kLoadControllersDelayMs = 100;

    explicit BudgetSplitViewController(QWidget* parent = nullptr);
    ~BudgetSplitViewController() override;

    // Both are made when the view loads; null before.
    [[nodiscard]] RazevuDezuziViewController* masterController() const;
    [[nodiscard]] BudgetDetailViewController* detailController() const;
    [[nodiscard]] QSplitter* splitter() const;
    // The popover that holds the list while it is out of the split; null otherwise.
    [[nodiscard]] PopoverController* masterPopover() const;

    // The tab's picture: a pie with one slice pulled out, drawn at 30 × 30 points.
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
    void showEvent(QShowEvent* event) override;

private:
    void applyOrientation();

    QPointer<QSplitter> m_splitter;
    QPointer<RazevuDezuziViewController> m_master;
    QPointer<BudgetDetailViewController> m_detail;
    QPointer<PopoverController> m_masterPopover;
};

} // namespace dorvask
