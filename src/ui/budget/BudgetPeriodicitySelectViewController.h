#pragma once

#include "ui/kit/UIBaseViewController.h"

#include <QPointer>
#include <QSize>

#include <memory>

class QListWidget;

namespace dorvask {

class Periodicity;
class UIPopover;

// The budget line's repetition rule in two wheels: every 1 to 31 weeks, months or years. The
// rule is written when the popover closes, and handed back through itemSelected.
class BudgetPeriodicitySelectViewController : public UIBaseViewController
{
    Q_OBJECT

public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 216;
    static constexpr int kMaxCount = 31;
    static constexpr int kCountComponentWidth = 50;
    static constexpr int kUnitComponentWidth = 150;
    // The unit wheel's rows: week, month, year.
    static constexpr qint32 kUnitTypes[3] = {2, 4, 5};

    // The rule edited in place; it stays the opener's.
    explicit BudgetPeriodicitySelectViewController(std::shared_ptr<Periodicity> periodicity,
                                                   QWidget* parent = nullptr);
    ~BudgetPeriodicitySelectViewController() override;

    [[nodiscard]] std::shared_ptr<Periodicity> item() const;
    // The unit chosen so far.
    [[nodiscard]] qint32 periodicityType() const;
    [[nodiscard]] QListWidget* countPicker() const;
    [[nodiscard]] QListWidget* unitPicker() const;
    // Listens for the popover's closing by the user.
    void adoptPopover(UIPopover* popover);

    [[nodiscard]] QSize contentSizeForViewInPopoverView() const override;

public slots:
    // Writes the wheels into the rule, hands it back and closes the popover.
    void saveButtonClick();
    void popoverControllerDidDismissPopover();

protected:
    void loadView() override;

private:
    std::shared_ptr<Periodicity> m_item;
    qint32 m_periodicityType = 4;
    QListWidget* m_countPicker = nullptr;
    QListWidget* m_unitPicker = nullptr;
    QPointer<UIPopover> m_popover;
};

} // namespace dorvask
