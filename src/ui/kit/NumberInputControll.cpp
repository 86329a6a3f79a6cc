/*
 * Turns typed text into an amount and an amount into text, and decides whether an edit may go into
 * a number field. Reading goes through scanNumber() with the separators of the current QLocale;
 * writing goes through two ICU formats for the region, one in currency style and one plain. The
 * number of decimal places limits both what may be typed and what is shown, while the stored value
 * keeps its full precision. Without an ICU format the text functions return empty strings, but
 * reading still works.
 */
#include "ui/kit/NumberInputControll.h"

#include "foundation/IcuCalendar.h"
#include "foundation/Log.h"

#include <QLocale>

#include <unicode/dcfmtsym.h>
#include <unicode/numfmt.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <system_error>

namespace dorvask {

namespace {

constexpr int kDefaultDecimalPlaces = 2;
constexpr int kMostDecimalPlaces = 10;
// Limits the size of text that may be typed; setValue() and setStringValue() do not apply it.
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
    // Ownership moves only after the cast has succeeded, so a format of another type is still
    // freed by the early return above.
    created.release();
    return std::unique_ptr<icu::DecimalFormat>(decimal);
}

// A formatted number with no digit but zero ("-0.00" for a tiny negative value) stands for 0.
bool showsZero(const QString& text)
{
    // An empty text counts as zero too, since it has no digit above zero.
    return std::none_of(text.cbegin(), text.cend(),
                        [](QChar c) { return c.isDigit() && c.digitValue() > 0; });
}

// The number at the start of a text: optional blanks, an optional sign, digits with at most one
// decimal separator (a trailing one included), at least one digit. `end` is where it stopped.
struct ScannedNumber
{
    double value = 0;
    qsizetype end = 0;
};

std::optional<ScannedNumber> scanNumber(const QString& text, const QString& separator,
                                        const QString& minusSign)
{
    qsizetype at = 0;
    while (at < text.size() && text.at(at).isSpace())
        ++at;
    // The number is rebuilt with ASCII digits and a point because std::from_chars knows no locale.
    // With a comma as separator, "-12,50x" becomes "-12.50", giving -12.5 with end at 6, the index
    // of the x.
    std::string ascii;
    if (at < text.size() && text.at(at) == QLatin1Char('+')) {
        // std::from_chars does not accept a plus sign, so it is skipped and not copied.
        ++at;
    } else if (at < text.size() && text.at(at) == QLatin1Char('-')) {
        ascii += '-';
        ++at;
    } else if (!minusSign.isEmpty() && QStringView(text).mid(at).startsWith(minusSign)) {
        ascii += '-';
        at += minusSign.size();
    }
    bool hasDigit = false;
    bool hasSeparator = false;
    while (at < text.size()) {
        const QChar c = text.at(at);
        if (c.isDigit() && c.digitValue() >= 0) {
            // Digits of other scripts are taken by their value, so an Arabic-Indic three becomes
            // '3'.
            ascii += static_cast<char>('0' + c.digitValue());
            hasDigit = true;
            ++at;
        } else if (!hasSeparator && !separator.isEmpty() &&
                   QStringView(text).mid(at).startsWith(separator)) {
            ascii += '.';
            hasSeparator = true;
            at += separator.size();
        } else {
            // A second separator ends the number as well: "1.2.3" reads as 1.2 and stops at index
            // 3.
            break;
        }
    }
    if (!hasDigit)
        return std::nullopt;
    if (ascii.back() == '.')
        ascii.pop_back();
    double value = 0;
    const auto read = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    // A number outside the range of a double counts as no number, not as infinity.
    if (read.ec != std::errc() || !std::isfinite(value))
        return std::nullopt;
    return ScannedNumber{value, at};
}

} // namespace

