#include "ui/kit/NumberInputControll.h"

#include "foundation/IcuCalendar.h"
#include "foundation/Log.h"

#include <QRegularExpression>

#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/numfmt.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace dorvask {

namespace {

constexpr int kDefaultDecimalPlaces = 2;
constexpr int kMostDecimalPlaces = 10;
constexpr double kLargestAmount = 1e12;

std::unique_ptr<icu::DecimalFormat> makeFormat(const icu::Locale& region, UNumberFormatStyle style)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> created(
        icu::NumberFormat::createInstance(region, style, status));
    auto* decimal = U_SUCCESS(status) ? dynamic_cast<icu::DecimalFormat*>(created.get()) : nullptr;
    if (!decimal) {
        logMessage(QStringLiteral("No number format for the region: %1")
                       .arg(QString::fromLatin1(u_errorName(status))));
        return nullptr;
    }
    created.release();
    return std::unique_ptr<icu::DecimalFormat>(decimal);
}

QString symbol(const icu::DecimalFormatSymbols& symbols,
               icu::DecimalFormatSymbols::ENumberFormatSymbol which)
{
    return IcuCalendar::fromUnicode(symbols.getConstSymbol(which));
}

} // namespace

struct NumberInputControll::Private
{
    double value = 0;
    int decimalPlaces = kDefaultDecimalPlaces;
    bool allowNegative = false;
    std::unique_ptr<icu::DecimalFormat> amountFormat;
    std::unique_ptr<icu::DecimalFormat> plainFormat;
    QString decimalSeparator = QStringLiteral(".");
    QString groupingSeparator = QStringLiteral(",");
    QString currencySymbol;
    QString minusSign = QStringLiteral("-");

    void applyDecimalPlaces();
    [[nodiscard]] QString format(icu::DecimalFormat* format, double number) const;
    [[nodiscard]] std::optional<double> readNumber(QString text) const;
};

void NumberInputControll::Private::applyDecimalPlaces()
{
    const double increment = std::pow(10.0, -decimalPlaces);
    if (amountFormat) {
        amountFormat->setMinimumFractionDigits(decimalPlaces);
        amountFormat->setMaximumFractionDigits(decimalPlaces);
        amountFormat->setRoundingIncrement(increment);
        amountFormat->setRoundingMode(icu::DecimalFormat::kRoundHalfEven);
    }
    if (plainFormat) {
        plainFormat->setMinimumFractionDigits(0);
        plainFormat->setMaximumFractionDigits(decimalPlaces);
        plainFormat->setRoundingMode(icu::DecimalFormat::kRoundHalfEven);
    }
}

QString NumberInputControll::Private::format(icu::DecimalFormat* format, double number) const
{
    if (!format || !std::isfinite(number))
        return {};
    // Anything that rounds to zero shows as zero, never "-0.00".
    if (std::fabs(number) < 0.5 * std::pow(10.0, -decimalPlaces))
        number = 0.0;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    format->format(number, text, nullptr, status);
    if (U_FAILURE(status))
        return {};
    // The empty symbol leaves the blank that separated it from the number.
    return IcuCalendar::fromUnicode(text).trimmed();
}

std::optional<double> NumberInputControll::Private::readNumber(QString text) const
{
    if (!groupingSeparator.isEmpty())
        text.remove(groupingSeparator);
    if (!currencySymbol.isEmpty())
        text.remove(currencySymbol);
    text.removeIf([](QChar c) { return c.isSpace(); });
    bool negative = false;
    if (text.size() >= 2 && text.startsWith(QLatin1Char('(')) && text.endsWith(QLatin1Char(')'))) {
        negative = true;
        text = text.mid(1, text.size() - 2);
    }
    if (minusSign != QLatin1String("-"))
        text.replace(minusSign, QStringLiteral("-"));
    if (decimalSeparator != QLatin1String("."))
        text.replace(decimalSeparator, QStringLiteral("."));
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double read = text.toDouble(&ok);
    if (!ok || !std::isfinite(read))
        return std::nullopt;
    return negative ? -read : read;
}

