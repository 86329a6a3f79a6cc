#pragma once

#include <QString>

#include <memory>

namespace dorvask {

// The value, keystroke check and texts of an amount field, in the region's number format: the
// formatted amount shown after editing, the bare number shown while editing, and which typed
// changes may happen. Rounding is half-even at the chosen number of fraction digits.
class NumberInputControll
{
public:
    NumberInputControll();
    ~NumberInputControll();
    NumberInputControll(const NumberInputControll&) = delete;
    NumberInputControll& operator=(const NumberInputControll&) = delete;

    // Fraction digits shown and accepted (0 to 10); the rounding step follows.
    [[nodiscard]] int decimalPlaces() const;
    void setDecimalPlaces(int decimalPlaces);

    [[nodiscard]] bool allowNegative() const;
    void setAllowNegative(bool allowNegative);

    [[nodiscard]] double value() const;
    // A value that is not finite is taken as 0.
    void setValue(double value);

    // Reads typed or shown text: grouping separators, the currency symbol and blanks are
    // ignored, "(12.50)" is negative, and text that is no number gives 0.
    void setStringValue(const QString& text);
    // The value as an amount without a currency symbol ("1,234.50"); zero never shows a sign.
    [[nodiscard]] QString stringValue() const;
    // The bare number for editing ("1234.5"), without grouping; empty for 0.
    [[nodiscard]] QString stringValueWithOutCurrency() const;
    // Any number in the same form as stringValue().
    [[nodiscard]] QString stringFromNumber(double number) const;

    // Whether replacing `length` characters at `location` of `textFieldString` by `replacement`
    // leaves text that may stand in the field: empty, a lone minus while negatives are allowed,
    // or a number in the region's form within ±1e12 with at most decimalPlaces() fraction
    // digits. A minus sign is refused while negatives are not allowed; a range outside the text
    // is refused.
    [[nodiscard]] bool shouldChangeCharactersInRange(int location, int length,
                                                     const QString& replacement,
                                                     const QString& textFieldString) const;

    // The region's decimal separator.
    [[nodiscard]] QString decimalSeparator() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace dorvask
