/*
 * Runs a pocket calculator on exact decimals, so an amount such as 0.1 picks up no binary error
 * between keys. acceptKey copies the state, passes the key to the matching method and rolls back
 * fully or partly when the new value leaves the allowed range. Typing edits the current value in
 * place; an operator copies it to the left operand, and doOperation later combines the two,
 * strictly from left to right. The value alone cannot show a typed separator or trailing zeros, so
 * a count kept beside it records them for the text methods.
 */
#include "ui/kit/Calculator.h"

#include "foundation/IcuCalendar.h"
#include "foundation/Log.h"

#include <QLocale>

#include <unicode/decimfmt.h>
#include <unicode/fmtable.h>
#include <unicode/numfmt.h>

#include <algorithm>
#include <array>
#include <boost/multiprecision/cpp_int.hpp>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>
#include <utility>

namespace dorvask {

namespace {

using BigInt = boost::multiprecision::cpp_int;

constexpr int kSignificantDigits = 38;
// Beyond these decimal exponents a value underflows to zero or is no number, as with the
// 38-digit decimal type this engine follows.
constexpr int kSmallestExponent = -128;
constexpr int kLargestExponent = 165;
constexpr int kDefaultMaxDecimalLenght = 2;

// A negative exponent would give 1, so callers pass differences that cannot fall below zero.
BigInt powerOfTen(int exponent)
{
    BigInt result = 1;
    for (int i = 0; i < exponent; ++i)
        result *= 10;
    return result;
}

int digitCount(const BigInt& magnitude)
{
    return magnitude == 0 ? 1 : static_cast<int>(magnitude.str().size());
}

// mantissa × 10^exponent with at most 38 significant digits and no trailing zeros in the
// mantissa, so two equal values always compare equal field by field.
class Decimal
{
public:
    Decimal() = default;
    explicit Decimal(int whole) { *this = fromParts(whole, 0); }

    static Decimal notANumber()
    {
        Decimal result;
        result.m_isNumber = false;
        return result;
    }

    static Decimal fromParts(BigInt mantissa, int exponent)
    {
        Decimal result;
        result.m_mantissa = std::move(mantissa);
        result.m_exponent = exponent;
        result.normalize();
        return result;
    }

    // The shortest text that reads back as the double, taken as exact.
    static Decimal fromDouble(double value)
    {
        // Infinity and NaN have no decimal form, and their text would otherwise read as 0 because
        // it holds no digit.
        if (!std::isfinite(value))
            return notANumber();
        std::array<char, 64> buffer{};
        const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
        if (written.ec != std::errc())
            return notANumber();
        return fromText(std::string(buffer.data(), written.ptr));
    }

    // "-12.5", "1e-05", "12." or ""; text holding no digit reads as 0, anything else after
    // the number is not looked at.
    static Decimal fromText(const std::string& text)
    {
        std::size_t at = 0;
        bool negative = false;
        if (at < text.size() && (text[at] == '-' || text[at] == '+'))
            negative = text[at++] == '-';
        BigInt mantissa = 0;
        int exponent = 0;
        bool inFraction = false;
        for (; at < text.size(); ++at) {
            const char c = text[at];
            if (c == '.' && !inFraction) {
                inFraction = true;
            } else if (c >= '0' && c <= '9') {
                // The digits are gathered as one whole number while the exponent counts the
                // fraction: "12.5" ends as 125 with exponent -1.
                mantissa = mantissa * 10 + (c - '0');
                if (inFraction)
                    --exponent;
            } else {
                break;
            }
        }
        if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
            ++at;
            // from_chars takes a "-" but no "+", and to_chars writes "5e+12".
            if (at < text.size() && text[at] == '+')
                ++at;
            int shift = 0;
            const auto read = std::from_chars(text.data() + at, text.data() + text.size(), shift);
            if (read.ec == std::errc() && shift > -1000 && shift < 1000)
                exponent += shift;
        }
        return fromParts(negative ? BigInt(-mantissa) : mantissa, exponent);
    }

