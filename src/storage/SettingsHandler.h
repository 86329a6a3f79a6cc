#pragma once

#include "storage/BaseSettingsHandler.h"

namespace dorvask {

// The profile's settings store as every profile makes it: the store and the budget's period.
class SettingsHandler : public BaseSettingsHandler
{
public:
    explicit SettingsHandler(const QString& settingsFilePath);

    // 0 week, 1 month (the default), 2 year, 3 custom. Notifying, as are the two dates.
    [[nodiscard]] qint32 budgetFiltrPeriod() const;
    void setBudgetFiltrPeriod(qint32 period);
    // Answered as stored, time of day included; the month begin and end when absent.
    [[nodiscard]] QDateTime budgetPeriodBeginDate() const;
    void setBudgetPeriodBeginDate(const QDateTime& date);
    [[nodiscard]] QDateTime budgetPeriodEndDate() const;
    void setBudgetPeriodEndDate(const QDateTime& date);

    // Days of the budget period, both ends counted.
    [[nodiscard]] qint32 budgetPeriodLenght() const;

    // The calendar unit of a budget period kind; a custom or unknown kind is no unit.
    [[nodiscard]] static periodmethods::CalendarUnit convertBudgetFiltrType(int filtrType);
};

} // namespace dorvask
