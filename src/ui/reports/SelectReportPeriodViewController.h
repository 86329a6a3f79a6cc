#pragma once

#include "ui/kit/UIBaseTableViewController.h"

#include <QDateTime>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <memory>

class QDateEdit;

namespace dorvask {

class PeriodTableViewCell;
class SettingsHandler;

// Picks one end of the report period (or, with forExport, of the export period): one row with
// the date and a date wheel below it. Every turn that changes the stored date stores it at once
// and tells the opener the new date through itemSelected; Back only leaves.
//
// The store sees each turn at once, but a run of turns reaches the settings file once: writes
// are held from the first turn until the wheel has rested for restInterval(), and at the latest
// until the picker closes.
class SelectReportPeriodViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    static constexpr int kTypeBegin = 0;
    static constexpr int kTypeEnd = 1;
    static constexpr int kHeaderHeight = 100;
    static constexpr double kRowHeight = 40;
    static constexpr int kRestMilliseconds = 300;
    static const QRect kDatePickerFrame;

    explicit SelectReportPeriodViewController(int type, QWidget* parent = nullptr);
    ~SelectReportPeriodViewController() override;

    [[nodiscard]] int type() const;
    // The date on the wheel.
    [[nodiscard]] QDateTime date() const;
    // The date last stored for this end of the period.
    [[nodiscard]] QDateTime oldDate() const;
    [[nodiscard]] bool forExport() const;
    // Reads the date of the chosen keys again and puts it on the wheel.
    void setForExport(bool forExport);

    // The wheel's bounds, set by the opener before it pushes the picker. A bound that moves the
    // shown date is no turn: nothing is stored until the user turns the wheel.
    void setMaximumDate(const QDateTime& date);
    void setMinimumDate(const QDateTime& date);

    [[nodiscard]] QDateEdit* datePicker() const;
    [[nodiscard]] PeriodTableViewCell* dateCell() const;

    // How long the wheel must rest before the held writes go to the file.
    [[nodiscard]] int restInterval() const;
    void setRestInterval(int milliseconds);

    void cancelButtonClick();
    // A turn of the wheel.
    void datePickerValueChanged();

    void refreshGui() override;
    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

protected:
    void loadView() override;
    void hideEvent(QHideEvent* event) override;
    void viewWillAppear() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    [[nodiscard]] QDateTime storedDate() const;
    void store(const QDateTime& date);
    void readStoredDate();
    void showDate();
    void releaseWrites();

    int m_type = kTypeBegin;
    QDateTime m_date;
    QDateTime m_oldDate;
    bool m_forExport = false;
    QDateEdit* m_datePicker = nullptr;
    QPointer<PeriodTableViewCell> m_dateCell;
    // The store whose writes this picker holds; null while it holds none.
    std::shared_ptr<SettingsHandler> m_heldSettings;
    QTimer m_restTimer;
};

} // namespace dorvask