// The formats may be null when ICU has none for the region, so each use checks them first.
struct NumberInputControll::Private
{
    double value = 0;
    int decimalPlaces = kDefaultDecimalPlaces;
    bool allowNegative = false;
    std::unique_ptr<icu::DecimalFormat> numberFormatter;
    std::unique_ptr<icu::DecimalFormat> plainFormatter;
    // Stays at 2 when there is no currency format to ask.
    int currencyFractionDigits = 2;
    // These three signs come from QLocale, while the currency symbol comes from the ICU format.
    QString decimalSeparator;
    QString groupingSeparator;
    QString minusSign;
    QString currencySymbol;

    void applyDecimalPlaces();
    [[nodiscard]] QString format(icu::DecimalFormat* format, double number) const;
    [[nodiscard]] bool acceptsText(const QString& text) const;
};

void NumberInputControll::Private::applyDecimalPlaces()
{
    if (numberFormatter) {
        // For a currency with two decimals, 4 places give at least 2 and at most 4 decimals, and 0
        // places give none, because the minimum may not exceed the maximum.
        numberFormatter->setMaximumFractionDigits(decimalPlaces);
        // Amounts keep the currency's usual cents; finer places show only the digits they use.
        numberFormatter->setMinimumFractionDigits(std::min(currencyFractionDigits, decimalPlaces));
        // One decade finer than the last digit shown, taken from the exact decimal text rather
        // than a product of binary fractions. ICU rounds at the last shown digit, half to even,
        // whenever the increment is finer than that digit, so this never rounds twice.
        const QByteArray increment = "1e-" + QByteArray::number(decimalPlaces + 1);
        numberFormatter->setRoundingIncrement(increment.toDouble());
        numberFormatter->setRoundingMode(icu::DecimalFormat::kRoundHalfEven);
    }
    if (plainFormatter) {
        // The plain text carries no padding: at two places 1.5 has one decimal here but two in the
        // currency format.
        plainFormatter->setMinimumFractionDigits(0);
        plainFormatter->setMaximumFractionDigits(decimalPlaces);
        plainFormatter->setRoundingMode(icu::DecimalFormat::kRoundHalfEven);
    }
}

QString NumberInputControll::Private::format(icu::DecimalFormat* format, double number) const
{
    if (!format || !std::isfinite(number))
        return {};
    try {
        // The second pass replaces a result that shows only zeros. At two places -0.001 first
        // gives "-0.00", so 0.0 is formatted instead and "0.00" is returned.
        for (const double shown : {number, 0.0}) {
            UErrorCode status = U_ZERO_ERROR;
            icu::UnicodeString text;
            format->format(shown, text, nullptr, status);
            if (U_FAILURE(status))
                return {};
            // The empty symbol leaves the blank that separated it from the number.
            const QString result = IcuCalendar::fromUnicode(text).trimmed();
            if (!showsZero(result) || shown == 0.0)
                return result;
        }
    } catch (const std::exception& e) {
        logCrash(QStringLiteral("NumberInputControll::format"), QString::fromUtf8(e.what()));
    }
    return {};
}

bool NumberInputControll::Private::acceptsText(const QString& text) const
{
    // An empty field and a lone minus are steps on the way to a number, so they pass although they
    // hold no digit.
    if (text.isEmpty())
        return true;
    if (text == QLatin1String("-") || text == minusSign)
        return allowNegative;
    QString rest = text;
    if (allowNegative) {
        // Only the number after the sign counts; the scan below takes a leading sign itself
        // when negatives are not allowed, so pasted "-5" still passes there.
        const qsizetype sign = rest.indexOf(QLatin1Char('-'));
        if (sign >= 0)
            rest = rest.mid(sign + 1);
    }
    const auto number = scanNumber(rest, decimalSeparator, minusSign);
    if (!number)
        return false;
    // Only blanks may follow the number. Grouped text such as "1,234" is refused where the comma
    // is the grouping sign, because the scan stops at it and digits come after.
    for (qsizetype at = number->end; at < rest.size(); ++at) {
        if (!rest.at(at).isSpace())
            return false;
    }
    if (std::fabs(number->value) > kLargestAmount)
        return false;
    const qsizetype separator = rest.indexOf(decimalSeparator);
    // At two places "1.23" leaves 4 - 1 - 1 = 2 characters after the separator and passes, while
    // "1.234" leaves 3 and is refused.
    return separator < 0 || rest.size() - separator - decimalSeparator.size() <= decimalPlaces;
}