    [[nodiscard]] bool isNumber() const { return m_isNumber; }
    [[nodiscard]] bool isZero() const { return m_isNumber && m_mantissa == 0; }
    [[nodiscard]] bool isNegative() const { return m_isNumber && m_mantissa < 0; }
    [[nodiscard]] Decimal magnitude() const
    {
        Decimal result = *this;
        if (result.m_mantissa < 0)
            result.m_mantissa = -result.m_mantissa;
        return result;
    }
    [[nodiscard]] Decimal negated() const
    {
        Decimal result = *this;
        result.m_mantissa = -result.m_mantissa;
        return result;
    }

    // Fraction digits of the plain form.
    [[nodiscard]] int fractionDigits() const
    {
        return m_isNumber && m_exponent < 0 ? -m_exponent : 0;
    }

    friend bool operator==(const Decimal& a, const Decimal& b)
    {
        // Unlike a floating-point NaN, two values that are no number compare equal here; acceptKey
        // relies on equality to see that a key changed nothing.
        return a.m_isNumber == b.m_isNumber &&
               (!a.m_isNumber || (a.m_mantissa == b.m_mantissa && a.m_exponent == b.m_exponent));
    }

    friend Decimal operator+(const Decimal& a, const Decimal& b)
    {
        if (!a.m_isNumber || !b.m_isNumber)
            return notANumber();
        // Both mantissas are brought to the smaller exponent, which keeps the sum whole and exact
        // until normalize() rounds it. For 1.5 + 0.25 that is 150 + 25 = 175 with exponent -2.
        const int exponent = std::min(a.m_exponent, b.m_exponent);
        return fromParts(a.m_mantissa * powerOfTen(a.m_exponent - exponent) +
                             b.m_mantissa * powerOfTen(b.m_exponent - exponent),
                         exponent);
    }

    friend Decimal operator-(const Decimal& a, const Decimal& b) { return a + b.negated(); }

    friend Decimal operator*(const Decimal& a, const Decimal& b)
    {
        if (!a.m_isNumber || !b.m_isNumber)
            return notANumber();
        return fromParts(a.m_mantissa * b.m_mantissa, a.m_exponent + b.m_exponent);
    }

    // The divisor must not be zero.
    friend Decimal operator/(const Decimal& a, const Decimal& b)
    {
        if (!a.m_isNumber || !b.m_isNumber || b.m_mantissa == 0)
            return notANumber();
        const BigInt dividend = abs(a.m_mantissa);
        const BigInt divisor = abs(b.m_mantissa);
        // Two digits beyond the 38 kept: the rounding in normalize() then decides exactly as
        // on the unending quotient, since a remainder can never lift the dropped digits from
        // below a half to a half.
        const int shift =
            std::max(0, kSignificantDigits + 2 + digitCount(divisor) - digitCount(dividend));
        // For 1 / 3 the shift is 40, giving forty 3s with exponent -40, which normalize() then
        // cuts to 38 digits.
        const BigInt quotient = dividend * powerOfTen(shift) / divisor;
        const bool negative = (a.m_mantissa < 0) != (b.m_mantissa < 0);
        return fromParts(negative ? BigInt(-quotient) : quotient,
                         a.m_exponent - b.m_exponent - shift);
    }

    // Rounds to the given number of fraction digits, with an exact half going to the even
    // neighbour: at two places 2.345 becomes 2.34 and 2.355 becomes 2.36. A value that already has
    // few enough digits is returned unchanged, so no zeros are added.
    [[nodiscard]] Decimal roundedHalfEven(int places) const
    {
        if (!m_isNumber || m_exponent >= -places)
            return *this;
        const int dropped = -places - m_exponent;
        const BigInt divisor = powerOfTen(dropped);
        BigInt kept = abs(m_mantissa) / divisor;
        const BigInt twiceRest = (abs(m_mantissa) % divisor) * 2;
        if (twiceRest > divisor || (twiceRest == divisor && (kept % 2) != 0))
            ++kept;
        return fromParts(m_mantissa < 0 ? BigInt(-kept) : kept, -places);
    }