NumberInputControll::NumberInputControll()
    : d(std::make_unique<Private>())
{
    const icu::Locale region = IcuCalendar::regionLocale();
    d->amountFormat = makeFormat(region, UNUM_CURRENCY);
    d->plainFormat = makeFormat(region, UNUM_DECIMAL);
    if (d->amountFormat && d->amountFormat->getDecimalFormatSymbols()) {
        icu::DecimalFormatSymbols symbols(*d->amountFormat->getDecimalFormatSymbols());
        d->decimalSeparator = symbol(symbols, icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
        d->groupingSeparator = symbol(symbols, icu::DecimalFormatSymbols::kGroupingSeparatorSymbol);
        d->currencySymbol = symbol(symbols, icu::DecimalFormatSymbols::kCurrencySymbol);
        d->minusSign = symbol(symbols, icu::DecimalFormatSymbols::kMinusSignSymbol);
        symbols.setSymbol(icu::DecimalFormatSymbols::kCurrencySymbol, icu::UnicodeString());
        d->amountFormat->setDecimalFormatSymbols(symbols);
    }
    if (d->plainFormat)
        d->plainFormat->setGroupingUsed(false);
    d->applyDecimalPlaces();
}

NumberInputControll::~NumberInputControll() = default;

int NumberInputControll::decimalPlaces() const
{
    return d->decimalPlaces;
}

void NumberInputControll::setDecimalPlaces(int decimalPlaces)
{
    d->decimalPlaces = std::clamp(decimalPlaces, 0, kMostDecimalPlaces);
    d->applyDecimalPlaces();
}

bool NumberInputControll::allowNegative() const
{
    return d->allowNegative;
}

void NumberInputControll::setAllowNegative(bool allowNegative)
{
    d->allowNegative = allowNegative;
}

double NumberInputControll::value() const
{
    return d->value;
}

void NumberInputControll::setValue(double value)
{
    d->value = std::isfinite(value) ? value : 0.0;
}

void NumberInputControll::setStringValue(const QString& text)
{
    d->value = d->readNumber(text).value_or(0.0);
}

QString NumberInputControll::stringValue() const
{
    return stringFromNumber(d->value);
}

QString NumberInputControll::stringFromNumber(double number) const
{
    return d->format(d->amountFormat.get(), number);
}

QString NumberInputControll::stringValueWithOutCurrency() const
{
    if (d->value == 0.0)
        return {};
    return d->format(d->plainFormat.get(), d->value);
}

QString NumberInputControll::decimalSeparator() const
{
    return d->decimalSeparator;
}

bool NumberInputControll::shouldChangeCharactersInRange(int location, int length,
                                                        const QString& replacement,
                                                        const QString& textFieldString) const
{
    if (location < 0 || length < 0 || location > textFieldString.size() ||
        length > textFieldString.size() - location)
        return false;
    if (d->decimalPlaces == 0 && replacement.contains(d->decimalSeparator))
        return false;
    QString result = textFieldString;
    result.replace(location, length, replacement);
    if (result.isEmpty())
        return true;

    const bool hasMinus = result.contains(d->minusSign) || result.contains(QLatin1Char('-'));
    if (!d->allowNegative && hasMinus)
        return false;
    if (result == d->minusSign || result == QLatin1String("-"))
        return d->allowNegative;
    if (d->allowNegative) {
        // Whatever stands before the sign goes; only the number after it is checked.
        qsizetype sign = result.indexOf(d->minusSign);
        qsizetype signLength = d->minusSign.size();
        if (const qsizetype plain = result.indexOf(QLatin1Char('-'));
            plain >= 0 && (sign < 0 || plain < sign)) {
            sign = plain;
            signLength = 1;
        }
        if (sign >= 0)
            result = result.mid(sign + signLength);
    }

    // Only digits and one local separator: what the user types while editing is the bare
    // number, and a foreign separator would be read as grouping.
    const QString separator = QRegularExpression::escape(d->decimalSeparator);
    const QRegularExpression bare(QStringLiteral("^(\\d+(%1)?\\d*|(%1)\\d+)$").arg(separator));
    if (!bare.match(result).hasMatch())
        return false;
    QString digits = result;
    digits.replace(d->decimalSeparator, QStringLiteral("."));
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    if (point >= 0 && digits.size() - point - 1 > d->decimalPlaces)
        return false;
    bool ok = false;
    const double read = digits.toDouble(&ok);
    return ok && std::fabs(read) <= kLargestAmount;
}

} // namespace dorvask
