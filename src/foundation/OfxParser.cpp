#include "foundation/OfxParser.h"

#include "foundation/StringHelpers.h"

#include <cmath>

namespace dorvask::ofxparser {

namespace {

// Longer than any amount a bank writes; it keeps a crafted text from being scanned at length.
constexpr qsizetype kMaximumAmountLength = 64;

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

std::optional<double> doubleValueOfx(const QString& text)
{
    QString amount = text.trimmed();
    if (amount.isEmpty() || amount.size() > kMaximumAmountLength)
        return std::nullopt;
    amount.replace(u',', u'.');

    qsizetype i = 0;
    if (amount.at(i) == u'+' || amount.at(i) == u'-')
        ++i;
    qsizetype digits = 0;
    bool nonZero = false;
    bool separator = false;
    for (; i < amount.size(); ++i) {
        const QChar c = amount.at(i);
        if (isAsciiDigit(c)) {
            ++digits;
            nonZero = nonZero || c != u'0';
        } else if (c == u'.' && !separator) {
            separator = true;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0)
        return std::nullopt;

    const double value = stringhelpers::doubleValue(amount);
    // The locale-free reader answers 0 for a number out of a double's range; a text with a
    // digit other than 0 is not 0.
    if (!std::isfinite(value) || (nonZero && value == 0.0))
        return std::nullopt;
    return value;
}

} // namespace dorvask::ofxparser