    [[nodiscard]] double toDouble() const
    {
        if (!m_isNumber)
            return std::nan("");
        // Going through text lets from_chars pick the double nearest to the exact decimal; 12.5 is
        // passed as "125e-1". Scaling by a floating-point power of ten could add a rounding error
        // of its own.
        const std::string text = m_mantissa.str() + 'e' + std::to_string(m_exponent);
        double result = 0;
        const auto read = std::from_chars(text.data(), text.data() + text.size(), result);
        if (read.ec == std::errc::result_out_of_range)
            return m_mantissa < 0 ? -HUGE_VAL : HUGE_VAL;
        return read.ec == std::errc() ? result : std::nan("");
    }

    // "-", digits, "." and the fraction digits; never an exponent.
    [[nodiscard]] std::string plainText() const
    {
        if (!m_isNumber)
            return "NaN";
        std::string digits = BigInt(abs(m_mantissa)).str();
        if (m_exponent >= 0) {
            if (m_mantissa != 0)
                digits.append(static_cast<std::size_t>(m_exponent), '0');
        } else {
            const auto fraction = static_cast<std::size_t>(-m_exponent);
            // Small fractions need zeros in front so that one digit stands before the point: 5
            // with exponent -2 is padded to "005" and becomes "0.05".
            if (digits.size() <= fraction)
                digits.insert(0, fraction - digits.size() + 1, '0');
            digits.insert(digits.size() - fraction, 1, '.');
        }
        return m_mantissa < 0 ? '-' + digits : digits;
    }

private:
    // Brings a raw mantissa and exponent into the single form that comparison depends on: 1200
    // with exponent 0 becomes 12 with exponent 2. The steps are ordered. Rounding comes before the
    // zeros are stripped, because rounding up thirty-eight 9s yields a 1 followed by zeros, and
    // the range check needs the final digits.
    void normalize()
    {
        if (!m_isNumber)
            return;
        // Zero has to leave early, as the loop that strips trailing zeros would never end on it.
        // Its exponent is fixed at 0 so that all zeros compare equal.
        if (m_mantissa == 0) {
            m_exponent = 0;
            return;
        }
        const bool negative = m_mantissa < 0;
        BigInt magnitude = abs(m_mantissa);
        const int digits = digitCount(magnitude);
        if (digits > kSignificantDigits) {
            // Halves away from zero.
            const int dropped = digits - kSignificantDigits;
            const BigInt divisor = powerOfTen(dropped);
            const BigInt rest = magnitude % divisor;
            magnitude /= divisor;
            if (rest * 2 >= divisor)
                ++magnitude;
            m_exponent += dropped;
        }
        while (magnitude % 10 == 0) {
            magnitude /= 10;
            ++m_exponent;
        }
        // This is the power of ten of the first digit, so the limits apply to the size of the
        // value and not to the stored exponent: 12 with exponent 2 is 1200, and gives 3.
        const int leadingExponent = m_exponent + digitCount(magnitude) - 1;
        if (leadingExponent < kSmallestExponent) {
            m_mantissa = 0;
            m_exponent = 0;
            return;
        }
        if (leadingExponent > kLargestExponent) {
            *this = notANumber();
            return;
        }
        m_mantissa = negative ? BigInt(-magnitude) : magnitude;
    }

    BigInt m_mantissa = 0;
    int m_exponent = 0;
    bool m_isNumber = true;
};

} // namespace

struct Calculator::Private
{
    struct State
    {
        Decimal currentValue;
        // The left operand, waiting while an operation is pending.
        Decimal previousValue;
        int operation = OperationNone;
        // True while the next digit starts a fresh operand instead of extending the current value.
        bool isNewValue = true;
        // 0 without a separator, otherwise 1 plus the fraction digits typed: "12" is 0, "12." is 1
        // and "12.50" is 3. The value itself holds 12.5 in the last case, so the final zero is
        // known only from here.
        int decimalLenght = 0;
        bool valueSelected = false;
    };

    State state;
    // Kept outside State so that clear(), which replaces the whole state, leaves this setting
    // alone.
    int maxDecimalLenght = kDefaultMaxDecimalLenght;

    // After an operation whose result left the range: the result gives way to the operand that
    // was current before, typed state and all; the operation stays spent.
    void restoreOperand(const State& before)
    {
        state.currentValue = before.currentValue;
        state.decimalLenght = before.decimalLenght;
        state.isNewValue = before.isNewValue;
    }
};

