#pragma once

#include "ui/kit/PeriodWheelViewController.h"

#include <QTimer>

#include <memory>

namespace dorvask {

class SettingsHandler;

// Picks one end of the report period (or, with forExport, of the export period): one row with
// the date and a date wheel below it. Every turn that changes the stored date stores it at once
// and tells the opener the new date through itemSelected; Back only leaves.
//
// The store sees each turn at once, but a run of turns reaches the settings file once: writes
// are held from the first turn until the wheel has rested (kRestMilliseconds unless
// setRestInterval() says otherwise), and at the latest until the picker closes.
class SelectReportPeriodViewController : public PeriodWheelViewController
{
    Q_OBJECT

public:
    static constexpr int kRestMilliseconds = 300;

    explicit SelectReportPeriodViewController(int type, QWidget* parent = nullptr);
    ~SelectReportPeriodViewController() override;

    // oldDate() is the date last stored for this end of the period.
    [[nodiscard]] bool forExport() const;
    // Reads the date of the chosen keys again and puts it on the wheel.
    void setForExport(bool forExport);

    // The wheel's bounds, set by the opener before it pushes the picker. A bound that moves the
    // shown date is no turn: nothing is stored until the user turns the wheel.
    void setMaximumDate(const QDateTime& date);
    void setMinimumDate(const QDateTime& date);

    void setRestInterval(int milliseconds);

    void cancelButtonClick();
    void datePickerValueChanged() override;

protected:
    void loadView() override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    [[nodiscard]] QDateTime storedDate() const;
    void store(const QDateTime& date);
    void readStoredDate();
    void releaseWrites();

    bool m_forExport = false;
    // The store whose writes this picker holds; null while it holds none.
    std::shared_ptr<SettingsHandler> m_heldSettings;
    QTimer m_restTimer;
};

} // namespace dorvask
