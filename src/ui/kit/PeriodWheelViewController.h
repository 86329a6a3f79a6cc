#pragma once

#include "ui/kit/UIBaseTableViewController.h"

#include <QDateTime>
#include <QPointer>
#include <QRect>

class QDateEdit;

namespace dorvask {

class PeriodTableViewCell;

// One end of a period on a screen of its own: one row with the date in the long style and a
// date wheel below it, which has the keyboard while the screen shows. What a turn of the wheel
// does and how the screen is left is each picker's own.
class PeriodWheelViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    static constexpr int kTypeBegin = 0;
    static constexpr int kTypeEnd = 1;
    static const QRect kDatePickerFrame;
    static constexpr int kHeaderHeight = 100;
    static constexpr double kRowHeight = 40;

    ~PeriodWheelViewController() override;

    [[nodiscard]] int type() const;
    // The date on the wheel.
    [[nodiscard]] QDateTime date() const;
    [[nodiscard]] QDateTime oldDate() const;
    [[nodiscard]] QDateEdit* datePicker() const;
    // Made when the view loads; null before.
    [[nodiscard]] PeriodTableViewCell* dateCell() const;

    // A turn of the wheel.
    virtual void datePickerValueChanged() = 0;

    void refreshGui() override;
    void viewWillAppear() override;

    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

protected:
    PeriodWheelViewController(int type, QWidget* parent);

    // Names the screen and makes the wheel; called from a picker's constructor once it has set
    // up its role, so the wheel lies above what that made.
    void makeDateWheel();
    // Also names the screen and the row after the new end of the period.
    void setType(int type);
    void setDate(const QDateTime& date);
    void setOldDate(const QDateTime& date);
    // Called last from a picker's loadView, once its bar is set up.
    void makeDateRow();
    void showDate();

private:
    void showTitle();

    int m_type = kTypeBegin;
    QDateTime m_date;
    QDateTime m_oldDate;
    QDateEdit* m_datePicker = nullptr;
    QPointer<PeriodTableViewCell> m_dateCell;
};

} // namespace dorvask