Calculator::Calculator()
    : d(std::make_unique<Private>())
{}

Calculator::~Calculator() = default;

void Calculator::clear()
{
    d->state = Private::State();
}

void Calculator::acceptDigit(int digit)
{
    if (digit < 0 || digit > 9)
        return;
    auto& s = d->state;
    if (std::exchange(s.valueSelected, false))
        s.isNewValue = true;
    if (s.isNewValue) {
        s.isNewValue = false;
        s.currentValue = Decimal(digit);
        // Equals right after an operator leaves the result's fraction count behind; the new
        // operand has none.
        s.decimalLenght = 0;
        return;
    }
    // Digits are added to the magnitude and the sign is put back afterwards. Typing 3 after -12
    // gives -123; adding 3 directly to -120 would give -117.
    const bool negative = s.currentValue.isNegative();
    Decimal magnitude = s.currentValue.magnitude();
    if (s.decimalLenght == 0) {
        magnitude = magnitude * Decimal(10) + Decimal(digit);
    } else if (s.decimalLenght <= d->maxDecimalLenght) {
        // The count doubles as the place of the next digit: at 1 a 5 adds 0.5, at 2 it adds 0.05.
        // With a limit of two places the count reaches 3 after the second digit, and further
        // digits are ignored.
        magnitude = magnitude + Decimal::fromParts(digit, -s.decimalLenght);
        ++s.decimalLenght;
    } else {
        return;
    }
    s.currentValue = negative ? magnitude.negated() : magnitude;
}

void Calculator::addSeparator()
{
    auto& s = d->state;
    if (std::exchange(s.valueSelected, false))
        s.isNewValue = true;
    if (s.isNewValue) {
        s.currentValue = Decimal();
        s.isNewValue = false;
        s.decimalLenght = 0;
    }
    // A repeated separator changes nothing, since the count is already at least 1.
    if (s.decimalLenght == 0)
        s.decimalLenght = 1;
}

void Calculator::invert()
{
    auto& s = d->state;
    // With no operand started, the sign key begins one at 0, and zero has no sign to keep. A digit
    // typed next is therefore positive.
    if (s.isNewValue) {
        s.currentValue = Decimal();
        s.isNewValue = false;
        s.decimalLenght = 0;
    }
    s.currentValue = s.currentValue.negated();
}

void Calculator::acceptOperation(int operation)
{
    if (operation < OperationAdd || operation > OperationDivide)
        return;
    auto& s = d->state;
    if (s.operation != OperationNone) {
        // No right operand has been typed yet, so a second operator merely replaces the first: 5 +
        // × 2 multiplies.
        if (s.isNewValue) {
            s.operation = operation;
            return;
        }
        // A typed right operand completes the pending operation first, and its result becomes the
        // new left operand. So 2 + 3 × 4 gives 20, without operator precedence. This has to run
        // before the assignments below, because it clears both the left operand and the operation.
        doOperation();
    }
    // The current value is copied, not cleared, so it stays on show until a digit arrives. Equals
    // pressed at that point uses it for both operands: 5 + = gives 10.
    s.previousValue = s.currentValue;
    s.isNewValue = true;
    s.operation = operation;
    s.decimalLenght = 0;
}

void Calculator::doOperation()
{
    auto& s = d->state;
    switch (s.operation) {
    case OperationAdd:
        s.currentValue = s.previousValue + s.currentValue;
        break;
    case OperationSubtract:
        s.currentValue = s.previousValue - s.currentValue;
        break;
    case OperationMultiply:
        s.currentValue = s.previousValue * s.currentValue;
        break;
    case OperationDivide:
        // The zero divisor stays on show as the result.
        if (!s.currentValue.isZero())
            s.currentValue = s.previousValue / s.currentValue;
        break;
    default:
        break;
    }
    s.previousValue = Decimal();
    s.operation = OperationNone;
    // The count must follow the computed value, or the text methods would append zeros typed for
    // the old operand. This also runs with no operation pending, so 1.50 then shows as 1.5.
    checkForDecimalPlaces();
}

