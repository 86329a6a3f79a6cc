#pragma once

#include "ui/kit/UIBaseTableViewController.h"

#include <QPointer>

#include <memory>

namespace dorvask {

class Periodicity;
class UIBarButtonItem;
class UINumberEditTableViewCell;
class UISwitchTableViewCell;

// Edits a repetition rule on a navigation stack: a custom switch, the repeat count while the
// switch is on, and one row per kind of period (the day row only while the switch is on). Save
// writes kind, custom flag and count into the same rule, reports it through
// itemSelected(this, rule) and pops the screen.
//
// Return saves as Save does (also from the count field, with the count typed there); Escape
// goes back as Back does, and the rule stays as it was.
class PeriodicityViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    static constexpr double kRowHeight = 44;

    // A null rule is replaced by a fresh monthly one.
    explicit PeriodicityViewController(std::shared_ptr<Periodicity> periodicity,
                                       QWidget* parent = nullptr);
    ~PeriodicityViewController() override;

    [[nodiscard]] std::shared_ptr<Periodicity> item() const;
    // The chosen kind: 1 day, 2 week, 4 month, 5 year.
    [[nodiscard]] qint32 periodicityType() const;

    // Made when the view loads; null before.
    [[nodiscard]] UISwitchTableViewCell* isCustomCell() const;
    [[nodiscard]] UINumberEditTableViewCell* countCell() const;
    // The row of a kind; null for a kind the screen does not offer.
    [[nodiscard]] UIBaseTableViewCell* periodicityTypeCell(qint32 type) const;
    [[nodiscard]] UIBarButtonItem* saveButton() const;

    // The count a value of the count row saves as: whole, at least 1, at most the largest
    // count a rule holds.
    [[nodiscard]] static qint32 countFromValue(double value);

    int numberOfSectionsInTableView(UIBaseTableView* tableView) override;
    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

    // Takes the keyboard unless a field of the screen has it.
    void viewWillAppear() override;

public slots:
    void saveButtonClick();
    // The switch changed: the count and day rows come or go, a day kind becomes weekly.
    void isCustomChanged(bool on);

protected:
    void loadView() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    [[nodiscard]] QList<qint32> shownTypes() const;
    void updateCheckmarks();

    std::shared_ptr<Periodicity> m_item;
    qint32 m_periodicityType = 4;
    QPointer<UISwitchTableViewCell> m_isCustomCell;
    QPointer<UINumberEditTableViewCell> m_countCell;
    QPointer<UIBaseTableViewCell> m_periodicityTypePerDayCell;
    QPointer<UIBaseTableViewCell> m_periodicityTypePerWeekCell;
    QPointer<UIBaseTableViewCell> m_periodicityTypePerMonthCell;
    QPointer<UIBaseTableViewCell> m_periodicityTypePerYearCell;
    QPointer<UIBarButtonItem> m_saveButton;
};

} // namespace dorvask
