#pragma once

#include <QString>

namespace dorvask {

// Cents for the sums the program stores, and the amount texts every screen shows.
class RoundingMethods
{
public:
    RoundingMethods() = delete;

    // The value rounded to cents by the parity rule: the digit after the cents, as the double
    // shows it, rounds up from 6, and a 5 rounds up only when the cent digit is odd; digits after
    // that one are not looked at (12.3456 gives 12.34). A result that is zero comes back as +0.0.
    // Values that are not finite come back as they are.
    [[nodiscard]] static double bankingRounding(double value);

    // The open profile's amount texts (Formatters::currencyRoundingString and
    // currencyRoundingShortString); the empty text while no profile is open.
    [[nodiscard]] static QString bankingRoundingString(double value, const QString& currencySymbol);
    [[nodiscard]] static QString bankingRoundingShortString(double value,
                                                            const QString& currencySymbol);
};

} // namespace dorvask
