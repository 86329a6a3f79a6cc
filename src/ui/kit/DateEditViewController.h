#pragma once

#include "ui/kit/UIBaseTableViewController.h"

#include <QDateTime>
#include <QPointer>

class QDateEdit;

namespace dorvask {

class UIBarButtonItem;

// Edits one date on a navigation stack: a date wheel at the bottom, and above it one row that
// shows the wheel's date in the long style. Save reports the wheel's date (a QDateTime at
// midnight, through itemSelected) and pops the screen.
//
// The wheel has the keyboard while the screen shows: a typed date changes it, Return saves as
// Save does, Escape goes back as Back does, without a report.
class DateEditViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    static constexpr int kWheelHeight = 216;
    static constexpr int kHeaderHeight = 70;
    static constexpr double kRowHeight = 44;

    // An invalid date starts the wheel on today.
    explicit DateEditViewController(const QDateTime& date, QWidget* parent = nullptr);
    ~DateEditViewController() override;

    [[nodiscard]] QDateTime date() const;
    [[nodiscard]] QDateEdit* datePicker() const;
    // Made when the view loads; null before.
    [[nodiscard]] UIBaseTableViewCell* dateCell() const;
    [[nodiscard]] UIBarButtonItem* saveButton() const;

    void refreshGui() override;
    void viewWillAppear() override;

    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;

public slots:
    void datePickerValueChanged();
    void saveButtonClick();

protected:
    void loadView() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showDate();

    QDateTime m_date;
    QDateEdit* m_datePicker = nullptr;
    QPointer<UIBaseTableViewCell> m_dateCell;
    QPointer<UIBarButtonItem> m_saveButton;
};

} // namespace dorvask
