#pragma once

#include <QString>

#include <unicode/decimfmt.h>

#include <memory>

namespace dorvask {

// The value, keystroke check and texts of an amount field, in the number format of the default
// locale as it was when the object was made (Qt's separators, ICU's currency and decimal
// styles): the formatted amount shown after editing, the bare number shown while editing, and
// which typed changes may happen. Rounding is half-even at the field's own number of fraction
// digits. Holds no reference to a view: callers pass the field's text with each call.
class NumberInputControll
{
public:
    NumberInputControll();
    ~NumberInputControll();
    NumberInputControll(const NumberInputControll&) = delete;
    NumberInputControll& operator=(const NumberInputControll&) = delete;

    // The most fraction digits a typed or shown number has (0 to 10; 0 forbids the separator);
    // 2 after construction.
    [[nodiscard]] int decimalPlaces() const;
    void setDecimalPlaces(int decimalPlaces);

    // Whether a minus sign may be typed; false after construction.
    [[nodiscard]] bool allowNegative() const;
    void setAllowNegative(bool allowNegative);

    [[nodiscard]] double value() const;
    // A value that is not finite is taken as 0.
    void setValue(double value);

    // The currency-style formatter behind stringValue() (its symbol is empty); null only when
    // ICU has no number format for the locale, and then every text is empty.
    [[nodiscard]] const icu::DecimalFormat* numberFormatter() const;

    // value = scanValue(text).
    void setStringValue(const QString& text);
    // Reads typed or shown text: grouping separators, the currency symbol and blanks are
    // ignored, "(12.50)" is negative, text after the number is ignored, and text that starts
    // with no number gives 0.
    [[nodiscard]] double scanValue(const QString& text) const;

    // The value as an amount without a currency symbol ("1,234.50"); zero never shows a sign.
    [[nodiscard]] QString stringValue() const;
    // Any number in the same form as stringValue().
    [[nodiscard]] QString stringFromNumber(double number) const;
    // The bare number for editing ("1234.5"): no grouping, at most decimalPlaces() fraction
    // digits, empty for 0 so the field's placeholder shows.
    [[nodiscard]] QString stringValueWithOutCurrency() const;
    [[nodiscard]] QString stringValueWithOutCurrency(double number) const;

    // Whether replacing `length` characters at `location` of `textFieldString` by `replacement`
    // leaves text that may stand in the field: empty, a lone minus while negatives are allowed,
    // or a number in the locale's form (no grouping; a trailing separator is fine) within
    // ±1e12 with at most decimalPlaces() fraction digits. A range outside the text is refused.
    [[nodiscard]] bool shouldChangeCharactersInRange(int location, int length,
                                                     const QString& replacement,
                                                     const QString& textFieldString) const;
    [[nodiscard]] bool shouldFloatChangeCharactersInRange(int location, int length,
                                                          const QString& replacement,
                                                          const QString& textFieldString) const;
    // The keystroke check applied to a whole text.
    [[nodiscard]] bool checkString(const QString& text) const;

    // Clean-up of a text for editing: with no previous text, the formatted zero is taken out;
    // otherwise the currency symbol, minus signs, blanks, line breaks and grouping go. A
    // separator followed by decimalPlaces() zeros is cut to the bare separator.
    [[nodiscard]] QString prepareString(const QString& text, const QString& previousText) const;

    // Accounting brackets to a minus sign: "(12.5)" gives "-12.5".
    [[nodiscard]] static QString replaceHooksOnMinus(const QString& text);
    // The text with every occurrence of subString removed.
    [[nodiscard]] static QString removeSubstring(const QString& text, const QString& subString);
    // The text with every character that occurs in `characters` removed.
    [[nodiscard]] static QString removeCharactersInSet(const QString& characters,
                                                       const QString& text);

    // What a keystroke's text puts into a field: a dot is the region's decimal separator, so
    // the number pad's separator key and a habitual dot work in every region; any other text
    // stays as it is.
    [[nodiscard]] QString typedText(const QString& keystroke) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace dorvask
