#pragma once

#include "model/BaseSyncObject.h"

#include <QDateTime>
#include <QList>

#include <memory>
#include <optional>
#include <span>

namespace dorvask {

class ClassType;
class Currency;
class Payee;
class Periodicity;

// One budget line of a category: an amount planned per period, from a begin date to an optional
// end, in a currency, for income or expense, optionally limited to one class and one payee.
//
// The line's periods follow each other without gaps: the first begins at beginDate(), a period
// beginning at b ends on getEndPeriondDateFor(b) (midnight of its last day), and the next begins
// at midnight of the following day. Amounts for a range of dates are prorated by calendar days.
// The line keeps no derived state; every answer is computed at the call.
class PlanItem : public BaseSyncObject
{
public:
    // An income line with a new key, the empty name and a sum of 0; no rule, currency or dates.
    PlanItem();
    explicit PlanItem(Blank);

    static QString staticClassName();
    static QString staticGetClassLogic();
    QString getClassLogic() const override;

    // sum() in the profile's default currency; a missing or unusable rate counts as 1.
    double defaultCurrencySum() const;

    // Midnight of the last day of the period that begins at begin; null for no date. A line
    // without a rule, or with a rule without a unit, has one-day periods: the end is begin.
    [[nodiscard]] QDateTime getEndPeriondDateFor(const QDateTime& begin) const;
    // What the line plans for the days from from's day to to's day, in currency(): each period
    // contributes its share of sum() by days, in cents, so that the sums of ranges that split a
    // period add up to sum() exactly. 0 for a range before the begin or after the end.
    [[nodiscard]] double sumForPeriodFrom(const QDateTime& from, const QDateTime& to) const;
    // The same in the default currency.
    [[nodiscard]] double defaultCurrencySumForPeriodFrom(const QDateTime& from,
                                                         const QDateTime& to) const;

    // A range of days asked of many lines at once (a chart's columns): its instants and local
    // days worked out once for all of them.
    struct SumRange
    {
        QDateTime from;
        QDateTime to;
        qint64 fromAt = 0;
        qint64 toAt = 0;
        QDate fromDay;
        QTime fromTime;
        QDate toDay;
        QTime toTime;
    };
    [[nodiscard]] static SumRange sumRange(const QDateTime& from, const QDateTime& to);
    // sumForPeriodFrom() of each range, to the bit. Ranges that follow one another (each from
    // not after its to, each to before the next from) are summed in one walk over the line's
    // periods when every range would find the same periods; other lines and ranges are summed
    // one range at a time.
    [[nodiscard]] QList<double> sumsForRanges(std::span<const SumRange> ranges) const;

    // For splitting lines that overlap: the first period boundary (begin + whole repetitions) at
    // or after date, counted in whole units, and the last period end at or before date (date
    // itself when no period has ended by then). Both look no further than endDate().
    [[nodiscard]] QDateTime nearestBeginDate(const QDateTime& date) const;
    [[nodiscard]] QDateTime nearestEndDate(const QDateTime& date) const;
    // True for an open-ended line, and for one whose days from begin to end make a whole,
    // positive number of repetitions.
    [[nodiscard]] bool validPeriod() const;
    // A new line (new key) with this line's fields and a new rule (new key, no end) of the same
    // type, custom flag and count.
    [[nodiscard]] std::shared_ptr<PlanItem> copyPlanItem() const;

    // "Monthly (1 Jan 2013 - 31 Mar 2013)"; the end reads as the text for "none" when open.
    QString description() const;

    // Key of the category the line belongs to.
    QString parentPrimaryKey() const;
    void setParentPrimaryKey(const QString& parentPrimaryKey);
    // The amount for one period, in currency().
    double sum() const;
    void setSum(double sum);
    QDateTime beginDate() const;
    void setBeginDate(const QDateTime& beginDate);
    // Last day of the last period; null for an open-ended line.
    QDateTime endDate() const;
    void setEndDate(const QDateTime& endDate);
    std::shared_ptr<Periodicity> periodicity() const;
    void setPeriodicity(const std::shared_ptr<Periodicity>& periodicity);
    bool isIncome() const;
    void setIsIncome(bool isIncome);
    std::shared_ptr<Currency> currency() const;
    void setCurrency(const std::shared_ptr<Currency>& currency);
    // Null: every class.
    std::shared_ptr<ClassType> classType() const;
    void setClassType(const std::shared_ptr<ClassType>& classType);
    // Null: every payee.
    std::shared_ptr<Payee> payee() const;
    void setPayee(const std::shared_ptr<Payee>& payee);

    QString archiveClassName() const override;
    QStringList archiveClassHierarchy() const override;
    void encodeWithCoder(KeyedArchiver& coder) const override;
    void initWithCoder(KeyedUnarchiver& coder) override;

private:
    // True when, from a period beginning at begin, the rule's nearest date finds the same
    // period begins as stepping from one period to the next.
    [[nodiscard]] static bool rulePeriodsStartAt(qint32 type, const QDateTime& begin);
    // The begin of the period that holds date (the line's begin for a date before it), as the
    // walk from the line's begin through its periods meets it.
    [[nodiscard]] QDateTime periodBeginFor(const QDateTime& date) const;
    // The part of a period's sum for its days firstDay..lastDay (counted from 0) of days.
    [[nodiscard]] static double periodShare(double sum, qint64 firstDay, qint64 lastDay,
                                            qint64 days);
    // Whole periods in a row from a period begin: how many there are before the first that
    // does not end by lastAt's day, and where the period after them begins.
    struct WholePeriods
    {
        qint64 count = 0;
        QDateTime next;
        qint64 nextAt = 0;
    };
    // Counted by calendar arithmetic from begin on, when every period from there has the
    // rule's length (begin at midnight, in months not past the 28th); nullopt when the periods
    // must be walked, or fewer than two would be skipped.
    [[nodiscard]] std::optional<WholePeriods> wholePeriodsFrom(const QDateTime& begin,
                                                               qint64 lastAt) const;

    QString m_parentPrimaryKey;
    double m_sum = 0;
    QDateTime m_beginDate;
    QDateTime m_endDate;
    std::shared_ptr<Periodicity> m_periodicity;
    bool m_isIncome = false;
    std::shared_ptr<Currency> m_currency;
    std::shared_ptr<ClassType> m_classType;
    std::shared_ptr<Payee> m_payee;
};

} // namespace dorvask
