/*
 * Gives typed access to the budget period kept in the base class's store, with a default for each
 * value that is absent. The period's length is derived from its two dates and not stored.
 */
#include "storage/SettingsHandler.h"

#include "storage/SettingsKeys.h"

namespace dorvask {

namespace keys = settingskeys;
using namespace periodmethods;

SettingsHandler::SettingsHandler(const QString& settingsFilePath)
    : BaseSettingsHandler(settingsFilePath)
{}

qint32 SettingsHandler::budgetFiltrPeriod() const
{
    return integerValue(keys::kBudgetFiltrPeriod, 1);
}

void SettingsHandler::setBudgetFiltrPeriod(qint32 period)
{
    setInteger(keys::kBudgetFiltrPeriod, period, true);
}

QDateTime SettingsHandler::budgetPeriodBeginDate() const
{
    return dateValue(keys::kBudgetPeriodBeginDate, defaultMonthBeginDate);
}

void SettingsHandler::setBudgetPeriodBeginDate(const QDateTime& date)
{
    setDate(keys::kBudgetPeriodBeginDate, date, true);
}

QDateTime SettingsHandler::budgetPeriodEndDate() const
{
    return dateValue(keys::kBudgetPeriodEndDate, defaultMonthEndDate);
}

void SettingsHandler::setBudgetPeriodEndDate(const QDateTime& date)
{
    setDate(keys::kBudgetPeriodEndDate, date, true);
}

// Goes through the getters, so an absent date counts as the month's default begin or end.
qint32 SettingsHandler::budgetPeriodLenght() const
{
    return periodLenght(budgetPeriodBeginDate(), budgetPeriodEndDate());
}

// The case numbers are the stored values of budgetFiltrPeriod(), so renumbering them would change
// the meaning of existing settings files.
CalendarUnit SettingsHandler::convertBudgetFiltrType(int filtrType)
{
    switch (filtrType) {
    case 0:
        return kCalendarUnitWeek;
    case 1:
        return kCalendarUnitMonth;
    case 2:
        return kCalendarUnitYear;
    default:
        return kCalendarUnitNone;
    }
}

} // namespace dorvask
