#pragma once

#include <QString>

#include <optional>

namespace dorvask::ofxparser {

// An OFX amount: optional blanks, an optional sign, digits with one decimal separator that may
// be "," or ".", and nothing else. Anything else ("1.234,56", "2,500.00", "nan", "inf",
// hexadecimal, an exponent, letters, a number too large for a double) has no value: a bank that
// sends such a text sent a damaged statement, and guessing its amount would book a wrong one.
[[nodiscard]] std::optional<double> doubleValueOfx(const QString& text);

} // namespace dorvask::ofxparser
