#include "foundation/RoundingMethods.h"

#include "foundation/Formatters.h"

#include <cmath>
#include <memory>

namespace dorvask {

double RoundingMethods::bankingRounding(double value)
{
    const bool negative = value < 0;
    const double cents = std::fabs(value) * 100.0;
    // Truncating in double rather than through a 64-bit integer gives the same digits for every
    // value an integer could hold, and cannot overflow for the ones it could not.
    double whole = std::trunc(cents);
    const double nextDigit = std::trunc((cents - whole) * 10.0);
    const bool wholeIsOdd = std::fmod(whole, 2.0) == 1.0;
    if (nextDigit >= 6 || (nextDigit == 5 && wholeIsOdd))
        whole += 1;
    double result = whole / 100.0;
    if (negative)
        result = -result;
    // A sum that rounds away to nothing must not show as "-0.00".
    if (result > -0.01 && result <= 0)
        result = 0;
    return result;
}

QString RoundingMethods::bankingRoundingString(double value, const QString& currencySymbol)
{
    const std::shared_ptr<Formatters> formatters = Formatters::openProfileFormatters();
    return formatters ? formatters->currencyRoundingString(value, currencySymbol) : QString();
}

QString RoundingMethods::bankingRoundingShortString(double value, const QString& currencySymbol)
{
    const std::shared_ptr<Formatters> formatters = Formatters::openProfileFormatters();
    return formatters ? formatters->currencyRoundingShortString(value, currencySymbol) : QString();
}

} // namespace dorvask
