#pragma once

#include "ui/kit/UIBaseTableViewController.h"

#include <QDateTime>
#include <QPointer>

class QDateEdit;

namespace dorvask {

class PeriodTableViewCell;
class UIBarButtonItem;

// Edits the begin (type 0) or the end (type 1) date of the open profile's report period on a
// navigation stack: one row with the date in the long style and a date wheel below it. Cancel
// reports the date (through itemSelected) only when the wheel moved it, then pops the screen;
// saveButtonClick() always reports.
//
// The wheel has the keyboard while the screen shows: a typed date changes it, Return saves,
// Escape puts the date back and pops the screen without a report.
class SelectPeriodViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    static constexpr int kTypeBegin = 0;
    static constexpr int kTypeEnd = 1;
    static const QRect kDatePickerFrame;
    static constexpr int kHeaderHeight = 100;
    static constexpr double kRowHeight = 40;

    // Takes the date from the open profile's report period; without an open profile, today.
    explicit SelectPeriodViewController(int type, QWidget* parent = nullptr);
    ~SelectPeriodViewController() override;

    [[nodiscard]] int type() const;
    void setType(int type);
    [[nodiscard]] QDateTime date() const;
    [[nodiscard]] QDateTime oldDate() const;
    [[nodiscard]] QDateEdit* datePicker() const;
    // Made when the view loads; null before.
    [[nodiscard]] PeriodTableViewCell* dateCell() const;
    [[nodiscard]] UIBarButtonItem* cancelButton() const;

    void refreshGui() override;
    void viewWillAppear() override;

    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

public slots:
    void datePickerValueChanged();
    void cancelButtonClick();
    void saveButtonClick();

protected:
    void loadView() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showDate();
    void deliverAndPop();

    int m_type = kTypeBegin;
    QDateTime m_date;
    QDateTime m_oldDate;
    QDateEdit* m_datePicker = nullptr;
    QPointer<PeriodTableViewCell> m_dateCell;
    QPointer<UIBarButtonItem> m_cancelButton;
};

} // namespace dorvask
