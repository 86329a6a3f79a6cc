/*
 * Turns a kind of period and a count into calendar steps, and finds where a series that begins at
 * a given date stands against a target date. nextDate() steps forward, taking days and weeks in
 * one move and months or years one by one while the day might clamp. nearestDate() measures the
 * distance from the start instead, cuts it to whole steps and moves once. nearestDateAfterDate()
 * joins the two, and the stepping methods read the count through stepCount() so that a stored 0
 * neither divides nor stalls.
 */
#include "model/Periodicity.h"

#include "foundation/DateWithString.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/Strings.h"

#include <algorithm>
#include <array>

namespace dorvask {

using namespace periodmethods;

namespace {

// From the 28th on a month step may clamp the day; below it no step does.
bool dayFitsEveryMonth(const QDateTime& date)
{
    return date.toLocalTime().date().day() <= 28;
}

} // namespace

Periodicity::Periodicity()
    : m_periodicityType(TypeMonthly)
    , m_count(1)
{}

// Leaves the type at TypeOnce and the count at 0, so until the fields are set or decoded the rule
// has no unit and its date methods answer the date they start from.
Periodicity::Periodicity(Blank)
    : BaseObject(blank)
{}

QString Periodicity::staticClassName()
{
    return QStringLiteral("Periodicity");
}

QString Periodicity::staticGetClassLogic()
{
    return QStringLiteral("PeriodicityLogic");
}

QString Periodicity::getClassLogic() const
{
    return staticGetClassLogic();
}

CalendarUnit Periodicity::convertPeriodicityType(qint32 periodicityType)
{
    switch (periodicityType) {
    case TypeDaily:
        return kCalendarUnitDay;
    case TypeWeekly:
        return kCalendarUnitWeek;
    case TypeMonthly:
        return kCalendarUnitMonth;
    case TypeYearly:
        return kCalendarUnitYear;
    default:
        return kCalendarUnitNone;
    }
}

qint32 Periodicity::convertPeriodicityTypeToFiltr() const
{
    constexpr qint32 kFilterOther = 4;
    // Tested before the type, so a custom weekly rule answers 4 and not 1.
    if (m_isCustom)
        return kFilterOther;
    switch (m_periodicityType) {
    case TypeDaily:
        return 0;
    case TypeWeekly:
        return 1;
    case TypeMonthly:
        return 2;
    case TypeYearly:
        return 3;
    default:
        return kFilterOther;
    }
}

qint32 Periodicity::stepCount() const
{
    return std::max<qint32>(m_count, 1);
}

qint32 Periodicity::stepLength(qint32 periodicityType)
{
    switch (periodicityType) {
    case TypeDaily:
    case TypeMonthly:
        return 1;
    case TypeWeekly:
        return 7;
    case TypeYearly:
        return 12;
    default:
        return 0;
    }
}

bool Periodicity::countsInDays(qint32 periodicityType)
{
    return periodicityType == TypeDaily || periodicityType == TypeWeekly;
}

qint64 Periodicity::wholeCalendarDays(const QDateTime& from, const QDateTime& to)
{
    if (!from.isValid() || !to.isValid())
        return 0;
    const QDateTime a = from.toLocalTime();
    const QDateTime b = to.toLocalTime();
    return wholeCalendarDays(a.date(), a.time(), b.date(), b.time());
}

qint64 Periodicity::wholeCalendarDays(const QDate& fromDay, const QTime& fromTime,
                                      const QDate& toDay, const QTime& toTime)
{
    qint64 days = fromDay.daysTo(toDay);
    // The day difference is pulled toward zero when the last day is not complete. Monday 10:00 to
    // Wednesday 09:00 is 2 dates apart but gives 1; the way back, Wednesday 09:00 to Monday 10:00,
    // starts at -2 and gives -1.
    if (days > 0 && toTime < fromTime)
        --days;
    else if (days < 0 && toTime > fromTime)
        ++days;
    return days;
}

bool Periodicity::fitsCalendar(qint64 units, CalendarUnit unit)
{
    // The span of the years 1 to 9999 in each unit, rounded up.
    qint64 limit = 0;
    switch (unit) {
    case kCalendarUnitDay:
        limit = 3'653'000;
        break;
    case kCalendarUnitWeek:
        limit = 522'000;
        break;
    case kCalendarUnitMonth:
        limit = 120'000;
        break;
    case kCalendarUnitYear:
        limit = 10'000;
        break;
    default:
        return true;
    }
    // The start date is not considered, so true only means that the length is possible: a move
    // that passes can still run out of the calendar from a late start. The limits also keep the
    // callers' casts to qint32 from overflowing.
    return units >= -limit && units <= limit;
}

QDateTime Periodicity::nextDate(const QDateTime& date, qint32 k) const
{
    const CalendarUnit unit = convertPeriodicityType(m_periodicityType);
    // Held in 64 bits so that the product with k below cannot overflow.
    const qint64 steps = stepCount();
    if (!date.isValid() || unit == kCalendarUnitNone)
        return date;
    // Past the calendar's last year every step would answer the date unchanged anyway; saying so
    // at once keeps a huge stored count from turning into millions of calendar calls.
    const qint64 totalUnits = steps * qint64(k);
    if (!fitsCalendar(totalUnits, unit))
        return date;
    // Days and weeks have no month length to clamp to, so a count of 3 and k 2 on a weekly rule is
    // a single move of 6 weeks.
    if (unit == kCalendarUnitDay || unit == kCalendarUnitWeek)
        return intelectualNextDate(date, unit, qint32(totalUnits));

    // Each step clamps the day to its month, so 31 August steps to 30 September and then keeps
    // the 30th. Once the day fits every month no step clamps and the rest is one step.
    QDateTime current = date;
    for (qint64 done = 0; done < steps; ++done) {
        if (dayFitsEveryMonth(current)) {
            // With a count of 3 and k 1, 31 January first steps to 28 February in a common year;
            // the 28th fits every month, so the remaining 2 months are taken at once, to 28 April.
            return intelectualNextDate(current, unit, qint32((steps - done) * qint64(k)));
        }
        const QDateTime next = intelectualNextDate(current, unit, k);
        // A step that does not move the date, as with k 0, would repeat itself for the whole
        // count.
        if (next == current)
            break;
        current = next;
    }
    return current;
}

QDateTime Periodicity::nearestDate(const QDateTime& start, const QDateTime& target,
                                   qint32* index) const
{
    const qint32 type = m_periodicityType;
    const qint64 steps = stepCount();
    QDateTime last = target;
    // An end before the target takes its place, so the answer never passes the end unless the
    // start itself does.
    if (m_endDate.isValid() &&
        datewithstring::timeInterval(m_endDate) < datewithstring::timeInterval(target))
        last = m_endDate;
    if (datewithstring::timeInterval(start) > datewithstring::timeInterval(last)) {
        if (index)
            *index = 0;
        return start;
    }

    const qint64 unitLength = stepLength(type);
    if (unitLength == 0)
        return start;
    const qint64 step = steps * unitLength;
    const bool inDays = countsInDays(type);
    qint64 units =
        inDays ? wholeCalendarDays(start, last) : qint64(monthsCountBetweenDate(start, last));
    // Drops the part that does not fill a step. For a rule of every 2 weeks the step is 14 days,
    // so 31 days become 28; a yearly rule at 30 months keeps 24.
    units -= units % step;
    // Converts back from days or months to repetitions: 28 days / 7 / 2 is 2 for the two-week
    // rule, and 24 months / 12 / 1 is 2 for the yearly one.
    if (index)
        *index = qint32(units / unitLength / steps);
    return inDays ? dateByAddingDaysWithSec(start, qint32(units))
                  : dateByAddingMonths(start, qint32(units));
}

QDateTime Periodicity::nearestDate(const QDateTime& start, const QDateTime& target) const
{
    return nearestDate(start, target, nullptr);
}

QDateTime Periodicity::nearestDateAfterDate(const QDateTime& start, const QDateTime& target) const
{
    const QDateTime last = nearestDate(start, target);
    // An occurrence exactly on the target is kept. Without a unit nextDate() has no step to make,
    // so the result is then the start even if it lies before the target.
    if (datewithstring::timeInterval(last) < datewithstring::timeInterval(target))
        return nextDate(last, 1);
    return last;
}

QString Periodicity::description() const
{
    // Indexed by the type's number. The null entry holds the place of TypeNoUnit, which has no
    // name; without it the monthly and yearly names would shift.
    static constexpr std::array<const char*, 6> kNameKeys{"PeriodicityItem_1", "PeriodicityItem_2",
                                                          "PeriodicityItem_3", nullptr,
                                                          "PeriodicityItem_4", "PeriodicityItem_5"};
    const qint32 type = m_periodicityType;
    // The type can be any stored number, so it is checked against the table before it is used as
    // an index.
    const char* key =
        type >= 0 && type < qint32(kNameKeys.size()) ? kNameKeys[size_t(type)] : nullptr;
    const QString name = key ? Strings::text(key) : QStringLiteral("");
    if (!m_isCustom)
        return name;
    // Shows the count the steps really use, so a stored 0 reads as 1.
    return QStringLiteral("%1 x %2").arg(stepCount()).arg(name);
}

qint32 Periodicity::periodicityType() const
{
    return m_periodicityType;
}

void Periodicity::setPeriodicityType(qint32 periodicityType)
{
    m_periodicityType = periodicityType;
}

bool Periodicity::isCustom() const
{
    return m_isCustom;
}

void Periodicity::setIsCustom(bool isCustom)
{
    m_isCustom = isCustom;
}

qint32 Periodicity::count() const
{
    return m_count;
}

void Periodicity::setCount(qint32 count)
{
    m_count = count;
}

QDateTime Periodicity::endDate() const
{
    return m_endDate;
}

void Periodicity::setEndDate(const QDateTime& endDate)
{
    m_endDate = endDate;
}

QString Periodicity::archiveClassName() const
{
    return staticClassName();
}

QStringList Periodicity::archiveClassHierarchy() const
{
    return QStringList{staticClassName()} + BaseObject::archiveClassHierarchy();
}

void Periodicity::encodeWithCoder(KeyedArchiver& coder) const
{
    BaseObject::encodeWithCoder(coder);
    coder.encodeInt32(m_periodicityType, QStringLiteral("periodicityType"));
    coder.encodeBool(m_isCustom, QStringLiteral("isCustom"));
    // Writes the count as stored, not stepCount(), so that archiving does not alter a value below
    // 1.
    coder.encodeInt32(m_count, QStringLiteral("count"));
    coder.encodeObject(m_endDate, QStringLiteral("endDate"));
}

void Periodicity::initWithCoder(KeyedUnarchiver& coder)
{
    BaseObject::initWithCoder(coder);
    // Values are taken over unchecked. A type outside the enum later acts as a rule without a
    // unit, and stepCount() deals with a count below 1.
    setPeriodicityType(coder.decodeInt32(QStringLiteral("periodicityType")));
    setIsCustom(coder.decodeBool(QStringLiteral("isCustom")));
    setCount(coder.decodeInt32(QStringLiteral("count")));
    setEndDate(coder.decodeDate(QStringLiteral("endDate")));
}

} // namespace dorvask