NumberInputControll::NumberInputControll()
    : d(std::make_unique<Private>())
{
    const QLocale locale;
    d->decimalSeparator = locale.decimalPoint();
    d->groupingSeparator = locale.groupSeparator();
    d->minusSign = locale.negativeSign();

    const icu::Locale region = IcuCalendar::regionLocale();
    d->numberFormatter = makeFormat(region, UNUM_CURRENCY);
    d->plainFormatter = makeFormat(region, UNUM_DECIMAL);
    if (d->numberFormatter) {
        // Must be read before applyDecimalPlaces() overwrites the format's minimum.
        d->currencyFractionDigits = d->numberFormatter->getMinimumFractionDigits();
        if (const auto* symbols = d->numberFormatter->getDecimalFormatSymbols()) {
            // The symbols belong to the format and are const, so a copy is changed and set back.
            // The symbol itself is saved first, because scanValue() and prepareString() need it to
            // strip it from text.
            icu::DecimalFormatSymbols withoutSymbol(*symbols);
            d->currencySymbol = IcuCalendar::fromUnicode(
                symbols->getConstSymbol(icu::DecimalFormatSymbols::kCurrencySymbol));
            // Amounts are shown without a symbol; reading still drops a typed one.
            withoutSymbol.setSymbol(icu::DecimalFormatSymbols::kCurrencySymbol,
                                    icu::UnicodeString());
            d->numberFormatter->setDecimalFormatSymbols(withoutSymbol);
        }
    }
    // Grouping signs are off because acceptsText() would refuse them when the plain text is edited
    // again.
    if (d->plainFormatter)
        d->plainFormatter->setGroupingUsed(false);
    d->applyDecimalPlaces();
}

NumberInputControll::~NumberInputControll() = default;

int NumberInputControll::decimalPlaces() const
{
    return d->decimalPlaces;
}

void NumberInputControll::setDecimalPlaces(int decimalPlaces)
{
    // A count outside 0 to 10 is pulled to the nearer end, so 15 becomes 10. The stored value is
    // not rounded; only its text changes.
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
    // NaN and infinity become 0, so the value is always finite.
    d->value = std::isfinite(value) ? value : 0.0;
}

const icu::DecimalFormat* NumberInputControll::numberFormatter() const
{
    // Null when the region has no currency format; the object stays owned by this class.
    return d->numberFormatter.get();
}

void NumberInputControll::setStringValue(const QString& text)
{
    d->value = scanValue(text);
}

// Strips what formatting may have added and then reads the number at the start. With a dollar
// symbol and comma grouping, "($1,234.50)" turns into "-1234.50" and gives -1234.5. Text after the
// number is ignored, so "12abc" gives 12, and text without a number gives 0. Unlike acceptsText(),
// this checks neither allowNegative nor the largest amount.
double NumberInputControll::scanValue(const QString& text) const
{
    QString rest = text;
    if (!d->groupingSeparator.isEmpty())
        rest.remove(d->groupingSeparator);
    if (!d->currencySymbol.isEmpty())
        rest.remove(d->currencySymbol);
    rest.remove(QLatin1Char(' '));
    rest = replaceHooksOnMinus(rest);
    const auto number = scanNumber(rest, d->decimalSeparator, d->minusSign);
    return number ? number->value : 0.0;
}

QString NumberInputControll::stringValue() const
{
    return stringFromNumber(d->value);
}

QString NumberInputControll::stringFromNumber(double number) const
{
    return d->format(d->numberFormatter.get(), number);
}

