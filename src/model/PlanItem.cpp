#include "model/PlanItem.h"

#include "foundation/DateWithString.h"
#include "foundation/Formatters.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/PeriodMethods.h"
#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "model/ClassType.h"
#include "model/Currency.h"
#include "model/Payee.h"
#include "model/Periodicity.h"

#include <algorithm>
#include <cmath>

namespace dorvask {

using namespace periodmethods;

namespace {

double numeric(const QDateTime& date)
{
    return datewithstring::timeInterval(date);
}

double usableRate(const std::shared_ptr<Currency>& currency)
{
    return currency ? currency->usableRate() : 1.0;
}

// A line read from older data may lack its rule; it then has one-day periods like a rule
// without a unit, instead of failing every caller.
std::shared_ptr<const Periodicity> ruleOf(const std::shared_ptr<Periodicity>& periodicity)
{
    if (periodicity)
        return periodicity;
    static const auto none = [] {
        auto rule = std::make_shared<Periodicity>(Periodicity::blank);
        rule->setPeriodicityType(Periodicity::TypeOnce);
        return std::shared_ptr<const Periodicity>(std::move(rule));
    }();
    return none;
}

// Midnight of the date's day moved by units whole units, the day of month carried into the next
// month when it does not fit (31 January, one month: 3 March), as period begins are counted.
QDateTime carriedPeriodBegin(const QDateTime& date, CalendarUnit unit, qint64 units)
{
    if (units <= 0 || unit == kCalendarUnitNone)
        return date;
    if (!Periodicity::fitsCalendar(units, unit))
        return date;
    if (unit == kCalendarUnitDay || unit == kCalendarUnitWeek) {
        const qint64 days = unit == kCalendarUnitWeek ? units * 7 : units;
        return dateByAddingDays(date, qint32(days));
    }
    // Carrying only happens from the 29th on and moves the day to the start of a month, after
    // which the remaining units are one clamp-free step.
    QDateTime current = date;
    for (qint64 done = 0; done < units; ++done) {
        if (current.toLocalTime().date().day() <= 28) {
            const qint64 months = (units - done) * (unit == kCalendarUnitYear ? 12 : 1);
            return dateByAddingMonths(calendarDate(current), qint32(months));
        }
        const QDateTime next = nextPeriodDate(current, unit);
        if (next <= current)
            break;
        current = next;
    }
    return current;
}

} // namespace

PlanItem::PlanItem()
    : m_isIncome(true)
{}

PlanItem::PlanItem(Blank)
    : BaseSyncObject(blank)
{}

QString PlanItem::staticClassName()
{
    return QStringLiteral("PlanItem");
}

QString PlanItem::staticGetClassLogic()
{
    return QStringLiteral("PlanItemLogic");
}

QString PlanItem::getClassLogic() const
{
    return staticGetClassLogic();
}

double PlanItem::defaultCurrencySum() const
{
    return m_sum / usableRate(m_currency);
}

QDateTime PlanItem::getEndPeriondDateFor(const QDateTime& begin) const
{
    if (!begin.isValid())
        return QDateTime();
    const auto rule = ruleOf(m_periodicity);
    const CalendarUnit unit = Periodicity::convertPeriodicityType(rule->periodicityType());
    QDateTime last = begin;
    if (rule->isCustom() && rule->count() > 1)
        last = carriedPeriodBegin(begin, unit, qint64(rule->count()) - 1);
    return endPeriodDateFor(last, unit);
}

QDateTime PlanItem::periodBeginFor(const QDateTime& date) const
{
    const auto rule = ruleOf(m_periodicity);
    // A period that begins at a time of day, or late in a month, is followed by periods whose
    // begins the rule does not find (31 January, one month: 3 March after the first period, 28
    // February by the rule). They are walked one by one until a period begins at midnight on a
    // day every month has; from there on the rule finds the same begins as the walk.
    QDateTime anchor = m_beginDate;
    while (!rulePeriodsStartAt(rule->periodicityType(), anchor)) {
        const QDateTime next = dateByAddingDays(getEndPeriondDateFor(anchor), 1);
        if (!next.isValid() || next <= anchor || date < next)
            return anchor;
        anchor = next;
    }
    return rule->nearestDate(anchor, date);
}

bool PlanItem::rulePeriodsStartAt(qint32 type, const QDateTime& begin)
{
    // Without a unit the nearest date is the begin itself, whatever the range.
    if (Periodicity::stepLength(type) == 0)
        return true;
    // The rule's dates keep the begin's time of day, later periods begin at midnight.
    const QDateTime local = begin.toLocalTime();
    if (local.time() != QTime(0, 0))
        return false;
    // From the 29th on, the rule shrinks the day to a short month's last while a period's end
    // carries it into the next month, so the two part ways.
    return Periodicity::countsInDays(type) || local.date().day() <= 28;
}

double PlanItem::periodShare(double sum, qint64 firstDay, qint64 lastDay, qint64 days)
{
    if (days <= 0 || lastDay < firstDay)
        return 0;
    // Each share is the rounded amount up to its last day less the rounded amount up to the day
    // before its first, so the shares of any split of a period add up to the period's amount to
    // the cent, and a split into days cannot lose or gain a cent to rounding.
    const auto centsUpTo = [sum, days](qint64 coveredDays) -> qint64 {
        if (coveredDays <= 0)
            return 0;
        const double amount = coveredDays >= days ? sum : sum * double(coveredDays) / double(days);
        return std::llround(RoundingMethods::bankingRounding(amount) * 100.0);
    };
    return double(centsUpTo(std::min(lastDay, days - 1) + 1) -
                  centsUpTo(std::max<qint64>(firstDay, 0))) /
           100.0;
}

std::optional<PlanItem::WholePeriods> PlanItem::wholePeriodsFrom(const QDateTime& begin,
                                                                 qint64 lastAt) const
{
    const auto rule = ruleOf(m_periodicity);
    const CalendarUnit unit = Periodicity::convertPeriodicityType(rule->periodicityType());
    const QDateTime local = begin.toLocalTime();
    if (!local.isValid() || local.time() != QTime(0, 0))
        return std::nullopt;
    const QDate first = local.date();
    const QDate last = QDateTime::fromMSecsSinceEpoch(lastAt).toLocalTime().date();
    const bool inMonths = unit == kCalendarUnitMonth || unit == kCalendarUnitYear;
    // From the 29th on a month step carries into the next month and the lengths part ways.
    if (!last.isValid() || (inMonths && first.day() > 28))
        return std::nullopt;
    // A period without a unit is one day, whatever its count.
    qint64 length = unit == kCalendarUnitWeek ? 7 : unit == kCalendarUnitYear ? 12 : 1;
    if (unit != kCalendarUnitNone && rule->isCustom() && rule->count() > 1) {
        // Past the calendar a custom count does not move the end, which the walk handles.
        if (!Periodicity::fitsCalendar(qint64(rule->count()) - 1, unit))
            return std::nullopt;
        length *= rule->count();
    }
    const qint64 units = inMonths ? qint64(last.year() - first.year()) * 12 +
                                        (last.month() - first.month()) -
                                        (last.day() < first.day() ? 1 : 0)
                                  : first.daysTo(last);
    const qint64 count = units / length;
    if (count < 2 || !Periodicity::fitsCalendar(count * length,
                                                inMonths ? kCalendarUnitMonth : kCalendarUnitDay))
        return std::nullopt;
    // The walk begins each period at the midnight a day after the last one's end; a step of
    // days from midnight lands on the same instant.
    const QDate nextDay =
        inMonths ? first.addMonths(int(count * length)) : first.addDays(count * length);
    const QDateTime next = dateByAddingDays(begin, qint32(first.daysTo(nextDay)));
    const qint64 nextAt = next.toMSecsSinceEpoch();
    if (!next.isValid() || nextAt > lastAt || nextAt <= begin.toMSecsSinceEpoch() ||
        next.toLocalTime().date() != nextDay)
        return std::nullopt;
    return WholePeriods{count, next, nextAt};
}

double PlanItem::sumForPeriodFrom(const QDateTime& from, const QDateTime& to) const
{
    if (!m_beginDate.isValid() || !from.isValid() || !to.isValid())
        return 0;
    const double sum = m_sum;
    const QDateTime lineEnd = m_endDate;
    // Comparing two local dates converts both to instants through the system's zone, which
    // costs more than the calendar step that made them; each date here is converted once. Every
    // date compared is valid: the steps answer a valid date for a valid one.
    const qint64 fromAt = from.toMSecsSinceEpoch();
    const qint64 toAt = to.toMSecsSinceEpoch();
    const QDate fromDay = from.toLocalTime().date();
    const QDate toDay = to.toLocalTime().date();
    const bool lineEnds = lineEnd.isValid();
    const qint64 lineEndAt = lineEnds ? lineEnd.toMSecsSinceEpoch() : 0;

    QDateTime begin = periodBeginFor(from);
    QDateTime end = getEndPeriondDateFor(begin);
    if (!end.isValid() || !begin.isValid())
        return 0;
    qint64 beginAt = begin.toMSecsSinceEpoch();
    if (beginAt > toAt)
        return 0;

    double total = 0;
    for (;;) {
        if (lineEnds && beginAt > lineEndAt)
            break;
        const qint64 endAt = end.toMSecsSinceEpoch();
        if (end.isValid() && endAt >= fromAt) {
            const QDate beginDay = begin.toLocalTime().date();
            const QDate endDay = end.toLocalTime().date();
            total +=
                periodShare(sum, beginDay.daysTo(std::max(fromDay, beginDay)),
                            beginDay.daysTo(std::min(toDay, endDay)), beginDay.daysTo(endDay) + 1);
        }
        const QDateTime next = dateByAddingDays(end, 1);
        const qint64 nextAt = next.toMSecsSinceEpoch();
        // A period at the calendar's end does not move on; stop rather than count it forever.
        if (!next.isValid() || !(nextAt > beginAt))
            break;
        begin = next;
        beginAt = nextAt;
        // The end of a period past the range is never used, and each costs a calendar step.
        if (beginAt > toAt)
            break;
        // Whole periods before the range add nothing, and those within the range and the line
        // each add the whole sum: they are counted, not walked, and added one by one as the
        // walk would add them.
        if (beginAt < fromAt) {
            if (const auto before = wholePeriodsFrom(begin, fromAt)) {
                begin = before->next;
                beginAt = before->nextAt;
            }
        } else {
            const qint64 lastAt = lineEnds ? std::min(toAt, lineEndAt) : toAt;
            if (const auto whole = wholePeriodsFrom(begin, lastAt)) {
                const double share = periodShare(sum, 0, 0, 1);
                for (qint64 i = 0; i < whole->count; ++i)
                    total += share;
                begin = whole->next;
                beginAt = whole->nextAt;
            }
        }
        end = getEndPeriondDateFor(begin);
    }
    return total;
}

PlanItem::SumRange PlanItem::sumRange(const QDateTime& from, const QDateTime& to)
{
    SumRange range;
    range.from = from;
    range.to = to;
    if (from.isValid()) {
        range.fromAt = from.toMSecsSinceEpoch();
        const QDateTime local = from.toLocalTime();
        range.fromDay = local.date();
        range.fromTime = local.time();
    }
    if (to.isValid()) {
        range.toAt = to.toMSecsSinceEpoch();
        const QDateTime local = to.toLocalTime();
        range.toDay = local.date();
        range.toTime = local.time();
    }
    return range;
}

QList<double> PlanItem::sumsForRanges(std::span<const SumRange> ranges) const
{
    QList<double> sums(qsizetype(ranges.size()), 0.0);
    if (ranges.empty() || !m_beginDate.isValid())
        return sums;
    bool follow = true;
    for (size_t i = 0; i < ranges.size() && follow; ++i) {
        const SumRange& range = ranges[i];
        follow = range.from.isValid() && range.to.isValid() && range.fromAt <= range.toAt &&
                 (i == 0 || ranges[i - 1].toAt < range.fromAt);
    }
    if (!follow) {
        for (size_t i = 0; i < ranges.size(); ++i)
            sums[qsizetype(i)] = sumForPeriodFrom(ranges[i].from, ranges[i].to);
        return sums;
    }

    // Every range's own walk would start at a period of this one walk (the period that holds
    // its first day) and visit the same periods from there; a period before a range ends before
    // it. So each period is added to the ranges it meets, in the order and by the arithmetic of
    // sumForPeriodFrom().
    const double sum = m_sum;
    const bool lineEnds = m_endDate.isValid();
    const qint64 lineEndAt = lineEnds ? m_endDate.toMSecsSinceEpoch() : 0;
    const qint64 lastAt = ranges.back().toAt;

    QDateTime begin = periodBeginFor(ranges.front().from);
    QDateTime end = getEndPeriondDateFor(begin);
    if (!end.isValid() || !begin.isValid())
        return sums;
    qint64 beginAt = begin.toMSecsSinceEpoch();
    if (beginAt > lastAt)
        return sums;

    // The first range that does not end before the period begins.
    size_t first = 0;
    for (;;) {
        if (lineEnds && beginAt > lineEndAt)
            break;
        while (first < ranges.size() && ranges[first].toAt < beginAt)
            ++first;
        if (first == ranges.size())
            break;
        if (end.isValid()) {
            const qint64 endAt = end.toMSecsSinceEpoch();
            const QDate beginDay = begin.toLocalTime().date();
            const QDate endDay = end.toLocalTime().date();
            const qint64 periodDays = beginDay.daysTo(endDay) + 1;
            for (size_t i = first; i < ranges.size() && ranges[i].fromAt <= endAt; ++i) {
                const SumRange& range = ranges[i];
                sums[qsizetype(i)] +=
                    periodShare(sum, beginDay.daysTo(std::max(range.fromDay, beginDay)),
                                beginDay.daysTo(std::min(range.toDay, endDay)), periodDays);
            }
        }
        const QDateTime next = dateByAddingDays(end, 1);
        const qint64 nextAt = next.toMSecsSinceEpoch();
        if (!next.isValid() || !(nextAt > beginAt))
            break;
        begin = next;
        beginAt = nextAt;
        if (beginAt > lastAt)
            break;
        // Whole periods within one range add the whole sum to it alone: counted, not walked.
        while (first < ranges.size() && ranges[first].toAt < beginAt)
            ++first;
        if (first < ranges.size() && ranges[first].fromAt <= beginAt) {
            const qint64 rangeLastAt =
                lineEnds ? std::min(ranges[first].toAt, lineEndAt) : ranges[first].toAt;
            if (const auto whole = wholePeriodsFrom(begin, rangeLastAt)) {
                const double share = periodShare(sum, 0, 0, 1);
                for (qint64 i = 0; i < whole->count; ++i)
                    sums[qsizetype(first)] += share;
                begin = whole->next;
                beginAt = whole->nextAt;
            }
        }
        end = getEndPeriondDateFor(begin);
    }
    return sums;
}

double PlanItem::defaultCurrencySumForPeriodFrom(const QDateTime& from, const QDateTime& to) const
{
    return sumForPeriodFrom(from, to) / usableRate(m_currency);
}

QDateTime PlanItem::nearestBeginDate(const QDateTime& date) const
{
    const auto rule = ruleOf(m_periodicity);
    const qint32 type = rule->periodicityType();
    const qint64 unitLength = Periodicity::stepLength(type);
    if (unitLength == 0)
        return m_beginDate;
    QDateTime last = date;
    if (m_endDate.isValid() && numeric(m_endDate) < numeric(date))
        last = m_endDate;

    const bool inDays = Periodicity::countsInDays(type);
    const qint64 step = qint64(rule->stepCount()) * unitLength;
    const qint64 units = inDays ? Periodicity::wholeCalendarDays(m_beginDate, last)
                                : qint64(monthsCountBetweenDate(m_beginDate, last));
    // Rounded up, also for a date before the begin (toward zero there).
    const qint64 repetitions = units > 0 ? (units + step - 1) / step : -(-units / step);
    const qint64 move = repetitions * step;
    const CalendarUnit unit = inDays ? kCalendarUnitDay : kCalendarUnitMonth;
    if (!Periodicity::fitsCalendar(move, unit))
        return m_beginDate;
    return inDays ? dateByAddingDaysWithSec(m_beginDate, qint32(move))
                  : dateByAddingMonths(m_beginDate, qint32(move));
}

QDateTime PlanItem::nearestEndDate(const QDateTime& date) const
{
    const auto rule = ruleOf(m_periodicity);
    const qint32 type = rule->periodicityType();
    QDateTime last = date;
    if (m_endDate.isValid() && numeric(m_endDate) < numeric(date))
        last = m_endDate;
    const qint64 unitLength = Periodicity::stepLength(type);
    if (unitLength == 0) {
        const QDateTime firstEnd = getEndPeriondDateFor(m_beginDate);
        return numeric(firstEnd) > numeric(last) ? date : firstEnd;
    }

    // Period ends are the days before the boundaries begin + k repetitions, the boundaries
    // nearestBeginDate() answers. Moving a first end instead would lose the 31st of later months
    // (30 April + 1 month = 30 May), and then a line cut there would leave a day uncovered.
    const bool inDays = Periodicity::countsInDays(type);
    const qint64 step = qint64(rule->stepCount()) * unitLength;
    const QDateTime firstDay = calendarDate(m_beginDate);
    const QDateTime afterLast = nextPeriodDate(last, kCalendarUnitDay);
    const qint64 units = inDays ? Periodicity::wholeCalendarDays(firstDay, afterLast)
                                : qint64(monthsCountBetweenDate(firstDay, afterLast));
    const qint64 repetitions = units / step;
    if (repetitions < 1)
        return date;
    const qint64 move = repetitions * step;
    if (!Periodicity::fitsCalendar(move, inDays ? kCalendarUnitDay : kCalendarUnitMonth))
        return date;
    const QDateTime boundary = inDays ? dateByAddingDays(firstDay, qint32(move))
                                      : dateByAddingMonths(firstDay, qint32(move));
    return dateByAddingDays(boundary, -1);
}

bool PlanItem::validPeriod() const
{
    if (!m_endDate.isValid())
        return true;
    const auto rule = ruleOf(m_periodicity);
    const qint32 type = rule->periodicityType();
    const qint64 unitLength = Periodicity::stepLength(type);
    if (unitLength == 0)
        return false;
    // The first instant after the last day, a calendar day later whatever its length.
    const QDateTime afterEnd = nextPeriodDate(m_endDate, kCalendarUnitDay);
    const qint64 step = qint64(rule->stepCount()) * unitLength;
    const qint64 units = Periodicity::countsInDays(type)
                             ? Periodicity::wholeCalendarDays(m_beginDate, afterEnd)
                             : qint64(monthsCountBetweenDate(m_beginDate, afterEnd));
    if (units < 1 || units % step != 0)
        return false;
    return m_beginDate < m_endDate;
}

std::shared_ptr<PlanItem> PlanItem::copyPlanItem() const
{
    auto copy = std::make_shared<PlanItem>();
    copy->setSum(m_sum);
    copy->setParentPrimaryKey(m_parentPrimaryKey);
    copy->setIsIncome(m_isIncome);
    copy->setClassType(m_classType);
    copy->setPayee(m_payee);
    copy->setCurrency(m_currency);
    if (m_periodicity) {
        auto rule = std::make_shared<Periodicity>();
        rule->setPeriodicityType(m_periodicity->periodicityType());
        rule->setIsCustom(m_periodicity->isCustom());
        rule->setCount(m_periodicity->count());
        copy->setPeriodicity(rule);
    }
    copy->setBeginDate(m_beginDate);
    copy->setEndDate(m_endDate);
    return copy;
}

QString PlanItem::description() const
{
    std::shared_ptr<Formatters> formatters = Formatters::openProfileFormatters();
    if (!formatters)
        formatters = std::make_shared<Formatters>();
    const QString rule = m_periodicity ? m_periodicity->description() : QStringLiteral("");
    const QString end = m_endDate.isValid() ? formatters->mediumDateNoTimeString(m_endDate)
                                            : Strings::text("EmptyTitle");
    return QStringLiteral("%1 (%2 - %3)")
        .arg(rule, formatters->mediumDateNoTimeString(m_beginDate), end);
}

QString PlanItem::parentPrimaryKey() const
{
    return m_parentPrimaryKey;
}

void PlanItem::setParentPrimaryKey(const QString& parentPrimaryKey)
{
    m_parentPrimaryKey = parentPrimaryKey;
}

double PlanItem::sum() const
{
    return m_sum;
}

void PlanItem::setSum(double sum)
{
    m_sum = sum;
}

QDateTime PlanItem::beginDate() const
{
    return m_beginDate;
}

void PlanItem::setBeginDate(const QDateTime& beginDate)
{
    m_beginDate = beginDate;
}

QDateTime PlanItem::endDate() const
{
    return m_endDate;
}

void PlanItem::setEndDate(const QDateTime& endDate)
{
    m_endDate = endDate;
}

std::shared_ptr<Periodicity> PlanItem::periodicity() const
{
    return m_periodicity;
}

void PlanItem::setPeriodicity(const std::shared_ptr<Periodicity>& periodicity)
{
    m_periodicity = periodicity;
}

bool PlanItem::isIncome() const
{
    return m_isIncome;
}

void PlanItem::setIsIncome(bool isIncome)
{
    m_isIncome = isIncome;
}

std::shared_ptr<Currency> PlanItem::currency() const
{
    return m_currency;
}

void PlanItem::setCurrency(const std::shared_ptr<Currency>& currency)
{
    m_currency = currency;
}

std::shared_ptr<ClassType> PlanItem::classType() const
{
    return m_classType;
}

void PlanItem::setClassType(const std::shared_ptr<ClassType>& classType)
{
    m_classType = classType;
}

std::shared_ptr<Payee> PlanItem::payee() const
{
    return m_payee;
}

void PlanItem::setPayee(const std::shared_ptr<Payee>& payee)
{
    m_payee = payee;
}

QString PlanItem::archiveClassName() const
{
    return staticClassName();
}

QStringList PlanItem::archiveClassHierarchy() const
{
    return QStringList{staticClassName()} + BaseSyncObject::archiveClassHierarchy();
}

void PlanItem::encodeWithCoder(KeyedArchiver& coder) const
{
    BaseSyncObject::encodeWithCoder(coder);
    coder.encodeObject(m_parentPrimaryKey, QStringLiteral("parentPrimaryKey"));
    coder.encodeDouble(m_sum, QStringLiteral("sum"));
    coder.encodeObject(m_beginDate, QStringLiteral("beginDate"));
    coder.encodeObject(m_endDate, QStringLiteral("endDate"));
    coder.encodeObject(archivable::toVariant(m_periodicity), QStringLiteral("periodicity"));
    coder.encodeBool(m_isIncome, QStringLiteral("isIncome"));
    coder.encodeObject(archivable::toVariant(m_currency), QStringLiteral("currency"));
    coder.encodeObject(archivable::toVariant(m_classType), QStringLiteral("classType"));
    coder.encodeObject(archivable::toVariant(m_payee), QStringLiteral("payee"));
}

void PlanItem::initWithCoder(KeyedUnarchiver& coder)
{
    BaseSyncObject::initWithCoder(coder);
    setParentPrimaryKey(coder.decodeString(QStringLiteral("parentPrimaryKey")));
    setSum(coder.decodeDouble(QStringLiteral("sum")));
    setBeginDate(coder.decodeDate(QStringLiteral("beginDate")));
    setEndDate(coder.decodeDate(QStringLiteral("endDate")));
    setPeriodicity(coder.decodeObjectOfClass<Periodicity>(QStringLiteral("periodicity")));
    setIsIncome(coder.decodeBool(QStringLiteral("isIncome")));
    setCurrency(coder.decodeObjectOfClass<Currency>(QStringLiteral("currency")));
    setClassType(coder.decodeObjectOfClass<ClassType>(QStringLiteral("classType")));
    setPayee(coder.decodeObjectOfClass<Payee>(QStringLiteral("payee")));
}

} // namespace dorvask
