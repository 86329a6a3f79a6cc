#pragma once

#include "foundation/PeriodMethods.h"
#include "model/BaseObject.h"

#include <QDateTime>

namespace dorvask {

// How something repeats: a kind of period, a number of periods per step and an optional end.
// Planned transactions step through their occurrences with it and budget lines cut their periods
// by it.
//
// A step count below 1 (older data, foreign archives) acts as 1 in every operation, so no
// computation divides by it and no series stands still. The rule keeps no derived state: each
// operation reads the fields once and works on the device calendar as it is at the call.
class Periodicity : public BaseObject
{
public:
    enum Type : qint32
    {
        TypeOnce = 0,
        TypeDaily = 1,
        TypeWeekly = 2,
        // Every two weeks in older data; the migrations convert it. It has no calendar unit.
        TypeNoUnit = 3,
        TypeMonthly = 4,
        TypeYearly = 5,
    };

    // Monthly, one month per step, no end.
    Periodicity();
    explicit Periodicity(Blank);

    static QString staticClassName();
    static QString staticGetClassLogic();
    QString getClassLogic() const override;

    // The calendar unit of a type: daily → day, weekly → week, monthly → month, yearly → year;
    // every other type → no unit.
    static periodmethods::CalendarUnit convertPeriodicityType(qint32 periodicityType);
    // The register filter's period code (0 day, 1 week, 2 month, 3 year, 4 anything else); a
    // custom rule is always 4.
    qint32 convertPeriodicityTypeToFiltr() const;

    // count() as the operations use it: at least 1.
    qint32 stepCount() const;

    // The arithmetic budget lines share with the rule. A type's units: daily and weekly rules
    // count in days (a step of 1 and 7), monthly and yearly ones in months (1 and 12); 0 for a
    // type without a unit.
    static qint32 stepLength(qint32 periodicityType);
    static bool countsInDays(qint32 periodicityType);
    // Whole calendar days from one instant to the other by the wall clock, a partial day
    // dropped, negative when to is earlier; a day of 23 or 25 hours counts as one. 0 when either
    // is no date.
    static qint64 wholeCalendarDays(const QDateTime& from, const QDateTime& to);
    // The same count from the local days and times of two valid instants, for callers that
    // convert each instant once and compare it many times.
    static qint64 wholeCalendarDays(const QDate& fromDay, const QTime& fromTime, const QDate& toDay,
                                    const QTime& toTime);
    // False when a move of that many units cannot stay within the calendar's years 1 to 9999.
    static bool fitsCalendar(qint64 units, periodmethods::CalendarUnit unit);

    // The k-th repetition after date: stepCount() steps of k units, each clamped to the month's
    // length (31 August, monthly, k 6 → 28 February). A rule without a unit answers date.
    [[nodiscard]] QDateTime nextDate(const QDateTime& date, qint32 k) const;
    // The last occurrence of the series that starts at start which is not after target (nor after
    // endDate()), and in *index the number of repetitions from start to it, so that
    // nextDate(start, *index + 1) is the occurrence after it. A start after the target answers
    // the start with index 0. A rule without a unit answers the start and leaves *index alone.
    [[nodiscard]] QDateTime nearestDate(const QDateTime& start, const QDateTime& target,
                                        qint32* index) const;
    [[nodiscard]] QDateTime nearestDate(const QDateTime& start, const QDateTime& target) const;
    // The first occurrence not before target. After the series' end this is the repetition after
    // its last occurrence; the caller checks endDate().
    [[nodiscard]] QDateTime nearestDateAfterDate(const QDateTime& start,
                                                 const QDateTime& target) const;

    // "Monthly", or "3 x Weekly" for a custom rule; empty for a type without a name.
    QString description() const;

    // See Type.
    qint32 periodicityType() const;
    void setPeriodicityType(qint32 periodicityType);
    // The user chose a step of count() units.
    bool isCustom() const;
    void setIsCustom(bool isCustom);
    // Units per step as stored; see stepCount().
    qint32 count() const;
    void setCount(qint32 count);
    // The last date of the series; null for a series without end.
    QDateTime endDate() const;
    void setEndDate(const QDateTime& endDate);

    QString archiveClassName() const override;
    QStringList archiveClassHierarchy() const override;
    void encodeWithCoder(KeyedArchiver& coder) const override;
    void initWithCoder(KeyedUnarchiver& coder) override;

private:
    qint32 m_periodicityType = 0;
    bool m_isCustom = false;
    qint32 m_count = 0;
    QDateTime m_endDate;
};

} // namespace dorvask
