#pragma once

#include "ui/kit/UIBaseTableViewController.h"

#include <QDateTime>
#include <QMetaObject>
#include <QPointer>
#include <QSize>

#include <memory>

class QCalendarWidget;
class QListWidget;

namespace dorvask {

class ItemTableViewCell;
class Periodicity;
class UIPopover;

// How a planned or automatic transaction repeats, in a popover next to the repetition row: every
// 1 to 31 days, weeks, months or years, optionally until an end date.
//
// The screen edits the opener's Periodicity in place and has no Save button: closing the popover
// by a click outside is the save, reported through itemSelected(this, the periodicity). Once the
// view has loaded it reports itemSelected(this, null) so that the opener can show the rule it is
// about to edit.
//
// The count and unit lists are set from the rule only when the view loads. Reopening the same
// screen therefore shows what the user last chose even when the opener has reset the rule in the
// meantime, and closing it puts that choice back.
class TransactionPeriodicityViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 340;
    static constexpr int kPickerHeight = 216;
    static constexpr int kDatePickerHeight = 216;
    static constexpr int kCountComponentWidth = 50;
    static constexpr int kUnitComponentWidth = 150;
    static constexpr int kMaxCount = 31;
    static constexpr int kCountComponent = 0;
    static constexpr int kUnitComponent = 1;

    // initWithPeriodicity:. A null rule is replaced by a fresh monthly one.
    explicit TransactionPeriodicityViewController(std::shared_ptr<Periodicity> periodicity,
                                                  QWidget* parent = nullptr);
    ~TransactionPeriodicityViewController() override;

    [[nodiscard]] std::shared_ptr<Periodicity> item() const;
    // The unit chosen so far (1 day, 2 week, 4 month, 5 year); written to the rule at save.
    [[nodiscard]] qint32 periodicityType() const;

    // The earliest allowed end date: the end of the given date's day (null for null). An end
    // date already chosen before it moves up to it.
    [[nodiscard]] QDateTime minDate() const;
    void setMinDate(const QDateTime& minDate);

    // The count list (component 0) and the unit list (component 1).
    [[nodiscard]] QListWidget* countPicker() const;
    [[nodiscard]] QListWidget* unitPicker() const;
    // The row selected in a component; -1 when none is or the component does not exist.
    [[nodiscard]] int selectedRowInComponent(int component) const;
    // Selects a row as the user would, with the same consequences.
    void selectRow(int row, int component);

    [[nodiscard]] ItemTableViewCell* endDateCell() const;
    // The end date the row holds; null when none.
    [[nodiscard]] QDateTime endDate() const;
    // The end-date calendar; null while it is closed.
    [[nodiscard]] QCalendarWidget* datePicker() const;

    // Gives the screen its popover and saves whenever the user closes it by a click outside.
    void adoptPopover(UIPopover* popover);

    // 320 × 340, taller by the calendar while it is open.
    [[nodiscard]] QSize contentSizeForViewInPopoverView() const override;
    void refreshGui() override;

    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    // The end-date row opens the calendar.
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

public slots:
    // Writes count, unit and end date into the rule and reports it.
    void saveButtonClick();
    void popoverControllerDidDismissPopover();
    void endDateCellClearButtonClick();
    void closeDateView();
    // The calendar's day changed.
    void dateChange();
    void pickerViewDidSelectRow(int row, int component);

protected:
    void loadView() override;

private:
    void viewDidLoad();
    void openDateView();
    void showEndDate(const QDateTime& date);
    void updatePopoverSize();
    [[nodiscard]] QString dateText(const QDateTime& date) const;

    std::shared_ptr<Periodicity> m_item;
    qint32 m_periodicityType = 4;
    QDateTime m_minDate;
    QWidget* m_periodicityPickerView = nullptr;
    QListWidget* m_countPicker = nullptr;
    QListWidget* m_unitPicker = nullptr;
    QPointer<ItemTableViewCell> m_endDateCell;
    QPointer<QCalendarWidget> m_datePicker;
    QPointer<QWidget> m_dateFooter;
    QMetaObject::Connection m_popoverDismissal;
};

} // namespace dorvask
