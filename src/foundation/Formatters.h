#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

namespace dorvask {

// The open profile's texts for amounts and dates: one number formatter and one date formatter,
// in the region of the default QLocale as it was when the object was made, shared by every call
// and each guarded by its own lock, so any thread may use the object. Dates are shown in the
// device's time zone as it is at the call. A failure inside ICU is logged as a crash and gives
// the empty text; so does no date.
class Formatters
{
public:
    // The register filter's period codes.
    enum FilterPeriod : int
    {
        FilterPeriodDay = 0,
        FilterPeriodWeek = 1,
        FilterPeriodMonth = 2,
        FilterPeriodYear = 3,
    };

    Formatters();
    ~Formatters();
    Formatters(const Formatters&) = delete;
    Formatters& operator=(const Formatters&) = delete;

    // The value in the region's currency form with the given symbol (none for a null one), at
    // most two fraction digits, halves to even. The full form keeps the currency's usual fraction
    // digits ("$12.50"), the short form drops trailing zeros ("$12.5", "$12").
    [[nodiscard]] QString currencyRoundingString(double value, const QString& symbol) const;
    [[nodiscard]] QString currencyRoundingShortString(double value, const QString& symbol) const;

    // The twelve month names of the interface language, January first, read afresh each call.
    [[nodiscard]] static QStringList monthsArray();
    [[nodiscard]] static QStringList shortMonthArray();

    // The region's short date with its short time.
    [[nodiscard]] QString shortDateTimeString(const QDateTime& date) const;
    // The region's medium date with its medium time ("Dec 25, 2014, 3:45:00 PM").
    [[nodiscard]] QString mediumDateTimeString(const QDateTime& date) const;
    // The region's short, medium and long date styles, without the time.
    [[nodiscard]] QString shortDateString(const QDateTime& date) const;
    [[nodiscard]] QString mediumDateNoTimeString(const QDateTime& date) const;
    [[nodiscard]] QString longDateNoTimeString(const QDateTime& date) const;
    // The day of the month in two digits.
    [[nodiscard]] QString dayString(const QDateTime& date) const;

    // The caption of a period, fitted to a width in points: one day in the full style (the short
    // one when that is too wide); a whole month as "September 2013", shortened to "Sep 2013" and
    // then "Sep" when too wide; a whole year as its number; anything else "begin - end" in the
    // short style up to 250 points and the medium style beyond. A month ends at midnight of its
    // last day or at that day's last second.
    [[nodiscard]] QString stringFromBeginDate(const QDateTime& begin, const QDateTime& end,
                                              double width) const;
    // The caption of the register filter's period: a year as its number, a month as its name
    // alone, a day in the full style, a week or anything else "begin - end", short up to 300
    // points and medium beyond. The last argument changes nothing.
    [[nodiscard]] QString stringFromBeginDate(const QDateTime& begin, const QDateTime& end,
                                              int filtrPeriod, double width,
                                              bool withoutFilterPeiodString) const;
    // The first or last date of a list: the short style, or "September 2013" when not short.
    [[nodiscard]] QString stringForFirstOrEndDate(const QDateTime& date, bool isShort) const;

    // The formatters of the open profile, for code that cannot reach its provider; null while no
    // profile is open. Held weakly, so the slot never keeps a closed profile's object alive.
    // Safe from any thread.
    [[nodiscard]] static std::shared_ptr<Formatters> openProfileFormatters();
    static void setOpenProfileFormatters(const std::shared_ptr<Formatters>& formatters);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace dorvask
