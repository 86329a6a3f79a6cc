/*
 * Builds the caption of a dated chart value on demand and caches it in a mutable member, so even a
 * const call can write to the item.
 */
#include "model/DateReportItem.h"

#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "model/Currency.h"
#include "model/ProfileServices.h"

namespace dorvask {

DateReportItem::DateReportItem(const QDateTime& date, const QDateTime& endDate)
    : m_date(date)
    , m_endDate(endDate)
{}

QString DateReportItem::titleString() const
{
    // Tests for null, not empty: a caption set to an empty, non-null string is returned as it is.
    if (!m_titleString.isNull())
        return m_titleString;
    QString symbol = m_currencySimbol;
    if (symbol.isEmpty()) {
        if (const auto services = ProfileServices::current()) {
            if (const auto currency = services->defaultCurrency())
                symbol = currency->symbol();
        }
    }
    m_titleString = QStringLiteral("%1: %2").arg(
        Strings::text("FactTitle"), RoundingMethods::bankingRoundingString(value(), symbol));
    return m_titleString;
}

} // namespace dorvask