QString NumberInputControll::stringValueWithOutCurrency() const
{
    return stringValueWithOutCurrency(d->value);
}

// Differs from stringFromNumber() by having no grouping and no padded decimals: where that gives
// "1,234.50", this gives "1234.5".
QString NumberInputControll::stringValueWithOutCurrency(double number) const
{
    const QString text = d->format(d->plainFormatter.get(), number);
    // An empty field shows its placeholder instead of a zero.
    return showsZero(text) ? QString() : text;
}

bool NumberInputControll::shouldChangeCharactersInRange(int location, int length,
                                                        const QString& replacement,
                                                        const QString& textFieldString) const
{
    return shouldFloatChangeCharactersInRange(location, length, replacement, textFieldString);
}

bool NumberInputControll::shouldFloatChangeCharactersInRange(int location, int length,
                                                             const QString& replacement,
                                                             const QString& textFieldString) const
{
    // The length is compared with what remains after location, so adding two large ints cannot
    // overflow. A location equal to the size is allowed and means inserting at the end.
    if (location < 0 || length < 0 || location > textFieldString.size() ||
        length > textFieldString.size() - location)
        return false;
    // With no decimal places acceptsText() would still pass "12.", since no digits follow the
    // separator, so a separator typed alone is refused here.
    if (d->decimalPlaces == 0 && replacement == d->decimalSeparator)
        return false;
    QString result = textFieldString;
    // The rule is applied to the whole text as it would be after the edit: replacing one character
    // at index 1 of "12.5" with "3" tests "13.5".
    result.replace(location, length, replacement);
    return d->acceptsText(result);
}

bool NumberInputControll::checkString(const QString& text) const
{
    if (d->decimalPlaces == 0 && text == d->decimalSeparator)
        return false;
    return d->acceptsText(text);
}

QString NumberInputControll::prepareString(const QString& text, const QString& previousText) const
{
    QString result = text;
    if (previousText.isEmpty()) {
        // Takes out the zero that the format shows: at two places with a point, "0.005" leaves
        // "5".
        result = removeSubstring(result, stringFromNumber(0));
    } else {
        if (!d->currencySymbol.isEmpty())
            result.remove(d->currencySymbol);
        result = removeCharactersInSet(QStringLiteral("- \n\r"), result);
        if (!d->groupingSeparator.isEmpty())
            result.remove(d->groupingSeparator);
    }
    // At two places "12.00" becomes "12.", with the separator kept. At zero places the search text
    // is the separator alone and nothing changes.
    const QString zeroFraction = d->decimalSeparator + QString(d->decimalPlaces, QLatin1Char('0'));
    result.replace(zeroFraction, d->decimalSeparator);
    return result;
}

QString NumberInputControll::replaceHooksOnMinus(const QString& text)
{
    QString result = text;
    result.remove(QLatin1Char('('));
    result.remove(QLatin1Char(')'));
    // A shorter text means a bracket was removed, which marks a negative amount in accounting
    // style: "(50)" becomes "-50". One bracket is enough, and the minus is added only once.
    if (result.size() != text.size())
        result.prepend(QLatin1Char('-'));
    return result;
}

QString NumberInputControll::removeSubstring(const QString& text, const QString& subString)
{
    // stringFromNumber() gives an empty text when there is no format, and then nothing is to be
    // removed.
    if (subString.isEmpty())
        return text;
    QString result = text;
    result.remove(subString);
    return result;
}

QString NumberInputControll::removeCharactersInSet(const QString& characters, const QString& text)
{
    QString result = text;
    result.removeIf([&characters](QChar c) { return characters.contains(c); });
    return result;
}

QString NumberInputControll::typedText(const QString& keystroke) const
{
    // Lets the point key enter the locale's decimal separator, such as a comma. Only a keystroke
    // that is exactly "." is changed; longer text like "1.5" comes back as it is.
    return keystroke == QLatin1String(".") ? d->decimalSeparator : keystroke;
}

} // namespace dorvask