void Calculator::removeDigit()
{
    auto& s = d->state;
    // An operand that has not been started offers no typed digit to take back.
    if (s.isNewValue)
        return;
    // The text includes typed trailing zeros, so deleting from 1.50 removes the zero and not the
    // 5. A lone "-" left over from a one-digit negative reads back as 0.
    std::string text = currentStringValue().toStdString();
    // With only the separator typed, delete takes the separator back and leaves the digits.
    if (!(s.decimalLenght == 1 && getDecimalPlaces() == 0) && !text.empty())
        text.pop_back();
    s.currentValue = Decimal::fromText(text);
    if (s.decimalLenght > 0)
        --s.decimalLenght;
}

Calculator::KeyResult Calculator::acceptKey(int tag)
{
    // Taken before any change, the selection flag included, so that a refused key can be undone
    // completely.
    const Private::State before = d->state;
    auto& s = d->state;
    // Only a digit or the separator replaces a selected value; every other key keeps it and
    // ends the selection.
    if (tag != KeySeparator && !(tag >= KeyZero && tag <= KeyNine))
        s.valueSelected = false;
    switch (tag) {
    case KeySeparator:
        addSeparator();
        break;
    case KeyDone:
        doOperation();
        // With no operation pending the value is accepted as it stands, even outside the range.
        // The second flag is true for this key in both outcomes.
        if (before.operation != OperationNone && !isInRange(value())) {
            d->restoreOperand(before);
            return {false, true};
        }
        return {true, true};
    case KeyDelete:
        removeDigit();
        break;
    case KeyChangeSign:
        invert();
        break;
    case KeyAdd:
    case KeySubtract:
    case KeyMultiply:
    case KeyDivide:
        // Relies on the operator keys having consecutive values in the same order as the
        // operations.
        acceptOperation(tag - KeyAdd + OperationAdd);
        break;
    case KeyEqual:
        doOperation();
        break;
    default:
        if (tag >= KeyZero && tag <= KeyNine)
            acceptDigit(tag);
        break;
    }
    // A value that was already outside (loaded so) may still be edited back in.
    if (isInRange(value()) || s.currentValue == before.currentValue)
        return {};

    // Tells a computed result from an edited operand. An operator pressed while isNewValue was set
    // only replaced the pending one, so it counts as no calculation.
    const bool completedOperation =
        before.operation != OperationNone &&
        (tag == KeyEqual || (tag >= KeyAdd && tag <= KeyDivide && !before.isNewValue));
    if (!completedOperation) {
        // The key only edited the operand, for instance with one digit too many, so everything
        // returns to the state before it, and a pending operation survives.
        s = before;
        return {false, false};
    }
    // The operation is spent; its result gives way to the operand typed before the key, which
    // is also the left operand of an operator that was pressed.
    d->restoreOperand(before);
    // Reached when an operator completed the earlier calculation. If A × B followed by + goes out
    // of range, B is shown again, becomes the left operand of +, and the next digit starts the
    // right one.
    if (s.operation != OperationNone) {
        s.previousValue = before.currentValue;
        s.decimalLenght = 0;
        s.isNewValue = true;
    }
    return {false, false};
}

double Calculator::finishOperation()
{
    const Private::State before = d->state;
    doOperation();
    // The caller gets a plain number either way: when the result is out of range, this is the
    // operand that was current before, and the operation is gone.
    if (before.operation != OperationNone && !isInRange(value()))
        d->restoreOperand(before);
    return value();
}

double Calculator::value() const
{
    return d->state.currentValue.toDouble();
}

double Calculator::roundedValue() const
{
    return d->state.currentValue.roundedHalfEven(d->maxDecimalLenght).toDouble();
}

void Calculator::setValue(double value)
{
    // Loading also drops a pending operation and any selection. It comes first because it resets
    // the fields set below.
    clear();
    const Decimal loaded = Decimal::fromDouble(std::isfinite(value) ? value : 0.0);
    d->state.currentValue = loaded.roundedHalfEven(d->maxDecimalLenght);
    checkForDecimalPlaces();
    // Lets typing and delete continue on the loaded value: 3 after a loaded 12 gives 123. After
    // selectValue() the same digit would replace it.
    d->state.isNewValue = false;
}

