#pragma once

#include "ui/kit/PeriodWheelViewController.h"

#include <QPointer>

namespace dorvask {

class NavigationController;
class UIBarButtonItem;

// Edits the begin (type 0) or the end (type 1) date of the open profile's report period on a
// navigation stack: one row with the date in the long style and a date wheel below it. Cancel
// reports the date (through itemSelected) only when the wheel moved it, then pops the screen;
// saveButtonClick() always reports.
//
// The wheel has the keyboard while the screen shows: a typed date changes it, Return saves,
// Escape puts the date back and goes back as Back does (a popover closes), without a report.
class SelectPeriodViewController : public PeriodWheelViewController
{
    Q_OBJECT

public:
    // Takes the date from the open profile's report period; without an open profile, today.
    explicit SelectPeriodViewController(int type, QWidget* parent = nullptr);
    ~SelectPeriodViewController() override;

    using PeriodWheelViewController::setType;
    [[nodiscard]] UIBarButtonItem* cancelButton() const;

    // Hides the stack's toolbar while the screen shows.
    void viewWillAppear() override;

public slots:
    void datePickerValueChanged() override;
    void cancelButtonClick();
    void saveButtonClick();

protected:
    void loadView() override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void deliverAndPop();
    void dropAndGoBack();

    QPointer<UIBarButtonItem> m_cancelButton;
    // The stack whose toolbar this screen hid, and whether it was hidden before.
    QPointer<NavigationController> m_toolbarStack;
    bool m_toolbarWasHidden = true;
};

} // namespace dorvask