void Calculator::selectValue()
{
    d->state.valueSelected = true;
}

bool Calculator::isValueSelected() const
{
    return d->state.valueSelected;
}

bool Calculator::isInRange(double value)
{
    // A value that is no number arrives as NaN and fails the first test; the limit itself still
    // counts as inside.
    return std::isfinite(value) && std::fabs(value) <= kLargestAmount;
}

int Calculator::maxDecimalLenght() const
{
    return d->maxDecimalLenght;
}

void Calculator::setMaxDecimalLenght(int maxDecimalLenght)
{
    // The current value is not rounded again here; the new limit applies to later digits,
    // roundedValue() and displayString().
    d->maxDecimalLenght = std::clamp(maxDecimalLenght, 0, kMostDecimalLenght);
}

int Calculator::getDecimalPlaces() const
{
    const int fraction = d->state.currentValue.fractionDigits();
    // Counts the separator as well, to match decimalLenght: 12.5 gives 2 and 12 gives 0.
    return fraction > 0 ? fraction + 1 : 0;
}

void Calculator::checkForDecimalPlaces()
{
    d->state.decimalLenght = getDecimalPlaces();
}

QString Calculator::currentStringValue() const
{
    const auto& s = d->state;
    // The separator is "." whatever the locale, because removeDigit() feeds this text back to
    // fromText().
    QString text = QString::fromStdString(s.currentValue.plainText());
    const int fraction = s.currentValue.fractionDigits();
    const int typed = s.decimalLenght - 1;
    if (typed > fraction) {
        if (fraction == 0)
            text += QLatin1Char('.');
        text += QString(typed - fraction, QLatin1Char('0'));
    }
    return text;
}

// Supplies what the formatted number cannot show, the typed separator and trailing zeros. With
// "1.50" typed the counts are 3 and 2, giving "0"; with "1.0" they are 2 and 0, giving the
// separator and "0".
QString Calculator::restString() const
{
    const int typed = d->state.decimalLenght;
    const int count = getDecimalPlaces();
    if (typed == 0 || typed <= count)
        return {};
    if (count == 0)
        return QLocale().decimalPoint() + QString(typed - 1, QLatin1Char('0'));
    return QString(typed - count, QLatin1Char('0'));
}

QString Calculator::displayString(bool withGrouping) const
{
    const Decimal shown = d->state.currentValue.roundedHalfEven(d->maxDecimalLenght);
    const std::string plain = shown.plainText();
    QString text;
    try {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::NumberFormat> format(
            icu::NumberFormat::createInstance(IcuCalendar::regionLocale(), UNUM_DECIMAL, status));
        auto* decimal =
            U_SUCCESS(status) ? dynamic_cast<icu::DecimalFormat*>(format.get()) : nullptr;
        if (decimal && shown.isNumber()) {
            decimal->setGroupingUsed(withGrouping);
            // No padding zeros here, since restString() appends those that were typed and they
            // would otherwise appear twice.
            decimal->setMinimumFractionDigits(0);
            decimal->setMaximumFractionDigits(d->maxDecimalLenght);
            decimal->setRoundingMode(icu::DecimalFormat::kRoundHalfEven);
            // The exact decimal, not a double near it.
            const icu::Formattable number(icu::StringPiece(plain.c_str()), status);
            icu::UnicodeString formatted;
            decimal->format(number, formatted, status);
            if (U_SUCCESS(status))
                text = IcuCalendar::fromUnicode(formatted);
        }
    } catch (const std::exception& e) {
        logCrash(QStringLiteral("Calculator::displayString"), QString::fromUtf8(e.what()));
    }
    // Used when ICU produced no text or the value is no number. The plain digits are shown without
    // grouping, whatever withGrouping says.
    if (text.isEmpty()) {
        text = QString::fromStdString(plain);
        text.replace(QLatin1Char('.'), QLocale().decimalPoint());
    }
    return text + restString();
}

int Calculator::operation() const
{
    return d->state.operation;
}

bool Calculator::isNewValue() const
{
    return d->state.isNewValue;
}

int Calculator::decimalLenght() const
{
    return d->state.decimalLenght;
}

} // namespace dorvask
